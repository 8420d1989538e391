/*
 * Turns tick-server messages into stored ticks and observer notifications. The connection's
 * receive callback calls OnIPClientRecvDataX, which splits a message into fixed-size records and
 * passes each one to ProcessTick (full tick records, matched by symbol) or to ProcessRawQuote (raw
 * quotes, fanned out to every entry that shares a data symbol). Both append to the entry's ring
 * and then call DoUpdateTick, which walks the observers and then fires OnTick. Lookups use two
 * maps that AddSymbol keeps current and CheckIndex rebuilds when the item count has changed, plus
 * a small cache keyed by a record's raw symbol bytes.
 */
#include "net/TickContainer.h"

#include <cstring>
#include <exception>

#include "core/SysDebugLog.h"
#include "core/TextUtils.h"
#include "core/ToolsUtils.h"
#include "net/IPClientX.h"
#include "records/WireBytes.h"

namespace {

// Reads the symbol field: at most kSymbolSize bytes, cut at the first NUL, so a symbol that fills
// the whole field has no terminator and is taken in full.
std::string_view RecordSymbol(const unsigned char* record)
{
    const char* s = reinterpret_cast<const char*>(record);
    std::size_t len = 0;
    while (len < TTickRecord::kSymbolSize && s[len] != '\0')
        ++len;
    return std::string_view(s, len);
}

} // namespace

TTickContainer::TTickContainer()
    : m_client(std::make_unique<TIPClientX>())
{
    m_client->Compress = true;
    m_client->AutoReconnect = true;
    m_client->OnRecvDataX = [this](TIPClientBase* sender, const std::string& host, int port, uint16_t code,
                                   const char* data,
                                   int len) { OnIPClientRecvDataX(sender, host, port, code, data, len); };
}

TTickContainer::~TTickContainer()
{
    // Deactivating first clears m_active and stops the client before the client is released.
    SetActive(false);
    m_client.reset();
}

std::string TTickContainer::ClassName() const
{
    return "TTickContainer";
}

void TTickContainer::SetActive(bool value)
{
    if (!value) {
        m_active = false;
        if (m_client)
            m_client->SetActive(false);
        return;
    }
    m_active = true;
    // A client that is already connected keeps its current host and proxy settings; only the flag
    // changes.
    if (m_client->Connected())
        return;
    m_client->RemoteHost = Host;
    m_client->RemotePort = Port;
    m_client->FirewallType = FirewallType;
    m_client->FirewallHost = FirewallHost;
    m_client->FirewallPort = FirewallPort;
    m_client->FirewallUser = FirewallUser;
    m_client->FirewallPassword = FirewallPassword;
    m_client->SetActive(true);
    // A feed that is down at activation must still come up once the server is back.
    if (!m_client->Connected())
        m_client->KeepReconnecting();
}

TSymbolTicks* TTickContainer::AddSymbol(const std::string& symbol, const std::string& dSymbol, double dUnit, int pips)
{
    std::lock_guard<std::recursive_mutex> guard(Mutex());
    TSymbolTicks* entry = nullptr;
    if (FindSymbol(symbol, entry))
        return entry;
    entry = Add();
    entry->Symbol = symbol;
    entry->DSymbol = dSymbol;
    entry->dUnit = dUnit;
    entry->Pips = pips;
    // A pip of 0 skips DigitsOfPip and leaves Digit at 0.
    entry->Digit = dUnit == 0 ? 0 : DigitsOfPip(dUnit);
    entry->SetMaxTicks(MaxTicks);
    m_bySymbol.emplace(symbol, entry);
    m_byDSymbol[dSymbol].push_back(entry);
    // Recording the count here keeps CheckIndex from rebuilding both maps after every AddSymbol.
    m_indexed = Count();
    return entry;
}

void TTickContainer::CheckIndex() const
{
    if (m_indexed == Count())
        return;
    // Rebuilds only when Count differs from the count indexed last. The record cache is emptied
    // too, because its entry pointers may belong to items that were cleared.
    for (TRecordSymbol& r : m_recordSymbols)
        r = TRecordSymbol{};
    m_bySymbol.clear();
    m_byDSymbol.clear();
    for (int i = 0; i < Count(); ++i) {
        TSymbolTicks* entry = GetItem(i);
        m_bySymbol.emplace(entry->Symbol, entry);
        m_byDSymbol[entry->DSymbol].push_back(entry);
    }
    m_indexed = Count();
}

TSymbolTicks* TTickContainer::EntryOfRecord(const unsigned char* record, std::string_view symbol) const
{
    static_assert(TTickRecord::kSymbolSize == sizeof(uint64_t));
    uint64_t raw = 0;
    std::memcpy(&raw, record, sizeof raw);
    // Multiplying the 8 raw symbol bytes by the constant and keeping the top 5 bits gives a slot
    // from 0 to 31, one for each of the kRecordSymbols slots. A hit needs the same raw bytes, so
    // two symbols that share a slot simply overwrite each other.
    TRecordSymbol& cached = m_recordSymbols[(raw * 0x9E3779B97F4A7C15ull) >> 59];
    if (cached.Entry != nullptr && cached.Raw == raw)
        return cached.Entry;
    // Unknown symbols are never cached, so each of their records pays for the map lookup.
    const auto it = m_bySymbol.find(symbol);
    if (it == m_bySymbol.end())
        return nullptr;
    cached.Raw = raw;
    cached.Entry = it->second;
    return it->second;
}

