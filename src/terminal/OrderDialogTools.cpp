#include "terminal/OrderDialogTools.h"

#include <cmath>
#include <vector>

#include <QApplication>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QPalette>

#include "terminal/TextBridge.h"

namespace {

// Larger than any price or distance of a product.
constexpr double kMaxPrice = 1e9;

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
    const QSignalBlocker block(box);
    box->clear();
    for (const std::string& item : items)
        box->addItem(GbkQ(item));
    box->setCurrentIndex(items.empty() ? -1 : (index >= 0 && index < box->count() ? index : 0));
}

void SetupPriceEdit(QDoubleSpinBox* edit, int digit, double step, double minimum)
{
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
    const double shown = edit->locale().toDouble(edit->cleanText(), &ok);
    return ok && std::abs(shown - edit->value()) < 0.5 * DigitUnit(edit->decimals());
}

void MarkInvalid(QWidget* field)
{
    QPalette p = field->palette();
    p.setColor(QPalette::Text, kInvalidColor);
    field->setPalette(p);
    field->setFocus();
}

void ClearInvalid(QWidget* field)
{
    QPalette p = field->palette();
    p.setColor(QPalette::Text, QApplication::palette(field).color(QPalette::Text));
    field->setPalette(p);
}

bool IsMarkedInvalid(const QWidget* field)
{
    return field->palette().color(QPalette::Text) == kInvalidColor;
}

double DigitUnit(int digit)
{
    return std::pow(10.0, -digit);
}
