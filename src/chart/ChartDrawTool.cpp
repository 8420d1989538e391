/*
 * Runs one drawing gesture. Start arms the tool and Begin takes the press as point 0. Drag writes
 * the moving end into point 1, and Finish writes the final end there and disarms with two points
 * taken. Every point is clamped to the plot as PlotOf gives it. While the gesture lasts,
 * PreviewShapes and PaintPreview draw the shape between the first two points, and MakeLine
 * converts the pixels into bar and price positions.
 */
#include "chart/ChartDrawTool.h"

#include <algorithm>
#include <cmath>

#include <QFontMetrics>
#include <QPainter>
#include <QPen>

#include "chart/AddStr.h"

namespace {

// The plot of a pane as the drawing tools use it: the reported rectangle, whose bottom
// lies one pixel below the lowest row the scale maps to.
TLineShapeParams PlotOf(const TPanePainter& pane)
{
    TLineShapeParams s;
    s.Left = pane.PlotLeft;
    s.Top = pane.PlotTop;
    s.Right = pane.PlotRight;
    s.Bottom = pane.PlotBottom - 1;
    s.Max = pane.ScaleMax;
    s.Min = pane.ScaleMin;
    return s;
}

} // namespace

void TChartDrawTool::Start(int kind, const QColor& color)
{
    m_armed = true;
    m_kind = kind;
    m_color = color;
    m_penWidth = 1;
    m_count = 0;
    for (ToolPoint& p : m_points)
        p = ToolPoint();
}

void TChartDrawTool::Disarm()
{
    m_armed = false;
    m_count = 0;
}

ToolPoint TChartDrawTool::Clamped(QPoint pos, const TPanePainter& pane) const
{
    const TLineShapeParams s = PlotOf(pane);
    // The upper bounds are raised to the lower ones so that a plot with no width or height still
    // gives std::clamp a valid range; the point then sits on its left or top edge.
    return {std::clamp(pos.x(), s.Left, std::max(s.Left, s.Right)),
            static_cast<double>(std::clamp(pos.y(), s.Top, std::max(s.Top, s.Bottom)))};
}

void TChartDrawTool::Begin(QPoint pos, const TPanePainter& pane)
{
    if (!m_armed)
        return;
    m_points[0] = Clamped(pos, pane);
    // Point 1 starts on point 0, so before the first move the preview is a zero-length shape.
    m_points[1] = m_points[0];
    m_count = 1;
}

void TChartDrawTool::Drag(QPoint pos, const TPanePainter& pane)
{
    if (Drawing())
        m_points[m_count] = Clamped(pos, pane);
}

void TChartDrawTool::Finish(QPoint pos, const TPanePainter& pane)
{
    if (!Drawing())
        return;
    m_points[m_count] = Clamped(pos, pane);
    ++m_count;
    m_armed = false;
}

void TChartDrawTool::PreviewShapes(const TPanePainter& pane, int textHeight, TLineShapes& out) const
{
    out.Clear();
    if (!Drawing())
        return;
    TLineShapeParams s = PlotOf(pane);
    s.TextHeight = textHeight;
    s.Preview = true;
    const QPoint a(m_points[0].X, static_cast<int>(m_points[0].Y));
    const QPoint b(m_points[1].X, static_cast<int>(m_points[1].Y));
    BuildLineShapes(m_kind, a, b, s, out);
}

void TChartDrawTool::PaintPreview(QPainter& p, const TPanePainter& pane, const QFont& font)
{
    if (!Drawing())
        return;
    PreviewShapes(pane, QFontMetrics(font).height(), m_shapes);
    p.save();
    p.setFont(font);
    p.setClipping(false);
    m_shapes.Paint(p, QPen(m_color, m_penWidth));
    p.restore();
}

bool TChartDrawTool::MakeLine(const TPanePainter& pane, int scale, int leftBar, QWidget* parent, TSYSResources* res,
                              XXLine& line)
{
    if (m_kind == kText) {
        TAddStr dlg(parent, res);
        dlg.SetColor(m_color);
        if (dlg.exec() != TAddStr::kOk)
            return false;
        m_color = dlg.Color();
        m_text = dlg.Text().toStdString();
        m_fontSize = dlg.FontSize();
    }
    const TLineShapeParams s = PlotOf(pane);
    line = XXLine();
    line.Kind = m_kind;
    line.Color = m_color;
    line.PenWidth = m_penWidth;
    if (m_kind == kText) {
        line.FontSize = m_fontSize;
        line.Text = m_text;
    }
    // k is the price change per pixel row. Example: Max 110, Min 100, Top 0 and Bottom 100 give
    // 0.1, so Y 25 is price 107.5. A plot without rows gives 0, and every point becomes Max.
    const double k = s.Bottom > s.Top ? (static_cast<double>(s.Max) - s.Min) / (s.Bottom - s.Top) : 0;
    // Only the points taken are positions; the others stay 0.
    for (int i = 0; i < std::min(m_count, 3); ++i) {
        // Integer division by the bar width in pixels, which is at least 1: Left 50, X 130, scale
        // 8 and leftBar 100 give bar 110.
        line.Bar[i] = (m_points[i].X - s.Left) / std::max(1, scale) + leftBar;
        line.Price[i] = static_cast<float>(s.Max - (m_points[i].Y - s.Top) * k);
    }
    return true;
}
