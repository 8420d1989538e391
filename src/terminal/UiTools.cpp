#include "UiTools.h"

#include <QApplication>
#include <QDesktopServices>
#include <QMessageBox>
#include <QUrl>

#include "core/TextUtils.h"

namespace {

QString FromGbk(const std::string& text)
{
    return QString::fromStdString(GbkToUtf8(text));
}

} // namespace

void ShowInfo(QWidget* owner, const std::string& text)
{
    QMessageBox::information(owner, QApplication::applicationDisplayName(), FromGbk(text));
}

bool AskYesNo(QWidget* owner, const std::string& text)
{
    return QMessageBox::question(owner, QApplication::applicationDisplayName(), FromGbk(text),
                                 QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

std::string UrlForOpening(const std::string& url)
{
    if (url.empty())
        return {};
    // Any case counts: "HTTP://host" already names its scheme.
    return LowerCase(url).find("http") == std::string::npos ? "http://" + url : url;
}

void OpenUrl(const std::string& url)
{
    const std::string target = UrlForOpening(url);
    if (!target.empty())
        QDesktopServices::openUrl(QUrl(FromGbk(target)));
}
