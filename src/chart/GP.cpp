/*
 * Draws a price chart as stacked panes, each pairing a formula engine with a pane painter. Engine
 * 0 holds the bar series fed by SetSeries and UpdateLastValue, and the sub-pane engines are built
 * on it to compute indicators. A separate tick engine and painter fill the whole widget while the
 * tick view is on. Every change goes through Repaint, which merges requests into one update per
 * frame, and formula runs caused by live data wait until the next paint or Engine call.
 * PreparePaint fixes pane heights, zoom and the leftmost bar before PaintPanes draws.
 */
#include "chart/GP.h"

#include <algorithm>
#include <cmath>

#include <QFocusEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QWheelEvent>

#include "core/ToolsUtils.h"
#include "formula/Indicators.h"
#include "records/TickRecord.h"
#include "terminal/TextBridge.h"

namespace {

// Platforms that only render (tests, pictures) have no pointer to grab.
bool CanGrabPointer()
{
    const QString platform = QGuiApplication::platformName();
    return platform != QLatin1String("offscreen") && platform != QLatin1String("minimal");
}

} // namespace

TGP::TGP(QWidget* parent)
    : QWidget(parent)
{
    // Engine 0 is the only engine the series setters write to; each other engine is built on it.
    m_engines[0] = std::make_unique<TGS>();
    for (int i = 1; i < kPanes; ++i)
        m_engines[static_cast<std::size_t>(i)] = std::make_unique<TGS>(m_engines[0].get());
    // Bar panes keep their price axis on the right and none on the left.
    for (TPanePainter& p : m_painters) {
        p.SetDisplayOptions(true, false, true, false);
        p.ShowBar3d = m_showBar3d;
        p.ShowHighLow = m_showHighLow;
        p.LineColor = m_lineColor;
        p.Background = m_color;
    }
    // The first pane draws prices and starts as the current pane until a click or ResetData moves
    // it.
    m_painters[0].PricePane = true;
    m_painters[0].CurrentPane = true;
    // The tick view has its own engine with a fixed formula that plots the close series. It is
    // filled only through SetTicks and AppendTick.
    m_tickEngine = std::make_unique<TGS>();
    m_tickEngine->CompileText("BID:CLOSE,COLORYELLOW;\nDRAWK:=FALSE;");
    m_tickEngine->SetPeriod(TWeekStyle::wsFenBi);
    m_tickWeek = PeriodName(TWeekStyle::wsFenBi);
    m_tickEngine->SetPeriodText(m_tickWeek);
    m_tickPainter.SetDisplayOptions(true, true, true, false);
    m_tickPainter.PricePane = true;
    m_tickPainter.RelativeHeadroom = true;
    m_tickPainter.LineColor = m_lineColor;
    m_tickPainter.Background = m_color;
    // Strong focus lets clicks give the chart its keys. Mouse tracking delivers moves with no
    // button held, so the crosshair follows the pointer.
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    // The paint code fills every pixel itself (each pane's rectangle, or the whole rect), so Qt is
    // told not to erase first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Repaint only starts this single-shot timer, and its timeout calls update(). However many
    // requests arrive within kFrameMs, they produce one paint.
    m_repaintTimer.setSingleShot(true);
    m_repaintTimer.setInterval(kFrameMs);
    m_repaintTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_repaintTimer, &QTimer::timeout, this, [this] { update(); });
    // Heights built here use the construction-time height. FitPaneHeights rescales them once the
    // real height is known.
    BuildPaneHeights();
}

TGP::~TGP()
{
    // Engines 1-9 read engine 0's series: they go first.
    for (int i = kPanes - 1; i >= 0; --i)
        m_engines[static_cast<std::size_t>(i)].reset();
}

// Scale is the pixel width per bar, used both to count the visible bars and as the painters' bar
// spacing. Values below 1 are raised to 1.
void TGP::SetScale(int scale)
{
    m_scale = std::max(1, scale);
    Repaint();
}

void TGP::SetLeftBar(int bar)
{
    // Out-of-range bars are ignored, so with no data loaded every call does nothing.
    if (bar < 0 || bar >= BarCount())
        return;
    m_leftBar = bar;
    Repaint();
}

void TGP::SetTechWindows(int count)
{
    // A count outside 1..kPanes, or equal to the current one, is ignored.
    if (count < 1 || count > kPanes || count == m_techWindows)
        return;
    // Only engines for newly shown panes are run, so they have results before their first paint.
    // Shrinking runs nothing.
    for (int i = m_techWindows; i < count; ++i)
        m_engines[static_cast<std::size_t>(i)]->Run();
    // Brings the old layout to the current height before the count changes. BuildPaneHeights then
    // lays the new count out evenly.
    FitPaneHeights();
    m_techWindows = count;
    BuildPaneHeights();
    Repaint();
}

void TGP::SetStkName(const std::string& name)
{
    m_stkName = name;
    Repaint();
}

void TGP::SetStkLabel(const std::string& label)
{
    m_stkLabel = label;
    Repaint();
}

