// The tick path of the data module without windows, against a plain array that
// applies the same prices to the same positions; the same tick path with a
// thousand price alerts against none; and the session load against plain
// request round trips of the same sizes.
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>

#include "AllocationCounter.h"
#include <sqlite3.h>

#include "PracticeServer.h"
#include "core/DebugMode.h"
#include "core/MemoryStream.h"
#include "core/TextUtils.h"
#include "core/ToolsUtils.h"
#include "net/ClientTrading.h"
#include "net/Frame.h"
#include "net/FrameReassembler.h"
#include "net/IPClientTrading.h"
#include "net/TickContainer.h"
#include "records/CompParams.h"
#include "records/Companys.h"
#include "records/CustBillQuery.h"
#include "records/CustBillSumms.h"
#include "records/CustBills.h"
#include "records/Customers.h"
#include "records/Products.h"
#include "records/SoftDistribution.h"
#include "records/SysParams.h"
#include "records/TickRecord.h"
#include "session/AppDM.h"
#include "session/PriceAlerts.h"

namespace {

constexpr int kProducts = 100;
constexpr int kPositions = 1000;

std::string SymbolOf(int i)
{
    std::string s = "S";
    s += std::to_string(1000 + i);
    return s;
}

TTickRecord MakeTick(int product, int step)
{
    TTickRecord t;
    t.SetSymbol(SymbolOf(product));
    t.Bid = 1.2 + 0.0001 * (step % 50);
    t.Ask = t.Bid + 0.0003;
    return t;
}

// The data module's lists filled as after a login, receivers registered.
struct TTickFixture
{
    std::unique_ptr<TAppDM> Dm = std::make_unique<TAppDM>();

