#pragma once

#include <functional>
#include <memory>
#include <string>

#include <QMainWindow>
#include <QStringList>
#include <QTimer>

#include "records/PropertyList.h"
#include "terminal/NxColGrid.h"

class QAction;
class QActionGroup;
class QComboBox;
class QDateEdit;
class QLabel;
class QMenu;
class QMessageBox;
class QPushButton;
class QSplitter;
class QStackedWidget;
class QTabWidget;
class QTimeEdit;
class QToolButton;
class QWidget;
class TAppDM;
class TChartOrders;
class TfrmBroadcastDlg;
class TNxAccountInfoGrid;
class TNxChartXMng;
class TNxHistOrderGrid;
class TNxOrderGridS;
class TNxPendOrderGridS;
class TNxPriceAlertPanel;
class TPriceAlerts;
class TNxRateGrid;
class TNxRatePanel;
class TNxRSSNewsGrid;
class TProductItem;
class TTickWatch;
struct TTickRecord;
struct TWorkspace;

// The windows that later work brings to the main window. A command whose window
// is not plugged in stays disabled.
struct TExplorerPlugins
{
    // The order dialog on its market page (pending false) or its pending page.
    std::function<void(const std::string& symbol, bool pending)> OrderDialog;
    // The close/modify dialog on its close page (stopLimit false) or its stop/limit page.
    std::function<void(const std::string& billId, bool stopLimit)> CloseDialog;
    std::function<void(const std::string& billId)> PendingDialog;
    // The chart manager's OpenChart.
    std::function<void(const TProductItem& product, int period)> OpenChart;
    // The account statement (activity false) or the activity report of a period
    // the user chose, both days included.
    std::function<void(bool activity, TDateTime start, TDateTime end)> AccountReport;
};

// The main window: quotes, the chart area, the order and account tabs and the
// account line. It chooses which record a command applies to and leaves the
// rest to the data module and the dialogs.
class TfrmExplorer : public QMainWindow, public TRepaintClient
{
    Q_OBJECT

public:
    static constexpr int kIdleDelay = 2000;
    static constexpr int kChartPeriod = 30;

    explicit TfrmExplorer(TAppDM& dm, QWidget* parent = nullptr);
    ~TfrmExplorer() override;

    void SetPlugins(const TExplorerPlugins& plugins);
    // The terminal's own order, close and pending-order dialogs and the chart manager.
    TExplorerPlugins BuiltInPlugins();
    // The account line and the trade buttons follow the ticks with the grids' repaint.
    bool FlushPending() override;
    // Closes the window without the exit question (the server's quit, a logout signal).
    void EndWithoutQuestion();
    // Shows the window as the user left it at the last exit (maximized the first time).
    void ShowWithWorkspace();
    // The arrangement kept at exit; false when it could not be written.
    bool SaveWorkspace();

    // Window operations.
    void OpenOrderDialog(const std::string& symbol, TTradeType type);
    void OpenPendingOrder(const std::string& symbol);
    void OpenCloseDialog(const std::string& billId);
    void OpenModifyDialog(const std::string& billId);
    void OpenPendingDialog(const std::string& billId);
    void ShowSymbolChart(const std::string& symbol);
    void UpdateTitle();
    void UpdateAccountLine();
    // The chart manager's bar under the cursor, shown above the active chart.
    void ShowKLineHint(const std::string& symbol, double open, double high, double low, double close, double time);
    void HandleTick(const TTickRecord& tick);
    void Timer_IdleTimer();
    // Shows the price alerts tab and opens a new alert on the symbol (at the level when not 0).
    void NewPriceAlert(const std::string& symbol, double level = 0);
    TPriceAlerts& PriceAlerts() const { return *m_priceAlerts; }
    void SearchHistory();
    void PayClick();
    // The account dialogs, each run modally.
    void ShowAccountInfo();
    void ShowPasswordDialog();
    void ShowAccountReport(bool activity);
    void ShowDividends();
    void ShowAbout();
    // Every key the window and the charts answer to, taken from the actions themselves.
    void ShowShortcuts();
    void Pay2Click();
    void cmbProListTypeChange(int index);
    // True when the account line is drawn as a warning.
    bool AccountLineIsRed() const { return m_accountLineRed; }
    bool Offline() const { return m_offline; }
    // Notices the user did not ask for (late order results, the server's notices,
    // the margin call) collect in one window that stays open until read.
    void ShowNotice(const QString& text);
    QMessageBox* NoticeBox() const { return m_noticeBox; }

