#include "records/CustBills.h"

#include <cstdint>
#include <mutex>

#include "core/TextUtils.h"
#include "records/DataSet.h"
#include "records/Products.h"
#include "records/TickRecord.h"

const TPropertyList& TCustBillItem::ClassProperties()
{
    using T = TCustBillItem;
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

TCustBills::TCustBills(TBillListKind kind) : m_kind(kind) {}

std::string TCustBills::ClassName() const
{
    return "TCustBills";
}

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
    if (&source == this)
        return;
    std::lock_guard<std::recursive_mutex> guard(Mutex());
    for (int i = 0; i < source.Count(); ++i) {
        const TCustBillItem& bill = *source.GetItem(i);
        if (bill.State != ExpectedState()) {
            DeleteBill(bill.BillId);
            continue;
        }
        const int index = IndexOfUnlocked(bill.BillId);
        TCustBillItem* target = index >= 0 ? GetItem(index) : Add();
        target->Assign(bill);
        Revalue(*target);
    }
}

void TCustBills::RevalueWith(TCustBillItem& b, const TProductItem& p)
{
    const bool buy = b.itype == 1;
    b.ClosePrice = buy ? p.Bid : p.Ask;
    const double open = static_cast<double>(b.Amount) - b.CloseAmount;
    b.PipValue = open * b.dUnit * p.Rate;
    const double d = buy ? b.ClosePrice - b.OpenPrice : b.OpenPrice - b.ClosePrice;
    // A bill without a pip size has no pip count; dividing would make it infinite.
    const double pips = b.dUnit != 0 ? RoundHalfEven(d / b.dUnit) : 0;
    b.pips = pips >= INT32_MIN && pips <= INT32_MAX ? static_cast<int32_t>(pips) : (pips < 0 ? INT32_MIN : INT32_MAX);
    b.MTMpl = open * p.Rate * d;
}

void TCustBills::Revalue(TCustBillItem& item)
{
    if (Products == nullptr)
        return;
    const TProductItem* p = Products->ProductBySymbol(item.Symbol);
    if (p == nullptr)
        return;
    RevalueWith(item, *p);
    Changed = true;
}

void TCustBills::TickUpdate(const TTickRecord& tick)
{
    Changed = false;
    if (Products == nullptr)
        return;
    const std::string_view symbol = tick.SymbolView();
    const TProductItem* p = Products->ProductBySymbol(symbol);
    if (p == nullptr)
        return;
    std::lock_guard<std::recursive_mutex> guard(Mutex());
    const int n = Count();
    if (m_kind == TBillListKind::Positions) {
        bool any = false;
        for (int i = 0; i < n; ++i) {
            TCustBillItem& b = *GetItem(i);
            if (b.Symbol.size() == symbol.size() && SameText(b.Symbol, symbol)) {
                RevalueWith(b, *p);
                any = true;
            }
        }
        Changed = any;
        return;
    }
    for (int i = 0; i < n; ++i) {
        TCustBillItem& b = *GetItem(i);
        if (b.Symbol.size() == symbol.size() && SameText(b.Symbol, symbol))
            b.ClosePrice = b.itype == 1 ? p->Ask : p->Bid;
    }
}

void TCustBills::FillRow(const TCollectionItemEx& item, TDataSet& dataSet)
{
    TField* field = dataSet.FindField("LIMIT_");
    if (field != nullptr && !field->ReadOnly())
        field->SetFloat(static_cast<const TCustBillItem&>(item).Limit);
}
