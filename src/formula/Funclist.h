#pragma once

#include <array>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

class TGS;

// The argument texts of one call; unused slots are empty.
using FormulaArgs = std::array<std::string, 20>;
// A built-in function: computes into the result name; false stops the run.
using FormulaHandler = bool (*)(TGS& engine, const std::string& result, const std::string& function,
                                const FormulaArgs& args);

// The function table of one engine: lower-cased names in registration order with their
// handlers. Names registered without a handler pass the translator's check but stop a run.
class TFunclist
{
public:
    static constexpr std::size_t kMaxNames = 396;
    static constexpr std::size_t kSlots = 400;

    using MessageSink = std::function<void(const std::string&)>;

    explicit TFunclist(MessageSink onMessage = {});

    void RegisterFunction(std::string_view name, std::string_view data, FormulaHandler handler, TGS* owner);
    // (none, none) for an empty or unknown name.
    std::pair<FormulaHandler, TGS*> LookupFunction(std::string_view name) const;
    bool Contains(std::string_view name) const;
    void ListFunctionNames(std::vector<std::string>& list) const;
    std::size_t Count() const { return m_names.size(); }

private:
    struct Slot
    {
        FormulaHandler handler = nullptr;
        TGS* owner = nullptr;
    };

    MessageSink m_onMessage;
    std::vector<std::string> m_names;
    std::vector<std::string> m_data;
    std::array<Slot, kSlots> m_slots{};
    std::unordered_map<std::string, std::size_t> m_index;
};
