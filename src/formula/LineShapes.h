#pragma once

#include <vector>

#include <QLine>
#include <QPoint>
#include <QRect>
#include <QString>

class QPainter;
class QPen;

// What one drawn object consists of on the screen: solid and dotted segments, arcs and
// labels. The pane paints stored objects from it and the chart previews the object
// being dragged from it, so both show the same geometry.
struct TLineShapes
{
    struct TSegment
    {
        QLine Line;
        bool Dotted = false;
    };
    struct TArc
    {
        QRect Box;
        int StartDeg = 0; // anticlockwise from three o'clock, as QPainter counts
        int SpanDeg = 0;
    };
    struct TLabel
    {
        QPoint TopLeft;
        QString Text;
    };

    std::vector<TSegment> Segments;
    std::vector<TArc> Arcs;
    std::vector<TLabel> Labels;

    void Clear();
    // Segments and arcs with pen (dotted ones with its style made dotted), labels in the
    // pen's colour and the painter's font.
    void Paint(QPainter& p, const QPen& pen) const;
};

struct TLineShapeParams
{
    // The clip rectangle: left, top, right, bottom edges.
    int Left = 0;
    int Top = 0;
    int Right = 0;
    int Bottom = 0;
    // The price scale of the pane; levels read prices off it.
    float Max = 0;
    float Min = 0;
    int TextHeight = 0;
    // A preview joins an arc's two points and labels no rays.
    bool Preview = false;
};

// The shapes of a drawing-tool object of kind (2, 7, 10, 11, 19, 20) from point a to
// point b; nothing for other kinds and for the drags a kind does not draw.
void BuildLineShapes(int kind, QPoint a, QPoint b, const TLineShapeParams& params, TLineShapes& out);
