#pragma once

#include <string>

// What an expression of a report template yields.
struct TReportValue
{
    enum class TKind
    {
        Null,
        Number,
        Date, // days since 1899-12-30, the fraction the time of day
        Text, // UTF-8
    };

    TKind Kind = TKind::Null;
    double Number = 0;
    std::string Text;

    static TReportValue OfNumber(double v) { return {TKind::Number, v, {}}; }
    static TReportValue OfDate(double v) { return {TKind::Date, v, {}}; }
    static TReportValue OfText(std::string v) { return {TKind::Text, 0, std::move(v)}; }
    bool IsNumeric() const { return Kind == TKind::Number || Kind == TKind::Date; }
};
