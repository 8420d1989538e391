/*
 * Converts indicator definitions between their source text and the fields of TIndicator, and keeps
 * lists of them that can be searched by name. ParseSource reads the text line by line and sends
 * each line somewhere by the keyword it contains. Header lines set single fields through
 * HeaderValue, "*" lines go to Remark, lines containing INPUT become TIndPara entries through
 * ParseInputLine, and all other lines go to SProgram. BuildFullSource and BuildFormulaSource go
 * the other way: JoinEntries writes the headers, then one FormatInputLine per parameter, then the
 * body, with CR LF after each. Name lookups in TIndParas and TIndicators ignore ASCII case and
 * return the first match.
 */
#include "formula/Indicators.h"

#include "formula/FormulaText.h"

using namespace formula;

namespace {

constexpr std::string_view kLineEnd = "\r\n";

// The text between the first ":=" and the following ";", trimmed; empty without a ";".
std::string HeaderValue(std::string_view line)
{
    // For example, "TECHNAME:= ABC ;" gives "ABC". A line with no ":=" also gives empty text.
    const auto assign = line.find(":=");
    if (assign == std::string_view::npos)
        return {};
    const auto end = line.find(';', assign + 2);
    if (end == std::string_view::npos)
        return {};
    return Trim(line.substr(assign + 2, end - assign - 2));
}

// Text that does not parse reads as 0, so a missing or malformed TECHWIN value makes ParseSource
// set MainWin to true.
int IntOrZero(std::string_view text)
{
    int32_t v = 0;
    return ParseInt32(text, v) ? v : 0;
}

// Writes the head entries, then one INPUT line per parameter in list order, then the tail entries,
// with CR LF after each. SProgram and Remark already end every line with CR LF, so each of them is
// followed by an empty line. ParseSource skips empty lines, so a round trip keeps both unchanged.
std::string JoinEntries(std::initializer_list<std::string_view> head, const TIndParas& params,
                        std::initializer_list<std::string_view> tail)
{
    std::string out;
    for (auto entry : head)
        out.append(entry).append(kLineEnd);
    for (const auto& p : params.Items)
        out.append(p.FormatInputLine()).append(kLineEnd);
    for (auto entry : tail)
        out.append(entry).append(kLineEnd);
    return out;
}

} // namespace

// The fields are written in the order minimum, maximum, default, value. For example, SName "N"
// with 1, 100, 12, 12 gives "N:=INPUT(1,100,12,12);". STitle and Remark are not written.
std::string TIndPara::FormatInputLine() const
{
    return SName + ":=INPUT(" + VRangeS + "," + VRangeE + "," + VDefault + "," + Value + ");";
}

// Every field is reset first, so values from an earlier parse never survive. The fields inside the
// parentheses are filled in order from comma-separated items. With fewer than four items the rest
// stay empty; items after the fourth are dropped. For example, "P:=INPUT(1,50,9);" fills VRangeS
// "1", VRangeE "50" and VDefault "9", and leaves Value empty.
void TIndPara::ParseInputLine(std::string_view text)
{
    const auto assign = text.find(":=");
    // Without ":=", or with nothing before it, the whole text becomes the name. STitle starts as a
    // copy of the name.
    SName = assign == std::string_view::npos ? std::string() : Trim(text.substr(0, assign));
    if (SName.empty())
        SName = std::string(text);
    STitle = SName;
    VRangeS.clear();
    VRangeE.clear();
    VDefault.clear();
    Value.clear();
    const auto open = text.find('(');
    if (open == std::string_view::npos)
        return;
    // When there is no ")", the items run to the end of the text.
    auto close = text.find(')', open + 1);
    if (close == std::string_view::npos)
        close = text.size();
    std::string* fields[4] = {&VRangeS, &VRangeE, &VDefault, &Value};
    std::string_view inner = text.substr(open + 1, close - open - 1);
    for (std::string* field : fields) {
        const auto comma = inner.find(',');
        *field = Trim(inner.substr(0, comma));
        if (comma == std::string_view::npos)
            break;
        inner.remove_prefix(comma + 1);
    }
}

