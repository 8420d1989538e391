/*
 * Entry point of orvo-cli. It parses the arguments, creates the Qt application object the command
 * needs, and handles parse errors, --help and --version; otherwise it runs TCliClient and returns
 * its exit code.
 */
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <QCoreApplication>
#include <QGuiApplication>

#include "core/ToolsUtils.h"
#include "tools/cli/CliArgs.h"
#include "tools/cli/CliClient.h"

int main(int argc, char* argv[])
{
    std::vector<std::string> args(argv + 1, argv + argc);
    TCliArgs parsed;
    std::string error;
    const bool parsedOk = parsed.Parse(args, error);
    // Statements are painted (fonts, PDF, pictures): that needs the GUI library, not a screen.
    std::unique_ptr<QCoreApplication> app;
    // Parsing comes first because the command decides which application class is built.
    // QT_QPA_PLATFORM is set to offscreen only when the environment does not already set it.
    if (parsedOk && parsed.Command == "statement") {
        if (std::getenv("QT_QPA_PLATFORM") == nullptr)
            setenv("QT_QPA_PLATFORM", "offscreen", 1);
        app = std::make_unique<QGuiApplication>(argc, argv);
    } else {
        app = std::make_unique<QCoreApplication>(argc, argv);
    }
    // A parse failure exits 2, with the usage text on stderr.
    if (!parsedOk) {
        std::fputs(("orvo-cli: " + error + "\n" + TCliArgs::Usage()).c_str(), stderr);
        return TCliClient::kExitUsage;
    }
    if (parsed.Help) {
        std::fputs(TCliArgs::Usage().c_str(), stdout);
        return 0;
    }
    if (parsed.Version) {
        std::printf("orvo-cli %s\n", ReleaseVersion().c_str());
        return 0;
    }
    TCliClient client(parsed);
    return client.Run();
}
