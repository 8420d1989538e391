/*
 * Turns a report template and its data into laid-out pages. TLayout first sorts the bands into
 * page-level lists and per-data-set sections, then resolves every name in an expression to a
 * field, built-in, variable or aggregate slot. Run emits titles, each section row by row with
 * groups and running totals, and summaries, breaking pages when rows stop fitting above the page
 * footers. Cells showing TotalPages are recorded as emitted and rebuilt once the page count is
 * known.
 */
#include "report/ReportEngine.h"

#include <cmath>
#include <functional>

#include "core/TextUtils.h"
#include "core/ToolsUtils.h"
#include "records/DataSet.h"
#include "report/ReportData.h"
#include "report/ReportTemplate.h"

namespace {

// Slots of the names every report knows.
constexpr int kPageSlot = -10;
constexpr int kTotalPagesSlot = -11;
constexpr int kDateSlot = -12;
constexpr int kTimeSlot = -13;
constexpr int kNowSlot = -14;
// Marks an expression that bound to nothing; it evaluates to null. Non-negative slots index the
// data's variables, from 1000000 the template's variables, and in SUM or COUNT the aggregate list.
constexpr int kNullSlot = -15;

// Height of a row whose template leaves it to the font: 1.6 lines of the font size.
constexpr double kMmPerPoint = 25.4 / 72.0;
// A row without its own height gets FontSize × 0.3528 × 1.6 mm; for example, 9 points give about
// 5.08 mm.
constexpr double kLineFactor = 1.6;

// One SUM or COUNT call: the section whose rows feed it, and whether it sits in a group band, so
// that it is also reset at each new group.
struct TAggregate
{
    const TReportExpr* Arg = nullptr; // nullptr counts rows
    int Section = 0;
    bool Group = false;
};

// The bands bound to one data set, matched by name with SameText. Every section needs a Data band;
// the others are optional.
struct TSection
{
    std::string DataSet;
    TTemplateBand* Header = nullptr;
    TTemplateBand* GroupHeader = nullptr;
    TTemplateBand* Data = nullptr;
    TTemplateBand* GroupFooter = nullptr;
    TTemplateBand* Footer = nullptr;
};

bool Truthy(const TReportValue& v)
{
    // Text is true when non-empty; any other kind is true when its Number is non-zero.
    return v.Kind == TReportValue::TKind::Text ? !v.Text.empty() : v.Number != 0;
}

std::string AsText(const TReportValue& v)
{
    return ReportFormat::Text(v, TCellFormat::General, 4);
}

class TLayout
{
public:
    TLayout(TReportTemplate& report, const TReportData& data, TPreparedReport& out, std::vector<std::string>& warnings,
            double now)
        : m_report(report),
          m_data(data),
          m_out(out),
          m_warnings(warnings),
          m_now(now)
    {
    }

    bool Run(std::string& error)
    {
        // Collect fails on a template error before out is touched, so a failed run leaves the
        // previous result in place.
        if (!Collect(error))
            return false;
        BindAll();
        m_out = TPreparedReport{};
        m_out.PageWidth = m_report.PageWidth;
        m_out.PageHeight = m_report.PageHeight;
        m_out.FontFamily = m_report.FontFamily;
        for (const TTemplateBand* b : m_pageFooters)
            for (const TTemplateRow& r : b->Rows)
                m_footerHeight += RowHeight(r);

        StartPage();
        for (TTemplateBand* b : m_titles)
            EmitBand(*b, false);
        for (std::size_t s = 0; s < m_sections.size(); ++s)
            RunSection(static_cast<int>(s));
        for (TTemplateBand* b : m_summaries)
            EmitBand(*b, false);
        FinishPage();

        // Now that the page count is known.
        m_totalPages = m_out.PageCount();
        // Each deferred cell is rebuilt with m_page set to the page it was laid out on, so Page
        // still shows that page next to the final TotalPages.
        for (const TDeferred& d : m_deferred) {
            m_page = d.Page;
            m_out.Lines[d.Line].Cells[d.Cell] = MakeCell(*d.Source, m_out.Lines[d.Line].Cells[d.Cell].X);
        }
        return true;
    }

private:
    // A cell that uses TotalPages: where it sits in the output, the template cell to rebuild it
    // from, and its page.
    struct TDeferred
    {
        std::size_t Line;
        std::size_t Cell;
        const TTemplateCell* Source;
        int Page;
    };

