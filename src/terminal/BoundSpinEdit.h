#pragma once

#include <QDoubleSpinBox>

// A price edit where 0 means "none" and any other value lies on one side of a
// bound: the spin buttons keep to that side, and stepping away from 0 lands on
// the bound itself. Typed values are not limited; the dialog checks them.
class TBoundSpinEdit : public QDoubleSpinBox
{
    Q_OBJECT

public:
    explicit TBoundSpinEdit(QWidget* parent = nullptr);

    // boundIsMaximum: allowed values are at or below the bound, else at or above it.
    void SetBound(double bound, bool boundIsMaximum);
    double Bound() const { return m_bound; }
    bool BoundIsMaximum() const { return m_boundIsMaximum; }

    void stepBy(int steps) override;

protected:
    StepEnabled stepEnabled() const override;

private:
    double m_bound = 0;
    bool m_boundIsMaximum = false;
};
