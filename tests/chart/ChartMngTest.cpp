#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTableWidget>
#include <QTimer>
#include <QTreeWidget>

#include "../core/TempHome.h"
#include "ChartTestSupport.h"
#include "LanguageTable.h"
#include "chart/ChartDataContainer.h"
#include "chart/ChartObjs.h"
#include "chart/ChartPopupMenu.h"
#include "chart/EditFunc1.h"
#include "chart/GP.h"
#include "chart/Notes.h"
#include "chart/NxChartXMng.h"
#include "chart/frmIndicatorsCfg.h"
#include "formula/FormulaEngine.h"
#include "formula/FormulaMessages.h"
#include "records/SysResources.h"

namespace {

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void WriteAll(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

bool CloseButtonShown(TNxChartXMng& mng, int tab)
{
    QWidget* b = mng.tabBar()->tabButton(tab, QTabBar::RightSide);
    return b && !b->isHidden();
}

void OnNextModal(const std::function<void(QDialog*)>& body)
{
    WhenModal<QDialog>([body](QDialog& dlg) { body(&dlg); });
}

void Mouse(QWidget& w, QEvent::Type type, QPoint at, Qt::MouseButton button)
{
    QMouseEvent e(type, QPointF(at), w.mapToGlobal(QPointF(at)), button,
                  type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button), Qt::NoModifier);
    QApplication::sendEvent(&w, &e);
}

class ChartMngTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ChartApp();
        // The definitions are written back: a copy of their own.
        QFile::copy(QStringLiteral(ORVO_RESOURCES "/Chart.ind"), QString::fromStdString(home.File("Chart.ind")));
        mng = std::make_unique<TNxChartXMng>(nullptr, home.File("Chart.ind"));
        ASSERT_GT(mng->Indicators().Count(), 20u);
        mng->resize(1000, 600);
        mng->Connection.TickCenter_Host = "127.0.0.1";
        mng->Connection.TickCenter_Port = 1; // nothing listens: every download fails at once
        mng->AddEmptyTab();
        mng->show();
    }

    void Open(const char* symbol, int period, const char* name = nullptr)
    {
        mng->OpenChart(name ? name : symbol, symbol, period, 4, symbol);
    }

    TempHome home;
    std::unique_ptr<TNxChartXMng> mng;
};

TEST_F(ChartMngTest, TabsOpenReuseAndStopAtFive)
{
    ASSERT_EQ(mng->count(), 1);
    EXPECT_FALSE(CloseButtonShown(*mng, 0));
    std::vector<std::pair<std::string, int>> activated;
    mng->OnChartActiveEvent = [&](const std::string& s, int p) { activated.emplace_back(s, p); };

    // The first chart takes the empty tab, which stays without a close button.
    Open("EURUSD", 30, "欧元/美元");
    ASSERT_EQ(mng->count(), 1);
    EXPECT_EQ(mng->tabText(0), QStringLiteral("欧元/美元,M30"));
    EXPECT_FALSE(CloseButtonShown(*mng, 0));
    EXPECT_EQ(mng->ActiveChart()->Symbol(), "EURUSD");
    ASSERT_FALSE(activated.empty());
    EXPECT_EQ(activated.back(), std::make_pair(std::string("EURUSD"), 30));
    // No template: the chart starts with MA.
    EXPECT_EQ(mng->ActiveChart()->Chart->IndicatorNames(), std::vector<std::string>{"MA"});

    // Same symbol (any case) and period: the tab comes to the front, no new one.
    Open("GBPUSD", 30);
    ASSERT_EQ(mng->count(), 2);
    EXPECT_TRUE(CloseButtonShown(*mng, 0));
    EXPECT_TRUE(CloseButtonShown(*mng, 1));
    Open("eurusd", 30);
    EXPECT_EQ(mng->count(), 2);
    EXPECT_EQ(mng->currentIndex(), 0);
    // Another period is another chart.
    Open("EURUSD", 60);
    EXPECT_EQ(mng->count(), 3);
    EXPECT_EQ(mng->tabText(2), QStringLiteral("EURUSD,H1"));
    Open("USDJPY", 240);
    Open("XAUUSD", 1440);
    ASSERT_EQ(mng->count(), 5);
    const int active = mng->currentIndex();
    Open("AUDUSD", 30); // the sixth opens nothing
    EXPECT_EQ(mng->count(), 5);
    EXPECT_EQ(mng->currentIndex(), active);

    // Closing down to one hides the last close button; the last tab stays.
    while (mng->count() > 1)
        emit mng->tabCloseRequested(0);
    EXPECT_FALSE(CloseButtonShown(*mng, 0));
    emit mng->tabCloseRequested(0);
    EXPECT_EQ(mng->count(), 1);
}

