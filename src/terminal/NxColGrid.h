#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <QAbstractTableModel>
#include <QColor>
#include <QFont>
#include <QFontMetrics>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTimer>

class TSYSResources;
class TNxColGrid;

// Side of a trade asked for from a quote display.
enum class TTradeType
{
    ttSell,
    ttBuy,
    ttAll,
};

// The events of the quote views (grid and tiles); the sender is the view or the tile.
using TOnSymbolTradeEvent = std::function<void(QObject* sender, const std::string& symbol, TTradeType type)>;
using TOnSymbolEvent = std::function<void(QObject* sender, const std::string& symbol)>;

// Which protective price of a position is meant.
enum class TTradePendType
{
    tpStop,
    tpLimit,
};

// One column of a grid.
struct TGridColumnItemEx
{
    QString Title;
    Qt::Alignment Alignment = Qt::AlignLeft;
    Qt::Alignment HeaderAlignment = Qt::AlignLeft;
    int Width = 64;
    int MaxWidth = 0; // 0: no limit
    bool IsFlicker = false;
    QString FontName;
    int FontSize = 8;
    bool FontBold = false;
};

// Colours and weight of one cell, decided just before it is painted.
struct TCellLook
{
    QColor Background;
    QColor Text;
    bool Bold = false;
};

// Something that repaints its changed parts when the repaint clock ticks.
class TRepaintClient
{
public:
    virtual ~TRepaintClient() = default;
    // True when there was something to repaint.
    virtual bool FlushPending() = 0;
};

// Which parts of a view (rows, tiles) wait for their repaint, and since when.
// Marking allocates nothing: the list has room for every part.
class TRepaintMarks
{
public:
    // Forgets every mark; n parts.
    void Resize(std::size_t n);
    bool Empty() const { return m_list.empty(); }
    bool IsMarked(int i) const
    {
        return i >= 0 && static_cast<std::size_t>(i) < m_marked.size() && m_marked[static_cast<std::size_t>(i)];
    }
    // False for an index out of range.
    bool Mark(int i);
    // Calls each(i) for every marked part, clearing its mark first.
    template <class F> void Flush(F&& each)
    {
        for (int i : m_list) {
            m_marked[static_cast<std::size_t>(i)] = 0;
            each(i);
        }
        m_list.clear();
    }
    // The part will not be painted (off screen): nothing to wait for.
    void Dropped(int i);
    // The part is being painted: its delay counts.
    void Painted(int i);

    int64_t WorstDelayNs() const { return m_worstDelayNs; }
    // The delay that share (0..1) of the repaints stayed within, to the
    // millisecond; a rare stall of the machine moves the worst delay, not this.
    int64_t DelayPercentileNs(double share) const;
    int64_t Repainted() const { return m_repainted; }
    void ResetStats();

private:
    static constexpr int kDelayBuckets = 1000; // 1 ms each; the last holds everything longer

    std::vector<char> m_marked;
    std::vector<int> m_list;
    std::vector<int64_t> m_since;
    int64_t m_worstDelayNs = 0;
    int64_t m_repainted = 0;
    std::vector<int32_t> m_delayCounts = std::vector<int32_t>(kDelayBuckets);
};

// One clock for every grid and line of the terminal: the changes of all of them
// reach the screen in one paint pass. It runs while changes keep coming and
// rests after a second without any, so waking it normally costs nothing.
class TNxRepaintClock : public QObject
{
    Q_OBJECT

public:
    static constexpr int kInterval = 25;
    static constexpr int kIdleTicksBeforeRest = 40;

    static void Register(TRepaintClient* client);
    static void Unregister(TRepaintClient* client);
    // Makes sure the clock runs; allocates nothing while it already does.
    static void Wake();
    // Flushes every client now.
    static void FlushAll();

private:
    TNxRepaintClock();
    static TNxRepaintClock* Instance();
    void Tick();

    std::vector<TRepaintClient*> m_clients;
    QTimer m_timer;
    int m_idleTicks = 0;
};

