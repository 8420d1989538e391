/*
 * Tests TClientTrading against a local TTestServer that records every request's command code and
 * answers from the answers table, keyed by that code. SetUp wires the client to fixture-owned
 * config, records and lists, connects, and waits until the server sees a peer. Push sends
 * unsolicited messages with request id 0. The tests cover how answer codes map to success and
 * texts, login retries, queries, the password payload, pushes that update the lists and fire
 * events, and reconnection.
 */
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "NetTestSupport.h"
#include "core/ClientConfig.h"
#include "core/TextUtils.h"
#include "net/ClientTrading.h"
#include "net/IPClientTrading.h"
#include "net/TickContainer.h"
#include "net/TradeAnswerTarget.h"
#include "records/Companys.h"
#include "records/CustBillSumms.h"
#include "records/CustBills.h"
#include "records/Customers.h"
#include "records/OrderResult.h"
#include "records/Products.h"
#include "records/SysResources.h"

namespace {

// Writes into an 8 KiB buffer and trims it to the bytes written; a failed write fails the current
// test.
template <class TItem> std::string Encode(const TItem& item)
{
    std::string buf(8192, '\0');
    std::size_t written = 0;
    EXPECT_TRUE(item.WriteToBuf(buf.data(), buf.size(), written));
    buf.resize(written);
    return buf;
}

// A fixed-size order result for bill "B1" at price 1.5, with the given status and code.
std::string OrderResultBytes(uint16_t status, uint16_t code)
{
    TOrderResult r;
    r.SetBillId("B1");
    r.Price = 1.5;
    r.Status = status;
    r.Code = code;
    std::string out(TOrderResult::kSize, '\0');
    r.Encode(reinterpret_cast<unsigned char*>(out.data()));
    return out;
}

// The four bytes of v in host byte order.
std::string Int32Bytes(int32_t v)
{
    return std::string(reinterpret_cast<const char*>(&v), 4);
}

// The smallest product record the client accepts in these tests: the symbol with a unit and a pips
// value.
std::string ProductBytes(const std::string& symbol)
{
    TProductItem p;
    p.Symbol = symbol;
    p.DSymbol = symbol;
    p.dUnit = 0.0001;
    p.Pips = 2;
    return Encode(p);
}

// Code is the answer code sent back, and Payload is the bytes that follow it.
struct TAnswer
{
    int16_t Code;
    std::string Payload;
};

// Keeps every order result the client hands to its waiting dialog.
struct TDialog : TTradeAnswerTarget
{
    std::vector<TOrderResult> Results;
    void TradeAnswer(const TOrderResult& r) override { Results.push_back(r); }
};

// A trading server stand-in: answers each command from a table; commands
// without an entry get no answer.
class ClientTradingTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ClearLog();
        config.ORVO_Host = "127.0.0.1";
        config.Trade_Port = server.Port();
        trading.Config = &config;
        trading.Customer = &customer;
        trading.Company = &company;
        trading.Products = &products;
        trading.TickStore = &ticks;
        trading.OpenBills = &openBills;
        trading.PendingBills = &pendingBills;
        trading.BillSumms = &summs;
        trading.Resources = &resources;
        trading.WaitingDialog = &dialog;
        // A short timeout keeps the unanswered commands in these tests quick.
        trading.Timeout = 100;
        // The summaries are computed from the open positions list.
        summs.Bills = &openBills;
        server.OnBody = [this](TTestServer& s, QTcpSocket* peer, const std::string& body) {
            // The code is recorded before the lookup, so unanswered commands are counted too. A
            // reply carries the request's own id so the client can match it.
            requests.push_back(BodyCode(body));
            const auto it = answers.find(BodyCode(body));
            if (it != answers.end())
                s.Send(peer, TradingBody(BodyRequestId(body), it->second.Code, it->second.Payload));
        };
        trading.SetConnected(true);
        ASSERT_TRUE(trading.Connected());
        // Connecting is not enough; the server must also have accepted the socket before a test
        // sends anything.
        ASSERT_TRUE(WaitFor([&] { return server.LastPeer() != nullptr; }, 1000));
    }

    void Push(int16_t code, const std::string& payload)
    {
        // Request id 0 marks a push, not an answer; it goes to the most recent peer.
        server.Send(server.LastPeer(), TradingBody(0, code, payload));
    }

    TTestServer server{true};
    TClientConfig config;
    TClientTrading trading;
    TCustomerItem customer;
    TCompanyItem company;
    TProducts products;
    TTickContainer ticks;
    TCustBills openBills{TBillListKind::Positions};
    TCustBills pendingBills{TBillListKind::Pending};
    TCustBillSumms summs;
    TSYSResources resources;
    TDialog dialog;
    // Commands without an entry are never answered, which is how the tests reach timeouts.
    std::map<int16_t, TAnswer> answers;
    std::vector<int16_t> requests;
};

} // namespace

