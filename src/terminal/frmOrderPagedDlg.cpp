/*
 * Implements the paged order dialog. Entry pages sit first in m_pages, followed by the waiting,
 * failed and OK pages, so a page number is an index into that vector and matches WaitingPage,
 * FailedPage and OKPage. ShowPage decides which tabs are visible. The busy flag set by RunBusy or
 * TBusyScope makes reject do nothing. Bill copies go through the list's recursive mutex, so a push
 * cannot change the entry while it is read.
 */
#include "terminal/frmOrderPagedDlg.h"

#include <mutex>

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "core/TextUtils.h"
#include "records/CustBills.h"
#include "records/SysResources.h"
#include "terminal/OrderDialogTools.h"
#include "terminal/TextBridge.h"
#include "terminal/UiTools.h"

namespace {

void CopyFigures(TCustBillItem& to, const TCustBillItem& from)
{
    to.Qty = from.Qty;
    to.CloseQty = from.CloseQty;
    to.Amount = from.Amount;
    to.CloseAmount = from.CloseAmount;
    to.ClosePrice = from.ClosePrice;
    to.pips = from.pips;
    to.MTMpl = from.MTMpl;
    to.PipValue = from.PipValue;
    to.usedMrg = from.usedMrg;
    to.Stop = from.Stop;
    to.Limit = from.Limit;
}

// The lock is held across both the lookup and the copy, so the found pointer cannot go stale
// between them. When the id is absent, `to` stays untouched.
template <class Copy> bool CopyFound(TCustBills& bills, const std::string& billId, TCustBillItem& to, Copy copy)
{
    const std::lock_guard<std::recursive_mutex> lock(bills.Mutex());
    TCustBillItem* b = nullptr;
    if (!bills.FindBill(billId, b))
        return false;
    copy(to, *b);
    return true;
}

// The wait cursor for the length of a request.
class TWaitCursor
{
public:
    TWaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~TWaitCursor() { QApplication::restoreOverrideCursor(); }
    TWaitCursor(const TWaitCursor&) = delete;
    TWaitCursor& operator=(const TWaitCursor&) = delete;
};

} // namespace

TfrmOrderPagedDlg::TBusyScope::TBusyScope(TfrmOrderPagedDlg& dialog)
    : m_dialog(dialog)
{
    m_dialog.m_busy = true;
}

TfrmOrderPagedDlg::TBusyScope::~TBusyScope()
{
    m_dialog.m_busy = false;
}

TfrmOrderPagedDlg::TfrmOrderPagedDlg(TAppDM& dm, QWidget* parent)
    : TfrmBaseDlgEx(dm, parent),
      pcMain(Named(new QTabWidget(this), "pcMain"))
{
    // The user may switch between the entry pages.
    connect(pcMain, &QTabWidget::currentChanged, this, [this] {
        // Only entry pages change m_page from here. The result pages are set only by ShowPage.
        for (int i = 0; i < m_entryPages; ++i)
            if (pcMain->currentWidget() == m_pages[static_cast<std::size_t>(i)])
                m_page = i;
    });
}

TfrmOrderPagedDlg::~TfrmOrderPagedDlg() = default;

bool TfrmOrderPagedDlg::CopyBill(TCustBills& bills, const std::string& billId, TCustBillItem& to)
{
    return CopyFound(bills, billId, to, [](TCustBillItem& t, const TCustBillItem& f) { t = f; });
}

bool TfrmOrderPagedDlg::CopyBillFigures(TCustBills& bills, const std::string& billId, TCustBillItem& to)
{
    return CopyFound(bills, billId, to, CopyFigures);
}

QLabel* TfrmOrderPagedDlg::AddNameAndPages()
{
    auto* root = new QVBoxLayout(this);
    QLabel* name = NewNameLabel(this);
    root->addWidget(name);
    root->addWidget(pcMain);
    return name;
}

void TfrmOrderPagedDlg::AddEntryPage(QWidget* page, const QString& caption)
{
    // Entry pages are inserted before any result pages already in m_pages. This keeps indexes
    // 0..m_entryPages-1 as entry pages whenever they are added.
    m_pages.insert(m_pages.begin() + m_entryPages, page);
    ++m_entryPages;
    pcMain->addTab(page, caption);
}

