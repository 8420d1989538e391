/*
 * Tests a set of free helpers: path joining and the ORVO_HOME override of the program path, and a
 * password digest taken after trimming and uppercasing. It also covers string splitting that
 * consumes its input, lot and price lists, number formatting and price comparison, ID-card and
 * phone checks, and date-time encoding and text. Stream compression writes a 4-byte length header
 * before the data, and process lookup works by executable name. Most tests compare a helper's
 * result with a fixed value. The compression test also decodes the output with zlib directly, and
 * the process test forks a renamed sleep binary so it can find that process and end it.
 */
#include "core/ToolsUtils.h"

#include <chrono>
#include <cstring>
#include <filesystem>
#include <random>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <zlib.h>

#include "TempHome.h"
#include "core/MemoryStream.h"

TEST(Paths, CombineAndNormalize)
{
    // Backslashes become slashes, and a leading slash on a later part does not restart the path.
    EXPECT_EQ(CombinePath({"C:\\prog", "/cfg/user.cfg"}), "C:/prog/cfg/user.cfg");
    EXPECT_EQ(CombinePath({"/opt/orvo/", "user.cfg"}), "/opt/orvo/user.cfg");
    // A trailing slash on the last part is dropped.
    EXPECT_EQ(CombinePath({"/a", "b", "c/"}), "/a/b/c");
    EXPECT_EQ(NormalizePath("a\\\\b//c"), "a/b/c");
    EXPECT_EQ(RemoveTailSlash("a/"), "a");
    EXPECT_EQ(RemoveTailSlash(""), "");
}

TEST(Paths, AppPathFollowsOrvoHome)
{
    const std::string exe = GetAppFileName();
    ASSERT_FALSE(exe.empty());
    ::unsetenv("ORVO_HOME");
    // Without ORVO_HOME the app path is the executable's folder.
    EXPECT_EQ(GetAppPath() + "/test_core", exe);
    ::setenv("ORVO_HOME", "/srv/orvo/", 1);
    // ORVO_HOME wins, and its trailing slash is dropped.
    EXPECT_EQ(GetAppPath(), "/srv/orvo");
    ::unsetenv("ORVO_HOME");
}

TEST(PasswordDigest, TrimsUppercasesAndKeepsSixteenHexDigits)
{
    // MD5("ABC") = 902fbdd2b1df0c4f70b4a5d23525e932
    EXPECT_EQ(PasswordDigest("ABC"), "90dcf1446edca2eb");
    // Leading and trailing whitespace, tabs and CR/LF included, is trimmed before uppercasing, but
    // inner spaces are kept.
    EXPECT_EQ(PasswordDigest(" abc "), PasswordDigest("ABC"));
    EXPECT_EQ(PasswordDigest("\tabc\r\n"), PasswordDigest("ABC"));
    EXPECT_NE(PasswordDigest("a bc"), PasswordDigest("ABC"));
}

TEST(Splitting, SplitStringAndHeads)
{
    TStringList list;
    // Empty pieces are dropped by default and kept when the fourth argument is true; each call
    // replaces the list rather than appending to it.
    SplitString("a,,b", ",", &list);
    EXPECT_EQ(list, (TStringList{"a", "b"}));
    SplitString("a,,b", ",", &list, true);
    EXPECT_EQ(list, (TStringList{"a", "", "b"}));
    SplitString("x::y::", "::", &list);
    EXPECT_EQ(list, (TStringList{"x", "y"}));

    std::string s = "abc";
    std::string head;
    // The text before the separator moves into head and the trimmed rest stays in s; with no
    // separator the whole string becomes head and s is emptied.
    SplitHeadStr(s, ":=", head);
    EXPECT_EQ(head, "abc");
    EXPECT_EQ(s, "");
    s = " := rest";
    // A separator at the very start does not split, so the whole trimmed text becomes the head.
    SplitHeadStr(s, ":=", head);
    EXPECT_EQ(head, ":= rest");
    EXPECT_EQ(s, "");
    s = " key := value ";
    SplitHeadStr(s, ":=", head);
    EXPECT_EQ(head, "key");
    EXPECT_EQ(s, "value");

    s = " a , b,c";
    SplitHead(s, ',', head);
    EXPECT_EQ(head, "a");
    EXPECT_EQ(s, "b,c");

    s = "x(inner) tail";
    std::string inner;
    // Everything up to the closing delimiter is consumed, and the rest is trimmed.
    ExtractBetween(s, "(", ")", inner);
    EXPECT_EQ(inner, "inner");
    EXPECT_EQ(s, "tail");
}

