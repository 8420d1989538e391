/*
 * A column grid built on QTableView. Cell texts are kept in a flat row-major array and shown
 * through a thin model and a delegate that passes every paint to PaintCell. Subclasses fill cells
 * with SetDataCell and call MarkRowDirty for rows that change often. A shared repaint clock, whose
 * timer stops after some idle ticks, calls each registered grid's FlushPending; that runs
 * PrepareRow for each marked row and repaints only the rows in view. TRepaintMarks records each
 * row's first mark time and sorts its paint delay into millisecond buckets. Subclasses colour
 * cells through GetCellLook, GetRowTrend and DrawCellExtra.
 */
#include "NxColGrid.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include <QApplication>
#include <QCoreApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPainter>
#include <QPalette>
#include <QPointer>
#include <QScrollBar>
#include <QStyle>

#include "terminal/TextBridge.h"

namespace {

// Monotonic time in nanoseconds; only differences between two readings are used, so the epoch does
// not matter.
int64_t NowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

constexpr int kTextPadding = 3;

} // namespace

// Out-of-range cell reads return a reference to this string, so it has to outlive every caller.
const QString TNxColGrid::s_empty;

// ---------------------------------------------------------------------------
// Repaint clock

TNxRepaintClock::TNxRepaintClock()
    : QObject(QCoreApplication::instance())
{
    // Each timeout runs Tick; only Wake starts the timer, and Tick stops it when there is no work.
    m_timer.setInterval(kInterval);
    connect(&m_timer, &QTimer::timeout, this, &TNxRepaintClock::Tick);
}

TNxRepaintClock* TNxRepaintClock::Instance()
{
    // Owned by the application object; gone with it.
    static QPointer<TNxRepaintClock> clock;
    // The QPointer becomes null when the application deletes the clock, so a later call builds a
    // new clock instead of using a dangling pointer.
    if (!clock)
        clock = new TNxRepaintClock;
    return clock;
}

void TNxRepaintClock::Register(TRepaintClient* client)
{
    TNxRepaintClock* c = Instance();
    // A client registered twice is kept only once.
    if (std::find(c->m_clients.begin(), c->m_clients.end(), client) == c->m_clients.end())
        c->m_clients.push_back(client);
}

void TNxRepaintClock::Unregister(TRepaintClient* client)
{
    // With no application object left there is no clock to leave, and calling Instance here would
    // build a new one.
    if (QCoreApplication::instance() == nullptr)
        return;
    TNxRepaintClock* c = Instance();
    c->m_clients.erase(std::remove(c->m_clients.begin(), c->m_clients.end(), client), c->m_clients.end());
}

void TNxRepaintClock::Wake()
{
    TNxRepaintClock* c = Instance();
    // Waking a timer that is already running does nothing; the idle count is reset only when the
    // timer starts.
    if (!c->m_timer.isActive()) {
        c->m_idleTicks = 0;
        c->m_timer.start();
    }
}

void TNxRepaintClock::FlushAll()
{
    // Flushes every client at once; like a timer tick, an empty flush counts toward the idle stop.
    Instance()->Tick();
}

void TNxRepaintClock::Tick()
{
    bool any = false;
    // By index: a client may unregister while it flushes.
    for (std::size_t i = 0; i < m_clients.size(); ++i)
        any = m_clients[i]->FlushPending() || any;
    // Any client with work resets the idle count; after kIdleTicksBeforeRest empty ticks in a row
    // the timer stops until the next Wake.
    if (any)
        m_idleTicks = 0;
    else if (++m_idleTicks >= kIdleTicksBeforeRest)
        m_timer.stop();
}

// ---------------------------------------------------------------------------
// Repaint marks

void TRepaintMarks::Resize(std::size_t n)
{
    // A resize clears every mark and timestamp, so rows marked before a row-count change are
    // forgotten.
    m_marked.assign(n, 0);
    m_since.assign(n, 0);
    m_list.clear();
    // A row can be in the list at most once while its flag is set, so n slots are enough.
    m_list.reserve(n);
}

