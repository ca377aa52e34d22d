// BatchSetReadRegCfg, BatchReadReg and WriteMotionCmd end to end: the bytes
// each sends, what the batch calls hand back, what the motion command does
// to the simulator's memory, the error answers, and what they refuse.

#include "tests/support/api_log.h"
#include "tests/support/fault_builders.h"
#include "tests/support/sim_fixture.h"
#include "tests/support/wait.h"
#include "vantor/core/connection_table.h"

#include <array>
#include <climits>
#include <cstring>
#include <functional>
#include <vector>

using testsupport::ApiLog;
using testsupport::lastRequest;
using vantor::core::nTransID;
using vantor::core::sock;

namespace {

using namespace std::chrono_literals;

using Bytes = std::vector<std::uint8_t>;
using Words = std::vector<unsigned short>;

// The entry begins with a line feed and a space, so it has to be compared whole; the test on
// closed rows expects it as the motion command's last entry.
const std::string kWriteFail = "\n write Fail";

// Gives each test one connected row and one answer buffer filled with a guard value, so that a
// test can tell bytes a call wrote from bytes it left alone.
class BatchCallTest : public testsupport::SimTest {
protected:
    static constexpr int kRow = 31;
    static constexpr std::uint8_t kGuard = 0xEE;

    void SetUp() override
    {
        // The base part has to run first, since connect needs the server. A failed assertion in
        // SetUp keeps the test body from running, so a test can take the open row for granted.
        SimTest::SetUp();
        ASSERT_EQ(connect(kRow), 1);
        clearAnswer();
    }

    // Fills all 128 ints, 512 bytes where an int has four. A test that calls several times has to
    // clear again in between, or bytes of the previous answer would pass for new ones.
    void clearAnswer() { std::memset(answer.data(), kGuard, sizeof answer); }
    std::uint8_t* answerBytes() { return reinterpret_cast<std::uint8_t*>(answer.data()); }
    // Drops the seven bytes before the function byte, so index 0 of the result is the function
    // byte. The length counts from the start of the frame and must be at least 7, or the range
    // would run backwards.
    Bytes answerFrom7(int length) { return Bytes(answerBytes() + 7, answerBytes() + length); }

    // The library takes one array with the bit addresses first and the register addresses after
    // them, and tells them apart by the two counts alone. Joining the lists here keeps that order
    // out of the tests.
    int define(Words bits, Words registers)
    {
        Words all = bits;
        all.insert(all.end(), registers.begin(), registers.end());
        return BatchSetReadRegCfg(kRow, static_cast<int>(bits.size()), static_cast<int>(registers.size()), all.data(),
                                  answer.data());
    }

