/*
 * Tests the report pipeline from text templates to prepared pages: value formatting, the built-in
 * statement templates with Chinese and English captions, and template parse errors. It also covers
 * the engine's groups, page breaks and page numbers, CSV export and the designer window. Most
 * tests fill TDataSet tables by hand, register them in a TReportData and load a template. They
 * then run TReportEngine::Prepare into a TPreparedReport and search the text that ReportText
 * flattens from it, with the cells of each line joined by bars.
 */
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <QPlainTextEdit>

#include <gtest/gtest.h>

#include "LanguageTable.h"
#include "ReportTestSupport.h"
#include "core/ToolsUtils.h"
#include "records/DataSet.h"
#include "records/DataSetLayouts.h"
#include "records/SysResources.h"
#include "report/PreparedReport.h"
#include "report/ReportData.h"
#include "report/ReportEngine.h"
#include "report/ReportExport.h"
#include "report/ReportFormat.h"
#include "report/ReportTemplate.h"
#include "report/StatementTemplates.h"
#include "terminal/frmReportDesigner.h"

namespace {

// One posted row; values by field name.
void AddRow(TDataSet& ds, std::initializer_list<std::pair<const char*, double>> numbers,
            std::initializer_list<std::pair<const char*, const char*>> texts = {})
{
    // Append starts a record and Post stores it. Each name passed in must match a field of the
    // data set's layout.
    ds.Append();
    for (const auto& [name, v] : numbers)
        ds.FindField(name)->SetFloat(v);
    for (const auto& [name, v] : texts)
        ds.FindField(name)->SetString(v);
    ds.Post();
}

// The tables of a statement, filled by hand.
struct TStatementFixture
{
    TStatementFixture()
    {
        // The application object comes first. It also provides an empty program folder, so Load
        // finds no template files and uses the built-in text.
        TestApp();
        DataSetLayouts::DefineCompanyFields(Company);
        DataSetLayouts::DefineCustomerFields(Customer);
        DataSetLayouts::DefineFundSummFields(Summary);
        DataSetLayouts::DefineFundFields(Funds);
        DataSetLayouts::DefineHistoryFields(History);
        DataSetLayouts::DefineBillFields(Bills);
        // Bills and Pending share the bill layout under different names, so templates can address
        // them separately.
        DataSetLayouts::DefineBillFields(Pending);
        // Each table is opened before rows are added, and registered with Data so template
        // expressions can reach it by name.
        for (TDataSet* ds : {&Company, &Customer, &Summary, &Funds, &History, &Bills, &Pending}) {
            ds->Open();
            Data.AddDataSet(ds);
        }
        AddRow(Company, {}, {{"CName", "Orvo Markets"}, {"Address", "1 Harbour Road"}});
        AddRow(Customer, {{"Balance", 48765.5}, {"MTMpl", -12.25}}, {{"CustId", "demo01"}});
        AddRow(Summary, {{"Balance_Start", 50000}, {"Amount_PL", -1234.5}, {"Balance_End", 48765.5}});
        Data.SetVariable("StartDt", TReportValue::OfDate(EncodeDateTime(2026, 3, 1)));
        Data.SetVariable("EndDt", TReportValue::OfDate(EncodeDateTime(2026, 3, 15, 23, 59, 59)));
    }

    std::string Prepare(const char* reportName, TSYSResources* res = nullptr)
    {
        TReportTemplate report;
        std::string text, note;
        // Load returns false when it falls back to the built-in text, so a true result means a
        // template file was found in the folder.
        EXPECT_FALSE(StatementTemplates::Load(reportName, report, text, note, res))
            << "a template file lies in the folder";
        TReportEngine engine;
        std::string error;
        EXPECT_TRUE(engine.Prepare(report, Data, Pages, error)) << error;
        // gtest evaluates the streamed message only when the expectation fails, so front() is
        // reached only when there is at least one warning.
        EXPECT_TRUE(engine.Warnings().empty()) << engine.Warnings().front();
        return ReportText(Pages);
    }

    TDataSet Company{"DBCompany"}, Customer{"DBCustomer"}, Summary{"DBFundSummary"}, Funds{"DBFundList"},
        History{"DBHistoryList"}, Bills{"DBCustBills"}, Pending{"DBCustPendBills"};
    TReportData Data;
    TPreparedReport Pages;
};

} // namespace

