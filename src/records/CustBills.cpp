/*
 * Holds an open-position or pending-order list and values it against the linked product list.
 * MergeFrom applies an incoming list by bill number and revalues each merged bill. TickUpdate
 * revalues only the ticked symbol's bills, found through a grouping that IndexSymbols rebuilds
 * when the list's stamp moves; each group's product is looked up again only when the product
 * list's stamp moves. AccountFigures gathers one account's bills and sums once per stamp, then
 * follows price changes through m_slotOfBill and m_figuresStale. The work runs under the list's
 * recursive mutex, and GroupProduct also takes the product list's.
 */
#include "records/CustBills.h"

#include <cstdint>
#include <mutex>

#include "core/TextUtils.h"
#include "records/DataSet.h"
#include "records/Products.h"
#include "records/TickRecord.h"
#include "records/TradeRules.h"

const TPropertyList& TCustBillItem::ClassProperties()
{
    using T = TCustBillItem;
    // PipValue has no entry here, so it is only ever set locally by the valuation and never read
    // or written with the record.
    static const TPropertyList list = TPropertyBuilder<T>("TCustBillItem")
                                          .String("AlertAlias", &T::AlertAlias)
                                          .String("AlertEmail", &T::AlertEmail)
                                          .Int("Amount", &T::Amount)
                                          .String("BillId", &T::BillId)
                                          .String("Checksum", &T::Checksum)
                                          .Int("CloseAmount", &T::CloseAmount)
                                          .Float("ClosePrice", &T::ClosePrice)
                                          .Int("CloseQty", &T::CloseQty)
                                          .Float("Comm", &T::Comm)
                                          .String("CompId", &T::CompId)
                                          .String("CustId", &T::CustId)
                                          .String("CustName", &T::CustName)
                                          .DateTime("dtOpen", &T::dtOpen)
                                          .Float("dUnit", &T::dUnit)
                                          .Int("FId", &T::FId)
                                          .Int("itype", &T::itype)
                                          .Int("Leverage", &T::Leverage)
                                          .Float("Limit", &T::Limit)
                                          .Float("MTMpl", &T::MTMpl)
                                          .Float("OpenPrice", &T::OpenPrice)
                                          .Int("pips", &T::pips)
                                          .Float("Price", &T::Price)
                                          .Float("Prms", &T::Prms)
                                          .Int("Qty", &T::Qty)
                                          .String("RefBillId", &T::RefBillId)
                                          .DateTime("ReOpenDt", &T::ReOpenDt)
                                          .Int("reserved_1", &T::reserved_1)
                                          .Int("reserved_2", &T::reserved_2)
                                          .String("reserved_3", &T::reserved_3)
                                          .String("reserved_4", &T::reserved_4)
                                          .Float("reserved_5", &T::reserved_5)
                                          .Float("reserved_6", &T::reserved_6)
                                          .Int("State", &T::State)
                                          .Float("Stop", &T::Stop)
                                          .Int("StopMPips", &T::StopMPips)
                                          .String("stype", &T::stype)
                                          .String("Symbol", &T::Symbol)
                                          .Int("UnitSize", &T::UnitSize)
                                          .Float("usedMrg", &T::usedMrg)
                                          .DateTime("validDt", &T::validDt)
                                          .Finish();
    return list;
}

const TPropertyList& TCustBillItem::Properties() const
{
    return ClassProperties();
}

// Adds from left to right in list order, because floating-point addition is not associative. For
// example, start 0 with [1e16, 1, -1e16] gives 0, while adding 1 last would give 1.
double TBillAccountFigures::SumInOrder(const std::vector<double>& values, double start)
{
    double sum = start;
    for (const double x : values)
        sum += x;
    return sum;
}

TCustBills::TCustBills(TBillListKind kind)
    : m_kind(kind)
{
}

std::string TCustBills::ClassName() const
{
    return "TCustBills";
}

// Returns the first match in list order. DeleteBill scans from the end, so with duplicate numbers
// the two act on different bills.
int TCustBills::IndexOfUnlocked(std::string_view billId) const
{
    for (int i = 0; i < Count(); ++i) {
        if (SameText(GetItem(i)->BillId, billId))
            return i;
    }
    return -1;
}

bool TCustBills::IndexOfBill(std::string_view billId, int& index) const
{
    // On a miss, index keeps the caller's value.
    std::lock_guard<std::recursive_mutex> guard(Mutex());
    const int i = IndexOfUnlocked(billId);
    if (i < 0)
        return false;
    index = i;
    return true;
}

bool TCustBills::FindBill(std::string_view billId, TCustBillItem*& item) const
{
    std::lock_guard<std::recursive_mutex> guard(Mutex());
    const int i = IndexOfUnlocked(billId);
    if (i < 0)
        return false;
    item = GetItem(i);
    return true;
}

