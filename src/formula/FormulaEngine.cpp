/*
 * Compiles a line-based chart formula language and runs it over series of bar values.
 * TranslateSource splits the source into statements, and TranslateStatement and FlattenExpression
 * break each into simpler lines holding one function call or mostly one operator, storing
 * intermediate results under generated names such as "@_3_7". Run then interprets those lines in
 * order: registered functions, RunBinary for single operators, or copies of series and scalars,
 * while it collects draw lines and named values. Input series sit in an Inputs block that several
 * engines may share; results, draw list and value table belong to each engine. Compile replaces
 * earlier results only after translation succeeds, then runs at once.
 */
#include "formula/FormulaEngine.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>

#include "formula/FormulaMessages.h"
#include "formula/FormulaText.h"

using namespace formula;

// State that engines built with shareFrom hold in common: the input series keyed by lower-case
// name, the market pointers set by SetMarketInfo, which are not owned here, and the price
// adjustment mode.
struct TGS::Inputs
{
    TSeriesList raw;
    const float* finance = nullptr;
    const float* dynaInfo = nullptr;
    const TMarketIndex* marketIndex = nullptr;
    int adjustMode = 0;
};

namespace {

// Stands in for the first quoted literal during translation, so quoted operators, brackets or
// commas are not split; TranslateStatement puts the literal back before writing the final line.
constexpr std::string_view kLiteralPlaceholder = "@@@@_s";
// Limit checked by AppendSeriesValues and PutSeriesValue, apart from the series capacity.
constexpr int kMaxSeriesValues = 19999;
// Colors handed out in turn to drawn outputs that name none; Run restarts the cycle at the first
// entry on each run.
const char* const kDefaultColors[6] = {"colorwhite", "coloryellow", "colormagenta",
                                       "colorgreen", "colorgray",   "colorblue"};

// ASCII A–Z only; PrepareSourceLine upper-cases source outside quotes, so function names in front
// of "(" are matched by this.
bool IsUpperLetter(char c)
{
    return c >= 'A' && c <= 'Z';
}

// Position of the head operator (":=", then ":", then "="), quoted text skipped. An "=" after
// "<" or ">" is no head; while translating, an "=" is a head only before the first "(".
std::size_t FindHeadOperator(std::string_view s, bool translating, std::size_t& length)
{
    // Only the first position of each kind is kept; which one wins is decided after the scan.
    std::size_t colon = std::string_view::npos;
    std::size_t assign = std::string_view::npos;
    std::size_t equals = std::string_view::npos;
    std::size_t firstOpen = std::string_view::npos;
    bool quoted = false;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        if (c == '\'') {
            quoted = !quoted;
            continue;
        }
        if (quoted)
            continue;
        if (c == ':') {
            if (i + 1 < s.size() && s[i + 1] == '=') {
                if (assign == std::string_view::npos)
                    assign = i;
            } else if (colon == std::string_view::npos) {
                colon = i;
            }
        } else if (c == '=' && equals == std::string_view::npos && !(i > 0 && s[i - 1] == ':')) {
            equals = i;
        } else if (c == '(' && firstOpen == std::string_view::npos) {
            firstOpen = i;
        }
    }
    if (assign != std::string_view::npos) {
        length = 2;
        return assign;
    }
    if (colon != std::string_view::npos) {
        length = 1;
        return colon;
    }
    if (equals == std::string_view::npos)
        return std::string_view::npos;
    // Only the first "=" is tested: in "A>=B" it follows ">", so the line has no head at all.
    if (equals > 0 && (s[equals - 1] == '<' || s[equals - 1] == '>'))
        return std::string_view::npos;
    // Example while translating: "X=MA(C,5)" has a "(" after its "=", so its head is "X="; "A=B"
    // has no bracket and stays whole as an expression.
    if (translating && (firstOpen == std::string_view::npos || firstOpen < equals))
        return std::string_view::npos;
    length = 1;
    return equals;
}

// Cuts the attributes (from the first "," after the last ")") off the expression; returns
// them with their leading ",".
std::string CutAttributes(std::string& expression)
{
    // Searching from the last ")" leaves the commas between function arguments in the expression;
    // with no ")" the first comma of the text is taken. Example: "MA(C,5),COLORRED" becomes
    // "MA(C,5)" and ",COLORRED" is returned.
    const auto lastClose = expression.rfind(')');
    const auto comma = expression.find(',', lastClose == std::string::npos ? 0 : lastClose);
    if (comma == std::string::npos)
        return {};
    std::string attributes = expression.substr(comma);
    expression.erase(comma);
    return attributes;
}

// Returns the first literal with its quotes; an unclosed quote gives the text from it to the end,
// and no quote gives an empty string.
std::string FirstQuotedLiteral(std::string_view text)
{
    const auto open = text.find('\'');
    if (open == std::string_view::npos)
        return {};
    const auto close = text.find('\'', open + 1);
    if (close == std::string_view::npos)
        return std::string(text.substr(open));
    return std::string(text.substr(open, close - open + 1));
}

// "L_" marks a temporary standing for an item of an unnamed statement, "@_" any other; the name
// carries the line index and the count of lines so far, which grows with each line added, e.g.
// (false, 3, 7) gives "@_3_7".
std::string TemporaryName(bool listForm, int lineIndex, std::size_t lineCount)
{
    return std::string(listForm ? "L_" : "@_") + std::to_string(lineIndex) + "_" + std::to_string(lineCount);
}

