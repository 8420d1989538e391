#pragma once

class TCustBillItem;
class TCustomerItem;
class TProductItem;

// The server's own checks around orders: slippage, triggers and forced
// closes. The rules the terminal applies too are TradeRules.
namespace AccountMath {

// Whether the market has reached a pending order's price.
bool PendingReached(const TProductItem& p, bool buy, bool isStop, double price);
// Whether a position's stop-loss or take-profit has been reached.
bool StopReached(const TProductItem& p, bool buy, double stop);
bool LimitReached(const TProductItem& p, bool buy, double limit);

// Whether a market order fills within maxPips of the price the user saw; a
// seen price or a limit of 0 means no limit.
bool WithinDeviation(const TProductItem& p, double seen, double fill, int maxPips);
// Whether an account's risk rate is below the forced-close level; an account
// that uses no margin never is.
bool BelowForceLevel(const TCustomerItem& c, int level);
// Order of forced closes: the largest floating loss first, then the older bill.
bool StopOutBefore(const TCustBillItem& a, const TCustBillItem& b);

} // namespace AccountMath
