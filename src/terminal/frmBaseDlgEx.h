#pragma once

#include <string>

#include <QDialog>
#include <QString>
#include <QTimer>

#include "net/TickUpdateObserver.h"
#include "net/TradeAnswerTarget.h"

class TAppDM;
class TClientTrading;
class TCustomerItem;
class TProducts;
class TSYSResources;
struct TOrderResult;
struct TTickRecord;

// The base of the terminal's dialogs: live ticks from one second after opening
// until closing, the order result of an order sent without waiting, and the
// session objects of the data module, which the dialog never owns.
class TfrmBaseDlgEx : public QDialog
{
    Q_OBJECT

public:
    static constexpr int kTickWatchDelay = 1000;

    explicit TfrmBaseDlgEx(TAppDM& dm, QWidget* parent = nullptr);
    ~TfrmBaseDlgEx() override;

    // Hooks, in this order after those of the window.
    virtual void InitDialog();
    virtual void TickArrived(TTickUpdateObserver* observer, const TTickRecord& tick);
    virtual void TradeAnswer(const TOrderResult& answer);

    // The text of key in the table's empty section, defUtf8 when it has none.
    QString LookupText(const std::string& key, const char* defUtf8) const;
    TAppDM& DM() const { return m_dm; }
    TProducts& Products() const;
    TCustomerItem& Customer() const;
    TClientTrading& Trading() const;
    TSYSResources& Resources() const;

    void StartTickWatch();
    void StopTickWatch();
    bool TickWatching() const { return m_subscribed; }

    // Whether the trading client hands its order results to this dialog.
    bool IsAnswerTarget() const;
    // Results of orders sent from dialogs that have not arrived yet, process-wide.
    static int OrderResultsOwed();

protected:
    // The most derived constructor calls this last: localized texts, then InitDialog.
    void FormCreate();
    void BecomeAnswerTarget();
    void ReleaseAnswerTarget();
    // After an order went out without waiting: its result, and no earlier one, is this dialog's.
    void OrderSent();
    bool AwaitingAnswer() const { return m_awaiting; }
    // Closing stops the ticks and the answers.
    void done(int result) override;

private:
    // What the trading client calls: it passes on only the result of this dialog's own order.
    class TAnswerGate : public TTradeAnswerTarget
    {
    public:
        explicit TAnswerGate(TfrmBaseDlgEx& owner) : m_owner(owner) {}
        void TradeAnswer(const TOrderResult& result) override;

    private:
        TfrmBaseDlgEx& m_owner;
    };

    void WatchTimerFired();

    TAppDM& m_dm;
    TTickUpdateObserver m_observer;
    QTimer m_watchTimer;
    TAnswerGate m_gate;
    bool m_subscribed = false;
    bool m_awaiting = false;
    // Results owed to orders sent before this dialog's own.
    int m_skip = 0;
};
