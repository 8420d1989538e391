#pragma once

#include <functional>

#include "records/CollectionEx.h"
#include "records/TickRecord.h"

// A tick observer for windows and dialogs: a collection with no items whose
// only job is to pass each tick to its event.
class TTickUpdateObserver : public TCollectionEx
{
public:
    using TTickUpdateEvent = std::function<void(TTickUpdateObserver* sender, const TTickRecord& tick)>;

    std::string ClassName() const override;
    TTickUpdateEvent OnTickUpdate;

    void TickUpdate(const TTickRecord& tick) override;
    // Holds no items: reads nothing.
    bool ReadFromBuf(const void* buf, std::size_t len, bool clear = false, bool atFront = false) override;

protected:
    std::unique_ptr<TCollectionItemEx> NewItem() const override;
};
