#include "app/Startup.h"

#include <csignal>
#include <memory>

#include <unistd.h>

#include <QApplication>
#include <QDialog>
#include <QSocketNotifier>

#include "app/frmExplorer.h"
#include "session/AppDM.h"
#include "terminal/frmLoginX.h"

namespace {

int g_signalPipe[2] = {-1, -1};

void OnTerminate(int)
{
    const char ch = 1;
    [[maybe_unused]] const ssize_t n = write(g_signalPipe[1], &ch, 1);
}

// SIGTERM and SIGINT end the program as a logout does: the login window is
// cancelled, the main window closes without its question, the loop ends with 0.
void EndOnSignals(const std::function<void()>& end)
{
    if (pipe(g_signalPipe) != 0)
        return;
    auto* notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, qApp);
    QObject::connect(notifier, &QSocketNotifier::activated, qApp, [end] {
        char ch;
        [[maybe_unused]] const ssize_t n = read(g_signalPipe[0], &ch, 1);
        end();
    });
    struct sigaction sa = {};
    sa.sa_handler = OnTerminate;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
}

} // namespace

int main(int argc, char** argv)
{
    std::unique_ptr<TAppDM> dm;
    std::unique_ptr<TfrmLoginX> login;
    std::unique_ptr<TfrmExplorer> explorer;
    TStartupSteps steps;
    steps.CreateDataModule = [&] {
        EndOnSignals([&] {
            if (login)
                login->reject();
            if (explorer)
                explorer->EndWithoutQuestion();
            QCoreApplication::exit(0);
        });
        dm = std::make_unique<TAppDM>();
    };
    steps.RunLogin = [&] {
        login = std::make_unique<TfrmLoginX>(*dm);
        return login->ShowLogin();
    };
    steps.CreateMainWindow = [&] {
        explorer = std::make_unique<TfrmExplorer>(*dm);
        // Windows and sockets go while the application object still exists; the
        // data module is destroyed last.
        QObject::connect(qApp, &QCoreApplication::aboutToQuit, [&] {
            explorer.reset();
            dm.reset();
        });
        explorer->ShowWithWorkspace();
        return true;
    };
    steps.FreeLogin = [&] {
        login.reset();
        if (!explorer)
            dm.reset();
    };
    return RunProgram(argc, argv, steps);
}
