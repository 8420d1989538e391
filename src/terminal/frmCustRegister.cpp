/*
 * Registers a practice account. The constructor builds a group of length-limited personal fields
 * and a group of two read-only result fields, then after FormCreate aligns every label except the
 * header to one width. btnSubmitClick runs CheckFields, connects to the first server, fills a
 * TCustomerItem from the trimmed fields and asks the data module to register it, which must leave
 * a CustId on the record. The new login is written to both result fields before the dialog
 * accepts. ShowRegister reads the login back from edtNewId after exec, so an empty field means no
 * account was opened.
 */
#include "terminal/frmCustRegister.h"

#include <algorithm>
#include <memory>

#include <QApplication>
#include <QFormLayout>
#include <QGroupBox>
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

// maxLength caps what can be typed, and the placeholder shows only while the field is empty.
QLineEdit* NewEdit(const char* name, int maxLength, QWidget* parent, const QString& hint = {})
{
    auto* e = Named(new QLineEdit(parent), name);
    e->setMaxLength(maxLength);
    e->setPlaceholderText(hint);
    return e;
}

// The hour-glass for as long as the request runs, also when it ends early.
struct TWaitCursor
{
    // Override cursors stack, so each construction is paired with exactly one restore when the
    // object dies.
    TWaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~TWaitCursor() { QApplication::restoreOverrideCursor(); }
    // Copying is deleted so that a copy cannot restore the cursor a second time.
    TWaitCursor(const TWaitCursor&) = delete;
    TWaitCursor& operator=(const TWaitCursor&) = delete;
};

} // namespace

TfrmCustRegister::TfrmCustRegister(TAppDM& dm, QWidget* parent)
    : TfrmBaseDlgEx(dm, parent)
{
    setObjectName(QStringLiteral("frmCustRegister"));
    setWindowTitle(QStringLiteral("注册模拟帐号"));
    lblName = NewLabel("lblName", QStringLiteral("名称:"), this);
    lblIDCard = NewLabel("lblIDCard", QStringLiteral("身份证号:"), this);
    lblArea = NewLabel("lblArea", QStringLiteral("地区:"), this);
    lblTel = NewLabel("lblTel", QStringLiteral("电话:"), this);
    lblMobile = NewLabel("lblMobile", QStringLiteral("手机："), this);
    lblEmail = NewLabel("lblEmail", QStringLiteral("E-mail:"), this);
    lblAddress = NewLabel("lblAddress", QStringLiteral("地址:"), this);
    edtName = NewEdit("edtName", 15, this);
    // The hint texts come from the resource table, with the Chinese text as fallback.
    edtIDCard =
        NewEdit("edtIDCard", 18, this, ResText(&Resources(), "TfrmCustRegister", "IdCardHint", "18位身份证号码"));
    edtArea = NewEdit("edtArea", 20, this);
    edtTel = NewEdit("edtTel", 20, this, ResText(&Resources(), "TfrmCustRegister", "TelHint", "电话号码"));
    edtMobile = NewEdit("edtMobile", 20, this);
    edtEmail = NewEdit("edtEmail", 30, this);
    edtAddress = NewEdit("edtAddress", 100, this);
    edtNewId = NewReadOnly("edtNewId", this);
    edtNewPwd = NewReadOnly("edtNewPwd", this);
    btnSubmit = Named(new QPushButton(QStringLiteral("提交"), this), "btnSubmit");
    btnClose = Named(new QPushButton(QStringLiteral("关闭"), this), "btnClose");

    auto* header = NewLabel("lblHeader", QStringLiteral("请填写下列所有字段以开设账户"), this);
    QFont bold = header->font();
    bold.setBold(true);
    header->setFont(bold);
    auto* personal = Named(new QGroupBox(QStringLiteral("个人资料"), this), "gbPersonal");
    QFormLayout* form = NewFormLayout();
    form->addRow(lblName, edtName);
    form->addRow(lblIDCard, edtIDCard);
    form->addRow(lblArea, edtArea);
    form->addRow(lblTel, edtTel);
    form->addRow(lblMobile, edtMobile);
    form->addRow(lblEmail, edtEmail);
    form->addRow(lblAddress, edtAddress);
    personal->setLayout(form);
    auto* result = Named(new QGroupBox(QStringLiteral("帐号"), this), "gbResult");
    QFormLayout* resultForm = NewFormLayout();
    QLabel* lblNewId = NewLabel("lblNewId", QStringLiteral("帐号ID"), this);
    QLabel* lblNewPwd = NewLabel("lblNewPwd", QStringLiteral("密码"), this);
    resultForm->addRow(lblNewId, edtNewId);
    resultForm->addRow(lblNewPwd, edtNewPwd);
    result->setLayout(resultForm);

    auto* v = new QVBoxLayout(this);
    v->addWidget(header);
    v->addWidget(personal);
    v->addWidget(result);
    v->addLayout(NewButtonRow({btnSubmit, btnClose}));
    setMinimumWidth(420);

    connect(btnSubmit, &QPushButton::clicked, this, &TfrmCustRegister::btnSubmitClick);
    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);
    FormCreate();
    // Both groups' fields start in one column, measured in the language shown.
    int labelWidth = 0;
    // findChildren reaches the labels inside both group boxes, since they are all descendants of
    // this dialog. The bold header is left out so its width does not widen the column.
    for (QLabel* l : findChildren<QLabel*>())
        if (l != header)
            labelWidth = std::max(labelWidth, l->sizeHint().width());
    for (QLabel* l : findChildren<QLabel*>())
        if (l != header) {
            // A minimum rather than a fixed width, so a label can still grow. Right alignment puts
            // each label against its field.
            l->setMinimumWidth(labelWidth);
            l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        }
    edtName->setFocus();
}

