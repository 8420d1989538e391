/*
 * Keeps an INI file in memory as a list of sections, each a list of lines that hold the raw text
 * beside the parsed key and value. The constructor reads the file once and Parse splits it.
 * Lookups go through FindSection and FindKey, which take the first case-insensitive match. Writes
 * change only the line they touch or insert new ones. Nothing reaches the disk until UpdateFile
 * writes Text() through a temporary file and a rename.
 */
#include "IniFile.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/TextUtils.h"
#include "core/ToolsUtils.h"

TIniFile::TIniFile(std::string fileName)
    : m_fileName(std::move(fileName))
{
    // A missing or unreadable file leaves m_sections empty, so every read returns its default and
    // the first write creates the section.
    std::ifstream in(m_fileName, std::ios::binary);
    if (!in)
        return;
    std::ostringstream text;
    text << in.rdbuf();
    Parse(text.str());
}

const std::string& TIniFile::FileName() const
{
    return m_fileName;
}

void TIniFile::Parse(const std::string& text)
{
    // One CRLF anywhere makes every line CRLF on output, so a file written on the other platform
    // keeps its line ends.
    if (text.find("\r\n") != std::string::npos)
        m_eol = "\r\n";
    // The first section has no name and no header; it holds the lines before the first "[...]".
    // FindSection skips it, so its keys can't be read by name.
    m_sections.push_back(Section{});
    std::size_t start = 0;
    while (start < text.size()) {
        auto end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string raw = text.substr(start, end - start);
        if (!raw.empty() && raw.back() == '\r')
            raw.pop_back();
        // A text that ends in '\n' stops here without an extra empty line, so reading and writing
        // back gives the same text.
        start = end + 1;
        const std::string t = Trim(raw);
        // The name is the trimmed text up to the first ']'; anything after it stays only in the
        // raw header.
        if (t.size() >= 2 && t.front() == '[' && t.find(']') != std::string::npos) {
            m_sections.push_back(Section{Trim(t.substr(1, t.find(']') - 1)), raw, {}});
            continue;
        }
        Line line{raw, {}, {}};
        const auto eq = raw.find('=');
        // Comment lines, blank lines and lines without '=' keep an empty key and are only carried
        // through. A line such as "=x" also gets an empty key and is never found.
        if (!t.empty() && t[0] != ';' && t[0] != '#' && eq != std::string::npos) {
            // The split is at the first '=', so the value may hold more: `Host = "a=b"` gives key
            // "Host" and value a=b once the matching quotes are stripped.
            line.key = Trim(std::string_view(raw).substr(0, eq));
            line.value = Trim(std::string_view(raw).substr(eq + 1));
            if (line.value.size() >= 2 && (line.value.front() == '"' || line.value.front() == '\'') &&
                line.value.back() == line.value.front())
                line.value = line.value.substr(1, line.value.size() - 2);
        }
        m_sections.back().lines.push_back(std::move(line));
    }
}

const TIniFile::Section* TIniFile::FindSection(const std::string& name) const
{
    for (const auto& s : m_sections)
        if (!s.header.empty() && SameText(s.name, name))
            return &s;
    return nullptr;
}

TIniFile::Section* TIniFile::FindSection(const std::string& name)
{
    // Casting away const is sound here because this overload only runs on a non-const object.
    return const_cast<Section*>(static_cast<const TIniFile*>(this)->FindSection(name));
}

const TIniFile::Line* TIniFile::FindKey(const std::string& section, const std::string& key) const
{
    const Section* s = FindSection(section);
    if (!s)
        return nullptr;
    for (const auto& l : s->lines)
        if (!l.key.empty() && SameText(l.key, key))
            return &l;
    return nullptr;
}

bool TIniFile::SectionExists(const std::string& section) const
{
    return FindSection(section) != nullptr;
}

bool TIniFile::ValueExists(const std::string& section, const std::string& key) const
{
    return FindKey(section, key) != nullptr;
}

std::vector<std::string> TIniFile::ReadSection(const std::string& section) const
{
    std::vector<std::string> keys;
    if (const Section* s = FindSection(section))
        for (const auto& l : s->lines)
            if (!l.key.empty())
                keys.push_back(l.key);
    return keys;
}

std::string TIniFile::ReadString(const std::string& section, const std::string& key, const std::string& def) const
{
    const Line* l = FindKey(section, key);
    return l ? l->value : def;
}

int TIniFile::ReadInteger(const std::string& section, const std::string& key, int def) const
{
    const Line* l = FindKey(section, key);
    if (!l || l->value.empty())
        return def;
    const std::string& v = l->value;
    char* end = nullptr;
    errno = 0;
    // A "0x" prefix reads as hex, so "0x1F" gives 31. "0x" alone goes to the decimal branch and
    // stops at the 'x', so it reads as the default.
    const bool hex = v.size() > 2 && v[0] == '0' && (v[1] == 'x' || v[1] == 'X');
    const long n = std::strtol(hex ? v.c_str() + 2 : v.c_str(), &end, hex ? 16 : 10);
    // Trailing text ("12abc"), overflow, or a value outside 32 bits (long may be 64-bit) all read
    // as the default.
    if (*end != '\0' || errno == ERANGE || n < INT32_MIN || n > INT32_MAX)
        return def;
    return static_cast<int>(n);
}

