// The answer builder on its own: request bytes in, answer bytes out.
#include "raw_client.h"
#include "sim/frames.h"
#include "sim/memory.h"
#include "sim/motion.h"
#include "sim/request_text.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using plcsim::Banks;
using plcsim::ReadList;
using simtest::Bytes;
using simtest::concat;
using simtest::frame;
using simtest::hex;
using simtest::u16;
namespace frames = plcsim::frames;

// GoogleTest builds a new fixture for each test, so memory and stored list start fresh every time.
// Within one test both carry over from one answer() call to the next, which lets a test define a
// list and then read it.
class FramesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // make_unique value-initialises the banks, and the tests lean on that: addresses not set
        // below are expected to read as 0, such as register 65535.
        banks_ = std::make_unique<Banks>();
        for (int i = 0; i < 8; ++i) {
            // The lowest address takes the lowest bit. 0xCD is 1100 1101, so coils 10, 12, 13, 16
            // and 17 are on and 11, 14 and 15 are off.
            banks_->coils[10 + i] = (0xCD >> i) & 1; // coils 10..17 pack to 0xCD
        }
        banks_->coils[18] = 1;
        // Inputs 20 and 22 with 21 off pack to 0x05. Coil 20 stays 0, so a reader that mixes up
        // the two banks gives a different answer.
        banks_->discreteInputs[20] = 1;
        banks_->discreteInputs[22] = 1;
        banks_->holding[100] = 0x1234;
        banks_->holding[101] = 0xABCD;
        banks_->holding[102] = 0x0001;
        banks_->input[200] = 0x0102;
        banks_->input[201] = 0xFFFF;
    }

    // Runs one request against the fixture's memory and list and returns the answer bytes. The
    // calls that ignore the result are made for their effect on banks_ and list_.
    Bytes answer(const Bytes& request)
    {
        Bytes out;
        frames::answer(request.data(), request.size(), *banks_, list_, out);
        return out;
    }

    std::unique_ptr<Banks> banks_;
    // Filled by a 0x60 request and used by later 0x61 and 0x62 requests. Until a definition
    // succeeds there is no list, a state that two tests below depend on.
    ReadList list_;
};

// Also used by the malformed-request test, which leaves `expected` empty and builds the answer
// from the request instead.
struct AnswerCase {
    const char* name;
    Bytes request;
    Bytes expected;
};

