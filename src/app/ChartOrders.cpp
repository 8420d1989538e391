/*
 * Serves the chart's order lines from the session. ChartOrders copies a symbol's open and pending
 * bills into reusable entries. MoveOrderLine turns a dragged line into a modify request after the
 * dialogs' checks and a confirmation, and the menu builders add the main window's commands.
 * One-click orders are checked, submitted through the order desk and kept in m_waiting by ticket.
 * The desk's finished and lost signals then resolve each one by calling its stored callback once
 * with a text.
 */
#include "app/ChartOrders.h"

#include <mutex>

#include <QMenu>
#include <QPointer>

#include "core/ClientConfig.h"
#include "core/TextUtils.h"
#include "records/CustBills.h"
#include "records/Customers.h"
#include "records/OrderResult.h"
#include "records/Products.h"
#include "records/SysResources.h"
#include "session/AppDM.h"
#include "session/OrderDesk.h"
#include "session/OrderTicket.h"
#include "terminal/OrderDialogTools.h"
#include "terminal/TextBridge.h"
#include "terminal/UiTools.h"

namespace {

// Writes the symbol's bills into orders from index n onward and advances n, all under the list's
// lock. Lots come from the amount not yet closed: Amount 10 with CloseAmount 4 gives the lots of
// 6, while a fully closed 10 falls back to the lots of 10.
void AddBills(TCustBills& bills, const TProducts& products, const std::string& symbol, bool pending,
              std::vector<TChartOrder>& orders, std::size_t& n)
{
    const std::lock_guard<std::recursive_mutex> lock(bills.Mutex());
    for (int i = 0; i < bills.Count(); ++i) {
        const TCustBillItem& b = *bills.GetItem(i);
        if (b.Symbol != symbol)
            continue;
        // Entries are overwritten in place: their strings keep their storage from paint to paint.
        if (n == orders.size())
            orders.emplace_back();
        TChartOrder& o = orders[n++];
        o.BillId.assign(b.BillId);
        o.Pending = pending;
        // Side 1 is used only for itype 1; every other itype is drawn as side 0.
        o.Side = b.itype == 1 ? 1 : 0;
        const int amount = b.Amount - b.CloseAmount;
        o.Lots = products.LotsOfAmount(symbol, amount > 0 ? amount : b.Amount);
        o.Price = b.OpenPrice;
        o.Stop = b.Stop;
        o.Limit = b.Limit;
        // Pending orders carry no floating result, so their profit is 0.
        o.Profit = pending ? 0 : b.MTMpl;
    }
}

// Gives the caption of the field a moved line changes, for the confirmation question.
QString FieldName(TSYSResources& res, TOrderLineKind kind)
{
    if (kind == TOrderLineKind::olStop)
        return ResText(&res, "TChartOrders", "FieldStop", "止损");
    if (kind == TOrderLineKind::olLimit)
        return ResText(&res, "TChartOrders", "FieldLimit", "止盈");
    return ResText(&res, "TChartOrders", "FieldPrice", "价格");
}

} // namespace

TChartOrders::TChartOrders(TAppDM& dm)
    : m_dm(dm)
{
    TOrderDesk& desk = dm.OrderDesk();
    // m_context is the receiver, so both connections end with this object's member. Tickets that
    // are not in m_waiting belong to other orders and are ignored here.
    QObject::connect(&desk, &TOrderDesk::OrderFinished, &m_context, [this](int ticket, const TOrderResult& r) {
        for (const TWaiting& w : m_waiting) {
            if (w.Ticket != ticket)
                continue;
            // A done result is described with the market order kept when it was sent; any other
            // result gets the refusal text.
            const QString text =
                GbkQ(r.Done() ? TOrderTicket::OrderDoneText(m_dm.Resources(), m_dm.Products(), w.Order, r)
                              : TOrderTicket::RefusalText(m_dm.Resources(), r));
            Finished(ticket, &text);
            return;
        }
    });
    QObject::connect(&desk, &TOrderDesk::OrderLost, &m_context, [this](int ticket) {
        const QString text = OrderLostText(&m_dm.Resources());
        Finished(ticket, &text);
    });
}

