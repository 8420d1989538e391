/*
 * Keeps totals of the linked position list per symbol, side and account. Rebuild refills every
 * total from all bills; TickUpdate then recomputes only the ticked symbol's entries. IndexEntries
 * groups the entries by symbol into contiguous ranges of m_entries, and IndexBills lists, per
 * group, each feeding bill with its entry. Both indexes are redone only when a recorded stamp
 * differs, so a quiet list costs one map lookup per tick. Locks are taken in a fixed order: this
 * list first, then the bills.
 */
#include "records/CustBillSumms.h"

#include <mutex>

#include "core/TextUtils.h"
#include "records/CustBills.h"
#include "records/TickRecord.h"

const TPropertyList& TCustBillSummItem::ClassProperties()
{
    using T = TCustBillSummItem;
    static const TPropertyList list = TPropertyBuilder<T>("TCustBillSummItem")
                                          .String("Symbol", &T::Symbol)
                                          .Int("itype", &T::itype)
                                          .String("CustId", &T::CustId)
                                          .Int("Qty", &T::Qty)
                                          .Int("Amount", &T::Amount)
                                          .Float("OpenPrice", &T::OpenPrice)
                                          .Float("ClosePrice", &T::ClosePrice)
                                          .Float("MTMpl", &T::MTMpl)
                                          .Finish();
    return list;
}

const TPropertyList& TCustBillSummItem::Properties() const
{
    return ClassProperties();
}

std::string TCustBillSumms::ClassName() const
{
    return "TCustBillSumms";
}

// Takes no lock; Rebuild calls it under both locks. Side compares exactly, symbol and account
// without case, and the first match wins.
TCustBillSummItem* TCustBillSumms::FindGroup(std::string_view symbol, int side, std::string_view custId) const
{
    for (int i = 0; i < Count(); ++i) {
        TCustBillSummItem* s = GetItem(i);
        if (s->itype == side && SameText(s->Symbol, symbol) && SameText(s->CustId, custId))
            return s;
    }
    return nullptr;
}

bool TCustBillSumms::FindSumm(std::string_view symbol, int side, TCustBillSummItem*& item) const
{
    std::lock_guard<std::recursive_mutex> guard(Mutex());
    for (int i = 0; i < Count(); ++i) {
        TCustBillSummItem* s = GetItem(i);
        // Only symbol and side are checked. When several accounts hold the same symbol and side,
        // the first entry in list order is returned, whatever its account.
        if (s->itype == side && SameText(s->Symbol, symbol)) {
            item = s;
            return true;
        }
    }
    return false;
}

void TCustBillSumms::Rebuild()
{
    std::lock_guard<std::recursive_mutex> guard(Mutex());
    // The list is cleared even when no bills are linked, which leaves it empty.
    Clear();
    if (Bills == nullptr)
        return;
    // The lock order matches TickUpdate's (this list, then the bills), so neither path waits on
    // the other in reverse.
    std::lock_guard<std::recursive_mutex> billsGuard(Bills->Mutex());
    for (int i = 0; i < Bills->Count(); ++i) {
        const TCustBillItem& b = *Bills->GetItem(i);
        TCustBillSummItem* s = FindGroup(b.Symbol, b.itype, b.CustId);
        if (s == nullptr) {
            s = Add();
            s->Symbol = b.Symbol;
            s->itype = b.itype;
            s->CustId = b.CustId;
        }
        s->Qty += b.Qty;
        // OpenPrice is summed rather than averaged, while ClosePrice is overwritten, so the
        // group's last bill in list order sets it. For example, bills opened at 1.10 and 1.20 give
        // OpenPrice 2.30.
        s->Amount += b.Amount;
        s->OpenPrice += b.OpenPrice;
        s->ClosePrice = b.ClosePrice;
        s->MTMpl += b.MTMpl;
    }
}

void TCustBillSumms::IndexEntries()
{
    // A matching stamp means the grouping still fits the current entries, so nothing is redone.
    if (m_entriesStamp == Stamp())
        return;
    m_symbolGroup.clear();
    const int n = Count();
    m_scratch.resize(static_cast<std::size_t>(n));
    std::vector<int> sizes;
    for (int i = 0; i < n; ++i) {
        // First pass: try_emplace gives each new symbol the next group number, sizes counts
        // entries per group, and m_scratch records each entry's group. For example, entries of
        // symbols A, B, A get groups 0, 1, 0 and sizes [2, 1].
        const auto [it, added] = m_symbolGroup.try_emplace(GetItem(i)->Symbol, static_cast<int>(sizes.size()));
        if (added)
            sizes.push_back(0);
        ++sizes[static_cast<std::size_t>(it->second)];
        m_scratch[static_cast<std::size_t>(i)] = it->second;
    }
    // Prefix sums turn the sizes into group starts: sizes [2, 1] give m_entryStart [0, 2, 3].
    m_entryStart.assign(sizes.size() + 1, 0);
    for (std::size_t g = 0; g < sizes.size(); ++g)
        m_entryStart[g + 1] = m_entryStart[g] + sizes[g];
    m_entries.resize(static_cast<std::size_t>(n));
    // next begins at each group's start, and the second pass fills slots in list order. In the
    // example, m_entries becomes [e0, e2, e1].
    std::vector<int> next(m_entryStart.begin(), m_entryStart.end() - 1);
    for (int i = 0; i < n; ++i)
        m_entries[static_cast<std::size_t>(next[static_cast<std::size_t>(m_scratch[static_cast<std::size_t>(i)])]++)] =
            GetItem(i);
    m_entriesStamp = Stamp();
    // Clearing this stamp forces IndexBills to rebuild on the next tick.
    m_billsEntriesStamp = 0; // the bills' entries point into the old grouping
}

