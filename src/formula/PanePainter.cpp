/*
 * Paints one chart pane from a formula engine's draw list. PaintPane sets the order: it computes
 * the layout and visible bar range into member fields, may put a drawkline entry at the front of
 * the list, and parses the list into TEntry items. It then sizes the value scale from the series
 * those entries name, picks a number format, and passes each entry to a Draw* method. The drawing
 * methods share those members (m_left, m_top, m_first, m_last, m_spacing, m_min, m_max) and the
 * mapping Y, so they work only inside a PaintPane call. Results such as the scale, the first bar,
 * the cursor bar and value, and the plot rectangle are left in public fields for the caller. Text
 * goes through a per-font cache of prepared static texts.
 */
#include "formula/PanePainter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QtMath>

#include "formula/FormulaEngine.h"
#include "formula/FormulaIcons.h"

namespace {

const QColor kButtonFace(240, 240, 240);
const QColor kRise(255, 0, 0);
const QColor kFall(0, 201, 0);
const QColor kAqua(0, 255, 255);

struct TColorWord
{
    const char* Word;
    QRgb Rgb;
};

// ResolveColor matches these names exactly, after upper-casing.
constexpr TColorWord kColorWords[] = {
    {"COLORBLACK", qRgb(0, 0, 0)},        {"COLORBLUE", qRgb(0, 0, 255)},
    {"COLORGREEN", qRgb(0, 255, 0)},      {"COLORCYAN", qRgb(0, 255, 255)},
    {"COLORRED", qRgb(255, 0, 0)},        {"COLORMAGENTA", qRgb(255, 0, 255)},
    {"COLORBROWN", qRgb(128, 0, 0)},      {"COLORLIGHTGRAY", qRgb(192, 192, 192)},
    {"COLORGRAY", qRgb(128, 128, 128)},   {"COLORLIGHTBLUE", qRgb(0, 0, 128)},
    {"COLORLIGHTGREEN", qRgb(0, 128, 0)}, {"COLORLIGHTCYAN", qRgb(0, 128, 128)},
    {"COLORLIGHTRED", qRgb(128, 0, 0)},   {"COLORLIGHTMAGENTA", qRgb(128, 0, 128)},
    {"COLORYELLOW", qRgb(255, 255, 0)},   {"COLORWHITE", qRgb(255, 255, 255)},
};

bool StartsWith(std::string_view s, std::string_view prefix)
{
    return s.size() >= prefix.size() && s.compare(0, prefix.size(), prefix) == 0;
}

// Only ASCII letters change; other bytes, including UTF-8 sequences, are kept as they are.
std::string Upper(std::string_view s)
{
    std::string out(s);
    for (char& c : out)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return out;
}

// Only upper-case hex digits are accepted, so callers upper-case first. Anything else gives -1.
int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Used as the ink for the title and the crosshair, so they contrast with the background.
QColor Inverse(const QColor& c)
{
    return QColor(255 - c.red(), 255 - c.green(), 255 - c.blue());
}

// Values of a series at a bar; past its count nothing is drawn.
bool ValueAt(const Tbian& s, int bar, double& v)
{
    if (bar < 0 || bar >= s.Count())
        return false;
    v = s[bar];
    return v != TPanePainter::kMissing;
}

std::string Trimmed(const char* text)
{
    std::string_view s(text);
    while (!s.empty() && s.front() == ' ')
        s.remove_prefix(1);
    return std::string(s);
}

} // namespace

namespace {

// The size is set in pixels, so text height does not depend on the screen's DPI.
QFont PaneFont(int pixels)
{
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(pixels);
    return font;
}

} // namespace

// The metrics are built from the fonts. This relies on the fonts being declared before the metrics
// in the class, because members are initialised in declaration order. The reserves avoid
// reallocation on the first paints.
TPanePainter::TPanePainter()
    : m_axisFont(PaneFont(11)),
      m_dateFont(PaneFont(10)),
      m_titleFont(PaneFont(12)),
      m_axisMetrics(m_axisFont),
      m_dateMetrics(m_dateFont),
      m_titleMetrics(m_titleFont)
{
    m_entries.reserve(32);
    m_points.reserve(2048);
}

// Each font has its own hash keyed by text. When a hash holds more than 512 entries it is emptied
// whole before the next insert. The returned reference points into the hash, so use it before the
// next call for the same font.
const QStaticText& TPanePainter::CachedText(TTextFont font, const QString& text)
{
    QHash<QString, QStaticText>& cache = m_textCache[font];
    auto it = cache.find(text);
    if (it == cache.end()) {
        // Labels change with the scale; a bounded cache keeps the recent ones.
        if (cache.size() > 512)
            cache.clear();
        QStaticText prepared(text);
        prepared.setTextFormat(Qt::PlainText);
        prepared.prepare(QTransform(), font == tfAxis ? m_axisFont : font == tfTitle ? m_titleFont : m_dateFont);
        it = cache.insert(text, prepared);
    }
    return *it;
}

int TPanePainter::TextWidth(TTextFont font, const QString& text)
{
    // Rounds up, so layouts based on this width never overlap by a fraction of a pixel.
    return qCeil(CachedText(font, text).size().width());
}

void TPanePainter::DrawCachedText(QPainter& p, TTextFont font, int x, int baseline, const QString& text)
{
    const QFontMetrics& fm = font == tfAxis ? m_axisMetrics : font == tfTitle ? m_titleMetrics : m_dateMetrics;
    // drawStaticText positions text by its top-left corner, so the baseline is converted by
    // subtracting the ascent.
    p.drawStaticText(QPoint(x, baseline - fm.ascent()), CachedText(font, text));
}

void TPanePainter::SetDisplayOptions(bool showTop, bool showBottom, bool showRight, bool showLeft)
{
    ShowTop = showTop;
    ShowBottom = showBottom;
    ShowRight = showRight;
    ShowLeft = showLeft;
}

void TPanePainter::ClearLineObjects()
{
    LineObjects.clear();
}

int TPanePainter::Y(double v) const
{
    // Maps m_max to m_top and m_min to the plot's bottom edge, m_height − m_bottom. For example,
    // height 300, top 14 and bottom 18 give a plot of 268 pixels; with min 10 and max 20, a value
    // of 15 maps to y 148. ComputeScale keeps m_max above m_min, so the division is not by zero.
    return m_height - m_bottom - static_cast<int>((v - m_min) * m_plotHeight / (m_max - m_min));
}

// Text without "COLOR" is taken as a variable name: its stored text from the engine is used, and
// an unknown name gives white. The result is then checked against the named colours. "COLOR"
// followed by six hex digits is read in pairs as blue, green, red, so "COLOR0000FF" gives
// QColor(255,0,0). Any other text gives white.
QColor TPanePainter::ResolveColor(const TGS& engine, std::string_view text)
{
    std::string t = Upper(text);
    if (t.find("COLOR") == std::string::npos) {
        const std::string* stored = engine.FindValue(text);
        if (!stored)
            return Qt::white;
        t = Upper(*stored);
    }
    for (const TColorWord& w : kColorWords)
        if (t == w.Word)
            return QColor::fromRgb(w.Rgb);
    if (t.size() == 11 && StartsWith(t, "COLOR")) {
        int bytes[3];
        for (int k = 0; k < 3; ++k) {
            const int hi = HexDigit(t[5 + 2 * k]);
            const int lo = HexDigit(t[6 + 2 * k]);
            if (hi < 0 || lo < 0)
                return Qt::white;
            bytes[k] = hi * 16 + lo;
        }
        return QColor(bytes[2], bytes[1], bytes[0]);
    }
    return Qt::white;
}