    bool Collect(std::string& error)
    {
        for (TTemplateBand& b : m_report.Bands) {
            switch (b.Kind) {
            case TBandKind::Title:
                m_titles.push_back(&b);
                continue;
            case TBandKind::PageHeader:
                m_pageHeaders.push_back(&b);
                continue;
            case TBandKind::PageFooter:
                m_pageFooters.push_back(&b);
                continue;
            case TBandKind::Summary:
                m_summaries.push_back(&b);
                continue;
            default:
                break;
            }
            TSection& s = SectionOf(b.DataSet);
            TTemplateBand** slot = b.Kind == TBandKind::Header        ? &s.Header
                                   : b.Kind == TBandKind::GroupHeader ? &s.GroupHeader
                                   : b.Kind == TBandKind::Data        ? &s.Data
                                   : b.Kind == TBandKind::GroupFooter ? &s.GroupFooter
                                                                      : &s.Footer;
            // A second band of the same kind for one data set is an error, not an override.
            if (*slot != nullptr) {
                error = "two bands of one kind for " + b.DataSet;
                return false;
            }
            *slot = &b;
        }
        for (const TSection& s : m_sections) {
            if (s.Data == nullptr) {
                error = "no data band for " + s.DataSet;
                return false;
            }
        }
        // Only template variables the data does not define are kept; a variable set in the data
        // wins over the template's default text.
        for (const auto& [name, text] : m_report.Variables) {
            if (m_data.VariableIndex(name) < 0) {
                m_templateVarNames.push_back(name);
                m_templateVars.push_back(TReportValue::OfText(text));
            }
        }
        return true;
    }

    TSection& SectionOf(const std::string& name)
    {
        for (TSection& s : m_sections) {
            if (SameText(s.DataSet, name))
                return s;
        }
        // A data set named for the first time opens a new section, so sections run in the order
        // their first band appears.
        m_sections.push_back({});
        m_sections.back().DataSet = name;
        return m_sections.back();
    }

    void BindAll()
    {
        for (std::size_t s = 0; s < m_sections.size(); ++s) {
            TSection& sec = m_sections[s];
            TDataSet* ds = m_data.DataSet(sec.DataSet);
            for (TTemplateBand* b : {sec.Header, sec.GroupHeader, sec.Data, sec.GroupFooter, sec.Footer}) {
                if (b == nullptr)
                    continue;
                const bool group = b->Kind == TBandKind::GroupHeader || b->Kind == TBandKind::GroupFooter;
                BindBand(*b, ds, static_cast<int>(s), group);
                if (b->GroupKey)
                    BindExpr(*b->GroupKey, ds, static_cast<int>(s), false, nullptr);
            }
        }
        // Page-level bands bind without a data set or section, so only dotted names, built-ins and
        // variables resolve in them, and SUM or COUNT there gives a warning.
        for (auto* list : {&m_titles, &m_pageHeaders, &m_pageFooters, &m_summaries})
            for (TTemplateBand* b : *list)
                BindBand(*b, nullptr, -1, false);
    }

    void BindBand(TTemplateBand& band, TDataSet* ds, int section, bool group)
    {
        for (TTemplateRow& row : band.Rows) {
            for (TTemplateCell& cell : row.Cells) {
                // Cleared on every bind, so a cell keeps the TotalPages flag only while its
                // expressions still use it.
                cell.UsesTotalPages = false;
                // The data set's dUnit field, read at each row to choose the digits of
                // Price-formatted cells.
                cell.PipField = ds != nullptr ? ds->FindField("dUnit") : nullptr;
                for (TTemplateSegment& part : cell.Parts)
                    if (part.Expr)
                        BindExpr(*part.Expr, ds, section, group, &cell);
            }
        }
    }

