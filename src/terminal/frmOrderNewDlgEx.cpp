/*
 * The new-order dialog: a market page that sends at the current bid or ask and a pending page that
 * sends at a typed entry price, plus the result pages set up by the base. SetProduct copies the
 * product's quote and seeds every price edit from its pip counts, and TickArrived keeps that
 * copy's prices current. The pending side, type and price handlers keep the type box and the entry
 * price consistent, guarded by a shared flag so one handler's edit does not set off another. A
 * click goes through SubmitEntry, which builds the order, checks it, marks the first refused edit
 * and sends it, and TradeAnswer then shows the outcome.
 */
#include "terminal/frmOrderNewDlgEx.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "core/TextUtils.h"
#include "core/ToolsUtils.h"
#include "records/Companys.h"
#include "records/CustBills.h"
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
#include "terminal/UiTools.h"

namespace {

// Formats a price through FormatPrice with the quote's digit count, for the labels and price
// panels.
QString Price(int digit, double x)
{
    return QString::fromStdString(FormatPrice(digit, false, "", x));
}

// Clears a flag when the scope ends, also on an early return.
class TFlagScope
{
public:
    // The flag is set on construction, and the destructor sets it to false, not to its earlier
    // value. The pending handlers return at once while it is set, so a value they change inside
    // the scope does not run the other handler.
    explicit TFlagScope(bool& flag)
        : m_flag(flag)
    {
        m_flag = true;
    }
    ~TFlagScope() { m_flag = false; }
    TFlagScope(const TFlagScope&) = delete;
    TFlagScope& operator=(const TFlagScope&) = delete;

private:
    bool& m_flag;
};

} // namespace

TfrmOrderNewDlgEx::TfrmOrderNewDlgEx(TAppDM& dm, QWidget* parent)
    : TfrmOrderPagedDlg(dm, parent)
{
    BuildForm();
    FinishForm();

    const QString sell = LookupText("Sell", "卖出");
    const QString buy = LookupText("Buy", "买入");
    m_sellPanel->Caption()->setText(sell);
    rbSell->setText(sell);
    m_buyPanel->Caption()->setText(buy);
    rbBuy->setText(buy);
    m_accountText->setText(GbkQ(Customer().CustId));
    m_pendAccountText->setText(GbkQ(Customer().CustId));
    StartTickWatch();

    // The order must exist before any handler runs, since CheckedEdits, EditOf and
    // EntryPageAfterFailure all read its stype.
    m_order = std::make_unique<TCustBillItem>();
    m_order->Leverage = Customer().Leverage;
    m_order->CustId = Customer().CustId;
    FillQuantities();
}

TfrmOrderNewDlgEx::~TfrmOrderNewDlgEx() = default;

void TfrmOrderNewDlgEx::BuildForm()
{
    setObjectName(QStringLiteral("frmOrderNewDlgEx"));
    setWindowTitle(QStringLiteral("新订单"));
    m_productName = AddNameAndPages();
    tbsMO = BuildMarketPage();
    tbsPend = BuildPendingPage();
    AddEntryPage(tbsMO, QStringLiteral("市价开仓"));
    AddEntryPage(tbsPend, QStringLiteral("委托开仓"));
    AddResultPages("Label26", "Label27", QStringLiteral("失败"));

    // Qt runs a signal's slots in the order they were connected, so cmbPendTypeChange moves the
    // entry price before RecheckMarked, connected at the end, looks at it.
    connect(cmbQty, &QComboBox::currentIndexChanged, this, &TfrmOrderNewDlgEx::cmbQtyChange);
    connect(cmbQty2, &QComboBox::currentIndexChanged, this, &TfrmOrderNewDlgEx::cmbQty2Change);
    connect(chbStop, &QCheckBox::toggled, edtStop, &QWidget::setEnabled);
    connect(chbLimit, &QCheckBox::toggled, edtLimit, &QWidget::setEnabled);
    connect(chbStop2, &QCheckBox::toggled, edtStop2, &QWidget::setEnabled);
    connect(chbLimit2, &QCheckBox::toggled, edtLimit2, &QWidget::setEnabled);
    connect(rbSell, &QRadioButton::clicked, this, &TfrmOrderNewDlgEx::rbSellClick);
    connect(rbBuy, &QRadioButton::clicked, this, &TfrmOrderNewDlgEx::rbBuyClick);
    connect(cmbPendType, &QComboBox::currentIndexChanged, this, &TfrmOrderNewDlgEx::cmbPendTypeChange);
    connect(edtStopLimit, &QDoubleSpinBox::valueChanged, this, &TfrmOrderNewDlgEx::edtStopLimitChange);
    // Side 0 is sell and 1 is buy throughout; the price panels fix the side, while the pending
    // page's submit button takes it from the radio buttons.
    connect(m_sellPanel, &TOrderPricePanel::clicked, this, [this] { SubmitEntry(0); });
    connect(m_buyPanel, &TOrderPricePanel::clicked, this, [this] { SubmitEntry(1); });
    connect(btnSubmit, &QPushButton::clicked, this, [this] { SubmitEntry(rbBuy->isChecked() ? 1 : 0); });
    connect(btnCancel, &QPushButton::clicked, this, &TfrmOrderNewDlgEx::reject);
    // Each edit, check box or type change rechecks the fields already marked red, so a correction
    // clears its mark without another submit.
    for (QDoubleSpinBox* e : {edtStop, edtLimit, edtStopLimit, edtStop2, edtLimit2})
        connect(e, &QDoubleSpinBox::textChanged, this, &TfrmOrderNewDlgEx::RecheckMarked);
    for (QCheckBox* b : {chbStop, chbLimit, chbStop2, chbLimit2})
        connect(b, &QCheckBox::toggled, this, &TfrmOrderNewDlgEx::RecheckMarked);
    connect(cmbPendType, &QComboBox::currentIndexChanged, this, &TfrmOrderNewDlgEx::RecheckMarked);
}

