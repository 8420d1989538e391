#include "ReportTestSupport.h"

#include <cstdlib>
#include <filesystem>

#include <QApplication>
#include <QTemporaryDir>

#include "report/PreparedReport.h"

namespace {

QTemporaryDir& Home()
{
    static QTemporaryDir dir;
    return dir;
}

} // namespace

QApplication& TestApp()
{
    static int argc = 1;
    static char name[] = "test_report";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        if (!std::getenv("QT_QPA_PLATFORM"))
            setenv("QT_QPA_PLATFORM", "offscreen", 1);
        setenv("ORVO_HOME", Home().path().toLocal8Bit().constData(), 1);
        return new QApplication(argc, argv);
    }();
    return *app;
}

std::string ProgramFolder()
{
    TestApp();
    return Home().path().toStdString();
}

std::string StatementDir()
{
    const std::string dir = ORVO_STATEMENT_DIR;
    std::filesystem::create_directories(dir);
    return dir;
}

std::string ReportText(const TPreparedReport& report)
{
    std::string text;
    for (const TReportLine& line : report.Lines) {
        for (std::size_t i = 0; i < line.Cells.size(); ++i)
            text += (i ? "|" : "") + line.Cells[i].Text;
        text += "\n";
    }
    return text;
}
