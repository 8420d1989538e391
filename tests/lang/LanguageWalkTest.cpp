/*
 * Drives the login window, the main window and the order dialogs in each of three languages and
 * checks that every visible text uses the chosen script. A practice server is started once for the
 * suite, and a distribution file pointing at it is written, so each test logs in through the real
 * login window. TTextWalk visits widgets, actions and model cells and strips the server's own
 * non-ASCII strings, which ServerStrings collects from the session lists. It then records a
 * problem for any remaining CJK character in English, or for any CJK character Big5 cannot encode
 * in Traditional; Simplified texts are only counted. Each test also saves screenshots and fails if
 * the resources report keys the language file lacks.
 */
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <iconv.h>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTextDocumentFragment>
#include <QToolBar>

#include <gtest/gtest.h>

#include "PracticeServer.h"
#include "QtTestSupport.h"
#include "WidgetTestSupport.h"
#include "app/frmExplorer.h"
#include "core/TextUtils.h"
#include "core/ToolsUtils.h"
#include "net/ClientTrading.h"
#include "records/Companys.h"
#include "records/CustBills.h"
#include "records/CustHistorys.h"
#include "records/Customers.h"
#include "records/Mails.h"
#include "records/Products.h"
#include "records/SoftDistribution.h"
#include "records/SysParams.h"
#include "records/SysResources.h"
#include "server/DistributionFile.h"
#include "session/AppDM.h"
#include "terminal/NxOrderGridS.h"
#include "terminal/OrderPricePanel.h"
#include "terminal/frmLoginX.h"
#include "terminal/frmOrderNewDlgEx.h"
#include "terminal/frmOrderSellDlgEx.h"
#include "terminal/frmTradePendDlg.h"

namespace {

namespace fs = std::filesystem;

// True for code points in the blocks from CJK radicals through the unified ideographs, the
// compatibility ideographs, the full-width forms and the supplementary ideograph planes; plain
// ASCII such as 0x41 falls in none of them.
bool IsCjk(char32_t c)
{
    return (c >= 0x2E80 && c <= 0x9FFF) || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFF00 && c <= 0xFFEF) ||
           (c >= 0x20000 && c <= 0x3FFFF);
}

// Big5 holds the Traditional characters; an ideograph it lacks is taken as Simplified only.
bool InBig5(char32_t c)
{
    // Opened on the first call and reused by every later one, which is why each call resets the
    // converter's state before converting.
    static iconv_t cd = iconv_open("BIG5", "UTF-32LE");
    // The code point is laid out byte by byte, lowest first, to match the UTF-32LE source encoding
    // whatever the host's byte order.
    char in[4] = {static_cast<char>(c & 0xFF), static_cast<char>((c >> 8) & 0xFF), static_cast<char>((c >> 16) & 0xFF),
                  static_cast<char>((c >> 24) & 0xFF)};
    // Room for more than the two bytes one Big5 character takes.
    char out[8];
    char* src = in;
    char* dst = out;
    std::size_t srcLeft = sizeof in;
    std::size_t dstLeft = sizeof out;
    // Calling iconv with null buffers returns the shared converter to its initial state, so a
    // failed earlier conversion cannot affect this one.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    // A character with no Big5 mapping makes iconv fail with (size_t)-1, which is read here as
    // "not Traditional".
    return iconv(cd, &src, &srcLeft, &dst, &dstLeft) != static_cast<std::size_t>(-1);
}

// One test parameter: Index picks the entry in the login window's language list and also selects
// the script rule in TTextWalk::Check, Name is the language file's base name, and Picture goes
// into the screenshot file names.
struct TLanguage
{
    int Index; // in the login window's list
    const char* Name;
    const char* Picture;
};

// Lets gtest show a parameter by its name in test output and failure messages.
void PrintTo(const TLanguage& language, std::ostream* os)
{
    *os << language.Name;
}

// Collects the texts a user sees and what is wrong with them for one language.
class TTextWalk
{
public:
    // Keeps its own copy of the server's strings; the language decides which rule Check applies to
    // every text.
    TTextWalk(const TLanguage& language, std::vector<QString> serverTexts)
        : m_language(language),
          m_serverTexts(std::move(serverTexts))
    {
        // Longest first, so a name inside a longer one never leaves half of it.
        std::sort(m_serverTexts.begin(), m_serverTexts.end(),
                  [](const QString& a, const QString& b) { return a.size() > b.size(); });
    }

