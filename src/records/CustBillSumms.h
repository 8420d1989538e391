#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/TextUtils.h"
#include "records/CollectionDBEx.h"

class TCustBillItem;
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
    using TBillEntry = std::pair<const TCustBillItem*, TCustBillSummItem*>;

    TCustBillSummItem* FindGroup(std::string_view symbol, int side, std::string_view custId) const;
    // Under this list's lock: the entries grouped by symbol, when this list changed.
    void IndexEntries();
    // Under both locks: for each symbol, its bills with their entries, in bill
    // order, when either list changed.
    void IndexBills();

    // A tick finds its entries, and the bills that feed them, here instead of
    // comparing every entry's and every bill's symbol.
    uint64_t m_entriesStamp = 0;
    std::unordered_map<std::string, int, TextHash, TextEqual> m_symbolGroup;
    std::vector<int> m_entryStart; // symbol group g owns [m_entryStart[g], m_entryStart[g + 1])
    std::vector<TCustBillSummItem*> m_entries;
    uint64_t m_billsEntriesStamp = 0;
    uint64_t m_billsStamp = 0;
    const TCustBills* m_indexedBills = nullptr;
    std::vector<int> m_billStart; // likewise into m_billEntries
    std::vector<TBillEntry> m_billEntries;
    std::vector<int> m_scratch;
};
