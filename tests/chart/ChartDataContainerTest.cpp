/*
 * Tests the chart's bar store, TChartDataContainer, together with the wire form of THistoryRequest
 * and THistoryBar. It covers where bars of each period start, how a history answer is checked,
 * filtered, sorted and cut to the newest bars, how ticks update the last bar or open a new one,
 * and a full run against the practice server. Answers are built in memory by Answer, so
 * HandleAnswer gets exact bytes. The fixture counts OnLoaded calls and records each OnBarChanged.
 * Bar times come from the current day, since HandleAnswer drops a bar six years old.
 */
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include <QApplication>

#include <gtest/gtest.h>

#include "ChartTestSupport.h"
#include "chart/ChartDataContainer.h"
#include "core/ClientConfig.h"
#include "core/ToolsUtils.h"
#include "net/IPClientBase.h"
#include "net/TickContainer.h"
#include "records/HistoryRequest.h"
#include "records/WireBytes.h"

namespace {

// Digit and TimeZone are fixed at 4 and 8, which the layout test reads back at header offsets 84
// and 88.
THistoryRequest Request(const std::string& symbol, int period)
{
    THistoryRequest r;
    r.DSymbol = symbol;
    r.Period = period;
    r.Digit = 4;
    r.TimeZone = 8;
    return r;
}

// An answer body: the header, then the bars as given.
std::string Answer(const THistoryRequest& header, const std::vector<THistoryBar>& bars)
{
    // Zero-filled: Encode writes the header, then each bar at its own kSize slot after it.
    std::string body(THistoryRequest::kSize + bars.size() * THistoryBar::kSize, '\0');
    auto* p = reinterpret_cast<unsigned char*>(body.data());
    header.Encode(p);
    for (std::size_t i = 0; i < bars.size(); ++i)
        bars[i].Encode(p + THistoryRequest::kSize + i * THistoryBar::kSize);
    return body;
}

// High and Low sit 0.001 either side of the open and Close 0.0005 above it, so Low <= Open, Close
// <= High always holds.
THistoryBar Bar(uint32_t time, double price)
{
    THistoryBar b;
    b.BarTime = time;
    b.Open = price;
    b.High = price + 0.001;
    b.Low = price - 0.001;
    b.Close = price + 0.0005;
    return b;
}

// The ask is 0.0002 above the bid; a bid of 1.1900 gives the ask of 1.1902 checked below.
TTickRecord Tick(const char* symbol, uint32_t time, double bid)
{
    TTickRecord t;
    t.SetSymbol(symbol);
    t.Time = static_cast<int32_t>(time);
    t.Bid = bid;
    t.Ask = bid + 0.0002;
    return t;
}

// now - now % 86400 is midnight UTC of the current day; Today(10, 15) is that plus 36900 seconds.
uint32_t Today(int hour, int minute = 0, int second = 0)
{
    const int64_t now = NowUnixTime();
    return static_cast<uint32_t>(now - now % 86400 + hour * 3600 + minute * 60 + second);
}

TEST(HistoryRequestTest, WireLayoutAndRoundTrip)
{
    THistoryRequest r = Request("EURUSD.LONGNAME", 240);
    const std::string message = r.BuildMessage();
    // The message is a leading 32-bit value of 100 followed by the header at offset 4.
    ASSERT_EQ(message.size(), 152u);
    const auto* b = reinterpret_cast<const unsigned char*>(message.data());
    EXPECT_EQ(WireBytes::GetInt32(b), 100);
    const unsigned char* h = b + 4;
    // Symbol at 68, at most 11 bytes and a terminating zero; period, decimals and zone follow.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(h + 68)), "EURUSD.LONG");
    EXPECT_EQ(WireBytes::GetInt32(h + 80), 240);
    EXPECT_EQ(WireBytes::GetInt32(h + 84), 4);
    EXPECT_EQ(WireBytes::GetInt32(h + 88), 8);
    // Bytes outside the written fields stay zero, checked at a sample of offsets.
    for (std::size_t i : {0u, 67u, 92u, 96u, 100u, 104u, 147u})
        EXPECT_EQ(h[i], 0) << i;

    THistoryRequest back;
    ASSERT_TRUE(back.ParseMessage(message.data(), message.size()));
    EXPECT_EQ(back.DSymbol, "EURUSD.LONG");
    EXPECT_EQ(back.Period, 240);
    // ParseMessage rejects a message one byte short and one whose first byte is 101 in place of
    // 100.
    EXPECT_FALSE(back.ParseMessage(message.data(), 151));
    std::string other = message;
    other[0] = 101;
    EXPECT_FALSE(back.ParseMessage(other.data(), other.size()));

    THistoryBar bar = Bar(1700000000u, 1.25);
    bar.Extra = 7;
    unsigned char wire[44];
    // A bar is 44 bytes: a 4-byte time, then five doubles in the order Open, Low, High, Close,
    // Extra, so Low comes before High.
    bar.Encode(wire);
    EXPECT_EQ(WireBytes::LoadLE<uint32_t>(wire), 1700000000u);
    EXPECT_DOUBLE_EQ(WireBytes::GetDouble(wire + 4), bar.Open);
    EXPECT_DOUBLE_EQ(WireBytes::GetDouble(wire + 12), bar.Low);
    EXPECT_DOUBLE_EQ(WireBytes::GetDouble(wire + 20), bar.High);
    EXPECT_DOUBLE_EQ(WireBytes::GetDouble(wire + 28), bar.Close);
    EXPECT_DOUBLE_EQ(WireBytes::GetDouble(wire + 36), 7.0);
}

// Same says whether Tick belongs to the bar that starts at BarTime; NewStart is the start of the
// bar that holds Tick.
struct TBarCase
{
    int Period;
    uint32_t BarTime; // start of the current bar
    uint32_t Tick;
    bool Same;
    uint32_t NewStart; // start of the tick's own bar
};

TEST(BarBuildingTest, PeriodBoundaries)
{
    // 2013-05-04 is a Saturday, 2013-05-05 the Sunday after it.
    const TBarCase cases[] = {
        {1, Wall(2013, 5, 6, 14, 30), Wall(2013, 5, 6, 14, 30, 59), true, Wall(2013, 5, 6, 14, 30)},
        {1, Wall(2013, 5, 6, 14, 30), Wall(2013, 5, 6, 14, 31), false, Wall(2013, 5, 6, 14, 31)},
        {5, Wall(2013, 5, 6, 14, 25), Wall(2013, 5, 6, 14, 29, 59), true, Wall(2013, 5, 6, 14, 25)},
        {15, Wall(2013, 5, 6, 10, 15), Wall(2013, 5, 6, 10, 29, 59), true, Wall(2013, 5, 6, 10, 15)},
        {15, Wall(2013, 5, 6, 10, 15), Wall(2013, 5, 6, 10, 30), false, Wall(2013, 5, 6, 10, 30)},
        {30, Wall(2013, 5, 6, 10, 30), Wall(2013, 5, 6, 11, 0), false, Wall(2013, 5, 6, 11, 0)},
        {60, Wall(2013, 5, 6, 23), Wall(2013, 5, 7, 0, 0, 1), false, Wall(2013, 5, 7)},
        {240, Wall(2013, 5, 6, 4), Wall(2013, 5, 6, 7, 59), true, Wall(2013, 5, 6, 4)},
        {240, Wall(2013, 5, 6, 4), Wall(2013, 5, 6, 8), false, Wall(2013, 5, 6, 8)},
        {1440, Wall(2013, 5, 6), Wall(2013, 5, 7, 5, 59), true, Wall(2013, 5, 7)},
        {1440, Wall(2013, 5, 6), Wall(2013, 5, 7, 6), false, Wall(2013, 5, 7)},
        {10080, Wall(2013, 4, 28), Wall(2013, 5, 4, 23, 59), true, Wall(2013, 4, 28)},
        {10080, Wall(2013, 4, 28), Wall(2013, 5, 5, 0, 1), false, Wall(2013, 5, 5)},
        {10080, Wall(2012, 3, 4), Wall(2012, 3, 10, 12), true, Wall(2012, 3, 4)},
        {43200, Wall(2013, 5, 1), Wall(2013, 5, 31, 23, 59), true, Wall(2013, 5, 1)},
        {43200, Wall(2013, 5, 1), Wall(2013, 6, 1), false, Wall(2013, 6, 1)},
        {43200, Wall(2012, 2, 1), Wall(2012, 2, 29, 12), true, Wall(2012, 2, 1)},
        {7, Wall(2013, 5, 6), Wall(2013, 5, 6), false, Wall(2013, 5, 6)},
    };
    // From the cases: weekly bars start on Sunday, monthly ones on the 1st, and a day bar keeps
    // ticks until 06:00 of the next day, so 2013-05-07 05:59 is in the bar of the 6th though
    // BarStart gives the 7th. Period 7 is not one of the periods, so its tick is never in the same
    // bar.
    for (const TBarCase& c : cases) {
        EXPECT_EQ(TChartDataContainer::SameBar(c.BarTime, c.Tick, c.Period, 0.25), c.Same)
            << c.Period << " " << UnixTimeText(c.Tick);
        EXPECT_EQ(TChartDataContainer::BarStart(c.Tick, c.Period), c.NewStart) << c.Period;
    }
    // Weeks before the counting origin still start on Sunday.
    EXPECT_EQ(TChartDataContainer::BarStart(Wall(2011, 12, 31, 9), 10080), Wall(2011, 12, 25));
}

// SetUp points the container at EURUSD M15, counts loads in m_loaded and keeps the bar time and
// new-bar flag of each OnBarChanged in m_changes.
class ChartDataTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ChartApp();
        m_data.HistoryRequest = Request("EURUSD", 15);
        m_data.TickSymbol = "EURUSD";
        m_data.OnLoaded = [this](TChartDataContainer*) { ++m_loaded; };
        m_data.OnBarChanged = [this](TChartDataContainer*, const TTickRecord&, const TChartData& bar, bool newBar) {
            m_changes.push_back({bar.BarTime, newBar});
        };
    }

    struct TChange
    {
        uint32_t BarTime;
        bool New;
    };
    TChartDataContainer m_data;
    int m_loaded = 0;
    std::vector<TChange> m_changes;
};

