/*
 * Turns the two screen points of a drawing-tool object into the segments, arcs and labels of a
 * TLineShapes, and paints them. BuildLineShapes clears the output and then chooses the shapes by
 * kind. HalfEllipse computes the arc's box, Levels adds horizontal price levels, and rays and
 * extended lines are clipped through TPanePainter::ClipRay and TrendLine. Paint then draws
 * everything with one pen: segments first, then arcs, then labels.
 */
#include "formula/LineShapes.h"

#include <cstdlib>
#include <iterator>

#include <QPainter>
#include <QPen>

#include "formula/PanePainter.h"

namespace {

// The fractions of the distance from the base level to the 100% level that get a dotted level
// line. Kind 11 uses the first table and other level kinds use the second.
const float kPercentLevels[] = {0.25f, 0.333f, 0.5f};
const float kGoldenLevels[] = {0.236f, 0.382f, 0.5f, 0.618f, 0.809f, 1.382f, 1.618f, 2.0f, 2.382f, 2.618f};

// The half-ellipse that starts at a and has b as its outermost point, drawn anticlockwise.
TLineShapes::TArc HalfEllipse(QPoint a, QPoint b)
{
    // The box measures 2·dx by 2·dy. Which side of a the point b lies on decides where the box
    // sits and the start angle; the span is always 180 degrees. For example, a=(100,100) and
    // b=(140,130) fall in the second case: box (100,70,80,60), starting at 180.
    const int dx = std::abs(b.x() - a.x());
    const int dy = std::abs(b.y() - a.y());
    if (b.y() > a.y() && b.x() < a.x())
        return {QRect(a.x() - dx, a.y(), 2 * dx, 2 * dy), 90, 180};
    if (b.y() > a.y())
        return {QRect(a.x(), a.y() - dy, 2 * dx, 2 * dy), 180, 180};
    if (b.x() < a.x())
        return {QRect(a.x() - 2 * dx, a.y() - dy, 2 * dx, 2 * dy), 0, 180};
    return {QRect(a.x() - dx, a.y() - 2 * dy, 2 * dx, 2 * dy), 270, 180};
}

void Levels(int kind, QPoint a, QPoint b, const TLineShapeParams& s, TLineShapes& out)
{
    // k is price per pixel. When it is not positive (including NaN), nothing is added.
    const float k = (s.Max - s.Min) / static_cast<float>(s.Bottom - s.Top);
    if (!(k > 0))
        return;
    // base and full are the prices at the heights of a and b. For example, Top 0, Bottom 100, Max
    // 20 and Min 10 give k 0.1; a.y 80 gives base 12 and b.y 30 gives full 17. The ratio 0.5 then
    // gives 14.5, drawn at y (20−14.5)/0.1 = 55.
    const float base = s.Max - static_cast<float>(a.y() - s.Top) * k;
    const float full = s.Max - static_cast<float>(b.y() - s.Top) * k;
    auto level = [&](int y, bool dotted, QString label) {
        out.Segments.push_back({QLine(s.Left, y, s.Right, y), dotted});
        // Each label sits TextHeight+1 pixels above its line.
        out.Labels.push_back({QPoint(s.Left + 2, y - s.TextHeight - 1), std::move(label)});
    };
    level(a.y(), false, QString::asprintf("  Base %6.3f", static_cast<double>(base)));
    level(b.y(), false, QString::asprintf("100.0%% %6.3f", static_cast<double>(full)));
    const float* ratios = kind == 11 ? kPercentLevels : kGoldenLevels;
    const auto count = kind == 11 ? std::size(kPercentLevels) : std::size(kGoldenLevels);
    for (std::size_t i = 0; i < count; ++i) {
        const float value = base + (full - base) * ratios[i];
        const int y = static_cast<int>((s.Max - value) / k) + s.Top;
        // The base and 100% lines are always added. Ratio levels that fall on or beyond the top or
        // bottom edge are left out.
        if (y > s.Top && y < s.Bottom)
            level(y, true,
                  QString::asprintf("%5.1f%% %6.3f", static_cast<double>(ratios[i] * 100), static_cast<double>(value)));
    }
}

} // namespace