QWidget* TfrmOrderNewDlgEx::BuildMarketPage()
{
    auto* page = Named(new QWidget, "tbsMO");
    auto* grid = new QGridLayout(page);
    grid->addWidget(NewLabel("lblQty", QStringLiteral("数量："), page), 0, 0);
    cmbQty = Named(new QComboBox(page), "cmbQty");
    grid->addWidget(cmbQty, 0, 1);
    grid->addWidget(NewLabel("lblAmount", QStringLiteral("合约数："), page), 0, 2);
    edtAmount = NewReadOnly("edtAmount", page);
    grid->addWidget(edtAmount, 0, 3);

    chbStop = Named(new QCheckBox(QStringLiteral("止损"), page), "chbStop");
    edtStop = Named(new QDoubleSpinBox(page), "edtStop");
    // Stop and limit edits start disabled and follow their check boxes through the connections in
    // BuildForm.
    edtStop->setEnabled(false);
    edtStopHint = NewLabel("edtStopHint", QString(), page);
    grid->addWidget(chbStop, 1, 0);
    grid->addWidget(edtStop, 1, 1);
    grid->addWidget(edtStopHint, 1, 2, 1, 2);
    chbLimit = Named(new QCheckBox(QStringLiteral("止盈"), page), "chbLimit");
    edtLimit = Named(new QDoubleSpinBox(page), "edtLimit");
    edtLimit->setEnabled(false);
    edtLimitHint = NewLabel("edtLimitHint", QString(), page);
    grid->addWidget(chbLimit, 2, 0);
    grid->addWidget(edtLimit, 2, 1);
    grid->addWidget(edtLimitHint, 2, 2, 1, 2);
    grid->addWidget(NewLabel("lblMargin", QStringLiteral("要求已付预付款:"), page), 3, 0);
    m_marginText = NewReadOnly("sEdit1", page);
    grid->addWidget(m_marginText, 3, 1, 1, 3);

    m_sellPanel = new TOrderPricePanel("sPanel3", "AdvPanel2", "Label10", "Label15", page);
    m_sellPanel->SetColors(QColor(255, 11, 0), QColor(203, 33, 78));
    {
        auto* row = new QWidget;
        auto* l = new QHBoxLayout(row);
        l->setContentsMargins(0, 0, 0, 0);
        l->addWidget(NewLabel("lblHigh", QStringLiteral("最高:"), row));
        m_highText = NewLabel("Label17", QString(), row);
        l->addWidget(m_highText, 1);
        m_sellPanel->AddRow(row);
    }
    m_buyPanel = new TOrderPricePanel("sPanel4", "AdvPanel3", "Label18", "Label19", page);
    m_buyPanel->SetColors(QColor(74, 185, 2), QColor(189, 148, 3));
    {
        auto* row = new QWidget;
        auto* l = new QHBoxLayout(row);
        l->setContentsMargins(0, 0, 0, 0);
        l->addWidget(NewLabel("lblLow", QStringLiteral("最低"), row));
        m_lowText = NewLabel("Label21", QString(), row);
        l->addWidget(m_lowText, 1);
        m_buyPanel->AddRow(row);
    }
    auto* panels = new QHBoxLayout;
    panels->addWidget(m_sellPanel);
    panels->addWidget(m_buyPanel);
    grid->addLayout(panels, 4, 0, 1, 4);
    m_accountText = NewLabel("Label5", QString(), page);
    grid->addWidget(m_accountText, 5, 0, 1, 4);
    return page;
}

