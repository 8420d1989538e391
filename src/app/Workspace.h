#pragma once

#include <map>
#include <string>

#include <QByteArray>
#include <QList>
#include <QString>

// The main window's arrangement, kept across a restart in a file of our own beside
// the user's settings: the window's place, the splitters, the grids' column widths,
// the bottom tab in front and the quote panel's view. The charts keep their own file.
struct TWorkspace
{
    QByteArray Geometry;                        // as QWidget::saveGeometry gives it
    QByteArray WindowState;                     // the tool bars, as QMainWindow::saveState gives it
    std::map<QString, QList<int>> Splitters;    // by the splitter's object name
    std::map<QString, QList<int>> ColumnWidths; // by the grid's object name
    QString BottomTab;                          // object name of the page in front
    int QuoteMode = -1;                         // 0 list, 1 tiles, -1 not kept

    static std::string FileName();
    bool Empty() const;
    // Replaces the file as a whole: a crash while writing leaves the last one.
    bool Save(const std::string& path) const;
    // False, with *this left empty, when the file is missing or anything in it is
    // not what this program writes: a half-applied arrangement is worse than none.
    bool Load(const std::string& path);
};
