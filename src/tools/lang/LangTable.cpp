/*
 * Builds language resource files from a tab-separated table of ClassId, ResID, Simplified and
 * English texts. ReadText (or ReadFile) checks each row, unescapes both texts, requires their
 * placeholders to match and rejects a key already present, ignoring case; entries accumulate
 * across calls. SimplifiedLines hands the still-escaped Simplified column, one line per entry, to
 * an outside conversion. SetTraditional takes the converted lines back in the same order, applies
 * the from/to overrides read by ReadLangOverrides and unescapes them as the Traditional text.
 * WriteLanguage then saves one column as a GBK resource table and writes nothing if any text fails
 * to survive GBK.
 */
#include "LangTable.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <sstream>

#include "core/TextUtils.h"
#include "records/SysResources.h"

namespace {

std::vector<std::string_view> Split(std::string_view line, char sep)
{
    // Always returns at least one part. A trailing separator yields a final empty part, so
    // "a<TAB>b<TAB>" gives a, b and an empty part.
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t at = line.find(sep, start);
        if (at == std::string_view::npos) {
            parts.push_back(line.substr(start));
            return parts;
        }
        parts.push_back(line.substr(start, at - start));
        start = at + 1;
    }
}

// Calls body(lineNumber, line) for each line that is not blank or a comment.
template <class F> void ForEachLine(std::string_view text, F body)
{
    int number = 0;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view line = text.substr(start, end - start);
        start = end + 1;
        // Numbers count every line, skipped ones included, so reported numbers match the file. A
        // CR before the newline is dropped, and a comment needs # as the very first character.
        ++number;
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (line.find_first_not_of(" \t") == std::string_view::npos || line.front() == '#')
            continue;
        body(number, line);
    }
}

std::string JoinPlaceholders(const std::vector<std::string>& list)
{
    std::string s;
    for (const std::string& p : list)
        s += (s.empty() ? "" : " ") + p;
    // An empty list reads as none in messages.
    return s.empty() ? "none" : s;
}

// True when GBK holds the text: it comes back unchanged.
bool GbkHolds(const std::string& utf8, std::string& gbk)
{
    gbk = Utf8ToGbk(utf8);
    return GbkToUtf8(gbk) == utf8;
}

} // namespace

bool UnescapeLangText(std::string_view in, std::string& out, std::string& error)
{
    out.clear();
    out.reserve(in.size());
    for (std::size_t i = 0; i < in.size(); ++i) {
        if (in[i] != '\\') {
            out += in[i];
            continue;
        }
        if (i + 1 == in.size()) {
            error = "a backslash ends the text (write \\\\)";
            return false;
        }
        const char c = in[++i];
        if (c == 'n')
            out += '\n';
        else if (c == 't')
            out += '\t';
        else if (c == '\\')
            out += '\\';
        else {
            error = std::string("unknown escape \\") + c;
            return false;
        }
    }
    return true;
}

std::vector<std::string> LangPlaceholders(std::string_view text)
{
    // Printf-style conversions keep the order they appear in, while numbered ones like %1 are
    // sorted and appended. So two texts match when their printf conversions agree in order, and
    // numbered ones may move: "%1 of %s" gives %s, %1.
    std::vector<std::string> printfStyle;
    std::vector<std::string> numbered;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%')
            continue;
        // %% is a literal percent; it is skipped together with its second character.
        if (i + 1 < text.size() && text[i + 1] == '%') {
            ++i;
            continue;
        }
        std::size_t j = i + 1;
        while (j < text.size() && std::string_view("-+ #0").find(text[j]) != std::string_view::npos)
            ++j;
        const std::size_t digitsStart = j;
        while (j < text.size() && std::isdigit(static_cast<unsigned char>(text[j])))
            ++j;
        const bool hadDigits = j > digitsStart;
        if (j < text.size() && text[j] == '.') {
            ++j;
            while (j < text.size() && std::isdigit(static_cast<unsigned char>(text[j])))
                ++j;
        }
        while (j < text.size() && std::string_view("hlLqjzt").find(text[j]) != std::string_view::npos)
            ++j;
        if (j < text.size() && std::string_view("diouxXeEfgGcsp").find(text[j]) != std::string_view::npos) {
            printfStyle.emplace_back(text.substr(i, j - i + 1));
            i = j;
        } else if (hadDigits && digitsStart == i + 1) {
            std::size_t end = digitsStart;
            while (end < text.size() && std::isdigit(static_cast<unsigned char>(text[end])))
                ++end;
            numbered.emplace_back(text.substr(i, end - i));
            i = end - 1;
        }
    }
    // The sort is textual, so %10 comes before %2. Both columns are sorted alike, so the
    // comparison still holds.
    std::sort(numbered.begin(), numbered.end());
    printfStyle.insert(printfStyle.end(), numbered.begin(), numbered.end());
    return printfStyle;
}

bool ReadLangOverrides(std::string_view text, const std::string& fileName,
                       std::vector<std::pair<std::string, std::string>>& overrides, std::vector<std::string>& errors)
{
    const std::size_t before = errors.size();
    ForEachLine(text, [&](int number, std::string_view line) {
        const auto parts = Split(line, '\t');
        // A row needs exactly one tab and a non-empty from. The to side may be empty, which
        // deletes from wherever it occurs.
        if (parts.size() != 2 || parts[0].empty()) {
            errors.push_back(fileName + ":" + std::to_string(number) + ": expected \"from<TAB>to\"");
            return;
        }
        overrides.emplace_back(std::string(parts[0]), std::string(parts[1]));
    });
    // Returns false if this text added errors; good rows are still appended.
    return errors.size() == before;
}

