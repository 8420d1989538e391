#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

class TDataSet;
class TField;

// One expression of a report template: numbers, "texts", names (a variable,
// a field of the band's data set, or DataSet.Field), + - * /, comparisons
// (= <> < > <= >=) and the functions SUM(x), COUNT(), ABS(x), IIF(c, a, b).
// The report engine binds names and aggregates before it evaluates.
struct TReportExpr
{
    enum class TOp
    {
        Number,
        Text,
        Name,
        Call,
        Neg,
        Add,
        Sub,
        Mul,
        Div,
        Eq,
        Ne,
        Lt,
        Gt,
        Le,
        Ge,
    };

    TOp Op = TOp::Number;
    double Number = 0;
    std::string Text; // literal, name or function name
    std::vector<std::unique_ptr<TReportExpr>> Args;

    // Set by binding.
    TDataSet* DataSet = nullptr;
    TField* Field = nullptr;
    int Slot = -1; // variable or aggregate index

    // nullptr with a message for malformed text.
    static std::unique_ptr<TReportExpr> Parse(std::string_view text, std::string& error);
};