    const std::string& CurrentSymbol() const { return m_currentSymbol; }
    // The product selected in the quote view in front (list or tiles).
    const std::string& SelectedQuoteSymbol() const;
    const std::string& SelectedBillId() const { return m_selectedBillId; }

    TNxRateGrid* RateGrid() const { return m_rateGrid; }
    TNxRatePanel* RatePanel() const { return m_ratePanel; }
    TNxRSSNewsGrid* NewsGrid() const { return m_newsGrid; }
    TNxOrderGridS* OrderGrid() const { return m_orderGrid; }
    TNxPendOrderGridS* PendOrderGrid() const { return m_pendGrid; }
    TNxHistOrderGrid* HistGrid() const { return m_histGrid; }
    TNxAccountInfoGrid* AccountGrid() const { return m_accountGrid; }
    TfrmBroadcastDlg* BroadcastDlg() const { return m_broadcastDlg; }
    TNxChartXMng* ChartMng() const { return m_chartMng; }

    // Actions, named as the text table knows them.
    QAction* actAccountInfo = nullptr;
    QAction* actTrade_New = nullptr;
    QAction* actTradePend_New = nullptr;
    QAction* actTrade_Close = nullptr;
    QAction* actTrade_StopLimitDel = nullptr;
    QAction* actTrade_CloseALL = nullptr;
    QAction* actTrade_Sell = nullptr;
    QAction* actTrade_Buy = nullptr;
    QAction* actChart = nullptr;
    QAction* actPriceAlert = nullptr;
    QAction* actAccountPwd = nullptr;
    QAction* actAccountRefresh = nullptr;
    QAction* actAccountRpt1 = nullptr;
    QAction* actAccountRpt2 = nullptr;
    QAction* actAccountRpt3 = nullptr;
    QAction* actSysMessages = nullptr;
    QAction* actSysAbout = nullptr;
    QAction* actSysShortcuts = nullptr;
    QAction* actSysExit = nullptr;
    QAction* actChart_CrossHairs = nullptr;
    QAction* actChart_CloseTab = nullptr;
    QAction* actChart_NextTab = nullptr;
    QAction* actChart_PrevTab = nullptr;
    QAction* actChart_Remove = nullptr;
    QAction* actChart_Zoomin = nullptr;
    QAction* actChart_Zoomout = nullptr;
    QAction* actChart_LineTrend = nullptr;
    QAction* actChart_GannFan = nullptr;
    QAction* actChart_FibonacciArcs = nullptr;
    QAction* actChart_FibonacciRetracements = nullptr;
    QAction* actChart_RaffRegression = nullptr;
    QAction* actChart_AddText = nullptr;
    QAction* actChart_StockBar = nullptr;
    QAction* actChart_StockBar2 = nullptr;
    QAction* actChart_Option = nullptr;
    QAction* actChart_period[9] = {};
    QAction* miPay = nullptr;
    QAction* miPay2 = nullptr;
    QAction* miCalc = nullptr;
    QAction* miNotepad = nullptr;
    QMenu* pmQuoteGrid = nullptr;
    QMenu* pmOrderGrid = nullptr;