    // Empty text is skipped without being counted. Otherwise the server's strings are cut from a
    // copy, so only the program's own wording is judged, while a problem still quotes the whole
    // text.
    void Check(const QString& where, QString text)
    {
        if (text.isEmpty())
            return;
        // The check is only a guess at rich text; converting drops tags and turns entities into
        // characters, so markup is never judged as wording.
        if (Qt::mightBeRichText(text))
            text = QTextDocumentFragment::fromHtml(text).toPlainText();
        QString own = text;
        for (const QString& s : m_serverTexts)
            own.remove(s);
        // Counted even when nothing of the program's own is left after the server texts are
        // removed.
        ++m_checked;
        for (const char32_t c : own.toUcs4()) {
            // English (index 0) rejects any CJK character, and Traditional (index 2) rejects a CJK
            // character only when Big5 cannot encode it. Any other index, here Simplified, never
            // flags. A Latin letter therefore never flags under any language.
            const bool wrong = m_language.Index == 0 ? IsCjk(c) : m_language.Index == 2 && IsCjk(c) && !InBig5(c);
            if (wrong) {
                const QString problem = where + QStringLiteral(": \"") + text + QStringLiteral("\"\n");
                // Widgets outside the bottom tabs are seen once per tab.
                if (!Problems.contains(problem))
                    Problems += problem;
                // One problem per text: the first wrong character ends the scan.
                return;
            }
        }
    }

    // Walks visible, non-separator actions and recurses into submenus. Each action is named by its
    // object name or, failing that, by its text.
    void Actions(const QString& where, const QList<QAction*>& actions)
    {
        for (QAction* a : actions) {
            if (a->isSeparator() || !a->isVisible())
                continue;
            const QString name = where + QLatin1Char('/') + (a->objectName().isEmpty() ? a->text() : a->objectName());
            Check(name, a->text());
            // A tooltip that just repeats the text is not checked a second time.
            if (a->toolTip() != a->text())
                Check(name + QStringLiteral(" tip"), a->toolTip());
            // A submenu's title and its own actions are checked under the longer path; recursion
            // ends where the menus end.
            if (QMenu* m = a->menu()) {
                Check(name, m->title());
                Actions(name, m->actions());
            }
        }
    }

    // Every visible widget under root: captions, items, tips, headers and cells.
    void Widgets(QWidget* root, const QStringList& dataOfServer = {})
    {
        // The root is put at the front of the list so its own tooltip and caption are checked too.
        // findChildren searches all descendants, not just direct children.
        Check(root->objectName() + QStringLiteral(" title"), root->windowTitle());
        QList<QWidget*> widgets = root->findChildren<QWidget*>();
        widgets.prepend(root);
        for (QWidget* w : widgets) {
            // Hidden widgets, including those on inactive tabs and collapsed panels, are skipped;
            // that is why the tests switch tabs and toggle panels and then walk again.
            if (!w->isVisible())
                continue;
            const QString where = Path(w, root);
            Check(where + QStringLiteral(" tip"), w->toolTip());
            if (auto* l = qobject_cast<QLabel*>(w))
                Check(where, l->text());
            else if (auto* b = qobject_cast<QAbstractButton*>(w))
                Check(where, b->text());
            else if (auto* g = qobject_cast<QGroupBox*>(w))
                Check(where, g->title());
            else if (auto* e = qobject_cast<QLineEdit*>(w))
                Check(where + QStringLiteral(" placeholder"), e->placeholderText());
            // These checks sit outside the label/button/group/edit chain, so a widget is tested
            // for each kind it may be.
            if (auto* c = qobject_cast<QComboBox*>(w))
                for (int i = 0; i < c->count(); ++i)
                    Check(where + QStringLiteral(" item ") + QString::number(i), c->itemText(i));
            if (auto* t = qobject_cast<QTabBar*>(w))
                for (int i = 0; i < t->count(); ++i) {
                    Check(where + QStringLiteral(" tab ") + QString::number(i), t->tabText(i));
                    Check(where + QStringLiteral(" tab tip ") + QString::number(i), t->tabToolTip(i));
                }
            if (auto* bar = qobject_cast<QMenuBar*>(w))
                Actions(where, bar->actions());
            if (auto* bar = qobject_cast<QToolBar*>(w))
                Actions(where, bar->actions());
            auto* view = qobject_cast<QAbstractItemView*>(w);
            // Header views are item views themselves, but their labels are already read through
            // the owning view's header data, so they are left out. Views without a model have
            // nothing to read.
            if (view && !qobject_cast<QHeaderView*>(w) && view->model())
                Items(where, view, dataOfServer.contains(w->objectName()));
        }
    }

