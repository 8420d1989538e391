#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <QFont>
#include <QFontMetrics>
#include <QRect>
#include <QScrollArea>
#include <QStaticText>
#include <QString>
#include <QWidget>

#include "core/TextUtils.h"
#include "records/TickRecord.h"
#include "terminal/NxColGrid.h"

class TNxRatePanel;
class TProducts;
class TSYSResources;

// A price cut for the tile's "pips" style: the head in normal digits, the big
// part, and the small part raised after it (1.23456 -> "1.23", "45", "6").
struct TPipsParts
{
    QString Head;
    QString Big;
    QString Small;
};

// Where the three parts of a price go inside its rectangle, and the scale of
// the fonts (below 1 only when a long price would not fit otherwise).
struct TPipsPlacement
{
    QRect Head;
    QRect Big;
    QRect Small;
    double Scale = 1.0;
    // The parts' widths at that scale.
    int HeadWidth = 0;
    int BigWidth = 0;
    int SmallWidth = 0;
};

// One product's quote tile: name, tick time, bid and ask in big digits, the
// direction arrows and the day's range over the direction's background.
class TNxTickControl : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kWidth = 198;
    static constexpr int kHeight = 112;

    TNxTickControl(TNxRatePanel* panel, QWidget* parent);

    const std::string& Symbol() const { return m_symbol; }
    const QString& Name() const { return m_name; }
    bool Tradable() const { return m_tradable; }
    int Digits() const { return m_digits; }
    const TTickRecord& LastTick() const { return m_lastTick; }

    static TPipsParts SplitPips(int digits, double price);

    // Mouse areas in the tile's coordinates.
    QRect ChartCorner() const;
    QRect BidArea() const;
    QRect AskArea() const;
    QRect TitleStrip() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    friend class TNxRatePanel;
    void PipsText(QPainter& p, double price, const QRect& r);
    void RangeText(QPainter& p, const QRect& r, const QStaticText& label, double price);
    void Arrow(QPainter& p, const QRect& r);

    TNxRatePanel* m_panel;
    std::string m_symbol;
    QString m_name;
    // Laid out once: names and labels are mostly ideographs, costly to shape per paint.
    // Drawn with the font it was laid out with (the title font, or smaller for a long name).
    QStaticText m_nameText;
    QFont m_nameFont;
    int m_digits = 0;
    bool m_tradable = false;
    bool m_hasChart = true;
    TTickRecord m_lastTick;
    int m_index = 0;
};

// The quote tiles: one tile per product in a scrolling panel, laid out in as
// many columns as fit. A tick only stores its prices in the tile and marks it;
// the shared repaint clock repaints the marked tiles together.
class TNxRatePanel : public QScrollArea, public TRepaintClient
{
    Q_OBJECT

public:
    static constexpr int kColumnStep = 199;
    static constexpr int kRowStep = 113;
    static constexpr int kMargin = 3;

    explicit TNxRatePanel(QWidget* parent);
    ~TNxRatePanel() override;

    TSYSResources* SYSResources = nullptr;
    TOnSymbolTradeEvent OnSymbolTrade;
    TOnSymbolEvent OnSymbolSelected;
    TOnSymbolEvent OnSymbolNewChart;
    // Tradable products first when there are one or two columns.
    bool GroupTradableFirst = true;

    void SetProducts(TProducts* products);
    void TickUpdate(const TTickRecord& tick);
    int FindTile(std::string_view symbol) const;
    int TileCount() const { return static_cast<int>(m_tiles.size()); }
    TNxTickControl* Tile(int index) const;
    const std::string& SelectedSymbol() const { return m_selectedSymbol; }
    // Columns of the last layout.
    int TileColumns() const { return m_columns; }
    void LayOutTiles();

    // Prices that no longer follow the market are drawn grey, without the
    // direction's colours.
    bool Stale() const { return m_stale; }
    void SetStale(bool value);

    bool FlushPending() override;
    int64_t WorstRepaintDelayNs() const { return m_marks.WorstDelayNs(); }
    int64_t RepaintDelayPercentileNs(double share) const { return m_marks.DelayPercentileNs(share); }
    int64_t RepaintedTiles() const { return m_marks.Repainted(); }
    void ResetRepaintStats() { m_marks.ResetStats(); }

    // Where PipsText puts a price's parts inside r.
    TPipsPlacement PlacePips(const TPipsParts& parts, const QRect& r) const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    friend class TNxTickControl;
    void ClearTiles();
    // Lays the tiles out for a client width; returns the height they need.
    int PlaceTiles(int clientWidth);
    void TileReleased(TNxTickControl* tile, const QPoint& pos);

    QWidget* m_content;
    std::vector<TNxTickControl*> m_tiles;
    std::unordered_map<std::string, int, TextHash, TextEqual> m_tileOfSymbol;
    TProducts* m_products = nullptr;
    std::string m_selectedSymbol;
    int m_columns = 0;
    bool m_stale = false;
    TRepaintMarks m_marks;

    QFont m_titleFont;
    QFont m_labelFont;
    QFont m_rangeFont;
    QFont m_headFont;
    QFont m_bigFont;
    QFont m_smallFont;
    QFontMetrics m_titleMetrics;
    QFontMetrics m_rangeMetrics;
    QFontMetrics m_headMetrics;
    QFontMetrics m_bigMetrics;
    QFontMetrics m_smallMetrics;
    QStaticText m_bidLabel;
    QStaticText m_askLabel;
    QStaticText m_lowLabel;  // with its ":  "
    QStaticText m_highLabel; // with its ":  "
};
