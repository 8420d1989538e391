/*
 * Assembles the practice server and runs it on one thread. Start picks and creates the data
 * folder, opens the store and loads the engine, registers every engine product with the price feed
 * from its saved bid, builds the history and first news, then opens the trading, tick and news
 * ports and starts two timers. The step timer moves the market every TickMs and passes the ticks
 * to the engine and tick clients. The one-second timer runs the engine's timer work, news, idle
 * cuts and a periodic price save. Stop undoes this once, saving prices before the store closes.
 */
#include "server/OrvoServer.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QHostAddress>

#include "core/SysDebugLog.h"
#include "core/TextUtils.h"
#include "core/ToolsUtils.h"
#include "server/DemoContent.h"
#include "server/DistributionFile.h"
#include "server/ServerClock.h"

namespace {

// Counted in Housekeeping calls, which the one-second timer drives, so prices are saved about once
// a minute.
constexpr int kSavePricesEvery = 60; // seconds

// The data folder holds the database: private to this user, unless it is a
// shared folder (sticky, like /tmp) or someone else's, which stay as they are.
void MakeFolderPrivate(const std::string& dir)
{
    struct stat st = {};
    // Only a folder owned by the effective user and without the sticky bit is narrowed to
    // owner-only; a failed stat leaves it as it is.
    if (::stat(dir.c_str(), &st) == 0 && st.st_uid == ::geteuid() && (st.st_mode & S_ISVTX) == 0)
        ::chmod(dir.c_str(), 0700);
}

} // namespace

// Members are built in declaration order, so m_store and m_trade exist before m_engine takes them,
// and m_feed and m_news exist before the servers that hold references to them.
TOrvoServer::TOrvoServer(const TServerOptions& options, QObject* parent)
    : QObject(parent),
      m_options(options),
      m_engine(m_store, m_trade),
      m_feed(options.Seed, options.TickMs, options.Volatility),
      m_tick(m_feed),
      m_newsServer(m_news)
{
    // The trade server is declared before the engine, so it can only be given the engine here.
    m_trade.SetEngine(&m_engine);
    m_stepTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_stepTimer, &QTimer::timeout, this, &TOrvoServer::Step);
    connect(&m_slowTimer, &QTimer::timeout, this, &TOrvoServer::Housekeeping);
}

TOrvoServer::~TOrvoServer()
{
    Stop();
}

