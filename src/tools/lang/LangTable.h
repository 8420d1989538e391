#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

// One text of the language files, as lang/<area>.tsv writes it.
struct TLangEntry
{
    std::string ClassId; // "" for the built-in messages ("-" in the file)
    std::string ResID;
    std::string Simplified; // UTF-8, escapes resolved
    std::string English;
    std::string Traditional;   // filled by SetTraditional
    std::string RawSimplified; // the column as written, one line for OpenCC
    std::string Where;         // file:line, for messages
};

// The texts of every lang/*.tsv, checked, and written as the three language files.
// Each failing check adds a "file:line: reason" line to the errors and makes the call
// return false, so that a bad table never turns into a language file.
class TLangTable
{
public:
    enum TColumn
    {
        kSimplified,
        kTraditional,
        kEnglish
    };

    bool ReadFile(const std::string& path, std::vector<std::string>& errors);
    // Lines "ClassId<TAB>ResID<TAB>Simplified<TAB>English"; '#' comments and blank lines skipped.
    bool ReadText(std::string_view text, const std::string& fileName, std::vector<std::string>& errors);

    const std::vector<TLangEntry>& Entries() const { return m_entries; }

    // The Simplified column as written (escapes kept), one line per entry.
    std::string SimplifiedLines() const;
    // Takes the converter's output of SimplifiedLines and replaces, in each line, every
    // "from" of the overrides (in order) by its "to".
    bool SetTraditional(std::string_view lines, const std::vector<std::pair<std::string, std::string>>& overrides,
                        std::vector<std::string>& errors);

    // Writes one language as the text table's file (GBK texts); a text GBK cannot
    // hold is an error and nothing is written.
    bool WriteLanguage(TColumn column, const std::string& path, std::vector<std::string>& errors) const;

private:
    std::vector<TLangEntry> m_entries;
};

// Resolves \n, \t and \\; any other backslash is an error.
bool UnescapeLangText(std::string_view in, std::string& out, std::string& error);

// The format placeholders of a text: printf-style ones in order, then the numbered
// ones (%1, %2) sorted, since a translation may reorder those.
std::vector<std::string> LangPlaceholders(std::string_view text);

// Lines "from<TAB>to" ('#' comments and blank lines skipped) of the trading-term overrides.
bool ReadLangOverrides(std::string_view text, const std::string& fileName,
                       std::vector<std::pair<std::string, std::string>>& overrides, std::vector<std::string>& errors);