// The table model behind a grid: it only forwards to the grid, which keeps the cells.
class TNxColGridModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    explicit TNxColGridModel(TNxColGrid* grid);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    void Reset(const std::function<void()>& change);
    void HeaderChanged(int first, int last);

private:
    TNxColGrid* m_grid;
};

// Paints every cell through the grid, so that subclasses decide colours and pictures.
class TNxColGridDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    explicit TNxColGridDelegate(TNxColGrid* grid);
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    TNxColGrid* m_grid;
};

// The base of every data grid of the terminal. Rows and columns are data
// coordinates: the header row is not counted. A changed row is only marked; the
// shared repaint clock repaints all marked rows together, so a burst of ticks costs one
// repaint per row, and marking allocates nothing. A grid lives on the UI thread and
// no update waits for the network, so its data need no lock.
class TNxColGrid : public QTableView, public TRepaintClient
{
    Q_OBJECT

public:
    // Milliseconds between a row being marked and its repaint, at most.
    static constexpr int kRepaintInterval = TNxRepaintClock::kInterval;

    // className is the grid's class name: the section of its texts in the table.
    TNxColGrid(QWidget* parent, const char* className);
    ~TNxColGrid() override;

    bool ReadOnly() const { return m_readOnly; }
    void SetReadOnly(bool value);
    int DataRowCount() const { return m_dataRowCount; }
    void SetDataRowCount(int n);
    int DataColCount() const { return m_dataColCount; }
    void SetDataColCount(int n);
    bool FlickerActive() const { return m_flickerActive; }
    void SetFlickerActive(bool value);
    QColor FlickerUpColor() const { return m_flickerUpColor; }
    void SetFlickerUpColor(const QColor& c) { m_flickerUpColor = c; }
    QColor FlickerDownColor() const { return m_flickerDownColor; }
    void SetFlickerDownColor(const QColor& c) { m_flickerDownColor = c; }
    void SetFontSize(int size);
    void SetFontStyles(bool bold);
    // Figures that no longer follow the market (the link is down or stalled)
    // are drawn grey, without the flicker colours.
    bool Stale() const { return m_stale; }
    void SetStale(bool value);

    TSYSResources* Resources = nullptr;
    const std::string& GridClassName() const { return m_className; }

    // Row -1 is trend-less; see the subclasses for the values.
    virtual int16_t GetRowTrend(int dataRow);
    virtual void DataCellDblClick(int dataRow, int dataCol);
    virtual void DataRowSelected(int dataRow);
    virtual void ClearData();
    virtual void ApplyDefaultLook();
    virtual void LoadTitles();

    void SetDataCell(int dataCol, int dataRow, const QString& text);
    // The text as it will be painted (a marked row is brought up to date first).
    QString GetDataCell(int dataCol, int dataRow);
    // A shown column widens to its title, past its maximum if need be: a language's
    // longer words must not be cut at the column's edge.
    void SetColumnTitle(int dataCol, const QString& text);
    QString ColumnTitle(int dataCol) const;
    void SetColumnFlicker(int dataCol, bool on);
    bool ColumnFlicker(int dataCol) const;
    TGridColumnItemEx& Column(int dataCol) { return m_columns[static_cast<std::size_t>(dataCol)]; }
    const TGridColumnItemEx& Column(int dataCol) const { return m_columns[static_cast<std::size_t>(dataCol)]; }
    // Applies the columns' widths to the view, none narrower than its title.
    void ApplyColumnWidths();
    // The bill grids' layout: the first leftColumns columns aligned left, the
    // rest right, the given widths, and the grid as wide as them plus border.
    void LayOutColumns(const int* widths, int count, int leftColumns, int border);
    // The column takes the width the window has beyond the others (a last column is aligned left).
    void StretchColumn(int dataCol);
    // Widens a column whose text would be cut (fonts differ from platform to
    // platform; a clipped price would be misread). Never narrows.
    void EnsureColumnFits(int dataCol, const QString& text, int indent = 0);
    // The same for every filled cell; after a reload, not per tick.
    void FitColumnsToContents();
    // Makes a shown, titled column at least as wide as its title; true when it grew.
    bool WidenToTitle(int dataCol);

