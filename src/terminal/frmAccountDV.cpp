/*
 * Shows the customer's dividend ("DV") fund movements for a chosen date-time period, with their
 * total and the system's daily yield parameter. The constructor builds the filter row, the grid
 * and the labels, and arms a single-shot timer. InitDialog sets the default period, clears the
 * display and starts the timer; the timer's timeout runs the same search as the button.
 * btnSearchClick stops the timer first, so a manual search before the delay prevents a second,
 * automatic one. It then queries the data module and hands the result to ShowFunds.
 */
#include "terminal/frmAccountDV.h"

#include <algorithm>

#include <QDateEdit>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QTimeEdit>
#include <QVBoxLayout>

#include "core/ToolsUtils.h"
#include "records/CustFundQuery.h"
#include "records/CustFunds.h"
#include "records/Customers.h"
#include "records/SysParams.h"
#include "session/AppDM.h"
#include "terminal/AccountDialogTools.h"
#include "terminal/OrderDialogTools.h"
#include "terminal/TextBridge.h"

namespace {

// Date editors get a popup calendar and a year-month-day format.
QDateEdit* NewDate(const char* name, QWidget* parent)
{
    auto* d = Named(new QDateEdit(parent), name);
    d->setCalendarPopup(true);
    d->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    return d;
}

QTimeEdit* NewTime(const char* name, const QTime& t, QWidget* parent)
{
    auto* e = Named(new QTimeEdit(t, parent), name);
    e->setDisplayFormat(QStringLiteral("HH:mm:ss"));
    return e;
}

// Money text with 2 decimals, through FormatPrice.
QString Money(double x)
{
    return QString::fromStdString(FormatPrice(2, true, "", x));
}

} // namespace

TfrmAccountDV::TfrmAccountDV(TAppDM& dm, QWidget* parent)
    : TfrmBaseDlgEx(dm, parent)
{
    setObjectName(QStringLiteral("frmAccountDV"));
    setWindowTitle(QStringLiteral("账户红利"));
    dtStartDate = NewDate("dtStartDate", this);
    dtStartTime = NewTime("dtStartTime", QTime(0, 0, 0), this);
    dtEndDate = NewDate("dtEndDate", this);
    dtEndTime = NewTime("dtEndTime", QTime(23, 59, 59), this);
    btnSearch = Named(new QPushButton(QStringLiteral("检索"), this), "btnSearch");
    btnSearch->setAutoDefault(false);
    auto* filter = new QHBoxLayout;
    filter->addWidget(NewLabel("lblFrom", QStringLiteral("开始时间 从:"), this));
    filter->addWidget(dtStartDate);
    filter->addWidget(dtStartTime);
    filter->addWidget(NewLabel("lblTo", QStringLiteral("到"), this));
    filter->addWidget(dtEndDate);
    filter->addWidget(dtEndTime);
    filter->addWidget(btnSearch);
    filter->addStretch(1);

    grdFunds = Named(new QTableWidget(this), "grdFunds");
    grdFunds->setColumnCount(4);
    // Column 0 has an empty header and holds the row number that ShowFunds writes.
    grdFunds->setHorizontalHeaderLabels({QString(), ResText(&Resources(), "TfrmAccountDV", "ColDate", "日期"),
                                         ResText(&Resources(), "TfrmAccountDV", "ColAmount", "金额"),
                                         ResText(&Resources(), "TfrmAccountDV", "ColNote", "说明")});
    grdFunds->verticalHeader()->hide();
    // Rows are read-only and selected whole.
    grdFunds->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grdFunds->setSelectionBehavior(QAbstractItemView::SelectRows);
    grdFunds->horizontalHeader()->setStretchLastSection(true);
    grdFunds->setColumnWidth(0, 40);
    grdFunds->setColumnWidth(1, 150);
    grdFunds->setColumnWidth(2, 100);
    lblIncome = NewLabel("lblIncome", QString(), this);
    lblYield = NewLabel("lblYield", QString(), this);
    btnClose = Named(new QPushButton(QStringLiteral("关闭"), this), "btnClose");

    auto* v = new QVBoxLayout(this);
    v->addLayout(filter);
    v->addWidget(grdFunds, 1);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(lblIncome);
    bottom->addSpacing(30);
    bottom->addWidget(lblYield);
    bottom->addStretch(1);
    bottom->addWidget(btnClose);
    v->addLayout(bottom);
    resize(640, 360);

    connect(btnSearch, &QPushButton::clicked, this, &TfrmAccountDV::btnSearchClick);
    connect(btnClose, &QPushButton::clicked, this, &QDialog::accept);
    // Single shot: the automatic search runs once per InitDialog, kFirstSearchDelay (500 ms) after
    // the timer starts.
    m_firstSearch.setSingleShot(true);
    m_firstSearch.setInterval(kFirstSearchDelay);
    connect(&m_firstSearch, &QTimer::timeout, this, &TfrmAccountDV::btnSearchClick);
    FormCreate();
}

