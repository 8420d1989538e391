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

const char* const kCancelWaitQuestion = "无法取消您的操作,系统已经接受你的请求,\n关闭这个窗口,并不会影响订单的执行。\n"
                                        "订单仍可能成交; 结果到达时, 终端会另行通知。\n确定不再等待吗?";
const char* const kOrderLostText = "交易连接已断开, 没有收到订单的结果。\n订单可能已经成交, 请查看持仓和挂单列表。";

QLabel* NewLabel(const char* name, const QString& text, QWidget* parent)
{
    return Named(new QLabel(text, parent), name);
}

QLineEdit* NewReadOnly(const char* name, QWidget* parent)
{
    auto* e = Named(new QLineEdit(parent), name);
    e->setReadOnly(true);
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
    l->addWidget(label, 1);
    button = Named(new QPushButton(QStringLiteral("确定"), page), buttonName);
    l->addWidget(button, 0, Qt::AlignRight);
    return page;
}
