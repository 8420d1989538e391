#pragma once

#include <functional>
#include <string>

class TPreparedReport;

// Writes a prepared report to a file, overwriting it without asking. The kind
// follows the file's extension: .pdf, .html/.htm (pages of fixed width), .csv
// (";" between cells), .xlsx (numbers as numbers with their formats), .txt
// (no frames, no empty lines), .png, .jpg/.jpeg (one picture per page: the
// second page goes to NAME_2.png and so on).
namespace ReportExport {

// Called after each page or line block: done of total.
using TProgress = std::function<void(int done, int total)>;

bool Supported(const std::string& fileName);
bool Write(const TPreparedReport& report, const std::string& fileName, std::string& error,
           const TProgress& progress = {});

bool Pdf(const TPreparedReport& report, const std::string& fileName, std::string& error,
         const TProgress& progress = {});
bool Html(const TPreparedReport& report, const std::string& fileName, std::string& error);
bool Csv(const TPreparedReport& report, const std::string& fileName, std::string& error);
bool Xlsx(const TPreparedReport& report, const std::string& fileName, std::string& error);
bool Text(const TPreparedReport& report, const std::string& fileName, std::string& error);
// format "PNG" or "JPG"; dpi of the pictures.
bool Pictures(const TPreparedReport& report, const std::string& fileName, const char* format, int dpi,
              std::string& error, const TProgress& progress = {});
// The file of a page's picture.
std::string PictureName(const std::string& fileName, int page);

} // namespace ReportExport
