// Decode and encode of 10,000 bills through the generic, property-driven
// serializer, side by side with a hand-written coder of the same byte layout
// into a plain struct. Prints the generic/hand ratio after the run.

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "records/CustBills.h"
#include "records/WireBytes.h"

namespace {

// Times two ways of moving the same 10,000 bills between objects and one byte buffer. One is the
// generic TCustBills reader and writer. The other is HandReader and HandWriter, driven field by
// field by HandDecode and HandEncode into PlainBill. Wire() builds the buffer once through the
// generic writer and every benchmark reads from it, so the hand coder must match that byte layout
// exactly or its decode reports an error. SetRecordCounters turns each run into per-record
// figures, RatioReporter keeps each benchmark's adjusted time, and main divides generic by hand
// time for decode and encode.
constexpr int kRecords = 10000;

// The bill's fields in wire order, without any property machinery.
struct PlainBill
{
    std::string AlertAlias, AlertEmail;
    int32_t Amount = 0;
    std::string BillId, Checksum;
    int32_t CloseAmount = 0;
    double ClosePrice = 0;
    int32_t CloseQty = 0;
    double Comm = 0;
    std::string CompId, CustId, CustName;
    double dtOpen = 0, dUnit = 0;
    int32_t FId = 0, itype = 0, Leverage = 0;
    double Limit = 0, MTMpl = 0, OpenPrice = 0;
    int32_t pips = 0;
    double Price = 0, Prms = 0;
    int32_t Qty = 0;
    std::string RefBillId;
    double ReOpenDt = 0;
    int32_t reserved_1 = 0, reserved_2 = 0;
    std::string reserved_3, reserved_4;
    double reserved_5 = 0, reserved_6 = 0;
    int32_t State = 0;
    double Stop = 0;
    int32_t StopMPips = 0;
    std::string stype, Symbol;
    int32_t UnitSize = 0;
    double usedMrg = 0, validDt = 0;
};

// Reads int32, float64 and length-prefixed strings from a fixed buffer. ok is a sticky failure
// flag: once a read runs short it stays false and every later read returns without touching its
// output, so a caller can issue a whole record of reads and check ok once at the end.
class HandReader
{
public:
    HandReader(const unsigned char* data, std::size_t len)
        : m_p(data),
          m_end(data + len),
          m_len(len)
    {
    }
    bool ok = true;
    bool AtEnd() const { return m_p >= m_end; }
    const unsigned char* Pos() const { return m_p; }

