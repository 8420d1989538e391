// The tick path keeps indexes over the lists (bills by symbol, the account's
// bills, summary entries, products by symbol). Whatever changes the lists
// between two ticks, the live session must value exactly as lists read afresh,
// which have nothing cached, do.
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "SessionTestSupport.h"
#include "TestRecords.h"
#include "records/CustBillSumms.h"
#include "records/CustBills.h"
#include "records/Customers.h"
#include "records/Products.h"
#include "records/TickRecord.h"

namespace {

TTickRecord Tick(const std::string& symbol, double bid, double ask)
{
    TTickRecord t;
    t.SetSymbol(symbol);
    t.Bid = bid;
    t.Ask = ask;
    return t;
}

// Bills default to account c1, one lot of 100000 with Qty 100, and nonzero margin, commission and
// premium, so the account totals have something to add up. Only the exact name USDJPY gets the
// 0.01 unit.
TCustBillItem Bill(const std::string& id, const std::string& symbol, int side, double openPrice, int state = 1,
                   const std::string& cust = "c1")
{
    TCustBillItem b;
    b.BillId = id;
    b.Symbol = symbol;
    b.itype = side;
    b.CustId = cust;
    b.State = state;
    b.OpenPrice = openPrice;
    b.Amount = 100000;
    b.Qty = 100;
    b.dUnit = symbol == "USDJPY" ? 0.01 : 0.0001;
    b.usedMrg = 1000.1;
    b.Comm = -3.3;
    b.Prms = -0.7;
    return b;
}

// A session's lists wired as the data module wires them.
struct TSession
{
    TProducts products;
    TCustBills open{TBillListKind::Positions};
    TCustBills pending{TBillListKind::Pending};
    TCustBillSumms summs;
    TCustomerItem customer;

    // Both bill lists price against the same products, the summary is built from the open
    // positions, and the account sees both bill lists.
    TSession()
    {
        open.Products = &products;
        pending.Products = &products;
        summs.Bills = &open;
        customer.OpenBills = &open;
        customer.PendingBills = &pending;
    }
    // A copy read from the byte form: no index survives.
    void CopyFrom(TSession& s)
    {
        // Reading the byte form rebuilds each item, so nothing the live lists cache carries over
        // into the copy.
        const auto copy = [](TCollectionEx& from, TCollectionEx& to) {
            const std::string bytes = Bytes(from);
            ASSERT_TRUE(to.ReadFromBuf(bytes.data(), bytes.size(), true));
        };
        copy(s.products, products);
        copy(s.open, open);
        copy(s.pending, pending);
        copy(s.summs, summs);
        // The account as the last tick left it: a tick that changes no bill keeps it.
        customer.Assign(s.customer);
        // These flags are set explicitly so the fresh account starts from the same flags as the
        // live one.
        customer.PendingUsesMargin = s.customer.PendingUsesMargin;
        customer.Recalculated = s.customer.Recalculated;
    }
    void Apply(const TTickRecord& t)
    {
        // Products take the tick first, so the bills valued next see the new bid and ask. The
        // summary comes after the bills, and the account totals come last.
        products.TickUpdate(t);
        open.TickUpdate(t);
        pending.TickUpdate(t);
        summs.TickUpdate(t);
        customer.RecalcIfLinked();
    }
    void Push(TCustBills& list, const TCustBillItem& bill)
    {
        // A change arrives as a one-bill list of the same kind, merged into the target; a bill in
        // state 3 leaves the list this way.
        TCustBills pushed(list.Kind());
        pushed.Add()->Assign(bill);
        list.MergeFrom(pushed);
        // Only the open positions feed the summary, so only they trigger a rebuild.
        if (&list == &open)
            summs.Rebuild();
    }
    void Refill(TCollectionEx& list, TCollectionEx& from)
    {
        const std::string bytes = Bytes(from);
        ASSERT_TRUE(list.ReadFromBuf(bytes.data(), bytes.size(), true));
    }
};

void AddProduct(TProducts& products, const std::string& symbol, int itype, int digit, double unit)
{
    AddTestProduct(products, {.Symbol = symbol, .itype = itype, .Digit = digit, .dUnit = unit});
}

// Each list is compared by its byte form, which covers whatever each item writes to its stream.
void ExpectSameValuation(TSession& live, TSession& fresh)
{
    EXPECT_EQ(Bytes(live.open), Bytes(fresh.open));
    EXPECT_EQ(Bytes(live.pending), Bytes(fresh.pending));
    EXPECT_EQ(Bytes(live.summs), Bytes(fresh.summs));
    EXPECT_EQ(Bytes(live.products), Bytes(fresh.products));
    // Bit for bit: the totals add up in the same order.
    const TCustomerItem& a = live.customer;
    const TCustomerItem& b = fresh.customer;
    EXPECT_EQ(a.Recalculated, b.Recalculated);
    EXPECT_EQ(a.MTMpl, b.MTMpl);
    EXPECT_EQ(a.Equity, b.Equity);
    EXPECT_EQ(a.usedMrg, b.usedMrg);
    EXPECT_EQ(a.usblMrg, b.usblMrg);
    EXPECT_EQ(a.Prms, b.Prms);
    EXPECT_EQ(a.Comm, b.Comm);
    EXPECT_EQ(a.Amount, b.Amount);
    EXPECT_EQ(a.Qty, b.Qty);
    EXPECT_EQ(a.OpenTrades, b.OpenTrades);
}

} // namespace