    // 512 bytes: the longest answer a list can have.
    std::array<int, 128> answer{};
};

struct DefineCase {
    const char* name;
    Words bits;
    Words registers;
    Bytes request; // the whole frame
    Bytes answer;  // from byte 7 on
};

// Coils 0, 3, 7, 8, 10 and 12 are on; registers 100, 101 and 0xFFFF hold
// 0x1234, 7 and 0xBEEF.
void fillMemory(plcsim::Server& server)
{
    // Coil 11 stays off between 10 and 12, and 1, 2, 4, 5 and 6 stay off as well, so that a wrong
    // bit order or a shifted bit changes the packed bytes.
    for (std::uint16_t coil : {0, 3, 7, 8, 10, 12})
        server.setCoil(coil, true);
    server.setHolding(100, 0x1234);
    server.setHolding(101, 7);
    server.setHolding(0xFFFF, 0xBEEF);
}

TEST_F(BatchCallTest, ADefinitionSendsItsListWithIdZeroAndHandsBackItsValues)
{
    fillMemory(server);
    // A request is 14 bytes plus 2 per address, and its length field counts what follows byte 5:
    // five addresses make 24 bytes and the field 18. Bits are packed lowest first: coils 10, 11,
    // 12 read 1, 0, 1, which gives 0x05, and coils 0, 3 and 7 give 0x89. In these cases n bits,
    // when n is not 0, take n / 8 + 1 bytes, so eight bits bring a second byte of 0x00.
    const DefineCase cases[] = {
        {"3 bits and 2 registers",
         {10, 11, 12},
         {100, 0xFFFF},
         {0, 0, 0, 0, 0, 18, 1, 0x60, 0x52, 0x44, 0, 3, 0, 2, 0, 10, 0, 11, 0, 12, 0, 100, 0xFF, 0xFF},
         {0x60, 0x52, 0x44, 0, 3, 0, 2, 0x05, 0x12, 0x34, 0xBE, 0xEF}},
        {"registers only: no bit byte",
         {},
         {100, 101},
         {0, 0, 0, 0, 0, 12, 1, 0x60, 0x52, 0x44, 0, 0, 0, 2, 0, 100, 0, 101},
         {0x60, 0x52, 0x44, 0, 0, 0, 2, 0x12, 0x34, 0, 7}},
        {"eight bits take two bytes",
         {0, 1, 2, 3, 4, 5, 6, 7},
         {},
         {0, 0, 0, 0, 0, 24, 1, 0x60, 0x52, 0x44, 0, 8, 0, 0, 0, 0, 0, 1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 6, 0, 7},
         {0x60, 0x52, 0x44, 0, 8, 0, 0, 0x89, 0x00}},
        {"the ninth bit in the second byte",
         {0, 1, 2, 3, 4, 5, 6, 7, 8},
         {},
         {0, 0, 0, 0, 0, 26, 1, 0x60, 0x52, 0x44, 0, 9, 0, 0, 0, 0, 0, 1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 6, 0, 7, 0, 8},
         {0x60, 0x52, 0x44, 0, 9, 0, 0, 0x89, 0x01}},
    };
    for (const DefineCase& c : cases) {
        SCOPED_TRACE(c.name);
        clearAnswer();
        // A counter other than 0 shows two things at once: the id 0 in the frame does not come
        // from it, and the call does not advance it.
        nTransID = 0x0203;
        ASSERT_EQ(define(c.bits, c.registers), 1);
        EXPECT_EQ(lastRequest(server), c.request);
        // Seven bytes of header stand before the expected part. The first case has 12 bytes there,
        // so 19 in all, and the guard must still stand at index 19.
        const int length = static_cast<int>(7 + c.answer.size());
        EXPECT_EQ(sock[kRow].wSendLeg, c.request.size());
        EXPECT_EQ(sock[kRow].wReadLeg, length);
        EXPECT_EQ(Bytes(answerBytes(), answerBytes() + 2), Bytes({0, 0}));
        EXPECT_EQ(answerFrom7(length), c.answer);
        EXPECT_EQ(answerBytes()[length], kGuard) << "nothing beyond the answer";
        EXPECT_EQ(nTransID, 0x0203) << "the counter is left alone";
    }
}

TEST_F(BatchCallTest, AReadAsksForTheDefinedListAgainAndGetsItsCurrentValues)
{
    fillMemory(server);
    // One bit and one register answer with 14 + 1 + 2 = 17 bytes, which is the length the read
    // below has to be given.
    ASSERT_EQ(define({10}, {100}), 1);
    // Both values change after the definition, so the read can only pass with values fetched anew:
    // the bit byte goes from 0x01 to 0x00 and the register from 0x1234 to 0x4321.
    server.setCoil(10, false);
    server.setHolding(100, 0x4321);
    clearAnswer();
    nTransID = 0x0203;
    ASSERT_EQ(BatchReadReg(kRow, 17, answer.data()), 1);
    EXPECT_EQ(lastRequest(server), Bytes({0, 0, 0, 0, 0, 4, 1, 0x61, 0x52, 0x44}));
    EXPECT_EQ(sock[kRow].wSendLeg, 10);
    EXPECT_EQ(sock[kRow].wReadLeg, 17);
    EXPECT_EQ(answerFrom7(17), Bytes({0x61, 0x52, 0x44, 0, 1, 0, 1, 0x00, 0x43, 0x21}));
    EXPECT_EQ(nTransID, 0x0203);
}

// Every batch answer carries id 0: an answer that came too late for its
// call would pass for the next one's. The next batch call opens the
// connection again instead and leaves the late answer behind with the old
// one; the controller's list went with it, so that read fails until the
// list is defined again.
TEST_F(BatchCallTest, AnAnswerLeftBehindByAnEarlierReadIsNotTakenLater)
{
    // A single register and no bits answer with 14 + 2 = 16 bytes, so the register's low byte is
    // at index 15. Each step below stores another number there, which tells whose answer has
    // arrived.
    ASSERT_EQ(define({}, {100}), 1);
    server.setHolding(100, 1);
    server.faultNext(1, testsupport::holdUntilNext());
    EXPECT_EQ(BatchReadReg(kRow, 16, answer.data()), 0) << "its answer is held back";
    server.setHolding(100, 2);
    EXPECT_EQ(BatchReadReg(kRow, 16, answer.data()), 0) << "a new connection, without the list";
    // 0xE1 is the read's function code 0x61 with the top bit set, the mark of an error answer. The
    // held answer would have shown 0x61 here.
    EXPECT_EQ(answerBytes()[7], 0xE1) << "not the held answer";
    // The first connection comes from SetUp, the second from the read that followed the held
    // answer.
    EXPECT_EQ(server.acceptedConnections(), 2);
    server.setHolding(100, 3);
    ASSERT_EQ(define({}, {100}), 1);
    EXPECT_EQ(answerBytes()[15], 3);
    server.setHolding(100, 4);
    ASSERT_EQ(BatchReadReg(kRow, 16, answer.data()), 1);
    EXPECT_EQ(answerBytes()[15], 4);
    EXPECT_EQ(server.acceptedConnections(), 2) << "a whole error answer settles the connection";
}

TEST_F(BatchCallTest, OnlyTheMotionCommandTakesATransactionId)
{
    std::uint8_t frame[64];
    int received = 0;
    int value = 1;
    unsigned short address = 200;
    // The two register reads and the motion command take 0x0102, 0x0103 and 0x0104 in turn. The
    // batch calls between them use 0 and leave no gap in the sequence, and the counter ends one
    // past the last id used.
    nTransID = 0x0102;
    ASSERT_EQ(mbtcpfcn03(kRow, 1, 0, 1, frame, &received), 1);
    ASSERT_EQ(define({1}, {2}), 1);
    ASSERT_EQ(BatchReadReg(kRow, 17, answer.data()), 1);
    ASSERT_EQ(mbtcpfcn03(kRow, 1, 0, 1, frame, &received), 1);
    ASSERT_EQ(WriteMotionCmd(&value, &address, 1, 3, kRow), 1);
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 5u);
    const std::uint16_t ids[] = {0x0102, 0, 0, 0x0103, 0x0104};
    for (std::size_t i = 0; i < 5; ++i)
        EXPECT_EQ(requests[i].bytes[0] << 8 | requests[i].bytes[1], ids[i]) << "request " << i;
    EXPECT_EQ(nTransID, 0x0105);
}

