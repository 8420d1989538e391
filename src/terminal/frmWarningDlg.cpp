/*
 * Shows the market agreement as plain text in a read-only browser under a bold header, with a
 * single OK button that accepts. The constructor loads "confirm.rtf" from the program's folder
 * before the dialog is shown.
 */
#include "terminal/frmWarningDlg.h"

#include <fstream>
#include <iterator>

#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTextBrowser>
#include <QVBoxLayout>

#include "core/ToolsUtils.h"
#include "terminal/AccountDialogTools.h"
#include "terminal/OrderDialogTools.h"
#include "terminal/RtfText.h"
#include "terminal/TextBridge.h"

TfrmWarningDlg::TfrmWarningDlg(TAppDM& dm, QWidget* parent)
    : TfrmBaseDlgEx(dm, parent)
{
    setObjectName(QStringLiteral("frmWarningDlg"));
    setWindowTitle(QStringLiteral("文本内容"));
    lblHeader = NewLabel("lblHeader", QStringLiteral("请认真阅读以下文字"), this);
    QFont bold = lblHeader->font();
    bold.setBold(true);
    lblHeader->setFont(bold);
    memText = Named(new QTextBrowser(this), "memText");
    btnOK = Named(new QPushButton(QStringLiteral("确定"), this), "btnOK");
    auto* v = new QVBoxLayout(this);
    v->addWidget(lblHeader);
    v->addWidget(memText, 1);
    v->addLayout(NewButtonRow({btnOK}));
    resize(560, 440);
    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
    FormCreate();
    LoadAgreement(QString::fromStdString(CombinePath({GetAppPath(), "confirm.rtf"})));
    btnOK->setFocus();
}

void TfrmWarningDlg::LoadAgreement(const QString& fileName)
{
    // The whole file is read as raw bytes and converted from RTF to plain text. If the file cannot
    // be opened, a resource text takes its place.
    std::ifstream in(fileName.toStdString(), std::ios::binary);
    if (!in) {
        memText->setPlainText(ResText(&Resources(), "TfrmWarningDlg", "NoAgreement", "入市协议"));
        return;
    }
    // The extra parentheses around the first iterator make this a string built from the range, not
    // a function declaration.
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    memText->setPlainText(RtfToPlainText(bytes));
}
