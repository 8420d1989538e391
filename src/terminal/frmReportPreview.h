#pragma once

#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QString>

#include "report/PreparedReport.h"

class QPrintPreviewWidget;
class TSYSResources;

// Fixes a printer's page to a report's paper, with the report painting the margins.
void SetupReportPrinter(QPrinter& printer, const TPreparedReport& report);
// Paints every page of a report on a printer.
void PrintReport(QPrinter& printer, const TPreparedReport& report);

// The preview of a prepared report: pages, zoom (100 % at first), printing and
// an export menu (PDF, HTML, CSV, Excel, text, JPEG and PNG pictures).
class TfrmReportPreview : public QPrintPreviewDialog
{
    Q_OBJECT

public:
    // Our own texts come from res (Simplified without a table); Qt's tool bar translates itself.
    TfrmReportPreview(const TPreparedReport& report, const QString& title, QWidget* parent = nullptr,
                      TSYSResources* res = nullptr);

    QPrintPreviewWidget* PreviewWidget() const { return m_preview; }
    // Writes the report to a file of the kind its extension names, with a progress display.
    bool ExportTo(const QString& fileName, QString& error);

private:
    void ExportAs(const QString& filter, const QString& extension);

    const TPreparedReport& m_report;
    TSYSResources* m_res;
    QPrintPreviewWidget* m_preview = nullptr;
};
