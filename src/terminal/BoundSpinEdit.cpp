/*
 * A price spin box that runs from 0 to a fixed ceiling. Both arrows stay enabled, and stepBy moves
 * to the bound when a step starts on zero, ends on zero or goes past the allowed side of the
 * bound.
 */
#include "terminal/BoundSpinEdit.h"

#include <cmath>

namespace {

constexpr double kMaxPrice = 1e9;

} // namespace

TBoundSpinEdit::TBoundSpinEdit(QWidget* parent)
    : QDoubleSpinBox(parent)
{
    setRange(0, kMaxPrice);
}

void TBoundSpinEdit::SetBound(double bound, bool boundIsMaximum)
{
    m_bound = bound;
    m_boundIsMaximum = boundIsMaximum;
}

QAbstractSpinBox::StepEnabled TBoundSpinEdit::stepEnabled() const
{
    // Both arrows stay enabled even at the ends of the range, so stepBy can still move to the
    // bound.
    return StepUpEnabled | StepDownEnabled;
}

void TBoundSpinEdit::stepBy(int steps)
{
    // Half a unit of the last shown decimal (0.005 with two decimals) is the tolerance for
    // treating a value as zero.
    const double half = 0.5 * std::pow(10.0, -decimals());
    const double v = value() + steps * singleStep();
    double next = v;
    // Stepped away from 0 (or onto it): the bound is the first useful price.
    if (std::abs(value()) < half || std::abs(v) < half || std::abs(v - singleStep()) < half ||
        (m_boundIsMaximum ? v > m_bound : v < m_bound))
        next = m_bound;
    // For example, with bound 10.50 as a maximum and value 0, one step up gives 10.50; another
    // step up gives 10.51, which is above the bound, so the value stays 10.50.
    setValue(next);
    selectAll();
}