double TIniFile::ReadFloat(const std::string& section, const std::string& key, double def) const
{
    const Line* l = FindKey(section, key);
    if (!l || l->value.empty())
        return def;
    char* end = nullptr;
    const double v = std::strtod(l->value.c_str(), &end);
    // The whole value must parse; "1.5kg" reads as the default.
    return *end == '\0' ? v : def;
}

bool TIniFile::ReadBool(const std::string& section, const std::string& key, bool def) const
{
    // Any non-zero integer is true; text such as "yes" or "true" is not a number and reads as the
    // default.
    return ReadInteger(section, key, def ? 1 : 0) != 0;
}

void TIniFile::WriteString(const std::string& section, const std::string& key, const std::string& value)
{
    Section* s = FindSection(section);
    if (!s) {
        // A new section goes at the end. The previous section gets a blank separator line unless
        // its last line is already blank.
        if (!m_sections.empty() && !m_sections.back().lines.empty() &&
            !Trim(m_sections.back().lines.back().raw).empty())
            m_sections.back().lines.push_back(Line{});
        m_sections.push_back(Section{section, "[" + section + "]", {}});
        s = &m_sections.back();
    }
    for (auto& l : s->lines) {
        if (!l.key.empty() && SameText(l.key, key)) {
            l.value = value;
            // The line is rebuilt as key=value with the key in its stored spelling, so its old
            // spacing and quotes are dropped. The value is written without quotes, so its leading
            // or trailing blanks are trimmed on the next read.
            l.raw = l.key + "=" + value;
            return;
        }
    }
    // New keys go after the section's last key, before any trailing blank lines.
    auto pos = s->lines.end();
    // Example: lines ["a=1", "", ""] give insertion at index 1, so "b=2" follows "a=1" and the
    // blank lines stay between this section and the next.
    while (pos != s->lines.begin() && Trim(std::prev(pos)->raw).empty())
        --pos;
    s->lines.insert(pos, Line{key + "=" + value, key, value});
}

void TIniFile::WriteInteger(const std::string& section, const std::string& key, int value)
{
    WriteString(section, key, std::to_string(value));
}

void TIniFile::WriteBool(const std::string& section, const std::string& key, bool value)
{
    WriteString(section, key, value ? "1" : "0");
}

void TIniFile::EraseSection(const std::string& section)
{
    for (auto it = m_sections.begin(); it != m_sections.end(); ++it) {
        if (!it->header.empty() && SameText(it->name, section)) {
            // Removes only the first section of that name, with every line in it, comments
            // included.
            m_sections.erase(it);
            return;
        }
    }
}

void TIniFile::DeleteKey(const std::string& section, const std::string& key)
{
    // Only the first matching key goes; a duplicate further down then becomes the one that is
    // read.
    if (Section* s = FindSection(section))
        for (auto it = s->lines.begin(); it != s->lines.end(); ++it)
            if (!it->key.empty() && SameText(it->key, key)) {
                s->lines.erase(it);
                return;
            }
}

std::string TIniFile::Text() const
{
    std::string out;
    for (const auto& s : m_sections) {
        if (!s.header.empty())
            out += s.header + m_eol;
        for (const auto& l : s.lines)
            out += l.raw + m_eol;
    }
    return out;
}

bool TIniFile::UpdateFile(unsigned mode, std::string* error) const
{
    const auto fail = [&](const std::string& why) {
        if (error)
            *error = why + ": " + std::strerror(errno);
        return false;
    };
    // The temporary file sits in the target's folder, so the rename stays on one file system and
    // replaces the file in a single step. Readers see either the old file or the new one.
    std::string tmpl = m_fileName + ".XXXXXX";
    const int fd = ::mkstemp(tmpl.data());
    if (fd < 0)
        return fail("cannot create " + tmpl);
    const std::string text = Text();
    // mkstemp creates the file with mode 0600, so the requested bits are set explicitly; fchmod is
    // not masked by the umask.
    bool ok = ::fchmod(fd, static_cast<mode_t>(mode)) == 0;
    std::size_t done = 0;
    while (ok && done < text.size()) {
        // Partial writes continue from where they stopped and EINTR retries. A write of zero bytes
        // counts as a failure, so the loop can't spin.
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        ok = n > 0;
        if (ok)
            done += static_cast<std::size_t>(n);
    }
    // Flushed before the rename, so a crash can't leave the new name pointing at an unwritten
    // file.
    ok = ok && ::fsync(fd) == 0;
    ok = (::close(fd) == 0) && ok;
    if (!ok || ::rename(tmpl.c_str(), m_fileName.c_str()) != 0) {
        // unlink may change errno, so it is saved to keep the reason of the first failure in the
        // message.
        const int saved = errno;
        ::unlink(tmpl.c_str());
        errno = saved;
        return fail("cannot write " + m_fileName);
    }
    return true;
}
