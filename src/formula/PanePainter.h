#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include <QColor>
#include <QFont>
#include <QFontMetrics>
#include <QHash>
#include <QLine>
#include <QPoint>
#include <QPolygon>
#include <QRect>
#include <QSize>
#include <QStaticText>
#include <QVector>

#include "formula/LineShapes.h"

class QImage;
class QPainter;
class Tbian;
class TGS;

// Candlesticks or open/close ticks.
enum class TKStyple
{
    ksBar,
    ksAmericia
};

// One object drawn with the chart's drawing tools, kept by its pane.
struct XXLine
{
    int32_t Kind = 0; // 2 trend, 7 arc, 10 golden levels, 11 percent levels, 19 speed, 20 Gann, 24 text
    std::string Name;
    QColor Color = Qt::white;
    int32_t RequiredPoints = 0;
    uint8_t Flag = 0; // pen style, 0 solid
    int32_t PenWidth = 1;
    int32_t FontSize = 0;
    std::string Text;
    int32_t Bar[3] = {};
    float Price[3] = {};
};

// The painter's own words; the chart sets them from its text table. "%1" stands for
// the variable's name, the divisor in ten thousands.
struct TPaneTexts
{
    std::string BackAdjusted = ".后复权";
    std::string ForwardAdjusted = ".前复权";
    std::string TenThousands = "×%1万";
    std::string UndefinedVariable = "变量名: %1 没有定义!";
};

// Draws one chart pane from its formula engine: frame, price axis, title line with the
// values of every output, price bars, the drawing entries of the last run, the
// last-price line, the date axis, the crosshair and the user's line objects. It also
// reports what it used, so the chart can map the mouse back to bars and prices.
class TPanePainter
{
public:
    static constexpr int kAxisWidth = 55;
    static constexpr double kMissing = -10000000.0;

    TPanePainter();

    TPaneTexts Texts;

    // Display settings, set by the chart.
    bool ShowTop = true;
    bool ShowBottom = false;
    bool ShowLeft = true;
    bool ShowRight = false;
    bool ShowBar3d = true;
    bool High = false; // anti-aliased lines
    TKStyple KStyle = TKStyple::ksBar;
    QColor LineColor = QColor(128, 0, 0);
    bool ShowCursor = false;
    bool ShowHighLow = true;
    bool PricePane = false;
    bool CurrentPane = false;
    bool Focused = false;
    bool ShowLineObjects = true;
    // Headroom of 5% of the range above and below, instead of 0.5% of the maximum: a tick
    // line moves in far less than half a percent.
    bool RelativeHeadroom = false;
    QColor Background = Qt::black;
    // Prices the scale shows besides the data (the chart's order lines), those that
    // lie near it; not owned, may be null.
    const std::vector<double>* IncludePrices = nullptr;
    int Digits = 0; // the instrument's price decimals; the axis shows at least these
    void SetDisplayOptions(bool showTop, bool showBottom, bool showRight, bool showLeft);

    std::vector<XXLine> LineObjects;
    bool OverLineObject = false;
    void ClearLineObjects();

    // Where the pane sits in the chart; the reported plot rectangle is relative to it.
    QPoint Origin;

    // Reported by the last Paint.
    int PlotLeft = 0;
    int PlotTop = 0;
    int PlotRight = 0;
    int PlotBottom = 0;
    float BarSpacing = 0;
    int FirstBar = 0;
    int CursorBar = -1;
    float CursorValue = static_cast<float>(kMissing);
    float ScaleMax = 0;
    float ScaleMin = 0;

    // Paints the pane into image (already filled with the background). cursorY is the
    // crosshair's y inside the pane, -1 for none, -2 for the keyboard cursor, in which
    // case cursorX is a bar number rather than a pixel.
    void Paint(QImage& image, TGS& engine, int firstBar, int cursorY, int cursorX, double spacing);
    // The same with a painter whose origin is the pane's top-left corner; the pane is
    // size (already filled with the background).
    void Paint(QPainter& painter, QSize size, TGS& engine, int firstBar, int cursorY, int cursorX, double spacing);

    // A colour word, COLOR + six hex digits (blue, green, red), or a value name holding one.
    static QColor ResolveColor(const TGS& engine, std::string_view text);
    // The end point of a ray from a through b, cut at the clip rectangle; false when
    // the ray is vertical or horizontal.
    static bool ClipRay(int xa, int ya, int xb, int yb, int left, int top, int right, int bottom, QPoint& end);
    // The line through a and b from the top edge to the bottom edge, its ends kept
    // between left and right; false when it is vertical or horizontal.
    static bool TrendLine(int xa, int ya, int xb, int yb, int left, int top, int right, int bottom, QLine& line);