bool TRepaintMarks::Mark(int i)
{
    // Rows out of range are refused, and the false return keeps MarkRowDirty from waking the
    // clock.
    if (i < 0 || static_cast<std::size_t>(i) >= m_marked.size())
        return false;
    char& flag = m_marked[static_cast<std::size_t>(i)];
    // Marking a row that is already marked changes nothing but still returns true.
    if (!flag) {
        flag = 1;
        int64_t& since = m_since[static_cast<std::size_t>(i)];
        // A part still waiting for its paint keeps its first mark's time.
        if (since == 0)
            since = NowNs();
        m_list.push_back(i); // capacity reserved for every part
    }
    return true;
}

void TRepaintMarks::Dropped(int i)
{
    // A row flushed while off screen gets no paint, so its start time is cleared here instead of
    // being counted later as a long delay.
    if (i >= 0 && static_cast<std::size_t>(i) < m_since.size())
        m_since[static_cast<std::size_t>(i)] = 0;
}

void TRepaintMarks::Painted(int i)
{
    if (i < 0 || static_cast<std::size_t>(i) >= m_since.size())
        return;
    int64_t& since = m_since[static_cast<std::size_t>(i)];
    // Only the first paint after a mark is measured; paints from scrolling or other updates find
    // since at 0 and are skipped.
    if (since != 0) {
        const int64_t delay = NowNs() - since;
        m_worstDelayNs = std::max(m_worstDelayNs, delay);
        // Buckets are whole milliseconds: a 3.7 ms delay goes into bucket 3, and every delay of
        // kDelayBuckets - 1 ms or more shares the last bucket.
        ++m_delayCounts[static_cast<std::size_t>(std::min<int64_t>(delay / 1000000, kDelayBuckets - 1))];
        ++m_repainted;
        since = 0;
    }
}

int64_t TRepaintMarks::DelayPercentileNs(double share) const
{
    // This is the rank of the wanted sample: with 200 repaints and share 0.95 it is 190.
    const auto wanted = static_cast<int64_t>(std::ceil(share * static_cast<double>(m_repainted)));
    int64_t seen = 0;
    for (int i = 0; i < kDelayBuckets; ++i) {
        seen += m_delayCounts[static_cast<std::size_t>(i)];
        // The result is the bucket's upper edge, capped at the worst delay. If sample 190 is in
        // bucket 4 the result is 5 ms, or 4.2 ms if that was the worst. The seen > 0 test makes an
        // empty history fall through and return 0.
        if (seen >= wanted && seen > 0)
            return std::min<int64_t>(static_cast<int64_t>(i + 1) * 1000000, m_worstDelayNs);
    }
    return m_worstDelayNs;
}

void TRepaintMarks::ResetStats()
{
    m_worstDelayNs = 0;
    m_repainted = 0;
    std::fill(m_delayCounts.begin(), m_delayCounts.end(), 0);
}

// ---------------------------------------------------------------------------
// Model

TNxColGridModel::TNxColGridModel(TNxColGrid* grid)
    : QAbstractTableModel(grid),
      m_grid(grid)
{
}

int TNxColGridModel::rowCount(const QModelIndex& parent) const
{
    // At least one row is reported even with no data, matching the storage, which always keeps one
    // row of cells.
    return parent.isValid() ? 0 : std::max(m_grid->m_dataRowCount, 1);
}

int TNxColGridModel::columnCount(const QModelIndex& parent) const
{
    // The column list always holds at least one entry, even when the data column count is 0.
    return parent.isValid() ? 0 : static_cast<int>(m_grid->m_columns.size());
}

QVariant TNxColGridModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    // Only text and alignment come from the model; colours and fonts are chosen in PaintCell.
    if (role == Qt::DisplayRole)
        return m_grid->CellText(index.row(), index.column());
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(m_grid->Column(index.column()).Alignment | Qt::AlignVCenter);
    return {};
}

