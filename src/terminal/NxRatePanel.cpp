/*
 * Shows products as fixed-size tiles in a scrolling panel, one tile per distinct symbol. Each tile
 * paints its own last tick: bid and ask with enlarged pip digits, low and high, the tick time, a
 * trend picture and arrows. TNxRatePanel owns the fonts, measurements and prepared label texts
 * that every tile paints with. It lays the tiles out in as many columns as the width allows.
 * TickUpdate stores a tick in its tile, records the index in m_marks and wakes TNxRepaintClock.
 * FlushPending turns pending marks into repaints only for tiles the viewport shows. Left-button
 * releases on a tile come back to TileReleased, which raises the trade, chart or selection event
 * for the area that was hit.
 */
#include "NxRatePanel.h"

#include <algorithm>
#include <mutex>

#include <QMouseEvent>
#include <QPainter>
#include <QPolygon>
#include <QScrollBar>
#include <QStyle>
#include <QtMath>

#include "core/ToolsUtils.h"
#include "records/Products.h"
#include "terminal/NxPictures.h"
#include "terminal/TextBridge.h"

namespace {

const char* const kFontName = "Microsoft Sans Serif";
const QColor kPanelColor(224, 224, 224);
const QColor kFrameColor(255, 0, 255);
const QColor kDimTitleColor(128, 128, 0);
// Used for every tile's background and text while the panel is stale.
const QColor kStaleBackground(52, 52, 52);
const QColor kStaleText(150, 150, 150);
const QColor kChartKeyColor(226, 232, 238);

// Symbols with no chart: they get no chart key, and clicks on their chart corner do nothing.
bool HasNoChart(std::string_view symbol)
{
    return SameText(symbol, "USDCNY") || SameText(symbol, "USDX");
}

QFont TileFont(int pointSize, bool bold)
{
    QFont f(QString::fromLatin1(kFontName), pointSize);
    f.setBold(bold);
    return f;
}

QFont Scaled(const QFont& f, double scale)
{
    QFont s(f);
    s.setPointSizeF(f.pointSizeF() * scale);
    return s;
}

// A font no wider than width for text: the given one, or smaller.
QFont FittingFont(const QString& text, int width, const QFont& font, const QFontMetrics& metrics)
{
    QFont f(font);
    // metrics must measure font. If the text already fits, no new QFontMetrics is built.
    if (metrics.horizontalAdvance(text) <= width)
        return f;
    // Shrinks in steps of 0.5 point and stops at 5 point, even if the text is still too wide. For
    // example, an 8 point name that fits only at 6.5 point goes through 7.5, 7 and 6.5.
    while (QFontMetrics(f).horizontalAdvance(text) > width && f.pointSizeF() > 5)
        f.setPointSizeF(f.pointSizeF() - 0.5);
    return f;
}

// Draws text in r with the given alignment, shrinking the font until it fits,
// so that a long name or price is never cut.
void DrawFitted(QPainter& p, const QRect& r, int flags, const QString& text, const QFont& font,
                const QFontMetrics& metrics)
{
    p.setFont(FittingFont(text, r.width(), font, metrics));
    // TextDontClip lets text that is still too wide at the smallest size spill past r instead of
    // being cut.
    p.drawText(r, flags | Qt::TextDontClip | Qt::TextSingleLine, text);
}

QStaticText Prepared(const QString& text, const QFont& font)
{
    QStaticText st(text);
    st.setTextFormat(Qt::PlainText);
    st.setPerformanceHint(QStaticText::AggressiveCaching);
    // Laid out once with this font and cached. It must be drawn with the same font set on the
    // painter.
    st.prepare(QTransform(), font);
    return st;
}

// The top left corner that centres content of the given size in r.
QPointF Centred(const QRect& r, QSizeF size)
{
    return QPointF(r.left() + (r.width() - size.width()) / 2, r.top() + (r.height() - size.height()) / 2);
}

QRect Span(int left, int top, int right, int bottom)
{
    // Right and bottom exclusive, as the tile's measurements are given.
    return QRect(left, top, right - left, bottom - top);
}

} // namespace

// ---------------------------------------------------------------------------
// Tile