TEST_F(ChartMngTest, ChangePeriodRecaptionsAndFailedDownloadOffersRetry)
{
    Open("EURUSD", 30, "欧元/美元");
    TfrmStockChart* chart = mng->ActiveChart();
    // Nothing listens at the chart server: the chart says so instead of staying blank.
    EXPECT_FALSE(chart->Loaded());
    EXPECT_FALSE(chart->FailureText().isEmpty());
    auto* retry = chart->findChild<QPushButton*>(QStringLiteral("btnHistoryRetry"));
    ASSERT_TRUE(retry);
    EXPECT_TRUE(retry->isVisible());

    mng->ChangePeriod(240);
    EXPECT_EQ(mng->tabText(0), QStringLiteral("欧元/美元,H4"));
    EXPECT_EQ(chart->Period(), 240);
    EXPECT_EQ(chart->Container().HistoryRequest.Period, 240);
    EXPECT_EQ(mng->Sheet(0)->Period, 240);
    EXPECT_EQ(chart->Chart->IndicatorNames(), std::vector<std::string>{"MA"});
    // The same period again changes nothing; the periods without a caption give none.
    mng->ChangePeriod(240);
    EXPECT_EQ(mng->tabText(0), QStringLiteral("欧元/美元,H4"));
    EXPECT_EQ(TfrmStockChart::PeriodText(120), "H2");
    EXPECT_EQ(TfrmStockChart::PeriodText(7), "");
    EXPECT_EQ(TfrmStockChart::PeriodStyle(120), TWeekStyle::wsMin30);
    EXPECT_EQ(TfrmStockChart::PeriodStyle(10080), TWeekStyle::wsWeek);

    // The server comes up; a retry loads the chart.
    TPracticeServer server;
    ASSERT_TRUE(server.Start({"--tick-ms", "50"})) << server.Output();
    TClientConfig config;
    config.TickCenter_Host = "127.0.0.1";
    config.TickCenter_Port = server.TickPort();
    chart->SetConnection(config);
    retry->click();
    ASSERT_TRUE(WaitFor([&] { return chart->Loaded(); }, 10000));
    EXPECT_TRUE(chart->FailureText().isEmpty());
    EXPECT_FALSE(retry->isVisible());
    EXPECT_GT(chart->Chart->BarCount(), 100);
    EXPECT_EQ(chart->Chart->ZhouQi(), TWeekStyle::wsH4);
}

