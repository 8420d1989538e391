/*
 * Keeps one process-wide message set in a function-local static that is built with the default
 * texts on first use. FormulaMessages reads that set, and SetFormulaMessages overwrites it in
 * place, so references handed out earlier see the new texts.
 */
#include "formula/FormulaMessages.h"

namespace {

TFormulaMessages& Current()
{
    static TFormulaMessages messages;
    return messages;
}

} // namespace

const TFormulaMessages& FormulaMessages()
{
    return Current();
}

void SetFormulaMessages(const TFormulaMessages& messages)
{
    Current() = messages;
}

std::string FormatMessage(std::string_view message, std::string_view arg1, std::string_view arg2)
{
    std::string out;
    out.reserve(message.size() + arg1.size() + arg2.size());
    for (std::size_t i = 0; i < message.size(); ++i) {
        // Only %1 and %2 are placeholders: "%3" or a trailing "%" is copied as it stands; "%1 of
        // %2" with "5" and "x" gives "5 of x".
        if (message[i] == '%' && i + 1 < message.size() && (message[i + 1] == '1' || message[i + 1] == '2')) {
            out += message[i + 1] == '1' ? arg1 : arg2;
            ++i;
        } else {
            out += message[i];
        }
    }
    return out;
}
