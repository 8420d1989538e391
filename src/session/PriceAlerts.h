#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <QObject>
#include <QString>

class TAppDM;
class TTickWatch;
struct TTickRecord;

enum class TAlertSide : uint8_t
{
    Bid = 0,
    Ask = 1,
};

// One price alert: fires when the side's price crosses Level, then waits
// disarmed until the user arms it again.
struct TPriceAlert
{
    int Id = 0; // given by the list, stable for the session
    std::string Symbol;
    TAlertSide Side = TAlertSide::Bid;
    double Level = 0;
    bool Enabled = true;
    bool Armed = true;
    // Unix seconds of the last firing and the price that crossed; 0 before any.
    qint64 FiredAt = 0;
    double FiredPrice = 0;
};

// The account's price alerts. The list checks every tick against the previous
// bid and ask of its symbol; the lookup tables are rebuilt when the alerts
// change, so a tick costs a search in a flat array and no allocation.
class TPriceAlerts : public QObject
{
    Q_OBJECT

public:
    explicit TPriceAlerts(QObject* parent = nullptr);
    ~TPriceAlerts() override;

    // The account's file in the program's data folder.
    static QString FileNameFor(const std::string& custId);
    // Every change is written to this file at once; empty: nothing is written.
    void SetFileName(const QString& fileName) { m_fileName = fileName; }
    const QString& FileName() const { return m_fileName; }
    // Replaces the list with the file's; a missing file is an empty list. A file
    // that cannot be read is kept aside (".bad") so the next save does not lose it.
    bool Load();
    bool Save() const;

    int Count() const { return static_cast<int>(m_alerts.size()); }
    const TPriceAlert& At(int index) const { return m_alerts[static_cast<std::size_t>(index)]; }
    int IndexOf(int id) const;

    // The new alert's id; it starts armed. Invalid alerts (no symbol, level <= 0) give 0.
    int Add(TPriceAlert alert);
    // Changes the alert of alert.Id; a changed level or side arms it again.
    bool Update(const TPriceAlert& alert);
    bool Remove(int id);
    bool SetEnabled(int id, bool enabled);
    bool Rearm(int id);

    // Receives the session's ticks until this list goes.
    void Watch(TAppDM& dm);
    void Unwatch();
    void TickUpdate(const TTickRecord& tick);

signals:
    void Changed();
    // After the alert was disarmed and the list saved.
    void Fired(int id);

private:
    // One symbol with alerts: its last prices and its active alerts, m_live[First, First + Count).
    struct TSymbolSlot
    {
        uint64_t Key = 0;
        double PrevBid = 0;
        double PrevAsk = 0;
        int First = 0;
        int Count = 0;
    };
    // An enabled, armed alert as the tick path sees it.
    struct TLiveAlert
    {
        double Level = 0;
        int Index = 0; // into m_alerts
        TAlertSide Side = TAlertSide::Bid;
        bool Active = true;
    };

    void Reindex();
    void Commit();
    void Fire(int index, double price);

    std::vector<TPriceAlert> m_alerts;
    std::vector<TSymbolSlot> m_slots; // sorted by Key
    std::vector<TLiveAlert> m_live;
    std::vector<int> m_fired; // reserved for the alerts of one tick
    std::unique_ptr<TTickWatch> m_watch;
    QString m_fileName;
    int m_nextId = 1;
};