    // The price-axis format and divisor chosen by the last paint, and a value in that form.
    const char* AxisFormat() const { return m_format; }
    int Divisor() const { return m_divisor; }
    std::string FormatValue(double v) const;

private:
    struct TEntry
    {
        std::string_view Kind;
        std::string_view Args[8];
        int ArgCount = 0;
        std::string_view Attributes;
    };

    // Geometry of the paint under way.
    int X(int bar) const { return m_left + static_cast<int>(m_spacing * (bar - m_first)); }
    int LineCentre(int bar) const { return X(bar) + static_cast<int>(m_spacing / 2); }
    int StickCentre(int bar) const { return X(bar) + static_cast<int>(m_bodyWidth / 2); }
    int Y(double v) const;

    void PaintPane(QPainter& p, QSize size, TGS& engine, int firstBar, int cursorY, int cursorX, double spacing);
    bool ParseEntries(TGS& engine);
    bool ComputeScale(TGS& engine);
    void ReportMissing(TGS& engine, std::string_view name);
    int Divisions() const;
    void ChooseFormat();
    void DrawTitle(QPainter& p, TGS& engine);
    void DrawAxisPanel(QPainter& p);
    void DrawFrameAndAxis(QPainter& p);
    void DrawEntry(QPainter& p, TGS& engine, const TEntry& e);
    void DrawLine(QPainter& p, TGS& engine, const TEntry& e);
    void DrawKLine(QPainter& p, TGS& engine, const TEntry& e);
    void DrawVolStick(QPainter& p, TGS& engine, const TEntry& e);
    void DrawColorStick(QPainter& p, TGS& engine, const TEntry& e);
    void DrawTwr(QPainter& p, const Tbian& x);
    void DrawBtx(QPainter& p, const Tbian& x);
    void DrawBox(QPainter& p, int bar, double a, double b, const QColor& color);
    void DrawGradient(QPainter& p, int x, int y, int w, int h, const QColor& color);
    void AppendLegend(QPainter& p, TGS& engine, const TEntry& e, const QColor& color);
    void DrawLastPrice(QPainter& p, TGS& engine);
    void DrawHighLowMarks(QPainter& p);
    void DrawPeaksAndTroughs(QPainter& p, TGS& engine);
    void DrawDateAxis(QPainter& p, TGS& engine);
    void DrawCrosshair(QPainter& p, TGS& engine, int cursorY, int cursorX, bool keyboard);
    void DrawLineObjects(QPainter& p);
    void DrawLineObject(QPainter& p, const XXLine& line);
    int ValueBar() const;
    enum TTextFont
    {
        tfAxis,
        tfTitle,
        tfDate
    };
    // Draws text with its left end at x and its baseline at y in one of the pane fonts
    // (which must be the painter's font); the layouts of recent texts are kept.
    void DrawCachedText(QPainter& p, TTextFont font, int x, int baseline, const QString& text);
    int TextWidth(TTextFont font, const QString& text);
    const QStaticText& CachedText(TTextFont font, const QString& text);

    // Per paint.
    int m_width = 0;
    int m_height = 0;
    int m_left = 0;
    int m_right = 0;
    int m_top = 0;
    int m_bottom = 0;
    int m_textHeight = 0;
    int m_plotHeight = 0;
    double m_spacing = 1;
    double m_bodyWidth = 1;
    int m_first = 0;
    int m_last = -1;
    int m_barCount = 0;
    double m_max = 0;
    double m_min = 0;
    char m_format[16] = "%7.2f";
    int m_divisor = 1;
    int m_legendX = 0;
    int m_cursorBar = -1;
    bool m_hasKLine = false;
    // Extremes over the DRAWKLINE entries of one paint: bar and value.
    int m_highBar = -1;
    int m_lowBar = -1;
    double m_highValue = 0;
    double m_lowValue = 0;

    std::vector<TEntry> m_entries;
    TLineShapes m_shapes;
    QPolygon m_points;
    QVector<QLine> m_riseLines;
    QVector<QLine> m_fallLines;
    QVector<QRect> m_riseBodies;
    QVector<QRect> m_fallBodies;
    QFont m_axisFont;
    QFont m_dateFont;
    QFont m_titleFont;
    QFontMetrics m_axisMetrics;
    QFontMetrics m_dateMetrics;
    QFontMetrics m_titleMetrics;
    QHash<QString, QStaticText> m_textCache[3];
    // Missing-variable messages already shown, per compiled formula.
    std::unordered_set<std::string> m_reported;
};