// Returns the period's display name from the resources, falling back to the built-in text. wsNone
// gives an empty string, which callers treat as no period chosen.
std::string TGP::PeriodName(TWeekStyle period) const
{
    QString name;
    switch (period) {
    case TWeekStyle::wsMin1:
        name = ResText(Resources, "TGP", "PeriodM1", "1分钟");
        break;
    case TWeekStyle::wsMin5:
        name = ResText(Resources, "TGP", "PeriodM5", "5分钟");
        break;
    case TWeekStyle::wsMin10:
        name = ResText(Resources, "TGP", "PeriodM10", "10分钟");
        break;
    case TWeekStyle::wsMin15:
        name = ResText(Resources, "TGP", "PeriodM15", "15分钟");
        break;
    case TWeekStyle::wsMin30:
        name = ResText(Resources, "TGP", "PeriodM30", "30分钟");
        break;
    case TWeekStyle::wsH1:
        name = ResText(Resources, "TGP", "PeriodH1", "1小时");
        break;
    case TWeekStyle::wsH4:
        name = ResText(Resources, "TGP", "PeriodH4", "4小时");
        break;
    case TWeekStyle::wsDay:
        name = ResText(Resources, "TGP", "PeriodD1", "日线");
        break;
    case TWeekStyle::wsWeek:
        name = ResText(Resources, "TGP", "PeriodW1", "周线");
        break;
    case TWeekStyle::wsMonth:
        name = ResText(Resources, "TGP", "PeriodMN", "月线");
        break;
    case TWeekStyle::wsFenBi:
        name = ResText(Resources, "TGP", "PeriodTick", "分笔线");
        break;
    case TWeekStyle::wsNone:
        break;
    }
    return name.toStdString();
}

void TGP::SetResources(TSYSResources* res)
{
    Resources = res;
    m_tickWeek = PeriodName(TWeekStyle::wsFenBi);
    // An empty period name means none has been set since the last ResetData, and it stays empty.
    if (!m_week.empty())
        m_week = PeriodName(m_zhouQi);
    // These texts carry %1 placeholders that the painters fill in, so translations must keep them.
    TPaneTexts texts;
    texts.BackAdjusted = ResText(res, "TPanePainter", "BackAdjusted", ".后复权").toStdString();
    texts.ForwardAdjusted = ResText(res, "TPanePainter", "ForwardAdjusted", ".前复权").toStdString();
    texts.TenThousands = ResText(res, "TPanePainter", "TenThousands", "×%1万").toStdString();
    texts.UndefinedVariable = ResText(res, "TPanePainter", "UndefinedVariable", "变量名: %1 没有定义!").toStdString();
    for (TPanePainter& p : m_painters)
        p.Texts = texts;
    m_tickPainter.Texts = texts;
    Repaint();
}

void TGP::SetZhouQi(TWeekStyle period)
{
    m_zhouQi = period;
    m_week = PeriodName(period);
    // Every engine gets the period, including hidden sub-pane engines, so showing a pane later
    // needs no extra call.
    for (auto& e : m_engines)
        e->SetPeriod(period);
    Repaint();
}

// Stored and passed to every engine without scheduling a repaint; the next paint or run picks it
// up.
void TGP::SetPrevClose(double value)
{
    m_prevClose = value;
    for (auto& e : m_engines)
        e->SetPrevClose(value);
}

void TGP::SetShowCursor(bool on)
{
    m_showCursor = on;
    // Turning the cursor off also drops the crosshair position, including the keyboard mode marked
    // by -2.
    if (!on)
        m_crossX = m_crossY = -1;
    for (TPanePainter& p : m_painters)
        p.ShowCursor = on;
    Repaint();
}

void TGP::SetShowTop(bool on)
{
    m_showTop = on;
    m_painters[0].ShowTop = on;
    Repaint();
}

void TGP::SetShowBottom(bool on)
{
    m_showBottom = on;
    UpdateBottomPane();
    Repaint();
}

void TGP::SetShowBar3d(bool on)
{
    m_showBar3d = on;
    for (TPanePainter& p : m_painters)
        p.ShowBar3d = on;
    Repaint();
}

void TGP::SetShowHighLow(bool on)
{
    m_showHighLow = on;
    for (TPanePainter& p : m_painters)
        p.ShowHighLow = on;
    Repaint();
}

void TGP::SetHigh(bool on)
{
    m_high = on;
    for (TPanePainter& p : m_painters)
        p.High = on;
    Repaint();
}

void TGP::SetQuanStyle(TQuanStyle style)
{
    m_quanStyle = style;
    // The adjustment is applied to engine 0's series only. All shown panes are then rerun because
    // the other engines read those series.
    m_engines[0]->ApplyPriceAdjustment(static_cast<int>(style));
    RunPanes();
    Repaint();
}

void TGP::SetKStyle(TKStyple style)
{
    m_kStyle = style;
    for (TPanePainter& p : m_painters)
        p.KStyle = style;
    Repaint();
}

void TGP::SetLineColor(const QColor& color)
{
    m_lineColor = color;
    for (TPanePainter& p : m_painters)
        p.LineColor = color;
    Repaint();
}

void TGP::SetColor(const QColor& color)
{
    m_color = color;
    for (TPanePainter& p : m_painters)
        p.Background = color;
    Repaint();
}

void TGP::BeginUpdate()
{
    // Calls nest: each BeginUpdate needs its own EndUpdate, and painting stays suspended until the
    // outermost one ends.
    ++m_updateDepth;
}

void TGP::EndUpdate()
{
    // Extra EndUpdate calls stop at zero instead of going negative.
    if (m_updateDepth > 0)
        --m_updateDepth;
    if (m_updateDepth == 0)
        Repaint();
}

void TGP::Repaint()
{
    // Ticks may come a thousand a second: every request within one frame makes one repaint.
    // A chart in a tab behind another waits: showing it paints it.
    if (m_updateDepth == 0 && isVisible() && !m_repaintTimer.isActive())
        m_repaintTimer.start();
}