bool TLangTable::ReadFile(const std::string& path, std::vector<std::string>& errors)
{
    // Opened in binary so bytes, including CR, reach ReadText unchanged; ForEachLine strips the
    // CR.
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        errors.push_back(path + ": cannot be read");
        return false;
    }
    std::ostringstream text;
    text << in.rdbuf();
    return ReadText(text.str(), path, errors);
}

bool TLangTable::ReadText(std::string_view text, const std::string& fileName, std::vector<std::string>& errors)
{
    const std::size_t before = errors.size();
    ForEachLine(text, [&](int number, std::string_view line) {
        const std::string where = fileName + ":" + std::to_string(number);
        const auto fail = [&](const std::string& why) { errors.push_back(where + ": " + why); };
        const auto parts = Split(line, '\t');
        // A trailing tab counts as a fifth, empty column and is refused.
        if (parts.size() != 4) {
            fail("expected 4 columns (ClassId, ResID, Simplified, English), found " + std::to_string(parts.size()));
            return;
        }
        if (parts[0].empty() || parts[1].empty()) {
            fail("empty ClassId or ResID (the built-in group is written -)");
            return;
        }
        if (parts[2].empty() || parts[3].empty()) {
            fail("empty text");
            return;
        }
        TLangEntry e;
        // - stands for the empty built-in ClassId, since an empty column is refused above.
        e.ClassId = parts[0] == "-" ? std::string() : std::string(parts[0]);
        e.ResID = std::string(parts[1]);
        // The still-escaped Simplified text is kept for the conversion round trip, and Where for
        // messages about this entry in later steps.
        e.RawSimplified = std::string(parts[2]);
        e.Where = where;
        std::string error;
        if (!UnescapeLangText(parts[2], e.Simplified, error) || !UnescapeLangText(parts[3], e.English, error)) {
            fail(error);
            return;
        }
        const auto simplified = LangPlaceholders(e.Simplified);
        const auto english = LangPlaceholders(e.English);
        if (simplified != english) {
            fail("placeholders differ: Simplified " + JoinPlaceholders(simplified) + ", English " +
                 JoinPlaceholders(english));
            return;
        }
        // The table finds keys ignoring case, so two spellings of one key are one key.
        const auto same = std::find_if(m_entries.begin(), m_entries.end(), [&](const TLangEntry& o) {
            return SameText(o.ClassId, e.ClassId) && SameText(o.ResID, e.ResID);
        });
        // The search covers entries from earlier calls too, so a key repeated across files is
        // reported with the place of its first occurrence.
        if (same != m_entries.end()) {
            fail("duplicate key " + std::string(parts[0]) + "/" + e.ResID + ", first at " + same->Where);
            return;
        }
        m_entries.push_back(std::move(e));
    });
    return errors.size() == before;
}

std::string TLangTable::SimplifiedLines() const
{
    std::string lines;
    // One line per entry, in entry order. The raw text carries escapes instead of newlines, so the
    // line count stays equal to the entry count.
    for (const TLangEntry& e : m_entries)
        lines += e.RawSimplified + "\n";
    return lines;
}

bool TLangTable::SetTraditional(std::string_view lines,
                                const std::vector<std::pair<std::string, std::string>>& overrides,
                                std::vector<std::string>& errors)
{
    std::vector<std::string_view> converted = Split(lines, '\n');
    // A final newline leaves an empty last part, which is dropped before counting.
    if (!converted.empty() && converted.back().empty())
        converted.pop_back();
    if (converted.size() != m_entries.size()) {
        errors.push_back("the converted Simplified column has " + std::to_string(converted.size()) + " lines for " +
                         std::to_string(m_entries.size()) + " texts");
        return false;
    }
    const std::size_t before = errors.size();
    for (std::size_t i = 0; i < m_entries.size(); ++i) {
        std::string raw(converted[i]);
        // Each override is applied in turn to the whole line, and the search resumes after the
        // inserted text, so a to that contains from does not loop: from x to xy turns ax into axy
        // once.
        for (const auto& [from, to] : overrides)
            for (std::size_t at = raw.find(from); at != std::string::npos; at = raw.find(from, at + to.size()))
                raw.replace(at, from.size(), to);
        std::string error;
        // Errors are collected for every entry rather than stopping at the first.
        if (!UnescapeLangText(raw, m_entries[i].Traditional, error))
            errors.push_back(m_entries[i].Where + ": Traditional: " + error);
    }
    return errors.size() == before;
}

bool TLangTable::WriteLanguage(TColumn column, const std::string& path, std::vector<std::string>& errors) const
{
    const std::size_t before = errors.size();
    TSYSResources table;
    table.Clear();
    for (const TLangEntry& e : m_entries) {
        // Traditional is empty for every entry until SetTraditional has run.
        const std::string& text = column == kSimplified ? e.Simplified : column == kEnglish ? e.English : e.Traditional;
        std::string gbk;
        // A text GBK cannot hold is reported and skipped, and the loop goes on so that all such
        // texts are listed. The file is then not written.
        if (!GbkHolds(text, gbk)) {
            errors.push_back(e.Where + ": GBK cannot hold \"" + text + "\"");
            continue;
        }
        TResItem* item = table.Add();
        item->ClassId = e.ClassId;
        item->ResID = e.ResID;
        item->Resource = std::move(gbk);
    }
    if (errors.size() != before)
        return false;
    table.FileName = path;
    if (!table.SaveToFile()) {
        errors.push_back(path + ": cannot be written");
        return false;
    }
    return true;
}
