/*
 * End-to-end statement tests against a practice server. SetUp logs a demo account in, opens three
 * positions and closes the two oldest, which leaves two closed trades and one open EURUSD
 * position. The tests then build statement tables from the session and prepare them with the same
 * template and engine calls as the report tests. They check the output with outside programs:
 * pdftoppm and pdftotext for the PDF, Python with openpyxl for the workbook, and the command-line
 * program for text and CSV files. A last test drives the explorer's reports menu through its modal
 * dialogs.
 */
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include <QAction>
#include <QApplication>
#include <QDateEdit>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMenu>
#include <QPrintPreviewWidget>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include "PracticeServer.h"
#include "ReportTestSupport.h"
#include "app/frmExplorer.h"
#include "core/TextUtils.h"
#include "core/ToolsUtils.h"
#include "records/CustBills.h"
#include "records/CustHistorys.h"
#include "records/Customers.h"
#include "records/DataSet.h"
#include "records/Products.h"
#include "records/SoftDistribution.h"
#include "report/ReportData.h"
#include "report/ReportEngine.h"
#include "report/ReportExport.h"
#include "report/ReportTemplate.h"
#include "report/StatementTemplates.h"
#include "session/AppDM.h"
#include "session/OrderDesk.h"
#include "session/OrderTicket.h"
#include "session/StatementTables.h"
#include "terminal/frmAccountRpt.h"
#include "terminal/frmReportPreview.h"

namespace fs = std::filesystem;

namespace {

std::string RunProgram(const QString& program, const QStringList& args, int& exitCode)
{
    QProcess p;
    // Merged channels put error output into the returned text, so a failing run explains itself.
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    // A run still going after 60 seconds counts as failed with exit code -1, and so does a crash.
    if (!p.waitForFinished(60000)) {
        exitCode = -1;
        return "timed out";
    }
    exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return p.readAll().toStdString();
}

std::string ReadFile(const std::string& name)
{
    // A file that cannot be opened gives an empty string.
    std::ifstream in(name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A practice account with two closed trades (EURUSD, USDJPY) and one open position.
class StatementEndToEnd : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TestApp();
        // Prices tick every 50 ms, which keeps the waits below short.
        ASSERT_TRUE(m_server.Start({"--tick-ms", "50"})) << m_server.Output();
        m_dm = std::make_unique<TAppDM>();
        TSoftDistribution& d = m_dm->Distribution();
        d.TradeHost = d.TradeHostB = "127.0.0.1";
        d.TradePort = m_server.TradePort();
        d.TickPort = m_server.TickPort();
        std::string error;
        int serverIndex = 0, line = 0;
        ASSERT_TRUE(m_dm->Login("demo01", "123456", error, serverIndex, line, 0)) << GbkToUtf8(error);
        ASSERT_TRUE(m_dm->LoadSession(error)) << GbkToUtf8(error);
        m_dm->StartTrading();
        for (const char* symbol : {"EURUSD", "USDJPY"}) {
            const TProductItem* p = m_dm->Products().ProductBySymbol(symbol);
            ASSERT_NE(p, nullptr);
            // Orders are built only after each symbol has had its first tick, waiting up to 10
            // seconds for it.
            ASSERT_TRUE(WaitFor([p] { return p->LastTickTime != 0; }, 10000)) << symbol;
        }
        // ASSERT_NO_FATAL_FAILURE stops SetUp when an assertion inside a helper failed.
        ASSERT_NO_FATAL_FAILURE(Open("EURUSD", 1, 1));
        ASSERT_NO_FATAL_FAILURE(Open("USDJPY", 0, 2));
        ASSERT_NO_FATAL_FAILURE(Open("EURUSD", 0, 1));
        Pump(300); // let the prices move
        // Closing the two oldest leaves the last EURUSD order open.
        ASSERT_NO_FATAL_FAILURE(CloseOldest());
        ASSERT_NO_FATAL_FAILURE(CloseOldest());
    }

    void Open(const char* symbol, int side, double lots)
    {
        const int before = m_dm->OpenBills().Count();
        TCustBillItem order;
        TOrderTicket::BuildMarket(order, *m_dm->Products().ProductBySymbol(symbol), m_dm->Customer(), side, lots, 0, 0);
        std::string error;
        ASSERT_NE(m_dm->OrderDesk().Submit(order, error), 0) << GbkToUtf8(error);
        // The order counts as filled once the open list has grown by one, which must happen within
        // 8 seconds.
        ASSERT_TRUE(WaitFor([&] { return m_dm->OpenBills().Count() == before + 1; }, 8000));
    }

    void CloseOldest()
    {
        const int before = m_dm->OpenBills().Count();
        // A linear search finds the smallest dtOpen; among equal times, the first found wins.
        const TCustBillItem* oldest = m_dm->OpenBills().GetItem(0);
        for (int i = 1; i < before; ++i)
            if (m_dm->OpenBills().GetItem(i)->dtOpen < oldest->dtOpen)
                oldest = m_dm->OpenBills().GetItem(i);
        // The position is copied because the open list shrinks once the close goes through.
        const TCustBillItem position = *oldest;
        TCustBillItem close;
        TOrderTicket::BuildClose(close, position, m_dm->Customer(),
                                 (position.Qty - position.CloseQty) * m_dm->Customer().LotFactor());
        std::string error;
        ASSERT_NE(m_dm->OrderDesk().Close(close, error), 0) << GbkToUtf8(error);
        ASSERT_TRUE(WaitFor([&] { return m_dm->OpenBills().Count() == before - 1; }, 8000));
    }

    TPracticeServer m_server;
    std::unique_ptr<TAppDM> m_dm;
};

} // namespace

