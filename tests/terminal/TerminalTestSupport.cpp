#include "TerminalTestSupport.h"

#include <cstdlib>

#include <QApplication>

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
    TProductItem* p = products.Add();
    p->Symbol = symbol;
    p->sName = Utf8ToGbk(nameUtf8);
    p->Digit = digit;
    p->State = state;
    p->DAmount = dAmount;
    p->dUnit = digit > 0 ? 1.0 / (digit == 5 ? 10000 : 100) : 1;
    return p;
}