QVariant TNxColGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= columnCount())
        return {};
    if (role == Qt::DisplayRole)
        return m_grid->Column(section).Title;
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(m_grid->Column(section).HeaderAlignment | Qt::AlignVCenter);
    return {};
}

// The change runs between the two reset signals, so views never see counts that disagree with the
// storage.
void TNxColGridModel::Reset(const std::function<void()>& change)
{
    beginResetModel();
    change();
    endResetModel();
}

void TNxColGridModel::HeaderChanged(int first, int last)
{
    emit headerDataChanged(Qt::Horizontal, first, last);
}

// ---------------------------------------------------------------------------
// Delegate

TNxColGridDelegate::TNxColGridDelegate(TNxColGrid* grid)
    : QStyledItemDelegate(grid),
      m_grid(grid)
{
}

void TNxColGridDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // The delegate draws nothing itself; the index's row and column are passed on as the data row
    // and column.
    m_grid->PaintCell(painter, option.rect, index.row(), index.column(), option.state.testFlag(QStyle::State_Selected));
}

// ---------------------------------------------------------------------------
// Grid

TNxColGrid::TNxColGrid(QWidget* parent, const char* className)
    : QTableView(parent),
      m_className(className ? className : ""),
      m_model(new TNxColGridModel(this)),
      m_delegate(new TNxColGridDelegate(this)),
      m_columns(12),
      m_flickerUpColor(0, 0, 255),
      m_flickerDownColor(255, 0, 0)
{
    // setModel has to come before the selectionModel connection below, because a view has no
    // selection model until it has a model.
    setModel(m_model);
    setItemDelegate(m_delegate);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Rows are picked with the arrows; Tab goes on to the next part of the window.
    setTabKeyNavigation(false);
    setShowGrid(true);
    setWordWrap(false);
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setStretchLastSection(false);
    BandPrimary = palette().color(QPalette::Base);
    BandSecondary = QColor(238, 242, 245);
    SelectionColor = palette().color(QPalette::Highlight);

    // A count of 0 shrinks the twelve starting columns to a single entry and the storage to one
    // row, and the font loop below then covers that one column.
    SetDataColCount(0);
    SetDataRowCount(0);
    m_gridFontName = QStringLiteral("Tahoma");
    m_gridFontSize = 8;
    for (auto& c : m_columns) {
        c.FontName = m_gridFontName;
        c.FontSize = 8;
    }
    // Row height and header height both start at 19; ApplyDefaultLook sets other values for grids
    // that call it.
    SetDefaultRowHeight(19);
    SetFixedRowHeight(19);
    ApplyFonts();

    // The destructor undoes this registration, so the clock stops calling the grid once it is
    // destroyed.
    TNxRepaintClock::Register(this);
    connect(this, &QTableView::doubleClicked, this, &TNxColGrid::CellDoubleClicked);
    connect(selectionModel(), &QItemSelectionModel::currentRowChanged, this, &TNxColGrid::CurrentRowChanged);
    connect(horizontalHeader(), &QHeaderView::sectionResized, this, &TNxColGrid::ColumnResized);
}

TNxColGrid::~TNxColGrid()
{
    TNxRepaintClock::Unregister(this);
}

void TNxColGrid::SetReadOnly(bool value)
{
    m_readOnly = value;
    // Turning read-only off allows editing on double click.
    setEditTriggers(value ? QAbstractItemView::NoEditTriggers : QAbstractItemView::DoubleClicked);
}

void TNxColGrid::SetDataRowCount(int n)
{
    // Negative counts are treated as 0.
    n = std::max(n, 0);
    m_model->Reset([&] {
        m_dataRowCount = n;
        ResizeStorage();
    });
}