TEST_F(ChartMngTest, PopupMenuItemsAndTemplate)
{
    Open("EURUSD", 30);
    TfrmStockChart* chart = mng->ActiveChart();
    TChartPopupMenu* menu = chart->Menu();
    // Common indicators in their fixed order, then every definition in its group.
    QMenu* common = menu->SubMenu(QStringLiteral("常用指标"));
    ASSERT_TRUE(common);
    ASSERT_EQ(common->actions().size(), 12);
    EXPECT_TRUE(common->actions()[0]->text().startsWith(QStringLiteral("BOLL ")));
    EXPECT_TRUE(common->actions()[3]->text().startsWith(QStringLiteral("W&&R ")));
    int grouped = 0;
    for (const char* g : {"趋向类指标", "反趋向类指标", "能量类指标", "压力支撑指标", "其他指标"})
        grouped += static_cast<int>(menu->SubMenu(QString::fromUtf8(g))->actions().size());
    EXPECT_EQ(grouped, static_cast<int>(mng->Indicators().Count()));
    // The top level: 21 items with their positions as tags, then the picture item.
    const QList<QAction*> top = menu->actions();
    ASSERT_GE(top.size(), 21);
    EXPECT_EQ(top[0]->text(), QStringLiteral("删除指标"));
    EXPECT_EQ(top[20]->text(), QStringLiteral("保存模板"));
    EXPECT_EQ(top[20]->data().toInt(), 21);
    EXPECT_EQ(menu->SubMenu(QStringLiteral("画线"))->actions().size(), 5);

    // An indicator item adds its definition; the template holds exactly the chart's names.
    QAction* macd = nullptr;
    for (QAction* a : common->actions())
        if (a->text().startsWith(QStringLiteral("MACD ")))
            macd = a;
    ASSERT_TRUE(macd);
    menu->Execute(macd, -1);
    EXPECT_EQ(chart->Chart->IndicatorNames(), (std::vector<std::string>{"MA", "MACD"}));
    // Commands that need a pane do nothing outside every pane.
    menu->Execute(menu->Item(QStringLiteral("保存模板")), -1);
    EXPECT_TRUE(ReadAll(TChartPopupMenu::TemplatePath()).empty());
    menu->Execute(menu->Item(QStringLiteral("保存模板")), 0);
    EXPECT_EQ(ReadAll(TChartPopupMenu::TemplatePath()), "MA\r\nMACD\r\n");

    // The candle items change the price pane only.
    menu->Execute(menu->Item(QStringLiteral("美国线")), -1);
    EXPECT_EQ(chart->Chart->Painter(0).KStyle, TKStyple::ksAmericia);
    EXPECT_EQ(chart->Chart->Painter(1).KStyle, TKStyple::ksBar);
    mng->SetKStyle(1);
    EXPECT_EQ(chart->Chart->Painter(1).KStyle, TKStyple::ksAmericia);
    mng->SetKStyle(0);
    // A drawing tool is armed with the light-grey pen.
    menu->Execute(menu->Item(QStringLiteral("江恩角度线")), 0);
    EXPECT_TRUE(chart->Chart->DrawTool().Armed());
    EXPECT_EQ(chart->Chart->DrawTool().Kind(), 20);
    EXPECT_EQ(chart->Chart->DrawTool().Color(), QColor(192, 192, 192));
}

// The pane's formula and its usage notes from the menu, the definitions dialog from the manager.
TEST_F(ChartMngTest, FormulaNotesAndDefinitionsDialogs)
{
    Open("EURUSD", 30);
    TfrmStockChart* chart = mng->ActiveChart();
    TGP& gp = *chart->Chart;
    gp.AddIndicatorName("MACD", false);
    gp.AddIndicatorName("KDJ", true);
    TIndicators& defs = mng->Indicators();
    ASSERT_EQ(TChartPopupMenu::PaneDefinition(gp, defs, 0), defs.FindIndicator("MA"));
    ASSERT_EQ(TChartPopupMenu::PaneDefinition(gp, defs, 2), defs.FindIndicator("KDJ"));
    EXPECT_EQ(TChartPopupMenu::PaneDefinition(gp, defs, 3), nullptr);
    TChartPopupMenu* menu = chart->Menu();

    // Notes of the MACD pane, edited and saved: the definition and Chart.ind hold them.
    const QString before = TNotes::NotesOfSource(defs.FindIndicator("MACD")->Remark);
    EXPECT_FALSE(before.isEmpty());
    OnNextModal([&](QDialog* dlg) {
        auto* notes = qobject_cast<TNotes*>(dlg);
        ASSERT_TRUE(notes);
        EXPECT_EQ(notes->Memo()->toPlainText(), before);
        notes->Memo()->setPlainText(QStringLiteral("金叉买入\n死叉卖出"));
        notes->ButtonSave()->click();
    });
    menu->Execute(menu->Item(QStringLiteral("使用说明")), 1);
    EXPECT_EQ(defs.FindIndicator("MACD")->Remark, "*金叉买入\r\n*死叉卖出\r\n");
    TIndicators saved;
    ASSERT_TRUE(saved.LoadFromXml(home.File("Chart.ind")));
    EXPECT_EQ(saved.FindIndicator("MACD")->Remark, "*金叉买入\r\n*死叉卖出\r\n");

    // The formula editor compiles the edited source into the pane.
    OnNextModal([](QDialog* dlg) {
        auto* editor = qobject_cast<TEditFunc1*>(dlg);
        ASSERT_TRUE(editor);
        EXPECT_TRUE(editor->MemoSource()->toPlainText().contains(QStringLiteral("DIF")));
        editor->MemoSource()->setPlainText(QStringLiteral("SPREAD:HIGH-LOW;"));
        editor->ButtonOk()->click();
    });
    menu->Execute(menu->Item(QStringLiteral("编辑公式")), 1);
    EXPECT_TRUE(QString::fromStdString(gp.Engine(1).GetSourceText()).contains(QStringLiteral("SPREAD:HIGH-LOW")));

    // The definitions dialog: OK saves the file and refreshes the charts (the pane gets
    // its MACD back); cancel leaves the file alone.
    std::remove(home.File("Chart.ind").c_str());
    OnNextModal([](QDialog* dlg) { dlg->reject(); });
    mng->ShowIndicatorConfig();
    EXPECT_FALSE(QFile::exists(QString::fromStdString(home.File("Chart.ind"))));
    OnNextModal([](QDialog* dlg) {
        ASSERT_TRUE(qobject_cast<TfrmIndicatorsCfg*>(dlg));
        dlg->accept();
    });
    mng->ShowIndicatorConfig();
    ASSERT_TRUE(saved.LoadFromXml(home.File("Chart.ind")));
    EXPECT_EQ(saved.Count(), defs.Count());
    EXPECT_FALSE(QString::fromStdString(gp.Engine(1).GetSourceText()).contains(QStringLiteral("SPREAD")));
}