TEST_F(ChartDataTest, AnswerIsCheckedFilteredAndSorted)
{
    const uint32_t t0 = Today(0);
    const int64_t now = NowUnixTime();
    THistoryBar zero = Bar(t0 + 1800, 1.1);
    zero.Low = 0;
    THistoryBar old = Bar(static_cast<uint32_t>(now - int64_t{6} * 366 * 86400), 1.2);
    // Sent unsorted; the bar with a zero Low and the six-year-old bar are dropped, and the rest
    // are kept in time order t0, t0+900, t0+2700.
    const std::vector<THistoryBar> bars = {Bar(t0 + 900, 1.3), zero, old, Bar(t0, 1.4), Bar(t0 + 2700, 1.5)};

    // Another period, another symbol and a short frame are ignored whole.
    std::string other = Answer(Request("EURUSD", 60), bars);
    EXPECT_FALSE(m_data.HandleAnswer(other.data(), other.size()));
    other = Answer(Request("GBPUSD", 15), bars);
    EXPECT_FALSE(m_data.HandleAnswer(other.data(), other.size()));
    // A 147-byte frame is too short to hold the header.
    EXPECT_FALSE(m_data.HandleAnswer(other.data(), 147));
    EXPECT_EQ(m_loaded, 0);

    // The header symbol matches in any letter case; a trailing partial bar is left.
    std::string body = Answer(Request("eurusd", 15), bars) + std::string(43, '\x7f');
    // The 43 trailing bytes are one short of a bar and are ignored.
    ASSERT_TRUE(m_data.HandleAnswer(body.data(), body.size()));
    EXPECT_EQ(m_loaded, 1);
    ASSERT_EQ(m_data.Count(), 3);
    EXPECT_EQ(m_data.Item(0)->BarTime, t0);
    EXPECT_EQ(m_data.Item(1)->BarTime, t0 + 900);
    EXPECT_EQ(m_data.Last()->BarTime, t0 + 2700);
    EXPECT_DOUBLE_EQ(m_data.Item(1)->Open, 1.3);
    EXPECT_DOUBLE_EQ(m_data.Item(1)->Low, 1.3 - 0.001);
    // History bars keep LastBid at 0; only ticks set it.
    EXPECT_EQ(m_data.Item(0)->LastBid, 0);
    // Item returns nullptr on both sides of the range.
    EXPECT_EQ(m_data.Item(3), nullptr);
    EXPECT_EQ(m_data.Item(-1), nullptr);

    // A later answer replaces the whole list; an empty one leaves it empty.
    body = Answer(Request("EURUSD", 15), {});
    ASSERT_TRUE(m_data.HandleAnswer(body.data(), body.size()));
    EXPECT_EQ(m_data.Count(), 0);
    EXPECT_EQ(m_data.Last(), nullptr);
}

