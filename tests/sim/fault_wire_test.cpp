// Faults as a client meets them on the wire.
#include "simulator_test.h"
#include "tests/support/fault_builders.h"
#include "tests/support/wait.h"

#include "vantor/platform/programs/error_codes.h"

namespace {

using namespace simtest;
using namespace testsupport;
using plcsim::Fault;
using plcsim::FaultKind;

using FaultTest = SimulatorTest;
using Clock = std::chrono::steady_clock;

// Rounds down to whole milliseconds, so a lower bound checked against it is met by the real time
// as well.
long millisecondsSince(Clock::time_point start)
{
    return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
}

// The normal answer to readHolding(0x0102, 100, 2) with 0xAAAA, 0xBBBB in memory.
const Bytes kAnswer = {0x01, 0x02, 0x00, 0x00, 0x00, 0x07, 0xFF, 0x03, 0x04, 0xAA, 0xAA, 0xBB, 0xBB};

// One fault and all the bytes the client must get for it. The length of expected also says how
// many bytes to wait for.
struct WireCase {
    const char* name;
    Fault fault;
    Bytes expected;
};

TEST_F(FaultTest, AnsweringFaultsShapeWhatArrivesAndKeepTheConnection)
{
    // These are the two register values in kAnswer, so the expectations built from it depend on
    // them.
    server().setHolding(100, 0xAAAA);
    server().setHolding(101, 0xBBBB);
    const WireCase cases[] = {
        {"wrong transaction id", faultOf(FaultKind::WrongTid),
         concat({{0x01, 0x03}, Bytes(kAnswer.begin() + 2, kAnswer.end())})},
        {"extra bytes", extraBytes(2), concat({kAnswer, {0xEE, 0xEE}})},
        {"truncate", truncatedTo(6), Bytes(kAnswer.begin(), kAnswer.begin() + 6)},
        {"exception", exception(4), {0x01, 0x02, 0x00, 0x00, 0x00, 0x03, 0xFF, 0x83, 0x04}},
        {"full-length error", privateError(3), {0x01, 0x02, 0x00, 0x00, 0x00, 0x07, 0xFF, 0x83, 0x03, 0, 0, 0, 0}},
        {"delay", delayed(20), kAnswer},
        {"split", splitAt({3, 9}, 20), kAnswer},
    };
    // All cases share this connection, so a fault that ended it or left bytes behind would fail
    // the rest of its case or the next one.
    RawClient modbus = client();
    for (const auto& c : cases) {
        server().faultNext(1, c.fault);
        ASSERT_TRUE(modbus.send(readHolding(0x0102, 100, 2))) << c.name;
        EXPECT_EQ(hex(modbus.receive(c.expected.size())), hex(c.expected)) << c.name;
        // The receive above stops at the expected length, so surplus bytes would show only in this
        // further wait. For the truncated answer it also checks that the other 7 of the 13 bytes
        // do not follow.
        EXPECT_TRUE(modbus.receiveFor(30).empty()) << c.name << ": more than the faulty answer arrived";
        // The connection goes on and the next answer is whole again.
        EXPECT_EQ(hex(modbus.exchange(readHolding(0x0102, 100, 2), kAnswer.size())), hex(kAnswer)) << c.name;
    }
}

TEST_F(FaultTest, PrivateErrorHasTheFullLengthOfTheBatchAnswer)
{
    RawClient batch = client();
    server().faultNext(1, privateError(2));
    // Three bits and two registers: a normal answer of 19 bytes.
    const Bytes got = batch.exchange(defineList(0, 0x5244, {1, 2, 3}, {100, 101}), 19);
    // The length field 0x0D is 13: unit, function, error code and ten zero bytes. With the 6 bytes
    // up to and including that field this makes 19, the size of the normal answer.
    EXPECT_EQ(hex(got), hex(concat({{0x00, 0x00, 0x00, 0x00, 0x00, 0x0D, 0x01, 0xE0, 0x02}, Bytes(10, 0)})));
    // The definition was carried out all the same.
    EXPECT_EQ(batch.exchange(frame(0, 1, 0x61, u16(0x5244)), 19).size(), 19u);
}

TEST_F(FaultTest, DelayAndSplitWaitBetweenPieces)
{
    server().faultNext(1, splitAt({5}, 150));
    RawClient modbus = client();
    ASSERT_TRUE(modbus.send(readHolding(1, 0, 1)));
    EXPECT_EQ(modbus.receive(5).size(), 5u);
    const auto firstPiece = Clock::now();
    EXPECT_EQ(modbus.receive(6).size(), 6u);
    // Below the 150 ms of the split, because the clock starts when the client has the first piece,
    // and part of the server's pause may be over by then.
    EXPECT_GE(millisecondsSince(firstPiece), 100);

    server().faultNext(1, delayed(150));
    // Taken before the send, so the whole pause lies inside the measured time and the full 150 ms
    // can be asked for.
    const auto sent = Clock::now();
    EXPECT_EQ(modbus.exchange(readHolding(2, 0, 1), 11).size(), 11u);
    EXPECT_GE(millisecondsSince(sent), 150);
}

// A pause watches for the peer leaving; the next request arriving is no
// reason to cut it short, and waits its turn.
TEST_F(FaultTest, ARequestArrivingDuringAPauseIsAnsweredAfterIt)
{
    server().faultNext(1, delayed(300));
    RawClient modbus = client();
    const auto sent = Clock::now();
    ASSERT_TRUE(modbus.send(readHolding(1, 0, 1)));
    // Waiting for the count makes sure the first request has been read before the second is sent,
    // so the two do not simply arrive together.
    ASSERT_TRUE(waitUntil(kWait, [&] { return server().requestCount() == 1; }));
    ASSERT_TRUE(modbus.send(readHolding(2, 0, 1)));
    const Bytes answers = modbus.receive(22);
    EXPECT_GE(millisecondsSince(sent), 300);
    ASSERT_EQ(answers.size(), 22u);
    EXPECT_EQ(answers[1], 1);
    EXPECT_EQ(answers[11 + 1], 2);
}

// A late answer without timing: the answer of one request arrives only when
// the next one does, right before that one's own answer.
TEST_F(FaultTest, AHeldAnswerGoesOutRightBeforeTheNextAnswer)
{
    server().faultNext(1, holdUntilNext());
    RawClient modbus = client();
    // Writes 9 to register 5. Modbus answers function 6 with an echo of the request, so write
    // serves below as the expected answer too.
    const Bytes write = frame(1, 0xFF, 6, {0x00, 0x05, 0x00, 0x09});
    ASSERT_TRUE(modbus.send(write));
    ASSERT_TRUE(waitUntil(kWait, [&] { return server().holding(5) == 9; })) << "the held request was not carried out";
    EXPECT_TRUE(modbus.receiveFor(100).empty()) << "the held answer came on its own";

    ASSERT_TRUE(modbus.send(readHolding(2, 5, 1)));
    const Bytes read = {0x00, 0x02, 0x00, 0x00, 0x00, 0x05, 0xFF, 0x03, 0x02, 0x00, 0x09};
    EXPECT_EQ(hex(modbus.receive(write.size() + read.size())), hex(concat({write, read})));
    EXPECT_TRUE(modbus.receiveFor(30).empty()) << "more than the two answers arrived";
}

TEST_F(FaultTest, AHeldAnswerStaysOnItsConnectionAndGoesWithIt)
{
    RawClient holder = client();
    RawClient other = client();
    server().faultNext(1, holdUntilNext());
    ASSERT_TRUE(holder.send(readHolding(1, 0, 1)));
    // The armed fault goes to the next request of any connection, so the holder's must have been
    // counted before the other client sends.
    ASSERT_TRUE(waitUntil(kWait, [&] { return server().requestCount() == 1; }));
    // Another connection's request neither releases the held answer nor gets it.
    EXPECT_EQ(hex(other.exchange(readHolding(2, 0, 1), 11)),
              hex({0x00, 0x02, 0x00, 0x00, 0x00, 0x05, 0xFF, 0x03, 0x02, 0x00, 0x00}));
    EXPECT_TRUE(other.receiveFor(30).empty());
    EXPECT_TRUE(holder.receiveFor(30).empty());

    ASSERT_TRUE(holder.send(readHolding(3, 0, 1)));
    const Bytes both = holder.receive(22);
    ASSERT_EQ(both.size(), 22u);
    EXPECT_EQ(both[1], 1);
    EXPECT_EQ(both[11 + 1], 3);

    // A connection that closes while it holds an answer drops it and goes.
    server().faultNext(1, holdUntilNext());
    ASSERT_TRUE(holder.send(readHolding(4, 0, 1)));
    // Ids 1, 3 and 4 came from the holder and 2 from the other client, which makes four. Closing
    // before this count could end the connection with the request still unread.
    ASSERT_TRUE(waitUntil(kWait, [&] { return server().requestCount() == 4; }));
    holder.close();
    EXPECT_TRUE(waitUntil(kWait, [&] { return server().openConnections() == 1; }));
    EXPECT_EQ(hex(other.exchange(readHolding(5, 0, 1), 11)),
              hex({0x00, 0x05, 0x00, 0x00, 0x00, 0x05, 0xFF, 0x03, 0x02, 0x00, 0x00}));
    EXPECT_TRUE(other.receiveFor(30).empty());
}

// Unlike a delay, a lag keeps reading: the next request is read and carried
// out while the late answer is still to come, as it is against a controller
// whose stack holds answers back. The answers keep their order.
TEST_F(FaultTest, ALaggedAnswerIsStillToComeWhenTheNextRequestIsCarriedOut)
{
    server().faultNext(1, lagged(300));
    RawClient modbus = client();
    const auto sent = Clock::now();
    ASSERT_TRUE(modbus.send(readHolding(1, 0, 1)));
    ASSERT_TRUE(modbus.send(frame(2, 0xFF, 6, {0x00, 0x05, 0x00, 0x09})));
    ASSERT_TRUE(waitUntil(kWait, [&] { return server().holding(5) == 9; })) << "the second request waited for the lag";
    // Looks at what has already arrived without waiting, so the check itself does not use up the
    // 300 ms.
    EXPECT_TRUE(modbus.receiveFor(0).empty()) << "the lagged answer left before its time";
    // 11 bytes for the read of one register and 12 for the echoed write.
    const Bytes answers = modbus.receive(11 + 12);
    EXPECT_GE(millisecondsSince(sent), 300);
    ASSERT_EQ(answers.size(), 23u);
    EXPECT_EQ(answers[1], 1) << "the lagged answer first";
    EXPECT_EQ(answers[11 + 1], 2);
}

// A lag on every answer: each waits for the one before it to leave, so that
// answers asked for back to back trail one another by the lag.
TEST_F(FaultTest, LaggedAnswersTrailOneAnotherByTheLag)
{
    server().faultNext(3, lagged(150));
    RawClient modbus = client();
    const auto sent = Clock::now();
    // All three are sent before an answer is read, so that the lags queue up in the server.
    for (std::uint16_t tid : {1, 2, 3})
        ASSERT_TRUE(modbus.send(readHolding(tid, 0, 1)));
    for (std::uint16_t tid : {1, 2, 3}) {
        const Bytes answer = modbus.receive(11);
        ASSERT_EQ(answer.size(), 11u);
        EXPECT_EQ(answer[1], tid);
        // The bounds are 150, 300 and 450 ms. Lags that ran side by side would let all three
        // answers out at about 150 ms, and the second would fail here.
        EXPECT_GE(millisecondsSince(sent), 150 * tid) << "answer " << tid;
    }
    EXPECT_EQ(modbus.exchange(readHolding(4, 0, 1), 11)[1], 4) << "the connection goes on";
}

TEST_F(FaultTest, ADelayedAnswerDoesNotHoldUpOtherConnections)
{
    RawClient slow = client();
    RawClient quick = client();
    ASSERT_EQ(quick.exchange(readHolding(1, 0, 1), 11).size(), 11u); // both accepted, in this order
    server().faultConnection(0, delayed(1500));

    ASSERT_TRUE(slow.send(readHolding(2, 0, 1)));
    // One request from quick and one from slow: the server has read slow's by the time quick asks
    // again.
    ASSERT_TRUE(waitUntil(kWait, [&] { return server().requestCount() == 2; }));
    EXPECT_EQ(quick.exchange(readHolding(3, 0, 1), 11).size(), 11u);
    // Holds only if quick was served inside slow's pause of 1500 ms; a server handling one
    // connection at a time would have sent this answer first.
    EXPECT_TRUE(slow.receiveFor(0).empty()) << "the delayed answer came before the other connection's";
    EXPECT_EQ(slow.receive(11).size(), 11u);
}

TEST_F(FaultTest, SilentReadsButNeverAnswers)
{
    server().faultNext(1, faultOf(FaultKind::Silent));
    RawClient modbus = client();
    ASSERT_TRUE(modbus.send(frame(1, 0xFF, 6, {0x00, 0x05, 0x00, 0x09})));
    EXPECT_TRUE(modbus.receiveFor(200).empty());
    // The 200 ms of listening above also gave the server time to carry out the write.
    EXPECT_EQ(server().holding(5), 9) << "the silent request was not carried out";
    EXPECT_EQ(server().requestCount(), 1u);
    EXPECT_EQ(modbus.exchange(readHolding(2, 5, 1), 11).size(), 11u) << "the connection did not stay usable";
}

TEST_F(FaultTest, CloseAndResetEndTheConnectionAfterReadingTheRequest)
{
    const std::pair<FaultKind, PeerEnd> cases[] = {{FaultKind::Close, PeerEnd::Closed},
                                                   {FaultKind::Reset, PeerEnd::Reset}};
    for (const auto& [kind, end] : cases) {
        // The record spans connections, so it is emptied for the count of one below to fit each
        // case.
        server().clearRequests();
        server().faultNext(1, faultOf(kind));
        RawClient modbus = client();
        const Bytes request = readHolding(1, 0, 1);
        ASSERT_TRUE(modbus.send(request));
        EXPECT_EQ(modbus.waitForEnd(), end);
        const auto requests = server().requests();
        ASSERT_EQ(requests.size(), 1u) << "a request that faults is still recorded";
        EXPECT_EQ(requests[0].bytes, request);
    }
    EXPECT_TRUE(waitUntil(kWait, [&] { return server().openConnections() == 0; }));
}

TEST_F(FaultTest, FaultNextCountsRequestsOfAnyConnection)
{
    RawClient first = client();
    RawClient second = client();
    server().faultNext(2, exception(6));
    // Byte 8 of an exception answer is its code. The count of two is used up by one request on
    // each connection.
    EXPECT_EQ(first.exchange(readHolding(1, 0, 1), 9)[8], 6);
    EXPECT_EQ(second.exchange(readHolding(1, 0, 1), 9)[8], 6);
    EXPECT_EQ(first.exchange(readHolding(2, 0, 1), 11).size(), 11u) << "the fault outlived its count";
}

TEST_F(FaultTest, FaultConnectionHitsOnlyThatConnectionUntilCleared)
{
    RawClient first = client();
    RawClient second = client();
    // Settles the numbering: both connections are accepted, first as 0 and second as 1, before the
    // fault names number 1.
    ASSERT_EQ(first.exchange(readHolding(1, 0, 1), 11).size(), 11u);
    ASSERT_EQ(second.exchange(readHolding(1, 0, 1), 11).size(), 11u);
    server().faultConnection(1, faultOf(FaultKind::WrongTid));

    for (std::uint16_t tid = 2; tid < 4; ++tid) {
        EXPECT_EQ(first.exchange(readHolding(tid, 0, 1), 11)[1], tid);
        // The fault answers with the id plus one: 2 comes back as 3, and 3 as 4.
        EXPECT_EQ(second.exchange(readHolding(tid, 0, 1), 11)[1], tid + 1);
    }
    server().clearFaults();
    EXPECT_EQ(second.exchange(readHolding(9, 0, 1), 11)[1], 9);
}

TEST_F(FaultTest, RefusedConnectsFailWhileOpenConnectionsGoOn)
{
    RawClient open = client();
    ASSERT_EQ(open.exchange(readHolding(1, 0, 1), 11).size(), 11u);
    // Remembered to check that listening resumes on the same port; with another one, clients that
    // know the old port could not return.
    const std::uint16_t port = server().port();

    server().refuseConnections(true);
    RawClient refused;
    EXPECT_FALSE(refused.connect(port));
    EXPECT_EQ(refused.connectError(), vantor::platform::programs::errorCodes().connectionRefused);
    EXPECT_EQ(open.exchange(readHolding(2, 0, 1), 11).size(), 11u);

    server().refuseConnections(false);
    EXPECT_EQ(server().port(), port);
    RawClient welcome;
    ASSERT_TRUE(welcome.connect(port)) << "error " << welcome.connectError();
    EXPECT_EQ(welcome.exchange(readHolding(3, 0, 1), 11).size(), 11u);
}

TEST(Refusal, AskedBeforeStartTheServerNeverListens)
{
    plcsim::Server server;
    // Set before start, which still succeeds and gives a port, although connects to it are refused
    // until the refusal is lifted.
    server.refuseConnections(true);
    ASSERT_TRUE(server.start());
    RawClient refused;
    EXPECT_FALSE(refused.connect(server.port()));
    EXPECT_EQ(refused.connectError(), vantor::platform::programs::errorCodes().connectionRefused);
    server.refuseConnections(false);
    RawClient welcome(server.port());
    EXPECT_TRUE(welcome.connected());
}

} // namespace
