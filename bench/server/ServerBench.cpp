// Load on orvo-server, each figure against a baseline from the same run:
// (a) tick fan-out to 200 clients against 1 client, at 20 ticks per second per
//     product (--tick-ms 50): the server's CPU share and the worst delivery lag;
// (b) 1,000 market orders in a row from one client (opens and closes, each
//     waiting for its result) against 1,000 speed probes.

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include "PracticeServer.h"
#include "TickLoadClient.h"
#include "WireClient.h"
#include "core/ToolsUtils.h"
#include "records/CustBills.h"
#include "records/Customers.h"
#include "records/OrderResult.h"
#include "records/TradeCodes.h"
#include "server/DemoContent.h"

namespace {

// Drives a separately started server process through TPracticeServer and measures it from outside.
// BM_TickFanout reads the server's processor time from /proc while a load client receives ticks.
// BM_TradingRoundTrips times 1,000 request/reply calls over one connection. Each benchmark runs
// its baseline argument first and stores its figure in a global, so the later argument can report
// a ratio; without a nonzero baseline that ratio counter is absent. Both use one iteration, manual
// time and a fresh server.
constexpr int kStepMs = 50;
constexpr int kRunMs = 5000;

double g_fanoutCpu1 = 0;
double g_fanoutLag1 = 0;
double g_probesPerSecond = 0;

// CPU seconds the process has used so far.
double CpuSeconds(long long pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The process name in parentheses may contain spaces, so parsing starts after the last ')',
    // where field 3 begins. utime and stime are fields 14 and 15, in clock ticks: 250 + 50 ticks
    // at 100 ticks per second gives 3.0 s. An unreadable file leaves text empty and returns 0.
    const std::size_t close = text.rfind(')');
    if (close == std::string::npos)
        return 0;
    std::istringstream rest(text.substr(close + 2));
    std::string field;
    long long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && rest >> field; ++i) {
        if (i == 14)
            utime = std::stoll(field);
        if (i == 15)
            stime = std::stoll(field);
    }
    return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

void BM_TickFanout(benchmark::State& state)
{
    const int clients = static_cast<int>(state.range(0));
    for (auto _ : state) {
        TPracticeServer server;
        if (!server.Start({"--tick-ms", std::to_string(kStepMs)})) {
            state.SkipWithError("orvo-server did not start");
            return;
        }
        TTickLoadClient load(clients, server.TickPort(), kStepMs);
        if (!load.Connect()) {
            state.SkipWithError("tick clients did not connect");
            return;
        }
        QElapsedTimer t;
        // The one-second settle runs before the processor-time snapshot and the timer start, so
        // connection setup stays outside the measured window.
        load.Settle(1000);
        const double cpu0 = CpuSeconds(server.Pid());
        t.start();
        load.Run(kRunMs);
        const double elapsed = t.elapsed() / 1000.0;
        // Share of one core over the run window: 0.5 s of server processor time over 5 s is 10%.
        const double cpuShare = (CpuSeconds(server.Pid()) - cpu0) / elapsed * 100;
        state.SetIterationTime(elapsed);
        state.counters["server_cpu_percent"] = cpuShare;
        state.counters["worst_lag_ms"] = load.WorstLagMs();
        state.counters["messages"] = static_cast<double>(load.Messages());
        state.counters["ticks_per_s"] = static_cast<double>(load.Ticks()) / elapsed;
        // The 1-client run, registered first, stores the baseline, and the 200-client run divides
        // by it.
        if (clients == 1) {
            g_fanoutCpu1 = cpuShare;
            g_fanoutLag1 = load.WorstLagMs();
        } else if (g_fanoutCpu1 > 0) {
            state.counters["cpu_vs_1_client"] = cpuShare / g_fanoutCpu1;
            // A zero baseline lag gives a lag ratio of 0 instead of a division by zero.
            state.counters["lag_vs_1_client"] = g_fanoutLag1 > 0 ? load.WorstLagMs() / g_fanoutLag1 : 0;
        }
        server.Stop();
    }
}
BENCHMARK(BM_TickFanout)->Arg(1)->Arg(200)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// Connects over loopback and logs in the demo account with the password digest. Returns true only
// if the call completes and the reply code is LoginOk.
bool LoginDemo(TWireClient& client, int port)
{
    if (!client.Connect("127.0.0.1", port))
        return false;
    TCustomerItem login;
    login.CustId = DemoContent::kPracticeLogin;
    login.password = PasswordDigest(DemoContent::kDemoPassword);
    TWireClient::TMessage m;
    return client.Call(TradeCode::LoginCustomer, TWireClient::Encode(login), m) && m.Code == TradeCode::LoginOk;
}

void BM_TradingRoundTrips(benchmark::State& state)
{
    // Argument 0 sends speed probes and 1 sends orders. The probe run is registered first, so its
    // rate is the baseline.
    const bool orders = state.range(0) == 1;
    constexpr int kCount = 1000;
    for (auto _ : state) {
        TPracticeServer server;
        TWireClient client;
        if (!server.Start() || !LoginDemo(client, server.TradePort())) {
            state.SkipWithError("orvo-server did not start");
            return;
        }
        QElapsedTimer t;
        t.start();
        int done = 0;
        std::string openId;
        for (int i = 0; i < kCount; ++i) {
            TWireClient::TMessage m;
            if (!orders) {
                // A probe carries 1,024 zero bytes and counts only when the reply comes back with
                // the SpeedTest code.
                done += client.Call(TradeCode::SpeedTest, std::string(1024, '\0'), m) && m.Code == TradeCode::SpeedTest;
                continue;
            }
            // Every other order closes the position the one before opened, so the margin lasts.
            TCustBillItem bill;
            bill.CustId = DemoContent::kPracticeLogin;
            bill.Symbol = "EURUSD";
            bill.itype = 1;
            bill.Qty = 1;
            // Even i opens a market order (MO). Odd i closes (CT) the bill whose id the previous
            // open returned, carried over in openId.
            bill.stype = i % 2 ? "CT" : "MO";
            bill.RefBillId = openId;
            const int16_t cmd = i % 2 ? TradeCode::CloseBill : TradeCode::SubmitOrder;
            const int16_t done1 = i % 2 ? TradeCode::CloseDone : TradeCode::OrderDone;
            // The first failed call or unexpected reply code stops the loop. done then stays below
            // kCount, and the run is marked with an error after its counters are set.
            if (!client.Call(cmd, TWireClient::Encode(bill), m) || m.Code != done1)
                break;
            TOrderResult r;
            r.Decode(reinterpret_cast<const unsigned char*>(m.Payload.data()), m.Payload.size());
            if (i % 2 == 0)
                openId = std::string(r.BillIdView());
            ++done;
        }
        const double elapsed = t.elapsed() / 1000.0;
        state.SetIterationTime(elapsed);
        const double rate = done / elapsed;
        state.counters["completed"] = done;
        state.counters[orders ? "orders_per_s" : "probes_per_s"] = rate;
        if (!orders)
            g_probesPerSecond = rate;
        else if (g_probesPerSecond > 0)
            state.counters["orders_vs_probes"] = rate / g_probesPerSecond;
        if (done != kCount)
            state.SkipWithError("not every request was answered");
        server.Stop();
    }
}
BENCHMARK(BM_TradingRoundTrips)->Arg(0)->Arg(1)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    // Unrecognized command-line arguments end the program with status 1 before any benchmark
    // starts.
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