TEST(TickIndex, LiveListsValueAsFreshOnesAfterEveryKindOfChange)
{
    TSession live;
    AddProduct(live.products, "EURUSD", 1, 5, 0.0001);
    AddProduct(live.products, "USDJPY", 2, 3, 0.01);
    AddProduct(live.products, "GBPUSD", 1, 5, 0.0001);
    live.customer.CustId = "c1";
    live.customer.Balance = 50000;
    // Twelve positions cycle through EURUSD, usdjpy and GBPUSD with alternating sides. Bills i =
    // 3, 7 and 11 belong to account other and the rest to C1, while the account itself is c1, so
    // both links are exercised with mixed case.
    for (int i = 0; i < 12; ++i) {
        const char* symbols[] = {"EURUSD", "usdjpy", "GBPUSD"};
        live.Push(live.open, Bill("P" + std::to_string(i), symbols[i % 3], i % 2, i % 3 == 1 ? 150.1 : 1.1 + 0.01 * i,
                                  1, i % 4 == 3 ? "other" : "C1"));
    }
    live.Push(live.pending, Bill("E1", "EURUSD", 1, 1.0, 2));

    struct Step
    {
        const char* name;
        std::function<void(TSession&)> change;
        // Checks on the live session after the ticks.
        std::function<void(TSession&)> check;
    };
    const Step steps[] = {
        {"nothing changed", [](TSession&) {}, {}},
        {"push adds a bill", [](TSession& s) { s.Push(s.open, Bill("N1", "EURUSD", 1, 1.2, 1)); },
         [](TSession& s) {
             TCustBillItem* b = nullptr;
             ASSERT_TRUE(s.open.FindBill("N1", b));
             // A buy is expected to close at the product's current bid.
             EXPECT_EQ(b->ClosePrice, s.products.ProductBySymbol("EURUSD")->Bid);
         }},
        {"push adds a bill before the summary is rebuilt",
         [](TSession& s) {
             // The bill is merged into a list of default kind without Rebuild. The summary lags
             // the positions, and the copy reads the same stale summary, so both sessions lag
             // alike.
             TCustBills pushed;
             pushed.Add()->Assign(Bill("N2", "GBPUSD", 0, 1.3, 1));
             s.open.MergeFrom(pushed);
         },
         {}},
        {"push moves a bill to another symbol", [](TSession& s) { s.Push(s.open, Bill("P0", "USDJPY", 0, 150.5, 1)); },
         [](TSession& s) {
             TCustBillItem* b = nullptr;
             ASSERT_TRUE(s.open.FindBill("P0", b));
             // A sell moved to USDJPY must close at USDJPY's ask, found through its new symbol.
             EXPECT_EQ(b->ClosePrice, s.products.ProductBySymbol("USDJPY")->Ask);
         }},
        {"push changes side and account",
         [](TSession& s) { s.Push(s.open, Bill("P4", "EURUSD", 0, 1.1, 1, "other")); },
         {}},
        {"push gives a bill back to the account",
         [](TSession& s) { s.Push(s.open, Bill("P3", "EURUSD", 0, 1.1, 1)); },
         {}},
        {"push removes a bill", [](TSession& s) { s.Push(s.open, Bill("P1", "USDJPY", 1, 150.1, 3)); },
         [](TSession& s) {
             int index = 0;
             EXPECT_FALSE(s.open.IndexOfBill("P1", index));
         }},
        {"full refresh reuses the items for other bills",
         [](TSession& s) {
             // Seven new bills replace the whole list. Items may now hold other ids and symbols
             // than before, and the indexes must not mix them up.
             TCustBills refill;
             for (int i = 0; i < 7; ++i)
                 refill.Add()->Assign(Bill("R" + std::to_string(i), i % 2 ? "EURUSD" : "GBPUSD", i % 2, 1.2));
             s.Refill(s.open, refill);
             s.summs.Rebuild();
         },
         {}},
        {"bills deleted and inserted by position",
         [](TSession& s) {
             s.open.Delete(0);
             s.open.Insert(0)->Assign(Bill("I0", "USDJPY", 1, 149.0, 1));
             s.open.Delete(s.open.Count() - 1);
         },
         {}},
        {"a bill changed in place and announced",
         [](TSession& s) {
             // The symbol, unit, price and margin are rewritten in the item itself, and Touch is
             // the only notice the list gets.
             TCustBillItem* b = s.open.GetItem(2);
             b->Symbol = "USDJPY";
             b->dUnit = 0.01;
             b->OpenPrice = 151;
             b->usedMrg = 77.7;
             s.open.Touch();
         },
         {}},
        {"a bill revalued outside a tick",
         [](TSession& s) {
             // Of the symbol that ticks last, so that the totals are taken in between.
             for (int i = 0; i < s.open.Count(); ++i) {
                 TCustBillItem* b = s.open.GetItem(i);
                 if (b->Symbol == "GBPUSD" && b->CustId == "c1") {
                     b->OpenPrice -= 0.05;
                     s.open.Revalue(*b);
                     return;
                 }
             }
             FAIL() << "no GBPUSD bill of the account";
         },
         {}},
        {"pending orders count and are refreshed",
         [](TSession& s) {
             // The account flag is switched on and the pending list is replaced by E2 and E3, so
             // E1 must drop out of every index.
             s.customer.PendingUsesMargin = true;
             TCustBills refill(TBillListKind::Pending);
             refill.Add()->Assign(Bill("E2", "USDJPY", 0, 160, 2));
             refill.Add()->Assign(Bill("E3", "GBPUSD", 1, 1.1, 2, "C1"));
             s.Refill(s.pending, refill);
         },
         {}},
        {"products refilled in another order",
         [](TSession& s) {
             // The products come back as GBPUSD, USDJPY, EURUSD, so a position cached by index
             // would point at the wrong product. The next step's deletion of the last item
             // therefore removes EURUSD.
             TProducts reordered;
             for (int i = s.products.Count() - 1; i >= 0; --i)
                 reordered.Add()->Assign(*s.products.GetItem(i));
             s.Refill(s.products, reordered);
         },
         {}},
        {"a product removed", [](TSession& s) { s.products.Delete(s.products.Count() - 1); },
         [](TSession& s) { EXPECT_EQ(s.products.ProductBySymbol("EURUSD"), nullptr); }},
        {"the summary cleared", [](TSession& s) { s.summs.Clear(); }, {}},
    };
    int step = 0;
    for (const Step& st : steps) {
        SCOPED_TRACE(st.name);
        st.change(live);
        // The fresh session is read after the change and before the ticks, so both sessions start
        // from the same data and only the live one has indexes.
        TSession fresh;
        fresh.CopyFrom(live);
        // Ticks of every symbol, one unknown, with prices that move each step.
        const double move = 0.0001 * (++step);
        // The USDJPY tick is spelled in lower case and XAUUSD matches no product, so both the
        // case-blind lookup and an unknown symbol are exercised.
        for (const TTickRecord& t : {Tick("EURUSD", 1.15 + move, 1.1502 + move), Tick("usdjpy", 150 + move, 150.02),
                                     Tick("GBPUSD", 1.27 - move, 1.2702 - move), Tick("XAUUSD", 2000, 2000.5)}) {
            live.Apply(t);
            fresh.Apply(t);
            // Comparing after every tick, not just at the end, catches totals taken while only
            // some symbols have moved.
            ExpectSameValuation(live, fresh);
        }
        if (st.check)
            st.check(live);
    }
}

// The symbol is changed on the item with no notice to the list. Lookup by the old name must still
// fail, and lookup by the new name, in either case, must succeed.
TEST(TickIndex, ProductRenamedInPlaceIsFoundByItsNewName)
{
    TProducts products;
    AddProduct(products, "EURUSD", 1, 5, 0.0001);
    AddProduct(products, "USDJPY", 2, 3, 0.01);
    ASSERT_EQ(products.ProductBySymbol("eurusd"), products.GetItem(0));
    products.GetItem(0)->Symbol = "GBPUSD";
    EXPECT_EQ(products.ProductBySymbol("EURUSD"), nullptr);
    EXPECT_EQ(products.ProductBySymbol("gbpusd"), products.GetItem(0));
    EXPECT_EQ(products.ProductBySymbol("USDJPY"), products.GetItem(1));
}
