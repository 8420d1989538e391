// Who gives way when a port or an address is full.

#include <set>

#include <gtest/gtest.h>

#include "server/PeerAdmission.h"

namespace {

TPeerAdmission::TProtected Protect(std::set<int> ids)
{
    return [ids](int id) { return ids.count(id) > 0; };
}

TEST(PeerAdmissionTest, IdleConnectionsMakeRoom)
{
    TPeerAdmission a(4, 2); // four in all, two per address
    a.Add(1, "A", 0);
    a.Add(2, "A", 10);
    EXPECT_EQ(a.MakeRoom("B"), 0);
    EXPECT_EQ(a.MakeRoom("A"), 1);                   // the address is full: its oldest
    EXPECT_EQ(a.MakeRoom("A", Protect({1})), 2);     // unless logged in
    EXPECT_EQ(a.MakeRoom("A", Protect({1, 2})), -1); // all logged in: the newcomer waits
    a.Add(3, "B", 20);
    a.Add(4, "C", 30);
    EXPECT_EQ(a.MakeRoom("D"), 1);               // the port is full: the busiest address's oldest
    EXPECT_EQ(a.MakeRoom("D", Protect({1})), 2); // A and the others hold one each: the oldest
    EXPECT_EQ(a.MakeRoom("D", Protect({1, 2, 3, 4})), -1);
    a.Remove(1);
    EXPECT_EQ(a.MakeRoom("D"), 0);
    EXPECT_EQ(a.OlderThan(35, 10, Protect({3})), (std::vector<int>{2}));
}

} // namespace
