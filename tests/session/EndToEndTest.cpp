/*
 * Runs the client's data module against a real practice server process, which each test starts
 * itself. The tests cover login over two loopback hosts, the nine-step session load and the tick
 * feed. They also cover failed logins, a product hidden by company parameters, recovery after a
 * server restart and account valuation on ticks. Each test points the distribution's host set at
 * the server's ports, calls Login and then LoadSession in that order, and only then works with
 * trading or ticks. Results that arrive later are awaited with WaitFor and a timeout instead of
 * being checked at once.
 */
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <QTcpServer>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "PracticeServer.h"
#include "SessionTestSupport.h"
#include "core/ClientConfig.h"
#include "core/TextUtils.h"
#include "net/ClientTrading.h"
#include "net/IPClientTrading.h"
#include "records/Companys.h"
#include "records/CustBills.h"
#include "records/Customers.h"
#include "records/Products.h"
#include "records/SoftDistribution.h"
#include "records/SysResources.h"
#include "session/AppDM.h"
#include "session/OrderDesk.h"

namespace fs = std::filesystem;

namespace {

// The practice server on the given host and ports (0 picks free ones).
class TServer : public TPracticeServer
{
public:
    // Forwards host and ports to the practice server with a 100 ms tick interval, so checks that
    // need ticks see several of them well within their timeouts.
    bool Start(const std::string& host = "127.0.0.1", int tradePort = 0, int tickPort = 0)
    {
        TOptions o;
        o.Host = host;
        o.TradePort = tradePort;
        o.TickPort = tickPort;
        o.Args = {"--tick-ms", "100"};
        return TPracticeServer::Start(o);
    }
};

// Lets the real speed test run, so an unreachable host still fails, and can then overwrite the
// time it measured.
class TProbeDM : public TAppDM
{
public:
    // A negative value keeps the measured time; zero or more replaces it on every probe, so both
    // hosts of a pair tie.
    int ForcedElapsed = -1;

protected:
    // The real probe's success flag is returned unchanged, so forcing a time never turns a failed
    // connection into a working one.
    bool TestSpeed(TIPClientTrading& channel, const std::string& host, int port, int64_t& elapsedMs) override
    {
        const bool ok = TAppDM::TestSpeed(channel, host, port, elapsedMs);
        if (ForcedElapsed >= 0)
            elapsedMs = ForcedElapsed;
        return ok;
    }
};

// Returns a port the system gave to a listener that exists only inside this function, so nothing
// is expected to accept on it afterwards.
int DeadPort()
{
    QTcpServer s;
    s.listen(QHostAddress::LocalHost, 0);
    return s.serverPort();
}

// Stops the test at once if the server does not start and prints the server's captured output; any
// extra arguments go to Start.
#define REQUIRE_SERVER(server, ...) ASSERT_TRUE((server).Start(__VA_ARGS__)) << (server).Output()

} // namespace

TEST(EndToEnd, PracticeLoginOverTwoLoopbackHostsAndNineSteps)
{
    TServer server;
    REQUIRE_SERVER(server, "0.0.0.0");
    TProbeDM dm;
    dm.ForcedElapsed = 1; // equal times: line 2
    TSoftDistribution& d = dm.Distribution();
    d.TradeHost = "127.0.0.1";
    d.TradeHostB = "127.0.0.2";
    d.TradePort = server.TradePort();
    d.TickPort = server.TickPort();
    std::string error;
    int serverIndex = 0, line = 0;
    ASSERT_TRUE(dm.Login("demo01", "123456", error, serverIndex, line, 0)) << GbkToUtf8(error);
    EXPECT_EQ(line, 2);
    EXPECT_EQ(serverIndex, 1);
    EXPECT_EQ(dm.Config().ORVO_Host, "127.0.0.2");

    std::vector<int> steps;
    int announced = 0;
    bool done = false;
    // The three callbacks report each step, completion and the announced step count; the test
    // expects 9 announced, steps 1 to 9 in order, then completion.
    ASSERT_TRUE(dm.LoadSession(
        error, [&](TAppDM*, int n) { steps.push_back(n); }, [&](TAppDM*) { done = true; },
        [&](TAppDM*, int n) { announced = n; }))
        << GbkToUtf8(error);
    EXPECT_EQ(announced, 9);
    EXPECT_EQ(steps, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9}));
    EXPECT_TRUE(done);
    EXPECT_EQ(dm.Customer().CustId, "demo01");
    EXPECT_EQ(dm.RootCompany().CompId, "root");
    EXPECT_GT(dm.Products().Count(), 0);
    EXPECT_TRUE(dm.Customer().Recalculated);

    // Ticks reach the products through the data module's receivers.
    dm.WatchTicks();
    // Both calls come before the wait; the test then allows 5 s for EURUSD's LastTickTime to move
    // off 0.
    dm.SetTickFeed(true);
    TProductItem* eur = dm.Products().ProductBySymbol("EURUSD");
    ASSERT_NE(eur, nullptr);
    EXPECT_TRUE(WaitFor([&] { return eur->LastTickTime != 0; }, 5000));
}

