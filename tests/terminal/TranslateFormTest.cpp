/*
 * Checks that TranslateForm replaces the captions of named widgets, actions and tab pages with
 * texts found in a TSYSResources table under the form's object name. It also checks that tagged,
 * unnamed and dash-only captions stay as they are, and that captions missing from the table are
 * written into it. A second test checks that UseQtTranslation switches the texts of Qt's standard
 * message box buttons between Chinese and English.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>
#include <QWidget>

#include "TerminalTestSupport.h"
#include "core/TextUtils.h"
#include "records/SysResources.h"
#include "terminal/QtTranslation.h"
#include "terminal/TranslateForm.h"

namespace {

// The parent owns and deletes the label, and its object name is the key that TranslateForm looks
// up.
QLabel* Label(QWidget* parent, const char* name, const QString& text)
{
    auto* l = new QLabel(text, parent);
    l->setObjectName(QString::fromLatin1(name));
    return l;
}

TEST(TranslateForm, NamedCaptionsComeFromTheTable)
{
    TestApp();
    QWidget form;
    form.setObjectName(QStringLiteral("frmTest"));
    form.setWindowTitle(QStringLiteral("原标题"));
    QLabel* a = Label(&form, "lblA", QStringLiteral("甲"));
    QLabel* unnamed = Label(&form, "", QStringLiteral("无名"));
    QLabel* tagged = Label(&form, "lblTag", QStringLiteral("标记"));
    SetTag(tagged, kNoTranslateTag);
    QLabel* dash = Label(&form, "lblDash", QStringLiteral("-"));
    auto* button = new QPushButton(QStringLiteral("乙"), &form);
    button->setObjectName(QStringLiteral("btnB"));
    auto* check = new QCheckBox(QStringLiteral("丙"), &form);
    check->setObjectName(QStringLiteral("chbC"));
    auto* action = new QAction(QStringLiteral("丁"), &form);
    action->setObjectName(QStringLiteral("actD"));
    auto* tool = new QToolButton(&form);
    tool->setObjectName(QStringLiteral("btnE"));
    tool->setDefaultAction(action);
    auto* tabs = new QTabWidget(&form);
    // The page has no parent until addTab reparents it into the tab widget, so the form still owns
    // it.
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("tsF"));
    tabs->addTab(page, QStringLiteral("戊"));

    TSYSResources res;
    // Each key gets the text "T-" plus the key, converted to GBK before it is stored. "Caption" is
    // the key for the window title, and "chbC" has no entry, so the check box covers the
    // missing-entry case.
    for (const char* key : {"Caption", "lblA", "btnB", "actD", "btnE", "tsF", "lblTag", "lblDash"})
        res.AddText("frmTest", key, true, Utf8ToGbk(std::string("T-") + key));
    // A null object name leaves this label with no key to look up.
    unnamed->setObjectName(QString());
    TranslateForm(res, &form);

    EXPECT_EQ(form.windowTitle(), QStringLiteral("T-Caption"));
    EXPECT_EQ(a->text(), QStringLiteral("T-lblA"));
    EXPECT_EQ(button->text(), QStringLiteral("T-btnB"));
    EXPECT_EQ(action->text(), QStringLiteral("T-actD"));
    EXPECT_EQ(tool->text(), QStringLiteral("T-actD")); // from its action, not its own key
    EXPECT_EQ(tabs->tabText(0), QStringLiteral("T-tsF"));
    // The tagged and dash-only labels keep their captions even though lblTag and lblDash have
    // entries in the table.
    EXPECT_EQ(tagged->text(), QStringLiteral("标记"));
    EXPECT_EQ(dash->text(), QStringLiteral("-"));
    EXPECT_EQ(unnamed->text(), QStringLiteral("无名"));
    // A caption without a text keeps its own and the table learns it.
    EXPECT_EQ(check->text(), QStringLiteral("丙"));
    EXPECT_EQ(res.GetText("frmTest", "chbC", "x"), Utf8ToGbk("丙"));
    // Translation must leave the form's updates enabled when it finishes.
    EXPECT_TRUE(form.updatesEnabled());

    // A form tagged 99 keeps its caption; its controls are still translated.
    SetTag(&form, kNoTranslateTag);
    form.setWindowTitle(QStringLiteral("留下"));
    a->setText(QStringLiteral("甲"));
    // The form name is passed explicitly this time. Label a was reset first, so the check below
    // shows that a second translation happened.
    TranslateForm(res, &form, "frmTest");
    EXPECT_EQ(form.windowTitle(), QStringLiteral("留下"));
    EXPECT_EQ(a->text(), QStringLiteral("T-lblA"));
}

TEST(QtTranslation, StandardButtonsSpeakTheInterfaceLanguage)
{
    TestApp();
    // Builds a throwaway box with four standard buttons and returns their texts, with mnemonic
    // ampersands removed, in Yes, No, Ok, Cancel order.
    const auto texts = [] {
        QMessageBox box(QMessageBox::Question, QString(), QString(),
                        QMessageBox::Yes | QMessageBox::No | QMessageBox::Ok | QMessageBox::Cancel);
        QStringList out;
        for (auto b : {QMessageBox::Yes, QMessageBox::No, QMessageBox::Ok, QMessageBox::Cancel})
            out << box.button(b)->text().remove(QLatin1Char('&'));
        return out;
    };
    ASSERT_TRUE(UseQtTranslation(1)) << "Qt's translations are missing (scripts/setup.sh installs them)";
    const QStringList chinese = texts();
    for (const char* word : {"是", "否", "确定", "取消"})
        EXPECT_TRUE(chinese.filter(QString::fromUtf8(word)).size() == 1) << chinese.join(u'|').toStdString();
    // Back to English: the translation goes again.
    ASSERT_TRUE(UseQtTranslation(0));
    // The first entry is the Yes button.
    EXPECT_EQ(texts().first(), QStringLiteral("Yes"));
}

} // namespace