// Every caption of the menu in the table's language, items still doing what they did
// (the menu once told its items apart by their Simplified captions), and the dialogs
// and period names as well; a table given after the chart opened reaches it too.
TEST_F(ChartMngTest, EnglishTableReachesMenuDialogsAndPeriods)
{
    TSYSResources english;
    ASSERT_TRUE(LoadLanguageColumn(english, ORVO_LANG_DIR "/chart.tsv", 3));
    // The engine's messages are the program's: the other tests want them built in.
    struct TBuiltInAfter
    {
        ~TBuiltInAfter() { SetFormulaMessages(TFormulaMessages()); }
    } restore;
    Open("EURUSD", 30);
    mng->ActiveChart()->Chart->SetZhouQi(TWeekStyle::wsMin30);
    mng->SetResources(&english);
    Open("GBPUSD", 240);
    for (int tab = 0; tab < mng->count(); ++tab) {
        TChartPopupMenu* menu = mng->Sheet(tab)->Frame->Menu();
        std::vector<const QMenu*> menus = {menu};
        for (std::size_t i = 0; i < menus.size(); ++i) {
            EXPECT_FALSE(HasCjk(menus[i]->title().toStdString())) << menus[i]->title().toStdString();
            for (QAction* a : menus[i]->actions()) {
                if (a->menu()) {
                    menus.push_back(a->menu());
                } else if (a->data().toInt() < TChartPopupMenu::kIndicatorTag) {
                    // Indicator items show the definitions' own names and titles.
                    EXPECT_FALSE(HasCjk(a->text().toStdString())) << a->text().toStdString();
                }
            }
        }
    }
    EXPECT_EQ(mng->Sheet(0)->Frame->Chart->Week(), "M30");
    TfrmStockChart* chart = mng->ActiveChart();
    chart->Chart->SetZhouQi(TWeekStyle::wsH4);
    EXPECT_EQ(chart->Chart->Week(), "H4");
    // Nothing listens for the history: the failure says so in English.
    EXPECT_FALSE(HasCjk(chart->FailureText().toStdString())) << chart->FailureText().toStdString();
    EXPECT_TRUE(chart->FailureText().contains(QStringLiteral("GBPUSD")));
    EXPECT_EQ(chart->findChild<QPushButton*>(QStringLiteral("btnHistoryRetry"))->text(), QStringLiteral("Retry"));
    TChartPopupMenu* menu = chart->Menu();
    const int scale = chart->Chart->Scale();
    menu->Execute(menu->Item(QStringLiteral("Zoom in")), 0);
    EXPECT_GT(chart->Chart->Scale(), scale);
    menu->Execute(menu->Item(QStringLiteral("Bar chart")), 0);
    EXPECT_EQ(chart->Chart->Painter(0).KStyle, TKStyple::ksAmericia);
    menu->Execute(menu->Item(QStringLiteral("Gann fan")), 0);
    EXPECT_EQ(chart->Chart->DrawTool().Kind(), 20);
    menu->Execute(menu->Item(QStringLiteral("Save as template")), 0);
    EXPECT_EQ(ReadAll(TChartPopupMenu::TemplatePath()), "MA\r\n");
    TGS engine;
    EXPECT_FALSE(engine.CompileText("X:=1;\nY:FOO(C,5);"));
    EXPECT_EQ(engine.ErrorText(), "Line 2: function FOO is not supported!");

    // The definitions dialog: its headers, labels and buttons.
    OnNextModal([](QDialog* dlg) {
        auto* cfg = qobject_cast<TfrmIndicatorsCfg*>(dlg);
        ASSERT_TRUE(cfg);
        QTableWidget* grid = cfg->IndicatorGrid();
        EXPECT_EQ(grid->horizontalHeaderItem(2)->text(), QStringLiteral("Group"));
        for (QWidget* w : dlg->findChildren<QWidget*>()) {
            QString text;
            if (auto* l = qobject_cast<QLabel*>(w))
                text = l->text();
            else if (auto* b = qobject_cast<QAbstractButton*>(w))
                text = b->text();
            EXPECT_FALSE(HasCjk(text.toStdString())) << text.toStdString();
        }
        dlg->reject();
    });
    mng->ShowIndicatorConfig();
}

