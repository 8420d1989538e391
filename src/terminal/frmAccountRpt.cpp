/*
 * Asks for the period of an account statement. The constructor lays out the account's read-only
 * identity and two date pickers. FormCreate then translates the form and calls InitDialog, which
 * fills the identity and seeds the pickers from the server clock through SetServerNow. AskPeriod
 * runs the dialog modally, and btnOKClick accepts only when the end day is not before the start.
 * The chosen days are read back as TDateTime values after exec returns.
 */
#include "terminal/frmAccountRpt.h"

#include <QDateEdit>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "records/Customers.h"
#include "records/SysParams.h"
#include "session/AppDM.h"
#include "terminal/AccountDialogTools.h"
#include "terminal/OrderDialogTools.h"
#include "terminal/TextBridge.h"

namespace {

// A picker with a drop-down calendar and a fixed year-month-day display that does not follow the
// locale.
QDateEdit* NewDatePicker(const char* name, QWidget* parent)
{
    auto* d = Named(new QDateEdit(parent), name);
    d->setCalendarPopup(true);
    d->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    return d;
}

} // namespace

TfrmAccountRpt::TfrmAccountRpt(TAppDM& dm, QWidget* parent)
    : TfrmBaseDlgEx(dm, parent)
{
    setObjectName(QStringLiteral("frmAccountRpt"));
    setWindowTitle(QStringLiteral("客户报表"));
    edtCustId = NewReadOnly("edtCustId", this);
    edtCustName = NewReadOnly("edtCustName", this);
    lblStart = NewLabel("lblStart", QStringLiteral("起始日期："), this);
    lblEnd = NewLabel("lblEnd", QStringLiteral("截止日期："), this);
    dtStart = NewDatePicker("dtStart", this);
    dtEnd = NewDatePicker("dtEnd", this);
    btnOK = Named(new QPushButton(QStringLiteral("提交"), this), "btnOK");
    btnCancel = Named(new QPushButton(QStringLiteral("取消"), this), "btnCancel");

    QFormLayout* form = NewFormLayout();
    form->addRow(NewLabel("lblCustId", QStringLiteral("账户："), this), edtCustId);
    form->addRow(NewLabel("lblCustName", QStringLiteral("客户名称："), this), edtCustName);
    form->addRow(lblStart, dtStart);
    form->addRow(lblEnd, dtEnd);
    auto* v = new QVBoxLayout(this);
    v->addLayout(form);
    v->addStretch(1);
    v->addLayout(NewButtonRow({btnOK, btnCancel}));
    setMinimumWidth(320);

    connect(btnOK, &QPushButton::clicked, this, &TfrmAccountRpt::btnOKClick);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    // Must stay last, because InitDialog reads the customer and sets the pickers, so both pickers
    // must already exist.
    FormCreate();
}

void TfrmAccountRpt::InitDialog()
{
    const TCustomerItem& c = Customer();
    edtCustId->setText(GbkQ(c.CustId));
    edtCustName->setText(GbkQ(c.FirstName));
    // The server's clock decides the month rather than the local one, so a client whose own date
    // differs still asks for the server's period.
    SetServerNow(DM().SysParams().ServerNow());
    dtStart->setFocus();
}

void TfrmAccountRpt::SetServerNow(TDateTime serverNow)
{
    // DateOf drops the time of day. Example: a server time of 15:00 on the 17th of a month gives
    // the 1st of that month as start and the 17th as end.
    const QDate today = DateOf(serverNow);
    dtStart->setDate(QDate(today.year(), today.month(), 1));
    dtEnd->setDate(today);
}

void TfrmAccountRpt::btnOKClick()
{
    // Equal days pass the check, so a one-day statement can be asked for.
    const bool ordered = dtEnd->date() >= dtStart->date();
    MarkLabel(lblEnd, !ordered);
    if (!ordered) {
        // The rule of the terminal's dialogs: the refused field shows it and takes the focus.
        dtEnd->setFocus();
        return;
    }
    accept();
}

bool TfrmAccountRpt::AskPeriod(TDateTime& start, TDateTime& end)
{
    // A cancel or a window close returns false and leaves start and end as the caller passed them.
    if (exec() != QDialog::Accepted)
        return false;
    // The pickers are still readable here because exec only hides the dialog when it ends.
    start = DateTimeOf(dtStart->date());
    end = DateTimeOf(dtEnd->date());
    return true;
}
