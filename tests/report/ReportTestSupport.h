#pragma once

#include "QtTestSupport.h"

#include <memory>
#include <string>

class QApplication;
class TDataSet;
class TPreparedReport;

// The application object (offscreen) with a private, empty program folder: no
// template files lie there.
QApplication& TestApp();
std::string ProgramFolder();
// Where exported statements go for people to look at.
std::string StatementDir();

// All cell texts of a prepared report, one line per report line, cells joined by "|".
std::string ReportText(const TPreparedReport& report);
