// Compression of a message body through our stream helpers against zlib called
// directly on the same buffer.
#include <cstring>
#include <random>
#include <string>

#include <benchmark/benchmark.h>
#include <zlib.h>

#include "core/MemoryStream.h"
#include "core/ToolsUtils.h"

namespace {

// About 8 KB shaped like a list of position records: symbols, ids, prices, times.
std::string TypicalBody()
{
    // A fixed seed. Each record is a 4-byte length, a 6-byte symbol, a 4-byte id, an 8-byte price,
    // an 8-byte time and a 4-byte side, 34 bytes in all. 241 records give 8,194 bytes, which are
    // cut to 8,192.
    std::mt19937 rng(42);
    std::string body;
    const char* symbols[] = {"EURUSD", "USDJPY", "XAUUSD", "GBPUSD"};
    double price = 1.2345;
    while (body.size() < 8192) {
        // Appends the raw in-memory bytes of each value, so the body looks like a binary record
        // stream.
        const auto put = [&body](const void* p, std::size_t n) { body.append(static_cast<const char*>(p), n); };
        const std::string sym = symbols[rng() % 4];
        const int32_t len = static_cast<int32_t>(sym.size());
        put(&len, 4);
        put(sym.data(), sym.size());
        const int32_t id = static_cast<int32_t>(100000 + rng() % 1000);
        put(&id, 4);
        price += (static_cast<int>(rng() % 21) - 10) * 0.0001;
        put(&price, 8);
        const double when = 46000.5 + (rng() % 1000) / 86400.0;
        put(&when, 8);
        const int32_t side = static_cast<int32_t>(rng() % 2);
        put(&side, 4);
    }
    body.resize(8192);
    return body;
}

// Built once when the program starts and shared by all three round trips, so each one compresses
// identical input.
const std::string kBody = TypicalBody();

// One stream is reused. Each iteration clears it, writes the body, compresses it in place and
// decompresses it back.
void BM_OurCompressRoundTrip(benchmark::State& state)
{
    TMemoryStream s;
    for (auto _ : state) {
        s.Clear();
        s.Write(kBody.data(), kBody.size());
        CompressStream(s, 2);
        DecompressStream(s);
        benchmark::DoNotOptimize(s.Data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kBody.size()));
}

void BM_OurBufferRoundTrip(benchmark::State& state)
{
    std::string packed;
    std::string plain;
    for (auto _ : state) {
        CompressBuffer(kBody.data(), kBody.size(), packed, 2);
        DecompressBuffer(packed.data(), packed.size(), plain);
        benchmark::DoNotOptimize(plain.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kBody.size()));
}

void BM_BaselineZlibRoundTrip(benchmark::State& state)
{
    // Buffers are sized once, outside the timing: compressBound is zlib's largest possible output
    // for the input size.
    std::string packed(compressBound(kBody.size()), '\0');
    std::string plain(kBody.size(), '\0');
    for (auto _ : state) {
        // Both lengths are reset in every iteration, because zlib overwrites them with the sizes
        // it actually produced.
        uLongf packedLen = packed.size();
        compress2(reinterpret_cast<Bytef*>(packed.data()), &packedLen, reinterpret_cast<const Bytef*>(kBody.data()),
                  kBody.size(), Z_DEFAULT_COMPRESSION);
        uLongf plainLen = plain.size();
        uncompress(reinterpret_cast<Bytef*>(plain.data()), &plainLen, reinterpret_cast<const Bytef*>(packed.data()),
                   packedLen);
        benchmark::DoNotOptimize(plain.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kBody.size()));
}

} // namespace

// The plain zlib baseline is registered first, so it is reported above the two stream-helper
// variants.
BENCHMARK(BM_BaselineZlibRoundTrip);
BENCHMARK(BM_OurCompressRoundTrip);
BENCHMARK(BM_OurBufferRoundTrip);
