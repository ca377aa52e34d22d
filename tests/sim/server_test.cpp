// The simulator as a Modbus TCP server on loopback, seen by a raw client.
#include "simulator_test.h"

#include "sim/motion.h"
#include "tests/support/wait.h"

namespace {

using namespace simtest;
using testsupport::waitUntil;

using ServerTest = SimulatorTest;

TEST_F(ServerTest, StandardCodesSeeAndChangeTheMemory)
{
    server().setHolding(100, 0x1234);
    server().setInput(7, 0x0BAD);
    server().setCoil(3, true);
    server().setDiscreteInput(4, true);
    RawClient modbus = client();

    // A read answer has 9 bytes before its data: the 6-byte header, unit, function and byte count.
    // One register makes 11, and the length field says 5.
    EXPECT_EQ(hex(modbus.exchange(readHolding(1, 100, 1), 11)),
              hex({0x00, 0x01, 0x00, 0x00, 0x00, 0x05, 0xFF, 0x03, 0x02, 0x12, 0x34}));
    EXPECT_EQ(hex(modbus.exchange(frame(2, 9, 4, {0x00, 0x07, 0x00, 0x01}), 11)),
              hex({0x00, 0x02, 0x00, 0x00, 0x00, 0x05, 0x09, 0x04, 0x02, 0x0B, 0xAD}));
    // Coils are packed from the low bit up: of coils 0 to 4 only 3 is set, which gives 0x08.
    EXPECT_EQ(hex(modbus.exchange(frame(3, 0, 1, {0x00, 0x00, 0x00, 0x05}), 10)),
              hex({0x00, 0x03, 0x00, 0x00, 0x00, 0x04, 0x00, 0x01, 0x01, 0x08}));
    // The read starts at input 4 itself, so its state lands in bit 0.
    EXPECT_EQ(hex(modbus.exchange(frame(4, 0, 2, {0x00, 0x04, 0x00, 0x01}), 10)),
              hex({0x00, 0x04, 0x00, 0x00, 0x00, 0x04, 0x00, 0x02, 0x01, 0x01}));

    const Bytes writeRegister = frame(5, 0xFF, 6, {0x00, 0xC8, 0xCA, 0xFE});
    // Code 6 answers with an echo of the request; 0x00C8 is register 200.
    EXPECT_EQ(modbus.exchange(writeRegister, 12), writeRegister);
    EXPECT_EQ(server().holding(200), 0xCAFE);
    // The data byte 0x05 is binary 101, counted from coil 0x0010: 16 and 18 go on, 17 stays off.
    EXPECT_EQ(modbus.exchange(frame(6, 0xFF, 15, {0x00, 0x10, 0x00, 0x03, 0x01, 0x05}), 12).size(), 12u);
    EXPECT_TRUE(server().coil(16));
    EXPECT_FALSE(server().coil(17));
    EXPECT_TRUE(server().coil(18));
}

TEST_F(ServerTest, EachConnectionKeepsItsOwnReadList)
{
    server().setHolding(5000, 11);
    server().setHolding(5001, 22);
    RawClient definer = client();
    RawClient other = client();

    // The answer has 14 bytes before the values (header, unit, function, tag and two counts), then
    // 4 for the two registers. The definition must succeed first, or the refusal below would prove
    // nothing.
    ASSERT_EQ(definer.exchange(defineList(0, 0x0064, {}, {5000, 5001}), 18).size(), 18u);
    // The same tag on a connection that defined nothing is refused: 0xE1 is 0x61 with the top bit
    // set, the exception form, followed by code 2.
    EXPECT_EQ(hex(other.exchange(frame(0, 1, 0x61, u16(0x0064)), 9)),
              hex({0x00, 0x00, 0x00, 0x00, 0x00, 0x03, 0x01, 0xE1, 0x02}));

    // A write on the other connection shows in the definer's next read.
    const Bytes write = frame(1, 1, 0x62, concat({u16(0xFFFF), u16(0), u16(1), u16(5001), u16(0x0777)}));
    EXPECT_EQ(other.exchange(write, 11).size(), 11u);
    // Register 5000 still holds 11 (0x0B), while 5001 went from 22 to 0x0777. The length 0x0C
    // covers unit, function, tag, counts and four data bytes.
    EXPECT_EQ(hex(definer.exchange(frame(0, 1, 0x61, u16(0x0064)), 18)),
              hex({0x00, 0x00, 0x00, 0x00, 0x00, 0x0C, 0x01, 0x61, 0x00, 0x64, 0x00, 0x00, 0x00, 0x02, 0x00, 0x0B, 0x07,
                   0x77}));
}

TEST_F(ServerTest, BackgroundWorkerCycleWithItsFullDefinition)
{
    std::vector<std::uint16_t> registers;
    for (int axis = 0; axis < plcsim::kAxisCount; ++axis) {
        for (int r = 0; r < 25; ++r) {
            registers.push_back(static_cast<std::uint16_t>(5000 + 100 * axis + r));
        }
    }
    // These two blocks add 128 registers to the 25 of each axis. The sizes below rest on 30 axes:
    // 30 * 25 + 128 = 878 registers, and 14 + 2 * 878 = 1770 bytes. Another axis count changes
    // them all.
    for (std::uint16_t base : {8000, 9000}) {
        for (int r = 0; r < 64; ++r) {
            registers.push_back(static_cast<std::uint16_t>(base + r));
        }
    }
    server().setHolding(5000, 0x0102);
    RawClient worker = client();

    const Bytes define = defineList(0x0010, 0x0064, {}, registers);
    const Bytes defined = worker.exchange(define, 1770);
    ASSERT_EQ(defined.size(), 1770u);
    // Register 5000 is first in the list, so its value follows directly after the 14 leading
    // bytes.
    EXPECT_EQ(defined[14], 0x01);
    EXPECT_EQ(defined[15], 0x02);

    // The cyclic read repeats the definition's transaction id.
    const Bytes cyclic = {0x00, 0x10, 0x00, 0x00, 0x00, 0x04, 0x01, 0x61, 0x00, 0x64};
    const Bytes read = worker.exchange(cyclic, 1770);
    ASSERT_EQ(read.size(), 1770u);
    EXPECT_EQ(Bytes(read.begin(), read.begin() + 2), u16(0x0010));

    // A write: one coil and a double word; the answer carries the list after the write.
    const Bytes write =
        frame(0x0011, 1, 0x62,
              concat({u16(0x0064), u16(1), u16(2), u16(20), u16(5000), u16(5001), {0x01}, u16(0xBEEF), u16(0x0001)}));
    // Here the registers begin at byte 15, one later than in the answer to a read.
    const Bytes written = worker.exchange(write, 15 + 2 * 878);
    ASSERT_EQ(written.size(), 15u + 2 * 878);
    // Registers 5000 and 5001 lead the list, so the two words just written must come first.
    EXPECT_EQ(Bytes(written.begin() + 15, written.begin() + 19), concat({u16(0xBEEF), u16(0x0001)}));
    EXPECT_TRUE(server().coil(20));
    // exchange stops at the size it was given, so surplus bytes would still be waiting in the
    // socket.
    EXPECT_TRUE(worker.receiveFor(50).empty()) << "the answer was longer than the worker expects";
}

TEST_F(ServerTest, PipelinedRequestsAreAnsweredInOrder)
{
    for (std::uint16_t address = 0; address < 3; ++address) {
        server().setHolding(address, static_cast<std::uint16_t>(0x100 + address));
    }
    RawClient modbus = client();
    // All three requests leave in one send, so the server has to find the frame borders itself.
    ASSERT_TRUE(modbus.send(concat({readHolding(1, 0, 1), readHolding(2, 1, 1), readHolding(3, 2, 1)})));
    const Bytes answers = modbus.receive(3 * 11);
    ASSERT_EQ(answers.size(), 33u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(answers[i * 11 + 1], i + 1) << "transaction id of answer " << i;
        // Byte 10 is the value's low byte: 0x0101 for the second answer gives 1.
        EXPECT_EQ(answers[i * 11 + 10], i) << "value of answer " << i;
    }
}

TEST_F(ServerTest, RequestsAreRecordedInOrderWithTheirConnection)
{
    RawClient first = client();
    RawClient second = client();
    const Bytes a = readHolding(1, 10, 1);
    const Bytes b = readHolding(2, 20, 2);
    // Each exchange waits for its answer before the next request leaves, which fixes the order of
    // the records.
    ASSERT_EQ(first.exchange(a, 11).size(), 11u);
    ASSERT_EQ(second.exchange(b, 13).size(), 13u);
    // The same bytes as the second request, now on the first connection: the recorded number must
    // follow the connection, not the content.
    ASSERT_EQ(first.exchange(b, 13).size(), 13u);

    const auto requests = server().requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(server().requestCount(), 3u);
    EXPECT_EQ(requests[0].connection, 0);
    EXPECT_EQ(requests[0].bytes, a);
    EXPECT_EQ(requests[1].connection, 1);
    EXPECT_EQ(requests[1].bytes, b);
    EXPECT_EQ(requests[2].connection, 0);
    EXPECT_LE(requests[0].at, requests[1].at);
    EXPECT_LE(requests[1].at, requests[2].at);
    EXPECT_EQ(server().acceptedConnections(), 2);

    server().clearRequests();
    EXPECT_TRUE(server().requests().empty());
    EXPECT_EQ(server().requestCount(), 0u);
}

TEST_F(ServerTest, WithoutRecordingOnlyTheCountIsKept)
{
    plcsim::Options options;
    options.recordRequests = false;
    // Replaces the server that SetUp started, so the client has to be made afterwards to get the
    // new port.
    startWith(options);
    RawClient modbus = client();
    ASSERT_EQ(modbus.exchange(readHolding(1, 0, 1), 11).size(), 11u);
    EXPECT_EQ(server().requestCount(), 1u);
    EXPECT_TRUE(server().requests().empty());
}

TEST_F(ServerTest, ServesThreeHundredConnectionsAtOnce)
{
    constexpr int kClients = 300;
    // The clients start unconnected and connect in place, so a failure can name its index and
    // error code.
    std::vector<RawClient> clients(kClients);
    for (int i = 0; i < kClients; ++i) {
        ASSERT_TRUE(clients[i].connect(server().port())) << "client " << i << " error " << clients[i].connectError();
    }
    // Every client sends before any reads, so all connections are busy together.
    for (int i = 0; i < kClients; ++i) {
        server().setHolding(static_cast<std::uint16_t>(i), static_cast<std::uint16_t>(i * 7));
    }
    for (int i = 0; i < kClients; ++i) {
        ASSERT_TRUE(clients[i].send(readHolding(static_cast<std::uint16_t>(i), static_cast<std::uint16_t>(i), 1)));
    }
    for (int i = 0; i < kClients; ++i) {
        const Bytes answer = clients[i].receive(11);
        ASSERT_EQ(answer.size(), 11u) << "client " << i;
        // The largest value is 299 * 7 = 2093, which fits a register. A distinct value for each
        // client exposes an answer sent to the wrong connection.
        EXPECT_EQ(registerAt(answer, 0), i * 7) << "client " << i;
    }
    EXPECT_EQ(server().openConnections(), kClients);
    EXPECT_EQ(server().acceptedConnections(), kClients);
    clients.clear();
    // Destroying the clients closes their sockets, but the server notices that in its own time,
    // hence the wait.
    EXPECT_TRUE(waitUntil(kWait, [&] { return server().openConnections() == 0; }));
}

TEST_F(ServerTest, StopClosesEveryConnectionAndCanStartAgain)
{
    RawClient modbus = client();
    ASSERT_EQ(modbus.exchange(readHolding(1, 0, 1), 11).size(), 11u);
    const std::uint16_t port = server().port();
    server().stop();
    server().stop(); // a second stop does nothing
    // The one answer was read in full, so the next thing this client meets is the end, which must
    // be orderly and not a reset.
    EXPECT_EQ(modbus.waitForEnd(), PeerEnd::Closed);
    EXPECT_EQ(server().openConnections(), 0);
    RawClient late;
    EXPECT_FALSE(late.connect(port));

    ASSERT_TRUE(server().start());
    // client() asks the server for its port again, so this holds even if the restart chose a
    // different one.
    RawClient again = client();
    EXPECT_EQ(again.exchange(readHolding(2, 0, 1), 11).size(), 11u);
}

TEST_F(ServerTest, StartFailsOnAPortInUse)
{
    plcsim::Options options;
    // The fixture's server is still listening on this port, so the second one must fail to bind.
    options.port = server().port();
    plcsim::Server second(options);
    EXPECT_FALSE(second.start());
    EXPECT_NE(second.lastError().find("bind"), std::string::npos) << second.lastError();

    plcsim::Options bad;
    bad.bind = "not-an-address";
    plcsim::Server third(bad);
    EXPECT_FALSE(third.start());
    EXPECT_FALSE(third.lastError().empty());
}

TEST_F(ServerTest, AnimationMovesTheAxesButLeavesTheYBlockAt6000)
{
    plcsim::Options options;
    options.animate = true;
    startWith(options);
    // From 0xFFFF, two counts are enough to pass 0x10000; from zero it would take more than 65536.
    server().setHolding(5000 + 100 * 29, 0xFFFF); // axis 29 carries into its high word soon
    // What a client of the 12-axis layout wrote to its Y block must stay.
    server().setHolding(6000, 0x1234);
    server().setHolding(6001, 0x5678);
    // A position is 32 bits wide with the low word first: 0x0001 in the second register adds
    // 65536.
    const auto position = [&](int axis) {
        const std::uint16_t base = static_cast<std::uint16_t>(5000 + 100 * axis);
        return static_cast<std::uint32_t>(server().holding(base)) | (std::uint32_t(server().holding(base + 1)) << 16);
    };
    EXPECT_TRUE(waitUntil(kWait, [&] { return position(0) > 0 && position(29) > 0x10000; }));
    RawClient modbus = client();
    const int first = registerAt(modbus.exchange(readHolding(1, 5000, 1), 11), 0);
    // registerAt gives -1 for a short answer. Without this check a later good answer would differ
    // from -1 and pass as movement.
    ASSERT_NE(first, -1);
    EXPECT_TRUE(waitUntil(kWait, [&] { return registerAt(modbus.exchange(readHolding(2, 5000, 1), 11), 0) != first; }))
        << "a client's image never changed";
    EXPECT_EQ(server().holding(5002), 0);
    // Axis 10 would start at 5000 + 100 * 10 = 6000, the block that must stay. Axes 9 and 11, on
    // either side of it, have to move.
    EXPECT_NE(position(9), 0u);
    EXPECT_NE(position(11), 0u);
    EXPECT_EQ(server().holding(6000), 0x1234);
    EXPECT_EQ(server().holding(6001), 0x5678);
}

TEST_F(ServerTest, AdvancingEveryRequestGivesEachAnswerNewPositions)
{
    plcsim::Options options;
    options.advanceEveryRequest = true;
    startWith(options);
    RawClient modbus = client();
    for (int i = 0; i < 5; ++i) {
        const int position = registerAt(modbus.exchange(readHolding(static_cast<std::uint16_t>(i), 5000, 1), 11), 0);
        // The first answer already shows 10 and the fifth 50; a step made after the answer would
        // give 0 first.
        EXPECT_EQ(position, 10 * (i + 1)) << "axis 0 moves 10 counts per request, before the answer";
    }
    EXPECT_EQ(server().holding(6000), 0) << "the still axis stays still";
}

} // namespace
