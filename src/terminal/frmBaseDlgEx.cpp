#include "terminal/frmBaseDlgEx.h"

#include "net/ClientTrading.h"
#include "net/TickContainer.h"
#include "records/OrderResult.h"
#include "session/AppDM.h"
#include "terminal/TextBridge.h"
#include "terminal/TranslateForm.h"

namespace {

// Results still owed to orders that dialogs sent. The server answers one link's
// orders in sending order, so a dialog's own result is the first one after
// those owed before it was sent.
int g_owed = 0;

// Takes the results owed to dialogs that have closed, so that none of them is
// shown by a later dialog.
class TOrphanResults : public QObject, public TTradeAnswerTarget
{
public:
    void Attach(TClientTrading& trading)
    {
        if (m_trading == &trading)
            return;
        if (m_trading)
            QObject::disconnect(m_trading, nullptr, this, nullptr);
        m_trading = &trading;
        g_owed = 0;
        // A dropped link delivers none of the results it owed.
        QObject::connect(&trading, &TClientTrading::ConnectionLost, this, [this] { Forget(); });
        QObject::connect(&trading, &QObject::destroyed, this, [this] {
            m_trading = nullptr;
            g_owed = 0;
        });
    }
    void Install()
    {
        if (m_trading)
            m_trading->WaitingDialog = this;
    }
    void Settle()
    {
        if (g_owed > 0)
            --g_owed;
        if (g_owed == 0 && m_trading && m_trading->WaitingDialog == this)
            m_trading->WaitingDialog = nullptr;
    }
    void Forget()
    {
        g_owed = 0;
        if (m_trading && m_trading->WaitingDialog == this)
            m_trading->WaitingDialog = nullptr;
    }
    bool Installed() const { return m_trading && m_trading->WaitingDialog == this; }
    void TradeAnswer(const TOrderResult&) override { Settle(); }

private:
    TClientTrading* m_trading = nullptr;
};

TOrphanResults& Orphans()
{
    // Lives as long as the process: the trading client may point at it until it goes.
    static auto* orphans = new TOrphanResults;
    return *orphans;
}

} // namespace

TfrmBaseDlgEx::TfrmBaseDlgEx(TAppDM& dm, QWidget* parent) : QDialog(parent), m_dm(dm), m_gate(*this)
{
    m_watchTimer.setSingleShot(true);
    m_watchTimer.setInterval(kTickWatchDelay);
    connect(&m_watchTimer, &QTimer::timeout, this, &TfrmBaseDlgEx::WatchTimerFired);
    connect(&Trading(), &TClientTrading::ConnectionLost, this, [this] { m_skip = 0; });
}

TfrmBaseDlgEx::~TfrmBaseDlgEx()
{
    StopTickWatch();
    ReleaseAnswerTarget();
}

void TfrmBaseDlgEx::FormCreate()
{
    TranslateForm(Resources(), this);
    InitDialog();
}

void TfrmBaseDlgEx::InitDialog() {}

void TfrmBaseDlgEx::TickArrived(TTickUpdateObserver*, const TTickRecord&) {}

void TfrmBaseDlgEx::TradeAnswer(const TOrderResult&) {}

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

TClientTrading& TfrmBaseDlgEx::Trading() const
{
    return m_dm.Trading();
}

TSYSResources& TfrmBaseDlgEx::Resources() const
{
    return m_dm.Resources();
}

void TfrmBaseDlgEx::StartTickWatch()
{
    if (!m_subscribed)
        m_watchTimer.start();
}

void TfrmBaseDlgEx::WatchTimerFired()
{
    m_watchTimer.stop();
    if (m_subscribed)
        return;
    m_observer.OnTickUpdate = [this](TTickUpdateObserver* sender, const TTickRecord& tick) {
        TickArrived(sender, tick);
    };
    m_dm.TickStore().AddObserver(&m_observer);
    m_subscribed = true;
}

void TfrmBaseDlgEx::StopTickWatch()
{
    // A timer still running would subscribe a closed dialog.
    m_watchTimer.stop();
    if (!m_subscribed)
        return;
    m_observer.OnTickUpdate = nullptr;
    m_dm.TickStore().RemoveObserver(&m_observer);
    m_subscribed = false;
}

bool TfrmBaseDlgEx::IsAnswerTarget() const
{
    return Trading().WaitingDialog == &m_gate;
}

int TfrmBaseDlgEx::OrderResultsOwed()
{
    return g_owed;
}

void TfrmBaseDlgEx::BecomeAnswerTarget()
{
    TOrphanResults& orphans = Orphans();
    orphans.Attach(Trading());
    if (!orphans.Installed())
        g_owed = 0;
    Trading().WaitingDialog = &m_gate;
}

void TfrmBaseDlgEx::ReleaseAnswerTarget()
{
    m_awaiting = false;
    m_skip = 0;
    if (Trading().WaitingDialog != &m_gate)
        return;
    Trading().WaitingDialog = nullptr;
    if (g_owed > 0)
        Orphans().Install();
}

void TfrmBaseDlgEx::OrderSent()
{
    m_skip = g_owed;
    ++g_owed;
    m_awaiting = true;
}

void TfrmBaseDlgEx::done(int result)
{
    StopTickWatch();
    ReleaseAnswerTarget();
    QDialog::done(result);
}

void TfrmBaseDlgEx::TAnswerGate::TradeAnswer(const TOrderResult& result)
{
    if (g_owed > 0)
        --g_owed;
    if (!m_owner.m_awaiting)
        return;
    if (m_owner.m_skip > 0) {
        --m_owner.m_skip;
        return;
    }
    m_owner.m_awaiting = false;
    m_owner.TradeAnswer(result);
}