bool TCustBills::DeleteBill(std::string_view billId)
{
    // Takes no lock; MergeFrom calls it while holding one. Scanning backwards removes only the
    // last bill with that number.
    for (int i = Count() - 1; i >= 0; --i) {
        if (SameText(GetItem(i)->BillId, billId)) {
            Delete(i);
            return true;
        }
    }
    return false;
}

void TCustBills::MergeFrom(const TCustBills& source)
{
    // Merging a list into itself is skipped; otherwise the loop would read the very list that Add
    // and Delete change.
    if (&source == this)
        return;
    // Only this list is locked, and source is read without its own lock. Touch then invalidates
    // the stamp-keyed symbol grouping and account figures, since copied bills may change their
    // grouping keys.
    std::lock_guard<std::recursive_mutex> guard(Mutex());
    // Bills copied over in place may change symbol, side or account.
    Touch();
    for (int i = 0; i < source.Count(); ++i) {
        const TCustBillItem& bill = *source.GetItem(i);
        // A bill whose State does not fit this list removes the local bill of that number, if one
        // exists, and is never added. For example, a position list (State 1) drops a bill that
        // arrives with State 2.
        if (bill.State != ExpectedState()) {
            DeleteBill(bill.BillId);
            continue;
        }
        const int index = IndexOfUnlocked(bill.BillId);
        // A known bill keeps its index; an unknown one is appended at the end.
        TCustBillItem* target = index >= 0 ? GetItem(index) : Add();
        target->Assign(bill);
        // When there is no product list or product, Revalue does nothing, and the copied
        // ClosePrice, pips and MTMpl stay as sent.
        Revalue(*target);
    }
}

void TCustBills::RevalueWith(TCustBillItem& b, const TProductItem& p)
{
    // Only itype 1 counts as buy; any other value is valued as a sell.
    const bool buy = b.itype == 1;
    b.ClosePrice = TradeRules::ClosePrice(p, buy);
    // The open amount is Amount minus CloseAmount, taken in double. For example, 100000 and 40000
    // give 60000.
    const TPositionFigures f = TradeRules::PositionFigures(
        buy, b.OpenPrice, b.ClosePrice, static_cast<double>(b.Amount) - b.CloseAmount, b.dUnit, p.Rate);
    b.PipValue = f.PipValue;
    b.pips = f.Pips;
    b.MTMpl = f.Profit;
}

void TCustBills::Revalue(TCustBillItem& item)
{
    // With no product list or an unknown symbol, the bill, Changed and the stale flag are all left
    // untouched.
    if (Products == nullptr)
        return;
    const TProductItem* p = Products->ProductBySymbol(item.Symbol);
    if (p == nullptr)
        return;
    RevalueWith(item, *p);
    // A revaluation outside a tick is not copied into m_figures, so the flag makes AccountFigures
    // reread each bill's MTMpl.
    Changed = true;
    m_figuresStale = true;
}

void TCustBills::IndexSymbols()
{
    if (m_symbolStamp == Stamp())
        return;
    m_groupOfSymbol.clear();
    m_groups.clear();
    const int n = Count();
    m_groupOfBill.resize(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        // First pass: each group's Last briefly holds its bill count, and m_groupOfBill records
        // each bill's group.
        const auto [it, added] = m_groupOfSymbol.try_emplace(GetItem(i)->Symbol, static_cast<int>(m_groups.size()));
        if (added)
            m_groups.emplace_back();
        ++m_groups[static_cast<std::size_t>(it->second)].Last;
        m_groupOfBill[static_cast<std::size_t>(i)] = it->second;
    }
    // Each group's range follows the one before; within a group the bills keep list order.
    int start = 0;
    // Counts become starts. For example, counts 2 and 1 give First = Last = 0 and 2; the placing
    // pass then advances Last to the ranges [0, 2) and [2, 3).
    for (TSymbolGroup& g : m_groups) {
        const int size = g.Last;
        g.First = g.Last = start;
        start += size;
    }
    m_bySymbol.resize(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        TSymbolGroup& g = m_groups[static_cast<std::size_t>(m_groupOfBill[static_cast<std::size_t>(i)])];
        m_bySymbol[static_cast<std::size_t>(g.Last++)] = i;
    }
    m_symbolStamp = Stamp();
}

const TProductItem* TCustBills::GroupProduct(TSymbolGroup& group, std::string_view symbol)
{
    // Products must be non-null here; TickUpdate checks it before calling. The product list's lock
    // covers both reading its stamp and the lookup.
    std::lock_guard<std::recursive_mutex> guard(Products->Mutex());
    // A product pointer from another list, or from an older state of the list, is not reused.
    if (group.ProductList != Products || group.ProductsStamp != Products->Stamp()) {
        group.Product = Products->ProductBySymbol(symbol);
        group.ProductList = Products;
        group.ProductsStamp = Products->Stamp();
    }
    // A null product is cached as well, so an unknown symbol is looked up again only after the
    // product list changes.
    return group.Product;
}