TNxTickControl::TNxTickControl(TNxRatePanel* panel, QWidget* parent)
    : QWidget(parent),
      m_panel(panel)
{
    // The panel lays tiles out by kWidth and kHeight, so a tile must never change size.
    setFixedSize(kWidth, kHeight);
    // Lets mouseMoveEvent switch the cursor over the click areas with no button held.
    setMouseTracking(true);
    // paintEvent covers every pixel, so Qt need not clear the background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

TPipsParts TNxTickControl::SplitPips(int digits, double price)
{
    const QString s = QString::fromStdString(FormatPrice(digits, false, "", price));
    // Prices with more than one digit take the last three characters as pip digits. Others take
    // the last two.
    const int k = digits > 1 ? 3 : 2;
    TPipsParts parts;
    // If the formatted text is "1.23456" (digits 5), the head is "1.23", Big is "45" and Small is
    // "6". If it is "123.45" (digits 2), the head is "123." and Big is "45". Text shorter than k
    // goes entirely to Big.
    const int headLength = std::max(0, static_cast<int>(s.size()) - k);
    parts.Head = s.left(headLength);
    const QString tail = s.mid(headLength);
    if (k == 3 && tail.size() == 3) {
        parts.Big = tail.left(2);
        parts.Small = s.right(1);
    } else {
        parts.Big = tail;
    }
    return parts;
}

QRect TNxTickControl::ChartCorner() const
{
    // These four areas are the hit tests for mouseMoveEvent and TileReleased. The chart corner is
    // 19 by 19 at the top right, the title strip lies left of it, and bid and ask split the band
    // from 20 to 70.
    return Span(width() - 20, 1, width() - 1, 20);
}

QRect TNxTickControl::BidArea() const
{
    return Span(1, 20, width() / 2, 70);
}

QRect TNxTickControl::AskArea() const
{
    return Span(width() / 2, 20, width() - 1, 70);
}

QRect TNxTickControl::TitleStrip() const
{
    return Span(1, 1, width() - 21, 20);
}

void TNxTickControl::paintEvent(QPaintEvent*)
{
    m_panel->m_marks.Painted(m_index);
    const int w = width();
    const int h = height();
    const bool stale = m_panel->m_stale;
    QPainter p(this);
    // Every pixel is painted once: the outer ring, the frame, then the picture inside.
    p.setBrush(Qt::NoBrush);
    p.setPen(Qt::black);
    p.drawRect(0, 0, w - 1, h - 1);
    p.setPen(kFrameColor);
    p.drawRect(1, 1, w - 3, h - 3);
    const QRect inside = Span(2, 2, w - 2, h - 2);
    if (stale) {
        p.fillRect(inside, kStaleBackground);
    } else {
        // Direction 1 shows the up picture and any other value the down picture. The picture is
        // copied 1:1 when it matches the inner area and scaled to fill it otherwise.
        const QImage& pic = m_lastTick.Direction == 1 ? TickUpPicture() : TickDownPicture();
        if (pic.size() == inside.size())
            p.drawImage(inside.topLeft(), pic);
        else
            p.drawImage(inside, pic);
    }
    if (m_hasChart) {
        // A light key, so the chart corner reads as something to click on the dark field.
        const QRect key(w - 20, 2, ChartPicture().width(), ChartPicture().height());
        p.fillRect(key, kChartKeyColor);
        p.drawImage(key.topLeft(), ChartPicture());
    }

    const QColor text = stale ? kStaleText : QColor(Qt::white);
    // The name fills the left half and the time the right half up to the chart corner. The name
    // span is (w-2)/2-1 wide, the width SetProducts fitted the name font to.
    const int half = (w - 2) / 2;
    // A tile that can't trade has a dimmed title.
    p.setPen(stale ? kStaleText : (m_tradable ? QColor(Qt::white) : kDimTitleColor));
    // Static texts are drawn with the painter's font: the one they were laid out with.
    p.setFont(m_nameFont);
    p.drawStaticText(Centred(Span(1, 7, half, 20), m_nameText.size()), m_nameText);
    // A time of 0 draws no time text.
    if (m_lastTick.Time != 0)
        DrawFitted(p, Span(half, 7, w - 21, 20), Qt::AlignCenter, QString::fromStdString(UnixTimeText(m_lastTick.Time)),
                   m_panel->m_titleFont, m_panel->m_titleMetrics);

    p.setPen(text);
    // The bid and ask labels were prepared with m_labelFont, so this font must be set before they
    // are drawn.
    p.setFont(m_panel->m_labelFont);
    p.drawStaticText(11, 25, m_panel->m_bidLabel);
    p.drawStaticText(w / 2 + 16, 25, m_panel->m_askLabel);

    // RangeText draws its static label with the painter's font, which must be the one the low and
    // high labels were prepared with.
    p.setFont(m_panel->m_rangeFont);
    RangeText(p, Span(1, 70, w / 2, 110), m_panel->m_lowLabel, m_lastTick.Low);
    RangeText(p, Span(w / 2, 70, w - 1, 110), m_panel->m_highLabel, m_lastTick.High);

    PipsText(p, m_lastTick.Bid, Span(1, 38, w / 2, 75));
    PipsText(p, m_lastTick.Ask, Span(w / 2, 38, w - 1, 75));
    if (!stale) {
        // Small white arrows at the top right of each half show the last direction. They are left
        // out while stale.
        Arrow(p, Span(w / 2 - 20, 35, w / 2, 40));
        Arrow(p, Span(w - 20, 35, w - 1, 40));
    }
}

void TNxTickControl::PipsText(QPainter& p, double price, const QRect& r)
{
    const TPipsParts parts = SplitPips(m_digits, price);
    const TPipsPlacement at = m_panel->PlacePips(parts, r);
    // At scale 1.0 the panel's own fonts are used. Otherwise scaled copies are used, so the three
    // parts shrink together.
    const auto font = [&](const QFont& f) { return at.Scale == 1.0 ? f : Scaled(f, at.Scale); };
    const int flags = Qt::AlignVCenter | Qt::TextDontClip | Qt::TextSingleLine;
    p.setFont(font(m_panel->m_headFont));
    p.drawText(at.Head, flags | Qt::AlignRight, parts.Head);
    p.setFont(font(m_panel->m_bigFont));
    p.drawText(at.Big, flags | Qt::AlignLeft, parts.Big);
    if (!parts.Small.isEmpty()) {
        p.setFont(font(m_panel->m_smallFont));
        p.drawText(at.Small, flags | Qt::AlignLeft, parts.Small);
    }
}

void TNxTickControl::RangeText(QPainter& p, const QRect& r, const QStaticText& label, double price)
{
    const QString number = QString::fromStdString(FormatPrice(m_digits, false, "", price));
    const QFontMetrics& metrics = m_panel->m_rangeMetrics;
    const int labelWidth = qCeil(label.size().width());
    const int numberWidth = metrics.horizontalAdvance(number);
    // If label and number together are wider than r, they are drawn as one text with the font
    // shrunk to fit.
    if (labelWidth + numberWidth > r.width()) {
        DrawFitted(p, r, Qt::AlignCenter, label.text() + number, m_panel->m_rangeFont, metrics);
        return;
    }
    // Label and number centred together, as one text would be.
    const QPointF at = Centred(r, QSizeF(labelWidth + numberWidth, label.size().height()));
    p.drawStaticText(at, label);
    // The number starts right after the label's measured width. It uses the same rounded x, so the
    // two don't overlap.
    p.drawText(QRect(qRound(at.x()) + labelWidth, r.top(), numberWidth, r.height()),
               Qt::AlignLeft | Qt::AlignVCenter | Qt::TextDontClip | Qt::TextSingleLine, number);
}

void TNxTickControl::Arrow(QPainter& p, const QRect& r)
{
    // For the 20 by 5 rectangles paintEvent passes, x is 3 left of r and y is 4 above it. The
    // triangle is 10 wide and 6 high, pointing up for direction 1 and down otherwise.
    const int x = r.left() + r.width() / 4 - 8;
    const int y = r.top() + r.height() / 2 - 6;
    QPoint points[3];
    if (m_lastTick.Direction == 1) {
        points[0] = QPoint(x + 5, y);
        points[1] = QPoint(x, y + 6);
        points[2] = QPoint(x + 10, y + 6);
    } else {
        points[0] = QPoint(x, y);
        points[1] = QPoint(x + 10, y);
        points[2] = QPoint(x + 5, y + 6);
    }
    p.setPen(Qt::white);
    p.setBrush(Qt::white);
    p.drawPolygon(points, 3);
}

void TNxTickControl::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint pos = event->position().toPoint();
    // Trade areas only show the hand on tradable tiles, matching what TileReleased acts on.
    const bool hand =
        ChartCorner().contains(pos) || (m_tradable && (BidArea().contains(pos) || AskArea().contains(pos)));
    setCursor(hand ? Qt::PointingHandCursor : Qt::ArrowCursor);
    QWidget::mouseMoveEvent(event);
}

