#pragma once

#include <string>

#include <QString>

#include "core/ToolsUtils.h"

class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QPushButton;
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

// The answer to "cancel" while an order is out: it cannot be taken back.
extern const char* const kCancelWaitQuestion;
// The link dropped while an order was out: its outcome is unknown.
extern const char* const kOrderLostText;

// Gives a widget the component name that TranslateForm and the tests look for.
template <class T> T* Named(T* w, const char* name)
{
    w->setObjectName(QString::fromLatin1(name));
    return w;
}
QLabel* NewLabel(const char* name, const QString& text, QWidget* parent);
QLineEdit* NewReadOnly(const char* name, QWidget* parent);
// The bold product line at the top of an order dialog.
QLabel* NewNameLabel(QWidget* parent);
// The page shown while an order is out, with its cancel button.
QWidget* NewWaitingPage(QPushButton*& cancel);
// A page with one word-wrapped message and an OK button.
QWidget* NewResultPage(const char* pageName, const char* labelName, QLabel*& label, const char* buttonName,
                       QPushButton*& button);
