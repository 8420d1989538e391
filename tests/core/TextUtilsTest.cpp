/*
 * Checks a text comparison that folds case only for ASCII letters, and the map and hash helpers
 * built on it. It also checks that RoundTo rounds halves to even at positive and negative decimal
 * counts, and that text converts between UTF-8 and GBK in both directions.
 */
#include "core/TextUtils.h"

#include <map>
#include <unordered_map>

#include <gtest/gtest.h>

TEST(TextCompare, IgnoresAsciiCaseOnly)
{
    EXPECT_TRUE(SameText("eurUSD", "EURusd"));
    EXPECT_FALSE(SameText("EURUSD", "EURUSD "));
    EXPECT_LT(CompareText("abc", "ABD"), 0);
    EXPECT_LT(CompareText("ab", "ABC"), 0);
    // Bytes at or above 0x80 are compared exactly and are never case-folded.
    EXPECT_EQ(CompareText("\xc4\xe3", "\xc4\xe3"), 0);
    EXPECT_NE(CompareText("\xc4\xe3", "\xc4\xc3"), 0);

    std::map<std::string, int, TextLess> sorted{{"usdjpy", 1}};
    EXPECT_EQ(sorted.count("USDJPY"), 1u);
    std::unordered_map<std::string, int, TextHash, TextEqual> hashed{{"XauUsd", 2}};
    EXPECT_EQ(hashed.at("XAUUSD"), 2);
}

TEST(Rounding, HalvesGoToEven)
{
    struct Case
    {
        double x;
        int decimals;
        double want;
    };
    // Ties go to the even digit at every scale: 1.25 gives 1.2 and 1.35 gives 1.4, and with -1
    // decimals 125 gives 120 and 135 gives 140.
    const Case cases[] = {
        {0.5, 0, 0},    {1.5, 0, 2},          {2.5, 0, 2},    {-2.5, 0, -2},  {1.25, 1, 1.2},
        {1.35, 1, 1.4}, {1.23456, 4, 1.2346}, {125, -1, 120}, {135, -1, 140},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(RoundTo(c.x, c.decimals), c.want, 1e-12) << c.x << " to " << c.decimals;
}

TEST(Gbk, ConvertsBothWays)
{
    const std::string utf8 = "\xe4\xb8\xad\xe6\x96\x87 ok"; // "中文 ok"
    const std::string gbk = Utf8ToGbk(utf8);
    EXPECT_EQ(gbk, "\xd6\xd0\xce\xc4 ok");
    EXPECT_EQ(GbkToUtf8(gbk), utf8);
    EXPECT_EQ(GbkToUtf8(""), "");
    // A broken byte does not stop the rest.
    EXPECT_EQ(GbkToUtf8("a\xff"
                        "b"),
              "a?b");
}
