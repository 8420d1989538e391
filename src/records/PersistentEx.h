#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "records/PropertyList.h"

// The root of every object with published properties: the serializer, the INI
// reader, the data sets and the by-name copies reach its fields through the
// class's property list.
class TPersistentEx
{
public:
    virtual ~TPersistentEx() = default;

    virtual const TPropertyList& Properties() const = 0;
    const std::string& ClassName() const { return Properties().ClassName(); }

    // Copies every published property into the property of the same name of dest
    // (integers, Booleans, floats, date-times, strings; an integer also into a float).
    virtual void AssignTo(TPersistentEx& dest) const;
    // dest.Assign(src) copies by property name through src.AssignTo(dest).
    void Assign(const TPersistentEx& source) { source.AssignTo(*this); }
    // Copies every published property of source except the names listed (ignoring case).
    virtual void AssignFromExcept(const TPersistentEx& source, const std::vector<std::string>& excludeNames);

    // Direct access to a published field by its property entry.
    template <class M> M& FieldRef(const TPropInfo& p)
    {
        return *reinterpret_cast<M*>(reinterpret_cast<unsigned char*>(this) + p.Offset);
    }
    template <class M> const M& FieldRef(const TPropInfo& p) const
    {
        return *reinterpret_cast<const M*>(reinterpret_cast<const unsigned char*>(this) + p.Offset);
    }

    // Typed reads and writes of one published field with the usual conversions
    // between integer and float kinds; false when the kinds cannot meet.
    bool GetInteger(const TPropInfo& p, int64_t& value) const;
    bool GetFloat(const TPropInfo& p, double& value) const;
    bool SetInteger(const TPropInfo& p, int64_t value);
    bool SetFloat(const TPropInfo& p, double value);

protected:
    TPersistentEx() = default;
    TPersistentEx(const TPersistentEx&) = default;
    TPersistentEx& operator=(const TPersistentEx&) = default;
};

// Copies one field from src (described by sp) into dst (described by dp).
// False when the two kinds do not convert.
bool CopyPublishedField(const TPersistentEx& src, const TPropInfo& sp, TPersistentEx& dst, const TPropInfo& dp);
