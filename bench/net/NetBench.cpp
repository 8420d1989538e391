// Tick path and request round trip, each beside its baseline in the same run.
//   BM_TickPath      frames of 45 compressed ticks through reassembly, inflate,
//                    header, decoding, store and observer notification
//   BM_TickParseOnly baseline: decoding the same records from one contiguous buffer
//   BM_SendData      TIPClientTrading::SendData round trip over loopback
//   BM_EchoOnly      baseline: the same framed bytes echoed on a bare QTcpSocket

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <QCoreApplication>
#include <QTcpSocket>

#include <benchmark/benchmark.h>

#include "core/ToolsUtils.h"
#include "net/Frame.h"
#include "net/FrameReassembler.h"
#include "net/IPClientTrading.h"
#include "net/IPClientX.h"
#include "net/Inflater.h"
#include "net/TickContainer.h"
#include "net/TickUpdateObserver.h"
#include "records/TickRecord.h"

namespace {

// 1,000,000 ticks in frames of 45: 22,222 full frames, and a last frame holding the remaining 10
// ticks.
constexpr int kTicks = 1000000;
constexpr int kTicksPerFrame = 45;
const char* const kSymbols[] = {"EURUSD", "GBPUSD", "USDJPY", "AUDUSD", "USDCHF", "XAUUSD", "XAGUSD", "USDCAD"};

// Records are encoded back to back, each TTickRecord::kSize bytes, with a fixed seed. Bids fall
// between 1.0000 and 1.9999, and time rises one second per record.
std::string TickRecords(int count)
{
    std::mt19937 rng(1);
    std::string out(static_cast<std::size_t>(count) * TTickRecord::kSize, '\0');
    for (int i = 0; i < count; ++i) {
        TTickRecord t;
        t.SetSymbol(kSymbols[rng() % 8]);
        t.Bid = 1.0 + (rng() % 10000) * 0.0001;
        t.Ask = t.Bid + 0.0002;
        t.High = t.Bid + 0.01;
        t.Low = t.Bid - 0.01;
        t.Time = 1700000000 + i;
        t.Direction = 1;
        t.Encode(reinterpret_cast<unsigned char*>(out.data()) + static_cast<std::size_t>(i) * TTickRecord::kSize);
    }
    return out;
}

// Built once and shared by the full tick path and the decode-only baseline, so both handle the
// same ticks.
const std::string& Records()
{
    static const std::string records = TickRecords(kTicks);
    return records;
}

// The feed as the tick server sends it: 401 messages of 45 ticks, compressed and framed.
const std::string& FeedStream()
{
    static const std::string stream = [] {
        const std::string& records = Records();
        std::string out;
        const std::size_t frameBytes = kTicksPerFrame * TTickRecord::kSize;
        for (std::size_t at = 0; at < records.size(); at += frameBytes) {
            // Each body starts with the same fixed 5-byte prefix, followed by at most 45 records.
            // Framed bodies are appended one after another into a single stream.
            std::string body("\x91\x01\0\0\0", 5);
            body.append(records, at, std::min(frameBytes, records.size() - at));
            AppendFrame(body.data(), body.size(), true, out);
        }
        return out;
    }();
    return stream;
}

// The observer adds up bids, so notification does real work that cannot be optimised away.
void BM_TickPath(benchmark::State& state)
{
    const std::string& stream = FeedStream();
    TTickContainer store;
    store.TickRecordMode = true;
    for (const char* s : kSymbols)
        store.AddSymbol(s, s, 0.0001, 2);
    TTickUpdateObserver observer;
    double sum = 0;
    observer.OnTickUpdate = [&](TTickUpdateObserver*, const TTickRecord& t) { sum += t.Bid; };
    store.AddObserver(&observer);
    // Active without a server: the bytes are replayed into the connection.
    store.SetActive(true);
    TIPClientX& link = store.Connection();
    // Stream slices of 64 KB end in the middle of frames, so reassembly has to join frames across
    // slices, as it does with real socket reads.
    constexpr std::size_t kChunk = 64 * 1024; // what one socket read delivers
    for (auto _ : state) {
        for (std::size_t at = 0; at < stream.size(); at += kChunk)
            link.ReceiveBytes(stream.data() + at, std::min(kChunk, stream.size() - at));
        benchmark::DoNotOptimize(sum);
    }
    // Deactivated after timing, so shutting the connection down is not counted.
    store.SetActive(false);
    // Throughput is counted in ticks, matching the baseline's item count.
    state.SetItemsProcessed(state.iterations() * kTicks);
}

// Breakdown: what reassembly and inflate alone cost of the tick path.
void BM_TickInflateOnly(benchmark::State& state)
{
    // The same 64 KB slices as the full path. Each complete frame is inflated into one reused
    // body, and output sizes are summed so the work is not optimised away.
    const std::string& stream = FeedStream();
    TFrameReassembler incoming;
    TInflater inflater;
    std::string body;
    constexpr std::size_t kChunk = 64 * 1024;
    for (auto _ : state) {
        std::size_t total = 0;
        for (std::size_t at = 0; at < stream.size(); at += kChunk) {
            incoming.Append(stream.data() + at, std::min(kChunk, stream.size() - at));
            std::string_view frame;
            while (incoming.Next(frame)) {
                inflater.Inflate(frame.data(), frame.size(), body);
                total += body.size();
            }
        }
        benchmark::DoNotOptimize(total);
    }
    state.SetItemsProcessed(state.iterations() * kTicks);
}

// Decodes the same records from one contiguous buffer into a single reused record, with no
// framing, inflate or store.
void BM_TickParseOnly(benchmark::State& state)
{
    const std::string& records = Records();
    const auto* p = reinterpret_cast<const unsigned char*>(records.data());
    for (auto _ : state) {
        double sum = 0;
        TTickRecord t;
        for (int i = 0; i < kTicks; ++i) {
            t.Decode(p + static_cast<std::size_t>(i) * TTickRecord::kSize, TTickRecord::kSize);
            sum += t.Bid;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kTicks);
}

// A blocking echo server on its own thread: whatever comes in goes straight back.
class TEchoServer
{
public:
    // Binds to loopback with port 0, so the kernel picks a free port, which getsockname reads
    // back. The thread starts only after m_port is set.
    TEchoServer()
    {
        m_listen = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(m_listen, reinterpret_cast<sockaddr*>(&a), sizeof a);
        listen(m_listen, 4);
        socklen_t len = sizeof a;
        getsockname(m_listen, reinterpret_cast<sockaddr*>(&a), &len);
        m_port = ntohs(a.sin_port);
        m_thread = std::thread([this] { Run(); });
    }
    // Shutting down the listening socket wakes a blocked accept with an error, so Run returns and
    // join completes. The stop flag must be set first.
    ~TEchoServer()
    {
        m_stop = true;
        shutdown(m_listen, SHUT_RDWR);
        close(m_listen);
        m_thread.join();
    }
    int Port() const { return m_port; }

private:
    void Run()
    {
        // Serves one connection at a time. TCP_NODELAY stops small echoes from being held back by
        // Nagle's algorithm.
        while (!m_stop) {
            const int c = accept(m_listen, nullptr, nullptr);
            if (c < 0)
                return;
            int one = 1;
            setsockopt(c, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            char buf[65536];
            for (;;) {
                // A zero or negative read means the peer closed or an error occurred. A short
                // write also ends the connection.
                const ssize_t n = read(c, buf, sizeof buf);
                if (n <= 0)
                    break;
                if (write(c, buf, static_cast<std::size_t>(n)) != n)
                    break;
            }
            close(c);
        }
    }

    int m_listen;
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

// The payload size shared by SendData and the echo baseline, so both send the same number of
// bytes.
constexpr int kPayload = 200;

void BM_SendData(benchmark::State& state)
{
    TEchoServer echo;
    TIPClientTrading client;
    client.RemoteHost = "127.0.0.1";
    client.RemotePort = echo.Port();
    // Compression is on, matching the compressed frame the baseline builds by hand.
    client.Compress = true;
    client.SetActive(true);
    const std::string payload(kPayload, 'p');
    for (auto _ : state) {
        int16_t code = 0;
        const char* data = nullptr;
        int len = 0;
        // The echo returns the request unchanged, so the answer code must equal the sent code
        // 6021. Any failure stops the benchmark with an error.
        if (!client.SendData(6021, payload.data(), kPayload, code, data, len) || code != 6021) {
            state.SkipWithError("no answer");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_EchoOnly(benchmark::State& state)
{
    TEchoServer echo;
    // The socket is used without an event loop, through the blocking waitFor calls.
    QTcpSocket socket;
    socket.connectToHost("127.0.0.1", static_cast<quint16>(echo.Port()));
    socket.waitForConnected(2000);
    socket.setSocketOption(QAbstractSocket::LowDelayOption, 1);
    // The same bytes SendData puts on the wire: header, payload, compressed, framed.
    std::string body(6, '\0');
    // 6 zero header bytes plus the 200-byte payload: 206 bytes before framing.
    body += std::string(kPayload, 'p');
    std::string frame;
    BuildFrame(body.data(), body.size(), true, frame);
    std::vector<char> back(frame.size());
    for (auto _ : state) {
        socket.write(frame.data(), static_cast<qint64>(frame.size()));
        socket.flush();
        qint64 got = 0;
        // The echo may arrive in several pieces, so reading continues until the whole frame is
        // back or a 2 s wait runs out.
        while (got < static_cast<qint64>(frame.size())) {
            if (socket.bytesAvailable() == 0 && !socket.waitForReadyRead(2000))
                break;
            got += socket.read(back.data() + got, static_cast<qint64>(frame.size()) - got);
        }
        if (got != static_cast<qint64>(frame.size())) {
            state.SkipWithError("echo lost");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations());
}

} // namespace

BENCHMARK(BM_TickPath)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TickInflateOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TickParseOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SendData)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EchoOnly)->Unit(benchmark::kMicrosecond);

// QTcpSocket needs a QCoreApplication to exist; it is created before the benchmarks run.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