TEST(EndToEnd, UnreachableSetAndWrongPassword)
{
    TServer server;
    REQUIRE_SERVER(server);
    {
        TProbeDM dm;
        dm.Distribution().TradeHost = "127.0.0.1";
        dm.Distribution().TradeHostB = "127.0.0.2";
        dm.Distribution().TradePort = DeadPort();
        std::string error;
        int serverIndex = 0, line = 0;
        EXPECT_FALSE(dm.Login("demo01", "123456", error, serverIndex, line, 0));
        // Both hosts of set 1 share the dead port, so the login fails and the error is expected to
        // be the resource text with id 10002.
        EXPECT_EQ(error, dm.Resources().GetTextById("", 10002, ""));
    }
    // A live login refused for its password on set 2 does not go on to set 3.
    TFakeTrading set3;
    TProbeDM dm;
    TSoftDistribution& d = dm.Distribution();
    // Sets 1 and 2 both point at the practice server; a live login (last argument 1) is expected
    // to end up on set 2.
    d.TradeHost = d.TradeHostB = "127.0.0.1";
    d.TradePort = server.TradePort();
    d.TradeHost2 = d.TradeHost2B = "127.0.0.1";
    d.TradePort2 = server.TradePort();
    d.TradeHost3 = d.TradeHost3B = "127.0.0.1";
    d.TradePort3 = set3.Port();
    std::string error;
    int serverIndex = 0, line = 0;
    EXPECT_FALSE(dm.Login("live01", "wrong", error, serverIndex, line, 1));
    EXPECT_FALSE(error.empty());
    // The refusal must carry the server's own message and not the network text, which shows that
    // set 2 answered.
    EXPECT_NE(error, dm.Resources().GetTextById("", 10002, ""));
    EXPECT_EQ(set3.Count(TradeCode::LoginCustomer), 0);
    // The same account with its right password then logs in on set 2, giving index 2.
    EXPECT_TRUE(dm.Login("live01", "123456", error, serverIndex, line, 1)) << GbkToUtf8(error);
    EXPECT_EQ(serverIndex, 2);
}

TEST(EndToEnd, ForbiddenProductDisappears)
{
    TServer server;
    REQUIRE_SERVER(server);
    // The server is stopped before its store is edited, so the change is read when it starts again
    // from the same data directory.
    server.Stop();
    // The practice server has no command for company parameters: change its store.
    std::string db;
    // Picks a database file by its .db or .sqlite extension from the server's data directory.
    for (const auto& e : fs::directory_iterator(server.DataDir()))
        if (e.path().extension() == ".db" || e.path().extension() == ".sqlite")
            db = e.path().string();
    ASSERT_FALSE(db.empty()) << "orvo-server keeps no database file the test can edit";
    sqlite3* h = nullptr;
    ASSERT_EQ(sqlite3_open(db.c_str(), &h), SQLITE_OK);
    char* err = nullptr;
    // Marks GBPUSD as not tradable; the CAST lets the match work whatever type Symbol is stored
    // as, and sqlite3_changes confirms that at least one row changed.
    const int rc =
        sqlite3_exec(h, "UPDATE \"CompParams\" SET \"CanTrade\" = 0 WHERE CAST(\"Symbol\" AS TEXT) = 'GBPUSD'", nullptr,
                     nullptr, &err);
    const int changed = sqlite3_changes(h);
    // The error text is freed and the handle closed before the checks, so a failing assertion
    // leaves no open database behind.
    sqlite3_free(err);
    sqlite3_close(h);
    ASSERT_TRUE(rc == SQLITE_OK && changed > 0)
        << "orvo-server's store has no company parameter table the test can edit";
    ASSERT_TRUE(server.Start());

    TAppDM dm;
    dm.Distribution().TradeHost = dm.Distribution().TradeHostB = "127.0.0.1";
    dm.Distribution().TradePort = server.TradePort();
    std::string error;
    int serverIndex = 0, line = 0;
    ASSERT_TRUE(dm.Login("demo01", "123456", error, serverIndex, line, 0)) << GbkToUtf8(error);
    ASSERT_TRUE(dm.LoadSession(error)) << GbkToUtf8(error);
    // After the restart, login and load, the forbidden symbol is expected to be missing from the
    // products while EURUSD remains.
    EXPECT_EQ(dm.Products().ProductBySymbol("GBPUSD"), nullptr);
    EXPECT_NE(dm.Products().ProductBySymbol("EURUSD"), nullptr);
}