TEST(LotLists, FillSplitAndFind)
{
    TStringList list;
    // Values above the limit of 5 are left out.
    FillIntList({1, 2, 5, 10}, list, 5);
    EXPECT_EQ(list, (TStringList{"1", "2", "5"}));
    // Each value is multiplied by the step, so 2000 times 0.01 gives 20; a 1 shows as 1.0, while
    // 10 and 20 show no decimals and 1000 is grouped.
    FillLotList({1, 5, 100, 2000}, list, 0.01);
    EXPECT_EQ(list, (TStringList{"0.01", "0.05", "1.0", "20"}));
    FillLotList({1, 10, 1000}, list, 1);
    EXPECT_EQ(list, (TStringList{"1.0", "10", "1,000"}));
    // With a limit of 3 the test expects the limit first and then the smaller value 2; with 5 it
    // expects the values up to 5, and with 0 every value.
    SplitIntList("2;5;10", ";", list, 3);
    EXPECT_EQ(list, (TStringList{"3", "2"}));
    SplitIntList("2;5;10", ";", list, 5);
    EXPECT_EQ(list, (TStringList{"2", "5"}));
    SplitIntList("2;5;10", ";", list, 0);
    EXPECT_EQ(list, (TStringList{"2", "5", "10"}));

    // Entries are compared by value, grouping commas included; a value not in the list maps to 0,
    // and an empty list maps to -1.
    EXPECT_EQ(IndexOfValue({"0.1", "0.5", "1,000"}, 1000), 2);
    EXPECT_EQ(IndexOfValue({"0.1", "0.5"}, 0.5), 1);
    EXPECT_EQ(IndexOfValue({"0.1", "0.5"}, 7), 0);
    EXPECT_EQ(IndexOfValue({}, 7), -1);
}

