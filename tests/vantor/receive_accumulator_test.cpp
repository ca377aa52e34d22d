// What the receive phase has of an answer, piece by piece, without a socket:
// one row per way the pieces can fall.

#include "vantor/core/receive_accumulator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <vector>

using vantor::core::ReceiveAccumulator;

namespace {

struct PiecesCase {
    const char* name;
    int expected;
    std::vector<std::size_t> pieces; // sizes, cut in order from one stream of bytes
    int count;
    bool whole;
    bool surplus;
};

TEST(ReceiveAccumulator, PiecesMakeAnAnswerWholeShortOrWithBytesBehindIt)
{
    const std::vector<PiecesCase> cases = {
        {"nothing came", 11, {}, 0, false, false},
        {"empty reads only", 11, {0, 0}, 0, false, false},
        {"one whole piece", 11, {11}, 11, true, false},
        {"whole in three pieces", 11, {1, 9, 1}, 11, true, false},
        {"short", 11, {4, 3}, 7, false, false},
        {"one byte short", 11, {10}, 10, false, false},
        {"one byte behind a whole piece (the probe)", 11, {12}, 11, true, true},
        {"many bytes behind the last piece", 11, {5, 40}, 11, true, true},
        {"a piece after the answer was whole", 11, {11, 1}, 11, true, true},
        {"nothing expected, nothing came", 0, {}, 0, false, false},
        {"nothing expected, a byte came", 0, {1}, 0, false, true},
        {"a length below zero expects nothing", -3, {2}, 0, false, true},
    };
    for (const PiecesCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t total = std::accumulate(c.pieces.begin(), c.pieces.end(), std::size_t{0});
        std::vector<std::uint8_t> stream(total);
        std::iota(stream.begin(), stream.end(), std::uint8_t{1});
        // Exactly the expected length, so that a sanitizer sees a byte put beyond it.
        std::vector<std::uint8_t> answer(static_cast<std::size_t>(c.expected > 0 ? c.expected : 0));
        ReceiveAccumulator in(answer.data(), c.expected);
        std::size_t offset = 0;
        for (std::size_t size : c.pieces) {
            in.feed(stream.data() + offset, size);
            offset += size;
        }
        EXPECT_EQ(in.count(), c.count);
        EXPECT_EQ(in.whole(), c.whole);
        EXPECT_EQ(in.surplus(), c.surplus);
        EXPECT_EQ(in.missing(), answer.size() - static_cast<std::size_t>(c.count));
        EXPECT_TRUE(std::equal(answer.begin(), answer.begin() + c.count, stream.begin()));
        EXPECT_TRUE(std::all_of(answer.begin() + c.count, answer.end(), [](std::uint8_t b) { return b == 0; }));
    }
}

// A read puts its bytes straight into space() and reports how many came,
// the probe byte behind the answer included.
TEST(ReceiveAccumulator, BytesReadInPlaceCountAsFedOnes)
{
    std::vector<std::uint8_t> answer(5);
    ReceiveAccumulator in(answer.data(), 5);
    in.space()[0] = 0xA1;
    in.space()[1] = 0xA2;
    in.took(2);
    EXPECT_EQ(in.space(), answer.data() + 2);
    EXPECT_EQ(in.missing(), 3u);
    for (std::size_t i = 0; i < in.missing(); ++i)
        in.space()[i] = static_cast<std::uint8_t>(0xB0 + i);
    in.took(4);
    EXPECT_TRUE(in.whole());
    EXPECT_TRUE(in.surplus());
    EXPECT_EQ(answer, (std::vector<std::uint8_t>{0xA1, 0xA2, 0xB0, 0xB1, 0xB2}));
}

} // namespace
