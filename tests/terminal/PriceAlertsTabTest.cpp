// The price alerts tab of the main window against the practice server: alerts
// are made, changed, switched and deleted through the tab, and one set between
// the prices fires once, stays fired over a restart of the window and fires
// again after re-arming.
#include <functional>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>

#include "PracticeServer.h"
#include "TerminalTestSupport.h"
#include "WidgetTestSupport.h"
#include "app/frmExplorer.h"
#include "core/ToolsUtils.h"
#include "records/Customers.h"
#include "records/Products.h"
#include "server/DistributionFile.h"
#include "session/AppDM.h"
#include "session/PriceAlerts.h"
#include "terminal/NxPriceAlertPanel.h"
#include "terminal/frmLoginX.h"
#include "terminal/frmPriceAlertDlg.h"

namespace {

bool WaitUntil(const std::function<bool()>& done, int ms = 5000)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms)
            return false;
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

class PriceAlertsTab : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        TestApp();
        s_home = new QTemporaryDir;
        setenv("ORVO_HOME", s_home->path().toUtf8().constData(), 1);
        s_server = new TPracticeServer;
        ASSERT_TRUE(s_server->Start({"--tick-ms", "20", "--volatility", "5"})) << s_server->Output();
        ASSERT_TRUE(WriteDistributionFile(CombinePath({GetAppPath(), "Distribution.dst"}), "127.0.0.1",
                                          s_server->TradePort(), s_server->TickPort(), s_server->NewsPort()));
    }
    static void TearDownTestSuite()
    {
        delete s_server;
        s_server = nullptr;
        delete s_home;
        s_home = nullptr;
    }

    void SetUp() override
    {
        dm = std::make_unique<TAppDM>();
        TfrmLoginX login(*dm);
        login.cmbUser->setEditText(QStringLiteral("demo01"));
        login.edtPwd->setText(QStringLiteral("123456"));
        login.BitBtn4Click();
        ASSERT_TRUE(dm->SessionLoaded());
        QFile::remove(TPriceAlerts::FileNameFor(dm->Customer().CustId));
        OpenMainWindow();
    }
    void TearDown() override
    {
        explorer.reset();
        dm.reset();
    }
    void OpenMainWindow()
    {
        explorer = std::make_unique<TfrmExplorer>(*dm);
        explorer->resize(1280, 800);
        explorer->show();
        explorer->Timer_IdleTimer();
        panel = explorer->findChild<TNxPriceAlertPanel*>();
        ASSERT_NE(panel, nullptr);
    }
    QString Cell(int row, int col) const
    {
        const QTableWidgetItem* item = panel->tvAlerts->item(row, col);
        return item ? item->text() : QString();
    }

    static QTemporaryDir* s_home;
    static TPracticeServer* s_server;
    std::unique_ptr<TAppDM> dm;
    std::unique_ptr<TfrmExplorer> explorer;
    TNxPriceAlertPanel* panel = nullptr;
};

QTemporaryDir* PriceAlertsTab::s_home = nullptr;
TPracticeServer* PriceAlertsTab::s_server = nullptr;

TEST_F(PriceAlertsTab, AddsEditsSwitchesAndDeletesThroughTheTab)
{
    auto* tabs = explorer->findChild<QTabWidget*>(QStringLiteral("pcBottom"));
    ASSERT_NE(tabs, nullptr);
    // From the quote grid's menu: the tab comes up and the dialog starts at the product's price.
    double shownPrice = 0;
    RunModal<TfrmPriceAlertDlg>([&] { explorer->NewPriceAlert("GBPUSD"); },
                                [&](TfrmPriceAlertDlg& dlg) {
                                    EXPECT_EQ(dlg.cbSymbol->currentData().toString(), QStringLiteral("GBPUSD"));
                                    shownPrice = dlg.edLevel->value();
                                    dlg.edLevel->setValue(1.5);
                                    dlg.accept();
                                });
    EXPECT_EQ(tabs->tabText(tabs->currentIndex()), QStringLiteral("价格提醒"));
    EXPECT_GT(shownPrice, 0);
    TPriceAlerts& alerts = explorer->PriceAlerts();
    ASSERT_EQ(alerts.Count(), 1);
    EXPECT_EQ(Cell(0, 0), QStringLiteral("GBPUSD"));
    EXPECT_EQ(Cell(0, 2), QStringLiteral("卖价"));
    EXPECT_EQ(Cell(0, 3), QStringLiteral("1.5000"));
    EXPECT_EQ(Cell(0, 4), QStringLiteral("等待中"));

    // Edit: the side and level change in place.
    panel->tvAlerts->selectRow(0);
    RunModal<TfrmPriceAlertDlg>([&] { panel->btnEdit->click(); },
                                [](TfrmPriceAlertDlg& dlg) {
                                    dlg.cbSide->setCurrentIndex(1);
                                    dlg.edLevel->setValue(1.6);
                                    dlg.accept();
                                });
    ASSERT_EQ(alerts.Count(), 1);
    EXPECT_EQ(alerts.At(0).Side, TAlertSide::Ask);
    EXPECT_DOUBLE_EQ(alerts.At(0).Level, 1.6);
    EXPECT_EQ(Cell(0, 2), QStringLiteral("买价"));
    // A cancelled edit changes nothing.
    RunModal<TfrmPriceAlertDlg>([&] { panel->btnEdit->click(); },
                                [](TfrmPriceAlertDlg& dlg) {
                                    dlg.edLevel->setValue(1.7);
                                    dlg.reject();
                                });
    EXPECT_DOUBLE_EQ(alerts.At(0).Level, 1.6);

    // Off and on again; the state and the button follow.
    panel->btnToggle->click();
    EXPECT_FALSE(alerts.At(0).Enabled);
    EXPECT_EQ(Cell(0, 4), QStringLiteral("已关闭"));
    EXPECT_EQ(panel->btnToggle->text(), QStringLiteral("开启"));
    panel->btnToggle->click();
    EXPECT_TRUE(alerts.At(0).Enabled);

    panel->btnDelete->click();
    EXPECT_EQ(alerts.Count(), 0);
    EXPECT_EQ(panel->tvAlerts->rowCount(), 0);
    EXPECT_FALSE(panel->btnDelete->isEnabled());
}

