#include "records/PropertyList.h"

#include <algorithm>
#include <stdexcept>

#include "core/TextUtils.h"

int ComparePropNames(std::string_view a, std::string_view b)
{
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        const int ca = static_cast<unsigned char>(a[i]) & 0xDF;
        const int cb = static_cast<unsigned char>(b[i]) & 0xDF;
        if (ca != cb)
            return ca - cb;
    }
    if (a.size() == b.size())
        return 0;
    return a.size() < b.size() ? -1 : 1;
}

TPropertyList::TPropertyList(std::string className, std::vector<TPropInfo> props)
    : m_className(std::move(className)), m_props(std::move(props))
{
    std::stable_sort(m_props.begin(), m_props.end(),
                     [](const TPropInfo& x, const TPropInfo& y) { return ComparePropNames(x.Name, y.Name) < 0; });
    // Two names that fold to the same bytes would make the wire order ambiguous.
    for (std::size_t i = 1; i < m_props.size(); ++i) {
        if (ComparePropNames(m_props[i - 1].Name, m_props[i].Name) == 0)
            throw std::logic_error(m_className + ": property \"" + m_props[i].Name + "\" is published twice");
    }
    for (const TPropInfo& p : m_props) {
        switch (p.Type) {
        case TPropType::Int8:
            m_fixedSize += 1;
            break;
        case TPropType::Int16:
            m_fixedSize += 2;
            break;
        case TPropType::Int32:
        case TPropType::Bool:
        case TPropType::Single:
            m_fixedSize += 4;
            break;
        case TPropType::Int64:
        case TPropType::Double:
        case TPropType::DateTime:
            m_fixedSize += 8;
            break;
        case TPropType::String:
            m_fixedSize += 4;
            m_stringOffsets.push_back(p.Offset);
            break;
        case TPropType::WideString:
            m_fixedSize += 4;
            m_wideOffsets.push_back(p.Offset);
            break;
        }
    }
}

int TPropertyList::IndexOf(std::string_view name) const
{
    for (std::size_t i = 0; i < m_props.size(); ++i) {
        if (SameText(m_props[i].Name, name))
            return static_cast<int>(i);
    }
    return -1;
}

const TPropInfo* TPropertyList::Find(std::string_view name) const
{
    const int i = IndexOf(name);
    return i < 0 ? nullptr : &m_props[static_cast<std::size_t>(i)];
}
