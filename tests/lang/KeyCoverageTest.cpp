#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/TextUtils.h"
#include "records/SysResources.h"

namespace {

namespace fs = std::filesystem;

// A text lookup found in the sources with literal group, key and default.
struct TUse
{
    std::string ClassId;
    std::string ResID;
    std::string Default; // UTF-8
    std::string Where;
};

class TArgReader
{
public:
    TArgReader(const std::string& text, std::size_t pos)
        : m_text(text),
          m_pos(pos)
    {
    }

    // One argument: its literal value when it is string literals (also inside
    // Utf8ToGbk(...) or Gbk(...)), nothing otherwise. Leaves the reader after the
    // comma or the closing parenthesis; false at the call's end or a broken text.
    bool Next(std::optional<std::string>& literal, bool& last)
    {
        literal.reset();
        SkipSpace();
        const std::size_t start = m_pos;
        for (const char* wrapper : {"Utf8ToGbk(", "Gbk("}) {
            const std::string w(wrapper);
            if (m_text.compare(m_pos, w.size(), w) == 0) {
                m_pos += w.size();
                SkipSpace();
                std::string value;
                if (Literals(value)) {
                    SkipSpace();
                    if (At(')')) {
                        ++m_pos;
                        literal = value;
                        return End(last);
                    }
                }
                m_pos = start;
            }
        }
        std::string value;
        if (Literals(value)) {
            SkipSpace();
            if (At(',') || At(')')) {
                literal = value;
                return End(last);
            }
        }
        m_pos = start;
        // Not a literal: up to the next comma or parenthesis of this call.
        int depth = 0;
        while (m_pos < m_text.size()) {
            const char c = m_text[m_pos];
            if (c == '"' || c == '\'') {
                std::string ignored;
                if (!Quoted(c, ignored))
                    return false;
                continue;
            }
            if (c == '(' || c == '{' || c == '[')
                ++depth;
            else if ((c == ')' || c == '}' || c == ']') && depth > 0)
                --depth;
            else if ((c == ',' || c == ')') && depth == 0)
                return End(last);
            ++m_pos;
        }
        return false;
    }

private:
    bool At(char c) const { return m_pos < m_text.size() && m_text[m_pos] == c; }

    void SkipSpace()
    {
        while (m_pos < m_text.size() && std::isspace(static_cast<unsigned char>(m_text[m_pos])))
            ++m_pos;
    }

    bool End(bool& last)
    {
        SkipSpace();
        if (!At(',') && !At(')'))
            return false;
        last = At(')');
        ++m_pos;
        return true;
    }

    // Adjacent string literals, joined as the compiler joins them.
    bool Literals(std::string& value)
    {
        bool any = false;
        while (At('"')) {
            std::string part;
            if (!Quoted('"', part))
                return false;
            value += part;
            any = true;
            SkipSpace();
        }
        return any;
    }

    bool Quoted(char quote, std::string& value)
    {
        ++m_pos;
        while (m_pos < m_text.size() && m_text[m_pos] != quote) {
            char c = m_text[m_pos++];
            if (c == '\\' && m_pos < m_text.size()) {
                const char e = m_text[m_pos++];
                c = e == 'n' ? '\n' : e == 't' ? '\t' : e;
            }
            value += c;
        }
        if (m_pos >= m_text.size())
            return false;
        ++m_pos;
        return true;
    }

    const std::string& m_text;
    std::size_t m_pos;
};

int LineOf(const std::string& text, std::size_t pos)
{
    return 1 + static_cast<int>(std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(pos), '\n'));
}

// Every ResText(res, "group", "key", "default") and GetText("group", "key", Gbk("default"))
// with literals; calls with computed arguments are not the scan's business.
std::vector<TUse> ScanSources(const fs::path& root)
{
    std::vector<TUse> uses;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        const std::string ext = entry.path().extension().string();
        if (!entry.is_regular_file() || (ext != ".cpp" && ext != ".h"))
            continue;
        std::ifstream in(entry.path(), std::ios::binary);
        std::stringstream buffer;
        buffer << in.rdbuf();
        const std::string text = buffer.str();
        for (const std::string call : {"ResText(", "GetText("}) {
            for (std::size_t at = text.find(call); at != std::string::npos; at = text.find(call, at + 1)) {
                if (at > 0 && (std::isalnum(static_cast<unsigned char>(text[at - 1])) || text[at - 1] == '_'))
                    continue;
                TArgReader reader(text, at + call.size());
                std::vector<std::optional<std::string>> args;
                bool last = false;
                std::optional<std::string> arg;
                while (!last && args.size() < 5 && reader.Next(arg, last))
                    args.push_back(arg);
                // ResText: (res, group, key, default); GetText: (group, key, default).
                const std::size_t first = call == "ResText(" ? 1 : 0;
                if (!last || args.size() != first + 3 || !args[first] || !args[first + 1] || !args[first + 2])
                    continue;
                const std::string where =
                    fs::relative(entry.path(), root).string() + ":" + std::to_string(LineOf(text, at));
                uses.push_back({*args[first], *args[first + 1], *args[first + 2], where});
            }
        }
    }
    return uses;
}

// A language file's own items (without the built-in texts a load adds), by upper-cased key.
std::map<std::string, std::string> ReadLanguage(const std::string& name)
{
    TSYSResources res;
    res.Clear();
    res.FileName = std::string(ORVO_LANG_DIR) + "/" + name + ".lng";
    EXPECT_TRUE(fs::exists(res.FileName)) << res.FileName;
    EXPECT_TRUE(res.TCollectionEx::LoadFromFile()) << res.FileName;
    std::map<std::string, std::string> texts;
    for (int i = 0; i < res.Count(); ++i) {
        const TResItem& item = *res.GetItem(i);
        texts[UpperCase(item.ClassId) + "\t" + UpperCase(item.ResID)] = GbkToUtf8(item.Resource);
    }
    return texts;
}

TEST(LanguageFiles, HoldEveryKeyTheCodeAsksForWithTheCodesSimplifiedText)
{
    std::vector<TUse> uses = ScanSources(ORVO_SOURCE_DIR);
    // The scan must see the code: the login window alone asks for a dozen texts.
    ASSERT_GT(uses.size(), 20u);
    // The built-in table, as a fresh one holds it.
    const TSYSResources builtIn;
    for (int i = 0; i < builtIn.Count(); ++i)
        uses.push_back({"", builtIn.GetItem(i)->ResID, GbkToUtf8(builtIn.GetItem(i)->Resource), "built-in table"});

    std::string problems;
    for (const char* language : {"Simplified", "Traditional", "English"}) {
        const std::map<std::string, std::string> texts = ReadLanguage(language);
        for (const TUse& use : uses) {
            const std::string label = (use.ClassId.empty() ? "-" : use.ClassId) + "/" + use.ResID;
            const auto found = texts.find(UpperCase(use.ClassId) + "\t" + UpperCase(use.ResID));
            if (found == texts.end())
                problems += std::string(language) + " lacks " + label + " (" + use.Where + ")\n";
            else if (std::string(language) == "Simplified" && found->second != use.Default)
                problems += label + ": the code's default \"" + use.Default + "\" differs from the table's \"" +
                            found->second + "\" (" + use.Where + ")\n";
        }
    }
    EXPECT_TRUE(problems.empty()) << problems;
}

} // namespace
