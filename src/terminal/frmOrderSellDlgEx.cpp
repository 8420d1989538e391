/*
 * A dialog for one open bill. It closes the bill at market on pgClose, or changes its stop and
 * limit on pgUpdate. Run sets the title, and Fill copies the bill from the open-bills list and
 * fills both pages; then the chosen page runs modally. Ticks update only the bid and ask in
 * m_quote and refresh the bill's figures in m_bill. The close goes out through SendOrder and waits
 * on pgWaiting until TradeAnswer shows the result. The modify waits inline in RunBusy and accepts
 * or stays. m_bill is a copy that is refreshed before each order is built, not a live reference.
 */
#include "terminal/frmOrderSellDlgEx.h"

#include <tuple>

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "core/TextUtils.h"
#include "core/ToolsUtils.h"
#include "records/Customers.h"
#include "records/OrderResult.h"
#include "records/SysResources.h"
#include "records/TickRecord.h"
#include "session/AppDM.h"
#include "session/OrderDesk.h"
#include "session/OrderTicket.h"
#include "terminal/OrderDialogTools.h"
#include "terminal/OrderPricePanel.h"
#include "terminal/TextBridge.h"
#include "terminal/TranslateForm.h"
#include "terminal/UiTools.h"

namespace {

QComboBox* NewSideBox(const char* name, QWidget* parent)
{
    auto* b = Named(new QComboBox(parent), name);
    b->setEnabled(false);
    return b;
}

} // namespace

TfrmOrderSellDlgEx::TfrmOrderSellDlgEx(TAppDM& dm, QWidget* parent)
    : TfrmOrderPagedDlg(dm, parent)
{
    BuildForm();
    FinishForm();
    // The side boxes are filled after their currentIndexChanged handler is connected, so adding
    // the first item already calls cmbQtyChange.
    StartTickWatch();
    for (QComboBox* b : {cmbBS, cmbBS2})
        b->addItems({LookupText("Sell", "卖出"), LookupText("Buy", "买入")});
    // SubmitClose and TradeAnswer dereference m_closeOrder. It exists from construction on.
    m_closeOrder = std::make_unique<TCustBillItem>();
}

TfrmOrderSellDlgEx::~TfrmOrderSellDlgEx() = default;

void TfrmOrderSellDlgEx::BuildForm()
{
    setObjectName(QStringLiteral("frmOrderSellDlgEx"));
    // The title names the order; it is set, from the table, when the order is known.
    SetTag(this, kNoTranslateTag);
    m_productName = AddNameAndPages();
    tbsCT = BuildClosePage();
    tbsUpdate = BuildUpdatePage();
    AddEntryPage(tbsCT, QStringLiteral("市价平仓"));
    AddEntryPage(tbsUpdate, QStringLiteral("委托平仓"));
    AddResultPages("Label11", "Label26", QStringLiteral("错误"));

    // All four boxes recompute edtAmount, and it is always read from cmbQty. The side boxes are
    // disabled, so only code changes them.
    for (QComboBox* b : {cmbQty, cmbQty2, cmbBS, cmbBS2})
        connect(b, &QComboBox::currentIndexChanged, this, &TfrmOrderSellDlgEx::cmbQtyChange);
    connect(chbStop, &QCheckBox::toggled, this, &TfrmOrderSellDlgEx::chbStopClick);
    connect(chbLimit, &QCheckBox::toggled, this, &TfrmOrderSellDlgEx::chbLimitClick);
    connect(m_closePanel, &TOrderPricePanel::clicked, this, &TfrmOrderSellDlgEx::SubmitClose);
    connect(btnSubmit, &QPushButton::clicked, this, &TfrmOrderSellDlgEx::SubmitModify);
    connect(btnCancel, &QPushButton::clicked, this, &TfrmOrderSellDlgEx::reject);
    // Both edits and both boxes only ever clear an existing red mark. Full checking happens on
    // submit.
    for (QDoubleSpinBox* e : {edtStop, edtLimit})
        connect(e, &QDoubleSpinBox::textChanged, this, &TfrmOrderSellDlgEx::RecheckMarked);
    for (QCheckBox* b : {chbStop, chbLimit})
        connect(b, &QCheckBox::toggled, this, &TfrmOrderSellDlgEx::RecheckMarked);
}