void TGP::RunPanes()
{
    // Clears the pending flag first, then runs only the panes currently shown. Hidden engines are
    // run by SetTechWindows when they appear.
    m_runPending = false;
    for (int i = 0; i < m_techWindows; ++i)
        m_engines[static_cast<std::size_t>(i)]->Run();
}

void TGP::RunPanesLater()
{
    // A burst of ticks re-runs the formulas once, before the repaint that shows them.
    m_runPending = true;
    Repaint();
}

// Pending runs are done before the engine is handed out, so callers read results that include the
// latest ticks. pane must lie in 0..kPanes-1.
TGS& TGP::Engine(int pane)
{
    if (m_runPending)
        RunPanes();
    return *m_engines[static_cast<std::size_t>(pane)];
}

void TGP::SetSeries(const std::string& name, const double* values, int count, bool refresh)
{
    // With refresh false the caller can load several series and ask for one run and repaint with
    // the last one.
    m_engines[0]->AppendSeriesValues(name, values, count);
    if (!refresh)
        return;
    // A left bar of 0 means a fresh load: it is pushed past the end, and PreparePaint pulls it
    // back to count minus visible. For example, with 500 bars and 100 visible, 501 becomes 400, so
    // the newest bars show.
    if (m_leftBar == 0)
        m_leftBar = BarCount() + 1;
    RunPanes();
    Repaint();
}

void TGP::UpdateLastValue(const std::string& name, bool append, bool refresh, double value)
{
    m_engines[0]->PutSeriesValue(name, value, append);
    if (!refresh)
        return;
    // A live update always jumps the view to the newest bar. The formulas rerun later, once for a
    // whole burst.
    m_leftBar = BarCount() + 1;
    RunPanesLater();
}

void TGP::ResetData()
{
    for (auto& e : m_engines) {
        e->ClearAll();
        // Every engine, including hidden ones, loses its data and gets the engine's
        // no-previous-close marker.
        e->SetPrevClose(TGS::kNoPrevClose);
    }
    m_prevClose = TGS::kNoPrevClose;
    // The current pane becomes the first sub-pane, or the main pane when it is the only one
    // (min(1, 0) gives 0).
    SetCurrentPane(std::min(1, m_techWindows - 1));
    m_stkName.clear();
    m_stkLabel.clear();
    m_week.clear();
    m_leftBar = 0;
    // Matching the previous scale keeps PreparePaint from treating the next paint as a zoom and
    // shifting the left bar.
    m_prevScale = m_scale;
    Repaint();
}

void TGP::ClearDrawings()
{
    for (TPanePainter& p : m_painters)
        p.ClearLineObjects();
    Repaint();
}

void TGP::SetIndicatorDefs(const TIndicators* definitions)
{
    // Only the first non-null table is kept; later calls leave it unchanged.
    if (!m_definitions)
        m_definitions = definitions;
}

void TGP::SetMessageHandler(const TGS::MessageHandler& handler)
{
    for (auto& e : m_engines)
        e->SetMessageHandler(handler);
    m_tickEngine->SetMessageHandler(handler);
}

void TGP::AddIndicatorName(const std::string& name, bool refresh)
{
    // Only ASCII letters are uppercased, so names are stored and compared in capitals.
    std::string upper = name;
    for (char& c : upper)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    // Names already listed are ignored. Nothing is added while four or more panes are shown.
    if (m_techWindows >= 4 ||
        std::find(m_indicatorNames.begin(), m_indicatorNames.end(), upper) != m_indicatorNames.end())
        return;
    m_indicatorNames.push_back(upper);
    if (refresh)
        RefreshIndicators();
}

void TGP::RemoveIndicatorName(const std::string& name)
{
    // Removes only an exact match, so the name must be in the capitals AddIndicatorName stored.
    // The panes are not recompiled until RefreshIndicators runs.
    std::erase(m_indicatorNames, name);
}

void TGP::RefreshIndicators()
{
    // Without definitions the names stay listed but nothing is compiled or laid out.
    if (!m_definitions)
        return;
    // Only nine sub-pane engines exist: indicators past the ninth are skipped.
    int subPanes = 0;
    // First pass: counts the listed indicators that exist and draw outside the main window, capped
    // at the number of sub-pane engines.
    for (const std::string& name : m_indicatorNames) {
        const TIndicator* def = m_definitions->FindIndicator(name);
        if (def && !def->MainWin)
            ++subPanes;
    }
    subPanes = std::min(subPanes, kPanes - 1);
    std::string combined;
    int pane = 1;
    // Second pass, in list order. Main-window sources are joined for engine 0, and each other
    // indicator goes to the next sub-pane engine. Names with no definition are skipped. For
    // example, with MA (main window), MACD and KDJ: engine 1 gets MACD, engine 2 gets KDJ, and
    // three panes are shown.
    for (const std::string& name : m_indicatorNames) {
        const TIndicator* def = m_definitions->FindIndicator(name);
        if (!def)
            continue;
        if (def->MainWin) {
            combined += def->BuildFormulaSource();
            // Each joined source must end a line, so the next one does not run on from its last
            // statement.
            if (!combined.empty() && combined.back() != '\n')
                combined += "\r\n";
        } else if (pane <= subPanes) {
            m_engines[static_cast<std::size_t>(pane++)]->CompileText(def->BuildFormulaSource());
        }
    }
    // Engine 0 loses its old indicator results even when no main-window indicator remains.
    m_engines[0]->ClearResults();
    if (!combined.empty())
        m_engines[0]->CompileText(combined);
    // The layout is rebuilt only when the pane count changed, so user-dragged heights survive a
    // refresh with the same count.
    if (1 + subPanes != m_techWindows) {
        m_techWindows = 1 + subPanes;
        BuildPaneHeights();
    }
    if (isVisible())
        Repaint();
}

