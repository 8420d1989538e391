/*
 * Exercises TIniFile, which answers reads and edits in memory and writes the file back only when
 * UpdateFile is called. The first test checks case-insensitive section and key lookups and typed
 * reads. It also checks that a rewrite keeps untouched lines, comments, CRLF endings and section
 * order. The second test covers a missing file, the file mode passed to UpdateFile and the error
 * text it returns.
 */
#include "core/IniFile.h"

#include <fstream>
#include <sstream>

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "TempHome.h"

namespace {

// Binary mode keeps the CRLF line ends exactly as given, so the rewritten file can be compared
// byte for byte.
void WriteText(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

std::string ReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

} // namespace

TEST(IniFile, KeepsOtherSectionsKeysAndComments)
{
    TempHome home;
    const std::string path = home.File("a.ini");
    WriteText(path, "; top comment\r\n[One]\r\nA=1\r\nb = two \r\n\r\n[Two]\r\nx=\"quoted\"\r\n");
    TIniFile ini(path);
    EXPECT_EQ(ini.ReadInteger("one", "a", 0), 1);
    EXPECT_EQ(ini.ReadString("ONE", "B", ""), "two");
    EXPECT_EQ(ini.ReadString("Two", "x", ""), "quoted");
    // A value that does not parse as an integer yields the supplied default.
    EXPECT_EQ(ini.ReadInteger("One", "b", 7), 7); // not a number
    EXPECT_EQ(ini.ReadInteger("One", "missing", 9), 9);
    EXPECT_EQ(ini.ReadSection("One"), (std::vector<std::string>{"A", "b"}));

    ini.WriteString("One", "c", "3");
    ini.WriteInteger("one", "A", 5);
    ini.WriteString("Three", "k", "v");
    ASSERT_TRUE(ini.UpdateFile());
    // New keys go at the end of their section, before its blank line, and take the file's CRLF
    // ends; a new section is appended after a blank line.
    EXPECT_EQ(ReadText(path), "; top comment\r\n[One]\r\nA=5\r\nb = two \r\nc=3\r\n\r\n[Two]\r\nx=\"quoted\"\r\n"
                              "\r\n[Three]\r\nk=v\r\n");

    ini.EraseSection("two");
    ini.DeleteKey("One", "b");
    EXPECT_FALSE(ini.SectionExists("Two"));
    EXPECT_FALSE(ini.ValueExists("One", "b"));
}

TEST(IniFile, MissingFileAndAtomicPrivateWrite)
{
    TempHome home;
    const std::string path = home.File("new.cfg");
    TIniFile ini(path);
    EXPECT_EQ(ini.ReadString("s", "k", "def"), "def");
    ini.WriteBool("s", "k", true);
    ASSERT_TRUE(ini.UpdateFile(0600));
    struct stat st
    {
    };
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // A file created from nothing gets LF line ends, and true is written as 1.
    EXPECT_EQ(ReadText(path), "[s]\nk=1\n");
    EXPECT_TRUE(TIniFile(path).ReadBool("s", "k", false));

    std::string why;
    TIniFile nowhere("/nonexistent-dir/x.ini");
    nowhere.WriteString("s", "k", "v");
    // Writing into a folder that does not exist fails, and the reason comes back through the
    // second argument.
    EXPECT_FALSE(nowhere.UpdateFile(0600, &why));
    EXPECT_FALSE(why.empty());
}