    // One line per problem in the form where: "text", ending in a newline; the tests split on
    // newlines to filter entries.
    QString Problems;
    int Checked() const { return m_checked; }

private:
    // Climbs from w up to and including root, keeping only named widgets plus w itself, which
    // falls back to its class name. For example, an unnamed QPushButton in a named pnOption under
    // root frmLoginX gives "frmLoginX/pnOption/QPushButton".
    static QString Path(QWidget* w, QWidget* root)
    {
        QString path;
        for (QWidget* p = w; p && p != root->parentWidget(); p = p->parentWidget())
            if (!p->objectName().isEmpty() || p == w)
                path =
                    (p->objectName().isEmpty() ? QString::fromLatin1(p->metaObject()->className()) : p->objectName()) +
                    (path.isEmpty() ? QString() : QLatin1Char('/') + path);
        return path;
    }

    // Column headers are always checked. Cells, with their display text and tooltip, are checked
    // only when the caller did not mark the view as server data, and only for the first 40 rows.
    void Items(const QString& where, QAbstractItemView* view, bool cellsFromServer)
    {
        const QAbstractItemModel* model = view->model();
        for (int c = 0; c < model->columnCount(); ++c)
            Check(where + QStringLiteral(" header ") + QString::number(c),
                  model->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString());
        if (cellsFromServer)
            return;
        for (int r = 0; r < std::min(model->rowCount(), 40); ++r)
            for (int c = 0; c < model->columnCount(); ++c) {
                const QModelIndex i = model->index(r, c);
                const QString cell = QStringLiteral(" cell %1,%2").arg(r).arg(c);
                Check(where + cell, model->data(i, Qt::DisplayRole).toString());
                Check(where + cell + QStringLiteral(" tip"), model->data(i, Qt::ToolTipRole).toString());
            }
    }

    const TLanguage m_language;
    std::vector<QString> m_serverTexts;
    int m_checked = 0;
};

// The strings of a record that are not plain ASCII: the server's names and messages.
void ServerStrings(const TPersistentEx& record, std::vector<QString>& out)
{
    // The record's property table gives the byte offset of each std::string field inside the
    // record. A field is kept only if some byte is 0x80 or above, converted from GBK to UTF-8;
    // ASCII fields are skipped because they can never trip a CJK check.
    for (const uint32_t offset : record.Properties().StringOffsets()) {
        const auto& s = *reinterpret_cast<const std::string*>(reinterpret_cast<const char*>(&record) + offset);
        if (std::any_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; }))
            out.push_back(QString::fromStdString(GbkToUtf8(s)));
    }
}

// Applies the record overload to every item of the list.
void ServerStrings(const TCollectionEx& list, std::vector<QString>& out)
{
    for (int i = 0; i < list.Count(); ++i)
        ServerStrings(*list.ItemEx(i), out);
}

class LanguageWalk : public ::testing::TestWithParam<TLanguage>
{
protected:
    static void SetUpTestSuite()
    {
        // Starts the widget application, then copies the three generated language files to where
        // TSYSResources looks for them.
        WidgetTestApp("test_language_walk", true);
        // The generated files beside the program, as the package puts them.
        for (const char* name : {"Simplified", "Traditional", "English"})
            fs::copy_file(std::string(ORVO_LANG_DIR) + "/" + name + ".lng", TSYSResources::LanguageFileName(name),
                          fs::copy_options::overwrite_existing);
        // The practice server runs for the whole suite with 50 ms ticks. The distribution file
        // beside the program points the client at its three loopback ports.
        s_server = new TPracticeServer;
        ASSERT_TRUE(s_server->Start({"--tick-ms", "50"})) << s_server->Output();
        ASSERT_TRUE(WriteDistributionFile(CombinePath({GetAppPath(), "Distribution.dst"}), "127.0.0.1",
                                          s_server->TradePort(), s_server->TickPort(), s_server->NewsPort()));
    }