    // Needs four bytes left; on a short buffer it sets ok false and leaves v as it was (zero for a
    // fresh PlainBill). F64 below does the same with eight bytes.
    void I32(int32_t& v)
    {
        if (!ok || m_end - m_p < 4) {
            ok = false;
            return;
        }
        v = WireBytes::GetInt32(m_p);
        m_p += 4;
    }
    void F64(double& v)
    {
        if (!ok || m_end - m_p < 8) {
            ok = false;
            return;
        }
        v = WireBytes::GetDouble(m_p);
        m_p += 8;
    }
    // A string is an int32 length followed by that many bytes, with no terminator. A length of
    // zero or less yields an empty string and consumes only the four-byte prefix. A length above
    // the whole buffer, or above the bytes left, fails: with 6 bytes left after the prefix, n = 10
    // sets ok false and leaves s unchanged.
    void Str(std::string& s)
    {
        int32_t n = 0;
        I32(n);
        if (!ok)
            return;
        if (n <= 0) {
            s.clear();
            return;
        }
        if (static_cast<std::size_t>(n) > m_len ||
            static_cast<std::size_t>(m_end - m_p) < static_cast<std::size_t>(n)) {
            ok = false;
            return;
        }
        s.assign(reinterpret_cast<const char*>(m_p), static_cast<std::size_t>(n));
        m_p += n;
    }

private:
    const unsigned char* m_p;
    const unsigned char* m_end;
    // Total buffer length, used only for the length bound in Str.
    std::size_t m_len;
};

// The reads carry no field tags, so this order must match HandEncode and the generic layout field
// for field. Returns false if any read ran out of bytes; the fields after that point keep their
// prior values.
bool HandDecode(HandReader& r, PlainBill& b)
{
    r.Str(b.AlertAlias);
    r.Str(b.AlertEmail);
    r.I32(b.Amount);
    r.Str(b.BillId);
    r.Str(b.Checksum);
    r.I32(b.CloseAmount);
    r.F64(b.ClosePrice);
    r.I32(b.CloseQty);
    r.F64(b.Comm);
    r.Str(b.CompId);
    r.Str(b.CustId);
    r.Str(b.CustName);
    r.F64(b.dtOpen);
    r.F64(b.dUnit);
    r.I32(b.FId);
    r.I32(b.itype);
    r.I32(b.Leverage);
    r.F64(b.Limit);
    r.F64(b.MTMpl);
    r.F64(b.OpenPrice);
    r.I32(b.pips);
    r.F64(b.Price);
    r.F64(b.Prms);
    r.I32(b.Qty);
    r.Str(b.RefBillId);
    r.F64(b.ReOpenDt);
    r.I32(b.reserved_1);
    r.I32(b.reserved_2);
    r.Str(b.reserved_3);
    r.Str(b.reserved_4);
    r.F64(b.reserved_5);
    r.F64(b.reserved_6);
    r.I32(b.State);
    r.F64(b.Stop);
    r.I32(b.StopMPips);
    r.Str(b.stype);
    r.Str(b.Symbol);
    r.I32(b.UnitSize);
    r.F64(b.usedMrg);
    r.F64(b.validDt);
    return r.ok;
}

// The fixed part is 13*4 + 15*8 + 12*4 = 220 bytes. For a bill from Wire() whose other strings are
// empty, the strings add 69 more: BillId "B100000000" (10), Checksum (32), CompId (5), CustId
// "c1000" (5), CustName (9), Symbol (6) and stype (2). That gives 289 bytes.
std::size_t HandSize(const PlainBill& b)
{
    // 13 int32, 15 float64 and 12 length prefixes, then the string bytes.
    return 13 * 4 + 15 * 8 + 12 * 4 + b.AlertAlias.size() + b.AlertEmail.size() + b.BillId.size() + b.Checksum.size() +
           b.CompId.size() + b.CustId.size() + b.CustName.size() + b.RefBillId.size() + b.reserved_3.size() +
           b.reserved_4.size() + b.stype.size() + b.Symbol.size();
}

// Writes at a raw cursor with no end check. The caller must make sure each record fits, as
// BM_EncodeHand does with HandSize before every HandEncode.
class HandWriter
{
public:
    explicit HandWriter(unsigned char* out)
        : m_p(out)
    {
    }
    void I32(int32_t v)
    {
        WireBytes::PutInt32(m_p, v);
        m_p += 4;
    }
    void F64(double v)
    {
        WireBytes::PutDouble(m_p, v);
        m_p += 8;
    }
    // Mirrors HandReader::Str: an int32 length, then the raw bytes. An empty string writes only
    // the four-byte zero prefix.
    void Str(const std::string& s)
    {
        I32(static_cast<int32_t>(s.size()));
        std::memcpy(m_p, s.data(), s.size());
        m_p += s.size();
    }
    unsigned char* Pos() const { return m_p; }

private:
    unsigned char* m_p;
};

// Must keep exactly the same field order as HandDecode.
void HandEncode(HandWriter& w, const PlainBill& b)
{
    w.Str(b.AlertAlias);
    w.Str(b.AlertEmail);
    w.I32(b.Amount);
    w.Str(b.BillId);
    w.Str(b.Checksum);
    w.I32(b.CloseAmount);
    w.F64(b.ClosePrice);
    w.I32(b.CloseQty);
    w.F64(b.Comm);
    w.Str(b.CompId);
    w.Str(b.CustId);
    w.Str(b.CustName);
    w.F64(b.dtOpen);
    w.F64(b.dUnit);
    w.I32(b.FId);
    w.I32(b.itype);
    w.I32(b.Leverage);
    w.F64(b.Limit);
    w.F64(b.MTMpl);
    w.F64(b.OpenPrice);
    w.I32(b.pips);
    w.F64(b.Price);
    w.F64(b.Prms);
    w.I32(b.Qty);
    w.Str(b.RefBillId);
    w.F64(b.ReOpenDt);
    w.I32(b.reserved_1);
    w.I32(b.reserved_2);
    w.Str(b.reserved_3);
    w.Str(b.reserved_4);
    w.F64(b.reserved_5);
    w.F64(b.reserved_6);
    w.I32(b.State);
    w.F64(b.Stop);
    w.I32(b.StopMPips);
    w.Str(b.stype);
    w.Str(b.Symbol);
    w.I32(b.UnitSize);
    w.F64(b.usedMrg);
    w.F64(b.validDt);
}

// Builds the input once, on first call, in a function-local static, so every benchmark shares one
// buffer and generation stays outside the timed loops. The scratch buffer allows 512 bytes per
// record (5,120,000 in all), which holds these bills of about 289 bytes. A failed write aborts the
// run. The buffer is then cut to the bytes actually written, so its size equals the encoded size.
const std::string& Wire()
{
    static const std::string bytes = [] {
        TCustBills bills;
        for (int i = 0; i < kRecords; ++i) {
            TCustBillItem* b = bills.Add();
            char id[32];
            std::snprintf(id, sizeof id, "B%d", 100000000 + i);
            b->BillId = id;
            b->Checksum = "9f86d081884c7d659a2feaa0c55ad015";
            b->CompId = "C0001";
            // Customer ids repeat over 50 values, c1000 to c1049. Symbol, itype, Amount and Qty
            // cycle with i, so records differ in content but hardly in size.
            std::snprintf(id, sizeof id, "c%d", 1000 + i % 50);
            b->CustId = id;
            b->CustName = "Zhang San";
            b->Symbol = i % 2 ? "EURUSD" : "USDJPY";
            b->stype = "MO";
            b->Amount = 100000 * (1 + i % 5);
            b->Qty = 1 + i % 5;
            b->OpenPrice = 1.1 + i * 1e-5;
            b->ClosePrice = 1.2;
            b->dUnit = 0.0001;
            b->dtOpen = 45000 + i / 1440.0;
            b->State = 1;
            b->itype = i % 2;
            b->Leverage = 100;
            b->UnitSize = 100000;
            b->usedMrg = 1000;
        }
        std::string out(static_cast<std::size_t>(kRecords) * 512, '\0');
        std::size_t written = 0;
        if (!bills.WriteToBuf(out.data(), out.size(), written))
            std::abort();
        out.resize(written);
        return out;
    }();
    return bytes;
}

// With items processed set this way, items per second reads as records per second. The time/record
// counter holds the total record count; kIsRate divides it by elapsed time and kInvert flips the
// result, so it reports seconds per record.
void SetRecordCounters(benchmark::State& state)
{
    state.SetItemsProcessed(state.iterations() * kRecords);
    state.counters["time/record"] = benchmark::Counter(static_cast<double>(state.iterations()) * kRecords,
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// One TCustBills is reused across iterations, so each pass reads into the same object. Count()
// goes through DoNotOptimize so the decode cannot be dropped.
void BM_DecodeGeneric(benchmark::State& state)
{
    const std::string& wire = Wire();
    TCustBills bills;
    for (auto _ : state) {
        if (!bills.ReadFromBuf(wire.data(), wire.size(), true))
            state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(bills.Count());
    }
    SetRecordCounters(state);
}

// Decodes records back to back until the buffer ends, treating the buffer as nothing but records.
// Any other bytes in the generic output would make HandDecode fail and the run report an error.
// clear() keeps the vector's capacity, so after the first pass no reallocation is timed.
void BM_DecodeHand(benchmark::State& state)
{
    const std::string& wire = Wire();
    std::vector<PlainBill> bills;
    for (auto _ : state) {
        bills.clear();
        HandReader r(reinterpret_cast<const unsigned char*>(wire.data()), wire.size());
        while (!r.AtEnd()) {
            bills.emplace_back();
            if (!HandDecode(r, bills.back())) {
                state.SkipWithError("decode failed");
                break;
            }
        }
        benchmark::DoNotOptimize(bills.data());
    }
    SetRecordCounters(state);
}

// Decodes once before timing. out is exactly the size of the original encoding, so each timed
// write has to fit in the same number of bytes it came from.
void BM_EncodeGeneric(benchmark::State& state)
{
    const std::string& wire = Wire();
    TCustBills bills;
    bills.ReadFromBuf(wire.data(), wire.size());
    std::string out(wire.size(), '\0');
    for (auto _ : state) {
        std::size_t written = 0;
        if (!bills.WriteToBuf(out.data(), out.size(), written))
            state.SkipWithError("encode failed");
        benchmark::DoNotOptimize(out.data());
    }
    SetRecordCounters(state);
}

// Loads the PlainBill records with the hand decoder outside the timed loop. Each iteration
// restarts the writer at the start of out and writes every record.
void BM_EncodeHand(benchmark::State& state)
{
    const std::string& wire = Wire();
    std::vector<PlainBill> bills;
    HandReader r(reinterpret_cast<const unsigned char*>(wire.data()), wire.size());
    while (!r.AtEnd()) {
        bills.emplace_back();
        HandDecode(r, bills.back());
    }
    std::string out(wire.size(), '\0');
    for (auto _ : state) {
        auto* base = reinterpret_cast<unsigned char*>(out.data());
        HandWriter w(base);
        const std::size_t maxLen = out.size();
        for (const PlainBill& b : bills) {
            // The same "does it fit" check the generic writer makes per item.
            if (static_cast<std::size_t>(w.Pos() - base) + HandSize(b) > maxLen) {
                state.SkipWithError("encode failed");
                break;
            }
            HandEncode(w, b);
        }
        benchmark::DoNotOptimize(out.data());
    }
    SetRecordCounters(state);
}

BENCHMARK(BM_DecodeHand);
BENCHMARK(BM_DecodeGeneric);
BENCHMARK(BM_EncodeHand);
BENCHMARK(BM_EncodeGeneric);

// Keeps each benchmark's time per iteration to print the ratios at the end.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    // Keeps only plain iteration runs without errors, so mean or median aggregates never overwrite
    // them. The key is the benchmark name, e.g. BM_DecodeHand, and the value is the time per
    // iteration in the run's time unit, nanoseconds here. Output still goes to the console as
    // usual.
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Iteration && !run.error_occurred)
                times[run.benchmark_name()] = run.GetAdjustedRealTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> times;
};

} // namespace

// A ratio line needs both names of its pair. If a filter leaves one out, or the hand time is zero,
// that line is skipped. Dividing by kRecords turns per-iteration time into per-record time:
// 3,000,000 ns per iteration is 300 ns per record.
int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (const char* op : {"Decode", "Encode"}) {
        const auto g = reporter.times.find(std::string("BM_") + op + "Generic");
        const auto h = reporter.times.find(std::string("BM_") + op + "Hand");
        if (g != reporter.times.end() && h != reporter.times.end() && h->second > 0)
            std::printf("%s: generic %.1f ns/record, hand-written %.1f ns/record, ratio %.2f\n", op,
                        g->second / kRecords, h->second / kRecords, g->second / h->second);
    }
    benchmark::Shutdown();
    return 0;
}
