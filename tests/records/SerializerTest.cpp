/*
 * Tests the binary encoding of records and the way collections read and write buffers, files and
 * streams. Strings are written as an int32 length followed by the bytes, and integers as int32.
 * Failed reads leave unread fields as they were, and allocation tracking shows that a declared
 * length is checked before anything is allocated for it. Further tests cover the append, clear and
 * insert-at-front modes of ReadFromBuf, partial writes, reentrant locking, copying fields by name
 * across classes, and fixed byte layouts built field by field.
 */
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "TestSupport.h"
#include "core/MemoryStream.h"
#include "records/CustBillSumms.h"
#include "records/CustBills.h"
#include "records/Customers.h"
#include "records/Products.h"
#include "records/Serializer.h"
#include "records/SysParams.h"

// Records the largest single allocation while armed, to prove that a declared
// length is never allocated before it is checked. Under AddressSanitizer the
// allocator's own hook watches; elsewhere a replaced operator new does.
namespace {
// Tracking is armed only around the call under test, and the largest size seen is the value the
// test checks.
std::atomic<bool> g_trackAllocations{false};
std::atomic<std::size_t> g_largestAllocation{0};

// Keeps the largest size noted while armed, and does nothing while disarmed.
void NoteAllocation(std::size_t size)
{
    if (g_trackAllocations.load(std::memory_order_relaxed) && size > g_largestAllocation.load())
        g_largestAllocation = size;
}
} // namespace

#if defined(__SANITIZE_ADDRESS__)
// Exported by the sanitizer runtime (GCC ships no header for it).
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*, std::size_t),
                                                         void (*free_hook)(const volatile void*));

namespace {
void MallocHook(const volatile void*, std::size_t size)
{
    NoteAllocation(size);
}

// Only allocation sizes matter, so frees need no work.
void FreeHook(const volatile void*) {}

// The runtime refuses hooks unless both are given.
const int g_hooksInstalled = __sanitizer_install_malloc_and_free_hooks(MallocHook, FreeHook);
} // namespace
#else
// Records the size, then allocates with malloc. A request of 0 bytes is given 1 byte so a usable
// pointer comes back, and a failed allocation throws bad_alloc.
void* operator new(std::size_t size)
{
    NoteAllocation(size);
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}

// Records the size, and returns null on failure instead of throwing.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    NoteAllocation(size);
    return std::malloc(size ? size : 1);
}

// The array forms forward to the scalar forms, so their sizes are recorded too.
void* operator new[](std::size_t size)
{
    return operator new(size);
}

void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept
{
    return operator new(size, tag);
}

// Every replaced new allocates with malloc, so every form of delete must release with free.
void operator delete(void* p) noexcept
{
    std::free(p);
}

void operator delete(void* p, const std::nothrow_t&) noexcept
{
    std::free(p);
}

void operator delete[](void* p) noexcept
{
    std::free(p);
}

void operator delete[](void* p, std::size_t) noexcept
{
    std::free(p);
}

void operator delete[](void* p, const std::nothrow_t&) noexcept
{
    std::free(p);
}

void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}
#endif

