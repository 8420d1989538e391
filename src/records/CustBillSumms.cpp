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
    Clear();
    if (Bills == nullptr)
        return;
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
        s->Amount += b.Amount;
        s->OpenPrice += b.OpenPrice;
        s->ClosePrice = b.ClosePrice;
        s->MTMpl += b.MTMpl;
    }
}

void TCustBillSumms::TickUpdate(const TTickRecord& tick)
{
    std::lock_guard<std::recursive_mutex> guard(Mutex());
    if (Bills == nullptr)
        return;
    const std::string_view symbol = tick.SymbolView();
    bool any = false;
    for (int i = 0; i < Count(); ++i) {
        TCustBillSummItem* s = GetItem(i);
        if (SameText(s->Symbol, symbol)) {
            s->Qty = 0;
            s->Amount = 0;
            s->OpenPrice = 0;
            s->MTMpl = 0;
            any = true;
        }
    }
    if (!any)
        return;
    std::lock_guard<std::recursive_mutex> billsGuard(Bills->Mutex());
    for (int i = 0; i < Bills->Count(); ++i) {
        const TCustBillItem& b = *Bills->GetItem(i);
        if (!SameText(b.Symbol, symbol))
            continue;
        // A bill added since the last rebuild has no entry yet; the rebuild that follows its push adds it.
        if (TCustBillSummItem* s = FindGroup(b.Symbol, b.itype, b.CustId)) {
            s->Qty += b.Qty;
            s->Amount += b.Amount;
            s->OpenPrice += b.OpenPrice;
            s->ClosePrice = b.ClosePrice;
            s->MTMpl += b.MTMpl;
        }
    }
}
