/*
 * Shared helpers for the report tests: the offscreen application with its private folder, a
 * created folder for exported statements, and a flattening of prepared pages into plain text.
 */
#include "ReportTestSupport.h"

#include <cstdlib>
#include <filesystem>

#include <QApplication>
#include <QTemporaryDir>

#include "WidgetTestSupport.h"
#include "report/PreparedReport.h"

QApplication& TestApp()
{
    return WidgetTestApp("test_report", true);
}

std::string ProgramFolder()
{
    TestApp();
    return WidgetTestHome();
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