void TNxColGrid::SetDataColCount(int n)
{
    n = std::max(n, 0);
    m_model->Reset([&] {
        m_dataColCount = n;
        // The column list keeps at least one entry, like the row storage, so column index 0 is
        // always valid.
        const std::size_t cols = static_cast<std::size_t>(std::max(n, 1));
        if (m_columns.size() != cols) {
            // New columns copy the last existing column's settings, such as font, width and
            // alignment, but start with no title and no flicker.
            TGridColumnItemEx proto;
            if (!m_columns.empty())
                proto = m_columns.back();
            proto.Title.clear();
            proto.IsFlicker = false;
            m_columns.resize(cols, proto);
            // The flat cell array is laid out by column count, so old texts would land in the
            // wrong cells after the count changes; they are thrown away instead.
            m_cells.clear();
        }
        ResizeStorage();
    });
    // Fonts and widths are rebuilt after the reset so that new columns get their own font entries.
    ApplyFonts();
    ApplyColumnWidths();
}

void TNxColGrid::ResizeStorage()
{
    // The storage keeps one row even for a count of 0. Resizing keeps the existing texts in place
    // as long as the column count stays the same.
    const std::size_t rows = static_cast<std::size_t>(std::max(m_dataRowCount, 1));
    m_cells.resize(rows * m_columns.size());
    m_marks.Resize(rows);
}

void TNxColGrid::SetFlickerActive(bool value)
{
    m_flickerActive = value;
    viewport()->update();
}

void TNxColGrid::SetFontSize(int size)
{
    for (auto& c : m_columns)
        c.FontSize = size;
    ApplyFonts();
}

void TNxColGrid::SetFontStyles(bool bold)
{
    for (auto& c : m_columns)
        c.FontBold = bold;
    ApplyFonts();
}

void TNxColGrid::ApplyFonts()
{
    // These three lists are indexed by column and kept in step: the normal font, its metrics for
    // width checks, and a bold copy for cells that GetCellLook marks bold.
    m_columnFonts.clear();
    m_columnBoldFonts.clear();
    m_columnMetrics.clear();
    for (const auto& c : m_columns) {
        QFont f(c.FontName, c.FontSize);
        f.setBold(c.FontBold);
        m_columnFonts.push_back(f);
        m_columnMetrics.emplace_back(f);
        f.setBold(true);
        m_columnBoldFonts.push_back(f);
    }
    viewport()->update();
}

void TNxColGrid::SetDefaultRowHeight(int h)
{
    m_rowHeight = h;
    // The minimum of 1 lets heights smaller than the style's minimum take effect.
    verticalHeader()->setMinimumSectionSize(1);
    verticalHeader()->setDefaultSectionSize(h);
}

void TNxColGrid::SetFixedRowHeight(int h)
{
    // This sets the height of the column header, not of the data rows.
    horizontalHeader()->setFixedHeight(h);
}

QSize TNxColGrid::sizeHint() const
{
    QSize s = QTableView::sizeHint();
    // A width set through SetGridWidth replaces the view's own width hint; the height stays as
    // computed.
    if (m_gridWidth > 0)
        s.setWidth(m_gridWidth);
    return s;
}

int16_t TNxColGrid::GetRowTrend(int)
{
    // 0 means no trend; PaintCell applies flicker colours only for -1, 1 and 100.
    return 0;
}

void TNxColGrid::DataCellDblClick(int, int) {}

void TNxColGrid::DataRowSelected(int) {}

void TNxColGrid::ClearData()
{
    // SetDataRowCount(0) keeps the texts of the single stored row, so that row is cleared by hand.
    SetDataRowCount(0);
    for (std::size_t c = 0; c < m_columns.size(); ++c)
        m_cells[c].clear();
    viewport()->update();
}

