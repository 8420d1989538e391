#include <cmath>
#include <string>
#include <vector>

#include <QImage>

#include <gtest/gtest.h>

#include "ChartTestSupport.h"
#include "formula/FormulaEngine.h"
#include "formula/PanePainter.h"

namespace {

// An engine with bars whose close is above the open on even bars only.
class PanePainterTest : public ::testing::Test
{
protected:
    static constexpr int kBars = 60;

    void SetUp() override
    {
        ChartApp();
        std::vector<double> open(kBars), close(kBars), high(kBars), low(kBars);
        for (int i = 0; i < kBars; ++i) {
            const double base = 100 + 10 * std::sin(i / 6.0);
            open[static_cast<std::size_t>(i)] = base;
            close[static_cast<std::size_t>(i)] = i % 2 == 0 ? base + 2 : base - 2;
            high[static_cast<std::size_t>(i)] = base + 3;
            low[static_cast<std::size_t>(i)] = base - 3;
        }
        m_engine.AppendSeriesValues("open", open.data(), kBars);
        m_engine.AppendSeriesValues("close", close.data(), kBars);
        m_engine.AppendSeriesValues("high", high.data(), kBars);
        m_engine.AppendSeriesValues("low", low.data(), kBars);
        m_engine.SetMessageHandler([this](const std::string& text) { m_messages.push_back(text); });
        m_painter.SetDisplayOptions(true, false, true, false);
        m_painter.ShowBar3d = false;
        m_painter.ShowHighLow = false;
    }

    // Compiles, runs and paints into a fresh 400x200 image from bar 0.
    QImage PaintFormula(const std::string& source, double spacing = 6)
    {
        EXPECT_TRUE(m_engine.CompileText(source)) << source;
        return PaintAgain(spacing);
    }

    QImage PaintAgain(double spacing = 6)
    {
        QImage image(400, 200, QImage::Format_RGB32);
        image.fill(Qt::black);
        m_painter.Paint(image, m_engine, 0, -1, -1, spacing);
        return image;
    }

    int Y(double v) const
    {
        const int plotHeight = m_painter.PlotBottom - m_painter.PlotTop - 1;
        return m_painter.PlotBottom - 1 -
               static_cast<int>((v - m_painter.ScaleMin) * plotHeight / (m_painter.ScaleMax - m_painter.ScaleMin));
    }

