/*
 * Tests the chart's drawing tools at two levels. BuildLineShapes runs alone through Preview on a
 * fixed 500 by 300 plot, and its segments, arcs and labels are checked against worked coordinates.
 * A live TGP with a price pane and a MACD pane is driven by synthetic mouse events through the
 * fixture's PressAndDrag, Release and Draw. Every gesture must first be armed by StartDrawTool;
 * then press, moves and release go to the widget. RenderChart refreshes Image(), which CountInk
 * scans for the tool's colour. Several tests save the pictures to the render directory.
 */
#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>

#include <gtest/gtest.h>

#include "ChartTestSupport.h"
#include "chart/AddStr.h"
#include "chart/ChartDrawTool.h"
#include "chart/GP.h"
#include "formula/Indicators.h"
#include "formula/LineShapes.h"

namespace {

// Magenta lies more than CountInk's tolerance of 60 a channel from the indicators' white, yellow,
// red and green, so counted pixels come from drawings, not from indicator lines.
const QColor kInk(255, 0, 255);

// The shapes of a preview on a plot 0..500 wide and 0..300 high whose scale runs from
// 0 at the bottom to 300 at the top: a price equals its distance from the bottom.
TLineShapes Preview(int kind, QPoint a, QPoint b)
{
    // The plot's left and top stay at their defaults. Preview also adds the segment that joins the
    // two dragged points.
    TLineShapeParams plot;
    plot.Right = 500;
    plot.Bottom = 300;
    plot.Max = 300;
    plot.Min = 0;
    plot.TextHeight = 10;
    plot.Preview = true;
    TLineShapes shapes;
    BuildLineShapes(kind, a, b, plot, shapes);
    return shapes;
}

TEST(DrawToolShapes, TrendLineCrossesThePlot)
{
    // The drag has slope -1, and extended across the plot it is y = 300 - x: it leaves the top at
    // x 300 and the left edge at y 300.
    const TLineShapes trend = Preview(2, {100, 200}, {200, 100});
    ASSERT_EQ(trend.Segments.size(), 1u);
    EXPECT_EQ(trend.Segments[0].Line, QLine(300, 0, 0, 300));
    // Flat and upright drags have no slope to follow.
    EXPECT_TRUE(Preview(2, {100, 200}, {300, 200}).Segments.empty());
    EXPECT_TRUE(Preview(2, {100, 200}, {100, 50}).Segments.empty());
}

TEST(DrawToolShapes, ArcIsTheHalfEllipseThroughTheSecondPoint)
{
    // Each case gives the expected bounding box and Qt start angle, counted counter-clockwise from
    // three o'clock. The first point (100,100) is one end of the half ellipse and To is its apex;
    // for (70,80) the box spans x 40..100 and y 80..120 around (70,100), and the arc runs from 0°
    // at (100,100) over the top to (40,100).
    const struct
    {
        QPoint To;
        QRect Box;
        int Start;
    } cases[] = {
        // Down and right: the lower half of the ellipse centred at (150, 100), ending at (200, 100).
        {{150, 130}, QRect(100, 70, 100, 60), 180},
        {{70, 130}, QRect(70, 100, 60, 60), 90},
        {{70, 80}, QRect(40, 80, 60, 40), 0},
        {{150, 80}, QRect(50, 60, 100, 40), 270},
    };
    for (const auto& c : cases) {
        const TLineShapes arc = Preview(7, {100, 100}, c.To);
        ASSERT_EQ(arc.Arcs.size(), 1u);
        EXPECT_EQ(arc.Arcs[0].Box, c.Box) << c.To.x() << "," << c.To.y();
        EXPECT_EQ(arc.Arcs[0].StartDeg, c.Start);
        EXPECT_EQ(arc.Arcs[0].SpanDeg, 180);
        // The preview also joins the two points.
        ASSERT_EQ(arc.Segments.size(), 1u);
        EXPECT_EQ(arc.Segments[0].Line, QLine(QPoint(100, 100), c.To));
    }
}

TEST(DrawToolShapes, LevelsOutsideThePlotAreLeftOut)
{
    // From price 50 up to price 250: golden levels above 300 fall outside the plot.
    const TLineShapes golden = Preview(10, {0, 250}, {0, 50});
    ASSERT_EQ(golden.Labels.size(), golden.Segments.size());
    ASSERT_EQ(golden.Segments.size(), 7u); // base, 100% and 23.6% .. 80.9%
    EXPECT_EQ(golden.Labels[0].Text, QStringLiteral("  Base 50.000"));
    EXPECT_EQ(golden.Labels[1].Text, QStringLiteral("100.0% 250.000"));
    EXPECT_EQ(golden.Labels[2].Text, QStringLiteral(" 23.6% 97.200"));
    // 23.6% of the 200 rise above 50 is 97.2, which sits 300 - 97.2 = 202.8 pixels down, drawn on
    // row 202.
    EXPECT_EQ(golden.Segments[2].Line, QLine(0, 202, 500, 202));
    EXPECT_TRUE(golden.Segments[2].Dotted);
    EXPECT_FALSE(golden.Segments[0].Dotted);
    // A label starts 2 pixels from the left, with its top TextHeight + 1 above its level line.
    EXPECT_EQ(golden.Labels[2].TopLeft, QPoint(2, 202 - 10 - 1));
    for (const auto& s : golden.Segments)
        EXPECT_TRUE(s.Line.y1() > 0 && s.Line.y1() < 300) << s.Line.y1();
    const TLineShapes percent = Preview(11, {0, 250}, {0, 50});
    ASSERT_EQ(percent.Segments.size(), 5u);
    // Halfway up the 50..250 range is price 150, and on this plot price equals height, so it is
    // drawn at y 150.
    EXPECT_EQ(percent.Labels[4].Text, QStringLiteral(" 50.0% 150.000"));
    EXPECT_EQ(percent.Segments[4].Line.y1(), 150);
}

TEST(DrawToolShapes, SpeedAndGannNeedALeftToRightDrag)
{
    // Right to left, or straight up: nothing at all.
    for (const int kind : {19, 20}) {
        EXPECT_TRUE(Preview(kind, {300, 100}, {200, 150}).Segments.empty()) << kind;
        EXPECT_TRUE(Preview(kind, {200, 100}, {200, 150}).Segments.empty()) << kind;
    }
    const TLineShapes speed = Preview(19, {100, 100}, {160, 190});
    ASSERT_EQ(speed.Segments.size(), 3u);
    // Through (160, 130) and (160, 160), dotted, then the solid ray through point 2.
    EXPECT_EQ(speed.Segments[0].Line, QLine(100, 100, 500, 300));
    EXPECT_TRUE(speed.Segments[0].Dotted);
    EXPECT_EQ(speed.Segments[1].Line, QLine(100, 100, 300, 300));
    // Point 2 is 90 down over 60 across, a slope of 1.5, so the ray meets the bottom after 200 /
    // 1.5 = 133 pixels, at x 233.
    EXPECT_EQ(speed.Segments[2].Line, QLine(100, 100, 233, 300));
    EXPECT_FALSE(speed.Segments[2].Dotted);
    EXPECT_TRUE(speed.Labels.empty());
    const TLineShapes gann = Preview(20, {100, 100}, {180, 180});
    ASSERT_EQ(gann.Segments.size(), 11u);
    // The first three rays go straight down, straight right, and through point 2 at slope 1, which
    // meets the bottom corner at (300,300).
    EXPECT_EQ(gann.Segments[0].Line, QLine(100, 100, 100, 300));
    EXPECT_EQ(gann.Segments[1].Line, QLine(100, 100, 500, 100));
    EXPECT_EQ(gann.Segments[2].Line, QLine(100, 100, 300, 300));
    // Through (180, 140) to the corner, through (180, 126) cut at the right edge, through
    // (140, 180) to the bottom.
    EXPECT_EQ(gann.Segments[3].Line, QLine(100, 100, 500, 300));
    EXPECT_EQ(gann.Segments[4].Line, QLine(100, 100, 500, 230));
    EXPECT_EQ(gann.Segments[7].Line, QLine(100, 100, 200, 300));
    EXPECT_TRUE(gann.Labels.empty());
}

} // namespace

