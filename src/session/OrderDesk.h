#pragma once

#include <deque>
#include <string>

#include <QObject>

#include "net/TradeAnswerTarget.h"
#include "records/CustBills.h"

class TClientTrading;

// An order sent without waiting, until its result arrives.
struct TDeskOrder
{
    int Ticket = 0;
    TCustBillItem Order; // as sent
    bool Close = false;
    // Nobody waits for it any more: its outcome is announced instead.
    bool Abandoned = false;
};

// Sends market, pending and close orders and matches each order-result push to
// its order. The server answers a link's orders in sending order, so the first
// order still out owns the next result; a dropped link delivers none of the
// results it owed. Every order ends in exactly one signal.
class TOrderDesk : public QObject, private TTradeAnswerTarget
{
    Q_OBJECT

public:
    explicit TOrderDesk(TClientTrading& trading, QObject* parent = nullptr);
    ~TOrderDesk() override;

    // The ticket the order's outcome will carry; 0 (with errText) when it was not sent.
    int Submit(const TCustBillItem& order, std::string& errText);
    int Close(const TCustBillItem& closeOrder, std::string& errText);
    // Changes a position's stop and limit or a pending order, or cancels a
    // pending order, waiting for the server's answer.
    bool Modify(const TCustBillItem& bill, std::string& errText);
    bool Cancel(const TCustBillItem& pending, std::string& errText);
    // Closes every open position of the account; the results come as pushes.
    bool CloseAll(std::string& errText);
    // The sender stops waiting; the order may still be executed and is announced.
    void Abandon(int ticket);
    int InFlight() const { return static_cast<int>(m_inFlight.size()); }
    const TDeskOrder* Find(int ticket) const;
    // False while the trading link is down or stalled: nothing should be sent then.
    bool LinkReady() const;
    // What the user is told when an order is not sent for that reason.
    std::string LinkDownText() const;

signals:
    void OrderFinished(int ticket, const TOrderResult& result);
    // The link dropped before the result came: the order may or may not have been executed.
    void OrderLost(int ticket);
    // Outcomes of abandoned orders.
    void AbandonedFinished(const TDeskOrder& order, const TOrderResult& result);
    void AbandonedLost(const TDeskOrder& order);

private:
    int Send(const TCustBillItem& order, bool close, std::string& errText);
    // True, with the text, when nothing may be sent now.
    bool RefusedForLink(std::string& errText) const;
    void TradeAnswer(const TOrderResult& result) override;
    void LinkLost();

    TClientTrading& m_trading;
    std::deque<TDeskOrder> m_inFlight;
    int m_lastTicket = 0;
};