// Source form of one physical line: comment test, AND/OR rewriting, blanks and case.
bool PrepareSourceLine(std::string_view raw, std::string& out)
{
    // Blank lines and lines opening with "*" or "#" are comments and yield nothing.
    std::string s = Trim(raw);
    if (s.empty() || s[0] == '*' || s[0] == '#')
        return false;
    // AND and OR become & and | in any letter case, but only where a bracket or blank marks them
    // as words, so names holding those letters stay whole.
    static const std::pair<std::string_view, std::string_view> kWords[] = {
        {")and ", ")&"}, {")and( ", ")&("}, {" and ", "&"}, {")or ", ")|"}, {")or(", ")|("}, {" or ", "|"}};
    for (const auto& [from, to] : kWords)
        s = ReplaceAllNoCase(s, from, to);
    out.clear();
    out.reserve(s.size());
    // Inside quotes every byte is kept; outside, blanks and control bytes are dropped, a–z become
    // upper case, and bytes above 0x20, including the high bytes of GBK text, are kept.
    bool quoted = false;
    for (char c : s) {
        if (c == '\'') {
            quoted = !quoted;
            out += c;
        } else if (quoted) {
            out += c;
        } else if (static_cast<unsigned char>(c) > ' ') {
            out += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
        }
    }
    // One trailing ";" is dropped so the split on ";" yields no empty last statement.
    if (!out.empty() && out.back() == ';')
        out.pop_back();
    return true;
}

// One piece of a flattened expression: an operand, or an operator of one or two characters.
struct Token
{
    std::string text;
    bool isOperator;
};

// Splits an expression into alternating operands and operators, keeping quoted text inside
// operands. A "-" at the start or right after an operator is the sign of the next operand, so
// "A*-2" gives A, *, -2; "<=", ">=" and "&&" become single tokens.
std::vector<Token> Tokenise(std::string_view expression)
{
    std::vector<Token> tokens;
    std::string operand;
    bool afterOperator = true;
    bool quoted = false;
    for (std::size_t i = 0; i < expression.size(); ++i) {
        const char c = expression[i];
        if (c == '\'')
            quoted = !quoted;
        if (quoted || c == '\'' || !IsOperatorChar(c) || (c == '-' && operand.empty() && afterOperator)) {
            operand += c;
            afterOperator = false;
            continue;
        }
        if (!operand.empty()) {
            tokens.push_back({std::move(operand), false});
            operand.clear();
        }
        std::string op(1, c);
        if (i + 1 < expression.size() &&
            (((c == '<' || c == '>') && expression[i + 1] == '=') || (c == '&' && expression[i + 1] == '&'))) {
            op += expression[i + 1];
            ++i;
        }
        tokens.push_back({std::move(op), true});
        afterOperator = true;
    }
    if (!operand.empty())
        tokens.push_back({std::move(operand), false});
    return tokens;
}

// "&&" counts as "&", so the reduction pass for "&" takes both forms.
bool OperatorIn(const Token& token, std::initializer_list<std::string_view> ops)
{
    if (!token.isOperator)
        return false;
    const std::string_view t = token.text == "&&" ? std::string_view("&") : std::string_view(token.text);
    return std::find(ops.begin(), ops.end(), t) != ops.end();
}

// Fills r[0..n) with op over two operands, each a series when its pointer is set and the scalar av
// or bv otherwise; with two scalars op runs once and its result fills every slot.
template <class Op> void ApplyBinary(double* r, const double* a, double av, const double* b, double bv, int n, Op op)
{
    if (a && b) {
        for (int i = 0; i < n; ++i)
            r[i] = op(a[i], b[i]);
    } else if (a) {
        for (int i = 0; i < n; ++i)
            r[i] = op(a[i], bv);
    } else if (b) {
        for (int i = 0; i < n; ++i)
            r[i] = op(av, b[i]);
    } else {
        const double v = op(av, bv);
        for (int i = 0; i < n; ++i)
            r[i] = v;
    }
}

