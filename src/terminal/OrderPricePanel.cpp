/*
 * A clickable price panel: a bold caption above a price split into two labels, drawn over a
 * vertical gradient, with optional extra rows below. The labels and any rows added with AddRow let
 * mouse events through, so the whole panel behaves as one button: a left press and release inside
 * it, or Space, Return or Enter, emits clicked(). Gaining or losing focus repaints the panel so
 * paintEvent can draw or drop its focus frame.
 */
#include "terminal/OrderPricePanel.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include "core/ToolsUtils.h"

namespace {

QLabel* NewLabel(const char* name, QWidget* parent)
{
    auto* l = new QLabel(parent);
    l->setObjectName(QString::fromLatin1(name));
    // Clicks on the digits are clicks on the panel.
    l->setAttribute(Qt::WA_TransparentForMouseEvents);
    return l;
}

} // namespace

TOrderPricePanel::TOrderPricePanel(const char* name, const char* captionName, const char* bigName,
                                   const char* smallName, QWidget* parent)
    : QFrame(parent),
      m_layout(new QVBoxLayout(this)),
      m_caption(NewLabel(captionName, this)),
      m_big(NewLabel(bigName, this)),
      m_small(NewLabel(smallName, this)),
      m_from(QColor(240, 240, 240)),
      m_to(QColor(210, 210, 210))
{
    setObjectName(QString::fromLatin1(name));
    setFrameShape(QFrame::StyledPanel);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setMinimumSize(120, 80);
    m_layout->setContentsMargins(4, 2, 4, 4);
    m_layout->setSpacing(2);

    m_caption->setAlignment(Qt::AlignCenter);
    QFont captionFont = m_caption->font();
    captionFont.setBold(true);
    m_caption->setFont(captionFont);
    m_layout->addWidget(m_caption);

    QFont big = m_big->font();
    // m_big gets 8 points over the base size and m_small 18, so the last digits are drawn larger
    // than the leading ones.
    big.setPointSize(big.pointSize() + 8);
    big.setBold(true);
    m_big->setFont(big);
    QFont small = m_small->font();
    small.setPointSize(small.pointSize() + 18);
    small.setBold(true);
    m_small->setFont(small);
    // The first label is aligned right and the second left, with no spacing between them, so the
    // two parts meet as one number; the stretches on both sides centre the pair.
    m_big->setAlignment(Qt::AlignRight | Qt::AlignBottom);
    m_small->setAlignment(Qt::AlignLeft | Qt::AlignBottom);
    auto* digits = new QHBoxLayout;
    digits->setSpacing(0);
    digits->addStretch(1);
    digits->addWidget(m_big);
    digits->addWidget(m_small);
    digits->addStretch(1);
    m_layout->addLayout(digits, 1);
}

// Takes the row and all its current descendants out of mouse handling, so clicks on the row count
// as clicks on the panel; widgets added to the row later are not covered.
void TOrderPricePanel::AddRow(QWidget* row)
{
    row->setParent(this);
    row->setAttribute(Qt::WA_TransparentForMouseEvents);
    for (QWidget* child : row->findChildren<QWidget*>())
        child->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_layout->addWidget(row);
}

void TOrderPricePanel::SplitPriceDigits(const std::string& text, int digit, std::string& big, std::string& small)
{
    // "1.08405" with 5 digits splits into "1.084" and "05"; with 1 digit the tail is 3 so it takes
    // the point: "123.4" gives "12" and "3.4". A text no longer than the tail goes entirely into
    // small, leaving big empty.
    const std::size_t tail = digit == 1 ? 3 : 2;
    const std::size_t cut = text.size() > tail ? text.size() - tail : 0;
    big = text.substr(0, cut);
    small = text.substr(cut);
}

void TOrderPricePanel::SetPrice(int digit, double x)
{
    std::string big;
    std::string small;
    SplitPriceDigits(FormatPrice(digit, false, "", x), digit, big, small);
    m_big->setText(QString::fromStdString(big));
    m_small->setText(QString::fromStdString(small));
}

void TOrderPricePanel::SetColors(const QColor& from, const QColor& to)
{
    m_from = from;
    m_to = to;
    update();
}

void TOrderPricePanel::mousePressEvent(QMouseEvent* event)
{
    // Only a left press arms the click; any later release disarms it.
    m_pressed = event->button() == Qt::LeftButton;
    event->accept();
}

void TOrderPricePanel::mouseReleaseEvent(QMouseEvent* event)
{
    // The release must also fall inside the panel, so dragging off before letting go cancels the
    // click.
    const bool click = m_pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    m_pressed = false;
    event->accept();
    if (click)
        emit clicked();
}

void TOrderPricePanel::mouseDoubleClickEvent(QMouseEvent* event)
{
    // The first press and release already traded; the second half is not a click.
    m_pressed = false;
    event->accept();
}

void TOrderPricePanel::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    if (key != Qt::Key_Space && key != Qt::Key_Return && key != Qt::Key_Enter) {
        QFrame::keyPressEvent(event);
        return;
    }
    // Not passed on: Return would also reach the dialog's default button.
    event->accept();
    // Holding the key down emits once, not once per repeat.
    if (!event->isAutoRepeat())
        emit clicked();
}

void TOrderPricePanel::focusInEvent(QFocusEvent* event)
{
    QFrame::focusInEvent(event);
    // Repaints so the focus frame appears or disappears at once.
    update();
}

void TOrderPricePanel::focusOutEvent(QFocusEvent* event)
{
    QFrame::focusOutEvent(event);
    update();
}

void TOrderPricePanel::paintEvent(QPaintEvent* event)
{
    {
        // Scoped so this painter is finished before QFrame::paintEvent opens its own, since a
        // widget can have only one active painter; the frame's border is then drawn over the
        // gradient.
        QPainter painter(this);
        QLinearGradient g(0, 0, 0, height());
        g.setColorAt(0, m_from);
        g.setColorAt(1, m_to);
        painter.fillRect(rect(), g);
    }
    QFrame::paintEvent(event);
    if (hasFocus()) {
        // A frame that stays visible on either gradient.
        QPainter painter(this);
        // A white dashed line with a black dotted line inside it, so one of the two contrasts with
        // any gradient.
        painter.setPen(QPen(Qt::white, 2, Qt::DashLine));
        painter.drawRect(rect().adjusted(2, 2, -3, -3));
        painter.setPen(QPen(Qt::black, 1, Qt::DotLine));
        painter.drawRect(rect().adjusted(4, 4, -5, -5));
    }
}
