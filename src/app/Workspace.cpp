/*
 * Converts TWorkspace to and from a JSON object with a version field. The two byte arrays are
 * stored as base64 strings, and the splitter and column maps as objects of integer arrays. Save
 * writes through QSaveFile, which replaces the file only on commit. Load reads into a local copy
 * and takes it over only when every field passed its check.
 */
#include "Workspace.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include "core/SysDebugLog.h"
#include "core/ToolsUtils.h"

namespace {

constexpr int kVersion = 1;
// No screen is wider than this; a larger figure is not ours.
constexpr int kMaxSize = 100000;

// Writes one key per name, with the sizes in their list order.
QJsonObject SizesToJson(const std::map<QString, QList<int>>& sizes)
{
    QJsonObject o;
    for (const auto& [name, list] : sizes) {
        QJsonArray a;
        for (int v : list)
            a.append(v);
        o[name] = a;
    }
    return o;
}

// An absent key is accepted and adds nothing; any key whose value is not an array rejects the
// whole map. A rejection can leave earlier names already added, which Load's local copy then
// discards.
bool SizesFromJson(const QJsonValue& value, std::map<QString, QList<int>>& sizes)
{
    if (value.isUndefined())
        return true;
    if (!value.isObject())
        return false;
    const QJsonObject o = value.toObject();
    for (auto it = o.begin(); it != o.end(); ++it) {
        if (!it.value().isArray())
            return false;
        QList<int> list;
        for (const auto& v : it.value().toArray()) {
            const double d = v.toDouble(-1);
            if (!v.isDouble() || d < 0 || d > kMaxSize || d != static_cast<int>(d))
                return false;
            list.append(static_cast<int>(d));
        }
        sizes[it.key()] = list;
    }
    return true;
}

// An absent value leaves bytes unchanged. A string that is not valid base64 is rejected rather
// than decoded in part.
bool BytesFromJson(const QJsonValue& value, QByteArray& bytes)
{
    if (value.isUndefined())
        return true;
    if (!value.isString())
        return false;
    const auto decoded =
        QByteArray::fromBase64Encoding(value.toString().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return false;
    bytes = *decoded;
    return true;
}

} // namespace

std::string TWorkspace::FileName()
{
    return CombinePath({GetAppPath(), "workspace.json"});
}

bool TWorkspace::Empty() const
{
    // A QuoteMode below 0 counts as nothing kept.
    return Geometry.isEmpty() && WindowState.isEmpty() && Splitters.empty() && ColumnWidths.empty() &&
           BottomTab.isEmpty() && QuoteMode < 0;
}

bool TWorkspace::Save(const std::string& path) const
{
    QJsonObject root;
    root["version"] = kVersion;
    root["geometry"] = QString::fromLatin1(Geometry.toBase64());
    root["windowState"] = QString::fromLatin1(WindowState.toBase64());
    root["splitters"] = SizesToJson(Splitters);
    root["columnWidths"] = SizesToJson(ColumnWidths);
    root["bottomTab"] = BottomTab;
    root["quoteMode"] = QuoteMode;
    QSaveFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::WriteOnly)) {
        WriteLogFmt("Workspace not saved: %s", file.errorString().toStdString().c_str());
        return false;
    }
    file.write(QJsonDocument(root).toJson());
    if (!file.commit()) {
        WriteLogFmt("Workspace not saved: %s", file.errorString().toStdString().c_str());
        return false;
    }
    return true;
}

// The object is emptied first, so every false return leaves the empty state the header promises.
bool TWorkspace::Load(const std::string& path)
{
    *this = TWorkspace();
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &error);
    TWorkspace w;
    bool ok = doc.isObject();
    const QJsonObject root = doc.object();
    // A missing version reads as 0 and so differs from kVersion.
    ok = ok && root["version"].toInt() == kVersion;
    ok = ok && BytesFromJson(root["geometry"], w.Geometry) && BytesFromJson(root["windowState"], w.WindowState);
    ok = ok && SizesFromJson(root["splitters"], w.Splitters) && SizesFromJson(root["columnWidths"], w.ColumnWidths);
    const QJsonValue tab = root["bottomTab"];
    ok = ok && (tab.isUndefined() || tab.isString());
    w.BottomTab = tab.toString();
    const QJsonValue mode = root["quoteMode"];
    // Only -1, 0 or 1 pass. toInt(-2) gives -2 for a number that is not whole, so 0.5 fails the
    // range. An absent mode reads as -1 on the next line.
    ok = ok && (mode.isUndefined() || (mode.isDouble() && mode.toInt(-2) >= -1 && mode.toInt(-2) <= 1));
    w.QuoteMode = mode.toInt(-1);
    if (!ok) {
        // A parse failure logs the parser's message; a valid object with the wrong content logs a
        // fixed text.
        WriteLogFmt("%s not read: %s", path.c_str(),
                    doc.isObject() ? "unexpected content" : error.errorString().toStdString().c_str());
        return false;
    }
    *this = std::move(w);
    return true;
}