// Days since 1970-01-01 of a proleptic Gregorian date.
int64_t DaysFromCivil(int64_t y, int64_t m, int64_t d)
{
    // January and February are counted as the last months of the previous year so a leap day falls
    // at the year's end; eras are 400 years of 146097 days, and y - 399 makes the division round
    // down for negative years. Example: 1970-01-01 gives 0.
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

bool ValidDate(int64_t y, int64_t m, int64_t d)
{
    // Years 1–9999 only, with the Gregorian leap rule; BuildDerived leaves 0 for dates that fail
    // this.
    if (y < 1 || y > 9999 || m < 1 || m > 12 || d < 1)
        return false;
    static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    return d <= kDays[m - 1] + ((m == 2 && leap) ? 1 : 0);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Series lists

Tbian* TSeriesList::Find(std::string_view lowerName) const
{
    // The key is used exactly as given: callers pass a lower-case name, the form Add stores.
    const auto it = m_index.find(std::string(lowerName));
    return it == m_index.end() ? nullptr : it->second;
}

Tbian& TSeriesList::Add(std::string_view lowerName, int count)
{
    // Series are owned through unique_ptr, so the pointers kept in m_index and handed to callers
    // stay valid while more series are added.
    m_items.push_back(std::make_unique<Tbian>(lowerName, count));
    Tbian* series = m_items.back().get();
    m_index.emplace(std::string(lowerName), series);
    return *series;
}

void TSeriesList::Clear()
{
    m_index.clear();
    m_items.clear();
}

// ---------------------------------------------------------------------------------------------
// Engine

TGS::TGS(TGS* shareFrom)
    : m_inputs(shareFrom ? shareFrom->m_inputs : std::make_shared<Inputs>()),
      m_ownsInputs(shareFrom == nullptr),
      m_funcs([this](const std::string& text) { ShowMessage(text); })
{
    // The function table reports through ShowMessage, which reaches m_onMessage once one is set.
    // An engine built with shareFrom uses that engine's Inputs without owning them, which ClearAll
    // respects.
    RegisterFormulaFunctions(m_funcs, this);
}

TGS::~TGS() = default;

// With no handler set, messages are dropped.
void TGS::ShowMessage(const std::string& text) const
{
    if (m_onMessage)
        m_onMessage(text);
}

// Input series live in the Inputs block, so engines sharing it read and write one list.
const TSeriesList& TGS::RawSeries() const
{
    return m_inputs->raw;
}

TSeriesList& TGS::MutableRawSeries()
{
    return m_inputs->raw;
}

// Only the pointers are stored; they must stay valid while the engine runs, and every engine
// sharing these Inputs sees the same ones.
void TGS::SetMarketInfo(const float* finance, const float* dynaInfo, const TMarketIndex* index)
{
    m_inputs->finance = finance;
    m_inputs->dynaInfo = dynaInfo;
    m_inputs->marketIndex = index;
}

const float* TGS::Finance() const
{
    return m_inputs->finance;
}

const float* TGS::DynaInfo() const
{
    return m_inputs->dynaInfo;
}

const TMarketIndex* TGS::MarketIndex() const
{
    return m_inputs->marketIndex;
}

// The bar count is the count of the first input series; with none it is 0, and Run then does
// nothing.
int TGS::BarCount() const
{
    return m_inputs->raw.Empty() ? 0 : m_inputs->raw.At(0).Count();
}

// Appends count values to the series of that name among inputs and results, or creates an input
// series. DataOverflow is set and false returned when count is negative, reaches kMaxSeriesValues,
// would take the series past its capacity, or values is null with count above 0. Example: 100
// values plus 50 leave 150.
bool TGS::AppendSeriesValues(std::string_view name, const double* values, int count)
{
    const std::string key = LowerAscii(name);
    Tbian* series = FindSeries(key);
    const int have = series ? series->Count() : 0;
    if (count < 0 || count >= kMaxSeriesValues || have + count > Tbian::kCapacity || (count > 0 && !values)) {
        m_errorText = FormulaMessages().DataOverflow;
        return false;
    }
    if (!series) {
        m_inputs->raw.Add(key, 0).SetValues(values, count);
        return true;
    }
    // Copied straight into the storage past the current count; SetCount then makes them part of
    // the series, the capacity having been checked above.
    if (count > 0)
        std::memcpy(series->Values() + have, values, sizeof(double) * static_cast<std::size_t>(count));
    series->SetCount(have + count);
    return true;
}

// With append, or on an empty series, the value goes at the end; otherwise it overwrites the last
// value, so the newest bar can be updated in place. Only input series are searched, and a missing
// one is created there.
bool TGS::PutSeriesValue(std::string_view name, double value, bool append)
{
    const std::string key = LowerAscii(name);
    Tbian* series = m_inputs->raw.Find(key);
    if (!series)
        series = &m_inputs->raw.Add(key, 0);
    // Checked against kMaxSeriesValues before the write at index Count().
    if (series->Count() >= kMaxSeriesValues) {
        m_errorText = FormulaMessages().DataOverflow;
        return false;
    }
    if (append || series->Count() == 0) {
        (*series)[series->Count()] = value;
        series->SetCount(series->Count() + 1);
    } else {
        (*series)[series->Count() - 1] = value;
    }
    return true;
}

// An input series wins over a result of the same name; the lower-case copy is made only when the
// name holds capitals.
Tbian* TGS::FindSeries(std::string_view name) const
{
    bool lower = true;
    for (char c : name)
        if (c >= 'A' && c <= 'Z')
            lower = false;
    const std::string key = lower ? std::string(name) : LowerAscii(name);
    if (Tbian* s = m_inputs->raw.Find(key))
        return s;
    return m_results.Find(key);
}

// Order: the name itself, then the aliases h, l, o, c and v, then close standing in for a missing
// high, low or open, and last the date and time series built on demand. Example: "H" with no high
// but a close series yields close.
Tbian* TGS::ResolveSeries(std::string_view name)
{
    std::string key = LowerAscii(name);
    if (Tbian* s = FindSeries(key))
        return s;
    static const std::pair<std::string_view, std::string_view> kAliases[] = {
        {"h", "high"}, {"l", "low"}, {"o", "open"}, {"c", "close"}, {"v", "vol"}};
    for (const auto& [alias, full] : kAliases) {
        if (key == alias) {
            key = full;
            if (Tbian* s = FindSeries(key))
                return s;
            break;
        }
    }
    if (key == "high" || key == "low" || key == "open")
        return FindSeries("close");
    return BuildDerived(key);
}

// Builds a result series from the date series read as yyyymmdd numbers or the time series read as
// hhmm, and registers it under name, so the next lookup finds it without building again. Null for
// other names or when the source series is missing.
Tbian* TGS::BuildDerived(const std::string& name)
{
    const bool fromDate = name == "datetoday" || name == "year" || name == "month" || name == "day" || name == "week";
    const bool fromTime = name == "hour" || name == "minute" || name == "fromopen";
    if (!fromDate && !fromTime)
        return nullptr;
    const Tbian* source = FindSeries(fromDate ? "date" : "time");
    if (!source)
        return nullptr;
    const int count = source->Count();
    Tbian& out = m_results.Add(name, count);
    // Fixed day count from DaysFromCivil; datetoday values count the days after it.
    static const int64_t kBase = DaysFromCivil(1990, 12, 19);
    for (int i = 0; i < count; ++i) {
        const int64_t v = TruncInt64((*source)[i]);
        double r = 0;
        if (fromDate) {
            // Example: 20240315 gives year 2024, month 3, day 15.
            const int64_t y = v / 10000;
            const int64_t m = (v % 10000) / 100;
            const int64_t d = v % 100;
            if (name == "year")
                r = static_cast<double>(y);
            else if (name == "month")
                r = static_cast<double>(m);
            else if (name == "day")
                r = static_cast<double>(d);
            else if (ValidDate(y, m, d)) {
                // Only datetoday and week need a valid date; an invalid one leaves 0. For week,
                // days % 7 lies in -6..6, so adding 11 keeps it positive; 1970-01-01 (days 0)
                // gives 5, 1970-01-04 (days 3) gives 1.
                const int64_t days = DaysFromCivil(y, m, d);
                if (name == "datetoday")
                    r = static_cast<double>(days - kBase);
                else
                    r = static_cast<double>(((days % 7) + 11) % 7 + 1); // 1970-01-01 was a Thursday
            }
        } else {
            // Example: 930 gives hour 9, minute 30 and fromopen 9*60+30-570 = 0; 1500 gives
            // fromopen 330.
            const int64_t h = v / 100;
            const int64_t mi = v % 100;
            r = static_cast<double>(name == "hour" ? h : name == "minute" ? mi : h * 60 + mi - 570);
        }
        out[i] = r;
    }
    return &out;
}

// Tries in order: the finance fields, the index counts and fields, a series (its first value), a
// value stored by AddValue, and last the text as a decimal number; value is 0 when nothing
// applies. ResolveSeries may add a derived result series on the way.
bool TGS::ResolveScalar(std::string_view text, double& value)
{
    value = 0;
    const std::string t = LowerAscii(text);
    if (const float* finance = m_inputs->finance) {
        if (t == "capital") {
            value = finance[7] / 100.0;
            return true;
        }
        if (t == "totalcapital") {
            value = finance[1] / 100.0;
            return true;
        }
    }
    if (const TMarketIndex* index = m_inputs->marketIndex) {
        // advance and decline come from the index only when no series of that name exists.
        if ((t == "advance" || t == "decline") && !FindSeries(t)) {
            value = t == "advance" ? index->advances : index->declines;
            return true;
        }
        if (t.rfind("index", 0) == 0) {
            static const std::pair<std::string_view, int32_t TMarketIndex::*> kFields[] = {
                {"indexa", &TMarketIndex::amount},     {"indexadv", &TMarketIndex::advances},
                {"indexdec", &TMarketIndex::declines}, {"indexc", &TMarketIndex::close},
                {"indexh", &TMarketIndex::high},       {"indexl", &TMarketIndex::low},
                {"indexo", &TMarketIndex::open},       {"indexv", &TMarketIndex::volume}};
            for (const auto& [field, member] : kFields) {
                // An index field of 0 counts as absent, and lookup goes on to the later steps.
                if (t == field && index->*member != 0) {
                    value = index->*member;
                    return true;
                }
            }
        }
    }
    // A series gives only its first value here.
    if (const Tbian* series = ResolveSeries(t)) {
        value = (*series)[0];
        return true;
    }
    const std::string* stored = FindValue(t);
    // A name stored by AddValue is parsed from its stored text, anything else from the text
    // itself, e.g. "12.5".
    return ParseDecimal(stored ? std::string_view(*stored) : std::string_view(t), value);
}

// Drops everything a compile produced and keeps the input series, the params and the message
// handler; Compile calls it before storing new lines.
void TGS::ClearResults()
{
    m_results.Clear();
    m_drawList.clear();
    m_valueTable.clear();
    m_sourceText.clear();
    m_compiledLines.clear();
    m_drawK = -1;
    m_formulaFileName.clear();
    m_techName.clear();
    m_techTitle.clear();
    m_stockName.clear();
    m_stockLabel.clear();
    m_periodText.clear();
}

// Unlike ClearResults it also empties owned inputs, but it keeps the source text, compiled lines
// and value table, so Run can run the same formula again on new data.
void TGS::ClearAll()
{
    // An engine that shares another's input series leaves them alone.
    if (m_ownsInputs)
        m_inputs->raw.Clear();
    m_results.Clear();
    m_drawList.clear();
    m_drawK = -1;
    m_techName.clear();
    m_techTitle.clear();
    m_stockName.clear();
    m_stockLabel.clear();
    m_periodText.clear();
}

bool TGS::ApplyPriceAdjustment(int mode)
{
    // Kept in the shared Inputs, so every engine sharing them reports this mode from
    // PriceAdjustment.
    m_inputs->adjustMode = mode;
    // Adjustment works through the ex-rights records, and nothing fills them here: no value
    // changes.
    return false;
}

int TGS::PriceAdjustment() const
{
    return m_inputs->adjustMode;
}

// Returns the series a result is written to, resized to count: an existing input or result of that
// name, the full-named series for h, l, o, c or v, or else a new result series. Writing through it
// can therefore change input series.
Tbian& TGS::OutputSeries(std::string_view name, int count)
{
    const std::string key = LowerAscii(name);
    Tbian* series = FindSeries(key);
    if (!series) {
        // C=O writes into the close series: the short names reach the series they stand for.
        const std::string_view full = key == "h"   ? "high"
                                      : key == "l" ? "low"
                                      : key == "o" ? "open"
                                      : key == "c" ? "close"
                                      : key == "v" ? "vol"
                                                   : "";
        if (!full.empty())
            series = FindSeries(full);
    }
    if (!series)
        series = &m_results.Add(key, count);
    series->SetCount(count);
    return *series;
}

void TGS::AddValue(std::string_view name, std::string value)
{
    // Entries are appended, never replaced; FindValue returns the first match, so the earliest
    // value for a name wins within one run.
    m_valueTable.emplace_back(LowerAscii(name), std::move(value));
}

const std::string* TGS::FindValue(std::string_view name) const
{
    for (const auto& [key, value] : m_valueTable)
        if (SameTextAscii(key, name))
            return &value;
    return nullptr;
}

// Fills the first unnamed slot with the name and four integers taken as minimum, maximum, default
// and current value; a non-integer argument throws EFormulaConvertError. When every slot has a
// name the call does nothing; Run clears the names at each start.
void TGS::AddParam(const std::string& name, const FormulaArgs& args)
{
    for (TParam& slot : m_params) {
        if (!slot.name.empty())
            continue;
        slot.name = name;
        int32_t values[4];
        for (int k = 0; k < 4; ++k)
            if (!ParseInt32(args[static_cast<std::size_t>(k)], values[k]))
                throw EFormulaConvertError("'" + args[static_cast<std::size_t>(k)] + "' is not a valid integer value");
        slot.minimum = values[0];
        slot.maximum = values[1];
        slot.defaultValue = values[2];
        slot.value = values[3];
        return;
    }
}

// ---------------------------------------------------------------------------------------------
// Translation

std::string TGS::FindTemporary(std::string_view expression, const std::vector<std::string>& lines)
{
    // Returns the name of the first "name:=expr" line whose right side equals expression exactly,
    // so a repeated sub-expression is worked out once; empty when none matches.
    for (const auto& line : lines) {
        const auto p = line.find(":=");
        if (p != std::string::npos && std::string_view(line).substr(p + 2) == expression)
            return line.substr(0, p);
    }
    return {};
}

bool TGS::TranslateSource(std::string_view source, std::vector<std::string>& lines)
{
    // Statements are split on ";" and numbered by their physical line for messages; the first
    // failing statement ends translation with m_errorText set.
    m_errorText.clear();
    const auto physical = SplitLines(source);
    std::string prepared;
    for (std::size_t index = 0; index < physical.size(); ++index) {
        if (!PrepareSourceLine(physical[index], prepared))
            continue;
        for (const auto& statement : SplitFields(prepared, ";", 100)) {
            if (statement.empty())
                continue;
            if (!TranslateStatement(statement, static_cast<int>(index), lines))
                return false;
        }
    }
    return true;
}

bool TGS::TranslateStatement(std::string_view statement, int lineIndex, std::vector<std::string>& lines)
{
    // Line numbers in messages are one-based.
    const std::string lineNo = std::to_string(lineIndex + 1);
    std::string text(statement);
    // Only the first literal is protected; the placeholder keeps its contents out of the bracket
    // count, head search and splitting below.
    const std::string literal = FirstQuotedLiteral(text);
    if (!literal.empty())
        text = ReplaceAll(text, literal, kLiteralPlaceholder);

    std::size_t opLength = 0;
    // With translating true an "=" that is no head stays in the expression, where it reads as a
    // comparison.
    const auto headPos = FindHeadOperator(text, true, opLength);
    std::string head = headPos == std::string::npos ? std::string() : text.substr(0, headPos + opLength);
    std::string expression = headPos == std::string::npos ? text : text.substr(headPos + opLength);

    // Quote-aware bracket count over the whole statement; any imbalance fails the line.
    int balance = 0;
    bool quoted = false;
    for (char c : text) {
        if (c == '\'')
            quoted = !quoted;
        else if (!quoted && c == '(')
            ++balance;
        else if (!quoted && c == ')')
            --balance;
    }
    const std::string bracketError = FormatMessage(FormulaMessages().BracketMismatch, lineNo);
    if (balance != 0) {
        m_errorText = bracketError;
        return false;
    }
    std::string attributes = CutAttributes(expression);
    const bool noHead = head.empty();

    // Innermost first: each pass takes the first ")" with the nearest "(" before it and the
    // letters naming a function. Bracketed sums and calls nested in larger expressions move to
    // temporary lines and are replaced by the temporary's name, until one call or no bracket is
    // left. Example: "X:MA(C+O,5)*2" writes @_0_0:=C+O and @_0_1:=MA(@_0_0,5), leaving
    // "X:@_0_1*2".
    while (true) {
        const auto close = expression.find(')');
        if (close == std::string::npos)
            break;
        const auto open = expression.rfind('(', close);
        if (open == std::string::npos) {
            m_errorText = bracketError;
            return false;
        }
        std::size_t nameStart = open;
        while (nameStart > 0 && IsUpperLetter(expression[nameStart - 1]))
            --nameStart;
        const std::string name = expression.substr(nameStart, open - nameStart);
        const std::string inner = expression.substr(open + 1, close - open - 1);
        const int innerOperators = CountOperators(inner);
        // A name in front of "(" must be a registered function; otherwise the line fails and the
        // message is shown at once.
        if (!name.empty() && !m_funcs.Contains(name)) {
            m_errorText = FormatMessage(FormulaMessages().UnsupportedAtLine, lineNo, name);
            ShowMessage(m_errorText);
            return false;
        }
        // whole means the group spans the entire expression, as in "MA(C,5)" alone; such a plain
        // call stays in place.
        const bool whole = nameStart == 0 && close + 1 == expression.size();
        if (innerOperators == 0 && whole)
            break;
        std::string group;
        if (name.empty()) {
            group = inner;
        } else if (innerOperators == 0) {
            // A call with plain arguments is moved out unchanged.
            group = expression.substr(nameStart, close + 1 - nameStart);
        } else {
            // Each argument holding an operator first goes to its own temporary, e.g. "C+O" in
            // "MA(C+O,5)".
            auto args = SplitFields(inner, ",", 101);
            for (auto& arg : args) {
                if (CountOperators(arg) == 0)
                    continue;
                std::string temp = FindTemporary(arg, lines);
                if (temp.empty()) {
                    temp = TemporaryName(nameStart == 0 && noHead, lineIndex, lines.size());
                    if (!FlattenExpression(temp + ":=", arg, {}, lineIndex, lines))
                        return false;
                }
                arg = std::move(temp);
            }
            group = name + "(";
            for (std::size_t k = 0; k < args.size(); ++k)
                group += (k ? "," : "") + args[k];
            group += ")";
        }
        if (whole) {
            expression = std::move(group);
            break;
        }
        std::string temp = FindTemporary(group, lines);
        if (temp.empty()) {
            // "L_" names mark groups standing for an item of an unnamed statement: one that opens
            // the expression or is followed by ",".
            const bool listForm =
                noHead && (nameStart == 0 || (close + 1 < expression.size() && expression[close + 1] == ','));
            temp = TemporaryName(listForm, lineIndex, lines.size());
            if (!FlattenExpression(temp + ":=", group, {}, lineIndex, lines))
                return false;
        }
        // The group text is replaced in place by the temporary, so the next pass reaches the next
        // ")".
        expression.replace(nameStart, close + 1 - nameStart, temp);
    }

    // The literal goes back into head, expression and attributes before the final line is written.
    if (!literal.empty()) {
        head = ReplaceAll(head, kLiteralPlaceholder, literal);
        expression = ReplaceAll(expression, kLiteralPlaceholder, literal);
        attributes = ReplaceAll(attributes, kLiteralPlaceholder, literal);
    }
    return FlattenExpression(head, expression, attributes, lineIndex, lines);
}

bool TGS::FlattenExpression(const std::string& head, const std::string& expression, const std::string& attributes,
                            int lineIndex, std::vector<std::string>& lines)
{
    // An expression with at most one operator goes out as a single line unchanged.
    if (CountOperators(expression) <= 1) {
        lines.push_back(head + expression + attributes);
        return true;
    }
    const std::string operatorError = FormatMessage(FormulaMessages().OperatorMismatch, std::to_string(lineIndex + 1));
    std::vector<Token> tokens = Tokenise(expression);
    // A well-formed sequence has odd length: n operands and n - 1 operators.
    if (tokens.size() % 2 == 0) {
        m_errorText = operatorError;
        return false;
    }
    // Reduces the leftmost operator of the set; false when there is none to reduce.
    auto reduceOnce = [&](std::initializer_list<std::string_view> ops) {
        if (tokens.size() <= 3)
            return false;
        for (std::size_t k = 1; k + 1 < tokens.size(); ++k) {
            if (!OperatorIn(tokens[k], ops))
                continue;
            std::string temp = TemporaryName(false, lineIndex, lines.size());
            // Writes temp:=left op right and replaces the three tokens by the temporary, keeping
            // the length odd; reduction stops once three tokens remain, leaving the last operator
            // for the final line.
            lines.push_back(temp + ":=" + tokens[k - 1].text + tokens[k].text + tokens[k + 1].text);
            tokens[k - 1] = Token{std::move(temp), false};
            tokens.erase(tokens.begin() + static_cast<std::ptrdiff_t>(k),
                         tokens.begin() + static_cast<std::ptrdiff_t>(k) + 2);
            return true;
        }
        return false;
    };
    // Multiplication and division go first, left to right, then addition and subtraction, then
    // each remaining operator in the list's order. Example: "A+B*C-D" writes t1:=B*C and t2:=A+t1,
    // leaving "t2-D" for the final line.
    while (reduceOnce({"*", "/"})) {
    }
    while (reduceOnce({"+", "-"})) {
    }
    // Comparisons and logic reduce one kind at a time in this fixed order, not left to right
    // across kinds: in "A<B=C" the "<" goes before the "=".
    for (std::string_view op : {"*", "/", "+", "-", "^", "<", "<=", ">=", ">", "=", "|", "&"})
        while (reduceOnce({op})) {
        }
    // Checked again before the remaining tokens are joined with the head and attributes into the
    // last line.
    if (tokens.size() % 2 == 0) {
        m_errorText = operatorError;
        return false;
    }
    std::string line = head;
    for (const auto& token : tokens)
        line += token.text;
    lines.push_back(line + attributes);
    return true;
}

// ---------------------------------------------------------------------------------------------
// Compile and run

bool TGS::CompileText(std::string_view source)
{
    // Compiles with no file name attached.
    return Compile(source, {});
}

// The file is read whole as bytes; a failed open is shown as a message and leaves m_errorText
// alone.
bool TGS::CompileFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        ShowMessage(FormatMessage(FormulaMessages().FileMissing, path));
        return false;
    }
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return Compile(text, path);
}