TEST_F(ClientTradingTest, OrderAnswersGiveTheRightOutcomeAndText)
{
    struct TCase
    {
        const char* Name;
        TAnswer Answer;
        bool Ok;
        std::string Text;
    };
    // Answer 101 with status 5001 succeeds. A refusal, or answer 102 with a readable result, gives
    // the text of the result's code. Answer 102 without a result, and answer 101 one byte too
    // long, both give the unknown-error text.
    const std::vector<TCase> cases = {
        {"done", {101, OrderResultBytes(5001, 0)}, true, ""},
        {"refused with code", {101, OrderResultBytes(5002, 30008)}, false, "交易保证金不足，交易失败."},
        {"other answer with a result", {102, OrderResultBytes(5002, 30012)}, false, "该订单不能被取消."},
        {"other answer without one", {102, "xx"}, false, "交易发生未知错误."},
        {"101 of the wrong size", {101, OrderResultBytes(5001, 0) + "x"}, false, "交易发生未知错误."},
    };
    TCustBillItem bill;
    bill.BillId = "B1";
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        answers[TradeCode::CancelPending] = c.Answer;
        std::string text;
        EXPECT_EQ(trading.CancelPendingOrder(bill, text), c.Ok);
        // The client returns GBK text, so the expected UTF-8 text is converted before comparing.
        EXPECT_EQ(text, Utf8ToGbk(c.Text));
    }
    // No answer at all: the network text.
    std::string text;
    // ModifyBill has no entry in the table, so it times out and reports the network text.
    EXPECT_FALSE(trading.ModifyBill(bill, text));
    EXPECT_EQ(text, Utf8ToGbk("网络连接无效或操作超时"));
}

TEST_F(ClientTradingTest, LoginRetriesOnlyNetworkFailuresAndSetsTheSession)
{
    customer.CustId = "C1";
    int errCode = 0;
    // An unanswered login is sent three times in all and ends with the network error code.
    EXPECT_FALSE(trading.LoginCustomer(customer, errCode)); // never answered
    EXPECT_EQ(errCode, TradeMsg::Network);
    EXPECT_EQ(requests, std::vector<int16_t>(3, TradeCode::LoginCustomer));

    requests.clear();
    // Answer 102 with a 32-bit code is a refusal: the code is passed back, nothing is retried, and
    // LoginKind stays 0.
    answers[TradeCode::LoginCustomer] = {102, Int32Bytes(20005)};
    EXPECT_FALSE(trading.LoginCustomer(customer, errCode));
    EXPECT_EQ(errCode, 20005);
    EXPECT_EQ(requests.size(), 1u);
    EXPECT_EQ(trading.LoginKind, 0);

    // Answer 103 with no payload succeeds, marking the customer online and setting LoginKind to 1.
    answers[TradeCode::LoginCustomer] = {103, ""};
    EXPECT_TRUE(trading.LoginCustomer(customer, errCode));
    EXPECT_EQ(customer.bOnline, 1);
    EXPECT_EQ(trading.LoginKind, 1);
}

