#pragma once

#include <string>
#include <vector>

// An INI file kept in memory line by line. Reading and writing keys leaves every
// other section, key, comment and their order as they were; sections and keys
// compare without regard to case.
class TIniFile
{
public:
    // Loads the file when it exists; a missing file reads as empty.
    explicit TIniFile(std::string fileName);

    const std::string& FileName() const;

    bool SectionExists(const std::string& section) const;
    bool ValueExists(const std::string& section, const std::string& key) const;
    // Key names of a section, in file order.
    std::vector<std::string> ReadSection(const std::string& section) const;

    std::string ReadString(const std::string& section, const std::string& key, const std::string& def) const;
    // Text that is not a whole decimal number reads as the default.
    int ReadInteger(const std::string& section, const std::string& key, int def) const;
    double ReadFloat(const std::string& section, const std::string& key, double def) const;
    bool ReadBool(const std::string& section, const std::string& key, bool def) const;

    void WriteString(const std::string& section, const std::string& key, const std::string& value);
    void WriteInteger(const std::string& section, const std::string& key, int value);
    void WriteBool(const std::string& section, const std::string& key, bool value);
    void EraseSection(const std::string& section);
    void DeleteKey(const std::string& section, const std::string& key);

    // Writes the file atomically (a temporary file renamed over it) with the given
    // permission bits; false with a reason when it cannot.
    bool UpdateFile(unsigned mode = 0644, std::string* error = nullptr) const;
    std::string Text() const;

private:
    struct Line
    {
        std::string raw; // the text as read, or as rebuilt after a write
        std::string key; // empty for comments and blank lines
        std::string value;
    };
    struct Section
    {
        std::string name; // empty for the lines before the first section
        std::string header;
        std::vector<Line> lines;
    };

    const Section* FindSection(const std::string& name) const;
    Section* FindSection(const std::string& name);
    const Line* FindKey(const std::string& section, const std::string& key) const;
    void Parse(const std::string& text);

    std::string m_fileName;
    std::string m_eol = "\n";
    std::vector<Section> m_sections;
};