    TTickFixture()
    {
        TAppDM& dm = *Dm;
        dm.Customer().CustId = "demo";
        dm.Customer().Balance = 100000;
        for (int i = 0; i < kProducts; ++i) {
            TProductItem* p = dm.Products().Add();
            p->Symbol = SymbolOf(i);
            p->itype = 1;
            p->Digit = 4;
            p->dUnit = 0.0001;
            p->DAmount = 100000;
        }
        for (int i = 0; i < kPositions; ++i) {
            TCustBillItem* b = dm.OpenBills().Add();
            b->BillId = std::to_string(i);
            b->CustId = "demo";
            b->Symbol = SymbolOf(i % kProducts);
            b->itype = i % 2;
            b->State = 1;
            b->OpenPrice = 1.2;
            b->Amount = 100000;
            b->Qty = 1;
            b->dUnit = 0.0001;
            b->usedMrg = 1200;
        }
        dm.BillSumms().Rebuild();
    }
    void Tick(const TTickRecord& t)
    {
        TAppDM& dm = *Dm;
        dm.Products().TickUpdate(t);
        dm.OpenBills().TickUpdate(t);
        dm.PendingBills().TickUpdate(t);
        dm.BillSumms().TickUpdate(t);
        dm.Customer().RecalcIfLinked();
    }
};

void BM_TickPathDataModule(benchmark::State& state)
{
    TTickFixture f;
    int step = 0;
    for (auto _ : state) {
        f.Tick(MakeTick(step % kProducts, step));
        ++step;
    }
    benchmark::DoNotOptimize(f.Dm->Customer().Equity);
    state.SetItemsProcessed(state.iterations());
}

// The baseline: the same positions as structs in one array, the same prices
// applied, the same totals summed.
struct TPlainPosition
{
    int Product;
    int Side;
    double OpenPrice, Amount, DUnit, Mtm, Pips, ClosePrice, UsedMrg;
};

void BM_TickPathPlainArray(benchmark::State& state)
{
    std::vector<TPlainPosition> positions(kPositions);
    for (int i = 0; i < kPositions; ++i)
        positions[static_cast<std::size_t>(i)] = {i % kProducts, i % 2, 1.2, 100000, 0.0001, 0, 0, 0, 1200};
    std::vector<double> bid(kProducts), ask(kProducts);
    double equity = 0;
    int step = 0;
    for (auto _ : state) {
        const TTickRecord t = MakeTick(step % kProducts, step);
        const int product = step % kProducts;
        bid[static_cast<std::size_t>(product)] = RoundTo(t.Bid, 4);
        ask[static_cast<std::size_t>(product)] = RoundTo(t.Ask, 4);
        double mtm = 0, used = 0;
        for (TPlainPosition& p : positions) {
            if (p.Product == product) {
                const bool buy = p.Side == 1;
                p.ClosePrice = buy ? bid[static_cast<std::size_t>(product)] : ask[static_cast<std::size_t>(product)];
                const double d = buy ? p.ClosePrice - p.OpenPrice : p.OpenPrice - p.ClosePrice;
                p.Pips = std::nearbyint(d / p.DUnit);
                p.Mtm = p.Amount * d;
            }
            mtm += p.Mtm;
            used += p.UsedMrg;
        }
        equity = 100000 + mtm - used * 0;
        ++step;
    }
    benchmark::DoNotOptimize(equity);
    state.SetItemsProcessed(state.iterations());
}

// Each receiver alone, to show where a tick's time goes.
void BM_TickPathPart(benchmark::State& state)
{
    TTickFixture f;
    TAppDM& dm = *f.Dm;
    int step = 0;
    for (auto _ : state) {
        const TTickRecord t = MakeTick(step % kProducts, step);
        switch (state.range(0)) {
        case 0:
            dm.Products().TickUpdate(t);
            break;
        case 1:
            dm.OpenBills().TickUpdate(t);
            break;
        case 2:
            dm.BillSumms().TickUpdate(t);
            break;
        default:
            dm.Customer().Recalc(false);
            break;
        }
        ++step;
    }
    state.SetLabel(state.range(0) == 0   ? "products"
                   : state.range(0) == 1 ? "positions"
                   : state.range(0) == 2 ? "summary"
                                         : "account");
}

// ---- Price alerts on the tick path ----

constexpr int kAlerts = 1000;
constexpr int kAlertSymbols = 50;
constexpr int kTicksPerSecond = 1000;

// A thousand armed alerts, twenty on each of fifty products, on both sides
// and both prices, above and below where the ticks move: each tick of those
// products checks twenty alerts and none fires, so all stay armed.
void AddAlerts(TPriceAlerts& alerts)
{
    for (int i = 0; i < kAlerts; ++i) {
        TPriceAlert a;
        a.Symbol = SymbolOf(i % kAlertSymbols);
        a.Side = (i / kAlertSymbols) % 2 ? TAlertSide::Ask : TAlertSide::Bid;
        const double step = 0.001 * (i / (2 * kAlertSymbols));
        a.Level = (i / kAlertSymbols) % 4 < 2 ? 1.3 + step : 1.1 - step;
        alerts.Add(a);
    }
}

// This thread's CPU time: a shared machine's preemptions stay out of the comparison.
double ThreadCpuNs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e9 + static_cast<double>(t.tv_nsec);
}

// One second of the feed at a thousand ticks per second over the alerts'
// fifty products, through the data module without alerts and then with them,
// alternately in every iteration, so both see the same machine at the same time.
void BM_TickPathAlerts(benchmark::State& state)
{
    TTickFixture plain;
    TTickFixture watched;
    TPriceAlerts alerts;
    AddAlerts(alerts);
    std::vector<TTickRecord> ticks;
    for (int i = 0; i < kTicksPerSecond; ++i)
        ticks.push_back(MakeTick(i % kAlertSymbols, i));
    double plainNs = 0, alertNs = 0;
    long plainAllocs = 0, alertAllocs = 0, checkAllocs = 0;
    for (auto _ : state) {
        long before = AllocationCount();
        auto t0 = ThreadCpuNs();
        for (const TTickRecord& t : ticks)
            plain.Tick(t);
        auto t1 = ThreadCpuNs();
        plainAllocs += AllocationCount() - before;
        before = AllocationCount();
        for (const TTickRecord& t : ticks) {
            watched.Tick(t);
            const long inAlerts = AllocationCount();
            alerts.TickUpdate(t);
            checkAllocs += AllocationCount() - inAlerts;
        }
        alertAllocs += AllocationCount() - before;
        auto t2 = ThreadCpuNs();
        plainNs += t1 - t0;
        alertNs += t2 - t1;
    }
    int armed = 0;
    for (int i = 0; i < alerts.Count(); ++i)
        armed += alerts.At(i).Armed ? 1 : 0;
    if (armed != kAlerts)
        state.SkipWithError("an alert fired: the comparison would not be of armed alerts");
    const double total = static_cast<double>(state.iterations()) * kTicksPerSecond;
    state.counters["plain_ns_per_tick"] = plainNs / total;
    state.counters["alerts_ns_per_tick"] = alertNs / total;
    state.counters["ratio"] = alertNs / plainNs;
    // The share of one core a second of the feed takes, with the alerts.
    state.counters["alerts_cpu_pct_at_1000_per_s"] = 100.0 * alertNs / total * kTicksPerSecond / 1e9;
    state.counters["plain_allocs_per_tick"] = static_cast<double>(plainAllocs) / total;
    state.counters["alerts_allocs_per_tick"] = static_cast<double>(alertAllocs) / total;
    // The alert check alone.
    state.counters["check_allocs_per_tick"] = static_cast<double>(checkAllocs) / total;
}