void TGP::SetShowFs(bool on)
{
    m_showFs = on;
    // The crosshair is dropped because bar and tick views map pixels differently.
    m_crossX = m_crossY = -1;
    Repaint();
}

void TGP::SetTicks(const TTickRecord* ticks, int count)
{
    m_tickEngine->ClearAll();
    // Only the newest kMaxTicks records are loaded; a shorter array is loaded whole.
    for (int i = std::max(0, count - kMaxTicks); i < count; ++i)
        AppendTick(ticks[i]);
}

void TGP::AppendTick(const TTickRecord& tick)
{
    TGS& e = *m_tickEngine;
    // Full: the older half goes, so appending stays cheap.
    if (e.BarCount() >= kMaxTicks) {
        for (const char* name : {"close", "date", "time"}) {
            Tbian* s = e.FindSeries(name);
            const int keep = kMaxTicks / 2;
            // Shifts the newest half of each series to the front. All three series have the same
            // length, so bars stay aligned.
            std::copy(s->Values() + s->Count() - keep, s->Values() + s->Count(), s->Values());
            s->SetCount(keep);
        }
    }
    const auto t = static_cast<int64_t>(tick.Time);
    // Floor division, so times before the epoch still give a non-negative second of the day. For
    // example, t = -1 gives days = -1 and secs = 86399, shown as 2359.
    const int64_t days = t >= 0 ? t / 86400 : (t - 86399) / 86400;
    int y, mo, d, h, mi, sec, ms;
    DecodeDateTime(UnixToDateTime(days * 86400), y, mo, d, h, mi, sec, ms);
    const int64_t secs = t - days * 86400;
    // Stored as year*10000 + month*100 + day, the same form ReportCursorBar splits apart.
    e.PutSeriesValue("date", y * 10000 + mo * 100 + d, true);
    // For example, 37500 seconds into the day gives 10*100 + 625%60 = 1025.
    const int64_t hhmm = secs / 3600 * 100 + secs / 60 % 60; // whole hours and minutes
    e.PutSeriesValue("time", static_cast<double>(hhmm), true);
    e.PutSeriesValue("close", tick.Bid, true);
    // Only while the tick view is shown are the run and repaint scheduled.
    if (m_showFs) {
        m_tickRunPending = true;
        Repaint();
    }
}

void TGP::PaintTicks(QPainter& p)
{
    TGS& e = *m_tickEngine;
    // The formula runs lazily: when ticks arrived since the last run, or when it has never
    // produced anything to draw.
    if (m_tickRunPending || e.DrawList().empty()) {
        e.Run();
        m_tickRunPending = false;
    }
    // Titles are copied only when they differ from the chart's.
    if (e.StockName() != m_stkName)
        e.SetStockName(m_stkName);
    if (e.StockLabel() != m_stkLabel)
        e.SetStockLabel(m_stkLabel);
    if (e.PeriodText() != m_tickWeek)
        e.SetPeriodText(m_tickWeek);
    m_tickPainter.Digits = m_digits;
    m_tickPainter.ShowCursor = m_showCursor;
    m_tickPainter.Focused = hasFocus();
    m_tickPainter.Background = m_color;
    m_tickPainter.LineColor = m_lineColor;
    p.fillRect(rect(), m_color);
    const int plot = width() - TPanePainter::kAxisWidth;
    const int count = e.BarCount();
    // Every tick gets at least a pixel; the newest fill the width.
    const double spacing = count > 0 ? std::max(1.0, static_cast<double>(plot) / count) : 1.0;
    const int first = std::max(0, count - static_cast<int>(plot / spacing));
    // In keyboard mode m_crossX holds a bar index of the bar chart, which means nothing here, so
    // both coordinates become -1.
    const int cursorY = m_crossY == -2 ? -1 : m_crossY;
    m_tickPainter.Origin = QPoint(0, 0);
    m_tickPainter.Paint(p, size(), e, first, cursorY, m_crossY == -2 ? -1 : m_crossX, spacing);
}

void TGP::ZoomIn()
{
    // Doubles only while six bars at the new spacing still fit. For example, at width 600 a scale
    // of 64 goes to 128 and then stops, since 768 is not below 600.
    if (m_scale * 6 < width())
        m_scale *= 2;
    Repaint();
}

void TGP::ZoomOut()
{
    // Halves down to a floor of 1.
    if (m_scale >= 2)
        m_scale = std::max(m_scale / 2, 1);
    Repaint();
}

void TGP::FitPaneHeights()
{
    // A hidden control gets its resize events only when shown: follow the height here.
    if (m_heightsFor == height())
        return;
    // Heights already built are scaled to keep their proportions. A chart never laid out (height 0
    // or less) gets an even layout.
    if (m_heightsFor > 0)
        ScalePaneHeights(m_heightsFor, height());
    else
        BuildPaneHeights();
    m_heightsFor = height();
}

// Callers get heights that already match the current height.
const std::vector<int>& TGP::PaneHeights()
{
    FitPaneHeights();
    return m_paneHeights;
}

