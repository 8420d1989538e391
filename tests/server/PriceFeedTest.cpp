/*
 * Checks the simulated price feed: TPriceFeed::BarStart rounds a Unix time down to the start of
 * the bar that holds it for a period in minutes, while a feed made from a fixed seed and three
 * products, the third a cross set by SetLegs on the first two, produces bar history through
 * History and live ticks through Step. The fixture generates history up to one fixed moment, so
 * every test reads the same market. The tests check bar order and bounds, that longer periods
 * aggregate the shorter bars of the same walk, that live steps extend the newest bar, and that an
 * equal seed repeats the market.
 */
#include <algorithm>
#include <cmath>

#include <gtest/gtest.h>

#include "core/ToolsUtils.h"
#include "records/HistoryRequest.h"
#include "server/PriceFeed.h"

namespace {

// Seconds default to zero, so most cases below name a whole minute.
int64_t At(int y, int m, int d, int h, int n, int s = 0)
{
    return DateTimeToUnix(EncodeDateTime(y, m, d, h, n, s));
}

TEST(PriceFeedTest, BarStartFollowsTheClientsRules)
{
    struct TCase
    {
        int64_t T;
        int Period;
        int64_t Start;
    };
    // Each case pairs a time and a period with the bar start it must fall into. With period 15,
    // 10:29:59 still belongs to the 10:15 bar, and exactly 10:30:00 opens a new one. With 240,
    // 07:59 falls in the 04:00 bar and 08:00 opens its own, so four-hour bars count from midnight.
    // With 43200, the 29th of February falls in the bar starting on the 1st, so that period is the
    // calendar month rather than thirty days.
    const TCase cases[] = {
        {At(2024, 5, 6, 10, 29, 59), 15, At(2024, 5, 6, 10, 15)},
        {At(2024, 5, 6, 10, 30, 0), 15, At(2024, 5, 6, 10, 30)},
        {At(2024, 5, 6, 7, 59, 0), 240, At(2024, 5, 6, 4, 0)},
        {At(2024, 5, 6, 8, 0, 0), 240, At(2024, 5, 6, 8, 0)},
        {At(2024, 5, 6, 23, 59, 59), 1440, At(2024, 5, 6, 0, 0)},
        {At(2024, 5, 11, 12, 0, 0), 10080, At(2024, 5, 5, 0, 0)}, // Saturday: the week began on Sunday the 5th
        {At(2024, 5, 12, 0, 0, 0), 10080, At(2024, 5, 12, 0, 0)}, // the next Sunday starts a new one
        {At(2024, 2, 29, 18, 0, 0), 43200, At(2024, 2, 1, 0, 0)},
        {At(2024, 5, 6, 10, 7, 30), 1, At(2024, 5, 6, 10, 7)},
    };
    // On failure the period and the readable time are printed, showing which case broke.
    for (const TCase& c : cases)
        EXPECT_EQ(TPriceFeed::BarStart(c.T, c.Period), c.Start) << c.Period << " " << UnixTimeText(c.T);
}

class FeedHistoryTest : public ::testing::Test
{
protected:
    // The determinism test builds a second feed with exactly these arguments and products;
    // changing one here without the other makes that comparison fail.
    FeedHistoryTest()
        : m_feed(42, 250, 1.0)
    {
        m_feed.AddProduct("EURUSD", 4, 0.0001, 3, 1.0850, 0.006);
        m_feed.AddProduct("USDJPY", 2, 0.01, 3, 150.20, 0.007);
        m_feed.AddProduct("EURJPY", 2, 0.01, 5, 163.00, 0.008);
        // The live test checks that product 2's bid stays close to product 0's mid times product
        // 1's mid.
        m_feed.SetLegs(2, 0, 1);
        m_now = At(2025, 3, 12, 14, 37, 12);
        // History runs up to m_now, so the newest bar of each period must be the one that contains
        // m_now.
        m_feed.BuildHistory(m_now);
    }

