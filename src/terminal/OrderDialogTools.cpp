/*
 * Helpers the order dialogs share: reading a quantity text, filling pick lists and price edits,
 * marking a field invalid and undoing it, wording the messages for a rejected price, and building
 * the name label, read-only fields and the waiting and result pages. The invalid mark is kept in
 * the field itself: its palette's text colour, which IsMarkedInvalid reads back, and for a hint
 * label a dynamic property holding the label's own text, which ClearInvalid restores. Each message
 * comes from ResText, with the text passed as the last argument used when no table supplies one.
 */
#include "terminal/OrderDialogTools.h"

#include <cmath>
#include <vector>

#include <QApplication>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <QVBoxLayout>

#include "records/CustBills.h"
#include "records/Products.h"
#include "records/TradeRules.h"
#include "terminal/TextBridge.h"

namespace {

// Larger than any price or distance of a product.
constexpr double kMaxPrice = 1e9;

// IsMarkedInvalid compares the field's active text colour with exactly this value, so any field
// whose text is already pure red reads as marked.
const QColor kInvalidColor(255, 0, 0);

} // namespace

double LotsOfText(const QString& text)
{
    QString t = text.trimmed();
    t.remove(QLatin1Char(','));
    bool ok = false;
    const double v = t.toDouble(&ok);
    return ok ? v : 0;
}

void FillPickList(QComboBox* box, const TStringList& items, int index)
{
    // Keeps clear(), the refill and the final selection from sending index-change signals to the
    // dialog's handlers.
    const QSignalBlocker block(box);
    box->clear();
    for (const std::string& item : items)
        box->addItem(GbkQ(item));
    // An index outside the list falls back to the first entry (index 5 with 3 items selects 0); an
    // empty list leaves nothing selected (-1).
    box->setCurrentIndex(items.empty() ? -1 : (index >= 0 && index < box->count() ? index : 0));
}

void SetupPriceEdit(QDoubleSpinBox* edit, int digit, double step, double minimum)
{
    // Changing decimals or range can clamp the held value; the blocker keeps that from firing
    // valueChanged.
    const QSignalBlocker block(edit);
    edit->setDecimals(digit);
    edit->setSingleStep(step);
    edit->setRange(minimum, kMaxPrice);
}

bool EditShowsValue(QDoubleSpinBox* edit)
{
    // Not interpretText(): it would put the held value back into the text, and
    // the user would see the price change as the order goes.
    bool ok = false;
    // Parses the text as shown, in the edit's locale, and compares it with the held value within
    // half a unit of the last decimal: with 4 decimals, shown "1.0841" against held 1.0840 differs
    // by 0.0001, not below 0.00005, so false. A text that does not parse also gives false.
    const double shown = edit->locale().toDouble(edit->cleanText(), &ok);
    return ok && std::abs(shown - edit->value()) < 0.5 * DigitUnit(edit->decimals());
}

namespace {

// Name of the property where MarkInvalid saves the hint's own text; its being set is what tells
// ClearInvalid there is text to put back.
const char* const kHintTextProperty = "orvoHintText";

// Only the Active and Inactive groups change, so the Disabled text colour is left as it was.
void SetEnabledTextColour(QWidget* field, const QColor& colour)
{
    QPalette p = field->palette();
    p.setColor(QPalette::Active, QPalette::Text, colour);
    p.setColor(QPalette::Inactive, QPalette::Text, colour);
    field->setPalette(p);
}

} // namespace

void MarkInvalid(QWidget* field, const QString& why, QLabel* hint)
{
    SetEnabledTextColour(field, kInvalidColor);
    field->setToolTip(why);
    // With an empty why the hint is not touched; the field still turns red and gets an empty
    // tooltip.
    if (hint && !why.isEmpty()) {
        // Saved only on the first mark, so marking twice keeps the label's own text rather than
        // the first message.
        if (!hint->property(kHintTextProperty).isValid())
            hint->setProperty(kHintTextProperty, hint->text());
        hint->setText(why);
        hint->setStyleSheet(QStringLiteral("color: #FF0000;"));
    }
    field->setFocus();
}

void ClearInvalid(QWidget* field, QLabel* hint)
{
    // Colours come back from the application palette for this widget, not from a saved copy, so a
    // custom text colour the field had before marking is not restored.
    const QPalette app = QApplication::palette(field);
    QPalette p = field->palette();
    p.setColor(QPalette::Active, QPalette::Text, app.color(QPalette::Active, QPalette::Text));
    p.setColor(QPalette::Inactive, QPalette::Text, app.color(QPalette::Inactive, QPalette::Text));
    field->setPalette(p);
    field->setToolTip(QString());
    // With no saved text the hint is left alone, so clearing a field that was never marked does
    // not blank its label.
    if (hint && hint->property(kHintTextProperty).isValid()) {
        hint->setText(hint->property(kHintTextProperty).toString());
        hint->setProperty(kHintTextProperty, QVariant());
        hint->setStyleSheet(QString());
    }
}

bool IsMarkedInvalid(const QWidget* field)
{
    return field->palette().color(QPalette::Active, QPalette::Text) == kInvalidColor;
}