// Extends the line from a through b towards the top edge when b is above a, and otherwise towards
// the bottom. If the x found there lies outside [left, right], x is clamped to that edge and y
// recomputed. For example, a(0,100) and b(10,90) with top 0 end at (100,0); with right 80 they end
// at (80,20). A horizontal or vertical line returns false.
bool TPanePainter::ClipRay(int xa, int ya, int xb, int yb, int left, int top, int right, int bottom, QPoint& end)
{
    if (xa == xb || ya == yb)
        return false;
    const double m = static_cast<double>(yb - ya) / (xb - xa);
    const double c = ya - xa * m;
    int ey = yb < ya ? top : bottom;
    int ex = static_cast<int>((ey - c) / m);
    if (ex < left) {
        ex = left;
        ey = static_cast<int>(c + m * left);
    }
    if (ex > right) {
        ex = right;
        ey = static_cast<int>(c + m * right);
    }
    end = QPoint(ex, ey);
    return true;
}

// Both ends are found the same way, at the top and at the bottom, with x clamped into [left,
// right]. The line therefore crosses the whole clip through a and b.
bool TPanePainter::TrendLine(int xa, int ya, int xb, int yb, int left, int top, int right, int bottom, QLine& line)
{
    if (xa == xb || ya == yb)
        return false;
    const double m = static_cast<double>(yb - ya) / (xb - xa);
    const double c = ya - xa * m;
    auto end = [&](int y) {
        const int x = std::clamp(static_cast<int>((y - c) / m), left, right);
        return QPoint(x, static_cast<int>(c + m * x));
    };
    line = QLine(end(top), end(bottom));
    return true;
}

// Each line has the form "kind=arg,arg,...::attributes". Lines without "=" are skipped, at most
// eight arguments are kept, and a trailing comma adds no empty argument. For example,
// "syline=ma5::COLORRED,LINETHICK2" gives the kind "syline", the single argument "ma5" and the
// attributes "COLORRED,LINETHICK2". Entries hold views into the engine's DrawList strings, so that
// list must not change while m_entries is in use.
bool TPanePainter::ParseEntries(TGS& engine)
{
    m_entries.clear();
    for (const std::string& line : engine.DrawList()) {
        const auto eq = line.find('=');
        if (eq == std::string::npos)
            continue;
        TEntry e;
        std::string_view view(line);
        e.Kind = view.substr(0, eq);
        std::string_view args = view.substr(eq + 1);
        const auto attr = args.find("::");
        if (attr != std::string_view::npos) {
            e.Attributes = args.substr(attr + 2);
            args = args.substr(0, attr);
        }
        while (!args.empty() && e.ArgCount < 8) {
            const auto comma = args.find(',');
            e.Args[e.ArgCount++] = args.substr(0, comma);
            if (comma == std::string_view::npos)
                break;
            args.remove_prefix(comma + 1);
        }
        m_entries.push_back(e);
    }
    return !m_entries.empty();
}

void TPanePainter::ReportMissing(TGS& engine, std::string_view name)
{
    // Painting runs on every tick and mouse move: tell the user once per compiled formula.
    std::string key;
    // The key joins the compiled formula lines and the name. A given name is therefore reported
    // once per distinct formula, and m_reported keeps each key it has seen.
    for (const std::string& line : engine.CompiledLines())
        key += line + '\n';
    key += name;
    if (!m_reported.insert(key).second)
        return;
    std::string text = Texts.UndefinedVariable;
    const std::size_t at = text.find("%1");
    // Only the first "%1" in the message text is replaced.
    if (at != std::string::npos)
        text.replace(at, 2, name);
    engine.ShowMessage(text);
}

// Finds the highest and lowest values over the visible bars of every series the entries name. The
// arguments used depend on the kind: drawkline uses the first four, stickline the first two,
// ployline, drawicon and drawtext the second (the price), and all other kinds the first. Names
// that resolve only to scalars do not count. When no value is found it returns false and leaves
// m_max and m_min unchanged.
bool TPanePainter::ComputeScale(TGS& engine)
{
    double hi = -1e10;
    double lo = 1e10;
    bool found = false;
    bool zero = false;
    auto take = [&](std::string_view name) {
        const Tbian* s = engine.ResolveSeries(name);
        if (!s)
            return false;
        // Bars past the series' own count are not read.
        const int end = std::min(m_last, s->Count() - 1);
        const double* v = s->Values();
        for (int i = m_first; i <= end; ++i) {
            const double x = v[i];
            if (x == kMissing)
                continue;
            found = true;
            hi = std::max(hi, x);
            lo = std::min(lo, x);
        }
        return true;
    };
    for (const TEntry& e : m_entries) {
        if (e.ArgCount == 0)
            continue;
        if (e.Kind == "drawkline") {
            for (int k = 0; k < std::min(4, e.ArgCount); ++k)
                take(e.Args[k]);
        } else if (e.Kind == "stickline") {
            for (int k = 0; k < std::min(2, e.ArgCount); ++k)
                take(e.Args[k]);
        } else if (e.Kind == "ployline" || e.Kind == "drawicon" || e.Kind == "drawtext") {
            // A price series that cannot be resolved is reported for drawicon and drawtext, but
            // not for ployline.
            if (e.ArgCount > 1 && !take(e.Args[1]) && e.Kind != "ployline")
                ReportMissing(engine, e.Args[1]);
        } else {
            take(e.Args[0]);
        }
        // Stick lines and volume sticks grow from zero, so the scale must reach down to zero.
        if ((e.Kind == "syline" && e.Attributes.find("stick,") != std::string_view::npos) || e.Kind == "volstick")
            zero = true;
    }
    if (!found)
        return false;
    if (IncludePrices) {
        // A price within the bars' own range beyond them (at least 1 % of the price)
        // comes into view; a farther one, a take profit hundreds of points away,
        // would squash the bars into a line and is left to the edge.
        const double reach = std::max(hi - lo, std::abs(hi) * 0.01);
        // For example, with lo 100 and hi 110, reach is max(10, 1.1) = 10. Prices from 90 to 120
        // are then included, and 150 is not.
        const double dataLo = lo;
        const double dataHi = hi;
        for (const double x : *IncludePrices) {
            if (x > 0 && x >= dataLo - reach && x <= dataHi + reach) {
                lo = std::min(lo, x);
                hi = std::max(hi, x);
            }
        }
    }
    if (zero && lo > 0)
        lo = 0;
    // Adds 5% headroom at both ends, or only 0.5% at the top. For example, 100–110 becomes
    // 99.5–110.5 in the first case and 100–110.55 in the second.
    if (RelativeHeadroom && hi > lo) {
        const double pad = (hi - lo) * 0.05;
        hi += pad;
        lo -= pad;
    } else {
        hi *= 1.005;
    }
    // The cast truncates, so a magnitude below 0.0001 counts as zero. A zero hi becomes exactly 0,
    // a zero lo becomes −0.001, and the last step keeps hi above lo.
    if (static_cast<long long>(hi * 10000) == 0)
        hi = 0;
    if (static_cast<long long>(lo * 10000) == 0)
        lo = -0.001;
    if (hi <= lo)
        hi = lo + 0.001;
    m_max = hi;
    m_min = lo;
    return true;
}

int TPanePainter::Divisions() const
{
    // One division per 35 pixels, so a 268-pixel plot gets 7. Plots under 35 pixels get fewer,
    // based on text height and never more than 8; for example, 20 pixels with text height 13 gives
    // 1.
    const int divisions = m_plotHeight / 35;
    return divisions > 0 ? divisions : std::min(8, m_plotHeight / (m_textHeight + 8) + 1);
}

