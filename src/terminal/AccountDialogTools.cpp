/*
 * Helpers for the account dialogs: colouring a label red and testing for that red, building a
 * spaced form layout and a right-aligned button row, and converting between Qt date and time
 * values and TDateTime with EncodeDateTime and DecodeDateTime.
 */
#include "terminal/AccountDialogTools.h"

#include <QApplication>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPalette>
#include <QPushButton>

#include "core/ToolsUtils.h"

namespace {

const QColor kErrorColor(0xFF, 0, 0);

} // namespace

void MarkLabel(QLabel* label, bool error)
{
    QPalette p = label->palette();
    // Unmarking sets the application palette's text colour for this label, not whatever colour the
    // label had before it was marked.
    p.setColor(QPalette::WindowText, error ? kErrorColor : QApplication::palette(label).color(QPalette::WindowText));
    label->setPalette(p);
}

bool IsLabelMarked(const QLabel* label)
{
    // Only the exact red that MarkLabel sets counts as marked.
    return label->palette().color(QPalette::WindowText) == kErrorColor;
}

QFormLayout* NewFormLayout()
{
    auto* form = new QFormLayout;
    form->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
    form->setHorizontalSpacing(10);
    form->setVerticalSpacing(6);
    form->setFieldGrowthPolicy(QFormLayout::ExpandingFieldsGrow);
    return form;
}

QHBoxLayout* NewButtonRow(std::initializer_list<QPushButton*> buttons)
{
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    bool first = true;
    for (QPushButton* b : buttons) {
        // Only the first button in the list is default and auto-default, so Enter presses it; the
        // others have both flags cleared.
        b->setDefault(first);
        b->setAutoDefault(first);
        b->setMinimumWidth(80);
        first = false;
        row->addWidget(b);
    }
    return row;
}

TDateTime DateTimeOf(const QDate& date, const QTime& time)
{
    return EncodeDateTime(date.year(), date.month(), date.day(), time.hour(), time.minute(), time.second());
}

QDate DateOf(TDateTime t)
{
    int y = 0, m = 0, d = 0, hh = 0, nn = 0, ss = 0, ms = 0;
    DecodeDateTime(t, y, m, d, hh, nn, ss, ms);
    // Only the date is kept; the time decoded along with it is dropped.
    return QDate(y, m, d);
}