TEST_F(ClientTradingTest, QueriesAndRefreshesFollowTheirAnswerCodes)
{
    std::string text = "unchanged";
    TCompanyItem fresh;
    fresh.CompId = "root";
    // Answer 2002 fails and leaves text untouched; 2001 copies the record and fires
    // OnCompanyChanged once.
    answers[TradeCode::Company] = {2002, Encode(fresh)};
    EXPECT_FALSE(trading.GetCompany("root", company, text));
    EXPECT_EQ(text, "unchanged");
    answers[TradeCode::Company] = {2001, Encode(fresh)};
    int companyEvents = 0;
    trading.OnCompanyChanged = [&](TClientTrading*) { ++companyEvents; };
    EXPECT_TRUE(trading.GetCompany("root", company, text));
    EXPECT_EQ(company.CompId, "root");
    EXPECT_EQ(companyEvents, 1);

    // Answer 301 with an unreadable payload fails with the unknown-error text.
    answers[TradeCode::Customer] = {301, "bad"};
    EXPECT_FALSE(trading.GetCustomer("C1", customer, text));
    EXPECT_EQ(text, Utf8ToGbk("未知的错误."));

    // Two product records give two products and one tick entry for each.
    answers[TradeCode::Products] = {2012, ProductBytes("EURUSD") + ProductBytes("GBPUSD")};
    EXPECT_TRUE(trading.GetProducts(products, text));
    EXPECT_EQ(products.Count(), 2);
    EXPECT_EQ(ticks.Count(), 2);

    TCustBillItem bill;
    bill.BillId = "P1";
    bill.State = 1;
    answers[TradeCode::QueryBills] = {106, Encode(bill)};
    TCustBills result;
    EXPECT_TRUE(trading.QueryBillsOf("C1", 1, result));
    EXPECT_EQ(result.Count(), 1);
    // Answer 5000 fails, and the result list is left empty.
    answers[TradeCode::QueryBills] = {5000, Encode(bill)};
    EXPECT_FALSE(trading.QueryBillsOf("C1", 1, result));
    EXPECT_EQ(result.Count(), 0); // emptied before asking
}

TEST_F(ClientTradingTest, ChangePasswordSendsTheFixedStructureAndRefusesLongNames)
{
    std::string payload;
    server.OnBody = [&](TTestServer& s, QTcpSocket* peer, const std::string& body) {
        // The payload is what follows the body's first 6 bytes.
        payload = body.substr(6);
        s.Send(peer, TradingBody(BodyRequestId(body), 101, ""));
    };
    std::string text;
    EXPECT_TRUE(trading.ChangePassword("trader01", 0, "0123456789abcdef", text));
    // 41 bytes: the name in a 20-byte field, the 0 passed as the second argument at byte 20, then
    // a 20-byte password field from byte 21.
    ASSERT_EQ(payload.size(), 41u);
    EXPECT_EQ(std::string(payload.c_str()), "trader01");
    EXPECT_EQ(payload[20], 0);
    EXPECT_EQ(std::string(payload.c_str() + 21), "0123456789abcdef");

    payload.clear();
    // A 25-character name does not fit its 20-byte field, so nothing is sent and the
    // password-change failure text is returned.
    EXPECT_FALSE(trading.ChangePassword(std::string(25, 'a'), 0, "0123456789abcdef", text));
    EXPECT_TRUE(payload.empty());
    EXPECT_EQ(text, Utf8ToGbk("修改密码失败"));
}

