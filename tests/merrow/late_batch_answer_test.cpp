// The Vorn batch lists behind a controller that holds its answers back: a
// late batch answer carries id 0 like every other, and must never fill the
// entries of a later call, neither a read of the same list nor the
// definition of another.
#include "sim_link.h"
#include "tests/support/fault_builders.h"

#include <gtest/gtest.h>

#include <climits>
#include <vector>

namespace {

constexpr int kPort = 12;
constexpr int kEntries = 80;
constexpr int kTrailMs = 40;

using Entries = std::vector<BatchRegInfo>;
using LateBatchLists = merrow_test::LinkedTest<kPort>;

// 80 words (batch type 8) from register `first` on.
Entries WordsFrom(int first)
{
    Entries entries;
    for (int k = 0; k < kEntries; ++k)
        entries.push_back({8, first + k, -1});
    return entries;
}

// Every entry holds generation g's value for its register.
bool AllOf(const Entries& entries, int generationBase)
{
    for (const BatchRegInfo& e : entries)
        if (e.nValue != generationBase + e.nIndex)
            return false;
    return true;
}

int Set(Entries& entries) { return VORN_Set_Batch_Reg_Info(entries.data(), kEntries, kPort); }
int Read(Entries& entries) { return VORN_Read_Batch_Reg_Info(entries.data(), kEntries, kPort); }

void Fill(plcsim::Server& sim, int first, int generationBase)
{
    for (int k = 0; k < kEntries; ++k)
        sim.setHolding(static_cast<std::uint16_t>(first + k), static_cast<std::uint16_t>(generationBase + first + k));
}

TEST_F(LateBatchLists, ALateAnswerNeverFillsALaterCallsEntries)
{
    plcsim::Server& sim = link.sim;
    Entries oldList = WordsFrom(100);
    Entries newList = WordsFrom(300);
    Fill(sim, 100, 1000);
    Fill(sim, 300, 5000);
    ASSERT_EQ(Set(oldList), kEntries);

    // The definition of another list after the old list's late answer.
    sim.faultNext(1, testsupport::holdUntilNext());
    sim.faultNext(INT_MAX, testsupport::lagged(kTrailMs));
    EXPECT_EQ(Set(oldList), 0) << "its answer comes late";
    ASSERT_EQ(Set(newList), kEntries);
    EXPECT_TRUE(AllOf(newList, 5000)) << "the new list got another list's values, first " << newList[0].nValue;

    // Reads of the list after one late read: generation g or nothing.
    sim.clearFaults();
    sim.faultNext(1, testsupport::holdUntilNext());
    sim.faultNext(INT_MAX, testsupport::lagged(kTrailMs));
    EXPECT_EQ(Read(newList), 0) << "its answer comes late";
    int lastResult = 0;
    for (int g = 1; g <= 10; ++g) {
        Fill(sim, 300, 5000 + 100 * g);
        lastResult = Read(newList);
        if (lastResult == 0)
            lastResult = Set(newList); // the list went with the connection
        ASSERT_EQ(lastResult, kEntries) << "generation " << g;
        EXPECT_TRUE(AllOf(newList, 5000 + 100 * g)) << "generation " << g << " got " << newList[0].nValue;
    }
    sim.clearFaults();
}

} // namespace
