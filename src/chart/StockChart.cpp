/*
 * Implements the chart frame of one tab: a TGP chart with its popup menu, order lines, one-click
 * panel, a box for failed downloads and a banner for stale prices. LoadChart records the symbol
 * and period and asks the data container for history. HistoryLoaded then fills the chart's date,
 * time and price series, and later ticks reach the frame through the container as BarChanged
 * updates of the last bar. Drawn lines are saved by bar time; restored lines wait in
 * m_pendingLines until history has loaded and are then mapped back to bar indices.
 */
#include "chart/StockChart.h"

#include <algorithm>

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRect>
#include <QResizeEvent>
#include <QVBoxLayout>

#include "chart/ChartDataContainer.h"
#include "chart/ChartOrderLines.h"
#include "chart/ChartPopupMenu.h"
#include "chart/GP.h"
#include "chart/OneClickPanel.h"
#include "core/ToolsUtils.h"
#include "records/TickRecord.h"
#include "terminal/TextBridge.h"

namespace {

// Links a period in minutes to its tab caption and chart style; PeriodText and PeriodStyle search
// it linearly.
struct TPeriodEntry
{
    int Minutes;
    const char* Caption;
    TWeekStyle Style;
};

const TPeriodEntry kPeriods[] = {
    {1, "M1", TWeekStyle::wsMin1},     {5, "M5", TWeekStyle::wsMin5},      {10, "M10", TWeekStyle::wsMin10},
    {15, "M15", TWeekStyle::wsMin15},  {30, "M30", TWeekStyle::wsMin30},   {60, "H1", TWeekStyle::wsH1},
    {120, "H2", TWeekStyle::wsMin30},  {240, "H4", TWeekStyle::wsH4},      {1440, "D1", TWeekStyle::wsDay},
    {10080, "W1", TWeekStyle::wsWeek}, {43200, "MN", TWeekStyle::wsMonth}, {0, "", TWeekStyle::wsFenBi},
};

// Bar start as YYYYMMDD and hhnn.
void DateAndTime(uint32_t barTime, double& date, double& time)
{
    // Seconds and milliseconds are dropped, so a bar starting at 9:30:45 gets the time 930.
    int y, mo, d, h, mi, s, ms;
    DecodeDateTime(UnixToDateTime(barTime), y, mo, d, h, mi, s, ms);
    date = y * 10000 + mo * 100 + d;
    time = h * 100 + mi;
}

} // namespace

