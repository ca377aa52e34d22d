// What the batch and motion calls can frame and expect, on both sides of
// each limit.

#include "vantor/core/batch_limits.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>

using namespace vantor::core;

namespace {

TEST(BatchLimits, ListsAndCommandsUpToTheRequestBufferFitOneMoreDoesNot)
{
    struct Case {
        int bits;
        int registers;
        bool fits;
    };
    // A bit and a register both cost two address bytes, so only their sum matters: 14 + 2 * 249 =
    // 512. The negative counts need their own check, since INT_MIN + 10 is far below the limit as
    // a sum.
    const Case lists[] = {
        {0, 0, true},         {0, 249, true},  {249, 0, true}, {100, 149, true}, {0, 250, false},
        {250, 0, false},      {1, 249, false}, {-1, 2, false}, {2, -1, false},   {INT_MAX, INT_MAX, false},
        {INT_MIN, 10, false},
    };
    for (const Case& c : lists) {
        EXPECT_EQ(batchListFits(c.bits, c.registers), c.fits) << c.bits << " bits, " << c.registers << " registers";
        // The length is worked out for accepted lists alone; for INT_MAX it could overflow.
        if (c.fits) {
            EXPECT_LE(defineListLength(c.bits, c.registers), kBatchRequestBytes);
        }
    }
    EXPECT_TRUE(motionCountFits(61));
    // 17 fixed bytes and 8 per value: 61 values give 505, 62 give 513.
    EXPECT_EQ(writeListLength(1, 2 * 61), 505u);
    EXPECT_FALSE(motionCountFits(62));
    EXPECT_GT(writeListLength(1, 2 * 62), kBatchRequestBytes);
}

TEST(BatchLimits, AListReadExpectsAtLeastTheFixedBytesAndAtMostTheLongestListAnswer)
{
    // Tries each split of a full list. Registers return two bytes each and bits share bytes, so
    // the longest answer is the one without bits.
    int longest = 0;
    for (int bits = 0; bits <= kMaxBatchAddresses; ++bits)
        longest = std::max(longest, listAnswerLength(bits, kMaxBatchAddresses - bits));
    EXPECT_EQ(longest, 512);
    EXPECT_EQ(kMaxListAnswer, longest);

    const struct {
        int length;
        bool fits;
    } cases[] = {{14, true},  {512, true},  {13, false},         {9, false},       {0, false},
                 {-1, false}, {513, false}, {65536 + 17, false}, {INT_MIN, false}, {INT_MAX, false}};
    for (const auto& c : cases)
        EXPECT_EQ(listAnswerLengthFits(c.length), c.fits) << c.length;
}

} // namespace
