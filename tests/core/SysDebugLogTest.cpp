/*
 * Checks that WriteLog and WriteLogFmt append CRLF-ended lines, each prefixed with a timestamp and
 * a semicolon, to a log named after the test program in the ORVO_HOME folder, and that a log which
 * cannot be opened makes them return false.
 */
#include "core/SysDebugLog.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "TempHome.h"

TEST(DebugLog, AppendsTimestampedLinesBesideTheProgram)
{
    TempHome home;
    EXPECT_EQ(DebugLogFileName(), home.File("test_core.log"));
    ASSERT_TRUE(WriteLog("first"));
    ASSERT_TRUE(WriteLogFmt("%s  %s  Not enough buf  Count: %d", "TProducts", "WriteToBuf", 3));
    std::ifstream in(DebugLogFileName(), std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    const std::string text = all.str();
    // "yyyy-mm-dd hh:nn:ss;first\r\n..."
    ASSERT_GE(text.size(), 20u);
    // Index 19 is the character right after the 19-character yyyy-mm-dd hh:nn:ss stamp.
    EXPECT_EQ(text[19], ';');
    EXPECT_NE(text.find(";first\r\n"), std::string::npos);
    EXPECT_NE(text.find(";TProducts  WriteToBuf  Not enough buf  Count: 3\r\n"), std::string::npos);
}

TEST(DebugLog, UnwritableLogReportsFalse)
{
    TempHome home;
    // A folder in the log file's place cannot be opened for appending, whoever runs the test.
    std::filesystem::create_directory(DebugLogFileName());
    EXPECT_FALSE(WriteLog("lost"));
}