TEST_F(ChartDataTest, LongAnswersKeepTheNewestBars)
{
    std::vector<THistoryBar> bars;
    const uint32_t end = Today(0);
    // 2000 bars are given newest first, 15 minutes apart; only the newest kMaxBars are kept, and
    // an oldest kept bar of end - 1499 * 900 means 1500 bars.
    for (int i = 0; i < 2000; ++i)
        bars.push_back(Bar(end - static_cast<uint32_t>(i) * 900, 1.0 + i * 1e-4));
    const std::string body = Answer(Request("EURUSD", 15), bars);
    ASSERT_TRUE(m_data.HandleAnswer(body.data(), body.size()));
    ASSERT_EQ(m_data.Count(), static_cast<int>(TChartDataContainer::kMaxBars));
    EXPECT_EQ(m_data.Last()->BarTime, end);
    EXPECT_EQ(m_data.Item(0)->BarTime, end - 1499u * 900u);
}

TEST_F(ChartDataTest, TicksFoldIntoTheLastBarOrStartOne)
{
    // Before the first answer no bar is made.
    m_data.ApplyTick(Tick("EURUSD", Today(10, 20), 1.2));
    EXPECT_EQ(m_data.Count(), 0);
    EXPECT_TRUE(m_changes.empty());

    const std::string body = Answer(Request("EURUSD", 15), {Bar(Today(10), 1.1), Bar(Today(10, 15), 1.2)});
    ASSERT_TRUE(m_data.HandleAnswer(body.data(), body.size()));
    const TChartData before = *m_data.Last();

    // GBPUSD is ignored and "eurusd" matches in any case; both EURUSD ticks at 10:29:59 fall into
    // the 10:15 bar, raising High to 1.21, lowering Low to 1.19 and leaving Open as it was.
    m_data.ApplyTick(Tick("GBPUSD", Today(10, 20), 9.0));
    m_data.ApplyTick(Tick("eurusd", Today(10, 29, 59), 1.2100));
    m_data.ApplyTick(Tick("EURUSD", Today(10, 29, 59), 1.1900));
    ASSERT_EQ(m_data.Count(), 2);
    const TChartData& last = *m_data.Last();
    EXPECT_DOUBLE_EQ(last.High, 1.2100);
    EXPECT_DOUBLE_EQ(last.Low, 1.1900);
    EXPECT_DOUBLE_EQ(last.Close, 1.1900);
    EXPECT_DOUBLE_EQ(last.Open, before.Open);
    EXPECT_DOUBLE_EQ(last.LastBid, 1.1900);
    EXPECT_DOUBLE_EQ(last.LastAsk, 1.1902);

    // The 10:30 tick opens a bar with Open, High, Low and Close all at its bid and Extra at 0.
    m_data.ApplyTick(Tick("EURUSD", Today(10, 30), 1.1950));
    ASSERT_EQ(m_data.Count(), 3);
    const TChartData& fresh = *m_data.Last();
    EXPECT_EQ(fresh.BarTime, Today(10, 30));
    EXPECT_DOUBLE_EQ(fresh.Open, 1.1950);
    EXPECT_DOUBLE_EQ(fresh.High, 1.1950);
    EXPECT_DOUBLE_EQ(fresh.Low, 1.1950);
    EXPECT_EQ(fresh.Extra, 0);

    // A late tick from before the last bar's start cannot reorder the list.
    m_data.ApplyTick(Tick("EURUSD", Today(10, 29), 1.0));
    EXPECT_EQ(m_data.Count(), 3);
    EXPECT_DOUBLE_EQ(m_data.Last()->Low, 1.1950);

    // Three changes: the two updates of the 10:15 bar and the new 10:30 bar; the GBPUSD tick and
    // the late tick gave no callback.
    ASSERT_EQ(m_changes.size(), 3u);
    EXPECT_FALSE(m_changes[0].New);
    EXPECT_FALSE(m_changes[1].New);
    EXPECT_TRUE(m_changes[2].New);
    EXPECT_EQ(m_changes[2].BarTime, Today(10, 30));
}