void TNxTickControl::mouseReleaseEvent(QMouseEvent* event)
{
    QWidget::mouseReleaseEvent(event);
    // Only left-button releases act. The handler may rebuild the tiles, so nothing here touches
    // the tile after the call.
    if (event->button() == Qt::LeftButton)
        m_panel->TileReleased(this, event->position().toPoint());
}

// ---------------------------------------------------------------------------
// Panel

TNxRatePanel::TNxRatePanel(QWidget* parent)
    : QScrollArea(parent),
      m_content(new QWidget),
      m_titleFont(TileFont(8, false)),
      m_labelFont(TileFont(10, true)),
      m_rangeFont(TileFont(8, false)),
      m_headFont(TileFont(10, false)),
      m_bigFont(TileFont(22, true)),
      m_smallFont(TileFont(7, false)),
      m_titleMetrics(m_titleFont),
      m_rangeMetrics(m_rangeFont),
      m_headMetrics(m_headFont),
      m_bigMetrics(m_bigFont),
      m_smallMetrics(m_smallFont)
{
    setFrameShape(QFrame::NoFrame);
    // PlaceTiles sets the content's size itself, so the scroll area must not resize it.
    setWidgetResizable(false);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, kPanelColor);
    setPalette(pal);
    setBackgroundRole(QPalette::Window);
    m_content->setPalette(pal);
    // The gaps between tiles show the panel colour.
    m_content->setAutoFillBackground(true);
    setWidget(m_content);
    setFont(TileFont(8, false));
    resize(300, 300);
    // Paired with Unregister in the destructor, so the clock never keeps a destroyed panel.
    TNxRepaintClock::Register(this);
}