// A tick between the last picture and the release moves the chart's left bar to the
// end; the line still lands on the bars it was drawn over, so it can be kept.
TEST(ChartDrawingTest, TickBeforeReleaseKeepsTheDrawnBars)
{
    ChartApp();
    TGP gp;
    gp.resize(900, 500);
    LoadBars(gp, WalkBars(600, 60, Wall(2026, 12, 1), 3));
    gp.show();
    gp.setFocus();
    ASSERT_TRUE(WaitFor([&] { return gp.hasFocus(); }, 3000));
    ASSERT_TRUE(gp.RenderChart());
    const int first = gp.Painter(0).FirstBar;
    gp.StartDrawTool(2, qRgb(192, 192, 192));
    Mouse(gp, QEvent::MouseMove, {200, 100}, Qt::NoButton);
    Mouse(gp, QEvent::MouseButtonPress, {200, 100}, Qt::LeftButton);
    Mouse(gp, QEvent::MouseMove, {400, 150}, Qt::LeftButton);
    gp.UpdateLastValue("close", false, true, 1.09);
    Mouse(gp, QEvent::MouseButtonRelease, {400, 150}, Qt::LeftButton);
    ASSERT_EQ(gp.Painter(0).LineObjects.size(), 1u);
    const XXLine& line = gp.Painter(0).LineObjects[0];
    EXPECT_EQ(line.Bar[0], first + (200 - gp.Painter(0).PlotLeft) / gp.Scale());
    EXPECT_LT(line.Bar[1], gp.BarCount());
}

TEST(ChartPopupMenuTest, CommonIndicatorsFollowTheDefinitions)
{
    ChartApp();
    // Without W&R the common list has eleven items; an unknown group follows the one before.
    TIndicators defs;
    for (const std::string& n : TChartPopupMenu::DefaultIndicatorNames())
        if (n != "W&R")
            defs.AddIndicator(n, n + ":CLOSE;").GroupName = "趋向类指标";
    defs.AddIndicator("ODD", "X:CLOSE;").GroupName = "no such group";
    TGP gp;
    TChartPopupMenu menu(gp, nullptr);
    menu.SetIndicatorDefs(&defs);
    EXPECT_EQ(menu.SubMenu(QStringLiteral("常用指标"))->actions().size(), 11);
    EXPECT_EQ(menu.SubMenu(QStringLiteral("趋向类指标"))->actions().size(), 12);
    EXPECT_EQ(menu.SubMenu(QStringLiteral("趋向类指标"))->actions().back()->data().toInt(),
              TChartPopupMenu::kIndicatorTag + 11);
    // Filled once: later definitions change nothing.
    TIndicators other;
    other.AddIndicator("RSI", "R:CLOSE;").GroupName = "其他指标";
    menu.SetIndicatorDefs(&other);
    EXPECT_TRUE(menu.SubMenu(QStringLiteral("其他指标"))->actions().empty());
}