TfrmStockChart::TfrmStockChart(QWidget* parent)
    : QWidget(parent),
      Chart(new TGP(this)),
      m_container(new TChartDataContainer(this)),
      m_menu(new TChartPopupMenu(*Chart, this)),
      m_orderLines(new TChartOrderLines(*Chart)),
      m_oneClick(new TOneClickPanel(Chart)),
      m_failureBox(new QWidget(this)),
      m_failureLabel(new QLabel(m_failureBox)),
      m_retry(new QPushButton(m_failureBox)),
      m_staleBanner(new QLabel(Chart))
{
    setObjectName(QStringLiteral("StockChart"));
    Chart->setObjectName(QStringLiteral("Chart"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(Chart);
    Chart->ShowMenu = true;
    Chart->SetShowBar3d(false);
    Chart->SetShowHighLow(false);
    // Forwards the bar under the cursor with this frame's symbol added; the manager sets OnBarHint
    // only for tabs that show a symbol.
    Chart->OnShowKLineEvent = [this](TGP*, double o, double h, double l, double c, double dt) {
        if (OnBarHint)
            OnBarHint(m_symbol, o, h, l, c, dt);
    };
    m_container->DayStartTime = 0.25;
    // The container drives the frame: a finished download calls HistoryLoaded, and each tick that
    // changes a bar calls BarChanged.
    m_container->OnLoaded = [this](TChartDataContainer*) { HistoryLoaded(); };
    m_container->OnBarChanged = [this](TChartDataContainer*, const TTickRecord&, const TChartData& bar, bool newBar) {
        BarChanged(bar, newBar);
    };
    // Reserving kMaxSeries once means HistoryLoaded can refill the buffer for each series without
    // reallocating.
    m_values.reserve(kMaxSeries);
    Chart->OnBeforePaint = [this] { m_orderLines->Prepare(); };
    Chart->OnPaintOverlay = [this](QPainter& p) { m_orderLines->Paint(p); };
    m_menu->OnShowOrderLines = [this](bool on) { m_orderLines->SetShown(on); };
    // The menu's check mark follows the panel's actual state, so a declined risk statement leaves
    // it unchecked. The stale banner is placed again because it moves below a visible panel.
    m_menu->OnOneClick = [this](bool on) {
        m_menu->OneClickItem()->setChecked(m_oneClick->SetActive(on));
        if (!m_stale.isEmpty())
            PlaceStaleBanner();
    };
    Chart->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(Chart, &QWidget::customContextMenuRequested, m_menu, &TChartPopupMenu::PopupAt);

    // A failed download says so over the chart and offers to try again.
    m_failureBox->setObjectName(QStringLiteral("HistoryFailure"));
    m_failureBox->setAutoFillBackground(true);
    QPalette pal = m_failureBox->palette();
    pal.setColor(QPalette::Window, QColor(48, 0, 0));
    pal.setColor(QPalette::WindowText, Qt::white);
    m_failureBox->setPalette(pal);
    auto* box = new QHBoxLayout(m_failureBox);
    m_failureLabel->setObjectName(QStringLiteral("lblHistoryFailure"));
    m_retry->setObjectName(QStringLiteral("btnHistoryRetry"));
    m_retry->setText(ResText(Chart->Resources, "TfrmStockChart", "Retry", "重试"));
    box->addWidget(m_failureLabel, 1);
    box->addWidget(m_retry);
    m_failureBox->hide();
    connect(m_retry, &QPushButton::clicked, this, &TfrmStockChart::Reload);

    m_staleBanner->setObjectName(QStringLiteral("lblChartStale"));
    m_staleBanner->setStyleSheet(
        QStringLiteral("background: rgba(96, 96, 96, 210); color: white; padding: 4px 10px; font-weight: bold;"));
    m_staleBanner->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_staleBanner->hide();

    m_answerTimer.setSingleShot(true);
    m_answerTimer.setInterval(kAnswerTimeoutMs);
    // Fires when no history has arrived within kAnswerTimeoutMs. A late answer still runs
    // HistoryLoaded, which hides the failure box again.
    connect(&m_answerTimer, &QTimer::timeout, this, [this] {
        if (!m_loaded)
            ShowFailure(ResText(Chart->Resources, "TfrmStockChart", "NoHistoryAnswer", "%1 的历史数据没有应答。")
                            .arg(QString::fromStdString(m_dataSymbol)));
    });
}

TfrmStockChart::~TfrmStockChart()
{
    // Clears the callbacks so that the chart and container, child widgets destroyed after this
    // body, cannot call back into the frame.
    Chart->OnPaintOverlay = nullptr;
    Chart->OnBeforePaint = nullptr;
    m_container->OnLoaded = nullptr;
    m_container->OnBarChanged = nullptr;
}

void TfrmStockChart::SetConnection(const TClientConfig& config)
{
    m_container->SetConnection(config);
}

void TfrmStockChart::SetIndicatorDefs(TIndicators* definitions)
{
    Chart->SetIndicatorDefs(definitions);
    m_menu->SetIndicatorDefs(definitions);
}

// An unknown period gives an empty caption, and PeriodStyle gives wsMin30 for it.
std::string TfrmStockChart::PeriodText(int minutes)
{
    for (const TPeriodEntry& p : kPeriods)
        if (p.Minutes == minutes)
            return p.Caption;
    return {};
}

TWeekStyle TfrmStockChart::PeriodStyle(int minutes)
{
    for (const TPeriodEntry& p : kPeriods)
        if (p.Minutes == minutes)
            return p.Style;
    return TWeekStyle::wsMin30;
}

// For example, name EURUSD with period 60 gives "EURUSD,H1".
std::string TfrmStockChart::PeriodCaption() const
{
    return m_name + "," + PeriodText(m_period);
}

void TfrmStockChart::LoadChart(const std::string& name, const std::string& symbol, int period, int digits,
                               const std::string& dataSymbol)
{
    m_loaded = false;
    m_name = name;
    m_symbol = symbol;
    m_period = period;
    m_digits = digits;
    m_dataSymbol = dataSymbol;
    THistoryRequest& r = m_container->HistoryRequest;
    r.DSymbol = dataSymbol;
    r.Period = period;
    r.Digit = digits;
    r.TimeZone = static_cast<int32_t>(TimeZone);
    m_container->TickSymbol = symbol;
    m_orderLines->Symbol = symbol;
    m_orderLines->Digits = digits;
    m_oneClick->Symbol = symbol;
    Reload();
}

void TfrmStockChart::SetResources(TSYSResources* res)
{
    Chart->SetResources(res);
    m_menu->Retranslate();
    m_oneClick->Retranslate();
    m_orderLines->Retranslate();
    m_retry->setText(ResText(res, "TfrmStockChart", "Retry", "重试"));
}

// If the request cannot start, the failure box appears at once. Otherwise the answer timer runs
// until HistoryLoaded stops it or it times out.
void TfrmStockChart::Reload()
{
    m_failure.clear();
    m_failureBox->hide();
    m_loaded = false;
    if (!m_container->RequestHistory()) {
        ShowFailure(ResText(Chart->Resources, "TfrmStockChart", "NoHistoryServer",
                            "无法连接图表服务器, %1 的历史数据没有下载。")
                        .arg(QString::fromStdString(m_dataSymbol)));
        return;
    }
    m_answerTimer.start();
}

// The box uses its preferred width, but at least 360 and at most the frame width less 20. In a
// 300-pixel frame it is 280 wide, placed 10 from the left and a third of the way down.
void TfrmStockChart::ShowFailure(const QString& text)
{
    m_answerTimer.stop();
    m_failure = text;
    m_failureLabel->setText(text);
    m_failureBox->adjustSize();
    const int w = std::min(width() - 20, std::max(m_failureBox->sizeHint().width(), 360));
    m_failureBox->setGeometry((width() - w) / 2, height() / 3, w, m_failureBox->sizeHint().height());
    m_failureBox->show();
    m_failureBox->raise();
}

// The failure box and the banner are placed by hand rather than by a layout, so every resize
// recomputes their geometry.
void TfrmStockChart::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    if (m_failureBox->isVisible())
        ShowFailure(m_failure);
    if (!m_stale.isEmpty())
        PlaceStaleBanner();
}

void TfrmStockChart::SetStale(const QString& why)
{
    m_stale = why;
    // A click would trade at a price the market may have left.
    m_oneClick->setEnabled(why.isEmpty());
    if (why.isEmpty()) {
        m_staleBanner->hide();
        return;
    }
    m_staleBanner->setText(why);
    PlaceStaleBanner();
    m_staleBanner->show();
    m_staleBanner->raise();
}

// In a 500-wide chart, a banner 300 wide sits at x = 100; a banner wider than 480 is wrapped to
// 480.
void TfrmStockChart::PlaceStaleBanner()
{
    // Centred at the top of the price pane, under the one-click panel where the two
    // would meet; a narrow chart wraps the text.
    const int room = std::max(Chart->width() - 20, 80);
    m_staleBanner->setWordWrap(false);
    int w = m_staleBanner->sizeHint().width();
    if (w > room) {
        m_staleBanner->setWordWrap(true);
        w = room;
    }
    // heightForWidth returns a non-positive value when the label's height does not depend on its
    // width, as with unwrapped text; the size hint's height is used then.
    const int h =
        m_staleBanner->heightForWidth(w) > 0 ? m_staleBanner->heightForWidth(w) : m_staleBanner->sizeHint().height();
    QRect r((Chart->width() - w) / 2, 22, w, h);
    if (m_oneClick->isVisible() && r.intersects(m_oneClick->geometry()))
        r.moveTop(m_oneClick->geometry().bottom() + 4);
    m_staleBanner->setGeometry(r);
}

// Shows only the newest kMaxSeries bars: with 200 bars more than that limit, the oldest 200 are
// left out. Every series except the last, close, is set without refresh, so the chart recomputes
// once, after all six are in place.
void TfrmStockChart::HistoryLoaded()
{
    m_answerTimer.stop();
    m_failure.clear();
    m_failureBox->hide();
    TGP& gp = *Chart;
    gp.BeginUpdate();
    gp.ResetData();
    gp.ClearDrawings();
    // With 5 digits the format is "%7.5f".
    gp.FormatStr = "%7." + std::to_string(m_digits) + "f";
    gp.SetZhouQi(PeriodStyle(m_period));
    gp.SetDigits(m_digits);
    const std::vector<TChartData>& bars = m_container->Bars();
    const int count = std::min(static_cast<int>(bars.size()), kMaxSeries);
    const int first = static_cast<int>(bars.size()) - count;
    auto fill = [&](const char* name, bool refresh, auto value) {
        m_values.clear();
        for (int i = first; i < first + count; ++i)
            m_values.push_back(value(bars[static_cast<std::size_t>(i)]));
        gp.SetSeries(name, m_values.data(), count, refresh);
    };
    fill("date", false, [](const TChartData& b) {
        double d, t;
        DateAndTime(b.BarTime, d, t);
        return d;
    });
    fill("time", false, [](const TChartData& b) {
        double d, t;
        DateAndTime(b.BarTime, d, t);
        return t;
    });
    fill("open", false, [](const TChartData& b) { return b.Open; });
    fill("high", false, [](const TChartData& b) { return b.High; });
    fill("low", false, [](const TChartData& b) { return b.Low; });
    fill("close", true, [](const TChartData& b) { return b.Close; });
    gp.SetStkName(m_name);
    gp.SetStkLabel(m_symbol);
    gp.FormatStr = "%7." + std::to_string(m_digits) + "f";
    // m_loaded is set before the tick is applied, because BarChanged ignores updates while it is
    // false.
    m_loaded = true;
    // The last tick may be newer than the history: it extends or adds the last bar.
    TTickRecord tick;
    if (LastTick && LastTick(m_symbol, tick))
        m_container->ApplyTick(tick);
    gp.RefreshIndicators();
    // Pending lines are mapped only now, because BarAt searches the date and time series just
    // filled in.
    ApplyPendingLines();
    gp.EndUpdate();
}

// Updates that come before history has loaded are dropped, since HistoryLoaded rebuilds every
// series anyway. A new bar also sets date, time and open; an existing bar has only its high, low
// and close updated.
void TfrmStockChart::BarChanged(const TChartData& bar, bool newBar)
{
    if (!m_loaded)
        return;
    TGP& gp = *Chart;
    if (newBar) {
        double date, time;
        DateAndTime(bar.BarTime, date, time);
        gp.UpdateLastValue("date", true, false, date);
        gp.UpdateLastValue("time", true, false, time);
        gp.UpdateLastValue("open", true, false, bar.Open);
    }
    gp.UpdateLastValue("high", newBar, false, bar.High);
    gp.UpdateLastValue("low", newBar, false, bar.Low);
    gp.UpdateLastValue("close", newBar, true, bar.Close);
}

void TfrmStockChart::TickUpdate(const TTickRecord& tick)
{
    m_container->ApplyTick(tick);
}

// Joins date and time as date * 10000 + hhnn, so the time 930 fills the last four digits. A
// missing series or an index out of range gives 0.
long long TfrmStockChart::BarTimeAt(int bar) const
{
    TGS& e = Chart->Engine(0);
    const Tbian* date = e.FindSeries("date");
    const Tbian* time = e.FindSeries("time");
    if (!date || !time || bar < 0 || bar >= Chart->BarCount())
        return 0;
    return static_cast<long long>(date->At(bar)) * 10000 + static_cast<long long>(time->At(bar));
}

// The bar times rise with the index, which the binary search needs. A time after the last bar
// clamps to the last bar, and a chart with no bars gives -1.
int TfrmStockChart::BarAt(long long barTime) const
{
    // The first bar at or after the time: the nearest the new history still holds.
    const int count = Chart->BarCount();
    int lo = 0;
    int hi = count;
    while (lo < hi) {
        const int mid = (lo + hi) / 2;
        if (BarTimeAt(mid) < barTime)
            lo = mid + 1;
        else
            hi = mid;
    }
    return std::min(lo, count - 1);
}

std::vector<TSavedLine> TfrmStockChart::SavedLines() const
{
    // Before history has loaded, the pending lines are returned unchanged, so saving during a
    // download keeps them.
    if (!m_loaded)
        return m_pendingLines;
    std::vector<TSavedLine> out;
    for (int pane = 0; pane < TGP::kPanes; ++pane) {
        for (const XXLine& line : Chart->Painter(pane).LineObjects) {
            TSavedLine s;
            s.Pane = pane;
            s.Line = line;
            // Each anchor index becomes its bar time, so the line can be placed again on a history
            // that starts at a different bar.
            for (int i = 0; i < 3; ++i)
                s.BarTime[i] = BarTimeAt(line.Bar[i]);
            out.push_back(s);
        }
    }
    return out;
}

void TfrmStockChart::RestoreLines(std::vector<TSavedLine> lines)
{
    // Replaces any lines still pending instead of adding to them.
    m_pendingLines = std::move(lines);
    if (m_loaded)
        ApplyPendingLines();
}

void TfrmStockChart::ApplyPendingLines()
{
    // Lines with a pane out of range are skipped. An anchor without a time goes to bar 0. Restored
    // lines are appended to those already in the pane.
    if (m_pendingLines.empty() || Chart->BarCount() == 0)
        return;
    for (TSavedLine& s : m_pendingLines) {
        if (s.Pane < 0 || s.Pane >= TGP::kPanes)
            continue;
        for (int i = 0; i < 3; ++i)
            s.Line.Bar[i] = s.BarTime[i] > 0 ? BarAt(s.BarTime[i]) : 0;
        Chart->Painter(s.Pane).LineObjects.push_back(s.Line);
    }
    m_pendingLines.clear();
}
