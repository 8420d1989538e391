#pragma once

#include <string>

class TProductItem;
class TProducts;

// A product as tests build it by hand; the fields left out keep these defaults.
// Designated initialisers name what a test cares about:
//   AddTestProduct(products, {.Symbol = "USDJPY", .itype = 2, .Digit = 3, .dUnit = 0.01});
struct TTestProduct
{
    std::string Symbol;
    std::string NameUtf8; // empty: the symbol
    int itype = 1;        // 1 direct, 2 indirect, 3 cross
    int Digit = 4;
    double dUnit = 0; // 0: one step of the last digit
    double Bid = 0;
    double Ask = 0;
    int StopPips = 0;
    int LimitPips = 0;
    int HangPips = 0;
    int DAmount = 100000;
    int State = 1;
};

TProductItem& AddTestProduct(TProducts& products, const TTestProduct& want);