bool TOrvoServer::Start(std::string& error)
{
    // Without a DataDir option, the database lives in server-data beside the application.
    m_dataDir = m_options.DataDir.empty() ? CombinePath({GetAppPath(), "server-data"}) : m_options.DataDir;
    if (!QDir().mkpath(QString::fromStdString(m_dataDir))) {
        error = "cannot create the data folder " + m_dataDir;
        return false;
    }
    MakeFolderPrivate(m_dataDir);
    // Load runs only if Open succeeded; either failure is reported with the store's last error.
    if (!m_store.Open(CombinePath({m_dataDir, "orvo-server.db"})) || !m_engine.Load()) {
        error = "cannot open the database in " + m_dataDir + ": " + m_store.LastError();
        return false;
    }

    // The market continues from the last prices the database kept.
    TProducts& products = m_engine.Products();
    std::vector<std::string> names;
    for (int i = 0; i < products.Count(); ++i) {
        const TProductItem* p = products.GetItem(i);
        // A product without a positive saved bid starts at 1.0, since the walk is multiplicative
        // and a zero Mid would stay zero.
        const double start = p->Bid > 0 ? p->Bid : 1.0;
        m_feed.AddProduct(p->Symbol, p->Digit, p->dUnit, p->Pips, start, DemoContent::DailySigma(p->Symbol, p->itype));
        // Names go to the news feed as UTF-8, in the same order as the feed's products.
        names.push_back(GbkToUtf8(p->sName));
    }
    // A second pass, because a cross's legs may be registered after it; an unknown leg symbol
    // gives -1, and SetLegs then leaves the product a plain walk.
    for (int i = 0; i < products.Count(); ++i) {
        const TProductItem* p = products.GetItem(i);
        if (p->itype == 3)
            m_feed.SetLegs(i, m_feed.IndexOf(p->CurrRefSymbol), m_feed.IndexOf(p->RefSymbol));
    }
    const int64_t now = NowUnixTime();
    // Stepping first puts each cross at the product of its legs before the history is built
    // backwards from every current bid; BuildHistory clears the bars this step appends.
    m_feed.Step(now);
    m_feed.BuildHistory(now);
    // Twice, so that the crosses see their legs' new prices.
    m_engine.ApplyTicks(m_feed.Ticks());
    m_engine.ApplyTicks(m_feed.Ticks());
    m_news.SetNames(std::move(names));
    m_news.Seed(m_feed, now);

    // An unparseable host string gives a null address and ends Start here.
    const QHostAddress address(QString::fromStdString(m_options.Host));
    if (address.isNull()) {
        error = "bad host address " + m_options.Host;
        return false;
    }
    if (!m_trade.Listen(address, static_cast<quint16>(m_options.TradePort))) {
        error = "cannot listen on the trading port " + std::to_string(m_options.TradePort);
        return false;
    }
    if (!m_tick.Listen(address, static_cast<quint16>(m_options.TickPort))) {
        error = "cannot listen on the tick port " + std::to_string(m_options.TickPort);
        return false;
    }
    if (!m_newsServer.Listen(address, static_cast<quint16>(m_options.NewsPort))) {
        error = "cannot listen on the news port " + std::to_string(m_options.NewsPort);
        return false;
    }
    if (!m_options.DistributionFile.empty()) {
        const std::string host =
            address == QHostAddress::AnyIPv4 || address == QHostAddress::Any ? "127.0.0.1" : m_options.Host;
        if (!WriteDistributionFile(m_options.DistributionFile, host, TradePort(), TickPort(), NewsPort())) {
            error = "cannot write " + m_options.DistributionFile;
            return false;
        }
    }
    // Timers start only after every port listens, so no step runs against a partly started server.
    m_stepTimer.start(m_options.TickMs);
    m_slowTimer.start(1000);
    m_started = true;
    WriteLogFmt("orvo-server listening trade=%d tick=%d news=%d data=%s", TradePort(), TickPort(), NewsPort(),
                m_dataDir.c_str());
    return true;
}

void TOrvoServer::Stop()
{
    // m_started makes a second Stop, such as the destructor's after an explicit one, do nothing.
    if (!m_started)
        return;
    m_started = false;
    m_stepTimer.stop();
    m_slowTimer.stop();
    m_trade.Stop();
    m_tick.Stop();
    m_newsServer.Stop();
    // Prices are saved while the store is still open, so the next Start continues from them.
    m_engine.SavePrices();
    m_store.Close();
}

void TOrvoServer::Step()
{
    const auto& ticks = m_feed.Step(NowUnixTime());
    m_engine.ApplyTicks(ticks);
    // m_step is 16 bits, so the broadcast counter wraps to 0 after 65535.
    m_tick.Broadcast(ticks, ++m_step);
}

void TOrvoServer::Housekeeping()
{
    const int64_t now = NowUnixTime();
    m_engine.OnTimer(NowDateTime());
    m_news.Observe(m_feed, now);
    const int64_t ms = MonotonicMs();
    m_trade.CloseIdle(ms, kIdleMs);
    // LoginTimeoutS is widened to 64 bits before it is scaled to milliseconds.
    m_trade.CloseAnonymous(ms, int64_t{m_options.LoginTimeoutS} * 1000);
    m_tick.CloseIdle(ms, kIdleMs);
    // News clients get 30 seconds from accept, far less than the kIdleMs of the trading and tick
    // ports.
    m_newsServer.CloseIdle(ms, 30000);
    if (++m_slowCount % kSavePricesEvery == 0)
        m_engine.SavePrices();
}
