#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/TextUtils.h"
#include "net/SymbolTicks.h"
#include "records/CollectionEx.h"
#include "records/TickRecord.h"

class TIPClientBase;
class TIPClientX;

// The live price feed: receives tick messages from the tick server, keeps the
// latest ticks of every product and hands each new tick to the registered
// observers in registration order.
class TTickContainer : public TCollectionOf<TSymbolTicks, TCollectionEx>
{
public:
    static constexpr uint16_t kTickMessage = 401;
    static constexpr std::size_t kRawQuoteSize = 36;
    static constexpr std::size_t kRawBatchTicks = 22;

    using TTickEvent = std::function<void(TTickContainer* sender, const TTickRecord& tick, const std::string& dSymbol,
                                          bool unchanged)>;
    using TTickFilter = std::function<bool(std::string_view symbol)>;
    // ticks: byteCount bytes of 45-byte tick records.
    using TRawBatchEvent = std::function<void(TTickContainer* sender, const TTickRecord& lastTick,
                                              std::string_view rawSymbol, int byteCount, const unsigned char* ticks)>;

    TTickContainer();
    ~TTickContainer() override;
    std::string ClassName() const override;

    // Server and proxy, copied into the connection when it is activated.
    std::string Host;
    int Port = 0;
    int FirewallType = 0;
    std::string FirewallHost;
    int FirewallPort = 0;
    std::string FirewallUser;
    std::string FirewallPassword;

    // True: the feed sends 45-byte tick records; false: 36-byte raw quotes.
    bool TickRecordMode = false;
    // Ticks kept per new entry.
    int MaxTicks = 30;
    // Zones (hours) between which the receive time is shifted.
    int LocalZone = 8;
    int ServerZone = 8;

    TTickEvent OnTick;
    TTickFilter OnTickFilter;
    TRawBatchEvent OnRawBatch;

    bool Active() const { return m_active; }
    void SetActive(bool value);
    TIPClientX& Connection() { return *m_client; }

    // The existing entry when the symbol is known (left unchanged), else a new one.
    TSymbolTicks* AddSymbol(const std::string& symbol, const std::string& dSymbol, double dUnit, int pips);
    bool FindSymbol(std::string_view symbol, TSymbolTicks*& entry) const;
    // True when the symbol exists; the tick is copied only when the entry holds ticks.
    bool GetLastTick(std::string_view symbol, TTickRecord& tick) const;

    void AddObserver(TCollectionEx* observer);
    void RemoveObserver(TCollectionEx* observer);
    int ObserverCount() const;

    // Handles one message of the tick connection; public so that feeds can be
    // replayed without a socket.
    void OnIPClientRecvDataX(TIPClientBase* sender, const std::string& host, int port, uint16_t code, const char* data,
                             int len);

private:
    void ProcessTick(const unsigned char* record, int32_t receiveTime, int64_t uptimeMs);
    void ProcessRawQuote(const unsigned char* record, int32_t receiveTime, int64_t uptimeMs);
    void DoUpdateTick(const TTickRecord& tick, bool unchanged, const std::string& dSymbol);
    int32_t ReceiveTime() const;
    // The indexes follow AddSymbol; a list changed by other means (Clear,
    // ReadFromBuf) is re-indexed before the next lookup.
    void CheckIndex() const;
    // The entry of a tick record's symbol field, or none.
    TSymbolTicks* EntryOfRecord(const unsigned char* record, std::string_view symbol) const;

    std::unique_ptr<TIPClientX> m_client;
    bool m_active = false;
    // Symbol -> entry, and data symbol -> entries in list order; entries are never removed.
    mutable std::unordered_map<std::string, TSymbolTicks*, TextHash, TextEqual> m_bySymbol;
    mutable std::unordered_map<std::string, std::vector<TSymbolTicks*>, TextHash, TextEqual> m_byDSymbol;
    mutable int m_indexed = 0;
    // The feed repeats a few symbols: their raw 8 bytes map straight to the
    // entry, skipping the case-blind hash. Found entries only; cleared on re-index.
    struct TRecordSymbol
    {
        uint64_t Raw = 0;
        TSymbolTicks* Entry = nullptr;
    };
    static constexpr std::size_t kRecordSymbols = 32;
    mutable TRecordSymbol m_recordSymbols[kRecordSymbols];
    std::vector<TCollectionEx*> m_observers;
    // Kept recursive on purpose: everything runs on the UI thread, and the one
    // re-entry it serves is an observer that adds or removes observers (a tick
    // watch ending itself) while being notified under it; m_notifying keeps
    // that walk sound. It is no guard against other threads or a nested wait.
    mutable std::recursive_mutex m_observerLock;
    int m_notifying = 0;
    bool m_observersRemoved = false;
    unsigned char m_rawBatch[kRawBatchTicks * TTickRecord::kSize]{};
};
