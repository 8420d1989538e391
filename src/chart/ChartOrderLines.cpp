/*
 * Draws the orders of one symbol as horizontal lines on the chart's price pane, and lets the user
 * drag a stop, limit or pending line to a new price. Prepare reads the orders from Source into
 * m_orders and hands the pane their prices, and Paint draws what the last Prepare read. An event
 * filter on the chart turns press, move and release into a drag, which Drop passes to
 * Source->MoveOrderLine. Source fills the context menus over a line or over the price axis. Pixel
 * and price conversions both use pane 0's scale.
 */
#include "chart/ChartOrderLines.h"

#include <algorithm>
#include <cmath>

#include <QContextMenuEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>

#include "chart/GP.h"
#include "core/TextUtils.h"
#include "terminal/TextBridge.h"

namespace {

const QColor kEntryColour(0, 140, 255);
const QColor kStopColour(230, 40, 40);
const QColor kLimitColour(40, 190, 60);
const QColor kPendingColour(255, 160, 0);

} // namespace

TChartOrderLines::TChartOrderLines(TGP& chart)
    : QObject(&chart),
      m_chart(chart)
{
    m_orders.reserve(16);
    chart.installEventFilter(this);
    Retranslate();
}

void TChartOrderLines::Retranslate()
{
    TSYSResources* res = m_chart.Resources;
    m_buyText = ResText(res, "TChartOrderLines", "Buy", "买入");
    m_sellText = ResText(res, "TChartOrderLines", "Sell", "卖出");
    // These texts carry %1 placeholders, which Paint fills with the order heading or the bill id.
    m_pendingText = ResText(res, "TChartOrderLines", "Pending", "%1 委托");
    m_stopText = ResText(res, "TChartOrderLines", "StopLoss", "#%1 止损");
    m_limitText = ResText(res, "TChartOrderLines", "TakeProfit", "#%1 止盈");
}

TChartOrderLines::~TChartOrderLines() = default;

void TChartOrderLines::SetShown(bool on)
{
    m_shown = on;
    m_dragging = false;
    m_chart.update();
}

double TChartOrderLines::LinePrice(const TChartOrder& o, TOrderLineKind kind)
{
    switch (kind) {
    case TOrderLineKind::olStop:
        return o.Stop;
    case TOrderLineKind::olLimit:
        return o.Limit;
    default:
        return o.Price;
    }
}

int TChartOrderLines::PriceY(double price) const
{
    const TPanePainter& pane = m_chart.Painter(0);
    const int bottom = pane.PlotBottom - 1;
    const double range = static_cast<double>(pane.ScaleMax) - pane.ScaleMin;
    // An empty scale or a plot with no rows gives -1 instead of dividing by zero.
    if (range <= 0 || bottom <= pane.PlotTop)
        return -1;
    // Example: ScaleMin 100, ScaleMax 110, PlotTop 10 and PlotBottom 111 give bottom row 110, so
    // price 105 maps to 110 - 50 = 60.
    return bottom - static_cast<int>(std::lround((price - pane.ScaleMin) * (bottom - pane.PlotTop) / range));
}

double TChartOrderLines::YPrice(int y) const
{
    const TPanePainter& pane = m_chart.Painter(0);
    const int bottom = pane.PlotBottom - 1;
    if (bottom <= pane.PlotTop)
        return 0;
    // The inverse of PriceY, rounded to Digits decimals: with the same scale, y 60 gives 105.
    const double v = pane.ScaleMin + (static_cast<double>(bottom - y) *
                                      (static_cast<double>(pane.ScaleMax) - pane.ScaleMin) / (bottom - pane.PlotTop));
    return RoundTo(v, Digits);
}

