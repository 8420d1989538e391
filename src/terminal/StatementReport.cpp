/*
 * Builds a statement or activity report. The tables are filled from the data module under a wait
 * cursor, the template named by the tables is loaded, and the report data is filled. The prepared
 * pages are then shown in a modal preview. With ClientDebug the designer opens instead, and no
 * preparation happens. The two public entry points differ only in the table kind and the title.
 */
#include "terminal/StatementReport.h"

#include <string>

#include <QApplication>
#include <QMessageBox>

#include "report/ReportData.h"
#include "report/ReportEngine.h"
#include "report/ReportTemplate.h"
#include "report/StatementTemplates.h"
#include "session/AppDM.h"
#include "session/StatementTables.h"
#include "terminal/TextBridge.h"
#include "terminal/frmReportDesigner.h"
#include "terminal/frmReportPreview.h"

namespace {

void ShowReport(TAppDM& dm, QWidget* parent, TStatementTables::TKind kind, TDateTime start, TDateTime end,
                const QString& title)
{
    TStatementTables tables;
    // The wait cursor covers only the table build. Template loading and preparation run with the
    // normal cursor.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    tables.Build(dm, kind, start, end);
    QApplication::restoreOverrideCursor();
    TReportTemplate report;
    std::string text, note;
    StatementTemplates::Load(tables.ReportName(), report, text, note, &dm.Resources());
    TReportData data;
    // The period given to the data comes from the built tables rather than from the arguments.
    StatementTemplates::FillData(data, tables.DataSets(), tables.Start(), tables.End());
    if (ClientDebug) {
        TfrmReportDesigner designer(tables.ReportName(), text, data, parent, &dm.Resources());
        designer.exec();
        return;
    }
    TReportEngine engine;
    TPreparedReport pages;
    std::string error;
    // A failed preparation shows the engine's error under the report's title, and no preview
    // opens.
    if (!engine.Prepare(report, data, pages, error)) {
        QMessageBox::warning(parent, title, QString::fromStdString(error));
        return;
    }
    TfrmReportPreview preview(pages, title, parent, &dm.Resources());
    preview.resize(1000, 800);
    preview.exec();
}

} // namespace

void ShowStatementReport(TAppDM& dm, QWidget* parent, TDateTime start, TDateTime end)
{
    ShowReport(dm, parent, TStatementTables::TKind::Statement, start, end,
               ResText(&dm.Resources(), "TStatementReport", "StatementTitle", "客户报表"));
}

void ShowActivityReport(TAppDM& dm, QWidget* parent, TDateTime start, TDateTime end)
{
    ShowReport(dm, parent, TStatementTables::TKind::Activity, start, end,
               ResText(&dm.Resources(), "TStatementReport", "ActivityTitle", "活动报表"));
}
