/*
 * Holds the product records and the product list. Each product publishes its fields for
 * serialization, derives stop, limit and pending-order bounds from its bid and ask, and converts
 * amounts to lots and margin. The list finds products by symbol through an index rebuilt whenever
 * the list's stamp moves. Each tick rewrites one product's bid and ask under the list's recursive
 * mutex, then its Rate and MRate; for cross products these read other products' stored prices. The
 * public lookups take the mutex, while the two price helpers expect the caller to hold it.
 */
#include "records/Products.h"

#include <mutex>

#include "core/SysDebugLog.h"
#include "core/TextUtils.h"
#include "core/ToolsUtils.h"
#include "records/TickRecord.h"

const TPropertyList& TProductItem::ClassProperties()
{
    using T = TProductItem;
    // Built once, on the first call, as a function-local static. Finish sorts the names into wire
    // order, so the listing order here does not matter, and two names that fold to the same
    // letters throw on that first call. For example "Comm" sorts before "COMMCLOSE" as its shorter
    // prefix, and "bCanClose" before "Bid" because C comes before I.
    static const TPropertyList list = TPropertyBuilder<T>("TProductItem")
                                          .Float("Ask", &T::Ask)
                                          .Int("bCanClose", &T::bCanClose)
                                          .Int("bCanOpen", &T::bCanOpen)
                                          .Float("Bid", &T::Bid)
                                          .Int("CanTrade", &T::CanTrade)
                                          .Float("Comm", &T::Comm)
                                          .Float("COMMCLOSE", &T::COMMCLOSE)
                                          .String("Currency", &T::Currency)
                                          .Int("CurrImgIdx", &T::CurrImgIdx)
                                          .String("CurrRefSymbol", &T::CurrRefSymbol)
                                          .Int("DAmount", &T::DAmount)
                                          .String("DesCurency", &T::DesCurency)
                                          .Int("DesImgIdx", &T::DesImgIdx)
                                          .Int("Digit", &T::Digit)
                                          .String("DSymbol", &T::DSymbol)
                                          .Float("dUnit", &T::dUnit)
                                          .Int("FCOMMCAL", &T::FCOMMCAL)
                                          .Float("FMarginInit", &T::FMarginInit)
                                          .Int("FMrgCal", &T::FMrgCal)
                                          .Float("FMrgRate", &T::FMrgRate)
                                          .Float("FPipValue", &T::FPipValue)
                                          .Int("FProfitCal", &T::FProfitCal)
                                          .Int("HangPips", &T::HangPips)
                                          .Int("itype", &T::itype)
                                          .Int("LimitPips", &T::LimitPips)
                                          .Float("MRate", &T::MRate)
                                          .Int("Pips", &T::Pips)
                                          .Float("PrmBuy", &T::PrmBuy)
                                          .Int("PRMCAL", &T::PRMCAL)
                                          .Float("PrmSell", &T::PrmSell)
                                          .Float("Rate", &T::Rate)
                                          .String("RefSymbol", &T::RefSymbol)
                                          .Int("reserved_1", &T::reserved_1)
                                          .Int("reserved_2", &T::reserved_2)
                                          .String("reserved_3", &T::reserved_3)
                                          .String("reserved_4", &T::reserved_4)
                                          .Float("reserved_5", &T::reserved_5)
                                          .Float("reserved_6", &T::reserved_6)
                                          .Int("Seq", &T::Seq)
                                          .String("sName", &T::sName)
                                          .Int("State", &T::State)
                                          .Int("StopPips", &T::StopPips)
                                          .String("Symbol", &T::Symbol)
                                          .Finish();
    return list;
}

const TPropertyList& TProductItem::Properties() const
{
    return ClassProperties();
}