void TGP::BuildPaneHeights()
{
    const int h = height();
    m_heightsFor = h;
    // The main pane takes two units, each sub-pane one, and the last pane takes the rounding
    // remainder. For example, h = 403 with 3 panes gives unit 100 and heights 200, 100, 103.
    const int unit = h / (m_techWindows + 1);
    m_paneHeights.assign(static_cast<std::size_t>(m_techWindows), unit);
    m_paneHeights[0] = 2 * unit;
    m_paneHeights.back() += h - (m_techWindows + 1) * unit;
    // A current pane past the new count moves to the last pane shown.
    if (m_currentPane >= m_techWindows)
        SetCurrentPane(m_techWindows - 1);
    UpdateBottomPane();
}

void TGP::ScalePaneHeights(int oldHeight, int newHeight)
{
    // A layout for a different pane count, or a bad old height, is rebuilt from scratch.
    if (oldHeight <= 0 || static_cast<int>(m_paneHeights.size()) != m_techWindows) {
        BuildPaneHeights();
        return;
    }
    int sum = 0;
    for (int& h : m_paneHeights) {
        // Each height is floored, so the sum never exceeds the new height. The 64-bit product
        // avoids overflow on large sizes.
        h = static_cast<int>(static_cast<long long>(h) * newHeight / oldHeight);
        sum += h;
    }
    const int unit = newHeight / (m_techWindows + 1);
    // A shortfall under one unit goes to the last pane; anything larger rebuilds evenly. For
    // example, 200, 100, 100 scaled from 400 to 401 gives the same values, and the last becomes
    // 101.
    if (sum < newHeight) {
        if (newHeight - sum < unit)
            m_paneHeights.back() += newHeight - sum;
        else
            BuildPaneHeights();
    }
}

void TGP::UpdateBottomPane()
{
    for (int i = 0; i < kPanes; ++i) {
        TPanePainter& p = m_painters[static_cast<std::size_t>(i)];
        // Only the last shown pane draws the bottom axis. Sub-panes always draw their top row, and
        // the main pane follows m_showTop.
        p.ShowBottom = m_showBottom && i == m_techWindows - 1;
        p.ShowTop = i == 0 ? m_showTop : true;
    }
}

void TGP::SetCurrentPane(int pane)
{
    m_currentPane = pane;
    for (int i = 0; i < kPanes; ++i)
        m_painters[static_cast<std::size_t>(i)].CurrentPane = i == pane;
}

// Sums the heights above pane. An index past the layout returns the total height.
int TGP::PaneTop(int pane) const
{
    int top = 0;
    for (int i = 0; i < pane && i < static_cast<int>(m_paneHeights.size()); ++i)
        top += m_paneHeights[static_cast<std::size_t>(i)];
    return top;
}

void TGP::CopyTitleSettings()
{
    m_painters[0].Digits = m_digits;
    // Only shown panes get the chart's titles, and each setter is called only when its value
    // differs.
    for (int i = 0; i < m_techWindows; ++i) {
        TGS& e = *m_engines[static_cast<std::size_t>(i)];
        if (e.StockName() != m_stkName)
            e.SetStockName(m_stkName);
        if (e.StockLabel() != m_stkLabel)
            e.SetStockLabel(m_stkLabel);
        if (e.PeriodText() != m_week)
            e.SetPeriodText(m_week);
    }
}

bool TGP::PreparePaint()
{
    const int w = width();
    // Returns false while painting is suspended or the widget is too narrow to draw. The caller
    // then keeps or blanks the picture.
    if (m_updateDepth > 0 || w <= 9)
        return false;
    FitPaneHeights();
    if (m_runPending)
        RunPanes();
    if (OnBeforePaint && !m_showFs)
        OnBeforePaint();
    CopyTitleSettings();
    const TPanePainter& main = m_painters[0];
    const int left = main.ShowLeft ? kAxisWidth : 0;
    const int right = main.ShowRight ? kAxisWidth : 0;
    // A mouse crosshair over an axis is dropped. The keyboard cursor (-2) is kept because its x is
    // a bar index.
    if (m_crossY != -2 && (m_crossX < left || m_crossX > w - right))
        m_crossX = m_crossY = -1;
    // Fifty pixels are held back from the plot. If fewer than four bars would fit, the scale
    // halves and the margin is dropped. For example, with 300 pixels and 60 taken by axes, scale
    // 64 gives 2 bars, so scale 32 gives 7.
    int visible = (w - left - right - 50) / m_scale;
    if (visible < 4) {
        m_scale = std::max(m_scale / 2, 1);
        visible = (w - left - right) / m_scale;
    }
    // Keep the newest bar where it was when the width or the spacing changes.
    // Nothing to keep before the first paint.
    if (m_prevWidth > 0 && w != m_prevWidth)
        m_leftBar = m_prevLeftBar + (m_prevWidth - left - right) / m_prevScale - visible;
    else if (m_prevWidth > 0 && m_scale != m_prevScale)
        m_leftBar = m_prevLeftBar + (w - left - right) / m_prevScale - visible;
    m_prevWidth = w;
    m_prevScale = m_scale;
    const int count = BarCount();
    // The view never runs past the newest bar, and never starts before bar 0 when there are fewer
    // bars than fit.
    if (count < visible + m_leftBar)
        m_leftBar = std::max(0, count - visible);
    m_leftBar = std::max(0, m_leftBar);
    m_painters[0].Focused = hasFocus();
    return true;
}

