/*
 * Builds and runs the main trading window. The constructor creates the actions, widgets and menus,
 * then FormCreate places the grids and panels, connects the session's signals and starts a
 * single-shot idle timer that begins the tick feed and restores or opens charts. Ticks reach
 * HandleTick, which updates the views and marks the account line and the trade buttons dirty;
 * FlushPending redraws those when the repaint clock runs. Trading commands go through m_plugins,
 * which BuiltInPlugins fills with modal dialogs. Closing saves the charts and the workspace, and
 * the destructor cuts every path by which the data module could call back.
 */
#include "frmExplorer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <mutex>

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDate>
#include <QDateEdit>
#include <QDesktopServices>
#include <QDialog>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QSplitter>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QStatusBar>
#include <QStyle>
#include <QTabWidget>
#include <QTableWidget>
#include <QTime>
#include <QTimeEdit>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include "app/ApplicationEx.h"
#include "app/ChartOrders.h"
#include "app/Workspace.h"
#include "chart/GP.h"
#include "chart/NxChartXMng.h"
#include "core/ClientConfig.h"
#include "core/SysDebugLog.h"
#include "core/TextUtils.h"
#include "core/ToolsUtils.h"
#include "records/CustBills.h"
#include "records/CustHistorys.h"
#include "records/Customers.h"
#include "records/Products.h"
#include "records/SoftDistribution.h"
#include "records/SysParams.h"
#include "records/SysResources.h"
#include "records/TickRecord.h"
#include "session/AppDM.h"
#include "session/FundPage.h"
#include "session/OrderDesk.h"
#include "session/OrderTicket.h"
#include "session/PriceAlerts.h"
#include "session/TickWatch.h"
#include "terminal/NxAccountInfoGrid.h"
#include "terminal/NxHistOrderGrid.h"
#include "terminal/NxOrderGridS.h"
#include "terminal/NxPendOrderGridS.h"
#include "terminal/NxPriceAlertPanel.h"
#include "terminal/NxRSSNewsGrid.h"
#include "terminal/NxRateGrid.h"
#include "terminal/NxRatePanel.h"
#include "terminal/StatementReport.h"
#include "terminal/TextBridge.h"
#include "terminal/TranslateForm.h"
#include "terminal/UiTools.h"
#include "terminal/frmAbout.h"
#include "terminal/frmAccountDV.h"
#include "terminal/frmAccountDlgX.h"
#include "terminal/frmAccountPwd.h"
#include "terminal/frmAccountRpt.h"
#include "terminal/frmBroadcastDlg.h"
#include "terminal/frmCustFundInOut.h"
#include "terminal/frmOrderNewDlgEx.h"
#include "terminal/frmOrderSellDlgEx.h"
#include "terminal/frmTradePendDlg.h"

namespace {

// The indexes match TNxChartXMng::kPeriods: entry i names the period whose value
// actChart_period[i] carries as its tag.
const char* const kPeriodNames[9] = {"M1", "M5", "M15", "M30", "H1", "H4", "D1", "W1", "MN"};

QWidget* NewPanel(QWidget* parent, const char* name)
{
    auto* w = new QWidget(parent);
    w->setObjectName(QString::fromLatin1(name));
    return w;
}

// The time's milliseconds are dropped; only whole seconds reach EncodeDateTime.
TDateTime ToDateTime(const QDate& d, const QTime& t)
{
    return EncodeDateTime(d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second());
}

} // namespace

TfrmExplorer::TfrmExplorer(TAppDM& dm, QWidget* parent)
    : QMainWindow(parent),
      m_dm(dm)
{
    setObjectName(QStringLiteral("frmExplorer"));
    // The title names the account and is made by UpdateTitle, not taken from the table.
    SetTag(this, kNoTranslateTag);
    // The order matters. The layout's trade buttons take actions made by BuildActions, the menus
    // and bars reuse those actions, and FormCreate fills panels that BuildLayout made.
    BuildActions();
    BuildLayout();
    BuildMenus();
    FormCreate();
}

TfrmExplorer::~TfrmExplorer()
{
    // Unregistered first, so the repaint clock no longer refers to this window, and both timers
    // are stopped so no timeout reaches a half-destroyed window.
    TNxRepaintClock::Unregister(this);
    m_idleTimer.stop();
    m_connectionTimer.stop();
    // The data module outlives the window: nothing of it may call back here.
    m_tickWatch.reset();
    m_priceAlerts->Unwatch();
    DetachTradingEvents();
    // The chart manager is a child widget, freed by the base class's destructor only after
    // m_chartOrders and the other members are gone. Its callbacks into this window and its order
    // source are therefore cleared here.
    m_chartMng->OnChartActiveEvent = nullptr;
    m_chartMng->OnSymbolShowKLineEvent = nullptr;
    m_chartMng->SetOrderSource(nullptr);
}

// A tag of 0 sets no tag. The chart commands read their tag back with Tag to tell the chart
// manager which tool, style or period they mean.
QAction* TfrmExplorer::NewAction(const char* name, const QString& caption, int tag)
{
    auto* a = new QAction(caption, this);
    a->setObjectName(QString::fromLatin1(name));
    if (tag != 0)
        SetTag(a, tag);
    return a;
}

void TfrmExplorer::BuildActions()
{
    actAccountInfo = NewAction("actAccountInfo", QStringLiteral("账户信息"));
    actTrade_New = NewAction("actTrade_New", QStringLiteral("市价订单"));
    // Opens the dialog only: no key sends an order by itself.
    actTrade_New->setShortcut(QKeySequence(Qt::Key_F9));
    actTradePend_New = NewAction("actTradePend_New", QStringLiteral("委托订单"));
    actTrade_Close = NewAction("actTrade_Close", QStringLiteral("平仓"));
    actTrade_StopLimitDel = NewAction("actTrade_StopLimitDel", QStringLiteral("修改或删除订单"));
    actTrade_CloseALL = NewAction("actTrade_CloseALL", QStringLiteral("平仓所有"));
    actTrade_Sell = NewAction("actTrade_Sell", QStringLiteral("卖出"));
    actTrade_Buy = NewAction("actTrade_Buy", QStringLiteral("买入"));
    // Their captions carry live prices: translation would only overwrite them.
    SetTag(actTrade_Sell, kNoTranslateTag);
    SetTag(actTrade_Buy, kNoTranslateTag);
    actChart = NewAction("actChart", QStringLiteral("图表"));
    actPriceAlert = NewAction("actPriceAlert", QStringLiteral("价格提醒..."));
    actAccountPwd = NewAction("actAccountPwd", QStringLiteral("设置密码"));
    actAccountRefresh = NewAction("actAccountRefresh", QStringLiteral("账户刷新"));
    actAccountRpt1 = NewAction("actAccountRpt1", QStringLiteral("客户报表"));
    actAccountRpt2 = NewAction("actAccountRpt2", QStringLiteral("活动报表"));
    actAccountRpt3 = NewAction("actAccountRpt3", QStringLiteral("账户红利"));
    actSysMessages = NewAction("actSysMessages", QStringLiteral("系统信息"));
    actSysAbout = NewAction("actSysAbout", QStringLiteral("关于平台"));
    actSysShortcuts = NewAction("actSysShortcuts", QStringLiteral("快捷键"));
    actSysExit = NewAction("actSysExit", QStringLiteral("退出系统"));
    actChart_CrossHairs = NewAction("actChart_CrossHairs", QStringLiteral("十字线"));
    actChart_CrossHairs->setShortcut(QKeySequence(Qt::Key_F8));
    actChart_CloseTab = NewAction("actChart_CloseTab", QStringLiteral("关闭图表"));
    actChart_CloseTab->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_F4), QKeySequence(Qt::CTRL | Qt::Key_W)});
    actChart_NextTab = NewAction("actChart_NextTab", QStringLiteral("下一个图表"));
    actChart_NextTab->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Tab));
    actChart_PrevTab = NewAction("actChart_PrevTab", QStringLiteral("上一个图表"));
    actChart_PrevTab->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab));
    // Not in a menu: the window itself carries their keys.
    addActions({actChart_CloseTab, actChart_NextTab, actChart_PrevTab});
    actChart_Remove = NewAction("actChart_Remove", QStringLiteral("删除"));
    actChart_Zoomin = NewAction("actChart_Zoomin", QStringLiteral("放大"));
    actChart_Zoomin->setShortcut(QKeySequence(Qt::Key_Up));
    actChart_Zoomout = NewAction("actChart_Zoomout", QStringLiteral("缩小"));
    actChart_Zoomout->setShortcut(QKeySequence(Qt::Key_Down));
    // These tags are passed unchanged to StartDrawTool by the handlers at the end of this method.
    actChart_LineTrend = NewAction("actChart_LineTrend", QStringLiteral("趋势线"), 2);
    actChart_GannFan = NewAction("actChart_GannFan", QStringLiteral("江恩角度线"), 20);
    actChart_FibonacciArcs = NewAction("actChart_FibonacciArcs", QStringLiteral("圆弧"), 7);
    actChart_FibonacciRetracements = NewAction("actChart_FibonacciRetracements", QStringLiteral("百分比线"), 11);
    actChart_RaffRegression = NewAction("actChart_RaffRegression", QStringLiteral("费波拉契线"), 17);
    actChart_AddText = NewAction("actChart_AddText", QStringLiteral("文字"), 24);
    actChart_StockBar = NewAction("actChart_StockBar", QStringLiteral("蜡烛图"));
    // The bar style's tag goes to SetKStyle; the candle style is created without a tag.
    actChart_StockBar2 = NewAction("actChart_StockBar2", QStringLiteral("竹节图"), 1);
    actChart_Option = NewAction("actChart_Option", QStringLiteral("指标"));
    // The group is exclusive, so checking one style unchecks the other.
    auto* styles = new QActionGroup(this);
    for (QAction* a : {actChart_StockBar, actChart_StockBar2}) {
        a->setCheckable(true);
        styles->addAction(a);
    }
    actChart_StockBar->setChecked(true);
    auto* periods = new QActionGroup(this);
    // Each period action carries the chart manager's period value as its tag. ChangePeriod sends
    // that value, and ChartActivated matches it back to check the right action.
    for (int i = 0; i < 9; ++i) {
        char name[40];
        std::snprintf(name, sizeof name, "actChart_period_%s", kPeriodNames[i]);
        actChart_period[i] = NewAction(name, QString::fromLatin1(kPeriodNames[i]), TNxChartXMng::kPeriods[i]);
        actChart_period[i]->setCheckable(true);
        periods->addAction(actChart_period[i]);
    }
    actChart_period[3]->setChecked(true); // M30
    miPay = NewAction("miPay", QStringLiteral("银商转账"));
    miPay2 = NewAction("miPay2", QStringLiteral("农行托管"));
    miCalc = NewAction("miCalc", QStringLiteral("计算器"));
    miNotepad = NewAction("miNotepad", QStringLiteral("记事本"));

    // The market order takes the symbol picked in the quote view now visible. The pending order
    // and the price alert take the last symbol picked in either view, and Sell and Buy take the
    // chart's symbol.
    connect(actTrade_New, &QAction::triggered, this,
            [this] { OpenOrderDialog(SelectedQuoteSymbol(), TTradeType::ttAll); });
    connect(actTradePend_New, &QAction::triggered, this, [this] { OpenPendingOrder(m_currentSymbol); });
    connect(actTrade_Close, &QAction::triggered, this, &TfrmExplorer::actTrade_CloseExecute);
    connect(actTrade_StopLimitDel, &QAction::triggered, this, &TfrmExplorer::actTrade_StopLimitDelExecute);
    connect(actTrade_CloseALL, &QAction::triggered, this, &TfrmExplorer::actTrade_CloseALLExecute);
    connect(actTrade_Sell, &QAction::triggered, this, [this] { OpenOrderDialog(m_chartSymbol, TTradeType::ttSell); });
    connect(actTrade_Buy, &QAction::triggered, this, [this] { OpenOrderDialog(m_chartSymbol, TTradeType::ttBuy); });
    connect(actChart, &QAction::triggered, this, &TfrmExplorer::actChartExecute);
    connect(actPriceAlert, &QAction::triggered, this, [this] { NewPriceAlert(m_currentSymbol); });
    connect(actAccountRefresh, &QAction::triggered, this, [this] { m_dm.RefreshAccount(); });
    connect(actAccountInfo, &QAction::triggered, this, &TfrmExplorer::ShowAccountInfo);
    connect(actAccountPwd, &QAction::triggered, this, &TfrmExplorer::ShowPasswordDialog);
    connect(actAccountRpt1, &QAction::triggered, this, [this] { ShowAccountReport(false); });
    connect(actAccountRpt2, &QAction::triggered, this, [this] { ShowAccountReport(true); });
    connect(actAccountRpt3, &QAction::triggered, this, &TfrmExplorer::ShowDividends);
    connect(actSysMessages, &QAction::triggered, this, [this] {
        if (m_broadcastDlg)
            m_broadcastDlg->ShowLatest();
    });
    connect(actSysAbout, &QAction::triggered, this, &TfrmExplorer::ShowAbout);
    connect(actSysShortcuts, &QAction::triggered, this, &TfrmExplorer::ShowShortcuts);
    // Exit closes the window, so it passes through closeEvent's question and the saving.
    connect(actSysExit, &QAction::triggered, this, &QWidget::close);
    connect(miPay, &QAction::triggered, this, &TfrmExplorer::PayClick);
    connect(miPay2, &QAction::triggered, this, &TfrmExplorer::Pay2Click);
    // RunTool starts the first of these programs that it finds on the path and can launch.
    connect(miCalc, &QAction::triggered, this, [this] {
        RunTool({"gnome-calculator", "kcalc", "galculator", "qalculate-gtk", "mate-calc", "xcalc"});
    });
    connect(miNotepad, &QAction::triggered, this, [this] {
        RunTool({"gedit", "gnome-text-editor", "kate", "mousepad", "xed", "pluma", "leafpad", "xedit"});
    });
    connect(periods, &QActionGroup::triggered, this, &TfrmExplorer::ChangePeriod);
    // Chart commands act on the active chart.
    connect(actChart_CrossHairs, &QAction::triggered, this, [this] { m_chartMng->ToggleCursor(); });
    connect(actChart_CloseTab, &QAction::triggered, this,
            [this] { m_chartMng->CloseChart(m_chartMng->currentIndex()); });
    connect(actChart_NextTab, &QAction::triggered, this, [this] { m_chartMng->StepChart(1); });
    connect(actChart_PrevTab, &QAction::triggered, this, [this] { m_chartMng->StepChart(-1); });
    connect(actChart_Remove, &QAction::triggered, this, [this] { m_chartMng->RemoveIndicators(); });
    connect(actChart_Zoomin, &QAction::triggered, this, [this] { m_chartMng->ZoomIn(); });
    connect(actChart_Zoomout, &QAction::triggered, this, [this] { m_chartMng->ZoomOut(); });
    for (QAction* a : {actChart_LineTrend, actChart_GannFan, actChart_FibonacciArcs, actChart_FibonacciRetracements,
                       actChart_RaffRegression, actChart_AddText})
        connect(a, &QAction::triggered, this, [this, a] { m_chartMng->StartDrawTool(Tag(a)); });
    for (QAction* a : {actChart_StockBar, actChart_StockBar2})
        connect(a, &QAction::triggered, this, [this, a] { m_chartMng->SetKStyle(Tag(a)); });
    connect(actChart_Option, &QAction::triggered, this, [this] { m_chartMng->ShowIndicatorConfig(); });
}

