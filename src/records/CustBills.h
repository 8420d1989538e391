#pragma once

#include <cstdint>
#include <string>
#include <string_view>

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

    std::string AlertAlias;
    std::string AlertEmail;
    int32_t Amount = 0;
    std::string BillId;
    std::string Checksum;
    int32_t CloseAmount = 0;
    double ClosePrice = 0;
    int32_t CloseQty = 0;
    double Comm = 0;
    std::string CompId;
    std::string CustId;
    std::string CustName;
    TDateTime dtOpen = 0;
    double dUnit = 0;
    int32_t FId = 0;
    int32_t itype = 0; // 1 buy, 0 sell
    int32_t Leverage = 0;
    double Limit = 0;
    double MTMpl = 0;
    double OpenPrice = 0;
    int32_t pips = 0;
    double Price = 0;
    double Prms = 0;
    int32_t Qty = 0;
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
    double usedMrg = 0;
    TDateTime validDt = 0;

    // Local: value of one pip of the open amount, filled by the valuation.
    double PipValue = 0;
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
    // Positions: revalues every bill of the tick's symbol, Changed telling whether
    // any matched. Pending orders: only the current price of their side follows
    // the market, and Changed stays clear.
    void TickUpdate(const TTickRecord& tick) override;

    // Links set by the data module (not owned).
    TProducts* Products = nullptr;
    TSYSParams* SysParams = nullptr;
    // Whether the last tick or update recalculated any bill.
    bool Changed = false;

protected:
    // Stores Limit in a "LIMIT_" field as well, when the data set has one.
    void FillRow(const TCollectionItemEx& item, TDataSet& dataSet) override;

private:
    int IndexOfUnlocked(std::string_view billId) const;
    static void RevalueWith(TCustBillItem& item, const TProductItem& product);

    TBillListKind m_kind;
};