// Charts of practice-server history: the template's indicators, the indicator list,
// the pictures of the chart with its menu and of the list.
TEST_F(ChartMngTest, TemplateIndicatorsAndIndicatorList)
{
    TPracticeServer server;
    ASSERT_TRUE(server.Start({"--tick-ms", "50"})) << server.Output();
    mng->Connection.TickCenter_Port = server.TickPort();
    WriteAll(TChartPopupMenu::TemplatePath(), "MACD\r\nKDJ\r\n");
    Open("EURUSD", 60, "欧元/美元");
    Open("GBPUSD", 30);
    for (int i = 0; i < 2; ++i) {
        TfrmStockChart* f = mng->Sheet(i)->Frame;
        ASSERT_TRUE(WaitFor([&] { return f->Loaded(); }, 10000)) << i;
        EXPECT_EQ(f->Chart->IndicatorNames(), (std::vector<std::string>{"MACD", "KDJ"}));
        EXPECT_EQ(f->Chart->TechWindows(), 3);
        EXPECT_EQ(f->Chart->StkLabel(), i == 0 ? "EURUSD" : "GBPUSD");
    }
    mng->setCurrentIndex(0);
    TfrmStockChart* chart = mng->ActiveChart();
    chart->Chart->SetScale(7);
    QApplication::processEvents();

    // The chart with its menu open over the price pane, as one picture.
    TChartPopupMenu* menu = chart->Menu();
    menu->PopupAt(QPoint(400, 150));
    ASSERT_TRUE(WaitFor([&] { return menu->isVisible(); }, 2000));
    EXPECT_TRUE(menu->Item(QStringLiteral("蜡烛图"))->isChecked());
    QImage shot = mng->grab().toImage();
    {
        QPainter p(&shot);
        p.drawPixmap(mng->mapFromGlobal(menu->pos()), menu->grab());
        QMenu* sub = menu->SubMenu(QStringLiteral("常用指标"));
        sub->popup(menu->pos() + QPoint(menu->width(), 0));
        QApplication::processEvents();
        p.drawPixmap(mng->mapFromGlobal(sub->pos()), sub->grab());
        sub->hide();
    }
    menu->hide();
    EXPECT_TRUE(shot.save(QStringLiteral(ORVO_RENDER_DIR "/chart-popup-menu.png")));

    // Cancel keeps everything; unchecking every row leaves the price pane alone.
    OnNextModal([](QDialog* dlg) { dlg->reject(); });
    EXPECT_FALSE(TChartPopupMenu::RemoveIndicatorsDialog(*chart->Chart, mng.get()));
    EXPECT_EQ(chart->Chart->IndicatorNames().size(), 2u);
    OnNextModal([](QDialog* dlg) {
        auto* list = dlg->findChild<QTreeWidget*>();
        ASSERT_TRUE(list);
        EXPECT_EQ(list->topLevelItemCount(), 2);
        EXPECT_EQ(list->topLevelItem(0)->text(2), QStringLiteral("指标"));
        EXPECT_FALSE(list->topLevelItem(1)->text(1).isEmpty());
        EXPECT_TRUE(dlg->grab().save(QStringLiteral(ORVO_RENDER_DIR "/chart-objs.png")));
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            list->topLevelItem(i)->setCheckState(0, Qt::Unchecked);
        dlg->accept();
    });
    EXPECT_TRUE(TChartPopupMenu::RemoveIndicatorsDialog(*chart->Chart, mng.get()));
    EXPECT_TRUE(chart->Chart->IndicatorNames().empty());
    EXPECT_EQ(chart->Chart->TechWindows(), 1);
    ASSERT_TRUE(chart->Chart->RenderChart());
    EXPECT_GT(chart->Chart->Painter(0).ScaleMax, chart->Chart->Painter(0).ScaleMin);
    // Definitions refreshed on every chart leave the lists as they are.
    mng->RefreshAllIndicators();
    EXPECT_EQ(mng->Sheet(1)->Frame->Chart->TechWindows(), 3);

    // The menu's picture item writes the chart as PNG.
    const QString png = QString::fromStdString(home.File("chart.png"));
    ASSERT_TRUE(TChartPopupMenu::SaveImage(*chart->Chart, png));
    QImage saved(png);
    EXPECT_EQ(saved.size(), chart->Chart->size());
}