bool TfrmCustRegister::ShowRegister(std::string& newId)
{
    exec();
    // exec's result is not used. The outcome is whether btnSubmitClick wrote a login into
    // edtNewId.
    newId = QGbk(edtNewId->text());
    return !newId.empty();
}

bool TfrmCustRegister::CheckFields()
{
    // Checked in this order, not in the order on screen: area comes right after name, and the two
    // phone fields last.
    const std::pair<QLabel*, QLineEdit*> fields[] = {
        {lblName, edtName},       {lblArea, edtArea}, {lblIDCard, edtIDCard}, {lblEmail, edtEmail},
        {lblAddress, edtAddress}, {lblTel, edtTel},   {lblMobile, edtMobile}};
    for (const auto& [label, edit] : fields)
        MarkLabel(label, false);
    for (const auto& [label, edit] : fields) {
        // Trimmed and converted to GBK first, the same form in which btnSubmitClick sends the
        // fields.
        const std::string text = QGbk(edit->text().trimmed());
        // Every other field only needs some text. For the ID card and both phone fields, the
        // validator's answer replaces the non-empty test.
        bool ok = !text.empty();
        if (edit == edtIDCard)
            ok = IsIdCardNo(text);
        else if (edit == edtTel || edit == edtMobile)
            ok = IsPhoneNo(text);
        if (!ok) {
            MarkLabel(label, true);
            edit->setFocus();
            edit->selectAll();
            return false;
        }
    }
    return true;
}

void TfrmCustRegister::btnSubmitClick()
{
    if (!CheckFields())
        return;
    // Held in a unique_ptr so the hour-glass can be dropped before a message box appears. It is
    // also restored on any early return.
    auto wait = std::make_unique<TWaitCursor>();
    std::string error;
    // If the connection fails, the data module's text is shown and the fields stay as typed.
    if (!DM().ConnectFirstServer(error)) {
        wait.reset();
        ShowInfo(this, error);
        return;
    }
    TCustomerItem c;
    c.FirstName = QGbk(edtName->text().trimmed());
    c.itype = 0;
    c.IDCard = QGbk(edtIDCard->text().trimmed());
    c.Area = QGbk(edtArea->text().trimmed());
    c.Address = QGbk(edtAddress->text().trimmed());
    c.Tel = QGbk(edtTel->text().trimmed());
    c.Mobile = QGbk(edtMobile->text().trimmed());
    c.Email = QGbk(edtEmail->text().trimmed());
    c.bCanFund = 1;
    c.bCanTrade = 1;
    // The button is turned back on below only when registration fails.
    btnSubmit->setEnabled(false); // no second account from a double click while the answer is awaited
    // An empty CustId counts as a failure even when RegisterCustomer returned true, because there
    // would be no login to show.
    const bool registered = DM().RegisterCustomer(c, error) && !c.CustId.empty();
    wait.reset();
    if (!registered) {
        btnSubmit->setEnabled(true);
        const QString failed = LookupText("RegistCustFailed", "注册账户失败,请稍后再试.");
        // The server's reason, when it gave one, says what to change.
        ShowInfo(this, error.empty() ? QGbk(failed) : QGbk(failed) + "\n" + error);
        return;
    }
    edtNewId->setText(GbkQ(c.CustId));
    // The password field gets the login itself, matching the message below, which receives CustId
    // for both of its placeholders.
    edtNewPwd->setText(GbkQ(c.CustId));
    const std::string pattern = QGbk(LookupText("RegistCustSuccess", "注册账户成功, 登录名: %s  密码: %s"));
    // Two FormatOne calls, each given CustId, one for each of the pattern's two %s.
    ShowInfo(this, FormatOne(FormatOne(pattern, c.CustId), c.CustId));
    // accept leaves edtNewId filled, which is what ShowRegister reads after exec.
    accept();
}
