/*
 * Reads the line-based report template format into TReportTemplate. Words splits each line, and
 * the first word selects a handler. The report, page, font and var lines set template fields, and
 * a band line appends a band. Row and cell lines append to the last band and its last row, so
 * their order in the text gives the nesting. Cell texts are cut into literal and [expression]
 * segments by SplitText while parsing, so expression errors carry the line number. Parse builds
 * into a local template and moves it in only on success. Translate later swaps keyed captions and
 * the side words for looked-up texts.
 */
#include "report/ReportTemplate.h"

#include <array>
#include <cstdlib>

#include "core/TextUtils.h"
#include "core/ToolsUtils.h"

namespace {

// Splits a line into words; a "quoted text" is one word (its quotes kept, "" inside is a quote).
bool Words(std::string_view line, std::vector<std::string>& words, std::string& error)
{
    std::size_t i = 0;
    while (i < line.size()) {
        if (line[i] == ' ' || line[i] == '\t') {
            ++i;
            continue;
        }
        std::string word;
        // A quote opens a text only at the start of a word. Inside a bare word it is an ordinary
        // character, so an option such as group=... ends at the first space or tab.
        if (line[i] == '"') {
            word = "\"";
            ++i;
            for (;;) {
                if (i >= line.size()) {
                    error = "unterminated text";
                    return false;
                }
                if (line[i] == '"') {
                    // A doubled quote stands for one quote character: "a ""b""" yields the word "a
                    // "b"" once its outer quotes are restored.
                    if (i + 1 < line.size() && line[i + 1] == '"') {
                        word += '"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                word += line[i++];
            }
            word += '"';
        } else {
            while (i < line.size() && line[i] != ' ' && line[i] != '\t')
                word += line[i++];
        }
        // Every word pushed has at least one character, and a text has at least its two quotes,
        // which lets Parse read w[0][0] without a size check.
        words.push_back(std::move(word));
    }
    return true;
}

bool IsQuoted(const std::string& w)
{
    return w.size() >= 2 && w.front() == '"' && w.back() == '"';
}

std::string Unquote(const std::string& w)
{
    // Only the outer quotes are stripped; Words has already collapsed any doubled quotes.
    return IsQuoted(w) ? w.substr(1, w.size() - 2) : w;
}

bool Number(const std::string& w, double& v)
{
    char* end = nullptr;
    v = std::strtod(w.c_str(), &end);
    // strtod must consume the whole word and the value must not be negative, so "12mm", "-3" and
    // "" are all rejected.
    return !w.empty() && end == w.c_str() + w.size() && v >= 0;
}

// "key=value" -> value when the word starts with key=.
bool Option(const std::string& w, const char* key, std::string& value)
{
    const std::string prefix = std::string(key) + "=";
    // Requiring a character after '=' rejects "key=" as an option, so such a word ends up reported
    // as unknown.
    if (w.size() <= prefix.size() || !SameText(w.substr(0, prefix.size()), prefix))
        return false;
    value = w.substr(prefix.size());
    return true;
}

bool BandKind(const std::string& w, TBandKind& kind)
{
    static const std::array<std::pair<const char*, TBandKind>, 9> kKinds{{
        {"title", TBandKind::Title},
        {"pageheader", TBandKind::PageHeader},
        {"header", TBandKind::Header},
        {"groupheader", TBandKind::GroupHeader},
        {"data", TBandKind::Data},
        {"groupfooter", TBandKind::GroupFooter},
        {"footer", TBandKind::Footer},
        {"summary", TBandKind::Summary},
        {"pagefooter", TBandKind::PageFooter},
    }};
    for (const auto& [name, value] : kKinds) {
        if (SameText(w, name)) {
            kind = value;
            return true;
        }
    }
    return false;
}

bool NeedsDataSet(TBandKind k)
{
    // These five band kinds take their data set name as the word after the kind, before any
    // options.
    return k == TBandKind::Header || k == TBandKind::GroupHeader || k == TBandKind::Data ||
           k == TBandKind::GroupFooter || k == TBandKind::Footer;
}

bool ParseCell(const std::vector<std::string>& w, TTemplateCell& cell, std::string& error)
{
    // w[0] is the keyword. The width in w[1] may be 0, which takes the rest of the row. The
    // remaining words may come in any order.
    if (w.size() < 2 || !Number(w[1], cell.Width)) {
        error = "a cell starts with its width in mm";
        return false;
    }
    bool haveText = false;
    for (std::size_t i = 2; i < w.size(); ++i) {
        std::string value;
        if (IsQuoted(w[i])) {
            if (haveText) {
                error = "a cell has one text";
                return false;
            }
            haveText = true;
            cell.Source = Unquote(w[i]);
            // The text is split at once, so a bad [expression] fails the template load instead of
            // surfacing at print time.
            if (!TReportTemplate::SplitText(cell.Source, cell.Parts, error))
                return false;
        } else if (SameText(w[i], "left")) {
            cell.Align = TCellAlign::Left;
        } else if (SameText(w[i], "center")) {
            cell.Align = TCellAlign::Center;
        } else if (SameText(w[i], "right")) {
            cell.Align = TCellAlign::Right;
        } else if (SameText(w[i], "bold")) {
            cell.Bold = true;
        } else if (SameText(w[i], "frame")) {
            cell.Frame = true;
        } else if (Option(w[i], "key", value)) {
            cell.Key = value;
        } else if (Option(w[i], "format", value)) {
            if (!ReportFormat::Parse(value, cell.Format)) {
                error = "unknown format \"" + value + "\"";
                return false;
            }
        } else {
            error = "unknown cell option \"" + w[i] + "\"";
            return false;
        }
    }
    return true;
}

bool ParseRow(const std::vector<std::string>& w, TTemplateRow& row, std::string& error)
{
    for (std::size_t i = 1; i < w.size(); ++i) {
        std::string value;
        if (SameText(w[i], "bold")) {
            row.Bold = true;
        } else if (SameText(w[i], "line")) {
            row.Rule = true;
        } else if (Option(w[i], "height", value)) {
            if (!Number(value, row.Height)) {
                error = "bad height";
                return false;
            }
        } else if (Option(w[i], "size", value)) {
            // This is the same 4-point floor as the template's font line. A row height may be 0,
            // which follows the font.
            if (!Number(value, row.FontSize) || row.FontSize < 4) {
                error = "bad font size";
                return false;
            }
        } else {
            error = "unknown row option \"" + w[i] + "\"";
            return false;
        }
    }
    return true;
}

} // namespace

bool TReportTemplate::SplitText(std::string_view text, std::vector<TTemplateSegment>& parts, std::string& error)
{
    // Appends to parts without clearing it. For example, "Total: [SUM(x)] USD" adds the literal
    // "Total: ", the expression SUM(x) and the literal " USD". An empty text adds nothing.
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t open = text.find('[', i);
        if (open == std::string_view::npos) {
            parts.push_back({std::string(text.substr(i)), nullptr});
            break;
        }
        if (open > i)
            parts.push_back({std::string(text.substr(i, open - i)), nullptr});
        // The first ']' after the '[' closes it, so brackets do not nest. A ']' outside any
        // brackets stays literal text.
        const std::size_t close = text.find(']', open);
        if (close == std::string_view::npos) {
            error = "missing \"]\"";
            // On failure, the segments before the bad one are already in parts, which is why
            // Translate splits into a fresh vector.
            return false;
        }
        std::string exprError;
        auto expr = TReportExpr::Parse(text.substr(open + 1, close - open - 1), exprError);
        if (!expr) {
            error = "[" + std::string(text.substr(open + 1, close - open - 1)) + "]: " + exprError;
            return false;
        }
        parts.push_back({{}, std::move(expr)});
        i = close + 1;
    }
    return true;
}

bool TReportTemplate::Parse(std::string_view text, std::string& error)
{
    // Parsing starts from a default template, so a successful parse replaces every field,
    // Variables and Sides included, instead of merging into the previous contents.
    TReportTemplate t;
    int lineNo = 0;
    std::size_t pos = 0;
    auto fail = [&](const std::string& why) {
        error = "line " + std::to_string(lineNo) + ": " + why;
        return false;
    };
    // The <= also handles the text after the last newline. An empty text gives a single empty line
    // and so parses to a default template.
    while (pos <= text.size()) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view line = text.substr(pos, end - pos);
        pos = end + 1;
        ++lineNo;
        // Strips the carriage return of CRLF line ends.
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        std::vector<std::string> w;
        std::string why;
        if (!Words(line, w, why))
            return fail(why);
        // Blank lines are skipped, as are lines whose first word begins with #. A # later in a
        // line is an ordinary word.
        if (w.empty() || w[0][0] == '#')
            continue;
        const std::string& key = w[0];
        if (SameText(key, "report")) {
            if (w.size() != 2)
                return fail("report NAME");
            t.Name = Unquote(w[1]);
        } else if (SameText(key, "page")) {
            // The margins on both sides must leave room. With 210 297 10 the check passes, since
            // 20 is under 210. With 100 60 30 it fails, since 60 is not above 2 × 30.
            if (w.size() != 4 || !Number(w[1], t.PageWidth) || !Number(w[2], t.PageHeight) || !Number(w[3], t.Margin) ||
                t.PageWidth < 50 || t.PageHeight < 50 || t.Margin * 2 >= std::min(t.PageWidth, t.PageHeight))
                return fail("page WIDTH HEIGHT MARGIN (mm)");
        } else if (SameText(key, "font")) {
            if (w.size() != 3 || !Number(w[2], t.FontSize) || t.FontSize < 4)
                return fail("font FAMILY POINTS");
            t.FontFamily = Unquote(w[1]);
        } else if (SameText(key, "var")) {
            if (w.size() != 3 || !IsQuoted(w[2]))
                return fail("var NAME \"TEXT\"");
            // The variable name is kept exactly as written; only its text is unquoted.
            t.Variables.emplace_back(w[1], Unquote(w[2]));
        } else if (SameText(key, "band")) {
            TTemplateBand band;
            if (w.size() < 2 || !BandKind(w[1], band.Kind))
                return fail("band KIND [DATASET] [repeat] [group=EXPR]");
            std::size_t i = 2;
            if (NeedsDataSet(band.Kind)) {
                if (w.size() < 3)
                    return fail("this band names its data set");
                band.DataSet = w[2];
                i = 3;
            }
            for (; i < w.size(); ++i) {
                std::string value;
                // repeat is accepted on header bands only, and group= on data bands only. On any
                // other band they fall through to the unknown-option error.
                if (SameText(w[i], "repeat") && band.Kind == TBandKind::Header) {
                    band.Repeat = true;
                } else if (Option(w[i], "group", value) && band.Kind == TBandKind::Data) {
                    band.GroupKey = TReportExpr::Parse(Unquote(value), why);
                    if (!band.GroupKey)
                        return fail(why);
                } else {
                    return fail("unknown band option \"" + w[i] + "\"");
                }
            }
            t.Bands.push_back(std::move(band));
        } else if (SameText(key, "row")) {
            if (t.Bands.empty())
                return fail("a row belongs to a band");
            TTemplateRow row;
            if (!ParseRow(w, row, why))
                return fail(why);
            t.Bands.back().Rows.push_back(std::move(row));
        } else if (SameText(key, "cell")) {
            if (t.Bands.empty() || t.Bands.back().Rows.empty())
                return fail("a cell belongs to a row");
            TTemplateCell cell;
            if (!ParseCell(w, cell, why))
                return fail(why);
            t.Bands.back().Rows.back().Cells.push_back(std::move(cell));
        } else {
            return fail("unknown keyword \"" + key + "\"");
        }
    }
    *this = std::move(t);
    return true;
}

void TReportTemplate::Translate(const TTextLookup& lookup)
{
    // The built-in words are the defaults, so a table without an entry gives the built-in side
    // words.
    Sides.Sell = lookup("TReportTemplate", "SideSell", "卖");
    Sides.Buy = lookup("TReportTemplate", "SideBuy", "买");
    for (TTemplateBand& band : Bands)
        for (TTemplateRow& row : band.Rows)
            for (TTemplateCell& cell : row.Cells) {
                if (cell.Key.empty())
                    continue;
                std::vector<TTemplateSegment> parts;
                std::string error;
                // The template's own Source is the default, so with no translation the caption is
                // split again into the same segments. A translation that does not split keeps the
                // existing Parts.
                if (SplitText(lookup(Name, cell.Key, cell.Source), parts, error))
                    cell.Parts = std::move(parts);
            }
}
