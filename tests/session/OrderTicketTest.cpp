/*
 * Checks TOrderTicket's static helpers against a EURUSD quote of 1.2000/1.2003 with 30-pip stop
 * and limit distances and a 20-pip entry distance. The tests build market, pending and closing
 * orders, refuse prices that are too close or outside the server's band, offer lot lists, and
 * compose result texts in Chinese and English. Each helper gets plain records built here, so the
 * tests stand alone. Only the English test reads the shipped order texts from disk.
 */
#include <fstream>
#include <sstream>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "core/TextUtils.h"
#include "records/Companys.h"
#include "records/CustBills.h"
#include "records/Customers.h"
#include "records/OrderResult.h"
#include "records/Products.h"
#include "records/SysResources.h"
#include "records/TradeRules.h"
#include "session/OrderTicket.h"

namespace {

TProductItem Eurusd()
{
    TProductItem p;
    p.Symbol = "EURUSD";
    p.Digit = 4;
    p.dUnit = 0.0001;
    p.DAmount = 100000;
    p.Bid = 1.2000;
    p.Ask = 1.2003;
    p.Rate = 1;
    p.MRate = 1.2;
    p.StopPips = 30;
    p.LimitPips = 30;
    p.HangPips = 20;
    return p;
}

// One lot is 100000 units, so each one-lot order built from this account carries Amount 100000.
TCustomerItem Account()
{
    TCustomerItem c;
    c.CustId = "demo";
    c.UnitSize = 100000;
    c.Leverage = 100;
    return c;
}

} // namespace

