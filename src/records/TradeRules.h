#pragma once

#include <cstdint>

class TCustomerItem;
class TProductItem;

// One price checked against its minimum distance from the market or from an
// order's entry: the verdict and the bound it was held to (on the product's
// price grid), so that a refusal can say which price would pass.
struct TPriceCheck
{
    bool Ok = true;
    double Bound = 0;
    bool AtLeast = false; // the price must be at or above Bound, else at or below
};

// A position's result at a closing price.
struct TPositionFigures
{
    double Gain = 0;     // price difference in the position's favour
    int32_t Pips = 0;    // Gain in pips, held to the int32 range
    double PipValue = 0; // the open amount's value of one pip
    double Profit = 0;   // unrounded; bookings round it to the cent
};

// An account's sums over its bills, in list order.
struct TAccountSums
{
    int32_t Count = 0;
    double MTMpl = 0;
    double Prms = 0;
    double Comm = 0;
    double UsedMrg = 0;
    int64_t Amount = 0; // open amount
    int64_t Qty = 0;    // open quantity
};

// The trading rules the terminal and the practice server both apply, so that
// an order the terminal lets through is one the server takes, and both show
// the same figures. The margin of an order is TProductItem::OrderMargin.
namespace TradeRules {

// Money is booked in cents.
double Money(double x);

// A buy opens at the ask and closes at the bid; a sell the other way round.
double OpenPrice(const TProductItem& p, bool buy);
double ClosePrice(const TProductItem& p, bool buy);
// A pending order shows the price it would open at now.
double PendingClosePrice(const TProductItem& p, bool buy);

// Minimum distances. A stop or limit of 0 means none and passes; a negative or
// non-finite price never does. Prices compare on the product's grid, so that
// arithmetic noise never decides a check.
//
// Stop (isStop) or limit of a new market order: StopPips or LimitPips × dUnit
// beyond the price it opens at, on the losing or the winning side.
TPriceCheck MarketStopLimit(const TProductItem& p, bool buy, bool isStop, double price);
// Stop or limit of an open position: the same beyond the price it closes at.
TPriceCheck PositionStopLimit(const TProductItem& p, bool buy, bool isStop, double price);
// Entry of a pending order: HangPips × dUnit from the market, above it for a
// buy stop ("ES") and a sell limit ("EL"), below it otherwise. 0 never passes.
TPriceCheck PendingEntry(const TProductItem& p, bool buy, bool isStop, double price);
// Stop or limit of a pending order: StopPips or LimitPips price steps
// (10^-Digit, not dUnit) beyond its entry.
TPriceCheck PendingStopLimit(const TProductItem& p, bool buy, bool isStop, double entry, double price);

// Any price of an order (entry, stop, limit) within bandPct percent of the
// product's mid price, so that a distance typed where a price belongs is
// refused with the price that would pass. 0 (no price), a band of 0 and a
// product without quotes pass.
TPriceCheck PriceBand(const TProductItem& p, int bandPct, double price);

// A position of openAmount opened at openPrice, valued at closePrice.
TPositionFigures PositionFigures(bool buy, double openPrice, double closePrice, double openAmount, double dUnit,
                                 double rate);

// The account's totals from its sums and its balance: unrounded, with the
// margin shares in percent to 2 decimals.
void ValueAccount(TCustomerItem& c, const TAccountSums& sums);

} // namespace TradeRules
