// Formula engine benchmarks, each beside its baseline in the same run:
//  - MA, EMA and STD over 20,000 bars through the engine against a tight hand-written loop
//    computing the same values (ns per bar; the ratio shows the engine's own overhead);
//  - compile and run of every indicator of Chart.ind over 20,000 bars, against the run alone;
//  - the four indicators of a typical chart re-run after one appended bar on 1,500 bars, the
//    cost of every tick, against a budget of 200 us.

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "formula/FormulaEngine.h"
#include "formula/Indicators.h"

namespace {

// The engine and hand-written loops run over this many bars; the typical chart in (c) uses
// kChartBars.
constexpr int kBars = 20000;
constexpr int kWindow = 20;
constexpr int kChartBars = 1500;

// The order matches the columns of MakeBars: index 0 is date and index 5 is close.
const char* const kSeries[] = {"date", "time", "open", "high", "low", "close", "vol"};

// Seven columns with a fixed seed. The date advances one day every 24 bars over 28 days; bar 50
// gets 20200103 and time 200. Volume cycles within 100 to 999.
std::vector<std::vector<double>> MakeBars(int count)
{
    std::mt19937 rng(11);
    std::normal_distribution<double> step(0.0, 0.003);
    std::uniform_real_distribution<double> spread(0.0005, 0.003);
    std::vector<std::vector<double>> bars(7);
    double price = 1.2;
    for (int i = 0; i < count; ++i) {
        const double open = price;
        price *= 1 + step(rng);
        bars[0].push_back(20200101 + (i / 24) % 28);
        bars[1].push_back((i % 24) * 100);
        bars[2].push_back(open);
        // High lies above the larger of open and close, and Low below the smaller, by a random
        // 0.0005 to 0.003.
        bars[3].push_back(std::max(open, price) + spread(rng));
        bars[4].push_back(std::min(open, price) - spread(rng));
        bars[5].push_back(price);
        bars[6].push_back(100 + (i * 37) % 900);
    }
    return bars;
}

// In two halves: one append takes fewer than 19,999 values.
void Load(TGS& engine, const std::vector<std::vector<double>>& bars, int count)
{
    // For example, 20,000 bars load as 10,000 + 10,000 and 1,500 as 750 + 750. A count mismatch
    // aborts, so no benchmark ever runs on partly loaded data.
    const int first = count / 2;
    for (int k = 0; k < 7; ++k) {
        const double* values = bars[static_cast<std::size_t>(k)].data();
        engine.AppendSeriesValues(kSeries[k], values, first);
        engine.AppendSeriesValues(kSeries[k], values + first, count - first);
    }
    if (engine.BarCount() != count)
        std::abort();
}

const std::vector<std::vector<double>>& Bars()
{
    // Generated once and shared by every benchmark and loop, so they all see identical prices.
    static const auto bars = MakeBars(kBars + 1);
    return bars;
}

// An iteration-invariant rate is multiplied by the iteration count and divided by elapsed time,
// which reports bars computed per second.
void PerBar(benchmark::State& state)
{
    state.counters["bars_per_s"] = benchmark::Counter(kBars, benchmark::Counter::kIsIterationInvariantRate);
}

// (a) one function through the engine
void EngineFunction(benchmark::State& state, const char* formula)
{
    // Loading and compiling happen once; the loop times Run alone. ClobberMemory keeps the results
    // from being treated as unused.
    TGS engine;
    Load(engine, Bars(), kBars);
    engine.CompileText(formula);
    for (auto _ : state) {
        benchmark::DoNotOptimize(engine.Run());
        benchmark::ClobberMemory();
    }
    PerBar(state);
}

// (a) the same values by hand
void LoopMA(benchmark::State& state)
{
    // Column 5 is close, the C in the engine formula.
    const double* x = Bars()[5].data();
    std::vector<double> y(kBars);
    for (auto _ : state) {
        double s = 0;
        // A running sum. The first 19 outputs average the bars seen so far (i + 1 of them). From i
        // = 19 on, the window is full; at i = 20 the sum drops x[0].
        for (int i = 0; i < kBars; ++i) {
            s += x[i];
            if (i < kWindow - 1) {
                y[static_cast<std::size_t>(i)] = s / (i + 1);
            } else {
                if (i >= kWindow)
                    s -= x[i - kWindow];
                y[static_cast<std::size_t>(i)] = s / kWindow;
            }
        }
        benchmark::DoNotOptimize(y.data());
        benchmark::ClobberMemory();
    }
    PerBar(state);
}

void LoopEMA(benchmark::State& state)
{
    const double* x = Bars()[5].data();
    std::vector<double> y(kBars);
    for (auto _ : state) {
        // Seeded at the first close. Before the window fills, the weight is 2 / (i + 1): i = 1
        // gives x[1], i = 2 gives (2 x[2] + y[1]) / 3. After that the weights are the fixed 2/21
        // and 19/21.
        y[0] = x[0];
        int i = 1;
        for (; i < kWindow; ++i)
            y[static_cast<std::size_t>(i)] = (2 * x[i] + (i - 1) * y[static_cast<std::size_t>(i) - 1]) / (i + 1);
        constexpr double newWeight = 2.0 / (kWindow + 1);
        constexpr double oldWeight = (kWindow - 1.0) / (kWindow + 1);
        for (; i < kBars; ++i)
            y[static_cast<std::size_t>(i)] = newWeight * x[i] + oldWeight * y[static_cast<std::size_t>(i) - 1];
        benchmark::DoNotOptimize(y.data());
        benchmark::ClobberMemory();
    }
    PerBar(state);
}

void LoopSTD(benchmark::State& state)
{
    const double* x = Bars()[5].data();
    std::vector<double> y(kBars);
    // The window holds m = 19 values and the variance divides by m - 1 = 18. At i = 19 the sum
    // drops x[0] and covers x[1] to x[19], the same values the inner loop visits.
    constexpr int m = kWindow - 1;
    for (auto _ : state) {
        double s = 0;
        for (int i = 0; i < kBars; ++i) {
            s += x[i];
            if (i < m)
                continue;
            s -= x[i - m];
            const double mean = s / m;
            double ss = 0;
            for (int j = i - m + 1; j <= i; ++j)
                ss += (x[j] - mean) * (x[j] - mean);
            y[static_cast<std::size_t>(i)] = std::sqrt(ss / (m - 1));
            // The first full window's result is copied into every earlier slot, so those bars get
            // that value too.
            if (i == m)
                std::fill(y.begin(), y.begin() + i, y[static_cast<std::size_t>(i)]);
        }
        benchmark::DoNotOptimize(y.data());
        benchmark::ClobberMemory();
    }
    PerBar(state);
}

// Loaded once from the shipped definitions file and shared by the (b) and (c) benchmarks.
const TIndicators& ChartInd()
{
    static const TIndicators list = [] {
        TIndicators l;
        l.LoadFromXml(ORVO_CHART_IND);
        return l;
    }();
    return list;
}

// (b) every shipped indicator: compile (which runs) ...
void ChartIndCompileAndRun(benchmark::State& state)
{
    // Every pane is built over data, so it reads the loaded series instead of copying them. Each
    // iteration makes fresh panes, so every compile starts from nothing.
    TGS data;
    Load(data, Bars(), kBars);
    std::vector<std::string> sources;
    for (const auto& ind : ChartInd().Items)
        sources.push_back(ind.BuildFormulaSource());
    for (auto _ : state) {
        for (const auto& source : sources) {
            TGS pane(&data);
            benchmark::DoNotOptimize(pane.CompileText(source));
        }
    }
    state.counters["indicators"] = static_cast<double>(sources.size());
}

// ... against running the compiled indicators again
void ChartIndRunOnly(benchmark::State& state)
{
    TGS data;
    Load(data, Bars(), kBars);
    // Panes are compiled once before timing, so the loop measures repeat runs only.
    std::vector<std::unique_ptr<TGS>> panes;
    for (const auto& ind : ChartInd().Items) {
        panes.push_back(std::make_unique<TGS>(&data));
        panes.back()->CompileText(ind.BuildFormulaSource());
    }
    for (auto _ : state)
        for (auto& pane : panes)
            benchmark::DoNotOptimize(pane->Run());
    state.counters["indicators"] = static_cast<double>(panes.size());
}

// (c) a chart of MA, MACD, KDJ and RSI on 1,500 bars after one appended bar
void TickOnTypicalChart(benchmark::State& state)
{
    // Loaded with kChartBars bars; the next generated bar, index 1,500, is the one appended in
    // every iteration.
    TGS data;
    Load(data, Bars(), kChartBars);
    std::vector<std::unique_ptr<TGS>> panes;
    for (const char* name : {"MA", "MACD", "KDJ", "RSI"}) {
        panes.push_back(std::make_unique<TGS>(&data));
        panes.back()->CompileText(ChartInd().FindIndicator(name)->BuildFormulaSource());
    }
    for (auto _ : state) {
        // Back to 1,500 bars (not part of a tick), then the new bar arrives.
        for (const char* series : kSeries)
            data.FindSeries(series)->SetCount(kChartBars);
        // Every series gets the same value at index 1,500 in every iteration, so each run sees an
        // identical new last bar.
        for (int k = 0; k < 7; ++k)
            data.PutSeriesValue(kSeries[k], Bars()[static_cast<std::size_t>(k)][kChartBars], true);
        for (auto& pane : panes)
            benchmark::DoNotOptimize(pane->Run());
    }
}

// Keeps each result's time for the ratio table printed at the end.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    std::map<std::string, double> times; // CPU ns per iteration (the machine may be shared)