namespace {

void Mouse(TGP& gp, QEvent::Type type, QPoint pos, Qt::MouseButtons buttons)
{
    // Only press and release name the left button; the caller passes the buttons held, so a
    // release is sent with none held.
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent e(type, QPointF(pos), gp.mapToGlobal(QPointF(pos)), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(&gp, &e);
}

// Pixels of about the colour: text is smoothed at its edges.
int CountInk(const QImage& image, const QColor& ink)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // A pixel counts when each channel is within 59 of the ink, which catches the smoothed
            // edges of text.
            n += std::abs(c.red() - ink.red()) < 60 && std::abs(c.green() - ink.green()) < 60 &&
                 std::abs(c.blue() - ink.blue()) < 60;
        }
    return n;
}

class DrawToolTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ChartApp();
        m_gp = std::make_unique<TGP>();
        m_gp->resize(800, 500);
        // MA joins the price pane and MACD opens a second pane below it, which the press at y 420
        // in a later test lands on.
        m_gp->SetPixelRatio(1);
        // Averages over the bars and an oscillator below them, in colours of their own.
        m_defs.AddIndicator("MA", "MA5:MA(CLOSE,5),COLORWHITE;\r\nMA20:MA(CLOSE,20),COLORYELLOW;\r\n").MainWin = true;
        m_defs.AddIndicator("MACD", "DIF:EMA(CLOSE,12)-EMA(CLOSE,26),COLORWHITE;\r\nDEA:EMA(DIF,9),COLORYELLOW;\r\n"
                                    "COLORSTICK((DIF-DEA)*2,COLORRED,COLORGREEN);\r\n");
        m_gp->SetIndicatorDefs(&m_defs);
        m_gp->AddIndicatorName("MA", false);
        m_gp->AddIndicatorName("MACD", true);
        ASSERT_EQ(m_gp->TechWindows(), 2);
        // Seed 7 makes the same 400 hourly bars each run, so ink counts and pane positions repeat.
        LoadBars(*m_gp, WalkBars(400, 60, Wall(2026, 12, 1), 7));
        m_gp->show();
        m_gp->activateWindow();
        m_gp->setFocus();
        // The gestures are sent only once the chart holds the focus. RenderChart then fills
        // Image(), so each test starts from a drawn chart.
        ASSERT_TRUE(WaitFor([&] { return m_gp->hasFocus(); }, 3000));
        ASSERT_TRUE(m_gp->RenderChart());
    }

    const TPanePainter& Price() { return m_gp->Painter(0); }

    // The gesture up to the last move; the image shows the preview.
    const QImage& PressAndDrag(QPoint from, QPoint to)
    {
        // A dialog of the text tool may have taken the focus, as another window would.
        if (!m_gp->hasFocus()) {
            m_gp->activateWindow();
            m_gp->setFocus();
            EXPECT_TRUE(WaitFor([&] { return m_gp->hasFocus(); }, 3000));
        }
        Mouse(*m_gp, QEvent::MouseMove, from, Qt::NoButton);
        Mouse(*m_gp, QEvent::MouseButtonPress, from, Qt::LeftButton);
        Mouse(*m_gp, QEvent::MouseMove, (from + to) / 2, Qt::LeftButton);
        Mouse(*m_gp, QEvent::MouseMove, to, Qt::LeftButton);
        // While a gesture is in progress, the second point follows the last move, held inside the
        // price plot's left and right edges.
        if (m_gp->DrawTool().Drawing()) {
            EXPECT_EQ(m_gp->DrawTool().Point(1).X, std::clamp(to.x(), Price().PlotLeft, Price().PlotRight));
        }
        // Rendering before the release makes the returned image show the preview, not the stored
        // object.
        m_gp->RenderChart();
        return m_gp->Image();
    }

    void Release(QPoint at)
    {
        Mouse(*m_gp, QEvent::MouseButtonRelease, at, Qt::NoButton);
        m_gp->RenderChart();
    }

    void Draw(int kind, QPoint from, QPoint to)
    {
        // Each Draw call arms the tool once, so it stores at most one object.
        m_gp->StartDrawTool(kind, kInk.rgb());
        PressAndDrag(from, to);
        Release(to);
    }

    void Save(const char* file)
    {
        m_gp->RenderChart();
        const QString path = QDir(QStringLiteral(ORVO_RENDER_DIR)).filePath(QString::fromLatin1(file));
        EXPECT_TRUE(m_gp->Image().save(path)) << file;
    }

    TIndicators m_defs;
    std::unique_ptr<TGP> m_gp;
};