void TPanePainter::ChooseFormat()
{
    char buf[64];
    // n is the number of characters in the integer part of m_max, counting a minus sign.
    const int n = std::snprintf(buf, sizeof buf, "%.0f", m_max);
    if (n >= 13) {
        std::strcpy(m_format, "%8.2f");
        m_divisor = 1;
        return;
    }
    m_divisor = 1;
    // Labels show at most seven integer digits: m_max 123456789 has n 9, which gives divisor 100.
    // The divisor is shown in a badge by DrawFrameAndAxis.
    for (int k = 0; k < n - 7; ++k)
        m_divisor *= 10;
    int decimals = n < 6 ? 2 : 0;
    if (n < 6) {
        // Two decimals cannot tell 1.0850 from 1.0853: show the instrument's decimals, and
        // enough for neighbouring axis labels to differ.
        decimals = std::max(decimals, std::min(Digits, 8));
        const double step = (m_max - m_min) / Divisions();
        // Adds decimals until one axis step, scaled by 10^decimals, reaches 10, with at most 8.
        // For example, a range of 1.08–1.09 over 7 divisions gives a step of about 0.00143. With
        // Digits 0 this yields 4 decimals, and with Digits 5 it keeps 5.
        for (double scaled = step * std::pow(10.0, decimals); decimals < 8 && scaled < 10; scaled *= 10)
            ++decimals;
    }
    std::snprintf(m_format, sizeof m_format, "%%%d.%df", n < 6 ? n : 7, decimals);
}

std::string TPanePainter::FormatValue(double v) const
{
    char buf[64];
    // Values are divided by the divisor chosen in ChooseFormat, so they agree with the badge.
    std::snprintf(buf, sizeof buf, m_format, v / m_divisor);
    std::string text = Trimmed(buf);
    // A value that rounds to zero prints without a sign.
    if (text.size() > 1 && text[0] == '-' && text.find_first_not_of("-0.") == std::string::npos)
        text.erase(0, 1);
    return text;
}

// Legend values follow the cursor bar while it is shown and inside the visible range, and
// otherwise the last visible bar.
int TPanePainter::ValueBar() const
{
    if (ShowCursor && m_cursorBar >= m_first && m_cursorBar <= m_last)
        return m_cursorBar;
    return m_last;
}

void TPanePainter::Paint(QImage& image, TGS& engine, int firstBar, int cursorY, int cursorX, double spacing)
{
    QPainter p(&image);
    // Uses the image's device-independent size, so a high-DPI image is laid out in logical pixels.
    Paint(p, image.deviceIndependentSize().toSize(), engine, firstBar, cursorY, cursorX, spacing);
}

void TPanePainter::Paint(QPainter& p, QSize size, TGS& engine, int firstBar, int cursorY, int cursorX, double spacing)
{
    // The clip and the save/restore keep the pane's painter state changes from leaking into the
    // caller's painter.
    p.save();
    p.setClipRect(QRect(QPoint(0, 0), size), Qt::IntersectClip);
    PaintPane(p, size, engine, firstBar, cursorY, cursorX, spacing);
    p.restore();
}

void TPanePainter::PaintPane(QPainter& p, QSize size, TGS& engine, int firstBar, int cursorY, int cursorX,
                             double spacing)
{
    m_width = size.width();
    m_height = size.height();
    p.setFont(m_axisFont);
    const QFontMetrics& fm = m_axisMetrics;
    m_textHeight = fm.height();
    // The title strip's height when ShowTop is set; otherwise half of it is kept as a margin.
    const int t = m_textHeight + 2;

    // 1. Layout.
    m_left = ShowLeft ? kAxisWidth : 0;
    m_right = ShowRight ? kAxisWidth : 0;
    m_top = ShowTop ? t : t / 2;
    m_bottom = ShowBottom ? 18 : t / 2;
    m_plotHeight = m_height - m_top - m_bottom;
    const int plotWidth = m_width - m_left - m_right;
    m_spacing = spacing > 0 ? spacing : 1;
    // Leaves a gap of 2 pixels between bars when spacing exceeds 8, 1 pixel when it exceeds 2, and
    // none otherwise. For example, spacing 10 gives a body 8 wide.
    m_bodyWidth = m_spacing - (m_spacing > 8 ? 2 : m_spacing > 2 ? 1 : 0);
    m_barCount = engine.BarCount();
    m_first = std::max(0, firstBar);
    const int visible = static_cast<int>(plotWidth / m_spacing);
    // For example, a plot 600 wide at spacing 6 shows 100 bars. Starting at 950 of 1000, the last
    // bar is 999.
    m_last = std::min(m_first + visible, m_barCount) - 1;
    // The published plot rectangle is offset by Origin into the caller's coordinates and is one
    // pixel larger each way.
    PlotLeft = Origin.x() + m_left;
    PlotTop = Origin.y() + m_top;
    PlotRight = PlotLeft + plotWidth + 1;
    PlotBottom = PlotTop + m_plotHeight + 1;
    CursorValue = static_cast<float>(kMissing);
    // cursorY −2 marks a keyboard cursor, and then cursorX is a bar index, clamped into the data.
    // Otherwise cursorX is a pixel, converted to a bar and capped at the last bar. It is tracked
    // only when the crosshair is shown or the mouse is inside (cursorY ≥ 0).
    const bool keyboard = cursorY == -2;
    m_cursorBar = -1;
    if (keyboard)
        m_cursorBar = std::clamp(cursorX, 0, std::max(0, m_barCount - 1));
    else if (cursorX >= m_left && (ShowCursor || cursorY >= 0))
        m_cursorBar = std::min(static_cast<int>((cursorX - m_left) / m_spacing) + m_first, m_barCount - 1);

    // 3. Price bars join the list first, so the scale sees them.
    const bool drawK = engine.DrawK() == 1 || (engine.DrawK() == -1 && PricePane);
    if (drawK && engine.FindSeries("high") && engine.FindSeries("low") && engine.FindSeries("open") &&
        engine.FindSeries("close")) {
        auto& list = engine.DrawList();
        if (list.empty() || list.front() != "drawkline=high,low,open,close")
            list.insert(list.begin(), "drawkline=high,low,open,close");
    }
    ParseEntries(engine);

    // 6. Title text.
    DrawTitle(p, engine);
    DrawAxisPanel(p);
    // A pane that is too short, has no bars or no visible range, or has no values for the scale
    // gets only its title and axis panel.
    if (m_height < m_top + m_bottom + 5 || m_barCount == 0 || m_last < m_first || !ComputeScale(engine))
        return;
    ScaleMax = static_cast<float>(m_max);
    ScaleMin = static_cast<float>(m_min);
    // Must follow the scale, because the format depends on m_max, m_min and the plot height.
    ChooseFormat();
    DrawFrameAndAxis(p);

    const Tbian* close = engine.FindSeries("close");
    // With a close series but no high series, each close is drawn as a dot, coloured by whether it
    // rose from the bar before. The loop starts at bar 1 or later so that i−1 exists.
    if (drawK && close && !engine.FindSeries("high") && m_spacing > 1) {
        p.setRenderHint(QPainter::Antialiasing, true);
        for (int i = std::max(m_first, 1); i <= m_last; ++i) {
            const QColor c = (*close)[i] > (*close)[i - 1] ? kRise : kAqua;
            p.setPen(Qt::NoPen);
            p.setBrush(c);
            p.drawEllipse(QPointF(StickCentre(i) + 0.5, Y((*close)[i])), m_bodyWidth / 2, m_bodyWidth / 2);
        }
        p.setRenderHint(QPainter::Antialiasing, false);
        p.setBrush(Qt::NoBrush);
    }
    if (PricePane)
        DrawLastPrice(p, engine);

    // 7. Drawing entries, with the title legend.
    m_hasKLine = false;
    m_highBar = m_lowBar = -1;
    p.save();
    p.setClipRect(QRect(m_left, m_top, plotWidth, m_plotHeight + 1));
    for (const TEntry& e : m_entries)
        DrawEntry(p, engine, e);
    if (m_hasKLine)
        DrawHighLowMarks(p);
    p.restore();
    // Drawn after the clip is restored, so labels moved against an edge stay visible.
    if (ShowHighLow && m_hasKLine)
        DrawPeaksAndTroughs(p, engine);

    FirstBar = m_first;
    BarSpacing = static_cast<float>(m_spacing);
    CursorBar = m_cursorBar;
    // Drawn in this order so that the crosshair lies over the bars and the line objects lie over
    // everything.
    if (ShowBottom)
        DrawDateAxis(p, engine);
    if (ShowCursor || keyboard)
        DrawCrosshair(p, engine, cursorY, cursorX, keyboard);
    if (ShowLineObjects)
        DrawLineObjects(p);
}