TEST(EndToEnd, SessionSurvivesAServerRestart)
{
    TServer server;
    REQUIRE_SERVER(server);
    // The ports are kept so the server can be restarted on the same ones and the client can
    // reconnect to them.
    const int trade = server.TradePort(), tick = server.TickPort();
    TAppDM dm;
    // A one-second keep-alive lets the client notice the dropped connection within the 5 s wait
    // further down.
    dm.Trading().Channel().SetKeepAliveInterval(1000);
    dm.Distribution().TradeHost = dm.Distribution().TradeHostB = "127.0.0.1";
    dm.Distribution().TradePort = trade;
    dm.Distribution().TickPort = tick;
    std::string error;
    int serverIndex = 0, line = 0;
    ASSERT_TRUE(dm.Login("demo01", "123456", error, serverIndex, line, 0)) << GbkToUtf8(error);
    ASSERT_TRUE(dm.LoadSession(error)) << GbkToUtf8(error);

    // One position on the server, which the client then loses track of.
    TCustBillItem order;
    order.CustId = "demo01";
    order.Symbol = "EURUSD";
    order.itype = 1;
    order.stype = "MO";
    TProductItem* eur = dm.Products().ProductBySymbol("EURUSD");
    ASSERT_NE(eur, nullptr);
    // Fills the order's figures from the EURUSD product before the open price is taken from its
    // current ask.
    dm.Customer().NewOrderFigures(order, *eur, 1);
    order.OpenPrice = eur->Ask;
    order.State = 1;
    ASSERT_TRUE(dm.Trading().SubmitOrder(order, error));
    ASSERT_TRUE(WaitFor([&] { return dm.OpenBills().Count() == 1; }, 5000));

    server.Stop();
    ASSERT_TRUE(WaitFor([&] { return !dm.Trading().Connected(); }, 5000));
    // Clearing the local bills leaves the count at 0, so a count of 1 after the resync can only
    // come from the server.
    dm.OpenBills().Clear();
    bool resynced = false;
    // Connected before the restart, so the SessionResynced signal cannot be missed.
    QObject::connect(&dm, &TAppDM::SessionResynced, [&] { resynced = true; });
    ASSERT_TRUE(server.Start("127.0.0.1", trade, tick));
    ASSERT_TRUE(WaitFor([&] { return resynced; }, 8000));
    EXPECT_TRUE(dm.Trading().Connected());
    EXPECT_EQ(dm.Customer().bOnline, 1);
    EXPECT_EQ(dm.OpenBills().Count(), 1);
    // The re-login holds: a request of the session is answered.
    EXPECT_TRUE(dm.Trading().QueryBillsOf("demo01", 1, dm.OpenBills()));
    EXPECT_EQ(dm.OpenBills().Count(), 1);
}

TEST(EndToEnd, SessionValuesTheAccountOnTicksWithoutAWindow)
{
    TServer server;
    REQUIRE_SERVER(server);
    TAppDM dm;
    dm.Distribution().TradeHost = dm.Distribution().TradeHostB = "127.0.0.1";
    dm.Distribution().TradePort = server.TradePort();
    dm.Distribution().TickPort = server.TickPort();
    std::string error;
    int serverIndex = 0, line = 0;
    ASSERT_TRUE(dm.Login("demo01", "123456", error, serverIndex, line, 0)) << GbkToUtf8(error);
    ASSERT_TRUE(dm.LoadSession(error)) << GbkToUtf8(error);
    dm.StartTrading();

    TCustBillItem order;
    order.CustId = "demo01";
    order.Symbol = "EURUSD";
    order.itype = 1;
    order.stype = "MO";
    order.Qty = 1;
    // Submit returns 0 on failure and fills error; any other value passes. Here the order gives
    // only Qty, not precomputed figures.
    ASSERT_NE(dm.OrderDesk().Submit(order, error), 0) << GbkToUtf8(error);
    ASSERT_TRUE(WaitFor([&] { return dm.OpenBills().Count() == 1; }, 5000));

    // Every tick of the position's symbol revalues the account inside the session.
    int valued = 0;
    // Connected after the position exists, so each counted valuation has the position open; three
    // are awaited within 10 s.
    QObject::connect(&dm, &TAppDM::AccountValued, [&] { ++valued; });
    ASSERT_TRUE(WaitFor([&] { return valued >= 3; }, 10000));
    const TCustomerItem& c = dm.Customer();
    const TCustBillItem& b = *dm.OpenBills().GetItem(0);
    // Each check holds to within half a cent. For example, Balance 1000, Netpl −2 and MC 0 give
    // Equity 998, and usedMrg 10 then leaves usblMrg 988.
    EXPECT_NEAR(c.MTMpl, b.MTMpl, 0.005);
    EXPECT_NEAR(c.Equity, c.Balance + c.Netpl - c.MC, 0.005);
    EXPECT_NEAR(c.usblMrg, c.Equity - c.usedMrg, 0.005);
    EXPECT_GT(c.usedMrg, 0);
}
