/*
 * Loads one language column of a tab-separated table into a text resource table, and tests text
 * for CJK characters. Blank lines and lines starting with # are skipped, and every other line must
 * split into exactly four tab fields. A first field of "-" stands for an empty section. The chosen
 * column is unescaped and converted from UTF-8 to GBK before AddText.
 */
#include "LanguageTable.h"

#include <fstream>
#include <sstream>
#include <vector>

#include <QString>

#include "core/TextUtils.h"
#include "records/SysResources.h"

namespace {

std::string Unescape(const std::string& s)
{
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '\\' || i + 1 == s.size()) {
            out += s[i];
            continue;
        }
        const char c = s[++i];
        out += c == 'n' ? '\n' : c == 't' ? '\t' : c;
    }
    return out;
}

} // namespace

bool LoadLanguageColumn(TSYSResources& res, const std::string& tsvPath, int column)
{
    std::ifstream in(tsvPath);
    if (!in)
        return false;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        std::vector<std::string> cols;
        std::istringstream fields(line);
        for (std::string col; std::getline(fields, col, '\t');)
            cols.push_back(col);
        if (cols.size() != 4)
            return false;
        res.AddText(cols[0] == "-" ? std::string() : cols[0], cols[1], true,
                    Utf8ToGbk(Unescape(cols[static_cast<std::size_t>(column)])));
    }
    return true;
}

bool HasCjk(const std::string& utf8)
{
    for (char32_t c : QString::fromStdString(utf8).toStdU32String())
        if ((c >= 0x3000 && c <= 0x303F) || (c >= 0x3400 && c <= 0x9FFF) || (c >= 0xFF00 && c <= 0xFFEF))
            return true;
    return false;
}
