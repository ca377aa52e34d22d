// Soft elements of both families written to the simulator and read back:
// where they land in Modbus memory, with which function, and what the
// caller's buffer holds afterwards.
#include "sim_link.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <ostream>
#include <thread>
#include <vector>

namespace {

using merrow_test::LastRequest;
using merrow_test::SoftElemFn;

// The fixture's connection number; the thread test below opens 20 to 23 beside it.
constexpr int kPort = 7;

// One run of elements, seen from both sides: type, start and count are what the caller passes,
// address and items what must appear on the wire. Start and address differ where a type has its
// own numbering or base, count and items where one element takes two registers.
struct RoundTripCase {
    const char* name; // letters, digits and underscores: the test's name
    SoftElemFn write;
    SoftElemFn read;
    int type;
    int start;
    int count;
    bool bits;
    int address;       // first coil or register
    int items;         // coils or registers
    int writeFunction; // 5, 6, 15 or 16
};

// GoogleTest prints the parameter through this operator when a case fails. It has to stay in the
// namespace of RoundTripCase to be found by argument-dependent lookup.
std::ostream& operator<<(std::ostream& os, const RoundTripCase& c) { return os << c.name; }

// Addresses are written as base plus offset. Types 32 and 33 read the start as octal, so 370 is
// 248 and eight bits end at 255. Type 41 takes two registers per element from 200 on: element 250
// lies at 0xF700 + 2 * 50, and six elements make 12 registers. A Zelt bit element is byte number
// then bit digit: 123 is 12 * 8 + 3 = 99. Types 36 and 37 share 0xF000 without clashing, one being
// coils and the other registers. One item goes out with function 5 or 6, more with 15 or 16.
const RoundTripCase kRoundTrips[] = {
    // Vorn: every element type, octal numbering of 32 and 33, the typed
    // 16-bit names on bit and register types alike.
    {"Vorn32_octal17_is_element15", Vorn_Write_Soft_Elem, Vorn_Read_Soft_Elem, 32, 17, 2, true, 0xFC00 + 15, 2, 15},
    {"Vorn32_octal377_is_the_last", Vorn_Write_Soft_Elem, Vorn_Read_Soft_Elem, 32, 377, 1, true, 0xFC00 + 255, 1, 5},
    {"Vorn33_octal17_is_element15", Vorn_Write_Soft_Elem, Vorn_Read_Soft_Elem, 33, 17, 1, true, 0xF800 + 15, 1, 5},
    {"Vorn33_octal370_eight_bits", Vorn_Write_Soft_Elem, Vorn_Read_Soft_Elem, 33, 370, 8, true, 0xF800 + 248, 8, 15},
    {"Vorn34_last_bit", Vorn_Write_Soft_Elem_Int16, Vorn_Read_Soft_Elem_Int16, 34, 4095, 1, true, 0xE000 + 4095, 1, 5},
    {"Vorn35_one_bit", Vorn_Write_Soft_Elem_UInt16, Vorn_Read_Soft_Elem_UInt16, 35, 10, 1, true, 10, 1, 5},
    {"Vorn35_three_bits", Vorn_Write_Soft_Elem, Vorn_Read_Soft_Elem, 35, 0, 3, true, 0, 3, 15},
    {"Vorn35_up_to_the_last", Vorn_Write_Soft_Elem, Vorn_Read_Soft_Elem, 35, 8500, 12, true, 8500, 12, 15},
    {"Vorn36_bits_at_F000", Vorn_Write_Soft_Elem, Vorn_Read_Soft_Elem, 36, 500, 12, true, 0xF000 + 500, 12, 15},
    {"Vorn37_register_at_F000", Vorn_Write_Soft_Elem, Vorn_Read_Soft_Elem, 37, 511, 1, false, 0xF000 + 511, 1, 6},
    {"Vorn38_bits_at_F400", Vorn_Write_Soft_Elem, Vorn_Read_Soft_Elem, 38, 250, 6, true, 0xF400 + 250, 6, 15},
    {"Vorn39_registers_at_F400", Vorn_Write_Soft_Elem, Vorn_Read_Soft_Elem, 39, 198, 2, false, 0xF400 + 198, 2, 16},
    {"Vorn40_one_register", Vorn_Write_Soft_Elem_Int16, Vorn_Read_Soft_Elem_Int16, 40, 100, 1, false, 100, 1, 6},
    {"Vorn40_121_registers", Vorn_Write_Soft_Elem_UInt16, Vorn_Read_Soft_Elem_UInt16, 40, 8391, 121, false, 8391, 121,
     16},
    {"Vorn41_one_element_two_registers", Vorn_Write_Soft_Elem, Vorn_Read_Soft_Elem, 41, 200, 1, false, 0xF700, 2, 16},
    {"Vorn41_six_elements_up_to_255", Vorn_Write_Soft_Elem, Vorn_Read_Soft_Elem, 41, 250, 6, false, 0xF700 + 100, 12,
     16},
    {"Vorn42_bits_at_2400", Vorn_Write_Soft_Elem, Vorn_Read_Soft_Elem, 42, 1000, 24, true, 0x2400 + 1000, 24, 15},
    {"Vorn43_register_at_2400", Vorn_Write_Soft_Elem, Vorn_Read_Soft_Elem, 43, 1023, 1, false, 0x2400 + 1023, 1, 6},
    {"Vorn44_last_register", Vorn_Write_Soft_Elem, Vorn_Read_Soft_Elem, 44, 32767, 1, false, 0x3000 + 32767, 1, 6},
    {"Vorn45_counts_registers", Vorn_Write_Soft_Elem, Vorn_Read_Soft_Elem, 45, 0, 2, false, 0, 2, 16},
    {"Vorn46_counts_registers", Vorn_Write_Soft_Elem, Vorn_Read_Soft_Elem, 46, 1020, 3, false, 0x2400 + 1020, 3, 16},
    {"Vorn47_one_register", Vorn_Write_Soft_Elem, Vorn_Read_Soft_Elem, 47, 32766, 1, false, 0x3000 + 32766, 1, 6},
    // Zelt: bit elements numbered byte digits then bit digit, registers as they are.
    {"Zelt0_element123_is_coil99", Zelt_Write_Soft_Elem, Zelt_Read_Soft_Elem, 0, 123, 1, true, 99, 1, 5},
    {"Zelt0_element10_nine_bits", Zelt_Write_Soft_Elem, Zelt_Read_Soft_Elem, 0, 10, 9, true, 8, 9, 15},
    {"Zelt0_last_coil", Zelt_Write_Soft_Elem_Int16, Zelt_Read_Soft_Elem_UInt16, 0, 81917, 1, true, 65535, 1, 5},
    {"Zelt1_two_registers", Zelt_Write_Soft_Elem, Zelt_Read_Soft_Elem, 1, 100, 2, false, 100, 2, 16},
    {"Zelt1_last_register", Zelt_Write_Soft_Elem_UInt16, Zelt_Read_Soft_Elem_Int16, 1, 65535, 1, false, 65535, 1, 6},
    {"Zelt1_121_registers", Zelt_Write_Soft_Elem, Zelt_Read_Soft_Elem, 1, 60000, 121, false, 60000, 121, 16},
};

// Values that differ from the simulator's zeros and from each other; the
// first bit is on, so a single-bit write shows.
std::uint8_t BitValue(int i) { return i % 3 == 1 ? 0 : 1; }
// The sum passes 0xFFFF from k = 90 on and the cast wraps it. The values still differ, because the
// step is odd, and in the longest run here, 121 words, none becomes 0 or the filler 0xEEEE used
// below.
std::uint16_t WordValue(int k) { return static_cast<std::uint16_t>(0xA5C3 + 0x0101 * k); }

using RoundTrip = merrow_test::LinkedTest<kPort, ::testing::TestWithParam<RoundTripCase>>;

// Writes the run, checks the request and the simulator's memory, then reads the run back and
// checks the request and the buffer. Looking at the memory in between matters: a wrong address
// used by both write and read would still return the right values.
TEST_P(RoundTrip, WritesTheSimulatorsMemoryAndReadsItBack)
{
    const RoundTripCase& c = GetParam();
    plcsim::Server& sim = link.sim;

    // Both arrays are filled, but only the one that matches the type is passed on. Bits take one
    // byte each in the caller's buffer.
    std::vector<std::uint8_t> bits(static_cast<std::size_t>(c.items));
    std::vector<std::uint16_t> words(static_cast<std::size_t>(c.items));
    for (int i = 0; i < c.items; ++i) {
        bits[i] = BitValue(i);
        words[i] = WordValue(i);
    }
    void* values = c.bits ? static_cast<void*>(bits.data()) : static_cast<void*>(words.data());
    // A write of several bits leaves this buffer packed, so the checks below work out their
    // expected values from BitValue again instead of reading bits.
    ASSERT_EQ(c.write(c.type, c.start, c.count, values, kPort), 1);

    const auto wrote = LastRequest(sim);
    EXPECT_EQ(wrote.unit, 255);
    EXPECT_EQ(wrote.function, c.writeFunction);
    EXPECT_EQ(wrote.address, c.address);
    // With functions 5 and 6 the same two bytes hold the written value, so there is no quantity to
    // compare.
    if (c.writeFunction == 15 || c.writeFunction == 16) {
        EXPECT_EQ(wrote.quantity, c.items);
    }
    for (int i = 0; i < c.items; ++i) {
        const auto address = static_cast<std::uint16_t>(c.address + i);
        if (c.bits) {
            EXPECT_EQ(sim.coil(address), BitValue(i) != 0) << "coil " << address;
        } else {
            EXPECT_EQ(sim.holding(address), WordValue(i)) << "register " << address;
        }
    }

    // Read into a buffer larger than the run: nothing past it may change.
    constexpr int kSpare = 8;
    // Eight spare entries are enough to catch a read that unpacks whole bytes: three coils arrive
    // in one byte, and unpacking all of it would touch five entries too many; the excess can never
    // be more than seven. The filler 0xEE is neither 0 nor 1, so any write shows.
    std::vector<std::uint8_t> bitsBack(static_cast<std::size_t>(c.items + kSpare), 0xEE);
    std::vector<std::uint16_t> wordsBack(static_cast<std::size_t>(c.items + kSpare), 0xEEEE);
    void* back = c.bits ? static_cast<void*>(bitsBack.data()) : static_cast<void*>(wordsBack.data());
    ASSERT_EQ(c.read(c.type, c.start, c.count, back, kPort), 1);

    const auto read = LastRequest(sim);
    EXPECT_EQ(read.unit, 255);
    // Reads use function 1 or 3 whatever the count, unlike writes, which have separate functions
    // for a single item.
    EXPECT_EQ(read.function, c.bits ? 1 : 3);
    EXPECT_EQ(read.address, c.address);
    EXPECT_EQ(read.quantity, c.items);
    for (int i = 0; i < c.items + kSpare; ++i) {
        if (c.bits) {
            EXPECT_EQ(bitsBack[i], i < c.items ? BitValue(i) : 0xEE) << "byte " << i;
        } else {
            EXPECT_EQ(wordsBack[i], i < c.items ? WordValue(i) : 0xEEEE) << "word " << i;
        }
    }
}

// The generated names become part of the test names, so each row needs its own, and GoogleTest
// accepts only letters, digits and underscores in them.
INSTANTIATE_TEST_SUITE_P(SoftElements, RoundTrip, ::testing::ValuesIn(kRoundTrips),
                         [](const ::testing::TestParamInfo<RoundTripCase>& info) {
                             return std::string(info.param.name);
                         });

using SoftElemLink = merrow_test::LinkedTest<kPort>;

// Under the 32-bit names the count is in 16-bit registers (type 41: in
// elements), and a native 32-bit value goes out low half first.
TEST_F(SoftElemLink, ThirtyTwoBitNamesMoveNativeValuesLowHalfFirst)
{
    struct Case {
        const char* what;
        SoftElemFn write;
        SoftElemFn read;
        int type;
        int start;
        int count;
        // The register that takes the low half; the high half goes to the one after it.
        int address;
        std::uint32_t value;
    };
    // For type 45, 0xF8A432EB puts 0x32EB into register 8509 and 0xF8A4 into 8510, the last one of
    // that type. The floats are given by their bit patterns, so 1.5f is 0x0000 followed by 0x3FC0.
    // Type 41 passes a count of 1 and still moves both halves, with element 255 at 0xF700 + 2 *
    // 55.
    const Case cases[] = {
        {"Vorn Int32 type 45", Vorn_Write_Soft_Elem_Int32, Vorn_Read_Soft_Elem_Int32, 45, 8509, 2, 8509, 0xF8A432EBu},
        {"Vorn UInt32 type 46", Vorn_Write_Soft_Elem_UInt32, Vorn_Read_Soft_Elem_UInt32, 46, 1000, 2, 0x2400 + 1000,
         0xDEADBEEFu},
        {"Vorn Float type 47 (1.5f)", Vorn_Write_Soft_Elem_Float, Vorn_Read_Soft_Elem_Float, 47, 32765, 2,
         0x3000 + 32765, 0x3FC00000u},
        {"Vorn Int32 type 41, count in elements", Vorn_Write_Soft_Elem_Int32, Vorn_Read_Soft_Elem_Int32, 41, 255, 1,
         0xF700 + 110, 0x00010002u},
        {"Vorn Int32 on 16-bit type 40", Vorn_Write_Soft_Elem_Int32, Vorn_Read_Soft_Elem_Int32, 40, 10, 2, 10,
         0x12345678u},
        {"Zelt Int32 type 1", Zelt_Write_Soft_Elem_Int32, Zelt_Read_Soft_Elem_Int32, 1, 500, 2, 500, 0x80000001u},
        {"Zelt UInt32 type 1", Zelt_Write_Soft_Elem_UInt32, Zelt_Read_Soft_Elem_UInt32, 1, 65534, 2, 65534,
         0xCAFEF00Du},
        {"Zelt Float type 1 (-2.25f)", Zelt_Write_Soft_Elem_Float, Zelt_Read_Soft_Elem_Float, 1, 0, 2, 0, 0xC0100000u},
    };
    for (const Case& c : cases) {
        // A local copy, since the table is const and the write functions take a plain void
        // pointer.
        std::uint32_t value = c.value;
        ASSERT_EQ(c.write(c.type, c.start, c.count, &value, kPort), 1) << c.what;
        EXPECT_EQ(LastRequest(link.sim).function, 16) << c.what;
        EXPECT_EQ(link.sim.holding(static_cast<std::uint16_t>(c.address)), c.value & 0xFFFF) << c.what;
        EXPECT_EQ(link.sim.holding(static_cast<std::uint16_t>(c.address + 1)), c.value >> 16) << c.what;

        // The second value is a guard: a read that took the count for 32-bit values would store
        // two of them and overwrite it.
        std::uint32_t back[2] = {0, 0xEEEEEEEEu};
        ASSERT_EQ(c.read(c.type, c.start, c.count, back, kPort), 1) << c.what;
        EXPECT_EQ(back[0], c.value) << c.what;
        EXPECT_EQ(back[1], 0xEEEEEEEEu) << c.what;
    }
}

// A write of more than one bit packs the caller's buffer in place; a single
// bit goes out as it is and leaves the buffer alone.
TEST_F(SoftElemLink, BitWritesPackTheCallersBufferInPlace)
{
    struct Case {
        const char* what;
        SoftElemFn write;
        int type;
        int start;
        std::vector<std::uint8_t> buffer;
        int count;
        // The whole buffer after the call, including the bytes that packing must not touch.
        std::vector<std::uint8_t> after;
        int address;
    };
    // The first element goes to the lowest bit: 1, 0, 1 becomes 0x05 and 0, 1 becomes 0x02. Nine
    // ones fill 0xFF and carry one bit into a second byte, 0x01. Bytes behind the packed ones keep
    // their old values, so a caller who wants to send the same bits again has to fill the buffer
    // anew.
    const Case cases[] = {
        {"Vorn three bits", Vorn_Write_Soft_Elem, 35, 0, {1, 0, 1, 0xAA}, 3, {0x05, 0, 1, 0xAA}, 0},
        {"Zelt nine bits",
         Zelt_Write_Soft_Elem,
         0,
         10,
         {1, 1, 1, 1, 1, 1, 1, 1, 1},
         9,
         {0xFF, 0x01, 1, 1, 1, 1, 1, 1, 1},
         8},
        {"Vorn octal bits", Vorn_Write_Soft_Elem, 32, 17, {0, 1}, 2, {0x02, 1}, 0xFC00 + 15},
        {"one bit stays as it is", Vorn_Write_Soft_Elem, 35, 10, {1, 0xAA}, 1, {1, 0xAA}, 10},
    };
    for (const Case& c : cases) {
        // The call changes its buffer, so it gets a copy; the coil check below still needs the
        // unpacked bits from the table.
        std::vector<std::uint8_t> buffer = c.buffer;
        ASSERT_EQ(c.write(c.type, c.start, c.count, buffer.data(), kPort), 1) << c.what;
        EXPECT_EQ(buffer, c.after) << c.what;
        for (int i = 0; i < c.count; ++i)
            EXPECT_EQ(link.sim.coil(static_cast<std::uint16_t>(c.address + i)), c.buffer[i] != 0)
                << c.what << ", bit " << i;
    }
}

// A single coil write switches the coil off as well as on.
TEST_F(SoftElemLink, SingleBitWritesSwitchBothWays)
{
    // Switched on first, because a fresh simulator holds zeros and a write of 0 would otherwise
    // leave no trace.
    link.sim.setCoil(10, true);
    std::uint8_t off = 0;
    ASSERT_EQ(Vorn_Write_Soft_Elem(35, 10, 1, &off, kPort), 1);
    // For function 5 the quantity field is the written value: 0x0000 switches off, 0xFF00 on.
    EXPECT_EQ(LastRequest(link.sim).quantity, 0x0000);
    EXPECT_FALSE(link.sim.coil(10));

    std::uint8_t on = 1;
    // Zelt element 12 is byte 1, bit 2, hence coil 10, the one that Vorn type 35 has just switched
    // off.
    ASSERT_EQ(Zelt_Write_Soft_Elem(0, 12, 1, &on, kPort), 1);
    EXPECT_EQ(LastRequest(link.sim).quantity, 0xFF00);
    EXPECT_TRUE(link.sim.coil(10));
}

// Values the simulator holds already are read as they are, in both families.
TEST_F(SoftElemLink, ReadsShowTheSimulatorsMemory)
{
    // Element 5 of Vorn type 44 and Zelt register 0x3000 + 5 are the same register, so both
    // families must return the same word. 0x8001 has its highest and lowest bits set.
    link.sim.setHolding(0x3000 + 5, 0x8001);
    link.sim.setCoil(0xF800 + 8, true);
    std::uint16_t word = 0;
    ASSERT_EQ(Vorn_Read_Soft_Elem(44, 5, 1, &word, kPort), 1);
    EXPECT_EQ(word, 0x8001);
    ASSERT_EQ(Zelt_Read_Soft_Elem(1, 0x3000 + 5, 1, &word, kPort), 1);
    EXPECT_EQ(word, 0x8001);

    // The filler makes the two expected zeros count: the read has to store them, not just leave
    // the entries alone.
    std::uint8_t bits[3] = {0xEE, 0xEE, 0xEE};
    ASSERT_EQ(Vorn_Read_Soft_Elem(33, 7, 3, bits, kPort), 1); // octal 7, 10, 11: elements 7 to 9
    EXPECT_EQ(bits[0], 0);
    EXPECT_EQ(bits[1], 1);
    EXPECT_EQ(bits[2], 0);
}

// Each call keeps its receive buffer to itself: threads on connections of
// their own, both families at once, each see only their own values.
TEST_F(SoftElemLink, CallsFromSeveralThreadsKeepToTheirOwnBuffers)
{
    constexpr int kThreads = 4;
    constexpr int kRounds = 25;
    constexpr int kFirstPort = 20;
    // The connections are opened one after another before any thread starts. All of them lead to
    // the fixture's simulator, so the threads share its memory and need ranges of their own.
    for (int t = 0; t < kThreads; ++t) {
        Set_ETH_Delay(merrow_test::kReceiveDelay, kFirstPort + t);
        ASSERT_EQ(Init_ETH(merrow_test::LoopbackAddress(), kFirstPort + t, link.sim.port()), 1);
    }

    // Sized before the threads start and never resized; each thread changes only its own entry, so
    // no lock is needed.
    std::vector<int> failures(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // The thread number is captured by value because the loop goes on changing t. The
        // reference to failures stays valid because the threads are joined before the vector goes
        // away.
        threads.emplace_back([t, &failures] {
            const int nport = kFirstPort + t;
            for (int round = 0; round < kRounds; ++round) {
                // Thread and round number are part of the data, so a value from another thread or
                // from an earlier round is noticed.
                std::uint16_t words[3] = {static_cast<std::uint16_t>(t), static_cast<std::uint16_t>(round), 0xBEEF};
                std::uint16_t back[3] = {};
                std::uint8_t bits[5] = {1, 0, 1, static_cast<std::uint8_t>(round & 1), 1};
                std::uint8_t bitsBack[5] = {};
                // The chain stops at the first step that fails, and each write comes before the
                // read that checks it. Even threads write registers through Vorn and odd ones
                // through Zelt, but both reach 1000 + 10 * t, so the Vorn read fits either. The
                // ranges stay apart: three registers in every ten, and five coils from 80, 160,
                // 240 and 320, since Zelt element 100 is byte 10, bit 0.
                const bool ok = (t % 2 == 0 ? Vorn_Write_Soft_Elem(40, 1000 + 10 * t, 3, words, nport)
                                            : Zelt_Write_Soft_Elem(1, 1000 + 10 * t, 3, words, nport)) == 1 &&
                                Vorn_Read_Soft_Elem(40, 1000 + 10 * t, 3, back, nport) == 1 && back[0] == t &&
                                back[1] == round && back[2] == 0xBEEF &&
                                Zelt_Write_Soft_Elem(0, 100 * (t + 1), 5, bits, nport) == 1 &&
                                Zelt_Read_Soft_Elem(0, 100 * (t + 1), 5, bitsBack, nport) == 1 && bitsBack[0] == 1 &&
                                bitsBack[1] == 0 && bitsBack[2] == 1 && bitsBack[3] == (round & 1) && bitsBack[4] == 1;
                if (!ok)
                    ++failures[t];
            }
        });
    }
    // Joining first makes the counters final and visible to this thread, and no call is still
    // running when the connections are closed.
    for (auto& thread : threads)
        thread.join();
    for (int t = 0; t < kThreads; ++t) {
        EXPECT_EQ(failures[t], 0) << "thread " << t;
        // The fixture closes only its own connection, so these have to be closed here, before the
        // simulator stops.
        Exit_ETH(kFirstPort + t);
    }
}

} // namespace