void TNxColGrid::ApplyDefaultLook()
{
    ShowSelection = true;
    setFrameShape(QFrame::NoFrame);
    SetDefaultRowHeight(21);
    SetFixedRowHeight(18);
    Banding = true;
    BandPrimary = QApplication::palette().color(QPalette::Base);
    BandSecondary = QColor(238, 242, 245);
    // These flicker colours reverse the constructor's: rising values show red and falling ones
    // green.
    m_flickerUpColor = QColor(255, 0, 0);
    m_flickerDownColor = QColor(0, 128, 0);
    m_gridFontName = QStringLiteral("宋体");
    m_gridFontSize = 11;
    for (auto& c : m_columns) {
        c.FontName = m_gridFontName;
        c.FontSize = 11;
    }
    QFont header(QStringLiteral("宋体"), 9);
    horizontalHeader()->setFont(header);
    QPalette pal = horizontalHeader()->palette();
    pal.setColor(QPalette::ButtonText, QApplication::palette().color(QPalette::WindowText));
    horizontalHeader()->setPalette(pal);
    SelectionColor = QColor(223, 238, 242);
    // Column fonts are rebuilt because every column's font name and size changed.
    ApplyFonts();
}

void TNxColGrid::LoadTitles() {}

void TNxColGrid::LoadTitlesFrom(const std::vector<QString>& titles)
{
    // Columns beyond the end of the list get an empty title.
    for (int i = 0; i < m_dataColCount; ++i)
        SetColumnTitle(i,
                       static_cast<std::size_t>(i) < titles.size() ? titles[static_cast<std::size_t>(i)] : QString());
}

void TNxColGrid::SetDataCell(int dataCol, int dataRow, const QString& text)
{
    // Writes outside the grid are ignored; row 0 can still be written when there are no data rows.
    if (dataCol < 0 || dataRow < 0 || dataCol >= static_cast<int>(m_columns.size()) ||
        dataRow >= std::max(m_dataRowCount, 1))
        return;
    m_cells[static_cast<std::size_t>(dataRow) * m_columns.size() + static_cast<std::size_t>(dataCol)] = text;
    // A figure that outgrows its column between reloads (a loss growing a digit)
    // widens it: right-aligned text clipped on the left would lose its sign.
    EnsureColumnFits(dataCol, text, CellTextIndent(dataRow, dataCol));
}

// A row still waiting for its flush is prepared first, so the caller reads the new text and not
// the old one.
QString TNxColGrid::GetDataCell(int dataCol, int dataRow)
{
    if (m_marks.IsMarked(dataRow))
        PrepareRow(dataRow);
    return CellText(dataRow, dataCol);
}

const QString& TNxColGrid::CellText(int dataRow, int dataCol) const
{
    if (dataCol < 0 || dataRow < 0 || dataCol >= static_cast<int>(m_columns.size()) ||
        dataRow >= std::max(m_dataRowCount, 1))
        return s_empty;
    return m_cells[static_cast<std::size_t>(dataRow) * m_columns.size() + static_cast<std::size_t>(dataCol)];
}

void TNxColGrid::SetColumnTitle(int dataCol, const QString& text)
{
    if (dataCol < 0 || dataCol >= static_cast<int>(m_columns.size()))
        return;
    m_columns[static_cast<std::size_t>(dataCol)].Title = text;
    // A header section is resized only when its column was widened.
    if (WidenToTitle(dataCol))
        horizontalHeader()->resizeSection(dataCol, m_columns[static_cast<std::size_t>(dataCol)].Width);
    // The header text is refreshed through the model even if the width stayed the same.
    m_model->HeaderChanged(dataCol, dataCol);
}

bool TNxColGrid::WidenToTitle(int dataCol)
{
    TGridColumnItemEx& c = m_columns[static_cast<std::size_t>(dataCol)];
    QHeaderView* header = horizontalHeader();
    // Columns with no title, no set width, or a hidden section are left alone.
    if (c.Title.isEmpty() || c.Width <= 0 || header->isSectionHidden(dataCol))
        return false;
    const int margin = header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
    // For example, a title 60 pixels wide with a 4-pixel header margin needs 60 + 8 + 2 = 70
    // pixels.
    const int needed = header->fontMetrics().horizontalAdvance(c.Title) + 2 * margin + 2;
    if (needed <= c.Width)
        return false;
    // The title is the column's least width, also past a maximum made for the words of another language.
    c.Width = needed;
    // The maximum is raised as well, so ColumnResized cannot shrink the column below its title.
    if (c.MaxWidth > 0)
        c.MaxWidth = std::max(c.MaxWidth, needed);
    return true;
}