TEST(ReportFormat, MoneyInParenthesesAndPricesByPipSize)
{
    TestApp();
    const struct
    {
        double Value;
        const char* Money;
    } money[] = {{-1234.5, "(1,234.50)"}, {1234.5, "1,234.50"}, {-0.001, "0.00"}, {-1234567.891, "(1,234,567.89)"}};
    for (const auto& m : money)
        EXPECT_EQ(ReportFormat::Money(m.Value), m.Money) << m.Value;
    const struct
    {
        double Pip;
        int Digits;
    } pips[] = {{0.0001, 4}, {0.01, 2}, {0.1, 1}, {0.001, 4}, {0, 4}};
    for (const auto& p : pips)
        EXPECT_EQ(ReportFormat::PriceDigits(p.Pip), p.Digits) << p.Pip;
    // Text takes the digit count as its third argument: 1234.5678 with 2 digits prints 1,234.57.
    EXPECT_EQ(ReportFormat::Text(TReportValue::OfNumber(1234.5678), TCellFormat::Price, 2), "1,234.57");
    // Side 0 prints the sell caption, the counterpart of Sell in the English table test.
    EXPECT_EQ(ReportFormat::Text(TReportValue::OfNumber(0), TCellFormat::Side, 4), "卖");
    // Date and time print as month/day/year hour:minute, each part zero-padded.
    EXPECT_EQ(ReportFormat::Text(TReportValue::OfDate(EncodeDateTime(2026, 3, 5, 9, 7)), TCellFormat::DateTime, 4),
              "03/05/2026 09:07");
}

TEST(StatementTemplates, WithoutFilesTheStatementPrintsTradesAndPositions)
{
    TStatementFixture f;
    // On a closed trade, itype 1 prints the buy caption, and TradeNum 1 prints as 1.00 after an
    // empty first cell.
    AddRow(f.History, {{"itype", 1}, {"TradeNum", 1}, {"dUnit", 0.0001}, {"OpenPrice", 1.08456}, {"MTMpl", 25.5}},
           {{"CLOSEBILLID", "C1001"}, {"Symbol", "EURUSD"}});
    AddRow(f.Bills,
           {{"itype", 0},
            {"TradeNum", 2},
            {"Amount", 200000},
            {"dUnit", 0.01},
            {"OpenPrice", 155.1234},
            {"ClosePrice", 154.9},
            {"MTMpl", -1234.5}},
           {{"BillId", "B2002"}, {"Symbol", "USDJPY"}});
    const std::string text = f.Prepare("orvo_RptCustSingle");
    EXPECT_NE(text.find("已平仓单"), std::string::npos);
    EXPECT_NE(text.find("|C1001|EURUSD|买|1.00|"), std::string::npos) << text;
    // The position: its own section, prices with the product's 2 decimals, the loss in parentheses.
    EXPECT_NE(text.find("未平仓单"), std::string::npos);
    // dUnit 0.01 selects 2 price digits, so 155.1234 prints as 155.12 and 154.9 as 154.90. The
    // amount 200000 gets separators, and the loss of -1234.5 goes into parentheses.
    EXPECT_NE(text.find("B2002|USDJPY|2.00|卖||200,000|155.12||154.90|(1,234.50)"), std::string::npos) << text;
    // With one open position, the footer totals equal that row: 2.00, 200,000 and (1,234.50).
    EXPECT_NE(text.find("合计|2.00||200,000||(1,234.50)"), std::string::npos) << text;
    // These come from the Summary row: a start balance of 50000 and a result of -1234.5.
    EXPECT_NE(text.find("50,000.00|(1,234.50)"), std::string::npos) << text;
    // The page footer joins the company name and address from the Company row with the page number
    // and page count.
    EXPECT_NE(text.find("Prepared by: Orvo Markets, 1 Harbour Road|第 1 页 / 共 1 页"), std::string::npos) << text;
}

