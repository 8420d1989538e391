// The terminal's order checks and figures against the practice server's: every
// case goes through the terminal's check and the engine, which must agree on the
// verdict, and the figures the terminal shows must be the ones the server books,
// to the cent.

#include <climits>
#include <cmath>
#include <memory>
#include <string>
#include <tuple>

#include <gtest/gtest.h>

#include "ServerTestSupport.h"
#include "WireClient.h"
#include "core/TextUtils.h"
#include "core/ToolsUtils.h"
#include "records/CustBills.h"
#include "records/CustHistorys.h"
#include "records/Customers.h"
#include "records/OrderResult.h"
#include "records/Products.h"
#include "records/SysParams.h"
#include "records/TradeCodes.h"
#include "records/TradeRules.h"
#include "server/RecordStore.h"
#include "session/OrderTicket.h"

namespace {

// Both figures pass through TradeRules::Money before they are compared, so two doubles that differ
// only below what that rounding keeps compare equal. A stored value compared with a Cents result
// must already hold exactly the rounded value.
double Cents(double x)
{
    return TradeRules::Money(x);
}

// What the terminal holds of the session: the products as the server sent them,
// both bill lists and the account, fed with the same ticks and pushes.
struct TTerminalSide
{
    // The terminal's own product list is filled from the server's Products reply in SetUp. Both
    // bill lists and the account hold raw pointers into this object, so a copy or move would leave
    // those pointers aimed at the original.
    TProducts Products;
    TCustBills Open{TBillListKind::Positions};
    TCustBills Pending{TBillListKind::Pending};
    TCustomerItem Customer;

    // Links the lists to the shared products and the account to both lists before any message or
    // tick arrives.
    TTerminalSide()
    {
        Open.Products = &Products;
        Pending.Products = &Products;
        Customer.OpenBills = &Open;
        Customer.PendingBills = &Pending;
    }

    // Position and pending pushes are parsed into a temporary list and merged into the held one,
    // not swapped in. Account and login replies refresh the account in place. Every other code is
    // ignored. A failed ASSERT here only returns from Take, and the test carries on.
    void Take(const TCapture::TMessage& m)
    {
        if (m.Code == TradeCode::Positions || m.Code == TradeCode::Pending) {
            TCustBills pushed(m.Code == TradeCode::Positions ? TBillListKind::Positions : TBillListKind::Pending);
            ASSERT_TRUE(pushed.ReadFromBuf(m.Payload.data(), m.Payload.size(), true));
            (m.Code == TradeCode::Positions ? Open : Pending).MergeFrom(pushed);
        } else if (m.Code == TradeCode::Customer || m.Code == TradeCode::LoginOk) {
            // Refresh reports how many bytes it read; nothing here uses the count.
            std::size_t used = 0;
            ASSERT_TRUE(Customer.Refresh(m.Payload.data(), m.Payload.size(), used));
        }
    }

    // The quote is updated first and the account is recalculated last, so Recalc sees both lists
    // after they have taken the tick.
    void Tick(const TTickRecord& t)
    {
        Products.TickUpdate(t);
        Open.TickUpdate(t);
        Pending.TickUpdate(t);
        Customer.Recalc(false);
    }
};

class ParityTest : public ::testing::Test
{
protected:
    // Builds an in-memory store and an engine that writes every reply into m_out, reshapes four
    // products, and logs in as demo01 on connection 1. It then reads the product list and the
    // price band the terminal would use.
    void SetUp() override
    {
        m_store = std::make_unique<TRecordStore>();
        ASSERT_TRUE(m_store->Open(":memory:"));
        m_engine = std::make_unique<TTradingEngine>(*m_store, m_out);
        ASSERT_TRUE(m_engine->Load());
        // Products whose pip is not their price step, with distances of their own.
        Shape("EURUSD", 5, 0.0001, 10, 15, 20);
        Shape("USDJPY", 3, 0.01, 12, 8, 5);
        Shape("XAUUSD", 2, 0.1, 30, 20, 10);
        Shape("EURJPY", 3, 0.01, 7, 9, 11);
        // Each tick repeats the engine's current bid, so prices do not move. The terminal has no
        // products yet and gets none of these ticks.
        for (int round = 0; round < 2; ++round) // crosses need their references first
            for (const char* s : {"EURUSD", "GBPUSD", "USDJPY", "XAUUSD", "EURJPY"})
                Tick(s, m_engine->Products().ProductBySymbol(s)->Bid);

        // Connection 1 is the one every Call later addresses.
        m_engine->OpenSession(1, "127.0.0.1");
        TCustomerItem login;
        login.CustId = "demo01";
        login.password = PasswordDigest("123456");
        // The LoginOk reply stays in m_out until Feed at the end of SetUp hands it to the
        // terminal's account.
        ASSERT_EQ(Call(TradeCode::LoginCustomer, TWireClient::Encode(login)).Code, TradeCode::LoginOk);
        const TCapture::TMessage products = Call(TradeCode::Products, {});
        // Read straight from the reply, so from here on Tick also forwards ticks to the terminal.
        ASSERT_TRUE(m_client.Products.ReadFromBuf(products.Payload.data(), products.Payload.size(), true));
        // The price band, as the terminal reads it after login.
        const TCapture::TMessage params = Call(TradeCode::SysParams, {});
        TSYSParams sys;
        ASSERT_TRUE(sys.ReadFromBuf(params.Payload.data(), params.Payload.size(), true));
        // The default 0 stands for an absent parameter, which the next check refuses.
        m_band = sys.GetParamInt("Order_PriceBandPct", 0);
        ASSERT_GT(m_band, 0);
        // Set straight on the server's record; no message carries it to the terminal by itself.
        Account().Balance = 1e12;
        Feed();
    }

