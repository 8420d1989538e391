#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <QObject>

#include "records/HistoryRequest.h"
#include "records/TickRecord.h"

class TClientConfig;
class TIPClientBase;

// One bar of a chart. Bars built from ticks use the bid as their price.
struct TChartData
{
    double LastBid = 0; // of the last tick folded in; 0 for downloaded bars
    double LastAsk = 0;
    uint32_t BarTime = 0; // bar start, wall-clock seconds since 1970
    double Open = 0;
    double Low = 0;
    double High = 0;
    double Close = 0;
    double Extra = 0; // fifth value of a downloaded bar; not displayed
};

// The bars of one symbol and period: downloaded from the chart-history server,
// then extended by the live ticks of that symbol.
class TChartDataContainer : public QObject
{
    Q_OBJECT

public:
    using TLoadedEvent = std::function<void(TChartDataContainer* sender)>;
    using TBarChangedEvent =
        std::function<void(TChartDataContainer* sender, const TTickRecord& tick, const TChartData& bar, bool newBar)>;

    static constexpr int kConnectAttempts = 4;
    // The chart shows at most this many bars; a longer answer keeps the newest.
    static constexpr std::size_t kMaxBars = 1500;

    explicit TChartDataContainer(QObject* parent = nullptr);
    ~TChartDataContainer() override;

    // Filled by the owner before RequestHistory.
    THistoryRequest HistoryRequest;
    std::string TickSymbol;
    double DayStartTime = 0.25; // fraction of a day at which a trading day begins

    TLoadedEvent OnLoaded;
    TBarChangedEvent OnBarChanged;

    // Host, port and proxy of the chart-history server.
    void SetConnection(const TClientConfig& config);
    TIPClientBase& Connection() { return *m_client; }

    // Connects when needed (up to four attempts) and sends the request; false
    // when nothing could be sent. The answer arrives later.
    bool RequestHistory();
    // One whole answer body; false when it was ignored.
    bool HandleAnswer(const char* data, std::size_t len);
    void ApplyTick(const TTickRecord& tick);

    void Clear();
    int Count() const { return static_cast<int>(m_bars.size()); }
    // Null outside 0 .. Count() - 1.
    const TChartData* Item(int index) const;
    const TChartData* Last() const { return m_bars.empty() ? nullptr : &m_bars.back(); }
    const std::vector<TChartData>& Bars() const { return m_bars; }
    int Period() const { return HistoryRequest.Period; }

    // Bar rules on wall-clock seconds; dayStart is a fraction of a day.
    static bool SameBar(uint32_t barTime, uint32_t tickTime, int period, double dayStart);
    static uint32_t BarStart(uint32_t t, int period);

private:
    TIPClientBase* m_client;
    std::vector<TChartData> m_bars;
};
