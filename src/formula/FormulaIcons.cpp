/*
 * Draws the numbered 16×16 formula icons as QPainter vector shapes. DrawFormulaIcon checks the
 * number, saves the painter, moves the origin to the icon's corner, turns on antialiasing, then
 * picks a shape helper by number. Each helper sets its own brush and pen and fills a shape inside
 * the 0–16 box, outlined in a darker shade of the fill. Face reuses Disc for its yellow head
 * before adding eyes and mouth, and the closing restore hands the caller back its translation,
 * pen, brush, font and render hints.
 */
#include "formula/FormulaIcons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

namespace {

const QColor kRed(230, 40, 40);
const QColor kGreen(30, 190, 60);
const QColor kYellow(250, 210, 40);
const QColor kBlue(60, 130, 240);
const QColor kWhite(245, 245, 245);

// Seven-point block arrow: the tip is at (8,1) or (8,15), the head spans x 1–15 at y 8, and the
// shaft runs x 5–11 to the opposite edge.
void Arrow(QPainter& p, bool up, const QColor& c)
{
    const QPolygonF shape = up ? QPolygonF({{8, 1}, {15, 8}, {11, 8}, {11, 15}, {5, 15}, {5, 8}, {1, 8}})
                               : QPolygonF({{8, 15}, {15, 8}, {11, 8}, {11, 1}, {5, 1}, {5, 8}, {1, 8}});
    p.setBrush(c);
    p.setPen(QPen(c.darker(150), 1));
    p.drawPolygon(shape);
}

void Star(QPainter& p, const QColor& c)
{
    QPolygonF star;
    // Ten points alternate between the outer radius 7.5 (even k) and the inner 3.2 (odd k), 36°
    // apart, starting straight up; k=0 gives (8, 1.0), the top tip, around the centre (8, 8.5).
    for (int k = 0; k < 10; ++k) {
        const double r = k % 2 ? 3.2 : 7.5;
        const double a = -M_PI / 2 + k * M_PI / 5;
        star << QPointF(8 + r * std::cos(a), 8.5 + r * std::sin(a));
    }
    p.setBrush(c);
    p.setPen(QPen(c.darker(150), 1));
    p.drawPolygon(star);
}

void Disc(QPainter& p, const QColor& c, const QString& glyph = {})
{
    p.setBrush(c);
    p.setPen(QPen(c.darker(160), 1));
    p.drawEllipse(QRectF(1.5, 1.5, 13, 13));
    if (glyph.isEmpty())
        return;
    // The glyph is drawn white, bold and 10 px high, centred in the full 16×16 box over the disc.
    QFont f = p.font();
    f.setPixelSize(10);
    f.setBold(true);
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(QRectF(0, 0, 16, 16), Qt::AlignCenter, glyph);
}

void Triangle(QPainter& p, bool up, const QColor& c)
{
    p.setBrush(c);
    p.setPen(QPen(c.darker(150), 1));
    p.drawPolygon(up ? QPolygonF({{8, 2}, {15, 14}, {1, 14}}) : QPolygonF({{8, 14}, {15, 2}, {1, 2}}));
}

void Diamond(QPainter& p, const QColor& c)
{
    p.setBrush(c);
    p.setPen(QPen(c.darker(150), 1));
    p.drawPolygon(QPolygonF({{8, 1}, {15, 8}, {8, 15}, {1, 8}}));
}

void Face(QPainter& p, bool smile)
{
    Disc(p, kYellow);
    p.setBrush(Qt::black);
    p.setPen(Qt::NoPen);
    p.drawEllipse(QRectF(4.5, 4.5, 2, 2.5));
    p.drawEllipse(QRectF(9.5, 4.5, 2, 2.5));
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(Qt::black, 1.2));
    // drawArc takes angles in sixteenths of a degree; 200° to 340° is the lower rim of its box, a
    // smile, while 20° to 160° on the lower box draws an upper rim, a frown.
    if (smile)
        p.drawArc(QRectF(4, 5, 8, 7), 200 * 16, 140 * 16);
    else
        p.drawArc(QRectF(4, 10, 8, 6), 20 * 16, 140 * 16);
}

} // namespace

void DrawFormulaIcon(QPainter& painter, int number, QPoint topLeft)
{
    // Checked before save, so an ignored number leaves no unmatched save.
    if (number < 1 || number > 21)
        return;
    painter.save();
    painter.translate(topLeft);
    painter.setRenderHint(QPainter::Antialiasing, true);
    switch (number) {
    case 1:
        Arrow(painter, true, kRed);
        break;
    case 2:
        Arrow(painter, false, kGreen);
        break;
    case 3:
        Disc(painter, kRed, QStringLiteral("B"));
        break;
    case 4:
        Disc(painter, kGreen, QStringLiteral("S"));
        break;
    case 5:
        Star(painter, kYellow);
        break;
    case 6:
        Triangle(painter, true, kRed);
        break;
    case 7:
        Triangle(painter, false, kGreen);
        break;
    case 8:
        Diamond(painter, kBlue);
        break;
    case 9:
        Face(painter, true);
        break;
    case 10:
        Face(painter, false);
        break;
    case 11:
        Disc(painter, kRed);
        break;
    case 12:
        Disc(painter, kGreen);
        break;
    case 13:
        Disc(painter, kBlue);
        break;
    case 14:
        Disc(painter, kYellow);
        break;
    case 15:
        Arrow(painter, true, kYellow);
        break;
    case 16:
        Arrow(painter, false, kBlue);
        break;
    case 17:
        Disc(painter, kBlue, QStringLiteral("!"));
        break;
    case 18:
        Disc(painter, kRed, QStringLiteral("?"));
        break;
    case 19:
        Star(painter, kRed);
        break;
    case 20:
        Diamond(painter, kYellow);
        break;
    case 21:
        // Only a pen is set, so the cross is two white 2 px strokes with no fill.
        painter.setPen(QPen(kWhite, 2));
        painter.drawLine(3, 3, 13, 13);
        painter.drawLine(13, 3, 3, 13);
        break;
    default:
        break;
    }
    painter.restore();
}