// The distances, then the server's band around the mid price (1.20015, 50 %:
// 0.6001 to 1.8002 on the grid); a refusal by the band names its edge.
TEST(OrderTicket, NewOrderDistancesAndBand)
{
    const TProductItem p = Eurusd();
    const TCustomerItem c = Account();
    struct Case
    {
        const char* name;
        bool pending;
        int side;
        double price, stop, limit;
        const char* stype;
        TOrderTicket::TField result;
        // band is the percentage passed to CheckOrder, with 0 meaning no band. bound and atLeast
        // are checked only on a band refusal; atLeast is true when the price had to be at least
        // the bound, which is the bottom edge.
        int band = 0;
        double bound = 0;
        bool atLeast = false;
    };
    // Worked distances: a buy limit at 1.2033 is exactly 30 pips above the ask 1.2003 and passes,
    // while 1.2010 is 7 pips away and fails. A pending buy at 1.2023 is exactly HangPips (20)
    // above the ask and becomes a stop entry (ES). Any pending buy below the ask is a limit entry
    // (EL).
    const Case cases[] = {
        {"sell stop 20 pips away", false, 0, 0, 1.2020, 0, "MO", TOrderTicket::fStop},
        {"sell stop 40 pips away", false, 0, 0, 1.2040, 0, "MO", TOrderTicket::fNone},
        {"buy limit too close", false, 1, 0, 0, 1.2010, "MO", TOrderTicket::fLimit},
        {"buy limit exactly at the bound", false, 1, 0, 0, 1.2033, "MO", TOrderTicket::fNone},
        {"pending buy above the ask is a stop entry", true, 1, 1.2023, 0, 0, "ES", TOrderTicket::fNone},
        {"pending buy stop entry too close", true, 1, 1.2010, 0, 0, "ES", TOrderTicket::fPrice},
        {"pending buy limit entry below the ask", true, 1, 1.1900, 0, 0, "EL", TOrderTicket::fNone},
        {"pending sell above the bid is a limit entry", true, 0, 1.2100, 0, 0, "EL", TOrderTicket::fNone},
        {"entry price 0", true, 0, 0, 0, 0, "ES", TOrderTicket::fPrice},
        {"pending buy stop inside its distance", true, 1, 1.1900, 1.1880, 0, "EL", TOrderTicket::fStop},
        {"pending sell limit beyond its distance", true, 0, 1.2100, 0, 1.2070, "EL", TOrderTicket::fNone},
        {"sell stop at the band's top edge", false, 0, 0, 1.8002, 0, "MO", TOrderTicket::fNone, 50},
        {"sell stop a step beyond it", false, 0, 0, 1.8003, 0, "MO", TOrderTicket::fStop, 50, 1.8002, false},
        {"buy limit typed as a distance plus the price", false, 1, 0, 0, 2.4003, "MO", TOrderTicket::fLimit, 50, 1.8002,
         false},
        {"buy stop at the bottom edge", false, 1, 0, 0.6001, 0, "MO", TOrderTicket::fNone, 50},
        {"buy stop below it", false, 1, 0, 0.6000, 0, "MO", TOrderTicket::fStop, 50, 0.6001, true},
        {"pending buy limit entry below it", true, 1, 0.5000, 0, 0, "EL", TOrderTicket::fPrice, 50, 0.6001, true},
        {"pending sell limit entry above it", true, 0, 1.9000, 0, 0, "EL", TOrderTicket::fPrice, 50, 1.8002, false},
        {"pending order's stop beyond it", true, 0, 1.5000, 1.9000, 0, "EL", TOrderTicket::fStop, 50, 1.8002, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        TCustBillItem order;
        if (k.pending)
            TOrderTicket::BuildPending(order, p, c, k.side, 1, k.price, k.stop, k.limit);
        else
            TOrderTicket::BuildMarket(order, p, c, k.side, 1, k.stop, k.limit);
        EXPECT_EQ(order.stype, k.stype);
        EXPECT_EQ(order.State, k.pending ? 2 : 1);
        EXPECT_EQ(order.Amount, 100000);
        TPriceCheck why;
        EXPECT_EQ(TOrderTicket::CheckOrder(order, p, k.band, &why), k.result);
        // The refusal must name the edge it crossed, and the same order checked with band 0 must
        // pass, which proves the band alone refused it.
        if (k.band != 0 && k.result != TOrderTicket::fNone) {
            EXPECT_DOUBLE_EQ(why.Bound, k.bound);
            EXPECT_EQ(why.AtLeast, k.atLeast);
            EXPECT_EQ(TOrderTicket::CheckOrder(order, p, 0), TOrderTicket::fNone);
        }
    }
}

// StopPips is lowered to 20 while LimitPips stays 30. For the open buy, a stop at 1.1990 lies
// inside those 20 pips and is refused, while 1.1970 lies outside and passes.
TEST(OrderTicket, ModifyAndPendingBounds)
{
    TProductItem p = Eurusd();
    p.StopPips = 20;
    TCustBillItem position;
    position.itype = 1;
    position.Stop = 1.1900;
    EXPECT_EQ(TOrderTicket::CheckModify(position, p, 0, 1.1990, 0), TOrderTicket::fStop);
    EXPECT_EQ(TOrderTicket::CheckModify(position, p, 0, 1.1970, 0), TOrderTicket::fNone);
    // Zero for both stop and limit sets neither, so there is nothing to measure.
    EXPECT_EQ(TOrderTicket::CheckModify(position, p, 0, 0, 0), TOrderTicket::fNone);
    EXPECT_EQ(TOrderTicket::CheckModify(position, p, 0, 1.1900, 1.2010), TOrderTicket::fLimit);
    // A stop out of the band is refused even when unchanged: the server holds it too.
    position.Stop = 0.5;
    EXPECT_EQ(TOrderTicket::CheckModify(position, p, 50, 0.5, 0), TOrderTicket::fStop);
    EXPECT_EQ(TOrderTicket::CheckModify(position, p, 0, 0.5, 0), TOrderTicket::fNone);

    // A pending order is measured from its entry price 1.2000, not from the quote. Stop 1.1980 and
    // limit 1.2030 sit exactly at 20 and 30 pips and pass, while 1.1990 and 1.2020 each fall 10
    // pips short.
    TCustBillItem order;
    order.itype = 1;
    order.stype = "EL";
    order.OpenPrice = 1.2000;
    EXPECT_EQ(TOrderTicket::CheckPending(order, p, 0, 1.1990, 0), TOrderTicket::fStop);
    EXPECT_EQ(TOrderTicket::CheckPending(order, p, 0, 1.1980, 1.2030), TOrderTicket::fNone);
    EXPECT_EQ(TOrderTicket::CheckPending(order, p, 0, 0, 1.2020), TOrderTicket::fLimit);
}

TEST(OrderTicket, QuantityListsAndClose)
{
    TCompanyItem company;
    TCustomerItem c = Account();
    const TStringList standard = TOrderTicket::QuantityList(company, c);
    ASSERT_EQ(standard.size(), 22u);
    EXPECT_EQ(standard.front(), "1.0");
    EXPECT_EQ(standard.back(), "100");
    EXPECT_TRUE(TOrderTicket::QuantityListed(standard, 15));
    EXPECT_FALSE(TOrderTicket::QuantityListed(standard, 11));
    // For closing 3 lots, the list starts with 3.0 and keeps only 2 of the company's 2;5;10,
    // because 5 and 10 exceed the 3 that are open.
    company.QtyList = "2;5;10";
    const TStringList close = TOrderTicket::QuantityList(company, c, 3);
    ASSERT_EQ(close.size(), 2u);
    EXPECT_EQ(close[0], "3.0");
    EXPECT_EQ(close[1], "2.0");

    TCustBillItem position;
    position.BillId = "B1";
    position.itype = 1;
    position.Qty = 3;
    position.UnitSize = 100000;
    position.Amount = 300000;
    TCustBillItem order;
    // Closing two of the three lots of buy B1 gives an unnumbered opposite order (sell, CT) that
    // refers to B1, with Amount 2 × 100000.
    TOrderTicket::BuildClose(order, position, c, 2);
    EXPECT_EQ(order.stype, "CT");
    EXPECT_EQ(order.itype, 0);
    EXPECT_EQ(order.RefBillId, "B1");
    EXPECT_TRUE(order.BillId.empty());
    EXPECT_EQ(order.Qty, 2);
    EXPECT_EQ(order.Amount, 200000);
}

namespace {

// A filled market buy of 2 lots of EURUSD (4 digits) named productName (GBK).
struct TFilledBuy
{
    // Amount 200000 over DAmount 100000 appears in the texts as 2.00 lots, and the result is a
    // completed fill numbered MA1.
    explicit TFilledBuy(const std::string& productName)
    {
        TProductItem* p = products.Add();
        p->Symbol = "EURUSD";
        p->sName = productName;
        p->DAmount = 100000;
        p->Digit = 4;
        order.Symbol = "EURUSD";
        order.itype = 1;
        order.stype = "MO";
        order.Amount = 200000;
        r.SetBillId("MA1");
        r.Status = TOrderResult::kStatusDone;
    }
    TProducts products;
    TCustBillItem order;
    TOrderResult r;
};

} // namespace

// The name is stored in GBK, as the helpers output it, and the texts are converted back to UTF-8
// only to compare them.
TEST(OrderTicket, ResultTexts)
{
    TSYSResources res;
    TFilledBuy f(Utf8ToGbk("欧元/美元"));
    TProducts& products = f.products;
    TCustBillItem& order = f.order;
    TOrderResult& r = f.r;
    // The price in the product's digits: float noise goes, a trailing zero stays.
    for (const auto& [price, shown] : {std::pair{1.0853000000000002, "1.0853"}, std::pair{0.659, "0.6590"}}) {
        r.Price = price;
        EXPECT_EQ(GbkToUtf8(TOrderTicket::OrderDoneText(res, products, order, r)),
                  std::string("市价订单 #MA1 \n买入 2.00 欧元/美元 \n于价位: ") + shown + " 成功");
    }
    // Status 5002 is a refusal whose Code picks the message: 30008 has its own margin text, and an
    // unlisted code such as 31234 falls back to the unknown-error text.
    r.Status = 5002;
    r.Code = 30008;
    EXPECT_EQ(GbkToUtf8(TOrderTicket::RefusalText(res, r)), "交易保证金不足，交易失败.");
    r.Code = 31234;
    EXPECT_EQ(GbkToUtf8(TOrderTicket::RefusalText(res, r)), "交易发生未知错误.");
}

namespace {

// The English column of the shipped order texts, put into the table as a language file would.
void LoadEnglishOrderTexts(TSYSResources& res)
{
    // A usable line holds class id, key, Simplified Chinese and English, separated by tabs. Blank
    // lines, lines starting with '#' and lines with fewer than four fields are skipped.
    std::ifstream in(ORVO_LANG_DIR "/orders.tsv");
    ASSERT_TRUE(in) << ORVO_LANG_DIR "/orders.tsv";
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string classId, key, simplified, english;
        if (line.empty() || line[0] == '#' || !std::getline(fields, classId, '\t') ||
            !std::getline(fields, key, '\t') || !std::getline(fields, simplified, '\t') ||
            !std::getline(fields, english))
            continue;
        // The file spells a line break as backslash followed by n, and each is replaced by a real
        // newline. The search resumes one past the replacement, so the new character is never
        // examined.
        for (std::size_t at = english.find("\\n"); at != std::string::npos; at = english.find("\\n", at + 1))
            english.replace(at, 2, "\n");
        res.AddText(classId, key, true, english);
    }
}

} // namespace