QString TNxColGrid::ColumnTitle(int dataCol) const
{
    if (dataCol < 0 || dataCol >= static_cast<int>(m_columns.size()))
        return {};
    return m_columns[static_cast<std::size_t>(dataCol)].Title;
}

void TNxColGrid::SetColumnFlicker(int dataCol, bool on)
{
    if (dataCol >= 0 && dataCol < static_cast<int>(m_columns.size()))
        m_columns[static_cast<std::size_t>(dataCol)].IsFlicker = on;
}

bool TNxColGrid::ColumnFlicker(int dataCol) const
{
    return dataCol >= 0 && dataCol < static_cast<int>(m_columns.size()) &&
           m_columns[static_cast<std::size_t>(dataCol)].IsFlicker;
}

void TNxColGrid::LayOutColumns(const int* widths, int count, int leftColumns, int border)
{
    // widths must hold at least count entries. For example, widths {80, 60, 60} with leftColumns 1
    // and border 2 give a left-aligned first column and a grid width of 202.
    SetDataColCount(count);
    int total = 0;
    for (int i = 0; i < count; ++i) {
        TGridColumnItemEx& c = Column(i);
        c.Alignment = c.HeaderAlignment = i < leftColumns ? Qt::AlignLeft : Qt::AlignRight;
        c.Width = widths[i];
        total += widths[i];
    }
    SetGridWidth(total + border);
    ApplyColumnWidths();
}

void TNxColGrid::StretchColumn(int dataCol)
{
    if (dataCol < 0 || dataCol >= static_cast<int>(m_columns.size()))
        return;
    // The last column stretches through the header's last-section stretch; any other column gets
    // Stretch mode.
    if (dataCol == static_cast<int>(m_columns.size()) - 1) {
        // A stretched last column keeps its text beside the others.
        TGridColumnItemEx& c = m_columns[static_cast<std::size_t>(dataCol)];
        c.Alignment = c.HeaderAlignment = Qt::AlignLeft;
        horizontalHeader()->setStretchLastSection(true);
    } else {
        horizontalHeader()->setSectionResizeMode(dataCol, QHeaderView::Stretch);
    }
}

void TNxColGrid::ApplyColumnWidths()
{
    // Widths kept from a session in another language may be too narrow for this one's titles.
    for (int i = 0; i < static_cast<int>(m_columns.size()); ++i) {
        // Each column is first widened to fit its title, then its header section is set to the
        // stored width.
        WidenToTitle(i);
        horizontalHeader()->resizeSection(i, m_columns[static_cast<std::size_t>(i)].Width);
    }
}

void TNxColGrid::EnsureColumnFits(int dataCol, const QString& text, int indent)
{
    const auto col = static_cast<std::size_t>(dataCol);
    if (dataCol < 0 || col >= m_columns.size() || col >= m_columnMetrics.size() || text.isEmpty())
        return;
    TGridColumnItemEx& c = m_columns[col];
    // indent is the subclass's extra left offset for this cell, and 2 covers the grid lines. For
    // example, text 50 pixels wide with indent 0 needs 50 + 6 + 2 = 58.
    const int needed = m_columnMetrics[col].horizontalAdvance(text) + 2 * kTextPadding + indent + 2;
    // Columns only grow here, and a column already at its maximum stays as it is.
    if (needed <= c.Width || (c.MaxWidth > 0 && c.Width >= c.MaxWidth))
        return;
    // The new width is capped at MaxWidth when one is set.
    c.Width = c.MaxWidth > 0 ? std::min(needed, c.MaxWidth) : needed;
    horizontalHeader()->resizeSection(dataCol, c.Width);
}