// Menus and bars only arrange the actions. An action placed in several of them keeps one text and
// one enabled state in all places.
void TfrmExplorer::BuildMenus()
{
    QMenuBar* bar = menuBar();
    auto addMenu = [&](const char* name, const QString& title) {
        QMenu* m = bar->addMenu(title);
        m->setObjectName(QString::fromLatin1(name));
        return m;
    };
    QMenu* file = addMenu("mnuFile", QStringLiteral("文件(&F)"));
    file->addAction(actAccountPwd);
    file->addSeparator();
    file->addAction(actAccountRefresh);
    file->addSeparator();
    file->addAction(actSysMessages);
    file->addSeparator();
    file->addAction(actSysExit);
    QMenu* trade = addMenu("mnuTrade", QStringLiteral("在线交易(&T)"));
    trade->addAction(actTrade_New);
    trade->addAction(actTradePend_New);
    QMenu* fund = addMenu("mnuFund", QStringLiteral("资金管理(&M)"));
    fund->addAction(miPay2);
    fund->addAction(miPay);
    QMenu* reports = addMenu("mnuReport", QStringLiteral("账户报表(&R)"));
    reports->addAction(actAccountRpt3);
    // The dividends report keeps its action but is hidden in the menu.
    actAccountRpt3->setVisible(false);
    reports->addAction(actAccountRpt1);
    reports->addAction(actAccountRpt2);
    QMenu* tools = addMenu("mnuTools", QStringLiteral("交易工具(&O)"));
    tools->addAction(miCalc);
    tools->addAction(miNotepad);
    QMenu* help = addMenu("mnuHelp", QStringLiteral("关于平台"));
    help->addAction(actSysShortcuts);
    help->addSeparator();
    help->addAction(actSysAbout);

    // These two context menus are popped up by the grids' customContextMenuRequested handlers in
    // FormCreate.
    pmOrderGrid = new QMenu(this);
    pmOrderGrid->setObjectName(QStringLiteral("pmOrderGrid"));
    pmOrderGrid->addAction(actTrade_New);
    pmOrderGrid->addAction(actTrade_Close);
    pmOrderGrid->addAction(actTrade_CloseALL);
    pmOrderGrid->addAction(actTrade_StopLimitDel);
    pmQuoteGrid = new QMenu(this);
    pmQuoteGrid->setObjectName(QStringLiteral("pmQuoteGrid"));
    pmQuoteGrid->addAction(actTrade_New);
    pmQuoteGrid->addAction(actTradePend_New);
    pmQuoteGrid->addSeparator();
    pmQuoteGrid->addAction(actChart);
    pmQuoteGrid->addAction(actPriceAlert);

    // A bar's title names it in the menu that shows and hides the bars.
    auto addBar = [&](const char* name, const QString& title) {
        QToolBar* tb = addToolBar(title);
        tb->setObjectName(QString::fromLatin1(name));
        tb->setToolButtonStyle(Qt::ToolButtonTextOnly);
        return tb;
    };
    TSYSResources* res = &m_dm.Resources();
    QToolBar* tbAccount = addBar("tbAccount", ResText(res, "TfrmExplorer", "BarAccount", "账户"));
    tbAccount->addActions({actAccountInfo, actAccountRpt1, actTrade_New});
    // Before the chart tools: on a narrow screen those go to the overflow, not the exit.
    QToolBar* tbSystem = addBar("tbSystem", ResText(res, "TfrmExplorer", "BarSystem", "系统"));
    tbSystem->addActions({actSysAbout, actSysExit});
    QToolBar* tbChart = addBar("tbChart", ResText(res, "TfrmExplorer", "BarChart", "图表工具"));
    tbChart->addActions({actChart_CrossHairs, actChart_Remove});
    tbChart->addSeparator();
    tbChart->addActions({actChart_Zoomin, actChart_Zoomout});
    tbChart->addSeparator();
    tbChart->addActions({actChart_LineTrend, actChart_GannFan, actChart_FibonacciArcs, actChart_FibonacciRetracements,
                         actChart_AddText, actChart_StockBar, actChart_StockBar2});
    tbChart->addSeparator();
    tbChart->addAction(actChart_Option);
    QToolBar* tbPeriod = addBar("tbPeriod", ResText(res, "TfrmExplorer", "BarPeriod", "周期"));
    for (QAction* a : actChart_period)
        tbPeriod->addAction(a);
}

