/*
 * Turns report values into cell text and spreadsheet number formats according to a TCellFormat.
 * Parse maps a template's format name to the enum, and PriceDigits derives a price's decimals from
 * the pip size. Text chooses the printing rule: null and text values bypass the format, numbers
 * take the format's case, and General falls back to date or plain-number printing by the value's
 * kind. SpreadsheetFormat mirrors the same cases as pattern strings.
 */
#include "report/ReportFormat.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <utility>

#include "core/TextUtils.h"
#include "core/ToolsUtils.h"

namespace {

bool Near(double a, double b)
{
    // Pip sizes are doubles, so an exact == against 0.0001 could miss; the 1e-9 tolerance is far
    // below any pip step.
    return std::fabs(a - b) < 1e-9;
}

std::string General(double v)
{
    // Whole numbers below 1e15 print with no decimals, so 42.0 gives "42". Other values use 10
    // significant digits, so 0.1 + 0.2 gives "0.3" rather than its binary noise.
    if (std::isfinite(v) && v == std::floor(v) && std::fabs(v) < 1e15) {
        char text[32];
        std::snprintf(text, sizeof text, "%.0f", v);
        return text;
    }
    char text[40];
    std::snprintf(text, sizeof text, "%.10g", v);
    return text;
}

std::string DateText(double t, bool withTime)
{
    // A zero date stands for no date and prints as an empty cell.
    if (t == 0)
        return {};
    return FormatDateTime(withTime ? "mm/dd/yyyy hh:nn" : "mm/dd/yyyy", t, '/');
}

} // namespace

namespace ReportFormat {

bool Parse(std::string_view name, TCellFormat& format)
{
    static const std::array<std::pair<const char*, TCellFormat>, 9> kNames{{
        {"general", TCellFormat::General},
        {"money", TCellFormat::Money},
        {"amount", TCellFormat::Amount},
        {"price", TCellFormat::Price},
        {"lots", TCellFormat::Lots},
        {"int", TCellFormat::Int},
        {"date", TCellFormat::Date},
        {"datetime", TCellFormat::DateTime},
        {"side", TCellFormat::Side},
    }};
    for (const auto& [text, value] : kNames) {
        if (SameText(name, text)) {
            format = value;
            return true;
        }
    }
    return false;
}

std::string Money(double v)
{
    // Parentheses are used only when the negative's text differs from the text of its magnitude.
    // Values within 0.005 of zero are passed as exactly 0.0, so they format as zero itself.
    if (v < 0 && FormatAmount(2, false, "", v) != FormatAmount(2, false, "", -v))
        return "(" + FormatAmount(2, false, "", -v) + ")";
    return FormatAmount(2, false, "", std::fabs(v) < 0.005 ? 0.0 : v);
}

int PriceDigits(double dUnit)
{
    if (Near(dUnit, 0.0001))
        return 4;
    if (Near(dUnit, 0.01))
        return 2;
    if (Near(dUnit, 0.1))
        return 1;
    // Any other pip size, such as 0.001, falls back to 4 decimals.
    return 4;
}

std::string Price(double v, int digits)
{
    return FormatAmount(digits, false, "", v);
}

std::string Text(const TReportValue& value, TCellFormat format, int priceDigits, const TSideTexts* sides)
{
    using K = TReportValue::TKind;
    // Null and text values ignore the format, so a text in a money column prints unchanged.
    if (value.Kind == K::Null)
        return {};
    if (value.Kind == K::Text)
        return value.Text;
    const double v = value.Number;
    switch (format) {
    case TCellFormat::Money:
        return Money(v);
    case TCellFormat::Amount:
    case TCellFormat::Lots:
        return FormatAmount(2, false, "", v);
    case TCellFormat::Price:
        return Price(v, priceDigits);
    case TCellFormat::Int:
        return FormatAmount(0, false, "", v);
    case TCellFormat::Date:
        return DateText(v, false);
    case TCellFormat::DateTime:
        return DateText(v, true);
    case TCellFormat::Side: {
        static const TSideTexts builtIn;
        const TSideTexts& words = sides ? *sides : builtIn;
        // Only an exact 0 is the sell side; 1, -1 or 0.5 all print the buy word.
        return v == 0 ? words.Sell : words.Buy;
    }
    case TCellFormat::General:
        break;
    }
    // A General date shows the time only when it has a fraction: 45000 prints the date alone,
    // while 45000.5 prints the date and time.
    if (value.Kind == K::Date)
        return DateText(v, v != std::floor(v));
    return General(v);
}

std::string SpreadsheetFormat(TCellFormat format, int priceDigits)
{
    switch (format) {
    case TCellFormat::Money:
        return "#,##0.00;(#,##0.00)";
    case TCellFormat::Amount:
    case TCellFormat::Lots:
        return "#,##0.00";
    case TCellFormat::Price:
        // With 4 price digits this gives "#,##0.0000"; 0 digits drop the decimal point.
        return priceDigits > 0 ? "#,##0." + std::string(static_cast<std::size_t>(priceDigits), '0') : "#,##0";
    case TCellFormat::Int:
        return "#,##0";
    case TCellFormat::Date:
        return "mm/dd/yyyy";
    case TCellFormat::DateTime:
        return "mm/dd/yyyy hh:mm";
    case TCellFormat::Side:
    case TCellFormat::General:
        break;
    }
    return {};
}

} // namespace ReportFormat