// Blank source is refused with a message. A translation error leaves the previous compile in
// place, since lines are stored only after TranslateSource succeeds; a source that yields no lines
// also leaves it and still returns true. Otherwise the formula runs once, and Run's result is not
// returned.
bool TGS::Compile(std::string_view source, const std::string& fileName)
{
    if (TrimView(source).empty()) {
        ShowMessage(FormulaMessages().EmptyProgram);
        return false;
    }
    std::vector<std::string> lines;
    if (!TranslateSource(source, lines))
        return false;
    if (lines.empty())
        return true;
    ClearResults();
    // The original lines are kept for GetSourceText and SaveDumpFile.
    m_sourceText = SplitLines(source);
    m_compiledLines = std::move(lines);
    m_formulaFileName = fileName;
    Run();
    return true;
}

std::string TGS::GetSourceText() const
{
    return JoinLines(m_sourceText);
}

// Cycles through the six colors; the seventh call returns the first again.
std::string TGS::NextDefaultColor()
{
    const char* color = kDefaultColors[m_defaultColorCursor];
    m_defaultColorCursor = (m_defaultColorCursor + 1) % 6;
    return color;
}

// Interprets the compiled lines in order, each lower-cased: settings lines, function calls, single
// binary operations, copies of series, scalar values and unnamed draws. Returns the line count
// when all ran, -1 when there are no lines or bars, or the index of the failing line.
int TGS::Run()
{
    if (m_compiledLines.empty() || BarCount() == 0)
        return -1;
    // Each run starts with an empty draw list and value table and frees every param slot, so
    // running again on new data rebuilds them from the lines.
    m_drawList.clear();
    m_valueTable.clear();
    for (TParam& slot : m_params)
        slot.name.clear();
    m_defaultColorCursor = 0;

    const int lineCount = static_cast<int>(m_compiledLines.size());
    for (int index = 0; index < lineCount; ++index) {
        const std::string line = LowerAscii(TrimView(m_compiledLines[static_cast<std::size_t>(index)]));
        // Comment lines and lines opening with "{" are skipped here too.
        if (line.empty() || line[0] == '#' || line[0] == '*' || line[0] == '{')
            continue;
        std::size_t opLength = 0;
        // With translating false an "=" head is taken whatever brackets follow; only a single ":"
        // marks an output to draw, while ":=" and "=" do not.
        const auto headPos = FindHeadOperator(line, false, opLength);
        std::string name;
        std::string expression = line;
        bool output = false;
        if (headPos != std::string::npos) {
            name = Trim(std::string_view(line).substr(0, headPos));
            expression = line.substr(headPos + opLength);
            output = opLength == 1 && line[headPos] == ':';
        }
        // Attributes lose their leading comma before use in draw lines.
        std::string attributes = CutAttributes(expression);
        if (!attributes.empty())
            attributes.erase(0, 1);

        // techtitle, drawk and techname set the engine's titles and draw-K flag and are not
        // evaluated; drawk is 1 only for "true".
        if (name == "techtitle") {
            m_techTitle = expression;
            continue;
        }
        if (name == "drawk") {
            m_drawK = expression == "true" ? 1 : 0;
            continue;
        }
        if (name == "techname") {
            m_techName = expression;
            continue;
        }
        // Puts the next default color first unless the attributes already name one, e.g.
        // "linethick2" becomes "colorwhite,linethick2" on the first such line.
        auto withDefaultColor = [&] {
            if (attributes.find("color") != std::string::npos)
                return;
            std::string colored = NextDefaultColor();
            if (!attributes.empty()) {
                colored += ',';
                colored += attributes;
            }
            attributes = std::move(colored);
        };
        auto addDrawLine = [&](const std::string& what) {
            // A draw entry has the form syline=name::attributes.
            std::string& line = m_drawList.emplace_back("syline=");
            line += what;
            line += "::";
            line += attributes;
        };
        if (output) {
            withDefaultColor();
            addDrawLine(name);
        }
        // An unnamed call or operation gets a name from the line index, and the stored line is
        // rewritten to "@TT_n:=...", so it keeps that name.
        auto nameUnnamed = [&] {
            if (!name.empty())
                return;
            const std::string tag = "@TT_" + std::to_string(index);
            name = LowerAscii(tag);
            auto& stored = m_compiledLines[static_cast<std::size_t>(index)];
            stored.insert(0, ":=");
            stored.insert(0, tag);
        };
        // Reports the stock, formula file, one-based line number and line text, and gives the
        // index for Run to return.
        auto fail = [&] {
            ShowMessage(m_stockName + ":" + m_formulaFileName + "\r\n" +
                        FormatMessage(FormulaMessages().ErrorAtLine, std::to_string(index + 1),
                                      LowerAscii(m_compiledLines[static_cast<std::size_t>(index)])));
            return index;
        };

        const auto open = expression.find('(');
        const auto close = expression.find(')');
        // A "(" before any ")" makes the line a function call; its arguments are the comma fields
        // up to the first ")", copied into FormulaArgs.
        if (open != std::string::npos && (close == std::string::npos || open < close)) {
            const std::string function = expression.substr(0, open);
            const auto argEnd = close == std::string::npos ? expression.size() : close;
            const auto fields = SplitFields(std::string_view(expression).substr(open + 1, argEnd - open - 1), ",", 20);
            FormulaArgs args;
            std::copy(fields.begin(), fields.end(), args.begin());
            nameUnnamed();
            const auto [handler, owner] = m_funcs.LookupFunction(function);
            // An unknown function, or a handler that reports failure, ends the run at this line
            // without the message fail would show.
            if (!handler || !handler(*owner, name, function, args))
                return index;
            continue;
        }
        // Any other bracket, such as a ")" before the first "(", makes the line be skipped.
        if (line.find('(') != std::string::npos || line.find(')') != std::string::npos)
            continue;

        bool hasOperator = false;
        // Any operator character makes the line a binary operation; a leading "-" counts too, so
        // "-5" alone goes to RunBinary.
        for (std::string_view op : {">=", "<=", "+", "*", "/", "<", ">", "=", "|", "&", "-"}) {
            if (expression.find(op) != std::string::npos) {
                hasOperator = true;
                break;
            }
        }
        if (hasOperator) {
            nameUnnamed();
            if (!RunBinary(name, expression))
                return fail();
            continue;
        }
        double scalar = 0;
        // An unnamed operand is drawn only when it resolves to a value; otherwise the line is
        // skipped without a message.
        if (name.empty()) {
            if (ResolveScalar(expression, scalar)) {
                withDefaultColor();
                addDrawLine(expression);
            }
            continue;
        }
        // A series operand is copied into the target, except when the target is that series
        // itself, as with "c:=close", where OutputSeries maps "c" to close. A scalar is kept as
        // named text in the value table, not as a series.
        if (const Tbian* source = ResolveSeries(expression)) {
            const int count = source->Count();
            Tbian& target = OutputSeries(name, count);
            if (&target != source)
                target.SetValues(source->Values(), count);
        } else if (ResolveScalar(expression, scalar)) {
            AddValue(name, expression);
        } else {
            return fail();
        }
    }
    return lineCount;
}

