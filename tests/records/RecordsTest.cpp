/*
 * Tests the record collections against hand-built items: system parameters, products fed by ticks,
 * trade-rule price checks, company parameters, customers, customer bills and their per-symbol
 * summaries. Each test fills a collection through Add() and sets fields directly, then drives a
 * lookup, TickUpdate, MergeFrom, Refresh or Rebuild and checks the fields that result. Tests that
 * can log create a ScratchHome first, so LogMessages() holds only what that test caused. Two
 * subclasses override the Recalc and Revalue hooks so the tests can count when the collections
 * call them.
 */
#include <climits>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "TestSupport.h"
#include "core/TextUtils.h"
#include "core/ToolsUtils.h"
#include "records/CompParams.h"
#include "records/Companys.h"
#include "records/CustBillSumms.h"
#include "records/CustBills.h"
#include "records/Customers.h"
#include "records/Products.h"
#include "records/SysParams.h"
#include "records/TickRecord.h"
#include "records/TradeRules.h"

namespace {

// Appends one parameter and fills all three fields. The lookups below treat a State of 0 as absent
// and a State of 1 as present.
void AddParam(TSYSParams& params, const std::string& id, const std::string& value, int state)
{
    TSYSParamItem* p = params.Add();
    p->ParamId = id;
    p->ParamValue = value;
    p->State = state;
}

// Lookups ignore case and skip items whose State is 0. GetParamBool is true only for "1", so
// "true" reads as false. A value that does not parse yields the default, and GetParamInt tolerates
// surrounding spaces that GetParamStr hands back untouched.
TEST(SysParams, LookupsHonourStateAndDefaults)
{
    TSYSParams params;
    AddParam(params, "ServerTimeZone", "8", 0);
    AddParam(params, "PendBillUseMrg", "1", 1);
    AddParam(params, "BatchCloseAll", "true", 1);
    AddParam(params, "Account_ForceSell", "x70", 1);
    AddParam(params, "SYSBalancePF", " 12 ", 1);

    // The value "8" is present, but its State is 0, so the caller's default of -5 comes back.
    EXPECT_EQ(params.GetParamInt("servertimezone", -5), -5); // State 0
    EXPECT_EQ(params.GetParamInt("PendBillUseMrg", 0), 1);
    EXPECT_TRUE(params.GetParamBool("PENDBILLUSEMRG", false));
    EXPECT_FALSE(params.GetParamBool("BatchCloseAll", false)); // only "1" is true
    // The expected 70 is the default argument, not digits taken from "x70", which does not parse
    // as a number.
    EXPECT_EQ(params.GetParamInt("Account_ForceSell", 70), 70);
    // " 12 " parses to 12 even with spaces on both sides.
    EXPECT_EQ(params.GetParamInt("SYSBalancePF", 0), 12);
    EXPECT_EQ(params.GetParamStr("SYSBalancePF", ""), " 12 ");
    EXPECT_EQ(params.GetParamStr("Missing", "def"), "def");
}

// ServerTimeZone() reads the parameter again on every call while its cache holds 0. Once it has
// read a non-zero zone, later edits to the value are ignored.
TEST(SysParams, ServerZoneIsCachedOnceNonZero)
{
    TSYSParams params;
    AddParam(params, "ServerTimeZone", "0", 1);
    EXPECT_EQ(params.ServerTimeZone(), 0);
    // GetItem returns the stored item, so this edits the value the next call will read.
    params.GetItem(0)->ParamValue = "3";
    EXPECT_EQ(params.ServerTimeZone(), 3); // re-read while the cache is 0
    params.GetItem(0)->ParamValue = "9";
    EXPECT_EQ(params.ServerTimeZone(), 3);
    const double t = 45000.5;
    // ToServerTime shifts from the local zone to the cached zone 3, just as a direct ShiftZone
    // call does.
    EXPECT_DOUBLE_EQ(params.ToServerTime(t), ShiftZone(params.LocalZone(), 3, t));

    TSYSParams none;
    // With no ServerTimeZone parameter at all, the zone is -5.
    EXPECT_EQ(none.ServerTimeZone(), -5);
}

// DAmount 100000 is the lot size that LotsOfAmount divides by, so 250000 gives 2.5. Rate and MRate
// start at -1 so a test can tell whether TickUpdate wrote them.
TProductItem* AddProduct(TProducts& products, const std::string& symbol, int itype, int digit)
{
    TProductItem* p = products.Add();
    p->Symbol = symbol;
    p->itype = itype;
    p->Digit = digit;
    p->DAmount = 100000;
    p->sName = symbol + " name";
    p->Rate = -1;
    p->MRate = -1;
    return p;
}

// Builds a tick with only a symbol, both prices and a direction; every other field keeps the
// record's default.
TTickRecord Tick(const std::string& symbol, double bid, double ask, int8_t direction = 1)
{
    TTickRecord t;
    t.SetSymbol(symbol);
    t.Bid = bid;
    t.Ask = ask;
    t.Direction = direction;
    return t;
}

// How a tick sets Rate and MRate depends on itype. Type 1 gives Rate 1 and MRate the mid price.
// Type 2 gives Rate 1/Ask and MRate 1. Type 3 takes Rate from RefSymbol's product and MRate from
// CurrRefSymbol's mid. Type 4 gives Rate 1 and MRate its own mid, and any other type leaves both
// as they were.
TEST(Products, TickSetsPricesAndRatesByQuotationType)
{
    ScratchHome home;
    TProducts products;
    EXPECT_TRUE(products.WantAllTicks);
    TProductItem* usdSecond = AddProduct(products, "EURUSD", 1, 4);
    TProductItem* usdFirst = AddProduct(products, "USDJPY", 2, 2);
    TProductItem* cross = AddProduct(products, "EURJPY", 3, 2);
    cross->RefSymbol = "usdjpy";
    cross->CurrRefSymbol = "EURUSD";
    TProductItem* other = AddProduct(products, "XAUUSD", 4, 1);
    TProductItem* odd = AddProduct(products, "ODD", 7, 2);

    // The lowercase tick symbol still matches. With Digit 4, the bid 1.234449 rounds to 1.2344 and
    // the ask 1.234651 rounds to 1.2347.
    products.TickUpdate(Tick("eurusd", 1.234449, 1.234651, -1));
    EXPECT_DOUBLE_EQ(usdSecond->Bid, 1.2344);
    EXPECT_DOUBLE_EQ(usdSecond->Ask, 1.2347);
    EXPECT_EQ(usdSecond->Rate, 1);
    // The mid is (1.2344 + 1.2347) / 2 = 1.23455, which is rounded to the product's 4 digits.
    EXPECT_EQ(usdSecond->MRate, RoundTo((usdSecond->Bid + usdSecond->Ask) / 2, 4));
    EXPECT_EQ(usdSecond->TickDirection, -1);
    EXPECT_GT(usdSecond->LastTickTime, 0);
    EXPECT_EQ(products.LastTickTime(), usdSecond->LastTickTime);

    // With Digit 2, the ask 150.016 rounds to 150.02, and the rate 1/150.02 then rounds to 4
    // places.
    products.TickUpdate(Tick("USDJPY", 150.004, 150.016));
    EXPECT_DOUBLE_EQ(usdFirst->Ask, 150.02);
    EXPECT_EQ(usdFirst->Rate, RoundTo(1 / usdFirst->Ask, 4));
    EXPECT_EQ(usdFirst->MRate, 1);

    // RefSymbol was stored in lowercase and still resolves. The cross copies USDJPY's rate, and
    // its MRate is EURUSD's 4-digit mid re-rounded to the cross's own 2 digits.
    products.TickUpdate(Tick("EURJPY", 185.1, 185.3));
    EXPECT_EQ(cross->Rate, RoundTo(1 / usdFirst->Ask, 4));
    EXPECT_EQ(cross->MRate, RoundTo(RoundTo((usdSecond->Bid + usdSecond->Ask) / 2, 4), 2));

    products.TickUpdate(Tick("XAUUSD", 2000.04, 2000.56));
    EXPECT_EQ(other->Rate, 1);
    // At 1 digit, 2000.04 becomes 2000.0 and 2000.56 becomes 2000.6, so the mid is 2000.3.
    EXPECT_DOUBLE_EQ(other->MRate, 2000.3);

    products.TickUpdate(Tick("ODD", 1, 2));
    EXPECT_EQ(odd->Bid, 1);
    EXPECT_EQ(odd->Rate, -1); // unknown type keeps its rates
    EXPECT_EQ(odd->MRate, -1);
    // None of these five types took an error path.
    EXPECT_TRUE(home.LogMessages().empty());
}

// A tick for a symbol that is not in the list changes nothing. A zero ask on a USD-first product
// falls back to a rate of 1. A cross whose references are themselves crosses gets zero rates, and
// each lookup logs one error.
TEST(Products, UnknownSymbolAndFaultyReferences)
{
    ScratchHome home;
    TProducts products;
    TProductItem* eur = AddProduct(products, "EURUSD", 1, 4);
    eur->Bid = 1.1;
    products.TickUpdate(Tick("GBPUSD", 2, 3));
    EXPECT_EQ(eur->Bid, 1.1);
    // LastTickTime advances only when a tick matches a product.
    EXPECT_EQ(products.LastTickTime(), 0);

    TProductItem* jpy = AddProduct(products, "USDJPY", 2, 2);
    products.TickUpdate(Tick("USDJPY", 0, 0));
    EXPECT_EQ(jpy->Ask, 0);
    EXPECT_EQ(products.GetSymbolUSDPrice("USDJPY"), 1);
    // GetSymbolUSDPrice answers 1 when the ask is 0 instead of dividing by it.
    EXPECT_EQ(jpy->Rate, 1); // a zero ask must not make the rate infinite

    TProductItem* crossRef = AddProduct(products, "EURGBP", 3, 4);
    TProductItem* cross = AddProduct(products, "GBPJPY", 3, 2);
    cross->RefSymbol = "EURGBP";
    cross->CurrRefSymbol = "EURGBP";
    // Both references point to EURGBP, which is itype 3 itself, so neither the USD price nor the
    // cross mid can be resolved.
    products.TickUpdate(Tick("GBPJPY", 190, 190.1));
    EXPECT_EQ(cross->Rate, 0);
    EXPECT_EQ(cross->MRate, 0);
    EXPECT_EQ(home.LogMessages(), (std::vector<std::string>{"Error, GetSymbolUSDPrice symbol:EURGBP itype:3",
                                                            "Error, GetCrossSymbolMUSDPrice symbol:EURGBP itype:3"}));
    // A symbol with no product yields a price of 0.
    EXPECT_EQ(products.GetSymbolUSDPrice("NONE"), 0);
    (void)crossRef;
}

// FindProduct and ProductBySymbol ignore case and give null on a miss. GetProductName falls back
// to the symbol it was given. LotsOf returns 0 when DAmount is 0, for both a known and an unknown
// product.
TEST(Products, LookupsAndLots)
{
    TProducts products;
    TProductItem* p = AddProduct(products, "EURUSD", 1, 4);
    TProductItem* found = nullptr;
    EXPECT_TRUE(products.FindProduct("eurUSD", found));
    EXPECT_EQ(found, p);
    EXPECT_EQ(products.ProductBySymbol("nope"), nullptr);
    EXPECT_EQ(products.GetProductName("EURUSD"), "EURUSD name");
    EXPECT_EQ(products.GetProductName("Unknown"), "Unknown");
    EXPECT_EQ(products.LotsOfAmount("EURUSD", 250000), 2.5);
    EXPECT_EQ(products.LotsOfAmount("Unknown", 250000), 0);
    p->DAmount = 0;
    EXPECT_EQ(p->LotsOf(10), 0);
}

// Each row gives the expected bound and the expected direction of the check. Row one: a sell with
// flag set gives Ask 1.1 + StopPips 2 × dUnit 0.01 = 1.12, which the price must reach or pass. The
// first op-2 row gives Bid 1.0 − HangPips 5 × 0.01 = 0.95, which the price must not pass.
TEST(Products, PriceBoundsForStopsLimitsAndPendingOrders)
{
    TProductItem p;
    p.Bid = 1.0;
    p.Ask = 1.1;
    p.dUnit = 0.01;
    p.StopPips = 2;
    p.LimitPips = 3;
    p.HangPips = 5;
    struct Case
    {
        int op; // 0 StopLimitBound, 1 PendingStopLimitBound, 2 PendingPriceBound
        bool sell, flag;
        double bound;
        bool above;
    };
    const Case cases[] = {
        {0, true, true, 1.12, true},   {0, true, false, 1.07, false}, {0, false, true, 0.98, false},
        {0, false, false, 1.03, true}, {1, true, true, 1.02, true},   {1, true, false, 0.97, false},
        {1, false, true, 1.08, false}, {1, false, false, 1.13, true}, {2, true, true, 0.95, false},
        {2, true, false, 1.05, true},  {2, false, true, 1.15, true},  {2, false, false, 1.05, false},
    };
    for (const Case& c : cases) {
        // The flag starts opposite to the expected answer, so the check below proves the method
        // wrote it.
        bool above = !c.above;
        const double bound = c.op == 0   ? p.StopLimitBound(c.sell, c.flag, above)
                             : c.op == 1 ? p.PendingStopLimitBound(c.sell, c.flag, above)
                                         : p.PendingPriceBound(c.sell, c.flag, above);
        // The row's op, sell and flag are streamed out so a failure names its row.
        EXPECT_NEAR(bound, c.bound, 1e-12) << c.op << c.sell << c.flag;
        EXPECT_EQ(above, c.above) << c.op << c.sell << c.flag;
    }
    // Side true gives the Bid and false gives the Ask.
    EXPECT_EQ(p.GetSidePrice(true), 1.0);
    EXPECT_EQ(p.GetSidePrice(false), 1.1);
}

// Digit 1 puts prices on a 0.1 grid while a pip is 0.05, so raw bounds fall between grid prices
// and are moved to the grid price that still keeps the distance. A price of 0 passes as "no order
// price", and negative, NaN and infinite prices fail.
TEST(TradeRules, DistanceChecksOnThePriceGrid)
{
    TProductItem p;
    p.Digit = 1;
    p.dUnit = 0.05; // a pip of half a price step
    p.Bid = 100.0;
    p.Ask = 100.2;
    p.StopPips = 3;
    p.LimitPips = 3;
    p.HangPips = 1;
    struct Case
    {
        double price;
        bool ok;
    };
    // Buy stop below ask - 0.15 = 100.05: between two prices, so 100.0 is the last that keeps the distance.
    for (const Case& c : {Case{100.0, true}, Case{99.9, true}, Case{100.1, false}, Case{0, true}, Case{-1, false},
                          Case{std::numeric_limits<double>::quiet_NaN(), false},
                          Case{std::numeric_limits<double>::infinity(), false}}) {
        const TPriceCheck check = TradeRules::MarketStopLimit(p, true, true, c.price);
        EXPECT_EQ(check.Ok, c.ok) << c.price;
        // The bound depends only on the product, never on the price being checked, so it is the
        // same for every row.
        EXPECT_DOUBLE_EQ(check.Bound, 100.0);
        EXPECT_FALSE(check.AtLeast);
    }
    // Sell limit at most bid - 0.15 = 99.85: 99.8.
    EXPECT_DOUBLE_EQ(TradeRules::MarketStopLimit(p, false, false, 0).Bound, 99.8);
    // An entry of 0 is no entry; a sell limit waits at least a pip above the bid, on the grid 100.1.
    EXPECT_FALSE(TradeRules::PendingEntry(p, false, false, 0).Ok);
    // The bid 100.0 plus one pip of 0.05 is 100.05, which lies on the grid at 100.1. The price
    // 100.14 rounds to that same step and so passes.
    const TPriceCheck entry = TradeRules::PendingEntry(p, false, false, 100.14);
    EXPECT_TRUE(entry.Ok); // a price between two steps counts as the step it rounds to
    EXPECT_DOUBLE_EQ(entry.Bound, 100.1);
    EXPECT_TRUE(entry.AtLeast);
    // A pending order's stop counts price steps from its entry, not pips.
    EXPECT_DOUBLE_EQ(TradeRules::PendingStopLimit(p, true, true, 101.0, 0).Bound, 100.7);
    // The sell side mirrors the buy side: 101.0 + 3 steps of 0.1 = 101.3.
    EXPECT_DOUBLE_EQ(TradeRules::PendingStopLimit(p, false, true, 101.0, 0).Bound, 101.3);
}

// A move of 1e9 − 1 at a pip size of 0.0001 is about 1e13 pips. The pip count clamps to the int32
// limits while Profit keeps the full amount × move. A pip size of 0 gives 0 pips.
TEST(TradeRules, PipsOfAFarMoveStayInRange)
{
    const TPositionFigures up = TradeRules::PositionFigures(true, 1.0, 1e9, 100000, 0.0001, 1);
    EXPECT_EQ(up.Pips, INT32_MAX);
    EXPECT_DOUBLE_EQ(up.Profit, 100000 * (1e9 - 1.0));
    EXPECT_EQ(TradeRules::PositionFigures(false, 1.0, 1e9, 1, 0.0001, 1).Pips, INT32_MIN);
    EXPECT_EQ(TradeRules::PositionFigures(true, 1.2, 1.25, 1, 0, 1).Pips, 0); // no pip size
    const TPositionFigures sell = TradeRules::PositionFigures(false, 1.2000, 1.2050, 100000, 0.0001, 1);
    // A sell at 1.2000 that moves to 1.2050 loses 0.0050 / 0.0001 = 50 pips. The profit is 100000
    // × −0.0050 = −500, and each pip is worth 100000 × 0.0001 = 10.
    EXPECT_EQ(sell.Pips, -50);
    EXPECT_NEAR(sell.Profit, -500, 1e-6);
    EXPECT_NEAR(sell.PipValue, 10, 1e-9);
}

// With no entry for a company and symbol, trading is allowed. An entry with CanTrade left at its
// default forbids it, matching ignores case, and setting CanTrade to 1 allows it again.
TEST(CompParams, CanTradeDefaultsToTrue)
{
    TCompParams params;
    EXPECT_TRUE(params.CanTradeSymbol("C1", "EURUSD"));
    TCompParamItem* p = params.Add();
    p->CompId = "C1";
    p->Symbol = "EURUSD";
    EXPECT_FALSE(params.CanTradeSymbol("c1", "eurusd"));
    p->CanTrade = 1;
    EXPECT_TRUE(params.CanTradeSymbol("C1", "EURUSD"));
    TCompParamItem* found = nullptr;
    EXPECT_TRUE(params.FindCompParam("C1", "EURUSD", found));
    EXPECT_FALSE(params.FindCompParam("C2", "EURUSD", found));
}

// Stands in for the session's valuation to see that the hooks are called.
class CountingCustomer : public TCustomerItem
{
public:
    // Counts calls, keeps the last argument and sets the inherited Recalculated flag instead of
    // revaluing.
    void Recalc(bool withPending) override
    {
        ++calls;
        lastWithPending = withPending;
        Recalculated = true;
    }
    int calls = 0;
    bool lastWithPending = true;
};

// RiskRate is 0 while used margin is 0. Equity is rounded to 2 places first, so 1000.006 becomes
// 1000.01, and then 1000.01 / 300 × 100 is rounded again.
TEST(Customer, RiskRateAndLotFactor)
{
    TCustomerItem c;
    EXPECT_EQ(c.RiskRate(), 0);
    c.Equity = 1000.006;
    c.usedMrg = 300;
    EXPECT_EQ(c.RiskRate(), RoundTo(1000.01 / 300 * 100, 2));
    c.UnitSize = 10000;
    // A UnitSize of 10000 gives a lot factor of 0.1.
    EXPECT_EQ(c.LotFactor(), 0.1);
}

// Refresh decodes a record as sent by the server but keeps the local online flag. After a
// successful read it calls Recalc(false) exactly once. A read that fails leaves the flag alone and
// skips Recalc. Company records keep their local Online flag the same way.
TEST(Customer, RefreshKeepsOnlineFlagAndRevalues)
{
    ScratchHome home;
    TCustomerItem fromServer;
    fromServer.CustId = "c1";
    fromServer.Balance = 5000;
    fromServer.bOnline = 0;
    // 2048 zero bytes give enough room for one encoded customer or company.
    std::string bytes(2048, '\0');
    std::size_t written = 0;
    ASSERT_TRUE(fromServer.WriteToBuf(bytes.data(), bytes.size(), written));

    CountingCustomer mine;
    mine.bOnline = 1;
    std::size_t consumed = 0;
    ASSERT_TRUE(mine.Refresh(bytes.data(), written, consumed));
    EXPECT_EQ(mine.bOnline, 1);
    EXPECT_EQ(mine.Balance, 5000);
    EXPECT_EQ(mine.calls, 1);
    EXPECT_FALSE(mine.lastWithPending);

    // Ten bytes cannot hold the whole record, so the read fails.
    EXPECT_FALSE(mine.Refresh(bytes.data(), 10, consumed));
    EXPECT_EQ(mine.bOnline, 1);
    EXPECT_EQ(mine.calls, 1);

    TCompanyItem company;
    company.Online = 1;
    TCompanyItem sent;
    sent.CompId = "X";
    ASSERT_TRUE(sent.WriteToBuf(bytes.data(), bytes.size(), written));
    ASSERT_TRUE(company.Refresh(bytes.data(), written, consumed));
    EXPECT_EQ(company.Online, 1);
    EXPECT_EQ(company.CompId, "X");
}

// RecalcIfLinked runs Recalc only when both bill lists are linked and at least one of them has
// Changed set.
TEST(Customer, RecalcIfLinkedOnlyWhenAListChanged)
{
    CountingCustomer c;
    TCustBills open(TBillListKind::Positions);
    TCustBills pending(TBillListKind::Pending);
    c.RecalcIfLinked();
    EXPECT_EQ(c.calls, 0);
    c.OpenBills = &open;
    c.PendingBills = &pending;
    c.RecalcIfLinked();
    EXPECT_EQ(c.calls, 0);
    pending.Changed = true;
    c.RecalcIfLinked();
    EXPECT_EQ(c.calls, 1);
}

// Records the id of each bill handed to Revalue instead of valuing it.
class CountingBills : public TCustBills
{
public:
    using TCustBills::TCustBills;
    void Revalue(TCustBillItem& item) override { revalued.push_back(item.BillId); }
    std::vector<std::string> revalued;
};

void AddBill(TCustBills& bills, const std::string& id, int state, double openPrice = 1.0)
{
    TCustBillItem* b = bills.Add();
    b->BillId = id;
    b->State = state;
    b->OpenPrice = openPrice;
    b->Symbol = "EURUSD";
}

// Joins the bill ids in list order, each followed by a space.
std::string Ids(const TCustBills& bills)
{
    std::string s;
    for (int i = 0; i < bills.Count(); ++i)
        s += bills.GetItem(i)->BillId + " ";
    return s;
}

// MergeFrom matches ids without regard to case. "b" arrives with State 3, which does not belong in
// an open list, so B is removed. A is replaced where it stands, D is appended, and Z is neither
// known nor open, so it is ignored.
TEST(CustBills, MergeRemovesByStateReplacesInPlaceAndAppends)
{
    CountingBills open(TBillListKind::Positions);
    AddBill(open, "A", 1);
    AddBill(open, "B", 1);
    AddBill(open, "C", 1);

    TCustBills pushed;
    AddBill(pushed, "b", 3);      // left the open state
    AddBill(pushed, "A", 1, 2.5); // update in place
    AddBill(pushed, "D", 1, 4.0); // new
    AddBill(pushed, "Z", 3);      // unknown and gone: nothing
    open.MergeFrom(pushed);

    EXPECT_EQ(Ids(open), "A C D ");
    EXPECT_EQ(open.GetItem(0)->OpenPrice, 2.5);
    EXPECT_EQ(open.GetItem(2)->OpenPrice, 4.0);
    // Only the bills that were replaced or appended are revalued, in the order they were pushed.
    EXPECT_EQ(open.revalued, (std::vector<std::string>{"A", "D"}));

    CountingBills pendingList(TBillListKind::Pending);
    TCustBills filled;
    AddBill(filled, "P", 1); // a pending order that became a position
    AddBill(pendingList, "P", 2);
    pendingList.MergeFrom(filled);
    // A bill that arrives with State 1 does not belong in a Pending list, so pending P is removed.
    EXPECT_EQ(pendingList.Count(), 0);
}

// IndexOfBill and FindBill return the first match, ignoring case. DeleteBill removes the last
// duplicate, so the surviving X is the one opened at 1.
TEST(CustBills, LookupsAndDeleteOfTheLastDuplicate)
{
    TCustBills bills;
    AddBill(bills, "X", 1, 1);
    AddBill(bills, "Y", 1, 2);
    AddBill(bills, "X", 1, 3);
    int index = -1;
    EXPECT_TRUE(bills.IndexOfBill("x", index));
    EXPECT_EQ(index, 0);
    TCustBillItem* item = nullptr;
    EXPECT_TRUE(bills.FindBill("Y", item));
    EXPECT_EQ(item->OpenPrice, 2);
    EXPECT_TRUE(bills.DeleteBill("X"));
    EXPECT_EQ(Ids(bills), "X Y ");
    EXPECT_EQ(bills.GetItem(0)->OpenPrice, 1);
    EXPECT_FALSE(bills.DeleteBill("nope"));
    EXPECT_FALSE(bills.FindBill("nope", item));
}

// Rebuild groups bills by symbol, side and customer, ignoring case, so bills 1 and 2 merge into 3
// summaries in all. A tick recomputes only the summaries for its own symbol from the bills'
// current MTMpl.
TEST(CustBillSumms, GroupsBySymbolSideAndAccountAndFollowsTicks)
{
    TCustBills open;
    auto add = [&](const char* id, const char* symbol, int side, const char* cust, int qty, double mtm) {
        TCustBillItem* b = open.Add();
        b->BillId = id;
        b->Symbol = symbol;
        b->itype = side;
        b->CustId = cust;
        b->Qty = qty;
        b->Amount = qty * 1000;
        b->OpenPrice = 1;
        b->ClosePrice = 1.5;
        b->MTMpl = mtm;
    };
    add("1", "EURUSD", 1, "c", 1, 10);
    add("2", "eurusd", 1, "C", 2, 20);
    add("3", "EURUSD", 0, "c", 4, -5);
    add("4", "USDJPY", 1, "c", 8, 1);

    TCustBillSumms summs;
    summs.Bills = &open;
    summs.Rebuild();
    ASSERT_EQ(summs.Count(), 3);
    TCustBillSummItem* s = nullptr;
    // The group sums bills 1 and 2: Qty 1 + 2 = 3, MTMpl 10 + 20 = 30, and OpenPrice 2 from two
    // bills opened at 1 each.
    ASSERT_TRUE(summs.FindSumm("EURUSD", 1, s));
    EXPECT_EQ(s->Qty, 3);
    EXPECT_EQ(s->Amount, 3000);
    EXPECT_EQ(s->OpenPrice, 2);
    EXPECT_EQ(s->MTMpl, 30);
    EXPECT_FALSE(summs.FindSumm("GBPUSD", 1, s));

    open.GetItem(0)->MTMpl = 100;
    open.GetItem(3)->MTMpl = 50;
    TTickRecord tick;
    tick.SetSymbol("EURUSD");
    // Only the symbol is set, and that is enough to pick the summaries to recompute: 100 + 20 =
    // 120.
    summs.TickUpdate(tick);
    ASSERT_TRUE(summs.FindSumm("EURUSD", 1, s));
    EXPECT_EQ(s->MTMpl, 120);
    EXPECT_EQ(s->Qty, 3);
    ASSERT_TRUE(summs.FindSumm("USDJPY", 1, s));
    EXPECT_EQ(s->MTMpl, 1); // other symbols wait for their own tick
}

} // namespace