// The registers are pairs of address and expected content after the command; the list is empty
// where the command carries no values.
struct MotionCase {
    const char* name;
    std::vector<int> values;
    Words addresses;
    unsigned short bit;
    Bytes request; // from byte 2 on; bytes 0-1 are the id 0x1234
    std::vector<std::pair<std::uint16_t, std::uint16_t>> registers;
};

TEST_F(BatchCallTest, TheMotionCommandWritesEachValueToARegisterPairAndSetsItsBit)
{
    // A request has 17 bytes plus 8 per value, four for the two addresses and four for the data.
    // The low word goes first: -2 is 0xFFFFFFFE, so 100 gets 0xFFFE and 101 gets 0xFFFF. The
    // second address of a pair is the first plus one in 16 bits, hence 0 after 0xFFFF.
    const MotionCase cases[] = {
        {"one value -2 at 100, bit 5",
         {-2},
         {100},
         5,
         {0, 0, 0, 0x13, 1, 0x62, 0xFF, 0xFF, 0, 1, 0, 2, 0, 5, 0, 100, 0, 101, 1, 0xFF, 0xFE, 0xFF, 0xFF},
         {{100, 0xFFFE}, {101, 0xFFFF}}},
        {"two values, the pair after 0xFFFF is 0",
         {0x12345678, 7},
         {0xFFFF, 300},
         9,
         {0, 0, 0,    27,   1,    0x62, 0xFF, 0xFF, 0,    1,    0,    4, 0, 9, 0xFF, 0xFF,
          0, 0, 0x01, 0x2C, 0x01, 0x2D, 1,    0x56, 0x78, 0x12, 0x34, 0, 7, 0, 0},
         {{0xFFFF, 0x5678}, {0, 0x1234}, {300, 7}, {301, 0}}},
        {"no values: the bit alone", {}, {}, 11, {0, 0, 0, 11, 1, 0x62, 0xFF, 0xFF, 0, 1, 0, 0, 0, 11, 1}, {}},
    };
    for (const MotionCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each register starts with the complement of what it should end with, so a write that
        // never happens is noticed even where the expected value is 0. The complement is computed
        // as an int, hence the cast back to 16 bits.
        for (auto [address, value] : c.registers)
            server.setHolding(address, static_cast<std::uint16_t>(~value));
        nTransID = 0x1234;
        // The case is const and its data() would give pointers to const, so the call gets copies.
        std::vector<int> values = c.values;
        Words addresses = c.addresses;
        // For the case without values data() may be null; with a count of 0 the command has to go
        // out all the same.
        ASSERT_EQ(
            WriteMotionCmd(values.data(), addresses.data(), static_cast<unsigned short>(values.size()), c.bit, kRow),
            1);
        Bytes expected = {0x12, 0x34};
        expected.insert(expected.end(), c.request.begin(), c.request.end());
        EXPECT_EQ(lastRequest(server), expected);
        EXPECT_EQ(sock[kRow].wSendLeg, expected.size());
        EXPECT_EQ(sock[kRow].wReadLeg, 11);
        EXPECT_EQ(nTransID, 0x1235);
        for (auto [address, value] : c.registers)
            EXPECT_EQ(server.holding(address), value) << "register " << address;
        // No coil is reset between cases. The bits 5, 9 and 11 differ, so a coil set by one case
        // cannot make a later one pass.
        EXPECT_TRUE(server.coil(c.bit));
    }
}