    TGS m_engine;
    TPanePainter m_painter;
    std::vector<std::string> m_messages;
};

TEST(ResolveColorTest, WordsHexAndValueNames)
{
    TGS engine;
    const double one = 1;
    engine.AppendSeriesValues("close", &one, 1);
    ASSERT_TRUE(engine.CompileText("MYCOL:=RGB(1,2,3);\nX:C;"));
    const struct
    {
        const char* Text;
        QColor Expected;
    } cases[] = {
        {"COLORRED", QColor(255, 0, 0)},           {"colorlightblue", QColor(0, 0, 128)},
        {"COLORBROWN", QColor(128, 0, 0)},         {"COLORLIGHTGRAY", QColor(192, 192, 192)},
        {"COLOR0000FF", QColor(255, 0, 0)},        {"COLORFF0000", QColor(0, 0, 255)},
        {"COLOR10A0C0", QColor(0xC0, 0xA0, 0x10)}, {"COLORLIGRAY", QColor(255, 255, 255)},
        {"COLORSTICK", QColor(255, 255, 255)},     {"MYCOL", QColor(1, 2, 3)},
        {"NOSUCHNAME", QColor(255, 255, 255)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TPanePainter::ResolveColor(engine, c.Text), c.Expected) << c.Text;
}

TEST(ClipRayTest, RaysEndAtTheClipRectangle)
{
    QPoint end;
    EXPECT_FALSE(TPanePainter::ClipRay(10, 10, 10, 50, 0, 0, 300, 300, end));
    EXPECT_FALSE(TPanePainter::ClipRay(10, 10, 50, 10, 0, 0, 300, 300, end));
    // Rising to the right: ends on the top edge.
    ASSERT_TRUE(TPanePainter::ClipRay(100, 200, 200, 100, 0, 0, 400, 300, end));
    EXPECT_EQ(end, QPoint(300, 0));
    // Too flat to reach the top inside: cut at the right edge.
    ASSERT_TRUE(TPanePainter::ClipRay(100, 200, 200, 150, 0, 0, 400, 300, end));
    EXPECT_EQ(end, QPoint(400, 50));
    // Falling to the left: bottom edge, or the left edge when it comes first.
    ASSERT_TRUE(TPanePainter::ClipRay(100, 200, 90, 210, 0, 0, 400, 300, end));
    EXPECT_EQ(end, QPoint(0, 300));
    ASSERT_TRUE(TPanePainter::ClipRay(100, 200, 50, 210, 0, 0, 400, 300, end));
    EXPECT_EQ(end, QPoint(0, 220));
}

TEST(TrendLineTest, RunsFromTopToBottomThroughBothPoints)
{
    QLine line;
    ASSERT_TRUE(TPanePainter::TrendLine(100, 200, 200, 100, 0, 20, 400, 280, line));
    EXPECT_EQ(line, QLine(280, 20, 20, 280));
    // An end beyond the side edge is clamped there, its y taken from the line.
    ASSERT_TRUE(TPanePainter::TrendLine(100, 200, 200, 100, 50, 20, 250, 280, line));
    EXPECT_EQ(line, QLine(250, 50, 50, 250));
    EXPECT_FALSE(TPanePainter::TrendLine(100, 200, 100, 100, 0, 20, 400, 280, line));
    EXPECT_FALSE(TPanePainter::TrendLine(100, 200, 200, 200, 0, 20, 400, 280, line));
}

TEST_F(PanePainterTest, ScaleRules)
{
    // A flat series of 50 gets a scale from 50 to 50.25.
    PaintFormula("X:C*0+50;");
    EXPECT_FLOAT_EQ(m_painter.ScaleMax, 50.25f);
    EXPECT_FLOAT_EQ(m_painter.ScaleMin, 50.0f);

    // COLORSTICK as the last attribute does not pull zero into the scale; followed by another it does.
    PaintFormula("X:C,COLORSTICK;");
    EXPECT_GT(m_painter.ScaleMin, 50.0f);
    // Zero itself then becomes -0.001, so that the axis shows it.
    PaintFormula("X:C,COLORSTICK,COLORRED;");
    EXPECT_FLOAT_EQ(m_painter.ScaleMin, -0.001f);

    // Large values: seven digits and a divisor.
    PaintFormula("X:C*0+123456789.5/1.005;");
    EXPECT_STREQ(m_painter.AxisFormat(), "%7.0f");
    EXPECT_EQ(m_painter.Divisor(), 100);
    PaintFormula("X:C*0+123456.5;");
    EXPECT_STREQ(m_painter.AxisFormat(), "%7.0f");
    EXPECT_EQ(m_painter.Divisor(), 1);
    PaintFormula("X:C*0+12345.5;");
    EXPECT_STREQ(m_painter.AxisFormat(), "%5.2f");
    EXPECT_EQ(m_painter.FormatValue(-3.5), "-3.50");
    // Small values get the decimals that tell the axis labels apart; prices at least their own.
    PaintFormula("X:C*0.0001;");
    EXPECT_STREQ(m_painter.AxisFormat(), "%1.5f");
    m_painter.Digits = 4;
    PaintFormula("X:C;");
    EXPECT_STREQ(m_painter.AxisFormat(), "%3.4f");
    EXPECT_EQ(m_painter.FormatValue(-0.00001), "0.0000");
}

TEST_F(PanePainterTest, ConstantOutputDrawsNoPlot)
{
    m_painter.ScaleMax = -1;
    const QImage image = PaintFormula("X:50;");
    EXPECT_FLOAT_EQ(m_painter.ScaleMax, -1.0f);
    // Nothing but the title and the axis panel: the plot stays background.
    for (int y = 30; y < 190; y += 3)
        for (int x = 0; x < 330; x += 3)
            ASSERT_EQ(image.pixelColor(x, y), QColor(Qt::black)) << x << "," << y;
}

TEST_F(PanePainterTest, StickLineColoursByDirection)
{
    const QImage image = PaintFormula("STICKLINE(C,O,COLORRED,COLORGREEN);");
    // Spacing 6 gives bodies of 5 px and a stick centre 2 px into the bar.
    for (int bar : {10, 11, 20, 21}) {
        const int x = 6 * bar + 2;
        const double open = 100 + 10 * std::sin(bar / 6.0);
        const int mid = Y(open + (bar % 2 == 0 ? 1 : -1));
        EXPECT_EQ(image.pixelColor(x, mid), bar % 2 == 0 ? QColor(255, 0, 0) : QColor(0, 255, 0)) << bar;
        EXPECT_EQ(image.pixelColor(x + 2, mid), QColor(Qt::black)) << bar;
    }
}

TEST_F(PanePainterTest, DrawIconOnlyWhereTheConditionIsOne)
{
    const QImage image = PaintFormula("DRAWICON(C>O,L,1);", 20);
    auto inked = [&](int bar) {
        const int x0 = 20 * bar;
        const int y0 = Y(100 + 10 * std::sin(bar / 6.0) - 3);
        int n = 0;
        for (int y = y0; y < y0 + 16 && y < image.height(); ++y)
            for (int x = x0 + 3; x < x0 + 13; ++x)
                n += image.pixelColor(x, y) != QColor(Qt::black);
        return n;
    };
    EXPECT_GT(inked(10), 20);
    EXPECT_EQ(inked(11), 0);
}

TEST_F(PanePainterTest, LineStyles)
{
    auto widthAt = [](const QImage& image, int x, const QColor& c) {
        int n = 0;
        for (int y = 0; y < image.height(); ++y)
            n += image.pixelColor(x, y) == c;
        return n;
    };
    // Black bounds keep the line at 55 inside the plot.
    const std::string bounds = "A:C*0+50,COLORBLACK;\nB:C*0+60,COLORBLACK;\n";
    const QColor yellow(255, 255, 0);
    QImage image = PaintFormula(bounds + "X:C*0+55,COLORYELLOW,LINETHICK3;");
    EXPECT_EQ(widthAt(image, 150, yellow), 3);
    image = PaintFormula(bounds + "X:C*0+55,COLORYELLOW,LINETHICK0;");
    EXPECT_EQ(widthAt(image, 150, yellow), 1);
    // Dash-dot leaves gaps along the line.
    image = PaintFormula(bounds + "X:C*0+55,COLORYELLOW,LINEDASHDOT;");
    int lit = 0;
    const int y = Y(55);
    for (int x = 10; x < 300; ++x)
        lit += image.pixelColor(x, y) == yellow;
    EXPECT_GT(lit, 100);
    EXPECT_LT(lit, 260);
    // COLORSTICK alone is no colour: the line is white.
    image = PaintFormula(bounds + "X:C*0+55,COLORSTICK;");
    EXPECT_EQ(image.pixelColor(150, Y(55)), QColor(Qt::white));
}

TEST_F(PanePainterTest, TwrDrawsOneRedBoxPerRisingBar)
{
    const QImage image = PaintFormula("X:=BARSCOUNT(C);\nTWR(X);");
    const QColor red(255, 0, 0);
    for (int bar = 1; bar < 50; ++bar) {
        const int x = 6 * bar + 2;
        int n = 0;
        for (int yy = 0; yy < image.height(); ++yy)
            n += image.pixelColor(x, yy) == red;
        ASSERT_GE(n, 1) << bar;
    }
    EXPECT_EQ(image.pixelColor(2, Y(1)), QColor(Qt::black));
}

TEST_F(PanePainterTest, MissingVariableIsReportedOncePerFormula)
{
    PaintFormula("DRAWTEXT(C>O,NOSUCH,'up');");
    PaintAgain();
    PaintAgain();
    ASSERT_EQ(m_messages.size(), 1u);
    EXPECT_EQ(m_messages[0], "变量名: nosuch 没有定义!");
}

TEST_F(PanePainterTest, PriceBarsAndKeyboardCursor)
{
    m_painter.PricePane = true;
    QImage image(400, 200, QImage::Format_RGB32);
    image.fill(Qt::black);
    m_painter.Paint(image, m_engine, 0, -2, 20, 6);
    ASSERT_FALSE(m_engine.DrawList().empty());
    EXPECT_EQ(m_engine.DrawList().front(), "drawkline=high,low,open,close");
    EXPECT_EQ(m_painter.CursorBar, 20);
    // The keyboard cursor's horizontal line sits at the bar's close.
    const double close = 100 + 10 * std::sin(20 / 6.0) + 2;
    EXPECT_NEAR(m_painter.CursorValue, close, (m_painter.ScaleMax - m_painter.ScaleMin) / 150);
    // A rising candle is a red outline around a hollow body; a falling one is filled green.
    const int top = Y(close);
    EXPECT_EQ(image.pixelColor(6 * 20, top + 2), QColor(255, 0, 0));
    EXPECT_EQ(image.pixelColor(6 * 20 + 1, top + 2), QColor(Qt::black));
    const double fallClose = 100 + 10 * std::sin(21 / 6.0) - 2;
    EXPECT_EQ(image.pixelColor(6 * 21 + 1, Y(fallClose) - 2), QColor(0, 201, 0));
}

} // namespace

namespace {

TEST_F(PanePainterTest, GradientBodiesDarkenToTheRight)
{
    m_painter.PricePane = true;
    m_painter.ShowBar3d = true;
    m_painter.ShowHighLow = false;
    const QImage image = PaintAgain(10);
    // Spacing 10: bodies 8 px wide; column j of red is round(255 - j * 255 / 8).
    const int bar = 20;
    const double open = 100 + 10 * std::sin(bar / 6.0);
    const int y = Y(open + 1);
    EXPECT_EQ(image.pixelColor(10 * bar, y), QColor(255, 0, 0));
    EXPECT_EQ(image.pixelColor(10 * bar + 4, y), QColor(128, 0, 0));
    EXPECT_EQ(image.pixelColor(10 * bar + 7, y), QColor(32, 0, 0));
}

TEST_F(PanePainterTest, LineObjectsUseThePaneScale)
{
    // Spacing 1 puts bar b on pixel column b.
    m_painter.ShowTop = false;
    PaintFormula("A:C*0+50,COLORBLACK;\nB:C*0+150,COLORBLACK;", 1);
    const QColor magenta(255, 0, 255);
    XXLine levels;
    levels.Kind = 11;
    levels.Color = magenta;
    levels.Bar[0] = 10;
    levels.Price[0] = 60;
    levels.Bar[1] = 50;
    levels.Price[1] = 140;
    XXLine text;
    text.Kind = 24;
    text.Color = QColor(0, 255, 0);
    text.FontSize = 20;
    text.Text = "Note";
    text.Bar[0] = 250;
    text.Price[0] = 100;
    m_painter.LineObjects = {levels, text};
    const QImage image = PaintAgain(1);
    EXPECT_EQ(image.pixelColor(200, Y(60)), magenta);
    EXPECT_EQ(image.pixelColor(200, Y(140)), magenta);
    // The 50% level, dotted, lies halfway.
    int dots = 0;
    for (int x = 0; x < 340; ++x)
        for (int dy = -1; dy <= 1; ++dy)
            dots += image.pixelColor(x, Y(100) + dy) == magenta;
    EXPECT_GT(dots, 60);
    EXPECT_LT(dots, 300);
    // The text keeps the painter's font size, not its own 20.
    int topRow = image.height();
    int bottomRow = -1;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 250; x < 300; ++x)
            if (image.pixelColor(x, y) == QColor(0, 255, 0)) {
                topRow = std::min(topRow, y);
                bottomRow = std::max(bottomRow, y);
            }
    ASSERT_GE(bottomRow, 0);
    EXPECT_GE(topRow, Y(100));
    EXPECT_LE(bottomRow - topRow, 12);

