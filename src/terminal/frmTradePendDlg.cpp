/*
 * Shows one pending order read from the session's pending list, lets the user change only its
 * stop-loss and take-profit prices, and sends a delete or modify request. ShowPendingBill sets the
 * title, calls Fill to copy the bill and load every control, then runs the dialog modally.
 * CheckPending and RecheckMarked both validate the two price edits through
 * TOrderTicket::CheckPending against bounds that Fill derives from the open price. DeleteClick and
 * ModifyClick send their request through Request, record an action text and accept.
 * ShowPendingBill then hands back values taken from the stored copy of the bill.
 */
#include "terminal/frmTradePendDlg.h"

#include <stdexcept>
#include <tuple>
#include <utility>

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "core/TextUtils.h"
#include "core/ToolsUtils.h"
#include "records/Customers.h"
#include "records/TradeRules.h"
#include "session/AppDM.h"
#include "session/OrderDesk.h"
#include "session/OrderTicket.h"
#include "terminal/BoundSpinEdit.h"
#include "terminal/OrderDialogTools.h"
#include "terminal/TextBridge.h"
#include "terminal/TranslateForm.h"
#include "terminal/UiTools.h"

// Builds the first page as a grid: side, then quantity with contract count, open price, stop with
// its hint, limit with its hint, and a button row spanning all four columns. The side, quantity
// and product selectors are disabled, so only the stop and limit edits can change.
TfrmTradePendDlg::TfrmTradePendDlg(TAppDM& dm, QWidget* parent)
    : TfrmTradeBaseDlg(dm, parent)
{
    setObjectName(QStringLiteral("frmTradePendDlg"));
    // The title names the order; it is set, from the table, when the order is known.
    SetTag(this, kNoTranslateTag);
    QWidget* page = FirstPage();
    pcMain->setTabText(0, QStringLiteral("未决订单"));
    auto* grid = new QGridLayout(page);
    grid->addWidget(NewLabel("lblBS2", QStringLiteral("买卖："), page), 0, 0);
    cmbBS2 = Named(new QComboBox(page), "cmbBS2");
    cmbBS2->setEnabled(false);
    grid->addWidget(cmbBS2, 0, 1);
    grid->addWidget(NewLabel("lblQty", QStringLiteral("数量："), page), 1, 0);
    cmbQty = Named(new QComboBox(page), "cmbQty");
    cmbQty->setEnabled(false);
    grid->addWidget(cmbQty, 1, 1);
    grid->addWidget(NewLabel("lblAmount", QStringLiteral("合约数："), page), 1, 2);
    edtAmount = NewReadOnly("edtAmount", page);
    grid->addWidget(edtAmount, 1, 3);
    grid->addWidget(NewLabel("lblOpenPrice", QStringLiteral("价格："), page), 2, 0);
    edtOpenPrice = NewReadOnly("edtOpenPrice", page);
    grid->addWidget(edtOpenPrice, 2, 1);
    grid->addWidget(NewLabel("lblStop2", QStringLiteral("止损："), page), 3, 0);
    edtStop2 = Named(new TBoundSpinEdit(page), "edtStop2");
    grid->addWidget(edtStop2, 3, 1);
    grid->addWidget(NewLabel("lblStopHint", QStringLiteral("参考："), page), 3, 2);
    edtStopHint = NewLabel("edtStopHint", QString(), page);
    grid->addWidget(edtStopHint, 3, 3);
    grid->addWidget(NewLabel("lblLimit2", QStringLiteral("止盈："), page), 4, 0);
    edtLimit2 = Named(new TBoundSpinEdit(page), "edtLimit2");
    grid->addWidget(edtLimit2, 4, 1);
    grid->addWidget(NewLabel("lblLimitHint", QStringLiteral("参考："), page), 4, 2);
    edtLimitHint = NewLabel("edtLimitHint", QString(), page);
    grid->addWidget(edtLimitHint, 4, 3);
    btnDelete = Named(new QPushButton(QStringLiteral("删除订单"), page), "btnDelete");
    btnModify = Named(new QPushButton(QStringLiteral("修改订单"), page), "btnModify");
    btnCancel = Named(new QPushButton(QStringLiteral("取消"), page), "btnCancel");
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnDelete);
    buttons->addWidget(btnModify);
    buttons->addWidget(btnCancel);
    grid->addLayout(buttons, 5, 0, 1, 4);
    // Any edit to either price runs RecheckMarked, which only removes marks that are already
    // shown.
    for (TBoundSpinEdit* e : {edtStop2, edtLimit2})
        connect(e, &QDoubleSpinBox::textChanged, this, &TfrmTradePendDlg::RecheckMarked);
    connect(btnDelete, &QPushButton::clicked, this, &TfrmTradePendDlg::DeleteClick);
    connect(btnModify, &QPushButton::clicked, this, &TfrmTradePendDlg::ModifyClick);
    // Cancel rejects, so ShowPendingBill returns false and leaves its out values unset.
    connect(btnCancel, &QPushButton::clicked, this, &TfrmTradePendDlg::reject);
    cmbPro->setEnabled(false);
    FinishForm();
}