    void BindExpr(TReportExpr& e, TDataSet* ds, int section, bool group, TTemplateCell* cell)
    {
        // Starting from the null slot means any early return below leaves an expression that
        // evaluates to null.
        e.DataSet = nullptr;
        e.Field = nullptr;
        e.Slot = kNullSlot;
        if (e.Op == TReportExpr::TOp::Call && (e.Text == "SUM" || e.Text == "COUNT")) {
            if (section < 0) {
                m_warnings.push_back(e.Text + "() outside a data set's bands");
                return;
            }
            TAggregate a;
            a.Section = section;
            a.Group = group;
            if (e.Text == "SUM") {
                if (e.Args.size() != 1) {
                    m_warnings.push_back("SUM() takes one argument");
                    return;
                }
                BindExpr(*e.Args[0], ds, section, group, cell);
                a.Arg = e.Args[0].get();
            }
            // The aggregate's index doubles as the expression's slot; COUNT leaves Arg null and so
            // counts rows, ignoring any arguments.
            e.Slot = static_cast<int>(m_aggregates.size());
            m_aggregates.push_back(a);
            m_aggValues.push_back(0);
            return;
        }
        for (auto& arg : e.Args)
            BindExpr(*arg, ds, section, group, cell);
        if (e.Op != TReportExpr::TOp::Name)
            return;
        const std::string& name = e.Text;
        const std::size_t dot = name.find('.');
        if (dot != std::string::npos) {
            // A dotted name reads a field of any named data set, at whatever row that set is on
            // when the cell is evaluated.
            TDataSet* named = m_data.DataSet(name.substr(0, dot));
            // A table that failed to load is simply empty.
            if (named == nullptr)
                return;
            e.DataSet = named;
            e.Field = named->FindField(name.substr(dot + 1));
            if (e.Field == nullptr)
                m_warnings.push_back("no field " + name);
            return;
        }
        static const std::pair<const char*, int> kBuiltIn[] = {
            {"Page", kPageSlot}, {"TotalPages", kTotalPagesSlot}, {"Date", kDateSlot}, {"Time", kTimeSlot},
            {"Now", kNowSlot},
        };
        for (const auto& [builtIn, slot] : kBuiltIn) {
            if (SameText(name, builtIn)) {
                e.Slot = slot;
                if (slot == kTotalPagesSlot && cell != nullptr)
                    cell->UsesTotalPages = true;
                return;
            }
        }
        // Lookup order for a plain name: built-ins, then a field of the band's own data set, then
        // the data's variables, then the template's.
        if (ds != nullptr && (e.Field = ds->FindField(name)) != nullptr) {
            e.DataSet = ds;
            return;
        }
        if (const int v = m_data.VariableIndex(name); v >= 0) {
            e.Slot = v;
            return;
        }
        for (std::size_t i = 0; i < m_templateVarNames.size(); ++i) {
            if (SameText(m_templateVarNames[i], name)) {
                // Offset by 1000000 to keep template variables apart from the data's variable
                // indices.
                e.Slot = static_cast<int>(1000000 + i);
                return;
            }
        }
        m_warnings.push_back("unknown name " + name);
    }