void TLineShapes::Clear()
{
    Segments.clear();
    Arcs.clear();
    Labels.clear();
}

// The brush is cleared so arcs are not filled. Arc angles are given to QPainter in sixteenths of a
// degree. Label positions are top-left corners, so the ascent is added to turn them into
// baselines.
void TLineShapes::Paint(QPainter& p, const QPen& pen) const
{
    QPen dotted = pen;
    dotted.setStyle(Qt::DotLine);
    p.setBrush(Qt::NoBrush);
    for (const TSegment& s : Segments) {
        p.setPen(s.Dotted ? dotted : pen);
        p.drawLine(s.Line);
    }
    p.setPen(pen);
    for (const TArc& a : Arcs)
        p.drawArc(a.Box, a.StartDeg * 16, a.SpanDeg * 16);
    const int ascent = p.fontMetrics().ascent();
    for (const TLabel& l : Labels)
        p.drawText(QPoint(l.TopLeft.x(), l.TopLeft.y() + ascent), l.Text);
}

void BuildLineShapes(int kind, QPoint a, QPoint b, const TLineShapeParams& s, TLineShapes& out)
{
    // Clearing first means no shapes from an earlier object remain when a kind draws nothing.
    out.Clear();
    // Runs a segment from a through (xb,yb) out to the clip edge. The label goes at (xb,yb) even
    // when no segment could be made, but previews get no labels.
    auto ray = [&](int xb, int yb, bool dotted, const char* label) {
        QPoint end;
        if (TPanePainter::ClipRay(a.x(), a.y(), xb, yb, s.Left, s.Top, s.Right, s.Bottom, end))
            out.Segments.push_back({QLine(a, end), dotted});
        if (label && !s.Preview)
            out.Labels.push_back({QPoint(xb, yb), QString::fromLatin1(label)});
    };
    const int x0 = a.x();
    const int y0 = a.y();
    const int x1 = b.x();
    const int y1 = b.y();
    switch (kind) {
    // The line through a and b is extended to both edges. A horizontal or vertical drag gives
    // nothing.
    case 2: {
        QLine trend;
        if (TPanePainter::TrendLine(x0, y0, x1, y1, s.Left, s.Top, s.Right, s.Bottom, trend))
            out.Segments.push_back({trend, false});
        break;
    }
    case 7:
        // A preview also draws the chord from a to b, which a stored object does not.
        if (s.Preview)
            out.Segments.push_back({QLine(a, b), false});
        out.Arcs.push_back(HalfEllipse(a, b));
        break;
    case 10:
    case 11:
        Levels(kind, a, b, s, out);
        break;
    case 19:
        // Draws only when b lies to the right of a. Integer division truncates: y0 100 and y1 160
        // give rays at 120 and 140, and a difference of 50 gives 16 and 32.
        if (x0 >= x1)
            break;
        ray(x1, y0 + (y1 - y0) / 3, true, "3:1");
        ray(x1, y0 + (y1 - y0) / 3 * 2, true, "3:2");
        ray(x1, y1, false, nullptr);
        break;
    case 20: {
        if (x0 >= x1)
            break;
        // The vertical edge runs from a towards the bottom when b is lower, and otherwise towards
        // the top.
        out.Segments.push_back({QLine(x0, y0, x0, y1 >= y0 ? s.Bottom : s.Top), false});
        out.Segments.push_back({QLine(x0, y0, s.Right, y0), false});
        ray(x1, y1, false, nullptr);
        static constexpr int kDivisors[] = {2, 3, 4, 8};
        static constexpr const char* kLabels[] = {"2:1", "3:1", "4:1", "8:1"};
        // Rays end at x1 at 1/2, 1/3, 1/4 and 1/8 of the height difference. The next loop ends
        // them at y1 at the same fractions of the width difference.
        for (int k = 0; k < 4; ++k)
            ray(x1, y0 + (y1 - y0) / kDivisors[k], true, kLabels[k]);
        for (int k = 0; k < 4; ++k)
            ray(x0 + (x1 - x0) / kDivisors[k], y1, true, kLabels[k]);
        break;
    }
    default:
        break;
    }
}