QWidget* TfrmOrderNewDlgEx::BuildPendingPage()
{
    auto* page = Named(new QWidget, "tbsPend");
    auto* grid = new QGridLayout(page);
    rbSell = Named(new QRadioButton(page), "rbSell");
    rbBuy = Named(new QRadioButton(page), "rbBuy");
    // Sell and the first type item start selected, which matches the entry price SetProduct places
    // above the bid.
    rbSell->setChecked(true);
    auto* sides = new QHBoxLayout;
    sides->addWidget(rbSell);
    sides->addWidget(rbBuy);
    sides->addStretch(1);
    grid->addLayout(sides, 0, 0, 1, 4);
    grid->addWidget(NewLabel("lblPendType", QStringLiteral("类型："), page), 1, 0);
    cmbPendType = Named(new QComboBox(page), "cmbPendType");
    // Item 0 is the limit kind, item 1 the stop kind.
    cmbPendType->addItems({ResText(&Resources(), "TfrmOrderNewDlgEx", "PendTypeLimit", "止盈"),
                           ResText(&Resources(), "TfrmOrderNewDlgEx", "PendTypeStop", "止损")});
    cmbPendType->setCurrentIndex(0);
    grid->addWidget(cmbPendType, 1, 1);
    grid->addWidget(NewLabel("lblStopLimit", QStringLiteral("价格："), page), 2, 0);
    edtStopLimit = Named(new QDoubleSpinBox(page), "edtStopLimit");
    grid->addWidget(edtStopLimit, 2, 1);
    edtStopLimitHint = NewLabel("edtStopLimitHint", QString(), page);
    grid->addWidget(edtStopLimitHint, 2, 2, 1, 2);
    grid->addWidget(NewLabel("lblQty2", QStringLiteral("数量："), page), 3, 0);
    cmbQty2 = Named(new QComboBox(page), "cmbQty2");
    grid->addWidget(cmbQty2, 3, 1);
    grid->addWidget(NewLabel("lblAmount2", QStringLiteral("合约数："), page), 3, 2);
    edtAmount2 = NewReadOnly("edtAmount2", page);
    grid->addWidget(edtAmount2, 3, 3);
    chbStop2 = Named(new QCheckBox(QStringLiteral("止损"), page), "chbStop2");
    edtStop2 = Named(new QDoubleSpinBox(page), "edtStop2");
    edtStop2->setEnabled(false);
    edtStopHint2 = NewLabel("edtStopHint2", QString(), page);
    grid->addWidget(chbStop2, 4, 0);
    grid->addWidget(edtStop2, 4, 1);
    grid->addWidget(edtStopHint2, 4, 2, 1, 2);
    chbLimit2 = Named(new QCheckBox(QStringLiteral("止盈"), page), "chbLimit2");
    edtLimit2 = Named(new QDoubleSpinBox(page), "edtLimit2");
    edtLimit2->setEnabled(false);
    edtLimitHint2 = NewLabel("edtLimitHint2", QString(), page);
    grid->addWidget(chbLimit2, 5, 0);
    grid->addWidget(edtLimit2, 5, 1);
    grid->addWidget(edtLimitHint2, 5, 2, 1, 2);
    lblTickCaption = NewLabel("lblTickCaption", QString(), page);
    grid->addWidget(lblTickCaption, 6, 0, 1, 4);
    m_pendAccountText = NewLabel("Label23", QString(), page);
    grid->addWidget(m_pendAccountText, 7, 0, 1, 2);
    btnSubmit = Named(new QPushButton(QStringLiteral("提交"), page), "btnSubmit");
    btnCancel = Named(new QPushButton(QStringLiteral("取消"), page), "btnCancel");
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnSubmit);
    buttons->addWidget(btnCancel);
    grid->addLayout(buttons, 8, 0, 1, 4);
    return page;
}

