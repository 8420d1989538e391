/*
 * Checks the valuation of bills and accounts against figures worked out by hand. A product list
 * gets each tick first, then the bill list that points at it revalues its bills from that tick,
 * and a customer linked to both lists adds them up into equity, margin and risk figures. The
 * Account fixture wires these three together. Most tests are tables of cases, each traced by name
 * through SCOPED_TRACE. The expected numbers are exact to the cent or the pip, and each case below
 * names the sum it comes from.
 */
#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include "TestRecords.h"
#include "records/CustBillSumms.h"
#include "records/CustBills.h"
#include "records/Customers.h"
#include "records/Products.h"
#include "records/TickRecord.h"

namespace {

// Builds a tick with both sides set. The tests pass symbols in either case, because the lists
// match symbols without regard to case.
TTickRecord Tick(const std::string& symbol, double bid, double ask)
{
    TTickRecord t;
    t.SetSymbol(symbol);
    t.Bid = bid;
    t.Ask = ask;
    return t;
}

// A customer with both lists linked to a product list of EURUSD (USD second) and USDJPY (USD first).
struct Account
{
    TProducts products;
    TCustBills open{TBillListKind::Positions};
    TCustBills pending{TBillListKind::Pending};
    TCustomerItem customer;

    // EURUSD is itype 1 with a pip of 0.0001 and USDJPY is itype 2 with a pip of 0.01. A balance
    // of 10000 and an MC of 0 are the defaults that the cases then override.
    Account()
    {
        AddProduct("EURUSD", 1, 4, 0.0001);
        AddProduct("USDJPY", 2, 2, 0.01);
        open.Products = &products;
        pending.Products = &products;
        customer.OpenBills = &open;
        customer.PendingBills = &pending;
        customer.CustId = "c1";
        customer.Balance = 10000;
        customer.MC = 0;
    }
    TProductItem* AddProduct(const std::string& symbol, int itype, int digit, double unit)
    {
        return &AddTestProduct(products, {.Symbol = symbol, .itype = itype, .Digit = digit, .dUnit = unit});
    }
    // Every bill is EURUSD with a pip of 0.0001, whatever the list. Qty is the amount in
    // thousands, so 100000 gives 100. State is the state the target list expects.
    TCustBillItem* AddBill(TCustBills& list, const std::string& id, int side, double openPrice, int amount,
                           double usedMrg = 0)
    {
        TCustBillItem* b = list.Add();
        b->BillId = id;
        b->CustId = "C1"; // account names compare without case
        b->Symbol = "EURUSD";
        b->itype = side;
        b->State = list.ExpectedState();
        b->OpenPrice = openPrice;
        b->Amount = amount;
        b->Qty = amount / 1000;
        b->dUnit = 0.0001;
        b->usedMrg = usedMrg;
        return b;
    }
};

} // namespace

