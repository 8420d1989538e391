#include <cstdio>
#include <string>
#include <vector>

#include <QCoreApplication>

#include "core/ToolsUtils.h"
#include "tools/cli/CliArgs.h"
#include "tools/cli/CliClient.h"

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    std::vector<std::string> args(argv + 1, argv + argc);
    TCliArgs parsed;
    std::string error;
    if (!parsed.Parse(args, error)) {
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
