/*
 * Edits a report template beside a live preview. Each edit restarts a single-shot timer; when it
 * fires, Rebuild parses the text, prepares it over the data, keeps the result in m_prepared, sets
 * the printer's paper and asks the preview to repaint, which paints m_prepared through
 * PrintReport. The status label shows a parse or prepare error in red, or the page count with any
 * warnings in amber. Save writes the editor text to the template file named for the report.
 */
#include "terminal/frmReportDesigner.h"

#include <fstream>

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPrintPreviewWidget>
#include <QPushButton>
#include <QSplitter>
#include <QVBoxLayout>

#include "report/ReportData.h"
#include "report/ReportEngine.h"
#include "report/ReportTemplate.h"
#include "report/StatementTemplates.h"
#include "terminal/TextBridge.h"
#include "terminal/frmReportPreview.h"

TfrmReportDesigner::TfrmReportDesigner(const std::string& reportName, const std::string& text, const TReportData& data,
                                       QWidget* parent, TSYSResources* res)
    : QDialog(parent),
      m_reportName(reportName),
      m_data(data),
      m_res(res)
{
    setObjectName(QStringLiteral("frmReportDesigner"));
    setWindowTitle(
        ResText(res, "TfrmReportDesigner", "Caption", "%1 - 报表设计").arg(QString::fromStdString(reportName)));
    resize(1400, 900);
    auto* splitter = new QSplitter(Qt::Horizontal, this);
    m_editor = new QPlainTextEdit(splitter);
    m_editor->setObjectName(QStringLiteral("memTemplate"));
    m_editor->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    m_editor->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_editor->setPlainText(QString::fromStdString(text));
    // The preview paints on the member printer, whose page Rebuild sets from each new layout.
    m_preview = new QPrintPreviewWidget(&m_printer, splitter);
    m_preview->setObjectName(QStringLiteral("pvReport"));
    splitter->setStretchFactor(0, 1);
    splitter->setStretchFactor(1, 1);
    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("lblStatus"));
    m_status->setWordWrap(true);
    auto* save = new QPushButton(ResText(res, "TfrmReportDesigner", "Save", "保存"), this);
    save->setObjectName(QStringLiteral("btnSave"));
    auto* close = new QPushButton(ResText(res, "TfrmReportDesigner", "Close", "关闭"), this);
    close->setObjectName(QStringLiteral("btnClose"));
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_status, 1);
    buttons->addWidget(save);
    buttons->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(splitter, 1);
    layout->addLayout(buttons);

    // Painting uses the stored layout, so after a failed rebuild the preview keeps the last good
    // one.
    connect(m_preview, &QPrintPreviewWidget::paintRequested, this,
            [this](QPrinter* printer) { PrintReport(*printer, m_prepared); });
    m_delay.setSingleShot(true);
    m_delay.setInterval(kPreviewDelay);
    connect(&m_delay, &QTimer::timeout, this, &TfrmReportDesigner::Rebuild);
    // Each keystroke restarts the timer, so a rebuild runs only after kPreviewDelay (300 ms)
    // without typing; qOverload picks the start() that takes no interval.
    connect(m_editor, &QPlainTextEdit::textChanged, &m_delay, qOverload<>(&QTimer::start));
    connect(save, &QPushButton::clicked, this, [this] {
        QString error;
        if (!Save(error))
            QMessageBox::warning(this, windowTitle(), error);
    });
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    // The first layout is built at once, so the preview is filled and errors in the loaded text
    // show at opening.
    Rebuild();
}

QString TfrmReportDesigner::StatusText() const
{
    return m_status->text();
}

bool TfrmReportDesigner::Rebuild()
{
    // Stopping the timer keeps a direct call from being followed by a second rebuild when a
    // pending timeout fires.
    m_delay.stop();
    TReportTemplate report;
    std::string error;
    // On a failure here or in Prepare, only the status changes; the stored layout, printer and
    // preview stay as they were.
    if (!report.Parse(m_editor->toPlainText().toStdString(), error)) {
        m_status->setStyleSheet(QStringLiteral("color: red"));
        m_status->setText(QString::fromStdString(error));
        return false;
    }
    TReportEngine engine;
    TPreparedReport prepared;
    if (!engine.Prepare(report, m_data, prepared, error)) {
        m_status->setStyleSheet(QStringLiteral("color: red"));
        m_status->setText(QString::fromStdString(error));
        return false;
    }
    m_prepared = std::move(prepared);
    QString status = ResText(m_res, "TfrmReportDesigner", "Pages", "%1 页").arg(m_prepared.PageCount());
    for (const std::string& w : engine.Warnings())
        status += QStringLiteral("; ") + QString::fromStdString(w);
    // An empty style sheet also clears the red left by an earlier failure.
    m_status->setStyleSheet(engine.Warnings().empty() ? QString() : QStringLiteral("color: #a06000"));
    m_status->setText(status);
    // The paper is set before the preview is refreshed, since the preview lays its pages out on
    // the printer's page.
    SetupReportPrinter(m_printer, m_prepared);
    m_preview->updatePreview();
    return true;
}

bool TfrmReportDesigner::Save(QString& error)
{
    const std::string file = StatementTemplates::FileName(m_reportName);
    // Truncation replaces the whole file; binary mode writes the text with no line-end
    // translation.
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << m_editor->toPlainText().toStdString();
    out.close();
    // Checked after close, so a failure to open the file or to flush at close both report an
    // error.
    if (!out) {
        error = ResText(m_res, "TfrmReportDesigner", "SaveFailed", "无法保存 %1").arg(QString::fromStdString(file));
        return false;
    }
    return true;
}