TEST(StatementTemplates, EnglishTablePutsEveryCaptionIntoEnglish)
{
    TSYSResources res;
    // Column 3 of the language table holds the English texts, and they are loaded into res before
    // any report is prepared.
    ASSERT_TRUE(LoadLanguageColumn(res, ORVO_LANG_DIR "/report.tsv", 3));
    TStatementFixture f;
    AddRow(f.History, {{"itype", 1}, {"TradeNum", 1}, {"dUnit", 0.0001}, {"OpenPrice", 1.08456}, {"MTMpl", 25.5}},
           {{"CLOSEBILLID", "C1001"}, {"Symbol", "EURUSD"}});
    AddRow(f.Bills, {{"itype", 0}, {"TradeNum", 2}, {"Amount", 200000}}, {{"BillId", "B2002"}, {"Symbol", "USDJPY"}});
    // Pending and Funds get rows as well, so the sections of both templates print and their
    // captions are checked too.
    AddRow(f.Pending, {{"itype", 1}, {"TradeNum", 1}}, {{"BillId", "P3003"}, {"Symbol", "EURUSD"}});
    AddRow(f.Funds, {{"Amount", 500}, {"itype", 0}, {"Qty", 1}}, {{"Fundtype", "PL"}, {"BillId", "B7"}});
    for (const char* name : {"orvo_RptCustSingle", "orvo_RptCustTrade"}) {
        const std::string text = f.Prepare(name, &res);
        // A caption without a key, or a key without a line, would print in Chinese.
        EXPECT_FALSE(HasCjk(text)) << name << "\n" << text;
        EXPECT_NE(text.find("Page 1 of 1"), std::string::npos) << text;
    }
    const std::string statement = f.Prepare("orvo_RptCustSingle", &res);
    EXPECT_NE(statement.find("Closed trades"), std::string::npos) << statement;
    EXPECT_NE(statement.find("|C1001|EURUSD|Buy|1.00|"), std::string::npos) << statement;
    EXPECT_NE(statement.find("B2002|USDJPY|2.00|Sell|"), std::string::npos) << statement;

    // A translation whose expression is broken keeps the template's own caption.
    res.AddText("orvo_RptCustSingle", "PageOf", true, "Page [Page of [TotalPages]");
    const std::string broken = f.Prepare("orvo_RptCustSingle", &res);
    EXPECT_NE(broken.find("第 1 页 / 共 1 页"), std::string::npos) << broken;
}

TEST(StatementTemplates, ActivityStatementPrintsFundMovementsInParentheses)
{
    TStatementFixture f;
    // A withdrawal prints as date and time, type, six empty cells, the description, then the
    // amount in parentheses.
    AddRow(f.Funds, {{"Amount", -1234.5}, {"dtLog", EncodeDateTime(2026, 3, 2, 10, 30)}},
           {{"Fundtype", "WH"}, {"des", "withdrawal"}});
    AddRow(f.Funds, {{"Amount", 500}, {"itype", 1}, {"Qty", 1}, {"OpenPrice", 1.0845}},
           {{"Fundtype", "PL"}, {"BillId", "B7"}});
    const std::string text = f.Prepare("orvo_RptCustTrade");
    EXPECT_NE(text.find("03/02/2026 10:30|WH|||||||withdrawal|(1,234.50)"), std::string::npos) << text;
    // itype 1 prints the buy caption next to quantity 1 and the open price 1.0845.
    EXPECT_NE(text.find("|PL|B7||买|1|1.0845||"), std::string::npos) << text;
    // The footer adds -1234.5 and 500 to get -734.5, printed as (734.50), beside the quantity
    // total of 1.
    EXPECT_NE(text.find("合计|1||(734.50)"), std::string::npos) << text;
    // The activity template has no open-positions section.
    EXPECT_EQ(text.find("未平仓单"), std::string::npos);
}

TEST(ReportTemplate, MalformedTextNamesTheLineAndKeepsTheTemplate)
{
    const struct
    {
        const char* Text;
        const char* Error;
    } cases[] = {
        {"band nothing", "line 1: band KIND"},
        {"band data", "line 1: this band names its data set"},
        {"row", "line 1: a row belongs to a band"},
        {"band title\nrow\ncell wide \"a\"", "line 3: a cell starts with its width"},
        {"band title\nrow\ncell 10 \"[1 +]\"", "line 3: [1 +]: expression ends early"},
        {"band title\nrow\ncell 10 format=euro \"x\"", "line 3: unknown format"},
        {"band title\nrow\ncell 10 \"unterminated", "line 3: unterminated text"},
    };
    for (const auto& c : cases) {
        TReportTemplate t;
        t.Name = "kept";
        std::string error;
        EXPECT_FALSE(t.Parse(c.Text, error)) << c.Text;
        // rfind at position 0 tests for a prefix, so only the start of the message must match.
        // Each expected message begins with the number of the offending line of the text.
        EXPECT_EQ(error.rfind(c.Error, 0), 0u) << c.Text << " -> " << error;
        // A failed parse leaves the template as it was.
        EXPECT_EQ(t.Name, "kept");
    }
}