TEST_F(StatementEndToEnd, StatementOfAPracticeAccountExportsToPdfAndXlsx)
{
    const TDateTime now = NowDateTime();
    TStatementTables tables;
    // The window from now - 1 to now + 1 takes in the trades made in SetUp.
    tables.Build(*m_dm, TStatementTables::TKind::Statement, now - 1, now + 1);
    // gtest evaluates the streamed message only on failure, so front() is reached only when the
    // list is not empty.
    ASSERT_TRUE(tables.Failed().empty()) << tables.Failed().front();
    const TDataSet* history = nullptr;
    for (const auto& ds : tables.DataSets())
        if (ds->Name() == "DBHistoryList")
            history = ds.get();
    ASSERT_NE(history, nullptr);
    ASSERT_EQ(history->RecordCount(), 2);

    TReportTemplate report;
    std::string text, note, error;
    // The return value is ignored, because report is filled from a file or from the built-in text
    // either way.
    StatementTemplates::Load(tables.ReportName(), report, text, note);
    TReportData data;
    StatementTemplates::FillData(data, tables.DataSets(), tables.Start(), tables.End());
    TReportEngine engine;
    TPreparedReport pages;
    ASSERT_TRUE(engine.Prepare(report, data, pages, error)) << error;
    EXPECT_TRUE(engine.Warnings().empty()) << engine.Warnings().front();

    // The closed trades as the report should print them.
    struct TTrade
    {
        std::string Id;
        double Profit;
        double OpenPrice;
        int Digits;
    };
    std::vector<TTrade> trades;
    // history is const, so its cursor is moved through a const_cast to walk the rows.
    const_cast<TDataSet*>(history)->First();
    for (TDataSet* h = const_cast<TDataSet*>(history); !h->Eof(); h->Next())
        trades.push_back({h->FindField("CLOSEBILLID")->AsString(), h->FindField("MTMpl")->AsFloat(),
                          h->FindField("OpenPrice")->AsFloat(),
                          ReportFormat::PriceDigits(h->FindField("dUnit")->AsFloat())});
    ASSERT_EQ(trades.size(), 2u);
    EXPECT_EQ(trades[0].Digits, 4); // EURUSD
    EXPECT_EQ(trades[1].Digits, 2); // USDJPY

    const std::string dir = StatementDir();
    const std::string pdf = dir + "/statement.pdf";
    ASSERT_TRUE(ReportExport::Write(pages, pdf, error)) << error;
    // Old page images are removed, so the existence check below sees only this run's output.
    for (const auto& entry : fs::directory_iterator(dir))
        if (entry.path().filename().string().rfind("statement-page", 0) == 0)
            fs::remove(entry.path());
    int code = 0;
    std::string out = RunProgram(
        "pdftoppm", {"-png", "-r", "80", QString::fromStdString(pdf), QString::fromStdString(dir + "/statement-page")},
        code);
    ASSERT_EQ(code, 0) << out;
    // The page number in the file name may be zero-padded, so either name is accepted.
    EXPECT_TRUE(fs::exists(dir + "/statement-page-1.png") || fs::exists(dir + "/statement-page-01.png"));
    out = RunProgram("pdftotext", {"-layout", QString::fromStdString(pdf), "-"}, code);
    ASSERT_EQ(code, 0) << out;
    EXPECT_NE(out.find("已平仓单"), std::string::npos) << out;
    EXPECT_NE(out.find("未平仓单"), std::string::npos);
    for (const TTrade& t : trades) {
        EXPECT_NE(out.find(t.Id), std::string::npos) << t.Id;
        EXPECT_NE(out.find(ReportFormat::Money(t.Profit)), std::string::npos) << t.Profit;
        // Each trade's id, its profit in money format and its open price at its own digits must
        // appear in the extracted text.
        EXPECT_NE(out.find(ReportFormat::Price(t.OpenPrice, t.Digits)), std::string::npos) << t.OpenPrice;
    }

    // Another program reads the workbook: the same figures, as numbers with their formats.
    const std::string xlsx = dir + "/statement.xlsx";
    ASSERT_TRUE(ReportExport::Write(pages, xlsx, error)) << error;
    // The script prints every row as a list of [value, number format] pairs in JSON, turning dates
    // into ISO strings that JSON can hold.
    const char* script = "import json, sys, openpyxl\n"
                         "ws = openpyxl.load_workbook(sys.argv[1]).active\n"
                         "print(json.dumps([[[c.value if not hasattr(c.value, 'isoformat') else c.value.isoformat(),"
                         " c.number_format] for c in row] for row in ws.iter_rows()]))\n";
    out = RunProgram("/usr/bin/python3", {"-c", script, QString::fromStdString(xlsx)}, code);
    ASSERT_EQ(code, 0) << out;
    const QJsonArray rows = QJsonDocument::fromJson(QByteArray::fromStdString(out)).array();
    ASSERT_FALSE(rows.isEmpty()) << out;
    int found = 0;
    double sheetSum = 0;
    double footerSum = 0;
    for (const QJsonValue& row : rows) {
        const QJsonArray cells = row.toArray();
        // Shorter rows are skipped. Trade rows are read at column 1 for the id, 6 for the open
        // price and 9 for the profit.
        if (cells.size() < 10)
            continue;
        // The first footer closes the trades; its sum stands under their profits.
        if (cells[0].toArray()[0].toString() == QStringLiteral("合计") && footerSum == 0)
            footerSum = cells[9].toArray()[0].toDouble();
        for (const TTrade& t : trades) {
            if (cells[1].toArray()[0].toString().toStdString() != t.Id)
                continue;
            ++found;
            const QJsonArray profit = cells[9].toArray();
            EXPECT_TRUE(profit[0].isDouble()) << t.Id;
            EXPECT_NEAR(profit[0].toDouble(), t.Profit, 1e-9);
            // Profits stay numbers, and the number format puts negatives in parentheses.
            EXPECT_EQ(profit[1].toString(), "#,##0.00;(#,##0.00)");
            const QJsonArray open = cells[6].toArray();
            EXPECT_NEAR(open[0].toDouble(), t.OpenPrice, 1e-9);
            EXPECT_EQ(open[1].toString().toStdString(),
                      "#,##0." + std::string(static_cast<std::size_t>(t.Digits), '0'));
            sheetSum += profit[0].toDouble();
        }
    }
    EXPECT_EQ(found, 2);
    EXPECT_NEAR(sheetSum, trades[0].Profit + trades[1].Profit, 1e-6);
    // The first footer's sum must equal the two trade profits read from the sheet.
    EXPECT_NEAR(footerSum, sheetSum, 1e-6);
}

