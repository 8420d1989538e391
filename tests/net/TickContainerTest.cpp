/*
 * Exercises TTickContainer by feeding tick messages two ways: through a real TCP link from a
 * TTestServer, or by calling its receive handler directly through Feed. The tests then check the
 * stored last ticks, the per-symbol history limit, observer order, filtering, raw-quote conversion
 * and failure logging. The fixture registers two observers that share one callback, and each
 * notification goes into `seen` tagged with the observer's name. Fed messages are processed only
 * after the store is made active, so most tests call Activate first.
 */
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "NetTestSupport.h"
#include "core/ToolsUtils.h"
#include "net/IPClientX.h"
#include "net/TickContainer.h"
#include "net/TickUpdateObserver.h"
#include "records/WireBytes.h"

namespace {

// Builds one encoded TTickRecord of exactly TTickRecord::kSize bytes. A zero ask becomes bid +
// 0.0002. The fixed Time of 12345 lets tests see that the store puts in its own receive time.
std::string TickBytes(const std::string& symbol, double bid, double ask = 0)
{
    TTickRecord t;
    t.SetSymbol(symbol);
    t.Bid = bid;
    t.Ask = ask == 0 ? bid + 0.0002 : ask;
    t.High = bid + 1;
    t.Low = bid - 1;
    t.Time = 12345;
    t.Direction = 1;
    std::string out(TTickRecord::kSize, '\0');
    t.Encode(reinterpret_cast<unsigned char*>(out.data()));
    return out;
}

// Lays out a raw quote of kRawQuoteSize zeroed bytes: the data symbol cut to 8 bytes and
// zero-padded, then bid at offset 8, high at 16, low at 24 and an int32 time at 32.
std::string RawQuote(const std::string& dSymbol, double bid, double high, double low, int32_t time)
{
    std::string out(TTickContainer::kRawQuoteSize, '\0');
    auto* p = reinterpret_cast<unsigned char*>(out.data());
    std::memcpy(p, dSymbol.data(), std::min<std::size_t>(dSymbol.size(), 8));
    WireBytes::PutDouble(p + 8, bid);
    WireBytes::PutDouble(p + 16, high);
    WireBytes::PutDouble(p + 24, low);
    WireBytes::PutInt32(p + 32, time);
    return out;
}

// Collects what one observer saw, tagged with its name.
struct TSeen
{
    std::string Observer;
    std::string Symbol;
    double Bid;
};

class TickContainerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ClearLog();
        // In this mode each payload is read as a run of whole TTickRecords; the raw-quote test
        // turns it off.
        store.TickRecordMode = true;
        // The last argument shows up as the spread in points: in the raw-quote test, EURUSD's ask
        // is bid + 2 × 0.0001.
        store.AddSymbol("EURUSD", "EUR", 0.0001, 2);
        store.AddSymbol("XAUUSD", "GOLD", 0.01, 50);
        // Both observers get the same lambda, which tells them apart by comparing the sender with
        // &first.
        for (auto* o : {&first, &second}) {
            o->OnTickUpdate = [this](TTickUpdateObserver* sender, const TTickRecord& t) {
                seen.push_back({sender == &first ? "first" : "second", std::string(t.SymbolView()), t.Bid});
            };
        }
        store.AddObserver(&first);
        store.AddObserver(&second);
        // This duplicate is ignored, so each tick makes exactly two notifications, one per
        // observer. The counts of 62 and 4 in later tests depend on that.
        store.AddObserver(&first); // kept once
    }

    // Marks the store active without a server: replayed messages are processed.
    void Activate() { store.SetActive(true); }

    void Feed(const std::string& payload)
    {
        // Skips the socket by handing the store its own connection and the tick message type, as
        // if the payload had arrived over the link.
        store.OnIPClientRecvDataX(&store.Connection(), "", 0, TTickContainer::kTickMessage, payload.data(),
                                  static_cast<int>(payload.size()));
    }

    TTickContainer store;
    TTickUpdateObserver first;
    TTickUpdateObserver second;
    std::vector<TSeen> seen;
};

} // namespace

