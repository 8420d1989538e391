// Chart.ind: the indicator definitions as XML, read and written with Qt's stream classes so
// that the engine itself stays free of Qt.

#include <QFile>
#include <QSaveFile>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include "formula/Indicators.h"

namespace {

// Decodes the UTF-8 bytes of s by their length.
QString Q(const std::string& s)
{
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

// Encodes back to UTF-8 bytes.
std::string S(const QString& s)
{
    return s.toUtf8().toStdString();
}

// A non-empty string property as an element. Carriage returns are written as character
// references, since a reader turns a raw CR LF into LF.
void WriteText(QXmlStreamWriter& xml, const char* name, const std::string& value)
{
    // An empty value writes no element at all. On loading, the field then keeps its default, which
    // is empty.
    if (value.empty())
        return;
    xml.writeStartElement(QLatin1String(name));
    // Splits the value at each CR. The text between CRs is written as characters, and each CR is
    // written as the reference "&#13;". For example, "a\r\nb" becomes "a", &#13; and "\nb". Using
    // pos <= size lets a trailing CR write its reference; the next pass then finds nothing and
    // stops.
    std::size_t pos = 0;
    while (pos <= value.size()) {
        const auto cr = value.find('\r', pos);
        const auto end = cr == std::string::npos ? value.size() : cr;
        if (end > pos)
            xml.writeCharacters(Q(value.substr(pos, end - pos)));
        if (cr == std::string::npos)
            break;
        xml.writeEntityReference(QStringLiteral("#13"));
        pos = cr + 1;
    }
    xml.writeEndElement();
}

// Reads the text of the current element, child elements skipped.
std::string ElementText(QXmlStreamReader& xml)
{
    // Leaves the reader at the end of the current element, so callers can go straight on to the
    // next sibling.
    return S(xml.readElementText(QXmlStreamReader::SkipChildElements));
}

// Every child element of the current element becomes a new Item, whatever its tag name. Its own
// children are then passed to fill as a field name and text. Character data directly inside the
// list, such as the "(TIndParas)" text that SaveToXml writes, is passed over by
// readNextStartElement.
template <class Item, class Fill> void ReadItems(QXmlStreamReader& xml, std::vector<Item>& items, Fill fill)
{
    while (xml.readNextStartElement()) {
        Item& item = items.emplace_back();
        while (xml.readNextStartElement())
            fill(item, xml.name().toString(), ElementText(xml));
    }
}

// Elements with unknown names still go through ElementText in the final branch, so they are
// consumed and reading carries on with the next sibling.
void ReadIndicator(QXmlStreamReader& xml, TIndicator& ind)
{
    while (xml.readNextStartElement()) {
        const QString name = xml.name().toString();
        if (name == QLatin1String("Parameters")) {
            ReadItems(xml, ind.Parameters.Items, [](TIndPara& p, const QString& field, std::string text) {
                if (field == QLatin1String("SName"))
                    p.SName = std::move(text);
                else if (field == QLatin1String("STitle"))
                    p.STitle = std::move(text);
                else if (field == QLatin1String("VRangeS"))
                    p.VRangeS = std::move(text);
                else if (field == QLatin1String("VRangeE"))
                    p.VRangeE = std::move(text);
                else if (field == QLatin1String("Value"))
                    p.Value = std::move(text);
                else if (field == QLatin1String("VDefault"))
                    p.VDefault = std::move(text);
                else if (field == QLatin1String("Remark"))
                    p.Remark = std::move(text);
            });
        } else if (name == QLatin1String("Serieses")) {
            ReadItems(xml, ind.Serieses.Items, [](TIndSerie& s, const QString& field, std::string text) {
                if (field == QLatin1String("SName"))
                    s.SName = std::move(text);
                else if (field == QLatin1String("STitle"))
                    s.STitle = std::move(text);
                else if (field == QLatin1String("SProgram"))
                    s.SProgram = std::move(text);
                else if (field == QLatin1String("Remark"))
                    s.Remark = std::move(text);
            });
        } else {
            std::string text = ElementText(xml);
            if (name == QLatin1String("GroupName"))
                ind.GroupName = std::move(text);
            else if (name == QLatin1String("SName"))
                ind.SName = std::move(text);
            else if (name == QLatin1String("STitle"))
                ind.STitle = std::move(text);
            else if (name == QLatin1String("MainWin"))
                ind.MainWin =
                    QString::fromStdString(text).trimmed().compare(QLatin1String("True"), Qt::CaseInsensitive) == 0;
            else if (name == QLatin1String("SProgram"))
                ind.SProgram = std::move(text);
            else if (name == QLatin1String("Remark"))
                ind.Remark = std::move(text);
        }
    }
    // Drops parameters and series that have no SName. This includes items created from unknown
    // child elements.
    std::erase_if(ind.Parameters.Items, [](const TIndPara& p) { return p.SName.empty(); });
    std::erase_if(ind.Serieses.Items, [](const TIndSerie& s) { return s.SName.empty(); });
}

} // namespace

// The root element may have any name. Inside it, only the first ChartIndicators element is read,
// and each of its children becomes an indicator whatever its tag. The result is built in a local
// vector and moved into Items only on success. A failure therefore leaves Items and
// DefinitionsFileName as they were.
bool TIndicators::LoadFromXml(const std::string& path, std::string* error)
{
    const std::string file = path.empty() ? DefinitionsFileName : path;
    QFile in(Q(file));
    // A missing file returns true and changes neither Items nor DefinitionsFileName.
    if (!in.exists())
        return true;
    // Every error message starts with the path that was tried.
    auto fail = [&](const QString& why) {
        if (error)
            *error = file + ": " + S(why);
        return false;
    };
    if (!in.open(QIODevice::ReadOnly))
        return fail(in.errorString());

    QXmlStreamReader xml(&in);
    std::vector<TIndicator> items;
    bool found = false;
    if (xml.readNextStartElement()) {
        while (xml.readNextStartElement()) {
            // Other elements, and any later ChartIndicators element, are skipped whole.
            if (xml.name() != QLatin1String("ChartIndicators") || found) {
                xml.skipCurrentElement();
                continue;
            }
            found = true;
            while (xml.readNextStartElement())
                ReadIndicator(xml, items.emplace_back());
        }
    }
    // Read to the end so that anything malformed after the definitions is noticed too.
    while (!xml.atEnd() && !xml.hasError())
        xml.readNext();
    // Parse errors report the reader's line and column, so a malformed file can be located.
    if (xml.hasError())
        return fail(QStringLiteral("line %1, column %2: %3")
                        .arg(xml.lineNumber())
                        .arg(xml.columnNumber())
                        .arg(xml.errorString()));
    if (!found)
        return fail(QStringLiteral("no ChartIndicators element"));
    Items = std::move(items);
    // The path is remembered only after a successful load, so a later call with an empty path
    // reloads or saves the same file.
    DefinitionsFileName = file;
    return true;
}

// QSaveFile writes to a temporary file and replaces the target only on commit, so a failed save
// leaves the old file in place. The layout is StyleSheets > ChartIndicators > TIndicator, which is
// the nesting LoadFromXml reads. DefinitionsFileName is not updated here.
bool TIndicators::SaveToXml(const std::string& path, std::string* error) const
{
    const std::string file = path.empty() ? DefinitionsFileName : path;
    QSaveFile out(Q(file));
    if (!out.open(QIODevice::WriteOnly)) {
        if (error)
            *error = file + ": " + S(out.errorString());
        return false;
    }
    QXmlStreamWriter xml(&out);
    // Auto-formatting adds whitespace only between elements, so the text values are written
    // unchanged.
    xml.setAutoFormatting(true);
    xml.writeStartDocument(QStringLiteral("1.0"));
    xml.writeStartElement(QStringLiteral("StyleSheets"));
    xml.writeStartElement(QStringLiteral("ChartIndicators"));
    for (const TIndicator& ind : Items) {
        xml.writeStartElement(QStringLiteral("TIndicator"));
        WriteText(xml, "GroupName", ind.GroupName);
        WriteText(xml, "SName", ind.SName);
        WriteText(xml, "STitle", ind.STitle);
        // MainWin is always written, even when false, as "True" or "False"; the reader compares it
        // ignoring case.
        xml.writeTextElement(QStringLiteral("MainWin"), ind.MainWin ? QStringLiteral("True") : QStringLiteral("False"));
        WriteText(xml, "SProgram", ind.SProgram);
        WriteText(xml, "Remark", ind.Remark);
        xml.writeStartElement(QStringLiteral("Parameters"));
        // The list element starts with fixed text before its items, and the reader skips this
        // text.
        xml.writeCharacters(QStringLiteral("(TIndParas)"));
        for (const TIndPara& p : ind.Parameters.Items) {
            xml.writeStartElement(QStringLiteral("TIndPara"));
            WriteText(xml, "SName", p.SName);
            WriteText(xml, "STitle", p.STitle);
            WriteText(xml, "VRangeS", p.VRangeS);
            WriteText(xml, "VRangeE", p.VRangeE);
            WriteText(xml, "Value", p.Value);
            WriteText(xml, "VDefault", p.VDefault);
            WriteText(xml, "Remark", p.Remark);
            xml.writeEndElement();
        }
        xml.writeEndElement();
        xml.writeStartElement(QStringLiteral("Serieses"));
        xml.writeCharacters(QStringLiteral("(TIndSeries)"));
        for (const TIndSerie& s : ind.Serieses.Items) {
            xml.writeStartElement(QStringLiteral("TIndSerie"));
            WriteText(xml, "SName", s.SName);
            WriteText(xml, "STitle", s.STitle);
            WriteText(xml, "SProgram", s.SProgram);
            WriteText(xml, "Remark", s.Remark);
            xml.writeEndElement();
        }
        xml.writeEndElement();
        xml.writeEndElement();
    }
    xml.writeEndDocument();
    // Commit is attempted only when the writer reported no error. An uncommitted QSaveFile
    // discards its temporary file, so the target is not touched.
    if (xml.hasError() || !out.commit()) {
        if (error)
            *error = file + ": " + S(out.errorString());
        return false;
    }
    return true;
}