TEST_F(StatementEndToEnd, PreviewAndCommandLineShareTheEngine)
{
    // The preview: 100 % zoom, every export on its menu.
    const std::string dir = StatementDir();
    const TDateTime now = NowDateTime();
    TStatementTables tables;
    tables.Build(*m_dm, TStatementTables::TKind::Activity, now - 1, now + 1);
    TReportTemplate report;
    std::string text, note, error;
    StatementTemplates::Load(tables.ReportName(), report, text, note);
    TReportData data;
    StatementTemplates::FillData(data, tables.DataSets(), tables.Start(), tables.End());
    TReportEngine engine;
    TPreparedReport pages;
    ASSERT_TRUE(engine.Prepare(report, data, pages, error)) << error;
    TfrmReportPreview preview(pages, QStringLiteral("活动报表"));
    ASSERT_NE(preview.PreviewWidget(), nullptr);
    EXPECT_DOUBLE_EQ(preview.PreviewWidget()->zoomFactor(), 1.0);
    auto* button = preview.findChild<QToolButton*>("btnExport");
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->menu()->actions().size(), 7);
    QString qError;
    const std::string png = dir + "/activity.png";
    ASSERT_TRUE(preview.ExportTo(QString::fromStdString(png), qError)) << qError.toStdString();
    // A rendered page image is expected to be larger than 10000 bytes.
    EXPECT_GT(fs::file_size(png), 10000u);

    // The closed ids come from a history query, made before the command line's login ends this
    // session.
    ASSERT_TRUE(m_dm->QueryHistory(now - 1, now + 1));
    ASSERT_EQ(m_dm->Historys().Count(), 2);
    std::vector<std::string> closed;
    for (int i = 0; i < 2; ++i)
        closed.push_back(m_dm->Historys().GetItem(i)->CLOSEBILLID);

    // The command line, headless (its login ends the session above).
    const QDate today = QDate::currentDate();
    const QStringList common = {"--host",
                                "127.0.0.1",
                                "--trade-port",
                                QString::number(m_server.TradePort()),
                                "--tick-port",
                                QString::number(m_server.TickPort()),
                                "--user",
                                "demo01",
                                "--password",
                                "123456",
                                "statement",
                                "--from",
                                today.addDays(-1).toString(Qt::ISODate),
                                "--to",
                                today.addDays(1).toString(Qt::ISODate)};
    int code = 0;
    std::string out =
        RunProgram(ORVO_CLI_EXE, common + QStringList{"--out", QString::fromStdString(dir + "/cli.txt")}, code);
    ASSERT_EQ(code, 0) << out;
    const std::string txt = ReadFile(dir + "/cli.txt");
    for (const std::string& id : closed)
        EXPECT_NE(txt.find(id), std::string::npos) << txt;
    EXPECT_NE(txt.find("未平仓单"), std::string::npos);
    out = RunProgram(ORVO_CLI_EXE,
                     common + QStringList{"--out", QString::fromStdString(dir + "/activity.csv"), "--kind", "activity"},
                     code);
    ASSERT_EQ(code, 0) << out;
    EXPECT_NE(ReadFile(dir + "/activity.csv").find(";PL;"), std::string::npos);
    // A .doc output file is refused with exit code 2.
    out = RunProgram(ORVO_CLI_EXE, common + QStringList{"--out", "x.doc"}, code);
    EXPECT_EQ(code, 2) << out;
}

