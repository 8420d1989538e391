#pragma once

#include <cstddef>

#include "records/PersistentEx.h"

class TDataSet;
class TMemoryStream;

// A record of a collection; its published properties are its wire and file form.
class TCollectionItemEx : public TPersistentEx
{
public:
    TCollectionItemEx() = default;
    TCollectionItemEx(const TCollectionItemEx&) = default;
    TCollectionItemEx& operator=(const TCollectionItemEx&) = default;

    // Reads this one item from buf[0, len) and reports the bytes it used. False at
    // once for len 0; on a read error the fields read so far keep their new values.
    virtual bool ReadObjectFromBuf(const void* buf, std::size_t len, std::size_t& consumed);
    // False, buf untouched, when the encoded item is longer than maxLen; an exact fit succeeds.
    virtual bool WriteToBuf(void* buf, std::size_t maxLen, std::size_t& written) const;
    // Appends the item's bytes at the stream's position.
    virtual bool WriteToStream(TMemoryStream& stream) const;

    // Fills the data set's current row by field name; false when the data set is
    // missing, closed, or neither editing nor inserting.
    bool WriteToDataSet(TDataSet* dataSet) const;
};
