/*
 * Keeps the account's price alerts in a JSON file and fires each one when its bid or ask crosses
 * its level. Every edit goes through Commit, which rebuilds the tick index, saves the file and
 * emits Changed. Reindex groups the enabled, armed alerts into m_live by symbol key. It also keeps
 * one m_slots entry per symbol, sorted by key and carrying the symbol's last bid and ask.
 * TickUpdate binary-searches the tick's slot and compares each live alert against the previous and
 * current price. It disarms crossed alerts through Fire, commits once, and emits Fired for each
 * one. Watch replaces any earlier tick subscription held in m_watch.
 */
#include "session/PriceAlerts.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include <QDateTime>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include "core/ToolsUtils.h"
#include "records/TickRecord.h"
#include "session/AppDM.h"
#include "session/TickWatch.h"

namespace {

// The first eight bytes of a symbol, upper case, as one number: the feed's
// symbol field has exactly this form.
uint64_t SymbolKey(const char* text, std::size_t len)
{
    // Bytes past the symbol stay zero. Copying stops at a NUL or at len, and lower-case ASCII is
    // folded, so "eurusd" and "EURUSD" give the same key.
    unsigned char bytes[TTickRecord::kSymbolSize] = {};
    for (std::size_t i = 0; i < len && i < sizeof bytes && text[i] != '\0'; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        bytes[i] = c >= 'a' && c <= 'z' ? static_cast<unsigned char>(c - 'a' + 'A') : c;
    }
    uint64_t key = 0;
    std::memcpy(&key, bytes, sizeof key);
    return key;
}

bool Crossed(double prev, double now, double level)
{
    // The previous price must lie strictly on one side, and the new one may touch the level. With
    // a level of 1.1000, a move from 1.0990 to 1.1000 fires, but a later move from 1.1000 to
    // 1.1010 does not.
    return (prev < level && now >= level) || (prev > level && now <= level);
}

} // namespace

TPriceAlerts::TPriceAlerts(QObject* parent)
    : QObject(parent)
{
}

TPriceAlerts::~TPriceAlerts() = default;

QString TPriceAlerts::FileNameFor(const std::string& custId)
{
    // The account id goes into a file name: anything but letters and digits is spelled out.
    QString safe;
    // Each other byte becomes "_" and two hex digits, so "ab.c" gives "PriceAlerts_ab_2ec.json".
    for (const unsigned char c : custId) {
        if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))
            safe += QLatin1Char(static_cast<char>(c));
        else
            safe += QStringLiteral("_%1").arg(c, 2, 16, QLatin1Char('0'));
    }
    const std::string name = "PriceAlerts_" + safe.toStdString() + ".json";
    return QString::fromStdString(CombinePath({GetAppPath(), name}));
}

bool TPriceAlerts::Load()
{
    m_alerts.clear();
    QFile file(m_fileName);
    bool ok = true;
    if (file.exists()) {
        ok = file.open(QIODevice::ReadOnly);
        QJsonParseError error{};
        const QJsonDocument doc = ok ? QJsonDocument::fromJson(file.readAll(), &error) : QJsonDocument();
        file.close();
        ok = ok && error.error == QJsonParseError::NoError && doc.isArray();
        if (ok) {
            for (const auto& v : doc.array()) {
                const QJsonObject o = v.toObject();
                TPriceAlert a;
                // Ids are not read from the file; each load numbers the alerts anew from m_nextId.
                a.Id = m_nextId++;
                a.Symbol = o.value(QStringLiteral("symbol")).toString().toStdString();
                a.Side = o.value(QStringLiteral("side")).toString() == QStringLiteral("ask") ? TAlertSide::Ask
                                                                                             : TAlertSide::Bid;
                a.Level = o.value(QStringLiteral("level")).toDouble();
                // Missing "enabled" and "armed" keys count as true.
                a.Enabled = o.value(QStringLiteral("enabled")).toBool(true);
                a.Armed = o.value(QStringLiteral("armed")).toBool(true);
                a.FiredAt = static_cast<qint64>(o.value(QStringLiteral("firedAt")).toDouble());
                a.FiredPrice = o.value(QStringLiteral("firedPrice")).toDouble();
                // Entries without a symbol or a positive level are dropped, and the load still
                // reports success.
                if (!a.Symbol.empty() && a.Level > 0)
                    m_alerts.push_back(std::move(a));
            }
        } else {
            // The unreadable file replaces any earlier ".bad" copy. The list stays empty and Load
            // returns false.
            m_alerts.clear();
            QFile::remove(m_fileName + QStringLiteral(".bad"));
            QFile::rename(m_fileName, m_fileName + QStringLiteral(".bad"));
        }
    }
    // The index is rebuilt and Changed emitted on failure too; Load does not save, so the file on
    // disk is left as it is.
    Reindex();
    emit Changed();
    return ok;
}