TEST_F(BatchCallTest, TheLongestListsAndCommandsThatFitTheRequestBufferGoOut)
{
    // 249 addresses make a request of 14 + 2 * 249 = 512 bytes. The answer has the same length and
    // fills the receive buffer to its last byte, so no guard byte is left to check.
    Words registers(249);
    for (int k = 0; k < 249; ++k) {
        registers[k] = static_cast<unsigned short>(1000 + k);
        server.setHolding(registers[k], static_cast<std::uint16_t>(k));
    }
    ASSERT_EQ(define({}, registers), 1);
    EXPECT_EQ(lastRequest(server).size(), 512u);
    // Register k holds k, and 248 still fits in one byte, so the low byte at index 511 shows the
    // last register's whole value.
    EXPECT_EQ(answerBytes()[14 + 2 * 248 + 1], 248) << "the last register, at the end of a 512-byte answer";
    EXPECT_EQ(BatchReadReg(kRow, 512, answer.data()), 1);

    // 61 values make 17 + 8 * 61 = 505 bytes; one more would make 513 and pass the 512-byte limit.
    std::vector<int> values(61);
    Words addresses(61);
    for (int k = 0; k < 61; ++k) {
        // Both words of value k equal k, and the addresses go up in steps of two so that no pair
        // overlaps another. The last pair, 2120 and 2121, must therefore hold 60 twice.
        values[k] = 0x10000 * k + k;
        addresses[k] = static_cast<unsigned short>(2000 + 2 * k);
    }
    ASSERT_EQ(WriteMotionCmd(values.data(), addresses.data(), 61, 1, kRow), 1);
    EXPECT_EQ(lastRequest(server).size(), 505u);
    EXPECT_EQ(server.holding(2000 + 120), 60);
    EXPECT_EQ(server.holding(2000 + 121), 60);
}

