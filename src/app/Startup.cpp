#include "Startup.h"

#include <QApplication>
#include <QFile>
#include <QIcon>

#include "app/ApplicationEx.h"
#include "core/DebugMode.h"
#include "core/TextUtils.h"
#include "core/ToolsUtils.h"

const char* const kProductTitle = "Orvo";

bool FindCmdLineSwitch(int argc, char** argv, const char* name)
{
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        if (arg && (arg[0] == '-' || arg[0] == '/' || arg[0] == '\\') && SameText(arg + 1, name))
            return true;
    }
    return false;
}

int RunProgram(int argc, char** argv, const TStartupSteps& steps)
{
    // The gate comes before the application object: a start without a switch must
    // end silently, also where no display is available to create one.
    const bool debug = FindCmdLineSwitch(argc, argv, "DEBUG");
    if (!debug && !FindCmdLineSwitch(argc, argv, "RUZEVO"))
        return 0;

    TApplicationEx app(argc, argv);
    const QString icon = QString::fromStdString(CombinePath({GetAppPath(), "orvo.ico"}));
    if (QFile::exists(icon))
        QApplication::setWindowIcon(QIcon(icon));
    else if (const QIcon installed = QIcon::fromTheme(QStringLiteral("orvo")); !installed.isNull())
        QApplication::setWindowIcon(installed); // the package's icon in the desktop's theme
    // Lets the desktop match the windows with the installed orvo.desktop.
    QGuiApplication::setDesktopFileName(QStringLiteral("orvo"));
    QApplication::setApplicationDisplayName(QString::fromUtf8(kProductTitle));
    DebugMode = debug;

    if (steps.CreateDataModule)
        steps.CreateDataModule();
    bool hasMainWindow = false;
    try {
        const bool loggedIn = steps.RunLogin && steps.RunLogin();
        if (loggedIn && steps.CreateMainWindow)
            hasMainWindow = steps.CreateMainWindow();
    } catch (...) {
        if (steps.FreeLogin)
            steps.FreeLogin();
        throw;
    }
    if (steps.FreeLogin)
        steps.FreeLogin();
    return hasMainWindow ? QApplication::exec() : 0;
}