    static void TearDownTestSuite()
    {
        // Deleted once, after every parameter's tests have run.
        delete s_server;
        s_server = nullptr;
    }

    std::vector<QString> ServerTexts() const
    {
        // Built from what the session lists hold at the moment of the call, so each walk strips
        // only the server texts present then.
        std::vector<QString> texts;
        ServerStrings(dm->Products(), texts);
        ServerStrings(dm->OpenBills(), texts);
        ServerStrings(dm->PendingBills(), texts);
        ServerStrings(dm->Historys(), texts);
        ServerStrings(dm->Mails(), texts);
        ServerStrings(dm->Customer(), texts);
        ServerStrings(dm->Company(), texts);
        ServerStrings(dm->Distribution(), texts);
        return texts;
    }

    static std::string Picture(const std::string& what)
    {
        // For example, Picture("login") under Traditional gives "<render
        // dir>/lang-login-traditional.png".
        return std::string(ORVO_RENDER_DIR) + "/lang-" + what + "-" + GetParam().Picture + ".png";
    }

    static QString LearnedKeys(const TSYSResources& res)
    {
        // One "group/key" line per entry, with an empty group shown as "-"; an empty result means
        // nothing was missing.
        QString keys;
        for (const auto& [group, key] : res.LearnedKeys())
            keys += QString::fromStdString((group.empty() ? "-" : group) + "/" + key + "\n");
        return keys;
    }

    // Picks the language in the login window and logs in through it.
    void LogIn(TfrmLoginX& login)
    {
        // Moving to a different index first makes the second call a real change, so the language
        // is switched even if Index was already current; for Index 1 the list goes 0, then 1.
        login.cmblanguage->setCurrentIndex(GetParam().Index == 1 ? 0 : 1);
        login.cmblanguage->setCurrentIndex(GetParam().Index);
        // The resources must now use the chosen language's file.
        ASSERT_EQ(dm->Resources().FileName, TSYSResources::LanguageFileName(GetParam().Name));
        // Fixed user and password for the practice server; the click must close the login window
        // as accepted.
        login.cmbUser->setEditText(QStringLiteral("demo01"));
        login.edtPwd->setText(QStringLiteral("123456"));
        login.BitBtn4Click();
        ASSERT_EQ(login.result(), QDialog::Accepted);
    }

    // A market buy of one lot; the position arrives through the server's push.
    void BuyOneLot()
    {
        TCustBillItem bill;
        bill.CustId = dm->Customer().CustId;
        bill.Symbol = "EURUSD";
        bill.itype = 1;
        bill.stype = "MO";
        // One lot in the server's quantity units, 1 / LotFactor rounded; a LotFactor of 0.01 gives
        // 100.
        bill.Qty = static_cast<int32_t>(std::lround(1.0 / dm->Customer().LotFactor()));
        std::string error;
        // Counted before submitting, so the wait sees the position the server pushes afterwards,
        // for up to 10 seconds.
        const int before = dm->OpenBills().Count();
        ASSERT_TRUE(dm->Trading().SubmitOrder(bill, error)) << error;
        ASSERT_TRUE(WaitFor([&] { return dm->OpenBills().Count() > before; }, 10000));
    }

    // Shared by every test and parameter of the suite.
    static TPracticeServer* s_server;
    // Recreated at the start of each test.
    std::unique_ptr<TAppDM> dm;
};

TPracticeServer* LanguageWalk::s_server = nullptr;

