/*
 * Builds the order records of market, pending and close orders, judges their prices against the
 * TradeRules bounds, and turns results into GBK texts from the resource table. A Build call fills
 * a TCustBillItem, and the Check calls then judge it. CheckOrder sends a market order to the
 * market stop and limit bounds, and a pending order to its entry check and then CheckPending. Each
 * field goes through Passes, where the price band comes before the distance bound, and the first
 * field that fails returns at once, its check copied out by Failed. The text functions take a
 * pattern from TSYSResources, with a GBK default, and fill its %1..%9 through Fill, with prices in
 * the product's digits and amounts in lots.
 */
#include "session/OrderTicket.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>

#include "core/TextUtils.h"
#include "records/Companys.h"
#include "records/CustBills.h"
#include "records/Customers.h"
#include "records/OrderResult.h"
#include "records/Products.h"
#include "records/SysResources.h"
#include "records/TradeRules.h"

namespace {

// The quantities offered when the company has no list of its own; QuantityList hands them to
// FillLotList with the customer's lot factor and the limit.
const std::vector<int> kStandardLots = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 15, 20, 25, 30, 35, 40, 50, 60, 70, 80, 90, 100};

// Hands back field unchanged and stores the deciding check only when the caller passed somewhere
// to put it, so each check can fail in one return statement.
TOrderTicket::TField Failed(TOrderTicket::TField field, const TPriceCheck& check, TPriceCheck* failed)
{
    if (failed != nullptr)
        *failed = check;
    return field;
}

// A field passes the price band, then its distance check. The band first, as
// the server checks: a price far off (below zero, say) is named by the band's
// edge, which says more than the distance bound on the other side of the market.
bool Passes(TPriceCheck& c, const TPriceCheck& distance, const TProductItem& p, int bandPct, double price)
{
    // A failing band result is kept; only a passing band is replaced by the distance result, so c
    // always holds the check that decided and the caller can report it.
    c = TradeRules::PriceBand(p, bandPct, price);
    if (c.Ok)
        c = distance;
    return c.Ok;
}

std::string Gbk(const char* utf8)
{
    return Utf8ToGbk(utf8);
}

std::string Lots(const TProducts& products, const std::string& symbol, int amount)
{
    return FormatAmount(2, true, "", products.LotsOfAmount(symbol, amount));
}

// A table text (GBK) with %1..%9 replaced by args in one pass, so that a language
// may order the parts its own way and an argument's own "%2" stays as it is.
std::string Fill(const std::string& pattern, std::initializer_list<std::string> args)
{
    // Arguments are appended and never scanned again. For example, "%2 %1" with {"a", "b"} gives
    // "b a". "%3" with two arguments, "%0" and a trailing "%" are copied as they stand.
    std::string out;
    out.reserve(pattern.size() + 32);
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        const char c = pattern[i];
        if (c == '%' && i + 1 < pattern.size() && pattern[i + 1] >= '1' && pattern[i + 1] <= '9') {
            const auto n = static_cast<std::size_t>(pattern[i + 1] - '1');
            if (n < args.size()) {
                out += *(args.begin() + n);
                ++i;
                continue;
            }
        }
        out += c;
    }
    return out;
}

} // namespace

TStringList TOrderTicket::QuantityList(const TCompanyItem& company, const TCustomerItem& customer, int limitQty)
{
    TStringList list;
    // A non-empty company list, separated by ";", takes the place of kStandardLots.
    if (!company.QtyList.empty())
        SplitLotList(company.QtyList, ";", list, customer.LotFactor(), limitQty);
    else
        FillLotList(kStandardLots, list, customer.LotFactor(), limitQty);
    return list;
}

// Entries are read with strtod, and those that do not start with a number are skipped. Values are
// compared with SamePrice rather than ==, so a typed 0.1 matches a computed 0.1.
bool TOrderTicket::QuantityListed(const TStringList& list, double lots)
{
    for (const std::string& entry : list) {
        char* end = nullptr;
        const double v = std::strtod(entry.c_str(), &end);
        if (end != entry.c_str() && SamePrice(v, lots))
            return true;
    }
    return false;
}

void TOrderTicket::BuildMarket(TCustBillItem& order, const TProductItem& p, const TCustomerItem& c, int side,
                               double lots, double stop, double limit)
{
    order.Symbol = p.Symbol;
    order.CustId = c.CustId;
    order.itype = side;
    // "MO" marks a market order; CheckOrder and OrderDoneText branch on this type.
    order.stype = "MO";
    c.NewOrderFigures(order, p, lots);
    order.OpenPrice = TradeRules::OpenPrice(p, side == 1);
    order.ClosePrice = TradeRules::ClosePrice(p, side == 1);
    order.Price = order.OpenPrice;
    order.Stop = stop;
    order.Limit = limit;
    // State 1 for a market order; a pending order gets 2.
    order.State = 1;
}