TNxRatePanel::~TNxRatePanel()
{
    TNxRepaintClock::Unregister(this);
}

void TNxRatePanel::ClearTiles()
{
    // Later: the tile whose click led here may still be in its event handler.
    for (TNxTickControl* tile : m_tiles) {
        tile->hide();
        tile->deleteLater();
    }
    m_tiles.clear();
    m_tileOfSymbol.clear();
    // With no marks left, a later flush can't index into the emptied tile list.
    m_marks.Resize(0);
}

void TNxRatePanel::SetProducts(TProducts* products)
{
    m_products = products;
    ClearTiles();
    m_selectedSymbol.clear();
    if (products) {
        // Each label is prepared with the font it is drawn with in paintEvent. Low and high carry
        // their separator so the number follows directly.
        m_bidLabel = Prepared(ResText(SYSResources, "TNxRatePanel", "Bid", "卖"), m_labelFont);
        m_askLabel = Prepared(ResText(SYSResources, "TNxRatePanel", "Ask", "买"), m_labelFont);
        m_lowLabel =
            Prepared(ResText(SYSResources, "TNxRatePanel", "Low", "最低") + QStringLiteral(":  "), m_rangeFont);
        m_highLabel =
            Prepared(ResText(SYSResources, "TNxRatePanel", "High", "最高") + QStringLiteral(":  "), m_rangeFont);
        const int nameWidth = (TNxTickControl::kWidth - 2) / 2 - 1;
        // The product list is locked while tiles are created from its items.
        std::lock_guard listLock(products->Mutex());
        const int n = products->Count();
        m_tiles.reserve(static_cast<std::size_t>(n));
        for (int i = 0; i < n; ++i) {
            const TProductItem* p = products->GetItem(i);
            // The first product of a symbol has its tile; later ones have none.
            if (!m_tileOfSymbol.emplace(p->Symbol, static_cast<int>(m_tiles.size())).second)
                continue;
            auto* tile = new TNxTickControl(this, m_content);
            tile->m_index = static_cast<int>(m_tiles.size());
            tile->m_symbol = p->Symbol;
            tile->m_name = GbkQ(p->sName);
            tile->m_nameFont = FittingFont(tile->m_name, nameWidth, m_titleFont, m_titleMetrics);
            tile->m_nameText = Prepared(tile->m_name, tile->m_nameFont);
            // Clamped to 0 to 15 digits for FormatPrice.
            tile->m_digits = std::clamp(p->Digit, 0, 15);
            tile->m_tradable = p->State == 1;
            tile->m_hasChart = !HasNoChart(p->Symbol);
            tile->m_lastTick.SetSymbol(p->Symbol);
            tile->m_lastTick.Bid = p->Bid;
            tile->m_lastTick.Ask = p->Ask;
            // Until a tick arrives, high and low both show the product's bid.
            tile->m_lastTick.High = p->Bid;
            tile->m_lastTick.Low = p->Bid;
            tile->show();
            m_tiles.push_back(tile);
        }
    }
    // Sized to the tile count, so only indexes 0 to n-1 can be marked.
    m_marks.Resize(m_tiles.size());
    LayOutTiles();
    if (!m_tiles.empty())
        m_selectedSymbol = m_tiles.front()->m_symbol;
}

