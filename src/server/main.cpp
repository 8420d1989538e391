/*
 * Parses the command line, then either prints usage or the version and exits, or starts a
 * TOrvoServer and runs the Qt event loop until SIGINT or SIGTERM. A signal reaches the loop
 * through a self-pipe: the handler writes one byte, a notifier on the read end quits the loop, and
 * the server is then stopped. The exit code is 2 for bad arguments, 1 for a pipe or start failure,
 * and otherwise the loop's result.
 */
#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include <unistd.h>

#include <QCoreApplication>
#include <QSocketNotifier>

#include "core/ToolsUtils.h"
#include "server/OrvoServer.h"
#include "server/ServerOptions.h"

namespace {

int g_signalPipe[2] = {-1, -1};

// Only write, which POSIX allows inside a signal handler, is called; its result is ignored.
void OnSignal(int)
{
    const char ch = 1;
    [[maybe_unused]] const ssize_t n = write(g_signalPipe[1], &ch, 1);
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    std::vector<std::string> args(argv + 1, argv + argc);
    TServerOptions options;
    std::string error;
    bool help = false;
    if (!options.Parse(args, error, help)) {
        std::fprintf(stderr, "orvo-server: %s\n%s", error.c_str(), TServerOptions::Usage().c_str());
        return 2;
    }
    if (help) {
        std::fputs(TServerOptions::Usage().c_str(), stdout);
        return 0;
    }
    if (options.Version) {
        std::printf("orvo-server %s\n", ReleaseVersion().c_str());
        return 0;
    }

    // SIGINT and SIGTERM end the event loop through a pipe, so that the
    // server stops from the loop and keeps its state.
    if (pipe(g_signalPipe) != 0)
        return 1;
    QSocketNotifier notifier(g_signalPipe[0], QSocketNotifier::Read);
    QObject::connect(&notifier, &QSocketNotifier::activated, &app, [] {
        char ch;
        [[maybe_unused]] const ssize_t n = read(g_signalPipe[0], &ch, 1);
        QCoreApplication::quit();
    });
    struct sigaction sa = {};
    sa.sa_handler = OnSignal;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    // A write to a closed peer then returns an error instead of ending the process.
    std::signal(SIGPIPE, SIG_IGN);

    TOrvoServer server(options);
    if (!server.Start(error)) {
        std::fprintf(stderr, "orvo-server: %s\n", error.c_str());
        return 1;
    }
    std::printf("listening trade=%d tick=%d news=%d\n", server.TradePort(), server.TickPort(), server.NewsPort());
    std::fflush(stdout);
    const int rc = QCoreApplication::exec();
    server.Stop();
    return rc;
}
