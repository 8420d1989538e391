/*
 * Describes the company trading-settings record to the property system and looks records up by
 * company and symbol. ClassProperties builds a single name-to-field table that Properties hands to
 * the generic code. Lookups scan the items in list order, compare company and symbol with
 * SameText, and stop at the first match.
 */
#include "records/CompParams.h"

#include <mutex>

#include "core/TextUtils.h"

const TPropertyList& TCompParamItem::ClassProperties()
{
    using T = TCompParamItem;
    // The static local is built on the first call only, with thread-safe initialisation, and every
    // TCompParamItem shares it. A field missing from this chain is never read or written by name.
    static const TPropertyList list = TPropertyBuilder<T>("TCompParamItem")
                                          .Int("CanTrade", &T::CanTrade)
                                          .Float("Comm", &T::Comm)
                                          .Float("COMMCLOSE", &T::COMMCLOSE)
                                          .String("CompId", &T::CompId)
                                          .Int("FCOMMCAL", &T::FCOMMCAL)
                                          .Float("PrmBuy", &T::PrmBuy)
                                          .Int("PRMCAL", &T::PRMCAL)
                                          .Float("PrmSell", &T::PrmSell)
                                          .Int("reserved_1", &T::reserved_1)
                                          .Int("reserved_2", &T::reserved_2)
                                          .String("reserved_3", &T::reserved_3)
                                          .String("reserved_4", &T::reserved_4)
                                          .Float("reserved_5", &T::reserved_5)
                                          .Float("reserved_6", &T::reserved_6)
                                          .String("Symbol", &T::Symbol)
                                          .Finish();
    return list;
}

const TPropertyList& TCompParamItem::Properties() const
{
    return ClassProperties();
}

std::string TCompParams::ClassName() const
{
    return "TCompParams";
}

TCompParamItem* TCompParams::FindUnlocked(std::string_view compId, std::string_view symbol) const
{
    // Linear scan, so the cost grows with Count. When several items share a company and symbol,
    // the one with the lowest index wins.
    for (int i = 0; i < Count(); ++i) {
        TCompParamItem* p = GetItem(i);
        if (SameText(p->CompId, compId) && SameText(p->Symbol, symbol))
            return p;
    }
    return nullptr;
}

bool TCompParams::CanTradeSymbol(std::string_view compId, std::string_view symbol) const
{
    const TCompParamItem* p = FindUnlocked(compId, symbol);
    // A missing item allows trading. A present item allows it only when CanTrade is exactly 1; for
    // example, CanTrade 0 or 2 gives false.
    return p == nullptr || p->CanTrade == 1;
}

bool TCompParams::FindCompParam(std::string_view compId, std::string_view symbol, TCompParamItem*& item) const
{
    // The mutex is recursive, so a caller that already holds the collection's lock can call this
    // without deadlock.
    std::lock_guard<std::recursive_mutex> guard(Mutex());
    TCompParamItem* p = FindUnlocked(compId, symbol);
    if (p == nullptr)
        return false;
    // On a miss, item keeps whatever the caller passed in.
    item = p;
    return true;
}
