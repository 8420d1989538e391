/*
 * Keeps one engine's function table. Each name is lower-cased and given the next position, which
 * indexes m_names, m_data and m_slots alike, while m_index maps the name to that position. Lookups
 * lower-case the query, so they ignore case.
 */
#include "formula/Funclist.h"

#include "formula/FormulaText.h"

TFunclist::TFunclist(MessageSink onMessage)
    : m_onMessage(std::move(onMessage))
{
}

void TFunclist::RegisterFunction(std::string_view name, std::string_view data, FormulaHandler handler, TGS* owner)
{
    std::string key = formula::LowerAscii(name);
    // A duplicate keeps the first registration, and the sink is told only if one was given.
    if (m_index.count(key) != 0) {
        if (m_onMessage)
            m_onMessage("函数表已存在:" + key);
        return;
    }
    // Beyond kMaxNames further names are dropped silently, so every position stays inside m_slots.
    if (m_names.size() >= kMaxNames)
        return;
    m_slots[m_names.size()] = Slot{handler, owner};
    m_index.emplace(key, m_names.size());
    m_names.push_back(std::move(key));
    m_data.emplace_back(data);
}

std::pair<FormulaHandler, TGS*> TFunclist::LookupFunction(std::string_view name) const
{
    if (name.empty())
        return {nullptr, nullptr};
    const auto it = m_index.find(formula::LowerAscii(name));
    if (it == m_index.end())
        return {nullptr, nullptr};
    return {m_slots[it->second].handler, m_slots[it->second].owner};
}

bool TFunclist::Contains(std::string_view name) const
{
    return !name.empty() && m_index.count(formula::LowerAscii(name)) != 0;
}

void TFunclist::ListFunctionNames(std::vector<std::string>& list) const
{
    // The names come back lower-cased in registration order.
    list = m_names;
}