QWidget* TfrmOrderSellDlgEx::BuildClosePage()
{
    auto* page = Named(new QWidget, "tbsCT");
    auto* grid = new QGridLayout(page);
    grid->addWidget(NewLabel("lblQty", QStringLiteral("平仓数量："), page), 0, 0);
    cmbQty = Named(new QComboBox(page), "cmbQty");
    grid->addWidget(cmbQty, 0, 1);
    grid->addWidget(NewLabel("lblAmount", QStringLiteral("合约数："), page), 1, 0);
    edtAmount = NewReadOnly("edtAmount", page);
    grid->addWidget(edtAmount, 1, 1);
    grid->addWidget(NewLabel("lblBS", QStringLiteral("买卖："), page), 2, 0);
    cmbBS = NewSideBox("cmbBS", page);
    grid->addWidget(cmbBS, 2, 1);
    grid->addWidget(NewLabel("lblBillId", QStringLiteral("订单号:"), page), 3, 0);
    m_billIdText = NewReadOnly("sEdit2", page);
    grid->addWidget(m_billIdText, 3, 1);
    grid->addWidget(NewLabel("lblOpenPrice", QStringLiteral("开仓价格:"), page), 4, 0);
    m_openPriceText = NewReadOnly("sEdit5", page);
    grid->addWidget(m_openPriceText, 4, 1);
    grid->addWidget(NewLabel("lblProfit", QStringLiteral("浮动盈亏:"), page), 5, 0);
    m_profitText = NewReadOnly("sEdit1", page);
    grid->addWidget(m_profitText, 5, 1);
    m_closePanel = new TOrderPricePanel("AdvPanel2", "lblClosePrice", "Label10", "Label15", page);
    m_closePanel->Caption()->setText(QStringLiteral("平仓价"));
    // The price panel spans rows 0 to 5 beside the fields. Clicking it is what sends the close.
    grid->addWidget(m_closePanel, 0, 2, 6, 1);
    m_accountText = NewLabel("Label5", QString(), page);
    grid->addWidget(m_accountText, 6, 0, 1, 3);
    return page;
}

QWidget* TfrmOrderSellDlgEx::BuildUpdatePage()
{
    auto* page = Named(new QWidget, "tbsUpdate");
    auto* grid = new QGridLayout(page);
    lblTickCaption = NewLabel("lblTickCaption", QString(), page);
    grid->addWidget(lblTickCaption, 0, 0, 1, 3);
    grid->addWidget(NewLabel("lblQty2", QStringLiteral("开仓数量:"), page), 1, 0);
    cmbQty2 = Named(new QComboBox(page), "cmbQty2");
    // The quantity on the modify page is shown only. A modify changes stop and limit, never the
    // size.
    cmbQty2->setEnabled(false);
    grid->addWidget(cmbQty2, 1, 1);
    grid->addWidget(NewLabel("lblBS2", QStringLiteral("买卖："), page), 2, 0);
    cmbBS2 = NewSideBox("cmbBS2", page);
    grid->addWidget(cmbBS2, 2, 1);
    grid->addWidget(NewLabel("lblBillId2", QStringLiteral("订单号:"), page), 3, 0);
    m_billIdText2 = NewReadOnly("sEdit3", page);
    grid->addWidget(m_billIdText2, 3, 1);
    grid->addWidget(NewLabel("lblOpenPrice2", QStringLiteral("开仓价格:"), page), 4, 0);
    m_openPriceText2 = NewReadOnly("sEdit4", page);
    grid->addWidget(m_openPriceText2, 4, 1);
    chbStop = Named(new QCheckBox(QStringLiteral("止损"), page), "chbStop");
    edtStop = Named(new QDoubleSpinBox(page), "edtStop");
    edtStopHint = NewLabel("edtStopHint", QString(), page);
    grid->addWidget(chbStop, 5, 0);
    grid->addWidget(edtStop, 5, 1);
    grid->addWidget(edtStopHint, 5, 2);
    chbLimit = Named(new QCheckBox(QStringLiteral("止盈"), page), "chbLimit");
    edtLimit = Named(new QDoubleSpinBox(page), "edtLimit");
    edtLimitHint = NewLabel("edtLimitHint", QString(), page);
    grid->addWidget(chbLimit, 6, 0);
    grid->addWidget(edtLimit, 6, 1);
    grid->addWidget(edtLimitHint, 6, 2);
    m_updateAccountText = NewLabel("Label23", QString(), page);
    grid->addWidget(m_updateAccountText, 7, 0, 1, 2);
    btnSubmit = Named(new QPushButton(QStringLiteral("提交"), page), "btnSubmit");
    btnCancel = Named(new QPushButton(QStringLiteral("取消"), page), "btnCancel");
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnSubmit);
    buttons->addWidget(btnCancel);
    grid->addLayout(buttons, 8, 0, 1, 3);
    return page;
}