// The operator is the first of the list found anywhere in the text, by list order and not by
// position, e.g. "a>=b" takes ">=" before ">" or "="; "&" becomes "&&" when the double form is
// present. The text is split at it and each side resolves to a series or a scalar.
bool TGS::RunBinary(const std::string& name, const std::string& expression)
{
    std::string_view op;
    for (std::string_view candidate : {">=", "<=", "+", "*", "/", "<", ">", "=", "|", "&", "-"}) {
        if (expression.find(candidate) != std::string::npos) {
            op = candidate;
            break;
        }
    }
    if (op == "&" && expression.find("&&") != std::string::npos)
        op = "&&";
    const std::string leftText = SplitField(expression, op, 1);
    const std::string rightText = SplitField(expression, op, 2);
    const Tbian* leftSeries = ResolveSeries(leftText);
    double leftValue = 0;
    if (!leftSeries && !ResolveScalar(leftText, leftValue))
        return false;
    const Tbian* rightSeries = ResolveSeries(rightText);
    double rightValue = 0;
    if (!rightSeries && !ResolveScalar(rightText, rightValue))
        return false;

    // Series operands are read for n values, the bar count, and the result series is sized to it.
    const int n = BarCount();
    Tbian& out = OutputSeries(name, n);
    double* r = out.Values();
    const double* a = leftSeries ? leftSeries->Values() : nullptr;
    const double* b = rightSeries ? rightSeries->Values() : nullptr;
    const double av = leftValue;
    const double bv = rightValue;
    switch (op[0]) {
    case '+':
        ApplyBinary(r, a, av, b, bv, n, [](double x, double y) { return x + y; });
        break;
    case '-':
        ApplyBinary(r, a, av, b, bv, n, [](double x, double y) { return x - y; });
        break;
    case '*':
        ApplyBinary(r, a, av, b, bv, n, [](double x, double y) { return x * y; });
        break;
    case '/':
        // Division by zero gives 0 instead of an infinity.
        ApplyBinary(r, a, av, b, bv, n, [](double x, double y) { return y == 0 ? 0.0 : x / y; });
        break;
    case '<':
        // op has two characters only as "<=" or ">=", which selects the inclusive comparison.
        if (op.size() == 2)
            ApplyBinary(r, a, av, b, bv, n, [](double x, double y) { return x <= y ? 1.0 : 0.0; });
        else
            ApplyBinary(r, a, av, b, bv, n, [](double x, double y) { return x < y ? 1.0 : 0.0; });
        break;
    case '>':
        if (op.size() == 2)
            ApplyBinary(r, a, av, b, bv, n, [](double x, double y) { return x >= y ? 1.0 : 0.0; });
        else
            ApplyBinary(r, a, av, b, bv, n, [](double x, double y) { return x > y ? 1.0 : 0.0; });
        break;
    case '=':
        ApplyBinary(r, a, av, b, bv, n, [](double x, double y) { return x == y ? 1.0 : 0.0; });
        break;
    case '|':
        // "|" and "&" work bitwise on the integer parts, so 0/1 conditions combine as expected:
        // 1&0 gives 0, 3&1 gives 1.
        ApplyBinary(r, a, av, b, bv, n,
                    [](double x, double y) { return static_cast<double>(TruncInt64(x) | TruncInt64(y)); });
        break;
    case '&':
        ApplyBinary(r, a, av, b, bv, n,
                    [](double x, double y) { return static_cast<double>(TruncInt64(x) & TruncInt64(y)); });
        break;
    default:
        return false;
    }
    return true;
}
