// Time from a click on the buy price of the order dialog to its OK page, against
// the practice server on loopback, next to `orvo-cli buy` of the same order in
// the same run. The dialog reuses a logged-in session; the command-line client
// connects and logs in for every order, which is what a script pays.
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include <QApplication>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>

#include "PracticeServer.h"
#include "net/ClientTrading.h"
#include "records/CustBills.h"
#include "records/Customers.h"
#include "records/Products.h"
#include "records/SoftDistribution.h"
#include "session/AppDM.h"
#include "terminal/OrderPricePanel.h"
#include "terminal/frmOrderNewDlgEx.h"

namespace {

struct TBenchSession
{
    QTemporaryDir Home;
    std::unique_ptr<QApplication> App;
    TPracticeServer Server;
    std::unique_ptr<TAppDM> DM;
    bool Ready = false;
    double CliSeconds = 0;
};

bool Spin(const std::function<bool()>& cond, int ms)
{
    QElapsedTimer t;
    t.start();
    while (!cond()) {
        if (t.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
    return true;
}

TBenchSession& Session()
{
    static TBenchSession* s = [] {
        auto* b = new TBenchSession;
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        setenv("ORVO_HOME", b->Home.path().toLocal8Bit().constData(), 1);
        static int argc = 1;
        static char name[] = "bench_dialogs";
        static char* argv[] = {name, nullptr};
        b->App = std::make_unique<QApplication>(argc, argv);
        if (!b->Server.Start({"--tick-ms", "100"}))
            return b;
        b->DM = std::make_unique<TAppDM>();
        TSoftDistribution& d = b->DM->Distribution();
        d.TradeHost = d.TradeHostB = "127.0.0.1";
        d.TradePort = b->Server.TradePort();
        d.TickPort = b->Server.TickPort();
        std::string error;
        int serverIndex = 0;
        int line = 0;
        b->Ready = b->DM->Login("demo01", "123456", error, serverIndex, line, 0) && b->DM->LoadSession(error);
        if (b->Ready) {
            b->DM->WatchTicks();
            b->DM->SetTickFeed(true);
        }
        return b;
    }();
    return *s;
}

// Keeps the practice account's margin free between iterations.
void CloseAllWhenFull(TBenchSession& s)
{
    if (s.DM->OpenBills().Count() < 20)
        return;
    s.DM->Trading().CloseAll(s.DM->Customer().CustId);
    Spin([&] { return s.DM->OpenBills().Count() == 0; }, 10000);
}

void ClickPanel(QWidget* w)
{
    const QPointF pos = w->rect().center();
    QMouseEvent press(QEvent::MouseButtonPress, pos, w->mapToGlobal(pos), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(w, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, pos, w->mapToGlobal(pos), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(w, &release);
}

void BM_CliBuy(benchmark::State& state)
{
    TBenchSession& s = Session();
    if (!s.Ready) {
        state.SkipWithError("practice server or login failed");
        return;
    }
    // The live practice account: a second login of the dialog's account would make
    // the server end the dialog's session, and every dialog buy after it would fail.
    const QStringList account{"--host",       "127.0.0.1",
                              "--trade-port", QString::number(s.Server.TradePort()),
                              "--tick-port",  QString::number(s.Server.TickPort()),
                              "--live",       "--user",
                              "live01",       "--password",
                              "123456"};
    const auto run = [&](const QStringList& command, double& seconds) {
        QProcess cli;
        QElapsedTimer t;
        t.start();
        cli.start(QStringLiteral(ORVO_CLI_EXE), account + command);
        const bool ok = cli.waitForFinished(30000) && cli.exitStatus() == QProcess::NormalExit && cli.exitCode() == 0;
        seconds = t.nsecsElapsed() / 1e9;
        return ok;
    };
    double total = 0;
    int held = 0;
    for (auto _ : state) {
        double seconds = 0;
        // Its deposit holds a few lots: they are closed between buys, outside the timing.
        if (held == 5 && run({"close-all"}, seconds))
            held = 0;
        if (!run({"buy", "EURUSD", "1"}, seconds)) {
            state.SkipWithError("orvo-cli buy failed");
            return;
        }
        ++held;
        state.SetIterationTime(seconds);
        total += seconds;
    }
    s.CliSeconds = total / static_cast<double>(state.iterations());
}
BENCHMARK(BM_CliBuy)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);

void BM_DialogBuy(benchmark::State& state)
{
    TBenchSession& s = Session();
    if (!s.Ready) {
        state.SkipWithError("practice server or login failed");
        return;
    }
    double total = 0;
    for (auto _ : state) {
        CloseAllWhenFull(s);
        TfrmOrderNewDlgEx dlg(*s.DM);
        dlg.SetProduct("EURUSD");
        dlg.ShowPage(TfrmOrderNewDlgEx::pgMarket);
        dlg.show();
        QElapsedTimer t;
        t.start();
        ClickPanel(dlg.m_buyPanel);
        const bool ok = Spin([&] { return dlg.Page() == TfrmOrderNewDlgEx::pgOK; }, 10000);
        const double seconds = t.nsecsElapsed() / 1e9;
        if (!ok) {
            state.SkipWithError("no OK page");
            return;
        }
        state.SetIterationTime(seconds);
        total += seconds;
        dlg.accept();
    }
    const double mean = total / static_cast<double>(state.iterations());
    if (s.CliSeconds > 0)
        state.counters["cli_over_dialog"] = s.CliSeconds / mean;
}
BENCHMARK(BM_DialogBuy)->UseManualTime()->Iterations(40)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The practice server is a child process: it must not outlive the run.
    TBenchSession& s = Session();
    s.DM.reset();
    s.Server.Stop();
    return 0;
}
