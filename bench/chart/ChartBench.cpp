// The chart under load. (a) A full repaint of a 1600x900 chart of 1,500 bars with MA
// on the price pane and MACD, KDJ and RSI panes, against plain QPainter candles of the
// same visible bars without any engine, in the same run. (b) 1,000 ticks a second
// folded into the last bar of that chart, indicators re-run per tick and repaints
// coalesced: the user-interface thread's CPU share and the worst tick-to-repaint delay.

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <new>
#include <random>
#include <string>
#include <vector>

#include <sys/resource.h>

#include <benchmark/benchmark.h>

#include "AllocationCounter.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QImage>
#include <QPainter>
#include <QTimer>

#include "chart/ChartDataContainer.h"
#include "chart/GP.h"
#include "core/ToolsUtils.h"
#include "formula/Indicators.h"
#include "records/HistoryRequest.h"
#include "records/TickRecord.h"

namespace {

// Each bar spans kPeriod minutes: bar times step by kPeriod * 60 seconds, so 60 gives the hourly
// bars that SetZhouQi(TWeekStyle::wsH1) is set to below.
constexpr int kBars = 1500;
constexpr int kWidth = 1600;
constexpr int kHeight = 900;
constexpr int kPeriod = 60;
// The rate the tick benchmark aims at. Ticks are sent by elapsed time, not one per timer event, so
// late timer events do not lower the average rate.
constexpr int kTicksPerSecond = 1000;

// Makes one QApplication the first time it is called and shares it with every benchmark; it is
// never deleted. argc and argv are static because QApplication keeps references to them for its
// whole life. The offscreen platform is chosen only when the environment has not already set one,
// so the benchmarks run without a display.
QApplication& App()
{
    static int argc = 1;
    static char name[] = "bench_chart";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        if (!std::getenv("QT_QPA_PLATFORM"))
            setenv("QT_QPA_PLATFORM", "offscreen", 1);
        return new QApplication(argc, argv);
    }();
    return *app;
}

// The tick benchmark's length in seconds, read from ORVO_BENCH_SECONDS; 10 when unset. A value of
// zero, a negative value or text that atoi reads as 0 becomes 1.
int Seconds()
{
    const char* s = std::getenv("ORVO_BENCH_SECONDS");
    return s ? std::max(1, std::atoi(s)) : 10;
}

// User plus system CPU time of the calling thread only (RUSAGE_THREAD), so other threads' work is
// not counted in the user-interface share. Whole seconds and microsecond parts are added
// separately, then the microseconds are divided by 1e6.
double ThreadCpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_THREAD, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// The current time rounded down to the hour, minus kBars bars of kPeriod minutes: 1,500 * 60 * 60
// = 5,400,000 s, which is 62.5 days. The last history bar therefore starts one period before the
// current hour.
uint32_t StartOfHistory()
{
    const int64_t now = NowUnixTime();
    return static_cast<uint32_t>(now - now % 3600 - int64_t{kBars} * kPeriod * 60);
}

// A history answer of a random walk, as the chart-history server sends it.
std::string HistoryAnswer()
{
    // The body is zero-filled and sized for the header plus kBars bar records. The header is
    // encoded first, and each bar i is written after it at offset i * THistoryBar::kSize.
    THistoryRequest header;
    header.DSymbol = "EURUSD";
    header.Period = kPeriod;
    std::string body(THistoryRequest::kSize + kBars * THistoryBar::kSize, '\0');
    auto* p = reinterpret_cast<unsigned char*>(body.data());
    header.Encode(p);
    // A fixed seed gives the same walk on every run, so results are comparable from run to run.
    std::mt19937_64 rng(42);
    std::normal_distribution<double> step(0.0, 0.0015);
    double price = 1.0850;
    for (int i = 0; i < kBars; ++i) {
        THistoryBar bar;
        bar.BarTime = StartOfHistory() + static_cast<uint32_t>(i * kPeriod * 60);
        bar.Open = price;
        // Each close is the open moved by a normal step with standard deviation 0.0015. The next
        // bar opens at this close, so consecutive bars chain without gaps.
        price *= 1.0 + step(rng);
        bar.Close = price;
        // High and Low reach past the body by a third of another step's size, so High >= max(Open,
        // Close) and Low <= min(Open, Close) always hold.
        bar.High = std::max(bar.Open, bar.Close) * (1.0 + std::abs(step(rng)) / 3);
        bar.Low = std::min(bar.Open, bar.Close) * (1.0 - std::abs(step(rng)) / 3);
        bar.Encode(p + THistoryRequest::kSize + static_cast<std::size_t>(i) * THistoryBar::kSize);
    }
    return body;
}

