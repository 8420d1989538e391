/*
 * Writes an already laid-out report to a file whose format Write picks from the extension. PDF and
 * the PNG/JPG pictures hand each page to the report's own PaintPage, with a scale in device units
 * per millimetre. HTML rebuilds each page from absolutely positioned cells sized in millimetres.
 * CSV, XLSX and plain text walk the lines through ForEachFlatLine, which drops repeated and blank
 * lines. The stream writers open with OpenOut and catch write or flush failures in Closed. Every
 * writer returns false and puts a message in error when it fails.
 */
#include "report/ReportExport.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <string_view>
#include <tuple>
#include <vector>

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

#include <xlsxwriter.h>

#include "core/TextUtils.h"
#include "report/PreparedReport.h"

namespace {

// Turns a dots-per-inch resolution into dots per millimetre, e.g. 600 / 25.4 ≈ 23.62.
constexpr double kMmPerInch = 25.4;
// Plain text: how many millimetres one character column stands for.
constexpr double kMmPerTextColumn = 2.0;

std::string Extension(const std::string& fileName)
{
    // Lower-cased text after the last dot, so "Sales.PDF" gives "pdf"; a name with no dot matches
    // no kind.
    return LowerCase(QFileInfo(QString::fromStdString(fileName)).suffix().toStdString());
}

bool Blank(const TReportLine& line)
{
    // A line is blank when every cell holds only spaces and tabs or nothing; a line with no cells
    // is blank too, because all_of on an empty range is true.
    return std::all_of(line.Cells.begin(), line.Cells.end(),
                       [](const TReportCell& c) { return c.Text.find_first_not_of(" \t") == std::string::npos; });
}

// The lines a page-less export keeps: each once, without the blank ones.
template <class F> void ForEachFlatLine(const TPreparedReport& report, F&& f)
{
    for (const TReportLine& line : report.Lines) {
        // Repeated lines are dropped so each shows once, and blank lines add no row.
        if (!line.Repeated && !Blank(line))
            f(line);
    }
}

bool OpenOut(std::ofstream& out, const std::string& fileName, std::string& error)
{
    // Binary mode writes "\r\n" and "\n" exactly as the writers put them, with no newline
    // translation on any platform; trunc overwrites an existing file.
    out.open(fileName, std::ios::binary | std::ios::trunc);
    if (!out)
        error = "cannot write " + fileName;
    return static_cast<bool>(out);
}

bool Closed(std::ofstream& out, const std::string& fileName, std::string& error)
{
    // close flushes the buffer, so a failed write or flush shows up here in the stream state.
    out.close();
    if (!out)
        error = "cannot write " + fileName;
    return static_cast<bool>(out);
}

std::string HtmlEscape(const std::string& s)
{
    // Escapes the characters that matter in element text and in double-quoted attributes (the font
    // family and the cell text); every other byte, UTF-8 included, passes through unchanged.
    std::string r;
    r.reserve(s.size());
    for (char c : s) {
        switch (c) {
        case '&':
            r += "&amp;";
            break;
        case '<':
            r += "&lt;";
            break;
        case '>':
            r += "&gt;";
            break;
        case '"':
            r += "&quot;";
            break;
        default:
            r += c;
        }
    }
    return r;
}

std::string Mm(double v)
{
    char text[32];
    // A CSS length with two decimals, e.g. 210 gives "210.00mm".
    std::snprintf(text, sizeof text, "%.2fmm", v);
    return text;
}

// Columns a UTF-8 text takes in a monospaced terminal: wide for CJK.
int DisplayWidth(const std::string& s)
{
    int width = 0;
    for (std::size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        // The lead byte gives the sequence length: below 0x80 one byte, below 0xE0 two, below 0xF0
        // three, else four. Three- and four-byte sequences count as two columns, so "é" takes 1
        // and "日" takes 2. Continuation bytes are skipped over and never read as lead bytes.
        const std::size_t len = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        width += len >= 3 ? 2 : 1;
        i += len;
    }
    return width;
}

} // namespace

