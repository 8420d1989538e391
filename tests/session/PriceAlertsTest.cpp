// Price alerts: a crossing fires once, a disarmed or switched-off alert stays
// quiet, and the list with its armed states survives a restart.
#include <string>
#include <vector>

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "records/TickRecord.h"
#include "session/PriceAlerts.h"

namespace {

TTickRecord Tick(const std::string& symbol, double bid, double ask)
{
    TTickRecord t;
    t.SetSymbol(symbol);
    t.Bid = bid;
    t.Ask = ask;
    return t;
}

TPriceAlert Alert(const std::string& symbol, TAlertSide side, double level)
{
    TPriceAlert a;
    a.Symbol = symbol;
    a.Side = side;
    a.Level = level;
    return a;
}

// Each test gets its own temporary alerts.json and records every Fired id in arrival order, so a
// test can check both how often and which alerts fired.
struct PriceAlerts : ::testing::Test
{
    QTemporaryDir Dir;
    TPriceAlerts Alerts;
    std::vector<int> Fired;

    void SetUp() override
    {
        ASSERT_TRUE(Dir.isValid());
        Alerts.SetFileName(Dir.filePath(QStringLiteral("alerts.json")));
        QObject::connect(&Alerts, &TPriceAlerts::Fired, [this](int id) { Fired.push_back(id); });
    }
    void Feed(const std::string& symbol, double bid, double ask) { Alerts.TickUpdate(Tick(symbol, bid, ask)); }
};

TEST_F(PriceAlerts, FiresOnceOnCrossingAndAgainOnlyAfterRearming)
{
    // A crossing needs an earlier tick, and the first EURUSD tick only sets it. So in "bid leaves
    // the level", starting exactly at 1.1000 and moving to 1.1010 fires nothing, while 1.0990 to
    // 1.1000 counts. In the ask case, asks 1.0993 and 1.1001 cross 1.1000 although the bid stays
    // below it.
    struct TCase
    {
        const char* Name;
        TAlertSide Side;
        double Level;
        double Bid1, Bid2; // ask is bid + 0.0003
        bool Fires;
    } const cases[] = {
        {"bid rises through", TAlertSide::Bid, 1.1000, 1.0990, 1.1005, true},
        {"bid reaches exactly", TAlertSide::Bid, 1.1000, 1.0990, 1.1000, true},
        {"bid falls through", TAlertSide::Bid, 1.1000, 1.1010, 1.0995, true},
        {"bid stays below", TAlertSide::Bid, 1.1000, 1.0990, 1.0999, false},
        {"bid leaves the level", TAlertSide::Bid, 1.1000, 1.1000, 1.1010, false},
        {"ask crosses, bid does not", TAlertSide::Ask, 1.1000, 1.0990, 1.0998, true},
        {"bid crosses, ask was above", TAlertSide::Ask, 1.1000, 1.0999, 1.1001, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        Fired.clear();
        TPriceAlerts& a = Alerts;
        // Alerts from the previous case are removed, so each case starts with a single alert.
        while (a.Count() > 0)
            a.Remove(a.At(0).Id);
        const int id = a.Add(Alert("EURUSD", c.Side, c.Level));
        // Add returns 0 on refusal, so an accepted alert always has a nonzero id.
        ASSERT_NE(id, 0);
        Feed("EURUSD", c.Bid1, c.Bid1 + 0.0003);
        Feed("GBPUSD", c.Bid2, c.Bid2 + 0.0003); // another symbol's tick changes nothing
        Feed("EURUSD", c.Bid2, c.Bid2 + 0.0003);
        EXPECT_EQ(Fired, c.Fires ? std::vector<int>{id} : std::vector<int>{});
        if (!c.Fires)
            continue;
        // A fired alert is disarmed and keeps the price of its own side: the ask for an Ask alert,
        // the bid otherwise.
        EXPECT_FALSE(a.At(a.IndexOf(id)).Armed);
        EXPECT_NEAR(a.At(a.IndexOf(id)).FiredPrice, c.Side == TAlertSide::Ask ? c.Bid2 + 0.0003 : c.Bid2, 1e-9);
        // Back and through again: disarmed, it stays quiet.
        Feed("EURUSD", c.Bid1, c.Bid1 + 0.0003);
        Feed("EURUSD", c.Bid2, c.Bid2 + 0.0003);
        EXPECT_EQ(Fired.size(), 1U);
        // After Rearm the same pair of ticks crosses again and the same id is reported a second
        // time.
        ASSERT_TRUE(a.Rearm(id));
        Feed("EURUSD", c.Bid1, c.Bid1 + 0.0003);
        Feed("EURUSD", c.Bid2, c.Bid2 + 0.0003);
        EXPECT_EQ(Fired, (std::vector<int>{id, id}));
    }
}

TEST_F(PriceAlerts, SwitchedOffAlertDoesNotFire)
{
    const int off = Alerts.Add(Alert("EURUSD", TAlertSide::Bid, 1.1000));
    const int on = Alerts.Add(Alert("eurusd", TAlertSide::Bid, 1.1002)); // symbols match without case
    ASSERT_TRUE(Alerts.SetEnabled(off, false));
    Feed("EURUSD", 1.0990, 1.0993);
    Feed("EURUSD", 1.1010, 1.1013);
    EXPECT_EQ(Fired, std::vector<int>{on});
    // Switching an alert off stops it firing but leaves it armed.
    EXPECT_TRUE(Alerts.At(Alerts.IndexOf(off)).Armed);
    // Switched on again, it compares with the last tick, not with the price it missed.
    ASSERT_TRUE(Alerts.SetEnabled(off, true));
    // 1.1020 is on the same side of 1.1000 as the last tick, 1.1010, so nothing fires. 1.0980 then
    // crosses down, and only the re-enabled alert fires because the other was disarmed by its
    // first crossing.
    Feed("EURUSD", 1.1020, 1.1023);
    EXPECT_EQ(Fired.size(), 1U);
    Feed("EURUSD", 1.0980, 1.0983);
    EXPECT_EQ(Fired, (std::vector<int>{on, off}));
}

TEST_F(PriceAlerts, SurvivesRestartWithArmedStates)
{
    const int fired = Alerts.Add(Alert("EURUSD", TAlertSide::Bid, 1.1000));
    Alerts.Add(Alert("USDJPY", TAlertSide::Ask, 150.25));
    const int off = Alerts.Add(Alert("GBPUSD", TAlertSide::Bid, 1.2500));
    Alerts.SetEnabled(off, false);
    Feed("EURUSD", 1.0990, 1.0993);
    Feed("EURUSD", 1.1010, 1.1013);
    ASSERT_EQ(Fired, std::vector<int>{fired});

    // No save call is made, yet the second list finds all three alerts in the file, with the fired
    // one disarmed and GBPUSD switched off.
    TPriceAlerts restarted;
    restarted.SetFileName(Alerts.FileName());
    ASSERT_TRUE(restarted.Load());
    ASSERT_EQ(restarted.Count(), 3);
    for (int i = 0; i < 3; ++i) {
        const TPriceAlert& was = Alerts.At(i);
        const TPriceAlert& now = restarted.At(i);
        EXPECT_EQ(now.Symbol, was.Symbol);
        EXPECT_EQ(now.Side, was.Side);
        EXPECT_DOUBLE_EQ(now.Level, was.Level);
        EXPECT_EQ(now.Enabled, was.Enabled);
        EXPECT_EQ(now.Armed, was.Armed);
        EXPECT_EQ(now.FiredAt, was.FiredAt);
    }
    // Still disarmed after the restart; armed again it fires.
    std::vector<int> again;
    QObject::connect(&restarted, &TPriceAlerts::Fired, [&](int id) { again.push_back(id); });
    auto feed = [&](double bid) { restarted.TickUpdate(Tick("EURUSD", bid, bid + 0.0003)); };
    feed(1.0990);
    feed(1.1010);
    EXPECT_TRUE(again.empty());
    restarted.Rearm(restarted.At(0).Id);
    // The restarted list has seen 1.1010 from the ticks above, so after Rearm one tick at 1.0990
    // crosses 1.1000 and fires.
    feed(1.0990);
    EXPECT_EQ(again, std::vector<int>{restarted.At(0).Id});
}

TEST_F(PriceAlerts, UnreadableFileIsKeptAside)
{
    QFile f(Alerts.FileName());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // A cut-off JSON array that cannot be parsed.
    f.write("[{\"symbol\": \"EURUSD\", ");
    f.close();
    // Load fails, the list stays empty, and a file named like the original with .bad appended
    // exists afterwards.
    EXPECT_FALSE(Alerts.Load());
    EXPECT_EQ(Alerts.Count(), 0);
    EXPECT_TRUE(QFile::exists(Alerts.FileName() + QStringLiteral(".bad")));
    // Invalid alerts are refused rather than stored.
    EXPECT_EQ(Alerts.Add(Alert("", TAlertSide::Bid, 1.1)), 0);
    EXPECT_EQ(Alerts.Add(Alert("EURUSD", TAlertSide::Bid, 0)), 0);
}

} // namespace
