#include "TestRecords.h"

#include <cmath>

#include "core/TextUtils.h"
#include "records/Products.h"

TProductItem& AddTestProduct(TProducts& products, const TTestProduct& spec)
{
    TProductItem* p = products.Add();
    p->Symbol = spec.Symbol;
    p->DSymbol = spec.Symbol;
    p->sName = Utf8ToGbk(spec.NameUtf8.empty() ? spec.Symbol : spec.NameUtf8);
    p->itype = spec.itype;
    p->Digit = spec.Digit;
    p->dUnit = spec.dUnit > 0 ? spec.dUnit : std::pow(10.0, -spec.Digit);
    p->Bid = spec.Bid;
    p->Ask = spec.Ask;
    p->Rate = 1;
    p->MRate = 1;
    p->FMrgRate = 100;
    p->StopPips = spec.StopPips;
    p->LimitPips = spec.LimitPips;
    p->HangPips = spec.HangPips;
    p->DAmount = spec.DAmount;
    p->State = spec.State;
    return *p;
}