bool TPriceAlerts::Save() const
{
    // Commit ignores this result, so without a file name the edits live only in memory.
    if (m_fileName.isEmpty())
        return false;
    QJsonArray list;
    for (const TPriceAlert& a : m_alerts) {
        QJsonObject o;
        o.insert(QStringLiteral("symbol"), QString::fromStdString(a.Symbol));
        o.insert(QStringLiteral("side"), a.Side == TAlertSide::Ask ? QStringLiteral("ask") : QStringLiteral("bid"));
        o.insert(QStringLiteral("level"), a.Level);
        o.insert(QStringLiteral("enabled"), a.Enabled);
        o.insert(QStringLiteral("armed"), a.Armed);
        o.insert(QStringLiteral("firedAt"), static_cast<double>(a.FiredAt));
        o.insert(QStringLiteral("firedPrice"), a.FiredPrice);
        list.append(o);
    }
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // write leaves the old file whole.
    QSaveFile file(m_fileName);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(QJsonDocument(list).toJson());
    return file.commit();
}

int TPriceAlerts::IndexOf(int id) const
{
    for (std::size_t i = 0; i < m_alerts.size(); ++i)
        if (m_alerts[i].Id == id)
            return static_cast<int>(i);
    return -1;
}

int TPriceAlerts::Add(TPriceAlert alert)
{
    // Written as !(Level > 0) so that NaN is rejected as well.
    if (alert.Symbol.empty() || !(alert.Level > 0))
        return 0;
    alert.Id = m_nextId++;
    // Whatever the caller passed, a new alert starts armed with no firing recorded.
    alert.Armed = true;
    alert.FiredAt = 0;
    alert.FiredPrice = 0;
    m_alerts.push_back(std::move(alert));
    Commit();
    return m_alerts.back().Id;
}

bool TPriceAlerts::Update(const TPriceAlert& alert)
{
    const int i = IndexOf(alert.Id);
    if (i < 0 || alert.Symbol.empty() || !(alert.Level > 0))
        return false;
    TPriceAlert& a = m_alerts[static_cast<std::size_t>(i)];
    // A change of symbol, side or level arms the alert again. Toggling Enabled alone does not, and
    // FiredAt and FiredPrice stay as they were.
    const bool moved = a.Symbol != alert.Symbol || a.Side != alert.Side || a.Level != alert.Level;
    a.Symbol = alert.Symbol;
    a.Side = alert.Side;
    a.Level = alert.Level;
    a.Enabled = alert.Enabled;
    if (moved)
        a.Armed = true;
    Commit();
    return true;
}

bool TPriceAlerts::Remove(int id)
{
    const int i = IndexOf(id);
    if (i < 0)
        return false;
    m_alerts.erase(m_alerts.begin() + i);
    Commit();
    return true;
}

bool TPriceAlerts::SetEnabled(int id, bool enabled)
{
    const int i = IndexOf(id);
    if (i < 0)
        return false;
    m_alerts[static_cast<std::size_t>(i)].Enabled = enabled;
    Commit();
    return true;
}

bool TPriceAlerts::Rearm(int id)
{
    const int i = IndexOf(id);
    if (i < 0)
        return false;
    m_alerts[static_cast<std::size_t>(i)].Armed = true;
    Commit();
    return true;
}

void TPriceAlerts::Watch(TAppDM& dm)
{
    m_watch.reset();
    m_watch = dm.WatchTick([this](const TTickRecord& tick) { TickUpdate(tick); });
}

void TPriceAlerts::Unwatch()
{
    m_watch.reset();
}