TfrmTradePendDlg::~TfrmTradePendDlg() = default;

// Fill's index mapping depends on this item order: 0 sell EL, 1 sell ES, 2 buy EL, 3 buy ES.
void TfrmTradePendDlg::InitDialog()
{
    cmbType->clear();
    cmbType->addItem(LookupText("PendingBill", "挂单"));
    cmbBS2->clear();
    cmbBS2->addItems({LookupText("SellEL", "卖出止盈"), LookupText("SellES", "卖出止损"),
                      LookupText("BuyEL", "买入止盈"), LookupText("BuyES", "买入止损")});
    cmbType->setCurrentIndex(0);
    cmbBS2->setCurrentIndex(0);
}

// After the base handling, both price edits take the product's decimals and a one-digit step, and
// are reset to 0. Fill writes the bill's stop and limit after SelectProduct, so a reset that comes
// from selecting the product does not replace them.
void TfrmTradePendDlg::ProductChanged()
{
    TfrmTradeBaseDlg::ProductChanged();
    const TProductItem& p = SelectedProduct();
    for (TBoundSpinEdit* e : {edtStop2, edtLimit2}) {
        e->setDecimals(p.Digit);
        e->setSingleStep(DigitUnit(p.Digit));
        e->setValue(0);
    }
}

bool TfrmTradePendDlg::ShowPendingBill(const std::string& billId, std::string& resultBillId, std::string& actionText,
                                       int& qty, double& openPrice)
{
    // The title is set before Fill, so it already names the order when the order is missing and
    // the exception is thrown.
    setWindowTitle(
        ResText(&Resources(), "TfrmTradePendDlg", "PendingOrderNumberCaption", "委托订单 #%1").arg(GbkQ(billId)));
    if (!Fill(billId))
        throw std::runtime_error("not Found Bill");
    if (exec() != QDialog::Accepted)
        return false;
    // Values come from the stored copy, not from the edits: qty is the bill's full Qty, not the
    // open remainder shown in cmbQty.
    resultBillId = billId;
    actionText = m_actionText;
    qty = m_bill.Qty;
    openPrice = m_bill.OpenPrice;
    return true;
}

// Copies the bill, selects its product, then loads the controls in order: side, quantity, amount,
// price, bounds with hints, and finally the current stop and limit.
bool TfrmTradePendDlg::Fill(const std::string& billId)
{
    if (!CopyBill(DM().PendingBills(), billId, m_bill))
        return false;
    m_billId = billId;
    SelectProduct(m_bill.Symbol);
    const TCustBillItem& b = m_bill;
    const bool buy = b.itype == 1;
    const bool limitKind = b.stype == "EL";
    // Example: itype 1 with stype "EL" gives index 2 (buy EL), while a non-1 itype with any stype
    // other than "EL" gives 1 (sell ES).
    cmbBS2->setCurrentIndex(buy ? (limitKind ? 2 : 3) : (limitKind ? 0 : 1));

    const TCustomerItem& c = Customer();
    // Only the part not yet closed is shown: Qty 5 with CloseQty 2 gives 3, and the pick list
    // selects the entry whose value is LotFactor times 3.
    const int open = b.Qty - b.CloseQty;
    const TStringList lots = TOrderTicket::QuantityList(DM().Company(), c, open);
    FillPickList(cmbQty, lots, IndexOfValue(lots, c.LotFactor() * open));
    edtAmount->setText(QString::number(b.Amount - b.CloseAmount));

    const TProductItem& p = SelectedProduct();
    // Without a selected product, prices are formatted with 0 decimals.
    const int digit = ProductSelected() ? p.Digit : 0;
    edtOpenPrice->setText(QString::fromStdString(FormatPrice(digit, false, "", b.OpenPrice)));
    // Both bounds come from the open price: the true argument asks for the stop bound and false
    // for the limit bound. They are stored in the public fields as well as set on the edits.
    StopBound = TradeRules::PendingStopLimit(p, buy, true, b.OpenPrice, 0).Bound;
    LimitBound = TradeRules::PendingStopLimit(p, buy, false, b.OpenPrice, 0).Bound;
    edtStop2->SetBound(StopBound, buy);
    edtLimit2->SetBound(LimitBound, !buy);
    const QString stopBound = QString::fromStdString(FormatPrice(digit, false, "", StopBound));
    const QString limitBound = QString::fromStdString(FormatPrice(digit, false, "", LimitBound));
    // The hints show the allowed side of each bound. For a buy, the stop must be at or below its
    // bound and the limit at or above its bound. A sell reverses both.
    edtStopHint->setText((buy ? QStringLiteral("<= ") : QStringLiteral(">= ")) + stopBound);
    edtLimitHint->setText((buy ? QStringLiteral(">= ") : QStringLiteral("<= ")) + limitBound);
    edtStop2->setValue(b.Stop);
    edtLimit2->setValue(b.Limit);
    return true;
}