// Each language orders the parts of a composed text its own way: every part must
// land in its place, once, and a part's own text (a product named "%2") stays as it is.
TEST(OrderTicket, ResultTextsInEnglish)
{
    TSYSResources res;
    LoadEnglishOrderTexts(res);
    // The side words, the pending label SellEL (side plus order type) and margin code 30008 are
    // added under an empty class id.
    for (const auto& [key, text] : {std::pair{"Buy", "Buy"}, std::pair{"Sell", "Sell"},
                                    std::pair{"SellEL", "Sell Limit"}, std::pair{"30008", "Not enough margin."}})
        res.AddText("", key, true, text);
    TFilledBuy f("Euro %2");
    TProducts& products = f.products;
    TCustBillItem& order = f.order;
    TOrderResult& r = f.r;
    r.Price = 1.0853;
    EXPECT_EQ(TOrderTicket::OrderDoneText(res, products, order, r),
              "Market order #MA1 \nBuy 2.00 Euro %2 \nat price 1.0853: done");
    // The same fill read as a pending sell limit: 50000 shows as 0.50 lots and the label comes
    // from key SellEL.
    TCustBillItem pending = order;
    pending.itype = 0;
    pending.stype = "EL";
    pending.Amount = 50000;
    EXPECT_EQ(TOrderTicket::OrderDoneText(res, products, pending, r),
              "Pending order #MA1 \nSell Limit 0.50 Euro %2 \nat price 1.0853: done");
    // The close text shows the position's open price 1.08 padded to 1.0800, then the closed 1.00
    // lots at the result's price.
    TCustBillItem position = order;
    position.BillId = "B7";
    position.OpenPrice = 1.08;
    TCustBillItem close = order;
    close.stype = "CT";
    close.RefBillId = "B7";
    close.Amount = 100000;
    EXPECT_EQ(TOrderTicket::CloseDoneText(res, products, position, close, r),
              "Market order #MA1 \nBuy 2.00 Euro %2 at price 1.0800: done\nClosed 1.00 at price 1.0853");

    // A late close result names the position it closes (RefBillId B7) and the symbol rather than
    // the display name.
    EXPECT_EQ(TOrderTicket::LateResultText(res, products, close, true, &r),
              "Close #B7 Buy EURUSD 1.00 lots: filled #MA1, price 1.0853");
    // Without a result, only the first 45 characters, up to the words about the trading link, are
    // compared.
    EXPECT_EQ(TOrderTicket::LateResultText(res, products, order, false, nullptr).substr(0, 45),
              "Order Buy EURUSD 2.00 lots: the trading link ");
    r.Status = 5002;
    r.Code = 30008;
    EXPECT_EQ(TOrderTicket::LateResultText(res, products, pending, false, &r),
              "Order Sell EURUSD 0.50 lots: failed, Not enough margin.");
}