TEST_F(ClientTradingTest, PushesUpdateTheSessionLists)
{
    std::vector<std::string> events;
    trading.OnCustomerChanged = [&](TClientTrading*) { events.push_back("customer"); };
    trading.OnProductsChanged = [&](TClientTrading*) { events.push_back("products"); };
    trading.OnPositionsChanged = [&](TClientTrading*) { events.push_back("positions"); };
    trading.OnPendingChanged = [&](TClientTrading*) { events.push_back("pending"); };
    std::string notice;
    trading.OnNotice = [&](const char* data, int len) { notice.assign(data, static_cast<std::size_t>(len)); };
    int quit = 0;
    QObject::connect(&trading, &TClientTrading::ServerQuit, [&] { ++quit; });

    customer.bOnline = 1;
    TCustomerItem pushed;
    pushed.CustId = "C1";
    pushed.bOnline = 0;
    Push(301, Encode(pushed));
    Push(2012, ProductBytes("EURUSD"));
    // The lower-case repeat lands in the EURUSD entry, so this push adds only XAUUSD.
    Push(2012, ProductBytes("eurusd") + ProductBytes("XAUUSD"));
    TCustBillItem position;
    position.BillId = "P1";
    position.State = 1;
    position.Symbol = "EURUSD";
    position.itype = 1;
    Push(6030, Encode(position));
    Push(5105, Encode(position) + "junk"); // unreadable: dropped
    TCustBillItem other = position;
    other.BillId = "P2";
    // A trailing partial record makes the whole push be refused, with no event.
    Push(6030, Encode(other) + Encode(other).substr(0, 20)); // cut short: the list stays as it was
    TCustBillItem order;
    order.BillId = "O1";
    order.State = 2;
    Push(6031, Encode(order));
    Push(6031, "junk"); // unreadable: the pending list keeps its order, and no event
    Push(5302, OrderResultBytes(5001, 0));
    // 23 bytes is not an order result's size, so the dialog gets nothing.
    Push(5303, OrderResultBytes(5001, 0).substr(0, 23)); // wrong size: ignored
    Push(6600, "hello");
    Push(108, "");
    // The test waits for the last push's quit signal before checking the effects of every earlier
    // one.
    ASSERT_TRUE(WaitFor([&] { return quit == 1; }, 1000));

    // Events come only from pushes that were read: the customer, both product pushes, the first
    // position and the first pending order.
    EXPECT_EQ(events, (std::vector<std::string>{"customer", "products", "products", "positions", "pending"}));
    EXPECT_EQ(customer.CustId, "C1");
    EXPECT_EQ(customer.bOnline, 1); // a refresh keeps the session's flag
    EXPECT_EQ(products.Count(), 2);
    EXPECT_EQ(ticks.Count(), 2); // the repeated symbol kept its entry
    ASSERT_EQ(openBills.Count(), 1);
    EXPECT_EQ(openBills.GetItem(0)->BillId, "P1");
    EXPECT_EQ(summs.Count(), 1);
    ASSERT_EQ(pendingBills.Count(), 1);
    EXPECT_EQ(pendingBills.GetItem(0)->BillId, "O1");
    ASSERT_EQ(dialog.Results.size(), 1u);
    EXPECT_EQ(dialog.Results[0].BillIdView(), "B1");
    EXPECT_EQ(notice, "hello");
    EXPECT_NE(LogText().find("TClientTrading push 5105 unreadable"), std::string::npos);
}

TEST_F(ClientTradingTest, ReconnectLogsInAgainAndDropIsNotified)
{
    answers[TradeCode::LoginCustomer] = {103, ""};
    answers[TradeCode::ReLoginCustomer] = {103, ""};
    // A 100 ms keep-alive lets the client notice the dropped connection quickly.
    trading.Channel().SetKeepAliveInterval(100);
    int errCode = 0;
    ASSERT_TRUE(trading.LoginCustomer(customer, errCode));
    int lost = 0;
    QObject::connect(&trading, &TClientTrading::ConnectionLost, [&] { ++lost; });

    server.CloseAll();
    // After the server drops every connection, the client reconnects and sends ReLoginCustomer,
    // which is answered like a login.
    ASSERT_TRUE(WaitFor([&] { return requests.size() >= 2; }, 2000));
    EXPECT_EQ(requests, (std::vector<int16_t>{TradeCode::LoginCustomer, TradeCode::ReLoginCustomer}));
    // The drop is signalled once, and the server has accepted two connections in all.
    EXPECT_EQ(lost, 1);
    EXPECT_EQ(server.Accepted, 2);

    trading.SetConnected(false);
    EXPECT_FALSE(trading.Connected());
}
