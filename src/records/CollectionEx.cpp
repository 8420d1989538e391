/*
 * Keeps the owning item list behind TCollectionEx and the stamp that marks its changes. Every
 * change of membership and every refill draws a new stamp from one process-wide counter.
 * ReadFromBuf and WriteToBuf convert between the list and a buffer of item encodings placed back
 * to back, under the list lock. The file and stream methods hand their work to TSerializer.
 */
#include "records/CollectionEx.h"

#include <atomic>
#include <filesystem>

#include "core/MemoryStream.h"
#include "core/SysDebugLog.h"
#include "records/Serializer.h"
#include "records/TickRecord.h"

namespace {

std::atomic<uint64_t> g_lastStamp{0};

uint64_t NextStamp()
{
    // fetch_add gives each caller a distinct value even with relaxed ordering; the first stamp is
    // 1, so 0 is never a stamp.
    return g_lastStamp.fetch_add(1, std::memory_order_relaxed) + 1;
}

} // namespace

TCollectionEx::TCollectionEx()
    : m_stamp(NextStamp())
{
}

TCollectionEx::~TCollectionEx() = default;

std::string TCollectionEx::ClassName() const
{
    return "TCollectionEx";
}

void TCollectionEx::Touch()
{
    m_stamp = NextStamp();
}

std::vector<std::unique_ptr<TCollectionItemEx>>& TCollectionEx::ItemList()
{
    // Moves the stamp before handing out the vector, because the caller may change it without
    // going through this class.
    Touch();
    return m_items;
}

TCollectionItemEx* TCollectionEx::AddItemEx()
{
    Touch();
    m_items.push_back(NewItem());
    return m_items.back().get();
}

TCollectionItemEx* TCollectionEx::InsertItemEx(int index)
{
    // Out-of-range indexes are clamped: -3 inserts at the front, and Count() plus 5 appends.
    if (index < 0)
        index = 0;
    if (index > Count())
        index = Count();
    Touch();
    auto it = m_items.insert(m_items.begin() + index, NewItem());
    return it->get();
}

void TCollectionEx::Delete(int index)
{
    // An out-of-range index does nothing and leaves the stamp unchanged.
    if (index < 0 || index >= Count())
        return;
    Touch();
    m_items.erase(m_items.begin() + index);
}

void TCollectionEx::Clear()
{
    Touch();
    m_items.clear();
}

bool TCollectionEx::LoadFromFile()
{
    std::error_code ec;
    // An empty name, or a path that is not a regular file, counts as success; the error code keeps
    // the filesystem check from throwing.
    if (FileName.empty() || !std::filesystem::is_regular_file(FileName, ec))
        return true; // nothing to load is not an error
    TSerializer serializer;
    return serializer.LoadCollectionFromFile(*this, FileName);
}

bool TCollectionEx::LoadFromStream(TMemoryStream& stream)
{
    TSerializer serializer;
    return serializer.LoadCollectionFromStream(*this, stream);
}

bool TCollectionEx::SaveToFile()
{
    TSerializer serializer;
    return serializer.SaveCollectionToFile(*this, FileName);
}

bool TCollectionEx::ReadFromBuf(const void* buf, std::size_t len, bool clear, bool atFront)
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    Touch();
    // A cleared list hands its items over for reuse; whatever is not reused goes with it.
    std::vector<std::unique_ptr<TCollectionItemEx>> spare;
    if (clear) {
        // The swap moves the old items aside; any that the loop does not reuse are destroyed when
        // spare goes out of scope.
        spare.swap(m_items);
        m_items.reserve(spare.size());
    }
    std::size_t nextSpare = 0;
    const auto* data = static_cast<const unsigned char*>(buf);
    if (data == nullptr)
        return len == 0;
    std::size_t pos = 0;
    while (pos < len) {
        std::unique_ptr<TCollectionItemEx> fresh;
        // A spare item is reused only if ResetItem accepts it; the base version refuses, so plain
        // collections allocate every item.
        if (nextSpare < spare.size() && ResetItem(*spare[nextSpare]))
            fresh = std::move(spare[nextSpare++]);
        else
            fresh = NewItem();
        TCollectionItemEx* item = fresh.get();
        // With atFront each item goes to index 0, so reading A, B and C leaves C, B, A.
        if (atFront)
            m_items.insert(m_items.begin(), std::move(fresh));
        else
            m_items.push_back(std::move(fresh));
        std::size_t consumed = 0;
        // The item is already in the list before it reads, so a failure leaves a partly read item
        // in place.
        if (!item->ReadObjectFromBuf(data + pos, len - pos, consumed))
            return false;
        pos += consumed;
    }
    return true;
}

bool TCollectionEx::ResetItem(TCollectionItemEx& /*item*/) const
{
    return false;
}

bool TCollectionEx::WriteToBuf(void* buf, std::size_t maxLen, std::size_t& written)
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    auto* out = static_cast<unsigned char*>(buf);
    std::size_t pos = 0;
    for (const auto& item : m_items) {
        // One pass per item: the bytes of an item that does not fit are not counted in written.
        const std::size_t n =
            out ? TSerializer::EncodeObjectBounded(*item, out + pos, maxLen - pos) : TSerializer::npos;
        // A null buffer fails at the first item; an empty list writes nothing and succeeds.
        if (n == TSerializer::npos) {
            written = pos;
            WriteLogFmt("%s  %s  Not enough buf  Count: %d  maxlen: %d)", ClassName().c_str(), "WriteToBuf", Count(),
                        static_cast<int>(maxLen));
            return false;
        }
        pos += n;
    }
    written = pos;
    return true;
}

// Ticks are ignored by default.
void TCollectionEx::TickUpdate(const TTickRecord& /*tick*/) {}