void TChartOrderLines::PaintLine(QPainter& p, double price, const QColor& colour, const QString& label, bool dashed,
                                 TPins* pins)
{
    const TPanePainter& pane = m_chart.Painter(0);
    int y = PriceY(price);
    const bool above = y < pane.PlotTop;
    const bool below = y > pane.PlotBottom - 1;
    if (above || below) {
        // Off the scale (the scale follows the bars, not a far order): the line is
        // named at the edge it lies beyond, one under the other.
        if (!pins)
            return;
        // Each edge keeps its own count, so pinned labels stack kPinStep apart, downward from the
        // top or upward from the bottom.
        int& count = above ? pins->Top : pins->Bottom;
        y = above ? pane.PlotTop + kPinStep / 2 + count * kPinStep
                  : pane.PlotBottom - 1 - kPinStep / 2 - count * kPinStep;
        ++count;
        p.setPen(colour);
        p.drawText(pane.PlotLeft + 4, y + 4, (above ? QStringLiteral("▲ ") : QStringLiteral("▼ ")) + label);
    } else {
        p.setPen(QPen(colour, 1, dashed ? Qt::DashLine : Qt::SolidLine));
        p.drawLine(pane.PlotLeft, y, pane.PlotRight - 1, y);
        p.drawText(pane.PlotLeft + 4, y - 3, label);
    }
    const QString priceText = QString::number(price, 'f', Digits);
    // The price tag sits in the axis column right of the plot, centred on y.
    const QRect tag(pane.PlotRight, y - 7, TGP::kAxisWidth, 14);
    p.fillRect(tag, colour);
    p.setPen(Qt::black);
    p.drawText(tag.adjusted(2, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, priceText);
}

void TChartOrderLines::Prepare()
{
    TPanePainter& pane = m_chart.Painter(0);
    m_prices.clear();
    // The pane is pointed at m_prices on every call. With the overlay off, or no source or symbol,
    // the list stays empty.
    pane.IncludePrices = &m_prices;
    if (!m_shown || !Source || Symbol.empty()) {
        m_orders.clear();
        return;
    }
    // Paints are coalesced to one a frame: the bills are read here, not on every tick.
    Source->ChartOrders(Symbol, m_orders);
    for (const TChartOrder& o : m_orders)
        for (const double price : {o.Price, o.Stop, o.Limit})
            if (price > 0)
                m_prices.push_back(price);
}

void TChartOrderLines::Paint(QPainter& p)
{
    if (!m_shown || !Source || Symbol.empty() || m_chart.ShowFs())
        return;
    const TPanePainter& pane = m_chart.Painter(0);
    if (pane.ScaleMax <= pane.ScaleMin)
        return;
    p.save();
    p.setClipRect(QRect(QPoint(0, pane.PlotTop), QPoint(m_chart.width(), pane.PlotBottom)));
    TPins pins;
    for (const TChartOrder& o : m_orders) {
        const QString id = QString::fromStdString(o.BillId);
        const QString head =
            QStringLiteral("#%1 %2 %3").arg(id, o.Side == 1 ? m_buyText : m_sellText, QString::number(o.Lots, 'f', 2));
        if (o.Pending) {
            PaintLine(p, o.Price, kPendingColour, m_pendingText.arg(head), false, &pins);
        } else {
            const QString profit = QString::number(o.Profit, 'f', 2);
            PaintLine(p, o.Price, kEntryColour,
                      head + QStringLiteral("  ") + (o.Profit > 0 ? QStringLiteral("+") : QString()) + profit, false,
                      &pins);
        }
        if (o.Stop > 0)
            PaintLine(p, o.Stop, kStopColour, m_stopText.arg(id), true, &pins);
        if (o.Limit > 0)
            PaintLine(p, o.Limit, kLimitColour, m_limitText.arg(id), true, &pins);
    }
    if (m_dragging) {
        const QColor colour = m_dragKind == TOrderLineKind::olStop    ? kStopColour
                              : m_dragKind == TOrderLineKind::olLimit ? kLimitColour
                                                                      : kPendingColour;
        // The dragged line gets no pins, so it is drawn only while its price maps inside the plot,
        // which the clamped drag keeps it to.
        PaintLine(p, m_dragPrice, colour.lighter(150),
                  QStringLiteral("#%1 → %2")
                      .arg(QString::fromStdString(m_dragOrder.BillId), QString::number(m_dragPrice, 'f', Digits)),
                  false);
    }
    p.restore();
}

bool TChartOrderLines::LineAt(int x, int y, int& index, TOrderLineKind& kind) const
{
    const TPanePainter& pane = m_chart.Painter(0);
    if (!m_shown || x < pane.PlotLeft || x > pane.PlotRight || y < pane.PlotTop || y > pane.PlotBottom)
        return false;
    // best starts just past the grab distance. With the strict comparison below, on equal distance
    // the earlier order wins, and within one order stop wins before limit before entry.
    int best = kGrab + 1;
    for (std::size_t i = 0; i < m_orders.size(); ++i) {
        const TChartOrder& o = m_orders[i];
        for (TOrderLineKind k : {TOrderLineKind::olStop, TOrderLineKind::olLimit, TOrderLineKind::olEntry}) {
            const double price = LinePrice(o, k);
            if (price <= 0)
                continue;
            const int d = std::abs(PriceY(price) - y);
            if (d < best) {
                best = d;
                index = static_cast<int>(i);
                // A pending order's price line is reported as olPending, which the press handler
                // lets the user drag, unlike an open order's entry line.
                kind = k == TOrderLineKind::olEntry && o.Pending ? TOrderLineKind::olPending : k;
            }
        }
    }
    return best <= kGrab;
}

void TChartOrderLines::Drop()
{
    m_dragging = false;
    m_chart.releaseMouse();
    const TChartOrder order = m_dragOrder;
    const double price = m_dragPrice;
    // Dropping on the line's own price, rounded as when the drag started, sends nothing.
    if (Source && price > 0 && price != RoundTo(LinePrice(order, m_dragKind), Digits)) {
        // The line shows the drop while the question is open.
        m_dragging = true;
        m_chart.update();
        // MoveOrderLine may run a nested event loop. QPointer notices if the chart, and with it
        // this child object, was deleted; after that no member may be touched.
        QPointer<TGP> alive(&m_chart);
        Source->MoveOrderLine(order, m_dragKind, price, &m_chart);
        if (!alive)
            return; // the chart was closed while the question was open
        m_dragging = false;
    }
    // Back to the bill's own price: the server's push moves it when the change was taken.
    m_chart.update();
}

bool TChartOrderLines::ShowMenu(const QPoint& pos)
{
    int index = -1;
    TOrderLineKind kind = TOrderLineKind::olEntry;
    if (!Source || !LineAt(pos.x(), pos.y(), index, kind))
        return false;
    // A copy, so the order passed to Source stays valid even if m_orders is refilled while the
    // menu runs.
    const TChartOrder order = m_orders[static_cast<std::size_t>(index)];
    QMenu menu(&m_chart);
    menu.setObjectName(QStringLiteral("OrderLineMenu"));
    Source->FillOrderLineMenu(order, menu);
    // Source may add nothing for this order, in which case the event is left to the chart.
    if (menu.isEmpty())
        return false;
    menu.exec(m_chart.mapToGlobal(pos));
    return true;
}

bool TChartOrderLines::ShowAxisMenu(const QPoint& pos)
{
    const TPanePainter& pane = m_chart.Painter(0);
    // Only the axis column right of the plot, between its top and bottom rows, opens this menu.
    if (!Source || Symbol.empty() || pos.x() <= pane.PlotRight || pos.y() < pane.PlotTop ||
        pos.y() > pane.PlotBottom - 1)
        return false;
    const double price = YPrice(pos.y());
    if (price <= 0)
        return false;
    QMenu menu(&m_chart);
    menu.setObjectName(QStringLiteral("PriceAxisMenu"));
    Source->FillPriceAxisMenu(Symbol, price, QString::number(price, 'f', Digits), menu);
    if (menu.isEmpty())
        return false;
    menu.exec(m_chart.mapToGlobal(pos));
    return true;
}

bool TChartOrderLines::eventFilter(QObject* watched, QEvent* e)
{
    if (watched != &m_chart)
        return false;
    // The price axis has its own menu, whether the lines are shown or not.
    if (e->type() == QEvent::ContextMenu && ShowAxisMenu(static_cast<QContextMenuEvent*>(e)->pos()))
        return true;
    if (!m_shown)
        return false;
    switch (e->type()) {
    case QEvent::MouseButtonPress: {
        auto* me = static_cast<QMouseEvent*>(e);
        int index = -1;
        TOrderLineKind kind = TOrderLineKind::olEntry;
        const QPoint pos = me->position().toPoint();
        // Only the left button on a stop, limit or pending line starts a drag, and not while a
        // drawing tool is armed; every other press still reaches the chart.
        if (me->button() != Qt::LeftButton || m_chart.DrawTool().Armed() || !LineAt(pos.x(), pos.y(), index, kind) ||
            kind == TOrderLineKind::olEntry)
            return false;
        m_dragging = true;
        m_dragOrder = m_orders[static_cast<std::size_t>(index)];
        m_dragKind = kind;
        // The start price is rounded like YPrice's results, so Drop can compare the two.
        m_dragPrice = RoundTo(LinePrice(m_dragOrder, kind), Digits);
        m_chart.setFocus(Qt::MouseFocusReason);
        m_chart.setCursor(Qt::SizeVerCursor);
        m_chart.update();
        return true;
    }
    case QEvent::MouseMove: {
        auto* me = static_cast<QMouseEvent*>(e);
        const QPoint pos = me->position().toPoint();
        if (m_dragging) {
            const TPanePainter& pane = m_chart.Painter(0);
            // The y is clamped into the plot rows so that the dragged price stays on the scale.
            m_dragPrice = YPrice(std::clamp(pos.y(), pane.PlotTop, pane.PlotBottom - 1));
            m_chart.update();
            return true;
        }
        int index = -1;
        TOrderLineKind kind = TOrderLineKind::olEntry;
        // Over a draggable line with no button held, the cursor shows that it can be dragged;
        // entry lines keep the normal cursor.
        if (me->buttons() == Qt::NoButton && LineAt(pos.x(), pos.y(), index, kind) && kind != TOrderLineKind::olEntry) {
            m_chart.setCursor(Qt::SizeVerCursor);
            return true;
        }
        return false;
    }
    case QEvent::MouseButtonRelease:
        if (!m_dragging)
            return false;
        m_chart.setCursor(Qt::ArrowCursor);
        Drop();
        return true;
    case QEvent::MouseButtonDblClick: {
        // The second half of a double click on a line is not a chart command.
        auto* me = static_cast<QMouseEvent*>(e);
        int index = -1;
        TOrderLineKind kind = TOrderLineKind::olEntry;
        const QPoint pos = me->position().toPoint();
        return LineAt(pos.x(), pos.y(), index, kind);
    }
    case QEvent::ContextMenu:
        return ShowMenu(static_cast<QContextMenuEvent*>(e)->pos());
    case QEvent::FocusOut:
        // Losing focus ends a drag without Drop, so no move is sent to Source.
        m_dragging = false;
        return false;
    default:
        return false;
    }
}
