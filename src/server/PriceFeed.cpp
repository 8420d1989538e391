/*
 * Runs the simulated market. AddProduct fills two parallel vectors, walks and tick records, with
 * the same index, and SetLegs turns a product into a cross. BuildHistory, called once the products
 * exist, fills four bar levels per product backwards from the current bid. Step then moves each
 * plain walk by a lognormal step and derives each cross from its legs' new Mid, and Publish
 * rounds, floors, updates the day's range and extends all four levels. History answers a client
 * period from the level LevelOf picks, regrouping its bars with BarStart.
 */
#include "server/PriceFeed.h"

#include <algorithm>
#include <cmath>

#include "core/TextUtils.h"
#include "core/ToolsUtils.h"

namespace {

constexpr int64_t kDay = 86400;
// Bar length of each resolution and how far back it reaches, in days.
constexpr std::array<int64_t, TPriceFeed::kLevels> kLevelSeconds{60, 300, 3600, kDay};
constexpr std::array<int64_t, TPriceFeed::kLevels> kLevelDays{2, 32, 250, 1820};
// Live bars beyond these counts are trimmed (oldest first).
constexpr std::array<std::size_t, TPriceFeed::kLevels> kLevelKeep{4 * 1440, 40 * 288, 260 * 24, 1900};
// Days from 1970-01-01 to Sunday 2012-03-04, where the weekly bars are counted from.
constexpr int64_t kWeekOrigin = 15403;

// Rounds toward negative infinity, so times before 1970 still fall on bar boundaries: FloorDiv(-1,
// 60) is -1, giving start -60 where plain division gives 0.
int64_t FloorDiv(int64_t a, int64_t b)
{
    int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0)))
        --q;
    return q;
}

// Picks the coarsest stored level whose bar length divides the period: 1 gives minutes, 5 to 30
// five minutes, 60 and 240 hours, 1440 and up days.
int LevelOf(int periodMinutes)
{
    if (periodMinutes < 5)
        return 0;
    if (periodMinutes < 60)
        return 1;
    if (periodMinutes < 1440)
        return 2;
    return 3;
}

} // namespace

// A 1000 ms tick gives sqrt(1/86400), about 0.0034 per unit of volatility; tickMs below 1 counts
// as 1.
TPriceFeed::TPriceFeed(uint64_t seed, int tickMs, double volatility)
    : m_rng(seed),
      m_stepScale(std::sqrt(std::max(tickMs, 1) / 86400000.0) * volatility)
{
}

void TPriceFeed::AddProduct(const std::string& symbol, int digit, double dUnit, int pips, double startBid,
                            double dailySigma)
{
    TProductWalk p;
    p.Symbol = symbol;
    p.Digit = digit;
    p.dUnit = dUnit;
    p.Pips = pips;
    p.DailySigma = dailySigma;
    p.Mid = startBid;
    // Ask sits Pips units above the rounded bid: bid 1.2345, Pips 2 and dUnit 0.0001 give 1.2347,
    // while Mid keeps the unrounded start.
    p.Bid = RoundTo(startBid, digit);
    p.Ask = RoundTo(p.Bid + pips * dUnit, digit);
    p.High = p.Bid;
    p.Low = p.Bid;
    m_products.push_back(std::move(p));
    // The matching tick starts with the opening bid as high and low, so Ticks() is usable before
    // any step.
    TTickRecord t;
    t.SetSymbol(symbol);
    t.Bid = m_products.back().Bid;
    t.Ask = m_products.back().Ask;
    t.High = t.Low = t.Bid;
    m_ticks.push_back(t);
}

int TPriceFeed::IndexOf(std::string_view symbol) const
{
    for (std::size_t i = 0; i < m_products.size(); ++i)
        if (SameText(m_products[i].Symbol, symbol))
            return static_cast<int>(i);
    return -1;
}

bool TPriceFeed::IsPeriod(int periodMinutes)
{
    switch (periodMinutes) {
    case 1:
    case 5:
    case 15:
    case 30:
    case 60:
    case 240:
    case 1440:
    case 10080:
    case 43200:
        return true;
    default:
        return false;
    }
}

int64_t TPriceFeed::BarStart(int64_t t, int periodMinutes)
{
    if (periodMinutes <= 0)
        return t;
    // t = 3700 with period 60 gives 3600; t = 90000 with 1440 gives 86400.
    if (periodMinutes <= 1440) {
        // Minute and hour periods divide the day, so plain arithmetic matches the calendar rules.
        const int64_t len = int64_t{periodMinutes} * 60;
        return FloorDiv(t, len) * len;
    }
    const int64_t day = FloorDiv(t, kDay);
    if (periodMinutes == 10080)
        return (kWeekOrigin + FloorDiv(day - kWeekOrigin, 7) * 7) * kDay;
    if (periodMinutes == 43200) {
        int y, m, d, h, n, s, z;
        // The month's start is found by decoding t's day and encoding the same year and month with
        // day 1.
        DecodeDateTime(UnixToDateTime(day * kDay), y, m, d, h, n, s, z);
        return DateTimeToUnix(EncodeDateTime(y, m, 1));
    }
    // Any other period above a day returns t unchanged.
    return t;
}

