/*
 * Checks the fixed-size binary records TTickRecord and TOrderResult against bytes laid out by
 * hand. Decoding must read each field at its offset, and encoding the decoded record must give
 * back the same bytes. Short or null buffers must be refused without touching the record.
 * Fixed-width text fields must stay bounded whether or not they end in a zero.
 */
#include <array>
#include <cstring>

#include <gtest/gtest.h>

#include "records/OrderResult.h"
#include "records/TickRecord.h"

namespace {

// Bytes laid out by hand, independent of the encoders.
std::array<unsigned char, 45> HandTick()
{
    // Layout: the symbol fills bytes 0 to 7, and bid, ask, high and low are doubles at 8, 16, 24
    // and 32. A 32-bit time follows at 40 and one signed direction byte at 44. Time 0x12345678 is
    // stored 78 56 34 12, and 0xFF reads back as -1.
    std::array<unsigned char, 45> b{};
    std::memcpy(b.data(), "EURUSD", 6);
    const double bid = 1.2345, ask = 1.2347, high = 1.25, low = 1.2;
    std::memcpy(b.data() + 8, &bid, 8); // test host is little-endian
    std::memcpy(b.data() + 16, &ask, 8);
    std::memcpy(b.data() + 24, &high, 8);
    std::memcpy(b.data() + 32, &low, 8);
    b[40] = 0x78;
    b[41] = 0x56;
    b[42] = 0x34;
    b[43] = 0x12;
    b[44] = 0xFF;
    return b;
}

TEST(TickRecord, DecodesHandBuiltBytesAndEncodesThemBack)
{
    const auto bytes = HandTick();
    TTickRecord t;
    ASSERT_TRUE(t.Decode(bytes.data(), bytes.size()));
    EXPECT_EQ(t.SymbolView(), "EURUSD");
    EXPECT_EQ(t.Bid, 1.2345);
    EXPECT_EQ(t.Ask, 1.2347);
    EXPECT_EQ(t.High, 1.25);
    EXPECT_EQ(t.Low, 1.2);
    EXPECT_EQ(t.Time, 0x12345678);
    EXPECT_EQ(t.Direction, -1);

    std::array<unsigned char, 45> out{};
    t.Encode(out.data());
    EXPECT_EQ(out, bytes);
}

TEST(TickRecord, ShortBufferLeavesRecordUnchanged)
{
    const auto bytes = HandTick();
    TTickRecord t;
    t.SetSymbol("KEEP");
    // 44 bytes is one short of the record, and a null buffer fails even with the full length. The
    // symbol set before and the default zero bid both survive.
    EXPECT_FALSE(t.Decode(bytes.data(), 44));
    EXPECT_FALSE(t.Decode(nullptr, 45));
    EXPECT_EQ(t.SymbolView(), "KEEP");
    EXPECT_EQ(t.Bid, 0);
}

TEST(TickRecord, EightCharacterSymbolHasNoTerminator)
{
    TTickRecord t;
    // Ten characters are cut to the eight-byte field with no terminator. Setting XY afterwards
    // zero-fills the rest of the field.
    t.SetSymbol("ABCDEFGHIJ");
    EXPECT_EQ(t.SymbolView(), "ABCDEFGH");
    t.SetSymbol("XY");
    EXPECT_EQ(t.SymbolView(), "XY");
    EXPECT_EQ(t.Symbol[2], 0);
}

TEST(OrderResult, DecodesHandBuiltBytesAndEncodesThemBack)
{
    // The bill id fills bytes 0 to 11 and the price sits at 12, followed by two 16-bit fields.
    // 5002 is 0x138A, stored 8A 13, and 30008 is 0x7538, stored 38 75.
    std::array<unsigned char, 24> b{};
    std::memcpy(b.data(), "B0001", 5);
    const double price = 7.1234;
    std::memcpy(b.data() + 12, &price, 8);
    b[20] = 5002 & 0xFF;
    b[21] = 5002 >> 8;
    b[22] = 30008 & 0xFF;
    b[23] = 30008 >> 8;

    TOrderResult r;
    ASSERT_TRUE(r.Decode(b.data(), b.size()));
    EXPECT_EQ(r.BillIdView(), "B0001");
    EXPECT_EQ(r.Price, 7.1234);
    EXPECT_EQ(r.Status, 5002);
    EXPECT_EQ(r.Code, 30008);
    EXPECT_FALSE(r.Done());

    std::array<unsigned char, 24> out{};
    r.Encode(out.data());
    EXPECT_EQ(out, b);
    EXPECT_FALSE(r.Decode(b.data(), 23));
}

TEST(OrderResult, TwelveByteBillIdWithoutTerminatorStaysBounded)
{
    std::array<unsigned char, 24> b{};
    std::memset(b.data(), 'Z', 12);
    TOrderResult r;
    ASSERT_TRUE(r.Decode(b.data(), b.size()));
    EXPECT_EQ(r.BillIdView(), "ZZZZZZZZZZZZ");
    // SetBillId keeps at most 11 characters, while Decode accepts all 12 bytes.
    r.SetBillId("0123456789ABCDEF");
    EXPECT_EQ(r.BillIdView(), "0123456789A");
}

} // namespace