void TPriceAlerts::TickUpdate(const TTickRecord& tick)
{
    if (m_slots.empty())
        return;
    const uint64_t key = SymbolKey(tick.Symbol, TTickRecord::kSymbolSize);
    const auto slot = std::lower_bound(m_slots.begin(), m_slots.end(), key,
                                       [](const TSymbolSlot& s, uint64_t k) { return s.Key < k; });
    // A tick for a symbol without alerts costs one binary search.
    if (slot == m_slots.end() || slot->Key != key)
        return;
    // A price of zero is a gap in the feed, not a move.
    if (!(tick.Bid > 0) || !(tick.Ask > 0))
        return;
    // A previous bid of zero means this symbol has had no valid tick yet, so the first tick only
    // records its prices.
    if (slot->PrevBid > 0) {
        const auto first = m_live.begin() + slot->First;
        for (auto a = first; a != first + slot->Count; ++a) {
            if (!a->Active)
                continue;
            const bool ask = a->Side == TAlertSide::Ask;
            const double now = ask ? tick.Ask : tick.Bid;
            if (Crossed(ask ? slot->PrevAsk : slot->PrevBid, now, a->Level)) {
                a->Active = false;
                // Each live alert is pushed at most once per tick, and Reindex reserved
                // m_live.size(), so the push does not allocate.
                m_fired.push_back(a->Index); // within the capacity Reindex reserved
                Fire(a->Index, now);
            }
        }
    }
    // The prices are stored before Commit, and Reindex carries them into the rebuilt slots, so the
    // next tick compares against this one.
    slot->PrevBid = tick.Bid;
    slot->PrevAsk = tick.Ask;
    if (m_fired.empty())
        return;
    // The rare path: the list changes, is saved and announced.
    std::vector<int> ids;
    // Ids are taken before Commit and emitted after it, so handlers see the saved list and can
    // remove alerts without disturbing the loop.
    for (const int index : m_fired)
        ids.push_back(m_alerts[static_cast<std::size_t>(index)].Id);
    m_fired.clear();
    Commit();
    for (const int id : ids)
        emit Fired(id);
}

void TPriceAlerts::Fire(int index, double price)
{
    TPriceAlert& a = m_alerts[static_cast<std::size_t>(index)];
    a.Armed = false;
    a.FiredAt = QDateTime::currentSecsSinceEpoch();
    a.FiredPrice = price;
}

void TPriceAlerts::Commit()
{
    Reindex();
    Save();
    emit Changed();
}

void TPriceAlerts::Reindex()
{
    // The previous prices stay with their symbols, so an alert added between
    // two ticks compares the next tick against the last one.
    std::vector<TSymbolSlot> old = std::move(m_slots);
    // Sorting the (key, index) pairs groups the alerts by symbol and keeps list order within a
    // symbol.
    std::vector<std::pair<uint64_t, int>> order;
    // Every symbol with an alert keeps following its prices, so that an alert
    // switched on or armed again compares with the last tick.
    for (std::size_t i = 0; i < m_alerts.size(); ++i) {
        const TPriceAlert& a = m_alerts[i];
        order.emplace_back(SymbolKey(a.Symbol.data(), a.Symbol.size()), static_cast<int>(i));
    }
    std::sort(order.begin(), order.end());
    m_slots.clear();
    m_live.clear();
    m_live.reserve(order.size());
    for (const auto& [key, index] : order) {
        if (m_slots.empty() || m_slots.back().Key != key) {
            TSymbolSlot s;
            s.Key = key;
            s.First = static_cast<int>(m_live.size());
            // old was built in key order too, so lower_bound on it is valid.
            const auto was = std::lower_bound(old.begin(), old.end(), key,
                                              [](const TSymbolSlot& o, uint64_t k) { return o.Key < k; });
            if (was != old.end() && was->Key == key) {
                s.PrevBid = was->PrevBid;
                s.PrevAsk = was->PrevAsk;
            }
            m_slots.push_back(s);
        }
        const TPriceAlert& a = m_alerts[static_cast<std::size_t>(index)];
        // A disabled or disarmed alert still leaves its symbol a slot, possibly with Count 0.
        if (!a.Enabled || !a.Armed)
            continue;
        m_live.push_back({a.Level, index, a.Side, true});
        ++m_slots.back().Count;
    }
    m_fired.clear();
    // This leaves room for the worst tick, where every live alert fires at once.
    m_fired.reserve(m_live.size());
}