    TPriceFeed m_feed;
    int64_t m_now;
};

TEST_F(FeedHistoryTest, EveryPeriodIsOrderedBoundedAndSane)
{
    // A single loop checks all nine periods, from one minute up to a month.
    for (int period : {1, 5, 15, 30, 60, 240, 1440, 10080, 43200}) {
        std::vector<TPriceBar> bars;
        // The lowercase "eurusd" must still be found, so the symbol lookup here ignores case.
        ASSERT_TRUE(m_feed.History("eurusd", period, THistoryRequest::kMaxBars, bars)) << period;
        ASSERT_FALSE(bars.empty());
        EXPECT_LE(bars.size(), THistoryRequest::kMaxBars);
        // The client drops bars older than five years: none are sent.
        EXPECT_GE(bars.front().Time, m_now - 5 * 366 * 86400) << period;
        EXPECT_EQ(bars.back().Time, TPriceFeed::BarStart(m_now, period));
        // The newest bar closes at the product's current bid, so history and the live quote agree.
        EXPECT_DOUBLE_EQ(bars.back().Close, m_feed.Product(0).Bid);
        for (std::size_t i = 0; i < bars.size(); ++i) {
            const TPriceBar& b = bars[i];
            EXPECT_GT(b.Low, 0);
            EXPECT_GE(b.High, std::max(b.Open, b.Close));
            EXPECT_LE(b.Low, std::min(b.Open, b.Close));
            if (i > 0) {
                EXPECT_GT(b.Time, bars[i - 1].Time);
            }
        }
    }
    std::vector<TPriceBar> none;
    // Period 7 is not among the supported periods and NOSUCH is no product: each returns false.
    EXPECT_FALSE(m_feed.History("EURUSD", 7, 100, none));
    EXPECT_FALSE(m_feed.History("NOSUCH", 60, 100, none));
}

TEST_F(FeedHistoryTest, PeriodsAggregateTheSameWalk)
{
    // Yesterday's daily bar is the aggregate of yesterday's hourly, 5-minute and minute bars.
    const int64_t yesterday = TPriceFeed::BarStart(m_now, 1440) - 86400;
    std::vector<TPriceBar> days;
    m_feed.History("EURUSD", 1440, 1000, days);
    const auto day = std::find_if(days.begin(), days.end(), [&](const TPriceBar& b) { return b.Time == yesterday; });
    ASSERT_NE(day, days.end());
    for (int period : {1, 5, 60}) {
        std::vector<TPriceBar> bars;
        m_feed.History("EURUSD", period, 100000, bars);
        // Open stays 0 until the first bar inside the day is met; this works only because prices
        // are positive, as the Low check above enforces.
        double high = 0, low = 1e9, open = 0, close = 0;
        for (const TPriceBar& b : bars) {
            // The day is the half-open span [yesterday, yesterday + 86400).
            if (b.Time < yesterday || b.Time >= yesterday + 86400)
                continue;
            if (open == 0)
                open = b.Open;
            high = std::max(high, b.High);
            low = std::min(low, b.Low);
            close = b.Close;
        }
        EXPECT_DOUBLE_EQ(open, day->Open) << period;
        EXPECT_DOUBLE_EQ(close, day->Close) << period;
        EXPECT_DOUBLE_EQ(high, day->High) << period;
        EXPECT_DOUBLE_EQ(low, day->Low) << period;
    }
}

TEST_F(FeedHistoryTest, LiveStepsExtendTheBarsAndCrossesFollowTheirLegs)
{
    int64_t t = m_now;
    // 400 one-second steps span more than six minutes, so the minute bar rolls over several times.
    for (int i = 0; i < 400; ++i) {
        t += 1;
        const auto& ticks = m_feed.Step(t);
        // Each step yields one tick per product: three here.
        ASSERT_EQ(ticks.size(), 3u);
        for (const TTickRecord& tick : ticks) {
            EXPECT_GT(tick.Bid, 0);
            EXPECT_GT(tick.Ask, tick.Bid);
            EXPECT_LE(tick.Low, tick.Bid);
            EXPECT_GE(tick.High, tick.Bid);
            EXPECT_EQ(tick.Time, t);
        }
        const double cross = m_feed.Product(0).Mid * m_feed.Product(1).Mid;
        // The cross stays within 0.006 of the product of its legs' mids, on a price of about 163.
        EXPECT_NEAR(ticks[2].Bid, cross, 0.006);
    }
    std::vector<TPriceBar> minutes;
    m_feed.History("EURUSD", 1, 10, minutes);
    // After the steps, the newest minute bar is the one holding the last step time t.
    EXPECT_EQ(minutes.back().Time, TPriceFeed::BarStart(t, 1));
    EXPECT_DOUBLE_EQ(minutes.back().Close, m_feed.Product(0).Bid);

    // The same seed gives the same market.
    TPriceFeed again(42, 250, 1.0);
    again.AddProduct("EURUSD", 4, 0.0001, 3, 1.0850, 0.006);
    again.AddProduct("USDJPY", 2, 0.01, 3, 150.20, 0.007);
    again.AddProduct("EURJPY", 2, 0.01, 5, 163.00, 0.008);
    again.SetLegs(2, 0, 1);
    again.BuildHistory(m_now);
    // The times m_now + 1 to m_now + 400 repeat the first loop's times one for one.
    for (int i = 0; i < 400; ++i)
        again.Step(m_now + 1 + i);
    EXPECT_DOUBLE_EQ(again.Product(0).Bid, m_feed.Product(0).Bid);
    EXPECT_DOUBLE_EQ(again.Product(2).Bid, m_feed.Product(2).Bid);
}

} // namespace