void TGP::PaintPanes(QPainter& p)
{
    if (m_showFs) {
        PaintTicks(p);
    } else {
        int top = 0;
        for (int i = 0; i < m_techWindows; ++i) {
            const auto k = static_cast<std::size_t>(i);
            const QSize pane(width(), m_paneHeights[k]);
            int cursorY = -1;
            // -2 passes through, so each painter knows the cursor is a bar index. Otherwise y
            // becomes pane-local once the mouse is at or below this pane's top.
            if (m_crossY == -2)
                cursorY = -2;
            else if (m_crossY >= top)
                cursorY = m_crossY - top;
            p.save();
            // Each pane paints in local coordinates. Origin tells the painter where the pane sits
            // in the widget, for mapping mouse positions.
            p.translate(0, top);
            p.fillRect(QRect(QPoint(0, 0), pane), m_color);
            TPanePainter& painter = m_painters[k];
            painter.Origin = QPoint(0, top);
            painter.Paint(p, pane, *m_engines[k], m_leftBar, cursorY, m_crossX, m_scale);
            p.restore();
            top += m_paneHeights[k];
        }
        // Records the left bar of this picture; PreparePaint uses it to keep the newest bar fixed
        // on the next resize or zoom.
        m_prevLeftBar = m_leftBar;
        // The drawing-tool preview and the overlay come after all panes, so they are drawn on top.
        if (m_drawTool.Drawing() && m_paneUnderMouse >= 0)
            m_drawTool.PaintPreview(p, m_painters[static_cast<std::size_t>(m_paneUnderMouse)], font());
        if (OnPaintOverlay)
            OnPaintOverlay(p);
    }
    ++m_paintCount;
    // Runs after painting because the main painter sets CursorBar during Paint.
    ReportCursorBar();
}

bool TGP::RenderChart()
{
    if (!PreparePaint())
        return false;
    // A positive m_pixelRatio overrides the screen's ratio. For example, a 400-pixel-wide chart at
    // 1.5 gets a 600-pixel image.
    const qreal dpr = m_pixelRatio > 0 ? m_pixelRatio : devicePixelRatioF();
    const QSize want(qRound(width() * dpr), qRound(height() * dpr));
    // The image is reallocated only when its pixel size or ratio changes.
    if (m_image.size() != want || m_image.devicePixelRatio() != dpr) {
        m_image = QImage(want, QImage::Format_RGB32);
        m_image.setDevicePixelRatio(dpr);
    }
    QPainter p(&m_image);
    PaintPanes(p);
    return true;
}

void TGP::ReportCursorBar()
{
    // Reports only when a handler is set and either the mouse cursor is on or the keyboard cursor
    // is active.
    if (!OnShowKLineEvent || (!m_showCursor && m_crossY != -2))
        return;
    const int bar = m_painters[0].CursorBar;
    TGS& e = *m_engines[0];
    if (bar < 0 || bar >= BarCount())
        return;
    const Tbian* date = e.FindSeries("date");
    const Tbian* time = e.FindSeries("time");
    const Tbian* open = e.FindSeries("open");
    const Tbian* high = e.FindSeries("high");
    const Tbian* low = e.FindSeries("low");
    const Tbian* close = e.FindSeries("close");
    // All six series must exist; a chart loaded without one of them reports nothing.
    if (!date || !time || !open || !high || !low || !close)
        return;
    const auto d = static_cast<int>(date->At(bar));
    const auto t = static_cast<int>(time->At(bar));
    // The date splits into year, month and day, and the time hhmm into hours and minutes. For
    // example, 1015 gives 10 and 15.
    const double dt = EncodeDateTime(d / 10000, d / 100 % 100, d % 100, t / 100, t % 100);
    OnShowKLineEvent(this, open->At(bar), high->At(bar), low->At(bar), close->At(bar), dt);
}

void TGP::paintEvent(QPaintEvent*)
{
    // The window's backing store is the off-screen image: the panes paint into it and it
    // reaches the screen in one copy. While painting is suspended it keeps the last picture.
    QPainter p(this);
    if (PreparePaint())
        PaintPanes(p);
    else if (m_paintCount == 0)
        p.fillRect(rect(), m_color);
}

void TGP::resizeEvent(QResizeEvent* e)
{
    FitPaneHeights();
    QWidget::resizeEvent(e);
}

// Classifies a point as the tab strip, a pane interior or a border between panes, and records
// which pane or border was hit. The mouse handlers read m_paneUnderMouse and m_dragBorder
// afterwards.
TWeiStyle TGP::HitTest(int x, int y)
{
    FitPaneHeights();
    TWeiStyle region = TWeiStyle::wsNone;
    m_paneUnderMouse = -1;
    const int x0 = ShowLeft ? kAxisWidth : 0;
    const int right = width() - (m_painters[0].ShowRight ? kAxisWidth : 0);
    // The bottom kTabStrip pixels right of the left axis belong to the tab strip, whatever the
    // pane count.
    if (y >= height() - kTabStrip && x >= x0) {
        region = TWeiStyle::wsTab;
    } else if (m_techWindows == 1) {
        region = TWeiStyle::wsGS1;
        m_paneUnderMouse = 0;
    } else {
        int top = 0;
        for (int i = 0; i < m_techWindows; ++i) {
            const int h = m_paneHeights[static_cast<std::size_t>(i)];
            // A pane's interior leaves out one pixel at its top and bottom edges. For example,
            // with heights 200, 100, 100, y = 150 is in the first pane and y = 250 in the second.
            if (x >= 0 && x <= right && y >= top + 1 && y <= top + h - 1) {
                region = static_cast<TWeiStyle>(static_cast<int>(TWeiStyle::wsGS1) + i);
                m_paneUnderMouse = i;
                break;
            }
            top += h;
        }
        if (region == TWeiStyle::wsNone) {
            top = m_paneHeights[0];
            for (int i = 1; i < m_techWindows; ++i) {
                // Within one pixel of a boundary is a border; m_dragBorder is the index of the
                // pane below it. In the example above, y = 200 gives border 1.
                if (x >= x0 && x <= right && std::abs(y - top) <= 1) {
                    region = TWeiStyle::wsKSize;
                    m_dragBorder = i;
                    break;
                }
                top += m_paneHeights[static_cast<std::size_t>(i)];
            }
        }
    }
    setCursor(region == TWeiStyle::wsKSize ? Qt::SplitVCursor : Qt::ArrowCursor);
    return region;
}

