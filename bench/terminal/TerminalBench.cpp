// The main window's tick handling under load: 50 products, 200 open positions,
// 1,000 ticks a second, against the same feed with the data module alone; the
// quote tiles alone against the quote grid alone under the same feed; and the
// main window with five charts open (each with MA and two indicator panes)
// against the same window with no chart, ticks spread over the charts' symbols.
// Reported per run: the user-interface thread's CPU share, the worst delay from
// a tick's arrival to the repaint of its grid row or chart, and heap allocations per tick.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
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
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include "app/frmExplorer.h"
#include "chart/ChartDataContainer.h"
#include "chart/GP.h"
#include "chart/NxChartXMng.h"
#include "core/ClientConfig.h"
#include "net/TickContainer.h"
#include "records/CustBills.h"
#include "records/Customers.h"
#include "records/Products.h"
#include "records/TickRecord.h"
#include "session/AppDM.h"
#include "terminal/NxOrderGridS.h"
#include "terminal/NxRateGrid.h"
#include "terminal/NxRatePanel.h"

namespace {

constexpr int kProducts = 50;
constexpr int kPositions = 200;
constexpr int kTicksPerSecond = 1000;

QApplication& App()
{
    static int argc = 1;
    static char name[] = "bench_terminal";
    static char* argv[] = {name, nullptr};
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

double ThreadCpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_THREAD, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

int Seconds()
{
    const char* s = std::getenv("ORVO_BENCH_SECONDS");
    const int v = s ? std::atoi(s) : 10;
    return v > 0 ? v : 10;
}

void FillProducts(TProducts& products)
{
    for (int i = 0; i < kProducts; ++i) {
        TProductItem* p = products.Add();
        p->Symbol = "SYM" + std::to_string(100 + i);
        p->DSymbol = p->Symbol;
        p->sName = p->Symbol;
        p->itype = 1;
        p->Digit = 5;
        p->dUnit = 0.0001;
        p->DAmount = 100000;
        p->State = 1;
        p->Bid = 1.1;
        p->Ask = 1.1002;
        p->Rate = 1;
        p->MRate = 1;
    }
}

// A session without a server: products, positions and the customer as a login would leave them.
void FillSession(TAppDM& dm)
{
    TProducts& products = dm.Products();
    FillProducts(products);
    for (int i = 0; i < kProducts; ++i) {
        const TProductItem* p = products.GetItem(i);
        dm.TickStore().AddSymbol(p->Symbol, p->DSymbol, p->dUnit, 3);
    }
    TCustomerItem& c = dm.Customer();
    c.CustId = "BENCH01";
    c.bCanTrade = 1;
    c.Balance = 1e7;
    c.UnitSize = 1000;
    c.Leverage = 100;
    for (int i = 0; i < kPositions; ++i) {
        TCustBillItem* b = dm.OpenBills().Add();
        b->BillId = "B" + std::to_string(10000 + i);
        b->CustId = c.CustId;
        b->Symbol = products.GetItem(i % kProducts)->Symbol;
        b->itype = i % 2;
        b->stype = "MO";
        b->State = 1;
        b->Amount = 100000;
        b->dUnit = 0.0001;
        b->OpenPrice = 1.1;
        b->usedMrg = 1100;
    }
    c.Recalc(false);
}

// Pre-encoded ticks: a random walk over the first `symbols` products, so the loop allocates nothing.
std::vector<unsigned char> MakeTicks(int count, int symbols = kProducts)
{
    std::vector<unsigned char> out(static_cast<std::size_t>(count) * TTickRecord::kSize);
    std::mt19937 rng(7);
    std::normal_distribution<double> step(0, 0.0002);
    std::vector<double> mid(kProducts, 1.1);
    for (int i = 0; i < count; ++i) {
        const int p = static_cast<int>(rng() % static_cast<unsigned>(symbols));
        const double before = mid[static_cast<std::size_t>(p)];
        double& m = mid[static_cast<std::size_t>(p)];
        m = std::max(0.5, m + step(rng));
        TTickRecord t;
        t.SetSymbol("SYM" + std::to_string(100 + p));
        t.Bid = std::round(m * 1e5) / 1e5;
        t.Ask = t.Bid + 0.0002;
        t.High = t.Ask;
        t.Low = t.Bid;
        t.Time = 1700000000 + i / kTicksPerSecond;
        t.Direction = static_cast<int8_t>(m > before ? 1 : (m < before ? -1 : 0));
        t.Encode(out.data() + static_cast<std::size_t>(i) * TTickRecord::kSize);
    }
    return out;
}

// Delivers total ticks at kTicksPerSecond through deliver(i) on the event loop
// and records the user-interface thread's CPU share and the allocations, in
// the tick path itself and in everything the thread did (repaints included).
void FeedTicks(benchmark::State& state, int total, const std::function<void(int)>& deliver)
{
    int sent = 0;
    long handlerAllocs = 0;
    QElapsedTimer clock;
    QEventLoop loop;
    QTimer feed;
    feed.setTimerType(Qt::PreciseTimer);
    QObject::connect(&feed, &QTimer::timeout, [&] {
        const auto due = std::min<qint64>(total, clock.nsecsElapsed() * kTicksPerSecond / 1000000000);
        const long before = AllocationCount();
        for (; sent < due; ++sent)
            deliver(sent);
        handlerAllocs += AllocationCount() - before;
        if (sent >= total) {
            feed.stop();
            // The last repaints, then the end.
            QTimer::singleShot(100, &loop, &QEventLoop::quit);
        }
    });
    const long allocBefore = AllocationCount();
    const double cpuBefore = ThreadCpuSeconds();
    clock.start();
    feed.start(1);
    loop.exec();
    const double wall = static_cast<double>(clock.nsecsElapsed()) / 1e9;
    const double cpu = ThreadCpuSeconds() - cpuBefore;
    state.counters["ui_cpu_pct"] = 100.0 * cpu / wall;
    state.counters["tick_path_allocs_per_tick"] = static_cast<double>(handlerAllocs) / total;
    state.counters["all_allocs_per_tick"] = static_cast<double>(AllocationCount() - allocBefore) / total;
    state.counters["ticks"] = total;
}

// The charts of the chart runs: five symbols, five periods.
constexpr int kCharts = 5;
constexpr int kChartPeriods[kCharts] = {1, 5, 15, 60, 240};
constexpr uint32_t kFeedStart = 1700000000;

// Times from a tick's arrival to the next paint of each chart that shows its symbol.
class TChartDelays : public QObject
{
public:
    struct TWatched
    {
        TGP* Chart;
        std::string Symbol;
        qint64 Pending = -1; // arrival of the oldest tick not yet painted
    };
    std::vector<TWatched> Charts;
    QElapsedTimer Clock;
    qint64 Worst = 0;
    long Paints = 0;
    std::vector<qint64> Delays; // reserved before the feed: no allocation while it runs

    void Watch(TGP* chart, const std::string& symbol)
    {
        Charts.push_back({chart, symbol});
        chart->installEventFilter(this);
    }
    void Tick(const unsigned char* encoded)
    {
        // The symbol field of an encoded tick, compared without decoding.
        for (TWatched& w : Charts)
            if (w.Pending < 0 && std::memcmp(encoded, w.Symbol.data(), w.Symbol.size()) == 0)
                w.Pending = Clock.nsecsElapsed();
    }
    bool eventFilter(QObject* obj, QEvent* e) override
    {
        if (e->type() != QEvent::Paint)
            return false;
        // Paint first, then measure: the delay ends when the picture is done.
        obj->event(e);
        ++Paints;
        for (TWatched& w : Charts) {
            if (w.Chart == obj && w.Pending >= 0) {
                const qint64 d = Clock.nsecsElapsed() - w.Pending;
                Worst = std::max(Worst, d);
                if (Delays.size() < Delays.capacity())
                    Delays.push_back(d);
                w.Pending = -1;
            }
        }
        return true;
    }
};

// A history answer of 1,500 bars ending where the feed starts, as the chart server sends it.
std::string HistoryAnswer(const std::string& symbol, int period)
{
    THistoryRequest header;
    header.DSymbol = symbol;
    header.Period = period;
    header.Digit = 5;
    constexpr int kBars = 1500;
    std::string body(THistoryRequest::kSize + kBars * THistoryBar::kSize, '\0');
    auto* b = reinterpret_cast<unsigned char*>(body.data());
    header.Encode(b);
    std::mt19937 rng(static_cast<unsigned>(period));
    std::normal_distribution<double> step(0, 0.0004);
    double price = 1.1;
    const uint32_t last = TChartDataContainer::BarStart(kFeedStart, period);
    for (int i = 0; i < kBars; ++i) {
        THistoryBar bar;
        bar.BarTime = last - static_cast<uint32_t>((kBars - 1 - i) * period * 60);
        bar.Open = price;
        price = std::max(0.5, price + step(rng));
        bar.Close = price;
        bar.High = std::max(bar.Open, bar.Close) + 0.0003;
        bar.Low = std::min(bar.Open, bar.Close) - 0.0003;
        bar.Encode(b + THistoryRequest::kSize + static_cast<std::size_t>(i) * THistoryBar::kSize);
    }
    return body;
}

// Opens the five charts and gives each its history; the chart server is not needed.
void OpenFiveCharts(TfrmExplorer& explorer, TAppDM& dm, TChartDelays& delays)
{
    TNxChartXMng& charts = *explorer.ChartMng();
    for (int i = 0; i < kCharts; ++i) {
        const TProductItem* p = dm.Products().GetItem(i);
        charts.OpenChart(p->sName, p->Symbol, kChartPeriods[i], p->Digit, p->DSymbol);
        TfrmStockChart* f = charts.ActiveChart();
        const std::string answer = HistoryAnswer(p->DSymbol, kChartPeriods[i]);
        f->Container().HandleAnswer(answer.data(), answer.size());
        delays.Watch(f->Chart, p->Symbol);
    }
}

enum class TFeedKind
{
    DataModuleOnly,
    MainWindow,
    MainWindowNoChart, // ticks over the five chart symbols only
    MainWindowFiveCharts,
};

void RunFeed(benchmark::State& state, TFeedKind kind)
{
    const bool withWindows = kind != TFeedKind::DataModuleOnly;
    const bool chartFeed = kind == TFeedKind::MainWindowNoChart || kind == TFeedKind::MainWindowFiveCharts;
    App();
    QTemporaryDir home;
    setenv("ORVO_HOME", home.path().toUtf8().constData(), 1);
    auto dm = std::make_unique<TAppDM>();
    dm->Config().ORVO_Host = "127.0.0.1";
    dm->Config().Tick_Port = 1; // nothing listens: the feed is injected below
    FillSession(*dm);
    // The charts' definitions and their template: MA over the prices, MACD and KDJ below.
    QFile::copy(QStringLiteral(ORVO_RESOURCES "/Chart.ind"), home.path() + QStringLiteral("/Chart.ind"));
    {
        QFile t(home.path() + QStringLiteral("/chartind.dat"));
        if (t.open(QIODevice::WriteOnly))
            t.write("MA\r\nMACD\r\nKDJ\r\n");
    }
    std::unique_ptr<TfrmExplorer> explorer;
    TChartDelays delays;
    if (withWindows) {
        explorer = std::make_unique<TfrmExplorer>(*dm);
        explorer->resize(1600, 1000);
        explorer->show();
        // The runs without a chart keep the chart area empty.
        TExplorerPlugins plugins = explorer->BuiltInPlugins();
        if (kind != TFeedKind::MainWindowFiveCharts)
            plugins.OpenChart = nullptr;
        explorer->SetPlugins(plugins);
        explorer->Timer_IdleTimer();
        if (kind == TFeedKind::MainWindowFiveCharts)
            OpenFiveCharts(*explorer, *dm, delays);
    } else {
        dm->WatchTicks();
    }
    QApplication::processEvents();

    const int seconds = Seconds();
    const int total = seconds * kTicksPerSecond;
    const std::vector<unsigned char> ticks = MakeTicks(total, chartFeed ? kCharts : kProducts);
    TTickContainer& store = dm->TickStore();

    for (auto _ : state) {
        if (explorer) {
            explorer->RateGrid()->ResetRepaintStats();
            explorer->OrderGrid()->ResetRepaintStats();
        }
        const std::string host;
        delays.Delays.reserve(100000);
        delays.Clock.start();
        FeedTicks(state, total, [&](int i) {
            const unsigned char* tick = ticks.data() + static_cast<std::size_t>(i) * TTickRecord::kSize;
            delays.Tick(tick);
            store.OnIPClientRecvDataX(nullptr, host, 0, TTickContainer::kTickMessage,
                                      reinterpret_cast<const char*>(tick), static_cast<int>(TTickRecord::kSize));
        });
        if (!delays.Charts.empty()) {
            state.counters["chart_worst_delay_ms"] = static_cast<double>(delays.Worst) / 1e6;
            std::vector<qint64> sorted = delays.Delays;
            std::sort(sorted.begin(), sorted.end());
            if (!sorted.empty())
                state.counters["chart_p99_delay_ms"] = static_cast<double>(sorted[sorted.size() * 99 / 100]) / 1e6;
            state.counters["chart_paints"] = static_cast<double>(delays.Paints);
        }
        if (explorer) {
            const int64_t worst =
                std::max(explorer->RateGrid()->WorstRepaintDelayNs(), explorer->OrderGrid()->WorstRepaintDelayNs());
            state.counters["worst_delay_ms"] = static_cast<double>(worst) / 1e6;
            state.counters["rows_repainted"] =
                static_cast<double>(explorer->RateGrid()->RepaintedRows() + explorer->OrderGrid()->RepaintedRows());
        }
    }
    explorer.reset();
    dm.reset();
}

// One quote view alone, every product on screen, fed decoded ticks at the
// same rate: the quote grid or the quote tiles.
template <class TView> void RunQuoteView(benchmark::State& state, TView& view, QSize size)
{
    TProducts products;
    FillProducts(products);
    view.SetProducts(&products);
    view.resize(size);
    view.show();
    QApplication::processEvents();

    const int seconds = Seconds();
    const int total = seconds * kTicksPerSecond;
    const std::vector<unsigned char> encoded = MakeTicks(total);
    std::vector<TTickRecord> ticks(static_cast<std::size_t>(total));
    for (int i = 0; i < total; ++i)
        ticks[static_cast<std::size_t>(i)].Decode(encoded.data() + static_cast<std::size_t>(i) * TTickRecord::kSize,
                                                  TTickRecord::kSize);

    for (auto _ : state) {
        view.ResetRepaintStats();
        FeedTicks(state, total, [&](int i) { view.TickUpdate(ticks[static_cast<std::size_t>(i)]); });
        state.counters["worst_delay_ms"] = static_cast<double>(view.WorstRepaintDelayNs()) / 1e6;
        state.counters["p99_delay_ms"] = static_cast<double>(view.RepaintDelayPercentileNs(0.99)) / 1e6;
    }
}

void BM_Quotes_GridAlone(benchmark::State& state)
{
    App();
    TNxRateGrid grid(nullptr);
    grid.ApplyDefaultLook();
    // Tall enough for all 50 rows.
    RunQuoteView(state, grid, QSize(350, 1600));
    state.counters["rows_repainted"] = static_cast<double>(grid.RepaintedRows());
}

void BM_Quotes_TilePanel(benchmark::State& state)
{
    App();
    TNxRatePanel panel(nullptr);
    // Five columns of ten tiles: all 50 on screen.
    RunQuoteView(state, panel, QSize(1000, 1140));
    state.counters["tiles_repainted"] = static_cast<double>(panel.RepaintedTiles());
}

void BM_TickFeed_DataModuleOnly(benchmark::State& state)
{
    RunFeed(state, TFeedKind::DataModuleOnly);
}

void BM_TickFeed_MainWindow(benchmark::State& state)
{
    RunFeed(state, TFeedKind::MainWindow);
}

void BM_ChartFeed_NoChart(benchmark::State& state)
{
    RunFeed(state, TFeedKind::MainWindowNoChart);
}

void BM_ChartFeed_FiveCharts(benchmark::State& state)
{
    RunFeed(state, TFeedKind::MainWindowFiveCharts);
}

BENCHMARK(BM_TickFeed_DataModuleOnly)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TickFeed_MainWindow)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ChartFeed_NoChart)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ChartFeed_FiveCharts)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Quotes_GridAlone)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Quotes_TilePanel)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