void TPriceFeed::BuildHistory(int64_t now)
{
    // Every level reaches back from today's midnight, not from now: level 0 two days, the daily
    // level 1820.
    const int64_t midnight = FloorDiv(now, kDay) * kDay;
    for (TProductWalk& p : m_products) {
        for (auto& bars : p.Bars)
            bars.clear();
        // The finest level first; each coarser level aggregates it and reaches further back.
        for (int level = 0; level < kLevels; ++level)
            BuildLevel(p, level, midnight - kLevelDays[static_cast<std::size_t>(level)] * kDay, now);
        // The daily level's last bar aggregates today, so the day's range starts from it and is
        // widened by the current bid; Day is set so the next Publish does not reset it.
        const TPriceBar& today = p.Bars[kLevels - 1].back();
        p.High = std::max(today.High, p.Bid);
        p.Low = std::min(today.Low, p.Bid);
        p.Day = FloorDiv(now, kDay);
    }
    for (std::size_t i = 0; i < m_products.size(); ++i) {
        m_ticks[i].High = m_products[i].High;
        m_ticks[i].Low = m_products[i].Low;
        m_ticks[i].Time = static_cast<int32_t>(now);
    }
}

void TPriceFeed::BuildLevel(TProductWalk& p, int level, int64_t from, int64_t now)
{
    const int64_t len = kLevelSeconds[static_cast<std::size_t>(level)];
    std::vector<TPriceBar>& bars = p.Bars[static_cast<std::size_t>(level)];
    std::vector<TPriceBar> older;
    int64_t first;    // start of the earliest bar known so far
    double firstOpen; // and its opening price
    if (level == 0) {
        // The bar in progress starts at the current price.
        first = FloorDiv(now, len) * len;
        firstOpen = p.Bid;
        bars.push_back({first, p.Bid, p.Bid, p.Bid, p.Bid});
    } else {
        // Aggregate the finer level where it reaches.
        for (const TPriceBar& f : p.Bars[static_cast<std::size_t>(level - 1)]) {
            // At the 300-second level, minute bars starting 600 to 840 fold into one bar at 600,
            // opening at the first and closing at the last.
            const int64_t start = FloorDiv(f.Time, len) * len;
            if (bars.empty() || bars.back().Time != start) {
                bars.push_back({start, f.Open, f.High, f.Low, f.Close});
            } else {
                TPriceBar& b = bars.back();
                b.High = std::max(b.High, f.High);
                b.Low = std::min(b.Low, f.Low);
                b.Close = f.Close;
            }
        }
        // The finer level always holds at least the live bar, so bars is not empty here.
        first = bars.front().Time;
        firstOpen = bars.front().Open;
    }
    // Walk backwards from there: a reversed random walk is a random walk.
    const double sigma = p.DailySigma * std::sqrt(static_cast<double>(len) / kDay);
    double price = firstOpen;
    // Each older bar closes at the open of the bar after it, so the history has no gaps; the loop
    // stops before the first start earlier than from.
    for (int64_t t = first - len; t >= from; t -= len) {
        const double close = price;
        const double open = RoundTo(close * std::exp(sigma * Gauss()), p.Digit);
        const double top = std::max(open, close);
        const double bottom = std::min(open, close);
        // Wicks stretch the body's edges by |Gauss| × 0.4 × sigma, and the max and min below keep
        // rounding from pulling a wick inside the body.
        const double high = RoundTo(top * (1 + std::fabs(Gauss()) * sigma * 0.4), p.Digit);
        const double low = RoundTo(bottom * (1 - std::fabs(Gauss()) * sigma * 0.4), p.Digit);
        older.push_back({t, open, std::max(high, top), std::min(low, bottom), close});
        price = open;
    }
    // older was built newest first, so it is reversed before going in front of the existing bars.
    std::reverse(older.begin(), older.end());
    bars.insert(bars.begin(), older.begin(), older.end());
    // Reserves the keep + keep/4 bars at which ApplyToBars trims, so live bars append without
    // reallocating until then.
    bars.reserve(kLevelKeep[static_cast<std::size_t>(level)] + kLevelKeep[static_cast<std::size_t>(level)] / 4 + 2);
}

void TPriceFeed::SetLegs(int index, int legA, int legB)
{
    const int n = Count();
    // A bad index, an out-of-range leg, or the product itself as a leg leaves it a plain walk.
    if (index < 0 || index >= n || legA < 0 || legA >= n || legB < 0 || legB >= n || legA == index || legB == index)
        return;
    TProductWalk& p = m_products[static_cast<std::size_t>(index)];
    p.LegA = legA;
    p.LegB = legB;
}

