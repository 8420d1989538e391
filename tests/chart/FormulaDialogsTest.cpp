/*
 * Exercises the chart's formula dialogs through their widgets: the help-text lookup, the formula
 * editor, the indicator configuration and source dialogs, the usage-notes dialog and the add-text
 * dialog. Each test builds a dialog, drives it with QTest clicks and key presses or with direct
 * setters, and then checks the widget contents or the values handed back to the caller. A modal
 * dialog is answered by a callback given to WhenModal before the call that opens it.
 * SampleDefinitions supplies a two-definition set, BOLL then MACD, which several tests edit and
 * then compare by index.
 */
#include <functional>
#include <string>

#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QDir>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStatusBar>
#include <QTableWidget>
#include <QTest>
#include <QTextCursor>
#include <QTimer>

#include <gtest/gtest.h>

#include "ChartTestSupport.h"
#include "chart/AddStr.h"
#include "chart/EditFunc1.h"
#include "chart/FormulaHelpText.h"
#include "chart/Notes.h"
#include "chart/frmIndContent.h"
#include "chart/frmIndicatorsCfg.h"
#include "formula/FormulaEngine.h"
#include "formula/Indicators.h"

namespace {

// Replies to a message box by clicking its button of the given kind; it must be queued before the
// click that raises the box.
void Answer(QMessageBox::StandardButton button)
{
    WhenModal<QMessageBox>([button](QMessageBox& box) { box.button(button)->click(); });
}

void AnswerName(const QString& name)
{
    // Fills in the input dialog's text and accepts it, as a user typing a name and pressing OK
    // would; EditDefinitions uses this to name the definition it adds.
    WhenModal<QInputDialog>([name](QInputDialog& dlg) {
        dlg.setTextValue(name);
        dlg.accept();
    });
}

// Shows the widget and calls Pump(50) before grabbing, then saves the picture under
// ORVO_RENDER_DIR; a failed save fails the expectation and reports the file name.
void Grab(QWidget& w, const char* file)
{
    w.show();
    Pump(50);
    const QString path = QDir(QStringLiteral(ORVO_RENDER_DIR)).filePath(QString::fromLatin1(file));
    EXPECT_TRUE(w.grab().save(path)) << file;
}

// Fixture whose SetUp calls ChartApp, so every dialog below is built after that call.
class FormulaDialogsTest : public ::testing::Test
{
protected:
    void SetUp() override { ChartApp(); }
};

// Bollinger source with CRLF line ends. The fourth INPUT argument is the value the parameter grid
// shows: ConfigurationShowsAndEditsSources changes it from 20 to 26 and expects 26 in the grid.
const char* const kBoll = "N:=INPUT(1,100,20,20);\r\n"
                          "BOLL:MA(CLOSE,N);\r\n"
                          "UB:BOLL+2*STD(CLOSE,N);\r\n"
                          "LB:BOLL-2*STD(CLOSE,N);\r\n";

// Two definitions as Chart.ind holds them.
TIndicators SampleDefinitions()
{
    TIndicators defs;
    // BOLL's program puts TECHTITLE and TECHGROUP headers before the code and a line starting with
    // * after it; the configuration test reads these back as the title, the group column and the
    // remark memo.
    TIndicator& boll = defs.AddIndicator("BOLL", std::string("TECHTITLE:=布林线;\r\nTECHGROUP:=趋势;\r\n") + kBoll +
                                                     "*价格在上轨之上为强势\r\n");
    // Only BOLL sets MainWin; MACD keeps the default.
    boll.MainWin = true;
    // MACD has two INPUT parameters, S and L, so its parameter grid has two rows and the first
    // value is 12.
    defs.AddIndicator("MACD", "TECHTITLE:=平滑异同平均;\r\nS:=INPUT(2,50,12,12);\r\nL:=INPUT(2,80,26,26);\r\n"
                              "DIF:EMA(CLOSE,S)-EMA(CLOSE,L);\r\n");
    return defs;
}

TEST_F(FormulaDialogsTest, HelpHasABlockForEveryHeadword)
{
    // Headwords include EMA and EXPMA on their own as well as the combined EMA(或EXPMA) entry.
    const char* const heads[] = {
        "INPUT",
        "MOD",
        "PARTLINE",
        "BTX",
        "HIGH",
        "H",
        "LOW",
        "L",
        "CLOSE",
        "C",
        "VOL",
        "V",
        "OPEN",
        "O",
        "ADVANCE",
        "DECLINE",
        "AMOUNT",
        "ASKPRICE",
        "ASKVOL",
        "BIDPRICE",
        "BIDVOL",
        "BUYVOL",
        "SELLVOL",
        "ISBUYORDER",
        "ISSELLORDER",
        "SGN",
        "TIME",
        "YEAR",
        "MONTH",
        "WEEK",
        "DAY",
        "HOUR",
        "MINUTE",
        "FROMOPEN",
        "DRAWNULL",
        "BACKSET",
        "BARSCOUNT",
        "CURRBARSCOUNT",
        "TOTALBARSCOUNT",
        "BARSLAST",
        "BARSSINCE",
        "COUNT",
        "HHV",
        "HHVBARS",
        "LLV",
        "LLVBARS",
        "REVERSE",
        "REF",
        "REFDATE",
        "SUM",
        "FILTER",
        "SUMBARS",
        "SMA",
        "MA",
        "DMA",
        "EMA(或EXPMA)",
        "MEMA",
        "EXPMEMA",
        "RANGE",
        "CONST",
        "CROSS",
        "LONGCROSS",
        "UPNDAY",
        "DOWNNDAY",
        "NDAY",
        "EXIST",
        "EVERY",
        "LAST",
        "NOT",
        "IF",
        "IFF",
        "IFN",
        "MAX",
        "MIN",
        "ACOS",
        "ASIN",
        "ATAN",
        "COS",
        "SIN",
        "TAN",
        "EXP",
        "LN",
        "LOG",
        "SQRT",
        "ABS",
        "POW",
        "CEILING",
        "FLOOR",
        "INTPART",
        "BETWEEN",
        "AVEDEV",
        "DEVSQ",
        "FORCAST",
        "SLOPE",
        "STD",
        "STDP",
        "VAR",
        "VARP",
        "BLOCKSETNUM",
        "HORCALC",
        "COST",
        "PEAK",
        "PEAKBARS",
        "SAR",
        "SARTURN",
        "TROUGH",
        "TROUGHBARS",
        "WINNER",
        "LWINNER",
        "PWINNER",
        "COSTEX",
        "PPART",
        "ZIG",
        "PLOYLINE",
        "DRAWLINE",
        "DRAWKLINE",
        "STICKLINE",
        "DRAWICON",
        "DRAWTEXT",
        "COLOR",
        "COLORBLACK",
        "COLORBLUE",
        "COLORGREEN",
        "COLORCYAN",
        "COLORRED",
        "COLORMAGENTA",
        "COLORBROWN",
        "COLORLIGHTGRAY",
        "COLORGRAY",
        "COLORLIGHTBLUE",
        "COLORLIGHTGREEN",
        "COLORLIGHTCYAN",
        "COLORLIGHTRED",
        "COLORLIGHTMAGENTA",
        "COLORYELLOW",
        "COLORWHITE",
        "LINETHICK",
        "STICK",
        "COLORSTICK",
        "VOLSTICK",
        "LINESTICK",
        "CROSSDOT",
        "CIRCLEDOT",
        "POINTDOT",
        "EMA",
        "EXPMA",
        "TWR",
        "WMA",
        "XMA",
    };
    for (const char* head : heads) {
        const QStringList block = FormulaHelpBlock(QString::fromUtf8(head));
        // An ASSERT here ends the test before block[0] is read from a block that is too short.
        ASSERT_GE(block.size(), 2) << head;
        // Appending a space stops a prefix such as MA from passing for a MAX block.
        EXPECT_TRUE(block[0].startsWith(QString::fromUtf8(head) + QLatin1Char(' '))) << head;
        EXPECT_TRUE(block.join(QLatin1Char('\n')).contains(QStringLiteral("用法:"))) << head;
    }
    // INPUT is checked line by line: its title line, its return line, and an example holding the
    // same BOLL line as kBoll.
    const QStringList input = FormulaHelpBlock(QStringLiteral("INPUT"));
    EXPECT_EQ(input[0], QStringLiteral("INPUT 可调节输入参数"));
    EXPECT_EQ(input[1], QStringLiteral("返回当前设定值"));
    EXPECT_TRUE(input.join(QLatin1Char('\n')).contains(QStringLiteral("BOLL:MA(CLOSE,N);")));
}

TEST_F(FormulaDialogsTest, FunctionListShowsTheSelectedFunctionsHelp)
{
    TEditFunc1 dlg;
    QListWidget* list = dlg.FunctionList();
    QStringList names;
    for (int i = 0; i < list->count(); ++i)
        names << list->item(i)->text();
    // The list must already be sorted; comparing it with a sorted copy catches any change in
    // order.
    QStringList sorted = names;
    sorted.sort();
    EXPECT_EQ(names, sorted);
    ASSERT_TRUE(names.contains(QStringLiteral("MA")));
    ASSERT_TRUE(names.contains(QStringLiteral("MAX")));
    // Function names are listed in capitals only.
    EXPECT_FALSE(names.contains(QStringLiteral("ma")));

    // "MA" must not find the MAX block, nor EMA the combined EMA(或EXPMA) block.
    const struct
    {
        const char* Name;
        const char* FirstLine;
    } cases[] = {
        {"MA", "MA 简单移动平均"}, {"MAX", "MAX 求最大值"}, {"EMA", "EMA 指数平滑移动平均"}, {"C", "C 收盘价"}};
    for (const auto& c : cases) {
        // Selecting an item is what refreshes MemoMessage with that function's help block.
        list->setCurrentItem(list->findItems(QString::fromLatin1(c.Name), Qt::MatchExactly).value(0));
        const QStringList shown = dlg.MemoMessage()->toPlainText().split(QLatin1Char('\n'));
        EXPECT_EQ(shown.value(0), QString::fromUtf8(c.FirstLine)) << c.Name;
        // A non-empty last line means the memo text does not end with a newline.
        EXPECT_FALSE(shown.last().isEmpty()) << c.Name;
    }
    // A name without a block leaves the memo empty.
    list->setCurrentItem(list->findItems(QStringLiteral("INDEXADV"), Qt::MatchExactly).value(0));
    EXPECT_TRUE(dlg.MemoMessage()->toPlainText().isEmpty());
}

TEST_F(FormulaDialogsTest, HeaderFieldsFollowTheSourceAndBack)
{
    TEditFunc1 dlg;
    dlg.MemoSource()->setPlainText(QStringLiteral("TECHNAME:=OLD;\nTECHTITLE:=旧;\nDRAWK:=TRUE;\nX:C;"));
    // Once shown, the dialog fills the name, title and DRAWK fields from the headers in the
    // source.
    dlg.show();
    EXPECT_EQ(dlg.EditName()->text(), QStringLiteral("OLD"));
    EXPECT_EQ(dlg.EditTitle()->text(), QStringLiteral("旧"));
    EXPECT_TRUE(dlg.CheckDrawK()->isChecked());

    // Typing a name keeps one TECHNAME line, in capitals with its semicolon.
    dlg.EditName()->clear();
    // Each keystroke rewrites the TECHNAME line in place, in capitals, while the field keeps the
    // lowercase text as typed.
    QTest::keyClicks(dlg.EditName(), QStringLiteral("boll"));
    EXPECT_EQ(dlg.MemoSource()->toPlainText(), QStringLiteral("TECHNAME:=BOLL;\nTECHTITLE:=旧;\nDRAWK:=TRUE;\nX:C;"));
    EXPECT_EQ(dlg.EditName()->text(), QStringLiteral("boll"));

    // Unchecking rewrites DRAWK; a missing TECHTITLE line is appended once.
    QTest::mouseClick(dlg.CheckDrawK(), Qt::LeftButton);
    EXPECT_FALSE(dlg.CheckDrawK()->isChecked());
    // With no TECHTITLE line, the first typed key appends one on a new line at the end; the second
    // key rewrites that line, so exactly one TECHTITLE:=AB; remains.
    dlg.MemoSource()->setPlainText(QStringLiteral("DRAWK:=FALSE;\nX:C;"));
    QTest::keyClicks(dlg.EditTitle(), QStringLiteral("ab"));
    EXPECT_EQ(dlg.MemoSource()->toPlainText(), QStringLiteral("DRAWK:=FALSE;\nX:C;\nTECHTITLE:=AB;"));
    QTest::mouseClick(dlg.CheckDrawK(), Qt::LeftButton);
    // HeaderValue returns the text after the key, semicolon included.
    EXPECT_EQ(dlg.HeaderValue(QStringLiteral("DRAWK:")), QStringLiteral("TRUE;"));

    // Typing in the memo updates the fields.
    QTextCursor end = dlg.MemoSource()->textCursor();
    end.movePosition(QTextCursor::End);
    dlg.MemoSource()->setTextCursor(end);
    QTest::keyClick(dlg.MemoSource(), Qt::Key_Return);
    QTest::keyClicks(dlg.MemoSource(), QStringLiteral("TECHNAME:=KDJ;"));
    EXPECT_EQ(dlg.EditName()->text(), QStringLiteral("KDJ"));
    EXPECT_EQ(dlg.StatusBar()->findChildren<QLabel*>().value(0)->text(), QStringLiteral("4"));
    EXPECT_EQ(dlg.StatusBar()->findChildren<QLabel*>().value(1)->text(), QStringLiteral("15"));
}

TEST_F(FormulaDialogsTest, CompileTestsOnSampleBars)
{
    TEditFunc1 dlg;
    const struct
    {
        const char* Source;
        const char* Verdict;
    } cases[] = {
        {kBoll, "测试通过"},
        {"V5:MA(VOL,5);", "测试通过"},
        {"Y:MA(C", "代码错误"},
        {"Y:C+O*", "代码错误"},
    };
    for (const auto& c : cases) {
        dlg.MemoSource()->setPlainText(QString::fromUtf8(c.Source));
        QTest::mouseClick(dlg.ButtonCompile(), Qt::LeftButton);
        EXPECT_EQ(dlg.MemoMessage()->toPlainText(), QString::fromUtf8(c.Verdict)) << c.Source;
    }
    // The engine's own message comes first, as a message box.
    QString shown;
    // Queued before the compile click because the unknown function raises a box; the expected text
    // names the line, counted from 1, and the function.
    WhenModal<QMessageBox>([&shown](QMessageBox& box) {
        shown = box.text();
        box.accept();
    });
    dlg.MemoSource()->setPlainText(QStringLiteral("X:=C;\nY:FOO(X+1,5);"));
    QTest::mouseClick(dlg.ButtonCompile(), Qt::LeftButton);
    EXPECT_EQ(shown, QStringLiteral("第2行 函数:FOO 尚不支持!"));
    EXPECT_EQ(dlg.MemoMessage()->toPlainText(), QStringLiteral("代码错误"));

    // The source dialog has no volume series, but the same verdicts.
    // It compiles what a chart would: the definition's own headers do not count as code.
    TfrmIndContent source;
    // BuildFullSource puts the TECHTITLE and TECHGROUP headers back into the text, which the next
    // line checks before compiling.
    source.Memo()->setPlainText(QString::fromStdString(SampleDefinitions().Items[0].BuildFullSource()));
    ASSERT_TRUE(source.Memo()->toPlainText().contains(QStringLiteral("TECHGROUP:=")));
    QTest::mouseClick(source.ButtonCompile(), Qt::LeftButton);
    EXPECT_EQ(source.MessageLabel()->text(), QStringLiteral("编译通过"));
    source.Memo()->setPlainText(QStringLiteral("Y:MA(C"));
    QTest::mouseClick(source.ButtonCompile(), Qt::LeftButton);
    EXPECT_EQ(source.MessageLabel()->text(), QStringLiteral("代码错误"));
}

TEST_F(FormulaDialogsTest, EditorCompilesIntoThePaneOnOk)
{
    TGS engine;
    const double close[] = {1, 2, 3, 4};
    // Four closes, 1 to 4, give the moving averages below something to compute.
    engine.AppendSeriesValues("close", close, 4);
    // x is compiled first so the test can show that pressing OK removes it.
    ASSERT_TRUE(engine.CompileText("x:ma(c,2);"));
    TEditFunc1 dlg;
    // The name header compiled here reaches the editor capitalised, both in the window title and
    // in the source.
    ASSERT_TRUE(engine.CompileText("techname:=avg;\nx:ma(c,2);"));
    WhenModal<TEditFunc1>([](TEditFunc1& d) {
        EXPECT_EQ(d.windowTitle(), QStringLiteral("公式编辑器 - AVG"));
        EXPECT_EQ(d.MemoSource()->toPlainText().trimmed(), QStringLiteral("TECHNAME:=AVG;\nX:MA(C,2);"));
        // The new source has a leading empty line, a whitespace-only line and a trailing newline,
        // to test how OK trims blank lines.
        d.MemoSource()->setPlainText(QStringLiteral("\nY:MA(C,3);\n   \nZ:C;\n"));
        QTest::mouseClick(d.ButtonOk(), Qt::LeftButton);
    });
    // Execute returns true when the dialog is closed with OK, after compiling the memo into the
    // engine.
    ASSERT_TRUE(dlg.Execute(engine));
    // Blank lines go, except the last.
    EXPECT_EQ(dlg.MemoSource()->toPlainText(), QStringLiteral("Y:MA(C,3);\nZ:C;\n"));
    ASSERT_NE(engine.FindSeries("y"), nullptr);
    // y is the 3-bar average of close, so at index 3 it is (2+3+4)/3 = 3.
    EXPECT_DOUBLE_EQ(engine.FindSeries("y")->At(3), 3.0);
    // After recompiling, only the new source's series remain, so x is gone.
    EXPECT_EQ(engine.FindSeries("x"), nullptr);
}

// Adds, deletes and edits in the configuration dialog, then closes it with the given button.
void EditDefinitions(TfrmIndicatorsCfg& dlg, bool ok)
{
    // Add is visible because Execute was called with editing allowed.
    EXPECT_TRUE(dlg.ButtonAdd()->isVisible());
    // The name reply is queued before the Add click that asks for it.
    AnswerName(QStringLiteral("NEWIND"));
    QTest::mouseClick(dlg.ButtonAdd(), Qt::LeftButton);
    // Three rows, the two samples plus NEWIND, and the new one is selected at row 2.
    ASSERT_EQ(dlg.Definitions().Count(), 3u);
    EXPECT_EQ(dlg.IndicatorGrid()->currentRow(), 2);
    // Delete BOLL.
    dlg.IndicatorGrid()->setCurrentCell(0, 0);
    // The confirmation reply is queued before the Delete click; with BOLL gone, MACD moves to row
    // 0.
    Answer(QMessageBox::Yes);
    QTest::mouseClick(dlg.ButtonDelete(), Qt::LeftButton);
    ASSERT_EQ(dlg.Definitions().Count(), 2u);
    // MACD's title and its first parameter.
    dlg.IndicatorGrid()->setCurrentCell(0, 0);
    // ShowDefinition(0) loads MACD's two parameters, S and L, into the parameter grid.
    dlg.ShowDefinition(0);
    dlg.IndicatorGrid()->item(0, 1)->setText(QStringLiteral("新标题"));
    ASSERT_EQ(dlg.ParameterGrid()->rowCount(), 2);
    // Changes S from 12 to 9; the title edit above goes into the indicator grid's title column.
    dlg.ParameterGrid()->item(0, 1)->setText(QStringLiteral("9"));
    QTest::mouseClick(ok ? dlg.ButtonOk() : dlg.ButtonCancel(), Qt::LeftButton);
}

TEST_F(FormulaDialogsTest, ConfigurationKeepsEditsOnlyOnOk)
{
    // Cancel runs first and OK second, each on a fresh copy of the samples and a new dialog.
    for (const bool ok : {false, true}) {
        TIndicators defs = SampleDefinitions();
        TfrmIndicatorsCfg dlg;
        WhenModal<TfrmIndicatorsCfg>([ok](TfrmIndicatorsCfg& d) { EditDefinitions(d, ok); });
        // Execute returns true only when the dialog was closed with OK.
        EXPECT_EQ(dlg.Execute(defs, true), ok);
        if (!ok) {
            // Cancel: additions, deletions and edits are gone.
            ASSERT_EQ(defs.Count(), 2u);
            EXPECT_EQ(defs.Items[0].SName, "BOLL");
            EXPECT_EQ(defs.Items[1].STitle, "平滑异同平均");
            EXPECT_EQ(defs.Items[1].Parameters.Items[0].Value, "12");
            continue;
        }
        // After OK, BOLL is gone, MACD sits at index 0 with its edits and NEWIND follows at index
        // 1.
        ASSERT_EQ(defs.Count(), 2u);
        EXPECT_EQ(defs.Items[0].SName, "MACD");
        EXPECT_EQ(defs.Items[0].STitle, "新标题");
        EXPECT_EQ(defs.Items[0].Parameters.Items[0].Value, "9");
        // The added definition: its name, no body, no parameters.
        EXPECT_EQ(defs.Items[1].SName, "NEWIND");
        EXPECT_TRUE(defs.Items[1].SProgram.empty());
        EXPECT_EQ(defs.Items[1].Parameters.Count(), 0u);
    }
}

TEST_F(FormulaDialogsTest, ConfigurationShowsAndEditsSources)
{
    TIndicators defs = SampleDefinitions();
    TfrmIndicatorsCfg dlg;
    WhenModal<TfrmIndicatorsCfg>([](TfrmIndicatorsCfg& d) {
        QTableWidget* grid = d.IndicatorGrid();
        // Grid columns: name, title and group.
        ASSERT_EQ(grid->rowCount(), 2);
        EXPECT_EQ(grid->item(0, 0)->text(), QStringLiteral("BOLL"));
        EXPECT_EQ(grid->item(0, 2)->text(), QStringLiteral("趋势"));
        // The window title is the selected definition's name and title, joined by " - ".
        EXPECT_EQ(d.windowTitle(), QStringLiteral("BOLL - 布林线"));
        // The remark memo shows the * line as it is stored, star included.
        EXPECT_EQ(d.MemoRemark()->toPlainText().trimmed(), QStringLiteral("*价格在上轨之上为强势"));
        EXPECT_EQ(d.ParameterGrid()->item(0, 1)->text(), QStringLiteral("20"));
        // A double-click opens the source; its edited header comes back into the row.
        WhenModal<TfrmIndContent>([](TfrmIndContent& src) {
            EXPECT_EQ(src.windowTitle(), QStringLiteral("BOLL"));
            QString text = src.Memo()->toPlainText();
            EXPECT_TRUE(text.contains(QStringLiteral("BOLL:MA(CLOSE,N);")));
            text.replace(QStringLiteral("TECHTITLE:=布林线;"), QStringLiteral("TECHTITLE:=布林通道;"));
            text.replace(QStringLiteral("N:=INPUT(1,100,20,20);"), QStringLiteral("N:=INPUT(1,100,20,26);"));
            src.Memo()->setPlainText(text);
            QTest::mouseClick(src.ButtonOk(), Qt::LeftButton);
        });
        d.EditSource(0);
        // After OK, the edited TECHTITLE header and INPUT's fourth argument come back into the
        // title cell and the parameter grid.
        EXPECT_EQ(grid->item(0, 1)->text(), QStringLiteral("布林通道"));
        EXPECT_EQ(d.ParameterGrid()->item(0, 1)->text(), QStringLiteral("26"));
        QTest::mouseClick(d.ButtonOk(), Qt::LeftButton);
    });
    ASSERT_TRUE(dlg.Execute(defs, true));
    EXPECT_EQ(defs.Items[0].STitle, "布林通道");
    EXPECT_EQ(defs.Items[0].Parameters.Items[0].Value, "26");

    // Read-only mode: no add or delete, names and titles fixed, parameters still editable.
    WhenModal<TfrmIndicatorsCfg>([](TfrmIndicatorsCfg& d) {
        EXPECT_FALSE(d.ButtonAdd()->isVisible());
        EXPECT_FALSE(d.ButtonDelete()->isVisible());
        EXPECT_EQ(d.IndicatorGrid()->editTriggers(), QAbstractItemView::NoEditTriggers);
        // The title edit, AddDefinition and EditSource(0) are all tried with no reply queued; the
        // checks after Execute show that none of them changed the definitions.
        d.IndicatorGrid()->item(0, 1)->setText(QStringLiteral("不应保存"));
        d.AddDefinition();
        d.EditSource(0);
        // Parameters stay editable in this mode, so 30 is stored.
        d.ParameterGrid()->item(0, 1)->setText(QStringLiteral("30"));
        QTest::mouseClick(d.ButtonOk(), Qt::LeftButton);
    });
    ASSERT_TRUE(dlg.Execute(defs, false));
    EXPECT_EQ(defs.Count(), 2u);
    EXPECT_EQ(defs.Items[0].STitle, "布林通道");
    EXPECT_EQ(defs.Items[0].Parameters.Items[0].Value, "30");

    // No definitions: one empty row and nothing to delete.
    TIndicators none;
    WhenModal<TfrmIndicatorsCfg>([](TfrmIndicatorsCfg& d) {
        EXPECT_EQ(d.IndicatorGrid()->rowCount(), 1);
        // Delete is tried on the empty row with no confirmation queued.
        d.DeleteDefinition();
        QTest::mouseClick(d.ButtonCancel(), Qt::LeftButton);
    });
    // Cancel makes Execute return false.
    EXPECT_FALSE(dlg.Execute(none, true));
}

TEST_F(FormulaDialogsTest, NotesSourceAndAddTextResults)
{
    TNotes notes;
    notes.Memo()->setPlainText(QStringLiteral("金叉买入"));
    // Clear empties the memo.
    QTest::mouseClick(notes.ButtonClear(), Qt::LeftButton);
    EXPECT_TRUE(notes.Memo()->toPlainText().isEmpty());
    // Save ends exec with 6 and Close ends it with 1; the later checks compare Execute with kSave
    // and kClose.
    for (const auto& [button, result] : {std::pair{notes.ButtonSave(), 6}, std::pair{notes.ButtonClose(), 1}}) {
        WhenModal<TNotes>([button](TNotes&) { QTest::mouseClick(button, Qt::LeftButton); });
        EXPECT_EQ(notes.exec(), result);
    }

    // The notes of a source and back, and Execute keeping them only on save.
    const QString parsed = TNotes::NotesOfSource("X:C;\r\n*金叉买入\r\n  *死叉卖出\r\nY:O;\r\n");
    EXPECT_EQ(parsed, QStringLiteral("金叉买入\r\n死叉卖出").remove(QLatin1Char('\r')));
    // The empty line is dropped, and each note becomes a * line ending in CRLF.
    EXPECT_EQ(TNotes::NotesAsSource(QStringLiteral("金叉买入\n\n死叉卖出")), "*金叉买入\r\n*死叉卖出\r\n");
    for (const bool save : {true, false}) {
        QString text = parsed;
        WhenModal<TNotes>([save](TNotes& d) {
            // The memo opens holding the two parsed notes.
            EXPECT_EQ(d.Memo()->toPlainText().split(QLatin1Char('\n')).size(), 2);
            d.Memo()->setPlainText(QStringLiteral("只看日线"));
            QTest::mouseClick(save ? d.ButtonSave() : d.ButtonClose(), Qt::LeftButton);
        });
        EXPECT_EQ(notes.Execute(text), save ? TNotes::kSave : TNotes::kClose);
        // The text is replaced only when the dialog closes with Save; on Close it keeps the parsed
        // notes.
        EXPECT_EQ(text, save ? QStringLiteral("只看日线") : parsed);
    }

    TfrmIndContent source;
    for (const bool ok : {true, false}) {
        QString text = QStringLiteral("X:C;");
        WhenModal<TfrmIndContent>([ok](TfrmIndContent& d) {
            d.Memo()->setPlainText(QStringLiteral("Y:O;"));
            QTest::mouseClick(ok ? d.ButtonOk() : d.ButtonCancel(), Qt::LeftButton);
        });
        // The source text is replaced only on OK; Cancel leaves X:C; in place.
        EXPECT_EQ(source.Execute(QStringLiteral("KDJ"), text), ok);
        EXPECT_EQ(text, ok ? QStringLiteral("Y:O;") : QStringLiteral("X:C;"));
    }

    TAddStr add;
    // The font size starts at 8.
    EXPECT_EQ(add.SpinSize()->value(), 8);
    add.SetColor(QColor(192, 192, 192));
    // The colour button's icon is a swatch: reading pixel (5,5) of a 28 by 14 pixmap checks that
    // SetColor repainted it.
    EXPECT_EQ(add.ButtonColor()->icon().pixmap(28, 14).toImage().pixelColor(5, 5), QColor(192, 192, 192));
    // The colour reply is queued before the button click that opens the colour dialog.
    WhenModal<QColorDialog>([](QColorDialog& d) {
        d.setCurrentColor(QColor(255, 0, 0));
        d.accept();
    });
    QTest::mouseClick(add.ButtonColor(), Qt::LeftButton);
    EXPECT_EQ(add.Color(), QColor(255, 0, 0));
    EXPECT_EQ(add.ButtonColor()->icon().pixmap(28, 14).toImage().pixelColor(5, 5), QColor(255, 0, 0));
    WhenModal<TAddStr>([](TAddStr& d) {
        d.Memo()->setPlainText(QStringLiteral("支撑位"));
        d.SpinSize()->setValue(12);
        QTest::mouseClick(d.ButtonOk(), Qt::LeftButton);
    });
    // OK ends exec with kOk, and the text and size set inside the dialog can be read back
    // afterwards.
    EXPECT_EQ(add.exec(), TAddStr::kOk);
    EXPECT_EQ(add.Text(), QStringLiteral("支撑位"));
    EXPECT_EQ(add.FontSize(), 12);
}

TEST_F(FormulaDialogsTest, DialogPictures)
{
    TEditFunc1 editor;
    editor.setWindowTitle(QStringLiteral("公式编辑器 - BOLL.WFC"));
    // The headers use \n, so the \r is stripped from kBoll to keep a single kind of line end in
    // the memo.
    editor.MemoSource()->setPlainText(QStringLiteral("TECHNAME:=BOLL;\nTECHTITLE:=布林线;\nDRAWK:=TRUE;\n") +
                                      QString::fromUtf8(kBoll).remove(QLatin1Char('\r')));
    QListWidget* list = editor.FunctionList();
    // Selecting MA and scrolling to it puts its help text into the picture.
    list->setCurrentItem(list->findItems(QStringLiteral("MA"), Qt::MatchExactly).value(0));
    list->scrollToItem(list->currentItem());
    Grab(editor, "dialog_formula_editor.png");

    TIndicators defs = SampleDefinitions();
    TfrmIndicatorsCfg cfg;
    WhenModal<TfrmIndicatorsCfg>([](TfrmIndicatorsCfg& d) {
        // The configuration picture is taken while the dialog is modal, and the reject that
        // follows lets Execute return.
        Grab(d, "dialog_indicator_config.png");
        d.reject();
    });
    cfg.Execute(defs, true);

    TfrmIndContent source;
    source.setWindowTitle(QStringLiteral("BOLL"));
    source.Memo()->setPlainText(QString::fromStdString(defs.Items[0].BuildFullSource()));
    // TestCompile fills in the compile message before the grab.
    source.TestCompile();
    Grab(source, "dialog_indicator_source.png");

    TNotes notes;
    notes.Memo()->setPlainText(QStringLiteral("价格在上轨之上为强势\n价格跌破中轨为转弱"));
    Grab(notes, "dialog_usage_notes.png");

    TAddStr add;
    add.SetColor(QColor(192, 192, 192));
    add.Memo()->setPlainText(QStringLiteral("支撑位"));
    Grab(add, "dialog_add_text.png");
}

} // namespace