// Clears both marks first, so at most one field is marked after a failed check. An edit that shows
// no value is reported first with its range text. The price rules are checked only once both edits
// hold values.
bool TfrmTradePendDlg::CheckPending()
{
    ClearInvalid(edtStop2, edtStopHint);
    ClearInvalid(edtLimit2, edtLimitHint);
    for (auto [edit, hint] : {std::pair{edtStop2, edtStopHint}, std::pair{edtLimit2, edtLimitHint}}) {
        if (!EditShowsValue(edit)) {
            MarkInvalid(edit, RangeText(edit, &Resources()), hint);
            return false;
        }
    }
    const TProductItem& p = SelectedProduct();
    TPriceCheck failed;
    const TOrderTicket::TField field =
        TOrderTicket::CheckPending(m_bill, p, DM().PriceBandPct, edtStop2->value(), edtLimit2->value(), &failed);
    // Any result other than the stop or limit field counts as a pass.
    if (field != TOrderTicket::fStop && field != TOrderTicket::fLimit)
        return true;
    const bool isStop = field == TOrderTicket::fStop;
    MarkInvalid(isStop ? static_cast<QWidget*>(edtStop2) : edtLimit2, BoundText(field, failed, p.Digit, &Resources()),
                isStop ? edtStopHint : edtLimitHint);
    return false;
}

void TfrmTradePendDlg::RecheckMarked()
{
    // The red goes as soon as the corrected value passes; nothing new is marked.
    if (Busy() || !ProductSelected() || (!IsMarkedInvalid(edtStop2) && !IsMarkedInvalid(edtLimit2)))
        return;
    const TOrderTicket::TField field =
        TOrderTicket::CheckPending(m_bill, SelectedProduct(), DM().PriceBandPct, edtStop2->value(), edtLimit2->value());
    // Clears a mark only when its edit now shows a value and the recomputed failure belongs to the
    // other field. A field that still fails stays marked.
    for (auto [edit, hint, own] : {std::tuple{edtStop2, edtStopHint, TOrderTicket::fStop},
                                   std::tuple{edtLimit2, edtLimitHint, TOrderTicket::fLimit}}) {
        if (IsMarkedInvalid(edit) && EditShowsValue(edit) && field != own)
            ClearInvalid(edit, hint);
    }
}

// The lambda captures ok and error by reference. They are only meaningful when this returns true.
bool TfrmTradePendDlg::Request(const TCustBillItem& bill, bool cancel, bool& ok, std::string& error)
{
    // The wait runs the event loop: pushes and ticks keep arriving meanwhile.
    return RunBusy({btnDelete, btnModify, btnCancel},
                   [&] { ok = cancel ? DM().OrderDesk().Cancel(bill, error) : DM().OrderDesk().Modify(bill, error); });
}

// Ignored while a request is running or before Fill has stored a bill id.
void TfrmTradePendDlg::DeleteClick()
{
    if (Busy() || m_billId.empty())
        return;
    const QString question = ResText(&Resources(), "TfrmTradePendDlg", "DeleteQuestion", "确定删除这个挂单吗?\n%1 %2")
                                 .arg(GbkQ(TOrderTicket::BillLine(Resources(), Products(), m_bill)),
                                      GbkQ(TOrderTicket::PriceText(Products(), m_bill.Symbol, m_bill.OpenPrice)));
    // If the user declines the confirmation, nothing is sent.
    if (!AskConfirm(this, QGbk(question), Customer().CustId, "DeletePending", &Resources()))
        return;
    bool ok = false;
    std::string error;
    if (!Request(m_bill, true, ok, error))
        return;
    // On a refusal the error is shown and the dialog stays open, so the user can retry or cancel.
    if (!ok) {
        ShowInfo(this, error);
        return;
    }
    // The action text is stored in GBK, and accepting makes ShowPendingBill return true.
    m_actionText = QGbk(ResText(&Resources(), "TfrmTradePendDlg", "ActionCancel", "取消委托订单"));
    accept();
}

// Nothing is sent unless a product is selected and CheckPending passes. A failed check leaves its
// field marked.
void TfrmTradePendDlg::ModifyClick()
{
    if (Busy() || m_billId.empty() || !ProductSelected() || !CheckPending())
        return;
    // Only a copy changes. m_bill keeps the old stop and limit even after the server accepts.
    TCustBillItem change = m_bill;
    change.Stop = edtStop2->value();
    change.Limit = edtLimit2->value();
    bool ok = false;
    std::string error;
    if (!Request(change, false, ok, error))
        return;
    if (!ok) {
        ShowInfo(this, error);
        return;
    }
    m_actionText = QGbk(ResText(&Resources(), "TfrmTradePendDlg", "ActionModify", "修改委托订单"));
    accept();
}