TEST_F(ChartDataTest, DayBarsRunToTheTradingDayStart)
{
    // A 05:59 tick still updates yesterday's day bar; the 06:00 tick opens a bar stamped with
    // today's midnight.
    m_data.HistoryRequest = Request("EURUSD", 1440);
    const uint32_t yesterday = Today(0) - 86400;
    const std::string body = Answer(Request("EURUSD", 1440), {Bar(yesterday, 1.1)});
    ASSERT_TRUE(m_data.HandleAnswer(body.data(), body.size()));
    m_data.ApplyTick(Tick("EURUSD", Today(5, 59), 1.3));
    ASSERT_EQ(m_data.Count(), 1);
    EXPECT_DOUBLE_EQ(m_data.Last()->High, 1.3);
    m_data.ApplyTick(Tick("EURUSD", Today(6), 1.25));
    ASSERT_EQ(m_data.Count(), 2);
    EXPECT_EQ(m_data.Last()->BarTime, Today(0));
}

TEST_F(ChartDataTest, UnreachableServerSendsNothing)
{
    TClientConfig config;
    config.TickCenter_Host = "127.0.0.1";
    // RequestHistory fails when the connection cannot be made, within the short timeout, and
    // neither loads nor adds a bar.
    config.TickCenter_Port = 1; // nothing listens there
    m_data.SetConnection(config);
    m_data.Connection().SetConnectTimeout(300);
    EXPECT_FALSE(m_data.RequestHistory());
    EXPECT_EQ(m_data.Count(), 0);
    EXPECT_EQ(m_loaded, 0);
}