void TCustBills::TickUpdate(const TTickRecord& tick)
{
    // Changed is cleared first, so every early return reports that nothing changed.
    Changed = false;
    if (Products == nullptr)
        return;
    const std::string_view symbol = tick.SymbolView();
    std::lock_guard<std::recursive_mutex> guard(Mutex());
    IndexSymbols();
    const auto found = m_groupOfSymbol.find(symbol);
    if (found == m_groupOfSymbol.end())
        return;
    TSymbolGroup& group = m_groups[static_cast<std::size_t>(found->second)];
    const TProductItem* p = GroupProduct(group, symbol);
    if (p == nullptr)
        return;
    const int* bills = m_bySymbol.data();
    // For positions, MTMpl is copied into the account slots only while m_figures was built at the
    // current stamp. Otherwise, AccountFigures rebuilds everything on its next call.
    if (m_kind == TBillListKind::Positions) {
        // The account's figures follow the new floating profits while they are current.
        const bool mirror = m_accountStamp == Stamp();
        for (int k = group.First; k < group.Last; ++k) {
            TCustBillItem& b = *GetItem(bills[k]);
            RevalueWith(b, *p);
            if (mirror) {
                const int slot = m_slotOfBill[static_cast<std::size_t>(bills[k])];
                // Bills of other accounts have slot -1. The copy keeps m_figures current without
                // setting the stale flag.
                if (slot >= 0)
                    m_figures.MTMpl[static_cast<std::size_t>(slot)] = b.MTMpl;
            }
        }
        Changed = group.Last > group.First;
        return;
    }
    // For pending orders only ClosePrice follows the market; pips, MTMpl and Changed are left
    // alone.
    for (int k = group.First; k < group.Last; ++k) {
        TCustBillItem& b = *GetItem(bills[k]);
        b.ClosePrice = TradeRules::PendingClosePrice(*p, b.itype == 1);
    }
}

const TBillAccountFigures& TCustBills::AccountFigures(std::string_view custId)
{
    // The cached account name is compared with ==, which is case-sensitive. The same account given
    // in another case therefore rebuilds, even though bills match it without case.
    if (m_accountStamp == Stamp() && m_account == custId) {
        // Only MTMpl is reread here. Every other sum stays as of the last rebuild, which Touch
        // forces.
        if (m_figuresStale) {
            for (std::size_t k = 0; k < m_accountBills.size(); ++k)
                m_figures.MTMpl[k] = m_accountBills[k]->MTMpl;
            m_figuresStale = false;
        }
        return m_figures;
    }
    m_account.assign(custId);
    m_accountBills.clear();
    m_figures = TBillAccountFigures();
    const int n = Count();
    m_slotOfBill.assign(static_cast<std::size_t>(n), -1);
    for (int i = 0; i < n; ++i) {
        const TCustBillItem& b = *GetItem(i);
        // The size check runs before SameText, so accounts of a different length are rejected
        // cheaply.
        if (b.CustId.size() != custId.size() || !SameText(b.CustId, custId))
            continue;
        // The slot is the bill's index in the MTMpl and usedMrg vectors, which lets TickUpdate
        // update it directly.
        m_slotOfBill[static_cast<std::size_t>(i)] = static_cast<int>(m_accountBills.size());
        m_accountBills.push_back(&b);
        m_figures.MTMpl.push_back(b.MTMpl);
        m_figures.usedMrg.push_back(b.usedMrg);
        m_figures.Prms += b.Prms;
        m_figures.Comm += b.Comm;
        m_figures.UsedMrgSum += b.usedMrg;
        // Sums are kept in int64, so many int32 amounts cannot overflow. For example, three bills
        // of 2,000,000,000 total 6,000,000,000.
        m_figures.OpenAmount += static_cast<int64_t>(b.Amount) - b.CloseAmount;
        m_figures.OpenQty += static_cast<int64_t>(b.Qty) - b.CloseQty;
    }
    m_figures.Count = static_cast<int32_t>(m_accountBills.size());
    m_accountStamp = Stamp();
    m_figuresStale = false;
    return m_figures;
}

void TCustBills::FillRow(const TCollectionItemEx& item, TDataSet& dataSet)
{
    // A data set without that field, or with it read-only, gets no Limit copy; nothing else about
    // the row changes.
    TField* field = dataSet.FindField("LIMIT_");
    if (field != nullptr && !field->ReadOnly())
        field->SetFloat(static_cast<const TCustBillItem&>(item).Limit);
}
