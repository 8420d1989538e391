#pragma once

#include <string>
#include <string_view>

#include "report/ReportValue.h"

// How a report cell prints its value.
enum class TCellFormat
{
    General,
    Money,  // 2 decimals grouped; a negative amount in parentheses: -1234.5 -> (1,234.50)
    Amount, // 2 decimals grouped, a minus sign when negative
    Price,  // decimals from the row's pip size (dUnit), grouped
    Lots,   // 2 decimals grouped
    Int,    // no decimals, grouped
    Date,   // mm/dd/yyyy
    DateTime,
    Side, // 0 prints "卖", anything else "买"
};

// The words the side format prints.
struct TSideTexts
{
    std::string Sell = "卖";
    std::string Buy = "买";
};

namespace ReportFormat {

bool Parse(std::string_view name, TCellFormat& format);
std::string Money(double v);
// 4 decimals for a pip of 0.0001, 2 for 0.01, 1 for 0.1, otherwise 4.
int PriceDigits(double dUnit);
std::string Price(double v, int digits);
// The printed text of a value; priceDigits serves Price only, sides Side only (null:
// the built-in words).
std::string Text(const TReportValue& value, TCellFormat format, int priceDigits, const TSideTexts* sides = nullptr);
// The same rule as a spreadsheet number format ("" for text cells).
std::string SpreadsheetFormat(TCellFormat format, int priceDigits);

} // namespace ReportFormat