TEST_P(LanguageWalk, LoginAndMainWindowShowOnlyTheChosenLanguage)
{
    const TLanguage& language = GetParam();
    dm = std::make_unique<TAppDM>();
    auto login = std::make_unique<TfrmLoginX>(*dm);
    // Away and back, so that the window changes language at once from any other.
    login->cmblanguage->setCurrentIndex(language.Index == 1 ? 0 : 1);
    login->cmblanguage->setCurrentIndex(language.Index);
    ASSERT_EQ(dm->Resources().FileName, TSYSResources::LanguageFileName(language.Name));
    login->show();
    // Walks the main login panel, then the option panel once it is shown, then toggles back to the
    // original layout.
    TTextWalk loginWalk(language, ServerTexts());
    loginWalk.Widgets(login.get());
    login->TogglePanels();
    loginWalk.Widgets(login->pnOption);
    login->TogglePanels();
    // The language list names each language in its own script: the one exception.
    QStringList loginProblems = loginWalk.Problems.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // Drops only the language list's item entries; every other problem still fails the test.
    loginProblems.removeIf([](const QString& p) { return p.contains(QStringLiteral("/cmblanguage item")); });
    EXPECT_TRUE(loginProblems.isEmpty()) << loginProblems.join(QLatin1Char('\n')).toStdString();
    ASSERT_TRUE(login->grab().save(QString::fromStdString(Picture("login"))));

    // Qt's own buttons follow the choice.
    {
        // A question box with Yes and Cancel shows whether Qt's standard button texts follow the
        // chosen language: "&Yes" for English, and some CJK character otherwise.
        QMessageBox box(QMessageBox::Question, QString(), QString(), QMessageBox::Yes | QMessageBox::Cancel);
        const QString yes = box.button(QMessageBox::Yes)->text();
        if (language.Index == 0)
            EXPECT_EQ(yes, QStringLiteral("&Yes"));
        else
            EXPECT_TRUE(std::any_of(yes.begin(), yes.end(), [](QChar c) { return IsCjk(c.unicode()); }))
                << yes.toStdString();
    }

    // The login window is destroyed once login succeeds and before the main window is built.
    LogIn(*login);
    login.reset();

    // A position, so that the grids show a side, and the account line has figures.
    BuyOneLot();

    TfrmExplorer explorer(*dm);
    explorer.resize(1400, 860);
    explorer.show();
    // Runs the idle timer's handler at once, instead of waiting for the timer, before waiting for
    // the bought position to show in the order grid.
    explorer.Timer_IdleTimer();
    ASSERT_TRUE(WaitFor([&] { return explorer.OrderGrid()->DataRowCount() > 0; }, 10000));
    // Lets pending events and pushes be handled before the walk.
    Pump(300);

    TTextWalk walk(language, ServerTexts());
    // Every tab of the bottom row in turn; the news is the server's text but for its headers.
    for (int i = 0; i < explorer.pcBottom->count(); ++i) {
        explorer.pcBottom->setCurrentIndex(i);
        Pump(50);
        walk.Widgets(&explorer, {QStringLiteral("NewsGrid")});
    }
    // The status message is not a widget caption, so it is checked on its own.
    walk.Check(QStringLiteral("status line"), explorer.statusBar()->currentMessage());
    // The commands of the context menus, the window's own keys and the bars' menu.
    for (QMenu* menu : explorer.findChildren<QMenu*>())
        walk.Actions(menu->objectName(), menu->actions());
    walk.Actions(QStringLiteral("frmExplorer"), explorer.actions());
    // createPopupMenu returns a new menu the caller owns; the unique_ptr deletes it.
    std::unique_ptr<QMenu> bars(explorer.createPopupMenu());
    walk.Actions(QStringLiteral("bars menu"), bars->actions());
    // More than 200 checked texts guards against a walk that passes only because it saw almost
    // nothing.
    EXPECT_GT(walk.Checked(), 200);
    EXPECT_TRUE(walk.Problems.isEmpty()) << walk.Problems.toStdString();
    EXPECT_TRUE(LearnedKeys(dm->Resources()).isEmpty()) << "keys the language file lacks:\n"
                                                        << LearnedKeys(dm->Resources()).toStdString();
    explorer.pcBottom->setCurrentIndex(0);
    Pump(50);
    EXPECT_TRUE(explorer.grab().save(QString::fromStdString(Picture("main"))));
    // A longer language's account line wraps instead of widening the window past a small screen.
    EXPECT_LE(explorer.minimumSizeHint().width(), 1024);
    // Closes the main window without asking the user to confirm.
    explorer.EndWithoutQuestion();
}