void TfrmOrderPagedDlg::AddResultPages(const char* okLabelName, const char* failureLabelName,
                                       const QString& failedCaption)
{
    tbsWaiting = NewWaitingPage(btnCancelWait);
    tbsOK = NewResultPage("tbsOK", okLabelName, m_okText, "btnOK", btnOK);
    tbsFailed = NewResultPage("tbsFailed", failureLabelName, m_failureText, "btnFailedOK", btnFailedOK);
    pcMain->addTab(tbsWaiting, QStringLiteral("等待"));
    pcMain->addTab(tbsOK, QStringLiteral("确定"));
    pcMain->addTab(tbsFailed, failedCaption);
    // The vector order is waiting, failed, OK, which matches the offsets +0, +1 and +2 of
    // WaitingPage, FailedPage and OKPage. It differs from the tab order above. ShowPage finds tabs
    // with indexOf, so the tab order does not matter.
    m_pages.insert(m_pages.end(), {tbsWaiting, tbsFailed, tbsOK});
    connect(btnCancelWait, &QPushButton::clicked, this, &TfrmOrderPagedDlg::CancelWaitClick);
    connect(btnOK, &QPushButton::clicked, this, &TfrmOrderPagedDlg::accept);
    // Returning to an entry page makes those tabs visible again. The subclass chooses which one
    // through EntryPageAfterFailure.
    connect(btnFailedOK, &QPushButton::clicked, this, [this] { ShowPage(EntryPageAfterFailure()); });
}

void TfrmOrderPagedDlg::FinishForm()
{
    // This only reaches buttons that already exist, so it must run after every page is built.
    for (QPushButton* b : findChildren<QPushButton*>())
        b->setAutoDefault(false);
    FormCreate();
}

void TfrmOrderPagedDlg::ShowPage(int page)
{
    const int count = static_cast<int>(m_pages.size());
    // Out-of-range pages are ignored. This includes the result page numbers of a dialog that never
    // called AddResultPages.
    if (page < 0 || page >= count)
        return;
    m_page = page;
    const bool entry = page < m_entryPages;
    QWidget* shown = m_pages[static_cast<std::size_t>(page)];
    pcMain->setTabVisible(pcMain->indexOf(shown), true);
    pcMain->setCurrentWidget(shown);
    // An entry page leaves all entry tabs visible so the user can switch between them. A result
    // page hides every other tab. For example, with two entry pages, showing page 1 keeps tabs 0
    // and 1 and hides waiting, failed and OK; showing page 3 (failed) leaves only that tab.
    for (int i = 0; i < count; ++i)
        pcMain->setTabVisible(pcMain->indexOf(m_pages[static_cast<std::size_t>(i)]),
                              i == page || (entry && i < m_entryPages));
    if (btnOK)
        ShowResultButton(page == OKPage() ? btnOK : page == FailedPage() ? btnFailedOK : nullptr, {btnOK, btnFailedOK});
}

void TfrmOrderPagedDlg::ShowFailure(const std::string& text)
{
    m_failureText->setText(GbkQ(text));
    ShowPage(FailedPage());
}

void TfrmOrderPagedDlg::ShowSuccess(const std::string& text)
{
    m_okText->setText(GbkQ(text));
    ShowPage(OKPage());
}

int TfrmOrderPagedDlg::EntryPageAfterFailure() const
{
    return 0;
}

void TfrmOrderPagedDlg::TradeLost()
{
    // A dialog without result pages waits for its answers itself and has no order out.
    if (!tbsFailed)
        return;
    ShowFailure(QGbk(OrderLostText(&Resources())));
}

bool TfrmOrderPagedDlg::RunBusy(std::initializer_list<QWidget*> locked, const std::function<void()>& request)
{
    // The request may run a nested event loop in which the dialog is deleted. The QPointer detects
    // this, so no member is touched afterwards.
    QPointer<TfrmOrderPagedDlg> self(this);
    m_busy = true;
    for (QWidget* w : locked)
        w->setEnabled(false);
    {
        // The cursor is scoped so it is restored even when the dialog was deleted during the
        // request.
        const TWaitCursor cursor;
        request();
    }
    if (!self)
        return false;
    m_busy = false;
    for (QWidget* w : locked)
        w->setEnabled(true);
    return true;
}

void TfrmOrderPagedDlg::reject()
{
    // Escape and the close box reach here. While the waiting page is shown, only CancelWaitClick
    // can end the dialog, because it calls done directly.
    if (m_busy || (tbsWaiting && m_page == WaitingPage()))
        return;
    TfrmBaseDlgEx::reject();
}

void TfrmOrderPagedDlg::CancelWaitClick()
{
    // An order out cannot be taken back: closing only stops the waiting.
    const QString question = ResText(&Resources(), "TfrmOrderPagedDlg", "CancelWaitQuestion",
                                     "无法取消您的操作,系统已经接受你的请求,\n关闭这个窗口,并不会影响订单的执行。\n"
                                     "订单仍可能成交; 结果到达时, 终端会另行通知。\n确定不再等待吗?");
    if (!AskYesNo(this, QGbk(question)))
        return;
    // The answer may have come while the question was open; then it is shown.
    if (m_page == WaitingPage())
        done(QDialog::Rejected);
}