// Splitters, grids and tab pages get object names because the workspace file keeps their sizes and
// the front tab by those names.
void TfrmExplorer::BuildLayout()
{
    auto* central = NewPanel(this, "pnClient");
    auto* v = new QVBoxLayout(central);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);

    splMain = new QSplitter(Qt::Vertical, central);
    splMain->setObjectName(QStringLiteral("splMain"));
    splTop = new QSplitter(Qt::Horizontal, splMain);
    splTop->setObjectName(QStringLiteral("splTop"));

    // Quotes: a header with the hint and the list/tiles switch over the two views.
    pnQuote = NewPanel(splTop, "pnQuote");
    auto* qv = new QVBoxLayout(pnQuote);
    qv->setContentsMargins(0, 0, 0, 0);
    qv->setSpacing(0);
    auto* header = NewPanel(pnQuote, "pnQuoteHeader");
    auto* hh = new QHBoxLayout(header);
    hh->setContentsMargins(4, 2, 4, 2);
    lblTickHint = new QLabel(QStringLiteral("行情报价"), header);
    lblTickHint->setObjectName(QStringLiteral("lblTickHint"));
    cmbProListType = new QComboBox(header);
    cmbProListType->setObjectName(QStringLiteral("cmbProListType"));
    // Two empty items make index 0 the list and 1 the tiles; cmbProListTypeChange and the kept
    // QuoteMode both rely on that order.
    cmbProListType->addItems({QString(), QString()}); // texts from the table in FormCreate
    hh->addWidget(lblTickHint, 1);
    hh->addWidget(cmbProListType);
    qv->addWidget(header);
    stQuote = new QStackedWidget(pnQuote);
    // The stack's page order does not matter, because the switch selects pages by widget.
    pnTickGrid = NewPanel(stQuote, "pnTickGrid");
    pnRatePanel = NewPanel(stQuote, "pnRatePanel");
    stQuote->addWidget(pnTickGrid);
    stQuote->addWidget(pnRatePanel);
    qv->addWidget(stQuote, 1);
    connect(cmbProListType, &QComboBox::currentIndexChanged, this, &TfrmExplorer::cmbProListTypeChange);

    // Chart area: a bar with the bar hint and the two trade buttons over the charts.
    pnChart = NewPanel(splTop, "pnChart");
    auto* cv = new QVBoxLayout(pnChart);
    cv->setContentsMargins(0, 0, 0, 0);
    cv->setSpacing(0);
    auto* chartBar = NewPanel(pnChart, "pnChartTop");
    auto* ch = new QHBoxLayout(chartBar);
    ch->setContentsMargins(4, 2, 4, 2);
    lblChartKHint = new QLabel(chartBar);
    lblChartKHint->setObjectName(QStringLiteral("lblChartKHint"));
    lblChartKHint->setTextFormat(Qt::RichText);
    btnSell = new QToolButton(chartBar);
    btnSell->setObjectName(QStringLiteral("btnSell"));
    // The buttons show their actions' texts, which UpdateSideButtons rewrites with the chart's
    // prices.
    btnSell->setDefaultAction(actTrade_Sell);
    btnBuy = new QToolButton(chartBar);
    btnBuy->setObjectName(QStringLiteral("btnBuy"));
    btnBuy->setDefaultAction(actTrade_Buy);
    ch->addWidget(lblChartKHint, 1);
    ch->addWidget(btnSell);
    ch->addWidget(btnBuy);
    cv->addWidget(chartBar);
    pnChartArea = NewPanel(pnChart, "pnChartArea");
    pnChartArea->setAutoFillBackground(true);
    QPalette dark = pnChartArea->palette();
    dark.setColor(QPalette::Window, QColor(24, 28, 36));
    pnChartArea->setPalette(dark);
    cv->addWidget(pnChartArea, 1);
    splTop->addWidget(pnQuote);
    splTop->addWidget(pnChart);
    // The chart side takes any extra width.
    splTop->setStretchFactor(1, 1);

    // The order and account tabs, tabs at the bottom.
    pcBottom = new QTabWidget(splMain);
    pcBottom->setObjectName(QStringLiteral("pcBottom"));
    pcBottom->setTabPosition(QTabWidget::South);
    auto addTab = [&](const char* name, const QString& caption) {
        QWidget* page = NewPanel(pcBottom, name);
        auto* l = new QVBoxLayout(page);
        l->setContentsMargins(0, 0, 0, 0);
        l->setSpacing(0);
        pcBottom->addTab(page, caption);
        return page;
    };
    // FormCreate reaches these pages by index: 0 open orders, 1 pending, 2 history, 3 news, 4
    // account, then the alerts page at kPriceAlertsTab. A new tab placed among them would shift
    // those indexes.
    addTab("tsOpenOrders", QStringLiteral("持仓订单"));
    addTab("tsPendOrders", QStringLiteral("委托订单"));
    QWidget* hist = addTab("tsHistory", QStringLiteral("交易记录"));
    auto* filter = NewPanel(hist, "pnHistFilter");
    auto* fh = new QHBoxLayout(filter);
    fh->setContentsMargins(4, 2, 4, 2);
    auto* lblFrom = new QLabel(QStringLiteral("开始时间 从:"), filter);
    lblFrom->setObjectName(QStringLiteral("lblHistFrom"));
    auto* lblTo = new QLabel(QStringLiteral("到"), filter);
    lblTo->setObjectName(QStringLiteral("lblHistTo"));
    dtHistStartDate = new QDateEdit(filter);
    dtHistStartDate->setObjectName(QStringLiteral("dtHistStartDate"));
    dtHistStartDate->setCalendarPopup(true);
    // The default times cover the whole day, 00:00:00 to 23:59:59.
    dtHistStartTime = new QTimeEdit(QTime(0, 0, 0), filter);
    dtHistStartTime->setObjectName(QStringLiteral("dtHistStartTime"));
    dtHistStartTime->setDisplayFormat(QStringLiteral("HH:mm:ss"));
    dtHistEndDate = new QDateEdit(filter);
    dtHistEndDate->setObjectName(QStringLiteral("dtHistEndDate"));
    dtHistEndDate->setCalendarPopup(true);
    dtHistEndTime = new QTimeEdit(QTime(23, 59, 59), filter);
    dtHistEndTime->setObjectName(QStringLiteral("dtHistEndTime"));
    dtHistEndTime->setDisplayFormat(QStringLiteral("HH:mm:ss"));
    for (QDateEdit* d : {dtHistStartDate, dtHistEndDate})
        d->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    btnHistSearch = new QPushButton(QStringLiteral("检索"), filter);
    btnHistSearch->setObjectName(QStringLiteral("btnHistSearch"));
    fh->addWidget(lblFrom);
    fh->addWidget(dtHistStartDate);
    fh->addWidget(dtHistStartTime);
    fh->addWidget(lblTo);
    fh->addWidget(dtHistEndDate);
    fh->addWidget(dtHistEndTime);
    fh->addWidget(btnHistSearch);
    fh->addStretch();
    hist->layout()->addWidget(filter);
    connect(btnHistSearch, &QPushButton::clicked, this, &TfrmExplorer::SearchHistory);
    addTab("tsNews", QStringLiteral("市场新闻"));
    addTab("tsAccount", QStringLiteral("账户信息"));
    addTab("tsPriceAlerts", QStringLiteral("价格提醒"));
    pcBottom->setCurrentIndex(0);
    splMain->addWidget(splTop);
    splMain->addWidget(pcBottom);
    // The charts take three parts of any extra height and the tabs one part.
    splMain->setStretchFactor(0, 3);
    splMain->setStretchFactor(1, 1);
    v->addWidget(splMain, 1);

    // The account line with its refresh button, and the link state.
    auto* status = NewPanel(central, "pnStatus");
    auto* sh = new QHBoxLayout(status);
    sh->setContentsMargins(6, 2, 6, 2);
    lblCustInfo = new QLabel(status);
    lblCustInfo->setObjectName(QStringLiteral("lblCustInfo"));
    lblCustInfo->setTextFormat(Qt::RichText);
    // Longer languages would otherwise set the window's narrowest width.
    lblCustInfo->setWordWrap(true);
    btnAccountRefresh = new QToolButton(status);
    btnAccountRefresh->setObjectName(QStringLiteral("btnAccountRefresh"));
    btnAccountRefresh->setDefaultAction(actAccountRefresh);
    lblConnection = new QLabel(status);
    lblConnection->setObjectName(QStringLiteral("lblConnection"));
    // It stays hidden until ShowLinkState reports a link that is not online.
    lblConnection->setStyleSheet(QStringLiteral("color: #FF0000; font-weight: bold;"));
    lblConnection->hide();
    // The line takes the width there is, so it wraps only when the window is too narrow for it.
    sh->addWidget(lblCustInfo, 1);
    sh->addSpacing(5);
    sh->addWidget(btnAccountRefresh);
    sh->addWidget(lblConnection);
    v->addWidget(status);
    setCentralWidget(central);
    // These are the starting sizes; a kept workspace overrides them in ApplyLayout.
    splTop->setSizes({350, 900});
    splMain->setSizes({520, 260});
}

