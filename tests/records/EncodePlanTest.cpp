// The encoder copies fixed fields by a per-class plan, widening 4-byte fields to
// 8-byte copies where it can. These records use every wire kind, and 4-byte fields
// at the very end of the object and of the record, so that any copy that reaches
// past a field, a record or the caller's buffer shows up.
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "TestSupport.h"
#include "records/CollectionEx.h"
#include "records/CollectionItemEx.h"
#include "records/PropertyList.h"

namespace {

// Declared out of wire order on purpose; the names fix the wire order A..L.
class TAllKinds : public TCollectionItemEx
{
public:
    static const TPropertyList& ClassProperties()
    {
        static const TPropertyList list = TPropertyBuilder<TAllKinds>("TAllKinds")
                                              .String("I_str", &TAllKinds::Str)
                                              .Int8("A_i8", &TAllKinds::I8)
                                              .WideString("J_wide", &TAllKinds::Wide)
                                              .Int16("B_i16", &TAllKinds::I16)
                                              .Int("C_i32", &TAllKinds::I32)
                                              .Int64("D_i64", &TAllKinds::I64)
                                              .Bool("E_bool", &TAllKinds::Flag)
                                              .Single("F_single", &TAllKinds::F32)
                                              .Float("G_double", &TAllKinds::F64)
                                              .DateTime("H_dt", &TAllKinds::When)
                                              .Int("K_i32", &TAllKinds::Tail)
                                              .Int("L_last", &TAllKinds::Last)
                                              .Finish();
        return list;
    }
    const TPropertyList& Properties() const override { return ClassProperties(); }

    std::string Str;
    std::u16string Wide;
    double F64 = 0;
    double When = 0;
    int64_t I64 = 0;
    int16_t I16 = 0;
    int8_t I8 = 0;
    bool Flag = false;
    float F32 = 0;
    int32_t I32 = 0;
    int32_t Tail = 0;
    int32_t Last = 0; // the object's and the record's last bytes
};

// A string, then two 4-byte fields that end both the record and the object.
class TStringThenInts : public TCollectionItemEx
{
public:
    static const TPropertyList& ClassProperties()
    {
        static const TPropertyList list = TPropertyBuilder<TStringThenInts>("TStringThenInts")
                                              .String("A", &TStringThenInts::Name)
                                              .Int("B", &TStringThenInts::First)
                                              .Int("C", &TStringThenInts::Second)
                                              .Finish();
        return list;
    }
    const TPropertyList& Properties() const override { return ClassProperties(); }

    std::string Name;
    int32_t First = 0;
    int32_t Second = 0;
};

TAllKinds Sample()
{
    TAllKinds r;
    r.Str = "EURUSD";
    r.Wide = u"\u4e2dx";
    r.F64 = 1.2345;
    r.When = 46000.75;
    r.I64 = -1234567890123LL;
    r.I16 = -2;
    r.I8 = -3;
    r.Flag = true;
    r.F32 = 2.5F;
    r.I32 = 0x01020304;
    r.Tail = -5;
    r.Last = 0x7F6E5D4C;
    return r;
}

std::string Le(const void* p, std::size_t n)
{
    return std::string(static_cast<const char*>(p), n);
}

std::string Expected(const TAllKinds& r)
{
    HandBytes b;
    const uint32_t flag = r.Flag ? 1 : 0;
    b.Raw(Le(&r.I8, 1)).Raw(Le(&r.I16, 2)).I32(r.I32).Raw(Le(&r.I64, 8)).I32(static_cast<int32_t>(flag));
    b.Raw(Le(&r.F32, 4)).F64(r.F64).F64(r.When).Str(r.Str);
    b.I32(static_cast<int32_t>(r.Wide.size())).Raw(Le(r.Wide.data(), 2 * r.Wide.size()));
    b.I32(r.Tail).I32(r.Last);
    return b.Bytes();
}

// Writes the item into buffers of every length around its size; bytes past the
// item and every byte of a buffer that was too short must keep their fill.
void CheckEveryLength(const TCollectionItemEx& item, const std::string& expected)
{
    const char fill = '\xAA';
    for (std::size_t maxLen = 0; maxLen <= expected.size() + 2; ++maxLen) {
        std::string buf(expected.size() + 16, fill);
        std::size_t written = 12345;
        const bool ok = item.WriteToBuf(buf.data(), maxLen, written);
        if (maxLen < expected.size()) {
            EXPECT_FALSE(ok) << "maxLen " << maxLen;
            EXPECT_EQ(buf, std::string(buf.size(), fill)) << "maxLen " << maxLen;
            continue;
        }
        ASSERT_TRUE(ok) << "maxLen " << maxLen;
        EXPECT_EQ(written, expected.size());
        EXPECT_EQ(buf.substr(0, written), expected) << "maxLen " << maxLen;
        EXPECT_EQ(buf.substr(written), std::string(buf.size() - written, fill)) << "maxLen " << maxLen;
    }
}

} // namespace

TEST(EncodePlan, EveryKindEncodesInWireOrderWithinItsBytes)
{
    const TAllKinds r = Sample();
    const std::string expected = Expected(r);
    ASSERT_EQ(expected.size(), 1u + 2 + 4 + 8 + 4 + 4 + 8 + 8 + (4 + 6) + (4 + 4) + 4 + 4);
    CheckEveryLength(r, expected);

    TAllKinds back;
    std::size_t consumed = 0;
    ASSERT_TRUE(back.ReadObjectFromBuf(expected.data(), expected.size(), consumed));
    EXPECT_EQ(consumed, expected.size());
    EXPECT_EQ(Expected(back), expected);
}

TEST(EncodePlan, FourByteFieldsEndingTheRecordStayInside)
{
    struct Case
    {
        std::string name;
        int32_t first, second;
    };
    const Case cases[] = {{"", 1, 2}, {"x", -1, 0x7FFFFFFF}, {std::string(300, 'q'), 0, -7}};
    for (const Case& c : cases) {
        TStringThenInts r;
        r.Name = c.name;
        r.First = c.first;
        r.Second = c.second;
        CheckEveryLength(r, HandBytes().Str(c.name).I32(c.first).I32(c.second).Bytes());
    }

    // In a list the last item must not write past the caller's limit either.
    TCollectionOf<TStringThenInts, TCollectionEx> list;
    for (int i = 0; i < 3; ++i) {
        TStringThenInts* item = list.Add();
        item->Name = std::string(static_cast<std::size_t>(i), 'n');
        item->First = i;
        item->Second = -i;
    }
    std::string expected;
    for (int i = 0; i < 3; ++i)
        expected += HandBytes().Str(std::string(static_cast<std::size_t>(i), 'n')).I32(i).I32(-i).Bytes();
    std::string buf(expected.size() + 16, '\xAA');
    std::size_t written = 0;
    ASSERT_TRUE(list.WriteToBuf(buf.data(), expected.size(), written));
    EXPECT_EQ(buf.substr(0, written), expected);
    EXPECT_EQ(buf.substr(written), std::string(16, '\xAA'));
}
