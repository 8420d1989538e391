#pragma once

#include <memory>
#include <string>

#include <QDialog>
#include <QString>
#include <QTimer>

class TAppDM;
class TCustBillItem;
class TCustomerItem;
class TProducts;
class TSYSResources;
class TTickWatch;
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
    virtual void TickArrived(const TTickRecord& tick);
    virtual void TradeAnswer(const TOrderResult& answer);
    // The link dropped before this dialog's order had its result.
    virtual void TradeLost();

    // The text of key in the table's empty section, defUtf8 when it has none.
    QString LookupText(const std::string& key, const char* defUtf8) const;
    TAppDM& DM() const { return m_dm; }
    TProducts& Products() const;
    TCustomerItem& Customer() const;
    TSYSResources& Resources() const;

    void StartTickWatch();
    void StopTickWatch();
    bool TickWatching() const { return m_tickWatch != nullptr; }

    // The order this dialog waits for (a ticket of the order desk), 0 when none.
    int AwaitedTicket() const { return m_ticket; }

protected:
    // The most derived constructor calls this last: localized texts, then InitDialog.
    void FormCreate();
    // Sends an order (or a close) through the order desk and waits for its
    // result; false with errText when it did not go out.
    bool SendOrder(const TCustBillItem& order, bool close, std::string& errText);
    bool AwaitingAnswer() const { return m_ticket != 0; }
    // Closing stops the ticks; an order still out is left to the desk, which announces its outcome.
    void done(int result) override;

private:
    void WatchTimerFired();
    void OrderFinished(int ticket, const TOrderResult& result);
    void OrderLost(int ticket);
    void AbandonOrder();

    TAppDM& m_dm;
    std::unique_ptr<TTickWatch> m_tickWatch;
    QTimer m_watchTimer;
    int m_ticket = 0;
};
