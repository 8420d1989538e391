/*
 * Supplies the shared test application, built through WidgetTestApp with a factory that creates a
 * TApplicationEx, and a helper that adds a product record whose pip unit follows from its digit
 * count.
 */
#include "TerminalTestSupport.h"

#include <cstdlib>

#include <QApplication>

#include "TestRecords.h"
#include "WidgetTestSupport.h"
#include "app/ApplicationEx.h"

#include "core/TextUtils.h"
#include "records/Products.h"

QApplication& TestApp()
{
    return WidgetTestApp("test_terminal", false,
                         [](int& argc, char** argv) -> QApplication* { return new TApplicationEx(argc, argv); });
}

// For example, digit 5 gives dUnit 0.0001, digit 3 gives 0.01 and digit 0 gives 1. The result
// points at the record AddTestProduct stored in products.
TProductItem* AddProduct(TProducts& products, const std::string& symbol, const std::string& nameUtf8, int digit,
                         int state, int dAmount)
{
    // A pip is the fourth decimal of five-digit quotes, the second of the others.
    return &AddTestProduct(products, {.Symbol = symbol,
                                      .NameUtf8 = nameUtf8,
                                      .Digit = digit,
                                      .dUnit = digit > 0 ? 1.0 / (digit == 5 ? 10000 : 100) : 1,
                                      .DAmount = dAmount,
                                      .State = state});
}