TEST_F(TickContainerTest, FeedOverALinkStoresAndNotifiesInRegistrationOrder)
{
    TTestServer server(true);
    store.Host = "127.0.0.1";
    store.Port = server.Port();
    store.SetActive(true);
    ASSERT_TRUE(store.Connection().Connected());
    // Waits until the server has accepted the store's connection, so LastPeer gives Send a target.
    ASSERT_TRUE(WaitFor([&] { return server.LastPeer() != nullptr; }, 1000));

    const std::string header("\x91\x01\0\0\0", 5);
    // The lowercase "eurusd" still reaches the EURUSD entry; it shows up below as the 1.1
    // notifications.
    server.Send(server.LastPeer(), header + TickBytes("eurusd", 1.1) + TickBytes("XAUUSD", 1900.5));
    server.Send(server.LastPeer(), header + TickBytes("EURUSD", 1.2) + "x");                     // 91 bytes: dropped
    // A message of another type is ignored without a failure log, since the log holds only one
    // failure.
    server.Send(server.LastPeer(), std::string("\x92\x01\0\0\0", 5) + TickBytes("EURUSD", 1.3)); // not 401
    server.Send(server.LastPeer(), header + TickBytes("EURUSD", 1.4));
    // The link keeps its order: once this last tick is seen, everything before it was.
    server.Send(server.LastPeer(), header + TickBytes("XAUUSD", 2.5));
    ASSERT_TRUE(WaitFor([&] { return !seen.empty() && seen.back().Bid == 2.5; }, 1000));
    ASSERT_GE(seen.size(), 2u);
    // Removes the two notifications of the marker tick, leaving only the ticks under test.
    seen.resize(seen.size() - 2);

    const std::vector<std::pair<std::string, double>> expected = {
        {"first", 1.1}, {"second", 1.1}, {"first", 1900.5}, {"second", 1900.5}, {"first", 1.4}, {"second", 1.4}};
    ASSERT_EQ(seen.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(seen[i].Observer, expected[i].first) << i;
        EXPECT_EQ(seen[i].Bid, expected[i].second) << i;
    }
    EXPECT_EQ(CountOf(LogText(), "TTickContainer.OnIPClientRecvDataX  Failed"), 1u);

    TTickRecord last;
    ASSERT_TRUE(store.GetLastTick("EURUSD", last));
    EXPECT_EQ(last.Bid, 1.4);
    // The receive time replaces the server's.
    EXPECT_NEAR(last.Time, NowUnixTime(), 2);
    TTickRecord none;
    // A symbol that was never added gives false.
    EXPECT_FALSE(store.GetLastTick("GBPUSD", none));
}

TEST_F(TickContainerTest, KeepsTheLastMaxTicksAndIgnoresZeroBidsAndInactiveStore)
{
    // This message arrives before activation, so it is neither stored nor reported: Tick(0) is 2
    // below, not 1.0.
    Feed(TickBytes("EURUSD", 1.0)); // not active yet
    Activate();
    std::string batch;
    for (int i = 1; i <= 31; ++i)
        batch += TickBytes("EURUSD", i);
    // A zero bid is skipped, and so is the unknown symbol on the next line; neither notifies
    // anyone.
    batch += TickBytes("EURUSD", 0);
    batch += TickBytes("UNKNOWN", 5);
    Feed(batch);

    TSymbolTicks* entry = nullptr;
    ASSERT_TRUE(store.FindSymbol("eurusd", entry));
    // The history keeps 30 entries. The 31 bids 1..31 push out bid 1, so index 0 holds 2 and index
    // 29 holds 31, while seen holds 31 × 2 = 62.
    ASSERT_EQ(entry->TickCount(), 30);
    EXPECT_EQ(entry->Tick(0).Bid, 2); // the first was pushed out
    EXPECT_EQ(entry->Tick(29).Bid, 31);
    EXPECT_EQ(seen.size(), 62u);

    // Once inactive, the store neither records nor notifies, so both the history and the count
    // stay where they were.
    store.SetActive(false);
    Feed(TickBytes("EURUSD", 99));
    EXPECT_EQ(entry->Tick(29).Bid, 31);
    EXPECT_EQ(seen.size(), 62u);
}

TEST_F(TickContainerTest, FailingObserverIsLoggedAndOthersStillRun)
{
    class TThrowing : public TTickUpdateObserver
    {
    public:
        std::string ClassName() const override { return "TThrowing"; }
        void TickUpdate(const TTickRecord&) override { throw std::runtime_error("bad"); }
    } throwing;
    // Sets the order to second, throwing, first, so the observers after the one that throws can be
    // checked.
    store.RemoveObserver(&first);
    store.AddObserver(&throwing);
    store.AddObserver(&first);
    int filtered = 0;
    // The filter passes every symbol but XAUUSD. For XAUUSD it bumps the counter and rejects the
    // tick through the comma operator, so gold reaches no observer and the filter count is 1.
    store.OnTickFilter = [&](std::string_view symbol) { return symbol != "XAUUSD" || (++filtered, false); };
    Activate();
    Feed(TickBytes("EURUSD", 1.5) + TickBytes("XAUUSD", 1800));
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].Observer, "second");
    EXPECT_EQ(seen[1].Observer, "first");
    EXPECT_EQ(filtered, 1);
    // The logged exception names the observer by its ClassName override.
    EXPECT_NE(LogText().find("!!! Except TTickContainer.DoUpdateTick  TThrowing"), std::string::npos);
}

