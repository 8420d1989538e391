/*
 * Common base for the terminal's dialogs, holding a reference to the data module and handing out
 * its products, customer and resources. Ticks arrive only after a delay: StartTickWatch arms a
 * one-shot timer, and when it fires a TTickWatch is created whose callback calls TickArrived.
 * SendOrder stores the desk's ticket, and the desk's OrderFinished and OrderLost signals are
 * matched against it and become one TradeAnswer or TradeLost call. Closing through done, or
 * destroying the dialog, stops the watch and abandons a ticket still outstanding.
 */
#include "terminal/frmBaseDlgEx.h"

#include "records/OrderResult.h"
#include "session/AppDM.h"
#include "session/OrderDesk.h"
#include "session/TickWatch.h"
#include "terminal/TextBridge.h"
#include "terminal/TranslateForm.h"

TfrmBaseDlgEx::TfrmBaseDlgEx(TAppDM& dm, QWidget* parent)
    : QDialog(parent),
      m_dm(dm)
{
    // Single-shot, so one StartTickWatch leads to at most one subscription.
    m_watchTimer.setSingleShot(true);
    m_watchTimer.setInterval(kTickWatchDelay);
    connect(&m_watchTimer, &QTimer::timeout, this, &TfrmBaseDlgEx::WatchTimerFired);
    // The desk announces every order, and each dialog keeps only its own by comparing tickets in
    // OrderFinished and OrderLost.
    connect(&m_dm.OrderDesk(), &TOrderDesk::OrderFinished, this, &TfrmBaseDlgEx::OrderFinished);
    connect(&m_dm.OrderDesk(), &TOrderDesk::OrderLost, this, &TfrmBaseDlgEx::OrderLost);
}

TfrmBaseDlgEx::~TfrmBaseDlgEx()
{
    StopTickWatch();
    AbandonOrder();
}

void TfrmBaseDlgEx::FormCreate()
{
    TranslateForm(Resources(), this);
    InitDialog();
}

void TfrmBaseDlgEx::InitDialog() {}

void TfrmBaseDlgEx::TickArrived(const TTickRecord&) {}

void TfrmBaseDlgEx::TradeAnswer(const TOrderResult&) {}

void TfrmBaseDlgEx::TradeLost() {}

QString TfrmBaseDlgEx::LookupText(const std::string& key, const char* defUtf8) const
{
    return ResText(&Resources(), "", key, defUtf8);
}

TProducts& TfrmBaseDlgEx::Products() const
{
    return m_dm.Products();
}

TCustomerItem& TfrmBaseDlgEx::Customer() const
{
    return m_dm.Customer();
}

TSYSResources& TfrmBaseDlgEx::Resources() const
{
    return m_dm.Resources();
}

void TfrmBaseDlgEx::StartTickWatch()
{
    // A second call while the timer runs restarts it, pushing the subscription back by another
    // kTickWatchDelay. Once subscribed, the call does nothing.
    if (!m_tickWatch)
        m_watchTimer.start();
}

void TfrmBaseDlgEx::WatchTimerFired()
{
    m_watchTimer.stop();
    if (!m_tickWatch)
        m_tickWatch = m_dm.WatchTick([this](const TTickRecord& tick) { TickArrived(tick); });
}

void TfrmBaseDlgEx::StopTickWatch()
{
    // A timer still running would subscribe a closed dialog.
    m_watchTimer.stop();
    // Drops the dialog's TTickWatch, after which TickWatching reports false and a later
    // StartTickWatch can subscribe again.
    m_tickWatch.reset();
}

bool TfrmBaseDlgEx::SendOrder(const TCustBillItem& order, bool close, std::string& errText)
{
    TOrderDesk& desk = m_dm.OrderDesk();
    // A ticket of 0 means the desk did not take the order. errText then carries the reason, and
    // any earlier ticket is kept.
    const int ticket = close ? desk.Close(order, errText) : desk.Submit(order, errText);
    if (ticket == 0)
        return false;
    m_ticket = ticket;
    return true;
}

void TfrmBaseDlgEx::OrderFinished(int ticket, const TOrderResult& result)
{
    // Zero never matches, so a dialog without an order ignores every announcement. The ticket is
    // cleared before the hook, so TradeAnswer may send a new order.
    if (ticket == 0 || ticket != m_ticket)
        return;
    m_ticket = 0;
    TradeAnswer(result);
}

void TfrmBaseDlgEx::OrderLost(int ticket)
{
    if (ticket == 0 || ticket != m_ticket)
        return;
    m_ticket = 0;
    TradeLost();
}

void TfrmBaseDlgEx::AbandonOrder()
{
    if (m_ticket == 0)
        return;
    m_dm.OrderDesk().Abandon(m_ticket);
    m_ticket = 0;
}

void TfrmBaseDlgEx::done(int result)
{
    // Stops the timer as well as the watch, so a subscription still pending is not made for a
    // dialog that has closed.
    StopTickWatch();
    AbandonOrder();
    QDialog::done(result);
}
