#pragma once

#include <string>

#include <QColor>
#include <QPoint>

#include "formula/LineShapes.h"
#include "formula/PanePainter.h"

class QFont;
class QPainter;
class QWidget;
class TSYSResources;

// A point of the object being drawn, in control pixels.
struct ToolPoint
{
    int X = 0;
    double Y = 0;
};

// The chart's armed drawing tool: one press-drag-release gesture on the price pane makes
// one object, previewed while the mouse moves and then stored in bar and price
// coordinates. The points stay inside the pane's plot: the chart grabs the mouse for the
// gesture and every point is clamped to the plot rectangle.
class TChartDrawTool
{
public:
    static constexpr int kTrendLine = 2;
    static constexpr int kArc = 7;
    static constexpr int kGoldenLevels = 10;
    static constexpr int kPercentLevels = 11;
    static constexpr int kSpeedLines = 19;
    static constexpr int kGannAngles = 20;
    static constexpr int kText = 24;

    // Arms the tool with no points taken.
    void Start(int kind, const QColor& color);
    void Disarm();
    bool Armed() const { return m_armed; }
    // Armed with the gesture under way.
    bool Drawing() const { return m_armed && m_count >= 1; }
    int Kind() const { return m_kind; }
    QColor Color() const { return m_color; }
    int PenWidth() const { return m_penWidth; }
    int PointCount() const { return m_count; }
    const ToolPoint& Point(int i) const { return m_points[i]; }

    // The press: point 1. pane is the painter of the pane pressed on, as last painted.
    void Begin(QPoint pos, const TPanePainter& pane);
    // A move: the next point.
    void Drag(QPoint pos, const TPanePainter& pane);
    // The release: the last point; the tool is disarmed.
    void Finish(QPoint pos, const TPanePainter& pane);

    // What the preview draws, in control pixels; nothing until the gesture starts.
    void PreviewShapes(const TPanePainter& pane, int textHeight, TLineShapes& out) const;
    void PaintPreview(QPainter& p, const TPanePainter& pane, const QFont& font);
    // The finished object in bar and price coordinates. A text object asks for its text,
    // colour and size with the add-text dialog; false when that is cancelled.
    bool MakeLine(const TPanePainter& pane, int scale, int leftBar, QWidget* parent, TSYSResources* res, XXLine& line);

private:
    ToolPoint Clamped(QPoint pos, const TPanePainter& pane) const;

    bool m_armed = false;
    int m_kind = 0;
    QColor m_color;
    int m_penWidth = 1;
    int m_fontSize = 0;
    std::string m_text;
    ToolPoint m_points[3];
    int m_count = 0;
    TLineShapes m_shapes;
};
