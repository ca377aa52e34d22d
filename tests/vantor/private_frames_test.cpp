// The private frames byte for byte: one row per frame.

#include "vantor/core/private_frames.h"

#include <gtest/gtest.h>

#include <vector>

using namespace vantor::core;
using Bytes = std::vector<std::uint8_t>;

namespace {

struct FrameCase {
    const char* name;
    Bytes built;
    Bytes expected;
};

// The buffer has exactly the length defineListLength promises and starts as 0xEE, so a byte the
// builder skips shows as 0xEE in the comparison. Cutting it to the returned size lets a wrong
// return value fail the row too.
Bytes define(std::uint16_t tid, std::uint16_t tag, std::vector<std::uint16_t> bits, std::vector<std::uint16_t> regs)
{
    Bytes frame(defineListLength(static_cast<int>(bits.size()), static_cast<int>(regs.size())), 0xEE);
    const std::size_t n = buildDefineList(frame.data(), tid, tag, bits.data(), static_cast<int>(bits.size()),
                                          regs.data(), static_cast<int>(regs.size()));
    frame.resize(n);
    return frame;
}

// `bits` pairs with `states` and `words` with `values` by index. The counts come from `bits` and
// `words` alone, so each partner must be at least as long.
Bytes write(std::uint16_t tid, std::uint16_t tag, std::vector<std::uint16_t> bits, std::vector<std::uint16_t> states,
            std::vector<std::uint16_t> words, std::vector<std::uint16_t> values)
{
    Bytes frame(writeListLength(static_cast<int>(bits.size()), static_cast<int>(words.size())), 0xEE);
    const std::size_t n =
        buildWriteList(frame.data(), tid, tag, bits.data(), states.data(), static_cast<int>(bits.size()), words.data(),
                       values.data(), static_cast<int>(words.size()));
    frame.resize(n);
    return frame;
}

Bytes readList(std::uint16_t tid, std::uint16_t tag)
{
    Bytes frame(kReadListBytes, 0xEE);
    frame.resize(buildReadList(frame.data(), tid, tag));
    return frame;
}

TEST(PrivateFrames, EachFrameHasItsBytes)
{
    // The length field counts what follows its own two bytes: the first row has 24 bytes in all
    // and 18 in the field. In the motion row -2 is 0xFFFFFFFE, sent low word first as 0xFFFE to
    // 100 and 0xFFFF to 101. Coil states fill each byte from the lowest bit: coils one, three and
    // eight of the nine give 0x85, and the ninth starts the next byte as 0x01.
    const FrameCase cases[] = {
        {"batch definition, 3 bits and 2 registers",
         define(0, kBatchTag, {1, 2, 3}, {0x100, 0x101}),
         {0, 0, 0, 0, 0, 18, 1, 0x60, 0x52, 0x44, 0, 3, 0, 2, 0, 1, 0, 2, 0, 3, 1, 0, 1, 1}},
        {"worker definition, registers only",
         define(0x1234, kWorkerTag, {}, {5000, 5001}),
         {0x12, 0x34, 0, 0, 0, 12, 1, 0x60, 0, 0x64, 0, 0, 0, 2, 0x13, 0x88, 0x13, 0x89}},
        {"batch read", readList(0, kBatchTag), {0, 0, 0, 0, 0, 4, 1, 0x61, 0x52, 0x44}},
        {"motion command, one value -2 at 100, bit 5",
         write(0xABCD, kMotionTag, {5}, {1}, {100, 101}, {0xFFFE, 0xFFFF}),
         {0xAB, 0xCD, 0, 0, 0, 0x13, 1, 0x62, 0xFF, 0xFF, 0, 1, 0, 2, 0, 5, 0, 100, 0, 101, 1, 0xFF, 0xFE, 0xFF, 0xFF}},
        {"nine coils give two state bytes, a state of 2 is on",
         write(7, kWorkerTag, {1, 2, 3, 4, 5, 6, 7, 8, 9}, {1, 0, 2, 0, 0, 0, 0, 1, 1}, {}, {}),
         {0, 7, 0, 0, 0, 28, 1, 0x62, 0, 0x64, 0, 9, 0, 0, 0, 1,    0,
          2, 0, 3, 0, 4, 0,  5, 0,    6, 0,    7, 0, 8, 0, 9, 0x85, 0x01}},
        {"words only: values right behind the addresses",
         write(8, kWorkerTag, {}, {}, {1000}, {12}),
         {0, 8, 0, 0, 0, 12, 1, 0x62, 0, 0x64, 0, 0, 0, 1, 0x03, 0xE8, 0, 12}},
    };
    for (const FrameCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.built, c.expected);
    }
}

TEST(PrivateFrames, LengthsOfFramesAndAnswers)
{
    // 14 fixed bytes, 2 for the bit address, 8 for four word addresses, 1 state byte and 8 for the
    // values make 33; less the first 6 that is 27.
    EXPECT_EQ(writeListLength(1, 4), 33u) << "a motion command with two values: length field 27";
    EXPECT_EQ(writeListLength(30, 180), 798u) << "the largest batch of a worker";
    EXPECT_EQ(defineListLength(0, 878), 1770u);
    // 14 fixed bytes, one for the three bits and four for the two registers.
    EXPECT_EQ(listAnswerLength(3, 2), 19);
    EXPECT_EQ(listAnswerLength(0, 2), 18);
    EXPECT_EQ(listAnswerLength(8, 0), 16) << "eight bits take two bytes";
    EXPECT_EQ(listAnswerLength(7, 0), 15);
}

} // namespace