// The feed is a random walk: an alert half a point above the bid fires on the
// next rise. After each fall, or when the price has run past a level it was
// re-armed at, it is aimed half a point above the bid again until a rise comes.
bool FiresWhenAimedAbove(TPriceAlerts& alerts, int id, const TProductItem& product, const QListWidget& fired)
{
    const int before = fired.count();
    return WaitUntil(
        [&] {
            if (fired.count() > before)
                return true;
            TPriceAlert a = alerts.At(alerts.IndexOf(id));
            if (a.Armed && (a.Level > product.Bid + 0.00006 || a.Level < product.Bid)) {
                a.Level = product.Bid + 0.00005;
                alerts.Update(a);
            }
            return false;
        },
        20000);
}

TEST_F(PriceAlertsTab, FiresOnceSurvivesRestartAndFiresAgainWhenRearmed)
{
    const TProductItem* eur = dm->Products().ProductBySymbol("EURUSD");
    ASSERT_NE(eur, nullptr);
    ASSERT_TRUE(WaitUntil([&] { return eur->Bid > 0; }));
    TPriceAlert alert;
    alert.Symbol = "EURUSD";
    alert.Level = eur->Bid + 0.00005;
    const int id = explorer->PriceAlerts().Add(alert);
    ASSERT_NE(id, 0);
    ASSERT_TRUE(FiresWhenAimedAbove(explorer->PriceAlerts(), id, *eur, *panel->lbFired));
    EXPECT_TRUE(panel->lbFired->item(0)->text().contains(QStringLiteral("EURUSD 卖价 触及")));
    EXPECT_TRUE(Cell(0, 4).startsWith(QStringLiteral("已触发")));
    const double level = explorer->PriceAlerts().At(0).Level;
    // The price keeps moving about the level: nothing more while disarmed.
    WaitUntil([] { return false; }, 1500);
    EXPECT_EQ(panel->lbFired->count(), 1);

    // A new window reads the account's file: the alert is there, still fired.
    explorer.reset();
    OpenMainWindow();
    TPriceAlerts& alerts = explorer->PriceAlerts();
    ASSERT_EQ(alerts.Count(), 1);
    EXPECT_FALSE(alerts.At(0).Armed);
    EXPECT_NEAR(alerts.At(0).Level, level, 1e-9);
    EXPECT_TRUE(Cell(0, 4).startsWith(QStringLiteral("已触发")));
    WaitUntil([] { return false; }, 1000);
    EXPECT_EQ(panel->lbFired->count(), 0);

    panel->tvAlerts->selectRow(0);
    ASSERT_TRUE(panel->btnRearm->isEnabled());
    panel->btnRearm->click();
    EXPECT_TRUE(alerts.At(0).Armed);
    EXPECT_EQ(Cell(0, 4), QStringLiteral("等待中"));
    ASSERT_TRUE(FiresWhenAimedAbove(alerts, alerts.At(0).Id, *eur, *panel->lbFired));
    EXPECT_FALSE(alerts.At(0).Armed);
}

TEST_F(PriceAlertsTab, RendersTheTab)
{
    TPriceAlert a;
    a.Symbol = "EURUSD";
    a.Level = 1.0850;
    explorer->PriceAlerts().Add(a);
    a.Symbol = "USDJPY";
    a.Side = TAlertSide::Ask;
    a.Level = 151.20;
    explorer->PriceAlerts().SetEnabled(explorer->PriceAlerts().Add(a), false);
    const TProductItem* gbp = dm->Products().ProductBySymbol("GBPUSD");
    ASSERT_TRUE(WaitUntil([&] { return gbp->Bid > 0; }));
    a.Symbol = "GBPUSD";
    a.Side = TAlertSide::Bid;
    a.Level = gbp->Bid + 0.00005;
    ASSERT_TRUE(FiresWhenAimedAbove(explorer->PriceAlerts(), explorer->PriceAlerts().Add(a), *gbp, *panel->lbFired));
    // A level of many digits is shown whole: its column grows to fit it.
    a.Symbol = "EURUSD";
    a.Level = 999999999;
    explorer->PriceAlerts().Add(a);
    const QString wide = Cell(explorer->PriceAlerts().Count() - 1, 3);
    EXPECT_EQ(wide, QStringLiteral("999999999.0000"));
    EXPECT_GE(panel->tvAlerts->columnWidth(3), panel->tvAlerts->fontMetrics().horizontalAdvance(wide));
    auto* tabs = explorer->findChild<QTabWidget*>(QStringLiteral("pcBottom"));
    tabs->setCurrentWidget(panel->parentWidget());
    WaitUntil([] { return false; }, 300);
    const QString file = QString::fromUtf8(ORVO_RENDER_DIR) + QStringLiteral("/price-alerts-tab.png");
    ASSERT_TRUE(explorer->grab().toImage().save(file));
}

} // namespace