// Charts with their periods, indicators and drawings come back from the saved file.
TEST_F(ChartMngTest, WorkspaceRoundTrip)
{
    TPracticeServer server;
    ASSERT_TRUE(server.Start({"--tick-ms", "50"})) << server.Output();
    mng->Connection.TickCenter_Port = server.TickPort();
    const std::vector<std::pair<const char*, int>> charts = {
        {"EURUSD", 30}, {"GBPUSD", 60}, {"USDJPY", 240}, {"XAUUSD", 1440}, {"EURUSD", 5}};
    for (const auto& [symbol, period] : charts)
        Open(symbol, period);
    ASSERT_EQ(mng->count(), 5);
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(WaitFor([&] { return mng->Sheet(i)->Frame->Loaded(); }, 10000)) << i;
    // Each chart its own indicators and a line in a pane.
    std::vector<std::vector<TSavedLine>> lines(5);
    for (int i = 0; i < 5; ++i) {
        TGP& gp = *mng->Sheet(i)->Frame->Chart;
        gp.AddIndicatorName(i % 2 ? "KDJ" : "RSI", false);
        gp.AddIndicatorName("MACD", true);
        const int pane = i % 3;
        XXLine line;
        line.Kind = i == 4 ? 24 : 2;
        line.Color = QColor(192, 192, 192);
        line.Text = i == 4 ? "支撑" : "";
        line.Bar[0] = gp.BarCount() - 40;
        line.Bar[1] = gp.BarCount() - 5;
        line.Price[0] = 1.25f + static_cast<float>(i);
        line.Price[1] = 1.5f;
        gp.Painter(pane).LineObjects.push_back(line);
        lines[static_cast<std::size_t>(i)] = mng->Sheet(i)->Frame->SavedLines();
    }
    mng->setCurrentIndex(3);
    const std::string path = home.File("chartset.json");
    ASSERT_TRUE(mng->SaveWorkspace(path));

    TNxChartXMng again(nullptr, home.File("Chart.ind"));
    again.Connection = mng->Connection;
    again.AddEmptyTab();
    int looked = 0;
    ASSERT_TRUE(again.RestoreWorkspace(path, [&](const std::string&, std::string&, int& digits, std::string&) {
        ++looked;
        digits = 4;
        return true;
    }));
    EXPECT_EQ(looked, 5);
    ASSERT_EQ(again.count(), 5);
    EXPECT_EQ(again.currentIndex(), 3);
    for (int i = 0; i < 5; ++i) {
        TfrmStockChart* f = again.Sheet(i)->Frame;
        EXPECT_EQ(f->Symbol(), charts[static_cast<std::size_t>(i)].first);
        EXPECT_EQ(f->Period(), charts[static_cast<std::size_t>(i)].second);
        EXPECT_EQ(f->Chart->IndicatorNames(), mng->Sheet(i)->Frame->Chart->IndicatorNames());
        ASSERT_TRUE(WaitFor([&] { return f->Loaded(); }, 10000)) << i;
        const std::vector<TSavedLine> back = f->SavedLines();
        const std::vector<TSavedLine>& want = lines[static_cast<std::size_t>(i)];
        ASSERT_EQ(back.size(), 1u) << i;
        EXPECT_EQ(back[0].Pane, want[0].Pane);
        EXPECT_EQ(back[0].Line.Kind, want[0].Line.Kind);
        EXPECT_EQ(back[0].Line.Text, want[0].Line.Text);
        EXPECT_EQ(back[0].Line.Color, want[0].Line.Color);
        EXPECT_FLOAT_EQ(back[0].Line.Price[0], want[0].Line.Price[0]);
        EXPECT_EQ(back[0].BarTime[0], want[0].BarTime[0]);
        EXPECT_EQ(back[0].BarTime[1], want[0].BarTime[1]);
        EXPECT_EQ(f->Chart->Painter(back[0].Pane).LineObjects.size(), 1u);
    }
    // A product that is gone has no chart; a broken file opens nothing.
    TNxChartXMng none(nullptr, home.File("Chart.ind"));
    none.AddEmptyTab();
    EXPECT_FALSE(
        none.RestoreWorkspace(path, [](const std::string&, std::string&, int&, std::string&) { return false; }));
    WriteAll(path, "{ not json");
    EXPECT_FALSE(none.RestoreWorkspace(path, {}));
    EXPECT_EQ(none.count(), 1);
}

} // namespace
