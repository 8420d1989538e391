// The trading logic without a network: requests go in as bodies, answers and
// pushes are captured, prices are set by hand.

#include <cstring>
#include <limits>
#include <memory>
#include <random>

#include <gtest/gtest.h>

#include "ServerTestSupport.h"
#include "WireClient.h"
#include "core/TextUtils.h"
#include "core/ToolsUtils.h"
#include "records/CustBillQuery.h"
#include "records/CustFundQuery.h"
#include "records/CustFundSumms.h"
#include "records/CustFunds.h"
#include "records/CustHistorys.h"
#include "records/CustTradeLogs.h"
#include "records/OrderResult.h"
#include "records/Serializer.h"
#include "records/TradeCodes.h"
#include "server/DemoContent.h"
#include "server/PasswordHash.h"
#include "server/RecordStore.h"

namespace {

// Drives a TTradingEngine directly. HandleBody takes request bodies, every answer or push lands in
// m_out, and Tick sets prices by hand, so each test fully controls timing.
class EngineTest : public ::testing::Test
{
protected:
    // Each test starts from an in-memory store; a test writes to a file only when it calls Open
    // with one.
    void SetUp() override { Open(":memory:"); }

    void Open(const std::string& file)
    {
        // The engine is released before the store is replaced, because it was built over a
        // reference to the old store. Reopening the same file this way acts as a restart: sessions
        // are gone, and stored rows are loaded again.
        m_engine.reset();
        m_store = std::make_unique<TRecordStore>();
        ASSERT_TRUE(m_store->Open(file));
        m_engine = std::make_unique<TTradingEngine>(*m_store, m_out);
        // Load must succeed before the first price is applied; every test then starts at EURUSD
        // bid 1.1000.
        ASSERT_TRUE(m_engine->Load());
        Tick("EURUSD", 1.1000);
    }

    void Tick(const std::string& symbol, double bid)
    {
        // The ask is the bid plus Pips × dUnit; for EURUSD the tests expect bid 1.1000 to give ask
        // 1.1003. High and Low are the ask and the bid, so the tick's range covers both.
        const TProductItem* p = m_engine->Products().ProductBySymbol(symbol);
        ASSERT_NE(p, nullptr);
        TTickRecord t;
        t.SetSymbol(symbol);
        t.Bid = bid;
        t.Ask = bid + p->Pips * p->dUnit;
        t.High = t.Ask;
        t.Low = t.Bid;
        m_engine->ApplyTicks({t});
    }

    // Sends a request and returns the last message answering it (or pushed with id 0 when rid is 0).
    TCapture::TMessage Call(int session, int16_t cmd, const std::string& payload)
    {
        // Each call gets a new request id from m_rid. Only messages captured after this point, for
        // this session and id, can answer it. The scan returns the first one, or a default message
        // if there is none.
        const std::size_t before = m_out.Messages.size();
        const uint32_t rid = ++m_rid;
        // The length passed is the six bytes Body puts before the payload plus the payload itself.
        m_engine->HandleBody(session, Body(rid, cmd, payload).data(), 6 + payload.size());
        for (std::size_t i = before; i < m_out.Messages.size(); ++i)
            if (m_out.Messages[i].Session == session && m_out.Messages[i].RequestId == rid)
                return m_out.Messages[i];
        return {};
    }

    // Opens the session first, so calling Login again with the same number starts it over. Returns
    // LoginOk or the error code decoded from the payload, so tests can compare against TradeMsg
    // values directly.
    int16_t Login(int session, const std::string& id, const std::string& password, int kind = 0)
    {
        m_engine->OpenSession(session, "127.0.0.1");
        TCustomerItem c;
        c.CustId = id;
        c.password = PasswordDigest(password);
        c.itype = kind;
        const TCapture::TMessage m = Call(session, TradeCode::LoginCustomer, TWireClient::Encode(c));
        return m.Code == TradeCode::LoginOk ? m.Code : static_cast<int16_t>(ErrorCode(m.Payload));
    }

    // Opens a practice account (its first password is its id) from an anonymous
    // session and logs the session in to it.
    int16_t RegisterAndLogin(int session, const std::string& id)
    {
        m_engine->OpenSession(session, "127.0.0.1");
        TCustomerItem req;
        req.FirstName = "Test";
        req.CustId = id;
        const TCapture::TMessage m = Call(session, TradeCode::RegisterCustomer, TWireClient::Encode(req));
        // Logs in with the id as the password only after AnswerOk; otherwise the registration's
        // error code is returned.
        return m.Code == TradeCode::AnswerOk ? Login(session, id, id) : static_cast<int16_t>(ErrorCode(m.Payload));
    }

    // Every bill belongs to the practice login. A 0 price, stop or limit is what the tests pass
    // for "not given"; for example, an "EL" with OpenPrice 0 is refused with InvalidOrder in
    // OrderRefusals.
    TCustBillItem Order(const std::string& symbol, int side, int qty, const std::string& kind = "MO", double price = 0,
                        double stop = 0, double limit = 0)
    {
        TCustBillItem b;
        b.CustId = DemoContent::kPracticeLogin;
        b.Symbol = symbol;
        b.itype = side;
        b.Qty = qty;
        b.stype = kind;
        b.OpenPrice = price;
        b.Stop = stop;
        b.Limit = limit;
        return b;
    }

    // Turns an answer payload into a TOrderResult; refusals arrive in the same form and are told
    // apart by Done and Code.
    static TOrderResult Result(const TCapture::TMessage& m)
    {
        TOrderResult r;
        r.Decode(reinterpret_cast<const unsigned char*>(m.Payload.data()), m.Payload.size());
        return r;
    }

    TOrderResult Submit(const TCustBillItem& bill)
    {
        return Result(Call(1, TradeCode::SubmitOrder, TWireClient::Encode(bill)));
    }

    // A "CT" bill points at the position through RefBillId and closes qty lots; it is always sent
    // from session 1.
    TOrderResult Close(const std::string& billId, int qty)
    {
        TCustBillItem b;
        b.stype = "CT";
        b.RefBillId = billId;
        b.Qty = qty;
        return Result(Call(1, TradeCode::CloseBill, TWireClient::Encode(b)));
    }

    // Asserts that the answer repeats cmd as its code, so an error answer fails here, then reads
    // the list from the payload.
    template <class TList> void Query(int16_t cmd, const TCollectionItemEx& query, TList& into)
    {
        const TCapture::TMessage m = Call(1, cmd, TWireClient::Encode(query));
        ASSERT_EQ(m.Code, cmd);
        ASSERT_TRUE(into.ReadFromBuf(m.Payload.data(), m.Payload.size(), true));
    }