// Both quantity boxes get the same list and start on the entry equal to DefaultQty times
// LotFactor.
void TfrmOrderNewDlgEx::FillQuantities()
{
    const TCustomerItem& c = Customer();
    const TStringList lots = TOrderTicket::QuantityList(DM().Company(), c);
    const int index = IndexOfValue(lots, c.DefaultQty * c.LotFactor());
    FillPickList(cmbQty, lots, index);
    FillPickList(cmbQty2, lots, index);
}

// Multiplied below by pip counts to give price distances.
double TfrmOrderNewDlgEx::Unit() const
{
    return DigitUnit(m_quote.Digit);
}

bool TfrmOrderNewDlgEx::ShowMarket(const std::string& symbol)
{
    return Run(pgMarket, symbol);
}

bool TfrmOrderNewDlgEx::ShowPending(const std::string& symbol)
{
    return Run(pgPending, symbol);
}

// The product is set before the page is shown so the page opens with this symbol's figures; true
// only when the dialog ends accepted.
bool TfrmOrderNewDlgEx::Run(int page, const std::string& symbol)
{
    SetProduct(symbol);
    ShowPage(page);
    return exec() == QDialog::Accepted;
}

void TfrmOrderNewDlgEx::SetProduct(const std::string& symbol)
{
    m_symbol = symbol;
    TProductItem* p = nullptr;
    m_known = Products().FindProduct(symbol, p);
    // An unknown symbol leaves the controls as they were and m_known false, which makes the
    // handlers, RecheckMarked and SubmitEntry do nothing.
    if (!m_known)
        return;
    // A copy: the list is refilled when the server sends new products.
    m_quote = *p;
    const TProductItem& q = m_quote;
    const double u = Unit();
    m_productName->setText(GbkQ(q.sName));

    // Stop and limit are entered as distances, not prices: with u 0.0001 and StopPips 30 the
    // default stop distance is 0.0030.
    const double stop = RoundTo(u * q.StopPips, q.Digit);
    const double limit = RoundTo(u * q.LimitPips, q.Digit);
    for (QDoubleSpinBox* e : {edtStop, edtStop2}) {
        SetupPriceEdit(e, q.Digit, u, stop);
        e->setValue(stop);
    }
    for (QDoubleSpinBox* e : {edtLimit, edtLimit2}) {
        SetupPriceEdit(e, q.Digit, u, limit);
        e->setValue(limit);
    }
    SetupPriceEdit(edtStopLimit, q.Digit, u, 0);
    {
        const QSignalBlocker block(edtStopLimit);
        edtStopLimit->setValue(RoundTo(u * q.HangPips + q.Bid, q.Digit));
    }

    // Called directly because the quantity boxes keep their index, so no change signal fires,
    // while the contract size and margin depend on the new quote.
    cmbQtyChange();
    cmbQty2Change();
    // Until the first tick the high and low labels show the bid and the ask.
    ShowPrices(q.Bid, q.Ask);

    TSYSResources* res = &Resources();
    // The second argument is true only for the pending page's stop and limit hints.
    edtStopHint->setText(DistanceHint(res, false, q.Digit, q.StopPips * q.dUnit));
    edtLimitHint->setText(DistanceHint(res, false, q.Digit, q.LimitPips * q.dUnit));
    edtStopHint2->setText(DistanceHint(res, true, q.Digit, q.StopPips * q.dUnit));
    edtLimitHint2->setText(DistanceHint(res, true, q.Digit, q.LimitPips * q.dUnit));
    edtStopLimitHint->setText(DistanceHint(res, false, q.Digit, q.HangPips * q.dUnit));
}

// The high and low arguments go only to their labels; the bid and ask always come from m_quote.
void TfrmOrderNewDlgEx::ShowPrices(double high, double low)
{
    const int d = m_quote.Digit;
    lblTickCaption->setText(QStringLiteral(" %1 / %2").arg(Price(d, m_quote.Bid), Price(d, m_quote.Ask)));
    m_sellPanel->SetPrice(d, m_quote.Bid);
    m_buyPanel->SetPrice(d, m_quote.Ask);
    m_highText->setText(Price(d, high));
    m_lowText->setText(Price(d, low));
}