void TNxColGrid::FitColumnsToContents()
{
    // Checks every stored cell, including the one placeholder row of an empty grid.
    const int rows = std::max(m_dataRowCount, 1);
    for (int c = 0; c < static_cast<int>(m_columns.size()); ++c)
        for (int r = 0; r < rows; ++r)
            EnsureColumnFits(c, CellText(r, c), CellTextIndent(r, c));
}

void TNxColGrid::ColumnResized(int logicalIndex, int, int newSize)
{
    if (logicalIndex < 0 || logicalIndex >= static_cast<int>(m_columns.size()))
        return;
    const int maxWidth = m_columns[static_cast<std::size_t>(logicalIndex)].MaxWidth;
    // A drag past MaxWidth snaps back; that resize emits sectionResized again, and the size is
    // then within range.
    if (maxWidth > 0 && newSize > maxWidth)
        horizontalHeader()->resizeSection(logicalIndex, maxWidth);
}

QString TNxColGrid::LookupText(const std::string& key, const char* defUtf8)
{
    return ResText(Resources, std::string(), key, defUtf8);
}

void TNxColGrid::MarkRowDirty(int dataRow)
{
    // The clock is woken only for rows in range.
    if (m_marks.Mark(dataRow))
        TNxRepaintClock::Wake();
}

bool TNxColGrid::FlushPending()
{
    // Returning false tells the clock this grid had no work, which counts toward the clock's idle
    // stop.
    if (m_marks.Empty())
        return false;
    FlushDirtyRows();
    return true;
}

void TNxColGrid::FlushDirtyRows()
{
    if (m_marks.Empty())
        return;
    // The viewport size and visibility are read once, before the per-row callback runs.
    const int viewHeight = viewport()->height();
    const int viewWidth = viewport()->width();
    const bool visible = isVisible();
    m_marks.Flush([&](int row) {
        // The row is prepared even when it is off screen, so cell reads stay current.
        PrepareRow(row);
        const int y = rowViewportPosition(row);
        const int h = rowHeight(row);
        // A hidden grid, or a row wholly outside the viewport, gets no paint; Dropped clears the
        // row's start time so the delay figures count only rows that were actually drawn.
        if (!visible || y + h <= 0 || y >= viewHeight)
            m_marks.Dropped(row);
        else
            viewport()->update(0, y, viewWidth, h);
    });
}

void TNxColGrid::RepaintAll()
{
    viewport()->update();
}

void TNxColGrid::ResetRepaintStats()
{
    m_marks.ResetStats();
}

void TNxColGrid::SelectRowQuietly(int dataRow)
{
    // While this flag is set, CurrentRowChanged skips DataRowSelected, so a row chosen by code is
    // not treated as the user's pick; the signal arrives inside setCurrentIndex, before the flag
    // is cleared.
    m_quietSelect = true;
    const QModelIndex idx = m_model->index(dataRow, 0);
    selectionModel()->setCurrentIndex(idx, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    m_quietSelect = false;
}

bool TNxColGrid::event(QEvent* event)
{
    // The main window zooms the chart with Up and Down; a focused grid keeps its
    // navigation keys, so the keyboard can still pick a row.
    if (event->type() == QEvent::ShortcutOverride) {
        // Accepting ShortcutOverride for these keys makes Qt send them to the grid as key presses
        // instead of firing a matching shortcut.
        auto* key = static_cast<QKeyEvent*>(event);
        switch (key->key()) {
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
        case Qt::Key_Home:
        case Qt::Key_End:
            // Only plain or keypad presses are kept; with Shift, Ctrl or Alt held, the shortcut
            // still takes the key.
            if (key->modifiers() == Qt::NoModifier || key->modifiers() == Qt::KeypadModifier) {
                event->accept();
                return true;
            }
            break;
        default:
            break;
        }
    }
    return QTableView::event(event);
}

void TNxColGrid::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    if (key != Qt::Key_Return && key != Qt::Key_Enter) {
        QTableView::keyPressEvent(event);
        return;
    }
    // A held key opens one window, not one per repeat.
    event->accept();
    if (event->isAutoRepeat())
        return;
    // Enter on a data row acts like a double click on column 1; the placeholder row of an empty
    // grid is left out.
    const int row = currentIndex().isValid() ? currentIndex().row() : -1;
    if (row >= 0 && row < m_dataRowCount)
        DataCellDblClick(row, 1);
}