// The pointer points into Items, so any later change to the vector's size can invalidate it.
TIndPara* TIndParas::FindParameter(std::string_view name)
{
    for (auto& p : Items)
        if (SameTextAscii(p.SName, name))
            return &p;
    return nullptr;
}

const TIndPara* TIndParas::FindParameter(std::string_view name) const
{
    // The const overload reuses the non-const search, which modifies nothing.
    return const_cast<TIndParas*>(this)->FindParameter(name);
}

std::string TIndicator::BuildFullSource() const
{
    const std::string name = "TECHNAME:=" + SName + ";";
    const std::string title = "TECHTITLE:=" + STitle + ";";
    const std::string group = "TECHGROUP:=" + GroupName + ";";
    // MainWin is written as 0, which is the value ParseSource reads back as true.
    const std::string window = std::string("TECHWIN:=") + (MainWin ? "0" : "1") + ";";
    return JoinEntries({name, title, group, window}, Parameters, {SProgram, Remark});
}

std::string TIndicator::BuildFormulaSource() const
{
    // Group, window and Remark are left out, so only the name, title, INPUT lines and body reach
    // the chart.
    const std::string name = "TECHNAME:=" + SName + ";";
    const std::string title = "TECHTITLE:=" + STitle + ";";
    return JoinEntries({name, title}, Parameters, {SProgram});
}

void TIndicator::ParseSource(std::string_view text)
{
    // Only the lists and the text fields are cleared. GroupName, SName, STitle and MainWin keep
    // their previous values when the text has no header for them. Serieses is cleared here and
    // never filled from source text.
    Parameters.Items.clear();
    Serieses.Items.clear();
    Remark.clear();
    SProgram.clear();
    for (const auto& raw : SplitLines(text)) {
        const std::string line = Trim(raw);
        if (line.empty())
            continue;
        // Each test is a substring match, tried in this order. A line containing one of the header
        // words anywhere is read as that header, and a "*" line is a remark even when it contains
        // INPUT.
        if (line.find("TECHGROUP") != std::string::npos)
            GroupName = HeaderValue(line);
        else if (line.find("TECHNAME") != std::string::npos)
            SName = HeaderValue(line);
        else if (line.find("TECHTITLE") != std::string::npos)
            STitle = HeaderValue(line);
        else if (line.find("TECHWIN") != std::string::npos)
            MainWin = IntOrZero(HeaderValue(line)) == 0;
        else if (line[0] == '*')
            Remark.append(line).append(kLineEnd);
        else if (line.find("INPUT") == std::string::npos)
            SProgram.append(line).append(kLineEnd);
        else
            Parameters.Add().ParseInputLine(line);
    }
}

// SName is set before parsing, so a source without TECHNAME keeps the given name, while a TECHNAME
// header replaces it.
TIndicator& TIndicators::AddIndicator(std::string_view name, std::string_view source)
{
    TIndicator& item = Items.emplace_back();
    item.SName = std::string(name);
    item.ParseSource(source);
    return item;
}

// Returns the index of the first entry whose name matches ignoring ASCII case, or -1 when none
// matches.
int TIndicators::IndexOfIndicator(std::string_view name) const
{
    for (std::size_t i = 0; i < Items.size(); ++i)
        if (SameTextAscii(Items[i].SName, name))
            return static_cast<int>(i);
    return -1;
}

TIndicator* TIndicators::FindIndicator(std::string_view name)
{
    const int i = IndexOfIndicator(name);
    return i < 0 ? nullptr : &Items[static_cast<std::size_t>(i)];
}

const TIndicator* TIndicators::FindIndicator(std::string_view name) const
{
    const int i = IndexOfIndicator(name);
    return i < 0 ? nullptr : &Items[static_cast<std::size_t>(i)];
}
