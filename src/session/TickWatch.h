#pragma once

#include <functional>
#include <memory>

class TTickContainer;
class TTickUpdateObserver;
struct TTickRecord;

// One receiver of the session's ticks, for as long as the watch lives: it
// removes itself when destroyed, so no window has to remember to.
class TTickWatch
{
public:
    using THandler = std::function<void(const TTickRecord& tick)>;

    TTickWatch(TTickContainer& store, THandler onTick);
    ~TTickWatch();
    TTickWatch(const TTickWatch&) = delete;
    TTickWatch& operator=(const TTickWatch&) = delete;

private:
    TTickContainer& m_store;
    std::unique_ptr<TTickUpdateObserver> m_observer;
};