bool TfrmOrderSellDlgEx::ShowClose(const std::string& billId)
{
    return Run(pgClose, billId);
}

bool TfrmOrderSellDlgEx::ShowModify(const std::string& billId)
{
    return Run(pgUpdate, billId);
}

bool TfrmOrderSellDlgEx::Run(int page, const std::string& billId)
{
    // The title is set before Fill, so it is set even when the bill is gone and the dialog is not
    // shown.
    setWindowTitle(ResText(&Resources(), "TfrmOrderSellDlgEx", "OrderNumberCaption", "订单 #%1").arg(GbkQ(billId)));
    if (!Fill(billId))
        return false;
    ShowPage(page);
    return exec() == QDialog::Accepted;
}

bool TfrmOrderSellDlgEx::Fill(const std::string& billId)
{
    // False when the bill left the list, for example when it was closed by a push. Then Run
    // returns false without exec.
    if (!CopyBill(DM().OpenBills(), billId, m_bill))
        return false;
    m_billId = billId;
    // SetProduct must come before the price formatting below, which uses m_quote.Digit.
    SetProduct(m_bill.Symbol);

    const TCustBillItem& b = m_bill;
    const TCustomerItem& c = Customer();
    m_accountText->setText(GbkQ(b.CustId));
    m_updateAccountText->setText(GbkQ(b.CustId));
    m_billIdText->setText(GbkQ(b.BillId));
    m_billIdText2->setText(GbkQ(b.BillId));
    m_profitText->setText(QString::fromStdString(FormatAmount(2, false, "", b.MTMpl)));
    // An itype of 1 selects the second item, "Buy"; any other value selects "Sell".
    cmbBS->setCurrentIndex(b.itype == 1 ? 1 : 0);
    cmbBS2->setCurrentIndex(b.itype == 1 ? 1 : 0);

    // Only the still-open part is offered. For example, Qty 5 with CloseQty 2 lists quantities for
    // 3 and preselects the entry valued at LotFactor() times 3.
    const int open = b.Qty - b.CloseQty;
    const TStringList lots = TOrderTicket::QuantityList(DM().Company(), c, open);
    const int index = IndexOfValue(lots, c.LotFactor() * open);
    FillPickList(cmbQty, lots, index);
    FillPickList(cmbQty2, lots, index);
    edtAmount->setText(QString::number(b.Amount - b.CloseAmount));
    const QString openPrice = QString::fromStdString(FormatPrice(m_quote.Digit, false, "", b.OpenPrice));
    m_openPriceText2->setText(openPrice);
    m_openPriceText->setText(openPrice);

    {
        // The boxes change with signals blocked, so chbStopClick and chbLimitClick do not put
        // default prices over the bill's own values. The edits' enabled state is therefore set by
        // hand below.
        const QSignalBlocker blockStop(chbStop);
        const QSignalBlocker blockLimit(chbLimit);
        edtStop->setValue(b.Stop);
        edtLimit->setValue(b.Limit);
        chbStop->setChecked(b.Stop != 0);
        chbLimit->setChecked(b.Limit != 0);
    }
    edtStop->setEnabled(chbStop->isChecked());
    edtLimit->setEnabled(chbLimit->isChecked());
    ShowClosePrice();
    return true;
}

void TfrmOrderSellDlgEx::SetProduct(const std::string& symbol)
{
    TProductItem* p = nullptr;
    m_known = Products().FindProduct(symbol, p);
    // For an unknown symbol, m_quote and the edits keep what they had. m_known stays false, which
    // makes ticks, the close price display, the default stop and limit, and SubmitModify do
    // nothing.
    if (!m_known)
        return;
    m_quote = *p;
    const TProductItem& q = m_quote;
    m_productName->setText(GbkQ(q.sName));
    for (QDoubleSpinBox* e : {edtStop, edtLimit})
        SetupPriceEdit(e, q.Digit, DigitUnit(q.Digit), 0);
    edtStopHint->setText(DistanceHint(&Resources(), false, q.Digit, q.StopPips * q.dUnit));
    edtLimitHint->setText(DistanceHint(&Resources(), false, q.Digit, q.LimitPips * q.dUnit));
}

double TfrmOrderSellDlgEx::ShownClosePrice() const
{
    // A buy (itype 1) closes at the bid and a sell at the ask. For example, with a bid of 1.2000
    // and an ask of 1.2003, a buy shows 1.2000.
    return m_bill.itype == 1 ? m_quote.Bid : m_quote.Ask;
}

