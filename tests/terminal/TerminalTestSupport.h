#pragma once

#include <string>

class QApplication;
class TProducts;
class TProductItem;

// One application object for the whole test program (offscreen platform).
QApplication& TestApp();

TProductItem* AddProduct(TProducts& products, const std::string& symbol, const std::string& nameUtf8, int digit,
                         int state = 1, int dAmount = 100000);

// A fixture's first member, so that the application exists before any widget member.
struct TTestAppScope
{
    TTestAppScope() { TestApp(); }
};
