#pragma once

#include <QPoint>

class QPainter;

// The icons IC1 … IC21 of DRAWICON, 16×16 with their top-left corner at topLeft,
// drawn as vectors so they stay sharp at any screen scaling. Other numbers draw nothing.
void DrawFormulaIcon(QPainter& painter, int number, QPoint topLeft);
