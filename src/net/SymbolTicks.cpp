/*
 * Holds one symbol's settings and its recent ticks in a ring buffer guarded by a recursive mutex.
 * With a positive m_maxTicks the ring has that many entries, m_head indexes the oldest tick and
 * m_count the number filled; otherwise the ring grows by push_back. AppendTick writes a tick and
 * stamps m_lastTickTime with steady-clock uptime. Tick, LastTick and TickCount read through the
 * same head-relative indexing, and SetMaxTicks re-lays the buffer. ClassProperties exposes the
 * settings fields to the property system.
 */
#include "net/SymbolTicks.h"

#include <algorithm>
#include <chrono>

const TPropertyList& TSymbolTicks::ClassProperties()
{
    static const TPropertyList list = TPropertyBuilder<TSymbolTicks>("TSymbolTicks")
                                          .String("Symbol", &TSymbolTicks::Symbol)
                                          .String("DSymbol", &TSymbolTicks::DSymbol)
                                          .Int("Pips", &TSymbolTicks::Pips)
                                          .Float("dUnit", &TSymbolTicks::dUnit)
                                          .Int("Digit", &TSymbolTicks::Digit)
                                          .Finish();
    return list;
}

const TPropertyList& TSymbolTicks::Properties() const
{
    return ClassProperties();
}

TSymbolTicks::TSymbolTicks(const TSymbolTicks& other)
    : TCollectionItemEx(other)
{
    *this = other;
}

TSymbolTicks& TSymbolTicks::operator=(const TSymbolTicks& other)
{
    if (this == &other)
        return *this;
    // Both locks are taken together in a deadlock-free order, so two copies running in opposite
    // directions cannot block each other; the mutex itself is not copied.
    std::scoped_lock guard(m_lock, other.m_lock);
    TCollectionItemEx::operator=(other);
    Symbol = other.Symbol;
    DSymbol = other.DSymbol;
    Pips = other.Pips;
    dUnit = other.dUnit;
    Digit = other.Digit;
    m_ring = other.m_ring;
    m_head = other.m_head;
    m_count = other.m_count;
    m_maxTicks = other.m_maxTicks;
    m_lastTickTime = other.m_lastTickTime;
    return *this;
}

// Five ticks with m_head 3, then SetMaxTicks(3): keep is 3, and the loop reads ring indexes 0, 1
// and 2, the three newest, into a fresh ring with head 0. Growing to 10 with 3 ticks pads 7
// default records, leaving m_count at 3. An empty ring skips the loop, so no modulo by zero
// occurs.
void TSymbolTicks::SetMaxTicks(int maxTicks)
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    // Re-lay the kept ticks oldest first, keeping the newest that still fit.
    std::vector<TTickRecord> kept;
    const std::size_t keep = maxTicks > 0 ? std::min(m_count, static_cast<std::size_t>(maxTicks)) : m_count;
    kept.reserve(maxTicks > 0 ? static_cast<std::size_t>(maxTicks) : m_count);
    for (std::size_t i = m_count - keep; i < m_count; ++i)
        kept.push_back(m_ring[(m_head + i) % m_ring.size()]);
    if (maxTicks > 0)
        kept.resize(static_cast<std::size_t>(maxTicks));
    m_ring = std::move(kept);
    m_head = 0;
    m_count = keep;
    m_maxTicks = maxTicks;
}

// Steady-clock time, so it is meaningful only as a difference between stamps.
int64_t TSymbolTicks::UptimeMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void TSymbolTicks::AppendTick(const TTickRecord& tick)
{
    AppendTick(tick, UptimeMs());
}

void TSymbolTicks::AppendTick(const TTickRecord& tick, int64_t uptimeMs)
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    if (m_maxTicks > 0) {
        const std::size_t cap = static_cast<std::size_t>(m_maxTicks);
        if (m_ring.size() != cap)
            m_ring.resize(cap);
        if (m_count < cap) {
            m_ring[(m_head + m_count) % cap] = tick;
            ++m_count;
        } else {
            // When full, the newest tick overwrites the oldest and the head moves on: with cap 3
            // and head 0, slot 0 is written and head becomes 1.
            m_ring[m_head] = tick;
            m_head = (m_head + 1) % cap;
        }
    } else {
        m_ring.push_back(tick);
        m_count = m_ring.size();
    }
    m_lastTickTime = uptimeMs;
}

int TSymbolTicks::TickCount() const
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    return static_cast<int>(m_count);
}

TTickRecord TSymbolTicks::Tick(int index) const
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    // An out-of-range index yields a default-constructed record.
    if (index < 0 || static_cast<std::size_t>(index) >= m_count)
        return {};
    return m_ring[(m_head + static_cast<std::size_t>(index)) % m_ring.size()];
}

bool TSymbolTicks::LastTick(TTickRecord& tick) const
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    if (m_count == 0)
        return false;
    // The newest tick sits m_count - 1 places after the head, wrapping around the ring.
    tick = m_ring[(m_head + m_count - 1) % m_ring.size()];
    return true;
}