// A bound that is not finite (NaN or infinite) gets the plain invalid message; otherwise the
// message states the bound in the product's digits, at most or at least as failed.AtLeast says.
QString BoundText(TOrderTicket::TField field, const TPriceCheck& failed, int digit, TSYSResources* res)
{
    const QString name = field == TOrderTicket::fStop    ? ResText(res, "TOrderDialogTools", "StopName", "止损")
                         : field == TOrderTicket::fLimit ? ResText(res, "TOrderDialogTools", "LimitName", "止盈")
                                                         : ResText(res, "TOrderDialogTools", "PriceName", "价格");
    if (!std::isfinite(failed.Bound))
        return ResText(res, "TOrderDialogTools", "FieldInvalid", "%1无效").arg(name);
    const QString price = QString::fromStdString(FormatPrice(digit, false, "", failed.Bound));
    return (!failed.AtLeast ? ResText(res, "TOrderDialogTools", "FieldAtMost", "%1须 ≤ %2")
                            : ResText(res, "TOrderDialogTools", "FieldAtLeast", "%1须 ≥ %2"))
        .arg(name, price);
}

// Turns a price bound into a bound on the distance. Up: distance = price - base, so "price ≥
// 1.0850" with base 1.0840 becomes "distance ≥ 0.0010". Down: distance = base - price, which flips
// the direction, so "price ≥ 1.0830" becomes "distance ≤ 0.0010"; hence AtLeast = (up ==
// price.AtLeast).
TPriceCheck DistanceBound(const TPriceCheck& price, double base, bool up, int digit)
{
    TPriceCheck d = price;
    d.Bound = RoundTo(up ? price.Bound - base : base - price.Bound, digit);
    d.AtLeast = up == price.AtLeast;
    return d;
}

QString RangeText(const QDoubleSpinBox* edit, TSYSResources* res)
{
    // Uses the edit's own decimals, minimum and maximum, so the message matches what
    // SetupPriceEdit set.
    const int digit = edit->decimals();
    return ResText(res, "TOrderDialogTools", "FieldRange", "须在 %1 与 %2 之间")
        .arg(QString::fromStdString(FormatPrice(digit, false, "", edit->minimum())),
             QString::fromStdString(FormatPrice(digit, false, "", edit->maximum())));
}

QString DistanceHint(TSYSResources* res, bool fromEntry, int digit, double distance)
{
    const QString text = QString::fromStdString(FormatPrice(digit, true, "", distance));
    return fromEntry ? ResText(res, "TOrderDialogTools", "DistanceFromEntry", "距离委托价 %1").arg(text)
                     : ResText(res, "TOrderDialogTools", "DistanceFromPrice", "距离当前价格 %1").arg(text);
}

QString OrderLostText(TSYSResources* res)
{
    return ResText(res, "TOrderDialogTools", "OrderOutcomeLost",
                   "交易连接已断开, 没有收到订单的结果。\n订单可能已经成交, 请查看持仓和挂单列表。");
}

// 4 gives 0.0001; 0 gives 1.
double DigitUnit(int digit)
{
    return std::pow(10.0, -digit);
}

QLabel* NewLabel(const char* name, const QString& text, QWidget* parent)
{
    return Named(new QLabel(text, parent), name);
}

QLineEdit* NewReadOnly(const char* name, QWidget* parent)
{
    auto* e = Named(new QLineEdit(parent), name);
    e->setReadOnly(true);
    // A figure to read, not to type: no focus, and the window's colour instead of an edit's.
    e->setFocusPolicy(Qt::NoFocus);
    // Base is a line edit's background role; taking the Window colour makes the field look like
    // part of the dialog.
    QPalette p = e->palette();
    p.setColor(QPalette::Base, p.color(QPalette::Window));
    e->setPalette(p);
    return e;
}

QLabel* NewNameLabel(QWidget* parent)
{
    QLabel* label = NewLabel("Label1", QString(), parent);
    QFont font = label->font();
    font.setBold(true);
    font.setPointSize(font.pointSize() + 2);
    label->setFont(font);
    return label;
}

QWidget* NewWaitingPage(QPushButton*& cancel)
{
    auto* page = Named(new QWidget, "tbsWaiting");
    // The stretches above and below the two lines centre them vertically, with the cancel button
    // at the bottom right.
    auto* l = new QVBoxLayout(page);
    l->addStretch(1);
    l->addWidget(NewLabel("lblWaiting1", QStringLiteral("请等待,订单正在处理..."), page));
    l->addWidget(NewLabel("lblWaiting2", QStringLiteral("请等待系统回应,可能需要等一会"), page));
    l->addStretch(1);
    cancel = Named(new QPushButton(QStringLiteral("取消操作"), page), "btnCancelWait");
    l->addWidget(cancel, 0, Qt::AlignRight);
    return page;
}

QWidget* NewResultPage(const char* pageName, const char* labelName, QLabel*& label, const char* buttonName,
                       QPushButton*& button)
{
    auto* page = Named(new QWidget, pageName);
    auto* l = new QVBoxLayout(page);
    label = NewLabel(labelName, QString(), page);
    label->setWordWrap(true);
    // Stretch 1 lets the wrapped message take the page's height above the button.
    l->addWidget(label, 1);
    button = Named(new QPushButton(QStringLiteral("确定"), page), buttonName);
    l->addWidget(button, 0, Qt::AlignRight);
    return page;
}

void ShowResultButton(QPushButton* button, std::initializer_list<QPushButton*> buttons)
{
    // A null button clears the default from all of them and moves no focus; a button not in the
    // list gets the focus but its default state is left unchanged.
    for (QPushButton* b : buttons)
        b->setDefault(b == button);
    if (button)
        button->setFocus();
}