void TfrmExplorer::FormCreate()
{
    // From here on, an exception escaping an event handler is logged instead of ending the
    // program.
    TApplicationEx::SetErrorHandler(
        [](const std::string& message) { WriteLogFmt("Application Error: %s", message.c_str()); });

    const QDate today = QDate::currentDate();
    dtHistStartDate->setDate(today);
    dtHistEndDate->setDate(today);
    const TSoftDistribution& dist = m_dm.Distribution();
    // With TradeHost5B empty, the second fund command is hidden.
    if (dist.TradeHost5B.empty())
        miPay2->setVisible(false);

    TSYSResources& res = m_dm.Resources();
    // The combo items and tool-bar texts are set after the translation, so they come straight from
    // the table as written below.
    TranslateForm(res, this);
    cmbProListType->setItemText(0, ResText(&res, "TfrmExplorer", "QuoteList", "产品列表"));
    cmbProListType->setItemText(1, ResText(&res, "TfrmExplorer", "QuoteTiles", "产品格子"));
    // Shorter names on the tool bars than in the menus, so the period bar still fits
    // where the English names are long.
    actAccountInfo->setIconText(ResText(&res, "TfrmExplorer", "BarAccountInfo", "账户信息"));
    actAccountRpt1->setIconText(ResText(&res, "TfrmExplorer", "BarStatement", "客户报表"));
    actChart_Remove->setIconText(ResText(&res, "TfrmExplorer", "BarRemove", "删除"));
    actChart_FibonacciArcs->setIconText(ResText(&res, "TfrmExplorer", "BarFiboArcs", "圆弧"));
    actChart_FibonacciRetracements->setIconText(ResText(&res, "TfrmExplorer", "BarFiboLevels", "百分比线"));
    actChart_StockBar->setIconText(ResText(&res, "TfrmExplorer", "BarCandles", "蜡烛图"));
    UpdateTitle();

    TCustomerItem& customer = m_dm.Customer();
    // Read once: the trade callbacks below are installed only when the account could trade at
    // creation. The actions follow CanTrade separately through UpdateActionStates.
    const bool canTrade = customer.bCanTrade == 1;

    // Gives a panel a margin-free layout when it has none and adds the widget below anything
    // already there.
    auto place = [](QWidget* panel, QWidget* grid) {
        if (!panel->layout()) {
            auto* l = new QVBoxLayout(panel);
            l->setContentsMargins(0, 0, 0, 0);
        }
        panel->layout()->addWidget(grid);
    };

    m_rateGrid = new TNxRateGrid(pnTickGrid);
    m_rateGrid->setObjectName(QStringLiteral("RateGrid"));
    m_rateGrid->ApplyDefaultLook();
    m_rateGrid->Resources = &res;
    // Both quote views report selections into m_currentSymbol, which the pending-order and
    // price-alert commands use.
    m_rateGrid->OnSymbolSelected = [this](QObject*, const std::string& s) { m_currentSymbol = s; };
    m_rateGrid->OnSymbolNewChart = [this](QObject*, const std::string& s) { ShowSymbolChart(s); };
    if (canTrade)
        m_rateGrid->OnSymbolTrade = [this](QObject*, const std::string& s, TTradeType t) { OpenOrderDialog(s, t); };
    m_rateGrid->SetProducts(&m_dm.Products());
    m_rateGrid->LoadTitles();
    m_rateGrid->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_rateGrid, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { pmQuoteGrid->popup(m_rateGrid->viewport()->mapToGlobal(pos)); });
    place(pnTickGrid, m_rateGrid);
    // The keyboard starts on the quotes: arrows pick a product, Return opens its order.
    m_rateGrid->setFocus();

    m_ratePanel = new TNxRatePanel(pnRatePanel);
    m_ratePanel->setObjectName(QStringLiteral("RatePanel"));
    m_ratePanel->SYSResources = &res;
    m_ratePanel->OnSymbolSelected = [this](QObject*, const std::string& s) { m_currentSymbol = s; };
    // The tiles' chart corner opens a chart as the quote grid's chart column does.
    m_ratePanel->OnSymbolNewChart = [this](QObject*, const std::string& s) { ShowSymbolChart(s); };
    if (canTrade)
        m_ratePanel->OnSymbolTrade = [this](QObject*, const std::string& s, TTradeType t) { OpenOrderDialog(s, t); };
    m_ratePanel->SetProducts(&m_dm.Products());
    m_ratePanel->GroupTradableFirst = false;
    m_ratePanel->LayOutTiles();
    place(pnRatePanel, m_ratePanel);

    m_orderGrid = new TNxOrderGridS(pcBottom->widget(0));
    m_orderGrid->setObjectName(QStringLiteral("OrderGrid"));
    m_orderGrid->ApplyDefaultLook();
    m_orderGrid->Resources = &res;
    m_orderGrid->Products = &m_dm.Products();
    // The selected bill is kept by id and type; the commands look the id up again when they run.
    m_orderGrid->OnBillSelected = [this](QObject*, const std::string& id, const std::string& type) {
        m_selectedBillId = id;
        m_selectedBillType = type;
    };
    if (canTrade) {
        m_orderGrid->OnBillCloseTradeEvent = [this](QObject*, const std::string& id) { OpenCloseDialog(id); };
        m_orderGrid->OnBillStopLimit = [this](QObject*, const std::string& id, TTradePendType) {
            OpenModifyDialog(id);
        };
    }
    m_orderGrid->SetBills(&m_dm.OpenBills());
    m_orderGrid->SetCustomer(&customer);
    m_orderGrid->LoadTitles();
    m_orderGrid->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_orderGrid, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { pmOrderGrid->popup(m_orderGrid->viewport()->mapToGlobal(pos)); });
    place(pcBottom->widget(0), m_orderGrid);

    m_pendGrid = new TNxPendOrderGridS(pcBottom->widget(1));
    m_pendGrid->setObjectName(QStringLiteral("PendOrderGrid"));
    m_pendGrid->ApplyDefaultLook();
    m_pendGrid->Resources = &res;
    m_pendGrid->Products = &m_dm.Products();
    if (canTrade)
        m_pendGrid->OnBillPendViewEvent = [this](QObject*, const std::string& id) { OpenPendingDialog(id); };
    m_pendGrid->SetBills(&m_dm.PendingBills());
    m_pendGrid->LoadTitles();
    place(pcBottom->widget(1), m_pendGrid);

    m_histGrid = new TNxHistOrderGrid(pcBottom->widget(2));
    m_histGrid->setObjectName(QStringLiteral("HistGrid"));
    m_histGrid->ApplyDefaultLook();
    m_histGrid->Resources = &res;
    m_histGrid->Products = &m_dm.Products();
    m_histGrid->SetHistory(&m_dm.Historys());
    m_histGrid->LoadTitles();
    place(pcBottom->widget(2), m_histGrid);

    // The account grid sits at the left of a row with a stretch after it, at a fixed width.
    m_accountGrid = new TNxAccountInfoGrid(pcBottom->widget(4));
    m_accountGrid->setObjectName(QStringLiteral("AccountGrid"));
    m_accountGrid->ApplyDefaultLook();
    m_accountGrid->Resources = &res;
    m_accountGrid->SetCustomer(&customer);
    auto* accountRow = new QHBoxLayout;
    accountRow->addWidget(m_accountGrid);
    accountRow->addStretch(1);
    // Room for the scroll bar a low window gives it: the figures are never cut.
    m_accountGrid->setFixedWidth(m_accountGrid->GridWidth() +
                                 m_accountGrid->style()->pixelMetric(QStyle::PM_ScrollBarExtent));
    static_cast<QVBoxLayout*>(pcBottom->widget(4)->layout())->addLayout(accountRow, 1);

    // The account's price alerts, kept beside the program's other data.
    m_priceAlerts = std::make_unique<TPriceAlerts>();
    // There is one alert file per account id. A failed load is only logged, and the panel is built
    // either way.
    m_priceAlerts->SetFileName(TPriceAlerts::FileNameFor(customer.CustId));
    if (!m_priceAlerts->Load())
        WriteLogFmt("Price alerts: unreadable %s kept aside", m_priceAlerts->FileName().toStdString().c_str());
    m_alertPanel =
        new TNxPriceAlertPanel(*m_priceAlerts, m_dm.Products(), pcBottom->widget(kPriceAlertsTab), &m_dm.Resources());
    place(pcBottom->widget(kPriceAlertsTab), m_alertPanel);

    m_newsGrid = new TNxRSSNewsGrid(pcBottom->widget(3));
    m_newsGrid->setObjectName(QStringLiteral("NewsGrid"));
    m_newsGrid->Resources = &res;
    m_newsGrid->LoadTitles();
    m_newsGrid->ApplyDefaultLook();
    // The feed address also depends on whether the resource language index is 1.
    m_newsGrid->SetFeedUrl(TNxRSSNewsGrid::FeedAddress(m_dm.Config(), m_dm.Distribution(), res.LanguageIndex() == 1));
    // A feed that cannot be read keeps its last list; the line above it says why.
    auto* newsStatus = new QLabel(pcBottom->widget(3));
    newsStatus->setObjectName(QStringLiteral("lblNewsStatus"));
    newsStatus->setStyleSheet(QStringLiteral("color: #B00000; padding: 2px 4px;"));
    newsStatus->hide();
    connect(m_newsGrid, &TNxRSSNewsGrid::FeedStatusChanged, newsStatus, [newsStatus](const QString& text) {
        newsStatus->setText(text);
        newsStatus->setVisible(!text.isEmpty());
    });
    // The status line is added before place adds the grid, so it sits above the grid.
    pcBottom->widget(3)->layout()->addWidget(newsStatus);
    place(pcBottom->widget(3), m_newsGrid);

    // The broadcast dialog and the chart manager must exist before AttachTradingEvents, which uses
    // both as receivers.
    m_broadcastDlg = new TfrmBroadcastDlg(m_dm, m_dm.Mails(), this);
    CreateChartManager();
    AttachTradingEvents();
    // The built-in dialogs stay until SetPlugins replaces them. UpdateActionStates then enables
    // only the commands that have a handler.
    m_plugins = BuiltInPlugins();
    UpdateActionStates();

    // It fires once after kIdleDelay, when the event loop runs, and Timer_IdleTimer does the
    // starting work.
    m_idleTimer.setSingleShot(true);
    m_idleTimer.setInterval(kIdleDelay);
    connect(&m_idleTimer, &QTimer::timeout, this, &TfrmExplorer::Timer_IdleTimer);
    m_idleTimer.start();
    TNxRepaintClock::Register(this);
    // It runs only while the link is down; ShowLinkState starts and stops it.
    m_connectionTimer.setInterval(1000);
    connect(&m_connectionTimer, &QTimer::timeout, this, &TfrmExplorer::CheckConnection);
    connect(&m_dm, &TAppDM::SessionEndedByServer, this, &TfrmExplorer::ServerQuit);
    connect(&m_dm, &TAppDM::SessionResynced, this, &TfrmExplorer::CheckConnection);
    connect(&m_dm, &TAppDM::LinkStateChanged, this, &TfrmExplorer::ShowLinkState);
    // An order whose dialog was closed while it was out is never settled silently.
    TOrderDesk& desk = m_dm.OrderDesk();
    // Each late result is turned into a notice using the order and its close flag; a lost order
    // passes no result.
    connect(&desk, &TOrderDesk::AbandonedFinished, this, [this](const TDeskOrder& o, const TOrderResult& r) {
        ShowNotice(GbkQ(TOrderTicket::LateResultText(m_dm.Resources(), m_dm.Products(), o.Order, o.Close, &r)));
    });
    connect(&desk, &TOrderDesk::AbandonedLost, this, [this](const TDeskOrder& o) {
        ShowNotice(GbkQ(TOrderTicket::LateResultText(m_dm.Resources(), m_dm.Products(), o.Order, o.Close, nullptr)));
    });
    // Server notices arrive as GBK text and are converted before they are shown.
    connect(&m_dm, &TAppDM::ServerNotice, this, [this](const std::string& gbk) { ShowNotice(GbkQ(gbk)); });
}

void TfrmExplorer::AttachTradingEvents()
{
    // An account change updates the title, the account grid and the line at once, not at the next
    // repaint.
    connect(&m_dm, &TAppDM::CustomerChanged, this, [this] {
        UpdateTitle();
        m_accountGrid->FillAll();
        UpdateAccountLine();
    });
    // Each connection's receiver is the widget it updates, so Qt ends the connection if that
    // widget goes first.
    connect(&m_dm, &TAppDM::ProductsChanged, m_rateGrid, [this] { m_rateGrid->ReloadProducts(); });
    // The tiles follow a changed list as well: no tile outlives its product or trades one that stopped trading.
    connect(&m_dm, &TAppDM::ProductsChanged, this, [this] { m_ratePanel->SetProducts(&m_dm.Products()); });
    connect(&m_dm, &TAppDM::PositionsChanged, m_orderGrid, [this] { m_orderGrid->ReloadBills(); });
    connect(&m_dm, &TAppDM::PendingChanged, m_pendGrid, [this] { m_pendGrid->ReloadBills(); });
    // The chart lines are rebuilt when either list changes.
    connect(&m_dm, &TAppDM::PositionsChanged, m_chartMng, [this] { m_chartMng->OrdersChanged(); });
    connect(&m_dm, &TAppDM::PendingChanged, m_chartMng, [this] { m_chartMng->OrdersChanged(); });
    connect(&m_dm, &TAppDM::HistoryChanged, m_histGrid, [this] { m_histGrid->ReloadHistory(); });
    // A new broadcast shows itself; the dialog does nothing for an empty list.
    connect(&m_dm, &TAppDM::MailsChanged, m_broadcastDlg, [this] { m_broadcastDlg->ShowLatest(); });
    // The session revalues the account on ticks; the figures follow with the next repaint.
    connect(&m_dm, &TAppDM::AccountValued, this, [this] {
        m_accountGrid->RefreshValues();
        m_accountLineDirty = true;
        TNxRepaintClock::Wake();
    });
}