    TReportValue Eval(const TReportExpr& e) const
    {
        using O = TReportExpr::TOp;
        using K = TReportValue::TKind;
        switch (e.Op) {
        case O::Number:
            return TReportValue::OfNumber(e.Number);
        case O::Text:
            return TReportValue::OfText(e.Text);
        case O::Name:
            return Name(e);
        case O::Call:
            return Call(e);
        case O::Neg: {
            TReportValue v = Eval(*e.Args[0]);
            return v.IsNumeric() ? TReportValue::OfNumber(-v.Number) : TReportValue{};
        }
        default:
            break;
        }
        const TReportValue a = Eval(*e.Args[0]);
        const TReportValue b = Eval(*e.Args[1]);
        // Null counts as numeric here, so only a Text operand makes Add concatenate or a
        // comparison compare text.
        const bool numeric = (a.IsNumeric() || a.Kind == K::Null) && (b.IsNumeric() || b.Kind == K::Null);
        if (e.Op == O::Add && !numeric)
            return TReportValue::OfText(AsText(a) + AsText(b));
        // Relies on every comparison operator following the arithmetic ones in TOp.
        if (e.Op >= O::Eq) {
            // Text comparison is by the formatted strings' bytes, so a number mixed with text
            // compares by its digits, not its magnitude.
            const int c = numeric ? (a.Number < b.Number   ? -1
                                     : a.Number > b.Number ? 1
                                                           : 0)
                                  : AsText(a).compare(AsText(b));
            const bool r = e.Op == O::Eq   ? c == 0
                           : e.Op == O::Ne ? c != 0
                           : e.Op == O::Lt ? c < 0
                           : e.Op == O::Gt ? c > 0
                           : e.Op == O::Le ? c <= 0
                                           : c >= 0;
            return TReportValue::OfNumber(r ? 1 : 0);
        }
        if (!numeric)
            return {};
        double r = 0;
        switch (e.Op) {
        case O::Add:
            r = a.Number + b.Number;
            break;
        case O::Sub:
            r = a.Number - b.Number;
            break;
        case O::Mul:
            r = a.Number * b.Number;
            break;
        default:
            // Any remaining operator is division; dividing by zero gives null instead of an
            // infinity.
            if (b.Number == 0)
                return {};
            r = a.Number / b.Number;
            break;
        }
        // A date moved by a number of days stays a date.
        if (a.Kind == K::Date && b.Kind != K::Date && (e.Op == O::Add || e.Op == O::Sub))
            return TReportValue::OfDate(r);
        return TReportValue::OfNumber(r);
    }

    TReportValue Name(const TReportExpr& e) const
    {
        if (e.Field != nullptr) {
            const TField& f = *e.Field;
            if (f.IsNull())
                return {};
            switch (f.DataType()) {
            case TFieldType::String:
                // String fields are held as GBK and converted, so every text value in the report
                // is UTF-8.
                return TReportValue::OfText(GbkToUtf8(f.AsString()));
            case TFieldType::DateTime:
                return TReportValue::OfDate(f.AsFloat());
            default:
                return TReportValue::OfNumber(f.AsFloat());
            }
        }
        switch (e.Slot) {
        case kPageSlot:
            // m_page counts from 0; the printed page number from 1.
            return TReportValue::OfNumber(m_page + 1);
        case kTotalPagesSlot:
            return TReportValue::OfNumber(m_totalPages);
        case kDateSlot:
            return TReportValue::OfDate(std::floor(m_now));
        case kTimeSlot:
            return TReportValue::OfText(FormatDateTime("hh:nn:ss", m_now));
        case kNowSlot:
            return TReportValue::OfDate(m_now);
        case kNullSlot:
            return {};
        default:
            break;
        }
        if (e.Slot >= 1000000)
            return m_templateVars[static_cast<std::size_t>(e.Slot - 1000000)];
        if (e.Slot >= 0)
            return m_data.Variable(e.Slot);
        return {};
    }

    TReportValue Call(const TReportExpr& e) const
    {
        if (e.Text == "SUM" || e.Text == "COUNT")
            return e.Slot >= 0 ? TReportValue::OfNumber(m_aggValues[static_cast<std::size_t>(e.Slot)]) : TReportValue{};
        if (e.Text == "ABS" && e.Args.size() == 1) {
            const TReportValue v = Eval(*e.Args[0]);
            return v.IsNumeric() ? TReportValue::OfNumber(std::fabs(v.Number)) : v;
        }
        if (e.Text == "IIF" && e.Args.size() == 3)
            return Truthy(Eval(*e.Args[0])) ? Eval(*e.Args[1]) : Eval(*e.Args[2]);
        // Unknown functions, and known ones with the wrong argument count, give null.
        return {};
    }

    static double FontSize(const TReportTemplate& t, const TTemplateRow& r)
    {
        return r.FontSize > 0 ? r.FontSize : t.FontSize;
    }