double TProductItem::StopLimitBound(bool isSell, bool isStop, bool& mustBeAbove) const
{
    // A sell stop and a buy limit lie above the market, the other two below. Example: a sell stop
    // with Ask 1.2000, StopPips 30 and dUnit 0.0001 gives 1.2030, with mustBeAbove true.
    mustBeAbove = isSell == isStop;
    if (isSell)
        return isStop ? Ask + StopPips * dUnit : Ask - LimitPips * dUnit;
    return isStop ? Bid - StopPips * dUnit : Bid + LimitPips * dUnit;
}

double TProductItem::PendingStopLimitBound(bool isSell, bool isStop, bool& mustBeAbove) const
{
    // Same rule for mustBeAbove, but measured from the opposite price: a sell uses Bid here where
    // StopLimitBound uses Ask.
    mustBeAbove = isSell == isStop;
    if (isSell)
        return isStop ? Bid + StopPips * dUnit : Bid - LimitPips * dUnit;
    return isStop ? Ask - StopPips * dUnit : Ask + LimitPips * dUnit;
}

double TProductItem::PendingPriceBound(bool isSell, bool second, bool& mustBeAbove) const
{
    // For a sell, the first bound lies HangPips above Bid and the price must be at or above it.
    // With second set, the bound lies HangPips below Bid and the price must be at or below it. A
    // buy mirrors this around Ask.
    mustBeAbove = isSell != second;
    if (isSell)
        return second ? Bid - HangPips * dUnit : Bid + HangPips * dUnit;
    return second ? Ask + HangPips * dUnit : Ask - HangPips * dUnit;
}

double TProductItem::LotsOf(double amount) const
{
    // A product with no contract size gives 0 lots instead of dividing by zero. Example: 250000
    // over DAmount 100000 is 2.5 lots.
    return DAmount == 0 ? 0 : amount / DAmount;
}

double TProductItem::OrderMargin(double amount, int leverage) const
{
    // Example of the per-lot branch: 200000 over DAmount 100000 is 2 lots, times FMarginInit 1000,
    // times FMrgRate 50 percent, gives 1000.00.
    if (FMrgCal != 0) {
        // A product without a contract size has no per-lot margin.
        return DAmount > 0 ? RoundTo(amount / DAmount * FMarginInit * FMrgRate / 100, 2) : 0;
    }
    // Example: 100000 at leverage 100 is 1000, times MRate 1.25 gives 1250.00. A leverage of 0 or
    // below divides by 1.
    return RoundTo(amount / (leverage > 0 ? leverage : 1) * MRate, 2);
}

TProducts::TProducts()
{
    WantAllTicks = true;
}

std::string TProducts::ClassName() const
{
    return "TProducts";
}

TProductItem* TProducts::FindUnlocked(std::string_view symbol) const
{
    // Stamp() comes from the list base; when it differs from the stamp of the last build, the
    // whole index is rebuilt. try_emplace keeps the first position of a repeated symbol, so
    // duplicates resolve to the earliest product.
    if (m_indexStamp != Stamp()) {
        m_indexOfSymbol.clear();
        for (int i = 0; i < Count(); ++i)
            m_indexOfSymbol.try_emplace(GetItem(i)->Symbol, i);
        m_indexStamp = Stamp();
    }
    const auto found = m_indexOfSymbol.find(symbol);
    if (found != m_indexOfSymbol.end()) {
        TProductItem* p = GetItem(found->second);
        // An index hit is checked against the item's current Symbol, since the item at the stored
        // position may have been renamed without a rebuild.
        if (SameText(p->Symbol, symbol))
            return p;
    }
    // Not indexed, or renamed in place since: the plain search decides.
    for (int i = 0; i < Count(); ++i) {
        TProductItem* p = GetItem(i);
        if (SameText(p->Symbol, symbol))
            return p;
    }
    return nullptr;
}

bool TProducts::FindProduct(std::string_view symbol, TProductItem*& item) const
{
    // The mutex is recursive, so code already holding it may call these lookups. item is left
    // untouched when nothing is found.
    std::lock_guard<std::recursive_mutex> guard(Mutex());
    TProductItem* p = FindUnlocked(symbol);
    if (p == nullptr)
        return false;
    item = p;
    return true;
}