void TfrmOrderNewDlgEx::cmbQtyChange()
{
    const double lots = LotsOfText(cmbQty->currentText());
    // Contracts are lots times DAmount rounded half to even, e.g. 0.5 lots of a 100000 product
    // show 50000.
    edtAmount->setText(QString::number(static_cast<qint64>(RoundHalfEven(lots * m_quote.DAmount))));
    // The margin the server will take for this order, in the account's currency:
    // the same figures the order is built from, for either side.
    TCustBillItem figures;
    Customer().NewOrderFigures(figures, m_quote, lots);
    const std::string& currency = Customer().Currency;
    // Shown with two decimals, with the account currency after it when the customer has one.
    m_marginText->setText(QString::fromStdString(FormatAmount(2, false, "", figures.usedMrg) +
                                                 (currency.empty() ? std::string() : " " + currency)));
}

void TfrmOrderNewDlgEx::cmbQty2Change()
{
    const double lots = LotsOfText(cmbQty2->currentText());
    // The pending page shows the contract count but no margin.
    edtAmount2->setText(QString::number(static_cast<qint64>(RoundHalfEven(lots * m_quote.DAmount))));
}

void TfrmOrderNewDlgEx::rbSellClick()
{
    const TFlagScope detached(m_typeHandlerDetached);
    cmbPendType->setCurrentIndex(0);
    // A sell is switched to the limit type, which needs a price at least the pending gap above the
    // bid: with Bid 1.1000 and a gap of 0.0020 the bound is 1.1020, so 1.1010 or 0 becomes 1.1020
    // while 1.1050 is kept.
    const double bound = RoundTo(Unit() * m_quote.HangPips + m_quote.Bid, m_quote.Digit);
    const double price = edtStopLimit->value();
    if (price == 0 || price < bound)
        edtStopLimit->setValue(bound);
}

void TfrmOrderNewDlgEx::rbBuyClick()
{
    const TFlagScope detached(m_typeHandlerDetached);
    // Item 0, the limit kind: the default entry price below the ask makes a limit order.
    cmbPendType->setCurrentIndex(0);
    // The buy bound is the ask less the gap, and an entry price above it or zero is lowered to it.
    const double bound = RoundTo(m_quote.Ask - Unit() * m_quote.HangPips, m_quote.Digit);
    const double price = edtStopLimit->value();
    if (price == 0 || price > bound)
        edtStopLimit->setValue(bound);
}

void TfrmOrderNewDlgEx::cmbPendTypeChange()
{
    if (m_typeHandlerDetached || !m_known)
        return;
    const TFlagScope detached(m_typeHandlerDetached);
    const double hang = Unit() * m_quote.HangPips;
    const bool limitKind = cmbPendType->currentIndex() == 0;
    const double price = edtStopLimit->value();
    double bound;
    bool keep;
    // Four cases: buy limit at or below Ask minus the gap, buy stop at or above Ask plus it, sell
    // limit at or above Bid plus it, sell stop at or below Bid minus it. For example, a sell
    // switched to stop with Bid 1.1000, a gap of 0.0020 and price 1.1020 has bound 1.0980, so the
    // price is reset to 1.0980.
    if (rbBuy->isChecked()) {
        bound = limitKind ? m_quote.Ask - hang : m_quote.Ask + hang;
        keep = limitKind ? price <= bound : price >= bound;
    } else {
        bound = limitKind ? m_quote.Bid + hang : m_quote.Bid - hang;
        keep = limitKind ? price >= bound : price <= bound;
    }
    // The flag taken above keeps the new value from sending edtStopLimitChange back to change the
    // type box.
    if (price == 0 || !keep)
        edtStopLimit->setValue(RoundTo(bound, m_quote.Digit));
}

void TfrmOrderNewDlgEx::edtStopLimitChange()
{
    // The type box follows the kind the entry price gives the order.
    if (m_typeHandlerDetached || !m_known || edtStopLimit->value() == 0)
        return;
    const TFlagScope detached(m_typeHandlerDetached);
    const double price = edtStopLimit->value();
    // Only the type box moves, never the price: a buy is the limit kind at or below the ask, a
    // sell above the bid. A buy at 1.1010 with Ask 1.1002 switches the box to the stop item.
    const bool limitKind = rbBuy->isChecked() ? !(price > m_quote.Ask) : price > m_quote.Bid;
    cmbPendType->setCurrentIndex(limitKind ? 0 : 1);
}