void TfrmOrderSellDlgEx::ShowClosePrice()
{
    if (!m_known)
        return;
    const double x = ShownClosePrice();
    lblTickCaption->setText(QString::fromStdString(FormatPrice(m_quote.Digit, false, "", x)));
    m_closePanel->SetPrice(m_quote.Digit, x);
    // The colours of the closing trade's side.
    if (m_bill.itype == 1)
        m_closePanel->SetColors(QColor(74, 185, 2), QColor(189, 148, 3));
    else
        m_closePanel->SetColors(QColor(255, 11, 0), QColor(203, 33, 78));
}

void TfrmOrderSellDlgEx::RefreshBill()
{
    CopyBillFigures(DM().OpenBills(), m_billId, m_bill);
}

void TfrmOrderSellDlgEx::TickArrived(const TTickRecord& tick)
{
    // The symbol is compared case-insensitively. Ticks for other products are ignored.
    if (!m_known || !SameText(tick.SymbolView(), m_quote.Symbol))
        return;
    TProductItem* p = nullptr;
    // Only bid and ask are taken from the list. The product's rules stay as SetProduct loaded
    // them.
    if (Products().FindProduct(m_quote.Symbol, p)) {
        m_quote.Bid = p->Bid;
        m_quote.Ask = p->Ask;
    }
    // The list valued the position before this dialog got the tick.
    RefreshBill();
    ShowClosePrice();
    m_profitText->setText(QString::fromStdString(FormatAmount(2, false, "", m_bill.MTMpl)));
}

void TfrmOrderSellDlgEx::cmbQtyChange()
{
    const double lots = LotsOfText(cmbQty->currentText());
    // Rounded half to even. For example, 0.5 lots times a DAmount of 3 gives 1.5, shown as 2,
    // while 2.5 would show 2.
    edtAmount->setText(QString::number(static_cast<qint64>(RoundHalfEven(lots * m_quote.DAmount))));
}

void TfrmOrderSellDlgEx::chbStopClick(bool checked)
{
    edtStop->setEnabled(checked);
    // A default is filled only when the box is ticked on an empty edit, so a value the user typed
    // is kept.
    if (!checked || edtStop->value() != 0 || !m_known)
        return;
    const double u = DigitUnit(m_quote.Digit);
    // The stop is placed on the losing side of the closing price. For example, for a buy with a
    // bid of 1.2000, a StopPips of 30 and a unit of 0.0001, this gives 1.1970. A sell uses ask +
    // 30 units.
    const double x = m_bill.itype == 1 ? m_quote.Bid - u * m_quote.StopPips : m_quote.Ask + u * m_quote.StopPips;
    edtStop->setValue(RoundTo(x, m_quote.Digit));
}

void TfrmOrderSellDlgEx::chbLimitClick(bool checked)
{
    edtLimit->setEnabled(checked);
    if (!checked || edtLimit->value() != 0 || !m_known)
        return;
    const double u = DigitUnit(m_quote.Digit);
    // The limit is placed on the winning side. For example, for a buy it is the bid plus LimitPips
    // units, and for a sell the ask minus them.
    const double x = m_bill.itype == 1 ? m_quote.Bid + u * m_quote.LimitPips : m_quote.Ask - u * m_quote.LimitPips;
    edtLimit->setValue(RoundTo(x, m_quote.Digit));
}

void TfrmOrderSellDlgEx::SubmitClose()
{
    // One close per entry: a second click, or a click while one is out, sends nothing.
    if (Busy() || Page() != pgClose || m_billId.empty())
        return;
    const double lots = LotsOfText(cmbQty->currentText());
    // Zero or an unparsable quantity sends nothing.
    if (lots <= 0)
        return;
    std::string error;
    bool sent = false;
    {
        // The busy scope covers only the synchronous build and send. The wait for the answer
        // happens on pgWaiting, where reject is refused.
        const TBusyScope busy(*this);
        RefreshBill();
        // The bill's figures are refreshed first, so the close is built from the latest figures
        // rather than those at open time.
        TOrderTicket::BuildClose(*m_closeOrder, m_bill, Customer(), lots);
        sent = SendOrder(*m_closeOrder, true, error);
    }
    if (sent)
        ShowPage(pgWaiting);
    else
        ShowFailure(error);
}