    // Changes the engine's product in place. The terminal sees these values because it reads its
    // products from the server afterwards. Pips is the spread in dUnit that Tick adds to the bid:
    // for EURUSD the ask is bid + 3 × 0.0001.
    void Shape(const char* symbol, int digit, double unit, int stopPips, int limitPips, int hangPips)
    {
        TProductItem* p = m_engine->Products().ProductBySymbol(symbol);
        ASSERT_NE(p, nullptr);
        p->Digit = digit;
        p->dUnit = unit;
        p->Pips = 3;
        p->StopPips = stopPips;
        p->LimitPips = limitPips;
        p->HangPips = hangPips;
    }

    // One tick to both sides.
    void Tick(const std::string& symbol, double bid)
    {
        const TProductItem* p = m_engine->Products().ProductBySymbol(symbol);
        TTickRecord t;
        t.SetSymbol(symbol);
        t.Bid = bid;
        t.Ask = bid + p->Pips * p->dUnit;
        t.High = t.Ask;
        t.Low = t.Bid;
        // The engine takes the tick first. Feed then passes on whatever the server pushed in
        // response, after the terminal has taken the same tick.
        m_engine->ApplyTicks({t});
        if (m_client.Products.Count() > 0)
            m_client.Tick(t);
        Feed();
    }

    // Sends one request on connection 1 and returns the first captured reply that carries its
    // request id. If none arrives it returns an empty message, which never decodes as done.
    // Captured messages stay in m_out until Feed.
    TCapture::TMessage Call(int16_t cmd, const std::string& payload)
    {
        const std::size_t before = m_out.Messages.size();
        // Pre-increment, so the first request id is 1.
        const uint32_t rid = ++m_rid;
        // The length counts six bytes ahead of the payload and must match what Body builds. The
        // temporary Body buffer lives until the end of this statement, so data() stays valid
        // during the call.
        m_engine->HandleBody(1, Body(rid, cmd, payload).data(), 6 + payload.size());
        for (std::size_t i = before; i < m_out.Messages.size(); ++i)
            if (m_out.Messages[i].RequestId == rid)
                return m_out.Messages[i];
        return {};
    }

    // Hands what the server sent to the terminal, in order.
    void Feed()
    {
        // Unrelated pushes go through as well, in capture order. Clearing afterwards keeps any
        // message from being handed over twice.
        for (const TCapture::TMessage& m : m_out.Messages)
            m_client.Take(m);
        m_out.Clear();
    }

    // The result is decoded before Feed clears the capture. Feed then runs, so a new bill is
    // already in the terminal's lists when the caller looks it up.
    TOrderResult Send(int16_t cmd, const TCustBillItem& bill)
    {
        TOrderResult r;
        const TCapture::TMessage m = Call(cmd, TWireClient::Encode(bill));
        r.Decode(reinterpret_cast<const unsigned char*>(m.Payload.data()), m.Payload.size());
        Feed();
        return r;
    }

    // Dereferenced unchecked; the successful login in SetUp is what makes the account exist.
    TCustomerItem& Account() { return *m_engine->FindCustomer("demo01"); }
    // Quotes come from the terminal's copy, so every expected price is built from what the
    // terminal shows.
    const TProductItem& Quote(const std::string& symbol) { return *m_client.Products.ProductBySymbol(symbol); }