void TNxColGrid::CellDoubleClicked(const QModelIndex& index)
{
    // The first column never reaches the subclasses.
    if (!index.isValid() || index.column() <= 0)
        return;
    DataCellDblClick(index.row(), index.column());
}

void TNxColGrid::CurrentRowChanged(const QModelIndex& current, const QModelIndex&)
{
    // Rows beyond the data count, such as an empty grid's placeholder row, are not reported.
    if (m_quietSelect || !current.isValid())
        return;
    if (current.row() < m_dataRowCount)
        DataRowSelected(current.row());
}

void TNxColGrid::PrepareRow(int) {}

void TNxColGrid::GetCellLook(int, int, bool, TCellLook&) {}

void TNxColGrid::DrawCellExtra(QPainter*, const QRect&, int, int) {}

int TNxColGrid::CellTextIndent(int, int)
{
    return 0;
}

void TNxColGrid::SetStale(bool value)
{
    // The grid repaints only when the value actually changes.
    if (m_stale == value)
        return;
    m_stale = value;
    RepaintAll();
}

void TNxColGrid::PaintCell(QPainter* painter, const QRect& rect, int dataRow, int dataCol, bool selected)
{
    // For an empty grid's placeholder row dataRowValid is false, so no delay is recorded and
    // neither flicker nor stale colours apply.
    const bool dataRowValid = dataRow < m_dataRowCount;
    if (dataRowValid)
        m_marks.Painted(dataRow);

    TCellLook look;
    look.Background = BandPrimary;
    look.Text = palette().color(QPalette::Text);
    // The first data row is the grid's second row: odd grid rows take the primary band.
    if (Banding && dataRow % 2 == 1)
        look.Background = BandSecondary;
    // When ShowSelection is on, the selection colour replaces the band colour.
    if (selected && ShowSelection)
        look.Background = SelectionColor;
    const auto col = static_cast<std::size_t>(dataCol);
    if (m_flickerActive && col < m_columns.size() && m_columns[col].IsFlicker && dataRowValid) {
        // -1 and 1 choose the down and up colours, 100 greys the text, and any other value leaves
        // the text colour as it is.
        const int16_t t = GetRowTrend(dataRow);
        if (t == -1)
            look.Text = m_flickerDownColor;
        else if (t == 1)
            look.Text = m_flickerUpColor;
        else if (t == 100)
            look.Text = QApplication::palette().color(QPalette::Disabled, QPalette::WindowText);
    }
    // GetCellLook runs after banding, selection and flicker, so a subclass can change any of them,
    // but the stale grey below overrides the subclass's choice.
    GetCellLook(dataRow, dataCol, selected, look);
    if (m_stale && dataRowValid)
        look.Text = QApplication::palette().color(QPalette::Disabled, QPalette::WindowText);

    painter->fillRect(rect, look.Background);
    const QString& text = CellText(dataRow, dataCol);
    // A cell whose column has no font entry gets its background but no text.
    if (!text.isEmpty() && col < m_columnFonts.size()) {
        painter->setFont(look.Bold ? m_columnBoldFonts[col] : m_columnFonts[col]);
        painter->setPen(look.Text);
        // The text is inset by the padding on both sides and by the subclass's indent on the left,
        // the same space that EnsureColumnFits allows for.
        QRect textRect = rect.adjusted(kTextPadding + CellTextIndent(dataRow, dataCol), 0, -kTextPadding, 0);
        painter->drawText(textRect, static_cast<int>(m_columns[col].Alignment | Qt::AlignVCenter), text);
    }
    // DrawCellExtra runs last, on top of the background and text.
    DrawCellExtra(painter, rect, dataRow, dataCol);
}