void TPanePainter::DrawTitle(QPainter& p, TGS& engine)
{
    // Without a title strip, legend entries start at the plot's left edge.
    if (!ShowTop) {
        m_legendX = m_left + 2;
        return;
    }
    std::string text = engine.StockName().empty() ? engine.StockLabel() : engine.StockName();
    if (!engine.PeriodText().empty()) {
        text += "(" + engine.PeriodText();
        if (engine.PriceAdjustment() == 1)
            text += Texts.BackAdjusted;
        else if (engine.PriceAdjustment() == 2)
            text += Texts.ForwardAdjusted;
        text += ")";
    }
    // The technique name is upper-cased with a space on each side. m_legendX then starts the
    // legend just after the title.
    if (!engine.TechName().empty()) {
        text += ' ';
        text += Upper(engine.TechName());
        text += ' ';
    }
    const QString title = QString::fromStdString(text);
    p.setFont(m_titleFont);
    const QFontMetrics& fm = m_titleMetrics;
    const int w = TextWidth(tfTitle, title);
    if (Focused)
        p.fillRect(QRect(m_left + 1, 1, w + 3, m_top - 1), QColor(64, 0, 128));
    p.setPen(Inverse(Background));
    DrawCachedText(p, tfTitle, m_left + 2, 2 + fm.ascent(), title);
    m_legendX = m_left + 2 + w + 3;
    p.setFont(m_axisFont);
}

void TPanePainter::AppendLegend(QPainter& p, TGS& engine, const TEntry& e, const QColor& color)
{
    // Arguments starting with "@" get no legend entry. Neither do arguments that resolve to
    // neither a series value at ValueBar nor a scalar.
    if (!ShowTop || e.ArgCount == 0 || StartsWith(e.Args[0], "@"))
        return;
    double v = 0;
    const Tbian* s = engine.ResolveSeries(e.Args[0]);
    if (s) {
        if (!ValueAt(*s, ValueBar(), v))
            return;
    } else if (!engine.ResolveScalar(e.Args[0], v)) {
        return;
    }
    const QString text = QString::fromStdString(Upper(e.Args[0]) + ":" + FormatValue(v));
    // The title line lies outside the plot's clip.
    const bool clipped = p.hasClipping();
    p.setClipping(false);
    p.setFont(m_titleFont);
    const QFontMetrics& fm = m_titleMetrics;
    p.setPen(color);
    DrawCachedText(p, tfTitle, m_legendX, 2 + fm.ascent(), text);
    // Each entry moves the next one right by its width plus 3 pixels and an average character
    // width.
    m_legendX += TextWidth(tfTitle, text) + 3 + fm.averageCharWidth();
    p.setFont(m_axisFont);
    p.setClipping(clipped);
}

void TPanePainter::DrawAxisPanel(QPainter& p)
{
    QRect panel;
    // Only one panel is filled: the left one when it is shown, and otherwise the right one.
    if (ShowLeft)
        panel = QRect(0, 0, m_left, m_height);
    else if (ShowRight)
        panel = QRect(m_width - m_right, 0, m_right, m_height);
    else
        return;
    // Each channel is lightened by 60 and wraps at 256. Black gives (60,60,60), while a channel of
    // 220 wraps to 24.
    const QColor fill((Background.red() + 60) % 256, (Background.green() + 60) % 256, (Background.blue() + 60) % 256);
    p.fillRect(panel, fill);
    p.setPen(LineColor);
    p.setBrush(Qt::NoBrush);
    p.drawRect(panel.adjusted(0, 0, -1, -1));
}

void TPanePainter::DrawFrameAndAxis(QPainter& p)
{
    p.setPen(LineColor);
    const int rightLine = m_width - m_right - 1;
    p.drawLine(m_left, m_top, rightLine, m_top);
    p.drawLine(m_left, m_top, m_left, m_height - m_bottom);
    p.drawLine(rightLine, m_top, rightLine, m_height - m_bottom);
    const int divisions = Divisions();
    const double step = static_cast<double>(m_plotHeight) / divisions;
    const QFontMetrics& fm = m_axisMetrics;
    for (int k = 0; k <= divisions; ++k) {
        const int y = m_top + static_cast<int>(k * step);
        p.setPen(LineColor);
        if (ShowRight) {
            p.drawLine(rightLine, y, rightLine + 8, y);
            // Each division gets an 8-pixel tick and four 4-pixel ticks at fifths of the step. The
            // last division has no minor ticks below it.
            for (int f = 1; f <= 4 && k < divisions; ++f) {
                const int yy = y + static_cast<int>(step * f / 5);
                p.drawLine(rightLine, yy, rightLine + 4, yy);
            }
        }
        if (ShowLeft) {
            p.drawLine(m_left - 8, y, m_left, y);
            for (int f = 1; f <= 4 && k < divisions; ++f) {
                const int yy = y + static_cast<int>(step * f / 5);
                p.drawLine(m_left - 4, yy, m_left, yy);
            }
        }
        // Labels run linearly from m_max at the top tick to m_min at the bottom tick.
        const double value = m_max - k * step * (m_max - m_min) / m_plotHeight;
        const QString label = QString::fromStdString(FormatValue(value));
        // Labels keep inside the pane: the first sits below its tick, the last above.
        int baseline = y - 6 + fm.ascent();
        baseline = std::clamp(baseline, fm.ascent(), m_height - fm.descent() - 1);
        p.setPen(kButtonFace);
        if (ShowLeft)
            DrawCachedText(p, tfAxis, m_left - 2 - TextWidth(tfAxis, label), baseline, label);
        if (ShowRight)
            DrawCachedText(p, tfAxis, rightLine + 6, baseline, label);
    }
    if (m_divisor > 1) {
        // Divisors above 9999 use the TenThousands text with the divisor divided by 10000; smaller
        // ones show "×" and the divisor.
        const QString text = m_divisor > 9999 ? QString::fromStdString(Texts.TenThousands).arg(m_divisor / 10000)
                                              : QStringLiteral("×%1").arg(m_divisor);
        const int x = ShowLeft ? 1 : m_width - m_right + 1;
        const QRect box(x, m_height - m_textHeight - 3, kAxisWidth - 3, m_textHeight + 2);
        p.fillRect(box, Background);
        p.setPen(kRise);
        p.drawRect(box);
        p.drawText(box, Qt::AlignCenter, text);
    }
}

