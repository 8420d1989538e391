#pragma once

#include <memory>
#include <string>
#include <vector>

class TDataSet;
class TReportData;
class TReportTemplate;
class TSYSResources;

// The templates of the account statements: the file beside the program (the
// report's name followed by "_cs.dat") when there is one, else the built-in one.
namespace StatementTemplates {

// "" for a report without a built-in template.
std::string BuiltInText(const std::string& reportName);
std::string FileName(const std::string& reportName);
// The template to print with. A file that does not parse falls back to the
// built-in template and says why in note. True when the file was used. With a text
// table the captions are put into its language.
bool Load(const std::string& reportName, TReportTemplate& report, std::string& text, std::string& note,
          TSYSResources* res = nullptr);
// Puts a template's captions into the language of the text table.
void Translate(TReportTemplate& report, TSYSResources& res);
// Registers the tables and sets "StartDt" and "EndDt".
void FillData(TReportData& data, const std::vector<std::unique_ptr<TDataSet>>& dataSets, double start, double end);

} // namespace StatementTemplates