TEST_F(BatchCallTest, RefusedCallsSendNothingAndLeaveCounterAndRowAlone)
{
    // The lists are longer than the counts just past the limits, 250 and 62. INT_MAX and 65535 go
    // far beyond them, so those calls have to be refused before an element is read.
    Words addresses(300, 5);
    std::vector<int> values(100, 1);
    struct Case {
        const char* name;
        std::function<int()> call;
    };
    int* recv = answer.data();
    unsigned short* a = addresses.data();
    // Several cases would pass a simpler check. -1 and 2 add up to a harmless 1; INT_MAX twice
    // would wrap to -2 in 32 bits; 65536 + 17 cut to 16 bits is the valid length 17. Others sit
    // just past a bound: 250 addresses need 514 bytes, and 13 is one short of the 14 bytes that
    // precede the values.
    const Case cases[] = {
        {"250 registers", [&] { return BatchSetReadRegCfg(kRow, 0, 250, a, recv); }},
        {"250 bits", [&] { return BatchSetReadRegCfg(kRow, 250, 0, a, recv); }},
        {"1 bit and 249 registers", [&] { return BatchSetReadRegCfg(kRow, 1, 249, a, recv); }},
        {"counts whose sum overflows", [&] { return BatchSetReadRegCfg(kRow, INT_MAX, INT_MAX, a, recv); }},
        {"negative bit count", [&] { return BatchSetReadRegCfg(kRow, -1, 2, a, recv); }},
        {"negative register count", [&] { return BatchSetReadRegCfg(kRow, 2, -1, a, recv); }},
        {"definition without addresses", [&] { return BatchSetReadRegCfg(kRow, 0, 2, nullptr, recv); }},
        {"definition without a receive buffer", [&] { return BatchSetReadRegCfg(kRow, 0, 2, a, nullptr); }},
        {"definition on connection -1", [&] { return BatchSetReadRegCfg(-1, 0, 2, a, recv); }},
        {"definition on connection 512", [&] { return BatchSetReadRegCfg(512, 0, 2, a, recv); }},
        {"read expecting 13 bytes, an error answer's room", [&] { return BatchReadReg(kRow, 13, recv); }},
        {"read expecting nothing", [&] { return BatchReadReg(kRow, 0, recv); }},
        {"read expecting a negative length", [&] { return BatchReadReg(kRow, -1, recv); }},
        {"read expecting more than any list answers", [&] { return BatchReadReg(kRow, 513, recv); }},
        {"read expecting a length past 16 bits", [&] { return BatchReadReg(kRow, 65536 + 17, recv); }},
        {"read without a receive buffer", [&] { return BatchReadReg(kRow, 17, nullptr); }},
        {"read on connection 512", [&] { return BatchReadReg(512, 17, recv); }},
        {"motion with 62 values", [&] { return WriteMotionCmd(values.data(), a, 62, 1, kRow); }},
        {"motion with 65535 values", [&] { return WriteMotionCmd(values.data(), a, 65535, 1, kRow); }},
        {"motion without values", [&] { return WriteMotionCmd(nullptr, a, 1, 1, kRow); }},
        {"motion without addresses", [&] { return WriteMotionCmd(values.data(), nullptr, 1, 1, kRow); }},
        {"motion on connection -1", [&] { return WriteMotionCmd(values.data(), a, 1, 1, -1); }},
        {"motion on connection 512", [&] { return WriteMotionCmd(values.data(), a, 1, 1, 512); }},
    };
    // Marks that no exchange here would produce. The row is connected, so a refusal on it cannot
    // be put down to a missing connection.
    sock[kRow].wSendLeg = 77;
    sock[kRow].wReadLeg = 78;
    nTransID = 500;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.call(), 0);
    }
    EXPECT_EQ(server.requestCount(), 0u);
    EXPECT_EQ(nTransID, 500);
    EXPECT_EQ(sock[kRow].wSendLeg, 77);
    EXPECT_EQ(sock[kRow].wReadLeg, 78);
    EXPECT_EQ(answerBytes()[0], kGuard);
}

// The start may be shorter than the answer; only as many bytes as it lists are compared. A guard
// value at its end states that the call wrote nothing from there on.
struct ErrorCase {
    const char* name;
    plcsim::Fault fault;
    int result;
    Bytes start; // the first bytes of the receive buffer afterwards
};

