#pragma once

#include <functional>
#include <string>
#include <vector>

#include <QObject>
#include <QStringList>

class QMenu;
class QPainter;
class QWidget;
class TGP;
class TPanePainter;

// A bill of the chart's symbol as its lines show it.
struct TChartOrder
{
    std::string BillId;
    bool Pending = false;
    int Side = 0; // 0 sell, 1 buy
    double Lots = 0;
    double Price = 0; // entry of a position, price of a pending order
    double Stop = 0;  // 0 none
    double Limit = 0; // 0 none
    double Profit = 0;
};

enum class TOrderLineKind
{
    olEntry,
    olStop,
    olLimit,
    olPending,
};

// What the chart needs of the session: the bills and what becomes of a moved line.
// The main window fills it; the chart knows nothing of orders beyond this.
class TChartOrderSource
{
public:
    virtual ~TChartOrderSource() = default;
    // The bills of symbol, into orders (cleared first; its storage is reused).
    virtual void ChartOrders(const std::string& symbol, std::vector<TChartOrder>& orders) = 0;
    // A line dropped at price: checks, asks and sends, telling the user why not;
    // true when the server took the change.
    virtual bool MoveOrderLine(const TChartOrder& order, TOrderLineKind kind, double price, QWidget* owner) = 0;
    // The line's context menu: the commands for its bill.
    virtual void FillOrderLineMenu(const TChartOrder& order, QMenu& menu) = 0;
    // The price axis's context menu at price, shown as priceText (a price alert there, say).
    virtual void FillPriceAxisMenu(const std::string& symbol, double price, const QString& priceText, QMenu& menu) = 0;

    // One-click trading. The order dialog's quantity list.
    virtual QStringList QuantityList() = 0;
    // The risk statement, asked once per account; true when accepted (now or before).
    virtual bool AcceptOneClickRisk(QWidget* owner) = 0;
    // One market order; done gets the outcome's text, once. False (done told why)
    // when nothing was sent.
    virtual bool OneClickOrder(const std::string& symbol, int side, double lots,
                               std::function<void(const QString& text)> done) = 0;
};

// The positions and pending orders of a chart's symbol as horizontal lines over the
// price pane. Stop, limit and pending-price lines can be dragged; a drop goes to the
// source, and the line shows the bill's price again whatever became of it.
class TChartOrderLines : public QObject
{
    Q_OBJECT

public:
    // Pixels either side of a line that still grab it.
    static constexpr int kGrab = 4;

    explicit TChartOrderLines(TGP& chart);
    ~TChartOrderLines() override;

    TChartOrderSource* Source = nullptr;
    std::string Symbol;
    int Digits = 0;

    bool Shown() const { return m_shown; }
    void SetShown(bool on);
    // Takes the line labels from the chart's text table.
    void Retranslate();
    // Reads the bills and widens the price pane's scale to show their lines (before
    // the panes paint), then paints the lines over it.
    void Prepare();
    void Paint(QPainter& p);
    // The bills drawn by the last paint.
    const std::vector<TChartOrder>& Orders() const { return m_orders; }
    // The y of a price on the last picture, and back; -1 when the pane has no scale.
    int PriceY(double price) const;
    double YPrice(int y) const;
    // The line under y on the last picture: index into Orders and kind; false for none.
    bool LineAt(int x, int y, int& index, TOrderLineKind& kind) const;
    bool Dragging() const { return m_dragging; }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    static double LinePrice(const TChartOrder& o, TOrderLineKind kind);
    // Lines off the scale named at the top and bottom edges so far.
    struct TPins
    {
        int Top = 0;
        int Bottom = 0;
    };
    static constexpr int kPinStep = 14;
    // A line across the plot at price, or with pins given, its name at the edge
    // when the price is off the scale.
    void PaintLine(QPainter& p, double price, const QColor& colour, const QString& label, bool dashed,
                   TPins* pins = nullptr);
    void Drop();
    bool ShowMenu(const QPoint& pos);
    bool ShowAxisMenu(const QPoint& pos);

    TGP& m_chart;
    bool m_shown = true;
    std::vector<TChartOrder> m_orders;
    std::vector<double> m_prices; // their prices, for the scale
    bool m_dragging = false;
    TChartOrder m_dragOrder; // a copy: a push may change the list during the drag
    TOrderLineKind m_dragKind = TOrderLineKind::olStop;
    double m_dragPrice = 0;
    QString m_buyText;
    QString m_sellText;
    QString m_pendingText;
    QString m_stopText;
    QString m_limitText;
};