// These must be the receivers used by AttachTradingEvents and FormCreate for m_dm's signals. A
// connection made with any other receiver would not be cut here.
void TfrmExplorer::DetachTradingEvents()
{
    // The window goes before the data module; nothing may reach its grids while it is taken down.
    for (QObject* receiver : std::initializer_list<QObject*>{this, m_rateGrid, m_orderGrid, m_pendGrid, m_histGrid,
                                                             m_broadcastDlg, m_chartMng})
        disconnect(&m_dm, nullptr, receiver, nullptr);
}

void TfrmExplorer::SetPlugins(const TExplorerPlugins& plugins)
{
    m_plugins = plugins;
    UpdateActionStates();
}

TExplorerPlugins TfrmExplorer::BuiltInPlugins()
{
    // Each dialog is created for one command, run modally and freed.
    TExplorerPlugins p;
    p.OrderDialog = [this](const std::string& symbol, bool pending) {
        TfrmOrderNewDlgEx dlg(m_dm, this);
        // pending selects the dialog's pending form for the symbol; otherwise it opens the market
        // form.
        if (pending)
            dlg.ShowPending(symbol);
        else
            dlg.ShowMarket(symbol);
    };
    // stopLimit selects the modify form of the bill; otherwise it opens the close form.
    p.CloseDialog = [this](const std::string& billId, bool stopLimit) {
        TfrmOrderSellDlgEx dlg(m_dm, this);
        if (stopLimit)
            dlg.ShowModify(billId);
        else
            dlg.ShowClose(billId);
    };
    // The period's days count whole: the end day up to its last millisecond.
    p.AccountReport = [this](bool activity, TDateTime start, TDateTime end) {
        // floor(end) + 1 is the next midnight, and one millisecond less is the last instant of the
        // end day. For example, end 45000.5 gives 45000.9999999884.
        const TDateTime last = std::floor(end) + 1 - 1.0 / 86400000;
        if (activity)
            ShowActivityReport(m_dm, this, std::floor(start), last);
        else
            ShowStatementReport(m_dm, this, std::floor(start), last);
    };
    p.OpenChart = [this](const TProductItem& product, int period) {
        // The product name is converted with GbkToUtf8 for the chart, and DSymbol goes along with
        // the symbol and digits.
        m_chartMng->OpenChart(GbkToUtf8(product.sName), product.Symbol, period, product.Digit, product.DSymbol);
    };
    p.PendingDialog = [this](const std::string& billId) {
        TfrmTradePendDlg dlg(m_dm, this);
        std::string resultBillId;
        std::string actionText;
        int qty = 0;
        double openPrice = 0;
        // The dialog refuses an order gone from the list with an exception.
        try {
            dlg.ShowPendingBill(billId, resultBillId, actionText, qty, openPrice);
        } catch (const std::exception& e) {
            WriteLogFmt("Application Error: %s", e.what());
        }
    };
    return p;
}

// Only a bCanTrade of 1 counts as allowed.
bool TfrmExplorer::CanTrade() const
{
    return m_dm.Customer().bCanTrade == 1;
}

// A trade command is enabled only when its handler is set and the account can trade. Pending
// orders also need DisablePendBill off, and the stop/limit command needs either the close or the
// pending handler. Charts and reports need only their handlers.
void TfrmExplorer::UpdateActionStates()
{
    const bool canTrade = CanTrade();
    const bool pendAllowed = !m_dm.SysParams().GetParamBool("DisablePendBill", false);
    const bool order = static_cast<bool>(m_plugins.OrderDialog);
    actTrade_New->setEnabled(order && canTrade);
    actTradePend_New->setEnabled(order && canTrade && pendAllowed);
    actTrade_Sell->setEnabled(order && canTrade);
    actTrade_Buy->setEnabled(order && canTrade);
    actTrade_Close->setEnabled(m_plugins.CloseDialog && canTrade);
    actTrade_StopLimitDel->setEnabled((m_plugins.CloseDialog || m_plugins.PendingDialog) && canTrade);
    actChart->setEnabled(static_cast<bool>(m_plugins.OpenChart));
    actAccountRpt1->setEnabled(static_cast<bool>(m_plugins.AccountReport));
    actAccountRpt2->setEnabled(static_cast<bool>(m_plugins.AccountReport));
}

void TfrmExplorer::UpdateTitle()
{
    TSYSResources& res = m_dm.Resources();
    const TCustomerItem& c = m_dm.Customer();
    // An itype of 0 is named a practice account; every other value is named live.
    const QString kind =
        c.itype == 0 ? ResText(&res, "", "PRACTICE", "模拟账户") : ResText(&res, "", "LIVE", "真实账户");
    // The platform adds the program's name to every window's title; it is not repeated here.
    QString title = QStringLiteral("%1(%2) %3").arg(GbkQ(c.CustId), GbkQ(c.FirstName), kind);
    // When offline, the title adds a reason: stalled for a Stalled link, offline for any other
    // state.
    if (m_offline)
        title += QStringLiteral(" - ") + (m_dm.LinkState() == TAppDM::TLinkState::Stalled
                                              ? ResText(&res, "TfrmExplorer", "TitleStalled", "连接停滞")
                                              : ResText(&res, "TfrmExplorer", "TitleOffline", "离线"));
    setWindowTitle(title);
}

// Each show refills the account line.
void TfrmExplorer::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    UpdateAccountLine();
}

void TfrmExplorer::UpdateAccountLine()
{
    // The flag is cleared first because this call is the redraw it asked for.
    m_accountLineDirty = false;
    // The template is built once with %1 to %7 and filled in on each call.
    if (m_accountLineTemplate.isEmpty()) {
        // A figure never parts from its caption; a narrow window wraps the line between figures.
        TSYSResources* res = &m_dm.Resources();
        // Inside a piece, only the non-breaking spaces remain, so the plain space at the end of
        // gap is the one place the line can break.
        const auto piece = [](QString text) { return text.replace(QLatin1Char(' '), QStringLiteral("&nbsp;")); };
        const QString gap = QStringLiteral("&nbsp;&nbsp;&nbsp; ");
        m_accountLineTemplate = piece(ResText(res, "TfrmExplorer", "LineAccount", "账户 <B>%1</B>")) + gap +
                                piece(ResText(res, "TfrmExplorer", "LineBalance", "余额 <B>%2</B>")) + gap +
                                piece(ResText(res, "TfrmExplorer", "LineEquity", "净值 <B>%3</B>")) + gap +
                                piece(ResText(res, "TfrmExplorer", "LineFloating", "浮动盈亏 <B>%4</B>")) + gap +
                                piece(ResText(res, "TfrmExplorer", "LineFreeMargin", "可用预付款 <B>%5</B>")) + gap +
                                piece(ResText(res, "TfrmExplorer", "LineUsedMargin", "已用预付款 <B>%6</B>")) + gap +
                                piece(ResText(res, "TfrmExplorer", "LineMarginLevel", "风险率 <B>%7</B>"));
    }
    const TCustomerItem& c = m_dm.Customer();
    const double risk = c.RiskRate();
    // Account_ForceSell defaults to 70, and RiskWarning decides against it whether the line turns
    // red.
    const int forceSell = m_dm.SysParams().GetParamInt("Account_ForceSell", 70);
    m_accountLineRed = c.RiskWarning(forceSell);
    auto amount = [](double x) { return QString::fromStdString(FormatAmount(2, false, "", x)); };
    // Amounts get two decimals, and the risk rate also gets a percent sign.
    QString text = m_accountLineTemplate.arg(GbkQ(c.CustId), amount(c.Balance), amount(c.Equity), amount(c.MTMpl),
                                             amount(c.usblMrg), amount(c.usedMrg), amount(risk) + QLatin1Char('%'));
    // Figures that no longer follow the market are greyed, whatever their level.
    if (m_offline)
        text = QStringLiteral("<font color=\"#909090\">") + text + QStringLiteral("</font>");
    else if (m_accountLineRed)
        text = QStringLiteral("<font color=\"#FF0000\">") + text + QStringLiteral("</font>");
    lblCustInfo->setText(text);
    // A notice needs open trades; a red line with nothing open raises none.
    if (m_accountLineRed && !m_marginCallShown && c.OpenTrades > 0) {
        // Once per session: the line stays red as the reminder.
        m_marginCallShown = true;
        // The notice quotes the risk rate, forceSell + 20 and forceSell, so with the default 70 it
        // names 90% and 70%.
        const QString notice = ResText(&m_dm.Resources(), "", "MarginCallNotice",
                                       "追加保证金通知: 风险率 %1 已低于 %2%。风险率低于 %3% 时, 持仓将被强制平仓。")
                                   .arg(amount(risk) + QLatin1Char('%'))
                                   .arg(forceSell + 20)
                                   .arg(forceSell);
        WriteLogFmt("Margin call: risk rate %.2f", risk);
        // Queued to the event loop, so the box opens after this update rather than inside it.
        QTimer::singleShot(0, this, [this, notice] { ShowNotice(notice); });
    }
}

// The symbol argument is unused. The hint describes the active chart and formats prices with its
// digits, and does nothing while no chart is active.
void TfrmExplorer::ShowKLineHint(const std::string&, double open, double high, double low, double close, double time)
{
    if (m_chartSymbol.empty())
        return; // no active chart
    const QString gap = QStringLiteral("&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;");
    auto price = [this](double x) { return QString::fromStdString(FormatPrice(m_chartDigit, false, "", x)); };
    TSYSResources* res = &m_dm.Resources();
    const QString pattern = ResText(res, "TfrmExplorer", "HintOpen", "开:<b>%1</B>") + gap +
                            ResText(res, "TfrmExplorer", "HintHigh", "高:<b>%2</B>") + gap +
                            ResText(res, "TfrmExplorer", "HintLow", "低:<b>%3</B>") + gap +
                            ResText(res, "TfrmExplorer", "HintClose", "收:<b>%4</B>") + gap +
                            ResText(res, "TfrmExplorer", "HintTime", "时间:<b>%5</B>");
    lblChartKHint->setText(pattern.arg(price(open), price(high), price(low), price(close),
                                       QString::fromStdString(DateTimeTextShort("yyyy/mm/dd hh:nn", '.', time))));
}