namespace ReportExport {

bool Supported(const std::string& fileName)
{
    // Must stay in step with the branches of Write.
    static const char* const kKinds[] = {"pdf", "html", "htm", "csv", "xlsx", "txt", "png", "jpg", "jpeg"};
    const std::string ext = Extension(fileName);
    return std::any_of(std::begin(kKinds), std::end(kKinds), [&](const char* k) { return ext == k; });
}

bool Write(const TPreparedReport& report, const std::string& fileName, std::string& error, const TProgress& progress)
{
    const std::string ext = Extension(fileName);
    if (ext == "pdf")
        return Pdf(report, fileName, error, progress);
    if (ext == "html" || ext == "htm")
        return Html(report, fileName, error);
    if (ext == "csv")
        return Csv(report, fileName, error);
    if (ext == "xlsx")
        return Xlsx(report, fileName, error);
    if (ext == "txt")
        return Text(report, fileName, error);
    if (ext == "png")
        return Pictures(report, fileName, "PNG", 150, error, progress);
    if (ext == "jpg" || ext == "jpeg")
        return Pictures(report, fileName, "JPG", 150, error, progress);
    // An unknown or missing extension writes nothing.
    error = "unknown export kind \"" + ext + "\" (pdf, html, csv, xlsx, txt, png, jpg)";
    return false;
}

bool Pdf(const TPreparedReport& report, const std::string& fileName, std::string& error, const TProgress& progress)
{
    QPdfWriter writer(QString::fromStdString(fileName));
    constexpr int kDpi = 600;
    // The resolution must match the scale passed to PaintPage: at 600 dpi one millimetre is 600 /
    // 25.4 ≈ 23.62 device units.
    writer.setResolution(kDpi);
    writer.setPageSize(QPageSize(QSizeF(report.PageWidth, report.PageHeight), QPageSize::Millimeter));
    // Zero margins, so page coordinates map straight onto the sheet.
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    writer.setCreator(QStringLiteral("Orvo"));
    QPainter painter;
    if (!painter.begin(&writer)) {
        error = "cannot write " + fileName;
        return false;
    }
    for (int page = 0; page < report.PageCount(); ++page) {
        // The writer starts with one page open, so a new page is added only before the second and
        // later pages.
        if (page > 0)
            writer.newPage();
        report.PaintPage(painter, page, kDpi / kMmPerInch);
        if (progress)
            progress(page + 1, report.PageCount());
    }
    // end finishes the PDF, and a failure here means the file could not be completed.
    if (!painter.end()) {
        error = "cannot write " + fileName;
        return false;
    }
    return true;
}

bool Html(const TPreparedReport& report, const std::string& fileName, std::string& error)
{
    std::ofstream out;
    if (!OpenOut(out, fileName, error))
        return false;
    out << "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>Orvo</title><style>\n"
        << "body{background:#eee;margin:0;padding:8px;font-family:\"" << HtmlEscape(report.FontFamily)
        << "\",sans-serif}\n"
        << ".page{position:relative;background:#fff;margin:0 auto 8px;overflow:hidden;width:" << Mm(report.PageWidth)
        << ";height:" << Mm(report.PageHeight) << "}\n"
        << ".c{position:absolute;white-space:nowrap;overflow:hidden;box-sizing:border-box;padding:0 0.8mm}\n"
        << ".r{text-align:right}.m{text-align:center}.b{font-weight:bold}.f{border:1px solid #000}\n"
        << ".u{position:absolute;border-top:1px solid #000}\n</style></head><body>\n";
    for (int page = 0; page < report.PageCount(); ++page) {
        out << "<div class=\"page\">\n";
        // PageStarts holds the index of each page's first line and PageEnd the index past its
        // last, so only this page's lines are visited.
        for (std::size_t i = report.PageStarts[static_cast<std::size_t>(page)]; i < report.PageEnd(page); ++i) {
            const TReportLine& line = report.Lines[i];
            for (const TReportCell& cell : line.Cells) {
                // Empty cells without a frame produce no element, but an empty framed cell still
                // draws its border.
                if (cell.Text.empty() && !cell.Frame)
                    continue;
                // Class letters: r is right, m centre, b bold, f frame. The line-height equals the
                // line's height, which centres the text vertically.
                out << "<div class=\"c"
                    << (cell.Align == TCellAlign::Right    ? " r"
                        : cell.Align == TCellAlign::Center ? " m"
                                                           : "")
                    << (cell.Bold ? " b" : "") << (cell.Frame ? " f" : "") << "\" style=\"left:" << Mm(cell.X)
                    << ";top:" << Mm(line.Y) << ";width:" << Mm(cell.Width) << ";height:" << Mm(line.Height)
                    << ";line-height:" << Mm(line.Height) << ";font-size:" << line.FontSize << "pt\">"
                    << HtmlEscape(cell.Text) << "</div>\n";
            }
            // The rule is a 1px top border at the line's bottom edge, running from the first
            // cell's left edge to the last cell's right edge.
            if (line.Rule && !line.Cells.empty()) {
                const double left = line.Cells.front().X;
                const double right = line.Cells.back().X + line.Cells.back().Width;
                out << "<div class=\"u\" style=\"left:" << Mm(left) << ";top:" << Mm(line.Y + line.Height)
                    << ";width:" << Mm(right - left) << "\"></div>\n";
            }
        }
        out << "</div>\n";
    }
    out << "</body></html>\n";
    return Closed(out, fileName, error);
}

bool Csv(const TPreparedReport& report, const std::string& fileName, std::string& error)
{
    std::ofstream out;
    if (!OpenOut(out, fileName, error))
        return false;
    std::string row;
    ForEachFlatLine(report, [&](const TReportLine& line) {
        row.clear();
        for (std::size_t i = 0; i < line.Cells.size(); ++i) {
            if (i > 0)
                row += ';';
            const std::string& t = line.Cells[i].Text;
            // A cell holding a separator, a quote or a line break is quoted, with inner quotes
            // doubled: a;b"c becomes "a;b""c". Other cells go out as they are.
            if (t.find_first_of(";\"\r\n") == std::string::npos) {
                row += t;
                continue;
            }
            row += '"';
            for (char c : t)
                row += c == '"' ? std::string("\"\"") : std::string(1, c);
            row += '"';
        }
        // Every row ends in CRLF.
        row += "\r\n";
        out << row;
    });
    return Closed(out, fileName, error);
}

bool Text(const TPreparedReport& report, const std::string& fileName, std::string& error)
{
    std::ofstream out;
    if (!OpenOut(out, fileName, error))
        return false;
    std::string row;
    ForEachFlatLine(report, [&](const TReportLine& line) {
        row.clear();
        int column = 0;
        for (const TReportCell& cell : line.Cells) {
            // Columns count from the line's first cell, at 2 mm each. A cell at X 30 mm, with the
            // first cell at X 10 mm, starts at column 10. A 20 mm width gives 10 - 1 = 9 columns,
            // and the spare column leaves room for the separator.
            const int start = static_cast<int>(std::lround((cell.X - line.Cells.front().X) / kMmPerTextColumn));
            const int width = std::max(1, static_cast<int>(std::lround(cell.Width / kMmPerTextColumn)) - 1);
            // Pads up to the cell's start. If earlier text already reached or passed that start,
            // one space keeps the cells apart, and the rest of the row shifts right.
            if (column < start) {
                row.append(static_cast<std::size_t>(start - column), ' ');
                column = start;
            } else if (column > 0) {
                row += ' ';
                ++column;
            }
            const int textWidth = DisplayWidth(cell.Text);
            // Text wider than its column is not cut; the pad just becomes zero. Right alignment
            // puts all padding before the text: 9 columns and "12.50" give 4 spaces, then the
            // text. Centre puts 2 spaces before and 2 after.
            const int pad = std::max(0, width - textWidth);
            const int before = cell.Align == TCellAlign::Right ? pad : cell.Align == TCellAlign::Center ? pad / 2 : 0;
            row.append(static_cast<std::size_t>(before), ' ');
            row += cell.Text;
            row.append(static_cast<std::size_t>(pad - before), ' ');
            column += before + textWidth + (pad - before);
        }
        // Removes the trailing spaces left by padding.
        while (!row.empty() && row.back() == ' ')
            row.pop_back();
        out << row << '\n';
    });
    return Closed(out, fileName, error);
}

bool Xlsx(const TPreparedReport& report, const std::string& fileName, std::string& error)
{
    lxw_workbook* book = workbook_new(fileName.c_str());
    if (book == nullptr) {
        error = "cannot write " + fileName;
        return false;
    }
    lxw_worksheet* sheet = workbook_add_worksheet(book, nullptr);
    // One format object per distinct number format, bold flag and alignment, created on first use
    // and owned by the workbook, so cells that look alike share it.
    std::map<std::tuple<std::string, bool, int>, lxw_format*> formats;
    auto formatOf = [&](const TReportCell& cell, const std::string& numberFormat) {
        const int align = cell.Align == TCellAlign::Right    ? LXW_ALIGN_RIGHT
                          : cell.Align == TCellAlign::Center ? LXW_ALIGN_CENTER
                                                             : LXW_ALIGN_LEFT;
        lxw_format*& f = formats[{numberFormat, cell.Bold, align}];
        if (f == nullptr) {
            f = workbook_add_format(book);
            if (!numberFormat.empty())
                format_set_num_format(f, numberFormat.c_str());
            if (cell.Bold)
                format_set_bold(f);
            format_set_align(f, static_cast<uint8_t>(align));
        }
        return f;
    };
    std::vector<double> widths;
    // Footers put their sums under the data columns they add up.
    std::vector<double> dataColumns;
    auto columnOf = [&](const TReportLine& line, std::size_t c) {
        // A footer or group-footer cell whose X is within 0.01 mm of a data cell's X goes to that
        // data cell's column, so a sum sits under the column it adds up. Any other cell uses its
        // position in the line as its column.
        if (line.Band == TBandKind::Footer || line.Band == TBandKind::GroupFooter) {
            for (std::size_t i = 0; i < dataColumns.size(); ++i)
                if (std::fabs(dataColumns[i] - line.Cells[c].X) < 0.01)
                    return static_cast<lxw_col_t>(i);
        }
        return static_cast<lxw_col_t>(c);
    };
    lxw_row_t r = 0;
    ForEachFlatLine(report, [&](const TReportLine& line) {
        if (line.Band == TBandKind::Data) {
            // Each data line replaces the remembered positions, so a footer matches the last data
            // line before it.
            dataColumns.clear();
            for (const TReportCell& cell : line.Cells)
                dataColumns.push_back(cell.X);
        }
        for (std::size_t c = 0; c < line.Cells.size(); ++c) {
            const TReportCell& cell = line.Cells[c];
            const lxw_col_t col = columnOf(line, c);
            // Widths come only from header and data lines, indexed by cell position, in 2 mm
            // units: a 30 mm cell asks for width 15.
            if (line.Band == TBandKind::Data || line.Band == TBandKind::Header) {
                if (widths.size() <= c)
                    widths.resize(c + 1, 0);
                widths[c] = std::max(widths[c], cell.Width / kMmPerTextColumn);
            }
            // Numeric values are written as numbers with a spreadsheet number format; cells in
            // Side format are written as their text instead.
            const bool number = cell.Value.IsNumeric() && cell.Format != TCellFormat::Side;
            if (number) {
                std::string numberFormat = ReportFormat::SpreadsheetFormat(cell.Format, cell.PriceDigits);
                // A date without a number format gets a default date-and-time format.
                if (numberFormat.empty() && cell.Value.Kind == TReportValue::TKind::Date)
                    numberFormat = "mm/dd/yyyy hh:mm";
                // A date whose number is zero is left as an empty cell.
                if (cell.Value.Kind == TReportValue::TKind::Date && cell.Value.Number == 0)
                    continue;
                worksheet_write_number(sheet, r, col, cell.Value.Number, formatOf(cell, numberFormat));
            } else if (!cell.Text.empty()) {
                worksheet_write_string(sheet, r, col, cell.Text.c_str(), formatOf(cell, ""));
            }
        }
        ++r;
    });
    // Widths below 6 are raised to 6.
    for (std::size_t c = 0; c < widths.size(); ++c)
        worksheet_set_column(sheet, static_cast<lxw_col_t>(c), static_cast<lxw_col_t>(c), std::max(6.0, widths[c]),
                             nullptr);
    // The file is written when the workbook closes, so write failures are reported here with the
    // library's message.
    const lxw_error result = workbook_close(book);
    if (result != LXW_NO_ERROR) {
        error = "cannot write " + fileName + ": " + lxw_strerror(result);
        return false;
    }
    return true;
}

std::string PictureName(const std::string& fileName, int page)
{
    // The first page keeps the given name. Page index 1 of "out/report.png" becomes
    // "out/report_2.png" in the same folder; completeBaseName keeps every dot except the last one.
    if (page == 0)
        return fileName;
    const QFileInfo info(QString::fromStdString(fileName));
    const QString name = info.completeBaseName() + "_" + QString::number(page + 1) + "." + info.suffix();
    return info.dir().filePath(name).toStdString();
}

bool Pictures(const TPreparedReport& report, const std::string& fileName, const char* format, int dpi,
              std::string& error, const TProgress& progress)
{
    const double pxPerMm = dpi / kMmPerInch;
    // At 150 dpi a 210 × 297 mm page becomes lround(210 × 5.906) = 1240 by 1754 pixels.
    const QSize size(static_cast<int>(std::lround(report.PageWidth * pxPerMm)),
                     static_cast<int>(std::lround(report.PageHeight * pxPerMm)));
    for (int page = 0; page < report.PageCount(); ++page) {
        QImage image(size, QImage::Format_RGB32);
        image.fill(Qt::white);
        // Stores the resolution in the file as dots per metre, 5906 at 150 dpi.
        image.setDotsPerMeterX(static_cast<int>(std::lround(pxPerMm * 1000)));
        image.setDotsPerMeterY(static_cast<int>(std::lround(pxPerMm * 1000)));
        {
            // The painter lives only in this block, so it ends before the image is saved.
            QPainter painter(&image);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setRenderHint(QPainter::TextAntialiasing);
            report.PaintPage(painter, page, pxPerMm);
        }
        const std::string name = PictureName(fileName, page);
        // JPEG at a good quality; PNG at its default compression.
        const int quality = std::string_view(format) == "JPG" ? 90 : -1;
        // A quality of -1 lets Qt choose its default. Writing stops at the first page that cannot
        // be saved, and pictures already written stay on disk.
        if (!image.save(QString::fromStdString(name), format, quality)) {
            error = "cannot write " + name;
            return false;
        }
        if (progress)
            progress(page + 1, report.PageCount());
    }
    return true;
}

} // namespace ReportExport