// The callback is moved out and its entry erased before it runs. A callback that sends another
// one-click order, and so grows m_waiting, therefore cannot invalidate the iterator. An unknown
// ticket does nothing, which the lost handler relies on because it passes every ticket.
void TChartOrders::Finished(int ticket, const QString* text)
{
    for (auto it = m_waiting.begin(); it != m_waiting.end(); ++it) {
        if (it->Ticket != ticket)
            continue;
        const TDone done = std::move(it->Done);
        m_waiting.erase(it);
        done(*text);
        return;
    }
}

QStringList TChartOrders::QuantityList()
{
    QStringList list;
    for (const std::string& s : TOrderTicket::QuantityList(m_dm.Company(), m_dm.Customer()))
        list.append(QString::fromStdString(s));
    return list;
}

bool TChartOrders::AcceptOneClickRisk(QWidget* owner)
{
    // Once per account: the acceptance is kept with the account's other confirmations.
    const std::string& account = m_dm.Customer().CustId;
    // When ConfirmWanted is false the risk was accepted earlier, so no question is asked. A
    // declined question returns false and is asked again next time.
    if (!TClientConfig::ConfirmWanted(account, "OneClickRisk"))
        return true;
    if (!AskYesNo(owner, QGbk(ResText(&m_dm.Resources(), "TChartOrders", "OneClickRisk",
                                      "一键交易: 点击卖出或买入即按所选数量以市价成交, 不再确认。\n"
                                      "误点同样会成交, 由此造成的损失由您自行承担。\n\n"
                                      "您了解并接受这一风险吗?"))))
        return false;
    TClientConfig::SetConfirmWanted(account, "OneClickRisk", false);
    return true;
}

// Each refusal calls done at once with its text and returns false. After a true result, done runs
// later and once, from the desk's finished or lost signal.
bool TChartOrders::OneClickOrder(const std::string& symbol, int side, double lots, TDone done)
{
    // The panel is off while prices stand still; a click that raced the link's fall sends nothing either.
    if (m_dm.LinkState() != TAppDM::TLinkState::Online) {
        done(GbkQ(m_dm.OrderDesk().LinkDownText()));
        return false;
    }
    TProductItem* found = nullptr;
    if (!m_dm.Products().FindProduct(symbol, found)) {
        done(ResText(&m_dm.Resources(), "TChartOrders", "NoSuchSymbol", "无此商品"));
        return false;
    }
    const TProductItem quote = *found;
    // The order dialog's order, rules and texts: only the dialog itself is left out.
    if (!TOrderTicket::QuantityListed(TOrderTicket::QuantityList(m_dm.Company(), m_dm.Customer()), lots)) {
        done(ResText(&m_dm.Resources(), "TChartOrders", "InvalidQuantity", "数量无效"));
        return false;
    }
    TCustBillItem order;
    TOrderTicket::BuildMarket(order, quote, m_dm.Customer(), side, lots, 0, 0);
    TPriceCheck why;
    const TOrderTicket::TField failed = TOrderTicket::CheckOrder(order, quote, m_dm.PriceBandPct, &why);
    if (failed != TOrderTicket::fNone) {
        done(BoundText(failed, why, quote.Digit, &m_dm.Resources()));
        return false;
    }
    std::string error;
    // A ticket of 0 means the desk did not send the order; error then holds its reason.
    const int ticket = m_dm.OrderDesk().Submit(order, error);
    if (ticket == 0) {
        done(GbkQ(error));
        return false;
    }
    // Kept until the desk reports this ticket; the order kept here is used for the done text.
    m_waiting.push_back({ticket, order, std::move(done)});
    return true;
}

// Open bills come before pending ones. resize drops entries left over from a paint that had more
// lines and keeps the storage of the rest.
void TChartOrders::ChartOrders(const std::string& symbol, std::vector<TChartOrder>& orders)
{
    std::size_t n = 0;
    AddBills(m_dm.OpenBills(), m_dm.Products(), symbol, false, orders, n);
    AddBills(m_dm.PendingBills(), m_dm.Products(), symbol, true, orders, n);
    orders.resize(n);
}