TEST_F(TickContainerTest, ObserverMayLeaveWhileBeingNotified)
{
    // first removes itself from inside its own notification. second must still get this tick and
    // the next one, and first must not be called again, which gives three entries.
    first.OnTickUpdate = [this](TTickUpdateObserver*, const TTickRecord&) {
        seen.push_back({"first", "", 0});
        store.RemoveObserver(&first);
    };
    Activate();
    Feed(TickBytes("EURUSD", 1.1) + TickBytes("EURUSD", 1.2));
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].Observer, "first");
    EXPECT_EQ(seen[1].Observer, "second");
    EXPECT_EQ(seen[2].Observer, "second");
    EXPECT_EQ(store.ObserverCount(), 1);
}

TEST_F(TickContainerTest, RawQuotesBuildTicksAndRepeatsReachOnlyObserversWantingAll)
{
    store.TickRecordMode = false;
    // A second entry with the same data symbol, so one raw quote updates both EURUSD and EURUSD.m.
    store.AddSymbol("EURUSD.m", "EUR", 0.0001, 3); // shares the data symbol
    // Only observers that set WantAllTicks are told about a tick whose rounded price has not
    // changed.
    first.WantAllTicks = true;
    std::vector<std::pair<int, bool>> batches; // byte count, last tick's symbol is EURUSD.m
    // Called once for each raw quote, even the repeated price: three feeds give three batches of
    // 90 bytes. The batch buffer starts with EURUSD, and the passed record is the one for
    // EURUSD.m.
    store.OnRawBatch = [&](TTickContainer*, const TTickRecord& last, std::string_view raw, int bytes,
                           const unsigned char* ticks) {
        EXPECT_EQ(raw, "EUR");
        TTickRecord firstInBatch;
        firstInBatch.Decode(ticks, TTickRecord::kSize);
        EXPECT_EQ(firstInBatch.SymbolView(), "EURUSD");
        batches.emplace_back(bytes, last.SymbolView() == "EURUSD.m");
    };
    Activate();
    Feed(RawQuote("EUR", 1.123456, 1.2, 1.0, 777));
    TTickRecord t;
    ASSERT_TRUE(store.GetLastTick("EURUSD", t));
    // The digit count comes from the point 0.0001, so 1.123456 rounds to 4 decimals, which is
    // 1.1235. The ask then adds this entry's 2 points, giving 1.1237.
    EXPECT_DOUBLE_EQ(t.Bid, 1.1235); // rounded to the entry's 4 decimals
    EXPECT_DOUBLE_EQ(t.Ask, 1.1235 + 2 * 0.0001);
    // The quote's time of 777 is replaced because this is the entry's first tick.
    EXPECT_NEAR(t.Time, NowUnixTime(), 2); // a first tick takes the receive time
    EXPECT_EQ(t.Direction, 1);
    ASSERT_TRUE(store.GetLastTick("EURUSD.m", t));
    EXPECT_DOUBLE_EQ(t.Ask, 1.1235 + 3 * 0.0001);
    EXPECT_EQ(seen.size(), 4u); // two entries, two observers

    seen.clear();
    // 1.12351 rounds to the stored 1.1235, so only first is told, once per entry, which gives two
    // notifications.
    Feed(RawQuote("EUR", 1.12351, 1.2, 1.0, 778)); // same price after rounding
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].Observer, "first");
    EXPECT_DOUBLE_EQ(seen[0].Bid, 1.1235);

    seen.clear();
    // A lower price sets Direction to -1 and keeps the quote's own time of 779. Both observers are
    // told about both entries again.
    Feed(RawQuote("EUR", 1.1230, 1.2, 1.0, 779));
    ASSERT_TRUE(store.GetLastTick("EURUSD", t));
    EXPECT_EQ(t.Time, 779);
    EXPECT_EQ(t.Direction, -1);
    EXPECT_EQ(seen.size(), 4u);
    EXPECT_EQ(batches, (std::vector<std::pair<int, bool>>(3, {90, true})));

    // A raw quote with a trailing byte is rejected and logged once.
    Feed(RawQuote("EUR", 1.1, 1.2, 1.0, 780) + "x");
    EXPECT_EQ(CountOf(LogText(), "TTickContainer.OnIPClientRecvDataX  Failed"), 1u);
}

TEST_F(TickContainerTest, AddSymbolKeepsTheFirstEntryAndDerivesDigits)
{
    // Adding a symbol that is already there, even in other case, returns the existing entry
    // unchanged: it keeps data symbol EUR and digit 4, and Count stays 2.
    TSymbolTicks* again = store.AddSymbol("eurusd", "OTHER", 0.01, 9);
    EXPECT_EQ(store.Count(), 2);
    EXPECT_EQ(again->DSymbol, "EUR");
    EXPECT_EQ(again->Digit, 4);
    TSymbolTicks* gold = nullptr;
    ASSERT_TRUE(store.FindSymbol("XAUUSD", gold));
    // The point 0.01 gives 2 digits.
    EXPECT_EQ(gold->Digit, 2);
    // A zero point gives 0 digits.
    EXPECT_EQ(store.AddSymbol("ZERO", "Z", 0, 0)->Digit, 0);
    EXPECT_EQ(gold->MaxTicks(), 30);
}