// The order dialogs as the main window opens them: each page a user meets on the way
// to an order, a pending order, a close and a change of stops.
TEST_P(LanguageWalk, OrderDialogsShowOnlyTheChosenLanguage)
{
    // The login window lives only for this block; it is destroyed once login succeeds.
    dm = std::make_unique<TAppDM>();
    {
        TfrmLoginX login(*dm);
        LogIn(login);
    }
    TfrmExplorer explorer(*dm);
    explorer.resize(1400, 860);
    explorer.show();
    explorer.Timer_IdleTimer();
    TTextWalk walk(GetParam(), ServerTexts());
    // Each page gets a fresh walk built from the server texts at that moment. Its problems are
    // appended without removing duplicates, and it must check more than five texts, with the page
    // name shown on failure.
    const auto look = [&](QWidget& dialog, const char* page) {
        Pump(50);
        TTextWalk seen(GetParam(), ServerTexts());
        seen.Widgets(&dialog);
        walk.Problems += seen.Problems;
        EXPECT_GT(seen.Checked(), 5) << page;
    };

    // RunModal's first function opens the dialog and its second acts on it while it is modal. A
    // click on the buy panel places a market order, and the OK page must appear within five
    // seconds.
    RunModal<TfrmOrderNewDlgEx>([&] { explorer.OpenOrderDialog("EURUSD", TTradeType::ttAll); },
                                [&](TfrmOrderNewDlgEx& d) {
                                    look(d, "market");
                                    EXPECT_TRUE(d.grab().save(QString::fromStdString(Picture("order"))));
                                    QTest::mouseClick(d.m_buyPanel, Qt::LeftButton, {}, d.m_buyPanel->rect().center());
                                    ASSERT_TRUE(WaitFor([&] { return d.Page() == TfrmOrderNewDlgEx::pgOK; }, 5000));
                                    look(d, "market done");
                                    d.btnOK->click();
                                });
    ASSERT_TRUE(WaitFor([&] { return dm->OpenBills().Count() > 0; }, 10000));
    // The first open position is kept for the change-of-stops and close dialogs.
    const std::string position = dm->OpenBills().GetItem(0)->BillId;

    RunModal<TfrmOrderNewDlgEx>([&] { explorer.OpenPendingOrder("EURUSD"); },
                                [&](TfrmOrderNewDlgEx& d) {
                                    look(d, "pending");
                                    d.rbBuy->click();
                                    // A buy price 0.0100 above the shown ask, rounded to four
                                    // places; an ask of 1.08234 gives 1.0923.
                                    d.edtStopLimit->setValue(RoundTo(d.ShownAsk() + 0.0100, 4));
                                    d.btnSubmit->click();
                                    ASSERT_TRUE(WaitFor([&] { return d.Page() == TfrmOrderNewDlgEx::pgOK; }, 5000));
                                    look(d, "pending done");
                                    d.btnOK->click();
                                });
    ASSERT_TRUE(WaitFor([&] { return dm->PendingBills().Count() > 0; }, 10000));
    // The first pending order is kept for the pending-change dialog.
    const std::string pending = dm->PendingBills().GetItem(0)->BillId;

    // These two dialogs are only looked at, not submitted.
    RunModal<TfrmTradePendDlg>([&] { explorer.OpenPendingDialog(pending); },
                               [&](TfrmTradePendDlg& d) { look(d, "pending change"); });
    RunModal<TfrmOrderSellDlgEx>([&] { explorer.OpenModifyDialog(position); },
                                 [&](TfrmOrderSellDlgEx& d) { look(d, "stops"); });
    RunModal<TfrmOrderSellDlgEx>([&] { explorer.OpenCloseDialog(position); },
                                 [&](TfrmOrderSellDlgEx& d) {
                                     look(d, "close");
                                     // A click on the close panel closes the position, and the OK
                                     // page must follow within five seconds.
                                     QTest::mouseClick(d.m_closePanel, Qt::LeftButton, {},
                                                       d.m_closePanel->rect().center());
                                     ASSERT_TRUE(WaitFor([&] { return d.Page() == TfrmOrderSellDlgEx::pgOK; }, 5000));
                                     look(d, "close done");
                                     d.btnOK->click();
                                 });
    EXPECT_TRUE(walk.Problems.isEmpty()) << walk.Problems.toStdString();
    EXPECT_TRUE(LearnedKeys(dm->Resources()).isEmpty()) << "keys the language file lacks:\n"
                                                        << LearnedKeys(dm->Resources()).toStdString();
    explorer.EndWithoutQuestion();
}

// The list order, not Index, sets the order in which the languages run; each Name becomes the test
// name's suffix.
INSTANTIATE_TEST_SUITE_P(Languages, LanguageWalk,
                         ::testing::Values(TLanguage{0, "English", "english"},
                                           TLanguage{2, "Traditional", "traditional"},
                                           TLanguage{1, "Simplified", "simplified"}),
                         [](const auto& info) { return std::string(info.param.Name); });

} // namespace
