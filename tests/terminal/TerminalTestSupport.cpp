#include "TerminalTestSupport.h"

#include <cstdlib>

#include <QApplication>

#include "TestRecords.h"
#include "app/ApplicationEx.h"

#include "core/TextUtils.h"
#include "records/Products.h"

QApplication& TestApp()
{
    static int argc = 1;
    static char name[] = "test_terminal";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        if (!std::getenv("QT_QPA_PLATFORM"))
            setenv("QT_QPA_PLATFORM", "offscreen", 1);
        return new TApplicationEx(argc, argv);
    }();
    return *app;
}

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