    double RowHeight(const TTemplateRow& r) const
    {
        return r.Height > 0 ? r.Height : FontSize(m_report, r) * kMmPerPoint * kLineFactor;
    }

    TReportCell MakeCell(const TTemplateCell& c, double x) const
    {
        TReportCell cell;
        cell.X = x;
        // A cell without a width runs to the right margin: on a 210 mm page with a 10 mm margin, a
        // cell at x = 150 gets 50 mm; past the margin it gets 0.
        cell.Width = c.Width > 0 ? c.Width : std::max(0.0, m_report.PageWidth - m_report.Margin - x);
        cell.Align = c.Align;
        cell.Bold = c.Bold;
        cell.Frame = c.Frame;
        cell.Format = c.Format;
        if (c.Format == TCellFormat::Price)
            cell.PriceDigits = ReportFormat::PriceDigits(c.PipField != nullptr ? c.PipField->AsFloat() : 0);
        for (const TTemplateSegment& part : c.Parts) {
            if (!part.Expr) {
                cell.Text += part.Literal;
                continue;
            }
            TReportValue v = Eval(*part.Expr);
            cell.Text += ReportFormat::Text(v, c.Format, cell.PriceDigits, &m_report.Sides);
            // Value keeps the raw value only when the cell is a single expression, so exports can
            // write it as a number; a single literal becomes a text value below.
            if (c.Parts.size() == 1)
                cell.Value = std::move(v);
        }
        if (c.Parts.size() == 1 && !c.Parts[0].Expr)
            cell.Value = TReportValue::OfText(cell.Text);
        return cell;
    }

    void EmitRow(const TTemplateRow& row, TBandKind kind, bool repeated)
    {
        const double h = RowHeight(row);
        const double top = m_report.Margin;
        const double bottom = m_report.PageHeight - m_report.Margin - m_footerHeight;
        // Page headers and footers never break a page. Any other row breaks when it would cross
        // the top of the footer area, unless nothing has been placed below the top margin yet, so
        // a row taller than the page is placed anyway.
        if (kind != TBandKind::PageFooter && kind != TBandKind::PageHeader && m_y + h > bottom && m_y > top + 0.01) {
            FinishPage();
            StartPage();
        }
        TReportLine line;
        line.Band = kind;
        line.Page = m_page;
        line.Y = m_y;
        line.Height = h;
        line.FontSize = FontSize(m_report, row);
        line.Rule = row.Rule;
        line.Repeated = repeated;
        line.Cells.reserve(row.Cells.size());
        double x = m_report.Margin;
        for (const TTemplateCell& c : row.Cells) {
            if (c.UsesTotalPages)
                m_deferred.push_back({m_out.Lines.size(), line.Cells.size(), &c, m_page});
            line.Cells.push_back(MakeCell(c, x));
            line.Cells.back().Bold = c.Bold || row.Bold;
            x += line.Cells.back().Width;
        }
        m_out.Lines.push_back(std::move(line));
        m_y += h;
    }

    void EmitBand(const TTemplateBand& band, bool repeated)
    {
        for (const TTemplateRow& row : band.Rows)
            EmitRow(row, band.Kind, repeated);
    }

    void StartPage()
    {
        // The new page's index is the page count before its start is recorded.
        m_page = m_out.PageCount();
        m_out.PageStarts.push_back(m_out.Lines.size());
        m_y = m_report.Margin;
        for (const TTemplateBand* b : m_pageHeaders)
            EmitBand(*b, m_page > 0);
        // While a section's rows are being emitted, a header marked Repeat is printed again at the
        // top of each new page.
        if (m_inData != nullptr && m_inData->Header != nullptr && m_inData->Header->Repeat)
            EmitBand(*m_inData->Header, true);
    }

    void FinishPage()
    {
        // Footers are placed from the footer area's top regardless of where the body ended, so
        // they sit at the bottom of every page.
        m_y = m_report.PageHeight - m_report.Margin - m_footerHeight;
        for (const TTemplateBand* b : m_pageFooters)
            EmitBand(*b, m_page > 0);
    }

