#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "records/CollectionItemEx.h"
#include "records/TickRecord.h"

// One product of the tick store: its symbols, pip and price precision, and its
// most recent ticks (oldest first), at most MaxTicks of them in a ring that is
// allocated once, so storing a tick never allocates.
class TSymbolTicks : public TCollectionItemEx
{
public:
    static const TPropertyList& ClassProperties();
    const TPropertyList& Properties() const override;

    TSymbolTicks() = default;
    // Copies the fields and the ticks; each entry keeps a lock of its own.
    TSymbolTicks(const TSymbolTicks& other);
    TSymbolTicks& operator=(const TSymbolTicks& other);

    std::string Symbol;
    std::string DSymbol; // the product's symbol in the feed and on the data server
    int32_t Pips = 0;    // spread in pips (raw quotes: ask = bid + Pips * dUnit)
    double dUnit = 0;    // one pip
    int32_t Digit = 0;   // decimals of a price

    // Ticks kept; 0 or less keeps every tick. Applies to ticks stored afterwards.
    void SetMaxTicks(int maxTicks);
    int MaxTicks() const { return m_maxTicks; }

    // Adds a copy at the end, dropping the oldest beyond MaxTicks, and notes the time.
    void AppendTick(const TTickRecord& tick);
    // The same with the uptime already read (one clock reading per feed message).
    void AppendTick(const TTickRecord& tick, int64_t uptimeMs);
    static int64_t UptimeMs();
    int TickCount() const;
    // 0 is the oldest kept tick.
    TTickRecord Tick(int index) const;
    bool LastTick(TTickRecord& tick) const;
    // Milliseconds of system uptime when the last tick was stored; 0 before any.
    int64_t LastTickTime() const { return m_lastTickTime; }

    void LockTicks() { m_lock.lock(); }
    void UnlockTicks() { m_lock.unlock(); }
    std::recursive_mutex& TickMutex() const { return m_lock; }

private:
    std::vector<TTickRecord> m_ring;
    std::size_t m_head = 0; // index of the oldest tick
    std::size_t m_count = 0;
    int m_maxTicks = 30;
    int64_t m_lastTickTime = 0;
    // Kept recursive on purpose: the tick store holds it (TickMutex) around
    // reading the last tick and appending the next, each of which locks again,
    // so that the comparison and the append are one step.
    mutable std::recursive_mutex m_lock;
};
