/*
 * Support for dialog tests: one shared QApplication, an output folder, an offline session that
 * fills a data module with a customer and hand-made products and bills, and a live session that
 * starts the practice server, logs in and waits for ticks. Modal message boxes are answered by 5
 * ms timers that poll the active modal widget, so they work while a box's own event loop runs.
 * Mouse helpers send clicks and double clicks. A live session must Start before its other methods;
 * its destructor turns off the tick feed, frees the module and stops the server last.
 */
#include "DialogTestSupport.h"

#include <cstdlib>
#include <filesystem>
#include <functional>

#include <QAbstractButton>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include "TestRecords.h"
#include "core/ClientConfig.h"
#include "core/TextUtils.h"
#include "net/ClientTrading.h"
#include "records/Companys.h"
#include "records/CustBills.h"
#include "records/Customers.h"
#include "records/Products.h"
#include "records/SoftDistribution.h"
#include "records/SysParams.h"

QApplication& TestApp()
{
    return WidgetTestApp("test_dialogs", true);
}

std::string OutputDir()
{
    // Created on every call; a folder that already exists is left as it is.
    const std::string dir = std::string(ORVO_DIALOG_OUTPUT) + "/dialogs";
    std::filesystem::create_directories(dir);
    return dir;
}

TOfflineSession::TOfflineSession()
{
    // The application object is created before the data module.
    TestApp();
    DM = std::make_unique<TAppDM>();
    TCustomerItem& c = DM->Customer();
    c.CustId = "demo01";
    c.CompId = "M01";
    c.UnitSize = 100000;
    c.Leverage = 100;
    c.DefaultQty = 1;
    c.bCanTrade = 1;
    c.Currency = "USD";
    DM->Company().CompId = "M01";
}

TProductItem& TOfflineSession::AddProduct(const std::string& symbol, int digit, double dUnit, double bid, double ask,
                                          int stopPips, int limitPips, int hangPips, int dAmount)
{
    return AddTestProduct(DM->Products(), {.Symbol = symbol,
                                           .Digit = digit,
                                           .dUnit = dUnit,
                                           .Bid = bid,
                                           .Ask = ask,
                                           .StopPips = stopPips,
                                           .LimitPips = limitPips,
                                           .HangPips = hangPips,
                                           .DAmount = dAmount});
}

TCustBillItem& TOfflineSession::AddBill(bool pending, const std::string& billId, const std::string& symbol, int side,
                                        int qty, double openPrice, double stop, double limit)
{
    // Pending bills get stype "EL" and State 2, open ones "MO" and State 1; Amount is qty times
    // the fixed 100000 unit size, so 2 lots give 200000.
    TCustBillItem* b = (pending ? DM->PendingBills() : DM->OpenBills()).Add();
    b->BillId = billId;
    b->CustId = DM->Customer().CustId;
    b->Symbol = symbol;
    b->itype = side;
    b->stype = pending ? "EL" : "MO";
    b->State = pending ? 2 : 1;
    b->Qty = qty;
    b->UnitSize = 100000;
    b->Amount = qty * 100000;
    b->OpenPrice = openPrice;
    b->Stop = stop;
    b->Limit = limit;
    return *b;
}

TLiveSession::~TLiveSession()
{
    // The tick feed goes off while the module still exists; the server is stopped only after the
    // module is freed.
    if (m_dm)
        m_dm->SetTickFeed(false);
    m_dm.reset();
    m_server.Stop();
}

bool TLiveSession::Start(std::string& error)
{
    TestApp();
    // Ticks every 50 ms; on failure the error carries the server's output.
    if (!m_server.Start({"--tick-ms", "50"})) {
        error = "orvo-server did not start: " + m_server.Output();
        return false;
    }
    m_dm = std::make_unique<TAppDM>();
    TSoftDistribution& d = m_dm->Distribution();
    // The same host twice: line 1 without a speed test.
    d.TradeHost = d.TradeHostB = "127.0.0.1";
    d.TradePort = m_server.TradePort();
    d.TickPort = m_server.TickPort();
    int serverIndex = 0;
    int line = 0;
    if (!m_dm->Login("demo01", "123456", error, serverIndex, line, 0) || !m_dm->LoadSession(error)) {
        // The login or session error is converted from GBK to UTF-8 for test messages.
        error = GbkToUtf8(error);
        return false;
    }
    m_dm->WatchTicks();
    m_dm->SetTickFeed(true);
    TProductItem* p = m_dm->Products().ProductBySymbol("EURUSD");
    // Start fails unless EURUSD exists and its first tick arrives within 10 s.
    if (!p || !WaitFor([p] { return p->LastTickTime != 0; }, 10000)) {
        error = "no ticks";
        return false;
    }
    return true;
}

bool TLiveSession::Settle()
{
    // One blocking request to the server; tests use it as a barrier before reading bills, and it
    // returns false if the request fails.
    TSYSParams params;
    std::string error;
    return m_dm->Trading().GetSysParams(params, error);
}

bool TLiveSession::WaitForBills(bool pending, int count, int ms)
{
    TCustBills& bills = pending ? m_dm->PendingBills() : m_dm->OpenBills();
    return WaitFor([&] { return bills.Count() == count; }, ms);
}

namespace {

// Answers the next count message boxes, handing each text to keep first.
void AnswerBoxes(int count, bool yes, const std::function<void(const QString&)>& keep)
{
    // Parentless timer that deletes itself after count boxes; if fewer boxes appear, it keeps
    // polling.
    auto* timer = new QTimer;
    timer->setInterval(5);
    // Shared, because the lambda holding it is copied into the connection.
    auto answered = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, [timer, keep, yes, count, answered] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        keep(box->text());
        // Counted before the click, so the timer is stopped even though the click closes the box.
        if (++*answered >= count) {
            timer->stop();
            timer->deleteLater();
        }
        // Without the wanted Yes or No button it clicks Ok, and a box with neither is rejected.
        QAbstractButton* b = box->button(yes ? QMessageBox::Yes : QMessageBox::No);
        if (!b)
            b = box->button(QMessageBox::Ok);
        if (b)
            b->click();
        else
            box->reject();
    });
    timer->start();
}

} // namespace

std::shared_ptr<QString> AnswerNextMessageBox(bool yes)
{
    auto text = std::make_shared<QString>();
    AnswerBoxes(1, yes, [text](const QString& t) { *text = t; });
    return text;
}

std::shared_ptr<QStringList> AnswerMessageBoxes(int count, bool yes)
{
    auto texts = std::make_shared<QStringList>();
    AnswerBoxes(count, yes, [texts](const QString& t) { texts->append(t); });
    return texts;
}

void Click(QWidget* w)
{
    QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
}

void DoubleClick(QWidget* w)
{
    // What a window system delivers: press, release, double-click press, release.
    const QPointF pos = w->rect().center();
    const QPointF global = w->mapToGlobal(pos);
    const auto send = [&](QEvent::Type type, Qt::MouseButtons buttons) {
        QMouseEvent e(type, pos, global, Qt::LeftButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(w, &e);
    };
    send(QEvent::MouseButtonPress, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, Qt::NoButton);
    send(QEvent::MouseButtonDblClick, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, Qt::NoButton);
}