    void Accumulate(int section, bool groupOnly, bool reset)
    {
        for (std::size_t i = 0; i < m_aggregates.size(); ++i) {
            const TAggregate& a = m_aggregates[i];
            if (a.Section != section || (groupOnly && !a.Group))
                continue;
            if (reset) {
                m_aggValues[i] = 0;
                continue;
            }
            if (a.Arg == nullptr) {
                m_aggValues[i] += 1;
                continue;
            }
            const TReportValue v = Eval(*a.Arg);
            if (v.IsNumeric())
                m_aggValues[i] += v.Number;
        }
    }

    void RunSection(int index)
    {
        TSection& s = m_sections[static_cast<std::size_t>(index)];
        TDataSet* ds = m_data.DataSet(s.DataSet);
        Accumulate(index, false, true);
        if (s.Header != nullptr)
            EmitBand(*s.Header, false);
        m_inData = &s;
        const TReportExpr* key = s.Data->GroupKey.get();
        std::string lastKey;
        int lastRow = -1;
        // A missing or inactive data set prints only the section's header and footer.
        if (ds != nullptr && ds->Active()) {
            for (ds->First(); !ds->Eof(); ds->Next()) {
                if (key != nullptr) {
                    // Group keys compare as formatted text, so rows stay in one group only while
                    // consecutive keys match; the data set's order decides the grouping.
                    const std::string k = AsText(Eval(*key));
                    if (lastRow < 0 || k != lastKey) {
                        // The previous group closes before the new group's totals are reset, so
                        // its footer still shows its own totals.
                        if (lastRow >= 0)
                            CloseGroup(s, ds, lastRow);
                        Accumulate(index, true, true);
                        if (s.GroupHeader != nullptr)
                            EmitBand(*s.GroupHeader, false);
                        lastKey = k;
                    }
                }
                // Totals take in the row before its band is emitted, so the data band shows
                // running totals that include the current row.
                Accumulate(index, false, false);
                EmitBand(*s.Data, false);
                // Recorded so the group footer can return to this row after the set has moved on.
                lastRow = ds->RecNo();
            }
            if (key != nullptr && lastRow >= 0)
                CloseGroup(s, ds, lastRow);
        }
        // Cleared before the footer, so a page break inside the footer no longer repeats the
        // section header.
        m_inData = nullptr;
        if (s.Footer != nullptr)
            EmitBand(*s.Footer, false);
    }

    // The group footer sees the group's last row.
    void CloseGroup(const TSection& s, TDataSet* ds, int lastRow)
    {
        if (s.GroupFooter == nullptr)
            return;
        // current is the next group's first row, or the end-of-data position after the loop;
        // restoring it lets the iteration continue from there.
        const int current = ds->RecNo();
        ds->MoveTo(lastRow);
        EmitBand(*s.GroupFooter, false);
        ds->MoveTo(current);
    }

    TReportTemplate& m_report;
    const TReportData& m_data;
    TPreparedReport& m_out;
    std::vector<std::string>& m_warnings;
    double m_now = 0;

    std::vector<TTemplateBand*> m_titles, m_pageHeaders, m_pageFooters, m_summaries;
    std::vector<TSection> m_sections;
    std::vector<TAggregate> m_aggregates;
    std::vector<double> m_aggValues;
    std::vector<std::string> m_templateVarNames;
    std::vector<TReportValue> m_templateVars;
    std::vector<TDeferred> m_deferred;
    const TSection* m_inData = nullptr;
    double m_footerHeight = 0;
    double m_y = 0;
    int m_page = 0;
    int m_totalPages = 0;
};

} // namespace

bool TReportEngine::Prepare(TReportTemplate& report, const TReportData& data, TPreparedReport& out, std::string& error)
{
    m_warnings.clear();
    // A fixed m_now, when set, is used for Date, Time and Now instead of the current time.
    TLayout layout(report, data, out, m_warnings, m_now != 0 ? m_now : NowDateTime());
    return layout.Run(error);
}