// Sends the entry to a drawing method by kind. Kinds not listed here draw nothing. The colour
// arguments sit in different positions per kind, and any not given stay white.
void TPanePainter::DrawEntry(QPainter& p, TGS& engine, const TEntry& e)
{
    p.setPen(QPen(Qt::white, 1, Qt::SolidLine));
    p.setBrush(Qt::NoBrush);
    QColor up = Qt::white;
    QColor down = Qt::white;
    if (e.Kind == "syline") {
        DrawLine(p, engine, e);
        return;
    }
    if (e.Kind == "drawkline") {
        DrawKLine(p, engine, e);
        return;
    }
    if (e.Kind == "volstick") {
        DrawVolStick(p, engine, e);
        AppendLegend(p, engine, e, e.ArgCount > 3 ? ResolveColor(engine, e.Args[3]) : up);
        return;
    }
    if (e.Kind == "colorstick") {
        DrawColorStick(p, engine, e);
        AppendLegend(p, engine, e, e.ArgCount > 1 ? ResolveColor(engine, e.Args[1]) : up);
        return;
    }
    const Tbian* a = e.ArgCount > 0 ? engine.ResolveSeries(e.Args[0]) : nullptr;
    if (e.Kind == "partline") {
        if (!a)
            return;
        // Each segment takes the up colour when the value rose from the previous bar, and the down
        // colour otherwise. A missing value on either side leaves that segment out.
        up = e.ArgCount > 1 ? ResolveColor(engine, e.Args[1]) : up;
        down = e.ArgCount > 2 ? ResolveColor(engine, e.Args[2]) : down;
        double prev = 0;
        double v = 0;
        for (int i = m_first; i <= m_last; ++i) {
            if (!ValueAt(*a, i, v))
                continue;
            if (i > m_first && ValueAt(*a, i - 1, prev)) {
                p.setPen(v > prev ? up : down);
                p.drawLine(LineCentre(i - 1), Y(prev), LineCentre(i), Y(v));
            }
        }
        AppendLegend(p, engine, e, up);
        return;
    }
    if (e.Kind == "ployline") {
        const Tbian* price = e.ArgCount > 1 ? engine.ResolveSeries(e.Args[1]) : nullptr;
        if (!a || !price)
            return;
        // Walks back from the first visible bar to the nearest earlier bar where the condition
        // series is non-zero. The polyline then enters from the left edge instead of starting at
        // the first visible point.
        int start = m_first;
        while (start > 0 && a->At(start) == 0)
            --start;
        m_points.clear();
        for (int i = start; i <= m_last; ++i) {
            double v = 0;
            if (a->At(i) != 0 && ValueAt(*price, i, v))
                m_points.append(QPoint(LineCentre(i), Y(v)));
        }
        p.setRenderHint(QPainter::Antialiasing, High);
        p.drawPolyline(m_points);
        p.setRenderHint(QPainter::Antialiasing, false);
        AppendLegend(p, engine, e, Qt::white);
        return;
    }
    if (e.Kind == "stickline") {
        const Tbian* b = e.ArgCount > 1 ? engine.ResolveSeries(e.Args[1]) : nullptr;
        if (!a || !b)
            return;
        up = e.ArgCount > 2 ? ResolveColor(engine, e.Args[2]) : up;
        down = e.ArgCount > 3 ? ResolveColor(engine, e.Args[3]) : down;
        for (int i = m_first; i <= m_last; ++i) {
            double va = 0;
            double vb = 0;
            if (!ValueAt(*a, i, va) || !ValueAt(*b, i, vb))
                continue;
            // A vertical line between the two values at each bar. It takes the up colour when the
            // first value is above the second.
            p.setPen(va > vb ? up : down);
            p.drawLine(StickCentre(i), Y(va), StickCentre(i), Y(vb));
        }
        AppendLegend(p, engine, e, up);
        return;
    }
    if (e.Kind == "drawicon" || e.Kind == "drawtext") {
        const Tbian* price = e.ArgCount > 1 ? engine.ResolveSeries(e.Args[1]) : nullptr;
        // The third argument is an icon number read as a scalar for drawicon, and text for
        // drawtext, with one pair of surrounding single quotes removed.
        if (!a || !price || e.ArgCount < 3)
            return;
        const bool icon = e.Kind == "drawicon";
        double n = 0;
        if (icon && !engine.ResolveScalar(e.Args[2], n))
            return;
        std::string_view text = e.Args[2];
        if (text.size() >= 2 && text.front() == '\'' && text.back() == '\'')
            text = text.substr(1, text.size() - 2);
        const QString label = QString::fromUtf8(text.data(), static_cast<int>(text.size()));
        const QFontMetrics& fm = m_axisMetrics;
        p.setPen(Qt::white);
        for (int i = m_first; i <= m_last; ++i) {
            double v = 0;
            // Marks are placed only where the condition series equals exactly 1.
            if (a->At(i) != 1 || !ValueAt(*price, i, v))
                continue;
            if (icon)
                DrawFormulaIcon(p, static_cast<int>(n), QPoint(X(i), Y(v)));
            else
                p.drawText(QPoint(X(i), Y(v) + fm.ascent()), label);
        }
        AppendLegend(p, engine, e, Qt::white);
        return;
    }
    if (e.Kind == "twr" || e.Kind == "btx") {
        if (!a)
            return;
        if (e.Kind == "twr")
            DrawTwr(p, *a);
        else
            DrawBtx(p, *a);
        AppendLegend(p, engine, e, Qt::white);
    }
}

void TPanePainter::DrawLine(QPainter& p, TGS& engine, const TEntry& e)
{
    if (e.ArgCount == 0)
        return;
    QPen pen(Qt::white, 1, Qt::SolidLine);
    // Attributes are comma-separated and matched ignoring case. Longer style names are tested
    // first because "LINEDASH" is a prefix of the two dash-dot names.
    std::string_view attrs = e.Attributes;
    while (!attrs.empty()) {
        const auto comma = attrs.find(',');
        const std::string attr = Upper(attrs.substr(0, comma));
        if (StartsWith(attr, "LINEDASHDOTDOT"))
            pen.setStyle(Qt::DashDotDotLine);
        else if (StartsWith(attr, "LINEDASHDOT"))
            pen.setStyle(Qt::DashDotLine);
        else if (StartsWith(attr, "LINEDASH"))
            pen.setStyle(Qt::DashLine);
        else if (StartsWith(attr, "LINEDOT"))
            pen.setStyle(Qt::DotLine);
        else if (StartsWith(attr, "COLOR"))
            pen.setColor(ResolveColor(engine, attr));
        else if (StartsWith(attr, "LINETHICK") && attr.size() > 9 && attr[9] >= '1' && attr[9] <= '9')
            pen.setWidth(attr[9] - '0');
        if (comma == std::string_view::npos)
            break;
        attrs.remove_prefix(comma + 1);
    }
    p.setPen(pen);
    if (const Tbian* s = engine.ResolveSeries(e.Args[0])) {
        p.setRenderHint(QPainter::Antialiasing, High);
        m_points.clear();
        double v = 0;
        // A missing value breaks the line rather than dropping it off the scale.
        for (int i = m_first; i <= m_last; ++i) {
            if (ValueAt(*s, i, v)) {
                m_points.append(QPoint(LineCentre(i), Y(v)));
                continue;
            }
            if (m_points.size() > 1)
                p.drawPolyline(m_points);
            m_points.clear();
        }
        if (m_points.size() > 1)
            p.drawPolyline(m_points);
        else if (m_points.size() == 1)
            p.drawPoint(m_points.front());
        p.setRenderHint(QPainter::Antialiasing, false);
    } else {
        // A name that is not a series but resolves to a scalar inside the scale becomes a
        // horizontal line across the plot.
        double v = 0;
        if (!engine.ResolveScalar(e.Args[0], v) || v < m_min || v > m_max)
            return;
        p.drawLine(m_left, Y(v), m_width - m_right - 1, Y(v));
    }
    AppendLegend(p, engine, e, pen.color());
}

// Each column is darkened linearly from the full colour at the left towards black. With width 4, a
// red of 255 gives 255, 191, 128 and 64. Each column covers y to y+h inclusive.
void TPanePainter::DrawGradient(QPainter& p, int x, int y, int w, int h, const QColor& color)
{
    for (int j = 0; j < w; ++j) {
        const auto shade = [&](int v) { return static_cast<int>(std::lround(v - static_cast<double>(j) * v / w)); };
        p.setPen(QColor(shade(color.red()), shade(color.green()), shade(color.blue())));
        p.drawLine(x + j, y, x + j, y + h);
    }
}