bool TChartOrders::MoveOrderLine(const TChartOrder& order, TOrderLineKind kind, double price, QWidget* owner)
{
    // The line's Pending flag picks the list. The bill is copied under the lock, and the lock is
    // released before any dialog runs.
    TCustBills& bills = order.Pending ? m_dm.PendingBills() : m_dm.OpenBills();
    TCustBillItem bill;
    {
        const std::lock_guard<std::recursive_mutex> lock(bills.Mutex());
        TCustBillItem* b = nullptr;
        if (!bills.FindBill(order.BillId, b))
            return false; // gone meanwhile: its line goes with the next paint
        bill = *b;
    }
    TProductItem* found = nullptr;
    if (!m_dm.Products().FindProduct(bill.Symbol, found))
        return false;
    const TProductItem quote = *found;
    // The price is rounded to the product's digits before the checks and the question, so both use
    // the value that will be sent.
    price = RoundTo(price, quote.Digit);
    TCustBillItem change = bill;
    // The line kind picks the field: stop, limit, or the open price for any other kind.
    double* field = kind == TOrderLineKind::olStop    ? &change.Stop
                    : kind == TOrderLineKind::olLimit ? &change.Limit
                                                      : &change.OpenPrice;
    const double before = *field;
    *field = price;

    // The checks of the dialog that would make the same change, with its texts.
    const int band = m_dm.PriceBandPct;
    TPriceCheck why;
    // An open position is checked as a stop/limit modify. On a pending order, the price line
    // checks the whole change as a new order, and the stop or limit line is checked as a pending
    // modify.
    const TOrderTicket::TField failed =
        !order.Pending ? TOrderTicket::CheckModify(bill, quote, band, change.Stop, change.Limit, &why)
        : kind == TOrderLineKind::olPending
            ? TOrderTicket::CheckOrder(change, quote, band, &why)
            : TOrderTicket::CheckPending(bill, quote, band, change.Stop, change.Limit, &why);
    // The question and the desk's wait both run the event loop; guard turns null if the owner is
    // destroyed meanwhile.
    QPointer<QWidget> guard(owner);
    if (failed != TOrderTicket::fNone) {
        ShowInfo(owner, Utf8ToGbk(BoundText(failed, why, quote.Digit, &m_dm.Resources()).toStdString()));
        return false;
    }
    const TProducts& products = m_dm.Products();
    TSYSResources& res = m_dm.Resources();
    const QString ask = order.Pending ? ResText(&res, "TChartOrders", "ModifyPendingQuestion", "修改委托订单吗?")
                                      : ResText(&res, "TChartOrders", "ModifyQuestion", "修改订单吗?");
    // The question names the bill, then the field with its value before and after the move.
    const std::string question = QGbk(ask) + "\n" + TOrderTicket::BillLine(res, products, bill) + "\n" +
                                 QGbk(FieldName(res, kind)) + " " +
                                 TOrderTicket::PriceText(products, bill.Symbol, before) + " -> " +
                                 TOrderTicket::PriceText(products, bill.Symbol, price);
    if (!AskYesNo(owner, question))
        return false;
    std::string error;
    // The wait runs the event loop: pushes and ticks keep arriving meanwhile.
    if (m_dm.OrderDesk().Modify(change, error))
        return true;
    ShowInfo(guard, error);
    return false;
}

// Each action copies the command and the bill id, so it does not depend on the order entry, which
// the next paint overwrites. The menu is the context, so the connections end when the menu does.
void TChartOrders::FillOrderLineMenu(const TChartOrder& order, QMenu& menu)
{
    const std::string billId = order.BillId;
    for (const TCommand& c : order.Pending ? PendingCommands : PositionCommands) {
        const auto run = c.Run;
        QObject::connect(menu.addAction(c.Caption), &QAction::triggered, &menu, [run, billId] { run(billId); });
    }
}

void TChartOrders::FillPriceAxisMenu(const std::string& symbol, double price, const QString& priceText, QMenu& menu)
{
    // Without a command, nothing is added to the axis menu.
    if (!PriceAxisRun)
        return;
    const auto run = PriceAxisRun;
    QAction* a = menu.addAction(PriceAxisCaption.arg(priceText));
    a->setObjectName(QStringLiteral("actAxisPriceAlert"));
    QObject::connect(a, &QAction::triggered, &menu, [run, symbol, price] { run(symbol, price); });
}
