#pragma once

#include <string>

#include "core/ToolsUtils.h"

class QComboBox;
class QDoubleSpinBox;
class QString;
class QWidget;

// Small pieces the order dialogs share.

// Lots of a quantity text ("1.5", "1,000"); 0 when it is not a number.
double LotsOfText(const QString& text);
// Fills a pick list with GBK entries and selects the entry at index.
void FillPickList(QComboBox* box, const TStringList& items, int index);
// Decimals, step and range of a price or distance edit.
void SetupPriceEdit(QDoubleSpinBox* edit, int digit, double step, double minimum);
// True when the text shown is the value the edit holds: a text outside the
// edit's range, or half typed, is shown but not held.
bool EditShowsValue(QDoubleSpinBox* edit);
// Invalid input turns the field's text red (colour value 255) and takes the focus.
void MarkInvalid(QWidget* field);
void ClearInvalid(QWidget* field);
bool IsMarkedInvalid(const QWidget* field);
// 10^-digit.
double DigitUnit(int digit);