TEST_F(DrawToolTest, GestureStoresBarsAndPricesOfThePlot)
{
    m_gp->StartDrawTool(2, kInk.rgb());
    EXPECT_TRUE(m_gp->DrawTool().Armed());
    EXPECT_EQ(m_gp->DrawTool().Color(), kInk);
    EXPECT_EQ(CountInk(m_gp->Image(), kInk), 0);
    const QPoint from(200, 80);
    const QPoint to(420, 160);
    // The preview shows while the button is down; nothing is stored yet.
    EXPECT_GT(CountInk(PressAndDrag(from, to), kInk), 300);
    EXPECT_TRUE(m_gp->Painter(0).LineObjects.empty());
    // Dragging never scrolls while a tool draws.
    const int leftBar = m_gp->Painter(0).FirstBar;
    Release(to);
    EXPECT_EQ(m_gp->Painter(0).FirstBar, leftBar);
    EXPECT_FALSE(m_gp->DrawTool().Armed());
    ASSERT_EQ(Price().LineObjects.size(), 1u);
    const XXLine& line = Price().LineObjects[0];
    EXPECT_EQ(line.Kind, 2);
    EXPECT_EQ(line.Color, kInk);
    EXPECT_EQ(line.PenWidth, 1);
    const TPanePainter& p = Price();
    // Row PlotTop maps to ScaleMax and row PlotBottom - 1 to ScaleMin, so each pixel down lowers
    // the price by this amount.
    const double perPixel = (p.ScaleMax - p.ScaleMin) / (p.PlotBottom - 1 - p.PlotTop);
    // Integer division turns pixels into whole bars: with Scale 6 and PlotLeft 10, x 200 would be
    // bar 190 / 6 = 31 past the first shown bar.
    EXPECT_EQ(line.Bar[0], (from.x() - p.PlotLeft) / m_gp->Scale() + leftBar);
    EXPECT_EQ(line.Bar[1], (to.x() - p.PlotLeft) / m_gp->Scale() + leftBar);
    EXPECT_NEAR(line.Price[0], p.ScaleMax - (from.y() - p.PlotTop) * perPixel, 1e-4);
    EXPECT_NEAR(line.Price[1], p.ScaleMax - (to.y() - p.PlotTop) * perPixel, 1e-4);
    EXPECT_EQ(line.Bar[2], 0);
    // The stored line passes where it was drawn, within a bar's width.
    const QImage& image = m_gp->Image();
    int near = 0;
    // Searches a box one bar's width either side and 2 rows up and down around the press point.
    for (int dx = -m_gp->Scale(); dx <= m_gp->Scale(); ++dx)
        for (int dy = -2; dy <= 2; ++dy)
            near += image.pixelColor(from.x() + dx, from.y() + dy) == kInk;
    EXPECT_GT(near, 0);
    // One object per arming: the next drag scrolls again.
    PressAndDrag({250, 100}, {300, 100});
    Release({300, 100});
    EXPECT_EQ(Price().LineObjects.size(), 1u);
    EXPECT_EQ(m_gp->Painter(0).FirstBar, leftBar - 50);

    // Colour 0 is the chart's line colour.
    m_gp->StartDrawTool(7, 0);
    EXPECT_EQ(m_gp->DrawTool().Color(), m_gp->LineColor());
}

