// orvo-server as a process on free loopback ports with a fresh data folder,
// driven over the wire by the client library.

#include <QTcpSocket>

#include <gtest/gtest.h>

#include "ServerTestSupport.h"
#include "core/ToolsUtils.h"
#include "net/ClientTrading.h"
#include "net/IPClientTrading.h"
#include "net/TickContainer.h"
#include "net/TradeAnswerTarget.h"
#include "records/CompParams.h"
#include "records/Companys.h"
#include "records/CustFundQuery.h"
#include "records/CustFunds.h"
#include "records/CustHistorys.h"
#include "records/Customers.h"
#include "records/HistoryRequest.h"
#include "records/Mails.h"
#include "records/Products.h"
#include "records/SysParams.h"
#include "server/DemoContent.h"
#include "server/PriceFeed.h"

namespace {

// Collects every order result the client hands to its waiting target, in arrival order, so Submit
// can spot a new answer by the growth of Received.
class TResults : public TTradeAnswerTarget
{
public:
    void TradeAnswer(const TOrderResult& result) override { Received.push_back(result); }
    std::vector<TOrderResult> Received;
};

// One client session with the lists the data module would own.
struct TSession
{
    // Points each of the client's list pointers at this session's own members, so whatever the
    // client fetches or is pushed lands in the fields the tests read.
    TSession()
    {
        Trading.Customer = &Customer;
        Trading.Company = &Company;
        Trading.SysParams = &SysParams;
        Trading.Products = &Products;
        Trading.CompParams = &CompParams;
        Trading.OpenBills = &OpenBills;
        Trading.PendingBills = &PendingBills;
        Trading.Historys = &Historys;
        Trading.Mails = &Mails;
        Trading.TickStore = &Ticks;
        Trading.WaitingDialog = &Results;
        Trading.Timeout = 10000;
        Ticks.TickRecordMode = true;
    }

    // The trade connection is dropped before its address changes and opened again after. The tick
    // address is only stored here; ticks start when LoadSession activates the container.
    void Connect(int tradePort, int tickPort)
    {
        Trading.SetConnected(false);
        Trading.Channel().RemoteHost = "127.0.0.1";
        Trading.Channel().RemotePort = tradePort;
        Trading.SetConnected(true);
        Ticks.Host = "127.0.0.1";
        Ticks.Port = tickPort;
    }

    // Keeps the id and kind on Customer and sends PasswordDigest of the password, not the text.
    // The server's answer code comes back through code; for example, the failed logins in
    // LoginAndSessionLoad expect 20005 and 20003.
    bool Login(const std::string& id, const std::string& password, int kind, int& code)
    {
        Customer.CustId = id;
        Customer.password = PasswordDigest(password);
        Customer.itype = kind;
        return Trading.LoginCustomer(Customer, code);
    }

    // The nine steps of a session load.
    bool LoadSession(std::string& err)
    {
        TCompanyItem root;
        // The && chain stops at the first failed step, and err is left as that step set it. Order
        // matters: the second GetCompany and GetCompParams read Customer.CompId, which only
        // GetCustomer fills in. The root company goes into a throwaway. The comma expression makes
        // SetActive a last step that always yields true, so ticks start only after every list is
        // loaded.
        return Trading.GetSysParams(SysParams, err) && Trading.GetCompany(DemoContent::kRootCompany, root, err) &&
               Trading.GetCustomer(Customer.CustId, Customer, err) &&
               Trading.GetCompany(Customer.CompId, Company, err) && Trading.GetProducts(Products, err) &&
               Trading.GetCompParams(Customer.CompId, CompParams) &&
               Trading.QueryBillsOf(Customer.CustId, 1, OpenBills) &&
               Trading.QueryBillsOf(Customer.CustId, 2, PendingBills) && (Ticks.SetActive(true), true);
    }

    bool Price(const std::string& symbol, TTickRecord& tick)
    {
        // Waits up to 5000 ms for a last tick of symbol with a positive bid, so a record with a
        // zero bid is not taken as a price.
        return WaitFor([&] { return Ticks.GetLastTick(symbol, tick) && tick.Bid > 0; }, 5000);
    }