int TNxRatePanel::FindTile(std::string_view symbol) const
{
    const auto it = m_tileOfSymbol.find(symbol);
    return it == m_tileOfSymbol.end() ? -1 : it->second;
}

TNxTickControl* TNxRatePanel::Tile(int index) const
{
    if (index < 0 || index >= static_cast<int>(m_tiles.size()))
        return nullptr;
    return m_tiles[static_cast<std::size_t>(index)];
}

void TNxRatePanel::TickUpdate(const TTickRecord& tick)
{
    const int i = FindTile(tick.SymbolView());
    if (i < 0)
        return;
    // The whole tick record is replaced. The repaint is deferred to FlushPending.
    m_tiles[static_cast<std::size_t>(i)]->m_lastTick = tick;
    // The clock is woken only when Mark returns true.
    if (m_marks.Mark(i))
        TNxRepaintClock::Wake();
}

bool TNxRatePanel::FlushPending()
{
    // Returns true whenever marks were pending, even if every one of them was dropped.
    if (m_marks.Empty())
        return false;
    const bool visible = isVisible();
    // The part of the tiles' area the viewport shows.
    const QRect shown(-m_content->pos(), viewport()->size());
    m_marks.Flush([&](int i) {
        TNxTickControl* tile = m_tiles[static_cast<std::size_t>(i)];
        // Tiles that are hidden or scrolled out of view are reported as dropped instead of
        // repainted.
        if (!visible || !shown.intersects(tile->geometry()))
            m_marks.Dropped(i);
        else
            tile->update();
    });
    return true;
}

void TNxRatePanel::SetStale(bool value)
{
    // Setting the same value again repaints nothing.
    if (m_stale == value)
        return;
    m_stale = value;
    for (TNxTickControl* tile : m_tiles)
        tile->update();
}

void TNxRatePanel::resizeEvent(QResizeEvent* event)
{
    QScrollArea::resizeEvent(event);
    LayOutTiles();
}

void TNxRatePanel::LayOutTiles()
{
    const int frame = 2 * frameWidth();
    const int clientWidth = width() - frame;
    const int clientHeight = height() - frame;
    // Updates stay off while every tile is moved, so the panel repaints once instead of once per
    // move.
    setUpdatesEnabled(false);
    int needed = PlaceTiles(clientWidth);
    // A vertical scroll bar takes its width from the tiles' room.
    if (needed > clientHeight)
        needed = PlaceTiles(clientWidth - style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this));
    setUpdatesEnabled(true);
}

int TNxRatePanel::PlaceTiles(int clientWidth)
{
    // Fewer than one tile's width still shows one column (scrolling sideways).
    m_columns = std::max(1, clientWidth / TNxTickControl::kWidth);
    int right = 0;
    int bottom = 0;
    const auto place = [&](TNxTickControl* tile, int x, int y) {
        tile->move(x, y);
        right = std::max(right, x + TNxTickControl::kWidth);
        bottom = std::max(bottom, y + TNxTickControl::kHeight);
    };
    // With one column, both passes share one row counter, so the tiles that can't trade follow the
    // tradable ones. With two columns and GroupTradableFirst, tradable tiles fill column 0 and the
    // rest fill column 1, each column counting its own rows.
    if (m_columns == 1 || (m_columns == 2 && GroupTradableFirst)) {
        // Tradable first: one column in order, or the tradable ones left and the others right.
        int rows[2] = {0, 0};
        for (int pass = 0; pass < 2; ++pass) {
            const bool tradable = pass == 0;
            const int column = m_columns == 1 ? 0 : pass;
            int& row = rows[m_columns == 1 ? 0 : pass];
            for (TNxTickControl* tile : m_tiles) {
                if (tile->m_tradable != tradable)
                    continue;
                place(tile, kColumnStep * column + kMargin, kRowStep * row + kMargin);
                ++row;
            }
        }
    } else {
        // Otherwise tiles go row by row in list order. With 3 columns, tile 4 lands in column 1,
        // row 1.
        for (std::size_t i = 0; i < m_tiles.size(); ++i) {
            const int column = static_cast<int>(i) % m_columns;
            const int row = static_cast<int>(i) / m_columns;
            place(m_tiles[i], kColumnStep * column + kMargin, kRowStep * row + kMargin);
        }
    }
    // Returns the content height so LayOutTiles can tell whether a vertical scroll bar is needed.
    // With no tiles, the content is kMargin square.
    m_content->resize(right + kMargin, bottom + kMargin);
    return bottom + kMargin;
}