TEST_F(DrawToolTest, GannDragFromRightToLeftShowsNoPreview)
{
    // Both kinds are tried in each direction. ClearDrawings between runs makes each ink count
    // start from zero, and the tool is re-armed because each arming is spent by its release.
    for (const int kind : {20, 19}) {
        m_gp->StartDrawTool(kind, kInk.rgb());
        EXPECT_EQ(CountInk(PressAndDrag({500, 100}, {300, 160}), kInk), 0) << kind;
        Release({300, 160});
        EXPECT_EQ(CountInk(m_gp->Image(), kInk), 0) << kind;
        m_gp->ClearDrawings();
        m_gp->StartDrawTool(kind, kInk.rgb());
        EXPECT_GT(CountInk(PressAndDrag({300, 100}, {500, 160}), kInk), 300) << kind;
        Release({500, 160});
        EXPECT_GT(CountInk(m_gp->Image(), kInk), 300) << kind;
        m_gp->ClearDrawings();
    }
}

TEST_F(DrawToolTest, PointsStayInsideThePlot)
{
    m_gp->StartDrawTool(2, kInk.rgb());
    // The drag ends far left of and below the plot, so the second point is held at the plot's left
    // edge and bottom row.
    PressAndDrag({300, 100}, {-40, 900});
    const TPanePainter& p = Price();
    ASSERT_EQ(m_gp->DrawTool().PointCount(), 1);
    EXPECT_EQ(m_gp->DrawTool().Point(1).X, p.PlotLeft);
    EXPECT_EQ(m_gp->DrawTool().Point(1).Y, p.PlotBottom - 1);
    Release({-40, 900});
    ASSERT_EQ(p.LineObjects.size(), 1u);
    // The clamped point maps to the first shown bar and, from the bottom row, to ScaleMin.
    EXPECT_EQ(p.LineObjects[0].Bar[1], p.FirstBar);
    EXPECT_NEAR(p.LineObjects[0].Price[1], p.ScaleMin, 1e-4);
}