// Each button reads as the side's word, then the chart's name when there is one, then the price
// formatted at digit decimals.
void TfrmExplorer::UpdateSideButtons(double bid, double ask, int digit)
{
    // The side words are read from the table once and then cached.
    if (m_sellText.isEmpty()) {
        m_sellText = ResText(&m_dm.Resources(), "", "Sell", "卖出");
        m_buyText = ResText(&m_dm.Resources(), "", "Buy", "买入");
    }
    // The buttons name what they trade: the chart's product, not the quote grid's selection.
    const QString name = m_chartName.isEmpty() ? QString() : m_chartName + QLatin1Char(' ');
    actTrade_Sell->setText(m_sellText + QLatin1Char(' ') + name +
                           QString::fromStdString(FormatPrice(digit, false, "", bid)));
    actTrade_Buy->setText(m_buyText + QLatin1Char(' ') + name +
                          QString::fromStdString(FormatPrice(digit, false, "", ask)));
}

void TfrmExplorer::HandleTick(const TTickRecord& tick)
{
    // The quote views and charts see every tick. The order grids see ticks only while either bill
    // list has its Changed flag set.
    m_rateGrid->TickUpdate(tick);
    m_ratePanel->TickUpdate(tick);
    m_chartMng->TickUpdate(tick);
    TCustBills& open = m_dm.OpenBills();
    TCustBills& pending = m_dm.PendingBills();
    if (open.Changed || pending.Changed) {
        m_orderGrid->TickUpdate(tick);
        m_pendGrid->TickUpdate(tick);
    }
    // Only the chart's own symbol moves the side buttons. The prices are stored here and drawn at
    // the next flush.
    if (!m_chartSymbol.empty() && SameText(tick.SymbolView(), m_chartSymbol)) {
        m_sideBid = tick.Bid;
        m_sideAsk = tick.Ask;
        m_sideButtonsDirty = true;
    }
    // The texts follow with the grids' repaint, not once per tick.
    if (m_accountLineDirty || m_sideButtonsDirty)
        TNxRepaintClock::Wake();
}

// Returns false when nothing was dirty. Otherwise it redraws the account line and the side buttons
// from the stored prices and clears their flags.
bool TfrmExplorer::FlushPending()
{
    if (!m_accountLineDirty && !m_sideButtonsDirty)
        return false;
    if (m_accountLineDirty)
        UpdateAccountLine();
    if (m_sideButtonsDirty) {
        m_sideButtonsDirty = false;
        UpdateSideButtons(m_sideBid, m_sideAsk, m_chartDigit);
    }
    return true;
}

// Brings the alerts tab to the front before the panel opens a new alert at the level passed in,
// such as the price picked on a chart's price axis.
void TfrmExplorer::NewPriceAlert(const std::string& symbol, double level)
{
    pcBottom->setCurrentIndex(kPriceAlertsTab);
    m_alertPanel->NewAlert(symbol, level);
}

void TfrmExplorer::Timer_IdleTimer()
{
    m_idleTimer.stop();
    if (m_sellText.isEmpty()) {
        m_sellText = ResText(&m_dm.Resources(), "", "Sell", "卖出");
        m_buyText = ResText(&m_dm.Resources(), "", "Buy", "买入");
    }
    // The trading start and the tick watch happen only once, even if this runs again.
    if (!m_tickFeedStarted) {
        m_tickFeedStarted = true;
        m_dm.StartTrading();
        // After the session's own receivers: the lists and the account already hold the tick.
        m_tickWatch = m_dm.WatchTick([this](const TTickRecord& tick) { HandleTick(tick); });
        // Alerts begin watching the session together with the ticks; the destructor's Unwatch ends
        // it.
        m_priceAlerts->Watch(m_dm);
    }
    // The charts of the last run come back; without any, the first product's chart opens.
    TProducts& products = m_dm.Products();
    // m_chartsRestored limits the restore to one run. A first sheet still without a symbol means
    // nothing came back, so the first product's chart opens.
    if (!m_chartsRestored)
        RestoreCharts();
    const bool restored = !m_chartMng->Sheet(0)->Symbol.empty();
    if (!restored && products.Count() > 0) {
        const TProductItem* first = products.GetItem(0);
        ShowSymbolChart(first->Symbol);
        // The chart may become active only later, through OnChartActiveEvent; until then the side
        // buttons use the first product directly.
        if (m_chartSymbol.empty()) {
            m_chartSymbol = first->Symbol;
            m_chartDigit = first->Digit;
            m_chartName = GbkQ(first->sName);
        }
        UpdateSideButtons(first->Bid, first->Ask, first->Digit);
    }
    // BatchCloseAll decides whether the close-all command is shown at all.
    actTrade_CloseALL->setVisible(m_dm.BatchCloseAll);
    m_newsGrid->StartNews(true);
}

// The trade type is ignored. The market dialog opens only for a product whose State is 1, with an
// order handler present and trading allowed.
void TfrmExplorer::OpenOrderDialog(const std::string& symbol, TTradeType)
{
    // The side is the dialog's choice.
    const TProductItem* p = m_dm.Products().ProductBySymbol(symbol);
    if (!p || p->State != 1 || !m_plugins.OrderDialog || !CanTrade())
        return;
    // The product's own symbol is passed on, not the caller's spelling.
    m_plugins.OrderDialog(p->Symbol, false);
}

const std::string& TfrmExplorer::SelectedQuoteSymbol() const
{
    // The product picked in the view the user sees: the list and the tiles each keep their own.
    return stQuote->currentWidget() == pnRatePanel ? m_ratePanel->SelectedSymbol() : m_rateGrid->SelectedSymbol();
}

void TfrmExplorer::OpenPendingOrder(const std::string& symbol)
{
    const TProductItem* p = m_dm.Products().ProductBySymbol(symbol);
    // The pending action's enabled state already includes the handler, the trading rights and
    // DisablePendBill.
    if (!p || p->State != 1 || !m_plugins.OrderDialog || !actTradePend_New->isEnabled())
        return;
    m_plugins.OrderDialog(p->Symbol, true);
}

// An empty id is never looked up; otherwise FindBill must find the id in the open list.
bool TfrmExplorer::IsOpenPosition(const std::string& billId) const
{
    TCustBillItem* b = nullptr;
    return !billId.empty() && m_dm.OpenBills().FindBill(billId, b);
}

bool TfrmExplorer::IsPendingOrder(const std::string& billId) const
{
    TCustBillItem* b = nullptr;
    return !billId.empty() && m_dm.PendingBills().FindBill(billId, b);
}

void TfrmExplorer::OpenCloseDialog(const std::string& billId)
{
    if (IsOpenPosition(billId) && m_plugins.CloseDialog && CanTrade())
        m_plugins.CloseDialog(billId, false);
}

void TfrmExplorer::OpenModifyDialog(const std::string& billId)
{
    if (IsOpenPosition(billId) && m_plugins.CloseDialog && CanTrade())
        m_plugins.CloseDialog(billId, true);
}

void TfrmExplorer::OpenPendingDialog(const std::string& billId)
{
    if (IsPendingOrder(billId) && m_plugins.PendingDialog && CanTrade())
        m_plugins.PendingDialog(billId);
}

// Locks the list while reading and returns a copy, so the id stays valid after the lock is
// released.
static std::string FirstBillId(TCustBills& bills)
{
    std::lock_guard lock(bills.Mutex());
    return bills.Count() > 0 ? bills.GetItem(0)->BillId : std::string();
}

void TfrmExplorer::actTrade_CloseExecute()
{
    // With no selected bill, the first open bill is used, and nothing happens when there is none.
    if (m_selectedBillId.empty()) {
        const std::string first = FirstBillId(m_dm.OpenBills());
        if (!first.empty())
            OpenCloseDialog(first);
        return;
    }
    // A selected bill that has meanwhile been closed does nothing.
    OpenCloseDialog(m_selectedBillId);
}

void TfrmExplorer::actTrade_StopLimitDelExecute()
{
    if (m_selectedBillId.empty()) {
        const std::string first = FirstBillId(m_dm.OpenBills());
        if (!first.empty())
            OpenModifyDialog(first);
        return;
    }
    // A selection is tried first as an open position, then as a pending order; an id found in
    // neither does nothing.
    if (IsOpenPosition(m_selectedBillId))
        OpenModifyDialog(m_selectedBillId);
    else if (IsPendingOrder(m_selectedBillId))
        OpenPendingDialog(m_selectedBillId);
}

void TfrmExplorer::actTrade_CloseALLExecute()
{
    // At most 12 bills are listed: 15 positions give 12 lines and an ellipsis, while the question
    // still counts all 15.
    constexpr int kListed = 12;
    std::string lines;
    int count = 0;
    {
        TCustBills& bills = m_dm.OpenBills();
        // The count and the lines are read under one lock, so they describe the same list.
        std::lock_guard lock(bills.Mutex());
        count = bills.Count();
        for (int i = 0; i < count && i < kListed; ++i)
            lines += "\n" + TOrderTicket::BillLine(m_dm.Resources(), m_dm.Products(), *bills.GetItem(i));
    }
    if (count == 0)
        return;
    if (count > kListed)
        lines += "\n…";
    const std::string question =
        FormatOne(QGbk(ResText(&m_dm.Resources(), "", "ConfirmCloseAllCount", "确定平仓所有 %s 个持仓吗?")),
                  std::to_string(count)) +
        lines;
    // A declined question sends nothing; a refusal from the desk is shown with its text.
    if (!AskConfirm(this, question, m_dm.Customer().CustId, "CloseAll", &m_dm.Resources()))
        return;
    std::string error;
    if (!m_dm.OrderDesk().CloseAll(error))
        ShowInfo(this, error);
}

void TfrmExplorer::actChartExecute()
{
    // Only the list view's selection is used, and a symbol for which HasNoChart is true opens
    // nothing.
    const std::string& symbol = m_rateGrid->SelectedSymbol();
    if (TNxRateGrid::HasNoChart(symbol))
        return;
    ShowSymbolChart(symbol);
}

void TfrmExplorer::ShowSymbolChart(const std::string& symbol)
{
    // An unknown symbol or a missing chart handler does nothing; the chart opens at kChartPeriod.
    const TProductItem* p = m_dm.Products().ProductBySymbol(symbol);
    if (!p || !m_plugins.OpenChart)
        return;
    // The trade buttons follow once the chart is in front (OnChartActiveEvent).
    m_plugins.OpenChart(*p, kChartPeriod);
}

void TfrmExplorer::ChangePeriod(QAction* action)
{
    // The action is checked here too before the chart manager gets the period from the action's
    // tag.
    action->setChecked(true);
    m_chartMng->ChangePeriod(Tag(action));
}

