// The data dump file (input series with their formula) and the text export of an engine.

#include <cstring>
#include <fstream>
#include <iterator>
#include <unordered_set>

#include "formula/FormulaEngine.h"
#include "formula/FormulaText.h"

using namespace formula;

namespace {

// The mark every dump starts with; kMagicSize counts its bytes without the terminating null, and
// LoadDumpFile compares the first kMagicSize bytes of a file against it.
constexpr char kMagic[] = "TALPENIRO";
constexpr std::size_t kMagicSize = 9;
// Upper bound on one series name; LoadDumpFile refuses a longer name before reading its bytes, and
// its message states this limit as 2000.
constexpr uint32_t kMaxNameBytes = 2000;
// A dump holds the few input series of one chart; more than this is not a dump.
constexpr uint32_t kMaxDumpSeries = 256;

// Appends v as four bytes, least significant first, so the dump does not depend on the host's byte
// order; Reader::U32 puts them back together.
void PutU32(std::string& out, uint32_t v)
{
    for (int k = 0; k < 4; ++k)
        out += static_cast<char>((v >> (8 * k)) & 0xFF);
}

// Appends the bytes of v, taken as a 64-bit integer, least significant first; memcpy moves the
// bits without reading the double through an integer pointer, and Reader::Double rebuilds the same
// bits.
void PutDouble(std::string& out, double v)
{
    uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    for (int k = 0; k < 8; ++k)
        out += static_cast<char>((bits >> (8 * k)) & 0xFF);
}

// Bounds-checked cursor over the dump body: each read either takes exactly its bytes and returns
// true, or returns false and leaves the position unchanged. It holds a view, so the string behind
// it must outlive it.
class Reader
{
public:
    explicit Reader(std::string_view data)
        : m_data(data)
    {
    }

    // Bytes not yet consumed; m_pos never passes m_data.size() because every read checks against
    // this first.
    std::size_t Left() const { return m_data.size() - m_pos; }

    // Fails without moving when fewer than four bytes remain; otherwise undoes PutU32, e.g. bytes
    // 05 00 00 00 give 5.
    bool U32(uint32_t& v)
    {
        if (Left() < 4)
            return false;
        v = 0;
        for (int k = 0; k < 4; ++k)
            v |= static_cast<uint32_t>(static_cast<unsigned char>(m_data[m_pos + static_cast<std::size_t>(k)]))
                 << (8 * k);
        m_pos += 4;
        return true;
    }

    bool Double(double& v)
    {
        if (Left() < 8)
            return false;
        uint64_t bits = 0;
        for (int k = 0; k < 8; ++k)
            bits |= static_cast<uint64_t>(static_cast<unsigned char>(m_data[m_pos + static_cast<std::size_t>(k)]))
                    << (8 * k);
        std::memcpy(&v, &bits, sizeof v);
        m_pos += 8;
        return true;
    }

    // out views the reader's data and is no copy, so it stays valid only while the string behind
    // the Reader lives.
    bool Bytes(std::size_t count, std::string_view& out)
    {
        if (Left() < count)
            return false;
        out = m_data.substr(m_pos, count);
        m_pos += count;
        return true;
    }

private:
    std::string_view m_data;
    std::size_t m_pos = 0;
};

// One series read from a dump, held until the whole file has passed every check.
struct DumpSeries
{
    std::string name;
    std::vector<double> values;
};

} // namespace

// Writes the layout LoadDumpFile reads: mark, formula text length and bytes, series count, then
// for each series its name length, name, value count and values, and last the previous close.
// Returns false without touching the file when there are no input series.
bool TGS::SaveDumpFile(const std::string& path) const
{
    const TSeriesList& raw = RawSeries();
    if (raw.Empty())
        return false;
    std::string out(kMagic, kMagicSize);
    // The source is stored as one block rejoined from the lines kept by Compile, so loading it
    // compiles the same formula again.
    const std::string source = JoinLines(m_sourceText);
    PutU32(out, static_cast<uint32_t>(source.size()));
    out += source;
    PutU32(out, static_cast<uint32_t>(raw.Size()));
    for (std::size_t k = 0; k < raw.Size(); ++k) {
        const Tbian& s = raw.At(k);
        PutU32(out, static_cast<uint32_t>(s.Name().size()));
        out += s.Name();
        PutU32(out, static_cast<uint32_t>(s.Count()));
        for (int i = 0; i < s.Count(); ++i)
            PutDouble(out, s[i]);
    }
    // Written last so that LoadDumpFile can treat it as optional: a dump ending right after the
    // series still loads.
    PutDouble(out, m_prevClose);
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    if (!file)
        return false;
    file.write(out.data(), static_cast<std::streamsize>(out.size()));
    // True only if the stream is still good after the write, so a failed open and a failed write
    // both give false.
    return static_cast<bool>(file);
}

