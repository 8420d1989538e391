#pragma once

#include <initializer_list>
#include <string>

#include <QString>

#include "core/ToolsUtils.h"
#include "records/TradeRules.h"
#include "session/OrderTicket.h"

class QComboBox;
class TCustBillItem;
class TProductItem;
class TSYSResources;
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
// Invalid input turns the field's text red (colour value 255) and takes the focus;
// why says what is allowed, in the field's tooltip and, when given, in the hint
// label beside it (its own text comes back when the mark is cleared). Only the
// enabled colours change: a disabled field keeps the disabled look.
void MarkInvalid(QWidget* field, const QString& why = QString(), QLabel* hint = nullptr);
void ClearInvalid(QWidget* field, QLabel* hint = nullptr);
bool IsMarkedInvalid(const QWidget* field);

// "止损须 ≤ 1.0840": the field's name and its bound in the product's digits,
// in the table's language (Simplified without a table).
QString BoundText(TOrderTicket::TField field, const TPriceCheck& failed, int digit, TSYSResources* res = nullptr);
// The bound of a price as the bound of the distance field that sets it: the
// price is base + distance when up, else base - distance.
TPriceCheck DistanceBound(const TPriceCheck& price, double base, bool up, int digit);
// Why a typed text is not taken: the edit's range in its decimals.
QString RangeText(const QDoubleSpinBox* edit, TSYSResources* res = nullptr);
// "距离当前价格 0.0020" (or from the entry price): the default distance beside a stop or limit.
QString DistanceHint(TSYSResources* res, bool fromEntry, int digit, double distance);
// The link dropped while an order was out: its outcome is unknown.
QString OrderLostText(TSYSResources* res);
// 10^-digit.
double DigitUnit(int digit);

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
// Makes button (one of buttons, or none) the one Return presses, with the focus;
// the others stop being the default. The entry pages have no default button.
void ShowResultButton(QPushButton* button, std::initializer_list<QPushButton*> buttons);
// A page with one word-wrapped message and an OK button.
QWidget* NewResultPage(const char* pageName, const char* labelName, QLabel*& label, const char* buttonName,
                       QPushButton*& button);
