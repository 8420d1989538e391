/*
 * Wraps the caller's handler in an observer that the watch owns, attaches it to the tick container
 * when built and detaches it when destroyed, so ticks reach the handler only while the watch
 * exists.
 */
#include "session/TickWatch.h"

#include <utility>

#include "net/TickContainer.h"
#include "net/TickUpdateObserver.h"

TTickWatch::TTickWatch(TTickContainer& store, THandler onTick)
    : m_store(store),
      m_observer(std::make_unique<TTickUpdateObserver>())
{
    // The handler is moved into the lambda, and the observer pointer that the container passes is
    // ignored.
    m_observer->OnTickUpdate = [handler = std::move(onTick)](TTickUpdateObserver*, const TTickRecord& tick) {
        handler(tick);
    };
    m_store.AddObserver(m_observer.get());
}

TTickWatch::~TTickWatch()
{
    m_store.RemoveObserver(m_observer.get());
}
