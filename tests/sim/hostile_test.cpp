// Peers that do not play by the rules lose only their own connection.
#include "simulator_test.h"

#include "sim/frames.h"
#include "tests/support/fault_builders.h"
#include "tests/support/wait.h"

#include <random>

namespace {

using namespace simtest;
using testsupport::delayed;
using testsupport::splitAt;
using testsupport::waitUntil;

using HostileTest = SimulatorTest;

// The bytes are spelled out and sent as they are, since most of these headers are ones that a
// correctly built frame would not have.
struct GarbageCase {
    const char* name;
    Bytes bytes;
};

TEST_F(HostileTest, WhatCannotBeAFrameDropsOnlyThatConnection)
{
    // The text fails on its third and fourth bytes, 'T' and a space, which are not protocol id 0.
    // 0x20D8 is 8408, a length that is accepted for a private code on unit 1 but not on unit 2.
    // The last case shows that a good frame earlier on the connection does not excuse what
    // follows.
    const GarbageCase cases[] = {
        {"protocol id 1", {0x00, 0x01, 0x00, 0x01, 0x00, 0x06, 0xFF, 0x03, 0x00, 0x00, 0x00, 0x01}},
        {"length field 0", {0x00, 0x01, 0x00, 0x00, 0x00, 0x00}},
        {"length field 1", {0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0xFF}},
        {"length field 261", {0x00, 0x01, 0x00, 0x00, 0x01, 0x05, 0xFF, 0x03}},
        {"length field 65535", {0x00, 0x01, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0x03}},
        {"a private code's length on another unit", {0x00, 0x01, 0x00, 0x00, 0x20, 0xD8, 0x02, 0x60}},
        {"text", {'G', 'E', 'T', ' ', '/', ' ', 'H', 'T', 'T', 'P', '/', '1', '.', '1', '\r', '\n'}},
        {"a good frame, then garbage", concat({readHolding(1, 0, 1), {0x00, 0x02, 0xFF, 0xFF}})},
    };
    // Stays connected through all the cases, and its read after each one shows that dropping a
    // peer leaves the others alone.
    RawClient bystander = client();
    for (const auto& c : cases) {
        RawClient hostile = client();
        ASSERT_TRUE(hostile.send(c.bytes)) << c.name;
        EXPECT_EQ(hostile.waitForEnd(), PeerEnd::Closed) << c.name;
        EXPECT_EQ(bystander.exchange(readHolding(1, 0, 1), 11).size(), 11u) << c.name;
    }
    // Each hostile client is gone at the end of its loop pass, which leaves the bystander. The
    // count is polled because the server may notice a close a little later.
    EXPECT_TRUE(waitUntil(kWait, [&] { return server().openConnections() == 1; }));
}

struct LongPrivateCase {
    const char* name;
    std::uint8_t function;
    Bytes data; // after the function code
};

// Far more than 2000 addresses, up to the longest length field: read whole,
// answered with the malformed error, and the connection goes on.
TEST_F(HostileTest, OverlongPrivateRequestsGetTheErrorAnswer)
{
    // The addresses match the count, so the number of them is the sole reason to refuse. The
    // length field is 2 + 6 + 8400 = 8408.
    Bytes define4200 = concat({u16(0x5244), u16(0), u16(4200)});
    define4200.resize(define4200.size() + 2 * 4200, 0x01);
    Bytes largestWrite = concat({u16(0x5244), u16(0), u16(30000)});
    // Cuts or fills the data to 65533 bytes, which with unit and function gives the largest
    // length, 65535. The 30000 words announced would need far more than that.
    largestWrite.resize(65535 - 2, 0x02);
    Bytes largestRead = u16(0x5244);
    largestRead.resize(65535 - 2, 0x03);
    const LongPrivateCase cases[] = {
        {"define listing 4200 registers", 0x60, define4200},
        {"write with the longest length field", 0x62, largestWrite},
        {"read with the longest length field", 0x61, largestRead},
    };
    RawClient modbus = client();
    for (const auto& c : cases) {
        const Bytes request = frame(7, 1, c.function, c.data);
        ASSERT_TRUE(modbus.send(request)) << c.name;
        EXPECT_EQ(hex(modbus.receive(9)),
                  hex({0x00, 0x07, 0x00, 0x00, 0x00, 0x03, 0x01, static_cast<std::uint8_t>(c.function | 0x80),
                       plcsim::frames::kPrivateMalformed}))
            << c.name;
        // If part of the long request were left unread, it would be taken for the start of this
        // one and the answer would not come.
        EXPECT_EQ(modbus.exchange(readHolding(8, 0, 1), 11).size(), 11u) << c.name << ": the connection did not go on";
    }
    // Three cases with two requests each. Refused requests are counted as well.
    EXPECT_EQ(server().requestCount(), 6u);
}

// A pause may last an hour; a peer that leaves meanwhile must not keep its
// thread and socket that long.
TEST_F(HostileTest, ClientsThatLeaveDuringALongPauseAreReleasedAtOnce)
{
    constexpr int kClients = 50;
    const std::pair<plcsim::Fault, const char*> pauses[] = {{delayed(20000), "delay"}, {splitAt({5}, 20000), "split"}};
    for (const auto& [fault, name] : pauses) {
        // Without this the 50 requests of the first pass would still be counted, and the wait for
        // exactly kClients would no longer mean that this pass has arrived.
        server().clearRequests();
        // One fault per client, set before any request is sent so that each of the 50 answers is
        // paused.
        server().faultNext(kClients, fault);
        std::vector<RawClient> clients(kClients);
        for (auto& leaving : clients) {
            ASSERT_TRUE(leaving.connect(server().port())) << name;
            ASSERT_TRUE(leaving.send(readHolding(1, 0, 1))) << name;
        }
        // The clients may leave only after the server has taken all their requests; otherwise some
        // would be gone before their pause began.
        ASSERT_TRUE(waitUntil(kWait, [&] { return server().requestCount() == kClients; })) << name;
        EXPECT_EQ(server().openConnections(), kClients) << name;
        clients.clear();
        EXPECT_TRUE(waitUntil(kWait, [&] { return server().openConnections() == 0; }))
            << name << ": still " << server().openConnections();
    }
}

TEST_F(HostileTest, HalfAFrameThatStallsHoldsUpNobody)
{
    RawClient stalled = client();
    const Bytes request = readHolding(1, 0, 1);
    // Five bytes end in the middle of the length field, so the server cannot yet know how long the
    // frame is.
    ASSERT_TRUE(stalled.send(Bytes(request.begin(), request.begin() + 5)));
    RawClient other = client();
    EXPECT_EQ(other.exchange(readHolding(2, 0, 1), 11).size(), 11u);
    // The rest of the frame, byte by byte, completes the request.
    for (auto it = request.begin() + 5; it != request.end(); ++it) {
        ASSERT_TRUE(stalled.send({*it}));
    }
    EXPECT_EQ(stalled.receive(11).size(), 11u);
}

TEST_F(HostileTest, ClientsThatVanishAreCleanedUp)
{
    // 500 registers make a frame of 14 + 1000 = 1014 bytes, so the 300 bytes sent below leave it
    // incomplete.
    Bytes longDefinition = defineList(0, 0x0064, {}, std::vector<std::uint16_t>(500, 100));
    for (int i = 0; i < 20; ++i) {
        RawClient vanishing = client();
        // Half of a long frame, or a request whose answer is delayed past the close.
        if (i % 2 == 0) {
            ASSERT_TRUE(vanishing.send(Bytes(longDefinition.begin(), longDefinition.begin() + 300)));
        } else {
            // The fault has to be in place before the request goes out, or the answer could be
            // sent without the delay.
            server().faultNext(1, delayed(20));
            ASSERT_TRUE(vanishing.send(readHolding(1, 0, 1)));
        }
    }
    EXPECT_TRUE(waitUntil(kWait, [&] { return server().openConnections() == 0; }));
    RawClient after = client();
    EXPECT_EQ(after.exchange(readHolding(1, 0, 1), 11).size(), 11u);
}

TEST_F(HostileTest, AClientThatNeverReadsHoldsUpNobody)
{
    RawClient flooder = client();
    // A list of 2000 registers makes every 10-byte read answer 4014 bytes:
    // 3000 reads answer far more than the socket buffers hold.
    const Bytes define = defineList(0, 0x5244, {}, std::vector<std::uint16_t>(2000, 7));
    ASSERT_EQ(flooder.exchange(define, 4014).size(), 4014u);
    Bytes reads;
    for (int i = 0; i < 3000; ++i) {
        reads = concat({reads, frame(0, 1, 0x61, u16(0x5244))});
    }
    // The 30000 bytes of requests ask for 3000 * 4014 bytes, about 12 MB of answers, and this
    // client does not receive any of them.
    ASSERT_TRUE(flooder.send(reads));
    // Makes sure the server is already busy with the flood before the other client tries its read.
    ASSERT_TRUE(waitUntil(kWait, [&] { return server().requestCount() > 100; }));
    RawClient other = client();
    EXPECT_EQ(other.exchange(readHolding(1, 0, 1), 11).size(), 11u);
    // The definition, 3000 reads and the other client's read make 3002. A lower count shows that
    // the server is held up sending to the flooder.
    EXPECT_LT(server().requestCount(), 3002u) << "the flooder's answers never filled its socket";
    // The close must also end a send that is stuck, after which `other` is the one connection
    // left.
    flooder.close();
    EXPECT_TRUE(waitUntil(kWait, [&] { return server().openConnections() == 1; }));
}

// Frames with a valid header and random contents: each gets one well-formed
// answer (its header echoed, its length field right), and nothing breaks.
TEST_F(HostileTest, RandomFramesGetWellFormedAnswers)
{
    // The fixed seed gives the same frames on every run, so a reported request number can be
    // reproduced.
    std::mt19937 random(20240611);
    auto byte = [&] { return static_cast<std::uint8_t>(random() & 0xFF); };
    const std::uint8_t functions[] = {1, 2, 3, 4, 5, 6, 15, 16, 0x60, 0x61, 0x62, 0x00, 0x2B, 0x80, 0xFF};
    RawClient fuzzer = client();
    for (int i = 0; i < 1500; ++i) {
        // Every third request goes to unit 0xFF, where the private codes are refused as unknown
        // functions.
        const std::uint8_t unit = i % 3 == 0 ? 0xFF : 1;
        const std::uint8_t function = functions[random() % sizeof functions];
        // At most 39 data bytes, so a frame has no more than 47 and stays within the limit for
        // standard codes.
        Bytes data(random() % 40, 0);
        for (auto& b : data) {
            b = byte();
        }
        const Bytes request = frame(static_cast<std::uint16_t>(i), unit, function, data);
        ASSERT_TRUE(fuzzer.send(request)) << "request " << i;
        const Bytes header = fuzzer.receive(8);
        ASSERT_EQ(header.size(), 8u) << "request " << i << ": " << hex(request);
        EXPECT_EQ(Bytes(header.begin(), header.begin() + 4), Bytes(request.begin(), request.begin() + 4));
        EXPECT_EQ(header[6], unit);
        // The top bit is masked off because an error answer sets it, and some of the functions
        // sent have it set already.
        EXPECT_EQ(header[7] & 0x7F, function & 0x7F);
        // Unit and function are counted in the length but were read with the header. An error
        // answer of length 3 leaves 1 byte. Reading exactly this much also keeps the next header
        // aligned: a length that is too small would leave bytes behind and spoil the next pass.
        const std::size_t rest = ((header[4] << 8) | header[5]) - 2u;
        ASSERT_EQ(fuzzer.receive(rest).size(), rest) << "request " << i << ": " << hex(request);
    }
}

} // namespace
