/*
 * Drives the TGP chart control through Qt events and direct calls, then checks its bar window,
 * zoom, pane layout, cursor, indicators, tick view and rendered images. Each GPTest case gets a
 * new 600x400 TGP after ChartApp. The usual sequence is to load bars with LoadBars and WalkBars,
 * call RenderChart to lay out and paint, then read LeftBar, Scale, PaneHeights, Painter(n) and
 * Engine(n). Cases that send keys or drags call Show first, which waits for keyboard focus. The
 * picture test fetches history from a practice server and saves PNGs at pixel ratios 1 and 2.
 */
#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include "ChartTestSupport.h"
#include "chart/ChartDataContainer.h"
#include "chart/GP.h"
#include "core/ClientConfig.h"
#include "core/ToolsUtils.h"
#include "formula/Indicators.h"
#include "records/TickRecord.h"

namespace {

// Builds a mouse event at widget coordinates (x, y). Moves carry no triggering button, while
// presses and releases report the left button; buttons is the held-button mask. sendEvent delivers
// synchronously, so the control's state can be read on the next line.
void Mouse(TGP& gp, QEvent::Type type, int x, int y, Qt::MouseButtons buttons)
{
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent e(type, QPointF(x, y), gp.mapToGlobal(QPointF(x, y)), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(&gp, &e);
}

// Delivers a single key press synchronously, with optional modifiers such as Alt for pane-count
// shortcuts.
void Key(TGP& gp, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QKeyEvent e(QEvent::KeyPress, key, modifiers);
    QApplication::sendEvent(&gp, &e);
}

class GPTest : public ::testing::Test
{
protected:
    // The 600x400 size is what the expected numbers rely on, for example 600 - 55 - 50 pixels of
    // plot width and 400 pixels split across panes.
    void SetUp() override
    {
        ChartApp();
        m_gp = std::make_unique<TGP>();
        m_gp->resize(600, 400);
    }

    void Show()
    {
        m_gp->show();
        m_gp->activateWindow();
        m_gp->setFocus();
        // Waits up to 3000 ms for focus, because key events reach the control only once it has
        // focus.
        ASSERT_TRUE(WaitFor([&] { return m_gp->hasFocus(); }, 3000));
    }

    std::unique_ptr<TGP> m_gp;
};

TEST_F(GPTest, VisibleBarsFollowWidthAndSpacing)
{
    LoadBars(*m_gp, WalkBars(1000, 60, Wall(2026, 12, 1), 1));
    ASSERT_TRUE(m_gp->RenderChart());
    // (600 - 55 - 50) / 5 = 99 bars: the newest 99 are shown.
    EXPECT_EQ(m_gp->LeftBar(), 901);
    EXPECT_EQ(m_gp->Painter(0).FirstBar, 901);

    // Widening keeps the newest bar at the right edge.
    m_gp->resize(800, 400);
    ASSERT_TRUE(m_gp->RenderChart());
    // (800 - 105) / 5 = 139 visible bars, so LeftBar is 861.
    EXPECT_EQ(m_gp->LeftBar(), 1000 - (800 - 55 - 50) / 5);

    // Zooming in keeps it too.
    m_gp->ZoomIn();
    // ZoomIn doubles the spacing from 5 to 10, giving 695 / 10 = 69 visible bars and LeftBar 931.
    EXPECT_EQ(m_gp->Scale(), 10);
    ASSERT_TRUE(m_gp->RenderChart());
    EXPECT_EQ(m_gp->LeftBar(), 1000 - (800 - 55 - 50) / 10);
    // Starting from 10, four ZoomOut steps end at a scale of 1.
    m_gp->ZoomOut();
    m_gp->ZoomOut();
    m_gp->ZoomOut();
    m_gp->ZoomOut();
    EXPECT_EQ(m_gp->Scale(), 1);

    // A control too narrow for four bars halves the spacing once per paint.
    m_gp->SetScale(5);
    m_gp->resize(70, 400);
    // Each RenderChart at width 70 halves the scale once: 5 becomes 2, then 1, and 1 then stays.
    const int expected[] = {2, 1, 1};
    for (int scale : expected) {
        ASSERT_TRUE(m_gp->RenderChart());
        EXPECT_EQ(m_gp->Scale(), scale);
    }
    m_gp->resize(9, 400);
    // At 9 pixels wide nothing can be laid out, so rendering reports failure.
    EXPECT_FALSE(m_gp->RenderChart());
}

TEST_F(GPTest, DragScrollsAndTicksJumpBack)
{
    LoadBars(*m_gp, WalkBars(1000, 60, Wall(2026, 12, 1), 2));
    Show();
    ASSERT_TRUE(m_gp->RenderChart());
    ASSERT_EQ(m_gp->LeftBar(), 901);
    // A 30-pixel rightward drag in 5-pixel steps moves LeftBar from 901 to 871.
    Mouse(*m_gp, QEvent::MouseButtonPress, 300, 100, Qt::LeftButton);
    for (int x = 305; x <= 330; x += 5)
        Mouse(*m_gp, QEvent::MouseMove, x, 100, Qt::LeftButton);
    Mouse(*m_gp, QEvent::MouseButtonRelease, 330, 100, Qt::NoButton);
    // 30 pixels to the right: 30 bars back in time.
    EXPECT_EQ(m_gp->LeftBar(), 871);
    ASSERT_TRUE(m_gp->RenderChart());
    EXPECT_EQ(m_gp->Painter(0).FirstBar, 871);

    // Dragging 580 pixels moves the window back 580 bars: 871 - 580 = 291. The later vertical move
    // does not change it.
    Mouse(*m_gp, QEvent::MouseButtonPress, 10, 100, Qt::LeftButton);
    Mouse(*m_gp, QEvent::MouseMove, 590, 100, Qt::LeftButton);
    Mouse(*m_gp, QEvent::MouseMove, 590, 300, Qt::LeftButton);
    EXPECT_EQ(m_gp->LeftBar(), 291);
    Mouse(*m_gp, QEvent::MouseButtonRelease, 590, 100, Qt::NoButton);
    // Two more 580-pixel drags would go below zero; LeftBar stops at 0.
    for (int k = 0; k < 2; ++k) {
        Mouse(*m_gp, QEvent::MouseButtonPress, 10, 100, Qt::LeftButton);
        Mouse(*m_gp, QEvent::MouseMove, 590, 100, Qt::LeftButton);
        Mouse(*m_gp, QEvent::MouseButtonRelease, 590, 100, Qt::NoButton);
    }
    EXPECT_EQ(m_gp->LeftBar(), 0);

    // The next tick of the symbol shows the newest bars again.
    m_gp->UpdateLastValue("close", false, true, 1.2);
    ASSERT_TRUE(m_gp->RenderChart());
    EXPECT_EQ(m_gp->LeftBar(), 901);
}

TEST_F(GPTest, PaneHeightsAndBorderDragging)
{
    // With three panes, the price pane gets half the height and each sub-pane a quarter.
    EXPECT_EQ(m_gp->PaneHeights(), (std::vector<int>{200, 100, 100}));
    m_gp->resize(600, 403);
    // A resize scales each height by 403/400 and truncates: 201 and 100. The last pane takes the
    // remainder, 403 - 201 - 100 = 102.
    EXPECT_EQ(m_gp->PaneHeights(), (std::vector<int>{201, 100, 102}));
    m_gp->SetTechWindows(4);
    // Changing the pane count re-divides the height: the price pane gets two shares of 403 / 5 =
    // 80, each sub-pane one share, and the last pane also takes the 3 pixels left over.
    EXPECT_EQ(m_gp->PaneHeights(), (std::vector<int>{160, 80, 80, 83}));
    m_gp->SetTechWindows(11);
    // A count of 11 is refused and the four panes remain.
    EXPECT_EQ(m_gp->TechWindows(), 4);

    LoadBars(*m_gp, WalkBars(300, 60, Wall(2026, 12, 1), 3));
    Show();
    // y 160 is the border between the price pane (rows 0 to 159) and pane 1. y 170 lies inside
    // pane 1, and y 395 is on the bottom tab strip.
    EXPECT_EQ(m_gp->HitTest(300, 160), TWeiStyle::wsKSize);
    EXPECT_EQ(m_gp->HitTest(300, 170), TWeiStyle::wsGS2);
    EXPECT_EQ(m_gp->PaneUnderMouse(), 1);
    EXPECT_EQ(m_gp->HitTest(300, 395), TWeiStyle::wsTab);
    const int leftBar = m_gp->LeftBar();
    // Dragging the border up 40 pixels moves those 40 pixels from the price pane to pane 1, which
    // share 240 pixels in total.
    Mouse(*m_gp, QEvent::MouseButtonPress, 300, 160, Qt::LeftButton);
    Mouse(*m_gp, QEvent::MouseMove, 300, 120, Qt::LeftButton);
    EXPECT_EQ(m_gp->PaneHeights(), (std::vector<int>{120, 120, 80, 83}));
    // Neither pane may shrink to 20 pixels or less.
    Mouse(*m_gp, QEvent::MouseMove, 300, 219, Qt::LeftButton);
    Mouse(*m_gp, QEvent::MouseMove, 300, 235, Qt::LeftButton);
    EXPECT_EQ(m_gp->PaneHeights(), (std::vector<int>{219, 21, 80, 83}));
    Mouse(*m_gp, QEvent::MouseButtonRelease, 300, 235, Qt::NoButton);
    // A border drag does not scroll the bars.
    EXPECT_EQ(m_gp->LeftBar(), leftBar);

    // Resizing scales the heights; a small shortfall goes to the last pane.
    m_gp->resize(600, 806);
    EXPECT_EQ(m_gp->PaneHeights(), (std::vector<int>{438, 42, 160, 166}));

    // A click makes its pane the current one.
    Mouse(*m_gp, QEvent::MouseButtonPress, 300, 600, Qt::LeftButton);
    Mouse(*m_gp, QEvent::MouseButtonRelease, 300, 600, Qt::NoButton);
    EXPECT_EQ(m_gp->CurrentPane(), 2);
    EXPECT_TRUE(m_gp->Painter(2).CurrentPane);
    EXPECT_FALSE(m_gp->Painter(0).CurrentPane);
}

TEST_F(GPTest, KeyboardPanesZoomAndCursor)
{
    LoadBars(*m_gp, WalkBars(1000, 60, Wall(2026, 12, 1), 4));
    Show();
    ASSERT_TRUE(m_gp->RenderChart());
    // Alt+digit sets the pane count; Alt+0 means ten.
    Key(*m_gp, Qt::Key_0, Qt::AltModifier);
    EXPECT_EQ(m_gp->TechWindows(), 10);
    Key(*m_gp, Qt::Key_4, Qt::AltModifier);
    EXPECT_EQ(m_gp->TechWindows(), 4);
    // Up doubles the spacing and Down halves it.
    Key(*m_gp, Qt::Key_Up);
    EXPECT_EQ(m_gp->Scale(), 10);
    Key(*m_gp, Qt::Key_Down);
    EXPECT_EQ(m_gp->Scale(), 5);

    std::vector<double> closes;
    // Records the close that each cursor move reports, so it can be checked against the series
    // value at the cursor bar.
    m_gp->OnShowKLineEvent = [&](TGP*, double, double, double, double close, double) { closes.push_back(close); };
    ASSERT_TRUE(m_gp->RenderChart());
    // Right with the cursor off starts at the first visible bar.
    Key(*m_gp, Qt::Key_Right);
    EXPECT_TRUE(m_gp->ShowCursor());
    EXPECT_EQ(m_gp->CrossY(), -2);
    EXPECT_EQ(m_gp->CrossX(), 902);
    ASSERT_TRUE(m_gp->RenderChart());
    EXPECT_EQ(m_gp->Painter(0).CursorBar, 902);
    ASSERT_FALSE(closes.empty());
    EXPECT_DOUBLE_EQ(closes.back(), m_gp->Engine(0).FindSeries("close")->At(902));
    // Moving the cursor left of the first visible bar (901) scrolls LeftBar along with it, to 900.
    Key(*m_gp, Qt::Key_Left);
    Key(*m_gp, Qt::Key_Left);
    EXPECT_EQ(m_gp->CrossX(), 900);
    EXPECT_EQ(m_gp->LeftBar(), 900);

    // Double-click on the price pane toggles the cursor.
    QMouseEvent dbl(QEvent::MouseButtonDblClick, QPointF(200, 100), m_gp->mapToGlobal(QPointF(200, 100)),
                    Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    // The double-click turns the cursor off and resets CrossX to -1.
    QApplication::sendEvent(m_gp.get(), &dbl);
    EXPECT_FALSE(m_gp->ShowCursor());
    EXPECT_EQ(m_gp->CrossX(), -1);
}

TEST_F(GPTest, IndicatorsTakePanes)
{
    TIndicators defs;
    ASSERT_TRUE(defs.LoadFromXml(ORVO_RESOURCES "/Chart.ind"));
    m_gp->SetIndicatorDefs(&defs);
    LoadBars(*m_gp, WalkBars(500, 60, Wall(2026, 12, 1), 5));
    // MA goes to the price pane and the others fill sub-panes. NOSUCH is kept in the name list but
    // adds no pane, so the count stays 3 until RSI makes it 4.
    m_gp->AddIndicatorName("ma", true);
    m_gp->AddIndicatorName("MACD", true);
    m_gp->AddIndicatorName("kdj", true);
    m_gp->AddIndicatorName("NOSUCH", true);
    EXPECT_EQ(m_gp->TechWindows(), 3);
    m_gp->AddIndicatorName("RSI", true);
    EXPECT_EQ(m_gp->TechWindows(), 4);
    // A fifth pane from the menu is refused once four are shown.
    m_gp->AddIndicatorName("CCI", true);
    // Names are kept uppercased, and CCI is absent because it was refused. Engines report their
    // tech names in lowercase.
    EXPECT_EQ(m_gp->IndicatorNames(), (std::vector<std::string>{"MA", "MACD", "KDJ", "NOSUCH", "RSI"}));
    EXPECT_EQ(m_gp->Engine(1).TechName(), "macd");
    EXPECT_EQ(m_gp->Engine(3).TechName(), "rsi");
    // The price-pane formula runs in engine 0 and reads the shared series.
    ASSERT_NE(m_gp->Engine(0).FindSeries("ma1"), nullptr);
    EXPECT_EQ(m_gp->Engine(0).FindSeries("ma1")->Count(), 500);
    ASSERT_TRUE(m_gp->RenderChart());
    EXPECT_GT(m_gp->Painter(1).ScaleMax, m_gp->Painter(1).ScaleMin);

    // Alt+5 on four panes shows a fifth, empty one.
    Show();
    // The keyboard can go past the four-pane limit that adding indicators respects.
    Key(*m_gp, Qt::Key_5, Qt::AltModifier);
    EXPECT_EQ(m_gp->TechWindows(), 5);
    ASSERT_TRUE(m_gp->RenderChart());
}

TEST_F(GPTest, MoreThanNineSubPanesAreSkipped)
{
    TIndicators defs;
    ASSERT_TRUE(defs.LoadFromXml(ORVO_RESOURCES "/Chart.ind"));
    m_gp->SetIndicatorDefs(&defs);
    LoadBars(*m_gp, WalkBars(300, 60, Wall(2026, 12, 1), 6));
    m_gp->SetTechWindows(1);
    // A template adds without refreshing: the list is taken whole.
    for (const char* name : {"MACD", "KDJ", "RSI", "CCI", "W&R", "BIAS", "ROC", "PSY", "TRIX", "DMA", "OBV"})
        m_gp->AddIndicatorName(name, false);
    m_gp->RefreshIndicators();
    EXPECT_EQ(m_gp->IndicatorNames().size(), 11u);
    // Ten panes means the price pane plus nine sub-panes. TRIX is the ninth name and lands in
    // engine 9; DMA and OBV are listed but get no pane.
    EXPECT_EQ(m_gp->TechWindows(), 10);
    EXPECT_EQ(m_gp->Engine(9).TechName(), "trix");
    ASSERT_TRUE(m_gp->RenderChart());
}

// A chart of practice-server history with MA, MACD and KDJ, as pictures at 100% and 200%.
TEST(GPPictureTest, PracticeServerChartToPng)
{
    ChartApp();
    TPracticeServer server;
    // The server's tick interval is 50 ms; its output is printed if it fails to start.
    ASSERT_TRUE(server.Start({"--tick-ms", "50"})) << server.Output();
    TClientConfig config;
    config.TickCenter_Host = "127.0.0.1";
    config.TickCenter_Port = server.TickPort();
    TChartDataContainer data;
    data.SetConnection(config);
    data.HistoryRequest.DSymbol = "EURUSD";
    data.HistoryRequest.Period = 60;
    data.HistoryRequest.Digit = 4;
    bool loaded = false;
    data.OnLoaded = [&](TChartDataContainer*) { loaded = true; };
    ASSERT_TRUE(data.RequestHistory());
    // Waits up to 10 s for the history to arrive; at least 200 bars are then required.
    ASSERT_TRUE(WaitFor([&] { return loaded; }, 10000));
    ASSERT_GT(data.Count(), 200);

    TIndicators defs;
    ASSERT_TRUE(defs.LoadFromXml(ORVO_RESOURCES "/Chart.ind"));
    std::vector<std::string> messages;
    TGP gp;
    gp.SetMessageHandler([&](const std::string& text) { messages.push_back(text); });
    gp.resize(1200, 760);
    gp.SetIndicatorDefs(&defs);
    gp.SetShowBar3d(false);
    gp.SetShowHighLow(false);
    gp.SetScale(7);
    gp.SetDigits(4);
    gp.SetZhouQi(TWeekStyle::wsH1);
    std::vector<TTestBar> bars;
    for (const TChartData& b : data.Bars())
        bars.push_back({b.BarTime, b.Open, b.High, b.Low, b.Close});
    LoadBars(gp, bars);
    gp.SetStkName("欧元/美元");
    for (const char* name : {"MA", "MACD", "KDJ"})
        gp.AddIndicatorName(name, false);
    gp.RefreshIndicators();
    gp.RunPanes();
    // The streamed front() is evaluated only when the expectation fails, which means the vector is
    // not empty at that point.
    EXPECT_TRUE(messages.empty()) << messages.front();
    ASSERT_EQ(gp.TechWindows(), 3);
    gp.SetShowCursor(true);
    // With the cursor on, this move places the crosshair at (800, 300) in the pictures.
    QMouseEvent move(QEvent::MouseMove, QPointF(800, 300), QPointF(800, 300), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    gp.show();
    gp.setFocus();
    WaitFor([&] { return gp.hasFocus(); }, 2000);
    QApplication::sendEvent(&gp, &move);
    // Renders at ratios 1 and 2, saving chart-100.png and chart-200.png. The image width scales
    // with the ratio.
    for (qreal ratio : {1.0, 2.0}) {
        gp.SetPixelRatio(ratio);
        ASSERT_TRUE(gp.RenderChart());
        const QImage image = gp.Image().copy();
        EXPECT_EQ(image.width(), static_cast<int>(1200 * ratio));
        const std::string path = std::string(ORVO_RENDER_DIR) + "/chart-" + std::to_string(int(ratio * 100)) + ".png";
        EXPECT_TRUE(image.save(QString::fromStdString(path)));
        // Every pane drew its scale and something of its own colours.
        for (int pane = 0; pane < 3; ++pane)
            EXPECT_GT(gp.Painter(pane).ScaleMax, gp.Painter(pane).ScaleMin) << pane;
    }
    // (1200 - 105) / 7 = 156 visible bars, so the first bar is Count() - 156.
    EXPECT_EQ(gp.Painter(0).FirstBar, data.Count() - (1200 - 55 - 50) / 7);
    // On screen the panes paint straight into the window's buffer: the same picture.
    gp.SetPixelRatio(1);
    ASSERT_TRUE(gp.RenderChart());
    // Both images are converted to RGB32 so that only pixels are compared, not formats.
    const QImage offscreen = gp.Image().convertToFormat(QImage::Format_RGB32);
    const QImage window = gp.grab().toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(window, offscreen);
}

} // namespace

namespace {

TEST_F(GPTest, ResetSuspendAndDrawings)
{
    TIndicators defs;
    ASSERT_TRUE(defs.LoadFromXml(ORVO_RESOURCES "/Chart.ind"));
    m_gp->SetIndicatorDefs(&defs);
    LoadBars(*m_gp, WalkBars(400, 60, Wall(2026, 12, 1), 8));
    m_gp->AddIndicatorName("MACD", true);
    m_gp->SetStkName("EURUSD");
    m_gp->Painter(0).LineObjects.push_back(XXLine{});
    // Between BeginUpdate and EndUpdate, RenderChart declines to paint.
    m_gp->BeginUpdate();
    EXPECT_FALSE(m_gp->RenderChart());
    m_gp->EndUpdate();
    ASSERT_TRUE(m_gp->RenderChart());

    m_gp->ClearDrawings();
    EXPECT_TRUE(m_gp->Painter(0).LineObjects.empty());
    // A new download starts from nothing but keeps the panes' formulas.
    m_gp->ResetData();
    EXPECT_EQ(m_gp->BarCount(), 0);
    EXPECT_EQ(m_gp->LeftBar(), 0);
    EXPECT_EQ(m_gp->CurrentPane(), 1);
    EXPECT_TRUE(m_gp->StkName().empty());
    EXPECT_FALSE(m_gp->Engine(1).CompiledLines().empty());
    ASSERT_TRUE(m_gp->RenderChart());
    LoadBars(*m_gp, WalkBars(200, 60, Wall(2026, 12, 1), 9));
    ASSERT_TRUE(m_gp->RenderChart());
    // 200 bars with 99 visible gives LeftBar 101.
    EXPECT_EQ(m_gp->LeftBar(), 200 - 99);
    EXPECT_NE(m_gp->Engine(1).FindSeries("dif"), nullptr);

    // The wheel is only reported.
    int up = 0;
    int down = 0;
    m_gp->ONMouseWheelUp = [&](TGP*) { ++up; };
    m_gp->ONMouseWheelDown = [&](TGP*) { ++down; };
    // One positive and two negative deltas give one up and two down callbacks; the scale stays at
    // 5.
    for (int delta : {120, -120, -120}) {
        QWheelEvent wheel(QPointF(100, 100), m_gp->mapToGlobal(QPointF(100, 100)), QPoint(), QPoint(0, delta),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(m_gp.get(), &wheel);
    }
    EXPECT_EQ(up, 1);
    EXPECT_EQ(down, 2);
    EXPECT_EQ(m_gp->Scale(), 5);
}

} // namespace

namespace {

TEST_F(GPTest, TickViewOnF5)
{
    LoadBars(*m_gp, WalkBars(300, 60, Wall(2026, 12, 1), 10));
    // 300 ticks 3 s apart, with bids swinging between about 1.079 and 1.081.
    std::vector<TTickRecord> ticks(300);
    for (std::size_t i = 0; i < ticks.size(); ++i) {
        ticks[i].SetSymbol("EURUSD");
        ticks[i].Bid = 1.08 + 0.001 * std::sin(static_cast<double>(i) / 20);
        ticks[i].Time = static_cast<int32_t>(Wall(2026, 12, 1, 9) + i * 3);
    }
    m_gp->SetTicks(ticks.data(), static_cast<int>(ticks.size()));
    EXPECT_EQ(m_gp->TickCount(), 300);
    m_gp->SetStkName("欧元/美元");
    m_gp->SetDigits(4);
    Show();
    // F5 toggles between the tick view and the bar view.
    Key(*m_gp, Qt::Key_F5);
    ASSERT_TRUE(m_gp->ShowFs());
    ASSERT_TRUE(m_gp->RenderChart());
    const TPanePainter& painter = m_gp->TickPainter();
    EXPECT_EQ(painter.FirstBar, 0);
    EXPECT_LE(painter.ScaleMin, 1.079f);
    EXPECT_GE(painter.ScaleMax, 1.081f);
    // The ticks are a yellow line across the whole control.
    const QImage& image = m_gp->Image();
    int yellow = 0;
    // Counts pure yellow pixels left of x 545.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < 545; ++x)
            yellow += image.pixelColor(x, y) == QColor(255, 255, 0);
    EXPECT_GT(yellow, 500);
    EXPECT_TRUE(image.save(ORVO_RENDER_DIR "/chart-ticks.png"));

    // New ticks append; a full view drops its older half.
    m_gp->AppendTick(ticks.back());
    EXPECT_EQ(m_gp->TickCount(), 301);
    // Loading more than kMaxTicks keeps only kMaxTicks. Appending to a full view then keeps half
    // plus the new tick.
    std::vector<TTickRecord> many(TGP::kMaxTicks + 10, ticks.back());
    m_gp->SetTicks(many.data(), static_cast<int>(many.size()));
    EXPECT_EQ(m_gp->TickCount(), TGP::kMaxTicks);
    m_gp->AppendTick(ticks.back());
    EXPECT_EQ(m_gp->TickCount(), TGP::kMaxTicks / 2 + 1);
    ASSERT_TRUE(m_gp->RenderChart());

    // Back in the bar view, 300 bars with 99 visible start at bar 201.
    Key(*m_gp, Qt::Key_F5);
    EXPECT_FALSE(m_gp->ShowFs());
    ASSERT_TRUE(m_gp->RenderChart());
    EXPECT_EQ(m_gp->Painter(0).FirstBar, 300 - 99);
}

} // namespace
