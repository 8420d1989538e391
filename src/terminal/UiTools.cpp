/*
 * Message boxes and the browser hand-off for GBK text. Messages arrive as GBK bytes and are shown
 * as Unicode under the application's display name. AskConfirm checks the client configuration
 * before asking, and records a confirmed "never ask" choice for the user and action.
 */
#include "UiTools.h"

#include <QApplication>
#include <QCheckBox>
#include <QDesktopServices>
#include <QMessageBox>
#include <QUrl>

#include "core/ClientConfig.h"
#include "core/TextUtils.h"
#include "terminal/TextBridge.h"

namespace {

// The same GBK-to-UTF-8 conversion as GbkQ.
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

bool AskConfirm(QWidget* owner, const std::string& text, const std::string& user, const std::string& action,
                TSYSResources* res)
{
    // When confirmation is switched off for this user and action, the action goes ahead without a
    // box.
    if (!TClientConfig::ConfirmWanted(user, action))
        return true;
    QMessageBox box(QMessageBox::Question, QApplication::applicationDisplayName(), FromGbk(text),
                    QMessageBox::Yes | QMessageBox::No, owner);
    // No is the default button, so pressing Return does not confirm.
    box.setDefaultButton(QMessageBox::No);
    // The check box is parented to the box, which deletes it when the box goes out of scope.
    auto* never = new QCheckBox(ResText(res, "TUiTools", "NeverAsk", "不再询问"), &box);
    never->setObjectName(QStringLiteral("chbNeverAsk"));
    box.setCheckBox(never);
    const bool yes = box.exec() == QMessageBox::Yes;
    // Only a confirmed action may stop being asked: "No" with the box ticked keeps asking.
    if (yes && never->isChecked())
        TClientConfig::SetConfirmWanted(user, action, false);
    return yes;
}

std::string UrlForOpening(const std::string& url)
{
    // An empty text gives an empty target, which OpenUrl then skips.
    if (url.empty())
        return {};
    // Any case counts: "HTTP://host" already names its scheme.
    return LowerCase(url).find("http") == std::string::npos ? "http://" + url : url;
}

void OpenUrl(const std::string& url)
{
    const std::string target = UrlForOpening(url);
    // The GBK target is decoded before it becomes a QUrl.
    if (!target.empty())
        QDesktopServices::openUrl(QUrl(FromGbk(target)));
}
