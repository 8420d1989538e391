/*
 * Describes a trading account to the property system and works out its own figures from the linked
 * bill lists. Recalc reads running totals from the open and pending lists, taking each list's lock
 * in turn, and hands them to TradeRules::ValueAccount. RecalcIfLinked and Refresh both lead into
 * Recalc, and the Recalculated flag is false while a valuation is under way. NewOrderFigures sizes
 * a new order from the account's unit size and a product. Conversions to 32-bit fields go through
 * a helper that saturates instead of overflowing.
 */
#include "records/Customers.h"

#include <cstdint>
#include <mutex>

#include "core/TextUtils.h"
#include "records/CustBills.h"
#include "records/Products.h"
#include "records/TradeRules.h"

namespace {

// Rounds x with RoundHalfEven and clamps the result into the int32 range, so a huge amount becomes
// INT32_MAX and does not cause an out-of-range cast.
int32_t ToInt32(double x)
{
    const double r = RoundHalfEven(x);
    // The negated comparison is also true for NaN, so NaN lands here; r != r singles it out and
    // returns 0, and anything else here is below INT32_MIN.
    if (!(r >= INT32_MIN))
        return r != r ? 0 : INT32_MIN;
    // Once the value is at least INT32_MIN, only the upper bound still needs a check before the
    // cast.
    return r > INT32_MAX ? INT32_MAX : static_cast<int32_t>(r);
}

} // namespace

const TPropertyList& TCustomerItem::ClassProperties()
{
    using T = TCustomerItem;
    // One entry for each stored field; the link pointers and the Recalculated and
    // PendingUsesMargin flags are left out, so they are never read from or written to a record.
    static const TPropertyList list = TPropertyBuilder<T>("TCustomerItem")
                                          .String("Address", &T::Address)
                                          .Int("Amount", &T::Amount)
                                          .String("Area", &T::Area)
                                          .Float("Balance", &T::Balance)
                                          .String("BankCode", &T::BankCode)
                                          .String("BankName", &T::BankName)
                                          .Int("bCanFund", &T::bCanFund)
                                          .Int("bCanTrade", &T::bCanTrade)
                                          .Int("bOnline", &T::bOnline)
                                          .String("Checksum", &T::Checksum)
                                          .Float("Comm", &T::Comm)
                                          .Float("CommScale", &T::CommScale)
                                          .String("CompId", &T::CompId)
                                          .String("Currency", &T::Currency)
                                          .String("CustId", &T::CustId)
                                          .Int("DefaultQty", &T::DefaultQty)
                                          .DateTime("dtLogin", &T::dtLogin)
                                          .DateTime("dtLogout", &T::dtLogout)
                                          .DateTime("dtOpen", &T::dtOpen)
                                          .String("Email", &T::Email)
                                          .Float("Equity", &T::Equity)
                                          .String("Fax", &T::Fax)
                                          .String("FirstName", &T::FirstName)
                                          .Int("iCustId", &T::iCustId)
                                          .String("IDCard", &T::IDCard)
                                          .String("IPLogin", &T::IPLogin)
                                          .Int("itype", &T::itype)
                                          .String("LastName", &T::LastName)
                                          .Int("Leverage", &T::Leverage)
                                          .Float("MC", &T::MC)
                                          .Float("MinMC", &T::MinMC)
                                          .Float("Mnmt", &T::Mnmt)
                                          .Float("MnmtScale", &T::MnmtScale)
                                          .String("Mobile", &T::Mobile)
                                          .Float("MTMpl", &T::MTMpl)
                                          .Float("Netpl", &T::Netpl)
                                          .Int("OpenTrades", &T::OpenTrades)
                                          .String("password", &T::password)
                                          .Float("Prms", &T::Prms)
                                          .Int("Qty", &T::Qty)
                                          .Int("reserved_1", &T::reserved_1)
                                          .Int("reserved_2", &T::reserved_2)
                                          .String("reserved_3", &T::reserved_3)
                                          .String("reserved_4", &T::reserved_4)
                                          .Float("reserved_5", &T::reserved_5)
                                          .Float("reserved_6", &T::reserved_6)
                                          .String("Sale", &T::Sale)
                                          .Int("State", &T::State)
                                          .String("Tel", &T::Tel)
                                          .Int("UnitSize", &T::UnitSize)
                                          .Float("usblMrg", &T::usblMrg)
                                          .Float("usblMrgScale", &T::usblMrgScale)
                                          .Float("usedMrg", &T::usedMrg)
                                          .Float("usedMrgScale", &T::usedMrgScale)
                                          .Finish();
    return list;
}

const TPropertyList& TCustomerItem::Properties() const
{
    return ClassProperties();
}