    m_painter.ClearLineObjects();
    EXPECT_TRUE(m_painter.LineObjects.empty());
}

TEST_F(PanePainterTest, PeaksAndTroughsAreLabelled)
{
    m_painter.PricePane = true;
    m_painter.ShowHighLow = true;
    const QImage image = PaintAgain(6);
    // The sine's highs have orange labels on white; without the switch there are none.
    auto count = [](const QImage& img, const QColor& c) {
        int n = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                n += img.pixelColor(x, y) == c;
        return n;
    };
    EXPECT_GT(count(image, QColor(255, 128, 0)), 10);
    EXPECT_GT(count(image, QColor(0, 128, 0)), 10);
    m_painter.ShowHighLow = false;
    EXPECT_EQ(count(PaintAgain(6), QColor(255, 128, 0)), 0);
}

} // namespace

namespace {

// Every drawing kind puts ink in the plot; a bad argument draws nothing and does not fail.
TEST_F(PanePainterTest, EveryEntryKindDraws)
{
    const struct
    {
        const char* Formula;
        int MinInk;
    } cases[] = {
        {"PARTLINE(C,COLORRED,COLORGREEN);", 150},
        {"PLOYLINE(C>O,C);", 150},
        {"VOLSTICK(C,O,C,COLORRED,COLORGREEN);", 500},
        {"X:C-100;\nCOLORSTICK(X,COLORRED,COLORGREEN);", 300},
        {"DRAWTEXT(C>O,H,'buy');", 100},
        {"X:=BARSCOUNT(C);\nBTX(X);", 200},
        {"DRAWKLINE(H,L,O,C);", 500},
        {"X:C,LINEDOT;", 60},
    };
    auto ink = [](const QImage& image) {
        int n = 0;
        for (int y = 20; y < image.height() - 8; ++y)
            for (int x = 0; x < 340; ++x)
                n += image.pixelColor(x, y) != QColor(Qt::black);
        return n;
    };
    for (const auto& c : cases) {
        const QImage image = PaintFormula(c.Formula);
        EXPECT_GE(ink(image), c.MinInk) << c.Formula;
        m_painter.ShowBar3d = true;
        EXPECT_GE(ink(PaintAgain()), c.MinInk) << c.Formula << " shaded";
        m_painter.ShowBar3d = false;
    }
    // A series argument that does not resolve draws nothing.
    PaintFormula("X:C;\nSTICKLINE(C,NOSUCH,COLORRED,COLORGREEN);");
    EXPECT_TRUE(m_messages.empty());
}

} // namespace