    QString LookupText(const std::string& key, const char* defUtf8);
    // The column titles in order, each looked up by the grid under "<class>_GridTitle(<i>)";
    // columns past the list get no title.
    void LoadTitlesFrom(const std::vector<QString>& titles);

    // Marks a row for the next shared repaint; allocates nothing.
    void MarkRowDirty(int dataRow);
    // Repaints every marked row now (the repaint clock calls this).
    void FlushDirtyRows();
    bool FlushPending() override;
    // Repaints the whole grid.
    void RepaintAll();

    // Look.
    bool Banding = true;
    QColor BandPrimary;
    QColor BandSecondary;
    QColor SelectionColor;
    bool ShowSelection = true;
    int DefaultRowHeight() const { return m_rowHeight; }
    void SetDefaultRowHeight(int h);
    void SetFixedRowHeight(int h);

    // The preferred width: the sum of the columns plus the border allowance.
    int GridWidth() const { return m_gridWidth; }
    void SetGridWidth(int w) { m_gridWidth = w; }
    QSize sizeHint() const override;

    // Worst delay, in nanoseconds, between a row being marked and that row being painted.
    int64_t WorstRepaintDelayNs() const { return m_marks.WorstDelayNs(); }
    int64_t RepaintDelayPercentileNs(double share) const { return m_marks.DelayPercentileNs(share); }
    int64_t RepaintedRows() const { return m_marks.Repainted(); }
    void ResetRepaintStats();

    // For the delegate.
    void PaintCell(QPainter* painter, const QRect& rect, int dataRow, int dataCol, bool selected);

protected:
    // Brings a marked row's texts up to date before it is painted.
    virtual void PrepareRow(int dataRow);
    // Adjusts the colours of a cell after the banding and the trend colour.
    virtual void GetCellLook(int dataRow, int dataCol, bool selected, TCellLook& look);
    // Draws pictures over a cell after its text.
    virtual void DrawCellExtra(QPainter* painter, const QRect& rect, int dataRow, int dataCol);
    // Text left of the picture of a cell, in pixels (0: none).
    virtual int CellTextIndent(int dataRow, int dataCol);

    // Builds the cached fonts from the columns; call after changing a column's font.
    void ApplyFonts();
    // Sets the current row without raising DataRowSelected.
    void SelectRowQuietly(int dataRow);
    // Return or Enter acts on the current row as a double click on its second column does.
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    friend class TNxColGridModel;
    const QString& CellText(int dataRow, int dataCol) const;
    void CellDoubleClicked(const QModelIndex& index);
    void CurrentRowChanged(const QModelIndex& current, const QModelIndex& previous);
    void ColumnResized(int logicalIndex, int oldSize, int newSize);
    void ResizeStorage();

    std::string m_className;
    TNxColGridModel* m_model;
    TNxColGridDelegate* m_delegate;
    std::vector<TGridColumnItemEx> m_columns;
    std::vector<QFont> m_columnFonts;
    std::vector<QFont> m_columnBoldFonts;
    std::vector<QFontMetrics> m_columnMetrics;
    std::vector<QString> m_cells; // rowCount() x m_columns.size()
    int m_dataRowCount = 0;
    int m_dataColCount = 0;
    bool m_readOnly = true;
    bool m_stale = false;
    bool m_flickerActive = false;
    QColor m_flickerUpColor;
    QColor m_flickerDownColor;
    int m_rowHeight = 19;
    int m_gridWidth = 0;
    QString m_gridFontName;
    int m_gridFontSize = 8;
    bool m_quietSelect = false;

    TRepaintMarks m_marks;

    static const QString s_empty;
};