TEST(Valuation, PositionFollowsTheTickOfItsProduct)
{
    struct Case
    {
        const char* name;
        int side;
        double bid, ask;
        int closeAmount;
        double closePrice;
        int pips;
        double mtm, pipValue;
    };
    // Worked for the buy of 100000 at 1.2000: closing at the bid of 1.2050 gives
    // (1.2050-1.2000)/0.0001 = 50 pips, each worth 100000*0.0001 = 10, so 500. The sell closing at
    // an ask of 1.1901 makes 99 pips, or 990. With 40000 closed only 60000 counts, so the pip
    // value is 6 and 50 pips give 300.
    const Case cases[] = {
        {"buy closes at bid", 1, 1.2050, 1.2052, 0, 1.2050, 50, 500, 10},
        {"sell closes at ask", 0, 1.2048, 1.2050, 0, 1.2050, -50, -500, 10},
        {"sell in profit", 0, 1.1900, 1.1901, 0, 1.1901, 99, 990, 10},
        {"partly closed buy counts the open rest", 1, 1.2050, 1.2052, 40000, 1.2050, 50, 300, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Account a;
        TCustBillItem* b = a.AddBill(a.open, "1", c.side, 1.2000, 100000);
        b->CloseAmount = c.closeAmount;
        // The product list takes the tick before the bill list, an order every test keeps. The
        // lowercase symbol on the bill list's tick checks that symbol matching ignores case.
        a.products.TickUpdate(Tick("EURUSD", c.bid, c.ask));
        a.open.TickUpdate(Tick("eurusd", c.bid, c.ask));
        EXPECT_TRUE(a.open.Changed);
        EXPECT_NEAR(b->ClosePrice, c.closePrice, 1e-9);
        EXPECT_EQ(b->pips, c.pips);
        EXPECT_NEAR(b->MTMpl, c.mtm, 1e-6);
        EXPECT_NEAR(b->PipValue, c.pipValue, 1e-9);
    }
}

TEST(Valuation, TicksOfOtherSymbolsAndPendingOrdersLeaveChangedClear)
{
    Account a;
    TCustBillItem* position = a.AddBill(a.open, "1", 1, 1.2000, 100000);
    TCustBillItem* sellOrder = a.AddBill(a.pending, "2", 0, 1.1000, 100000);
    TCustBillItem* buyOrder = a.AddBill(a.pending, "3", 1, 1.1000, 100000);
    a.products.TickUpdate(Tick("EURUSD", 1.2050, 1.2052));
    a.open.TickUpdate(Tick("EURUSD", 1.2050, 1.2052));
    a.customer.Recalc(false);
    const double equity = a.customer.Equity;

    // A USDJPY tick touches no EURUSD bill, so Changed stays false and the linked recalculation
    // leaves equity where the EURUSD tick put it.
    a.products.TickUpdate(Tick("USDJPY", 150, 150.02));
    a.open.TickUpdate(Tick("USDJPY", 150, 150.02));
    EXPECT_FALSE(a.open.Changed);
    a.customer.RecalcIfLinked();
    EXPECT_DOUBLE_EQ(a.customer.Equity, equity);
    EXPECT_NEAR(position->MTMpl, 500, 1e-6);

    // Changed is set by hand so the check below shows that a pending tick clears it. The orders
    // get new prices (sells at the bid, buys at the ask) but no profit.
    a.pending.Changed = true;
    a.pending.TickUpdate(Tick("EURUSD", 1.2050, 1.2052));
    EXPECT_FALSE(a.pending.Changed);
    EXPECT_DOUBLE_EQ(sellOrder->ClosePrice, 1.2050);
    EXPECT_DOUBLE_EQ(buyOrder->ClosePrice, 1.2052);
    EXPECT_EQ(sellOrder->MTMpl, 0);

    // Without a product list, or for an unknown product, nothing moves.
    TCustBills unlinked;
    TCustBillItem* lone = a.AddBill(unlinked, "4", 1, 1.2000, 100000);
    unlinked.TickUpdate(Tick("EURUSD", 1.3, 1.3));
    // Revalue on its own also leaves the lone bill's close price at 0.
    unlinked.Revalue(*lone);
    EXPECT_FALSE(unlinked.Changed);
    EXPECT_EQ(lone->ClosePrice, 0);
}

TEST(Valuation, MergedBillsAreRevaluedAndLeftBillsRemoved)
{
    Account a;
    a.products.TickUpdate(Tick("EURUSD", 1.2050, 1.2052));
    a.AddBill(a.open, "1", 1, 1.2000, 100000);
    TCustBills pushed;
    // scratch only lends its AddBill helper, and pushed has no product list. The expected 48 pips
    // therefore come from a.open revaluing after the merge: (1.2100-1.2052)/0.0001 = 48.
    Account scratch;
    // State 3 on the pushed copy of bill 1 takes the existing bill 1 out of the list.
    scratch.AddBill(pushed, "1", 1, 1.2000, 100000)->State = 3;
    scratch.AddBill(pushed, "2", 0, 1.2100, 100000);
    a.open.MergeFrom(pushed);
    ASSERT_EQ(a.open.Count(), 1);
    EXPECT_EQ(a.open.GetItem(0)->BillId, "2");
    EXPECT_TRUE(a.open.Changed);
    EXPECT_EQ(a.open.GetItem(0)->pips, 48);
}

TEST(Valuation, AccountTotals)
{
    struct Case
    {
        const char* name;
        double balance, mc;
        bool pendingUsesMargin, withPending;
        double equity, usedMrg, usblMrg, usedScale, usblScale, riskRate;
        int openTrades;
    };
    // One buy of 100000 at 1.2000 valued at 1.2050 (+500), commission -20, premium -5,
    // margin 1200; one pending order with margin 600.
    const Case cases[] = {
        {"pending margin ignored", 10000, 100, false, false, 10375, 1200, 9175, 11.57, 88.43, 864.58, 1},
        {"pending margin counted (PendBillUseMrg 1)", 10000, 100, true, false, 10375, 1800, 8575, 17.35, 82.65, 576.39,
         2},
        {"pending asked for explicitly", 10000, 100, false, true, 10375, 1800, 8575, 17.35, 82.65, 576.39, 2},
        // The floating profit is 500 only up to rounding: an equity that rounds to
        // 0.00 counts as 0 rather than giving percentages in the trillions.
        {"equity 0", -375, 100, false, false, 0, 1200, -1200, 0, 100, 0, 1},
    };
    // Worked: netpl is 500-20-5 = 475, equity is 10000+475-100 = 10375, usable margin is
    // 10375-1200 = 9175, the used scale is 1200/10375 = 11.57%, the usable scale is 88.43% and the
    // risk rate is 10375/1200 = 864.58%. Adding the pending order's 600 gives 1800 used, 8575
    // usable, scales of 17.35 and 82.65 and a risk rate of 576.39. In the last case equity is
    // -375+475-100 = 0.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Account a;
        a.customer.Balance = c.balance;
        a.customer.MC = c.mc;
        a.customer.PendingUsesMargin = c.pendingUsesMargin;
        TCustBillItem* b = a.AddBill(a.open, "1", 1, 1.2000, 100000, 1200);
        b->Comm = -20;
        b->Prms = -5;
        a.AddBill(a.pending, "2", 1, 1.1000, 100000, 600);
        // Bill 3 belongs to another customer. Its margin of 999 and its amount must stay out of
        // the totals, which is why Amount stays 100000 and Qty stays 100.
        TCustBillItem* other = a.AddBill(a.open, "3", 1, 1.0, 100000, 999);
        other->CustId = "someone-else";
        a.products.TickUpdate(Tick("EURUSD", 1.2050, 1.2052));
        a.open.TickUpdate(Tick("EURUSD", 1.2050, 1.2052));
        // As the cases expect, Recalc(true) counts pending orders whatever PendingUsesMargin says,
        // while RecalcIfLinked follows that flag.
        if (c.withPending)
            a.customer.Recalc(true);
        else
            a.customer.RecalcIfLinked();
        EXPECT_TRUE(a.customer.Recalculated);
        EXPECT_NEAR(a.customer.MTMpl, 500, 1e-6);
        EXPECT_NEAR(a.customer.Netpl, 475, 1e-6);
        EXPECT_NEAR(a.customer.Equity, c.equity, 1e-6);
        EXPECT_NEAR(a.customer.usedMrg, c.usedMrg, 1e-9);
        EXPECT_NEAR(a.customer.usblMrg, c.usblMrg, 1e-6);
        EXPECT_NEAR(a.customer.usedMrgScale, c.usedScale, 1e-9);
        EXPECT_NEAR(a.customer.usblMrgScale, c.usblScale, 1e-9);
        EXPECT_NEAR(a.customer.RiskRate(), c.riskRate, 1e-9);
        EXPECT_EQ(a.customer.OpenTrades, c.openTrades);
        EXPECT_EQ(a.customer.Amount, 100000);
        EXPECT_EQ(a.customer.Qty, 100);
        EXPECT_EQ(a.customer.MinMC, 0);
    }
}