TEST(ReportEngine, GroupsPageBreaksRepeatedHeadersAndPageNumbers)
{
    TestApp();
    TDataSet rows("T");
    rows.AddField("Sym", TFieldType::String, 10);
    rows.AddField("V", TFieldType::Float);
    rows.Open();
    for (int i = 0; i < 120; ++i)
        AddRow(rows, {{"V", i + 1}}, {{"Sym", i < 70 ? "A" : "B"}});
    TReportData data;
    data.AddDataSet(&rows);
    TReportTemplate t;
    std::string error;
    // The page line gives a size of 210 by 148, with 10 acting as the margin. The checks below
    // expect each page's first line at Y 10 and every line to end by 138.
    ASSERT_TRUE(t.Parse("page 210 148 10\n"
                        "band header T repeat\nrow\ncell 40 \"Sym\"\ncell 40 right \"V\"\n"
                        "band data T group=Sym\nrow\ncell 40 \"[Sym]\"\ncell 40 right format=amount \"[V]\"\n"
                        "band groupfooter T\nrow\ncell 40 \"[Sym] sum\"\ncell 40 right \"[SUM(V)] / [COUNT()]\"\n"
                        "band footer T\nrow\ncell 40 \"total\"\ncell 40 right \"[SUM(V)]\"\n"
                        "band pagefooter\nrow\ncell 0 right \"[Page]/[TotalPages]\"\n",
                        error))
        << error;
    TReportEngine engine;
    TPreparedReport pages;
    ASSERT_TRUE(engine.Prepare(t, data, pages, error)) << error;
    ASSERT_GT(pages.PageCount(), 2);
    const std::string text = ReportText(pages);
    // The group sums are 70 x 71 / 2 = 2485 for A and 7260 - 2485 = 4775 for B. The total is 120 x
    // 121 / 2 = 7260.
    EXPECT_NE(text.find("A sum|2485 / 70\n"), std::string::npos) << text; // 1 + ... + 70
    EXPECT_NE(text.find("B sum|4775 / 50\n"), std::string::npos);         // 71 + ... + 120
    EXPECT_NE(text.find("total|7260\n"), std::string::npos);
    const std::string last = std::to_string(pages.PageCount());
    // The page footer on the last page shows N/N, where N is the page count.
    EXPECT_NE(text.find("\n" + last + "/" + last + "\n"), std::string::npos);
    for (int p = 1; p < pages.PageCount(); ++p) {
        // PageStarts holds the index in Lines of each page's first line. Every page after the
        // first must open with the repeated header at the top margin.
        const TReportLine& first = pages.Lines[pages.PageStarts[static_cast<std::size_t>(p)]];
        EXPECT_TRUE(first.Repeated && first.Cells[0].Text == "Sym") << "page " << p + 1;
        EXPECT_EQ(first.Y, 10);
    }
    for (const TReportLine& line : pages.Lines)
        EXPECT_LE(line.Y + line.Height, 148 - 10 + 1e-9);

    // Page-less exports print the header once.
    const std::string csv = StatementDir() + "/groups.csv";
    ASSERT_TRUE(ReportExport::Write(pages, csv, error)) << error;
    std::ifstream in(csv);
    std::stringstream content;
    content << in.rdbuf();
    // The CSV uses semicolons and CRLF line ends, and the amount format prints the first value as
    // 1.00. Searching from position 1 finds no second header.
    EXPECT_EQ(content.str().rfind("Sym;V\r\nA;1.00\r\n", 0), 0u) << content.str().substr(0, 80);
    EXPECT_EQ(content.str().find("Sym;V", 1), std::string::npos);
}

TEST(ReportDesigner, EditedTextShowsInThePreviewAndErrorsInTheStatus)
{
    TStatementFixture f;
    const std::string text = StatementTemplates::BuiltInText("orvo_RptCustTrade");
    TfrmReportDesigner designer("orvo_RptCustTrade", text, f.Data);
    // The constructor prepares the built-in text, so one page is ready before any edit.
    ASSERT_EQ(designer.Prepared().PageCount(), 1) << designer.StatusText().toStdString();
    EXPECT_NE(ReportText(designer.Prepared()).find("资金明细"), std::string::npos);

    designer.Editor()->setPlainText(QString::fromStdString(text + "band summary\nrow\ncell 50 \"-- end --\"\n"));
    // The preview rebuilds after an edit without an explicit call, so the test polls for up to
    // 3000 ms.
    ASSERT_TRUE(WaitFor([&] { return ReportText(designer.Prepared()).find("-- end --") != std::string::npos; }, 3000));
    designer.Editor()->setPlainText(QStringLiteral("band title\nrow\ncell 10 \"[1 +]\""));
    ASSERT_FALSE(designer.Rebuild());
    EXPECT_TRUE(designer.StatusText().startsWith("line 3")) << designer.StatusText().toStdString();
    EXPECT_NE(ReportText(designer.Prepared()).find("-- end --"), std::string::npos); // the last good preview stays

    QString error;
    ASSERT_TRUE(designer.Save(error)) << error.toStdString();
    TReportTemplate loaded;
    std::string loadedText, note;
    EXPECT_FALSE(StatementTemplates::Load("orvo_RptCustTrade", loaded, loadedText, note)); // falls back
    EXPECT_NE(note.find("line 3"), std::string::npos) << note;
    // Removing the file keeps the program folder free of templates for the other tests.
    std::filesystem::remove(StatementTemplates::FileName("orvo_RptCustTrade"));
}
