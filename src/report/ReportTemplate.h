#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "report/ReportExpr.h"
#include "report/ReportFormat.h"

enum class TBandKind
{
    Title,       // once, at the top of the first page
    PageHeader,  // at the top of every page
    Header,      // before the rows of its data set (again on each page with "repeat")
    GroupHeader, // when the group key of its data set changes
    Data,        // once per row of its data set
    GroupFooter, // after each group; SUM() covers the group
    Footer,      // after the rows; SUM() covers them all
    Summary,     // once, after everything else
    PageFooter,  // at the bottom of every page
};

enum class TCellAlign
{
    Left,
    Center,
    Right,
};

// A piece of a cell's text: a literal or an [expression].
struct TTemplateSegment
{
    std::string Literal;
    std::unique_ptr<TReportExpr> Expr;
};

struct TTemplateCell
{
    double Width = 0; // mm; 0 takes the rest of the row
    TCellAlign Align = TCellAlign::Left;
    bool Bold = false;
    bool Frame = false;
    TCellFormat Format = TCellFormat::General;
    std::vector<TTemplateSegment> Parts;
    // A caption with a key is looked up in the text table (see Translate); Source is
    // the text as the template writes it.
    std::string Key;
    std::string Source;
    // Set by binding: the row's pip size for price cells.
    TField* PipField = nullptr;
    bool UsesTotalPages = false;
};

struct TTemplateRow
{
    double Height = 0; // mm; 0 follows the font
    double FontSize = 0;
    bool Bold = false;
    bool Rule = false; // a line under the row
    std::vector<TTemplateCell> Cells;
};

struct TTemplateBand
{
    TBandKind Kind = TBandKind::Title;
    std::string DataSet;
    bool Repeat = false;
    std::unique_ptr<TReportExpr> GroupKey; // data bands only
    std::vector<TTemplateRow> Rows;
};

// A banded report template, read from our text format (see README.md beside this file).
class TReportTemplate
{
public:
    std::string Name;
    double PageWidth = 210;
    double PageHeight = 297;
    double Margin = 10;
    std::string FontFamily = "宋体";
    double FontSize = 9;
    std::vector<std::pair<std::string, std::string>> Variables; // declared texts
    std::vector<TTemplateBand> Bands;
    TSideTexts Sides;

    // The text of (group, key) in the reader's language, def when there is none.
    using TTextLookup =
        std::function<std::string(const std::string& group, const std::string& key, const std::string& def)>;
    // Puts the captions that have a key (group: the report's name) and the side words
    // into the reader's language. A translation whose [expressions] do not parse
    // leaves the template's own text.
    void Translate(const TTextLookup& lookup);

    // False with the line and reason for malformed text; the template is then unchanged.
    bool Parse(std::string_view text, std::string& error);
    static bool SplitText(std::string_view text, std::vector<TTemplateSegment>& parts, std::string& error);
};