namespace {

TEST_F(PanePainterTest, GannSpeedAndArcGeometry)
{
    m_painter.ShowTop = false;
    PaintFormula("A:C*0+50,COLORBLACK;\nB:C*0+150,COLORBLACK;", 1);
    const QColor ink(0, 255, 255);
    auto object = [&](int kind, int bar1, float price1, int bar2, float price2) {
        XXLine line;
        line.Kind = kind;
        line.Color = ink;
        line.Bar[0] = bar1;
        line.Price[0] = price1;
        line.Bar[1] = bar2;
        line.Price[1] = price2;
        return line;
    };
    auto inked = [&](const QImage& image, int x, int y) {
        for (int dx = -1; dx <= 1; ++dx)
            for (int dy = -1; dy <= 1; ++dy)
                if (image.pixelColor(x + dx, y + dy) == ink)
                    return true;
        return false;
    };
    // Gann angles falling to the right: a vertical down to the bottom, a horizontal to the right edge.
    m_painter.LineObjects = {object(20, 100, 120, 150, 80)};
    QImage image = PaintAgain(1);
    EXPECT_TRUE(inked(image, 100, m_painter.PlotBottom - 4));
    EXPECT_TRUE(inked(image, 330, Y(120)));
    EXPECT_TRUE(inked(image, 150, Y(80)));
    EXPECT_FALSE(inked(image, 60, Y(120)));
    // Drawn right to left they draw nothing.
    m_painter.LineObjects = {object(20, 150, 80, 100, 120), object(19, 150, 80, 100, 120)};
    image = PaintAgain(1);
    EXPECT_FALSE(inked(image, 150, Y(80)));
    // Speed lines: the solid ray runs through point 2 and on.
    m_painter.LineObjects = {object(19, 100, 60, 200, 100)};
    image = PaintAgain(1);
    EXPECT_TRUE(inked(image, 200, Y(100)));
    EXPECT_TRUE(inked(image, 250, Y(120)));
    // An arc dragged up and right is the right half of an ellipse above point 1.
    m_painter.LineObjects = {object(7, 100, 60, 140, 100)};
    image = PaintAgain(1);
    const int dy = Y(60) - Y(100);
    EXPECT_TRUE(inked(image, 140, Y(60) - dy));
    EXPECT_FALSE(inked(image, 60, Y(60) - dy));
    EXPECT_TRUE(inked(image, 100, Y(60) - 2 * dy));
}

} // namespace
