/*
 * Creates the single widget application the tests share. It defaults to the offscreen platform and
 * can point ORVO_HOME at a temporary folder held in a function-static until the program exits.
 */
#include "WidgetTestSupport.h"

#include <cstdlib>
#include <memory>

#include <QTemporaryDir>

namespace {

std::unique_ptr<QTemporaryDir>& Home()
{
    static std::unique_ptr<QTemporaryDir> home;
    return home;
}

} // namespace

QApplication& WidgetTestApp(const char* programName, bool privateHome, TTestAppFactory make)
{
    static int argc = 1;
    static std::string name = programName;
    static char* argv[] = {name.data(), nullptr};
    // The lambda runs once, so later calls return the same application and their arguments,
    // including a different factory, have no effect. argc and argv are static because the
    // application keeps references to them.
    static QApplication* app = [&] {
        if (!std::getenv("QT_QPA_PLATFORM"))
            setenv("QT_QPA_PLATFORM", "offscreen", 1);
        if (privateHome) {
            Home() = std::make_unique<QTemporaryDir>();
            setenv("ORVO_HOME", Home()->path().toLocal8Bit().constData(), 1);
        }
        return make ? make(argc, argv) : new QApplication(argc, argv);
    }();
    return *app;
}

std::string WidgetTestHome()
{
    return Home() ? Home()->path().toStdString() : std::string();
}
