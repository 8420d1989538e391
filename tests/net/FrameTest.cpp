/*
 * Exercises the framing layer through its results. BuildFrame makes either the body plus the
 * "SendOK" terminator or, when compressed, a 4-byte length header, a zlib stream and the
 * terminator. TFrameReassembler turns a byte stream, however it is chunked, back into bodies.
 * TDeflater and TInflater keep reusable compression states that must agree with the one-shot
 * CompressBuffer/DecompressBuffer layout. Feed drives the reassembler the way a socket would, so
 * the reassembler cases differ only in where the stream is cut.
 */
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/ToolsUtils.h"
#include "net/Frame.h"
#include "net/FrameReassembler.h"
#include "net/Inflater.h"

namespace {

// Appends the stream in pieces that end at each offset in cuts and drains every complete body
// after each piece, returning the bodies in arrival order. Cuts must be ascending and no larger
// than the stream size, since each piece's length is cut - pos. On a 10-byte stream, cuts {2, 4}
// give pieces of 2, 2 and 6 bytes.
std::vector<std::string> Feed(TFrameReassembler& r, const std::string& stream, const std::vector<std::size_t>& cuts)
{
    std::vector<std::string> bodies;
    std::size_t pos = 0;
    // Calls Next until it reports no whole frame, so several frames completed by one piece are all
    // collected.
    auto drain = [&] {
        std::string_view body;
        while (r.Next(body))
            bodies.emplace_back(body);
    };
    for (std::size_t cut : cuts) {
        r.Append(stream.data() + pos, cut - pos);
        pos = cut;
        drain();
    }
    r.Append(stream.data() + pos, stream.size() - pos);
    drain();
    return bodies;
}

} // namespace

TEST(Frame, BuildsPlainCompressedAndKeepAliveFrames)
{
    std::string frame;
    ASSERT_TRUE(BuildFrame("abc", 3, false, frame));
    EXPECT_EQ(frame, "abcSendOK");

    ASSERT_TRUE(BuildFrame("x", 1, true, frame));
    // The compressed frame of a 1-byte body must be longer than header plus terminator; the header
    // checked next declares the plain length, 1.
    ASSERT_GT(frame.size(), 4u + 6u);
    EXPECT_EQ(frame.substr(0, 4), std::string("\x01\x00\x00\x00", 4));
    EXPECT_EQ(frame.substr(frame.size() - 6), "SendOK");
    std::string plain;
    // DecompressBuffer is given the header and zlib stream without the terminator.
    ASSERT_TRUE(DecompressBuffer(frame.data(), frame.size() - 6, plain));
    EXPECT_EQ(plain, "x");

    EXPECT_EQ(kKeepAliveFrame, std::string_view("\x0dSendOK", 7));
    EXPECT_TRUE(IsKeepAliveBody(kKeepAliveFrame.data(), 1));
}

TEST(FrameReassembler, SplitsAtTerminatorHoweverTheStreamIsCut)
{
    const std::string stream = "first"
                               "SendOK"
                               ""
                               "SendOK"
                               "Sen"
                               "SendOK"
                               "SendOSendOK"
                               "tail";
    // "Sen" and "SendO" are terminator prefixes that never complete it, so they stay body bytes;
    // the empty body comes from two terminators in a row.
    const std::vector<std::string> expected = {"first", "", "Sen", "SendO"};
    struct Case
    {
        const char* name;
        std::vector<std::size_t> cuts;
    };
    // The first terminator starts at offset 5, after "first", so cuts at 6, 8 and 10 split it 1|5,
    // 3|3 and 5|1.
    std::vector<Case> cases = {
        {"one chunk", {}},
        {"terminator split 1|5", {6}},
        {"terminator split 3|3", {8}},
        {"terminator split 5|1", {10}},
        {"body split", {2, 4}},
    };
    Case bytewise{"byte by byte", {}};
    // Cuts at every offset from 1 to size-1 feed the stream one byte at a time.
    for (std::size_t i = 1; i < stream.size(); ++i)
        bytewise.cuts.push_back(i);
    cases.push_back(bytewise);

    for (const Case& c : cases) {
        TFrameReassembler r;
        EXPECT_EQ(Feed(r, stream, c.cuts), expected) << c.name;
        EXPECT_EQ(r.Pending(), 4u) << c.name; // "tail" waits for its terminator
    }
}

