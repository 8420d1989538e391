/*
 * Tests TAppDM, the object that holds a client session. Building one reads the distribution file
 * and the ini file into Config, links the trading link, the tick store and the text resources, and
 * copies a fresh updater into place; destroying it clears Instance. LoadSession fetches the
 * session's data in nine steps from a TFakeTrading server whose handlers answer each request code
 * with serialized records; after that, pushes from the server update the lists, the summary and
 * the customer and raise Qt signals, and a reconnect logs in again and fetches the lists again.
 * Connect logs in before any LoadSession call.
 */
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "FlagScope.h"
#include "SessionTestSupport.h"
#include "core/ClientConfig.h"
#include "core/DebugMode.h"
#include "core/MemoryStream.h"
#include "core/TextUtils.h"
#include "core/ToolsUtils.h"
#include "net/ClientTrading.h"
#include "net/IPClientTrading.h"
#include "net/TickContainer.h"
#include "records/CompParams.h"
#include "records/Companys.h"
#include "records/CustBillQuery.h"
#include "records/CustBillSumms.h"
#include "records/CustBills.h"
#include "records/Customers.h"
#include "records/Products.h"
#include "records/SoftDistribution.h"
#include "records/SysParams.h"
#include "records/SysResources.h"
#include "session/AppDM.h"

namespace fs = std::filesystem;