void TfrmOrderNewDlgEx::BuildOrder(int side)
{
    // The side is kept so RecheckMarked can rebuild the same order later.
    m_side = side;
    const TCustomerItem& c = Customer();
    const TProductItem& q = m_quote;
    const bool sell = side == 0;
    TCustBillItem& o = *m_order;
    // The order is rebuilt from scratch each time, so nothing from an earlier attempt is sent.
    o = TCustBillItem();
    o.Leverage = c.Leverage;
    o.CustId = c.CustId;
    // The current tab decides the order kind; any page other than the pending one is built as a
    // market order.
    if (pcMain->currentWidget() == tbsPend) {
        const double price = edtStopLimit->value();
        const double stop =
            chbStop2->isChecked() ? RoundTo(sell ? price + edtStop2->value() : price - edtStop2->value(), q.Digit) : 0;
        const double limit = chbLimit2->isChecked()
                                 ? RoundTo(sell ? price - edtLimit2->value() : price + edtLimit2->value(), q.Digit)
                                 : 0;
        TOrderTicket::BuildPending(o, q, c, side, LotsOfText(cmbQty2->currentText()), price, stop, limit);
    } else {
        const double open = sell ? q.Bid : q.Ask;
        // A sell's stop lies above the opening price and its limit below, a buy's the other way; 0
        // means not set. A buy at Ask 1.1002 with distances 0.0030 and 0.0050 gets stop 1.0972 and
        // limit 1.1052.
        const double stop =
            chbStop->isChecked() ? RoundTo(sell ? open + edtStop->value() : open - edtStop->value(), q.Digit) : 0;
        const double limit =
            chbLimit->isChecked() ? RoundTo(sell ? open - edtLimit->value() : open + edtLimit->value(), q.Digit) : 0;
        TOrderTicket::BuildMarket(o, q, c, side, LotsOfText(cmbQty->currentText()), stop, limit);
    }
}

QLabel* TfrmOrderNewDlgEx::HintOf(const QDoubleSpinBox* edit) const
{
    if (edit == edtStop)
        return edtStopHint;
    if (edit == edtLimit)
        return edtLimitHint;
    if (edit == edtStop2)
        return edtStopHint2;
    if (edit == edtLimit2)
        return edtLimitHint2;
    // Any edit not matched above gets the pending price hint, which covers edtStopLimit.
    return edtStopLimitHint;
}

std::vector<QDoubleSpinBox*> TfrmOrderNewDlgEx::CheckedEdits() const
{
    // Reads the kind BuildOrder wrote, so this must run after BuildOrder. A pending order's entry
    // price is always checked; a stop or limit only when its box is ticked.
    const bool market = m_order->stype == "MO";
    std::vector<QDoubleSpinBox*> used;
    if (!market)
        used.push_back(edtStopLimit);
    if ((market ? chbStop : chbStop2)->isChecked())
        used.push_back(market ? edtStop : edtStop2);
    if ((market ? chbLimit : chbLimit2)->isChecked())
        used.push_back(market ? edtLimit : edtLimit2);
    return used;
}

QDoubleSpinBox* TfrmOrderNewDlgEx::EditOf(int field) const
{
    const bool market = m_order->stype == "MO";
    switch (field) {
    case TOrderTicket::fStop:
        return market ? edtStop : edtStop2;
    case TOrderTicket::fLimit:
        return market ? edtLimit : edtLimit2;
    case TOrderTicket::fPrice:
        return edtStopLimit;
    default:
        // Other fields, including fNone, have no edit.
        return nullptr;
    }
}