void TCustBillSumms::IndexBills()
{
    // Runs only after IndexEntries, with Bills non-null and both locks held. The index is rebuilt
    // when this list regrouped, another bill list was linked, or the bills' stamp moved.
    if (m_billsEntriesStamp == Stamp() && m_indexedBills == Bills && m_billsStamp == Bills->Stamp())
        return;
    // IndexEntries always leaves at least one start, so an empty list gives 0 groups.
    const std::size_t groups = m_entryStart.size() - 1;
    const int n = Bills->Count();
    // Per bill: its symbol group and entry, or none (a bill added since the last
    // rebuild, or of a symbol without entries, feeds nothing).
    std::vector<TBillEntry> entryOf(static_cast<std::size_t>(n), TBillEntry{nullptr, nullptr});
    // m_scratch now holds each bill's group, and stays -1 for bills that feed no entry.
    m_scratch.assign(static_cast<std::size_t>(n), -1);
    std::vector<int> sizes(groups, 0);
    for (int i = 0; i < n; ++i) {
        const TCustBillItem& b = *Bills->GetItem(i);
        const auto it = m_symbolGroup.find(b.Symbol);
        if (it == m_symbolGroup.end())
            continue;
        // The group's range keeps list order, so this scan finds the same entry FindGroup picked
        // when Rebuild created it.
        const std::size_t g = static_cast<std::size_t>(it->second);
        // The first entry of the bill's side and account, as FindGroup would give.
        for (int e = m_entryStart[g]; e < m_entryStart[g + 1]; ++e) {
            TCustBillSummItem* s = m_entries[static_cast<std::size_t>(e)];
            if (s->itype == b.itype && SameText(s->CustId, b.CustId)) {
                entryOf[static_cast<std::size_t>(i)] = {&b, s};
                m_scratch[static_cast<std::size_t>(i)] = it->second;
                ++sizes[g];
                break;
            }
        }
    }
    // Uses the same counting layout as IndexEntries, but only matched bills get a slot in
    // m_billEntries.
    m_billStart.assign(groups + 1, 0);
    for (std::size_t g = 0; g < groups; ++g)
        m_billStart[g + 1] = m_billStart[g] + sizes[g];
    m_billEntries.resize(static_cast<std::size_t>(m_billStart[groups]));
    std::vector<int> next(m_billStart.begin(), m_billStart.end() - 1);
    for (int i = 0; i < n; ++i) {
        const int g = m_scratch[static_cast<std::size_t>(i)];
        if (g >= 0)
            m_billEntries[static_cast<std::size_t>(next[static_cast<std::size_t>(g)]++)] =
                entryOf[static_cast<std::size_t>(i)];
    }
    // Recording all three keys lets the next tick skip this work while neither list nor the link
    // has changed.
    m_billsEntriesStamp = Stamp();
    m_indexedBills = Bills;
    m_billsStamp = Bills->Stamp();
}

void TCustBillSumms::TickUpdate(const TTickRecord& tick)
{
    std::lock_guard<std::recursive_mutex> guard(Mutex());
    if (Bills == nullptr)
        return;
    // IndexEntries needs only this list's lock, so it runs before the bills' lock is taken.
    IndexEntries();
    const auto found = m_symbolGroup.find(tick.SymbolView());
    if (found == m_symbolGroup.end())
        return;
    const std::size_t g = static_cast<std::size_t>(found->second);
    // The sums of every entry in the group are zeroed. ClosePrice is not reset: the bills
    // overwrite it, and an entry with no feeding bill keeps its old value.
    for (int e = m_entryStart[g]; e < m_entryStart[g + 1]; ++e) {
        TCustBillSummItem* s = m_entries[static_cast<std::size_t>(e)];
        s->Qty = 0;
        s->Amount = 0;
        s->OpenPrice = 0;
        s->MTMpl = 0;
    }
    std::lock_guard<std::recursive_mutex> billsGuard(Bills->Mutex());
    // The pairs point into both lists. They are read only after IndexBills has checked or rebuilt
    // them against both stamps.
    IndexBills();
    for (int k = m_billStart[g]; k < m_billStart[g + 1]; ++k) {
        const auto& [b, s] = m_billEntries[static_cast<std::size_t>(k)];
        s->Qty += b->Qty;
        s->Amount += b->Amount;
        s->OpenPrice += b->OpenPrice;
        s->ClosePrice = b->ClosePrice;
        s->MTMpl += b->MTMpl;
    }
}
