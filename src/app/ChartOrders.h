#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <QObject>

#include "chart/ChartOrderLines.h"
#include "records/CustBills.h"

class TAppDM;

// The session's side of the chart's order lines: the bills of a symbol, a moved line
// checked as the order dialogs check it and sent through the order desk, and the
// commands of a line's menu.
class TChartOrders : public TChartOrderSource
{
public:
    // The main window's commands on a bill, with their captions.
    struct TCommand
    {
        QString Caption;
        std::function<void(const std::string& billId)> Run;
    };

    explicit TChartOrders(TAppDM& dm);

    std::vector<TCommand> PositionCommands;
    std::vector<TCommand> PendingCommands;
    // The price axis's command: its caption takes the price as %1.
    QString PriceAxisCaption;
    std::function<void(const std::string& symbol, double price)> PriceAxisRun;

    void ChartOrders(const std::string& symbol, std::vector<TChartOrder>& orders) override;
    bool MoveOrderLine(const TChartOrder& order, TOrderLineKind kind, double price, QWidget* owner) override;
    void FillOrderLineMenu(const TChartOrder& order, QMenu& menu) override;
    void FillPriceAxisMenu(const std::string& symbol, double price, const QString& priceText, QMenu& menu) override;
    QStringList QuantityList() override;
    bool AcceptOneClickRisk(QWidget* owner) override;
    bool OneClickOrder(const std::string& symbol, int side, double lots,
                       std::function<void(const QString& text)> done) override;

private:
    using TDone = std::function<void(const QString& text)>;
    void Finished(int ticket, const QString* text);

    TAppDM& m_dm;
    QObject m_context; // the desk's signals reach us through it
    // One-click orders still out, with their market orders as sent.
    struct TWaiting
    {
        int Ticket;
        TCustBillItem Order;
        TDone Done;
    };
    std::vector<TWaiting> m_waiting;
};
