/*
 * Reads, writes and copies published fields through their property entries, converting between
 * integer, Boolean and float kinds. CopyPublishedField pairs one read with one write, and AssignTo
 * and AssignFromExcept apply it across whole property lists, skipping any field whose kinds do not
 * meet.
 */
#include "records/PersistentEx.h"

#include <cstdint>

#include "core/TextUtils.h"

bool TPersistentEx::GetInteger(const TPropInfo& p, int64_t& value) const
{
    switch (p.Type) {
    case TPropType::Int8:
        value = static_cast<int8_t>(FieldRef<int8_t>(p));
        return true;
    case TPropType::Int16:
        value = FieldRef<int16_t>(p);
        return true;
    case TPropType::Int32:
        value = FieldRef<int32_t>(p);
        return true;
    case TPropType::Int64:
        value = FieldRef<int64_t>(p);
        return true;
    case TPropType::Bool:
        // A Boolean reads as 1 or 0, and GetFloat inherits this as 1.0 or 0.0.
        value = FieldRef<bool>(p) ? 1 : 0;
        return true;
    default:
        return false;
    }
}

bool TPersistentEx::GetFloat(const TPropInfo& p, double& value) const
{
    switch (p.Type) {
    case TPropType::Single:
        value = FieldRef<float>(p);
        return true;
    case TPropType::Double:
    case TPropType::DateTime:
        value = FieldRef<double>(p);
        return true;
    // Integer and Boolean kinds fall back to GetInteger; strings leave value untouched and give
    // false.
    default: {
        int64_t i = 0;
        if (!GetInteger(p, i))
            return false;
        value = static_cast<double>(i);
        return true;
    }
    }
}

bool TPersistentEx::SetInteger(const TPropInfo& p, int64_t value)
{
    switch (p.Type) {
    case TPropType::Int8:
        // Narrowing keeps the low bits: 300 into an Int8 field stores 44.
        FieldRef<int8_t>(p) = static_cast<int8_t>(value);
        return true;
    case TPropType::Int16:
        FieldRef<int16_t>(p) = static_cast<int16_t>(value);
        return true;
    case TPropType::Int32:
        FieldRef<int32_t>(p) = static_cast<int32_t>(value);
        return true;
    case TPropType::Int64:
        FieldRef<int64_t>(p) = value;
        return true;
    case TPropType::Bool:
        FieldRef<bool>(p) = value != 0;
        return true;
    case TPropType::Single:
        FieldRef<float>(p) = static_cast<float>(value);
        return true;
    case TPropType::Double:
    case TPropType::DateTime:
        FieldRef<double>(p) = static_cast<double>(value);
        return true;
    default:
        return false;
    }
}

bool TPersistentEx::SetFloat(const TPropInfo& p, double value)
{
    // Only float kinds accept a double; integer and Boolean targets refuse it, so a fraction is
    // never truncated into an integer field.
    switch (p.Type) {
    case TPropType::Single:
        FieldRef<float>(p) = static_cast<float>(value);
        return true;
    case TPropType::Double:
    case TPropType::DateTime:
        FieldRef<double>(p) = value;
        return true;
    default:
        return false;
    }
}

bool CopyPublishedField(const TPersistentEx& src, const TPropInfo& sp, TPersistentEx& dst, const TPropInfo& dp)
{
    if (sp.Type == dp.Type) {
        switch (sp.Type) {
        case TPropType::String:
            dst.FieldRef<std::string>(dp) = src.FieldRef<std::string>(sp);
            return true;
        case TPropType::WideString:
            dst.FieldRef<std::u16string>(dp) = src.FieldRef<std::u16string>(sp);
            return true;
        default:
            break;
        }
    }
    // After the same-kind string copies, any pairing involving text fails, so a number never turns
    // into a string or back.
    if (sp.Type == TPropType::String || dp.Type == TPropType::String || sp.Type == TPropType::WideString ||
        dp.Type == TPropType::WideString)
        return false;
    // Bool meets only Bool: an Int32 into a Bool field, or the reverse, is refused.
    if ((sp.Type == TPropType::Bool) != (dp.Type == TPropType::Bool))
        return false;
    // A source for which IsFloat holds goes through SetFloat, which refuses integer targets;
    // integer sources go through SetInteger, which also fills float targets.
    if (sp.IsFloat()) {
        double v = 0;
        return src.GetFloat(sp, v) && dst.SetFloat(dp, v);
    }
    int64_t v = 0;
    return src.GetInteger(sp, v) && dst.SetInteger(dp, v);
}

void TPersistentEx::AssignTo(TPersistentEx& dest) const
{
    if (&dest == this)
        return;
    const TPropertyList& mine = Properties();
    const TPropertyList& theirs = dest.Properties();
    // When both objects share one list object, each entry is paired with itself and no name lookup
    // is done; a field that fails to copy leaves the rest unaffected.
    if (&mine == &theirs) {
        for (const TPropInfo& p : mine)
            CopyPublishedField(*this, p, dest, p);
        return;
    }
    for (const TPropInfo& p : mine) {
        if (const TPropInfo* d = theirs.Find(p.Name))
            CopyPublishedField(*this, p, dest, *d);
    }
}

void TPersistentEx::AssignFromExcept(const TPersistentEx& source, const std::vector<std::string>& excludeNames)
{
    if (&source == this)
        return;
    const TPropertyList& theirs = source.Properties();
    const TPropertyList& mine = Properties();
    for (const TPropInfo& p : theirs) {
        bool excluded = false;
        // Exclusion compares names ignoring case, scanning the whole list for every source
        // property.
        for (const std::string& name : excludeNames) {
            if (SameText(name, p.Name)) {
                excluded = true;
                break;
            }
        }
        if (excluded)
            continue;
        if (const TPropInfo* d = (&mine == &theirs) ? &p : mine.Find(p.Name))
            CopyPublishedField(source, p, *this, *d);
    }
}