TEST_F(BatchCallTest, AFullLengthErrorAnswerIsAcceptedAShortOneIsNot)
{
    using testsupport::exception;
    using testsupport::faultOf;
    using testsupport::privateError;
    fillMemory(server);
    ASSERT_EQ(define({10}, {100}), 1);
    // The read expects 17 bytes. The first error answer is filled up with zeros to that length (6
    // + 11) and returns 1; the second ends after 6 + 3 = 9 bytes and returns 0, though its bytes
    // are in the buffer. The last carries id 1 where batch calls expect 0.
    const ErrorCase cases[] = {
        // The caller reads the error from the function byte and byte 8.
        {"full-length error answer",
         privateError(2),
         1,
         {0, 0, 0, 0, 0, 11, 1, 0xE1, 2, 0, 0, 0, 0, 0, 0, 0, 0, kGuard}},
        {"9-byte error answer: short, but in the buffer", exception(2), 0, {0, 0, 0, 0, 0, 3, 1, 0xE1, 2, kGuard}},
        {"answer with another id", faultOf(plcsim::FaultKind::WrongTid), 0, {0, 1}},
    };
    for (const ErrorCase& c : cases) {
        SCOPED_TRACE(c.name);
        clearAnswer();
        server.faultNext(1, c.fault);
        EXPECT_EQ(BatchReadReg(kRow, 17, answer.data()), c.result);
        EXPECT_EQ(Bytes(answerBytes(), answerBytes() + c.start.size()), c.start);
    }
    clearAnswer();
    server.faultNext(1, privateError(5));
    // A definition behaves like a read here: 1 means a full-length answer came, not that it holds
    // values. The caller has to look for 0xE0, which is 0x60 with the top bit set.
    EXPECT_EQ(define({10}, {100}), 1);
    EXPECT_EQ(Bytes(answerBytes() + 7, answerBytes() + 9), Bytes({0xE0, 5}));
}

TEST_F(BatchCallTest, BatchCallsReconnectAClosedRowTheMotionCommandDoesNot)
{
    mbtcpClose(kRow);
    int value = 1;
    unsigned short address = 100;
    // The trace checked below prints the whole frame, id included, so the counter needs a known
    // value.
    nTransID = 0;
    {
        ApiLog log;
        EXPECT_EQ(WriteMotionCmd(&value, &address, 1, 5, kRow), 0);
        const std::vector<std::string> texts = log.texts();
        ASSERT_EQ(texts.size(), 6u) << "two failed sends, each closing the row, the trace and the failure";
        // Entries 0 and 1 come from the two closes and entry 2 opens the trace. The frame is
        // printed in hex without leading zeros: 13 is the length 19, and 64 and 65 are the
        // addresses 100 and 101.
        EXPECT_EQ(texts[3], testsupport::asLogged("发送失败"));
        EXPECT_EQ(texts[4],
                  testsupport::asLogged("发送数据为:0-0-0-0-0-13-1-62-ff-ff-0-1-0-2-0-5-0-64-0-65-1-0-1-0-0-"));
        EXPECT_EQ(texts[5], kWriteFail);
    }
    EXPECT_EQ(sock[kRow].hSocket, -1);
    EXPECT_EQ(server.acceptedConnections(), 1);

    EXPECT_EQ(define({}, {100}), 1);
    EXPECT_TRUE(testsupport::waitUntil(2s, [&] { return server.acceptedConnections() == 2; }));
    mbtcpClose(kRow);
    EXPECT_EQ(BatchReadReg(kRow, 16, answer.data()), 0) << "a new connection has no list: the 9-byte error answer";
    EXPECT_TRUE(testsupport::waitUntil(2s, [&] { return server.acceptedConnections() == 3; }));
    // The definition and the failed read are the two requests; nothing of the motion command
    // reached the server.
    EXPECT_EQ(server.requestCount(), 2u);
}

TEST_F(BatchCallTest, AFailedAutomaticConnectReturnsAtOnceWithTheConnectsEntriesAlone)
{
    testsupport::RefusingPort refusing;
    const int row = 32;
    // The connect fails, but the row keeps its port and address, and the automatic connects below
    // use them. The log capture starts only after this call, so its entries are not counted.
    ASSERT_EQ(mbtcpConnect(row, refusing.port(), testsupport::loopback()), 0);
    sock[row].wSendLeg = 77;
    sock[row].wReadLeg = 78;
    unsigned short addresses[] = {100};
    ApiLog log;
    EXPECT_EQ(BatchSetReadRegCfg(row, 0, 1, addresses, answer.data()), 0);
    EXPECT_EQ(BatchReadReg(row, 16, answer.data()), 0);
    EXPECT_EQ(log.texts().size(), 20u) << "five failed attempts of two entries each, per call";
    EXPECT_EQ(sock[row].wSendLeg, 77);
    EXPECT_EQ(sock[row].wReadLeg, 78);
}

} // namespace