void TfrmExplorer::CreateChartManager()
{
    auto* layout = new QVBoxLayout(pnChartArea);
    layout->setContentsMargins(0, 0, 0, 0);
    m_chartMng = new TNxChartXMng(pnChartArea);
    layout->addWidget(m_chartMng);
    m_chartMng->SetResources(&m_dm.Resources());
    const TClientConfig& config = m_dm.Config();
    // The tick server and proxy settings are taken from the client configuration field by field.
    m_chartMng->Connection.TickCenter_Host = config.TickCenter_Host;
    m_chartMng->Connection.TickCenter_Port = config.TickCenter_Port;
    m_chartMng->Connection.ProxyIs = config.ProxyIs;
    m_chartMng->Connection.ProxyHost = config.ProxyHost;
    m_chartMng->Connection.ProxyPort = config.ProxyPort;
    m_chartMng->Connection.ProxyUser = config.ProxyUser;
    m_chartMng->Connection.ProxyPassword = config.ProxyPassword;
    // -5 is the default passed for a missing ServerTimeZone.
    m_chartMng->TimeZone = m_dm.SysParams().GetParamInt("ServerTimeZone", -5);
    m_chartMng->DebugConfig = ClientDebug;
    // Charts read the session's last tick for a symbol through this callback.
    m_chartMng->LastTick = [this](const std::string& symbol, TTickRecord& tick) { return m_dm.LastTick(symbol, tick); };
    m_chartMng->OnSymbolShowKLineEvent = [this](TNxChartXMng*, const std::string& symbol, double o, double h, double l,
                                                double c, double dt) { ShowKLineHint(symbol, o, h, l, c, dt); };
    m_chartMng->OnChartActiveEvent = [this](const std::string& symbol, int period) { ChartActivated(symbol, period); };
    // The bills as lines on the charts; their menus open the dialogs the grids open.
    m_chartOrders = std::make_unique<TChartOrders>(m_dm);
    // A position line's menu offers close, under the close action's caption, and stop/limit
    // modify. A pending line's menu offers the stop/limit command's caption and opens the pending
    // dialog.
    m_chartOrders->PositionCommands = {
        {actTrade_Close->text(), [this](const std::string& id) { OpenCloseDialog(id); }},
        {ResText(&m_dm.Resources(), "TfrmExplorer", "ModifyStopLimit", "修改止损/止盈"),
         [this](const std::string& id) { OpenModifyDialog(id); }},
    };
    m_chartOrders->PendingCommands = {
        {actTrade_StopLimitDel->text(), [this](const std::string& id) { OpenPendingDialog(id); }},
    };
    m_chartOrders->PriceAxisCaption =
        ResText(&m_dm.Resources(), "TfrmExplorer", "AxisPriceAlert", "在 %1 设置价格提醒…");
    m_chartOrders->PriceAxisRun = [this](const std::string& symbol, double price) { NewPriceAlert(symbol, price); };
    // The manager gets a plain pointer while m_chartOrders owns the object, which is why the
    // destructor clears it.
    m_chartMng->SetOrderSource(m_chartOrders.get());
    // Timer_IdleTimer tests this empty first tab through Sheet(0).
    m_chartMng->AddEmptyTab();
}

void TfrmExplorer::ChartActivated(const std::string& symbol, int period)
{
    // The trade buttons and the bar hint follow the chart in front.
    const TProductItem* p = m_dm.Products().ProductBySymbol(symbol);
    // An unknown symbol leaves the buttons and hint on the previous chart.
    if (!p)
        return;
    m_chartSymbol = p->Symbol;
    m_chartDigit = p->Digit;
    m_chartName = GbkQ(p->sName);
    lblChartKHint->clear();
    UpdateSideButtons(p->Bid, p->Ask, p->Digit);
    // The period actions are matched by tag, and the group's exclusivity unchecks the others.
    for (QAction* a : actChart_period)
        if (Tag(a) == period)
            a->setChecked(true);
}

void TfrmExplorer::RestoreCharts()
{
    m_chartsRestored = true;
    // Each kept chart is asked back through the callback. False drops a symbol no longer listed or
    // one that HasNoChart excludes; true fills in its name, digits and data.
    m_chartMng->RestoreWorkspace(TNxChartXMng::WorkspacePath(),
                                 [this](const std::string& symbol, std::string& name, int& digits, std::string& data) {
                                     const TProductItem* p = m_dm.Products().ProductBySymbol(symbol);
                                     if (!p || TNxRateGrid::HasNoChart(symbol))
                                         return false;
                                     name = GbkToUtf8(p->sName);
                                     digits = p->Digit;
                                     data = p->DSymbol;
                                     return true;
                                 });
}

void TfrmExplorer::SaveCharts()
{
    // Skipped before RestoreCharts has run, so a window closed before the idle timer fired does
    // not replace the kept charts with its empty tab.
    if (m_chartsRestored)
        m_chartMng->SaveWorkspace(TNxChartXMng::WorkspacePath());
}

TWorkspace TfrmExplorer::CaptureWorkspace() const
{
    TWorkspace w;
    w.Geometry = saveGeometry();
    w.WindowState = saveState();
    // Splitters, grids and the tab are kept by object name, and ApplyLayout matches them back the
    // same way.
    for (QSplitter* s : {splMain, splTop})
        w.Splitters[s->objectName()] = s->sizes();
    for (const TNxColGrid* grid :
         std::initializer_list<const TNxColGrid*>{m_rateGrid, m_orderGrid, m_pendGrid, m_histGrid, m_newsGrid}) {
        QList<int> widths;
        for (int i = 0; i < grid->horizontalHeader()->count(); ++i)
            widths.append(grid->horizontalHeader()->sectionSize(i));
        w.ColumnWidths[grid->objectName()] = widths;
    }
    // By name: a tab added later does not shift the one kept.
    w.BottomTab = pcBottom->currentWidget()->objectName();
    // The combo index: 0 for the list, 1 for the tiles.
    w.QuoteMode = cmbProListType->currentIndex();
    return w;
}

void TfrmExplorer::ApplyLayout(const TWorkspace& w)
{
    // The view first: switching it sets the quote splitter, which the kept sizes then override.
    if (w.QuoteMode >= 0 && w.QuoteMode < cmbProListType->count())
        cmbProListType->setCurrentIndex(w.QuoteMode);
    // A splitter's sizes are applied only when their count equals the splitter's panes.
    for (QSplitter* s : {splMain, splTop}) {
        const auto it = w.Splitters.find(s->objectName());
        if (it != w.Splitters.end() && it->second.size() == s->count())
            s->setSizes(it->second);
    }
    for (TNxColGrid* grid :
         std::initializer_list<TNxColGrid*>{m_rateGrid, m_orderGrid, m_pendGrid, m_histGrid, m_newsGrid}) {
        const auto it = w.ColumnWidths.find(grid->objectName());
        // Another program version with other columns: its widths mean nothing here.
        const int columns = grid->horizontalHeader()->count();
        if (it == w.ColumnWidths.end() || it->second.size() != columns)
            continue;
        // Widths go through the grid's own columns and ApplyColumnWidths, not straight to the
        // header.
        for (int i = 0; i < columns; ++i)
            grid->Column(i).Width = it->second[i];
        grid->ApplyColumnWidths();
    }
    // An unknown tab name leaves the tab set in BuildLayout in front.
    if (!w.BottomTab.isEmpty())
        for (int i = 0; i < pcBottom->count(); ++i)
            if (pcBottom->widget(i)->objectName() == w.BottomTab)
                pcBottom->setCurrentIndex(i);
}

void TfrmExplorer::ShowWithWorkspace()
{
    TWorkspace w;
    // The kept geometry counts only if the file loads and restoreGeometry accepts it; otherwise
    // the window opens maximized. ApplyLayout runs either way. After a failed load w is empty and
    // changes nothing, while a rejected geometry still lets the splitters, widths and tab apply.
    const bool kept = w.Load(TWorkspace::FileName()) && restoreGeometry(w.Geometry);
    if (kept) {
        restoreState(w.WindowState);
        show();
    } else {
        showMaximized();
    }
    ApplyLayout(w);
}

bool TfrmExplorer::SaveWorkspace()
{
    // Returns Save's result; Save logs any failure itself.
    return CaptureWorkspace().Save(TWorkspace::FileName());
}

void TfrmExplorer::cmbProListTypeChange(int index)
{
    if (index == 1) {
        // The tiles get a pane 220 wide and the list one 350 wide.
        pnQuote->setFixedWidth(220);
        stQuote->setCurrentWidget(pnRatePanel);
    } else {
        pnQuote->setFixedWidth(350);
        stQuote->setCurrentWidget(pnTickGrid);
    }
    // Fixed only for the switch: the user may still drag the splitter afterwards.
    pnQuote->setMinimumWidth(0);
    pnQuote->setMaximumWidth(QWIDGETSIZE_MAX);
    // The chart side gets the rest, with at least 100. A splitter 1250 wide in tile view gives 220
    // and 1030; one 300 wide in list view gives 350 and 100.
    splTop->setSizes({index == 1 ? 220 : 350, std::max(splTop->width() - (index == 1 ? 220 : 350), 100)});
}

void TfrmExplorer::SearchHistory()
{
    // A period given end first is meant the other way round; the fields show what
    // is searched. Days are swapped as days, so the times keep their 00:00 and 23:59.
    if (dtHistStartDate->date() > dtHistEndDate->date()) {
        const QDate date = dtHistStartDate->date();
        dtHistStartDate->setDate(dtHistEndDate->date());
        dtHistEndDate->setDate(date);
    } else if (dtHistStartDate->date() == dtHistEndDate->date() && dtHistStartTime->time() > dtHistEndTime->time()) {
        const QTime time = dtHistStartTime->time();
        dtHistStartTime->setTime(dtHistEndTime->time());
        dtHistEndTime->setTime(time);
    }
    const TDateTime start = ToDateTime(dtHistStartDate->date(), dtHistStartTime->time());
    const TDateTime end = ToDateTime(dtHistEndDate->date(), dtHistEndTime->time());
    // A query that returns false leaves the grid as it was.
    if (m_dm.QueryHistory(start, end))
        m_histGrid->ReloadHistory();
}

