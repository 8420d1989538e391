#pragma once

class TCustBillItem;
class TCustomerItem;
class TProductItem;

// The server's side of the account valuation: the same formulas the client
// applies tick by tick, used here to fill orders, check margin and book results.
namespace AccountMath {

// Money is booked in cents.
double Money(double x);
// A buy opens at the ask and closes at the bid; a sell the other way round.
double OpenPrice(const TProductItem& p, bool buy);
double ClosePrice(const TProductItem& p, bool buy);
// Margin of an amount at the product's first-currency rate.
double Margin(double amount, int leverage, const TProductItem& p);
// Floating result of an amount opened at openPrice and closed at closePrice.
double Profit(double amount, bool buy, double openPrice, double closePrice, const TProductItem& p);

// Stop-loss and take-profit of a position at the given reference price (the
// price the position opens or closes at): the stop must lie StopPips and the
// limit LimitPips beyond it on the losing and winning side. Zero means none.
bool StopLimitAllowed(const TProductItem& p, bool buy, double reference, double stop, double limit);
// Whether a pending order's price keeps HangPips from the market: limits wait
// for a better price, stops for a worse one.
bool PendingPriceAllowed(const TProductItem& p, bool buy, bool isStop, double price);
// Whether the market has reached a pending order's price.
bool PendingReached(const TProductItem& p, bool buy, bool isStop, double price);
// Whether a position's stop-loss or take-profit has been reached.
bool StopReached(const TProductItem& p, bool buy, double stop);
bool LimitReached(const TProductItem& p, bool buy, double limit);

// Whether a price lies within bandPct percent of the product's mid price. No
// real order needs a price outside it; one that is not a number never does. A
// product without a price, or a band of 0, gives no limit.
bool InPriceBand(const TProductItem& p, double price, int bandPct);
// The same for an order's entry, stop and limit; zero means none.
bool OrderPricesInBand(const TProductItem& p, int bandPct, double entry, double stop, double limit);
// Whether a market order fills within maxPips of the price the user saw; a
// seen price or a limit of 0 means no limit.
bool WithinDeviation(const TProductItem& p, double seen, double fill, int maxPips);
// Whether an account's risk rate is below the forced-close level; an account
// that uses no margin never is.
bool BelowForceLevel(const TCustomerItem& c, int level);
// Order of forced closes: the largest floating loss first, then the older bill.
bool StopOutBefore(const TCustBillItem& a, const TCustBillItem& b);

} // namespace AccountMath
