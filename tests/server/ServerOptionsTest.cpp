/*
 * Checks the server's command-line parsing, the distribution file the server writes for its
 * clients, and two text helpers of the news feed.
 */
#include <gtest/gtest.h>

#include "ServerTestSupport.h"
#include "core/ToolsUtils.h"
#include "records/SoftDistribution.h"
#include "server/DistributionFile.h"
#include "server/NewsFeed.h"
#include "server/ServerOptions.h"

namespace {

TEST(ServerOptionsTest, ParsesSwitchesAndRejectsBadOnes)
{
    TServerOptions o;
    std::string error;
    bool help = false;
    // Both "--name value" and "--name=value" forms are accepted in one argument list.
    ASSERT_TRUE(o.Parse({"--trade-port", "0", "--tick-port=5000", "--seed", "9", "--tick-ms", "50", "--data", "/tmp/x",
                         "--write-distribution", "d.dst", "--volatility", "2.5", "--login-timeout", "5"},
                        error, help))
        << error;
    EXPECT_EQ(o.TradePort, 0);
    EXPECT_EQ(o.TickPort, 5000);
    // The news port and the host were not given, so these are the defaults.
    EXPECT_EQ(o.NewsPort, 4780);
    EXPECT_EQ(o.Host, "127.0.0.1");
    EXPECT_EQ(o.Seed, 9u);
    EXPECT_EQ(o.TickMs, 50);
    EXPECT_EQ(o.DataDir, "/tmp/x");
    EXPECT_EQ(o.DistributionFile, "d.dst");
    EXPECT_DOUBLE_EQ(o.Volatility, 2.5);
    EXPECT_EQ(o.LoginTimeoutS, 5);

    // Each list must fail on its own: a port above 65535, a zero tick interval, a non-numeric
    // seed, an unknown switch, a switch with no value, a NaN volatility and a zero login timeout.
    const std::vector<std::vector<std::string>> bad = {
        {"--trade-port", "70000"}, {"--tick-ms", "0"},       {"--seed", "x"}, {"--bogus", "1"}, {"--data"},
        {"--volatility", "nan"},   {"--login-timeout", "0"},
    };
    for (const auto& args : bad) {
        TServerOptions b;
        EXPECT_FALSE(b.Parse(args, error, help)) << args[0];
    }
    // --help still parses successfully; it only sets the help flag.
    ASSERT_TRUE(o.Parse({"--help"}, error, help));
    EXPECT_TRUE(help);
    TServerOptions v;
    ASSERT_TRUE(v.Parse({"--seed", "3", "--version"}, error, help));
    EXPECT_TRUE(v.Version);
    // help was set by the previous parse, so Parse clears it at the start of each call.
    EXPECT_FALSE(help);
}

TEST(ServerOptionsTest, DistributionFilePointsAtTheServer)
{
    const std::string file = FreshDir("dst") + "/Distribution.dst";
    ASSERT_TRUE(WriteDistributionFile(file, "127.0.0.1", 4791, 4792, 4780));
    TSoftDistribution d;
    ASSERT_TRUE(d.LoadFromFile(file));
    EXPECT_EQ(d.TradeHost, "127.0.0.1");
    EXPECT_EQ(d.TradeHostB, "127.0.0.1");
    EXPECT_EQ(d.TradePort, 4791);
    EXPECT_EQ(d.TickPort, 4792);
    EXPECT_EQ(d.DataHost, "127.0.0.1");
    // The data port is the tick port 4792, not the news port 4780.
    EXPECT_EQ(d.DataPort, 4792);
    EXPECT_EQ(d.TradeHost2, "127.0.0.1");
    EXPECT_EQ(d.TradePort2, 4791);
    EXPECT_FALSE(d.TradeHostName.empty());
    EXPECT_TRUE(d.SoftTitle.Empty());
    EXPECT_TRUE(d.CompTitle.Empty());
}

TEST(ServerOptionsTest, NewsDatesAndEscapes)
{
    // The month is written in full, and the day has no leading zero.
    EXPECT_EQ(TNewsFeed::PubDate(DateTimeToUnix(EncodeDateTime(2013, 3, 5, 10, 20, 0))), "March 5, 2013 10:20:00");
    EXPECT_EQ(TNewsFeed::XmlEscape("<p>a & \"b\"</p>"), "&lt;p&gt;a &amp; &quot;b&quot;&lt;/p&gt;");
}

} // namespace
