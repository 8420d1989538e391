#pragma once

#include <QDate>
#include <QTime>

#include "records/PropertyList.h"

class QFormLayout;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QWidget;

// Small pieces the account dialogs share.

// A field's label turns red when its input is refused; the label keeps the colour until reset.
void MarkLabel(QLabel* label, bool error);
bool IsLabelMarked(const QLabel* label);
// A form of label/field rows with the dialogs' spacing.
QFormLayout* NewFormLayout();
// A row of buttons aligned right; the first is the default button.
QHBoxLayout* NewButtonRow(std::initializer_list<QPushButton*> buttons);
// Between the pickers and the wire's day count.
TDateTime DateTimeOf(const QDate& date, const QTime& time = QTime(0, 0));
QDate DateOf(TDateTime t);