bool TTickContainer::FindSymbol(std::string_view symbol, TSymbolTicks*& entry) const
{
    std::lock_guard<std::recursive_mutex> guard(Mutex());
    CheckIndex();
    const auto it = m_bySymbol.find(symbol);
    if (it == m_bySymbol.end())
        return false;
    entry = it->second;
    return true;
}

bool TTickContainer::GetLastTick(std::string_view symbol, TTickRecord& tick) const
{
    TSymbolTicks* entry = nullptr;
    if (!FindSymbol(symbol, entry))
        return false;
    // The result of LastTick is ignored: an entry with no ticks yet still returns true and leaves
    // tick as it was.
    entry->LastTick(tick);
    return true;
}

void TTickContainer::AddObserver(TCollectionEx* observer)
{
    if (observer == nullptr)
        return;
    std::lock_guard<std::recursive_mutex> guard(m_observerLock);
    // Duplicates are ignored, so an observer is notified at most once per tick.
    for (TCollectionEx* o : m_observers) {
        if (o == observer)
            return;
    }
    m_observers.push_back(observer);
}

void TTickContainer::RemoveObserver(TCollectionEx* observer)
{
    std::lock_guard<std::recursive_mutex> guard(m_observerLock);
    for (std::size_t i = 0; i < m_observers.size(); ++i) {
        if (m_observers[i] != observer)
            continue;
        // An observer may leave from inside a notification: blank it now and
        // close the gap when the walk is over.
        if (m_notifying > 0) {
            m_observers[i] = nullptr;
            m_observersRemoved = true;
        } else {
            m_observers.erase(m_observers.begin() + static_cast<std::ptrdiff_t>(i));
        }
        return;
    }
}

int TTickContainer::ObserverCount() const
{
    std::lock_guard<std::recursive_mutex> guard(m_observerLock);
    int n = 0;
    // Slots blanked during a notification are not counted.
    for (TCollectionEx* o : m_observers)
        n += o != nullptr;
    return n;
}

int32_t TTickContainer::ReceiveTime() const
{
    // Shifts the current time by the zone difference in hours: ServerZone 9 and LocalZone 8 add
    // 3600 to NowUnixTime; with the defaults of 8 and 8 nothing changes.
    return static_cast<int32_t>(NowUnixTime() + static_cast<int64_t>(ServerZone - LocalZone) * 3600);
}

void TTickContainer::OnIPClientRecvDataX(TIPClientBase* /*sender*/, const std::string& /*host*/, int /*port*/,
                                         uint16_t code, const char* data, int len)
{
    // Other message codes and empty messages are ignored.
    if (code != kTickMessage || len <= 0)
        return;
    const std::size_t size = TickRecordMode ? TTickRecord::kSize : kRawQuoteSize;
    const auto total = static_cast<std::size_t>(len);
    // A length that is not a whole number of records drops the whole message: 72 bytes are two
    // 36-byte raw quotes, while 70 bytes log a failure and store nothing.
    if (total % size != 0) {
        WriteLog("TTickContainer.OnIPClientRecvDataX  Failed");
        return;
    }
    // One clock reading per message: its ticks arrived together.
    const int32_t receiveTime = ReceiveTime();
    const int64_t uptimeMs = TSymbolTicks::UptimeMs();
    const auto* p = reinterpret_cast<const unsigned char*>(data);
    for (std::size_t at = 0; at < total; at += size) {
        if (TickRecordMode)
            ProcessTick(p + at, receiveTime, uptimeMs);
        else
            ProcessRawQuote(p + at, receiveTime, uptimeMs);
    }
}

void TTickContainer::ProcessTick(const unsigned char* record, int32_t receiveTime, int64_t uptimeMs)
{
    // A zero bid at offset 8 marks a record to skip. This check and the filter come before
    // decoding and locking.
    if (WireBytes::GetDouble(record + 8) == 0)
        return;
    const std::string_view symbol = RecordSymbol(record);
    if (OnTickFilter && !OnTickFilter(symbol))
        return;
    TTickRecord tick;
    tick.Decode(record, TTickRecord::kSize);
    // The stored time is the local receive time, not the time carried in the record.
    tick.Time = receiveTime;

    std::lock_guard<std::recursive_mutex> guard(Mutex());
    // Records that arrive after deactivation are dropped here, under the list lock.
    if (!m_active)
        return;
    CheckIndex();
    TSymbolTicks* entry = EntryOfRecord(record, symbol);
    if (entry == nullptr)
        return;
    entry->AppendTick(tick, uptimeMs);
    // Observers are notified while the list lock is still held.
    DoUpdateTick(tick, false, entry->DSymbol);
}

