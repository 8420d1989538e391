#include "NxPictures.h"

#include <QColor>
#include <QImage>
#include <QLinearGradient>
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

// A folded newspaper: a page with a headline bar and text lines.
QImage DrawNews()
{
    QImage pm(16, 16, QImage::Format_ARGB32_Premultiplied);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(QColor(90, 100, 115));
    p.setBrush(QColor(250, 250, 246));
    p.drawRect(1, 2, 13, 12);
    p.fillRect(3, 4, 10, 2, QColor(200, 50, 40));
    p.setPen(QColor(130, 140, 150));
    for (int y = 8; y <= 12; y += 2)
        p.drawLine(3, y, 12, y);
    p.end();
    return pm;
}

// A dark field that brightens towards the top in the direction's colour, with
// hairlines under the title row and above the day's range; the white texts
// stay legible on every part of it.
QImage DrawTickBackground(bool up)
{
    QImage pm(kTickPictureWidth, kTickPictureHeight, QImage::Format_RGB32);
    QPainter p(&pm);
    QLinearGradient fill(0, 0, 0, kTickPictureHeight);
    if (up) {
        fill.setColorAt(0, QColor(112, 22, 26));
        fill.setColorAt(0.55, QColor(58, 10, 14));
        fill.setColorAt(1, QColor(28, 6, 8));
    } else {
        fill.setColorAt(0, QColor(14, 92, 48));
        fill.setColorAt(0.55, QColor(8, 50, 28));
        fill.setColorAt(1, QColor(5, 24, 14));
    }
    p.fillRect(pm.rect(), fill);
    const QColor line = up ? QColor(190, 80, 80) : QColor(70, 170, 110);
    p.setPen(line);
    // The tile's title row ends at y 20 and its range row starts at y 76 (less the 2-pixel frame).
    p.drawLine(4, 17, kTickPictureWidth - 5, 17);
    p.drawLine(4, 74, kTickPictureWidth - 5, 74);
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

const QImage& NewsPicture()
{
    static const QImage pm = DrawNews();
    return pm;
}

const QImage& TickUpPicture()
{
    static const QImage pm = DrawTickBackground(true);
    return pm;
}

const QImage& TickDownPicture()
{
    static const QImage pm = DrawTickBackground(false);
    return pm;
}