TEST(Numbers, FormatAndCompare)
{
    struct Case
    {
        std::string got, want;
    };
    const Case cases[] = {
        {FormatAmount(2, true, "", 0), ""},
        {FormatAmount(2, false, "", 1234.5), "1,234.50"},
        {FormatAmount(0, false, "$", 1234567.4), "$1,234,567"},
        {FormatAmount(2, false, "", -1234.5), "-1,234.50"},
        {FormatAmount(2, false, "", -0.001), "0.00"},
        {FormatPrice(4, false, "", 1.23456), "1.2346"},
        {FormatPrice(0, false, "", 99.6), "100"},
        {FormatPrice(2, true, "", 0), ""},
        {FormatPrice(5, false, "", 12345.6), "12345.60000"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.got, c.want);

    // Absurd figures are printed whole, never cut at a buffer's end.
    const std::string huge = FormatPrice(2, false, "", -1e300);
    // The text is one minus sign, 301 digits and .00.
    EXPECT_EQ(huge.size(), 1 + 301 + 3) << huge;
    EXPECT_EQ(huge.substr(0, 2), "-1");
    EXPECT_EQ(huge.substr(huge.size() - 3), ".00");
    EXPECT_EQ(FormatAmount(2, false, "", 1e20), "100,000,000,000,000,000,000.00");

    // The result is the number of decimals in the pip size.
    EXPECT_EQ(DigitsOfPip(0.0001), 4);
    EXPECT_EQ(DigitsOfPip(0.01), 2);
    EXPECT_EQ(DigitsOfPip(1), 0);
    EXPECT_EQ(DigitsOfPip(0.1), 1);
    // A difference of 8e-7 counts as the same price, but 1e-6 does not.
    EXPECT_TRUE(SamePrice(1.2345671, 1.2345679));
    EXPECT_FALSE(SamePrice(1.234567, 1.234568));
    // ComparePrice treats 1.23451 and 1.2345 as equal, so a difference of 1e-5 is ignored.
    EXPECT_EQ(ComparePrice(1.23451, 1.2345), 0);
    EXPECT_EQ(ComparePrice(1.2346, 1.2345), 1);
    EXPECT_EQ(ComparePrice(1.2344, 1.2345), -1);
}

TEST(Validation, IdCardAndPhone)
{
    // An 18-character number may end in X in either case; any other final letter, or a
    // 16-character number, fails.
    EXPECT_TRUE(IsIdCardNo("11010519491231002X"));
    EXPECT_TRUE(IsIdCardNo("11010519491231002x"));
    EXPECT_FALSE(IsIdCardNo("11010519491231002Z"));
    EXPECT_FALSE(IsIdCardNo("1101051949123100"));
    EXPECT_TRUE(IsPhoneNo("010-8888"));
    // Six digits are refused while 1234567 passes in the registration test, and an inner space is
    // refused.
    EXPECT_FALSE(IsPhoneNo("123456"));
    EXPECT_FALSE(IsPhoneNo("010 88888"));
}

TEST(DateTimes, EncodeFormatAndText)
{
    const double t = EncodeDateTime(2026, 12, 12, 9, 5, 7);
    EXPECT_DOUBLE_EQ(EncodeDateTime(1899, 12, 30), 0.0);
    EXPECT_DOUBLE_EQ(EncodeDateTime(1970, 1, 1), 25569.0);
    EXPECT_EQ(FormatDateTime("yyyy/mm/dd hh:nn:ss", t, '-'), "2026-12-12 09:05:07");
    EXPECT_EQ(FormatDateTime("yy/m/d h:mm", t, '.'), "26.12.12 9:05");
    // A zero date time prints as an empty string, and a value below one day prints only the time.
    EXPECT_EQ(DateTimeText("yyyy/mm/dd hh:nn", '-', 0), "");
    EXPECT_EQ(DateTimeText("yyyy/mm/dd", '-', 0.5), "12:00:00");
    EXPECT_EQ(DateTimeTextShort("yyyy/mm/dd", '-', 0.75), "18:00");
    EXPECT_EQ(DateTimeText("yyyy/mm/dd", '/', t), "2026/12/12");
    EXPECT_EQ(UnixTimeText(3661), "01:01:01");
    EXPECT_EQ(UnixDateTimeText(86400, "yyyy/mm/dd hh:nn", '-'), "1970-01-02 00:00");
    // A shift of 8 hours subtracts 8/24 of a day.
    EXPECT_DOUBLE_EQ(ShiftZone(8, 0, 1.0), 1.0 - 8.0 / 24.0);
    EXPECT_EQ(DateTimeToUnix(UnixToDateTime(1234567890)), 1234567890);
}

TEST(Compression, RoundTripEmptyAndBadInput)
{
    TMemoryStream empty;
    // Empty input is not compressed: the result is -1 and the stream stays empty.
    EXPECT_EQ(CompressStream(empty), -1);
    EXPECT_EQ(empty.Size(), 0u);

    std::mt19937 rng(7);
    std::string body(8192, '\0');
    for (std::size_t i = 0; i < body.size(); ++i)
        body[i] = static_cast<char>("ABCDEFGH"[rng() % 8]);
    for (int level = 0; level <= 3; ++level) {
        TMemoryStream s(body);
        const double ratio = CompressStream(s, level);
        EXPECT_GT(ratio, 0);
        ASSERT_GE(s.Size(), 4u);
        int32_t declared;
        // The first four bytes hold the uncompressed length in host byte order.
        std::memcpy(&declared, s.Data(), 4);
        EXPECT_EQ(declared, 8192);
        // The rest is a plain zlib stream.
        std::string plain(8192, '\0');
        uLongf len = plain.size();
        EXPECT_EQ(uncompress(reinterpret_cast<Bytef*>(plain.data()), &len, reinterpret_cast<const Bytef*>(s.Data() + 4),
                             s.Size() - 4),
                  Z_OK);
        ASSERT_TRUE(DecompressStream(s));
        EXPECT_EQ(s.Bytes(), body);
        // Decompression puts the read position back at the start.
        EXPECT_EQ(s.Position(), 0u);
    }

    std::string packed;
    ASSERT_TRUE(CompressBuffer(body.data(), body.size(), packed));
    std::string out;
    std::string why;
    // Copies the packed buffer with its 4-byte length header overwritten by n.
    const auto withLength = [&](int32_t n) {
        std::string p = packed;
        std::memcpy(p.data(), &n, 4);
        return p;
    };
    // The lengths 8191 and 9000 disagree with the 8192 bytes the data really inflates to.
    const std::string bad[] = {
        withLength(-1),                      // negative
        withLength(0x7fffffff),              // absurd
        withLength(8191),                    // inflates to more
        withLength(9000),                    // inflates to less
        packed.substr(0, packed.size() / 2), // truncated
        std::string("\x05\0\0\0garbage", 11),
        std::string("\x01\0", 2),
    };
    for (const auto& b : bad) {
        TMemoryStream s(b);
        EXPECT_FALSE(DecompressStream(s, &why));
        EXPECT_FALSE(why.empty());
        // A failed decompression leaves the stream's bytes as they were.
        EXPECT_EQ(s.Bytes(), b); // unchanged
    }
}

TEST(Processes, ExeNameVersionAndKill)
{
    EXPECT_EQ(GetProcessExeName(::getpid(), false), "test_core");
    EXPECT_EQ(GetProcessExeName(::getpid(), true), GetAppFileName());
    // An unused process id gives an empty name.
    EXPECT_EQ(GetProcessExeName(999999999, false), "");

    EXPECT_EQ(GetFileVersionText(GetAppFileName()), ProgramVersion());
    EXPECT_EQ(GetFileVersionText("/nonexistent/file"), "-1");
    // A missing file yields -1, and an existing file without a version yields an empty string.
    EXPECT_EQ(GetFileVersionText("/etc/hostname"), "");

    // A child under a name of its own that would sleep for a minute is found
    // by name, case-insensitively, and ended.
    TempHome home;
    const std::string probe = home.File("orvo-kill-probe");
    // The copy gives the sleeping child an executable name of its own.
    std::filesystem::copy_file("/bin/sleep", probe);
    std::filesystem::permissions(probe, std::filesystem::perms::owner_all);
    const pid_t child = ::fork();
    if (child == 0) {
        ::execl(probe.c_str(), "orvo-kill-probe", "60", nullptr);
        ::_exit(127);
    }
    ASSERT_GT(child, 0);
    // The loop waits up to two seconds, in 10 ms steps, until the child has run exec and shows the
    // new name.
    for (int i = 0; i < 200 && GetProcessExeName(child, false) != "orvo-kill-probe"; ++i)
        ::usleep(10000);
    EXPECT_FALSE(KillProcessByName("no-such-program-here"));
    // The child must be reaped for the killer to see it gone.
    std::thread reaper([child] {
        int status = 0;
        ::waitpid(child, &status, 0);
    });
    const auto started = std::chrono::steady_clock::now();
    EXPECT_TRUE(KillProcessByName("ORVO-KILL-PROBE"));
    reaper.join();
    // The test expects KillProcessByName to return only after at least 4.5 seconds.
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(4500));
}