void TfrmExplorer::OpenFundPage(bool second)
{
    const TCustomerItem& c = m_dm.Customer();
    const std::optional<TFundPage> page = FundPageFor(m_dm.Distribution(), c, second);
    // The reason is chosen in order: a practice account (itype 0), then no fund rights (bCanFund
    // 0), and otherwise no address.
    if (!page || page->Url.empty()) {
        // A command that cannot act says why instead of doing nothing.
        TSYSResources& res = m_dm.Resources();
        const QString why = c.itype == 0 ? ResText(&res, "", "FundPracticeAccount", "模拟账户不能进行资金转账。")
                            : c.bCanFund == 0 ? ResText(&res, "", "FundNotAllowed", "此账户没有资金转账的权限。")
                                              : ResText(&res, "", "FundNoAddress", "没有设置资金转账的地址。");
        ShowInfo(this, QGbk(why));
        return;
    }
    // ByShell pages go to the desktop's default handler; all others open in the program's own
    // dialog.
    if (page->ByShell) {
        QDesktopServices::openUrl(QUrl(GbkQ(page->Url)));
        return;
    }
    TfrmCustFundInOut dlg(m_dm, this);
    dlg.ShowUrl(page->Url);
}

void TfrmExplorer::ShowAccountInfo()
{
    TfrmAccountDlgX dlg(m_dm, this);
    dlg.exec();
}

void TfrmExplorer::ShowPasswordDialog()
{
    TfrmAccountPwd dlg(m_dm, this);
    dlg.exec();
}

void TfrmExplorer::ShowAccountReport(bool activity)
{
    if (!m_plugins.AccountReport)
        return;
    TDateTime start = 0;
    TDateTime end = 0;
    bool confirmed = false;
    {
        // Scoped so the period dialog is freed before the report runs.
        TfrmAccountRpt dlg(m_dm, this);
        confirmed = dlg.AskPeriod(start, end);
    }
    if (confirmed)
        m_plugins.AccountReport(activity, start, end);
}

void TfrmExplorer::ShowDividends()
{
    TfrmAccountDV dlg(m_dm, this);
    dlg.exec();
}

void TfrmExplorer::ShowAbout()
{
    TfrmAbout dlg(m_dm.Distribution(), this, &m_dm.Resources());
    dlg.exec();
}

void TfrmExplorer::ShowShortcuts()
{
    struct TRow
    {
        QString Keys;
        QString Text;
    };
    std::vector<TRow> rows;
    // The listed actions' shortcuts are read from the actions themselves, so a changed key shows
    // here without edits.
    for (QAction* a : {actTrade_New, actChart_CrossHairs, actChart_CloseTab, actChart_NextTab, actChart_PrevTab,
                       actChart_Zoomin, actChart_Zoomout}) {
        QStringList keys;
        // Shift+Tab arrives as Backtab; the user reads the keys printed on the keyboard.
        for (const QKeySequence& k : a->shortcuts())
            keys << k.toString(QKeySequence::NativeText).replace(QStringLiteral("Backtab"), QStringLiteral("Tab"));
        rows.push_back({keys.join(QStringLiteral(" / ")), a->text()});
    }
    // The focused chart's own keys are no actions.
    TSYSResources* res = &m_dm.Resources();
    rows.push_back({QStringLiteral("+ / −"), ResText(res, "TfrmExplorer", "KeysZoom", "放大 / 缩小 (图表)")});
    rows.push_back({QStringLiteral("1 … 9"), ResText(res, "TfrmExplorer", "KeysPeriod", "周期 M1 … MN (图表)")});
    rows.push_back({QStringLiteral("← / →"), ResText(res, "TfrmExplorer", "KeysCursor", "移动光标 (图表)")});

    QDialog dlg(this);
    dlg.setObjectName(QStringLiteral("frmShortcuts"));
    dlg.setWindowTitle(actSysShortcuts->text());
    // A read-only table with one row per entry: the keys on the left, the action's text on the
    // right.
    auto* table = new QTableWidget(static_cast<int>(rows.size()), 2, &dlg);
    table->setObjectName(QStringLiteral("grdShortcuts"));
    table->setHorizontalHeaderLabels(
        {ResText(res, "TfrmExplorer", "KeysKey", "按键"), ResText(res, "TfrmExplorer", "KeysAction", "功能")});
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->verticalHeader()->hide();
    table->horizontalHeader()->setStretchLastSection(true);
    for (int i = 0; i < static_cast<int>(rows.size()); ++i) {
        table->setItem(i, 0, new QTableWidgetItem(rows[static_cast<std::size_t>(i)].Keys));
        table->setItem(i, 1, new QTableWidgetItem(rows[static_cast<std::size_t>(i)].Text));
    }
    table->resizeColumnToContents(0);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, &dlg);
    connect(buttons, &QDialogButtonBox::rejected, &dlg, &QDialog::reject);
    auto* layout = new QVBoxLayout(&dlg);
    layout->addWidget(table);
    layout->addWidget(buttons);
    dlg.resize(440, 420);
    dlg.exec();
}

void TfrmExplorer::PayClick()
{
    OpenFundPage(false);
}

void TfrmExplorer::Pay2Click()
{
    OpenFundPage(true);
}

// Tries each name in turn. A program that is found but fails to start falls through to the next,
// and the user is told only when none starts.
void TfrmExplorer::RunTool(const std::vector<const char*>& programs)
{
    for (const char* name : programs) {
        const QString path = QStandardPaths::findExecutable(QString::fromLatin1(name));
        if (!path.isEmpty() && QProcess::startDetached(path, {}))
            return;
    }
    ShowInfo(this, QGbk(ResText(&m_dm.Resources(), "TfrmExplorer", "NoToolFound", "没有找到可用的程序。")));
}

void TfrmExplorer::closeEvent(QCloseEvent* event)
{
    // m_quitting skips the question, as when the server ended the session.
    if (!m_quitting) {
        const std::string pattern =
            QGbk(ResText(&m_dm.Resources(), "", "ResSigoffSysConfirmMessage", "你确定退出 %s ?"));
        const std::string title = QGbk(QApplication::applicationDisplayName());
        if (!AskYesNo(this, FormatOne(pattern, title))) {
            event->ignore();
            return;
        }
    }
    // Saving follows an accepted question, so a cancelled close saves nothing.
    SaveCharts();
    SaveWorkspace();
    event->accept();
}

void TfrmExplorer::EndWithoutQuestion()
{
    m_quitting = true;
    close();
}

void TfrmExplorer::ServerQuit()
{
    if (m_quitting)
        return;
    // The server ended the session because the account logged in elsewhere. No
    // reconnect may log in again meanwhile: that would end the other session.
    WriteLog("Session ended by the server (108): the account was logged in from another place");
    // Set before EndSession, so any link change after this finds ShowLinkState returning early and
    // the label keeps this reason.
    m_quitting = true;
    m_dm.EndSession();
    lblConnection->setText(ResText(&m_dm.Resources(), "TfrmExplorer", "LinkElsewhere", "帐号已在其他地方登录"));
    lblConnection->show();
    QMessageBox box(QMessageBox::Warning, QApplication::applicationDisplayName(),
                    ResText(&m_dm.Resources(), "", "LoggedInElsewhere",
                            "您的帐号已在其他地方登录, 本终端的连接已被服务器结束。\n程序将退出。"),
                    QMessageBox::Ok, this);
    box.setObjectName(QStringLiteral("QuitReasonBox"));
    // Modal: the program ends only after the user has closed the reason box.
    box.exec();
    // Closes without the exit question, then ends the event loop.
    EndWithoutQuestion();
    QApplication::quit();
}

void TfrmExplorer::CheckConnection()
{
    ShowLinkState();
}

void TfrmExplorer::ShowLinkState()
{
    // After the server ended the session the link stays down on purpose.
    if (m_quitting)
        return;
    // Runs on each link change, and every second while offline through CheckConnection.
    const TAppDM::TLinkState state = m_dm.LinkState();
    const bool offline = state != TAppDM::TLinkState::Online;
    if (offline) {
        TSYSResources* res = &m_dm.Resources();
        const std::string refusal = m_dm.LoginRefusal();
        // Stalled takes precedence over a login refusal, which takes precedence over the plain
        // reconnecting text.
        lblConnection->setText(
            state == TAppDM::TLinkState::Stalled
                ? ResText(res, "TfrmExplorer", "LinkStalled", "服务器没有响应, 报价已停止, 正在等待…")
            : !refusal.empty()
                ? ResText(res, "TfrmExplorer", "LinkLoginRefused", "服务器没有接受重新登录 (%1)，请退出后重新登录。")
                      .arg(GbkQ(refusal))
                : ResText(res, "TfrmExplorer", "LinkDown", "交易连接已断开，正在重新连接…"));
        lblConnection->show();
        // Started only when idle, since restarting an active timer would push its next check back.
        if (!m_connectionTimer.isActive())
            m_connectionTimer.start();
    } else {
        lblConnection->hide();
        m_connectionTimer.stop();
    }
    // The charts get the label's text as their stale note, or an empty note when online.
    m_chartMng->SetStale(offline ? lblConnection->text() : QString());
    // Returns only when online and already online. An offline state runs on each time, so the
    // title follows a change between stalled and down.
    if (offline == m_offline && !offline)
        return;
    m_offline = offline;
    for (TNxColGrid* grid : std::initializer_list<TNxColGrid*>{m_rateGrid, m_orderGrid, m_pendGrid})
        grid->SetStale(offline);
    m_ratePanel->SetStale(offline);
    // The price buttons would trade at a price the market may have left.
    actTrade_Sell->setEnabled(!offline && actTrade_New->isEnabled());
    actTrade_Buy->setEnabled(!offline && actTrade_New->isEnabled());
    UpdateTitle();
    UpdateAccountLine();
}

void TfrmExplorer::ShowNotice(const QString& text)
{
    // The status bar shows only the first line, while the box keeps the last 20 notices, newest
    // last.
    WriteLogFmt("Notice: %s", text.toStdString().c_str());
    statusBar()->showMessage(text.section(QLatin1Char('\n'), 0, 0));
    // There is one box, non-modal and created on first use; closing it clears the kept notices.
    if (!m_noticeBox) {
        m_noticeBox = new QMessageBox(QMessageBox::Information, QApplication::applicationDisplayName(), QString(),
                                      QMessageBox::Ok, this);
        m_noticeBox->setObjectName(QStringLiteral("NoticeBox"));
        m_noticeBox->setModal(false);
        m_noticeBox->setWindowModality(Qt::NonModal);
        connect(m_noticeBox, &QMessageBox::finished, this, [this] { m_notices.clear(); });
    }
    constexpr int kKept = 20;
    m_notices.append(QTime::currentTime().toString(QStringLiteral("HH:mm:ss  ")) + text);
    // The 21st notice drops the oldest.
    while (m_notices.size() > kKept)
        m_notices.removeFirst();
    m_noticeBox->setText(m_notices.join(QStringLiteral("\n\n")));
    m_noticeBox->show();
    m_noticeBox->raise();
}