TProductItem* TProducts::ProductBySymbol(std::string_view symbol) const
{
    std::lock_guard<std::recursive_mutex> guard(Mutex());
    return FindUnlocked(symbol);
}

std::string TProducts::GetProductName(const std::string& symbol) const
{
    std::lock_guard<std::recursive_mutex> guard(Mutex());
    const TProductItem* p = FindUnlocked(symbol);
    return p ? p->sName : symbol;
}

double TProducts::LotsOfAmount(std::string_view symbol, double amount) const
{
    std::lock_guard<std::recursive_mutex> guard(Mutex());
    const TProductItem* p = FindUnlocked(symbol);
    // Unknown symbols and products with DAmount 0 both give 0 lots.
    return p ? p->LotsOf(amount) : 0;
}

double TProducts::GetSymbolUSDPrice(std::string_view symbol) const
{
    const TProductItem* p = FindUnlocked(symbol);
    if (p == nullptr)
        return 0;
    // itype 1 gives Bid as it stands. itype 2 is inverted: Ask 1.25 gives 0.8, and a zero Ask
    // gives 1. Any other itype is logged and gives 0, as does an unknown symbol.
    switch (p->itype) {
    case 1:
        return p->Bid;
    case 2:
        return p->Ask == 0 ? 1 : 1 / p->Ask;
    default:
        WriteLogFmt("Error, GetSymbolUSDPrice symbol:%s itype:%d", p->Symbol.c_str(), p->itype);
        return 0;
    }
}

double TProducts::GetCrossSymbolMUSDPrice(std::string_view symbol) const
{
    const TProductItem* p = FindUnlocked(symbol);
    if (p == nullptr)
        return 0;
    // Only itype 1 has a mid price here: Ask 1.1002 and Bid 1.1000 give 1.1001, rounded to 4
    // decimals. Anything else is logged and gives 0.
    if (p->itype == 1)
        return RoundTo((p->Ask + p->Bid) / 2, 4);
    WriteLogFmt("Error, GetCrossSymbolMUSDPrice symbol:%s itype:%d", p->Symbol.c_str(), p->itype);
    return 0;
}

void TProducts::TickUpdate(const TTickRecord& tick)
{
    std::lock_guard<std::recursive_mutex> guard(Mutex());
    TProductItem* p = FindUnlocked(tick.SymbolView());
    if (p == nullptr)
        return;
    // Ticks for unknown symbols returned above, so the list's last tick time moves only for known
    // products.
    m_lastTickTime = NowUnixTime();
    p->LastTickTime = m_lastTickTime;
    p->TickDirection = tick.Direction;
    // Prices are rounded to the product's Digit decimals before Rate and MRate derive from them,
    // so the mid below uses the rounded values.
    p->Bid = RoundTo(tick.Bid, p->Digit);
    p->Ask = RoundTo(tick.Ask, p->Digit);
    const double mid = (p->Ask + p->Bid) / 2;
    switch (p->itype) {
    case 1:
        p->Rate = 1;
        p->MRate = RoundTo(mid, p->Digit);
        break;
    case 2:
        // A zero ask would make the rate infinite; the rate is 1 then, as in GetSymbolUSDPrice.
        p->Rate = p->Ask == 0 ? 1 : RoundTo(1 / p->Ask, 4);
        p->MRate = 1;
        break;
    case 3:
        // A cross product takes Rate from RefSymbol's stored prices and MRate from
        // CurrRefSymbol's. Either value is 0 when its reference is not found or has the wrong
        // itype.
        p->Rate = RoundTo(GetSymbolUSDPrice(p->RefSymbol), 4);
        p->MRate = RoundTo(GetCrossSymbolMUSDPrice(p->CurrRefSymbol), p->Digit);
        break;
    case 4:
        p->Rate = 1;
        p->MRate = RoundTo(mid, p->Digit);
        break;
    // Other itype values keep their previous Rate and MRate; only the prices change.
    default:
        break;
    }
}
