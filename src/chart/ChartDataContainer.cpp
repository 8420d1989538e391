/*
 * Keeps the bar list of one symbol and period. RequestHistory sends HistoryRequest to the
 * chart-history server, and the client's data callback hands each answer to HandleAnswer.
 * HandleAnswer filters, sorts and trims the bars, then fires OnLoaded. ApplyTick then folds live
 * ticks into the last bar or opens a new one, firing OnBarChanged, and ignores ticks while the
 * list is empty. All time arithmetic uses the civil-date helpers on wall-clock seconds, so SameBar
 * and BarStart do not depend on the local time zone.
 */
#include "chart/ChartDataContainer.h"

#include <algorithm>
#include <cmath>

#include "core/ClientConfig.h"
#include "core/TextUtils.h"
#include "core/ToolsUtils.h"
#include "net/IPClientBase.h"

namespace {

constexpr int64_t kDay = 86400;
// 2012-03-04, a Sunday: weeks are counted from it.
constexpr int64_t kWeekOrigin = 15403;

struct TCivil
{
    int64_t Days; // since 1970-01-01
    int Year;
    unsigned Month;
    unsigned Day;
    int Hour;
    int Minute;
};

// Rounds toward negative infinity, unlike C++ truncation: FloorDiv(-1, 86400) gives q 0 with a
// nonzero remainder and mixed signs, so the result is -1, putting one second before 1970 on the
// previous day.
int64_t FloorDiv(int64_t a, int64_t b)
{
    const int64_t q = a / b;
    return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

// Days since 1970-01-01 → proleptic Gregorian date, without the C library's time zones.
TCivil Civil(int64_t t)
{
    TCivil c{};
    // Because Days is floored, secs is never negative. Example: t = 90061 gives Days 1 and secs
    // 3661, so Hour 1 and Minute 1.
    c.Days = FloorDiv(t, kDay);
    const int64_t secs = t - c.Days * kDay;
    c.Hour = static_cast<int>(secs / 3600);
    c.Minute = static_cast<int>(secs / 60 % 60);
    const int64_t z = c.Days + 719468;
    const int64_t era = FloorDiv(z, 146097);
    const auto doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    c.Day = doy - (153 * mp + 2) / 5 + 1;
    // mp 0 to 9 are March to December, and 10 and 11 are January and February, which belong to the
    // next calendar year; hence the +1 below.
    c.Month = mp < 10 ? mp + 3 : mp - 9;
    c.Year = static_cast<int>(static_cast<int64_t>(yoe) + era * 400 + (c.Month <= 2 ? 1 : 0));
    return c;
}

int64_t DaysFromCivil(int y, unsigned m, unsigned d)
{
    y -= m <= 2 ? 1 : 0;
    const int64_t era = FloorDiv(y, 400);
    const auto yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

} // namespace

TChartDataContainer::TChartDataContainer(QObject* parent)
    : QObject(parent),
      m_client(new TIPClientBase(this))
{
    m_client->Compress = true;
    m_client->AutoReconnect = true;
    // Every received block is taken as one whole answer; the other callback arguments are not
    // used.
    m_client->OnRecvData = [this](TIPClientBase*, const std::string&, int, const char* data, int len) {
        HandleAnswer(data, static_cast<std::size_t>(len));
    };
    // The headroom above kMaxBars leaves room for bars appended by ApplyTick, which does not trim
    // the list, before the vector reallocates.
    m_bars.reserve(kMaxBars + 64);
}

TChartDataContainer::~TChartDataContainer()
{
    delete m_client;
    m_client = nullptr;
}

void TChartDataContainer::SetConnection(const TClientConfig& config)
{
    m_client->RemoteHost = config.TickCenter_Host;
    m_client->RemotePort = config.TickCenter_Port;
    m_client->FirewallType = config.ProxyIs;
    m_client->FirewallHost = config.ProxyHost;
    m_client->FirewallPort = config.ProxyPort;
    m_client->FirewallUser = config.ProxyUser;
    m_client->FirewallPassword = config.ProxyPassword;
}

bool TChartDataContainer::RequestHistory()
{
    for (int attempt = 0; attempt < kConnectAttempts && !m_client->Connected(); ++attempt)
        m_client->SetActive(true);
    if (!m_client->Connected())
        return false;
    const std::string message = HistoryRequest.BuildMessage();
    return m_client->SendRaw(message.data(), static_cast<int>(message.size()));
}

bool TChartDataContainer::HandleAnswer(const char* data, std::size_t len)
{
    const auto* b = reinterpret_cast<const unsigned char*>(data);
    if (len < THistoryRequest::kSize)
        return false;
    // An answer whose header names another symbol or period belongs to an earlier request and
    // leaves the current bars untouched.
    if (!SameText(THistoryRequest::HeaderSymbol(b), HistoryRequest.DSymbol) ||
        THistoryRequest::HeaderPeriod(b) != HistoryRequest.Period)
        return false;
    m_bars.clear();
    // Bars older than five years are dropped, counted on the same wall clock as bar times.
    const TCivil now = Civil(NowUnixTime());
    // Five years back on the same date and time of day. The day is capped at 28 so that the date
    // exists in every month; a 31st becomes the 28th.
    const int64_t oldest =
        DaysFromCivil(now.Year - 5, now.Month, std::min(now.Day, 28u)) * kDay + (NowUnixTime() - now.Days * kDay);
    THistoryBar wire;
    // off never passes len: it starts at the header size, which len covers, and grows only after a
    // full bar remained. So len - off cannot wrap, and a trailing partial bar is ignored.
    for (std::size_t off = THistoryRequest::kSize; len - off >= THistoryBar::kSize; off += THistoryBar::kSize) {
        wire.Decode(b + off);
        if (static_cast<int64_t>(wire.BarTime) < oldest || wire.Open == 0 || wire.Close == 0 || wire.Low == 0 ||
            wire.High == 0)
            continue;
        TChartData bar;
        bar.BarTime = wire.BarTime;
        bar.Open = wire.Open;
        bar.Low = wire.Low;
        bar.High = wire.High;
        bar.Close = wire.Close;
        bar.Extra = wire.Extra;
        m_bars.push_back(bar);
    }
    // stable_sort keeps bars with equal times in the order they arrived.
    std::stable_sort(m_bars.begin(), m_bars.end(),
                     [](const TChartData& a, const TChartData& b) { return a.BarTime < b.BarTime; });
    if (m_bars.size() > kMaxBars)
        m_bars.erase(m_bars.begin(), m_bars.end() - static_cast<std::ptrdiff_t>(kMaxBars));
    if (OnLoaded)
        OnLoaded(this);
    return true;
}

void TChartDataContainer::ApplyTick(const TTickRecord& tick)
{
    if (m_bars.empty() || !SameText(tick.SymbolView(), TickSymbol))
        return;
    TChartData& last = m_bars.back();
    const auto time = static_cast<uint32_t>(tick.Time);
    // A tick older than the last bar's start would put the list out of order.
    if (time < last.BarTime)
        return;
    if (SameBar(last.BarTime, time, HistoryRequest.Period, DayStartTime)) {
        last.LastBid = tick.Bid;
        last.LastAsk = tick.Ask;
        if (tick.Bid > last.High)
            last.High = tick.Bid;
        // A Low of 0 counts as unset, so the first tick always sets it.
        if (last.Low == 0 || tick.Bid < last.Low)
            last.Low = tick.Bid;
        last.Close = tick.Bid;
        if (OnBarChanged)
            OnBarChanged(this, tick, last, false);
        return;
    }
    // A tick past the current bar opens a bar at the start of its period with all four prices at
    // the bid. Empty periods between the two bars leave no bars.
    TChartData bar;
    bar.LastBid = tick.Bid;
    bar.LastAsk = tick.Ask;
    bar.Open = bar.High = bar.Low = bar.Close = tick.Bid;
    bar.BarTime = BarStart(time, HistoryRequest.Period);
    m_bars.push_back(bar);
    if (OnBarChanged)
        OnBarChanged(this, tick, m_bars.back(), true);
}

void TChartDataContainer::Clear()
{
    m_bars.clear();
}

const TChartData* TChartDataContainer::Item(int index) const
{
    return index >= 0 && index < Count() ? &m_bars[static_cast<std::size_t>(index)] : nullptr;
}

bool TChartDataContainer::SameBar(uint32_t barTime, uint32_t tickTime, int period, double dayStart)
{
    const TCivil a = Civil(barTime);
    const TCivil b = Civil(tickTime);
    switch (period) {
    case 1:
    case 5:
    case 15:
    case 30:
        // Example with period 15: minutes 14 and 16 give 0 and 1, so they fall in different bars.
        return a.Days == b.Days && a.Hour == b.Hour && a.Minute / period == b.Minute / period;
    case 60:
    case 240:
        // Hours are compared in minutes: for period 240, hours 0 to 3 give 0 and hours 4 to 7 give
        // 1.
        return a.Days == b.Days && a.Hour * 60 / period == b.Hour * 60 / period;
    case 1440: {
        // A daily bar runs from its own start to dayStart past the next midnight. With dayStart
        // 0.25 it ends at 06:00 the next day, so earlier ticks still join it.
        const int64_t end = (a.Days + 1) * kDay + static_cast<int64_t>(std::llround(dayStart * kDay));
        return barTime <= tickTime && static_cast<int64_t>(tickTime) < end;
    }
    case 10080:
        return FloorDiv(a.Days - kWeekOrigin, 7) == FloorDiv(b.Days - kWeekOrigin, 7);
    case 43200:
        return a.Year == b.Year && a.Month == b.Month;
    default:
        return false;
    }
}

uint32_t TChartDataContainer::BarStart(uint32_t t, int period)
{
    const TCivil c = Civil(t);
    const int64_t midnight = c.Days * kDay;
    int64_t start = t;
    switch (period) {
    case 1:
    case 5:
    case 15:
    case 30:
        start = midnight + c.Hour * 3600 + c.Minute / period * period * 60;
        break;
    case 60:
    case 240:
        // Example: hour 5 with period 240 gives 300 / 240 = 1, then times 240 = 240 minutes, so
        // the bar starts at 04:00.
        start = midnight + (c.Hour * 60 / period * period) / 60 * 3600;
        break;
    case 1440:
        start = midnight;
        break;
    case 10080:
        start = (kWeekOrigin + 7 * FloorDiv(c.Days - kWeekOrigin, 7)) * kDay;
        break;
    case 43200:
        start = DaysFromCivil(c.Year, c.Month, 1) * kDay;
        break;
    default:
        break;
    }
    return static_cast<uint32_t>(start);
}