double TCustomerItem::RiskRate() const
{
    if (usedMrg == 0)
        return 0;
    // For example, Equity 2000 and usedMrg 1000 give 2000 / 1000 * 100 = 200; Equity is rounded
    // with RoundTo before the division and the percentage after it.
    return RoundTo(RoundTo(Equity, 2) / usedMrg * 100, 2);
}

bool TCustomerItem::RiskWarning(int forceSellLevel) const
{
    const double rate = RiskRate();
    // A rate of 0 means no used margin and never warns; with forceSellLevel 100, a rate of 200
    // gives no warning, a rate of 110 does, and a negative equity always does.
    return rate != 0 && rate < forceSellLevel + 20;
}

void TCustomerItem::Recalc(bool withPending)
{
    // An account missing either link keeps its current figures and its Recalculated flag.
    if (OpenBills == nullptr || PendingBills == nullptr)
        return;
    // Cleared first, so if ValueAccount throws, the flag stays false.
    Recalculated = false;
    TAccountSums sums;
    // Each total adds up over the account's bills in list order, so it is the same
    // number a scan of the list would give; only the floating profits move per tick.
    {
        // Each list is locked only while its figures are copied out, and the lock is released
        // before the other list is locked, so the two locks are never held together.
        std::lock_guard<std::recursive_mutex> guard(OpenBills->Mutex());
        const TBillAccountFigures& open = OpenBills->AccountFigures(CustId);
        sums.Count = open.Count;
        // Only the floating profit is summed on demand, starting from 0; the other open figures
        // are totals the list already holds.
        sums.MTMpl = TBillAccountFigures::SumInOrder(open.MTMpl, 0);
        sums.Prms = open.Prms;
        sums.Comm = open.Comm;
        sums.UsedMrg = open.UsedMrgSum;
        sums.Amount = open.OpenAmount;
        sums.Qty = open.OpenQty;
    }
    // PendingUsesMargin makes pending orders count even when the caller passes false, which is how
    // Refresh and RecalcIfLinked still charge pending margin.
    if (withPending || PendingUsesMargin) {
        std::lock_guard<std::recursive_mutex> guard(PendingBills->Mutex());
        const TBillAccountFigures& pending = PendingBills->AccountFigures(CustId);
        sums.Count += pending.Count;
        // The pending margins are summed on top of the open total, so UsedMrg ends as open plus
        // pending.
        sums.UsedMrg = TBillAccountFigures::SumInOrder(pending.usedMrg, sums.UsedMrg);
    }
    // The account's own fields are set by ValueAccount from these sums.
    TradeRules::ValueAccount(*this, sums);
    // Set only after ValueAccount returns normally.
    Recalculated = true;
}

void TCustomerItem::NewOrderFigures(TCustBillItem& bill, const TProductItem& p, double lots) const
{
    // For example, UnitSize 100000 gives a factor of 1 and UnitSize 10000 gives 0.1.
    const double factor = LotFactor();
    // With factor 1 and p.DAmount 100000 the bill's UnitSize is 100000; lots 2 then give Qty 2 and
    // Amount 200000.
    bill.UnitSize = ToInt32(factor * p.DAmount);
    // An account without a lot size cannot size an order: it stays empty.
    bill.Qty = factor != 0 ? ToInt32(lots / factor) : 0;
    // Computed in double and saturated by ToInt32, so a large order caps at INT32_MAX and does not
    // wrap.
    bill.Amount = ToInt32(static_cast<double>(bill.Qty) * bill.UnitSize);
    bill.Leverage = Leverage;
    bill.dUnit = p.dUnit;
    // Uses the already rounded and clamped Amount, so the pip value matches the whole units the
    // order holds.
    bill.PipValue = static_cast<double>(bill.Amount) * bill.dUnit * p.Rate;
    // The same figure the server will book for the order.
    bill.usedMrg = p.OrderMargin(static_cast<double>(bill.Amount), bill.Leverage);
}

void TCustomerItem::RecalcIfLinked()
{
    if (OpenBills == nullptr || PendingBills == nullptr)
        return;
    // Skips the work when neither list has changed since it was last read.
    if (!OpenBills->Changed && !PendingBills->Changed)
        return;
    Recalculated = false;
    Recalc(false);
}

bool TCustomerItem::Refresh(const void* buf, std::size_t len, std::size_t& consumed)
{
    // The server record also carries bOnline, so the local value is saved first and restored after
    // the read, even when the read fails.
    const int32_t online = bOnline;
    const bool ok = ReadObjectFromBuf(buf, len, consumed);
    bOnline = online;
    // A failed read skips the valuation, leaving the previous figures.
    if (ok)
        Recalc(false);
    return ok;
}

std::string TCustomers::ClassName() const
{
    return "TCustomers";
}
