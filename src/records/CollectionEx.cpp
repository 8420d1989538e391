#include "records/CollectionEx.h"

#include <filesystem>

#include "core/MemoryStream.h"
#include "core/SysDebugLog.h"
#include "records/Serializer.h"
#include "records/TickRecord.h"

TCollectionEx::TCollectionEx() = default;

TCollectionEx::~TCollectionEx() = default;

std::string TCollectionEx::ClassName() const
{
    return "TCollectionEx";
}

TCollectionItemEx* TCollectionEx::AddItemEx()
{
    m_items.push_back(NewItem());
    return m_items.back().get();
}

TCollectionItemEx* TCollectionEx::InsertItemEx(int index)
{
    if (index < 0)
        index = 0;
    if (index > Count())
        index = Count();
    auto it = m_items.insert(m_items.begin() + index, NewItem());
    return it->get();
}

void TCollectionEx::Delete(int index)
{
    if (index >= 0 && index < Count())
        m_items.erase(m_items.begin() + index);
}

void TCollectionEx::Clear()
{
    m_items.clear();
}

bool TCollectionEx::LoadFromFile()
{
    std::error_code ec;
    if (FileName.empty() || !std::filesystem::is_regular_file(FileName, ec))
        return true;  // nothing to load is not an error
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
    if (clear)
        Clear();
    const auto* data = static_cast<const unsigned char*>(buf);
    if (data == nullptr)
        return len == 0;
    std::size_t pos = 0;
    if (!atFront)
        m_items.reserve(m_items.size() + len / 64);
    while (pos < len) {
        TCollectionItemEx* item = atFront ? InsertItemEx(0) : AddItemEx();
        std::size_t consumed = 0;
        if (!item->ReadObjectFromBuf(data + pos, len - pos, consumed))
            return false;
        pos += consumed;
    }
    return true;
}

bool TCollectionEx::WriteToBuf(void* buf, std::size_t maxLen, std::size_t& written)
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    auto* out = static_cast<unsigned char*>(buf);
    std::size_t pos = 0;
    for (const auto& item : m_items) {
        std::size_t n = 0;
        if (!item->WriteToBuf(out ? out + pos : nullptr, maxLen - pos, n)) {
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

void TCollectionEx::TickUpdate(const TTickRecord& /*tick*/)
{
}