TEST(FrameReassembler, RandomChunkingKeepsEveryFrameIntact)
{
    std::mt19937 rng(7);
    std::string stream;
    std::vector<std::string> expected;
    for (int i = 0; i < 500; ++i) {
        // Bodies of 0 to 299 bytes drawn from the terminator's letters plus x, NUL and CR, so
        // partial terminators and zero bytes are common; the fixed seed makes every run the same.
        std::string body(rng() % 300, '\0');
        for (char& ch : body)
            ch = static_cast<char>("SendOKx\0\r"[rng() % 9]);
        // Bodies never contain the terminator; cut any that happen to.
        for (std::size_t p; (p = body.find("SendOK")) != std::string::npos;)
            body.erase(p, 1);
        expected.push_back(body);
        stream += body;
        stream += "SendOK";
    }
    std::vector<std::size_t> cuts;
    // Cuts start within the first 50 bytes and advance 1 to 200 bytes, so some pieces hold several
    // frames and many split one.
    for (std::size_t p = rng() % 50; p < stream.size(); p += 1 + rng() % 200)
        cuts.push_back(p);
    TFrameReassembler r;
    EXPECT_EQ(Feed(r, stream, cuts), expected);
    // The stream ends with a terminator, so nothing may remain pending.
    EXPECT_EQ(r.Pending(), 0u);
}

TEST(FrameReassembler, OversizedFrameIsDroppedAndNextFrameSurvives)
{
    // The 100-byte body exceeds the 16-byte limit given here; it must be counted in Dropped
    // without swallowing the "ok" frame behind it.
    TFrameReassembler r(16);
    std::string big(100, 'a');
    // The oversized frame arrives in pieces, its terminator split across reads.
    const std::string stream = big + "SendOK" + "ok" + "SendOK";
    // Cuts 30 and 60 split the oversized body; 103 falls three bytes into its terminator, which
    // starts at offset 100.
    EXPECT_EQ(Feed(r, stream, {30, 60, 103}), std::vector<std::string>{"ok"});
    EXPECT_EQ(r.Dropped(), 1u);

    TFrameReassembler whole(16);
    EXPECT_EQ(Feed(whole, stream, {}), std::vector<std::string>{"ok"});
    EXPECT_EQ(whole.Dropped(), 1u);
}

TEST(FrameReassembler, PrepareCommitWritesInPlaceAndClearForgetsPartialFrame)
{
    TFrameReassembler r;
    r.Append("partial", 7);
    // Clear must discard the buffered "partial", or the next body would read "partialbody".
    r.Clear();
    // Prepare hands out room for 10 bytes written in place, as a socket read would, and Commit
    // makes them part of the stream.
    char* p = r.Prepare(10);
    std::memcpy(p, "bodySendOK", 10);
    r.Commit(10);
    std::string_view body;
    ASSERT_TRUE(r.Next(body));
    EXPECT_EQ(body, "body");
    EXPECT_FALSE(r.Next(body));
}

TEST(Inflater, ReusedStatesRoundTripAndRejectBadBlocks)
{
    TDeflater deflater;
    TInflater inflater;
    std::string packed;
    std::string plain;
    // A tiny, a long repetitive and an empty body go through the same deflater and inflater, so
    // reuse of their state between frames is covered.
    for (const std::string& body : {std::string("x"), std::string(5000, 'a'), std::string()}) {
        std::string frame;
        ASSERT_TRUE(BuildFrame(body.data(), body.size(), &deflater, frame));
        // Removes the terminator, leaving header plus zlib stream.
        packed = frame.substr(0, frame.size() - kFrameTerminator.size());
        ASSERT_TRUE(DecompressBuffer(packed.data(), packed.size(), plain)); // the shared layout
        EXPECT_EQ(plain, body);
        ASSERT_TRUE(inflater.Inflate(packed.data(), packed.size(), plain));
        EXPECT_EQ(plain, body);
    }

    std::string good;
    // For "hello" the header declares 5; setting it to 4 or 6 below must both fail, so the
    // declared length has to match the inflated length exactly.
    ASSERT_TRUE(CompressBuffer("hello", 5, good));
    std::string longer = good;
    longer[0] = 4; // declares fewer bytes than the stream holds
    std::string shorter = good;
    shorter[0] = 6;
    std::string absurd = good;
    absurd[3] = 0x7f;
    // The first two entries cut the header and the zlib stream short; the last puts a length
    // header over bytes that are not zlib.
    const std::vector<std::string> bad = {good.substr(0, 3),
                                          good.substr(0, good.size() - 2),
                                          longer,
                                          shorter,
                                          absurd,
                                          std::string("\5\0\0\0notzlib", 11)};
    for (const std::string& b : bad) {
        std::string error;
        EXPECT_FALSE(inflater.Inflate(b.data(), b.size(), plain, &error));
        // A failed Inflate leaves the output empty and fills the error text.
        EXPECT_TRUE(plain.empty());
        EXPECT_FALSE(error.empty());
    }
    // The state is still good after the failures.
    ASSERT_TRUE(inflater.Inflate(good.data(), good.size(), plain));
    EXPECT_EQ(plain, "hello");
}
