#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class TPersistentEx;

// Date-times travel as days since 1899-12-30, the fraction being the time of day.
using TDateTime = double;

// The C++ type behind each wire kind:
//   Int8 int8_t, Int16 int16_t, Int32 int32_t, Int64 int64_t, Bool bool (4 bytes on the wire),
//   Single float, Double/DateTime double, String std::string (GBK bytes),
//   WideString std::u16string.
enum class TPropType : uint8_t
{
    Int8,
    Int16,
    Int32,
    Int64,
    Bool,
    Single,
    Double,
    DateTime,
    String,
    WideString,
};

struct TPropInfo
{
    const char* Name;
    TPropType Type;
    uint32_t Offset; // from the TPersistentEx sub-object

    bool IsInteger() const { return Type <= TPropType::Int64; }
    bool IsFloat() const
    {
        return Type == TPropType::Single || Type == TPropType::Double || Type == TPropType::DateTime;
    }
};

// The encoder's view of one field, in wire order. Wide8 copies 8 bytes: an 8-byte
// field, or a 4-byte one whose extra 4 bytes are still inside the object and land
// on wire bytes written after it. Copy4 is a 4-byte field where that does not hold;
// Other takes the general path by property.
enum class TEncodeKind : uint8_t
{
    Wide8,
    String,
    Copy4,
    Other,
};

struct TEncodeStep
{
    uint32_t Offset; // of the field in the object
    // Where its wire bytes start, counted from the end of the last variable-length
    // field before it (or the object's start): fixed fields then need no running position.
    uint32_t At;
    TEncodeKind Kind;
};

// Orders published names as the wire does: bytes AND 0xDF (a-z fold onto A-Z,
// digits sort before letters, "_" after them), a shorter prefix first.
int ComparePropNames(std::string_view a, std::string_view b);

// The published properties of one class in wire order, built once per class.
class TPropertyList
{
public:
    // objectSize: the bytes from the TPersistentEx sub-object to the end of the
    // object, 0 when unknown.
    TPropertyList(std::string className, std::vector<TPropInfo> props, std::size_t objectSize = 0);

    const std::string& ClassName() const { return m_className; }
    std::size_t Count() const { return m_props.size(); }
    const TPropInfo& operator[](std::size_t i) const { return m_props[i]; }
    const TPropInfo* begin() const { return m_props.data(); }
    const TPropInfo* end() const { return m_props.data() + m_props.size(); }
    // Case-insensitive; -1 when absent.
    int IndexOf(std::string_view name) const;
    const TPropInfo* Find(std::string_view name) const;

    // Precomputed for the encoder: the bytes of every field but the string bodies,
    // and where the strings live.
    std::size_t FixedSize() const { return m_fixedSize; }
    const std::vector<uint32_t>& StringOffsets() const { return m_stringOffsets; }
    const std::vector<uint32_t>& WideStringOffsets() const { return m_wideOffsets; }
    // One step per property, same index; HasOtherSteps tells whether any step needs
    // the general path; PlanTail is the bytes after the last variable-length field.
    const TEncodeStep* EncodePlan() const { return m_plan.data(); }
    bool HasOtherSteps() const { return m_hasOther; }
    std::size_t PlanTail() const { return m_planTail; }

private:
    std::string m_className;
    std::vector<TPropInfo> m_props;
    std::size_t m_fixedSize = 0;
    std::vector<uint32_t> m_stringOffsets;
    std::vector<uint32_t> m_wideOffsets;
    std::vector<TEncodeStep> m_plan;
    bool m_hasOther = false;
    std::size_t m_planTail = 0;
};

// Collects a class's published members once; Finish() sorts them into wire order.
// Offsets are taken from a default-constructed probe object, so T must be
// default-constructible and cheap to build.
template <class T> class TPropertyBuilder
{
public:
    explicit TPropertyBuilder(const char* className)
        : m_className(className)
    {
    }

    // Starts from a base class's published properties.
    TPropertyBuilder& Inherit(const TPropertyList& base)
    {
        m_props.insert(m_props.end(), base.begin(), base.end());
        return *this;
    }

    template <class C> TPropertyBuilder& Int(const char* name, int32_t C::*m) { return Add(name, TPropType::Int32, m); }
    template <class C> TPropertyBuilder& Int8(const char* name, int8_t C::*m) { return Add(name, TPropType::Int8, m); }
    template <class C> TPropertyBuilder& Int16(const char* name, int16_t C::*m)
    {
        return Add(name, TPropType::Int16, m);
    }
    template <class C> TPropertyBuilder& Int64(const char* name, int64_t C::*m)
    {
        return Add(name, TPropType::Int64, m);
    }
    template <class C> TPropertyBuilder& Bool(const char* name, bool C::*m) { return Add(name, TPropType::Bool, m); }
    template <class C> TPropertyBuilder& Single(const char* name, float C::*m)
    {
        return Add(name, TPropType::Single, m);
    }
    template <class C> TPropertyBuilder& Float(const char* name, double C::*m)
    {
        return Add(name, TPropType::Double, m);
    }
    template <class C> TPropertyBuilder& DateTime(const char* name, double C::*m)
    {
        return Add(name, TPropType::DateTime, m);
    }
    template <class C> TPropertyBuilder& String(const char* name, std::string C::*m)
    {
        return Add(name, TPropType::String, m);
    }
    template <class C> TPropertyBuilder& WideString(const char* name, std::u16string C::*m)
    {
        return Add(name, TPropType::WideString, m);
    }

    TPropertyList Finish()
    {
        const T& probe = Probe();
        const TPersistentEx& root = probe;
        const auto* end = reinterpret_cast<const unsigned char*>(&probe) + sizeof(T);
        return TPropertyList(m_className, std::move(m_props),
                             static_cast<std::size_t>(end - reinterpret_cast<const unsigned char*>(&root)));
    }

private:
    template <class C, class M> TPropertyBuilder& Add(const char* name, TPropType type, M C::*m)
    {
        const T& probe = Probe();
        const TPersistentEx& root = probe;
        const auto* base = reinterpret_cast<const unsigned char*>(&root);
        const auto* field = reinterpret_cast<const unsigned char*>(&(probe.*m));
        m_props.push_back({name, type, static_cast<uint32_t>(field - base)});
        return *this;
    }

    static const T& Probe()
    {
        static const T probe{};
        return probe;
    }

    const char* m_className;
    std::vector<TPropInfo> m_props;
};
