#pragma once

#include <string>
#include <vector>

#include "report/ReportFormat.h"
#include "report/ReportTemplate.h"
#include "report/ReportValue.h"

class QPainter;

// A cell as laid out: its place on the page, its text and, for exports that keep
// numbers as numbers, its value and format.
struct TReportCell
{
    double X = 0;
    double Width = 0;
    std::string Text;
    TReportValue Value; // set when the cell is one expression alone
    TCellFormat Format = TCellFormat::General;
    int PriceDigits = 4;
    TCellAlign Align = TCellAlign::Left;
    bool Bold = false;
    bool Frame = false;
};

struct TReportLine
{
    TBandKind Band = TBandKind::Data;
    int Page = 0;
    double Y = 0; // mm from the top of the page
    double Height = 0;
    double FontSize = 9;
    bool Rule = false;
    // A page header or footer, or a header printed again on a later page:
    // page-less exports leave these out.
    bool Repeated = false;
    std::vector<TReportCell> Cells;
};

// Pages out of the report engine: lines in page order, and how to paint a page.
class TPreparedReport
{
public:
    double PageWidth = 210;
    double PageHeight = 297;
    std::string FontFamily;
    std::vector<TReportLine> Lines;
    std::vector<std::size_t> PageStarts; // index of each page's first line

    int PageCount() const { return static_cast<int>(PageStarts.size()); }
    std::size_t PageEnd(int page) const;
    // Paints one page with the page's top left corner at the painter's origin.
    void PaintPage(QPainter& painter, int page, double pxPerMm) const;
};
