/*
 * Shows the current customer's account figures as read-only fields in a form, one row per entry of
 * kRowDefs. A customer change refills the fields at once. A revaluation only marks the values
 * stale and wakes the repaint clock; FlushPending refills only while they are marked, so several
 * revaluations between flushes cost one refill. The dialog registers with the clock when
 * constructed and unregisters in its destructor.
 */
#include "terminal/frmAccountDlgX.h"

#include <cstdio>

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/ToolsUtils.h"
#include "records/Customers.h"
#include "session/AppDM.h"
#include "terminal/AccountDialogTools.h"
#include "terminal/OrderDialogTools.h"
#include "terminal/TextBridge.h"

namespace {

struct TRow
{
    const char* Label;
    const char* Field;
};

// The order must match the values array in FillValues. Field names become the edits' object names,
// which FieldByName searches.
constexpr TRow kRowDefs[TfrmAccountDlgX::kRows] = {
    {"账户：", "edtCustId"},
    {"客户名称：", "edtFirstName"},
    {"加工费：", "edtComm"},
    {"隔夜费：", "edtPrms"},
    {"浮动盈/亏：", "edtMTMpl"},
    {"净值盈/亏：", "edtNetpl"},
    {"订单数：", "edtOpenTrades"},
    {"余额：", "edtBalance"},
    {"净值：", "edtEquity"},
    {"已用保证金：", "edtusedMrg"},
    {"已用保证金%：", "edtusedMrgScale"},
    {"可用保证金：", "edtusblMrg"},
    {"可用保证金%：", "edtusblMrgScale"},
    {"冻结：", "edtMC"},
};

QString Amount(double x, bool blankZero, int decimals = 2)
{
    return QString::fromStdString(FormatAmount(decimals, blankZero, "", x));
}

} // namespace

TfrmAccountDlgX::TfrmAccountDlgX(TAppDM& dm, QWidget* parent)
    : TfrmBaseDlgEx(dm, parent)
{
    setObjectName(QStringLiteral("frmAccountDlgX"));
    setWindowTitle(QStringLiteral("账户信息"));
    QFormLayout* form = NewFormLayout();
    for (int i = 0; i < kRows; ++i) {
        char labelName[16];
        // Labels are named Label1, Label2 and so on by position.
        std::snprintf(labelName, sizeof labelName, "Label%d", i + 1);
        m_fields[i] = NewReadOnly(kRowDefs[i].Field, this);
        // Figures line up on their decimal point.
        if (i >= 2)
            m_fields[i]->setAlignment(Qt::AlignRight);
        form->addRow(NewLabel(labelName, QString::fromUtf8(kRowDefs[i].Label), this), m_fields[i]);
    }
    btnClose = Named(new QPushButton(QStringLiteral("关闭"), this), "btnClose");
    auto* v = new QVBoxLayout(this);
    v->addLayout(form);
    v->addLayout(NewButtonRow({btnClose}));
    setMinimumWidth(340);
    connect(btnClose, &QPushButton::clicked, this, &QDialog::accept);

    // A revaluation only marks the values stale; the refill waits for the next flush.
    connect(&dm, &TAppDM::AccountValued, this, [this] {
        m_dirty = true;
        TNxRepaintClock::Wake();
    });
    // A customer change refills the fields immediately, without waiting for the clock.
    connect(&dm, &TAppDM::CustomerChanged, this, &TfrmAccountDlgX::FillValues);
    TNxRepaintClock::Register(this);
    FormCreate();
}

TfrmAccountDlgX::~TfrmAccountDlgX()
{
    TNxRepaintClock::Unregister(this);
}

void TfrmAccountDlgX::InitDialog()
{
    FillValues();
    btnClose->setFocus();
}

// Linear search by field object name. Returns null for an unknown name.
QLineEdit* TfrmAccountDlgX::FieldByName(const char* name) const
{
    for (int i = 0; i < kRows; ++i)
        if (qstrcmp(kRowDefs[i].Field, name) == 0)
            return m_fields[i];
    return nullptr;
}

void TfrmAccountDlgX::FillValues()
{
    // Cleared first, so a flush after this refill does nothing until the next revaluation.
    m_dirty = false;
    const TCustomerItem& c = Customer();
    const QString values[kRows] = {
        GbkQ(c.CustId),
        GbkQ(c.FirstName),
        Amount(c.Comm, true),
        Amount(c.Prms, true),
        Amount(c.MTMpl, true),
        Amount(c.Netpl, true),
        Amount(c.OpenTrades, false, 0),
        Amount(c.Balance, false),
        Amount(c.Equity, false),
        Amount(c.usedMrg, false),
        Amount(c.usedMrgScale, false),
        Amount(c.usblMrg, false),
        Amount(c.usblMrgScale, false),
        Amount(c.MC, false),
    };
    // Only texts that changed are set, so unchanged fields are not reset or redrawn.
    for (int i = 0; i < kRows; ++i)
        if (m_fields[i]->text() != values[i])
            m_fields[i]->setText(values[i]);
}

bool TfrmAccountDlgX::FlushPending()
{
    // Returns false when nothing was pending, and true after a refill.
    if (!m_dirty)
        return false;
    FillValues();
    return true;
}