TEST(Valuation, NoPositionsNeverWarn)
{
    Account a;
    a.customer.Balance = 5000;
    a.customer.MC = 250;
    // With no bills, equity is the balance less MC, 5000-250 = 4750. With no used margin the risk
    // rate is 0 and no warning comes.
    a.customer.Recalc(false);
    EXPECT_EQ(a.customer.usedMrg, 0);
    EXPECT_EQ(a.customer.RiskRate(), 0);
    EXPECT_DOUBLE_EQ(a.customer.Equity, 4750);
    EXPECT_FALSE(a.customer.RiskWarning(70));

    // Unlinked: nothing is computed.
    TCustomerItem lone;
    lone.Balance = 10;
    lone.Recalc(true);
    EXPECT_FALSE(lone.Recalculated);
    EXPECT_EQ(lone.Equity, 0);
}

TEST(Valuation, RiskWarningBelowForcedCloseLevelPlusTwenty)
{
    TCustomerItem c;
    c.usedMrg = 1000;
    const struct
    {
        double equity;
        int level;
        bool warn;
    } cases[] = {{899.9, 70, true}, {899.99, 70, false}, {900, 70, false},
                 {1500, 70, false}, {700, 50, false},    {-10, 70, true}};
    // The warning line is the level plus 20 percent of the used margin, here 900 for level 70. The
    // cases imply that the rate is compared after rounding to cents. 899.99 gives 89.999, which
    // counts as 90.00 and does not warn, while 899.9 gives 89.99 and does. At level 50 the line is
    // 70%, so 700 stays silent, and -10 warns.
    for (const auto& k : cases) {
        c.Equity = k.equity;
        EXPECT_EQ(c.RiskWarning(k.level), k.warn) << k.equity << " " << k.level;
    }
}

