#include "terminal/RtfText.h"

#include <cctype>
#include <cstdlib>
#include <vector>

#include "terminal/TextBridge.h"

namespace {

// Destination words that hide their group's whole contents when they open the group. Comparison is
// exact, so a word with extra letters does not match.
bool IsHiddenDestination(const std::string& word)
{
    static const char* const kHidden[] = {"fonttbl", "colortbl",  "stylesheet",   "info",      "pict",
                                          "header",  "footer",    "headerl",      "headerr",   "footerl",
                                          "footerr", "object",    "themedata",    "listtable", "listoverridetable",
                                          "rsidtbl", "generator", "latentstyles", "datastore", "xmlnstbl",
                                          "filetbl", "revtbl"};
    for (const char* h : kHidden)
        if (word == h)
            return true;
    return false;
}

class TRtfReader
{
public:
    explicit TRtfReader(const std::string& rtf)
        : m_s(rtf)
    {
    }

    QString Read()
    {
        struct TGroup
        {
            bool Hidden;
            int UcSkip;
        };
        std::vector<TGroup> groups{{false, 1}};
        bool groupStart = false;
        int pendingSkip = 0;
        while (m_pos < m_s.size()) {
            const char ch = m_s[m_pos++];
            if (ch == '{') {
                groups.push_back(groups.back());
                groupStart = true;
                continue;
            }
            if (ch == '}') {
                if (groups.size() > 1)
                    groups.pop_back();
                groupStart = false;
                continue;
            }
            // The hidden state is read after the braces are handled, so the group just entered or
            // left decides. Line breaks in the source are not text.
            const bool hidden = groups.back().Hidden;
            if (ch == '\r' || ch == '\n')
                continue;
            if (ch != '\\') {
                groupStart = false;
                if (pendingSkip > 0) {
                    --pendingSkip;
                    continue;
                }
                if (!hidden)
                    m_bytes += ch;
                continue;
            }
            // A backslash at the very end of the input is ignored.
            if (m_pos >= m_s.size())
                break;
            const char next = m_s[m_pos];
            // \* hides the group it appears in, wherever it appears in that group.
            if (next == '*') {
                // An optional destination a reader may skip.
                ++m_pos;
                groups.back().Hidden = true;
                continue;
            }
            if (next == '\'') {
                // Two hex digits form one byte, and a fallback \'hh counts as one skipped
                // character. Near the end of input, substr gives fewer than two digits and nothing
                // is added; m_pos may then pass the end, which stops the loop.
                const std::string hex = m_s.substr(m_pos + 1, 2);
                m_pos += 3;
                groupStart = false;
                if (pendingSkip > 0) {
                    --pendingSkip;
                    continue;
                }
                if (!hidden && hex.size() == 2)
                    m_bytes += static_cast<char>(std::strtol(hex.c_str(), nullptr, 16));
                continue;
            }
            // Escaped braces and backslashes are kept literally. \~ becomes a space and \_ a
            // hyphen; any other control symbol is dropped.
            if (!std::isalpha(static_cast<unsigned char>(next))) {
                ++m_pos;
                groupStart = false;
                if (hidden)
                    continue;
                if (next == '\\' || next == '{' || next == '}')
                    m_bytes += next;
                else if (next == '~')
                    m_bytes += ' ';
                else if (next == '_')
                    m_bytes += '-';
                continue;
            }
            // A control word is its letters, an optional signed number, and one delimiting space
            // that belongs to the word.
            std::string word;
            while (m_pos < m_s.size() && std::isalpha(static_cast<unsigned char>(m_s[m_pos])))
                word += m_s[m_pos++];
            std::string number;
            if (m_pos < m_s.size() && (m_s[m_pos] == '-' || std::isdigit(static_cast<unsigned char>(m_s[m_pos]))))
                number += m_s[m_pos++];
            while (m_pos < m_s.size() && std::isdigit(static_cast<unsigned char>(m_s[m_pos])))
                number += m_s[m_pos++];
            if (m_pos < m_s.size() && m_s[m_pos] == ' ')
                ++m_pos;
            const bool wasGroupStart = groupStart;
            groupStart = false;
            // A listed word hides the group only as the group's first word, so \info in the middle
            // of a group does nothing.
            if (wasGroupStart && IsHiddenDestination(word)) {
                groups.back().Hidden = true;
                continue;
            }
            if (word == "uc") {
                groups.back().UcSkip = std::atoi(number.c_str());
                continue;
            }
            if (hidden)
                continue;
            if (word == "par" || word == "line" || word == "sect" || word == "page")
                m_bytes += '\n';
            else if (word == "tab")
                m_bytes += '\t';
            else if (word == "u" && !number.empty()) {
                int code = std::atoi(number.c_str());
                if (code < 0)
                    code += 65536;
                // The bytes gathered so far are decoded first, so the Unicode character follows
                // them in order.
                Flush();
                m_text += QChar(static_cast<char16_t>(code));
                pendingSkip = groups.back().UcSkip;
            }
        }
        Flush();
        return m_text;
    }

private:
    // Decodes the collected bytes as one run, so a two-byte character written as two \'hh escapes
    // is joined correctly.
    void Flush()
    {
        if (!m_bytes.empty())
            m_text += GbkQ(m_bytes);
        m_bytes.clear();
    }

    // Refers to the caller's string, which must outlive the reader. In RtfToPlainText the reader
    // is a temporary within the parameter's lifetime.
    const std::string& m_s;
    std::size_t m_pos = 0;
    std::string m_bytes;
    QString m_text;
};

} // namespace

QString RtfToPlainText(const std::string& rtf)
{
    // rfind at position 0 tests only the prefix.
    if (rtf.rfind("{\\rtf", 0) != 0)
        return GbkQ(rtf);
    // Trimming applies only to RTF input. It removes, for example, the newline of a final \par.
    return TRtfReader(rtf).Read().trimmed();
}