bool TfrmOrderNewDlgEx::CheckOrder()
{
    // All marks are cleared first, so after this call at most one edit is marked.
    for (QDoubleSpinBox* e : {edtStop, edtLimit, edtStopLimit, edtStop2, edtLimit2})
        ClearInvalid(e, HintOf(e));
    // A text the edit does not hold would be checked and sent as another value.
    for (QDoubleSpinBox* e : CheckedEdits()) {
        if (!EditShowsValue(e)) {
            MarkInvalid(e, RangeText(e, &Resources()), HintOf(e));
            return false;
        }
    }
    TPriceCheck failed;
    const TOrderTicket::TField field = TOrderTicket::CheckOrder(*m_order, m_quote, DM().PriceBandPct, &failed);
    if (field == TOrderTicket::fNone)
        return true;
    QDoubleSpinBox* e = EditOf(field);
    if (field != TOrderTicket::fPrice) {
        // Stop and limit are typed as distances from the price the order opens at.
        const bool market = m_order->stype == "MO";
        const bool sell = m_order->itype == 0;
        const double base = market ? (sell ? m_quote.Bid : m_quote.Ask) : m_order->OpenPrice;
        // The refused bound is a price; it is turned back into a distance from the opening price,
        // the flag being true for a sell's stop and a buy's limit, the two that lie above it.
        failed = DistanceBound(failed, base, (field == TOrderTicket::fStop) == sell, m_quote.Digit);
    }
    MarkInvalid(e, BoundText(field, failed, m_quote.Digit, &Resources()), HintOf(e));
    return false;
}

void TfrmOrderNewDlgEx::RecheckMarked()
{
    // While the user corrects a refused value the red goes as soon as it passes;
    // nothing new is marked and the focus stays where it is.
    if (Busy() || !m_known || (Page() != pgMarket && Page() != pgPending))
        return;
    std::vector<QDoubleSpinBox*> marked;
    for (QDoubleSpinBox* e : {edtStop, edtLimit, edtStopLimit, edtStop2, edtLimit2})
        if (IsMarkedInvalid(e))
            marked.push_back(e);
    if (marked.empty())
        return;
    // The order is rebuilt from the current edits with the side of the last attempt.
    BuildOrder(m_side);
    const std::vector<QDoubleSpinBox*> used = CheckedEdits();
    QDoubleSpinBox* failing = EditOf(TOrderTicket::CheckOrder(*m_order, m_quote, DM().PriceBandPct));
    const bool priceFails = failing == edtStopLimit;
    for (QDoubleSpinBox* e : marked) {
        const bool isUsed = std::find(used.begin(), used.end(), e) != used.end();
        // A refused entry price hides whether the stop and limit would pass.
        const bool fails = isUsed && (!EditShowsValue(e) || e == failing || (priceFails && e != edtStopLimit));
        if (!fails)
            ClearInvalid(e, HintOf(e));
    }
}

void TfrmOrderNewDlgEx::SubmitEntry(int side)
{
    // One order per entry: a second click, or a click while one is out, sends nothing.
    if (Busy() || !m_known || (Page() != pgMarket && Page() != pgPending))
        return;
    // Busy() holds while this scope lasts, so clicks during the check and send return at the guard
    // above.
    const TBusyScope busy(*this);
    BuildOrder(side);
    if (!CheckOrder())
        return;
    std::string error;
    // A sent order waits on the waiting page for TradeAnswer; a send error goes straight to the
    // failure page.
    if (SendOrder(*m_order, false, error))
        ShowPage(pgWaiting);
    else
        ShowFailure(error);
}

void TfrmOrderNewDlgEx::TradeAnswer(const TOrderResult& answer)
{
    if (!answer.Done())
        ShowFailure(TOrderTicket::RefusalText(Resources(), answer));
    else
        ShowSuccess(TOrderTicket::OrderDoneText(Resources(), Products(), *m_order, answer));
}

int TfrmOrderNewDlgEx::EntryPageAfterFailure() const
{
    // After a failure the user returns to the page of the order that failed.
    return m_order->stype == "MO" ? pgMarket : pgPending;
}

void TfrmOrderNewDlgEx::TickArrived(const TTickRecord& tick)
{
    if (!m_known || !SameText(tick.SymbolView(), m_symbol))
        return;
    // The list has already taken the tick: its prices and rates are those shown.
    TProductItem* p = nullptr;
    // Only Bid, Ask, Rate and MRate are taken from the list; the other fields of the copy stay as
    // SetProduct left them.
    if (Products().FindProduct(m_symbol, p)) {
        m_quote.Bid = p->Bid;
        m_quote.Ask = p->Ask;
        m_quote.Rate = p->Rate;
        m_quote.MRate = p->MRate;
    } else {
        // Without a list entry the raw tick prices are rounded to the product's digits.
        m_quote.Bid = RoundTo(tick.Bid, m_quote.Digit);
        m_quote.Ask = RoundTo(tick.Ask, m_quote.Digit);
    }
    ShowPrices(tick.High, tick.Low);
}
