// Wrong passwords slow down and then lock out the guesser, not the owner.

#include <gtest/gtest.h>

#include "server/LoginGuard.h"

namespace {

constexpr const char* kHere = "10.0.0.1";
constexpr const char* kThere = "10.0.0.2";

TEST(LoginGuardTest, LocksGrowPerAccountAndAddress)
{
    TLoginGuard g;
    int64_t t = 0;
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(g.Allowed("demo01", kHere, t)) << i;
        g.Failed("demo01", kHere, t);
    }
    EXPECT_TRUE(g.Allowed("demo01", kHere, t));
    g.Failed("demo01", kHere, t); // the first failure over the free ones: one second
    EXPECT_FALSE(g.Allowed("DEMO01", kHere, t + 999));
    EXPECT_TRUE(g.Allowed("demo01", kHere, t + 1000));
    t += 1000;
    g.Failed("demo01", kHere, t); // then two
    EXPECT_FALSE(g.Allowed("demo01", kHere, t + 1999));
    EXPECT_TRUE(g.Allowed("demo01", kHere, t + 2000));
    // The owner elsewhere and other accounts from here are not held up.
    EXPECT_TRUE(g.Allowed("demo01", kThere, t));
    EXPECT_TRUE(g.Allowed("live01", kHere, t));

    // A guesser who keeps going: the pair is locked for the full quarter hour,
    // the address for every account, the account everywhere for a minute at most.
    for (int i = 0; i < 30; ++i)
        g.Failed("demo01", kHere, t);
    EXPECT_FALSE(g.Allowed("demo01", kHere, t + 15 * 60 * 1000 - 1));
    EXPECT_FALSE(g.Allowed("live01", kHere, t + 15 * 60 * 1000 - 1));
    EXPECT_FALSE(g.Allowed("demo01", kThere, t + 59999));
    EXPECT_TRUE(g.Allowed("demo01", kThere, t + 60000));
    EXPECT_TRUE(g.Allowed("demo01", kHere, t + 15 * 60 * 1000));

    // The owner's login clears the account's own counts; the address keeps its record.
    g.Succeeded("demo01", kThere);
    g.Failed("demo01", kThere, t + 60000);
    EXPECT_TRUE(g.Allowed("demo01", kThere, t + 60000));
    EXPECT_FALSE(g.Allowed("live01", kHere, t + 60000));

    // Unknown accounts count against the address alone.
    for (int i = 0; i < 21; ++i)
        g.Failed({}, kThere, t);
    EXPECT_FALSE(g.Allowed("anyone", kThere, t + 1));

    g.Prune(t + 2 * 60 * 60 * 1000);
    EXPECT_EQ(g.Size(), 0u);
}

} // namespace