TEST_F(StatementEndToEnd, ReportsMenuAsksForThePeriodAndShowsTheStatement)
{
    TfrmExplorer explorer(*m_dm);
    QAction* command = explorer.findChild<QAction*>("actAccountRpt1");
    ASSERT_NE(command, nullptr);
    ASSERT_TRUE(command->isEnabled());
    // The period dialog, then the preview: each handled once it is the modal window.
    bool askedPeriod = false;
    int pages = 0;
    QString title;
    QTimer timer;
    // trigger returns only after the dialogs have closed, so a 10 ms timer handles each dialog
    // while it is the active modal widget.
    timer.setInterval(10);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        // askedPeriod makes sure the period dialog is filled in only once, even if it stays modal
        // over several timer ticks.
        if (auto* period = qobject_cast<TfrmAccountRpt*>(modal); period != nullptr && !askedPeriod) {
            askedPeriod = true;
            // Around the local today: the server's zone may put its today a day off.
            period->dtStart->setDate(QDate::currentDate().addDays(-1));
            period->dtEnd->setDate(QDate::currentDate().addDays(1));
            period->btnOK->click();
        } else if (auto* preview = qobject_cast<TfrmReportPreview*>(modal); preview != nullptr) {
            pages = preview->PreviewWidget()->pageCount();
            title = preview->windowTitle();
            // Rejecting the preview closes it and lets trigger return.
            preview->reject();
        }
    });
    timer.start();
    command->trigger();
    timer.stop();
    EXPECT_TRUE(askedPeriod);
    EXPECT_EQ(pages, 1);
    EXPECT_EQ(title, QStringLiteral("客户报表"));
}
