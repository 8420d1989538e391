#pragma once

#include <string>

#include <QDialog>
#include <QPrinter>
#include <QTimer>

#include "report/PreparedReport.h"

class QLabel;
class QPlainTextEdit;
class QPrintPreviewWidget;
class TReportData;
class TSYSResources;

// The developer's view of a report: the template text beside a live preview of
// it over the registered tables; "保存" writes the template file beside the program.
class TfrmReportDesigner : public QDialog
{
    Q_OBJECT

public:
    static constexpr int kPreviewDelay = 300;

    // Texts come from res (Simplified without a table).
    TfrmReportDesigner(const std::string& reportName, const std::string& text, const TReportData& data,
                       QWidget* parent = nullptr, TSYSResources* res = nullptr);

    QPlainTextEdit* Editor() const { return m_editor; }
    QPrintPreviewWidget* PreviewWidget() const { return m_preview; }
    const TPreparedReport& Prepared() const { return m_prepared; }
    QString StatusText() const;
    // Lays the current text out now and refreshes the preview; false when it does not parse.
    bool Rebuild();
    bool Save(QString& error);

private:
    std::string m_reportName;
    const TReportData& m_data;
    TSYSResources* m_res;
    QPrinter m_printer{QPrinter::HighResolution};
    TPreparedReport m_prepared;
    QPlainTextEdit* m_editor = nullptr;
    QPrintPreviewWidget* m_preview = nullptr;
    QLabel* m_status = nullptr;
    QTimer m_delay;
};