TEST_F(FramesTest, StandardCodesAnswerAsModbusDefinesThem)
{
    // The length field counts the unit, the function and what follows. Ten coils need two data
    // bytes: 0xCD for 10..17, then 0x01 because coil 18 is on and 19 is off. With the byte count
    // that gives 1 + 1 + 1 + 2 = 5.
    const AnswerCase cases[] = {
        {"read coils 10..19",
         frame(0x0001, 0xFF, 1, {0x00, 0x0A, 0x00, 0x0A}),
         {0x00, 0x01, 0x00, 0x00, 0x00, 0x05, 0xFF, 0x01, 0x02, 0xCD, 0x01}},
        {"read 8 coils takes one byte",
         frame(0x0002, 0xFF, 1, {0x00, 0x0A, 0x00, 0x08}),
         {0x00, 0x02, 0x00, 0x00, 0x00, 0x04, 0xFF, 0x01, 0x01, 0xCD}},
        {"read discrete inputs",
         frame(0x0003, 0x11, 2, {0x00, 0x14, 0x00, 0x03}),
         {0x00, 0x03, 0x00, 0x00, 0x00, 0x04, 0x11, 0x02, 0x01, 0x05}},
        {"read holding registers",
         frame(0xBEEF, 0xFF, 3, {0x00, 0x64, 0x00, 0x03}),
         {0xBE, 0xEF, 0x00, 0x00, 0x00, 0x09, 0xFF, 0x03, 0x06, 0x12, 0x34, 0xAB, 0xCD, 0x00, 0x01}},
        {"read input registers",
         frame(0x0005, 0x00, 4, {0x00, 0xC8, 0x00, 0x02}),
         {0x00, 0x05, 0x00, 0x00, 0x00, 0x07, 0x00, 0x04, 0x04, 0x01, 0x02, 0xFF, 0xFF}},
        {"read the last register",
         frame(0x0006, 0xFF, 3, {0xFF, 0xFF, 0x00, 0x01}),
         {0x00, 0x06, 0x00, 0x00, 0x00, 0x05, 0xFF, 0x03, 0x02, 0x00, 0x00}},
        {"write single coil echoes", frame(0x0007, 0xFF, 5, {0x01, 0xF4, 0xFF, 0x00}),
         frame(0x0007, 0xFF, 5, {0x01, 0xF4, 0xFF, 0x00})},
        {"write single register echoes", frame(0x0008, 0xFF, 6, {0x02, 0x58, 0xBE, 0xEF}),
         frame(0x0008, 0xFF, 6, {0x02, 0x58, 0xBE, 0xEF})},
        {"write multiple coils",
         frame(0x0009, 0xFF, 15, {0x02, 0xBC, 0x00, 0x0A, 0x02, 0xCD, 0x01}),
         {0x00, 0x09, 0x00, 0x00, 0x00, 0x06, 0xFF, 0x0F, 0x02, 0xBC, 0x00, 0x0A}},
        {"write multiple registers",
         frame(0x000A, 0xFF, 16, {0x03, 0x20, 0x00, 0x02, 0x04, 0x11, 0x11, 0x22, 0x22}),
         {0x00, 0x0A, 0x00, 0x00, 0x00, 0x06, 0xFF, 0x10, 0x03, 0x20, 0x00, 0x02}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(hex(answer(c.request)), hex(c.expected)) << c.name;
    }
}

TEST_F(FramesTest, WritesReachTheMemory)
{
    // The answers are ignored here because an echo does not show that anything was stored. The
    // start addresses are 0x01F4 = 500, 0x0258 = 600, 0x02BC = 700 and 0x0320 = 800.
    answer(frame(1, 0xFF, 5, {0x01, 0xF4, 0xFF, 0x00}));
    answer(frame(2, 0xFF, 6, {0x02, 0x58, 0xBE, 0xEF}));
    answer(frame(3, 0xFF, 15, {0x02, 0xBC, 0x00, 0x0A, 0x02, 0xCD, 0x01}));
    answer(frame(4, 0xFF, 16, {0x03, 0x20, 0x00, 0x02, 0x04, 0x11, 0x11, 0x22, 0x22}));
    EXPECT_EQ(banks_->coils[500], 1);
    EXPECT_EQ(banks_->holding[600], 0xBEEF);
    for (int i = 0; i < 10; ++i) {
        // Coils 700..707 come from the first data byte, 0xCD. The second byte, 0x01, sets coil 708
        // and leaves 709 off.
        const int expected = i < 8 ? (0xCD >> i) & 1 : (i == 8);
        EXPECT_EQ(banks_->coils[700 + i], expected) << "coil " << 700 + i;
    }
    EXPECT_EQ(banks_->coils[710], 0) << "a bit past the quantity was written";
    EXPECT_EQ(banks_->holding[800], 0x1111);
    EXPECT_EQ(banks_->holding[801], 0x2222);

    // Has to follow the check that coil 500 is 1, otherwise the 0 expected here could be the
    // initial value.
    answer(frame(5, 0xFF, 5, {0x01, 0xF4, 0x00, 0x00}));
    EXPECT_EQ(banks_->coils[500], 0) << "0x0000 switches a coil off";
}

TEST_F(FramesTest, LargestQuantitiesAreAccepted)
{
    // 0x07D0 is 2000 coils, packed into 250 bytes, and 0x7D is 125 registers of two bytes, again
    // 250. The 9 bytes in front are the 7-byte header, the function and the byte count.
    EXPECT_EQ(answer(frame(1, 1, 1, {0x00, 0x00, 0x07, 0xD0})).size(), 9u + 250u);
    EXPECT_EQ(answer(frame(1, 1, 3, {0x00, 0x00, 0x00, 0x7D})).size(), 9u + 250u);
    // 0x07B0 is 1968 coils, and 1968 / 8 = 246 data bytes. The resize appends them after the five
    // bytes of address, quantity and byte count.
    Bytes coils = {0x00, 0x00, 0x07, 0xB0, 246};
    coils.resize(coils.size() + 246, 0xFF);
    EXPECT_EQ(answer(frame(1, 1, 15, coils)).size(), 12u);
    // 0x7B is 123 registers, or 246 data bytes. A write answer carries address and quantity but no
    // data, hence 12 bytes whatever the size of the request.
    Bytes registers = {0x00, 0x00, 0x00, 0x7B, 246};
    registers.resize(registers.size() + 246, 0x01);
    EXPECT_EQ(answer(frame(1, 1, 16, registers)).size(), 12u);
    // Register 122 is the last of the 123, so this shows that the end of the payload was stored
    // too.
    EXPECT_EQ(banks_->holding[122], 0x0101);
}

// Holds the exception code alone, since the rest of the answer can be derived from the request.
struct ExceptionCase {
    const char* name;
    Bytes request;
    std::uint8_t code;
};

TEST_F(FramesTest, InvalidRequestsGetTheirException)
{
    // Code 1 stands for a function that is not served, 2 for a range that leaves the address
    // space, and 3 for a bad quantity, value or size. A range may end at 65535 but not beyond:
    // 0xFFF0 + 0x11 registers would end at 65536. The private code 0x60 gets code 1 here because
    // the unit is 0xFF.
    const ExceptionCase cases[] = {
        {"unknown function", frame(1, 0xFF, 7, {}), 1},
        {"unknown function 0x2B", frame(1, 0xFF, 0x2B, {0x0E, 0x01, 0x00}), 1},
        {"private code on another unit", frame(1, 0xFF, 0x60, {0x52, 0x44, 0, 0, 0, 1, 0, 100}), 1},
        {"read coils quantity 0", frame(1, 0xFF, 1, {0x00, 0x00, 0x00, 0x00}), 3},
        {"read coils quantity 2001", frame(1, 0xFF, 1, {0x00, 0x00, 0x07, 0xD1}), 3},
        {"read inputs quantity 2001", frame(1, 0xFF, 2, {0x00, 0x00, 0x07, 0xD1}), 3},
        {"read holding quantity 126", frame(1, 0xFF, 3, {0x00, 0x00, 0x00, 0x7E}), 3},
        {"read input registers quantity 0", frame(1, 0xFF, 4, {0x00, 0x00, 0x00, 0x00}), 3},
        {"read coils past 65535", frame(1, 0xFF, 1, {0xFF, 0xFF, 0x00, 0x02}), 2},
        {"read holding past 65535", frame(1, 0xFF, 3, {0xFF, 0xF0, 0x00, 0x11}), 2},
        {"read input registers past 65535", frame(1, 0xFF, 4, {0xFF, 0xFF, 0x00, 0x02}), 2},
        {"read with a byte too many", frame(1, 0xFF, 3, {0x00, 0x00, 0x00, 0x01, 0x00}), 3},
        {"read with a byte missing", frame(1, 0xFF, 3, {0x00, 0x00, 0x00}), 3},
        {"write coil value 0x1234", frame(1, 0xFF, 5, {0x00, 0x01, 0x12, 0x34}), 3},
        {"write coil value 0x00FF", frame(1, 0xFF, 5, {0x00, 0x01, 0x00, 0xFF}), 3},
        {"write register too short", frame(1, 0xFF, 6, {0x00, 0x01, 0x12}), 3},
        {"write coils quantity 1969", frame(1, 0xFF, 15, {0x00, 0x00, 0x07, 0xB1, 247}), 3},
        {"write coils byte count off", frame(1, 0xFF, 15, {0x00, 0x00, 0x00, 0x0A, 0x01, 0xFF}), 3},
        {"write coils data missing", frame(1, 0xFF, 15, {0x00, 0x00, 0x00, 0x0A, 0x02, 0xFF}), 3},
        {"write coils past 65535", frame(1, 0xFF, 15, {0xFF, 0xFF, 0x00, 0x02, 0x01, 0x03}), 2},
        {"write registers quantity 124", frame(1, 0xFF, 16, {0x00, 0x00, 0x00, 0x7C, 248}), 3},
        {"write registers quantity 0", frame(1, 0xFF, 16, {0x00, 0x00, 0x00, 0x00, 0x00}), 3},
        {"write registers byte count off", frame(1, 0xFF, 16, {0x00, 0x00, 0x00, 0x01, 0x01, 0x00}), 3},
        {"write registers past 65535", frame(1, 0xFF, 16, {0xFF, 0xFF, 0x00, 0x02, 0x04, 0, 1, 0, 2}), 2},
        {"write registers header only", frame(1, 0xFF, 16, {0x00, 0x00}), 3},
    };
    for (const auto& c : cases) {
        // Byte 7 of a request is its function, and the answer returns it with the top bit set, so
        // 3 becomes 0x83. Transaction 1 and unit 0xFF are fixed here, so a new case must use the
        // same two.
        const Bytes expected = {
            0x00, 0x01, 0x00, 0x00, 0x00, 0x03, 0xFF, static_cast<std::uint8_t>(c.request[7] | 0x80), c.code};
        EXPECT_EQ(hex(answer(c.request)), hex(expected)) << c.name;
    }
    // The refused writes at 0xFFFF carry a 1 for that first address, so a write that stored what
    // fits before refusing would show up here.
    EXPECT_EQ(banks_->holding[0xFFFF], 0) << "a refused write changed the memory";
    EXPECT_EQ(banks_->coils[0xFFFF], 0) << "a refused write changed the memory";
}

// `bits` and `registers` are the addresses to define, in the order in which their values must come
// back.
struct ListCase {
    const char* name;
    std::vector<std::uint16_t> bits;
    std::vector<std::uint16_t> registers;
    Bytes values; // the answer from byte 14
};

TEST_F(FramesTest, DefinitionAnswersTheListedValues)
{
    // The bit area takes bits / 8 + 1 bytes, not the usual rounding up: 3 bits take one byte, 8
    // take two with the second one 0, and 9 take two. With no bits there is no bit area. In the
    // first case coils 10, 11 and 12 are 1, 0 and 1, which gives 0x05.
    const ListCase cases[] = {
        {"3 bits and 2 registers", {10, 11, 12}, {100, 101}, {0x05, 0x12, 0x34, 0xAB, 0xCD}},
        {"registers only", {}, {101, 100}, {0xAB, 0xCD, 0x12, 0x34}},
        {"8 bits take two bytes", {10, 11, 12, 13, 14, 15, 16, 17}, {}, {0xCD, 0x00}},
        {"9 bits take two bytes", {10, 11, 12, 13, 14, 15, 16, 17, 18}, {102}, {0xCD, 0x01, 0x00, 0x01}},
        {"bits come from the coils, not the inputs", {20}, {}, {0x00}},
        {"the same address twice", {}, {100, 100}, {0x12, 0x34, 0x12, 0x34}},
        {"empty list", {}, {}, {}},
    };
    for (const auto& c : cases) {
        const Bytes got = answer(simtest::defineList(0x0102, 0x5244, c.bits, c.registers));
        // The 8 covers unit, function, tag and the two counts, so the first case has length 8 + 5
        // = 13. The values start after the 6 bytes that the length field does not count, at byte
        // 14.
        const Bytes expected = concat({u16(0x0102),
                                       u16(0),
                                       u16(static_cast<std::uint16_t>(8 + c.values.size())),
                                       {0x01, 0x60, 0x52, 0x44},
                                       u16(static_cast<std::uint16_t>(c.bits.size())),
                                       u16(static_cast<std::uint16_t>(c.registers.size())),
                                       c.values});
        EXPECT_EQ(hex(got), hex(expected)) << c.name;
    }
}

TEST_F(FramesTest, ReadListAnswersTheStoredListWithCurrentValues)
{
    // At this point coil 11 and register 200 are still 0. Changing them afterwards shows that the
    // list keeps addresses and that values are fetched on every read.
    answer(simtest::defineList(0, 0x5244, {10, 11}, {100, 200}));
    banks_->coils[11] = 1;
    banks_->holding[200] = 0x0A0B;
    // The tag 0x0064 differs from the 0x5244 used in the definition. The stored list is answered
    // all the same, with the tag of the read echoed.
    const Bytes got = answer(frame(0x0007, 1, 0x61, {0x00, 0x64}));
    EXPECT_EQ(hex(got), hex({0x00, 0x07, 0x00, 0x00, 0x00, 0x0D, 0x01, 0x61, 0x00, 0x64, 0x00, 0x02, 0x00, 0x02, 0x03,
                             0x12, 0x34, 0x0A, 0x0B}));
}

TEST_F(FramesTest, ReadListWithoutDefinitionIsAnError)
{
    // The fixture is new, so no list is stored. 0xE1 is 0x61 with the top bit set, the same error
    // form as for the standard codes.
    EXPECT_EQ(hex(answer(frame(0, 1, 0x61, {0x52, 0x44}))),
              hex({0x00, 0x00, 0x00, 0x00, 0x00, 0x03, 0x01, 0xE1, frames::kPrivateNoList}));
}

TEST_F(FramesTest, MotionCommandWritesAndAnswersElevenBytes)
{
    // One value -2 at register 100 and bit 5.
    const Bytes request = {0x12, 0x34, 0x00, 0x00, 0x00, 0x13, 0x01, 0x62, 0xFF, 0xFF, 0x00, 0x01, 0x00,
                           0x02, 0x00, 0x05, 0x00, 0x64, 0x00, 0x65, 0x01, 0xFF, 0xFE, 0xFF, 0xFF};
    // The counts 1 and 2 are followed by coil address 5, register addresses 100 and 101, the bit
    // byte 0x01 and the two values. As a 32-bit value -2 is 0xFFFFFFFE, sent low word first. With
    // tag 0xFFFF the answer stops after the tag and one zero byte, without counts.
    EXPECT_EQ(hex(answer(request)), hex({0x12, 0x34, 0x00, 0x00, 0x00, 0x05, 0x01, 0x62, 0xFF, 0xFF, 0x00}));
    EXPECT_EQ(banks_->coils[5], 1);
    EXPECT_EQ(banks_->holding[100], 0xFFFE);
    EXPECT_EQ(banks_->holding[101], 0xFFFF);
}

// A 0x62 request: bit writes, then word writes, with tag `tag`.
Bytes writeList(std::uint16_t tag, const std::vector<std::pair<std::uint16_t, bool>>& bits,
                const std::vector<std::pair<std::uint16_t, std::uint16_t>>& words)
{
    // The tag and both counts come first, because a reader needs the counts to know where the
    // addresses end and the values begin.
    Bytes data =
        concat({u16(tag), u16(static_cast<std::uint16_t>(bits.size())), u16(static_cast<std::uint16_t>(words.size()))});
    // Rounds up to whole bytes: 9 bits take 2 bytes and no bits take none. This differs from the
    // bit area in the answers, where 8 bits take two bytes.
    Bytes packed((bits.size() + 7) / 8, 0);
    for (std::size_t i = 0; i < bits.size(); ++i) {
        data = concat({data, u16(bits[i].first)});
        // Bit i goes to byte i / 8, lowest bit first, so the tenth entry (i = 9) lands in bit 1 of
        // byte 1.
        packed[i / 8] |= static_cast<std::uint8_t>(bits[i].second << (i % 8));
    }
    for (const auto& word : words) {
        data = concat({data, u16(word.first)});
    }
    data = concat({data, packed});
    // A second pass over the words, since all addresses must stand before the packed bits and the
    // values after them.
    for (const auto& word : words) {
        data = concat({data, u16(word.second)});
    }
    // Transaction 0x0042 and unit 1 are fixed, and the tests that compare whole answers expect
    // them.
    return frame(0x0042, 1, 0x62, data);
}

TEST_F(FramesTest, WorkerWriteAnswersTheStoredRegistersAfterWriting)
{
    // Register 7000 is in the list and is also written by the next request. Its new value 0x4242
    // in the answer shows that the writes are applied before the list is read.
    answer(simtest::defineList(0, 0x0064, {}, {100, 7000}));
    const Bytes got = answer(writeList(0x0064, {{30, true}}, {{7000, 0x4242}}));
    // A zero byte stands between the counts and the values although the list has no bits; the 0x60
    // answer for a registers-only list has no such byte. Coil 30 is not in the list, so its write
    // has to be checked in the memory.
    EXPECT_EQ(hex(got), hex({0x00, 0x42, 0x00, 0x00, 0x00, 0x0D, 0x01, 0x62, 0x00, 0x64, 0x00, 0x00, 0x00, 0x02, 0x00,
                             0x12, 0x34, 0x42, 0x42}));
    EXPECT_EQ(banks_->coils[30], 1);
}

TEST_F(FramesTest, WorkerWriteWithoutStoredListAnswersFifteenBytes)
{
    const Bytes got = answer(writeList(0x0064, {}, {{300, 7}}));
    // The 15 bytes are the header, function and tag, two zero counts and one zero byte. A missing
    // list is no error for 0x62, and the write is still carried out.
    EXPECT_EQ(hex(got), hex({0x00, 0x42, 0x00, 0x00, 0x00, 0x09, 0x01, 0x62, 0x00, 0x64, 0, 0, 0, 0, 0}));
    EXPECT_EQ(banks_->holding[300], 7);
}

TEST_F(FramesTest, WriteListAppliesWritesInOrder)
{
    std::vector<std::pair<std::uint16_t, bool>> bits;
    // Nine coils fill the first bit byte and start a second one. The even offsets are on: 40, 42,
    // 44, 46 and 48.
    for (std::uint16_t i = 0; i < 9; ++i) {
        bits.push_back({static_cast<std::uint16_t>(40 + i), i % 2 == 0});
    }
    bits.push_back({40, false}); // a later write of the same coil wins
    answer(writeList(0x0064, bits, {{400, 1}, {401, 2}, {400, 3}}));
    // Starts at 1 because coil 40 is written twice and is checked on its own below.
    for (int i = 1; i < 9; ++i) {
        EXPECT_EQ(banks_->coils[40 + i], i % 2 == 0 ? 1 : 0) << "coil " << 40 + i;
    }
    EXPECT_EQ(banks_->coils[40], 0);
    EXPECT_EQ(banks_->holding[400], 3);
    EXPECT_EQ(banks_->holding[401], 2);
}

TEST_F(FramesTest, WorkerDefinitionOfAllAxesFitsOneFrame)
{
    std::vector<std::uint16_t> registers;
    for (int axis = 0; axis < 30; ++axis) {
        // Axis 29 ends at 5000 + 2900 + 24 = 7924, below the blocks at 8000 and 9000, so no
        // address is listed twice. The total is 30 * 25 + 2 * 64 = 878 registers.
        for (int r = 0; r < 25; ++r) {
            registers.push_back(static_cast<std::uint16_t>(5000 + 100 * axis + r));
        }
    }
    for (std::uint16_t base : {8000, 9000}) {
        for (int r = 0; r < 64; ++r) {
            registers.push_back(static_cast<std::uint16_t>(base + r));
        }
    }
    // 9063 is the last address in the list, so its value must be the last two bytes of the answer.
    banks_->holding[9063] = 0x7777;
    const Bytes request = simtest::defineList(9, 0x0064, {}, registers);
    // 14 bytes up to the first address plus 878 * 2 make 1770. The answer has the same size, as
    // every two-byte address is replaced by a two-byte value.
    ASSERT_EQ(request.size(), 1770u);
    EXPECT_EQ(frames::frameSize(request.data(), request.size()), 1770);
    const Bytes got = answer(request);
    // Stops the test on a short answer, because the reads below go up to byte 1769.
    ASSERT_EQ(got.size(), 1770u);
    EXPECT_EQ(frames::readU16(got.data() + 4), 1764);
    EXPECT_EQ(frames::readU16(got.data() + 12), 878);
    EXPECT_EQ(frames::readU16(got.data() + 1768), 0x7777);
}

TEST_F(FramesTest, MalformedPrivateRequestsGetErrorThree)
{
    // Neither count is above 2000 alone, but the sum is 2001. The address bytes match the counts,
    // so the limit itself has to refuse this one.
    Bytes tooMany = concat({u16(0x0064), u16(1000), u16(1001)});
    tooMany.resize(tooMany.size() + 2 * 2001, 0);
    const AnswerCase cases[] = {
        {"define: count above the addresses",
         frame(1, 1, 0x60, concat({u16(0x5244), u16(0), u16(3), u16(1), u16(2)})),
         {}},
        {"define: count below the addresses",
         frame(1, 1, 0x60, concat({u16(0x5244), u16(1), u16(0), u16(1), u16(2)})),
         {}},
        {"define: no counts", frame(1, 1, 0x60, u16(0x5244)), {}},
        {"define: more than 2000 addresses", frame(1, 1, 0x60, tooMany), {}},
        {"read: bytes after the tag", frame(1, 1, 0x61, concat({u16(0x5244), u16(0)})), {}},
        {"read: no tag", frame(1, 1, 0x61, {}), {}},
        {"write: a value missing", frame(1, 1, 0x62, concat({u16(0xFFFF), u16(0), u16(1), u16(100)})), {}},
        {"write: bit bytes missing", frame(1, 1, 0x62, concat({u16(0xFFFF), u16(1), u16(0), u16(5)})), {}},
        {"write: more than 2000 addresses", frame(1, 1, 0x62, concat({u16(0xFFFF), u16(2001), u16(0)})), {}},
    };
    // Stores a valid list of one register first, so that the check after the loop can tell whether
    // a refused definition touched it.
    answer(simtest::defineList(0, 0x5244, {}, {100}));
    for (const auto& c : cases) {
        const Bytes expected = {0x00,
                                0x01,
                                0x00,
                                0x00,
                                0x00,
                                0x03,
                                0x01,
                                static_cast<std::uint8_t>(c.request[7] | 0x80),
                                frames::kPrivateMalformed};
        EXPECT_EQ(hex(answer(c.request)), hex(expected)) << c.name;
    }
    // 14 bytes plus one register make 16. A cleared list would give the 9-byte error, and a longer
    // one a longer answer.
    EXPECT_EQ(answer(frame(2, 1, 0x61, u16(0x5244))).size(), 16u) << "a malformed definition replaced the list";
}

// `expected` is the size of the first whole frame, 0 while more bytes are needed, or kNotAFrame
// when no further bytes could make it valid.
struct SizeCase {
    const char* name;
    Bytes bytes;
    std::ptrdiff_t expected;
};

TEST(FrameSize, DelimitsFramesAndRejectsWhatCannotBeModbus)
{
    const Bytes read = frame(1, 0xFF, 3, {0, 0, 0, 1});
    Bytes twoFrames = concat({read, read});
    // The length field also counts unit and function, so 65533 data bytes give its maximum of
    // 65535. Six uncounted bytes come on top, 65541 in all.
    Bytes largestPrivate = frame(1, 1, 0x62, Bytes(65535 - 2, 0));
    // Eight bytes reach up to the function code, which together with the unit decides which length
    // limit applies.
    Bytes largestHeader(largestPrivate.begin(), largestPrivate.begin() + 8);
    // A frame is refused as soon as the bytes at hand rule it out: the protocol id after four
    // bytes, a length below 2 after six. A length above 260 has to wait for unit and function,
    // because private codes on unit 1 may be longer. That is why 65535 gives 0 at first and
    // kNotAFrame once function 3 is seen.
    const SizeCase cases[] = {
        {"empty", {}, 0},
        {"header only", Bytes(read.begin(), read.begin() + 7), 0},
        {"one byte missing", Bytes(read.begin(), read.end() - 1), 0},
        {"whole", read, 12},
        {"the first of two", twoFrames, 12},
        {"protocol id 1", {0x00, 0x01, 0x00, 0x01}, frames::kNotAFrame},
        {"length 0", {0x00, 0x01, 0x00, 0x00, 0x00, 0x00}, frames::kNotAFrame},
        {"length 1", {0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0xFF}, frames::kNotAFrame},
        {"length 261 on a standard code", {0x00, 0x01, 0x00, 0x00, 0x01, 0x05, 0xFF, 0x03}, frames::kNotAFrame},
        {"length 260 on a standard code", {0x00, 0x01, 0x00, 0x00, 0x01, 0x04, 0xFF, 0x03}, 0},
        {"length 65535, function not known yet", {0x00, 0x01, 0x00, 0x00, 0xFF, 0xFF}, 0},
        {"length 65535 on a standard code", {0x00, 0x01, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0x03}, frames::kNotAFrame},
        {"private length 1764 on unit 1", {0x00, 0x01, 0x00, 0x00, 0x06, 0xE4, 0x01, 0x60}, 0},
        {"private length 1764 on unit 2", {0x00, 0x01, 0x00, 0x00, 0x06, 0xE4, 0x02, 0x60}, frames::kNotAFrame},
        {"private length 65535, header only", largestHeader, 0},
        {"private length 65535, whole", largestPrivate, static_cast<std::ptrdiff_t>(frames::kMaxFrameSize)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(frames::frameSize(c.bytes.data(), c.bytes.size()), c.expected) << c.name;
    }
}

TEST(RequestText, NamesFunctionAddressesAndQuantity)
{
    const Bytes read = frame(7, 255, 3, {0x00, 0x64, 0x00, 0x0A});
    EXPECT_EQ(plcsim::describeRequest(2, read.data(), read.size()), "conn 2 tid 7 unit 255 fc 3 addr 100 qty 10");
    const Bytes write = frame(8, 1, 6, {0x00, 0x64, 0x00, 0x2A});
    EXPECT_EQ(plcsim::describeRequest(0, write.data(), write.size()), "conn 0 tid 8 unit 1 fc 6 addr 100 value 42");
    // Private requests are described with function and tag in hex, then the counts, then the
    // addresses with bits before words.
    const Bytes define = simtest::defineList(0, 0x5244, {5}, {100, 101});
    EXPECT_EQ(plcsim::describeRequest(1, define.data(), define.size()),
              "conn 1 tid 0 unit 1 fc 0x60 tag 0x5244 bits 1 words 2 addr 5 100 101");
    // The length field promises 12 bytes but 9 are there, and the address is cut in half. The text
    // then ends after the function.
    const Bytes cut = {0x00, 0x01, 0x00, 0x00, 0x00, 0x06, 0xFF, 0x03, 0x00};
    EXPECT_EQ(plcsim::describeRequest(3, cut.data(), cut.size()), "conn 3 tid 1 unit 255 fc 3");
}

TEST(Motion, AxisPositionsAdvanceAsThirtyTwoBitValuesLowWordFirst)
{
    auto banks = std::make_unique<Banks>();
    // With the high word 0 the position is 65535. Adding a step s gives 65536 + s - 1, hence s - 1
    // in the low word and 1 in the high word.
    banks->holding[5000] = 0xFFFF; // axis 0 about to carry into the high word
    plcsim::advanceAxes(*banks);
    EXPECT_EQ(banks->holding[5000], plcsim::axisStep(0) - 1);
    EXPECT_EQ(banks->holding[5001], 1);
    // Axis 29 started at 0, so one advance leaves its position equal to its step. Its low word is
    // at 5000 + 2900 = 7900.
    EXPECT_EQ(plcsim::axisPosition(*banks, 29), plcsim::axisStep(29));
    EXPECT_EQ(banks->holding[5000 + 100 * 29], plcsim::axisStep(29));
    EXPECT_EQ(banks->holding[5002], 0) << "only the position registers move";
    EXPECT_EQ(banks->holding[8000], 0) << "Y blocks do not move";
    EXPECT_EQ(plcsim::axisPosition(*banks, plcsim::kStillAxis - 1), plcsim::axisStep(plcsim::kStillAxis - 1));
    EXPECT_EQ(plcsim::axisPosition(*banks, plcsim::kStillAxis + 1), plcsim::axisStep(plcsim::kStillAxis + 1));
    // By the formula 5000 + 100 * axis, registers 6000 and 6001 are the position of axis 10, so
    // that axis has to stay where it is.
    EXPECT_EQ(banks->holding[6000], 0) << "the 12-axis layout's Y block at 6000 moved";
    EXPECT_EQ(banks->holding[6001], 0) << "the 12-axis layout's Y block at 6000 moved";
}

} // namespace