    // Records each result's time, then hands the runs to the console reporter, so the normal
    // output is unchanged.
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const auto& run : runs)
            times[run.benchmark_name()] = run.GetAdjustedCPUTime() * TimeUnitFactor(run.time_unit);
        ConsoleReporter::ReportRuns(runs);
    }

private:
    // The default case covers nanoseconds, which need no scaling.
    static double TimeUnitFactor(benchmark::TimeUnit unit)
    {
        switch (unit) {
        case benchmark::kSecond:
            return 1e9;
        case benchmark::kMillisecond:
            return 1e6;
        case benchmark::kMicrosecond:
            return 1e3;
        default:
            return 1;
        }
    }
};

} // namespace

int main(int argc, char** argv)
{
    // Registered before Initialize, so the command-line filter applies to these names.
    benchmark::RegisterBenchmark("a/engine/MA(C,20)", EngineFunction, "X:=MA(C,20)");
    benchmark::RegisterBenchmark("a/loop/MA(C,20)", LoopMA);
    benchmark::RegisterBenchmark("a/engine/EMA(C,20)", EngineFunction, "X:=EMA(C,20)");
    benchmark::RegisterBenchmark("a/loop/EMA(C,20)", LoopEMA);
    benchmark::RegisterBenchmark("a/engine/STD(C,20)", EngineFunction, "X:=STD(C,20)");
    benchmark::RegisterBenchmark("a/loop/STD(C,20)", LoopSTD);
    benchmark::RegisterBenchmark("b/compile+run/Chart.ind", ChartIndCompileAndRun)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("b/run/Chart.ind", ChartIndRunOnly)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("c/tick/MA+MACD+KDJ+RSI", TickOnTypicalChart)->Unit(benchmark::kMicrosecond);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    // Skipped when either benchmark was filtered out of the run.
    auto ratio = [&](const char* name, const std::string& a, const std::string& b, double goal, const char* unit) {
        if (!reporter.times.count(a) || !reporter.times.count(b))
            return;
        // For example, 60,000 ns for the engine over 40,000 ns for the loop is 1.5, exactly at the
        // goal.
        std::printf("%-34s %10.3f (goal %s %.1f)%s\n", name, reporter.times[a] / reporter.times[b], unit, goal, "");
    };
    std::printf("\nratios (same run)\n");
    for (const char* name : {"a/engine/MA(C,20)", "a/loop/MA(C,20)", "a/engine/EMA(C,20)", "a/loop/EMA(C,20)",
                             "a/engine/STD(C,20)", "a/loop/STD(C,20)"})
        if (reporter.times.count(name))
            std::printf("%-34s %10.3f ns per bar\n", name, reporter.times[name] / kBars);
    ratio("a  MA  engine / loop", "a/engine/MA(C,20)", "a/loop/MA(C,20)", 1.5, "<=");
    ratio("a  EMA engine / loop", "a/engine/EMA(C,20)", "a/loop/EMA(C,20)", 1.5, "<=");
    ratio("a  STD engine / loop", "a/engine/STD(C,20)", "a/loop/STD(C,20)", 1.5, "<=");
    if (reporter.times.count("b/compile+run/Chart.ind") && reporter.times.count("b/run/Chart.ind"))
        std::printf("%-34s %10.3f ms, run alone %.3f ms (ratio %.2f)\n", "b  compile+run of Chart.ind",
                    reporter.times["b/compile+run/Chart.ind"] / 1e6, reporter.times["b/run/Chart.ind"] / 1e6,
                    reporter.times["b/compile+run/Chart.ind"] / reporter.times["b/run/Chart.ind"]);
    // The tick time over 200,000 ns: 150 us gives 0.75.
    if (reporter.times.count("c/tick/MA+MACD+KDJ+RSI"))
        std::printf("%-34s %10.3f (goal <= 1.0: under 200 us)\n", "c  tick / 200 us",
                    reporter.times["c/tick/MA+MACD+KDJ+RSI"] / 200000.0);
    benchmark::Shutdown();
    return 0;
}
