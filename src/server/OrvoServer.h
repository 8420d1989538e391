#pragma once

#include <cstdint>
#include <string>

#include <QObject>
#include <QTimer>

#include "server/NewsFeed.h"
#include "server/NewsServer.h"
#include "server/PriceFeed.h"
#include "server/RecordStore.h"
#include "server/ServerOptions.h"
#include "server/TickServer.h"
#include "server/TradeServer.h"
#include "server/TradingEngine.h"

// The practice server: the database, the market, and the trading, tick and
// news ports, driven by two timers on one thread.
class TOrvoServer : public QObject
{
    Q_OBJECT

public:
    // Connections silent for this long are closed (clients send keep-alives every 5 s).
    static constexpr int64_t kIdleMs = 120000;

    explicit TOrvoServer(const TServerOptions& options, QObject* parent = nullptr);
    ~TOrvoServer() override;

    // Opens the database, builds the market and listens; false with a reason.
    bool Start(std::string& error);
    // Stops listening and keeps the prices for the next start.
    void Stop();

    int TradePort() const { return m_trade.Port(); }
    int TickPort() const { return m_tick.Port(); }
    int NewsPort() const { return m_newsServer.Port(); }
    std::string DataDir() const { return m_dataDir; }
    TTradingEngine& Engine() { return m_engine; }
    TPriceFeed& Feed() { return m_feed; }

private:
    void Step();
    void Housekeeping();

    TServerOptions m_options;
    std::string m_dataDir;
    TRecordStore m_store;
    TTradeServer m_trade;
    TTradingEngine m_engine;
    TPriceFeed m_feed;
    TTickServer m_tick;
    TNewsFeed m_news;
    TNewsServer m_newsServer;
    QTimer m_stepTimer;
    QTimer m_slowTimer;
    uint16_t m_step = 0;
    int m_slowCount = 0;
    bool m_started = false;
};