void TOrderTicket::BuildPending(TCustBillItem& order, const TProductItem& p, const TCustomerItem& c, int side,
                                double lots, double price, double stop, double limit)
{
    order.Symbol = p.Symbol;
    order.CustId = c.CustId;
    order.itype = side;
    order.OpenPrice = price;
    // Price is the current price of the order's side. The type depends on where the entry sits
    // against it. Buy at 1.0900 with the market at 1.0850 gives "ES" (above) and a buy below gives
    // "EL". A sell is the other way round, so 1.0900 above gives "EL". An equal price gives "EL"
    // for a buy and "ES" for a sell.
    const bool sell = side == 0;
    order.Price = TradeRules::OpenPrice(p, !sell);
    if (sell)
        order.stype = order.OpenPrice > order.Price ? "EL" : "ES";
    else
        order.stype = order.OpenPrice > order.Price ? "ES" : "EL";
    c.NewOrderFigures(order, p, lots);
    order.Stop = stop;
    order.Limit = limit;
    order.State = 2;
}

void TOrderTicket::BuildClose(TCustBillItem& close, const TCustBillItem& position, const TCustomerItem& c, double lots)
{
    // The position is copied, then its id and bill id are cleared, so the close goes out as a new
    // record that points back through RefBillId.
    close = position;
    close.FId = 0;
    close.BillId.clear();
    close.stype = "CT";
    close.itype = position.itype == 1 ? 0 : 1;
    const double factor = c.LotFactor();
    // Lots become a quantity through the customer's lot factor, rounded half to even: 2.5 lots
    // with factor 0.5 gives 5. A factor of zero gives 0 rather than a division by zero.
    close.Qty = factor != 0 ? static_cast<int32_t>(RoundHalfEven(lots / factor)) : 0;
    close.CloseQty = 0;
    // Amount follows from the new Qty and the UnitSize taken over from the position.
    close.Amount = close.Qty * close.UnitSize;
    close.CloseAmount = 0;
    close.RefBillId = position.BillId;
}

TOrderTicket::TField TOrderTicket::CheckOrder(const TCustBillItem& order, const TProductItem& p, int bandPct,
                                              TPriceCheck* failed)
{
    const bool buy = order.itype == 1;
    TPriceCheck c;
    // A market order has no entry price of its own to check, only its stop and limit.
    if (order.stype == "MO") {
        if (!Passes(c, TradeRules::MarketStopLimit(p, buy, true, order.Stop), p, bandPct, order.Stop))
            return Failed(fStop, c, failed);
        if (!Passes(c, TradeRules::MarketStopLimit(p, buy, false, order.Limit), p, bandPct, order.Limit))
            return Failed(fLimit, c, failed);
        return fNone;
    }
    // A pending entry is checked first; the third argument is true for every type but "EL". Its
    // stop and limit are then judged around OpenPrice with the order's own values.
    if (!Passes(c, TradeRules::PendingEntry(p, buy, order.stype != "EL", order.OpenPrice), p, bandPct, order.OpenPrice))
        return Failed(fPrice, c, failed);
    return CheckPending(order, p, bandPct, order.Stop, order.Limit, failed);
}

TOrderTicket::TField TOrderTicket::CheckModify(const TCustBillItem& position, const TProductItem& p, int bandPct,
                                               double stop, double limit, TPriceCheck* failed)
{
    const bool buy = position.itype == 1;
    TPriceCheck c;
    // An unchanged value stands: the market may have come closer since it was set.
    if (!Passes(c, stop != position.Stop ? TradeRules::PositionStopLimit(p, buy, true, stop) : TPriceCheck{}, p,
                bandPct, stop))
        return Failed(fStop, c, failed);
    // Stop is judged before limit, so a failing stop hides a failing limit.
    if (!Passes(c, limit != position.Limit ? TradeRules::PositionStopLimit(p, buy, false, limit) : TPriceCheck{}, p,
                bandPct, limit))
        return Failed(fLimit, c, failed);
    return fNone;
}

// Stop and limit come apart from the order, so new values can be tested against the order's
// current OpenPrice before they are stored.
TOrderTicket::TField TOrderTicket::CheckPending(const TCustBillItem& order, const TProductItem& p, int bandPct,
                                                double stop, double limit, TPriceCheck* failed)
{
    const bool buy = order.itype == 1;
    TPriceCheck c;
    if (!Passes(c, TradeRules::PendingStopLimit(p, buy, true, order.OpenPrice, stop), p, bandPct, stop))
        return Failed(fStop, c, failed);
    if (!Passes(c, TradeRules::PendingStopLimit(p, buy, false, order.OpenPrice, limit), p, bandPct, limit))
        return Failed(fLimit, c, failed);
    return fNone;
}

std::string TOrderTicket::PriceText(double x)
{
    // Fifteen significant digits, as prices were always printed: the float noise
    // of a computed price (1.0853000000000002) is not part of the price.
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.15g", x);
    return buf;
}

std::string TOrderTicket::PriceText(const TProducts& products, const std::string& symbol, double x)
{
    // Prices show every digit of their product, as the grids and the dialogs show them.
    const TProductItem* p = products.ProductBySymbol(symbol);
    // A symbol the product list does not know falls back to the shortest text.
    return p ? FormatPrice(p->Digit, false, "", x) : PriceText(x);
}