bool TfrmOrderSellDlgEx::CheckModify(double stop, double limit)
{
    ClearInvalid(edtStop, edtStopHint);
    ClearInvalid(edtLimit, edtLimitHint);
    TPriceCheck failed;
    const TOrderTicket::TField field =
        TOrderTicket::CheckModify(m_bill, m_quote, DM().PriceBandPct, stop, limit, &failed);
    // Any answer other than the stop or limit field counts as passing. Only one field is marked,
    // the one the ticket check reports.
    if (field != TOrderTicket::fStop && field != TOrderTicket::fLimit)
        return true;
    const bool isStop = field == TOrderTicket::fStop;
    MarkInvalid(isStop ? edtStop : edtLimit, BoundText(field, failed, m_quote.Digit, &Resources()),
                isStop ? edtStopHint : edtLimitHint);
    return false;
}

void TfrmOrderSellDlgEx::RecheckMarked()
{
    // The red goes as soon as the corrected value passes; nothing new is marked.
    if (Busy() || Page() != pgUpdate || !m_known || (!IsMarkedInvalid(edtStop) && !IsMarkedInvalid(edtLimit)))
        return;
    const int digit = m_quote.Digit;
    const double stop = chbStop->isChecked() ? RoundTo(edtStop->value(), digit) : 0;
    const double limit = chbLimit->isChecked() ? RoundTo(edtLimit->value(), digit) : 0;
    const TOrderTicket::TField field = TOrderTicket::CheckModify(m_bill, m_quote, DM().PriceBandPct, stop, limit);
    for (auto [box, edit, hint, own] : {std::tuple{chbStop, edtStop, edtStopHint, TOrderTicket::fStop},
                                        std::tuple{chbLimit, edtLimit, edtLimitHint, TOrderTicket::fLimit}}) {
        // An unticked box never fails. A ticked box fails when its edit holds no valid value or
        // when the ticket check names its field.
        const bool fails = box->isChecked() && (!EditShowsValue(edit) || field == own);
        if (IsMarkedInvalid(edit) && !fails)
            ClearInvalid(edit, hint);
    }
}

void TfrmOrderSellDlgEx::SubmitModify()
{
    if (Busy() || Page() != pgUpdate || !m_known)
        return;
    RefreshBill();
    ClearInvalid(edtStop, edtStopHint);
    ClearInvalid(edtLimit, edtLimitHint);
    // An unticked box sends 0 (no stop, no limit) whatever its edit still shows.
    for (auto [box, edit, hint] :
         {std::tuple{chbStop, edtStop, edtStopHint}, std::tuple{chbLimit, edtLimit, edtLimitHint}}) {
        // The first ticked box whose edit shows no valid value is marked, and submit stops there.
        if (box->isChecked() && !EditShowsValue(edit)) {
            MarkInvalid(edit, RangeText(edit, &Resources()), hint);
            return;
        }
    }
    const int digit = m_quote.Digit;
    const double stop = chbStop->isChecked() ? RoundTo(edtStop->value(), digit) : 0;
    const double limit = chbLimit->isChecked() ? RoundTo(edtLimit->value(), digit) : 0;
    // Compared at the product's digits. For example, a bill Stop of 1.19704 and an edit value of
    // 1.1970 at 4 digits are equal. If nothing changed, the dialog closes as cancelled without a
    // request.
    if (stop == RoundTo(m_bill.Stop, digit) && limit == RoundTo(m_bill.Limit, digit)) {
        done(QDialog::Rejected);
        return;
    }
    if (!CheckModify(stop, limit))
        return;

    TCustBillItem change = m_bill;
    // The latest full bill is used when it is still listed. Otherwise the refreshed m_bill copy is
    // kept.
    CopyBill(DM().OpenBills(), m_billId, change);
    change.Stop = stop;
    change.Limit = limit;
    std::string error;
    bool ok = false;
    // The wait runs the event loop: pushes and ticks keep arriving meanwhile.
    if (!RunBusy({btnSubmit}, [&] { ok = DM().OrderDesk().Modify(change, error); }))
        return;
    if (ok)
        accept();
    else
        ShowInfo(this, error);
}

void TfrmOrderSellDlgEx::TradeAnswer(const TOrderResult& answer)
{
    // Only a close reaches the result pages. Both texts are built from the bill copy and the order
    // that was sent.
    if (!answer.Done())
        ShowFailure(TOrderTicket::RefusalText(Resources(), answer));
    else
        ShowSuccess(TOrderTicket::CloseDoneText(Resources(), Products(), m_bill, *m_closeOrder, answer));
}