TEST(Valuation, NewOrderFiguresAndOrderMargin)
{
    TProductItem p;
    p.DAmount = 100000;
    p.dUnit = 0.0001;
    p.Rate = 1;
    p.MRate = 1.2;
    p.Bid = 1.2;
    p.Ask = 1.2002;
    p.FMrgRate = 1;
    TCustomerItem c;
    c.UnitSize = 1000;
    c.Leverage = 100;
    TCustBillItem bill;
    // Half a lot of a DAmount of 100000 is 50000, or 50 units of 1000. The pip value is
    // 50000*0.0001 = 5 and the margin is 50000*1.2/100 = 600.
    c.NewOrderFigures(bill, p, 0.5);
    EXPECT_EQ(bill.UnitSize, 1000);
    EXPECT_EQ(bill.Qty, 50);
    EXPECT_EQ(bill.Amount, 50000);
    EXPECT_EQ(bill.Leverage, 100);
    EXPECT_DOUBLE_EQ(bill.dUnit, 0.0001);
    EXPECT_NEAR(bill.PipValue, 5, 1e-9);
    EXPECT_NEAR(bill.usedMrg, 600, 1e-9);

    // The margin is what the server books: to the cent, in the account's currency.
    struct TCase
    {
        const char* Name;
        double MRate;
        int FMrgCal;
        double FMarginInit;
        int Leverage;
        double Amount;
        double Margin;
    };
    const TCase cases[] = {
        {"direct, EURUSD at 1.2", 1.2, 0, 0, 100, 100000, 1200},
        {"indirect, USDJPY: the dollar is the first currency", 1, 0, 0, 100, 100000, 1000},
        {"cross, EURJPY through EURUSD", 1.0853, 0, 0, 200, 100000, 542.65},
        {"fixed per lot", 1.2, 1, 1500, 100, 200000, 3000},
        {"no leverage counts as none, not as free", 1.2, 0, 0, 0, 1000, 1200},
        {"cents", 1.23456, 0, 0, 100, 1000, 12.35},
    };
    // With FMrgRate 100, the margin is the amount times MRate over the leverage, e.g.
    // 100000*1.0853/200 = 542.65. The fixed-per-lot case is 200000/100000 lots times 1500 = 3000.
    // Leverage 0 is taken as 1, giving 1200 for 1000 at 1.2. 1000*1.23456/100 = 12.3456 rounds to
    // 12.35.
    for (const TCase& k : cases) {
        SCOPED_TRACE(k.Name);
        TProductItem q = p;
        q.MRate = k.MRate;
        q.FMrgCal = k.FMrgCal;
        q.FMarginInit = k.FMarginInit;
        q.FMrgRate = 100;
        EXPECT_DOUBLE_EQ(q.OrderMargin(k.Amount, k.Leverage), k.Margin);
    }

    // An account without lot size, or a product without contract size, gives
    // empty figures instead of infinities.
    c.UnitSize = 0;
    c.Leverage = 0;
    c.NewOrderFigures(bill, p, 0.5);
    EXPECT_EQ(bill.Qty, 0);
    EXPECT_EQ(bill.usedMrg, 0);
    p.DAmount = 0;
    p.FMrgCal = 1;
    EXPECT_EQ(p.OrderMargin(1000, 100), 0);
}

TEST(Valuation, ZeroAskOnUsdFirstProductStaysFinite)
{
    Account a;
    TCustBillItem* b = a.AddBill(a.open, "1", 0, 150.00, 100000);
    b->Symbol = "USDJPY";
    b->dUnit = 0.01;
    // An ask of 0 on the dollar-first product must still leave the product's Rate and the bill's
    // profit and pip value finite.
    a.products.TickUpdate(Tick("USDJPY", 149.5, 0));
    a.open.TickUpdate(Tick("USDJPY", 149.5, 0));
    EXPECT_TRUE(std::isfinite(a.products.ProductBySymbol("USDJPY")->Rate));
    EXPECT_TRUE(std::isfinite(b->MTMpl));
    EXPECT_TRUE(std::isfinite(b->PipValue));
}
