#include "NxPictures.h"

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

namespace {

// Three candles on a light frame: reads as "chart" at 16 pixels.
QImage DrawChart()
{
    QImage pm(18, 16, QImage::Format_ARGB32_Premultiplied);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(QColor(90, 110, 130));
    p.drawLine(1, 1, 1, 14);
    p.drawLine(1, 14, 16, 14);
    struct Candle
    {
        int x, wickTop, bodyTop, bodyBottom, wickBottom;
        bool up;
    };
    const Candle candles[] = {{4, 6, 8, 11, 13, false}, {8, 3, 5, 9, 11, true}, {12, 2, 3, 7, 9, true}};
    for (const Candle& c : candles) {
        const QColor body = c.up ? QColor(220, 40, 40) : QColor(0, 128, 0);
        p.setPen(body);
        p.drawLine(c.x + 1, c.wickTop, c.x + 1, c.wickBottom);
        p.fillRect(c.x, c.bodyTop, 3, c.bodyBottom - c.bodyTop + 1, body);
    }
    p.end();
    return pm;
}

QImage DrawArrow(bool up)
{
    QImage pm(11, 11, QImage::Format_ARGB32_Premultiplied);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing, true);
    const QColor colour = up ? QColor(220, 30, 30) : QColor(0, 140, 0);
    QPainterPath path;
    if (up) {
        path.moveTo(5.5, 1);
        path.lineTo(10.5, 7);
        path.lineTo(7.5, 7);
        path.lineTo(7.5, 10.5);
        path.lineTo(3.5, 10.5);
        path.lineTo(3.5, 7);
        path.lineTo(0.5, 7);
    } else {
        path.moveTo(5.5, 10);
        path.lineTo(10.5, 4);
        path.lineTo(7.5, 4);
        path.lineTo(7.5, 0.5);
        path.lineTo(3.5, 0.5);
        path.lineTo(3.5, 4);
        path.lineTo(0.5, 4);
    }
    path.closeSubpath();
    p.fillPath(path, colour);
    p.end();
    return pm;
}

} // namespace

const QImage& ChartPicture()
{
    static const QImage pm = DrawChart();
    return pm;
}

const QImage& ArrowUp3Picture()
{
    static const QImage pm = DrawArrow(true);
    return pm;
}

const QImage& ArrowDown3Picture()
{
    static const QImage pm = DrawArrow(false);
    return pm;
}
