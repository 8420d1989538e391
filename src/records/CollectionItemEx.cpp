/*
 * Moves a single item between its byte form and other targets: buffers through TSerializer, memory
 * streams, and the current row of a data set, where fields are matched by property name.
 */
#include "records/CollectionItemEx.h"

#include <exception>
#include <string>

#include "core/MemoryStream.h"
#include "core/SysDebugLog.h"
#include "records/DataSet.h"
#include "records/Serializer.h"

bool TCollectionItemEx::ReadObjectFromBuf(const void* buf, std::size_t len, std::size_t& consumed)
{
    // Empty input or a null buffer fails before any decoding.
    if (len == 0 || buf == nullptr)
        return false;
    // A class without fields would consume nothing and never end a collection.
    if (Properties().Count() == 0)
        return false;
    std::string error;
    std::size_t used = 0;
    bool ok = false;
    // Exceptions from decoding become a failure with a log line, and consumed is written only on
    // success.
    try {
        ok = TSerializer::DecodeObject(*this, static_cast<const unsigned char*>(buf), len, used, &error);
    } catch (const std::exception&) {
        ok = false;
    }
    if (!ok) {
        WriteLog("TCollectionItemEx.ReadObjectFromBuf Failed");
        return false;
    }
    consumed = used;
    return true;
}

bool TCollectionItemEx::WriteToBuf(void* buf, std::size_t maxLen, std::size_t& written) const
{
    const std::size_t size = TSerializer::EncodedSize(*this);
    // The size is checked before anything is written, so a buffer that is too small is left
    // untouched; a size of zero succeeds even with a null buffer.
    if (size == TSerializer::npos || size > maxLen)
        return false;
    if (size > 0) {
        if (buf == nullptr)
            return false;
        TSerializer::EncodeObject(*this, static_cast<unsigned char*>(buf));
    }
    written = size;
    return true;
}

bool TCollectionItemEx::WriteToStream(TMemoryStream& stream) const
{
    TSerializer serializer;
    return serializer.WriteObjectToStream(*this, stream);
}

bool TCollectionItemEx::WriteToDataSet(TDataSet* dataSet) const
{
    if (dataSet == nullptr || !dataSet->Active())
        return false;
    const TDataSetState state = dataSet->State();
    // Only a row that is being edited or inserted can take values.
    if (state != TDataSetState::Edit && state != TDataSetState::Insert)
        return false;
    for (const TPropInfo& p : Properties()) {
        TField* field = dataSet->FindField(p.Name);
        // Properties with no matching field, or with a read-only field, are skipped without
        // failing.
        if (field == nullptr || field->ReadOnly())
            continue;
        switch (p.Type) {
        case TPropType::Int8:
        case TPropType::Int16:
        case TPropType::Int32:
        // Every integer width is widened to int64 for the field.
        case TPropType::Int64: {
            int64_t v = 0;
            GetInteger(p, v);
            field->SetInteger(v);
            break;
        }
        case TPropType::Bool:
            field->SetBoolean(FieldRef<bool>(p));
            break;
        case TPropType::Single:
        case TPropType::Double:
        // DateTime goes through the same double as Single and Double.
        case TPropType::DateTime: {
            double v = 0;
            GetFloat(p, v);
            field->SetFloat(v);
            break;
        }
        case TPropType::String:
            field->SetString(FieldRef<std::string>(p));
            break;
        // Wide strings are not written to the row.
        case TPropType::WideString:
            break;
        }
    }
    return true;
}
