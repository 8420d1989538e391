/*
 * Sends orders through the trading client and pairs each order-result push with the oldest order
 * still out, held in a first-in first-out deque. Send queues an entry and then asks the trading
 * client to send it. TradeAnswer takes the front entry for each result, and LinkLost drains every
 * entry when the connection drops. Each queued order leaves through exactly one of OrderFinished,
 * OrderLost, AbandonedFinished or AbandonedLost.
 */
#include "session/OrderDesk.h"

#include <optional>

#include "core/SysDebugLog.h"
#include "core/TextUtils.h"
#include "net/ClientTrading.h"
#include "net/IPClientTrading.h"
#include "records/Customers.h"
#include "records/OrderResult.h"
#include "records/SysResources.h"
#include "records/TradeCodes.h"

TOrderDesk::TOrderDesk(TClientTrading& trading, QObject* parent)
    : QObject(parent),
      m_trading(trading)
{
    // The desk becomes the trading client's WaitingDialog, so results reach TradeAnswer; a later
    // desk on the same client takes that place.
    m_trading.WaitingDialog = this;
    connect(&m_trading, &TClientTrading::ConnectionLost, this, &TOrderDesk::LinkLost);
}

TOrderDesk::~TOrderDesk()
{
    // The field is cleared only while it still names this desk, so a desk that took over keeps its
    // place.
    if (m_trading.WaitingDialog == this)
        m_trading.WaitingDialog = nullptr;
}

bool TOrderDesk::LinkReady() const
{
    return m_trading.SessionUp() && !m_trading.Channel().Stalled();
}

std::string TOrderDesk::LinkDownText() const
{
    // Without a table (a link on its own) the built-in texts answer.
    std::optional<TSYSResources> own;
    if (!m_trading.Resources)
        own.emplace();
    TSYSResources& res = m_trading.Resources ? *m_trading.Resources : *own;
    return res.GetText("TOrderDesk", "LinkDownNotSent", Utf8ToGbk("交易连接中断，订单没有发送。"));
}

bool TOrderDesk::RefusedForLink(std::string& errText) const
{
    if (LinkReady())
        return false;
    errText = LinkDownText();
    return true;
}

int TOrderDesk::Submit(const TCustBillItem& order, std::string& errText)
{
    return Send(order, false, errText);
}

int TOrderDesk::Close(const TCustBillItem& closeOrder, std::string& errText)
{
    return Send(closeOrder, true, errText);
}

int TOrderDesk::Send(const TCustBillItem& order, bool close, std::string& errText)
{
    // A stalled link would take the order and execute it whenever the server wakes.
    if (RefusedForLink(errText))
        return 0;
    // Queued before sending: a result can arrive inside the send's event processing.
    TDeskOrder& entry = m_inFlight.emplace_back();
    // Tickets start at 1, which leaves 0 free to mean "not sent".
    entry.Ticket = ++m_lastTicket;
    entry.Order = order;
    entry.Close = close;
    const bool sent = close ? m_trading.CloseBill(order, errText) : m_trading.SubmitOrder(order, errText);
    // The failed order's entry is the last one added, so pop_back removes it; its ticket stays
    // used, so after a failure with ticket 4 the next order gets 5.
    if (!sent) {
        m_inFlight.pop_back();
        return 0;
    }
    return entry.Ticket;
}

bool TOrderDesk::Modify(const TCustBillItem& bill, std::string& errText)
{
    if (RefusedForLink(errText))
        return false;
    return m_trading.ModifyBill(bill, errText);
}

bool TOrderDesk::Cancel(const TCustBillItem& pending, std::string& errText)
{
    if (RefusedForLink(errText))
        return false;
    return m_trading.CancelPendingOrder(pending, errText);
}

bool TOrderDesk::CloseAll(std::string& errText)
{
    if (RefusedForLink(errText))
        return false;
    // Without a customer the request is not sent, and the caller gets the same network error text
    // as for a refused request.
    if (m_trading.Customer == nullptr || !m_trading.CloseAll(m_trading.Customer->CustId)) {
        errText = m_trading.ErrorText(TradeMsg::Network, Utf8ToGbk(kNetworkErrorText));
        return false;
    }
    return true;
}

void TOrderDesk::Abandon(int ticket)
{
    for (TDeskOrder& o : m_inFlight) {
        // Unknown tickets change nothing, and tickets are never reused, so at most one entry
        // matches.
        if (o.Ticket == ticket) {
            o.Abandoned = true;
            WriteLogFmt("OrderDesk order %d abandoned while out (%s %s)", ticket, o.Order.stype.c_str(),
                        o.Order.Symbol.c_str());
        }
    }
}

// The pointer stays valid only while the order is out; a result or a lost link removes the entry.
const TDeskOrder* TOrderDesk::Find(int ticket) const
{
    for (const TDeskOrder& o : m_inFlight)
        if (o.Ticket == ticket)
            return &o;
    return nullptr;
}

void TOrderDesk::TradeAnswer(const TOrderResult& result)
{
    if (m_inFlight.empty()) {
        // Sent by someone else on this link (another tool), or owed to a link that dropped.
        WriteLogFmt("OrderDesk result for no order out: %.*s", static_cast<int>(result.BillIdView().size()),
                    result.BillIdView().data());
        return;
    }
    // The entry is copied before pop_front destroys it. For example, with tickets 5 and 6 out, the
    // next result belongs to 5.
    const TDeskOrder order = m_inFlight.front();
    m_inFlight.pop_front();
    if (order.Abandoned)
        emit AbandonedFinished(order, result);
    else
        emit OrderFinished(order.Ticket, result);
}

void TOrderDesk::LinkLost()
{
    std::deque<TDeskOrder> lost;
    // Swapping empties the queue before any signal is emitted, so orders sent from a handler join
    // a fresh queue and are not reported as lost here.
    lost.swap(m_inFlight);
    for (const TDeskOrder& order : lost) {
        WriteLogFmt("OrderDesk result of order %d lost with the link", order.Ticket);
        if (order.Abandoned)
            emit AbandonedLost(order);
        else
            emit OrderLost(order.Ticket);
    }
}