    // The bill belongs to this session's customer. The tests pass side 1 for buys and 0 for sells,
    // "MO" for market orders and "EL" for pending ones.
    TCustBillItem Order(const std::string& symbol, int side, int qty, const std::string& kind = "MO")
    {
        TCustBillItem b;
        b.CustId = Customer.CustId;
        b.Symbol = symbol;
        b.itype = side;
        b.Qty = qty;
        b.stype = kind;
        return b;
    }

    // Submits and waits for the order's result.
    TOrderResult Submit(const TCustBillItem& bill)
    {
        // The count is taken before sending, so the wait only accepts a result that arrives after
        // this order. A failed send, or no new result within 5000 ms, returns a
        // default-constructed result.
        const std::size_t before = Results.Received.size();
        std::string err;
        if (!Trading.SubmitOrder(bill, err) || !WaitFor([&] { return Results.Received.size() > before; }, 5000))
            return {};
        // The newest result received is taken as this order's answer.
        return Results.Received.back();
    }

    // Searches only the open positions list, so a pending or fully closed bill gives nullptr.
    TCustBillItem* Open(const std::string& billId)
    {
        TCustBillItem* b = nullptr;
        return OpenBills.FindBill(billId, b) ? b : nullptr;
    }

    TCustomerItem Customer;
    TCompanyItem Company;
    TSYSParams SysParams;
    TProducts Products;
    TCompParams CompParams;
    TCustBills OpenBills{TBillListKind::Positions};
    TCustBills PendingBills{TBillListKind::Pending};
    TCustHistorys Historys;
    TMails Mails;
    TTickContainer Ticks;
    TResults Results;
    // Trading is declared last, so it is built after, and destroyed before, the members its
    // pointers refer to.
    TClientTrading Trading;
};

class EndToEndTest : public ::testing::Test
{
protected:
    // Each test gets its own started server, which is why every test can expect the demo balance
    // of 50000 and empty bill lists.
    void SetUp() override
    {
        // Fast, lively prices so that orders are reached within moments.
        ASSERT_TRUE(m_server.Start({"--tick-ms", "20", "--volatility", "200"})) << m_server.Output();
    }

    // Stop is checked so that a server that does not shut down fails the test.
    void TearDown() override { EXPECT_TRUE(m_server.Stop()); }

    // Shared login path: connect to this test's ports, log in to the practice account with kind 0,
    // then run the full session load, ending the test at the first failure.
    void LoginDemo(TSession& s)
    {
        s.Connect(m_server.TradePort(), m_server.TickPort());
        int code = 0;
        ASSERT_TRUE(s.Login(DemoContent::kPracticeLogin, DemoContent::kDemoPassword, 0, code)) << code;
        std::string err;
        ASSERT_TRUE(s.LoadSession(err)) << err;
    }