// Reads a dump written by SaveDumpFile, replaces the input series with its series and compiles the
// stored formula. On failure m_fileError holds the path and the reason, and false is returned.
bool TGS::LoadDumpFile(const std::string& path)
{
    m_fileError.clear();
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        m_fileError = "cannot open " + path;
        return false;
    }
    // The whole file is read into memory; the Reader and every view taken below point into this
    // string.
    const std::string data((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    file.close();

    // Everything is read and checked first, so a bad file changes nothing.
    auto refuse = [&](const std::string& why) {
        m_fileError = path + ": " + why;
        return false;
    };
    // A file shorter than the mark, or whose first bytes differ from it, is refused before
    // anything else is parsed.
    if (data.size() < kMagicSize || !SameTextAscii(std::string_view(data).substr(0, kMagicSize), kMagic))
        return refuse("not a data dump file (no TALPENIRO mark)");
    Reader in(std::string_view(data).substr(kMagicSize));
    uint32_t sourceLength = 0;
    std::string_view source;
    // The formula text stays a view into data until CompileText uses it at the end.
    if (!in.U32(sourceLength) || !in.Bytes(sourceLength, source))
        return refuse("the formula text is cut short");
    uint32_t seriesCount = 0;
    if (!in.U32(seriesCount))
        return refuse("the series count is missing");
    // Bounds the loop before any series is read.
    if (seriesCount > kMaxDumpSeries)
        return refuse("too many series (" + std::to_string(seriesCount) + ")");
    std::vector<DumpSeries> series;
    std::unordered_set<std::string> names;
    for (uint32_t k = 0; k < seriesCount; ++k) {
        uint32_t nameLength = 0;
        std::string_view name;
        if (!in.U32(nameLength))
            return refuse("series " + std::to_string(k + 1) + " is cut short");
        if (nameLength > kMaxNameBytes)
            return refuse("series " + std::to_string(k + 1) + " has a name longer than 2000 bytes");
        if (!in.Bytes(nameLength, name))
            return refuse("series " + std::to_string(k + 1) + " is cut short");
        uint32_t rawCount = 0;
        if (!in.U32(rawCount))
            return refuse("series " + std::to_string(k + 1) + " is cut short");
        // Taken as signed so that a count with the top bit set comes out negative and is refused
        // instead of sizing a huge vector, e.g. 0xFFFFFFFF gives -1; the upper limit is the series
        // capacity.
        const auto count = static_cast<int32_t>(rawCount);
        if (count < 0 || count > Tbian::kCapacity)
            return refuse("series " + std::to_string(k + 1) + " has a bad value count");
        // Names go through LowerAscii, the key form the engine's series lookups use, so the
        // duplicate test below works on that form.
        DumpSeries item{LowerAscii(name), std::vector<double>(static_cast<std::size_t>(count))};
        for (auto& v : item.values)
            if (!in.Double(v))
                return refuse("series " + std::to_string(k + 1) + " is cut short");
        // insert reports false in .second when the name is already in the set.
        if (!names.insert(item.name).second)
            return refuse("series " + item.name + " appears twice");
        series.push_back(std::move(item));
    }
    double prevClose = 0;
    // A missing trailing value is no error; m_prevClose then keeps its old value.
    const bool hasPrevClose = in.Double(prevClose);

    // Reached only after every check passed. When this engine shares inputs it does not own,
    // ClearAll leaves them, so Find can meet an existing series whose values SetValues then
    // overwrites.
    ClearAll();
    TSeriesList& raw = MutableRawSeries();
    for (const auto& item : series) {
        Tbian* target = raw.Find(item.name);
        if (!target)
            target = &raw.Add(item.name, 0);
        target->SetValues(item.values.data(), static_cast<int>(item.values.size()));
    }
    if (hasPrevClose)
        m_prevClose = prevClose;
    // Compiling also runs the formula over the loaded series when the text translates to any
    // lines.
    CompileText(source);
    return true;
}

// Writes FormatTable's text to path, truncating an existing file; false when it cannot be opened
// or written.
bool TGS::ExportTable(const std::string& path) const
{
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    if (!file)
        return false;
    const std::string text = FormatTable();
    file.write(text.data(), static_cast<std::streamsize>(text.size()));
    return static_cast<bool>(file);
}

// Lists the compiled lines, then a dashed rule, a header and one row per bar holding the bar
// number and each input series followed by each result series, every value with six decimals in a
// 20-wide column.
std::string TGS::FormatTable() const
{
    std::vector<const Tbian*> columns;
    const TSeriesList& raw = RawSeries();
    for (std::size_t k = 0; k < raw.Size(); ++k)
        columns.push_back(&raw.At(k));
    for (std::size_t k = 0; k < m_results.Size(); ++k)
        columns.push_back(&m_results.At(k));

    std::string header = PadText("序号", 6, true) + "|";
    for (const Tbian* s : columns)
        header += PadText(s->Name(), 20, false) + "|";
    std::string out;
    for (const auto& line : m_compiledLines)
        out += line + "\n";
    // The rule's length comes from DisplayWidth of the header, not from its byte count.
    out += std::string(DisplayWidth(header), '-') + "\n";
    out += header + "\n";
    // Rows follow BarCount, the count of the first input series, so with no inputs only the lines,
    // rule and header are written.
    const int n = BarCount();
    for (int i = 0; i < n; ++i) {
        out += PadText(std::to_string(i + 1), 6, true) + "|";
        for (const Tbian* s : columns)
            out += PadText(FormatFixed((*s)[i], 6), 20, false) + "|";
        out += "\n";
    }
    return out;
}
