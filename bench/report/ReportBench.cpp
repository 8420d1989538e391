// A statement of 10,000 closed trades and 2,000 fund movements rendered to PDF
// (layout and painting), against writing the same rows as plain CSV.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <QDir>
#include <QGuiApplication>

#include <benchmark/benchmark.h>

#include "core/ToolsUtils.h"
#include "records/DataSet.h"
#include "records/DataSetLayouts.h"
#include "report/PreparedReport.h"
#include "report/ReportData.h"
#include "report/ReportEngine.h"
#include "report/ReportExport.h"
#include "report/ReportTemplate.h"
#include "report/StatementTemplates.h"

namespace {

// Builds one set of in-memory tables, which Tables() creates on first use and then reuses, and
// times two consumers of them. StatementsToPdf parses two built-in statement templates, lays them
// out with TReportEngine and exports each to PDF. RowsToCsv writes the trade and fund rows as
// semicolon-separated text. Both write under a temporary directory. After the registered
// benchmarks, main times both again with Best and prints their wall and processor times and the
// PDF/CSV ratios.
constexpr int kTrades = 10000;
constexpr int kFunds = 2000;

// Each of the seven datasets gets a field layout, is opened and is registered with Data, which the
// templates read from. Company, Customer and Summary get one row each, History 10,000 trades and
// Funds 2,000 movements. Bills and Pending share the bill layout and get no rows.
struct TTables
{
    TDataSet Company{"DBCompany"}, Customer{"DBCustomer"}, Summary{"DBFundSummary"}, History{"DBHistoryList"},
        Bills{"DBCustBills"}, Pending{"DBCustPendBills"}, Funds{"DBFundList"};
    TReportData Data;

