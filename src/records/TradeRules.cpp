#include "records/TradeRules.h"

#include <algorithm>
#include <cmath>

#include "core/TextUtils.h"
#include "records/Customers.h"
#include "records/Products.h"

namespace TradeRules {

namespace {

// A grid step off by less than this is arithmetic noise, not a price.
constexpr double kNoise = 1e-6;

double Step(const TProductItem& p)
{
    return std::pow(10.0, -p.Digit);
}

// The bound on the grid. One that falls between two prices (a pip size that is
// no multiple of the price step) moves to the side that keeps the distance.
double GridBound(const TProductItem& p, double raw, bool atLeast)
{
    const double step = Step(p);
    const double steps = raw / step;
    const double nearest = RoundHalfEven(steps);
    if (std::abs(steps - nearest) < kNoise || !std::isfinite(steps))
        return nearest * step;
    return (atLeast ? std::ceil(steps) : std::floor(steps)) * step;
}

TPriceCheck Check(const TProductItem& p, double raw, bool atLeast, double price, bool zeroPasses)
{
    TPriceCheck c;
    c.AtLeast = atLeast;
    c.Bound = GridBound(p, raw, atLeast);
    if (price == 0) {
        c.Ok = zeroPasses;
        return c;
    }
    if (!std::isfinite(price) || price < 0 || !std::isfinite(c.Bound)) {
        c.Ok = false;
        return c;
    }
    // Both on the grid: equal, or at least a step apart.
    const double x = RoundTo(price, p.Digit);
    const double half = Step(p) / 2;
    c.Ok = atLeast ? x > c.Bound - half : x < c.Bound + half;
    return c;
}

} // namespace

double Money(double x)
{
    return RoundTo(x, 2);
}

double OpenPrice(const TProductItem& p, bool buy)
{
    return buy ? p.Ask : p.Bid;
}

double ClosePrice(const TProductItem& p, bool buy)
{
    return buy ? p.Bid : p.Ask;
}

double PendingClosePrice(const TProductItem& p, bool buy)
{
    return OpenPrice(p, buy);
}

TPriceCheck MarketStopLimit(const TProductItem& p, bool buy, bool isStop, double price)
{
    bool above = false;
    const double raw = p.PendingStopLimitBound(!buy, isStop, above);
    return Check(p, raw, above, price, true);
}

TPriceCheck PositionStopLimit(const TProductItem& p, bool buy, bool isStop, double price)
{
    bool above = false;
    const double raw = p.StopLimitBound(!buy, isStop, above);
    return Check(p, raw, above, price, true);
}

TPriceCheck PendingEntry(const TProductItem& p, bool buy, bool isStop, double price)
{
    bool above = false;
    const double raw = p.PendingPriceBound(!buy, isStop, above);
    return Check(p, raw, above, price, false);
}

TPriceCheck PendingStopLimit(const TProductItem& p, bool buy, bool isStop, double entry, double price)
{
    const double step = Step(p);
    const double away = (isStop ? p.StopPips : p.LimitPips) * step;
    // A buy's stop lies below its entry and its limit above; a sell's the other way round.
    const bool above = buy != isStop;
    return Check(p, above ? entry + away : entry - away, above, price, true);
}

TPriceCheck PriceBand(const TProductItem& p, int bandPct, double price)
{
    if (price == 0 || bandPct <= 0 || !(p.Bid > 0) || !(p.Ask > 0))
        return {};
    const double mid = (p.Bid + p.Ask) / 2;
    const double reach = mid * bandPct / 100;
    // The band's edge on the side the price left it, inward on the grid.
    const bool below = !(price >= mid);
    return Check(p, below ? mid - reach : mid + reach, below, price, true);
}

TPositionFigures PositionFigures(bool buy, double openPrice, double closePrice, double openAmount, double dUnit,
                                 double rate)
{
    TPositionFigures f;
    f.Gain = buy ? closePrice - openPrice : openPrice - closePrice;
    // A bill without a pip size has no pip count; dividing would make it infinite.
    const double pips = dUnit != 0 ? RoundHalfEven(f.Gain / dUnit) : 0;
    if (pips != pips)
        f.Pips = 0;
    else
        f.Pips = pips <= INT32_MIN ? INT32_MIN : pips >= INT32_MAX ? INT32_MAX : static_cast<int32_t>(pips);
    f.PipValue = openAmount * dUnit * rate;
    f.Profit = openAmount * rate * f.Gain;
    return f;
}

void ValueAccount(TCustomerItem& c, const TAccountSums& s)
{
    c.Netpl = s.Prms + (s.Comm + s.MTMpl);
    c.Equity = c.Balance + c.Netpl - c.MC;
    c.usblMrg = c.Equity - s.UsedMrg;
    // An equity of a fraction of a cent is rounding noise, not a base for percentages.
    c.usedMrgScale = RoundTo(c.Equity, 2) != 0 ? RoundTo(s.UsedMrg / c.Equity * 100, 2) : 0;
    c.usblMrgScale = 100 - c.usedMrgScale;
    c.Qty = static_cast<int32_t>(std::clamp<int64_t>(s.Qty, INT32_MIN, INT32_MAX));
    c.Amount = static_cast<int32_t>(std::clamp<int64_t>(s.Amount, INT32_MIN, INT32_MAX));
    c.usedMrg = s.UsedMrg;
    c.Comm = s.Comm;
    c.Prms = s.Prms;
    c.MTMpl = s.MTMpl;
    c.OpenTrades = s.Count;
    c.MinMC = 0;
    c.Mnmt = 0;
}

} // namespace TradeRules