std::string TOrderTicket::RefusalText(TSYSResources& res, const TOrderResult& r)
{
    // The result code is the key in the unnamed section; a code without an entry gets the generic
    // default.
    return res.GetText("", std::to_string(r.Code), Gbk("交易发生未知错误."));
}

std::string TOrderTicket::OrderDoneText(TSYSResources& res, const TProducts& products, const TCustBillItem& order,
                                        const TOrderResult& r)
{
    const bool sell = order.itype == 0;
    // The side key is "Sell"/"Buy" for "MO", "SellEL"/"BuyEL" for "EL", and "SellES"/"BuyES" for
    // any other type.
    std::string sideKey;
    if (order.stype == "MO")
        sideKey = sell ? "Sell" : "Buy";
    else if (order.stype == "EL")
        sideKey = sell ? "SellEL" : "BuyEL";
    else
        sideKey = sell ? "SellES" : "BuyES";
    const std::string kind = order.stype == "MO" ? res.GetText("TOrderTicket", "MarketOrder", Gbk("市价订单"))
                                                 : res.GetText("TOrderTicket", "PendingOrder", Gbk("委托订单"));
    // %1 is the order kind and %2 the result's bill id. %3 is the side, %4 the lots of the order's
    // Amount and %5 the product name. %6 is the price the result reports.
    return Fill(res.GetText("TOrderTicket", "OrderDone", Gbk("%1 #%2 \n%3 %4 %5 \n于价位: %6 成功")),
                {kind, std::string(r.BillIdView()), res.GetText("", sideKey, ""),
                 Lots(products, order.Symbol, order.Amount), products.GetProductName(order.Symbol),
                 PriceText(products, order.Symbol, r.Price)});
}

std::string TOrderTicket::CloseDoneText(TSYSResources& res, const TProducts& products, const TCustBillItem& position,
                                        const TCustBillItem& close, const TOrderResult& r)
{
    // The position's side, full amount and open price fill %3 to %6; %7 is the closed amount taken
    // from the close order, and %8 the result's price.
    return Fill(res.GetText("TOrderTicket", "CloseDone", Gbk("%1 #%2 \n%3 %4 %5 于价位: %6 成功\n平仓 %7 于价位 %8")),
                {res.GetText("TOrderTicket", "MarketOrder", Gbk("市价订单")), std::string(r.BillIdView()),
                 res.GetText("", position.itype == 0 ? "Sell" : "Buy", ""),
                 Lots(products, position.Symbol, position.Amount), products.GetProductName(position.Symbol),
                 PriceText(products, position.Symbol, position.OpenPrice),
                 Lots(products, position.Symbol, close.Amount), PriceText(products, position.Symbol, r.Price)});
}

std::string TOrderTicket::BillLine(TSYSResources& res, const TProducts& products, const TCustBillItem& bill)
{
    // The amount still open. A bill with nothing left open (amount <= 0) shows its whole Amount
    // instead.
    const int amount = bill.Amount - bill.CloseAmount;
    // A bill without an id, such as an order not yet accepted, gets no "#id " prefix.
    return (bill.BillId.empty() ? std::string() : "#" + bill.BillId + " ") +
           Fill(res.GetText("TOrderTicket", "BillLine", Gbk("%1 %2 %3手")),
                {res.GetText("", bill.itype == 0 ? "Sell" : "Buy", Gbk(bill.itype == 0 ? "卖出" : "买入")), bill.Symbol,
                 Lots(products, bill.Symbol, amount > 0 ? amount : bill.Amount)});
}

std::string TOrderTicket::LateResultText(TSYSResources& res, const TProducts& products, const TCustBillItem& order,
                                         bool close, const TOrderResult* result)
{
    // The order sent names no number yet; a close names the position it closes.
    TCustBillItem named = order;
    if (close && !order.RefBillId.empty())
        named.BillId = order.RefBillId;
    const std::string line = BillLine(res, products, named);
    const std::string what = close ? Fill(res.GetText("TOrderTicket", "LateClose", Gbk("平仓 %1")), {line})
                                   : Fill(res.GetText("TOrderTicket", "LateOrder", Gbk("订单 %1")), {line});
    // No result means the link went down before an answer came.
    if (result == nullptr)
        return Fill(res.GetText("TOrderTicket", "LateLost",
                                Gbk("%1: 交易连接已断开, 结果未知。订单可能已经成交, 请查看持仓和挂单列表。")),
                    {what});
    // A result that is not Done is a refusal, worded by its code through RefusalText.
    if (!result->Done())
        return Fill(res.GetText("TOrderTicket", "LateRefused", Gbk("%1: 失败, %2")), {what, RefusalText(res, *result)});
    return Fill(res.GetText("TOrderTicket", "LateDone", Gbk("%1: 已成交 #%2, 价格 %3")),
                {what, std::string(result->BillIdView()), PriceText(products, order.Symbol, result->Price)});
}