namespace {

void WriteFile(const std::string& path, const std::string& bytes)
{
    // The file is opened in binary mode and overwritten.
    std::ofstream(path, std::ios::binary) << bytes;
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    // The extra parentheses stop the line from being parsed as a function declaration.
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Removes the files a test put into the shared program folder.
struct ScopedFiles
{
    std::vector<std::string> Paths;
    // The path is in the shared program folder; the caller writes to it, and it is removed when
    // the ScopedFiles object is destroyed.
    std::string Add(const std::string& name)
    {
        Paths.push_back(CombinePath({GetAppPath(), name}));
        return Paths.back();
    }
    ~ScopedFiles()
    {
        // The error_code overload keeps a file that is already gone from throwing inside the
        // destructor.
        std::error_code ec;
        for (const auto& p : Paths)
            fs::remove(p, ec);
    }
};

// A server holding one practice account with two open positions, one pending
// order and three products, one of which the account's company may not trade.
struct SessionServer
{
    TFakeTrading Server;

    // Port 0 lets the fake server choose a port; the reconnect test passes the old port so the
    // client finds the new server.
    explicit SessionServer(int port = 0)
        : Server("127.0.0.1", port)
    {
        TSYSParams params;
        auto* p = params.Add();
        // This parameter is switched off (State 0), and the load test expects PendBillUseMrg to
        // read 0.
        p->ParamId = "PendBillUseMrg", p->ParamValue = "1", p->State = 0; // not in force: reads 0
        p = params.Add();
        p->ParamId = "BatchCloseAll", p->ParamValue = "1", p->State = 1;
        const std::string paramBytes = Bytes(params);

        TCompanyItem root;
        root.CompId = "root";
        TCompanyItem own;
        own.CompId = "m01";
        own.QtyList = "1;2;5";
        const std::string rootBytes = Bytes(root), ownBytes = Bytes(own);

        TCustomerItem cust;
        cust.CustId = "demo";
        cust.CompId = "m01";
        cust.Balance = 10000;
        // The server sends bOnline 0; the load test expects 1 after LoadSession, so the session
        // sets it itself.
        cust.bOnline = 0;
        const std::string custBytes = Bytes(cust);

        TProducts products;
        for (const char* s : {"EURUSD", "GBPUSD", "USDJPY"}) {
            auto* item = products.Add();
            item->Symbol = s;
            item->DSymbol = s;
            item->itype = 1;
            item->dUnit = 0.0001;
            item->Digit = 4;
        }
        const std::string productBytes = Bytes(products);

        TCompParams compParams;
        auto* cp = compParams.Add();
        // GBPUSD is forbidden for the account's company and is dropped; the USDJPY rule belongs to
        // the company "other", so USDJPY stays.
        cp->CompId = "m01", cp->Symbol = "GBPUSD", cp->CanTrade = 0;
        cp = compParams.Add();
        cp->CompId = "m01", cp->Symbol = "EURUSD", cp->CanTrade = 1;
        cp = compParams.Add();
        cp->CompId = "other", cp->Symbol = "USDJPY", cp->CanTrade = 0;
        const std::string compParamBytes = Bytes(compParams);

        TCustBills open, pending;
        // Two EURUSD positions of amount 100000 on the same side make the 200000 summary the load
        // test expects.
        for (int i = 0; i < 2; ++i) {
            auto* b = open.Add();
            b->BillId = "P" + std::to_string(i);
            b->CustId = "demo";
            b->Symbol = "EURUSD";
            b->itype = 1;
            b->State = 1;
            b->Qty = 1;
            b->Amount = 100000;
        }
        auto* b = pending.Add();
        b->BillId = "E1", b->CustId = "demo", b->Symbol = "EURUSD", b->State = 2, b->stype = "EL";
        const std::string openBytes = Bytes(open), pendingBytes = Bytes(pending);

        using A = TFakeTrading::TAnswer;
        Server.Handlers[TradeCode::LoginCustomer] = [](const std::string&) { return A{TradeCode::LoginOk, {}}; };
        Server.Handlers[TradeCode::SysParams] = [=](const std::string&) { return A{TradeCode::SysParams, paramBytes}; };
        // The id "root" gets the root company and any other id gets the account's own company.
        Server.Handlers[TradeCode::Company] = [=](const std::string& id) {
            return A{TradeCode::Company, id == "root" ? rootBytes : ownBytes};
        };
        Server.Handlers[TradeCode::Customer] = [=](const std::string&) { return A{TradeCode::Customer, custBytes}; };
        Server.Handlers[TradeCode::Products] = [=](const std::string&) { return A{TradeCode::Products, productBytes}; };
        Server.Handlers[TradeCode::CompParams] = [=](const std::string&) {
            return A{TradeCode::CompParams, compParamBytes};
        };
        // The query is decoded: BillState 1 asks for the open positions, and any other state for
        // the pending orders.
        Server.Handlers[TradeCode::QueryBills] = [=](const std::string& payload) {
            TCustBill_Query q;
            std::size_t used = 0;
            q.ReadObjectFromBuf(payload.data(), payload.size(), used);
            return A{TradeCode::QueryBills, q.BillState == 1 ? openBytes : pendingBytes};
        };
        Server.Handlers[TradeCode::ReLoginCustomer] = [](const std::string&) { return A{TradeCode::LoginOk, {}}; };
    }
};

void Connect(TAppDM& dm, int port)
{
    // Debug mode is on only for this login; TFlagScope restores it on leaving.
    TFlagScope debug(DebugMode, true);
    dm.Config().ORVO_Host = "127.0.0.1";
    dm.Config().Trade_Port = port;
    std::string error;
    int server = 0, line = 0;
    // server and line are output values that the tests do not read.
    ASSERT_TRUE(dm.Login("demo", "pw", error, server, line, 0));
}

} // namespace

TEST(AppDM, CreateLinksTheSessionObjectsAndLoadsTheSettings)
{
    ScopedFiles files;
    TSoftDistribution d;
    d.TradeHost = "10.1.2.3";
    d.TradePort = 5001;
    d.TickPort = 5002;
    d.DataHost = "10.1.2.4";
    d.DataPort = 5003;
    TMemoryStream s;
    d.WriteToStream(s);
    // Eight zero bytes are written after the serialized record.
    WriteFile(files.Add("Distribution.dst"), s.Bytes() + std::string(8, '\0'));
    // The ini file gives a host of its own and Debug=1; outside debug mode the distribution file's
    // host prevails.
    WriteFile(files.Add("CntConfig.ini"), "[SvrConfig]\nORVO_Host=192.168.9.9\n[Client]\nDebug=1\n");
    TFlagScope clientDebug(ClientDebug, false);
    {
        TAppDM dm;
        // Instance points at the live object and is reset to null once it is destroyed.
        EXPECT_EQ(TAppDM::Instance(), &dm);
        EXPECT_EQ(dm.Config().ORVO_Host, "10.1.2.3");
        EXPECT_EQ(dm.Config().Trade_Port, 5001);
        EXPECT_EQ(dm.Config().Tick_Port, 5002);
        EXPECT_EQ(dm.Config().TickCenter_Host, "10.1.2.4");
        EXPECT_EQ(dm.Config().TickCenter_Port, 5003);
        EXPECT_TRUE(ClientDebug);
        EXPECT_EQ(dm.Resources().FileName, CombinePath({GetAppPath(), "Simplified"}));
        EXPECT_EQ(dm.Trading().Timeout, 25000);
        EXPECT_TRUE(dm.TickStore().TickRecordMode);
        // 0.25 of a day is 06:00.
        EXPECT_DOUBLE_EQ(TAppDM::DayStartTime(), 0.25);
    }
    EXPECT_EQ(TAppDM::Instance(), nullptr);
    // With ClientDebug the learnt texts are written back at exit.
    EXPECT_TRUE(fs::exists(CombinePath({GetAppPath(), "Simplified"})));
    // Added after the fact so the written file is removed at the end of the test.
    files.Add("Simplified");
    ClientDebug = false;

    // In debug mode the developer file's server stays.
    TFlagScope debug(DebugMode, true);
    TAppDM dm;
    // In debug mode the ini file's host stays, and the distribution file's host does not replace
    // it.
    EXPECT_EQ(dm.Config().ORVO_Host, "192.168.9.9");
}

TEST(AppDM, InstallUpdateCopiesTheNewUpdater)
{
    ScopedFiles files;
    const std::string fresh = files.Add("raruzuz.new");
    const std::string exe = files.Add("raruzuz");
    {
        TAppDM dm;
        // With no .new file present, nothing is created at the updater's path.
        EXPECT_FALSE(fs::exists(exe));
    }
    WriteFile(fresh, "v2");
    WriteFile(exe, "v1");
    TAppDM dm;
    EXPECT_EQ(ReadFile(exe), "v2");
    // The new updater is copied over the old one, and the .new file stays where it was.
    EXPECT_TRUE(fs::exists(fresh));
}

TEST(AppDM, TickFeedAndReceivers)
{
    TAppDM dm;
    dm.WatchTicks();
    // A second call adds no more observers, so the count below stays five.
    dm.WatchTicks();
    // Products, positions, pending orders, the summary and the account, once each.
    EXPECT_EQ(dm.TickStore().ObserverCount(), 5);
    dm.Config().ORVO_Host = "127.0.0.1";
    dm.Config().Tick_Port = 1;
    dm.Config().ProxyIs = 3;
    dm.Config().ProxyHost = "proxy";
    dm.Config().ProxyPort = 1080;
    // Enabling the feed copies the host, the tick port and the proxy settings into the tick store
    // and activates it.
    dm.SetTickFeed(true);
    EXPECT_TRUE(dm.TickStore().Active());
    EXPECT_EQ(dm.TickStore().Host, "127.0.0.1");
    EXPECT_EQ(dm.TickStore().Port, 1);
    EXPECT_EQ(dm.TickStore().FirewallType, 3);
    EXPECT_EQ(dm.TickStore().FirewallHost, "proxy");
    EXPECT_EQ(dm.TickStore().FirewallPort, 1080);
    dm.SetTickFeed(false);
    EXPECT_FALSE(dm.TickStore().Active());
}

TEST(AppDM, LoadSessionRunsNineStepsAndDropsForbiddenProducts)
{
    SessionServer s;
    TAppDM dm;
    Connect(dm, s.Server.Port());
    ClearLog();
    std::vector<std::string> events;
    std::string error;
    // The callbacks log the step count first, then each step number, then completion; the list
    // below fixes that order.
    ASSERT_TRUE(dm.LoadSession(
        error, [&](TAppDM* o, int n) { events.push_back((o == &dm ? "step " : "? ") + std::to_string(n)); },
        [&](TAppDM*) { events.push_back("done"); },
        [&](TAppDM*, int n) { events.push_back("start " + std::to_string(n)); }))
        << GbkToUtf8(error);
    const std::vector<std::string> expected = {"start 9", "step 1", "step 2", "step 3", "step 4", "step 5",
                                               "step 6",  "step 7", "step 8", "step 9", "done"};
    EXPECT_EQ(events, expected);
    // The first received request, the login, is skipped; the remaining codes must match in this
    // exact order, so changing the order of the load steps breaks the test.
    const std::vector<int16_t> order(s.Server.Received.begin() + 1, s.Server.Received.end());
    const std::vector<int16_t> requests = {2041, 2001, 301, 2001, 2012, 2501, 6021, 6021};
    EXPECT_EQ(order, requests);

    // The parameter has State 0 on the server, so it reads 0 here even though its value is "1".
    EXPECT_EQ(dm.PendBillUseMrg, 0);
    EXPECT_FALSE(dm.Customer().PendingUsesMargin);
    EXPECT_TRUE(dm.BatchCloseAll);
    EXPECT_EQ(dm.RootCompany().CompId, "root");
    EXPECT_EQ(dm.Company().QtyList, "1;2;5");
    EXPECT_EQ(dm.Customer().Balance, 10000);
    EXPECT_EQ(dm.Customer().bOnline, 1);
    // Only two of the three products remain, since GBPUSD is forbidden for the account's company.
    ASSERT_EQ(dm.Products().Count(), 2);
    EXPECT_EQ(dm.Products().GetItem(0)->Symbol, "EURUSD");
    EXPECT_EQ(dm.Products().GetItem(1)->Symbol, "USDJPY");
    // The tick store still knows the dropped product.
    TSymbolTicks* entry = nullptr;
    EXPECT_TRUE(dm.TickStore().FindSymbol("GBPUSD", entry));
    EXPECT_EQ(dm.OpenBills().Count(), 2);
    EXPECT_EQ(dm.PendingBills().Count(), 1);
    TCustBillSummItem* summ = nullptr;
    ASSERT_TRUE(dm.BillSumms().FindSumm("EURUSD", 1, summ));
    // Two positions of 100000 add up to 200000.
    EXPECT_EQ(summ->Amount, 200000);
    EXPECT_NE(LogText().find(";0000000   "), std::string::npos);
    EXPECT_TRUE(dm.SessionLoaded());
}

TEST(AppDM, PushesReachTheListsTheSummaryTheAccountAndTheSignals)
{
    SessionServer s;
    TAppDM dm;
    Connect(dm, s.Server.Port());
    std::string error;
    ASSERT_TRUE(dm.LoadSession(error)) << GbkToUtf8(error);
    int positions = 0, pending = 0, customer = 0;
    QObject::connect(&dm, &TAppDM::PositionsChanged, [&] { ++positions; });
    QObject::connect(&dm, &TAppDM::PendingChanged, [&] { ++pending; });
    QObject::connect(&dm, &TAppDM::CustomerChanged, [&] { ++customer; });

    // A third position: the list, the per-symbol summary and the signal follow.
    TCustBills pushed;
    auto* b = pushed.Add();
    b->BillId = "P9", b->CustId = "demo", b->Symbol = "EURUSD", b->itype = 1, b->State = 1, b->Qty = 3;
    b->Amount = 300000;
    // A third position of 300000 raises the summary from 200000 to 500000.
    s.Server.Push(TradeCode::Positions, Bytes(*b));
    ASSERT_TRUE(WaitFor([&] { return dm.OpenBills().Count() == 3; }, 3000));
    EXPECT_EQ(positions, 1);
    TCustBillSummItem* summ = nullptr;
    ASSERT_TRUE(dm.BillSumms().FindSumm("EURUSD", 1, summ));
    EXPECT_EQ(summ->Amount, 500000);

    // The pending order filled: it leaves the pending list, which says so.
    TCustBillItem filled;
    // State 1 on an order that was pending means it was filled, so it leaves the pending list.
    filled.BillId = "E1", filled.CustId = "demo", filled.Symbol = "EURUSD", filled.State = 1, filled.stype = "EL";
    s.Server.Push(TradeCode::Pending, Bytes(filled));
    ASSERT_TRUE(WaitFor([&] { return dm.PendingBills().Count() == 0; }, 3000));
    EXPECT_EQ(pending, 1);

    // A new balance for the account reaches the session's customer.
    TCustomerItem cust;
    cust.CustId = "demo", cust.CompId = "m01", cust.Balance = 12345, cust.bOnline = 1;
    s.Server.Push(TradeCode::Customer, Bytes(cust));
    ASSERT_TRUE(WaitFor([&] { return dm.Customer().Balance == 12345; }, 3000));
    EXPECT_EQ(customer, 1);
}

TEST(AppDM, LoadSessionStopsAtAStepThatFailsThreeTimes)
{
    SessionServer s;
    // Every Company request gets an answer with the unexpected code 999.
    s.Server.Handlers[TradeCode::Company] = [](const std::string&) { return TFakeTrading::TAnswer{999, {}}; };
    TAppDM dm;
    Connect(dm, s.Server.Port());
    int lastStep = 0;
    bool done = false;
    std::string error;
    EXPECT_FALSE(dm.LoadSession(
        error, [&](TAppDM*, int n) { lastStep = n; }, [&](TAppDM*) { done = true; }));
    // Step 2 is reported, the Company request is tried three times, and Customer is never
    // requested.
    EXPECT_EQ(lastStep, 2);
    EXPECT_FALSE(done);
    EXPECT_EQ(s.Server.Count(TradeCode::Company), 3);
    EXPECT_EQ(s.Server.Count(TradeCode::Customer), 0);
    // The error shown is the resource text for TradeMsg::Unknown.
    EXPECT_EQ(error, dm.Resources().GetTextById("", TradeMsg::Unknown, ""));
    EXPECT_FALSE(dm.SessionLoaded());
}

TEST(AppDM, ReconnectLogsInAgainAndFetchesTheListsAgain)
{
    auto s = std::make_unique<SessionServer>();
    const int port = s->Server.Port();
    TAppDM dm;
    // A short keep-alive interval; below, the test gives the client only three seconds to notice
    // that the link dropped.
    dm.Trading().Channel().SetKeepAliveInterval(200);
    Connect(dm, port);
    std::string error;
    ASSERT_TRUE(dm.LoadSession(error));
    int positionsChanged = 0;
    QObject::connect(&dm, &TAppDM::PositionsChanged, [&] { ++positionsChanged; });
    // Cleared so that only a new fetch after the reconnect can bring the count back to two.
    dm.OpenBills().Clear(); // as if pushes were lost while the link was down

    s.reset();
    ASSERT_TRUE(WaitFor([&] { return !dm.Trading().Connected(); }, 3000));
    // The new server reuses the old port, which the client reconnects to.
    s = std::make_unique<SessionServer>(port);
    ASSERT_TRUE(s->Server.Listening()) << "port taken meanwhile";
    ASSERT_TRUE(WaitFor([&] { return dm.OpenBills().Count() == 2; }, 5000));
    EXPECT_EQ(s->Server.Count(TradeCode::ReLoginCustomer) >= 1, true);
    // At least two queries show that both the open and the pending lists were fetched again.
    EXPECT_GE(s->Server.Count(TradeCode::QueryBills), 2);
    EXPECT_GE(positionsChanged, 1);
    EXPECT_EQ(dm.PendingBills().Count(), 1);
    EXPECT_TRUE(dm.Customer().Recalculated);
}