void TGP::mousePressEvent(QMouseEvent* e)
{
    // Taking the focus first matters because mouse moves are ignored without it.
    if (focusPolicy() != Qt::NoFocus)
        setFocus(Qt::MouseFocusReason);
    const QPoint pos = e->position().toPoint();
    m_pressX = m_lastX = pos.x();
    m_pressY = pos.y();
    m_pressRegion = HitTest(pos.x(), pos.y());
    // Lines can be started only in the main pane and not in the tick view.
    if (m_drawTool.Armed() && m_pressRegion == TWeiStyle::wsGS1 && !m_showFs) {
        // On X11 the pointer cannot be confined portably: the grab keeps the gesture
        // ours and the tool keeps its points inside the plot.
        m_drawTool.Begin(pos, m_painters[0]);
        if (CanGrabPointer())
            grabMouse();
        Repaint();
        return;
    }
    // A click in any pane makes it the current pane.
    if (m_pressRegion >= TWeiStyle::wsGS1 && m_pressRegion <= TWeiStyle::wsGS10) {
        SetCurrentPane(static_cast<int>(m_pressRegion) - static_cast<int>(TWeiStyle::wsGS1));
        Repaint();
    }
}

void TGP::mouseMoveEvent(QMouseEvent* e)
{
    // Without the focus the crosshair does not follow the pointer.
    if (!hasFocus())
        return;
    const QPoint pos = e->position().toPoint();
    m_crossX = pos.x();
    m_crossY = pos.y();
    if (m_drawTool.Drawing() && m_paneUnderMouse >= 0) {
        m_drawTool.Drag(pos, m_painters[static_cast<std::size_t>(m_paneUnderMouse)]);
        Repaint();
        return;
    }
    // With no button held, the move only updates the cursor shape and redraws the crosshair if it
    // is shown.
    if (m_pressX < 0 || e->buttons() == Qt::NoButton) {
        HitTest(pos.x(), pos.y());
        if (m_showCursor)
            Repaint();
        return;
    }
    if (m_pressRegion == TWeiStyle::wsKSize && m_dragBorder > 0 && m_dragBorder < m_techWindows) {
        const auto upper = static_cast<std::size_t>(m_dragBorder - 1);
        const auto lower = static_cast<std::size_t>(m_dragBorder);
        const int top = PaneTop(m_dragBorder - 1);
        const int bottom = top + m_paneHeights[upper] + m_paneHeights[lower];
        const int y = pos.y();
        // Both panes must stay taller than kMinPane, and their combined height stays the same, so
        // the total never changes.
        if (y - top > kMinPane && bottom - y > kMinPane) {
            m_paneHeights[upper] = y - top;
            m_paneHeights[lower] = bottom - y;
        }
    } else {
        // One bar per pixel dragged: moving the mouse 10 pixels left adds 10, showing later bars.
        // PreparePaint clamps the far end.
        m_leftBar = std::max(0, m_leftBar + (m_lastX - pos.x()));
        m_lastX = pos.x();
    }
    Repaint();
}

void TGP::mouseReleaseEvent(QMouseEvent* e)
{
    // -1 marks no press, which mouseMoveEvent checks before panning.
    m_pressX = m_pressY = m_lastX = -1;
    if (m_drawTool.Drawing() && m_paneUnderMouse >= 0)
        FinishDrawTool(e->position().toPoint());
}

void TGP::StartDrawTool(int kind, QRgb colour)
{
    // Releases the grab of a gesture still in progress before re-arming with a new kind.
    if (m_drawTool.Drawing())
        releaseMouse();
    // A colour of 0 means the chart's line colour.
    m_drawTool.Start(kind, colour == 0 ? m_lineColor : QColor::fromRgb(colour));
}

void TGP::FinishDrawTool(QPoint pos)
{
    TPanePainter& pane = m_painters[static_cast<std::size_t>(m_paneUnderMouse)];
    m_crossX = pos.x();
    m_crossY = pos.y();
    m_drawTool.Finish(pos, pane);
    releaseMouse();
    XXLine line;
    // The points were taken on the last picture: its first bar, not the left bar a
    // tick may have moved to the end since.
    if (m_drawTool.MakeLine(pane, m_scale, pane.FirstBar, this, Resources, line))
        pane.LineObjects.push_back(std::move(line));
    Repaint();
}

void TGP::mouseDoubleClickEvent(QMouseEvent* e)
{
    const QPoint pos = e->position().toPoint();
    const TWeiStyle region = HitTest(pos.x(), pos.y());
    // A double click in the main pane toggles the crosshair when ShowHint is set. The handler is
    // told the region either way.
    if (ShowHint && region == TWeiStyle::wsGS1)
        SetShowCursor(!m_showCursor);
    if (ONGPDBClick)
        ONGPDBClick(this, region);
}

