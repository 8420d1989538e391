/*
 * Lets the user change the account's password. The constructor builds three masked fields in a
 * form, and OK runs btnOKClick, which calls CheckFields before anything is sent. CheckFields
 * digests the typed old password and compares it with the digest stored on the session's customer
 * record. It also requires the trimmed new text to be non-empty and equal to its confirmation.
 * Only when the data module's ChangePassword reports success does the new digest replace the one
 * on the customer record, so later checks and the record agree with the server.
 */
#include "terminal/frmAccountPwd.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/TextUtils.h"
#include "core/ToolsUtils.h"
#include "records/Customers.h"
#include "session/AppDM.h"
#include "terminal/AccountDialogTools.h"
#include "terminal/OrderDialogTools.h"
#include "terminal/TextBridge.h"
#include "terminal/UiTools.h"

namespace {

// Builds a masked edit under the given object name, capped at 64 characters.
QLineEdit* NewPasswordEdit(const char* name, QWidget* parent)
{
    auto* e = Named(new QLineEdit(parent), name);
    e->setEchoMode(QLineEdit::Password);
    // The wire's digest field is short, but a password is digested first; this only stops pasted novels.
    e->setMaxLength(64);
    return e;
}

} // namespace

TfrmAccountPwd::TfrmAccountPwd(TAppDM& dm, QWidget* parent)
    : TfrmBaseDlgEx(dm, parent)
{
    setObjectName(QStringLiteral("frmAccountPwd"));
    setWindowTitle(QStringLiteral("设置密码"));
    lblOld = NewLabel("lblOld", QStringLiteral("旧密码："), this);
    lblNew = NewLabel("lblNew", QStringLiteral("新密码："), this);
    lblConfirm = NewLabel("lblConfirm", QStringLiteral("确认密码："), this);
    edtOld = NewPasswordEdit("edtOld", this);
    edtNew = NewPasswordEdit("edtNew", this);
    edtConfirm = NewPasswordEdit("edtConfirm", this);
    btnOK = Named(new QPushButton(QStringLiteral("提交"), this), "btnOK");
    btnCancel = Named(new QPushButton(QStringLiteral("取消"), this), "btnCancel");

    QFormLayout* form = NewFormLayout();
    form->addRow(lblOld, edtOld);
    form->addRow(lblNew, edtNew);
    form->addRow(lblConfirm, edtConfirm);
    auto* v = new QVBoxLayout(this);
    v->addLayout(form);
    v->addStretch(1);
    v->addLayout(NewButtonRow({btnOK, btnCancel}));
    setMinimumWidth(320);

    connect(btnOK, &QPushButton::clicked, this, &TfrmAccountPwd::btnOKClick);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    // Comes last, after every widget exists, because it translates the form and then calls
    // InitDialog, which may touch the fields.
    FormCreate();
    // Focus starts on the old password, the first field CheckFields tests.
    edtOld->setFocus();
}

bool TfrmAccountPwd::CheckFields()
{
    // The marks are cleared first, so a label marked by an earlier refused attempt does not stay
    // red once that field is corrected.
    for (QLabel* l : {lblOld, lblNew, lblConfirm})
        MarkLabel(l, false);
    // The old password is never compared as typed text: its GBK bytes are digested and compared by
    // SameText with the digest the session keeps.
    if (!SameText(PasswordDigest(QGbk(edtOld->text())), Customer().password)) {
        MarkLabel(lblOld, true);
        edtOld->setFocus();
        edtOld->selectAll();
        return false;
    }
    // Both new fields are trimmed before comparing, so "abc " and "abc" count as alike, and an
    // all-blank entry trims to empty and is refused.
    const QString fresh = edtNew->text().trimmed();
    if (fresh.isEmpty() || fresh != edtConfirm->text().trimmed()) {
        MarkLabel(lblNew, true);
        MarkLabel(lblConfirm, true);
        edtNew->setFocus();
        edtNew->selectAll();
        return false;
    }
    return true;
}

void TfrmAccountPwd::btnOKClick()
{
    if (!CheckFields())
        return;
    // The same trimmed text that passed the check is digested, so leading or trailing spaces never
    // become part of the password.
    const std::string digest = PasswordDigest(QGbk(edtNew->text().trimmed()));
    std::string error;
    // On failure the server's message is shown when it gave one, otherwise the localized
    // ChangeFailed text. The session's digest stays untouched, so the old password still passes
    // the check.
    if (!DM().ChangePassword(0, digest, error)) {
        ShowInfo(this,
                 error.empty() ? QGbk(ResText(&Resources(), "TfrmAccountPwd", "ChangeFailed", "修改密码失败")) : error);
        return;
    }
    // The session's digest is the one the trading client logs in again with after
    // a dropped link; the old one would be refused there, and again as the old password here.
    Customer().password = digest;
    ShowInfo(this, QGbk(LookupText("ChangePasswordSucc", "操作成功.")));
    accept();
}
