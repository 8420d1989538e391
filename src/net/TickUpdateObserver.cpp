/*
 * Passes each tick from the tick store to OnTickUpdate under the collection's lock; it never holds
 * items, so reading a buffer succeeds only when the buffer is empty.
 */
#include "net/TickUpdateObserver.h"

#include <mutex>

std::string TTickUpdateObserver::ClassName() const
{
    return "TTickUpdateObserver";
}

void TTickUpdateObserver::TickUpdate(const TTickRecord& tick)
{
    std::lock_guard<std::recursive_mutex> guard(Mutex());
    if (OnTickUpdate)
        OnTickUpdate(this, tick);
}

bool TTickUpdateObserver::ReadFromBuf(const void* /*buf*/, std::size_t len, bool clear, bool /*atFront*/)
{
    if (clear)
        Clear();
    return len == 0;
}

std::unique_ptr<TCollectionItemEx> TTickUpdateObserver::NewItem() const
{
    return nullptr;
}