BENCHMARK(BM_TickPathDataModule);
BENCHMARK(BM_TickPathAlerts)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TickPathPart)->DenseRange(0, 3);
BENCHMARK(BM_TickPathPlainArray);

// ---- Login and session load against the practice server ----

constexpr int kOpenOrders = 500;
constexpr int kPendingOrders = 500;
constexpr const char* kLogin = "demo01";
constexpr const char* kPassword = "123456";

bool WaitFor(const std::function<bool()>& cond, int ms)
{
    QElapsedTimer t;
    t.start();
    while (!cond()) {
        if (t.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::usleep(200);
    }
    return true;
}

std::string Bytes(const TCollectionItemEx& item)
{
    TMemoryStream s;
    item.WriteToStream(s);
    return s.Bytes();
}

std::string Bytes(TCollectionEx& list)
{
    std::string out;
    for (int i = 0; i < list.Count(); ++i)
        out += Bytes(*list.ItemEx(i));
    return out;
}

// One request of the login and session load: what the client sends and what comes back.
struct TRoundTrip
{
    std::string Request;
    std::string Answer;
};

// orvo-server as a child process on free ports with its own data folder, the
// practice account holding the open positions and pending orders.
class TSeededServer
{
public:
    bool Ready() const { return m_ready; }
    const std::string& Error() const { return m_error; }
    int TradePort() const { return m_server.TradePort(); }

    bool Seed()
    {
        // A fresh store holds the demo accounts; a balance large enough for a
        // thousand one-lot orders is set in it before the server serves them.
        if (!Start() || !(Stop(), RaiseBalance()) || !Start())
            return false;
        return m_ready = PlaceOrders();
    }
    void Stop() { m_server.Stop(); }
    // A data module with the distribution pointing at this server.
    std::unique_ptr<TAppDM> NewSession() const
    {
        auto dm = std::make_unique<TAppDM>();
        TSoftDistribution& d = dm->Distribution();
        d.TradeHost = d.TradeHostB = "127.0.0.1"; // one host: no line probing
        d.TradePort = m_server.TradePort();
        d.TickPort = m_server.TickPort();
        return dm;
    }

private:
    bool Start()
    {
        // Prices step once a minute: no pending order fills and pushes hardly interrupt the load.
        if (!m_server.Start({"--tick-ms", "60000"})) {
            m_error = "orvo-server did not start: " + m_server.Output();
            return false;
        }
        return true;
    }
    bool RaiseBalance()
    {
        std::string db = m_server.DataDir() + "/orvo-server.db";
        sqlite3* h = nullptr;
        if (sqlite3_open(db.c_str(), &h) != SQLITE_OK) {
            sqlite3_close(h);
            m_error = "cannot open " + db;
            return false;
        }
        const int rc = sqlite3_exec(h,
                                    "UPDATE \"Customers\" SET \"Balance\" = 100000000 "
                                    "WHERE CAST(\"CustId\" AS TEXT) = 'demo01'",
                                    nullptr, nullptr, nullptr);
        const int changed = sqlite3_changes(h);
        sqlite3_close(h);
        if (rc != SQLITE_OK || changed != 1) {
            m_error = "the store has no practice account to fund";
            return false;
        }
        return true;
    }
    bool PlaceOrders()
    {
        std::unique_ptr<TAppDM> dm = NewSession();
        std::string error;
        int serverIndex = 0, line = 0;
        if (!dm->Login(kLogin, kPassword, error, serverIndex, line, 0) || !dm->LoadSession(error)) {
            m_error = "seeding login failed: " + GbkToUtf8(error);
            return false;
        }
        std::vector<const TProductItem*> products;
        for (const char* symbol : {"EURUSD", "GBPUSD", "AUDUSD", "USDJPY", "USDCHF"})
            if (const TProductItem* p = dm->Products().ProductBySymbol(symbol); p && p->Bid > 0)
                products.push_back(p);
        if (products.empty()) {
            m_error = "the server offers none of the seeding products";
            return false;
        }
        // Market orders of both sides, then buy limits at half the price, far from any fill.
        for (int i = 0; i < kOpenOrders + kPendingOrders; ++i) {
            const TProductItem& p = *products[static_cast<std::size_t>(i) % products.size()];
            const bool pending = i >= kOpenOrders;
            TCustBillItem order;
            order.CustId = kLogin;
            order.Symbol = p.Symbol;
            order.itype = pending ? 1 : i % 2;
            order.stype = pending ? "EL" : "MO";
            order.State = pending ? 2 : 1;
            dm->Customer().NewOrderFigures(order, p, 1);
            order.OpenPrice = pending ? RoundTo(p.Ask * 0.5, p.Digit) : (order.itype == 1 ? p.Ask : p.Bid);
            order.Price = order.OpenPrice;
            if (!dm->Trading().SubmitOrder(order, error)) {
                m_error = "order not sent: " + GbkToUtf8(error);
                return false;
            }
            // Let the pushes in now and then, so neither side's buffers grow without bound.
            if (i % 50 == 49)
                WaitFor([&] { return dm->OpenBills().Count() + dm->PendingBills().Count() > i - 50; }, 20000);
        }
        if (!WaitFor(
                [&] { return dm->OpenBills().Count() == kOpenOrders && dm->PendingBills().Count() == kPendingOrders; },
                120000)) {
            m_error = "the server holds " + std::to_string(dm->OpenBills().Count()) + " positions and " +
                      std::to_string(dm->PendingBills().Count()) + " pending orders";
            return false;
        }
        return true;
    }

    TPracticeServer m_server;
    bool m_ready = false;
    std::string m_error;
};

std::unique_ptr<TSeededServer> g_server;
// The nine round trips of the last measured login and load, for the baseline.
std::vector<TRoundTrip> g_trips;

TSeededServer* SeededServer(benchmark::State& state)
{
    if (!g_server) {
        g_server = std::make_unique<TSeededServer>();
        g_server->Seed();
    }
    if (!g_server->Ready()) {
        state.SkipWithError(g_server->Error().c_str());
        return nullptr;
    }
    return g_server.get();
}

// The requests the nine round trips of a login and load carry, and the answers,
// rebuilt from what the session holds afterwards (the same records, so the same
// sizes and about the same compressed sizes).
std::vector<TRoundTrip> RoundTripsOf(TAppDM& dm)
{
    TCustomerItem login;
    login.CustId = kLogin;
    login.password = PasswordDigest(kPassword);
    TCustBill_Query query;
    query.CustId = kLogin;
    query.CustiType = -1;
    query.subCust = 1;
    query.BillState = 1;
    const std::string openQuery = Bytes(query);
    query.BillState = 2;
    const std::string pendingQuery = Bytes(query);
    const std::string compId = dm.Customer().CompId;
    return {
        {Bytes(login), Bytes(dm.Customer())},
        {{}, Bytes(dm.SysParams())},
        {"root", Bytes(dm.RootCompany())},
        {kLogin, Bytes(dm.Customer())},
        {compId, Bytes(dm.Company())},
        {{}, Bytes(dm.Products())},
        {compId, Bytes(dm.CompParams())},
        {openQuery, Bytes(dm.OpenBills())},
        {pendingQuery, Bytes(dm.PendingBills())},
    };
}

void BM_SessionLoad(benchmark::State& state)
{
    TSeededServer* server = SeededServer(state);
    if (server == nullptr)
        return;
    for (auto _ : state) {
        std::unique_ptr<TAppDM> dm = server->NewSession();
        std::string error;
        int serverIndex = 0, line = 0;
        QElapsedTimer t;
        t.start();
        const bool ok = dm->Login(kLogin, kPassword, error, serverIndex, line, 0) && dm->LoadSession(error);
        const double seconds = static_cast<double>(t.nsecsElapsed()) / 1e9;
        if (!ok) {
            state.SkipWithError(("login or load failed: " + GbkToUtf8(error)).c_str());
            return;
        }
        if (dm->OpenBills().Count() != kOpenOrders || dm->PendingBills().Count() != kPendingOrders) {
            state.SkipWithError("the session did not load every order");
            return;
        }
        state.SetIterationTime(seconds);
        g_trips = RoundTripsOf(*dm);
    }
    std::size_t bytes = 0;
    for (const TRoundTrip& r : g_trips)
        bytes += r.Request.size() + r.Answer.size();
    state.counters["payload_kB"] = static_cast<double>(bytes) / 1024.0;
}

// The baseline: a plain server in this process that answers each request with
// the recorded answer of the same step, reached through the same channel with
// the same compression; connect and nine SendData round trips, nothing read
// into records.
class TPlainServer : public QObject
{
public:
    explicit TPlainServer(const std::vector<TRoundTrip>& trips)
        : m_trips(trips)
    {
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* s = m_server.nextPendingConnection()) {
                m_sockets.push_back(s);
                connect(s, &QTcpSocket::readyRead, this, [this, s] { Serve(s); });
            }
        });
        m_server.listen(QHostAddress::LocalHost, 0);
    }
    int Port() const { return m_server.serverPort(); }