namespace {

// Expected bytes of one parameter item: id, then value, then state as int32.
std::string Param(const std::string& id, const std::string& value, int32_t state)
{
    return HandBytes().Str(id).Str(value).I32(state).Bytes();
}

// Encodes into a 4096-byte buffer and trims it to the bytes actually written.
std::string Encode(const TCollectionItemEx& item)
{
    std::string out(4096, '\0');
    std::size_t written = 0;
    EXPECT_TRUE(item.WriteToBuf(out.data(), out.size(), written));
    out.resize(written);
    return out;
}

// The id field is written as a zero length with no string bytes after it.
TEST(Serializer, EmptyStringIsFourZeroBytes)
{
    TSYSParamItem item;
    item.ParamId = "";
    item.ParamValue = "xy";
    item.State = 7;
    EXPECT_EQ(Encode(item), Param("", "xy", 7));
    EXPECT_EQ(Encode(item).substr(0, 4), std::string(4, '\0'));
}

// A buffer of exactly the encoded size is enough. One byte less fails before anything is written,
// so both the buffer and the written count keep their sentinel values.
TEST(Serializer, ItemWriteToBufFitsExactlyAndLeavesBufferAloneWhenShort)
{
    TSYSParamItem item;
    item.ParamId = "ServerTimeZone";
    item.ParamValue = "8";
    item.State = 1;
    const std::size_t size = Param("ServerTimeZone", "8", 1).size();

    std::string buf(size, '\x55');
    std::size_t written = 99;
    ASSERT_TRUE(item.WriteToBuf(buf.data(), size, written));
    EXPECT_EQ(written, size);
    EXPECT_EQ(buf, Param("ServerTimeZone", "8", 1));

    std::string shortBuf(size, '\x55');
    written = 99;
    EXPECT_FALSE(item.WriteToBuf(shortBuf.data(), size - 1, written));
    EXPECT_EQ(shortBuf, std::string(size, '\x55'));
    EXPECT_EQ(written, 99u);
}

TEST(Serializer, ReadReportsConsumedBytesOfOneItem)
{
    const std::string bytes = Param("A", "", 1) + Param("B", "x", 0);
    TSYSParamItem item;
    std::size_t consumed = 0;
    ASSERT_TRUE(item.ReadObjectFromBuf(bytes.data(), bytes.size(), consumed));
    // Only the first item is read: 4 + 1 for "A", 4 + 0 for "", and 4 for the state, giving 13.
    EXPECT_EQ(consumed, 13u);
    EXPECT_EQ(item.ParamId, "A");
    EXPECT_EQ(item.State, 1);
}

// Each case fails at a different field. Fields read before the failure keep their new values,
// later fields stay "old", and State is never reached. No allocation comes near a declared length.
TEST(Serializer, BadInputFailsWithoutTouchingUnreadFields)
{
    struct Case
    {
        const char* what;
        std::string bytes;
        std::string error;   // expected reason
        std::string paramId; // field values after the failed read
        std::string paramValue;
    };
    const std::vector<Case> cases = {
        {"huge length", HandBytes().I32(2147483647).Raw("abc").Bytes(),
         "Stream read error: Invalid string length \"2147483647", "old", "old"},
        {"length past end", HandBytes().Str("A").I32(10).Raw("abc").Bytes(), "Stream read error", "A", "old"},
        {"truncated integer", HandBytes().Str("A").Str("B").Raw("\x01\x00").Bytes(), "Stream read error", "A", "B"},
        {"truncated length", std::string("\x01\x00", 2), "Stream read error", "old", "old"},
    };
    // The watch itself must see allocations, or the checks below prove nothing.
    g_largestAllocation = 0;
    // Proves the watch sees a known 4096-byte allocation, so the low maximum below is meaningful.
    g_trackAllocations = true;
    auto probe = std::make_unique<std::vector<char>>(4096);
    g_trackAllocations = false;
    ASSERT_GE(g_largestAllocation.load(), 4096u);
    probe.reset();

    for (const Case& c : cases) {
        TSYSParamItem item;
        item.ParamId = "old";
        item.ParamValue = "old";
        item.State = 42;
        TSerializer serializer;
        std::size_t consumed = 0;
        g_largestAllocation = 0;
        g_trackAllocations = true;
        // Arguments run item, data, consumed, size, unlike the item method's own order.
        const bool ok = serializer.ReadObjectFromBuf(item, c.bytes.data(), consumed, c.bytes.size());
        g_trackAllocations = false;
        EXPECT_FALSE(ok) << c.what;
        EXPECT_EQ(serializer.LastError(), c.error) << c.what;
        EXPECT_EQ(item.ParamId, c.paramId) << c.what;
        EXPECT_EQ(item.ParamValue, c.paramValue) << c.what;
        EXPECT_EQ(item.State, 42) << c.what;
        // Far below any declared length here; the sanitizer's hook also sees the C
        // library's own buffers (the failure's log line), which stay small.
        EXPECT_LT(g_largestAllocation.load(), 64u * 1024) << c.what;
    }
}

// A negative length gives an empty string and consumes only its 4-byte prefix: 4 + (4 + 1) + 4 =
// 13 bytes in all.
TEST(Serializer, NegativeLengthReadsAsEmptyString)
{
    const std::string bytes = HandBytes().I32(-5).Str("v").I32(3).Bytes();
    TSYSParamItem item;
    item.ParamId = "old";
    std::size_t consumed = 0;
    ASSERT_TRUE(item.ReadObjectFromBuf(bytes.data(), bytes.size(), consumed));
    EXPECT_EQ(item.ParamId, "");
    EXPECT_EQ(consumed, bytes.size());
}

TEST(Serializer, ItemReadFailureIsLogged)
{
    ScratchHome home;
    TSYSParamItem item;
    std::size_t consumed = 0;
    EXPECT_FALSE(item.ReadObjectFromBuf("x", 0, consumed)); // zero bytes: no attempt, no log
    EXPECT_TRUE(home.LogMessages().empty());
    const std::string bytes = HandBytes().I32(2147483647).Bytes();
    EXPECT_FALSE(item.ReadObjectFromBuf(bytes.data(), bytes.size(), consumed));
    // The failed read is logged once.
    EXPECT_EQ(home.LogMessages(), std::vector<std::string>{"TCollectionItemEx.ReadObjectFromBuf Failed"});
}

// Calling with two arguments appends. A third argument of true clears the collection first, and a
// fourth of true inserts each item at the front, which reverses the order. A null buffer of size 0
// succeeds and leaves the items as they were.
TEST(Collection, ReadFromBufAppendsClearsOrInsertsAtFront)
{
    const std::string three = Param("A", "1", 1) + Param("B", "2", 1) + Param("C", "3", 1);
    auto ids = [](const TSYSParams& p) {
        std::string s;
        for (int i = 0; i < p.Count(); ++i)
            s += p.GetItem(i)->ParamId;
        return s;
    };
    TSYSParams params;
    ASSERT_TRUE(params.ReadFromBuf(three.data(), three.size()));
    EXPECT_EQ(ids(params), "ABC");
    ASSERT_TRUE(params.ReadFromBuf(three.data(), three.size()));
    EXPECT_EQ(ids(params), "ABCABC");
    ASSERT_TRUE(params.ReadFromBuf(three.data(), three.size(), true));
    EXPECT_EQ(ids(params), "ABC");
    ASSERT_TRUE(params.ReadFromBuf(three.data(), three.size(), true, true));
    EXPECT_EQ(ids(params), "CBA");
    ASSERT_TRUE(params.ReadFromBuf(nullptr, 0, false));
    EXPECT_EQ(params.Count(), 3);
}

TEST(Collection, TrailingGarbageKeepsThePartialItemAndFails)
{
    ScratchHome home;
    const std::string bytes = Param("A", "1", 1) + Param("B", "2", 1) + Param("C", "3", 1) + std::string(5, '\0');
    TSYSParams params;
    EXPECT_FALSE(params.ReadFromBuf(bytes.data(), bytes.size()));
    // The partly read fourth item stays in the collection even though the call fails.
    ASSERT_EQ(params.Count(), 4);
    EXPECT_EQ(params.GetItem(2)->ParamId, "C");
    EXPECT_EQ(params.GetItem(3)->ParamId, ""); // two empty strings read, the integer is missing
    EXPECT_EQ(home.LogMessages(), std::vector<std::string>{"TCollectionItemEx.ReadObjectFromBuf Failed"});
}

// An empty collection succeeds even with a zero-size buffer. Each item here takes 4 + 1 + 4 + 4 =
// 13 bytes, so a buffer of 39 − 1 = 38 holds two items (26 bytes), and the third is neither
// written nor split.
TEST(Collection, WriteToBufStopsAtTheFirstItemThatDoesNotFit)
{
    ScratchHome home;
    TSYSParams params;
    std::size_t written = 7;
    unsigned char none[1];
    ASSERT_TRUE(params.WriteToBuf(none, 0, written));
    EXPECT_EQ(written, 0u);

    for (const char* id : {"A", "B", "C"}) {
        TSYSParamItem* p = params.Add();
        p->ParamId = id;
        p->State = 1;
    }
    const std::string all = Param("A", "", 1) + Param("B", "", 1) + Param("C", "", 1);
    std::string buf(all.size(), '\0');
    ASSERT_TRUE(params.WriteToBuf(buf.data(), buf.size(), written));
    EXPECT_EQ(written, all.size());
    EXPECT_EQ(buf, all);

    EXPECT_FALSE(params.WriteToBuf(buf.data(), all.size() - 1, written));
    EXPECT_EQ(written, 26u);
    EXPECT_EQ(home.LogMessages(),
              std::vector<std::string>{"TSYSParams  WriteToBuf  Not enough buf  Count: 3  maxlen: 38)"});
}

// A missing file loads as success with no items. LoadFromFile appends to what is already there. A
// trailing length with no string bytes fails the load but keeps the items read before it.
// LoadFromStream reads from an in-memory stream.
TEST(Collection, FilesRoundTripAndAPartialTailIsDropped)
{
    ScratchHome home;
    TSYSParams params;
    params.FileName = home.Path("missing.dat");
    EXPECT_TRUE(params.LoadFromFile());
    EXPECT_EQ(params.Count(), 0);

    params.FileName = home.Path("params.dat");
    for (const char* id : {"X", "Y"})
        params.Add()->ParamId = id;
    ASSERT_TRUE(params.SaveToFile());
    home.WriteFile("tail.dat", Param("X", "", 0) + Param("Y", "", 0) + std::string("\x01\x00\x00\x00", 4));

    TSYSParams loaded;
    loaded.Add()->ParamId = "kept";
    loaded.FileName = home.Path("params.dat");
    ASSERT_TRUE(loaded.LoadFromFile());
    ASSERT_EQ(loaded.Count(), 3); // appends, does not clear
    EXPECT_EQ(loaded.GetItem(2)->ParamId, "Y");

    TSYSParams partial;
    partial.FileName = home.Path("tail.dat");
    EXPECT_FALSE(partial.LoadFromFile());
    EXPECT_EQ(partial.Count(), 2);

    TMemoryStream stream(Param("S", "", 1));
    TSYSParams fromStream;
    ASSERT_TRUE(fromStream.LoadFromStream(stream));
    EXPECT_EQ(fromStream.GetItem(0)->ParamId, "S");
}

// FindParam takes the lock again on the thread that holds it without blocking, while a try_lock
// from another thread fails until Unlock.
TEST(Collection, LockIsReentrantAndExcludesOtherThreads)
{
    TSYSParams params;
    params.Add()->ParamId = "P";
    params.Lock();
    TSYSParamItem* item = nullptr;
    EXPECT_TRUE(params.FindParam("p", item)); // takes the lock again on this thread
    bool otherGotIt = true;
    std::thread other([&] {
        otherGotIt = params.Mutex().try_lock();
        if (otherGotIt)
            params.Mutex().unlock();
    });
    other.join();
    EXPECT_FALSE(otherGotIt);
    params.Unlock();
}

TEST(Assign, CopiesByNameAcrossClassesAndHonoursExclusions)
{
    TCustBillItem bill;
    bill.Symbol = "EURUSD";
    bill.itype = 1;
    bill.CustId = "c1";
    bill.Qty = 3;
    bill.OpenPrice = 1.25;
    TCustBillSummItem summ;
    summ.ClosePrice = 9;
    // Fields are matched by name, so a field the source holds as 0 overwrites the destination's 9.
    summ.Assign(bill); // dest.Assign(source) goes through source.AssignTo(dest)
    EXPECT_EQ(summ.Symbol, "EURUSD");
    EXPECT_EQ(summ.itype, 1);
    EXPECT_EQ(summ.Qty, 3);
    EXPECT_EQ(summ.OpenPrice, 1.25);
    EXPECT_EQ(summ.ClosePrice, 0); // bill.ClosePrice was 0

    TCustomerItem a;
    a.CustId = "new";
    a.password = "digest";
    a.bOnline = 0;
    a.Balance = 10;
    TCustomerItem b;
    b.CustId = "old";
    b.password = "keep";
    b.bOnline = 1;
    // The names to skip are matched without regard to case, so these two fields keep their old
    // values.
    b.AssignFromExcept(a, {"PASSWORD", "bonline"});
    EXPECT_EQ(b.CustId, "new");
    EXPECT_EQ(b.Balance, 10);
    EXPECT_EQ(b.password, "keep");
    EXPECT_EQ(b.bOnline, 1);
}

// Bytes built field by field from the published tables, not by our encoder.
TEST(IndependentLayout, ProductAndBillDecodeByteForByte)
{
    // Every field of a product is written in wire order. Exact equality on the decoded doubles
    // holds because each one is copied bit for bit.
    HandBytes product;
    product.F64(7.1235)
        .I32(1)
        .I32(1)
        .F64(7.1230)
        .I32(1)
        .F64(0.5)
        .F64(0.25)
        .Str("USD")
        .I32(3)
        .Str("")
        .I32(100000)
        .Str("CNY")
        .I32(4)
        .I32(4)
        .Str("USDCNY.d")
        .F64(0.0001)
        .I32(0)
        .F64(1000)
        .I32(0)
        .F64(1.5)
        .F64(10)
        .I32(0)
        .I32(20)
        .I32(2)
        .I32(15)
        .F64(1)
        .I32(5)
        .F64(0.1)
        .I32(1)
        .F64(0.2)
        .F64(0.1404)
        .Str("")
        .I32(0)
        .I32(0)
        .Str("")
        .Str("")
        .F64(0)
        .F64(0)
        .I32(3)
        .Str("Dollar/Yuan")
        .I32(1)
        .I32(10)
        .Str("USDCNY");
    TProductItem p;
    std::size_t consumed = 0;
    ASSERT_TRUE(p.ReadObjectFromBuf(product.Bytes().data(), product.Size(), consumed));
    // Consuming the whole buffer shows that no field of the layout was left unread.
    EXPECT_EQ(consumed, product.Size());
    EXPECT_EQ(p.Ask, 7.1235);
    EXPECT_EQ(p.Bid, 7.1230);
    EXPECT_EQ(p.COMMCLOSE, 0.25);
    EXPECT_EQ(p.DAmount, 100000);
    EXPECT_EQ(p.DesCurency, "CNY");
    EXPECT_EQ(p.DSymbol, "USDCNY.d");
    EXPECT_EQ(p.dUnit, 0.0001);
    EXPECT_EQ(p.HangPips, 20);
    EXPECT_EQ(p.itype, 2);
    EXPECT_EQ(p.LimitPips, 15);
    EXPECT_EQ(p.Rate, 0.1404);
    EXPECT_EQ(p.Seq, 3);
    EXPECT_EQ(p.sName, "Dollar/Yuan");
    EXPECT_EQ(p.StopPips, 10);
    EXPECT_EQ(p.Symbol, "USDCNY");
    // Re-encoding gives back the same bytes, so reader and writer share one layout.
    EXPECT_EQ(Encode(p), product.Bytes());

    HandBytes bill;
    bill.Str("alias")
        .Str("")
        .I32(200000)
        .Str("B0001")
        .Str("ck")
        .I32(0)
        .F64(1.2050)
        .I32(0)
        .F64(-3)
        .Str("C01")
        .Str("c1")
        .Str("Name")
        .F64(45000.5)
        .F64(0.0001)
        .I32(77)
        .I32(1)
        .I32(100)
        .F64(1.3)
        .F64(500)
        .F64(1.2)
        .I32(50)
        .F64(1.2001)
        .F64(-0.5)
        .I32(2)
        .Str("")
        .F64(0)
        .I32(0)
        .I32(0)
        .Str("")
        .Str("")
        .F64(0)
        .F64(0)
        .I32(1)
        .F64(1.1)
        .I32(0)
        .Str("MO")
        .Str("EURUSD")
        .I32(100000)
        .F64(2400)
        .F64(45001.25);
    TCustBillItem b;
    ASSERT_TRUE(b.ReadObjectFromBuf(bill.Bytes().data(), bill.Size(), consumed));
    EXPECT_EQ(consumed, bill.Size());
    EXPECT_EQ(b.AlertAlias, "alias");
    EXPECT_EQ(b.Amount, 200000);
    EXPECT_EQ(b.BillId, "B0001");
    EXPECT_EQ(b.ClosePrice, 1.2050);
    EXPECT_EQ(b.Comm, -3);
    EXPECT_EQ(b.dtOpen, 45000.5);
    EXPECT_EQ(b.FId, 77);
    EXPECT_EQ(b.itype, 1);
    EXPECT_EQ(b.Limit, 1.3);
    EXPECT_EQ(b.pips, 50);
    EXPECT_EQ(b.Qty, 2);
    EXPECT_EQ(b.State, 1);
    EXPECT_EQ(b.Stop, 1.1);
    EXPECT_EQ(b.stype, "MO");
    EXPECT_EQ(b.Symbol, "EURUSD");
    EXPECT_EQ(b.usedMrg, 2400);
    EXPECT_EQ(b.validDt, 45001.25);
    // The bill layout round-trips byte for byte in the same way.
    EXPECT_EQ(Encode(b), bill.Bytes());
}

} // namespace