// The bar's date as the number yyyymmdd, for example 2024-03-05 becomes 20240305.
double DateOf(uint32_t t)
{
    int y, mo, d, h, mi, s, ms;
    DecodeDateTime(UnixToDateTime(t), y, mo, d, h, mi, s, ms);
    return y * 10000 + mo * 100 + d;
}

// The time of day of a Unix time as hhmm. For example, t % 86400 = 49,500 gives 49,500 / 3600 = 13
// and (t % 3600) / 60 = 2700 / 60 = 45, so the result is 1345.
double TimeOf(uint32_t t)
{
    return static_cast<double>((t % 86400) / 3600 * 100 + (t % 3600) / 60);
}

// The chart with its data and panes, fed as the chart frame feeds it.
struct TChart
{
    // Gp keeps a pointer to Defs (see SetIndicatorDefs). Defs is declared before Gp, so it is
    // destroyed after Gp.
    TIndicators Defs;
    TChartDataContainer Data;
    // Owns the widget passed to the constructor; subclasses such as TTimedGP are passed in this
    // way.
    std::unique_ptr<TGP> Gp;

    // The history answer goes through HandleAnswer, as it would arrive from the server. The bars
    // are then copied column by column into the chart's series, the four indicators are added, and
    // they are computed before the tick callback is attached.
    explicit TChart(TGP* gp)
        : Gp(gp)
    {
        Defs.LoadFromXml(ORVO_RESOURCES "/Chart.ind");
        Data.HistoryRequest.DSymbol = "EURUSD";
        Data.HistoryRequest.Period = kPeriod;
        Data.TickSymbol = "EURUSD";
        const std::string answer = HistoryAnswer();
        Data.HandleAnswer(answer.data(), answer.size());
        Gp->resize(kWidth, kHeight);
        Gp->SetShowBar3d(false);
        Gp->SetShowHighLow(false);
        Gp->SetDigits(4);
        Gp->SetZhouQi(TWeekStyle::wsH1);
        Gp->SetIndicatorDefs(&Defs);
        // SetSeries takes plain arrays, so each field of the stored bars is copied into its own
        // vector first.
        const auto n = static_cast<std::size_t>(Data.Count());
        std::vector<double> open(n), high(n), low(n), close(n), date(n), time(n);
        for (std::size_t i = 0; i < n; ++i) {
            const TChartData& b = Data.Bars()[i];
            open[i] = b.Open;
            high[i] = b.High;
            low[i] = b.Low;
            close[i] = b.Close;
            date[i] = DateOf(b.BarTime);
            time[i] = TimeOf(b.BarTime);
        }
        const int count = static_cast<int>(n);
        // Close is set last, and is the only series set with the final flag true. The tick
        // callback below keeps the same order with UpdateLastValue.
        Gp->SetSeries("open", open.data(), count, false);
        Gp->SetSeries("high", high.data(), count, false);
        Gp->SetSeries("low", low.data(), count, false);
        Gp->SetSeries("date", date.data(), count, false);
        Gp->SetSeries("time", time.data(), count, false);
        Gp->SetSeries("close", close.data(), count, true);
        Gp->SetStkName("EURUSD");
        // The moving average on the price pane plus the three indicator panes named in the header.
        for (const char* name : {"MA", "MACD", "KDJ", "RSI"})
            Gp->AddIndicatorName(name, false);
        Gp->RefreshIndicators();
        Gp->RunPanes();
        // Called by Data.ApplyTick for each folded tick with the updated bar. newBar is true when
        // the tick opened a new bar; the series then grow by one instead of overwriting their last
        // value. The lambda captures this, so a TChart must stay at its address while Data can
        // still call it.
        Data.OnBarChanged = [this](TChartDataContainer*, const TTickRecord&, const TChartData& bar, bool newBar) {
            TGP& g = *Gp;
            g.UpdateLastValue("open", newBar, false, bar.Open);
            g.UpdateLastValue("high", newBar, false, bar.High);
            g.UpdateLastValue("low", newBar, false, bar.Low);
            // Date and time are fixed within a bar, so they are only appended when a new bar
            // opens.
            if (newBar) {
                g.UpdateLastValue("date", true, false, DateOf(bar.BarTime));
                g.UpdateLastValue("time", true, false, TimeOf(bar.BarTime));
            }
            g.UpdateLastValue("close", newBar, true, bar.Close);
        };
    }
};

