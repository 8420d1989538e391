/*
 * Chooses and loads the template for an account statement report. A file named after the report
 * beside the program wins when it parses; otherwise the built-in text is used. Load puts the
 * reason a present file was passed over into note and logs it. In both cases it can run the
 * captions through the GBK text table. FillData hands the data sets and date range to the report
 * data.
 */
#include "report/StatementTemplates.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/SysDebugLog.h"
#include "core/TextUtils.h"
#include "core/ToolsUtils.h"
#include "records/DataSet.h"
#include "records/SysResources.h"
#include "report/BuiltinTemplates.h"
#include "report/ReportData.h"
#include "report/ReportTemplate.h"

namespace StatementTemplates {

std::string BuiltInText(const std::string& reportName)
{
    if (reportName == "orvo_RptCustSingle")
        return BuiltinTemplates::kStatement;
    if (reportName == "orvo_RptCustTrade")
        return BuiltinTemplates::kActivity;
    // Any other report name has no built-in text, and Load then parses the empty text into a
    // default template.
    return {};
}

std::string FileName(const std::string& reportName)
{
    return CombinePath({GetAppPath(), reportName + "_cs.dat"});
}

void Translate(TReportTemplate& report, TSYSResources& res)
{
    // The table keeps GBK; templates are UTF-8.
    report.Translate([&res](const std::string& group, const std::string& key, const std::string& def) {
        // The default goes to the table as GBK, and the text found comes back as UTF-8.
        return GbkToUtf8(res.GetText(group, key, Utf8ToGbk(def)));
    });
}

bool Load(const std::string& reportName, TReportTemplate& report, std::string& text, std::string& note,
          TSYSResources* res)
{
    note.clear();
    const std::string file = FileName(reportName);
    std::error_code ec;
    // A missing file leaves note empty, so false with an empty note means there was no file rather
    // than a bad one.
    if (std::filesystem::is_regular_file(file, ec)) {
        std::ifstream in(file, std::ios::binary);
        std::ostringstream content;
        content << in.rdbuf();
        std::string error;
        // The stream is checked after the read. A read failure therefore gives the note "cannot be
        // read", because error is still empty.
        if (in && report.Parse(content.str(), error)) {
            text = content.str();
            if (res)
                Translate(report, *res);
            return true;
        }
        note = file + ": " + (error.empty() ? std::string("cannot be read") : error);
        WriteLog("Report template " + note);
    }
    text = BuiltInText(reportName);
    std::string error;
    report.Parse(text, error);
    if (res)
        Translate(report, *res);
    // report now holds the built-in template; false only says the file was not used.
    return false;
}

void FillData(TReportData& data, const std::vector<std::unique_ptr<TDataSet>>& dataSets, double start, double end)
{
    for (const auto& ds : dataSets)
        data.AddDataSet(ds.get());
    // The dates are passed as Date values, so General cells print them as dates, with a time only
    // when there is a fraction.
    data.SetVariable("StartDt", TReportValue::OfDate(start));
    data.SetVariable("EndDt", TReportValue::OfDate(end));
}

} // namespace StatementTemplates
