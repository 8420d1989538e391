/*
 * Hands the fund transfer address to the system's browser through the replaceable OpenInBrowser.
 * ShowUrl returns at once when that works. Only when it fails does the dialog run modally, with
 * the address selected for copying and a Retry button that calls OpenInBrowser again and accepts
 * on success.
 */
#include "terminal/frmCustFundInOut.h"

#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

#include "terminal/AccountDialogTools.h"
#include "terminal/OrderDialogTools.h"
#include "terminal/TextBridge.h"
#include "terminal/UiTools.h"

TfrmCustFundInOut::TfrmCustFundInOut(TAppDM& dm, QWidget* parent)
    : TfrmBaseDlgEx(dm, parent)
{
    setObjectName(QStringLiteral("frmCustFundInOut"));
    setWindowTitle(QStringLiteral("客户出入金"));
    lblHint = NewLabel("lblHint", QStringLiteral("无法打开系统浏览器, 请复制以下地址在浏览器中打开:"), this);
    lblHint->setWordWrap(true);
    edtUrl = NewReadOnly("edtUrl", this);
    btnRetry = Named(new QPushButton(QStringLiteral("重试"), this), "btnRetry");
    btnClose = Named(new QPushButton(QStringLiteral("关闭"), this), "btnClose");
    auto* v = new QVBoxLayout(this);
    v->addWidget(lblHint);
    v->addWidget(edtUrl);
    v->addStretch(1);
    v->addLayout(NewButtonRow({btnClose, btnRetry}));
    setMinimumWidth(480);
    // The default hand-off. Tests can replace it after construction.
    OpenInBrowser = [](const QString& url) { return QDesktopServices::openUrl(QUrl(url)); };
    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);
    connect(btnRetry, &QPushButton::clicked, this, [this] {
        if (OpenInBrowser(edtUrl->text()))
            accept();
    });
    FormCreate();
}

bool TfrmCustFundInOut::ShowUrl(const std::string& url)
{
    // When UrlForOpening gives an empty address, nothing is opened or shown.
    const QString address = GbkQ(UrlForOpening(url));
    if (address.isEmpty())
        return false;
    edtUrl->setText(address);
    if (OpenInBrowser(address))
        return true;
    edtUrl->selectAll();
    edtUrl->setFocus();
    // ShowUrl still returns false after this, even if Retry later opened the page, because the
    // first attempt failed.
    exec();
    return false;
}