    TCapture m_out;
    std::unique_ptr<TRecordStore> m_store;
    std::unique_ptr<TTradingEngine> m_engine;
    // Incremented before each use, so Call never sends request id 0; the tests send id 0 by hand
    // for bodies whose answers they read as pushes.
    uint32_t m_rid = 0;
};

TEST_F(EngineTest, LoginAnswersEachCase)
{
    // live01 is disabled through State 0, so the live login case can expect AccountDisabled.
    m_engine->FindCustomer(DemoContent::kLiveLogin)->State = 0;
    struct TCase
    {
        std::string Id;
        std::string Password;
        int Kind;
        int Expected;
    };
    const TCase cases[] = {
        {"demo01", "123456", 0, TradeCode::LoginOk},
        {"DEMO01", "123456", 0, TradeCode::LoginOk}, // account names ignore case
        {"demo01", "wrong", 0, TradeMsg::WrongPassword},
        {"nobody", "123456", 0, TradeMsg::NoAccount},
        {"demo01", "123456", 1, TradeMsg::NoAccount}, // a practice account is not a live one
        {"live01", "123456", 1, TradeMsg::AccountDisabled},
        {"  ", "123456", 0, TradeMsg::AccountEmpty},
    };
    // Each case logs in on a new session number, starting at 11.
    int session = 10;
    for (const TCase& c : cases)
        EXPECT_EQ(Login(++session, c.Id, c.Password, c.Kind), c.Expected) << c.Id << "/" << c.Password;
}

TEST_F(EngineTest, SessionRulesBeforeAndAfterLogin)
{
    m_engine->OpenSession(1, "127.0.0.1");
    // The speed probe needs no login; queries do; unknown commands are ignored.
    EXPECT_EQ(Call(1, TradeCode::SpeedTest, std::string(1024, 'x')).Code, TradeCode::SpeedTest);
    // A query before login comes back as AnswerError carrying OperationRefused.
    const TCapture::TMessage refused = Call(1, TradeCode::SysParams, {});
    EXPECT_EQ(refused.Code, TradeCode::AnswerError);
    EXPECT_EQ(ErrorCode(refused.Payload), TradeMsg::OperationRefused);
    m_out.Clear();
    // Command 12345 with length 10 (6 + "junk") produces no message at all, checked against a
    // cleared capture.
    m_engine->HandleBody(1, Body(7, 12345, "junk").data(), 10);
    EXPECT_TRUE(m_out.Messages.empty());

    ASSERT_EQ(Login(1, "demo01", "123456"), TradeCode::LoginOk);
    // Another account's data stays closed.
    EXPECT_EQ(ErrorCode(Call(1, TradeCode::Customer, "live01").Payload), TradeMsg::OperationRefused);
    EXPECT_EQ(Call(1, TradeCode::Customer, "demo01").Code, TradeCode::Customer);

    // A second login of the account ends the first session with message 108.
    ASSERT_EQ(Login(2, "demo01", "123456"), TradeCode::LoginOk);
    EXPECT_FALSE(m_out.Of(1, TradeCode::Quit).empty());
    EXPECT_EQ(m_out.Ended, std::vector<int>{1});
    EXPECT_EQ(ErrorCode(Call(1, TradeCode::Customer, "demo01").Payload), TradeMsg::OperationRefused);
}

TEST_F(EngineTest, SessionLoadAnswers)
{
    ASSERT_EQ(Login(1, "demo01", "123456"), TradeCode::LoginOk);
    TSYSParams params;
    TCapture::TMessage m = Call(1, TradeCode::SysParams, {});
    ASSERT_TRUE(params.ReadFromBuf(m.Payload.data(), m.Payload.size()));
    // The default of 99 makes a missing ServerTimeZone fail the comparison.
    EXPECT_EQ(params.GetParamInt("ServerTimeZone", 99), LocalZoneHours());

    TProducts products;
    m = Call(1, TradeCode::Products, {});
    ASSERT_TRUE(products.ReadFromBuf(m.Payload.data(), m.Payload.size()));
    // kinds is indexed by itype, so every product's itype must lie in 0..4; each of 1 through 4
    // must occur.
    bool kinds[5] = {};
    for (int i = 0; i < products.Count(); ++i)
        kinds[products.GetItem(i)->itype] = true;
    EXPECT_TRUE(kinds[1] && kinds[2] && kinds[3] && kinds[4]);
    // The product list carries the current bid the fixture set, 1.1000.
    EXPECT_DOUBLE_EQ(products.ProductBySymbol("EURUSD")->Bid, 1.1000);

    m = Call(1, TradeCode::Company, DemoContent::kMemberCompany);
    TCompanyItem company;
    std::size_t used = 0;
    ASSERT_TRUE(company.ReadObjectFromBuf(m.Payload.data(), m.Payload.size(), used));
    EXPECT_FALSE(company.QtyList.empty());
    // The company answer comes with an empty Password.
    EXPECT_TRUE(company.Password.empty());

    TCompParams compParams;
    m = Call(1, TradeCode::CompParams, DemoContent::kMemberCompany);
    ASSERT_TRUE(compParams.ReadFromBuf(m.Payload.data(), m.Payload.size()));
    // One CompParams entry per product.
    EXPECT_EQ(compParams.Count(), products.Count());
}

TEST_F(EngineTest, MarketOrderFillsAtTheAskAndIsPushed)
{
    ASSERT_EQ(Login(1, "demo01", "123456"), TradeCode::LoginOk);
    // Cleared after login, so Messages[0] is the order result.
    m_out.Clear();
    const TOrderResult r = Submit(Order("EURUSD", 1, 2));
    ASSERT_TRUE(r.Done());
    // A buy fills at the ask, 1.1003.
    EXPECT_DOUBLE_EQ(r.Price, 1.1003);
    // Result, then position, then account.
    ASSERT_GE(m_out.Messages.size(), 3u);
    EXPECT_EQ(m_out.Messages[1].Code, TradeCode::Positions);
    EXPECT_EQ(m_out.Messages[2].Code, TradeCode::Customer);
    const TCustBillItem pos = DecodeBill(m_out.Messages[1].Payload);
    EXPECT_EQ(pos.BillId, std::string(r.BillIdView()));
    EXPECT_EQ(pos.State, 1);
    // 2 lots give 200000, margin 200000 / 100 × 1.1002 = 2200.04 within 0.01, and commission 3 per
    // lot × 2 = 6.
    EXPECT_EQ(pos.Amount, 200000);
    EXPECT_NEAR(pos.usedMrg, 200000 / 100.0 * 1.1002, 0.01); // MRate = mid on the price grid
    EXPECT_NEAR(pos.Comm, -6, 1e-9);

    TCustBill_Query q;
    q.CustId = "demo01";
    q.BillState = 1;
    TCustBills open;
    // BillState 1 picks out the open positions, which is just this one.
    Query(TradeCode::QueryBills, q, open);
    ASSERT_EQ(open.Count(), 1);
    EXPECT_EQ(open.GetItem(0)->BillId, pos.BillId);
}

TEST_F(EngineTest, OrderRefusals)
{
    ASSERT_EQ(Login(1, "demo01", "123456"), TradeCode::LoginOk);
    struct TCase
    {
        TCustBillItem Bill;
        int Code;
    };
    // Same order, but for another account while the session is logged in as demo01; refused with
    // InvalidAccount.
    TCustBillItem otherAccount = Order("EURUSD", 1, 1);
    otherAccount.CustId = "live01";
    // Worked numbers: 100 lots need 100 × 100000 / 100 × 1.1002 = 110,020 of margin against a
    // balance of 50,000; 1001 lots pass the trade limit; side 2 and kind "XX" are unknown. An "EL"
    // at 1.0999 is only 4 pips under the ask 1.1003.
    const TCase cases[] = {
        {Order("EURUSD", 1, 0), TradeMsg::InvalidQty},
        {Order("EURUSD", 1, 1001), TradeMsg::TradeLimit},
        {Order("EURUSD", 1, 100), TradeMsg::NoMargin}, // 110,000 of margin on 50,000
        {Order("NOSUCH", 1, 1), TradeMsg::InvalidProduct},
        {Order("EURUSD", 2, 1), TradeMsg::UnknownTradeType},
        {Order("EURUSD", 1, 1, "XX"), TradeMsg::UnknownTradeType},
        {otherAccount, TradeMsg::InvalidAccount},
        // Stop-loss within 10 pips of the fill price (ask 1.1003).
        {Order("EURUSD", 1, 1, "MO", 0, 1.0999), TradeMsg::PriceChanged},
        // A buy limit must wait 10 pips below the ask.
        {Order("EURUSD", 1, 1, "EL", 1.0999), TradeMsg::PriceChanged},
        {Order("EURUSD", 1, 1, "EL", 0), TradeMsg::InvalidOrder},
        // A buy limit whose stop lies above its own price.
        {Order("EURUSD", 1, 1, "EL", 1.0950, 1.0960), TradeMsg::InvalidOrder},
    };
    for (const TCase& c : cases) {
        const TOrderResult r = Submit(c.Bill);
        EXPECT_FALSE(r.Done());
        EXPECT_EQ(r.Code, c.Code) << c.Bill.Symbol << " " << c.Bill.Qty << " " << c.Bill.stype;
    }
    // None of the refused cases may leave a bill in either list.
    EXPECT_EQ(m_engine->Positions().Count(), 0);
    EXPECT_EQ(m_engine->PendingOrders().Count(), 0);
}

TEST_F(EngineTest, PartialAndFullCloseBookHistoryAndFunds)
{
    ASSERT_EQ(Login(1, "demo01", "123456"), TradeCode::LoginOk);
    const TOrderResult open = Submit(Order("EURUSD", 1, 3));
    ASSERT_TRUE(open.Done());
    const std::string id(open.BillIdView());
    // Bid 1.1103 is 100 pips above the 1.1003 paid, so closing one lot earns 100000 × 0.0100 =
    // 1000.
    Tick("EURUSD", 1.1103); // 100 pips over the opening ask

    m_out.Clear();
    // A buy closes at the bid, 1.1103.
    const TOrderResult part = Close(id, 1);
    ASSERT_TRUE(part.Done());
    EXPECT_DOUBLE_EQ(part.Price, 1.1103);
    const TCustBillItem rest = DecodeBill(m_out.Last(1, TradeCode::Positions)->Payload);
    EXPECT_EQ(rest.State, 1);
    EXPECT_EQ(rest.CloseQty, 1);
    // The position stays open (State 1) and records the closed lot as CloseQty 1 and CloseAmount
    // 100000.
    EXPECT_EQ(rest.CloseAmount, 100000);
    TCustHistorys pushed;
    ASSERT_TRUE(pushed.ReadFromBuf(m_out.Last(1, TradeCode::History)->Payload.data(),
                                   m_out.Last(1, TradeCode::History)->Payload.size()));
    ASSERT_EQ(pushed.Count(), 1);
    EXPECT_NEAR(pushed.GetItem(0)->MTMPL, 1000, 1e-6);
    EXPECT_EQ(pushed.GetItem(0)->PIPS, 100);
    EXPECT_NEAR(pushed.GetItem(0)->Comm, -6, 1e-9); // a third of the opening 9 and 3 for closing
    // 50000 + 1000 − 6 = 50994.
    EXPECT_NEAR(m_engine->FindCustomer("demo01")->Balance, 50994, 1e-6);

    // 3 − 1 = 2 lots are left, so closing 3 is refused. Closing 2 sets State 3 and removes the
    // position, and any further close gets AlreadyClosed.
    EXPECT_EQ(Close(id, 3).Code, TradeMsg::InvalidQty); // only 2 lots are left
    ASSERT_TRUE(Close(id, 2).Done());
    EXPECT_EQ(DecodeBill(m_out.Last(1, TradeCode::Positions)->Payload).State, 3);
    EXPECT_EQ(m_engine->Positions().Count(), 0);
    EXPECT_EQ(Close(id, 1).Code, TradeMsg::AlreadyClosed);

    TCustBill_Query hq;
    hq.CustId = "demo01";
    TCustHistorys history;
    // A query with only CustId set returns both trades; the second is the 2-lot one.
    Query(TradeCode::QueryHistory, hq, history);
    ASSERT_EQ(history.Count(), 2);
    EXPECT_EQ(history.GetItem(1)->QTY, 2);

    TCustFund_Query fq;
    fq.CustId = "demo01";
    TCustFunds funds;
    Query(TradeCode::Funds, fq, funds);
    std::string kinds;
    for (int i = 0; i < funds.Count(); ++i)
        kinds += funds.GetItem(i)->FUNDTYPE + " ";
    // DP is the opening deposit of 50000, followed by one PL and one CF per close, in booking
    // order.
    EXPECT_EQ(kinds, "DP PL CF PL CF ");
    // 50000 + 1000 + 2000 − 6 − 12; the second close's −12 is two thirds of the opening 9 plus 3
    // per lot for closing 2 lots.
    EXPECT_NEAR(funds.GetItem(funds.Count() - 1)->LASTAMOUNT, 50000 + 3000 - 18, 1e-6);

    TCustFundSumms summs;
    Query(TradeCode::FundSumms, fq, summs);
    ASSERT_EQ(summs.Count(), 1);
    EXPECT_NEAR(summs.GetItem(0)->Amount_PL, 3000, 1e-6);
    EXPECT_NEAR(summs.GetItem(0)->Amount_CF, -18, 1e-6);
    EXPECT_NEAR(summs.GetItem(0)->Amount_DP, 50000, 1e-6);
    EXPECT_NEAR(summs.GetItem(0)->Balance_End, 52982, 1e-6);
    // 3 is the lots closed across both trades, 1 + 2.
    EXPECT_EQ(summs.GetItem(0)->HBillQty, 3);
}

TEST_F(EngineTest, PendingOrderFillsWhenThePriceComes)
{
    ASSERT_EQ(Login(1, "demo01", "123456"), TradeCode::LoginOk);
    // A buy limit at 1.0950 with stop 1.0900 and limit 1.1100; placing it pushes a Pending bill in
    // State 2.
    const TOrderResult placed = Submit(Order("EURUSD", 1, 1, "EL", 1.0950, 1.0900, 1.1100));
    ASSERT_TRUE(placed.Done());
    EXPECT_EQ(DecodeBill(m_out.Last(1, TradeCode::Pending)->Payload).State, 2);

    // The buy limit waits while the ask is above its price.
    Tick("EURUSD", 1.0960); // ask 1.0963: not yet
    ASSERT_EQ(m_engine->PendingOrders().Count(), 1);
    m_out.Clear();
    // Ask 1.0948 is at or below 1.0950, so the order fills at 1.0948, better than its price, and
    // keeps its stop.
    Tick("EURUSD", 1.0945); // ask 1.0948
    EXPECT_EQ(m_engine->PendingOrders().Count(), 0);
    ASSERT_EQ(m_engine->Positions().Count(), 1);
    // The pending list loses the order before the position list gains it.
    ASSERT_GE(m_out.Messages.size(), 2u);
    EXPECT_EQ(m_out.Messages[0].Code, TradeCode::Pending);
    EXPECT_EQ(m_out.Messages[1].Code, TradeCode::Positions);
    const TCustBillItem pos = DecodeBill(m_out.Messages[1].Payload);
    EXPECT_EQ(pos.BillId, std::string(placed.BillIdView()));
    EXPECT_DOUBLE_EQ(pos.OpenPrice, 1.0948);
    EXPECT_DOUBLE_EQ(pos.Stop, 1.0900);
}

TEST_F(EngineTest, StopLossAndTakeProfitClosePositions)
{
    ASSERT_EQ(Login(1, "demo01", "123456"), TradeCode::LoginOk);
    ASSERT_TRUE(Submit(Order("EURUSD", 1, 1, "MO", 0, 1.0950, 1.1100)).Done()); // buy at 1.1003
    ASSERT_TRUE(Submit(Order("EURUSD", 0, 1, "MO", 0, 1.1100, 1.0950)).Done()); // sell at 1.1000
    // At bid 1.0990 (ask 1.0993) neither stop nor take-profit is reached, and both positions stay.
    Tick("EURUSD", 1.0990);
    EXPECT_EQ(m_engine->Positions().Count(), 2);
    m_out.Clear();
    // The bid reaches the buy's stop; the ask (1.0952) is not yet at the sell's take-profit.
    Tick("EURUSD", 1.0949);
    ASSERT_EQ(m_engine->Positions().Count(), 1);
    EXPECT_EQ(m_engine->Positions().GetItem(0)->itype, 0);
    TCustHistorys trade;
    ASSERT_NE(m_out.Last(1, TradeCode::History), nullptr);
    trade.ReadFromBuf(m_out.Last(1, TradeCode::History)->Payload.data(),
                      m_out.Last(1, TradeCode::History)->Payload.size());
    // The trade closes at the bid of 1.0949, not at the stop of 1.0950; (1.0949 − 1.1003) × 100000
    // = −540.
    EXPECT_DOUBLE_EQ(trade.GetItem(0)->CLOSEPRICE, 1.0949);
    EXPECT_NEAR(trade.GetItem(0)->MTMPL, -540, 1e-6);
    Tick("EURUSD", 1.0945); // ask 1.0948: the sell's take-profit
    EXPECT_EQ(m_engine->Positions().Count(), 0);
}

TEST_F(EngineTest, CloseAllAndRefresh)
{
    ASSERT_EQ(Login(1, "demo01", "123456"), TradeCode::LoginOk);
    ASSERT_TRUE(Submit(Order("EURUSD", 1, 1)).Done());
    // A 2-lot USDJPY sell, so the close-all covers two products.
    ASSERT_TRUE(Submit(Order("USDJPY", 0, 2)).Done());
    ASSERT_EQ(m_engine->Positions().Count(), 2);
    // CloseAll naming another account is refused with InvalidAccount.
    EXPECT_EQ(ErrorCode(Call(1, TradeCode::CloseAll, "live01").Payload), TradeMsg::InvalidAccount);
    m_out.Clear();
    // Request id 0, length 6 + 6 for "demo01". The outcome is captured as pushes: one Positions
    // push carries both closed bills in State 3, and one History push carries both trades.
    m_engine->HandleBody(1, Body(0, TradeCode::CloseAll, "demo01").data(), 6 + 6);
    EXPECT_EQ(m_engine->Positions().Count(), 0);
    TCustBills closed;
    ASSERT_NE(m_out.Last(1, TradeCode::Positions), nullptr);
    const std::string& bills = m_out.Last(1, TradeCode::Positions)->Payload;
    ASSERT_TRUE(closed.ReadFromBuf(bills.data(), bills.size()));
    ASSERT_EQ(closed.Count(), 2);
    EXPECT_EQ(closed.GetItem(0)->State, 3);
    EXPECT_EQ(closed.GetItem(1)->State, 3);
    TCustHistorys trades;
    const std::string& hist = m_out.Last(1, TradeCode::History)->Payload;
    ASSERT_TRUE(trades.ReadFromBuf(hist.data(), hist.size()));
    EXPECT_EQ(trades.Count(), 2);

    // The account refresh arrives as a customer push.
    m_out.Clear();
    // The refresh is answered as a Customer push showing no open trades and the engine's balance.
    m_engine->HandleBody(1, Body(0, TradeCode::RefreshAccount, "demo01").data(), 6 + 6);
    ASSERT_NE(m_out.Last(1, TradeCode::Customer), nullptr);
    TCustomerItem c;
    std::size_t used = 0;
    const std::string& rec = m_out.Last(1, TradeCode::Customer)->Payload;
    ASSERT_TRUE(c.ReadObjectFromBuf(rec.data(), rec.size(), used));
    EXPECT_EQ(c.OpenTrades, 0);
    EXPECT_DOUBLE_EQ(c.Balance, m_engine->FindCustomer("demo01")->Balance);
}

TEST_F(EngineTest, ModifyAndCancelCheckDistancesAndStates)
{
    ASSERT_EQ(Login(1, "demo01", "123456"), TradeCode::LoginOk);
    // The buy fills at ask 1.1003 while the bid is 1.1000; the sell stop at 1.0950 lies 50 pips
    // under the bid.
    const std::string pos(Submit(Order("EURUSD", 1, 1)).BillIdView());
    const std::string pend(Submit(Order("EURUSD", 0, 1, "ES", 1.0950)).BillIdView());
    // ModifyBill answers with AnswerOk even when refused; the verdict is in the order result
    // inside.
    auto modify = [&](const std::string& id, double price, double stop, double limit) {
        TCustBillItem b;
        b.BillId = id;
        b.OpenPrice = price;
        b.Stop = stop;
        b.Limit = limit;
        const TCapture::TMessage m = Call(1, TradeCode::ModifyBill, TWireClient::Encode(b));
        EXPECT_EQ(m.Code, TradeCode::AnswerOk);
        return Result(m);
    };
    auto cancel = [&](const std::string& id) {
        TCustBillItem b;
        b.BillId = id;
        return Result(Call(1, TradeCode::CancelPending, TWireClient::Encode(b)));
    };
    // A stop of 1.0995 is 5 pips under the bid and is refused. 1.0990 is 10 pips away and is
    // accepted along with the limit 1.1010, which is pushed.
    EXPECT_EQ(modify(pos, 0, 1.0995, 0).Code, TradeMsg::PriceChanged); // stop within 10 pips of the bid
    EXPECT_TRUE(modify(pos, 0, 1.0990, 1.1010).Done());
    EXPECT_DOUBLE_EQ(DecodeBill(m_out.Last(1, TradeCode::Positions)->Payload).Limit, 1.1010);
    // Moving the sell stop to 1.0995 leaves 5 pips to the bid. A stop-loss of 1.0940 lies below
    // the sell's price of 1.0950. Price 1.0940 with stop 1.0960 passes. An unknown id gives
    // InvalidOrder.
    EXPECT_EQ(modify(pend, 1.0995, 0, 0).Code, TradeMsg::PriceChanged);      // sell stop too near the bid
    EXPECT_EQ(modify(pend, 1.0950, 1.0940, 0).Code, TradeMsg::InvalidOrder); // sell stop-loss below its price
    EXPECT_TRUE(modify(pend, 1.0940, 1.0960, 0).Done());
    EXPECT_EQ(modify("NOPE", 0, 0, 0).Code, TradeMsg::InvalidOrder);

    // A position cannot be cancelled. Cancelling the pending order pushes State 4, and cancelling
    // it again gives AlreadyDone.
    EXPECT_EQ(cancel(pos).Code, TradeMsg::CannotCancel);
    EXPECT_TRUE(cancel(pend).Done());
    EXPECT_EQ(DecodeBill(m_out.Last(1, TradeCode::Pending)->Payload).State, 4);
    EXPECT_EQ(cancel(pend).Code, TradeMsg::AlreadyDone);
}

TEST_F(EngineTest, RegistrationAndPasswordChange)
{
    m_engine->OpenSession(5, "127.0.0.1");
    TCustomerItem req;
    req.FirstName = "Test";
    // Only FirstName is sent. The server picks CustId and returns the created record, a practice
    // account (itype 0) with 50000.
    TCapture::TMessage m = Call(5, TradeCode::RegisterCustomer, TWireClient::Encode(req));
    ASSERT_EQ(m.Code, TradeCode::AnswerOk);
    TCustomerItem created;
    std::size_t used = 0;
    ASSERT_TRUE(created.ReadObjectFromBuf(m.Payload.data(), m.Payload.size(), used));
    EXPECT_EQ(created.itype, 0);
    EXPECT_DOUBLE_EQ(created.Balance, 50000);
    // The first password is the account name.
    EXPECT_EQ(Login(6, created.CustId, created.CustId), TradeCode::LoginOk);

    // 41 bytes: CustId from offset 0 and the digest from offset 21, zero elsewhere; the id fits in
    // the first 21 bytes and the digest in the last 20.
    std::string change(41, '\0');
    std::memcpy(change.data(), created.CustId.data(), created.CustId.size());
    const std::string digest = PasswordDigest("secret");
    std::memcpy(change.data() + 21, digest.data(), digest.size());
    EXPECT_EQ(Call(6, TradeCode::ChangePassword, change).Code, TradeCode::AnswerOk);
    // A payload cut to 30 bytes is refused with PasswordFailed. The old password then fails on
    // session 7 and the new one works on session 8.
    EXPECT_EQ(ErrorCode(Call(6, TradeCode::ChangePassword, change.substr(0, 30)).Payload), TradeMsg::PasswordFailed);
    EXPECT_EQ(Login(7, created.CustId, created.CustId), TradeMsg::WrongPassword);
    EXPECT_EQ(Login(8, created.CustId, "secret"), TradeCode::LoginOk);

    struct TCase
    {
        std::string Name;
        std::string CustId;
        int Kind;
        int Code;
    };
    // An empty name, a live kind, the existing id demo01 and an id with a space are each refused
    // with their own code.
    const TCase refused[] = {
        {"", "", 0, TradeMsg::NameRequired},
        {"Live", "", 1, TradeMsg::RegisterFailed},
        {"Dup", "demo01", 0, TradeMsg::AccountExists},
        {"Bad", "has space", 0, TradeMsg::RegisterFailed},
    };
    for (const TCase& c : refused) {
        TCustomerItem r;
        r.FirstName = c.Name;
        r.CustId = c.CustId;
        r.itype = c.Kind;
        EXPECT_EQ(ErrorCode(Call(5, TradeCode::RegisterCustomer, TWireClient::Encode(r)).Payload), c.Code) << c.Name;
    }
}

TEST_F(EngineTest, StateSurvivesARestart)
{
    // A file-backed store in a fresh folder, so the reopen reads back what the first engine wrote.
    const std::string file = FreshDir("engine-restart") + "/db.sqlite";
    Open(file);
    ASSERT_EQ(Login(1, "demo01", "123456"), TradeCode::LoginOk);
    const std::string first(Submit(Order("EURUSD", 1, 1)).BillIdView());
    const std::string pending(Submit(Order("EURUSD", 1, 1, "EL", 1.0900)).BillIdView());
    const double balance = m_engine->FindCustomer("demo01")->Balance;

    // After reopening, the open position, the pending order and the balance come back under the
    // same ids. Sessions do not survive, so the account logs in again.
    Open(file);
    ASSERT_EQ(m_engine->Positions().Count(), 1);
    EXPECT_EQ(m_engine->Positions().GetItem(0)->BillId, first);
    ASSERT_EQ(m_engine->PendingOrders().Count(), 1);
    EXPECT_EQ(m_engine->PendingOrders().GetItem(0)->BillId, pending);
    EXPECT_DOUBLE_EQ(m_engine->FindCustomer("demo01")->Balance, balance);
    ASSERT_EQ(Login(1, "demo01", "123456"), TradeCode::LoginOk);
    // The new number differs from both stored ones, so numbering goes on after the reload.
    const std::string next(Submit(Order("EURUSD", 1, 1)).BillIdView());
    EXPECT_NE(next, first);
    EXPECT_NE(next, pending);
}

TEST_F(EngineTest, RolloverBooksThePremiumOnce)
{
    ASSERT_EQ(Login(1, "demo01", "123456"), TradeCode::LoginOk);
    ASSERT_TRUE(Submit(Order("EURUSD", 1, 1)).Done());
    // floor(NowDateTime()) + 1.5 falls halfway into the next whole unit after today's.
    const double tomorrow = std::floor(NowDateTime()) + 1.5;
    m_engine->Rollover(tomorrow);
    const double prms = m_engine->Positions().GetItem(0)->Prms;
    // 100,000 EUR at 1.1002 dollars, -1.8 % a year, one day of 360.
    EXPECT_NEAR(prms, -5.5, 0.01);
    // A second rollover 0.2 later in the same unit leaves Prms unchanged.
    m_engine->Rollover(tomorrow + 0.2);
    EXPECT_DOUBLE_EQ(m_engine->Positions().GetItem(0)->Prms, prms);
    Tick("EURUSD", 1.1000);
    ASSERT_TRUE(Close(m_engine->Positions().GetItem(0)->BillId, 1).Done());
    TCustFund_Query fq;
    fq.CustId = "demo01";
    // stype "PF" picks out one fund row, the premium booked with the close, equal to Prms.
    fq.stype = "PF";
    TCustFunds funds;
    Query(TradeCode::Funds, fq, funds);
    ASSERT_EQ(funds.Count(), 1);
    EXPECT_DOUBLE_EQ(funds.GetItem(0)->AMOUNT, prms);
}

// A write the database refuses, the way a full disk refuses it, fails the whole
// change: nothing is confirmed, and nothing of it stays in memory or on disk.
TEST_F(EngineTest, FailedWritesAreRefusedAndUndone)
{
    // File-backed, so writes go through real tables and the reopen at the end checks what reached
    // the disk.
    const std::string file = FreshDir("engine-fail") + "/db.sqlite";
    Open(file);
    ASSERT_EQ(Login(1, "demo01", "123456"), TradeCode::LoginOk);
    const std::string kept(Submit(Order("EURUSD", 1, 2)).BillIdView());
    ASSERT_FALSE(kept.empty());
    ASSERT_TRUE(Submit(Order("EURUSD", 1, 1, "EL", 1.0950)).Done());
    const double balance = m_engine->FindCustomer("demo01")->Balance;
    // Each call drops the previous trigger. For a non-empty table it adds a TEMP trigger that
    // aborts every insert into that table with the disk-full message. A TEMP trigger belongs to
    // this SQLite connection only and is gone after the store is reopened.
    auto failWrites = [&](const std::string& table) {
        ASSERT_TRUE(m_store->Exec("DROP TRIGGER IF EXISTS temp.fail_writes"));
        if (!table.empty()) {
            ASSERT_TRUE(m_store->Exec("CREATE TEMP TRIGGER fail_writes BEFORE INSERT ON main.\"" + table +
                                      "\" BEGIN SELECT RAISE(ABORT, 'database or disk is full'); END"));
        }
    };

    failWrites("Bills");
    m_out.Clear();
    // The Bills insert fails: TradeUnknown, no Positions push, and still only the kept position;
    // the pending order sits in the other list.
    TOrderResult r = Submit(Order("EURUSD", 1, 1));
    EXPECT_FALSE(r.Done());
    EXPECT_EQ(r.Code, TradeMsg::TradeUnknown);
    EXPECT_TRUE(m_out.Of(1, TradeCode::Positions).empty());
    EXPECT_EQ(m_engine->Positions().Count(), 1);

    failWrites("Funds"); // the close's bill is written, its funds are not
    r = Close(kept, 1);
    EXPECT_EQ(r.Code, TradeMsg::TradeUnknown);
    // The partial close is undone in memory: no lot closed, balance as before.
    EXPECT_EQ(m_engine->Positions().GetItem(0)->CloseQty, 0);
    EXPECT_DOUBLE_EQ(m_engine->FindCustomer("demo01")->Balance, balance);

    // TradeLogs inserts now fail, so the modify is refused with Stop still 0.
    failWrites("TradeLogs");
    TCustBillItem modify;
    modify.BillId = kept;
    modify.Stop = 1.0900;
    EXPECT_EQ(Result(Call(1, TradeCode::ModifyBill, TWireClient::Encode(modify))).Code, TradeMsg::TradeUnknown);
    EXPECT_EQ(m_engine->Positions().GetItem(0)->Stop, 0);
    // Tick 1.0945 gives ask 1.0948, which reaches the 1.0950 limit, but the fill cannot be stored,
    // so the order stays pending.
    Tick("EURUSD", 1.0945); // reaches the pending order, whose fill cannot be stored
    EXPECT_EQ(m_engine->PendingOrders().Count(), 1);
    EXPECT_EQ(m_engine->Positions().Count(), 1);

    failWrites("Customers");
    m_engine->OpenSession(5, "127.0.0.1");
    TCustomerItem fresh;
    fresh.FirstName = "Fresh";
    fresh.CustId = "fresh01";
    // With Customers failing, registration answers Unknown and no account is kept.
    EXPECT_EQ(ErrorCode(Call(5, TradeCode::RegisterCustomer, TWireClient::Encode(fresh)).Payload), TradeMsg::Unknown);
    EXPECT_EQ(m_engine->FindCustomer("fresh01"), nullptr);

    // Space is back: the same requests go through.
    failWrites("");
    // The same tick now fills the pending order.
    Tick("EURUSD", 1.0945);
    EXPECT_EQ(m_engine->PendingOrders().Count(), 0);
    const std::string next(Submit(Order("EURUSD", 1, 1)).BillIdView());
    ASSERT_FALSE(next.empty());
    // Registration on session 5 now succeeds.
    EXPECT_EQ(Call(5, TradeCode::RegisterCustomer, TWireClient::Encode(fresh)).Code, TradeCode::AnswerOk);

    Open(file);
    // After reopening there are 3 positions: kept, the filled pending order and next. The balance
    // is unchanged, and the stored kept row still has CloseQty 0 and Stop 0, so the refused close
    // and modify never reached the file.
    EXPECT_EQ(m_engine->Positions().Count(), 3);
    EXPECT_DOUBLE_EQ(m_engine->FindCustomer("demo01")->Balance, balance);
    TCustBillItem stored;
    ASSERT_TRUE(m_store->LoadOne("Bills", stored, "BillId = ?", {kept}));
    EXPECT_EQ(stored.CloseQty, 0);
    EXPECT_EQ(stored.Stop, 0);
    ASSERT_EQ(Login(1, "demo01", "123456"), TradeCode::LoginOk);
    const std::string afterRestart(Submit(Order("EURUSD", 1, 1)).BillIdView());
    // Numbers drawn after the restart differ from every bill written before it.
    EXPECT_NE(afterRestart, kept);
    EXPECT_NE(afterRestart, next);
}

// Numbers widen past eight digits while the order result has room, then orders
// are refused; a stored bill is never replaced by another one with its number.
TEST_F(EngineTest, OrderNumbersAreNeverReused)
{
    const std::string file = FreshDir("engine-numbers") + "/db.sqlite";
    Open(file);
    // nextBill is set to 99999999, then reopened so the engine reads it. The next bill is
    // MA100000000, one past the stored value, with a ninth digit.
    ASSERT_TRUE(m_store->SetMeta("nextBill", 99999999));
    Open(file);
    ASSERT_EQ(Login(1, "demo01", "123456"), TradeCode::LoginOk);
    EXPECT_EQ(std::string(Submit(Order("EURUSD", 1, 1)).BillIdView()), "MA100000000");

    // At 999999998 the next bill is MA999999999. The order after it is refused with TradeUnknown,
    // and no bill is added.
    ASSERT_TRUE(m_store->SetMeta("nextBill", 999999998));
    Open(file);
    ASSERT_EQ(Login(1, "demo01", "123456"), TradeCode::LoginOk);
    EXPECT_EQ(std::string(Submit(Order("EURUSD", 1, 1)).BillIdView()), "MA999999999");
    const TOrderResult refused = Submit(Order("EURUSD", 1, 1));
    EXPECT_FALSE(refused.Done());
    EXPECT_EQ(refused.Code, TradeMsg::TradeUnknown);
    EXPECT_EQ(m_engine->Positions().Count(), 2);

    // A copy with the same BillId but a different FId and CustId: Save refuses it, and the stored
    // row still belongs to demo01.
    TCustBillItem other = *m_engine->Positions().GetItem(0);
    other.FId += 1000;
    other.CustId = "live01";
    EXPECT_FALSE(m_store->Save("Bills", other));
    TCustBillItem stored;
    ASSERT_TRUE(m_store->LoadOne("Bills", stored, "BillId = ?", {other.BillId}));
    EXPECT_EQ(stored.CustId, "demo01");
}

// Whether a number is unknown, another account's or another account's closed
// bill, the answer is the same.
TEST_F(EngineTest, OtherAccountsBillsAreNotFound)
{
    // demo01 gets an open position, a pending order and a fully closed bill.
    ASSERT_EQ(Login(1, "demo01", "123456"), TradeCode::LoginOk);
    const std::string open(Submit(Order("EURUSD", 1, 1)).BillIdView());
    const std::string pending(Submit(Order("EURUSD", 1, 1, "EL", 1.0950)).BillIdView());
    const std::string closed(Submit(Order("EURUSD", 1, 1)).BillIdView());
    ASSERT_TRUE(Close(closed, 1).Done());
    // other01 is registered and logged in on session 2.
    ASSERT_EQ(RegisterAndLogin(2, "other01"), TradeCode::LoginOk);

    // Each bill carries the id in both BillId and RefBillId, so one payload serves modify, cancel
    // and close; the unknown MA99999999 is checked alongside demo01's three.
    for (const std::string& id : {open, pending, closed, std::string("MA99999999")}) {
        TCustBillItem b;
        b.BillId = id;
        b.RefBillId = id;
        b.Qty = 1;
        b.Stop = 1.0800;
        const std::string payload = TWireClient::Encode(b);
        EXPECT_EQ(Result(Call(2, TradeCode::ModifyBill, payload)).Code, TradeMsg::InvalidOrder) << id;
        EXPECT_EQ(Result(Call(2, TradeCode::CancelPending, payload)).Code, TradeMsg::InvalidOrder) << id;
        EXPECT_EQ(Result(Call(2, TradeCode::CloseBill, payload)).Code, TradeMsg::InvalidOrder) << id;
    }
    // demo01's open position and pending order are untouched.
    EXPECT_EQ(m_engine->Positions().Count(), 1);
    EXPECT_EQ(m_engine->PendingOrders().Count(), 1);
}

// The database keeps a salted hash; a customer's digest goes back only to the
// session that logged in with it, never to a company or another account.
TEST_F(EngineTest, DigestsReachOnlyTheirOwnSession)
{
    const std::string file = FreshDir("engine-digest") + "/db.sqlite";
    Open(file);
    const std::string digest = PasswordDigest(DemoContent::kDemoPassword);
    ASSERT_EQ(Login(1, "demo01", DemoContent::kDemoPassword), TradeCode::LoginOk);
    TCustomerItem own;
    std::size_t used = 0;
    // The login answer carries the customer record with password set to the digest the client
    // sent.
    const std::string& answer = m_out.Last(1, TradeCode::LoginOk)->Payload;
    ASSERT_TRUE(own.ReadObjectFromBuf(answer.data(), answer.size(), used));
    EXPECT_EQ(own.password, digest); // what the automatic re-login sends back

    // Session 2 logs in as the member company, reads demo01's record and asks for a refresh. A
    // submit on session 1 and a registration on session 3 add more messages to scan.
    m_engine->OpenSession(2, "127.0.0.1");
    TCompanyItem company;
    company.CompId = DemoContent::kMemberCompany;
    company.Password = PasswordDigest(DemoContent::kMemberPassword);
    ASSERT_EQ(Call(2, TradeCode::ReLoginCompany, TWireClient::Encode(company)).Code, TradeCode::LoginOk);
    EXPECT_EQ(Call(2, TradeCode::Customer, "demo01").Code, TradeCode::Customer);
    m_engine->HandleBody(2, Body(0, TradeCode::RefreshAccount, "demo01").data(), 6 + 6);
    ASSERT_TRUE(Submit(Order("EURUSD", 1, 1)).Done());
    ASSERT_EQ(RegisterAndLogin(3, "new01"), TradeCode::LoginOk);

    TCustomerItem row;
    ASSERT_TRUE(m_store->LoadOne("Customers", row, "CustId = ?", {std::string("demo01")}));
    // The stored row does not hold the digest as is, yet Matches checks it; another password's
    // digest does not match.
    EXPECT_EQ(row.password.find(digest), std::string::npos);
    EXPECT_TRUE(PasswordHash::Matches(row.password, digest));
    EXPECT_FALSE(PasswordHash::Matches(row.password, PasswordDigest("1234567")));
    int ownCustomerRecords = 0;
    // No message may hold the stored hash, and the digest may appear only in messages to session
    // 1, which are counted.
    for (const TCapture::TMessage& m : m_out.Messages) {
        EXPECT_EQ(m.Payload.find(row.password), std::string::npos) << "code " << m.Code;
        if (m.Session != 1)
            EXPECT_EQ(m.Payload.find(digest), std::string::npos) << "session " << m.Session << " code " << m.Code;
        else if (m.Payload.find(digest) != std::string::npos)
            ++ownCustomerRecords;
    }
    EXPECT_GE(ownCustomerRecords, 2); // the login answer and the pushed account

    // A database that kept digests as they travel is upgraded when opened.
    ASSERT_TRUE(m_store->Exec("UPDATE Customers SET password = CAST('" + digest + "' AS BLOB)"));
    Open(file);
    ASSERT_TRUE(m_store->LoadOne("Customers", row, "CustId = ?", {std::string("demo01")}));
    EXPECT_TRUE(PasswordHash::IsHashed(row.password));
    EXPECT_EQ(Login(1, "demo01", DemoContent::kDemoPassword), TradeCode::LoginOk);
    EXPECT_EQ(Login(2, "demo01", "654321"), TradeMsg::WrongPassword);
}

TEST_F(EngineTest, RootCompanyCannotBeLoggedInto)
{
    // Whatever the password, including the ones earlier versions derived from the creation time.
    const int64_t created = m_store->GetMeta("created", 0);
    std::vector<std::string> tries{"", "root", PasswordDigest("")};
    for (int64_t t = created - 2; t <= created + 2; ++t)
        tries.push_back(PasswordDigest("root-not-for-login-" + std::to_string(t)));
    // All tries share one session, and each gets AnswerError with WrongPassword.
    m_engine->OpenSession(1, "127.0.0.1");
    for (const std::string& password : tries) {
        TCompanyItem root;
        root.CompId = DemoContent::kRootCompany;
        root.Password = password;
        const TCapture::TMessage m = Call(1, TradeCode::ReLoginCompany, TWireClient::Encode(root));
        EXPECT_EQ(m.Code, TradeCode::AnswerError) << password;
        EXPECT_EQ(ErrorCode(m.Payload), TradeMsg::WrongPassword) << password;
    }
}

TEST_F(EngineTest, RegistrationLimits)
{
    // Passes at 30 bytes (15 characters) and fails with one more ASCII letter.
    const std::string name15 = Utf8ToGbk("一二三四五六七八九十一二三四五"); // 30 bytes, 15 characters
    struct TCase
    {
        // A pointer to member lets each case set a different text field of the same request.
        std::string TCustomerItem::*Field;
        std::string Text;
        int Code; // 0: registered
    };
    const TCase cases[] = {
        {&TCustomerItem::FirstName, name15, 0},
        {&TCustomerItem::FirstName, name15 + "x", TradeMsg::RegisterFailed},
        {&TCustomerItem::IDCard, std::string(19, '1'), TradeMsg::RegisterFailed},
        {&TCustomerItem::Area, std::string(21, 'a'), TradeMsg::RegisterFailed},
        {&TCustomerItem::Tel, std::string(21, '1'), TradeMsg::RegisterFailed},
        {&TCustomerItem::Mobile, std::string(21, '1'), TradeMsg::RegisterFailed},
        {&TCustomerItem::Email, std::string(31, 'e'), TradeMsg::RegisterFailed},
        {&TCustomerItem::Address, std::string(100, 'a'), 0},
        {&TCustomerItem::Address, std::string(101, 'a'), TradeMsg::RegisterFailed},
        {&TCustomerItem::BankName, std::string(1 << 20, 'b'), TradeMsg::Serialize}, // any text of any request
    };
    int session = 10;
    for (const TCase& c : cases) {
        ++session;
        m_engine->OpenSession(session, "10.0.0." + std::to_string(session));
        TCustomerItem req;
        req.FirstName = "Limit";
        // FirstName is set to "Limit" first, so a FirstName case overrides it.
        req.*c.Field = c.Text;
        const TCapture::TMessage m = Call(session, TradeCode::RegisterCustomer, TWireClient::Encode(req));
        // Success maps to 0, so one comparison covers both outcomes.
        EXPECT_EQ(m.Code == TradeCode::AnswerOk ? 0 : ErrorCode(m.Payload), c.Code) << c.Text.size();
    }

    // Three accounts per connection, twenty per address and hour.
    auto reg = [&](int session) {
        TCustomerItem req;
        req.FirstName = "Rate";
        return Call(session, TradeCode::RegisterCustomer, TWireClient::Encode(req)).Code == TradeCode::AnswerOk;
    };
    m_engine->OpenSession(50, "10.1.0.1");
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(reg(50)) << i;
    EXPECT_FALSE(reg(50));
    int registered = 3;
    // Sessions 51–59 on the same address register until refused. Nine sessions at 3 each could add
    // 27, so stopping at 20 in all shows the per-address cap. Session 60 on another address still
    // registers.
    for (int s = 51; s < 60; ++s) {
        m_engine->OpenSession(s, "10.1.0.1");
        while (reg(s))
            ++registered;
    }
    EXPECT_EQ(registered, 20);
    m_engine->OpenSession(60, "10.1.0.2");
    EXPECT_TRUE(reg(60));
}

TEST_F(EngineTest, PendingOrderAndTextLimits)
{
    const std::string file = FreshDir("engine-limits") + "/db.sqlite";
    Open(file);
    // reserved_1 = 3 for company M01 and a 4,000,000-byte Address for live01 are written straight
    // to the file, then reopened so the engine loads them.
    ASSERT_TRUE(m_store->Exec("UPDATE Companys SET reserved_1 = 3 WHERE CAST(CompId AS TEXT) = 'M01'"));
    ASSERT_TRUE(
        m_store->Exec("UPDATE Customers SET Address = zeroblob(4000000) WHERE CAST(CustId AS TEXT) = 'live01'"));
    Open(file);
    ASSERT_EQ(Login(1, "demo01", "123456"), TradeCode::LoginOk);
    std::string first;
    // Buy limits at 1.0900, 1.0890 and 1.0880. A fourth is refused with TradeLimit, a market order
    // still fills, and cancelling the first frees a place.
    for (int i = 0; i < 3; ++i) {
        const TOrderResult r = Submit(Order("EURUSD", 1, 1, "EL", 1.0900 - i * 0.001));
        ASSERT_TRUE(r.Done()) << i;
        first = first.empty() ? std::string(r.BillIdView()) : first;
    }
    EXPECT_EQ(Submit(Order("EURUSD", 1, 1, "EL", 1.0800)).Code, TradeMsg::TradeLimit);
    EXPECT_TRUE(Submit(Order("EURUSD", 1, 1)).Done()); // market orders are not pending
    TCustBillItem cancel;
    cancel.BillId = first;
    ASSERT_TRUE(Result(Call(1, TradeCode::CancelPending, TWireClient::Encode(cancel))).Done());
    EXPECT_TRUE(Submit(Order("EURUSD", 1, 1, "EL", 1.0800)).Done());

    TCustBillItem wordy = Order("EURUSD", 1, 1, "EL", 1.0800);
    // A 201-character AlertAlias is refused with Serialize, leaving 3 pending orders.
    wordy.AlertAlias = std::string(201, 'x');
    EXPECT_EQ(Submit(wordy).Code, TradeMsg::Serialize);
    EXPECT_EQ(m_engine->PendingOrders().Count(), 3);

    // An answer too long to be sent (here from a row an earlier version let in)
    // is refused with a reason, never dropped without a word.
    m_engine->OpenSession(2, "127.0.0.1");
    TCompanyItem company;
    company.CompId = DemoContent::kMemberCompany;
    company.Password = PasswordDigest(DemoContent::kMemberPassword);
    ASSERT_EQ(Call(2, TradeCode::ReLoginCompany, TWireClient::Encode(company)).Code, TradeCode::LoginOk);
    const TCapture::TMessage m = Call(2, TradeCode::Customer, "live01");
    EXPECT_EQ(m.Code, TradeCode::AnswerError);
    EXPECT_EQ(ErrorCode(m.Payload), TradeMsg::Unknown);
}

TEST_F(EngineTest, StopOutClosesTheLargestLossFirstUntilTheLevelHolds)
{
    ASSERT_EQ(Login(1, "demo01", "123456"), TradeCode::LoginOk);
    // Bills opened at different prices, so that the loss order is neither the
    // list order nor the size order.
    const std::string a(Submit(Order("EURUSD", 1, 3)).BillIdView()); // buy at 1.1003
    // Another account's position lies between them in the list and stays far above the level.
    ASSERT_EQ(Login(2, "live01", "123456", 1), TradeCode::LoginOk);
    TCustBillItem other = Order("EURUSD", 1, 1);
    other.CustId = "live01";
    ASSERT_TRUE(Result(Call(2, TradeCode::SubmitOrder, TWireClient::Encode(other))).Done());
    // Ticks between orders give b and c a different opening price from a, and d another.
    Tick("EURUSD", 1.1060);
    const std::string b(Submit(Order("EURUSD", 1, 8)).BillIdView()); // buy at 1.1063
    const std::string c(Submit(Order("EURUSD", 0, 1)).BillIdView()); // sell at 1.1060
    Tick("EURUSD", 1.1030);
    const std::string d(Submit(Order("EURUSD", 1, 2)).BillIdView()); // buy at 1.1033
    ASSERT_EQ(m_engine->Positions().Count(), 5);
    // Points at the engine's own record, so it shows the figures after later ticks.
    const TCustomerItem* cust = m_engine->FindCustomer("demo01");

    m_out.Clear();
    // At bid 1.0650 the losses are b 33,040, a 10,590, d 7,660; c gains 4,070.
    // The risk rate is 17.7 %, 41.0 % after closing b and 81.7 % after a.
    Tick("EURUSD", 1.0650);
    TCustHistorys trades;
    for (const TCapture::TMessage& m : m_out.Of(1, TradeCode::History))
        ASSERT_TRUE(trades.ReadFromBuf(m.Payload.data(), m.Payload.size()));
    // Derivation: b (1.0650 − 1.1063) × 800000 = −33040, a (1.0650 − 1.1003) × 300000 = −10590, d
    // (1.0650 − 1.1033) × 200000 = −7660, c sold at 1.1060 and bought back at ask 1.0653 = +4070.
    ASSERT_EQ(trades.Count(), 2);
    EXPECT_EQ(trades.GetItem(0)->OPENBILLID, b);
    EXPECT_EQ(trades.GetItem(1)->OPENBILLID, a);
    EXPECT_DOUBLE_EQ(trades.GetItem(0)->CLOSEPRICE, 1.0650);
    EXPECT_NEAR(trades.GetItem(0)->MTMPL, -33040, 1e-6);
    ASSERT_EQ(m_engine->Positions().Count(), 3);
    // live01's position stays first, then c and d in their original order, and live01's session
    // gets no notice.
    EXPECT_EQ(m_engine->Positions().GetItem(0)->CustId, "live01");
    EXPECT_EQ(m_engine->Positions().GetItem(1)->BillId, c);
    EXPECT_EQ(m_engine->Positions().GetItem(2)->BillId, d);
    EXPECT_TRUE(m_out.Of(2, TradeCode::Notice).empty());
    // Balance 6,304 after both closes, c and d floating -3,590 with 9 of opening commission.
    EXPECT_NEAR(cust->Equity, 2705, 1e-6);
    EXPECT_GE(cust->RiskRate(), 70);

    // Each close is pushed like any other, then named in a notice.
    std::vector<std::string> notices;
    std::vector<int16_t> codes;
    // Only session 1's codes are collected; each close must send Positions, History, Customer and
    // Notice in that order, twice over.
    for (const TCapture::TMessage& m : m_out.Messages) {
        if (m.Session == 1)
            codes.push_back(m.Code);
        if (m.Session == 1 && m.Code == TradeCode::Notice)
            notices.push_back(GbkToUtf8(m.Payload));
    }
    const std::vector<int16_t> oneClose = {TradeCode::Positions, TradeCode::History, TradeCode::Customer,
                                           TradeCode::Notice};
    std::vector<int16_t> expected = oneClose;
    expected.insert(expected.end(), oneClose.begin(), oneClose.end());
    EXPECT_EQ(codes, expected);
    ASSERT_EQ(notices.size(), 2u);
    // The notices read "forced close: order <id> buy EURUSD <n> lots price 1.0650", after GBK to
    // UTF-8 conversion.
    EXPECT_EQ(notices[0], "强制平仓: 订单 " + b + " 买入 EURUSD 8手 价格 1.0650");
    EXPECT_EQ(notices[1], "强制平仓: 订单 " + a + " 买入 EURUSD 3手 价格 1.0650");

    // The books: the balance is the sum of the fund movements, the closes booked PL and CF.
    TCustFund_Query fq;
    fq.CustId = "demo01";
    TCustFunds funds;
    Query(TradeCode::Funds, fq, funds);
    double sum = 0;
    std::string kinds;
    for (int i = 0; i < funds.Count(); ++i) {
        sum += funds.GetItem(i)->AMOUNT;
        kinds += funds.GetItem(i)->FUNDTYPE + " ";
    }
    EXPECT_EQ(kinds, "DP PL CF PL CF ");
    EXPECT_NEAR(cust->Balance, sum, 1e-6);
    // 48 is 3 per lot opening plus 3 per lot closing for b's 8 lots; 18 is the same for a's 3
    // lots; together these give 6304.
    EXPECT_NEAR(cust->Balance, 50000 - 33040 - 48 - 10590 - 18, 1e-6);
    TCustTradeLogs logs;
    // Trade logs with MESSAGE "stop-out", ordered by FID: two rows, the first for b.
    ASSERT_TRUE(m_store->Load("TradeLogs", logs, "MESSAGE = ?", {std::string("stop-out")}, "FID"));
    ASSERT_EQ(logs.Count(), 2);
    EXPECT_EQ(logs.GetItem(0)->BILLID, b);

    // Back above the level, further ticks close nothing.
    Tick("EURUSD", 1.0652);
    EXPECT_EQ(m_engine->Positions().Count(), 3);
}

TEST_F(EngineTest, NegativeFreeMarginRefusesNewOrders)
{
    ASSERT_EQ(Login(1, "demo01", "123456"), TradeCode::LoginOk);
    // 40 × 100000 / 100 × 1.1002 = 44008.
    ASSERT_TRUE(Submit(Order("EURUSD", 1, 40)).Done()); // 44,008 of margin
    ASSERT_TRUE(Submit(Order("EURUSD", 1, 1, "EL", 1.0900)).Done());
    // 31 pips down: equity 37,480, risk rate 85 %, above the forced-close level.
    Tick("EURUSD", 1.0972);
    const TCapture::TMessage m = Call(1, TradeCode::Customer, "demo01");
    TCustomerItem c;
    std::size_t used = 0;
    ASSERT_TRUE(c.ReadObjectFromBuf(m.Payload.data(), m.Payload.size(), used));
    ASSERT_NEAR(c.usblMrg, 37480 - 44008, 1e-6);
    ASSERT_GE(c.RiskRate(), 70);
    // Market, buy-limit and sell-stop orders are all refused with NoMargin, and the existing
    // pending order stays.
    EXPECT_EQ(Submit(Order("EURUSD", 1, 1)).Code, TradeMsg::NoMargin);
    EXPECT_EQ(Submit(Order("EURUSD", 1, 1, "EL", 1.0900)).Code, TradeMsg::NoMargin);
    EXPECT_EQ(Submit(Order("EURUSD", 0, 1, "ES", 1.0900)).Code, TradeMsg::NoMargin);
    EXPECT_EQ(m_engine->Positions().Count(), 1);
    EXPECT_EQ(m_engine->PendingOrders().Count(), 1);
}

TEST_F(EngineTest, PricesOutsideTheBandAreRefused)
{
    ASSERT_EQ(Login(1, "demo01", "123456"), TradeCode::LoginOk);
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    auto withPrice = [&](double seen) {
        TCustBillItem b = Order("EURUSD", 1, 1);
        b.Price = seen;
        return b;
    };
    // Bid 1.1000, ask 1.1003: the band of 50 % around the mid is 0.5501 .. 1.6502.
    struct TOrderCase
    {
        TCustBillItem Bill;
        int Code; // 0: carried out
    };
    // The mid is (1.1000 + 1.1003) / 2 = 1.10015, so 50 % gives 0.550075 .. 1.650225. The same
    // band applies to stops and limits: 1.70 is out and 1.60 in, while NaN and infinities are
    // always refused.
    const TOrderCase orders[] = {
        {Order("EURUSD", 1, 1, "ES", 99999999), TradeMsg::InvalidOrder},
        {Order("EURUSD", 1, 1, "ES", inf), TradeMsg::InvalidOrder},
        {Order("EURUSD", 1, 1, "ES", 1e308), TradeMsg::InvalidOrder},
        {Order("EURUSD", 0, 1, "EL", 1e300), TradeMsg::InvalidOrder},
        {Order("EURUSD", 1, 1, "EL", nan), TradeMsg::InvalidOrder},
        {Order("EURUSD", 1, 1, "ES", 1.66), TradeMsg::InvalidOrder},
        {Order("EURUSD", 1, 1, "ES", 1.64), 0},
        {Order("EURUSD", 1, 1, "EL", 0.54), TradeMsg::InvalidOrder},
        {Order("EURUSD", 1, 1, "EL", 0.56), 0},
        {Order("EURUSD", 1, 1, "EL", 1.0950, 0, inf), TradeMsg::InvalidOrder},
        {Order("EURUSD", 1, 1, "MO", 0, 1e300), TradeMsg::InvalidOrder},
        {Order("EURUSD", 1, 1, "MO", 0, nan), TradeMsg::InvalidOrder},
        {Order("EURUSD", 1, 1, "MO", 0, 0, inf), TradeMsg::InvalidOrder},
        {Order("EURUSD", 1, 1, "MO", 0, 0, 1.70), TradeMsg::InvalidOrder},
        {Order("EURUSD", 0, 1, "MO", 0, 1e308), TradeMsg::InvalidOrder},
        {Order("EURUSD", 1, 1, "MO", 0, 0, 1.60), 0},
        // Inside the band the distance checks answer as before.
        {Order("EURUSD", 1, 1, "MO", 0, 1.0999), TradeMsg::PriceChanged},
        {withPrice(nan), TradeMsg::InvalidOrder},
        {withPrice(-1), TradeMsg::InvalidOrder},
        {withPrice(inf), TradeMsg::InvalidOrder},
    };
    for (const TOrderCase& c : orders) {
        const TOrderResult r = Submit(c.Bill);
        EXPECT_EQ(r.Code, c.Code) << c.Bill.stype << " " << c.Bill.OpenPrice << " " << c.Bill.Stop << " "
                                  << c.Bill.Limit << " " << c.Bill.Price;
        // Done must hold exactly for the cases coded 0.
        EXPECT_EQ(r.Done(), c.Code == 0);
    }
    // Whatever was accepted, no stored price, stop or limit reaches 2.
    for (const TCustBills* list : {&m_engine->Positions(), &m_engine->PendingOrders()})
        for (int i = 0; i < list->Count(); ++i)
            for (double x : {list->GetItem(i)->OpenPrice, list->GetItem(i)->Stop, list->GetItem(i)->Limit})
                EXPECT_LT(x, 2) << list->GetItem(i)->BillId;

    // A fresh position and a sell stop at 1.0950 for the modification cases.
    const std::string pos(Submit(Order("EURUSD", 1, 1)).BillIdView());
    const std::string pend(Submit(Order("EURUSD", 0, 1, "ES", 1.0950)).BillIdView());
    struct TModifyCase
    {
        const std::string* Id;
        double Price, Stop, Limit;
        int Code;
    };
    const TModifyCase modifications[] = {
        // A position's stop-loss and take-profit.
        {&pos, 0, inf, 0, TradeMsg::InvalidOrder},
        {&pos, 0, 0, 1e308, TradeMsg::InvalidOrder},
        {&pos, 0, 0, nan, TradeMsg::InvalidOrder},
        {&pos, 0, 0, 1.66, TradeMsg::InvalidOrder},
        {&pos, 0, 0.54, 0, TradeMsg::InvalidOrder},
        {&pos, 0, 0.56, 1.64, 0},
        {&pos, 0, 1.0995, 0, TradeMsg::PriceChanged}, // inside the band but within 10 pips
        // A pending order's price, stop-loss and take-profit.
        {&pend, 1e300, 0, 0, TradeMsg::InvalidOrder},
        {&pend, inf, 0, 0, TradeMsg::InvalidOrder},
        {&pend, nan, 0, 0, TradeMsg::InvalidOrder},
        {&pend, 0.54, 0, 0, TradeMsg::InvalidOrder},
        {&pend, 1.0950, 1e308, 0, TradeMsg::InvalidOrder},
        {&pend, 1.0950, 0, -inf, TradeMsg::InvalidOrder},
        {&pend, 0.56, 0.60, 0.551, 0},
        {&pend, 1.0995, 0, 0, TradeMsg::PriceChanged}, // inside the band but within 10 pips
    };
    for (const TModifyCase& m : modifications) {
        TCustBillItem b;
        b.BillId = *m.Id;
        b.OpenPrice = m.Price;
        b.Stop = m.Stop;
        b.Limit = m.Limit;
        const TOrderResult r = Result(Call(1, TradeCode::ModifyBill, TWireClient::Encode(b)));
        EXPECT_EQ(r.Code, m.Code) << *m.Id << " " << m.Price << " " << m.Stop << " " << m.Limit;
    }
    // The stored values are those of the last accepted modifications.
    TCustBillItem* stored = nullptr;
    ASSERT_TRUE(m_engine->PendingOrders().FindBill(pend, stored));
    EXPECT_DOUBLE_EQ(stored->OpenPrice, 0.56);
    EXPECT_DOUBLE_EQ(stored->Limit, 0.551);
    ASSERT_TRUE(m_engine->Positions().FindBill(pos, stored));
    EXPECT_DOUBLE_EQ(stored->Limit, 1.64);
}

TEST_F(EngineTest, MarketOrderRefusedWhenThePriceMovedTooFar)
{
    ASSERT_EQ(Login(1, "demo01", "123456"), TradeCode::LoginOk);
    TSYSParams params;
    const TCapture::TMessage m = Call(1, TradeCode::SysParams, {});
    ASSERT_TRUE(params.ReadFromBuf(m.Payload.data(), m.Payload.size()));
    // The defaults the SysParams answer carries: 20 pips of deviation and a 50 % band.
    EXPECT_EQ(params.GetParamInt("Order_MaxDeviationPips", 0), 20);
    EXPECT_EQ(params.GetParamInt("Order_PriceBandPct", 0), 50);

    auto seen = [&](int side, double price) {
        TCustBillItem b = Order("EURUSD", side, 1);
        b.Price = price;
        return Submit(b);
    };
    // Bid 1.1000, ask 1.1003; 20 pips either way still fill.
    struct TCase
    {
        int Side;
        double Seen;
        int Code;
    };
    // Against ask 1.1003, buys seen at 1.1023 and 1.0983 are 20 pips away and fill, while 1.1024
    // and 1.0982 are 21 and refused. Against bid 1.1000, a sell seen at 1.1020 fills and one at
    // 1.0979 is refused. A seen price of 0 skips the check.
    const TCase cases[] = {
        {1, 1.1023, 0},
        {1, 1.0983, 0},
        {1, 1.1024, TradeMsg::PriceMoved},
        {1, 1.0982, TradeMsg::PriceMoved},
        {0, 1.1020, 0},
        {0, 1.0979, TradeMsg::PriceMoved},
        {1, 0, 0}, // no price seen, as older terminals send
    };
    for (const TCase& c : cases) {
        const TOrderResult r = seen(c.Side, c.Seen);
        EXPECT_EQ(r.Code, c.Code) << c.Side << " " << c.Seen;
        EXPECT_EQ(r.Done(), c.Code == 0);
    }
    // Four of the seven cases fill.
    EXPECT_EQ(m_engine->Positions().Count(), 4);

    TSYSParamItem* limit = nullptr;
    ASSERT_TRUE(m_engine->SysParams().FindParam("Order_MaxDeviationPips", limit));
    // With the live parameter at "0", a buy seen at 1.2, 997 pips from the ask but inside the
    // band, fills.
    limit->ParamValue = "0"; // no limit
    EXPECT_TRUE(seen(1, 1.2).Done());
}

// The margin the order dialog shows is the margin the server books, for every
// product kind (direct, indirect, cross, fixed per lot) and leverage.
TEST_F(EngineTest, ClientMarginFiguresAreWhatTheServerBooks)
{
    ASSERT_EQ(Login(1, "demo01", "123456"), TradeCode::LoginOk);
    TCustomerItem& c = *m_engine->FindCustomer("demo01");
    // A balance of 1e9 keeps margin from ever refusing an order.
    c.Balance = 1e9;
    TProductItem* gold = m_engine->Products().ProductBySymbol("XAUUSD");
    ASSERT_NE(gold, nullptr);
    // Gold's margin terms are set by hand to a fixed 1500 per lot.
    gold->FMrgCal = 1;
    gold->FMarginInit = 1500;
    gold->FMrgRate = 100;
    TProducts& products = m_engine->Products();
    // The conversion factors come with ticks; crosses need their reference ticked first.
    for (int round = 0; round < 2; ++round)
        for (int i = 0; i < products.Count(); ++i)
            if (products.GetItem(i)->Bid > 0)
                Tick(products.GetItem(i)->Symbol, products.GetItem(i)->Bid);
    int compared = 0;
    for (int leverage : {100, 20, 0}) {
        c.Leverage = leverage;
        for (int i = 0; i < products.Count(); ++i) {
            const TProductItem& p = *products.GetItem(i);
            SCOPED_TRACE(p.Symbol + " at leverage " + std::to_string(leverage));
            TCustBillItem preview;
            // Fills Qty and usedMrg for a new order; that Qty is then submitted, with sides
            // alternating by i % 2.
            c.NewOrderFigures(preview, p, 2);
            const TOrderResult r = Submit(Order(p.Symbol, i % 2, preview.Qty));
            if (!r.Done()) {
                // Only products closed to trading may refuse; never for margin.
                EXPECT_TRUE(r.Code == TradeMsg::InvalidProduct || r.Code == TradeMsg::TradeStopped) << r.Code;
                continue;
            }
            TCustBillItem* booked = nullptr;
            ASSERT_TRUE(m_engine->Positions().FindBill(std::string(r.BillIdView()), booked));
            EXPECT_GT(preview.usedMrg, 0);
            EXPECT_DOUBLE_EQ(booked->usedMrg, preview.usedMrg);
            ++compared;
        }
    }
    // 9 products at each of 3 leverages is 27.
    EXPECT_GE(compared, 3 * 9);
}

// Mutated copies of every request the engine knows: nothing may crash or leak,
// and the engine must still answer a probe afterwards.
TEST_F(EngineTest, MutatedRequestsAreHarmless)
{
    ASSERT_EQ(Login(1, "demo01", "123456"), TradeCode::LoginOk);
    const std::string pos(Submit(Order("EURUSD", 1, 1)).BillIdView());
    TCustBillItem close;
    close.RefBillId = pos;
    close.Qty = 1;
    TCustBill_Query q;
    q.CustId = "demo01";
    q.BillState = 1;
    TCustFund_Query fq;
    fq.CustId = "demo01";
    TCustomerItem login;
    login.CustId = "demo01";
    login.password = PasswordDigest("123456");
    const std::vector<std::pair<int16_t, std::string>> seeds = {
        {TradeCode::SubmitOrder, TWireClient::Encode(Order("EURUSD", 1, 1))},
        {TradeCode::CloseBill, TWireClient::Encode(close)},
        {TradeCode::ModifyBill, TWireClient::Encode(close)},
        {TradeCode::CancelPending, TWireClient::Encode(close)},
        {TradeCode::QueryBills, TWireClient::Encode(q)},
        {TradeCode::QueryHistory, TWireClient::Encode(q)},
        {TradeCode::Funds, TWireClient::Encode(fq)},
        {TradeCode::FundSumms, TWireClient::Encode(fq)},
        {TradeCode::ReLoginCustomer, TWireClient::Encode(login)},
        {TradeCode::RegisterCustomer, TWireClient::Encode(login)},
        {TradeCode::ChangePassword, std::string(41, 'a')},
        {TradeCode::Customer, "demo01"},
        {TradeCode::CloseAll, "demo01"},
    };
    // The fixed seed makes every run send the same mutations.
    std::mt19937 rng(7);
    for (int round = 0; round < 4000; ++round) {
        const auto& [cmd, seed] = seeds[rng() % seeds.size()];
        std::string payload = seed;
        // 1 to 4 edits at random offsets: overwrite a byte, truncate, insert four 0xFF bytes, or
        // flip the top bit. The loop stops early once the payload is empty.
        const int edits = 1 + static_cast<int>(rng() % 4);
        for (int e = 0; e < edits && !payload.empty(); ++e) {
            const std::size_t at = rng() % payload.size();
            switch (rng() % 4) {
            case 0:
                payload[at] = static_cast<char>(rng());
                break;
            case 1:
                payload.resize(at);
                break;
            case 2:
                payload.insert(at, 4, static_cast<char>(0xFF));
                break; // absurd lengths
            default:
                payload[at] ^= 0x80;
                break;
            }
        }
        // The round number serves as the request id.
        const std::string body = Body(round, cmd, payload);
        m_engine->HandleBody(1, body.data(), body.size());
        // Every 100 rounds the bid moves somewhere between 1.0900 and 1.0999, so fills and closes
        // run among the mutated requests.
        if (round % 100 == 0)
            Tick("EURUSD", 1.09 + (rng() % 200) * 0.0001);
    }
    // A three-byte body, shorter than the six bytes Body puts before a payload.
    m_engine->HandleBody(1, "abc", 3);
    // The engine must still answer the probe after all of this.
    EXPECT_EQ(Call(1, TradeCode::SpeedTest, {}).Code, TradeCode::SpeedTest);
}

} // namespace