void TTickContainer::ProcessRawQuote(const unsigned char* record, int32_t receiveTime, int64_t uptimeMs)
{
    // A raw quote is 36 bytes: the symbol in bytes 0 to 7, bid, high and low as doubles at offsets
    // 8, 16 and 24, and a 32-bit time at offset 32.
    const double bid = WireBytes::GetDouble(record + 8);
    if (bid == 0)
        return;
    const double high = WireBytes::GetDouble(record + 16);
    const double low = WireBytes::GetDouble(record + 24);
    const int32_t quoteTime = WireBytes::GetInt32(record + 32);
    const std::string_view rawSymbol = RecordSymbol(record);

    std::lock_guard<std::recursive_mutex> guard(Mutex());
    CheckIndex();
    // Raw quotes are keyed by data symbol; each entry that shares it gets its own tick, rounded to
    // its own Digit.
    const auto it = m_byDSymbol.find(rawSymbol);
    if (it == m_byDSymbol.end())
        return;
    std::size_t batched = 0;
    TTickRecord last;
    bool matched = false;
    for (TSymbolTicks* entry : it->second) {
        if (!m_active)
            break;
        bool unchanged = false;
        {
            // Holding the entry lock makes reading the previous tick and appending the next one a
            // single step; LastTick and AppendTick lock again inside it.
            std::lock_guard<std::recursive_mutex> entryGuard(entry->TickMutex());
            const double roundedBid = RoundTo(bid, entry->Digit);
            TTickRecord previous;
            const bool hasPrevious = entry->LastTick(previous);
            // A bid equal to the last stored one after rounding stores nothing, but observers are
            // still notified with unchanged set.
            unchanged = hasPrevious && SamePrice(roundedBid, previous.Bid);
            if (!unchanged) {
                TTickRecord tick;
                tick.SetSymbol(entry->Symbol);
                tick.Bid = roundedBid;
                // Ask is the rounded bid plus the spread: bid 1.23456, Pips 3 and dUnit 0.0001
                // give an ask of 1.23486.
                tick.Ask = roundedBid + entry->Pips * entry->dUnit;
                tick.High = RoundTo(high, entry->Digit);
                tick.Low = RoundTo(low, entry->Digit);
                // The first tick of an entry takes the receive time and direction 1; later ticks
                // take the quote's own time and ComparePrice of the new bid against the previous
                // one.
                tick.Time = hasPrevious ? quoteTime : receiveTime;
                tick.Direction = static_cast<int8_t>(hasPrevious ? ComparePrice(roundedBid, previous.Bid) : 1);
                entry->AppendTick(tick, uptimeMs);
            }
            // last is read again after the append, so an unchanged quote reports the tick already
            // stored.
            entry->LastTick(last);
        }
        // At most kRawBatchTicks (22) entries go into the batch; entries beyond that are still
        // notified but left out of it.
        if (batched < kRawBatchTicks) {
            last.Encode(m_rawBatch + batched * TTickRecord::kSize);
            ++batched;
        }
        matched = true;
        DoUpdateTick(last, unchanged, entry->DSymbol);
    }
    // OnRawBatch receives the last entry's tick and batched times kSize bytes, and fires only when
    // at least one entry was processed; m_rawBatch is overwritten by the next quote.
    if (matched && OnRawBatch)
        OnRawBatch(this, last, rawSymbol, static_cast<int>(batched * TTickRecord::kSize), m_rawBatch);
}

void TTickContainer::DoUpdateTick(const TTickRecord& tick, bool unchanged, const std::string& dSymbol)
{
    {
        std::lock_guard<std::recursive_mutex> guard(m_observerLock);
        // m_notifying counts nested walks, so while any walk is running RemoveObserver blanks
        // slots instead of erasing them.
        ++m_notifying;
        // By index: an observer may register another one while being notified.
        for (std::size_t i = 0; i < m_observers.size() && m_active; ++i) {
            TCollectionEx* observer = m_observers[i];
            // Unchanged ticks reach only observers that set WantAllTicks.
            if (observer == nullptr || (unchanged && !observer->WantAllTicks))
                continue;
            // An exception from one observer is logged, and the walk goes on with the next
            // observer.
            try {
                observer->TickUpdate(tick);
            } catch (...) {
                WriteLog("!!! Except TTickContainer.DoUpdateTick  " + observer->ClassName());
            }
        }
        // Only the outermost walk compacts the list, dropping the blanked slots.
        if (--m_notifying == 0 && m_observersRemoved) {
            std::erase(m_observers, nullptr);
            m_observersRemoved = false;
        }
    }
    // OnTick runs after the observer lock has been released.
    if (m_active && OnTick)
        OnTick(this, tick, dSymbol, unchanged);
}