    QLabel* lblCustInfo = nullptr;
    QToolButton* btnAccountRefresh = nullptr;
    QLabel* lblConnection = nullptr;
    QWidget* pnQuote = nullptr;
    QLabel* lblTickHint = nullptr;
    QComboBox* cmbProListType = nullptr;
    QStackedWidget* stQuote = nullptr;
    QWidget* pnTickGrid = nullptr;
    QWidget* pnRatePanel = nullptr;
    QWidget* pnChart = nullptr;
    QLabel* lblChartKHint = nullptr;
    QToolButton* btnSell = nullptr;
    QToolButton* btnBuy = nullptr;
    QWidget* pnChartArea = nullptr;
    QTabWidget* pcBottom = nullptr;
    QDateEdit* dtHistStartDate = nullptr;
    QTimeEdit* dtHistStartTime = nullptr;
    QDateEdit* dtHistEndDate = nullptr;
    QTimeEdit* dtHistEndTime = nullptr;
    QPushButton* btnHistSearch = nullptr;
    QSplitter* splMain = nullptr;
    QSplitter* splTop = nullptr;

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    QAction* NewAction(const char* name, const QString& caption, int tag = 0);
    void BuildActions();
    void BuildMenus();
    void BuildLayout();
    void FormCreate();
    void AttachTradingEvents();
    void DetachTradingEvents();
    void UpdateActionStates();
    void UpdateSideButtons(double bid, double ask, int digit);
    void CheckConnection();
    void ShowLinkState();
    void ServerQuit();
    bool CanTrade() const;
    bool IsOpenPosition(const std::string& billId) const;
    bool IsPendingOrder(const std::string& billId) const;
    void RunTool(const std::vector<const char*>& programs);
    void OpenFundPage(bool second);
    void actTrade_CloseExecute();
    void actTrade_StopLimitDelExecute();
    void actChartExecute();
    void actTrade_CloseALLExecute();
    void ChangePeriod(QAction* action);
    void CreateChartManager();
    void ChartActivated(const std::string& symbol, int period);
    void RestoreCharts();
    void SaveCharts();
    TWorkspace CaptureWorkspace() const;
    void ApplyLayout(const TWorkspace& w);
    static constexpr int kPriceAlertsTab = 5;

    TAppDM& m_dm;
    TExplorerPlugins m_plugins;
    TNxRateGrid* m_rateGrid = nullptr;
    TNxRatePanel* m_ratePanel = nullptr;
    TNxRSSNewsGrid* m_newsGrid = nullptr;
    TNxOrderGridS* m_orderGrid = nullptr;
    TNxPendOrderGridS* m_pendGrid = nullptr;
    TNxHistOrderGrid* m_histGrid = nullptr;
    TNxAccountInfoGrid* m_accountGrid = nullptr;
    TfrmBroadcastDlg* m_broadcastDlg = nullptr;
    TNxChartXMng* m_chartMng = nullptr;
    std::unique_ptr<TChartOrders> m_chartOrders;
    std::unique_ptr<TTickWatch> m_tickWatch;
    std::unique_ptr<TPriceAlerts> m_priceAlerts;
    TNxPriceAlertPanel* m_alertPanel = nullptr;
    QTimer m_idleTimer;
    QTimer m_connectionTimer;

    std::string m_currentSymbol;
    std::string m_selectedBillId;
    std::string m_selectedBillType;
    std::string m_chartSymbol;
    int m_chartDigit = 0;
    QString m_chartName;
    QString m_sellText;
    QString m_buyText;
    QString m_accountLineTemplate;
    bool m_accountLineDirty = false;
    bool m_accountLineRed = false;
    bool m_sideButtonsDirty = false;
    double m_sideBid = 0;
    double m_sideAsk = 0;
    bool m_offline = false;
    bool m_marginCallShown = false;
    bool m_quitting = false;
    QMessageBox* m_noticeBox = nullptr;
    QStringList m_notices;
    bool m_tickFeedStarted = false;
    // The charts of the last run are opened once the session is ready; saving before
    // that would lose them.
    bool m_chartsRestored = false;
};