TPipsPlacement TNxRatePanel::PlacePips(const TPipsParts& parts, const QRect& r) const
{
    const int left = r.left();
    const int top = r.top();
    const int right = r.left() + r.width();
    const int bottom = r.top() + r.height();
    TPipsPlacement at;
    int split = 0;
    int headWidth = 0;
    int bigWidth = 0;
    int smallWidth = 0;
    // Shrinks all three fonts in steps of 0.1 while the scale is above 0.3. If no scale fits, the
    // last one's widths are kept.
    for (double scale = 1.0; scale > 0.3; scale -= 0.1) {
        at.Scale = scale;
        if (scale == 1.0) {
            headWidth = m_headMetrics.horizontalAdvance(parts.Head);
            bigWidth = m_bigMetrics.horizontalAdvance(parts.Big);
            smallWidth = m_smallMetrics.horizontalAdvance(parts.Small);
        } else {
            headWidth = QFontMetrics(Scaled(m_headFont, scale)).horizontalAdvance(parts.Head);
            bigWidth = QFontMetrics(Scaled(m_bigFont, scale)).horizontalAdvance(parts.Big);
            smallWidth = QFontMetrics(Scaled(m_smallFont, scale)).horizontalAdvance(parts.Small);
        }
        // For example, r from 1 to 101 puts the split at 43. A 40-pixel head leaves it at 43, and
        // big plus small at 50 ends at 93 and fits. At 70 they would end at 113, so split becomes
        // max(41, 31) = 41, ending at 111, and the next smaller scale is tried.
        split = left + (right - left) / 2 - 8;
        // A long head pushes the big digits right, long big digits push the head left.
        split = std::max(split, left + headWidth);
        if (split + bigWidth + smallWidth > right)
            split = std::max(left + headWidth, right - bigWidth - smallWidth);
        if (split + bigWidth + smallWidth <= right)
            break;
    }
    at.HeadWidth = headWidth;
    at.BigWidth = bigWidth;
    at.SmallWidth = smallWidth;
    // The head is right-aligned to end at the split. The big digits start there, raised 3 pixels.
    at.Head = Span(left, top, split, bottom);
    at.Big = Span(split, top - 3, right, bottom);
    // The small digit follows the big digits, with its bottom raised by half the big digits' width
    // but never above top. For example, bottom 75 and bigWidth 30 give a bottom of 60.
    at.Small = Span(split + bigWidth, top - 3, right, std::max(top, bottom - bigWidth / 2));
    return at;
}

void TNxRatePanel::TileReleased(TNxTickControl* tile, const QPoint& pos)
{
    // A copy: a handler may rebuild the tiles.
    const std::string symbol = tile->m_symbol;
    // The areas are checked in order bid, ask, chart corner, title strip. Bid and ask only count
    // on tradable tiles; on other tiles a click there matches nothing.
    if (tile->m_tradable && tile->BidArea().contains(pos)) {
        if (OnSymbolTrade)
            OnSymbolTrade(tile, symbol, TTradeType::ttSell);
    } else if (tile->m_tradable && tile->AskArea().contains(pos)) {
        if (OnSymbolTrade)
            OnSymbolTrade(tile, symbol, TTradeType::ttBuy);
    } else if (tile->ChartCorner().contains(pos)) {
        if (!HasNoChart(symbol)) {
            // A chart click also moves the selection, but does not raise OnSymbolSelected.
            m_selectedSymbol = symbol;
            if (OnSymbolNewChart)
                OnSymbolNewChart(tile, symbol);
        }
    } else if (tile->TitleStrip().contains(pos)) {
        m_selectedSymbol = symbol;
        if (OnSymbolSelected)
            OnSymbolSelected(tile, symbol);
    }
}