void TPanePainter::DrawKLine(QPainter& p, TGS& engine, const TEntry& e)
{
    // Also records the highest high and the lowest low among the visible bars, for
    // DrawHighLowMarks.
    if (e.ArgCount < 4)
        return;
    const Tbian* hs = engine.ResolveSeries(e.Args[0]);
    const Tbian* ls = engine.ResolveSeries(e.Args[1]);
    const Tbian* os = engine.ResolveSeries(e.Args[2]);
    const Tbian* cs = engine.ResolveSeries(e.Args[3]);
    if (!hs || !ls || !os || !cs)
        return;
    m_hasKLine = true;
    const int w = static_cast<int>(m_bodyWidth);
    // In the tick style a bar is a wick with open and close ticks and has no body. The gradient
    // bodies are used only when bodies are at least 2 pixels wide.
    const bool ticks = KStyle == TKStyple::ksAmericia;
    const bool shaded = ShowBar3d && w >= 2 && !ticks;
    // Collected per colour and drawn in a few calls: a pen change per bar costs more
    // than the bar itself.
    m_riseLines.clear();
    m_fallLines.clear();
    m_riseBodies.clear();
    m_fallBodies.clear();
    for (int i = m_first; i <= m_last; ++i) {
        double h = 0;
        double l = 0;
        double o = 0;
        double c = 0;
        if (!ValueAt(*hs, i, h) || !ValueAt(*ls, i, l) || !ValueAt(*os, i, o) || !ValueAt(*cs, i, c))
            continue;
        if (m_highBar < 0 || h > m_highValue) {
            m_highBar = i;
            m_highValue = h;
        }
        if (m_lowBar < 0 || l < m_lowValue) {
            m_lowBar = i;
            m_lowValue = l;
        }
        // A close equal to the open counts as falling.
        const bool rising = c > o;
        QVector<QLine>& lines = rising ? m_riseLines : m_fallLines;
        const int x = X(i);
        const int sc = StickCentre(i);
        const int yo = Y(o);
        const int yc = Y(c);
        lines.append(QLine(sc, Y(h), sc, Y(l)));
        if (ticks) {
            // Open on the left, close on the right, as bar charts are read.
            lines.append(QLine(x, yo, sc, yo));
            lines.append(QLine(sc, yc, x + std::max(w - 1, 1), yc));
            continue;
        }
        const int top = std::min(yo, yc);
        const int height = std::abs(yo - yc);
        if (shaded) {
            (rising ? m_riseBodies : m_fallBodies).append(QRect(x, top, w, height));
        } else if (height == 0 || w < 2) {
            // A flat or very narrow bar is drawn as a horizontal line in its colour instead of a
            // body.
            lines.append(QLine(x, top, x + std::max(w - 1, 0), top));
        } else if (rising) {
            // Rising bodies are one pixel narrower because an outline drawn with a 1-pixel pen
            // adds a pixel on the right and bottom. Falling bodies are filled one pixel taller to
            // match.
            m_riseBodies.append(QRect(x, top, w - 1, height));
        } else {
            m_fallBodies.append(QRect(x, top, w, height + 1));
        }
    }
    // Wicks are drawn first so the bodies drawn after them can cover them.
    p.setBrush(Qt::NoBrush);
    p.setPen(ticks ? QColor(0, 0, 255) : kRise);
    p.drawLines(m_riseLines);
    p.setPen(ticks ? QColor(0, 64, 128) : kFall);
    p.drawLines(m_fallLines);
    if (shaded) {
        for (const QRect& r : m_riseBodies)
            DrawGradient(p, r.x(), r.y(), r.width(), r.height(), kRise);
        for (const QRect& r : m_fallBodies)
            DrawGradient(p, r.x(), r.y(), r.width(), r.height(), kAqua);
        return;
    }
    // Hollow rising bodies hide the wick inside them.
    p.setPen(Qt::NoPen);
    p.setBrush(Background);
    // The fill is grown by a pixel to cover the same area as the outline drawn later, then
    // restored for that outline.
    for (QRect& r : m_riseBodies)
        r.adjust(0, 0, 1, 1);
    p.drawRects(m_riseBodies);
    for (QRect& r : m_riseBodies)
        r.adjust(0, 0, -1, -1);
    p.setBrush(kFall);
    p.drawRects(m_fallBodies);
    p.setBrush(Qt::NoBrush);
    p.setPen(kRise);
    p.drawRects(m_riseBodies);
}

void TPanePainter::DrawHighLowMarks(QPainter& p)
{
    p.setPen(kAqua);
    // The opaque black background keeps the text readable over the bars; it is switched back to
    // transparent afterwards.
    p.setBackgroundMode(Qt::OpaqueMode);
    p.setBackground(Qt::black);
    const QFontMetrics& fm = m_axisMetrics;
    // The raw value is printed with %.15g rather than in the axis format.
    auto text = [&](double v) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "%.15g", v);
        return QString::fromLatin1(buf);
    };
    if (m_highBar >= 0) {
        const int hx = StickCentre(m_highBar);
        const int hy = Y(m_highValue);
        p.drawLine(hx, hy, hx + 15, hy + 20);
        p.drawLine(hx + 15, hy + 20, hx + 60, hy + 20);
        p.drawText(QPoint(hx + 17, hy + 5 + fm.ascent()), text(m_highValue));
    }
    if (m_lowBar >= 0) {
        const int lx = StickCentre(m_lowBar);
        const int ly = Y(m_lowValue);
        p.drawLine(lx, ly, lx + 60, ly);
        p.drawText(QPoint(lx + 2, ly - 15 + fm.ascent()), text(m_lowValue));
    }
    p.setBackgroundMode(Qt::TransparentMode);
}

void TPanePainter::DrawPeaksAndTroughs(QPainter& p, TGS& engine)
{
    const Tbian* hs = engine.FindSeries("high");
    const Tbian* ls = engine.FindSeries("low");
    if (!hs || !ls)
        return;
    QFont font = m_axisFont;
    font.setPixelSize(16);
    p.setFont(font);
    const QFontMetrics fm(font);
    // Each bar is compared with a window of reach bars on each side, at least 10. For example, 300
    // visible bars give a reach of 15. A bar whose high equals the window's highest is labelled as
    // a peak; otherwise, one whose low equals the window's lowest is labelled as a trough.
    const int reach = std::max(10, (m_last - m_first + 1) / 20);
    const int bottom = m_height - m_bottom;
    auto label = [&](int bar, double value, bool peak) {
        const QString text = QString::fromStdString(FormatValue(value));
        const int w = fm.horizontalAdvance(text) + 4;
        const int h = fm.height();
        const int cx = StickCentre(bar);
        const int vy = Y(value);
        QRect box(cx - w / 2, peak ? vy - h - 2 : vy + 2, w, h);
        // A label pushed against the top or bottom edge goes beside the bar, with a line to it.
        const bool pushed = box.top() < m_top || box.bottom() > bottom;
        if (pushed) {
            box.moveTop(std::clamp(box.top(), m_top, bottom - h));
            box.moveLeft(cx + 6);
            // A label that would pass the right edge moves to the left side of the bar. All labels
            // are then clamped to stay within the plot's width.
            if (box.right() > m_width - m_right - 1)
                box.moveRight(cx - 6);
        }
        box.moveLeft(std::clamp(box.left(), m_left, std::max(m_left, m_width - m_right - 1 - w)));
        const QColor ink = peak ? QColor(255, 128, 0) : QColor(0, 128, 0);
        if (pushed) {
            p.setPen(ink);
            p.drawLine(cx, vy, box.left() < cx ? box.right() : box.left(), box.center().y());
        }
        p.fillRect(box, Qt::white);
        p.setPen(ink);
        p.drawText(box, Qt::AlignCenter, text);
    };
    // Walks from the last bar back to the first, so labels of earlier bars are painted over those
    // of later ones.
    for (int i = m_last; i >= m_first; --i) {
        const int from = std::max(m_first, i - reach);
        const int to = std::min(m_last, i + reach);
        double top = 0;
        double low = 1e300;
        for (int j = from; j <= to; ++j) {
            top = std::max(top, hs->At(j));
            low = std::min(low, ls->At(j));
        }
        if (hs->At(i) == top)
            label(i, top, true);
        else if (ls->At(i) == low)
            label(i, low, false);
    }
    p.setFont(m_axisFont);
}