void TfrmAccountDV::InitDialog()
{
    const QDate today = QDate::currentDate();
    // Default period is yesterday 00:00:00 to today 23:59:59, using the times set in the
    // constructor.
    dtStartDate->setDate(today.addDays(-1));
    dtEndDate->setDate(today);
    // Before any answer arrives, the labels show a zero sum and the yield.
    ShowFunds(nullptr);
    m_firstSearch.start();
}

void TfrmAccountDV::btnSearchClick()
{
    m_firstSearch.stop();
    // Old rows are cleared first, so a failed query leaves the grid empty.
    grdFunds->setRowCount(0);
    TCustFund_Query q;
    const TCustomerItem& c = Customer();
    q.CustId = c.CustId;
    // Company, SubCust and stype are fixed values. Only the customer id and type come from the
    // current customer.
    q.CompId = "ROOT";
    q.SubCust = 1;
    q.CustiType = c.itype;
    q.stype = "DV";
    // Each bound joins its date editor with its time editor, so the default period spans two whole
    // days.
    q.dtStart = DateTimeOf(dtStartDate->date(), dtStartTime->time());
    q.dtEnd = DateTimeOf(dtEndDate->date(), dtEndTime->time());
    // Disabled while the answer is awaited, so it cannot start a second search.
    btnSearch->setEnabled(false);
    TCustFunds funds;
    const bool ok = DM().QueryFunds(q, funds);
    // The dialog may have been closed while the answer was awaited; its widgets still exist.
    ShowFunds(ok ? &funds : nullptr);
    btnSearch->setEnabled(true);
}

void TfrmAccountDV::ShowFunds(const TCustFunds* funds)
{
    double sum = 0;
    if (funds) {
        const int n = funds->Count();
        // At least two rows are shown: with zero or one movement, the remaining rows stay blank.
        grdFunds->setRowCount(std::max(2, n));
        for (int i = 0; i < n; ++i) {
            const TCustFundItem* f = funds->GetItem(i);
            // The sum covers every listed movement. When the search fails it stays 0.
            sum += f->AMOUNT;
            // Row numbers start at 1. Dates are shown with seconds.
            const QString cells[4] = {QString::number(i + 1),
                                      QString::fromStdString(DateTimeText("yyyy-mm-dd hh:nn:ss", '-', f->DTLOG)),
                                      Money(f->AMOUNT), GbkQ(f->DES)};
            for (int col = 0; col < 4; ++col) {
                auto* item = new QTableWidgetItem(cells[col]);
                // Only the amount column is right-aligned.
                if (col == 2)
                    item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
                grdFunds->setItem(i, col, item);
            }
        }
    }
    // The table text must keep %1, which receives the formatted sum.
    lblIncome->setText(ResText(&Resources(), "TfrmAccountDV", "Income", "红利收益： %1").arg(Money(sum)));
    // The yield is the raw text of the SYSBalancePF parameter, not computed from the movements. An
    // empty default is passed in.
    lblYield->setText(ResText(&Resources(), "TfrmAccountDV", "DailyYield", "收益率(日)：万分之%1")
                          .arg(GbkQ(DM().SysParams().GetParamStr("SYSBalancePF", ""))));
}