// History from the practice server for every period, then its live ticks folded in.
TEST(ChartDataEndToEndTest, PracticeServerHistoryAndTicks)
{
    ChartApp();
    TPracticeServer server;
    // The practice server sends ticks every 50 ms; its output is shown if it fails to start.
    ASSERT_TRUE(server.Start({"--tick-ms", "50"})) << server.Output();
    TClientConfig config;
    config.TickCenter_Host = "127.0.0.1";
    config.TickCenter_Port = server.TickPort();

    TChartDataContainer data;
    data.SetConnection(config);
    data.TickSymbol = "EURUSD";
    int loaded = 0;
    data.OnLoaded = [&](TChartDataContainer*) { ++loaded; };
    for (int period : {1, 5, 15, 30, 60, 240, 1440, 10080, 43200}) {
        data.HistoryRequest = Request("EURUSD", period);
        const int before = loaded;
        ASSERT_TRUE(data.RequestHistory()) << period;
        // Each request must raise loaded above its value before the request, so a stale load does
        // not count.
        ASSERT_TRUE(WaitFor([&] { return loaded > before; }, 10000)) << period;
        ASSERT_GT(data.Count(), 20) << period;
        for (int i = 0; i < data.Count(); ++i) {
            const TChartData& bar = *data.Item(i);
            // Every bar must start on its period's boundary, follow the one before it in strictly
            // ascending time and have Low and High enclosing Open and Close.
            ASSERT_EQ(TChartDataContainer::BarStart(bar.BarTime, period), bar.BarTime) << period << " bar " << i;
            ASSERT_TRUE(i == 0 || data.Item(i - 1)->BarTime < bar.BarTime);
            ASSERT_LE(bar.Low, std::min(bar.Open, bar.Close));
            ASSERT_GE(bar.High, std::max(bar.Open, bar.Close));
        }
    }

    // M1 bars, then the symbol's live ticks: the last bar follows the last bid.
    data.HistoryRequest = Request("EURUSD", 1);
    const int before = loaded;
    ASSERT_TRUE(data.RequestHistory());
    ASSERT_TRUE(WaitFor([&] { return loaded > before; }, 10000));
    const int count = data.Count();
    TTickContainer ticks;
    ticks.Host = "127.0.0.1";
    ticks.Port = server.TickPort();
    ticks.TickRecordMode = true;
    ticks.AddSymbol("EURUSD", "EURUSD", 0.0001, 3);
    TTickRecord lastTick;
    int seen = 0;
    // Every tick is passed to the container, which skips other symbols; the last EURUSD tick is
    // kept to check the final bar.
    ticks.OnTick = [&](TTickContainer*, const TTickRecord& tick, const std::string&, bool) {
        data.ApplyTick(tick);
        if (tick.SymbolView() == "EURUSD") {
            lastTick = tick;
            ++seen;
        }
    };
    ticks.SetActive(true);
    ASSERT_TRUE(WaitFor([&] { return seen >= 10; }, 15000));
    ticks.SetActive(false);
    EXPECT_GE(data.Count(), count);
    // Up to two new M1 bars may open while the ticks are awaited.
    EXPECT_LE(data.Count(), count + 2);
    EXPECT_DOUBLE_EQ(data.Last()->Close, lastTick.Bid);
    EXPECT_DOUBLE_EQ(data.Last()->LastAsk, lastTick.Ask);
    // The last bar ends with the last bid as Close and the last ask as LastAsk.
    EXPECT_TRUE(TChartDataContainer::SameBar(data.Last()->BarTime, static_cast<uint32_t>(lastTick.Time), 1, 0.25));
}

} // namespace
