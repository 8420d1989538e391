/*
 * Paints one laid-out page with Qt, with the painter scaled so that one unit is a tenth of a
 * millimetre. Each line's cells are framed and their text aligned, with left-aligned text elided
 * when too wide, and a ruled line gets an underline. A per-call font cache rebuilds the font and
 * its ASCII advance table only when the size or boldness changes from one cell to the next.
 */
#include "report/PreparedReport.h"

#include <array>

#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <QPen>

namespace {

// Painting runs in tenths of a millimetre so that fonts can be sized in whole units.
constexpr double kUnitsPerMm = 10;
// Points to tenths of a millimetre: 25.4/72 mm per point times 10, about 3.53, so a 9-point font
// gets a pixel size of lround(31.75) = 32 units.
constexpr double kPointsToUnits = 25.4 / 72.0 * kUnitsPerMm;
constexpr double kCellPad = 0.8; // mm

struct TFontCache
{
    QFont Font;
    QFontMetricsF Metrics{QFont()};
    // -1 matches no font size, so the first cell with text always calls Use.
    double Size = -1;
    bool Bold = false;
    // Advances of the printable ASCII characters: most cells are numbers and
    // codes, and summing these spares shaping the text a second time.
    std::array<double, 128> Ascii{};

    void Use(double size, bool bold)
    {
        Size = size;
        Bold = bold;
        Font.setPixelSize(static_cast<int>(std::lround(size * kPointsToUnits)));
        Font.setBold(bold);
        Metrics = QFontMetricsF(Font);
        for (std::size_t c = ' '; c < 127; ++c)
            Ascii[c] = Metrics.horizontalAdvance(QLatin1Char(static_cast<char>(c)));
    }

    double Advance(const std::string& utf8, const QString& text) const
    {
        double sum = 0;
        for (const char c : utf8) {
            const auto u = static_cast<unsigned char>(c);
            // Any byte outside printable ASCII, including every byte of a multi-byte UTF-8
            // character, falls back to measuring the whole string.
            if (u < ' ' || u >= 127)
                return Metrics.horizontalAdvance(text);
            sum += Ascii[u];
        }
        return sum;
    }
};

} // namespace

std::size_t TPreparedReport::PageEnd(int page) const
{
    // The last page runs to the end of Lines.
    return page + 1 < PageCount() ? PageStarts[static_cast<std::size_t>(page) + 1] : Lines.size();
}

void TPreparedReport::PaintPage(QPainter& painter, int page, double pxPerMm) const
{
    if (page < 0 || page >= PageCount())
        return;
    painter.save();
    // After this scale, mm positions times kUnitsPerMm land at pxPerMm device pixels per mm.
    painter.scale(pxPerMm / kUnitsPerMm, pxPerMm / kUnitsPerMm);
    QPen pen(Qt::black);
    pen.setWidthF(1.5);
    painter.setPen(pen);
    TFontCache cache;
    cache.Font = QFont(QString::fromStdString(FontFamily));
    cache.Font.setHintingPreference(QFont::PreferNoHinting);
    cache.Font.setStyleStrategy(QFont::ForceOutline);
    for (std::size_t i = PageStarts[static_cast<std::size_t>(page)]; i < PageEnd(page); ++i) {
        const TReportLine& line = Lines[i];
        const double top = line.Y * kUnitsPerMm;
        const double height = line.Height * kUnitsPerMm;
        for (const TReportCell& cell : line.Cells) {
            const double x = cell.X * kUnitsPerMm;
            const double w = cell.Width * kUnitsPerMm;
            if (cell.Frame)
                painter.drawRect(QRectF(x, top, w, height));
            if (cell.Text.empty())
                continue;
            if (cache.Size != line.FontSize || cache.Bold != cell.Bold) {
                cache.Use(line.FontSize, cell.Bold);
                painter.setFont(cache.Font);
            }
            QString text = QString::fromUtf8(cell.Text.data(), static_cast<qsizetype>(cell.Text.size()));
            const double room = w - 2 * kCellPad * kUnitsPerMm;
            double advance = cache.Advance(cell.Text, text);
            // Only left-aligned text is elided; right- and center-aligned text keeps its full
            // advance.
            if (advance > room && cell.Align == TCellAlign::Left) {
                text = cache.Metrics.elidedText(text, Qt::ElideRight, room);
                advance = cache.Metrics.horizontalAdvance(text);
            }
            double tx = x + kCellPad * kUnitsPerMm;
            if (cell.Align == TCellAlign::Right)
                tx = x + w - kCellPad * kUnitsPerMm - advance;
            else if (cell.Align == TCellAlign::Center)
                tx = x + (w - advance) / 2;
            // Puts the baseline half the line height below top, plus half of ascent minus descent,
            // so the glyph box is centred in the line.
            const double baseline = top + (height + cache.Metrics.ascent() - cache.Metrics.descent()) / 2;
            painter.drawText(QPointF(tx, baseline), text);
        }
        if (line.Rule && !line.Cells.empty()) {
            const double left = line.Cells.front().X * kUnitsPerMm;
            const double right = (line.Cells.back().X + line.Cells.back().Width) * kUnitsPerMm;
            painter.drawLine(QPointF(left, top + height), QPointF(right, top + height));
        }
    }
    painter.restore();
}