void TPanePainter::DrawVolStick(QPainter& p, TGS& engine, const TEntry& e)
{
    if (e.ArgCount < 3)
        return;
    const Tbian* vs = engine.ResolveSeries(e.Args[0]);
    const Tbian* os = engine.ResolveSeries(e.Args[1]);
    const Tbian* cs = engine.ResolveSeries(e.Args[2]);
    if (!vs || !os || !cs)
        return;
    // The arguments are volume, open and close. The stick rises from the plot's bottom edge to the
    // volume, and takes the up colour when close is above open.
    const QColor up = e.ArgCount > 3 ? ResolveColor(engine, e.Args[3]) : QColor(Qt::white);
    const QColor down = e.ArgCount > 4 ? ResolveColor(engine, e.Args[4]) : QColor(Qt::white);
    const int w = static_cast<int>(m_bodyWidth);
    const int base = m_height - m_bottom;
    for (int i = m_first; i <= m_last; ++i) {
        double v = 0;
        if (!ValueAt(*vs, i, v))
            continue;
        const bool rising = cs->At(i) > os->At(i);
        const QColor& c = rising ? up : down;
        const int y = Y(v);
        p.setPen(c);
        // Fractional spacing below one pixel draws a single line per bar. Otherwise rising bars
        // are outlined and falling bars are filled, unless gradients are on.
        if (m_spacing < 1) {
            p.drawLine(StickCentre(i), y, StickCentre(i), base);
        } else if (ShowBar3d && w >= 2) {
            if (!rising && y == base)
                p.drawLine(X(i), y, X(i) + w - 1, y);
            else
                DrawGradient(p, X(i), y, w, base - y, c);
        } else if (rising) {
            p.drawRect(QRect(X(i), y, std::max(w - 1, 0), base - y));
        } else {
            p.fillRect(QRect(X(i), y, std::max(w, 1), base - y + 1), c);
        }
    }
}

void TPanePainter::DrawColorStick(QPainter& p, TGS& engine, const TEntry& e)
{
    const Tbian* xs = e.ArgCount > 0 ? engine.ResolveSeries(e.Args[0]) : nullptr;
    if (!xs)
        return;
    const QColor up = e.ArgCount > 1 ? ResolveColor(engine, e.Args[1]) : QColor(Qt::white);
    const QColor down = e.ArgCount > 2 ? ResolveColor(engine, e.Args[2]) : QColor(Qt::white);
    // The zero line is drawn across the plot. The pane clip hides it when zero lies outside the
    // scale. A value of exactly zero takes the down colour.
    const int zero = Y(0);
    p.setPen(Qt::white);
    p.drawLine(m_left, zero, m_width - m_right - 1, zero);
    const int w = static_cast<int>(m_bodyWidth);
    for (int i = m_first; i <= m_last; ++i) {
        double v = 0;
        if (!ValueAt(*xs, i, v))
            continue;
        const QColor& c = v > 0 ? up : down;
        const int y = Y(v);
        if (ShowBar3d && w >= 2) {
            if (y == zero)
                p.setPen(c), p.drawLine(X(i), y, X(i) + w - 1, y);
            else
                DrawGradient(p, X(i), std::min(y, zero), w, std::abs(y - zero), c);
        } else {
            p.setPen(c);
            p.drawLine(StickCentre(i), zero, StickCentre(i), y);
        }
    }
}

void TPanePainter::DrawBox(QPainter& p, int bar, double a, double b, const QColor& color)
{
    const int w = static_cast<int>(m_bodyWidth);
    int top = std::min(Y(a), Y(b));
    const int bottom = std::max(Y(a), Y(b));
    // Equal values would give an empty box, so the top moves up one pixel to keep the box visible.
    if (top == bottom)
        --top;
    const int x = X(bar);
    if (ShowBar3d && w > 1) {
        DrawGradient(p, x, top, w, bottom - top, color);
        p.setPen(color);
        p.drawLine(x, bottom, x + w - 1, bottom);
    } else {
        p.fillRect(QRect(x, top, std::max(w, 1), bottom - top), color);
    }
}

void TPanePainter::DrawTwr(QPainter& p, const Tbian& x)
{
    const QColor green(0, 255, 0);
    // Each bar gets a box from the previous value to the current one: red when it rose or stayed,
    // green when it fell.
    for (int i = m_first + 1; i <= m_last && i < x.Count(); ++i) {
        const double cur = x[i];
        const double prev = x[i - 1];
        DrawBox(p, i, prev, cur, cur >= prev ? kRise : green);
        if (i < m_first + 3)
            continue;
        const double prev2 = x[i - 2];
        // From the third bar after the first visible one onward, a previous value that was a peak
        // adds a red box down to the larger of the current value and the one before it. A previous
        // value that was a trough adds a green box instead.
        if (prev >= prev2 && prev > cur)
            DrawBox(p, i, prev, std::max(cur, prev2), kRise);
        else if (prev < prev2 && prev <= cur)
            DrawBox(p, i, prev, std::max(cur, prev2), green);
    }
}

void TPanePainter::DrawBtx(QPainter& p, const Tbian& x)
{
    // Starts at bar 4 or later so that the value four bars back exists. y, z, q and a are the
    // current value and the three before it, and pp is the value four bars back. Several of the
    // tests can match at the same bar, and later boxes are drawn over earlier ones.
    for (int i = std::max(m_first, 4); i <= m_last && i < x.Count(); ++i) {
        const double y = x[i];
        const double z = x[i - 1];
        const double q = x[i - 2];
        const double a = x[i - 3];
        const double pp = x[i - 4];
        const double hi = std::max({y, z, q, a});
        const double lo = std::min({y, z, q, a});
        if ((y == hi && (z >= q || z >= a)) || (z == hi && (q == lo || a == lo) && y >= q) ||
            (q == hi && a == lo && y >= z) || (a == hi && y >= z && y >= q))
            DrawBox(p, i, z, y, QColor(247, 33, 2));
        if (z == hi && y == lo)
            DrawBox(p, i, q, y, QColor(0, 153, 0));
        if (y == hi && z == lo)
            DrawBox(p, i, q, y, QColor(238, 0, 238));
        if ((y == lo && (z < q || z < a)) || (z == lo && (q == lo || a == lo) && y < q) ||
            (q == lo && a == lo && y < z) || (a == lo && y < z && y < q))
            DrawBox(p, i, z, y, QColor(99, 241, 3));
        if ((z == lo && y >= q) || (((q == lo && z <= a) || (a == lo && z <= q)) && q < pp && y >= z))
            DrawBox(p, i, z, q, QColor(252, 252, 252));
        if ((z == hi && y < q) || (((q == hi && z > a) || (a == hi && z > q)) && q >= pp && y < z))
            DrawBox(p, i, z, q, QColor(255, 255, 0));
    }
}

void TPanePainter::DrawLastPrice(QPainter& p, TGS& engine)
{
    const Tbian* close = engine.FindSeries("close");
    double v = 0;
    // Uses the close of the last visible bar. Nothing is drawn when it lies outside the scale.
    if (!close || !ValueAt(*close, m_last, v) || v < m_min || v > m_max)
        return;
    const int y = Y(v);
    p.setPen(QColor(0, 0, 255));
    p.drawLine(m_left, y, m_width - m_right - 1, y);
    const int t = m_textHeight + 2;
    // The label box is clamped vertically so it stays inside the pane near the top and bottom
    // edges.
    const int m = std::min(std::max(y, m_top + 7), m_height - t + 4);
    const QString label = QString::fromStdString(FormatValue(v));
    const QFontMetrics& fm = m_axisMetrics;
    if (ShowLeft) {
        p.fillRect(QRect(1, m - 7, m_left - 2, t + 3), kButtonFace);
        p.setPen(Qt::black);
        p.drawText(QPoint(m_left - 2 - fm.horizontalAdvance(label), m - 4 + fm.ascent() - 2), label);
    }
    if (ShowRight) {
        const int x = m_width - m_right + 1;
        p.fillRect(QRect(x, m - 7, m_right - 2, t), kButtonFace);
        p.setPen(Qt::black);
        DrawCachedText(p, tfAxis, m_width - m_right + 6, m - 7 + 1 + fm.ascent(), label);
    }
}

