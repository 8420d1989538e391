/*
 * Declares the per-company, per-product settings record, whose fields are read and written through
 * the property table in the .cpp, and its collection. The collection adds lookups by company and
 * symbol, both compared without case.
 */
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "records/CollectionDBEx.h"

// A company's trading settings for one product.
class TCompParamItem : public TCollectionDBItem
{
public:
    static const TPropertyList& ClassProperties();
    const TPropertyList& Properties() const override;

    int32_t CanTrade = 0;
    double Comm = 0;
    double COMMCLOSE = 0;
    std::string CompId;
    int32_t FCOMMCAL = 0;
    double PrmBuy = 0;
    int32_t PRMCAL = 0;
    double PrmSell = 0;
    int32_t reserved_1 = 0;
    int32_t reserved_2 = 0;
    std::string reserved_3;
    std::string reserved_4;
    double reserved_5 = 0;
    double reserved_6 = 0;
    std::string Symbol;
};

class TCompParams : public TCollectionOf<TCompParamItem, TCollectionDBEx>
{
public:
    std::string ClassName() const override;

    // CanTrade = 1 of the first matching item; true when there is none. No lock.
    bool CanTradeSymbol(std::string_view compId, std::string_view symbol) const;
    // Under the list's lock, sets item to the first match and returns true; on a miss it returns
    // false and leaves item unchanged. The item stays owned by the list.
    bool FindCompParam(std::string_view compId, std::string_view symbol, TCompParamItem*& item) const;

private:
    // Takes no lock. FindCompParam locks around it, while CanTradeSymbol calls it bare.
    TCompParamItem* FindUnlocked(std::string_view compId, std::string_view symbol) const;
};