    TTables()
    {
        DataSetLayouts::DefineCompanyFields(Company);
        DataSetLayouts::DefineCustomerFields(Customer);
        DataSetLayouts::DefineFundSummFields(Summary);
        DataSetLayouts::DefineHistoryFields(History);
        DataSetLayouts::DefineBillFields(Bills);
        DataSetLayouts::DefineBillFields(Pending);
        DataSetLayouts::DefineFundFields(Funds);
        for (TDataSet* ds : {&Company, &Customer, &Summary, &History, &Bills, &Pending, &Funds}) {
            ds->Open();
            Data.AddDataSet(ds);
        }
        Company.Append();
        Company.FindField("CName")->SetString("Orvo Markets");
        Company.Post();
        Customer.Append();
        Customer.FindField("CustId")->SetString("demo01");
        Customer.Post();
        Summary.Append();
        Summary.FindField("Balance_Start")->SetFloat(50000);
        Summary.Post();
        const double start = EncodeDateTime(2026, 1, 1);
        // Symbol and pip size use the same index i % 4, so each trade's dUnit matches its symbol.
        const char* symbols[] = {"EURUSD", "USDJPY", "XAUUSD", "GBPUSD"};
        const double pips[] = {0.0001, 0.01, 0.1, 0.0001};
        for (int i = 0; i < kTrades; ++i) {
            History.Append();
            History.FindField("OPENBILLID")->SetString("O" + std::to_string(100000 + i));
            History.FindField("CLOSEBILLID")->SetString("C" + std::to_string(100000 + i));
            History.FindField("Symbol")->SetString(symbols[i % 4]);
            History.FindField("itype")->SetInteger(i % 2);
            History.FindField("TradeNum")->SetFloat(1 + i % 5);
            History.FindField("dUnit")->SetFloat(pips[i % 4]);
            // Open times step by 0.01 from start and each close follows 0.005 later, so the trades
            // are in time order.
            History.FindField("OPENDT")->SetFloat(start + i * 0.01);
            History.FindField("CLOSEDT")->SetFloat(start + i * 0.01 + 0.005);
            History.FindField("OpenPrice")->SetFloat(1.08 + (i % 100) * 0.0001);
            History.FindField("CLOSEPRICE")->SetFloat(1.081 + (i % 90) * 0.0001);
            // (i % 7 - 3) * 123.45 cycles through seven values from -370.35 to 493.80, mixing
            // losses, zero and gains. Funds Amount below uses the same cycle.
            History.FindField("MTMpl")->SetFloat((i % 7 - 3) * 123.45);
            History.Post();
        }
        for (int i = 0; i < kFunds; ++i) {
            Funds.Append();
            Funds.FindField("dtLog")->SetFloat(start + i * 0.05);
            // Every third movement (i % 3 == 0) is CF and the rest are PL.
            Funds.FindField("Fundtype")->SetString(i % 3 ? "PL" : "CF");
            Funds.FindField("BillId")->SetString("C" + std::to_string(100000 + i));
            Funds.FindField("Symbol")->SetString(symbols[i % 4]);
            Funds.FindField("itype")->SetInteger(i % 2);
            Funds.FindField("Qty")->SetInteger(1 + i % 5);
            Funds.FindField("OpenPrice")->SetFloat(1.08);
            Funds.FindField("ClosePrice")->SetFloat(1.081);
            Funds.FindField("des")->SetString("close");
            Funds.FindField("Amount")->SetFloat((i % 7 - 3) * 123.45);
            Funds.Post();
        }
        Data.SetVariable("StartDt", TReportValue::OfDate(start));
        Data.SetVariable("EndDt", TReportValue::OfDate(start + 100));
    }
};

// Runs on every call; create_directories does nothing when the directory already exists.
std::string OutDir()
{
    const std::string dir = QDir::tempPath().toStdString() + "/orvo-bench-report";
    std::filesystem::create_directories(dir);
    return dir;
}

// Holds the Prepare time of the latest StatementsToPdf call only, since each call resets it. main
// therefore prints the layout time of the last of Best's runs, not of the fastest.
double g_layoutSeconds = 0;

// Processor time of the whole process across all its threads, in seconds, from
// CLOCK_PROCESS_CPUTIME_ID.
double CpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// Both statements to one PDF each: the trades in the customer statement, the movements in the activity statement.
int StatementsToPdf(TTables& t)
{
    int pages = 0;
    g_layoutSeconds = 0;
    for (const char* name : {"orvo_RptCustSingle", "orvo_RptCustTrade"}) {
        TReportTemplate report;
        std::string error;
        report.Parse(StatementTemplates::BuiltInText(name), error);
        TReportEngine engine;
        TPreparedReport prepared;
        const double t0 = CpuSeconds();
        // Only Prepare goes into g_layoutSeconds. Parsing and PDF export stay out of that figure
        // but are in the benchmark's total time.
        const bool prepared_ok = engine.Prepare(report, t.Data, prepared, error);
        g_layoutSeconds += CpuSeconds() - t0;
        // A failed layout or export ends the process with the error text, so no time is ever
        // reported for an incomplete statement.
        if (!prepared_ok || !ReportExport::Pdf(prepared, OutDir() + "/" + name + ".pdf", error)) {
            std::fprintf(stderr, "%s\n", error.c_str());
            std::exit(1);
        }
        pages += prepared.PageCount();
    }
    return pages;
}

// The same rows, field by field, as plain CSV.
void RowsToCsv(TTables& t)
{
    // Mode "w" truncates, so each call rewrites the file from scratch: trades first, then
    // movements, with no header line.
    std::FILE* f = std::fopen((OutDir() + "/rows.csv").c_str(), "w");
    for (TDataSet* ds : {&t.History, &t.Funds}) {
        for (ds->First(); !ds->Eof(); ds->Next()) {
            for (int i = 0; i < ds->FieldCount(); ++i) {
                const TField* field = ds->Field(i);
                // String fields are written as they are and every other type through AsFloat with
                // %.10g. The separator goes before every field except the first.
                if (field->DataType() == TFieldType::String)
                    std::fprintf(f, i ? ";%s" : "%s", field->AsString().c_str());
                else
                    std::fprintf(f, i ? ";%.10g" : "%.10g", field->AsFloat());
            }
            std::fputc('\n', f);
        }
    }
    std::fclose(f);
}

// Built on first call. That call happens inside the first timed iteration of whichever benchmark
// runs first, so table building counts toward that iteration.
TTables& Tables()
{
    static TTables tables;
    return tables;
}

void BM_StatementPdf(benchmark::State& state)
{
    int pages = 0;
    for (auto _ : state)
        pages = StatementsToPdf(Tables());
    // Reports the page total of the last iteration, from both statements together.
    state.counters["pages"] = pages;
}
BENCHMARK(BM_StatementPdf)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_PlainCsvBaseline(benchmark::State& state)
{
    for (auto _ : state)
        RowsToCsv(Tables());
}
BENCHMARK(BM_PlainCsvBaseline)->Unit(benchmark::kMillisecond)->Iterations(10);

// Both times start at 1e9 seconds, so the first run's times always replace them under std::min.
struct TTiming
{
    double Wall = 1e9;
    double Cpu = 1e9;
};

// The best of several runs, wall clock and this process's processor time (the
// machine is shared: the processor time is the steadier of the two).
template <class F> TTiming Best(int runs, F&& f)
{
    TTiming best;
    for (int i = 0; i < runs; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        const double c0 = CpuSeconds();
        f();
        best.Cpu = std::min(best.Cpu, CpuSeconds() - c0);
        best.Wall = std::min(best.Wall, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    }
    return best;
}

} // namespace

int main(int argc, char** argv)
{
    // Qt's offscreen platform lets PDF painting run without a display; an existing setting is
    // kept. The QGuiApplication has to exist before any rendering.
    if (std::getenv("QT_QPA_PLATFORM") == nullptr)
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    // Side by side in this run: the goal is within 20x of the CSV and under 2 s.
    const TTiming pdf = Best(3, [] { StatementsToPdf(Tables()); });
    // Read right after the PDF runs, before the CSV timing.
    const double layout = g_layoutSeconds;
    const TTiming csv = Best(10, [] { RowsToCsv(Tables()); });
    std::printf("statement PDF: wall %.3f s, cpu %.3f s (layout %.3f s); plain CSV: wall %.4f s, cpu %.4f s\n",
                pdf.Wall, pdf.Cpu, layout, csv.Wall, csv.Cpu);
    std::printf("ratio PDF/CSV: wall %.1fx, cpu %.1fx (goal <= 20x and < 2 s)\n", pdf.Wall / csv.Wall,
                pdf.Cpu / csv.Cpu);
    benchmark::Shutdown();
    return 0;
}