const std::vector<TTickRecord>& TPriceFeed::Step(int64_t now)
{
    const int64_t day = FloorDiv(now, kDay);
    for (std::size_t i = 0; i < m_products.size(); ++i) {
        TProductWalk& p = m_products[i];
        // Plain walks move first; with a step sigma of DailySigma × m_stepScale, one day of steps
        // has a log return spread of DailySigma × volatility.
        if (p.LegA < 0)
            Publish(i, p.Mid * std::exp(p.DailySigma * m_stepScale * Gauss()), now, day);
    }
    // Crosses after their legs have moved.
    for (std::size_t i = 0; i < m_products.size(); ++i) {
        TProductWalk& p = m_products[i];
        // A cross's Mid is the product of its legs' Mid values just set: legs at 1.30 and 0.95
        // give 1.235.
        if (p.LegA >= 0)
            Publish(i,
                    m_products[static_cast<std::size_t>(p.LegA)].Mid * m_products[static_cast<std::size_t>(p.LegB)].Mid,
                    now, day);
    }
    return m_ticks;
}

void TPriceFeed::Publish(std::size_t index, double mid, int64_t now, int64_t day)
{
    TProductWalk& p = m_products[index];
    p.Mid = mid;
    const double bid = RoundTo(mid, p.Digit);
    // A price never reaches zero: keep at least one pip.
    const double safeBid = bid > p.dUnit ? bid : RoundTo(p.dUnit, p.Digit);
    const double previous = p.Bid;
    p.Bid = safeBid;
    p.Ask = RoundTo(safeBid + p.Pips * p.dUnit, p.Digit);
    // The first tick of a new day number resets high and low to the current bid.
    if (day != p.Day) {
        p.Day = day;
        p.High = p.Low = p.Bid;
    } else {
        p.High = std::max(p.High, p.Bid);
        p.Low = std::min(p.Low, p.Bid);
    }
    ApplyToBars(p, now);
    TTickRecord& t = m_ticks[index];
    t.Bid = p.Bid;
    t.Ask = p.Ask;
    t.High = p.High;
    t.Low = p.Low;
    t.Time = static_cast<int32_t>(now);
    t.Direction = static_cast<int8_t>(ComparePrice(p.Bid, previous));
}

void TPriceFeed::ApplyToBars(TProductWalk& p, int64_t now)
{
    for (std::size_t level = 0; level < kLevels; ++level) {
        std::vector<TPriceBar>& bars = p.Bars[level];
        const int64_t len = kLevelSeconds[level];
        const int64_t start = FloorDiv(now, len) * len;
        // A tick within the latest bar's period only widens that bar and moves its close.
        if (!bars.empty() && bars.back().Time == start) {
            TPriceBar& b = bars.back();
            b.High = std::max(b.High, p.Bid);
            b.Low = std::min(b.Low, p.Bid);
            b.Close = p.Bid;
            continue;
        }
        if (!bars.empty() && bars.back().Time > start)
            continue; // the clock went back: keep the bars as they are
        const std::size_t keep = kLevelKeep[level];
        // Trimming waits until a level holds keep + keep/4 bars, then cuts back to keep, so erases
        // come in batches: level 0 trims at 7200 bars down to 5760.
        if (bars.size() >= keep + keep / 4)
            bars.erase(bars.begin(), bars.begin() + static_cast<std::ptrdiff_t>(bars.size() - keep));
        bars.push_back({start, p.Bid, p.Bid, p.Bid, p.Bid});
    }
}

bool TPriceFeed::History(std::string_view symbol, int periodMinutes, std::size_t maxBars,
                         std::vector<TPriceBar>& out) const
{
    out.clear();
    const int index = IndexOf(symbol);
    if (index < 0 || !IsPeriod(periodMinutes))
        return false;
    const auto& bars =
        m_products[static_cast<std::size_t>(index)].Bars[static_cast<std::size_t>(LevelOf(periodMinutes))];
    for (const TPriceBar& f : bars) {
        // Stored bars regroup into the client's period: five-minute bars starting 900, 1200 and
        // 1500 merge into the 15-minute bar starting 900.
        const int64_t start = BarStart(f.Time, periodMinutes);
        if (out.empty() || out.back().Time != start) {
            out.push_back({start, f.Open, f.High, f.Low, f.Close});
        } else {
            TPriceBar& b = out.back();
            b.High = std::max(b.High, f.High);
            b.Low = std::min(b.Low, f.Low);
            b.Close = f.Close;
        }
    }
    // A first bar that began before the history did would be incomplete.
    if (!out.empty() && !bars.empty() && out.front().Time < bars.front().Time)
        out.erase(out.begin());
    // Only the newest maxBars are kept; maxBars 0 returns true with out empty.
    if (out.size() > maxBars)
        out.erase(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(out.size() - maxBars));
    return true;
}