TEST_F(DrawToolTest, PressOffThePricePaneLeavesTheToolArmed)
{
    m_gp->StartDrawTool(10, kInk.rgb());
    // On the price axis, then on the second pane: no gesture, nothing stored.
    for (const QPoint at : {QPoint(790, 100), QPoint(300, 420)}) {
        PressAndDrag(at, at + QPoint(-100, 30));
        Release(at + QPoint(-100, 30));
        EXPECT_TRUE(m_gp->DrawTool().Armed());
        EXPECT_EQ(m_gp->DrawTool().PointCount(), 0);
        EXPECT_TRUE(Price().LineObjects.empty());
        EXPECT_EQ(CountInk(m_gp->Image(), kInk), 0);
    }
    // The same arming still draws once the press lands inside the price pane.
    PressAndDrag({300, 150}, {400, 60});
    Release({400, 60});
    EXPECT_EQ(Price().LineObjects.size(), 1u);
}

TEST_F(DrawToolTest, TextToolAsksForItsText)
{
    m_gp->StartDrawTool(24, kInk.rgb());
    // No preview for text.
    EXPECT_EQ(CountInk(PressAndDrag({300, 100}, {360, 120}), kInk), 0);
    const QColor chosen(0, 128, 255);
    // The handler is set before the release because the release opens the dialog modally. The
    // dialog starts with the tool's colour and size 8.
    WhenModal<TAddStr>([chosen](TAddStr& dlg) {
        EXPECT_EQ(dlg.windowTitle(), QStringLiteral("添加文字"));
        EXPECT_EQ(dlg.Color(), kInk);
        EXPECT_EQ(dlg.SpinSize()->value(), 8);
        dlg.Memo()->setPlainText(QStringLiteral("支撑位"));
        dlg.SpinSize()->setValue(12);
        dlg.SetColor(chosen);
        QTest::mouseClick(dlg.ButtonOk(), Qt::LeftButton);
    });
    Release({360, 120});
    ASSERT_EQ(Price().LineObjects.size(), 1u);
    const XXLine& text = Price().LineObjects[0];
    EXPECT_EQ(text.Kind, 24);
    EXPECT_EQ(text.Text, "支撑位");
    EXPECT_EQ(text.FontSize, 12);
    EXPECT_EQ(text.Color, chosen);
    EXPECT_GT(CountInk(m_gp->Image(), chosen), 20);

    // Cancelled: nothing is stored, and the tool is spent.
    m_gp->StartDrawTool(24, kInk.rgb());
    PressAndDrag({200, 60}, {200, 60});
    WhenModal<TAddStr>([](TAddStr& dlg) { QTest::mouseClick(dlg.ButtonCancel(), Qt::LeftButton); });
    Release({200, 60});
    EXPECT_EQ(Price().LineObjects.size(), 1u);
    EXPECT_FALSE(m_gp->DrawTool().Armed());
}

