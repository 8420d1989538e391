#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "records/CollectionDBEx.h"

class TCustBills;

// Totals of the open positions of one symbol, side and account.
class TCustBillSummItem : public TCollectionDBItem
{
public:
    static const TPropertyList& ClassProperties();
    const TPropertyList& Properties() const override;

    std::string Symbol;
    int32_t itype = 0; // side: 1 buy, 0 sell
    std::string CustId;
    int32_t Qty = 0;
    int32_t Amount = 0;
    double OpenPrice = 0;  // sum of the opening prices
    double ClosePrice = 0; // of the last bill
    double MTMpl = 0;
};

// Rebuilt after every change of the position list, updated on every tick.
class TCustBillSumms : public TCollectionOf<TCustBillSummItem, TCollectionDBEx>
{
public:
    std::string ClassName() const override;

    bool FindSumm(std::string_view symbol, int side, TCustBillSummItem*& item) const;
    // One entry per (symbol, side, account) of the linked position list.
    void Rebuild();
    // Recomputes the entries of the tick's symbol from the (already revalued) positions.
    void TickUpdate(const TTickRecord& tick) override;

    // The open-position list (not owned), set by the data module.
    TCustBills* Bills = nullptr;

private:
    TCustBillSummItem* FindGroup(std::string_view symbol, int side, std::string_view custId) const;
};
