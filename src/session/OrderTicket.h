#pragma once

#include <string>

#include "core/ToolsUtils.h"

class TCompanyItem;
class TCustBillItem;
class TCustomerItem;
class TProductItem;
class TProducts;
class TSYSResources;
struct TOrderResult;
struct TPriceCheck;

// The rules of the order, close and modify dialogs without the dialogs: the
// quantity lists, building the order records, the distance checks and the
// result texts. The dialogs and the command-line client share them.
class TOrderTicket
{
public:
    // The field a check rejects.
    enum TField
    {
        fNone,
        fStop,
        fLimit,
        fPrice,
    };

    // The company's quantity list, or the standard one, in lots; limitQty > 0 keeps
    // the entries up to that open quantity (a close).
    static TStringList QuantityList(const TCompanyItem& company, const TCustomerItem& customer, int limitQty = 0);
    static bool QuantityListed(const TStringList& list, double lots);

    // side 0 sell, 1 buy; stop and limit are prices, 0 for none.
    static void BuildMarket(TCustBillItem& order, const TProductItem& p, const TCustomerItem& c, int side, double lots,
                            double stop, double limit);
    static void BuildPending(TCustBillItem& order, const TProductItem& p, const TCustomerItem& c, int side, double lots,
                             double price, double stop, double limit);
    // A close order of lots for an open position.
    static void BuildClose(TCustBillItem& close, const TCustBillItem& position, const TCustomerItem& c, double lots);

    // The checks (TradeRules) of each dialog, field by field: the server's price
    // band of bandPct percent (0 for none), then the distances. The first failing
    // check names its field and, with failed, the bound it missed.
    // New market or pending order against the product's current prices.
    static TField CheckOrder(const TCustBillItem& order, const TProductItem& p, int bandPct,
                             TPriceCheck* failed = nullptr);
    // New stop and limit of an open position; an unchanged value keeps its distance.
    static TField CheckModify(const TCustBillItem& position, const TProductItem& p, int bandPct, double stop,
                              double limit, TPriceCheck* failed = nullptr);
    // New stop and limit of a pending order against the bounds around its price.
    static TField CheckPending(const TCustBillItem& order, const TProductItem& p, int bandPct, double stop,
                               double limit, TPriceCheck* failed = nullptr);

    // Texts in the table's encoding (GBK).
    static std::string RefusalText(TSYSResources& res, const TOrderResult& r);
    static std::string OrderDoneText(TSYSResources& res, const TProducts& products, const TCustBillItem& order,
                                     const TOrderResult& r);
    static std::string CloseDoneText(TSYSResources& res, const TProducts& products, const TCustBillItem& position,
                                     const TCustBillItem& close, const TOrderResult& r);
    // One line naming a bill: "#id side symbol lots", as confirmations and notices list it.
    static std::string BillLine(TSYSResources& res, const TProducts& products, const TCustBillItem& bill);
    // The outcome of an order whose dialog had closed (done, refused, or lost with the link).
    static std::string LateResultText(TSYSResources& res, const TProducts& products, const TCustBillItem& order,
                                      bool close, const TOrderResult* result);
    // The shortest decimal text of a price.
    static std::string PriceText(double x);
    // A price of the product in its digits (the shortest text for an unknown product).
    static std::string PriceText(const TProducts& products, const std::string& symbol, double x);
};