private:
    void Serve(QTcpSocket* s)
    {
        const QByteArray bytes = s->readAll();
        m_incoming.Append(bytes.constData(), static_cast<std::size_t>(bytes.size()));
        std::string_view frame;
        while (m_incoming.Next(frame)) {
            std::string body;
            if (IsKeepAliveBody(frame.data(), frame.size()) || !DecompressBuffer(frame.data(), frame.size(), body) ||
                body.size() < TIPClientTrading::kHeaderSize)
                continue;
            int16_t step = 0;
            std::memcpy(&step, body.data() + 4, 2);
            if (step < 1 || step > static_cast<int16_t>(m_trips.size()))
                continue;
            // The answer echoes the request id and carries the step's recorded payload.
            std::string answer = body.substr(0, TIPClientTrading::kHeaderSize);
            answer += m_trips[static_cast<std::size_t>(step - 1)].Answer;
            std::string out;
            BuildFrame(answer.data(), answer.size(), true, out);
            s->write(out.data(), static_cast<qint64>(out.size()));
        }
    }

    const std::vector<TRoundTrip>& m_trips;
    QTcpServer m_server;
    std::vector<QTcpSocket*> m_sockets;
    TFrameReassembler m_incoming;
};

void BM_SessionLoadPlainRoundTrips(benchmark::State& state)
{
    if (g_trips.empty()) {
        state.SkipWithError("runs after BM_SessionLoad, whose payloads it sends");
        return;
    }
    TPlainServer server(g_trips);
    for (auto _ : state) {
        TIPClientTrading channel;
        channel.Compress = true;
        channel.Timeout = TAppDM::kTradingTimeout;
        channel.RemoteHost = "127.0.0.1";
        channel.RemotePort = server.Port();
        QElapsedTimer t;
        t.start();
        channel.SetActive(true);
        bool ok = channel.Connected();
        for (std::size_t i = 0; ok && i < g_trips.size(); ++i) {
            const std::string& request = g_trips[i].Request;
            int16_t code = 0;
            const char* answer = nullptr;
            int len = 0;
            ok = channel.SendData(static_cast<int16_t>(i + 1), request.data(), static_cast<int>(request.size()), code,
                                  answer, len) &&
                 len == static_cast<int>(g_trips[i].Answer.size());
        }
        const double seconds = static_cast<double>(t.nsecsElapsed()) / 1e9;
        if (!ok) {
            state.SkipWithError("a plain round trip failed");
            return;
        }
        state.SetIterationTime(seconds);
        channel.SetActive(false);
    }
}

BENCHMARK(BM_SessionLoad)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_SessionLoadPlainRoundTrips)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_server.reset(); // the server process ends before the application object
    return 0;
}