// The baseline. One RenderChart call supplies the engine's leftmost visible bar and bar width, so
// the plain loop draws exactly the bars the chart shows, at the same spacing and on an image of
// the same size.
void BM_Repaint_PlainCandles(benchmark::State& state)
{
    App();
    TChart chart(new TGP);
    chart.Gp->RenderChart();
    const int first = chart.Gp->LeftBar();
    const auto& bars = chart.Data.Bars();
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    // The price range of the visible bars sets the vertical scale.
    double lo = 1e9;
    double hi = -1e9;
    for (std::size_t i = static_cast<std::size_t>(first); i < bars.size(); ++i) {
        lo = std::min(lo, bars[i].Low);
        hi = std::max(hi, bars[i].High);
    }
    const int scale = chart.Gp->Scale();
    // Candles use the top two fifths of the image: 900 * 2 / 5 = 360 px.
    const int plot = kHeight * 2 / 5;
    // Maps lo to y = 360 and hi to 360 - 340 = 20, so higher prices are drawn higher and a 20 px
    // margin stays above the highest one.
    auto y = [&](double v) { return plot - static_cast<int>((v - lo) * (plot - 20) / (hi - lo)); };
    for (auto _ : state) {
        image.fill(Qt::black);
        QPainter p(&image);
        for (std::size_t i = static_cast<std::size_t>(first); i < bars.size(); ++i) {
            const TChartData& b = bars[i];
            // Each bar advances by the chart's bar width, starting at 0 for the leftmost visible
            // bar.
            const int x = static_cast<int>(i - static_cast<std::size_t>(first)) * scale;
            // Rising bars are drawn as red outlines and falling bars as filled green bodies; each
            // bar also gets a wick at x + 2.
            const bool up = b.Close > b.Open;
            p.setPen(up ? QColor(255, 0, 0) : QColor(0, 201, 0));
            p.drawLine(x + 2, y(b.High), x + 2, y(b.Low));
            const int top = std::min(y(b.Open), y(b.Close));
            const int h = std::abs(y(b.Open) - y(b.Close));
            if (up)
                p.drawRect(x, top, scale - 2, h);
            else
                p.fillRect(x, top, scale - 1, h + 1, QColor(0, 201, 0));
        }
        // Passing the pixels to DoNotOptimize keeps the drawing from being optimised away.
        benchmark::DoNotOptimize(image.constBits());
    }
    // The number of bars drawn in each iteration, to compare with the engine's count.
    state.counters["bars"] = static_cast<double>(bars.size() - static_cast<std::size_t>(first));
}

// The engine's full repaint of every pane, timed against the plain candles above in the same run.
void BM_Repaint_Chart(benchmark::State& state)
{
    App();
    TChart chart(new TGP);
    for (auto _ : state) {
        chart.Gp->RenderChart();
        benchmark::DoNotOptimize(chart.Gp->Image().constBits());
    }
    // The visible bar count and the pane count, so the result can be read against the baseline.
    state.counters["bars"] = chart.Gp->BarCount() - chart.Gp->LeftBar();
    state.counters["panes"] = chart.Gp->TechWindows();
}

// Records the delay from the oldest tick not yet on screen to the repaint that shows it.
class TTimedGP : public TGP
{
public:
    // Started by the tick benchmark. It is read both by the feed and by paintEvent, so both
    // timestamps share one time base.
    QElapsedTimer Clock;
    // -1 means every applied tick is already on screen. Otherwise it holds the Clock time of the
    // first tick applied since the last paint.
    qint64 PendingSince = -1;
    // The largest delay seen so far from a pending tick to the paint that showed it.
    qint64 WorstNs = 0;
    long Paints = 0;

protected:
    // After the base class paints, the delay is measured from the oldest unpainted tick to the end
    // of this paint, and the pending mark is cleared. Ticks applied between two paints do not move
    // the mark, so the delay is always measured from the oldest of them.
    void paintEvent(QPaintEvent* e) override
    {
        TGP::paintEvent(e);
        ++Paints;
        if (PendingSince >= 0) {
            WorstNs = std::max(WorstNs, Clock.nsecsElapsed() - PendingSince);
            PendingSince = -1;
        }
    }
};

