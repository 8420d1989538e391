#pragma once

#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "terminal/frmBaseDlgEx.h"

class QLabel;
class QPushButton;
class QTabWidget;
class QWidget;
class TCustBillItem;
class TCustBills;

// An order dialog on a page control: one or more entry pages, and for orders
// whose outcome arrives later a waiting page and the failure and success pages.
// While a request is out the dialog is busy: entry actions and closing do nothing.
class TfrmOrderPagedDlg : public TfrmBaseDlgEx
{
    Q_OBJECT

public:
    explicit TfrmOrderPagedDlg(TAppDM& dm, QWidget* parent = nullptr);
    ~TfrmOrderPagedDlg() override;

    // Entry pages count from 0; the waiting, failed and OK pages follow them.
    void ShowPage(int page);
    int Page() const { return m_page; }
    int WaitingPage() const { return m_entryPages; }
    int FailedPage() const { return m_entryPages + 1; }
    int OKPage() const { return m_entryPages + 2; }
    bool Busy() const { return m_busy; }

    void TradeLost() override;
    // Nothing while busy or while an order is out: the window stays until the
    // answer or an explicit abandon.
    void reject() override;

    QTabWidget* pcMain;
    // Present after AddResultPages.
    QWidget* tbsWaiting = nullptr;
    QWidget* tbsOK = nullptr;
    QWidget* tbsFailed = nullptr;
    QPushButton* btnCancelWait = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnFailedOK = nullptr;
    QLabel* m_okText = nullptr;
    QLabel* m_failureText = nullptr;

    // Copies the bill of that id from the list, under its lock; false (to
    // unchanged) when it is not there. A push may remove the entry meanwhile.
    static bool CopyBill(TCustBills& bills, const std::string& billId, TCustBillItem& to);
    // Only the figures that ticks and pushes change; copying them takes no allocation.
    static bool CopyBillFigures(TCustBills& bills, const std::string& billId, TCustBillItem& to);

protected:
    // Busy for the length of a scope that does not run the event loop.
    class TBusyScope
    {
    public:
        explicit TBusyScope(TfrmOrderPagedDlg& dialog);
        ~TBusyScope();
        TBusyScope(const TBusyScope&) = delete;
        TBusyScope& operator=(const TBusyScope&) = delete;

    private:
        TfrmOrderPagedDlg& m_dialog;
    };

    // The bold product line above the page control, in a new layout of the dialog.
    QLabel* AddNameAndPages();
    void AddEntryPage(QWidget* page, const QString& caption);
    // The waiting, OK and failed pages; the labels keep the names the text table uses.
    void AddResultPages(const char* okLabelName, const char* failureLabelName, const QString& failedCaption);
    // The failure text (GBK) on the failed page, or the success text on the OK page.
    void ShowFailure(const std::string& text);
    void ShowSuccess(const std::string& text);
    // The entry page the failed page's OK returns to.
    virtual int EntryPageAfterFailure() const;
    // Runs a request that waits for its answer (the event loop runs meanwhile)
    // with the dialog busy, the locked widgets disabled and the wait cursor;
    // false when the dialog went meanwhile, and then nothing of it may be touched.
    bool RunBusy(std::initializer_list<QWidget*> locked, const std::function<void()>& request);
    // No button is the default (Return on an entry page must not trade), then
    // the localized texts and InitDialog.
    void FinishForm();

private:
    void CancelWaitClick();

    std::vector<QWidget*> m_pages;
    int m_entryPages = 0;
    int m_page = 0;
    bool m_busy = false;
};