// Each kind drawn on a chart of real bars: its ink is in the picture, which is kept.
TEST_F(DrawToolTest, EveryKindDrawsOnTheChart)
{
    const struct
    {
        int Kind;
        QPoint From;
        QPoint To;
        const char* File;
        int MinInk;
    } cases[] = {
        {2, {150, 150}, {300, 90}, "chart_tool_trend_line.png", 300},
        {7, {250, 70}, {400, 140}, "chart_tool_arc.png", 150},
        {10, {150, 160}, {300, 100}, "chart_tool_golden_section.png", 1000},
        {11, {150, 160}, {300, 60}, "chart_tool_percentage.png", 800},
        {19, {150, 150}, {300, 90}, "chart_tool_speed_resistance.png", 400},
        {20, {150, 150}, {300, 110}, "chart_tool_gann_angles.png", 800},
        {24, {400, 60}, {400, 60}, "chart_tool_text.png", 20},
    };
    for (const auto& c : cases) {
        m_gp->ClearDrawings();
        // The text dialog opens on release, inside Draw, so its handler must be registered first.
        if (c.Kind == 24)
            WhenModal<TAddStr>([](TAddStr& dlg) {
                dlg.Memo()->setPlainText(QStringLiteral("阻力位 1.0850"));
                QTest::mouseClick(dlg.ButtonOk(), Qt::LeftButton);
            });
        Draw(c.Kind, c.From, c.To);
        EXPECT_GE(CountInk(m_gp->Image(), kInk), c.MinInk) << c.Kind;
        Save(c.File);
    }
    // All of them at once, in the chart's own colours, and a golden section in the making.
    m_gp->ClearDrawings();
    const QRgb colours[] = {qRgb(192, 192, 192), qRgb(255, 255, 0), qRgb(0, 255, 255),  qRgb(255, 128, 0),
                            qRgb(128, 255, 128), qRgb(255, 0, 255), qRgb(255, 255, 255)};
    // k is increased before the offsets use it, so the seven drawings are shifted 40 to 280 pixels
    // right and do not cover each other.
    int k = 0;
    for (const auto& c : cases) {
        if (c.Kind == 24)
            WhenModal<TAddStr>([](TAddStr& dlg) {
                dlg.Memo()->setPlainText(QStringLiteral("阻力位"));
                QTest::mouseClick(dlg.ButtonOk(), Qt::LeftButton);
            });
        m_gp->StartDrawTool(c.Kind, colours[k++]);
        PressAndDrag(c.From + QPoint(k * 40, 0), c.To + QPoint(k * 40, 0));
        Release(c.To + QPoint(k * 40, 0));
    }
    // Each arming stores exactly one object, so seven armings leave seven objects in the price
    // pane.
    EXPECT_EQ(Price().LineObjects.size(), std::size(cases));
    Save("chart_drawing_tools.png");
    m_gp->ClearDrawings();
    m_gp->StartDrawTool(10, qRgb(192, 192, 192));
    // Saved before the release, so the picture shows the golden-section preview, not a stored
    // object.
    PressAndDrag({200, 150}, {360, 80});
    Save("chart_tool_preview_golden_section.png");
    Release({360, 80});
}

} // namespace