    TPracticeServer m_server;
};

TEST_F(EndToEndTest, LoginAndSessionLoad)
{
    TSession s;
    s.Connect(m_server.TradePort(), m_server.TickPort());
    int code = 0;
    // Both failed attempts run on the same session before the valid login; a wrong password and an
    // unknown id are told apart by their codes.
    EXPECT_FALSE(s.Login(DemoContent::kPracticeLogin, "wrong", 0, code));
    EXPECT_EQ(code, 20005);
    EXPECT_FALSE(s.Login("nobody", "x", 0, code));
    EXPECT_EQ(code, 20003);
    ASSERT_TRUE(s.Login(DemoContent::kPracticeLogin, DemoContent::kDemoPassword, 0, code)) << code;
    std::string err;
    ASSERT_TRUE(s.LoadSession(err)) << err;

    // A server time zone of 0 counts as the local one, so this holds whether the server sends 0 or
    // the local offset.
    EXPECT_EQ(s.SysParams.ServerTimeZone() == 0 ? LocalZoneHours() : s.SysParams.ServerTimeZone(), LocalZoneHours());
    EXPECT_TRUE(s.SysParams.GetParamBool("BatchCloseAll", false));
    EXPECT_EQ(s.Customer.CompId, DemoContent::kMemberCompany);
    EXPECT_DOUBLE_EQ(s.Customer.Balance, 50000);
    EXPECT_EQ(s.Company.CompId, DemoContent::kMemberCompany);
    EXPECT_FALSE(s.Company.QtyList.empty());
    // The demo content has 11 products, and CompParams has one entry per product.
    ASSERT_EQ(s.Products.Count(), 11);
    EXPECT_EQ(s.CompParams.Count(), 11);
    EXPECT_EQ(s.OpenBills.Count(), 0);
    EXPECT_EQ(s.PendingBills.Count(), 0);

    // Ticks for every product arrive on the tick port.
    for (int i = 0; i < s.Products.Count(); ++i) {
        TTickRecord tick;
        EXPECT_TRUE(s.Price(s.Products.GetItem(i)->Symbol, tick)) << s.Products.GetItem(i)->Symbol;
        // Each product's tick must have the ask strictly above the bid.
        EXPECT_GT(tick.Ask, tick.Bid);
    }
    // The ready notice brings the mails.
    ASSERT_TRUE(s.Trading.NotifyReady());
    // Exactly 3 mails must arrive once the ready notice is sent.
    EXPECT_TRUE(WaitFor([&] { return s.Mails.Count() == 3; }, 5000));
}

TEST_F(EndToEndTest, MarketOrderPartialAndFullClose)
{
    TSession s;
    LoginDemo(s);
    // Buys 3 lots of EURUSD. The position only appears once the server pushes it, so the test
    // waits for it rather than reading it at once.
    const TOrderResult opened = s.Submit(s.Order("EURUSD", 1, 3));
    ASSERT_TRUE(opened.Done()) << opened.Code;
    const std::string id(opened.BillIdView());
    ASSERT_TRUE(WaitFor([&] { return s.Open(id) != nullptr; }, 5000));
    // 3 lots give an Amount of 300000, or 100000 per lot.
    EXPECT_EQ(s.Open(id)->Amount, 300000);
    EXPECT_DOUBLE_EQ(s.Open(id)->OpenPrice, opened.Price);
    // Either a margin figure or a lower balance shows that the account update after the open has
    // arrived.
    EXPECT_TRUE(WaitFor([&] { return s.Customer.usedMrg > 0 || s.Customer.Balance < 50000; }, 5000));

    // A close bill refers to the position through RefBillId and closes Qty lots of it. After one
    // lot, the position stays open with CloseQty 1 and one trade is in the history.
    TCustBillItem close;
    close.stype = "CT";
    close.RefBillId = id;
    close.Qty = 1;
    std::string err;
    ASSERT_TRUE(s.Trading.CloseBill(close, err));
    ASSERT_TRUE(WaitFor([&] { return s.Historys.Count() == 1; }, 5000));
    ASSERT_TRUE(WaitFor([&] { return s.Open(id) && s.Open(id)->CloseQty == 1; }, 5000));
    // Closing the remaining 2 lots removes the position and books the second trade.
    close.Qty = 2;
    ASSERT_TRUE(s.Trading.CloseBill(close, err));
    ASSERT_TRUE(WaitFor([&] { return s.Open(id) == nullptr && s.Historys.Count() == 2; }, 5000));
    EXPECT_EQ(s.Historys.GetItem(0)->OPENBILLID, id);
    EXPECT_EQ(s.Historys.GetItem(1)->QTY, 2);

    TCustHistorys history;
    // The range ends one whole unit past NowDateTime, so trades booked moments ago fall inside it.
    ASSERT_TRUE(s.Trading.QueryHistoryRange(s.Customer.CustId, 0, history, 0, NowDateTime() + 1));
    EXPECT_EQ(history.Count(), 2);
    TCustFund_Query fq;
    fq.CustId = s.Customer.CustId;
    fq.dtEnd = NowDateTime() + 1;
    TCustFunds funds;
    ASSERT_TRUE(s.Trading.QueryFunds(fq, funds));
    // Each close books one PL and one CF fund row, so two closes give two of each; each comparison
    // adds 1 on a match.
    int pl = 0, cf = 0;
    for (int i = 0; i < funds.Count(); ++i) {
        pl += funds.GetItem(i)->FUNDTYPE == "PL";
        cf += funds.GetItem(i)->FUNDTYPE == "CF";
    }
    EXPECT_EQ(pl, 2);
    EXPECT_EQ(cf, 2);
    // The customer pushed last carries the balance after both closes.
    ASSERT_TRUE(WaitFor(
        [&] { return std::abs(s.Customer.Balance - funds.GetItem(funds.Count() - 1)->LASTAMOUNT) < 1e-6; }, 5000));
}

TEST_F(EndToEndTest, PendingOrderFills)
{
    TSession s;
    LoginDemo(s);
    TTickRecord tick;
    ASSERT_TRUE(s.Price("EURUSD", tick));
    // A buy limit below and a sell limit above the market: the walk reaches one of them.
    TCustBillItem buy = s.Order("EURUSD", 1, 1, "EL");
    buy.OpenPrice = tick.Ask - 0.0030;
    TCustBillItem sell = s.Order("EURUSD", 0, 1, "EL");
    sell.OpenPrice = tick.Bid + 0.0030;
    const TOrderResult b = s.Submit(buy);
    const TOrderResult a = s.Submit(sell);
    ASSERT_TRUE(b.Done() && a.Done()) << b.Code << " " << a.Code;
    // Both accepted orders must show up in one of the two lists before the fill is awaited.
    ASSERT_TRUE(WaitFor([&] { return s.PendingBills.Count() + s.OpenBills.Count() == 2; }, 5000));
    ASSERT_TRUE(WaitFor([&] { return s.OpenBills.Count() > 0; }, 20000));
    // The first open item is taken as the filled order, since this session opened nothing else.
    const TCustBillItem* filled = s.OpenBills.GetItem(0);
    const bool isBuy = filled->BillId == std::string(b.BillIdView());
    EXPECT_TRUE(isBuy || filled->BillId == std::string(a.BillIdView()));
    // State 1 marks an open position, as the engine tests also expect.
    EXPECT_EQ(filled->State, 1);
    // A limit fills at its price or better.
    if (isBuy) {
        EXPECT_LE(filled->OpenPrice, buy.OpenPrice + 1e-9);
    } else {
        EXPECT_GE(filled->OpenPrice, sell.OpenPrice - 1e-9);
    }
    TCustBillItem* stillPending = nullptr;
    // The filled order must have left the pending list.
    EXPECT_FALSE(s.PendingBills.FindBill(filled->BillId, stillPending));
}

TEST_F(EndToEndTest, StopLossCloses)
{
    TSession s;
    LoginDemo(s);
    std::vector<std::string> ids;
    // Side 1 runs first and stops at one accepted buy; side 0 continues until there is a second
    // id. Each side gets up to 5 tries, since a market order can be refused when the price moves
    // between reading it and submitting. Each stop lies 30 pips on the losing side of the current
    // price.
    for (int side : {1, 0}) {
        for (int attempt = 0; attempt < 5 && ids.size() < (side ? 1u : 2u); ++attempt) {
            TTickRecord tick;
            ASSERT_TRUE(s.Price("EURUSD", tick));
            TCustBillItem order = s.Order("EURUSD", side, 1);
            order.Stop = side ? tick.Bid - 0.0030 : tick.Ask + 0.0030;
            const TOrderResult r = s.Submit(order);
            if (r.Done())
                ids.emplace_back(r.BillIdView());
        }
    }
    ASSERT_EQ(ids.size(), 2u);
    // Waits up to 20 s for the walk to reach either stop.
    ASSERT_TRUE(WaitFor([&] { return s.Historys.Count() > 0; }, 20000));
    const TCustHistoryItem* trade = s.Historys.GetItem(0);
    EXPECT_TRUE(trade->OPENBILLID == ids[0] || trade->OPENBILLID == ids[1]);
    // Closed at the stop or beyond it.
    if (trade->ITYPE == 1) {
        EXPECT_LE(trade->CLOSEPRICE, trade->Stop + 1e-9);
    } else {
        EXPECT_GE(trade->CLOSEPRICE, trade->Stop - 1e-9);
    }
    EXPECT_TRUE(WaitFor([&] { return s.Open(trade->OPENBILLID) == nullptr; }, 5000));
}

TEST_F(EndToEndTest, MarketOrderRefusedWhenThePriceMoved)
{
    TSession s;
    LoginDemo(s);
    TTickRecord tick;
    ASSERT_TRUE(s.Price("EURUSD", tick));
    // A price seen 500 pips away: the walk moves a few pips per step.
    TCustBillItem stale = s.Order("EURUSD", 1, 1);
    // Ask + 0.0500 is the seen price; the order is refused with 60001. The order that follows,
    // sent with no price, is then the only open bill.
    stale.Price = tick.Ask + 0.0500;
    const TOrderResult refused = s.Submit(stale);
    EXPECT_FALSE(refused.Done());
    EXPECT_EQ(refused.Code, 60001);
    // Without a price, as older terminals send, the order fills.
    const TOrderResult filled = s.Submit(s.Order("EURUSD", 1, 1));
    EXPECT_TRUE(filled.Done()) << filled.Code;
    EXPECT_TRUE(WaitFor([&] { return s.OpenBills.Count() == 1; }, 5000));
}

TEST_F(EndToEndTest, RegistrationThenLogin)
{
    TSession s;
    s.Connect(m_server.TradePort(), m_server.TickPort());
    // Only a name and an email are sent; the server picks the CustId and writes it back into
    // fresh.
    TCustomerItem fresh;
    fresh.FirstName = "Reg";
    fresh.Email = "reg@example.invalid";
    std::string err;
    ASSERT_TRUE(s.Trading.RegisterCustomer(fresh, err)) << err;
    ASSERT_FALSE(fresh.CustId.empty());

    TSession t;
    t.Connect(m_server.TradePort(), m_server.TickPort());
    int code = 0;
    // A second session logs in to the new account with its id as the password, and receives the
    // starting balance of 50000.
    ASSERT_TRUE(t.Login(fresh.CustId, fresh.CustId, 0, code)) << code;
    ASSERT_TRUE(t.LoadSession(err)) << err;
    EXPECT_EQ(t.Customer.CustId, fresh.CustId);
    EXPECT_EQ(t.Customer.Email, "reg@example.invalid");
    EXPECT_DOUBLE_EQ(t.Customer.Balance, 50000);
}

TEST_F(EndToEndTest, SecondLoginEndsTheFirstSession)
{
    TSession first;
    LoginDemo(first);
    bool quit = false;
    // The first client emits ServerQuit when the server ends its session; the second login to the
    // same account should cause that.
    QObject::connect(&first.Trading, &TClientTrading::ServerQuit, [&] { quit = true; });
    TSession second;
    LoginDemo(second);
    EXPECT_TRUE(WaitFor([&] { return quit; }, 5000));
}

TEST_F(EndToEndTest, RestartKeepsTheAccount)
{
    std::string id;
    double balance = 0;
    {
        TSession s;
        LoginDemo(s);
        // Sells 2 lots of USDJPY and closes one, so one position with CloseQty 1 and one trade
        // must survive the restart.
        const TOrderResult r = s.Submit(s.Order("USDJPY", 0, 2));
        ASSERT_TRUE(r.Done()) << r.Code;
        id = std::string(r.BillIdView());
        TCustBillItem close;
        close.RefBillId = id;
        close.Qty = 1;
        std::string err;
        ASSERT_TRUE(s.Trading.CloseBill(close, err));
        ASSERT_TRUE(WaitFor([&] { return s.Historys.Count() == 1; }, 5000));
        // The customer is read again so the recorded balance includes what the close booked.
        ASSERT_TRUE(s.Trading.GetCustomer(s.Customer.CustId, s.Customer, err));
        balance = s.Customer.Balance;
        // Disconnects before the session leaves scope and the server is stopped.
        s.Trading.SetConnected(false);
    }
    ASSERT_TRUE(m_server.Stop());
    // The restart passes only the tick interval, without the volatility option.
    ASSERT_TRUE(m_server.Start({"--tick-ms", "20"})) << m_server.Output();

    TSession s;
    LoginDemo(s);
    EXPECT_DOUBLE_EQ(s.Customer.Balance, balance);
    ASSERT_EQ(s.OpenBills.Count(), 1);
    EXPECT_EQ(s.OpenBills.GetItem(0)->BillId, id);
    EXPECT_EQ(s.OpenBills.GetItem(0)->CloseQty, 1);
    TCustHistorys history;
    ASSERT_TRUE(s.Trading.QueryHistoryRange(s.Customer.CustId, 0, history, 0, NowDateTime() + 1));
    EXPECT_EQ(history.Count(), 1);
}

TEST_F(EndToEndTest, ChartHistoryForEveryPeriod)
{
    TWireClient chart;
    // The wire client talks to the tick port directly and sends history requests on it.
    ASSERT_TRUE(chart.Connect("127.0.0.1", m_server.TickPort()));
    for (int period : {1, 5, 15, 30, 60, 240, 1440, 10080, 43200}) {
        THistoryRequest request;
        request.DSymbol = "xauusd";
        request.Period = period;
        request.Digit = 2;
        request.TimeZone = 8;
        ASSERT_TRUE(chart.SendBody(request.BuildMessage()));
        // Ticks may still be under way when the first request goes out.
        std::string body;
        THistoryRequest header;
        bool answered = false;
        // Bodies that do not decode as a history header for this period are skipped. Reading stops
        // at the matching answer, or when a read waits 5000 ms with nothing.
        while (!answered && chart.ReadBody(body, 5000))
            answered = header.Decode(reinterpret_cast<const unsigned char*>(body.data()), body.size()) &&
                       header.Period == period;
        ASSERT_TRUE(answered) << period;
        EXPECT_EQ(header.DSymbol, "xauusd");
        EXPECT_EQ(header.Digit, 2);
        // The division drops any partial bar; the next check holds only if the body is exactly the
        // header plus whole bars.
        const std::size_t count = (body.size() - THistoryRequest::kSize) / THistoryBar::kSize;
        EXPECT_EQ(body.size(), THistoryRequest::kSize + count * THistoryBar::kSize);
        EXPECT_GT(count, 20u) << period;
        EXPECT_LE(count, THistoryRequest::kMaxBars);
        THistoryBar last;
        // The last bar is decoded from the final kSize bytes; its close must be positive and its
        // bar time a multiple of 60.
        last.Decode(reinterpret_cast<const unsigned char*>(body.data()) + body.size() - THistoryBar::kSize);
        EXPECT_GT(last.Close, 0);
        EXPECT_EQ(last.BarTime % 60, 0u);
    }
    // A history connection gets no ticks.
    std::string body;
    // After the history answers, nothing more may arrive within 300 ms.
    EXPECT_FALSE(chart.ReadBody(body, 300));
}

TEST_F(EndToEndTest, NewsFeeds)
{
    // Sends a raw HTTP request to the news port and collects the reply until the socket stays
    // quiet for 3000 ms. Gives an empty string if no connection is made within 5000 ms.
    auto get = [&](const std::string& path) {
        QTcpSocket socket;
        socket.connectToHost("127.0.0.1", static_cast<quint16>(m_server.NewsPort()));
        if (!socket.waitForConnected(5000))
            return std::string();
        const std::string request = "GET " + path + " HTTP/1.1\r\nHost: localhost\r\n\r\n";
        socket.write(request.data(), static_cast<qint64>(request.size()));
        std::string reply;
        while (socket.waitForReadyRead(3000))
            reply += socket.readAll().toStdString();
        return reply;
    };
    const std::string zh = get("/CHS/news/content/xml/rss.xml");
    // rfind starting at position 0 matches only at the start, so this checks the status line.
    EXPECT_EQ(zh.rfind("HTTP/1.1 200", 0), 0u) << zh.substr(0, 100);
    EXPECT_NE(zh.find("<rss version=\"2.0\">"), std::string::npos);
    EXPECT_NE(zh.find("<pubDate>"), std::string::npos);
    // The Chinese feed must contain either the word for rising or the word for falling.
    EXPECT_TRUE(zh.find("上涨") != std::string::npos || zh.find("下跌") != std::string::npos);
    const std::string en = get("/EN/news/content/xml/rss.xml");
    EXPECT_NE(en.find("<language>en</language>"), std::string::npos);
    // A path outside the feeds answers 404.
    EXPECT_EQ(get("/elsewhere").rfind("HTTP/1.1 404", 0), 0u);
}

} // namespace
