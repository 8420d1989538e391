/*
 * Adds a product to a list from a test description, using the symbol as the display symbol and, by
 * default, as the name. The rates are fixed: Rate and MRate are 1 and FMrgRate is 100.
 */
#include "TestRecords.h"

#include <cmath>

#include "core/TextUtils.h"
#include "records/Products.h"

TProductItem& AddTestProduct(TProducts& products, const TTestProduct& want)
{
    TProductItem* p = products.Add();
    p->Symbol = want.Symbol;
    p->DSymbol = want.Symbol;
    p->sName = Utf8ToGbk(want.NameUtf8.empty() ? want.Symbol : want.NameUtf8);
    p->itype = want.itype;
    p->Digit = want.Digit;
    // A dUnit of 0 or less falls back to one step of the last digit, so Digit 4 gives 0.0001.
    p->dUnit = want.dUnit > 0 ? want.dUnit : std::pow(10.0, -want.Digit);
    p->Bid = want.Bid;
    p->Ask = want.Ask;
    p->Rate = 1;
    p->MRate = 1;
    p->FMrgRate = 100;
    p->StopPips = want.StopPips;
    p->LimitPips = want.LimitPips;
    p->HangPips = want.HangPips;
    p->DAmount = want.DAmount;
    p->State = want.State;
    return *p;
}