void TGP::wheelEvent(QWheelEvent* e)
{
    const int delta = e->angleDelta().y();
    // The wheel only reports its direction to the handlers; a zero delta calls neither.
    if (delta > 0 && ONMouseWheelUp)
        ONMouseWheelUp(this);
    else if (delta < 0 && ONMouseWheelDown)
        ONMouseWheelDown(this);
    // Accepted so the wheel does not scroll a parent widget.
    e->accept();
}

void TGP::focusOutEvent(QFocusEvent* e)
{
    // A gesture cut short by another window starts again with the next press.
    if (m_drawTool.Drawing()) {
        releaseMouse();
        // Re-arming with the same kind and colour keeps the tool ready for the next press.
        m_drawTool.Start(m_drawTool.Kind(), m_drawTool.Color());
    }
    m_crossX = m_crossY = -1;
    m_pressX = m_pressY = m_lastX = -1;
    Repaint();
    QWidget::focusOutEvent(e);
}

bool TGP::event(QEvent* e)
{
    // While the chart has the focus its own keys are not short-cuts; the main window's
    // (F8, F9, Ctrl+W, Ctrl+Tab) still reach it. No key moves the focus.
    if (e->type() == QEvent::ShortcutOverride) {
        if (!IsChartKey(*static_cast<QKeyEvent*>(e)))
            return QWidget::event(e);
        e->accept();
        return true;
    }
    if (e->type() == QEvent::KeyPress) {
        keyPressEvent(static_cast<QKeyEvent*>(e));
        return true;
    }
    return QWidget::event(e);
}

// Moves the keyboard cursor one bar, scrolling the view when it leaves the plot. While active,
// m_crossY is -2 and m_crossX holds the bar index.
void TGP::KeyboardCursor(bool right)
{
    const int count = BarCount();
    if (count == 0)
        return;
    const bool wasOn = m_showCursor || m_crossY == -2;
    int bar = m_crossY == -2 ? m_crossX : m_painters[0].CursorBar;
    // With no cursor shown yet, stepping right starts just after the left bar, and stepping left
    // starts one before the last bar.
    if (!wasOn || bar < 0)
        bar = right ? m_leftBar : count - 1;
    if (right) {
        if (bar < count - 1)
            ++bar;
        const double s = m_painters[0].BarSpacing > 0 ? m_painters[0].BarSpacing : m_scale;
        // Scrolls one bar when the cursor bar's right edge plus the axis passes the widget width.
        // The painter's actual spacing is used when it has one.
        if (s + s * (bar - m_leftBar) + kAxisWidth > width())
            ++m_leftBar;
    } else {
        bar = std::max(0, bar - 1);
        if (bar < m_leftBar)
            m_leftBar = std::max(0, m_leftBar - 1);
    }
    m_crossX = bar;
    m_crossY = -2;
    // SetShowCursor schedules the repaint that shows the cursor.
    SetShowCursor(true);
    m_crossX = bar;
    m_crossY = -2;
}

bool TGP::IsChartKey(const QKeyEvent& e)
{
    const int key = e.key();
    // The keypad modifier is ignored, so keypad digits and signs count like the main keys.
    const Qt::KeyboardModifiers mods = e.modifiers() & ~Qt::KeypadModifier;
    // Digits belong to the chart plain or with Alt only. Ctrl, Meta or Shift with a digit leaves
    // it to the main window.
    if (key >= Qt::Key_0 && key <= Qt::Key_9)
        return mods == Qt::NoModifier || mods == Qt::AltModifier;
    if (mods & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return false;
    switch (key) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_F5:
    case Qt::Key_Plus:
    case Qt::Key_Equal:
    case Qt::Key_Minus:
        return true;
    default:
        return false;
    }
}

void TGP::keyPressEvent(QKeyEvent* e)
{
    const int key = e->key();
    const Qt::KeyboardModifiers mods = e->modifiers() & ~Qt::KeypadModifier;
    if ((mods & Qt::AltModifier) && key >= Qt::Key_0 && key <= Qt::Key_9) {
        // Alt+1..9 sets the pane count, and Alt+0 asks for ten; SetTechWindows ignores counts over
        // kPanes.
        SetTechWindows(key == Qt::Key_0 ? 10 : key - Qt::Key_0);
        return;
    }
    // Plain 1..9 go to the period handler; a plain 0 falls through to the default branch.
    if (mods == Qt::NoModifier && key >= Qt::Key_1 && key <= Qt::Key_9) {
        if (OnPeriodKey)
            OnPeriodKey(this, key - Qt::Key_0);
        return;
    }
    switch (key) {
    case Qt::Key_Up:
    case Qt::Key_Plus:
    case Qt::Key_Equal: // + without the shift
        ZoomIn();
        return;
    case Qt::Key_Down:
    case Qt::Key_Minus:
        ZoomOut();
        return;
    case Qt::Key_F5:
        SetShowFs(!m_showFs);
        return;
    case Qt::Key_Left:
    case Qt::Key_Right:
        // Arrows move the keyboard cursor only when ShowHint is set and the bar chart is shown.
        if (ShowHint && !m_showFs)
            KeyboardCursor(key == Qt::Key_Right);
        return;
    default:
        QWidget::keyPressEvent(e);
    }
}
