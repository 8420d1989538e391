// The account dialogs: registration from the login window against the practice
// server, the registration and password checks, the report period, broadcasts.
#include <cstdio>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include <QAction>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTextBrowser>

#include <gtest/gtest.h>

#include "DialogTestSupport.h"
#include "app/frmExplorer.h"
#include "core/TextUtils.h"
#include "core/ToolsUtils.h"
#include "net/ClientTrading.h"
#include "records/Customers.h"
#include "records/Mails.h"
#include "records/SoftDistribution.h"
#include "records/SysParams.h"
#include "server/DistributionFile.h"
#include "terminal/AccountDialogTools.h"
#include "terminal/NxColGrid.h"
#include "terminal/RtfText.h"
#include "terminal/TextBridge.h"
#include "terminal/frmAccountDV.h"
#include "terminal/frmAccountDlgX.h"
#include "terminal/frmAccountPwd.h"
#include "terminal/frmAccountRpt.h"
#include "terminal/frmBroadcastDlg.h"
#include "terminal/frmCustFundInOut.h"
#include "terminal/frmCustRegister.h"
#include "terminal/frmLoginX.h"

namespace {

// Types into a field; Chinese text arrives as an input method delivers it.
void Type(QLineEdit* edit, const char* utf8)
{
    // Clearing first makes the field hold only the typed text.
    edit->clear();
    const QString text = QString::fromUtf8(utf8);
    for (const QChar ch : text) {
        // ASCII characters go through key clicks, so the field receives key events; any other
        // character is inserted as committed text.
        if (ch.unicode() < 0x80)
            QTest::keyClick(edit, ch.toLatin1());
        else
            edit->insert(ch);
    }
}

// Fills every registration field with valid values; the ID number and telephone can be overridden
// to test the checks.
void FillRegistration(TfrmCustRegister& r, const char* idCard = "11010119900307123X", const char* tel = "010-62345678")
{
    Type(r.edtName, "张三");
    Type(r.edtIDCard, idCard);
    Type(r.edtArea, "北京");
    Type(r.edtTel, tel);
    Type(r.edtMobile, "13912345678");
    Type(r.edtEmail, "zhang@example.com");
    Type(r.edtAddress, "北京市海淀区中关村大街1号");
}

TEST(AccountDialogs, RegistersFromTheLoginWindowAndLogsInWithTheNewAccount)
{
    TestApp();
    TPracticeServer server;
    // The practice server starts with a 50 ms tick interval, and its output is shown if it fails
    // to start.
    ASSERT_TRUE(server.Start({"--tick-ms", "50"})) << server.Output();
    // The distribution the server writes for the terminal, as a user gets it.
    const std::string dst = server.DataDir() + "/Distribution.dst";
    ASSERT_TRUE(WriteDistributionFile(dst, "127.0.0.1", server.TradePort(), server.TickPort(), server.NewsPort()));
    TAppDM dm;
    // Loading the written distribution points the data module at this server's ports.
    ASSERT_TRUE(dm.LoadDistribution(dst));

    TfrmLoginX login(dm);
    // Label4 must be shown and enabled, because its click handler opens the registration dialog
    // used below.
    ASSERT_FALSE(login.Label4->isHidden());
    ASSERT_TRUE(login.Label4->isEnabled());
    std::string shownId;
    std::shared_ptr<QString> info;
    // The first lambda opens the dialog, and the second works on the TfrmCustRegister it shows.
    RunModal<TfrmCustRegister>([&] { login.Label4Click(); },
                               [&](TfrmCustRegister& r) {
                                   FillRegistration(r);
                                   // This is set up before the click, so the message box raised by
                                   // submitting is answered and its text kept in info.
                                   info = AnswerNextMessageBox();
                                   r.btnSubmit->click();
                                   shownId = QGbk(r.edtNewId->text());
                                   // The new account's password equals its ID, and submit is
                                   // disabled after a successful registration.
                                   EXPECT_EQ(r.edtNewPwd->text(), r.edtNewId->text());
                                   EXPECT_FALSE(r.btnSubmit->isEnabled());
                               });
    ASSERT_FALSE(shownId.empty()) << (info ? info->toStdString() : std::string());
    // The message shown contains the new account ID.
    EXPECT_TRUE(info->contains(QString::fromStdString(shownId))) << info->toStdString();
    // The login window now holds the new practice account, its password being its name.
    EXPECT_EQ(QGbk(login.cmbUser->currentText()), shownId);
    EXPECT_EQ(QGbk(login.edtPwd->text()), shownId);
    EXPECT_EQ(login.cmbtype->currentIndex(), 0);

    // Logging in through BitBtn4Click must accept the dialog and load the session for the new
    // customer.
    login.BitBtn4Click();
    ASSERT_EQ(login.result(), QDialog::Accepted);
    EXPECT_TRUE(dm.SessionLoaded());
    EXPECT_TRUE(SameText(dm.Customer().CustId, shownId));
    // The customer's first name is held as GBK, so it is converted before comparing.
    EXPECT_EQ(GbkToUtf8(dm.Customer().FirstName), "张三");
    dm.SetTickFeed(false);
    server.Stop();
}

TEST(AccountDialogs, RegistrationChecksRefuseTheFirstBadFieldAndSendNothing)
{
    // No server is running, so the form's checks are tested on their own, and the end of the test
    // can confirm that nothing connected.
    TOfflineSession session;
    struct TCase
    {
        const char* IdCard;
        const char* Tel;
        const char* Area;
        bool Accepted;
        const char* RedLabel;
    } cases[] = {
        {"11010119900307123X", "010-62345678", "北京", true, nullptr},
        {"11010119900307123x", "010-62345678", "北京", true, nullptr},
        {"11010119900307123Z", "010-62345678", "北京", false, "lblIDCard"},
        {"1101011990030712", "010-62345678", "北京", false, "lblIDCard"},
        {"11010119900307123X", "123456", "北京", false, "lblTel"},
        {"11010119900307123X", "1234567", "北京", true, nullptr},
        // The area comes before the ID number.
        {"11010119900307123Z", "010-62345678", "  ", false, "lblArea"},
    };
    for (const TCase& c : cases) {
        TfrmCustRegister r(*session.DM);
        FillRegistration(r, c.IdCard, c.Tel);
        Type(r.edtArea, c.Area);
        SCOPED_TRACE(std::string(c.IdCard) + " " + c.Tel + " [" + c.Area + "]");
        // CheckFields stops at the first bad field, and only that field's label may be marked.
        EXPECT_EQ(r.CheckFields(), c.Accepted);
        // Every label on the form is checked, so a stray mark on any other label fails the case.
        for (QLabel* l : r.findChildren<QLabel*>()) {
            const bool shouldBeRed = c.RedLabel && l->objectName() == QLatin1String(c.RedLabel);
            EXPECT_EQ(IsLabelMarked(l), shouldBeRed) << l->objectName().toStdString();
        }
    }
    // A refused form never reaches the network.
    TfrmCustRegister r(*session.DM);
    FillRegistration(r, "11010119900307123Z");
    // Submitting the refused form leaves the new ID empty and opens no trading connection.
    r.btnSubmitClick();
    EXPECT_TRUE(r.edtNewId->text().isEmpty());
    EXPECT_FALSE(session.DM->Trading().Connected());
}

TEST(AccountDialogs, ReportPeriodRunsFromTheFirstOfTheServersMonthToItsToday)
{
    TOfflineSession session;
    TfrmAccountRpt dlg(*session.DM);
    EXPECT_EQ(dlg.edtCustId->text(), QStringLiteral("demo01"));
    // 23:30 on the 15th still counts as the 15th, and the period starts on the first of that
    // month.
    dlg.SetServerNow(EncodeDateTime(2026, 3, 15, 23, 30));
    EXPECT_EQ(dlg.dtStart->date(), QDate(2026, 3, 1));
    EXPECT_EQ(dlg.dtEnd->date(), QDate(2026, 3, 15));

    TDateTime start = 0, end = 0;
    bool confirmed = false;
    RunModal<TfrmAccountRpt>([&] { confirmed = dlg.AskPeriod(start, end); },
                             [&](TfrmAccountRpt& d) {
                                 // An end before the start does not close the dialog.
                                 d.dtEnd->setDate(QDate(2026, 2, 28));
                                 d.btnOK->click();
                                 EXPECT_TRUE(d.isVisible());
                                 d.dtEnd->setDate(QDate(2026, 3, 15));
                                 d.btnOK->click();
                             });
    ASSERT_TRUE(confirmed);
    // The dialog is saved as an image in the output folder.
    dlg.grab().save(QString::fromStdString(OutputDir() + "/account-report-period.png"));
    // Both ends of the period come back as whole days at midnight.
    EXPECT_EQ(start, EncodeDateTime(2026, 3, 1));
    EXPECT_EQ(end, EncodeDateTime(2026, 3, 15));
}

TEST(AccountDialogs, BroadcastArrowsFollowThePositionInTheList)
{
    TOfflineSession session;
    TMails mails;
    TfrmBroadcastDlg dlg(*session.DM, mails);
    dlg.ShowLatest();
    // With no mails the dialog stays hidden.
    EXPECT_FALSE(dlg.isVisible()); // nothing to show

    auto add = [&](const char* subject) {
        TMailItem* m = mails.Add();
        m->subject = Utf8ToGbk(subject);
        m->mailfrom = "ROOT";
        // Subject and content are stored as GBK, and the CRLF inside the content shows as one line
        // break.
        m->content = Utf8ToGbk("第一行\r\n第二行");
    };
    add("维护通知");
    dlg.ShowLatest();
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_EQ(dlg.edtSubject->text(), QStringLiteral("维护通知"));
    EXPECT_EQ(dlg.memContent->toPlainText(), QStringLiteral("第一行\n第二行"));
    EXPECT_FALSE(dlg.btnPrev->isEnabled());
    EXPECT_FALSE(dlg.btnNext->isEnabled());

    add("假日安排");
    // The middle mail carries HTML, which the dialog shows as plain text.
    mails.GetItem(1)->content = "<p>Markets <b>closed</b> on Friday.</p>";
    add("新产品");
    dlg.ShowLatest();
    // ShowLatest jumps to the newest mail, index 2, where only the back arrow is enabled.
    EXPECT_EQ(dlg.Index(), 2);
    EXPECT_TRUE(dlg.btnPrev->isEnabled());
    EXPECT_FALSE(dlg.btnNext->isEnabled());
    dlg.btnPrev->click();
    dlg.btnPrev->click();
    EXPECT_EQ(dlg.Index(), 0);
    EXPECT_EQ(dlg.edtSubject->text(), QStringLiteral("维护通知"));
    EXPECT_FALSE(dlg.btnPrev->isEnabled());
    EXPECT_TRUE(dlg.btnNext->isEnabled());
    dlg.btnNext->click();
    EXPECT_EQ(dlg.memContent->toPlainText(), QStringLiteral("Markets closed on Friday."));
    dlg.close();
}

TEST(AccountDialogs, PasswordChangeChecksTheOldPasswordAndTheServerTakesTheNewOne)
{
    // The live session is logged in as demo01 with a server behind it; the steps show that its
    // starting password is 123456.
    TLiveSession session;
    std::string error;
    ASSERT_TRUE(session.Start(error)) << error;
    TAppDM& dm = session.DM();

    // Each change: old, new, confirmation, and whether it goes through.
    struct TStep
    {
        const char* Old;
        const char* New;
        const char* Confirm;
        bool Changed;
        // These are the labels expected to be marked after OK; every other label must be unmarked.
        std::vector<const char*> RedLabels;
    } steps[] = {
        {"654321", "abc123", "abc123", false, {"lblOld"}},
        {"123456", "abc123", "abc124", false, {"lblNew", "lblConfirm"}},
        {"123456", "   ", "   ", false, {"lblNew", "lblConfirm"}},
        {"123456", " abc123 ", "abc123", true, {}},
        // The second change in the session needs the password now in force.
        {"123456", "xyz789", "xyz789", false, {"lblOld"}},
        {"abc123", "xyz789", "xyz789", true, {}},
    };
    for (const TStep& s : steps) {
        SCOPED_TRACE(std::string(s.Old) + " -> " + s.New + "/" + s.Confirm);
        bool changed = false;
        std::shared_ptr<QString> info;
        // The dialog is built and run inside the first lambda, so each step gets a fresh one.
        RunModal<TfrmAccountPwd>(
            [&] {
                TfrmAccountPwd dlg(dm);
                changed = dlg.exec() == QDialog::Accepted;
            },
            [&](TfrmAccountPwd& d) {
                Type(d.edtOld, s.Old);
                Type(d.edtNew, s.New);
                Type(d.edtConfirm, s.Confirm);
                // A message box appears only on success, so it is answered only then.
                if (s.Changed)
                    info = AnswerNextMessageBox();
                d.btnOK->click();
                for (QLabel* l : {d.lblOld, d.lblNew, d.lblConfirm}) {
                    bool red = false;
                    for (const char* name : s.RedLabels)
                        red = red || l->objectName() == QLatin1String(name);
                    EXPECT_EQ(IsLabelMarked(l), red) << l->objectName().toStdString();
                }
            });
        // The padded new password matches its unpadded confirmation, so surrounding spaces are
        // trimmed and later steps use abc123.
        EXPECT_EQ(changed, s.Changed);
        if (s.Changed) {
            EXPECT_FALSE(info->isEmpty());
        }
    }

    // The server holds the last password: a new session logs in with it.
    TAppDM other;
    TSoftDistribution& d = other.Distribution();
    d.TradeHost = d.TradeHostB = "127.0.0.1";
    d.TradePort = session.Server().TradePort();
    d.TickPort = session.Server().TickPort();
    int serverIndex = 0;
    int line = 0;
    EXPECT_TRUE(other.Login("demo01", "xyz789", error, serverIndex, line, 0)) << GbkToUtf8(error);
}

TEST(AccountDialogs, AccountInformationFollowsTheRevaluedAccount)
{
    TOfflineSession session;
    // Fields are set directly on the customer record before the dialog reads them.
    TCustomerItem& c = session.DM->Customer();
    c.Balance = 50000;
    c.Equity = 50000;
    c.usblMrg = 50000;
    TfrmAccountDlgX dlg(*session.DM);
    // Charges and results are blank while zero; the balance figures are not.
    EXPECT_EQ(dlg.FieldByName("edtMTMpl")->text(), QString());
    EXPECT_EQ(dlg.FieldByName("edtusedMrg")->text(), QStringLiteral("0.00"));
    EXPECT_EQ(dlg.FieldByName("edtBalance")->text(), QStringLiteral("50,000.00"));

    c.MTMpl = -1234.5;
    c.Equity = 48765.5;
    c.OpenTrades = 2;
    // The dialog refreshes on AccountValued; FlushAll runs the pending repaints so the new values
    // are in the fields before they are read.
    emit session.DM->AccountValued();
    TNxRepaintClock::FlushAll();
    EXPECT_EQ(dlg.FieldByName("edtMTMpl")->text(), QStringLiteral("-1,234.50"));
    EXPECT_EQ(dlg.FieldByName("edtEquity")->text(), QStringLiteral("48,765.50"));
    EXPECT_EQ(dlg.FieldByName("edtOpenTrades")->text(), QStringLiteral("2"));
}

TEST(AccountDialogs, MainWindowCommandsOpenTheirDialogs)
{
    TLiveSession session;
    std::string error;
    ASSERT_TRUE(session.Start(error)) << error;
    TAppDM& dm = session.DM();
    TfrmExplorer explorer(dm);

    QString shownId;
    // The account info action opens the dialog on the logged-in account, compared without regard
    // to case.
    RunModal<TfrmAccountDlgX>([&] { explorer.actAccountInfo->trigger(); },
                              [&](TfrmAccountDlgX& d) { shownId = d.FieldByName("edtCustId")->text(); });
    EXPECT_EQ(shownId.toUpper(), QStringLiteral("DEMO01"));

    // The statements are built in; a report plugin put in their place receives the period chosen.
    EXPECT_TRUE(explorer.actAccountRpt1->isEnabled());
    std::vector<std::tuple<bool, TDateTime, TDateTime>> reports;
    TExplorerPlugins plugins = explorer.BuiltInPlugins();
    // Replacing the built-in report with a recording callback captures the activity flag and the
    // period.
    plugins.AccountReport = [&](bool activity, TDateTime start, TDateTime end) {
        reports.emplace_back(activity, start, end);
    };
    explorer.SetPlugins(plugins);
    ASSERT_TRUE(explorer.actAccountRpt2->isEnabled());
    // OK on report 2 calls the plugin, and cancelling report 1 must not, so exactly one entry is
    // recorded.
    RunModal<TfrmAccountRpt>([&] { explorer.actAccountRpt2->trigger(); }, [](TfrmAccountRpt& d) { d.btnOK->click(); });
    RunModal<TfrmAccountRpt>([&] { explorer.actAccountRpt1->trigger(); },
                             [](TfrmAccountRpt& d) { d.btnCancel->click(); });
    ASSERT_EQ(reports.size(), 1u);
    const QDate serverToday = DateOf(dm.SysParams().ServerNow());
    // Report 2 passes true for activity, and its default period runs from the first of the
    // server's month to the server's date.
    EXPECT_TRUE(std::get<0>(reports[0]));
    EXPECT_EQ(DateOf(std::get<1>(reports[0])), QDate(serverToday.year(), serverToday.month(), 1));
    EXPECT_EQ(DateOf(std::get<2>(reports[0])), serverToday);

    // The server's mails arrive after login; the broadcast command shows the newest.
    ASSERT_TRUE(WaitFor([&] { return dm.Mails().Count() > 0; }, 5000));
    explorer.actSysMessages->trigger();
    EXPECT_TRUE(explorer.BroadcastDlg()->isVisible());
    // The dialog opens on the newest mail, so there is no next one.
    EXPECT_EQ(explorer.BroadcastDlg()->Index(), dm.Mails().Count() - 1);
    EXPECT_FALSE(explorer.BroadcastDlg()->btnNext->isEnabled());
}

TEST(AccountDialogs, DividendSearchWithoutMovementsShowsTwoEmptyRowsAndNoIncome)
{
    TLiveSession session;
    std::string error;
    ASSERT_TRUE(session.Start(error)) << error;
    TfrmAccountDV dlg(session.DM());
    // The start date defaults to yesterday and the end time to the last second of the day.
    EXPECT_EQ(dlg.dtStartDate->date(), QDate::currentDate().addDays(-1));
    EXPECT_EQ(dlg.dtEndTime->time(), QTime(23, 59, 59));
    dlg.show();
    // The first search runs by itself shortly after opening.
    ASSERT_TRUE(WaitFor([&] { return dlg.grdFunds->rowCount() > 0; }, 5000));
    // With no movements the grid still holds two rows with nothing in column 2, and the income
    // label shows only its caption.
    EXPECT_EQ(dlg.grdFunds->rowCount(), 2);
    EXPECT_EQ(dlg.grdFunds->item(0, 2), nullptr);
    EXPECT_EQ(dlg.lblIncome->text(), QStringLiteral("红利收益： "));
    EXPECT_TRUE(dlg.lblYield->text().startsWith(QStringLiteral("收益率(日)：万分之")));
    EXPECT_TRUE(dlg.btnSearch->isEnabled());
    dlg.grab().save(QString::fromStdString(OutputDir() + "/account-dividends.png"));
}

TEST(AccountDialogs, FundPageGoesToTheBrowserAndShowsTheAddressOnlyWhenThatFails)
{
    TOfflineSession session;
    TfrmCustFundInOut page(*session.DM);
    QStringList opened;
    bool browserWorks = true;
    // The browser launcher is replaced, so the test sees each address and decides whether opening
    // succeeds.
    page.OpenInBrowser = [&](const QString& url) {
        opened << url;
        return browserWorks;
    };
    EXPECT_TRUE(page.ShowUrl("pay.example.com/SendData.asp?id=DEMO01"));
    EXPECT_EQ(opened, QStringList{QStringLiteral("http://pay.example.com/SendData.asp?id=DEMO01")});
    EXPECT_FALSE(page.isVisible());
    // An empty address opens nothing and returns false.
    EXPECT_FALSE(page.ShowUrl(""));
    EXPECT_EQ(opened.size(), 1);

    browserWorks = false;
    QString shown;
    // When the browser fails, ShowUrl returns false and shows the page modally with the address in
    // edtUrl.
    RunModal<TfrmCustFundInOut>([&] { EXPECT_FALSE(page.ShowUrl("https://pay.example.com/in")); },
                                [&](TfrmCustFundInOut& d) { shown = d.edtUrl->text(); });
    EXPECT_EQ(shown, QStringLiteral("https://pay.example.com/in"));
}

TEST(AccountDialogs, AgreementTextComesOutOfItsRichTextFile)
{
    const std::string gbk = Utf8ToGbk("入市协议");
    std::string escaped;
    // Each GBK byte becomes an RTF backslash-quote hex escape, the form an RTF file uses for
    // code-page bytes.
    for (unsigned char b : gbk) {
        char hex[8];
        std::snprintf(hex, sizeof hex, "\\'%02x", b);
        escaped += hex;
    }
    const struct
    {
        std::string Rtf;
        const char* Text;
    } cases[] = {
        // Font and colour tables and optional groups stay out; code-page bytes are GBK.
        {"{\\rtf1\\ansi\\ansicpg936{\\fonttbl{\\f0\\fnil Arial;}}{\\colortbl ;\\red255\\green0\\blue0;}"
         "{\\*\\generator Msftedit;}\\pard\\b " +
             escaped + "\\b0\\par\r\nline two\\tab x\\par}",
         "入市协议\nline two\tx"},
        // Unicode escapes skip their stand-in characters; escaped braces are text.
        {"{\\rtf1\\uc1 \\u20013?\\u25991? \\{a\\}}", "中文 {a}"},
        {"{\\rtf1{\\pict\\pngblip 89504e47}after}", "after"},
        // Not RTF: the text as it stands.
        {gbk, "入市协议"},
    };
    // The test expects each par as a line break and tab as a tab character, with the raw CRLF in
    // the source dropped and no line break at the end.
    for (const auto& c : cases)
        EXPECT_EQ(RtfToPlainText(c.Rtf), QString::fromUtf8(c.Text)) << c.Rtf;
}

} // namespace