// Runs once. The widget is shown and events are processed before timing starts, so mapping the
// window and its first paint are not counted.
void BM_TickFold_Chart(benchmark::State& state)
{
    App();
    auto* gp = new TTimedGP;
    TChart chart(gp);
    gp->show();
    QApplication::processEvents();

    // The total tick count, for example the default 10 s * 1000 = 10,000 ticks.
    const int total = Seconds() * kTicksPerSecond;
    std::mt19937_64 rng(7);
    std::normal_distribution<double> step(0.0, 0.0001);
    // Tick times start at the last history bar's time, so the first ticks fold into that bar.
    const uint32_t start = chart.Data.Last()->BarTime;
    for (auto _ : state) {
        int sent = 0;
        long tickAllocs = 0;
        double bid = chart.Data.Last()->Close;
        QEventLoop loop;
        // A precise 1 ms timer. Each timeout sends every tick due by elapsed time: at 2.5 ms, due
        // = 2,500,000 * 1000 / 1e9 = 2. Delayed timeouts therefore send several ticks at once
        // rather than lowering the rate.
        QTimer feed;
        feed.setTimerType(Qt::PreciseTimer);
        QElapsedTimer& clock = gp->Clock;
        QObject::connect(&feed, &QTimer::timeout, [&] {
            const auto due = std::min<qint64>(total, clock.nsecsElapsed() * kTicksPerSecond / 1000000000);
            // Allocations are counted only around the loop that applies ticks; repaints run later
            // in the event loop and are left out.
            const long before = AllocationCount();
            for (; sent < due; ++sent) {
                TTickRecord tick;
                tick.SetSymbol("EURUSD");
                bid *= 1.0 + step(rng);
                tick.Bid = bid;
                tick.Ask = bid + 0.0002;
                // 3.6 s of market per tick: a new hourly bar every thousand ticks.
                tick.Time = static_cast<int32_t>(start + static_cast<uint32_t>(sent) * 36 / 10);
                // Folds the tick into the last bar or opens a new one, calling OnBarChanged, which
                // updates the series.
                chart.Data.ApplyTick(tick);
                // Only the first tick after a paint sets the mark, so paintEvent measures from the
                // oldest tick not yet shown.
                if (gp->PendingSince < 0)
                    gp->PendingSince = clock.nsecsElapsed();
            }
            tickAllocs += AllocationCount() - before;
            // After the last tick, feeding stops and the loop quits 100 ms later, so the repaint
            // still owed can happen and be measured.
            if (sent >= total) {
                feed.stop();
                QTimer::singleShot(100, &loop, &QEventLoop::quit);
            }
        });
        // Reset before timing, so only this run's paints and delays are reported.
        gp->WorstNs = 0;
        gp->Paints = 0;
        const int barsBefore = chart.Data.Count();
        // The CPU time of this thread, which runs the event loop, the folding and the painting.
        // The share is CPU over wall time, for example 2.5 s over 10.1 s = 24.8%.
        const double cpuBefore = ThreadCpuSeconds();
        clock.start();
        feed.start(1);
        loop.exec();
        // Wall time includes the 100 ms wait after the last tick.
        const double wall = static_cast<double>(clock.nsecsElapsed()) / 1e9;
        state.counters["ui_cpu_pct"] = 100.0 * (ThreadCpuSeconds() - cpuBefore) / wall;
        state.counters["worst_delay_ms"] = static_cast<double>(gp->WorstNs) / 1e6;
        state.counters["repaints"] = static_cast<double>(gp->Paints);
        state.counters["ticks"] = total;
        // With the default 10,000 ticks, the last tick is at start + 9,999 * 36 / 10 = start +
        // 35,996 s, so nine hour boundaries are crossed.
        state.counters["new_bars"] = chart.Data.Count() - barsBefore;
        // In the tick path itself: folding, series updates, the repaint request.
        state.counters["tick_path_allocs_per_tick"] = static_cast<double>(tickAllocs) / total;
    }
}

// Both repaint benchmarks run for at least 2 s each, so the per-frame time is averaged over many
// frames.
BENCHMARK(BM_Repaint_PlainCandles)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_Repaint_Chart)->Unit(benchmark::kMillisecond)->MinTime(2.0);
// One iteration, measured in real time, because its length is set by the tick feed, not by work
// done.
BENCHMARK(BM_TickFold_Chart)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

// BENCHMARK_MAIN supplies main; the QApplication is created by the first benchmark that calls
// App().
BENCHMARK_MAIN();
