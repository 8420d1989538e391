#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/TextUtils.h"

#include "records/CollectionDBEx.h"

class TProductItem;
class TProducts;
class TSYSParams;

// An open position or a pending order.
class TCustBillItem : public TCollectionDBItem
{
public:
    static const TPropertyList& ClassProperties();
    const TPropertyList& Properties() const override;

    // The figures the valuation reads and writes on every tick come first, so that
    // they share a cache line or two; the wire order comes from the names, not from here.
    int32_t itype = 0; // 1 buy, 0 sell
    int32_t Amount = 0;
    int32_t CloseAmount = 0;
    int32_t Qty = 0;
    int32_t CloseQty = 0;
    int32_t pips = 0;
    double dUnit = 0;
    double OpenPrice = 0;
    double ClosePrice = 0;
    double MTMpl = 0;
    double Prms = 0;
    double Comm = 0;
    double usedMrg = 0;
    // Local: value of one pip of the open amount, filled by the valuation.
    double PipValue = 0;

    std::string AlertAlias;
    std::string AlertEmail;
    std::string BillId;
    std::string Checksum;
    std::string CompId;
    std::string CustId;
    std::string CustName;
    TDateTime dtOpen = 0;
    int32_t FId = 0;
    int32_t Leverage = 0;
    double Limit = 0;
    double Price = 0;
    std::string RefBillId;
    TDateTime ReOpenDt = 0;
    int32_t reserved_1 = 0;
    int32_t reserved_2 = 0;
    std::string reserved_3;
    std::string reserved_4;
    double reserved_5 = 0;
    double reserved_6 = 0;
    int32_t State = 0; // 1 open position, 2 pending order
    double Stop = 0;
    int32_t StopMPips = 0;
    std::string stype; // "MO", "CT", "EL", "ES"
    std::string Symbol;
    int32_t UnitSize = 0;
    TDateTime validDt = 0;
};

// One account's share of a bill list, kept for the account totals. Every sum
// adds up in list order, as a scan of the list would, so the totals do not
// depend on how they were kept.
struct TBillAccountFigures
{
    int32_t Count = 0;
    // One entry per bill of the account, in list order; MTMpl follows every tick.
    std::vector<double> MTMpl;
    std::vector<double> usedMrg;
    double Prms = 0;
    double Comm = 0;
    double UsedMrgSum = 0;
    int64_t OpenAmount = 0; // Amount - CloseAmount
    int64_t OpenQty = 0;    // Qty - CloseQty

    // start plus the values, added one after the other in their order. Out of
    // line, so that the running sum stays in a register.
    static double SumInOrder(const std::vector<double>& values, double start);
};

enum class TBillListKind
{
    Positions, // expects State 1
    Pending,   // expects State 2
};

// The open-position or the pending-order list, valued against the linked
// product list on every tick.
class TCustBills : public TCollectionOf<TCustBillItem, TCollectionDBEx>
{
public:
    explicit TCustBills(TBillListKind kind = TBillListKind::Positions);
    std::string ClassName() const override;

    TBillListKind Kind() const { return m_kind; }
    int ExpectedState() const { return m_kind == TBillListKind::Positions ? 1 : 2; }

    // Applies a pushed or fetched list: a bill whose State no longer fits this list
    // is removed; any other replaces the bill of the same number (keeping its place)
    // or is appended, and is revalued.
    void MergeFrom(const TCustBills& source);
    // Removes the last bill with that number. No lock.
    bool DeleteBill(std::string_view billId);
    bool IndexOfBill(std::string_view billId, int& index) const;
    bool FindBill(std::string_view billId, TCustBillItem*& item) const;

    // Closing price, pips, floating profit and pip value of one bill from its
    // product's prices; nothing without a product list or a known product.
    // Sets Changed.
    virtual void Revalue(TCustBillItem& item);
    // The valuation of one bill at a product's prices (the server values the same way).
    static void RevalueWith(TCustBillItem& item, const TProductItem& product);
    // Positions: revalues every bill of the tick's symbol, Changed telling whether
    // any matched. Pending orders: only the current price of their side follows
    // the market, and Changed stays clear.
    void TickUpdate(const TTickRecord& tick) override;

    // The figures of one account's bills (account names compare without case).
    // Call under the list's lock; valid until the list changes or the next tick.
    // Bills change through the list (refills, merges, ticks); code that changes a
    // bill's identity or its amounts, margin, commission or premium in place calls
    // Touch.
    const TBillAccountFigures& AccountFigures(std::string_view custId);

    // Links set by the data module (not owned).
    TProducts* Products = nullptr;
    TSYSParams* SysParams = nullptr;
    // Whether the last tick or update recalculated any bill.
    bool Changed = false;

protected:
    // Stores Limit in a "LIMIT_" field as well, when the data set has one.
    void FillRow(const TCollectionItemEx& item, TDataSet& dataSet) override;

private:
    // The bills of one symbol: a range of m_bySymbol, and the symbol's product
    // as last looked up, with the product list's stamp at that time.
    struct TSymbolGroup
    {
        int First = 0;
        int Last = 0;
        const TProducts* ProductList = nullptr;
        uint64_t ProductsStamp = 0;
        const TProductItem* Product = nullptr;
    };

    int IndexOfUnlocked(std::string_view billId) const;
    // Under the lock: regroups the bills by symbol when the list changed since the last grouping.
    void IndexSymbols();
    const TProductItem* GroupProduct(TSymbolGroup& group, std::string_view symbol);

    TBillListKind m_kind;
    // A tick finds its bills here instead of comparing every bill's symbol.
    uint64_t m_symbolStamp = 0;
    std::unordered_map<std::string, int, TextHash, TextEqual> m_groupOfSymbol;
    std::vector<TSymbolGroup> m_groups;
    std::vector<int> m_bySymbol; // list indices, grouped
    std::vector<int> m_groupOfBill;
    // The account totals read this instead of comparing every bill's account.
    uint64_t m_accountStamp = 0;
    std::string m_account;
    TBillAccountFigures m_figures;
    std::vector<const TCustBillItem*> m_accountBills;
    std::vector<int> m_slotOfBill; // per list index: its place in m_figures, or -1
    // A bill was revalued outside a tick: reread the floating profits.
    bool m_figuresStale = false;
};
