#pragma once

#include "records/PropertyList.h"

class QWidget;
class TAppDM;

// The account statements of a period: the tables come from the data module, the
// template from the file beside the program or the built-in one. Shows the
// preview, or with ClientDebug the designer.
void ShowStatementReport(TAppDM& dm, QWidget* parent, TDateTime start, TDateTime end);
void ShowActivityReport(TAppDM& dm, QWidget* parent, TDateTime start, TDateTime end);
