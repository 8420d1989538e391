#pragma once

#include "PracticeServer.h"
#include "QtTestSupport.h"
#include "WidgetTestSupport.h"

#include <functional>
#include <memory>
#include <string>

#include <QApplication>
#include <QDialog>
#include <QString>
#include <QStringList>
#include <QTimer>

#include "session/AppDM.h"

class QWidget;
class TCustBillItem;
class TProductItem;

// The application object (offscreen) and a private program folder.
QApplication& TestApp();
// Where the test writes files for people to look at.
std::string OutputDir();

// A data module with a product, the customer and the company set by hand: no server.
struct TOfflineSession
{
    TOfflineSession();
    TProductItem& AddProduct(const std::string& symbol, int digit, double dUnit, double bid, double ask, int stopPips,
                             int limitPips, int hangPips, int dAmount = 100000);
    TCustBillItem& AddBill(bool pending, const std::string& billId, const std::string& symbol, int side, int qty,
                           double openPrice, double stop = 0, double limit = 0);
    std::unique_ptr<TAppDM> DM;
};

// orvo-server with a fresh data folder and a data module logged in as demo01,
// session loaded and ticks flowing. Start() is false when the server cannot run.
class TLiveSession
{
public:
    ~TLiveSession();
    bool Start(std::string& error);
    TAppDM& DM() { return *m_dm; }
    TPracticeServer& Server() { return m_server; }
    // Waits for the open positions or pending orders to reach a count.
    bool WaitForBills(bool pending, int count, int ms = 5000);
    // A request answered now: the server answers a link in order, so every push
    // it sent before has been handled when this returns true. Use it instead of a
    // fixed wait before asserting that nothing (else) arrived.
    bool Settle();

private:
    TPracticeServer m_server;
    std::unique_ptr<TAppDM> m_dm;
};

// Answers the next message box with its default button and keeps its text.
std::shared_ptr<QString> AnswerNextMessageBox(bool yes = true);
// Answers the next count message boxes in turn, keeping their texts in order.
std::shared_ptr<QStringList> AnswerMessageBoxes(int count, bool yes = true);

// Presses and releases the left button on a widget, as a click does.
void Click(QWidget* w);
void DoubleClick(QWidget* w);
