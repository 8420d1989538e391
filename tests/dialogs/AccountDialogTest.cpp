// The account dialogs: registration from the login window against the practice
// server, the registration and password checks, the report period, broadcasts.
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include "DialogTestSupport.h"
#include "core/TextUtils.h"
#include "core/ToolsUtils.h"
#include "net/ClientTrading.h"
#include "records/Customers.h"
#include "records/Mails.h"
#include "records/SoftDistribution.h"
#include "server/DistributionFile.h"
#include "terminal/AccountDialogTools.h"
#include "terminal/TextBridge.h"
#include "terminal/frmAccountPwd.h"
#include "terminal/frmAccountRpt.h"
#include "terminal/frmBroadcastDlg.h"
#include "terminal/frmCustRegister.h"
#include "terminal/frmLoginX.h"

namespace {

// Types into a field; Chinese text arrives as an input method delivers it.
void Type(QLineEdit* edit, const char* utf8)
{
    edit->clear();
    const QString text = QString::fromUtf8(utf8);
    for (const QChar ch : text) {
        if (ch.unicode() < 0x80)
            QTest::keyClick(edit, ch.toLatin1());
        else
            edit->insert(ch);
    }
}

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
    TServerProcess server;
    const std::string data = OutputDir() + "/register-server";
    std::filesystem::remove_all(data);
    std::filesystem::create_directories(data);
    ASSERT_TRUE(server.Start(ORVO_SERVER_EXE, data, {"--tick-ms", "50"})) << server.Output();
    // The distribution the server writes for the terminal, as a user gets it.
    const std::string dst = data + "/Distribution.dst";
    ASSERT_TRUE(WriteDistributionFile(dst, "127.0.0.1", server.TradePort(), server.TickPort(), server.NewsPort()));
    TAppDM dm;
    ASSERT_TRUE(dm.LoadDistribution(dst));

    TfrmLoginX login(dm);
    ASSERT_FALSE(login.Label4->isHidden());
    ASSERT_TRUE(login.Label4->isEnabled());
    std::string shownId;
    std::shared_ptr<QString> info;
    RunModal<TfrmCustRegister>([&] { login.Label4Click(); },
                               [&](TfrmCustRegister& r) {
                                   FillRegistration(r);
                                   info = AnswerNextMessageBox();
                                   r.btnSubmit->click();
                                   shownId = QGbk(r.edtNewId->text());
                                   EXPECT_EQ(r.edtNewPwd->text(), r.edtNewId->text());
                                   EXPECT_FALSE(r.btnSubmit->isEnabled());
                               });
    ASSERT_FALSE(shownId.empty()) << (info ? info->toStdString() : std::string());
    EXPECT_TRUE(info->contains(QString::fromStdString(shownId))) << info->toStdString();
    // The login window now holds the new practice account, its password being its name.
    EXPECT_EQ(QGbk(login.cmbUser->currentText()), shownId);
    EXPECT_EQ(QGbk(login.edtPwd->text()), shownId);
    EXPECT_EQ(login.cmbtype->currentIndex(), 0);

    login.BitBtn4Click();
    ASSERT_EQ(login.result(), QDialog::Accepted);
    EXPECT_TRUE(dm.SessionLoaded());
    EXPECT_TRUE(SameText(dm.Customer().CustId, shownId));
    EXPECT_EQ(GbkToUtf8(dm.Customer().FirstName), "张三");
    dm.SetTickFeed(false);
    server.Stop();
}

TEST(AccountDialogs, RegistrationChecksRefuseTheFirstBadFieldAndSendNothing)
{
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
        EXPECT_EQ(r.CheckFields(), c.Accepted);
        for (QLabel* l : r.findChildren<QLabel*>()) {
            const bool shouldBeRed = c.RedLabel && l->objectName() == QLatin1String(c.RedLabel);
            EXPECT_EQ(IsLabelMarked(l), shouldBeRed) << l->objectName().toStdString();
        }
    }
    // A refused form never reaches the network.
    TfrmCustRegister r(*session.DM);
    FillRegistration(r, "11010119900307123Z");
    r.btnSubmitClick();
    EXPECT_TRUE(r.edtNewId->text().isEmpty());
    EXPECT_FALSE(session.DM->Trading().Connected());
}

TEST(AccountDialogs, ReportPeriodRunsFromTheFirstOfTheServersMonthToItsToday)
{
    TOfflineSession session;
    TfrmAccountRpt dlg(*session.DM);
    EXPECT_EQ(dlg.edtCustId->text(), QStringLiteral("demo01"));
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
    EXPECT_EQ(start, EncodeDateTime(2026, 3, 1));
    EXPECT_EQ(end, EncodeDateTime(2026, 3, 15));
}

TEST(AccountDialogs, BroadcastArrowsFollowThePositionInTheList)
{
    TOfflineSession session;
    TMails mails;
    TfrmBroadcastDlg dlg(*session.DM, mails);
    dlg.ShowLatest();
    EXPECT_FALSE(dlg.isVisible()); // nothing to show

    auto add = [&](const char* subject) {
        TMailItem* m = mails.Add();
        m->subject = Utf8ToGbk(subject);
        m->mailfrom = "ROOT";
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
    add("新产品");
    dlg.ShowLatest();
    EXPECT_EQ(dlg.Index(), 2);
    EXPECT_TRUE(dlg.btnPrev->isEnabled());
    EXPECT_FALSE(dlg.btnNext->isEnabled());
    dlg.btnPrev->click();
    dlg.btnPrev->click();
    EXPECT_EQ(dlg.Index(), 0);
    EXPECT_EQ(dlg.edtSubject->text(), QStringLiteral("维护通知"));
    EXPECT_FALSE(dlg.btnPrev->isEnabled());
    EXPECT_TRUE(dlg.btnNext->isEnabled());
    dlg.close();
}

TEST(AccountDialogs, PasswordChangeChecksTheOldPasswordAndTheServerTakesTheNewOne)
{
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
        RunModal<TfrmAccountPwd>(
            [&] {
                TfrmAccountPwd dlg(dm);
                changed = dlg.exec() == QDialog::Accepted;
            },
            [&](TfrmAccountPwd& d) {
                Type(d.edtOld, s.Old);
                Type(d.edtNew, s.New);
                Type(d.edtConfirm, s.Confirm);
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

} // namespace