    // Declared before the store and engine, and the store before the engine. The engine is built
    // from references to both and is therefore destroyed before them.
    TCapture m_out;
    std::unique_ptr<TRecordStore> m_store;
    std::unique_ptr<TTradingEngine> m_engine;
    TTerminalSide m_client;
    // The last request id used; Call increments it.
    uint32_t m_rid = 0;
    // The band as a percentage of the mid price, read once in SetUp.
    int m_band = 0;
};

// The order of the members matters. The test treats everything from PositionStop on as a
// modification, and PositionStop and PositionLimit as the ones on a position.
enum class TRule
{
    MarketStop,
    MarketLimit,
    PendingEntry, // a limit entry ("EL")
    PendingStopEntry,
    PendingStop,
    PendingLimit,
    PositionStop,
    PositionLimit,
    PendingModifyStop,
    PendingModifyLimit,
};

// The price a rule holds an order to, from the product's quote: the first
// four in pips (dUnit) from the market, the pending order's stop and limit in
// price steps (10^-Digit) from its entry. allowedUp: prices above pass.
struct TRuleBound
{
    // The furthest price the rule accepts; the bound itself passes.
    double Bound;
    bool AllowedUp;
};

// Market, entry and position rules count pips (dUnit) from the quote. Position rules measure from
// the closing side: a buy's stop is measured from the bid. Take USDJPY with StopPips 12: a market
// buy stop must be at or below Ask − 0.12, while a pending buy's stop must be at or below entry −
// 0.012, because a step there is 0.001.
TRuleBound Expected(TRule rule, const TProductItem& p, bool buy, double entry)
{
    const double d = p.dUnit;
    const double step = std::pow(10.0, -p.Digit);
    switch (rule) {
    case TRule::MarketStop:
        return buy ? TRuleBound{p.Ask - p.StopPips * d, false} : TRuleBound{p.Bid + p.StopPips * d, true};
    case TRule::MarketLimit:
        return buy ? TRuleBound{p.Ask + p.LimitPips * d, true} : TRuleBound{p.Bid - p.LimitPips * d, false};
    case TRule::PendingEntry:
        return buy ? TRuleBound{p.Ask - p.HangPips * d, false} : TRuleBound{p.Bid + p.HangPips * d, true};
    case TRule::PendingStopEntry:
        return buy ? TRuleBound{p.Ask + p.HangPips * d, true} : TRuleBound{p.Bid - p.HangPips * d, false};
    case TRule::PendingStop:
    case TRule::PendingModifyStop:
        return buy ? TRuleBound{entry - p.StopPips * step, false} : TRuleBound{entry + p.StopPips * step, true};
    case TRule::PendingLimit:
    case TRule::PendingModifyLimit:
        return buy ? TRuleBound{entry + p.LimitPips * step, true} : TRuleBound{entry - p.LimitPips * step, false};
    case TRule::PositionStop:
        return buy ? TRuleBound{p.Bid - p.StopPips * d, false} : TRuleBound{p.Ask + p.StopPips * d, true};
    case TRule::PositionLimit:
        return buy ? TRuleBound{p.Bid + p.LimitPips * d, true} : TRuleBound{p.Ask - p.LimitPips * d, false};
    }
    // Reached only for a value outside the enum.
    return {0, false};
}

// The edge of the server's price band on the side a rule allows, on the grid.
double BandEdge(const TProductItem& p, int bandPct, bool up)
{
    // Example with a band of 10%, mid 1.1 and Digit 5: reach is 0.11, so the upper edge is 1.21
    // and the lower edge is 0.99. Floor up and ceil down keep the edge inside the band. The 1e-6
    // nudge stops a quotient like 120999.9999999 from losing a whole step.
    const double step = std::pow(10.0, -p.Digit);
    const double mid = (p.Bid + p.Ask) / 2;
    const double reach = mid * bandPct / 100;
    return RoundTo((up ? std::floor((mid + reach) / step + 1e-6) : std::ceil((mid - reach) / step - 1e-6)) * step,
                   p.Digit);
}

// Every symbol, side, rule and offset is checked twice: the terminal gives its verdict and the
// server gives its own. The terminal must match the expected result, and the server must match the
// terminal.
TEST_F(ParityTest, DistanceVerdictsAgreeAtInsideAndBeyondEveryBound)
{
    const TRule rules[] = {TRule::MarketStop,        TRule::MarketLimit,   TRule::PendingEntry,
                           TRule::PendingStopEntry,  TRule::PendingStop,   TRule::PendingLimit,
                           TRule::PositionStop,      TRule::PositionLimit, TRule::PendingModifyStop,
                           TRule::PendingModifyLimit};
    // Price steps past the bound toward the allowed side (+) or away from it (-);
    // a pip away shows which unit the rule counts in. Band: steps inside (+) or
    // beyond (-) the far edge of the price band on the allowed side.
    struct TOffset
    {
        int Steps;
        bool Pip;
        bool Passes;
        bool Band;
    };
    // In order: at the bound, one step inside, one step outside, one pip inside, one pip outside,
    // at the band edge, and one step past it. The three offsets that fail account for the refused
    // count below.
    const TOffset offsets[] = {{0, false, true, false}, {1, false, true, false},  {-1, false, false, false},
                               {1, true, true, false},  {-1, true, false, false}, {0, false, true, true},
                               {-1, false, false, true}};
    int cases = 0;
    int refused = 0;
    for (const char* symbol : {"EURUSD", "USDJPY", "XAUUSD", "EURJPY"}) {
        for (int side : {0, 1}) {
            // Side 1 is a buy throughout.
            const bool buy = side == 1;
            // A position and a pending order to modify, without stops.
            TCustBillItem order;
            TOrderTicket::BuildMarket(order, Quote(symbol), m_client.Customer, side, 1, 0, 0);
            const TOrderResult opened = Send(TradeCode::SubmitOrder, order);
            ASSERT_TRUE(opened.Done()) << symbol << opened.Code;
            TCustBillItem* position = nullptr;
            ASSERT_TRUE(m_client.Open.FindBill(std::string(opened.BillIdView()), position));
            const TProductItem& q = Quote(symbol);
            const double step = std::pow(10.0, -q.Digit);
            // Hang distance plus 50 pips on the side a limit entry needs, so placing it passes and
            // the bounds around it lie clear of the market. For an EURUSD buy this is Ask − 0.007.
            const double farEntry =
                RoundTo(buy ? q.Ask - (q.HangPips + 50) * q.dUnit : q.Bid + (q.HangPips + 50) * q.dUnit, q.Digit);
            TOrderTicket::BuildPending(order, q, m_client.Customer, side, 1, farEntry, 0, 0);
            const TOrderResult placed = Send(TradeCode::SubmitOrder, order);
            ASSERT_TRUE(placed.Done()) << symbol << placed.Code;
            TCustBillItem* pending = nullptr;
            ASSERT_TRUE(m_client.Pending.FindBill(std::string(placed.BillIdView()), pending));

            for (TRule rule : rules) {
                for (const TOffset& off : offsets) {
                    // Recomputed for each case from the terminal's current quote.
                    const TRuleBound b = Expected(rule, q, buy, farEntry);
                    const double move = off.Pip ? q.dUnit : step;
                    // Band offsets count inward from the edge. With AllowedUp and an edge of 1.21,
                    // Steps −1 gives 1.21001, past the band, and it must be refused. Other offsets
                    // count from the rule's bound toward the allowed side.
                    const double price =
                        off.Band ? RoundTo(BandEdge(q, m_band, b.AllowedUp) + (b.AllowedUp ? -1 : 1) * off.Steps * move,
                                           q.Digit)
                                 : RoundTo(b.Bound + (b.AllowedUp ? 1 : -1) * off.Steps * move, q.Digit);
                    SCOPED_TRACE(std::string(symbol) + (buy ? " buy" : " sell") + " rule " +
                                 std::to_string(static_cast<int>(rule)) + " at " + TOrderTicket::PriceText(price));
                    // Filled by the check only when it refuses: the bound it names and which side
                    // of it passes.
                    TPriceCheck why;
                    TOrderTicket::TField field = TOrderTicket::fNone;
                    TOrderResult r;
                    switch (rule) {
                    case TRule::MarketStop:
                    case TRule::MarketLimit: {
                        const bool stop = rule == TRule::MarketStop;
                        TOrderTicket::BuildMarket(order, q, m_client.Customer, side, 1, stop ? price : 0,
                                                  stop ? 0 : price);
                        field = TOrderTicket::CheckOrder(order, q, m_band, &why);
                        r = Send(TradeCode::SubmitOrder, order);
                        break;
                    }
                    case TRule::PendingEntry:
                    case TRule::PendingStopEntry:
                        TOrderTicket::BuildPending(order, q, m_client.Customer, side, 1, price, 0, 0);
                        // BuildPending picks the entry type from where the price lies against the
                        // market; this asserts it picked the one the rule tests.
                        ASSERT_EQ(order.stype, rule == TRule::PendingEntry ? "EL" : "ES");
                        field = TOrderTicket::CheckOrder(order, q, m_band, &why);
                        r = Send(TradeCode::SubmitOrder, order);
                        break;
                    case TRule::PendingStop:
                    case TRule::PendingLimit: {
                        const bool stop = rule == TRule::PendingStop;
                        TOrderTicket::BuildPending(order, q, m_client.Customer, side, 1, farEntry, stop ? price : 0,
                                                   stop ? 0 : price);
                        field = TOrderTicket::CheckOrder(order, q, m_band, &why);
                        r = Send(TradeCode::SubmitOrder, order);
                        break;
                    }
                    case TRule::PositionStop:
                    case TRule::PositionLimit:
                    case TRule::PendingModifyStop:
                    case TRule::PendingModifyLimit: {
                        const bool onPosition = rule == TRule::PositionStop || rule == TRule::PositionLimit;
                        const bool stop = rule == TRule::PositionStop || rule == TRule::PendingModifyStop;
                        // The copy keeps the bill's identity, and its other distance is zeroed so
                        // only one rule is in play.
                        const TCustBillItem& bill = onPosition ? *position : *pending;
                        TCustBillItem change = bill;
                        change.Stop = stop ? price : 0;
                        change.Limit = stop ? 0 : price;
                        field = onPosition
                                    ? TOrderTicket::CheckModify(bill, q, m_band, change.Stop, change.Limit, &why)
                                    : TOrderTicket::CheckPending(bill, q, m_band, change.Stop, change.Limit, &why);
                        r = Send(TradeCode::ModifyBill, change);
                        break;
                    }
                    }
                    const bool clientPasses = field == TOrderTicket::fNone;
                    EXPECT_EQ(clientPasses, off.Passes);
                    // The server's code is printed when its verdict differs from the terminal's.
                    EXPECT_EQ(r.Done(), clientPasses) << r.Code;
                    if (!clientPasses) {
                        // The bound the terminal names is the one the rule holds to.
                        EXPECT_EQ(why.Bound, off.Band ? BandEdge(q, m_band, b.AllowedUp) : RoundTo(b.Bound, q.Digit));
                        // Outside a rule's bound, the price must be at least the bound when the
                        // rule allows prices above it. Past the band edge on that same side, it
                        // must be at most the edge, hence the inequality.
                        EXPECT_EQ(why.AtLeast, off.Band != b.AllowedUp);
                        ++refused;
                    }
                    // Modified orders go back to no stop and no limit for the next case.
                    if (r.Done() && (rule >= TRule::PositionStop)) {
                        TCustBillItem reset = rule <= TRule::PositionLimit ? *position : *pending;
                        reset.Stop = 0;
                        reset.Limit = 0;
                        ASSERT_TRUE(Send(TradeCode::ModifyBill, reset).Done());
                    }
                    ++cases;
                }
            }
        }
    }
    EXPECT_EQ(cases, 4 * 2 * 10 * 7);
    // Three of the seven offsets fail for each of the 80 symbol, side and rule combinations.
    EXPECT_EQ(refused, 4 * 2 * 10 * 3);
}

// The margin the terminal previews, its valuation of the account after each
// tick, and the profit and pips of a (partial) close against what the server books.
TEST_F(ParityTest, FiguresAgreeToTheCent)
{
    struct TCase
    {
        const char* Symbol;
        int Side;
        int Leverage;
        double Lots;
        double Move; // the bid after opening, as a multiple of the opening bid
        int CloseLots;
    };
    // Leverage 0 is among the cases. The GBPUSD move multiplies the price by 400000, which drives
    // pips past the int32 range.
    const TCase cases[] = {
        {"EURUSD", 1, 100, 3, 1.0013, 1},    {"EURUSD", 0, 0, 2, 0.9971, 2}, {"USDJPY", 1, 20, 5, 1.0021, 2},
        {"USDJPY", 0, 100, 1, 1.0003, 1},    {"EURJPY", 1, 0, 4, 0.9989, 3}, {"EURJPY", 0, 100, 7, 1.0007, 7},
        {"XAUUSD", 1, 100, 1000, 1.25, 333}, {"XAUUSD", 0, 0, 999, 0.5, 1},  {"GBPUSD", 1, 50, 1000, 400000, 500},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string(c.Symbol) + " side " + std::to_string(c.Side) + " leverage " +
                     std::to_string(c.Leverage));
        // Set on the server's record. The RefreshAccount round trip, fed to the terminal, updates
        // the terminal's account before the ticket is built from it.
        Account().Leverage = c.Leverage;
        Call(TradeCode::RefreshAccount, {});
        Feed();
        const TProductItem& q = Quote(c.Symbol);
        // Copied, since q follows later ticks.
        const double openBid = q.Bid;

        TCustBillItem order;
        TOrderTicket::BuildMarket(order, q, m_client.Customer, c.Side, c.Lots, 0, 0);
        const TOrderResult r = Send(TradeCode::SubmitOrder, order);
        ASSERT_TRUE(r.Done()) << r.Code;
        const TCustBillItem* booked = nullptr;
        {
            TCustBillItem* b = nullptr;
            // Looked up in the engine's own list; booked then follows the server's live values
            // through the later ticks and refreshes.
            ASSERT_TRUE(m_engine->Positions().FindBill(std::string(r.BillIdView()), b));
            booked = b;
        }
        // The margin previewed on the ticket against the margin the server booked.
        EXPECT_EQ(Cents(order.usedMrg), Cents(booked->usedMrg));
        EXPECT_EQ(order.OpenPrice, booked->OpenPrice);

        // Far moves (a huge price) leave the pips beyond the int32 range: both hold them.
        Tick(c.Symbol, openBid * c.Move);
        TCustBillItem* mine = nullptr;
        ASSERT_TRUE(m_client.Open.FindBill(booked->BillId, mine));
        Call(TradeCode::RefreshAccount, {});
        Feed();
        const TCustomerItem& server = Account();
        const TCustomerItem& shown = m_client.Customer;
        for (const auto& [name, a, b] :
             {std::tuple{"MTMpl", shown.MTMpl, server.MTMpl}, std::tuple{"Equity", shown.Equity, server.Equity},
              std::tuple{"usedMrg", shown.usedMrg, server.usedMrg},
              std::tuple{"usblMrg", shown.usblMrg, server.usblMrg}, std::tuple{"Netpl", shown.Netpl, server.Netpl},
              std::tuple{"usedMrgScale", shown.usedMrgScale, server.usedMrgScale}})
            EXPECT_EQ(Cents(a), Cents(b)) << name;
        EXPECT_EQ(mine->pips, booked->pips);
        // Only the GBPUSD case moves this far.
        if (c.Move > 1000) {
            EXPECT_EQ(mine->pips, INT32_MAX);
        }

        // What the terminal expects a close of part of it to book.
        TCustBillItem expected = *mine;
        TCustBillItem close;
        TOrderTicket::BuildClose(close, *mine, m_client.Customer, c.CloseLots);
        expected.CloseAmount = expected.Amount - close.Amount;
        TCustBills::RevalueWith(expected, Quote(c.Symbol));
        const TOrderResult closed = Send(TradeCode::CloseBill, close);
        ASSERT_TRUE(closed.Done()) << closed.Code;
        TCustHistorys trades;
        // The close is booked in the store's Historys table under its close id, and exactly one
        // row must match.
        ASSERT_TRUE(m_store->Load("Historys", trades, "CLOSEBILLID = ?", {std::string(closed.BillIdView())}));
        ASSERT_EQ(trades.Count(), 1);
        // The stored profit is compared unrounded, so it must already equal the terminal's figure
        // rounded to cents.
        EXPECT_EQ(Cents(expected.MTMpl), trades.GetItem(0)->MTMPL);
        EXPECT_EQ(expected.pips, trades.GetItem(0)->PIPS);
        EXPECT_EQ(closed.Price, expected.ClosePrice);
        if (c.CloseLots < c.Lots) {
            // The rest stays open, valued alike on both sides.
            ASSERT_TRUE(m_client.Open.FindBill(booked->BillId, mine));
            EXPECT_EQ(Cents(mine->MTMpl), Cents(booked->MTMpl));
            EXPECT_EQ(Cents(mine->usedMrg), Cents(booked->usedMrg));
        }
        Tick(c.Symbol, openBid); // the next case starts from the same price
    }
}

} // namespace