void TPanePainter::DrawDateAxis(QPainter& p, TGS& engine)
{
    const Tbian* date = engine.FindSeries("date");
    if (!date)
        return;
    const Tbian* time = engine.FindSeries("time");
    const int baseline = m_height - m_bottom;
    p.setPen(LineColor);
    p.drawLine(m_left, baseline, m_width - m_right - 1, baseline);
    p.setFont(m_dateFont);
    const QFontMetrics& fm = m_dateMetrics;
    const TWeekStyle period = engine.Period();
    int freeX = m_left;
    for (int i = m_first; i <= m_last; ++i) {
        // Ticks fall on absolute bar indices, so they move with the bars when scrolling. Every 4th
        // bar gets a tick and every 8th a longer, labelled one.
        if (i % 4 != 0)
            continue;
        const int x = LineCentre(i);
        p.setPen(LineColor);
        p.drawLine(x, baseline, x, baseline + (i % 8 == 0 ? 5 : 3));
        if (i % 8 != 0)
            continue;
        // The date is read as a number: the year is d/10000, the month is d/100 modulo 100, and
        // the day is d modulo 100. The time is read as hm, split into hm/100 and hm modulo 100.
        const auto d = static_cast<long long>((*date)[i]);
        const int year = static_cast<int>(d / 10000);
        const int month = static_cast<int>(d / 100 % 100);
        const int day = static_cast<int>(d % 100);
        char buf[48];
        if (period == TWeekStyle::wsDay || period == TWeekStyle::wsWeek) {
            std::snprintf(buf, sizeof buf, "%d.%.2d.%.2d", year, month, day);
        } else if (period == TWeekStyle::wsMonth) {
            std::snprintf(buf, sizeof buf, "%d.%.2d", year, month);
        } else {
            const auto hm = time ? static_cast<int>(time->At(i)) : 0;
            std::snprintf(buf, sizeof buf, "%d/%d %.2d:%.2d", day, month, hm / 100, hm % 100);
        }
        const QString label = QString::fromLatin1(buf);
        const int lx = x - 2;
        const int w = TextWidth(tfDate, label);
        // Labels that would run into the previous one or off the plot are left out.
        if (lx < freeX || lx + w > m_width - m_right - 1)
            continue;
        DrawCachedText(p, tfDate, lx, baseline + 6 + fm.ascent() - 3, label);
        freeX = lx + w + 8;
    }
    p.setFont(m_axisFont);
}

void TPanePainter::DrawCrosshair(QPainter& p, TGS& engine, int cursorY, int cursorX, bool keyboard)
{
    if (m_cursorBar < 0 || (m_cursorBar < m_first && !keyboard))
        return;
    int x = cursorX;
    int y = cursorY;
    // A keyboard cursor sits on the bar's close on the price pane. On other panes y stays −1, so
    // no horizontal line is drawn.
    if (keyboard) {
        x = LineCentre(m_cursorBar);
        y = -1;
        const Tbian* close = engine.FindSeries("close");
        double v = 0;
        if (PricePane && close && ValueAt(*close, m_cursorBar, v))
            y = Y(v);
    }
    const QColor ink = Inverse(Background);
    p.setPen(ink);
    const bool inside = y >= m_top && y <= m_height - m_bottom;
    if (inside)
        p.drawLine(m_left, y, m_width - m_right - 1, y);
    if (x >= m_left && x < m_width - m_right)
        p.drawLine(x, m_top, x, m_height - m_bottom);
    const int t = m_textHeight + 2;
    const QFontMetrics& fm = m_axisMetrics;
    if (inside) {
        // The inverse of Y. The value is also published in CursorValue.
        const double value = m_max - static_cast<double>(y - m_top) * (m_max - m_min) / m_plotHeight;
        CursorValue = static_cast<float>(value);
        const QString label = QString::fromStdString(FormatValue(value));
        auto box = [&](const QRect& r) {
            p.fillRect(r, kButtonFace);
            p.setPen(Qt::white);
            p.drawRect(r.adjusted(0, 0, -1, -1));
            p.setPen(Qt::black);
            p.drawText(r, Qt::AlignCenter, label);
        };
        if (ShowLeft)
            box(QRect(1, y - t / 2, m_left - 2, t));
        if (ShowRight)
            box(QRect(m_width - m_right + 1, y - t / 2, m_right - 2, t));
    }
    // The date box is drawn only when the bottom margin is tall enough for text, which is only the
    // case when the date axis is shown.
    if (m_bottom >= t && m_cursorBar < m_barCount) {
        const Tbian* date = engine.FindSeries("date");
        const Tbian* time = engine.FindSeries("time");
        if (!date)
            return;
        const int hm = time ? static_cast<int>(time->At(m_cursorBar)) : 0;
        char buf[48];
        std::snprintf(buf, sizeof buf, "%08d %.02d:%.02d", static_cast<int>(date->At(m_cursorBar)), hm / 100, hm % 100);
        const QString label = QString::fromLatin1(buf);
        const int w = fm.horizontalAdvance(label) + 6;
        const int left = std::clamp(x - w / 2, m_left, std::max(m_left, m_width - m_right - w));
        const QRect r(left, m_height - m_bottom + 1, w, m_bottom - 1);
        p.fillRect(r, Qt::white);
        p.setPen(Qt::black);
        p.drawText(r, Qt::AlignCenter, label);
    }
}

void TPanePainter::DrawLineObjects(QPainter& p)
{
    // Reset on every paint.
    OverLineObject = false;
    if (LineObjects.empty())
        return;
    p.save();
    p.setClipRect(QRect(QPoint(m_left, m_top), QPoint(m_width - m_right + 1, m_height - m_bottom)));
    // The date font is used when the date axis is shown, and the axis font otherwise.
    p.setFont(ShowBottom ? m_dateFont : m_axisFont);
    for (const XXLine& line : LineObjects)
        DrawLineObject(p, line);
    p.restore();
}

void TPanePainter::DrawLineObject(QPainter& p, const XXLine& line)
{
    static constexpr Qt::PenStyle kStyles[] = {Qt::SolidLine,   Qt::DashLine,       Qt::DotLine,
                                               Qt::DashDotLine, Qt::DashDotDotLine, Qt::NoPen};
    // Flags 0 to 5 choose a pen style, with 5 meaning no pen; larger flags draw solid.
    const Qt::PenStyle style = line.Flag < 6 ? kStyles[line.Flag] : Qt::SolidLine;
    const QPen pen(line.Color, std::max(1, line.PenWidth), style);
    // Maps a stored bar index to the pixel centre of that bar in the current view.
    auto px = [&](int k) { return m_left + static_cast<int>(m_spacing * (line.Bar[k] - m_first) + m_bodyWidth / 2); };
    const QPoint a(px(0), Y(line.Price[0]));
    // Kind 24 draws only its Text at the first point.
    if (line.Kind == 24) {
        p.setPen(pen);
        p.drawText(QPoint(a.x(), a.y() + p.fontMetrics().ascent()), QString::fromStdString(line.Text));
        return;
    }
    // The clip and scale match those of DrawLineObjects, so stored objects and drag previews built
    // with the same parameters match. m_shapes is reused between objects to keep its allocations.
    TLineShapeParams params;
    params.Left = m_left;
    params.Top = m_top;
    params.Right = m_width - m_right + 1;
    params.Bottom = m_height - m_bottom;
    params.Max = static_cast<float>(m_max);
    params.Min = static_cast<float>(m_min);
    params.TextHeight = m_textHeight;
    BuildLineShapes(line.Kind, a, QPoint(px(1), Y(line.Price[1])), params, m_shapes);
    m_shapes.Paint(p, pen);
}
