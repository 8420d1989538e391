/*
 * Shows a prepared report in Qt's print preview dialog and exports it. SetupReportPrinter gives a
 * printer the report's paper in millimetres with no margins, and PrintReport paints each page at
 * the printer's resolution; the designer uses both as well. The constructor hooks paintRequested
 * to PrintReport, then adjusts Qt's own preview widget and tool bar, found with findChild: zoom
 * starts at 100 %, the checked fit action is unchecked, and an export button is added whose menu
 * entries each call ExportAs with their filter and extension. ExportAs asks for a file name and
 * ExportTo writes it through ReportExport with a progress dialog.
 */
#include "terminal/frmReportPreview.h"

#include <QAction>
#include <QActionGroup>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>
#include <QMessageBox>
#include <QPageSize>
#include <QPainter>
#include <QPrintPreviewWidget>
#include <QProgressDialog>
#include <QToolBar>
#include <QToolButton>

#include "report/ReportExport.h"
#include "terminal/TextBridge.h"

void SetupReportPrinter(QPrinter& printer, const TPreparedReport& report)
{
    printer.setPageSize(QPageSize(QSizeF(report.PageWidth, report.PageHeight), QPageSize::Millimeter));
    // Orientation follows the sizes: 297 by 210 mm is landscape, while 210 by 297 or a square page
    // is portrait.
    printer.setPageOrientation(report.PageWidth > report.PageHeight ? QPageLayout::Landscape : QPageLayout::Portrait);
    // With a full page and zero margins, painting starts at the paper's edge and the report draws
    // its own margins.
    printer.setFullPage(true);
    printer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
}

void PrintReport(QPrinter& printer, const TPreparedReport& report)
{
    QPainter painter;
    // When the painter cannot start on the printer, nothing is printed and no error is raised.
    if (!painter.begin(&printer))
        return;
    // The report is laid out in millimetres; at 1200 dpi this gives about 47.24 pixels per
    // millimetre.
    const double pxPerMm = printer.resolution() / 25.4;
    for (int page = 0; page < report.PageCount(); ++page) {
        // A new page is begun only between pages, so no blank page follows the last; a report with
        // no pages paints nothing.
        if (page > 0)
            printer.newPage();
        report.PaintPage(painter, page, pxPerMm);
    }
}

TfrmReportPreview::TfrmReportPreview(const TPreparedReport& report, const QString& title, QWidget* parent,
                                     TSYSResources* res)
    : QPrintPreviewDialog(parent),
      m_report(report),
      m_res(res)
{
    setObjectName(QStringLiteral("frmReportPreview"));
    setWindowTitle(title);
    SetupReportPrinter(*printer(), report);
    connect(this, &QPrintPreviewDialog::paintRequested, this,
            [this](QPrinter* printer) { PrintReport(*printer, m_report); });
    // When no preview widget is found, the zoom keeps Qt's default.
    m_preview = findChild<QPrintPreviewWidget*>();
    if (m_preview != nullptr) {
        m_preview->setZoomMode(QPrintPreviewWidget::CustomZoom);
        m_preview->setZoomFactor(1.0);
    }
    // The dialog starts fitting the page; its fit buttons must not say so at 100 %.
    for (QActionGroup* group : findChildren<QActionGroup*>()) {
        const QAction* checked = group->checkedAction();
        if (checked == nullptr || !checked->text().contains(QStringLiteral("Fit"), Qt::CaseInsensitive))
            continue;
        group->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
        group->checkedAction()->setChecked(false);
    }
    // Without a tool bar no export menu is added; ExportTo can still be called directly.
    if (QToolBar* bar = findChild<QToolBar*>()) {
        auto* menu = new QMenu(this);
        menu->setObjectName(QStringLiteral("mnuExport"));
        const struct
        {
            QString Caption;
            const char* Filter;
            const char* Extension;
        } kinds[] = {
            {ResText(res, "TfrmReportPreview", "ExportPdf", "PDF 文件"), "PDF (*.pdf)", "pdf"},
            {ResText(res, "TfrmReportPreview", "ExportHtml", "HTML 网页"), "HTML (*.html)", "html"},
            {ResText(res, "TfrmReportPreview", "ExportCsv", "CSV 表格 (;)"), "CSV (*.csv)", "csv"},
            {ResText(res, "TfrmReportPreview", "ExportXlsx", "Excel 工作簿"), "Excel (*.xlsx)", "xlsx"},
            {ResText(res, "TfrmReportPreview", "ExportText", "文本文件"), "Text (*.txt)", "txt"},
            {ResText(res, "TfrmReportPreview", "ExportJpeg", "JPEG 图片"), "JPEG (*.jpg)", "jpg"},
            {ResText(res, "TfrmReportPreview", "ExportPng", "PNG 图片"), "PNG (*.png)", "png"},
        };
        for (const auto& k : kinds) {
            QAction* a = menu->addAction(k.Caption);
            a->setObjectName(QStringLiteral("actExport_") + QString::fromLatin1(k.Extension));
            const QString filter = QString::fromLatin1(k.Filter);
            const QString extension = QString::fromLatin1(k.Extension);
            // Filter and extension are captured by value, so each action keeps its own.
            connect(a, &QAction::triggered, this, [this, filter, extension] { ExportAs(filter, extension); });
        }
        bar->addSeparator();
        auto* button = new QToolButton(bar);
        button->setObjectName(QStringLiteral("btnExport"));
        button->setText(ResText(res, "TfrmReportPreview", "Export", "导出"));
        button->setToolButtonStyle(Qt::ToolButtonTextOnly);
        button->setPopupMode(QToolButton::InstantPopup);
        button->setMenu(menu);
        bar->addWidget(button);
    }
}

void TfrmReportPreview::ExportAs(const QString& filter, const QString& extension)
{
    // The suggested name is the window title plus the extension, and the file dialog is told not
    // to ask before overwriting.
    QString name = QFileDialog::getSaveFileName(this, ResText(m_res, "TfrmReportPreview", "Export", "导出"),
                                                windowTitle() + "." + extension, filter, nullptr,
                                                QFileDialog::DontConfirmOverwrite);
    if (name.isEmpty())
        return;
    // The extension is added only when none was typed; a name with another suffix keeps it, and
    // that suffix chooses the export kind.
    if (QFileInfo(name).suffix().isEmpty())
        name += "." + extension;
    QString error;
    if (!ExportTo(name, error))
        QMessageBox::warning(this, windowTitle(), error);
}

bool TfrmReportPreview::ExportTo(const QString& fileName, QString& error)
{
    // The empty button text leaves the progress dialog without a cancel button; its range starts
    // at the page count and the callback may change the maximum.
    QProgressDialog progress(ResText(m_res, "TfrmReportPreview", "Exporting", "正在导出…"), QString(), 0,
                             m_report.PageCount(), this);
    progress.setWindowModality(Qt::WindowModal);
    // The progress dialog appears only when the export takes longer than 300 ms.
    progress.setMinimumDuration(300);
    std::string text;
    const bool ok = ReportExport::Write(m_report, fileName.toStdString(), text, [&progress](int done, int total) {
        progress.setMaximum(total);
        progress.setValue(done);
    });
    progress.reset();
    // The error is copied from whatever text Write left, even on success.
    error = QString::fromStdString(text);
    return ok;
}
