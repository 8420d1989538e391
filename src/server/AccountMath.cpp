/*
 * Holds the server's price and account checks for orders and positions. It tests pending orders,
 * stop-losses and take-profits against the product's current bid and ask, bounds slippage on
 * fills, decides forced closes and orders them. A bid of zero or less counts as no quote, so no
 * trigger fires.
 */
#include "server/AccountMath.h"

#include <cmath>

#include "core/TextUtils.h"
#include "records/CustBills.h"
#include "records/Customers.h"
#include "records/Products.h"

namespace AccountMath {

namespace {

// Prices compare on the product's grid so that rounding noise never decides a check.
double Grid(const TProductItem& p, double x)
{
    return RoundTo(x, p.Digit);
}

} // namespace

bool PendingReached(const TProductItem& p, bool buy, bool isStop, double price)
{
    if (p.Bid <= 0)
        return false;
    // Pending buys are tested on Ask and sells on Bid. A buy stop at 1.1050 fires once Ask reaches
    // 1.1050 or more, and a buy limit fires once Ask falls to its price.
    if (buy)
        return isStop ? p.Ask >= price : p.Ask <= price;
    return isStop ? p.Bid <= price : p.Bid >= price;
}

bool StopReached(const TProductItem& p, bool buy, double stop)
{
    if (stop <= 0 || p.Bid <= 0)
        return false;
    return buy ? p.Bid <= stop : p.Ask >= stop;
}

bool LimitReached(const TProductItem& p, bool buy, double limit)
{
    if (limit <= 0 || p.Bid <= 0)
        return false;
    return buy ? p.Bid >= limit : p.Ask <= limit;
}

bool WithinDeviation(const TProductItem& p, double seen, double fill, int maxPips)
{
    if (seen <= 0 || maxPips <= 0 || p.dUnit <= 0)
        return true;
    // Both sides are first rounded by RoundTo with the product's Digit. With dUnit 0.0001 and 5
    // pips, a fill 0.0004 away from the seen price passes.
    return Grid(p, std::abs(fill - seen)) <= Grid(p, maxPips * p.dUnit);
}

bool BelowForceLevel(const TCustomerItem& c, int level)
{
    return c.usedMrg > 0 && c.RiskRate() < level;
}

bool StopOutBefore(const TCustBillItem& a, const TCustBillItem& b)
{
    // The smaller MTMpl sorts first; equal ones fall back to FId, which keeps the order strict and
    // repeatable.
    if (a.MTMpl != b.MTMpl)
        return a.MTMpl < b.MTMpl;
    return a.FId < b.FId;
}

} // namespace AccountMath
