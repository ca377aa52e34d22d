// Vorn batch register lists against the simulator: the frames they send, the
// values they read out of its memory, its error answers, and what they refuse.
#include "sim_link.h"
#include "tests/support/fault_builders.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

// The tests build lists of BatchRegInfo entries, load the simulator's memory to match, and go
// through Set and Read below or call the library directly where a count or pointer has to be
// wrong. A set sends the addresses and already brings back values. A read sends no addresses and
// relies on the list defined earlier on the same connection, so a set has to come first. Where a
// call must leave the entries alone, they are first reset to kUntouched, and the simulator's
// request count tells a refusal before sending from a failed exchange.
int RunBatchExample(int nport, int values[3]);

namespace {

constexpr int kPort = 11;
// Negative on purpose: a bit reads as 0 or 1 and a word as 0 to 65535, so neither can be mistaken
// for an entry that was left alone.
constexpr int kUntouched = -12345;

using Bytes = std::vector<std::uint8_t>;
using Entries = std::vector<BatchRegInfo>;

std::vector<int> Values(const Entries& entries)
{
    std::vector<int> values;
    for (const BatchRegInfo& e : entries)
        values.push_back(e.nValue);
    return values;
}

void Untouch(Entries& entries)
{
    for (BatchRegInfo& e : entries)
        e.nValue = kUntouched;
}

// Gives an empty frame when nothing was sent, so a comparison fails cleanly instead of calling
// back() on an empty list.
Bytes LastFrame(const plcsim::Server& sim)
{
    const auto requests = sim.requests();
    return requests.empty() ? Bytes{} : requests.back().bytes;
}

// The result is the number of entries when the exchange works, the controller's code after a
// full-length error answer, and 0 for the refusals and other failures tested here.
int Set(Entries& entries, int nport = kPort)
{
    return VORN_Set_Batch_Reg_Info(entries.data(), static_cast<int>(entries.size()), nport);
}

int Read(Entries& entries, int nport = kPort)
{
    return VORN_Read_Batch_Reg_Info(entries.data(), static_cast<int>(entries.size()), nport);
}

using BatchLists = merrow_test::LinkedTest<kPort>;

// Bits, words and doubles mixed: the list goes out in groups and the values
// come back to the entries in their own order.
TEST_F(BatchLists, AMixedListIsSetAndReadAgainWithTheSimulatorsValues)
{
    plcsim::Server& sim = link.sim;
    Entries entries = {
        {8, 100, 0},  // word: register 100
        {3, 10, 0},   // bit: coil 10
        {13, 200, 0}, // double: registers 200, 201
        {0, 17, 0},   // bit: coil 0xFC00 + 17, no octal reading
        {12, 5, 0},   // word: register 0x3005
        {9, 2, 0},    // double: registers 0xF702, 0xF703 (element 201 of type 41)
        {6, 3, 0},    // bit: coil 0xF403
    };
    sim.setHolding(100, 0xFFFF);
    sim.setCoil(10, true);
    sim.setHolding(200, 0x5678);
    sim.setHolding(201, 0x1234);
    sim.setHolding(0x3005, 0x0102);
    sim.setHolding(0xF702, 0x0001);
    sim.setHolding(0xF703, 0x8000);
    sim.setCoil(0xF403, true);
    Untouch(entries);

    ASSERT_EQ(Set(entries), 7);
    // The length 26 counts the bytes after it: 4 up to 'D', 4 for the two counts and 18 for nine
    // addresses. The counts are 3 bits and 6 registers, since each of the two doubles adds two
    // registers to the two words. Within a group the addresses keep the order of the entries.
    EXPECT_EQ(LastFrame(sim), Bytes({0,    0,    0,    0,    0,    26,   1,    0x60, 'R',  'D',
                                     0,    3,    0,    6,    0x00, 0x0A, 0xFC, 0x11, 0xF4, 0x03, // bits
                                     0x00, 0x64, 0x30, 0x05,                                     // words
                                     0x00, 0xC8, 0x00, 0xC9, 0xF7, 0x02, 0xF7, 0x03}));          // pairs
    // Words are zero-extended, so 0xFFFF gives 65535. A double takes its low half from the lower
    // register: 0x5678 in 200 and 0x1234 in 201 give 0x12345678.
    EXPECT_EQ(Values(entries), std::vector<int>({65535, 1, 0x12345678, 0, 0x0102, static_cast<int>(0x80000001u), 1}));

    sim.setHolding(100, 1);
    sim.setCoil(10, false);
    sim.setHolding(201, 0xFFFF);
    sim.setCoil(0xFC11, true);
    sim.setHolding(0xF703, 0);
    Untouch(entries);
    ASSERT_EQ(Read(entries), 7);
    // The read request names no address, so the changed values can reach the right entries only
    // through the list defined by the set.
    EXPECT_EQ(LastFrame(sim), Bytes({0, 0, 0, 0, 0, 4, 1, 0x61, 'R', 'D'}));
    EXPECT_EQ(Values(entries), std::vector<int>({1, 0, static_cast<int>(0xFFFF5678u), 1, 0x0102, 1, 1}));
    EXPECT_EQ(sim.requestCount(), 2u);
}

struct ErrorCase {
    const char* name;
    bool set; // the definition, else the read
    plcsim::Fault fault;
    // The codes used, 2 and 5, differ from the list's length of 3, so an error code cannot pass
    // for success.
    int result;
};

TEST_F(BatchLists, AFullLengthErrorAnswerGivesItsCodeAShortOneGivesZero)
{
    using testsupport::exception;
    using testsupport::faultOf;
    using testsupport::privateError;
    const ErrorCase cases[] = {
        {"read: full-length 0xE1 answer, code 2", false, privateError(2), 2},
        {"read: 9-byte error answer", false, exception(2), 0},
        {"read: answer of another transaction", false, faultOf(plcsim::FaultKind::WrongTid), 0},
        {"definition: full-length 0xE0 answer, code 5", true, privateError(5), 5},
        {"definition: 9-byte error answer", true, exception(3), 0},
    };
    // This first set succeeds without a fault, so that the read cases have a defined list to ask
    // for.
    Entries entries = {{8, 100, 0}, {3, 10, 0}, {14, 0, 0}};
    ASSERT_EQ(Set(entries), 3);
    for (const ErrorCase& c : cases) {
        SCOPED_TRACE(c.name);
        link.sim.faultNext(1, c.fault);
        Untouch(entries);
        EXPECT_EQ(c.set ? Set(entries) : Read(entries), c.result);
        EXPECT_EQ(Values(entries), std::vector<int>(3, kUntouched));
    }
}

TEST_F(BatchLists, EightyEntriesAreAcceptedEightyOneAndNoneAreRefused)
{
    // 80 doubles: 160 addresses, the longest list.
    Entries entries;
    for (int i = 0; i < 80; ++i) {
        entries.push_back({15, 2 * i, 0});
        // Entry i takes registers 0x3000 + 2i (low half, i) and 0x3001 + 2i (high half, 1), so it
        // reads 0x10000 + i. The step of 2 keeps neighbouring doubles from sharing a register.
        link.sim.setHolding(static_cast<std::uint16_t>(0x3000 + 2 * i), static_cast<std::uint16_t>(i));
        link.sim.setHolding(static_cast<std::uint16_t>(0x3001 + 2 * i), 1);
    }
    ASSERT_EQ(Set(entries), 80);
    EXPECT_EQ(LastFrame(link.sim).size(), 14u + 2 * 160);
    EXPECT_EQ(entries[79].nValue, 0x10000 + 79);
    Untouch(entries);
    ASSERT_EQ(Read(entries), 80);
    EXPECT_EQ(entries[0].nValue, 0x10000);

    link.sim.clearRequests();
    // The extra entry is a valid word, which leaves the count of 81 as the only ground for
    // refusal.
    entries.push_back({8, 0, 0});
    Untouch(entries);
    EXPECT_EQ(VORN_Set_Batch_Reg_Info(entries.data(), 81, kPort), 0);
    EXPECT_EQ(VORN_Read_Batch_Reg_Info(entries.data(), 81, kPort), 0);
    EXPECT_EQ(VORN_Set_Batch_Reg_Info(entries.data(), 0, kPort), 0);
    EXPECT_EQ(VORN_Read_Batch_Reg_Info(entries.data(), 0, kPort), 0);
    EXPECT_EQ(VORN_Set_Batch_Reg_Info(entries.data(), -1, kPort), 0);
    EXPECT_EQ(link.sim.requestCount(), 0u);
    EXPECT_EQ(Values(entries), std::vector<int>(81, kUntouched));
}

TEST_F(BatchLists, RefusedListsSendNothingAndLeaveTheEntriesAlone)
{
    struct Case {
        const char* what;
        Entries entries;
        int nport = kPort;
        bool nullList = false;
    };
    // In the first case the bad type comes last, so the whole list has to be checked before
    // anything is sent or any entry written.
    const Case cases[] = {
        {"type 16 after good entries", {{8, 0, 0}, {3, 0, 0}, {16, 0, 0}}},
        {"type -1 first", {{-1, 0, 0}, {8, 0, 0}}},
        {"connection -1", {{8, 0, 0}}, -1},
        {"connection 512", {{8, 0, 0}}, 512},
        {"no list", {{8, 0, 0}}, kPort, true},
    };
    for (const Case& c : cases) {
        for (bool set : {true, false}) {
            Entries entries = c.entries;
            Untouch(entries);
            BatchRegInfo* pInfo = c.nullList ? nullptr : entries.data();
            // The count stays that of the real list even when the pointer is null, so the null
            // pointer alone causes the refusal.
            const int n = static_cast<int>(entries.size());
            const int result =
                set ? VORN_Set_Batch_Reg_Info(pInfo, n, c.nport) : VORN_Read_Batch_Reg_Info(pInfo, n, c.nport);
            EXPECT_EQ(result, 0) << c.what << (set ? ", set" : ", read");
            EXPECT_EQ(Values(entries), std::vector<int>(entries.size(), kUntouched)) << c.what;
        }
    }
    EXPECT_EQ(link.sim.requestCount(), 0u);
}

TEST_F(BatchLists, TheLinkFlagClearedOnAnyConnectionStopsBatchLists)
{
    // Batch lists reopen a closed connection: without the flag they would.
    Entries entries = {{8, 0, 0}};
    // The flag is shared by the whole process, so an exit on a neighbouring number stops kPort
    // although its own connection was not closed.
    Exit_ETH(kPort + 1);
    EXPECT_EQ(Set(entries), 0);
    EXPECT_EQ(Read(entries), 0);
    EXPECT_EQ(link.sim.requestCount(), 0u);
}

TEST_F(BatchLists, AReadWithoutADefinitionOnTheConnectionGetsTheShortErrorAnswer)
{
    // A new connection to the simulator has no list yet.
    ASSERT_EQ(Exit_ETH(kPort), 1);
    ASSERT_EQ(Init_ETH(merrow_test::LoopbackAddress(), kPort, link.sim.port()), 1);
    Entries entries = {{8, 0, 0}};
    EXPECT_EQ(Read(entries), 0);
    // One request shows that the read was sent and answered with an error, not refused beforehand.
    // The set and read that follow must then work.
    EXPECT_EQ(link.sim.requestCount(), 1u);
    EXPECT_EQ(Set(entries), 1);
    EXPECT_EQ(Read(entries), 1);
}

TEST_F(BatchLists, TheReadmeExampleReadsItsThreeElements)
{
    link.sim.setCoil(10, true);
    link.sim.setHolding(100, 1234);
    link.sim.setHolding(200, 0x7960); // -100000: 0xFFFE7960
    link.sim.setHolding(201, 0xFFFE);
    int values[3] = {};
    // RunBatchExample is declared outside the unnamed namespace because a declaration inside it
    // would name a different function, local to this file.
    ASSERT_EQ(RunBatchExample(kPort, values), 3);
    EXPECT_EQ(values[0], 1);
    EXPECT_EQ(values[1], 1234);
    EXPECT_EQ(values[2], -100000);
}

} // namespace
