#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <typeinfo>
#include <vector>

#include "records/CollectionItemEx.h"

class TMemoryStream;
struct TTickRecord;

// An ordered list of items of one class, owning them. Its byte form is the items'
// byte forms back to back; a reader knows the end only from the buffer's length.
// Lookups and refills take the re-entrant lock so that a list is never read while
// an answer refills it.
class TCollectionEx
{
public:
    TCollectionEx();
    virtual ~TCollectionEx();
    TCollectionEx(const TCollectionEx&) = delete;
    TCollectionEx& operator=(const TCollectionEx&) = delete;

    virtual std::string ClassName() const;

    int Count() const { return static_cast<int>(m_items.size()); }
    TCollectionItemEx* ItemEx(int index) const { return m_items[static_cast<std::size_t>(index)].get(); }
    TCollectionItemEx* AddItemEx();
    TCollectionItemEx* InsertItemEx(int index);
    void Delete(int index);
    void Clear();

    // Appends items read from the file until its bytes are used up; at the first
    // item that fails, that item is removed and the load stops. A missing file
    // changes nothing. These three do not lock.
    virtual bool LoadFromFile();
    virtual bool LoadFromStream(TMemoryStream& stream);
    virtual bool SaveToFile();

    // Under the lock: optionally clears, then reads items until len bytes are used,
    // appending or (atFront) inserting each at index 0. Stops false at the first
    // item that fails; that item stays with what it read.
    virtual bool ReadFromBuf(const void* buf, std::size_t len, bool clear = false, bool atFront = false);
    // Under the lock: writes the items in order; false (and a log line) at the first
    // item that does not fit. written counts the items written completely.
    virtual bool WriteToBuf(void* buf, std::size_t maxLen, std::size_t& written);

    // Called by the tick store with each new tick; lists that follow prices override it.
    virtual void TickUpdate(const TTickRecord& tick);

    // Moves on every change of membership (add, insert, delete, clear, refill,
    // reuse of items on a refill) and whenever Touch is called. Indexes over a
    // list keep the stamp they were built at and rebuild when it moved; stamps
    // are unique in the process, so a list freed and another made at its address
    // never shows an old stamp.
    uint64_t Stamp() const { return m_stamp; }
    // Code that changes an item's identity in place (its key, symbol, account or
    // side) calls this so that indexes over the list are rebuilt.
    void Touch();

    void Lock() { m_lock.lock(); }
    void Unlock() { m_lock.unlock(); }
    std::recursive_mutex& Mutex() const { return m_lock; }

    std::string FileName;
    // As a tick observer, also wants ticks that did not change the price.
    bool WantAllTicks = false;

protected:
    virtual std::unique_ptr<TCollectionItemEx> NewItem() const = 0;
    // Returns an item of this collection to the state of a new one, keeping its
    // string buffers, so that a refill need not allocate every item again.
    // False when the item cannot be reused.
    virtual bool ResetItem(TCollectionItemEx& item) const;
    // Mutable access to the items: the caller may reorder them, so the stamp moves.
    std::vector<std::unique_ptr<TCollectionItemEx>>& ItemList();

private:
    std::vector<std::unique_ptr<TCollectionItemEx>> m_items;
    // Kept recursive on purpose: the terminal and the server each run their lists
    // on one thread, and the lock marks a caller's walk over a list whose own
    // methods (Count, Add, Refill) lock again inside it. It cannot guard against a
    // nested request wait re-entering a walk on the same thread, so no code may
    // hold it across a request to the server.
    mutable std::recursive_mutex m_lock;
    uint64_t m_stamp;
};

// Typed access for a collection of one item class.
template <class TItem, class TBase> class TCollectionOf : public TBase
{
public:
    TItem* GetItem(int index) const { return static_cast<TItem*>(this->ItemEx(index)); }
    TItem* Add() { return static_cast<TItem*>(this->AddItemEx()); }
    TItem* Insert(int index) { return static_cast<TItem*>(this->InsertItemEx(index)); }

protected:
    std::unique_ptr<TCollectionItemEx> NewItem() const override { return std::make_unique<TItem>(); }
    bool ResetItem(TCollectionItemEx& item) const override
    {
        if (typeid(item) != typeid(TItem))
            return false;
        static_cast<TItem&>(item) = TItem();
        return true;
    }
};
