// The transaction engine against a simulator told how to misbehave: what the
// caller gets back, what the log says, and what state the row is left in.

#include "tests/support/api_log.h"
#include "tests/support/fault_builders.h"
#include "tests/support/sim_fixture.h"
#include "tests/support/wait.h"
#include "vantor/core/connection_table.h"
#include "vantor/core/exchange.h"

#include "vantor/platform/programs/error_codes.h"
#include "vantor/platform/programs/tcp_client.h"
#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

using plcsim::Fault;
using plcsim::FaultKind;
using testsupport::ApiLog;
using testsupport::delayed;
using testsupport::exception;
using testsupport::extraBytes;
using testsupport::faultOf;
using testsupport::holdUntilNext;
using testsupport::splitAt;
using testsupport::truncatedTo;
using vantor::core::sock;
using vantor::platform::programs::ErrorCodes;

namespace {

const ErrorCodes& codes() { return vantor::platform::programs::errorCodes(); }

using namespace std::chrono_literals;

// Log entries are compared whole, so the leading line break is part of the expected text. A short
// answer logs kShortAnswer first and kWriteFail after it.
const std::string kWriteFail = "\n write Fail";
const std::string kShortAnswer = "\n nRet<sock[nport].wReadLeg Err";

bool hasPrefix(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

// The starting values are marks, not results: received still at -7 after a call means the call
// never wrote a length, which differs from a call that received 0 bytes.
struct Answer {
    int result = -1;
    int received = -7;
    std::uint8_t bytes[64] = {};
};

// Each test starts with row 12 connected to the simulator as its first connection, and with
// holding registers 100 to 109 set to 0x1100 to 0x1109. The rows live in the global table sock, so
// a test can look at or break the row's socket directly, behind the back of the calls.
class ExchangeTest : public testsupport::SimTest {
protected:
    static constexpr int kRow = 12;
    void SetUp() override
    {
        SimTest::SetUp();
        for (int i = 0; i < 10; ++i)
            server.setHolding(static_cast<std::uint16_t>(100 + i), static_cast<std::uint16_t>(0x1100 + i));
        ASSERT_EQ(connect(kRow), 1);
        // A connect can succeed before the server's side has accepted and counted it. The tests
        // compare against this count later, so it has to settle at 1 first.
        ASSERT_TRUE(testsupport::waitUntil(2s, [&] { return server.acceptedConnections() == 1; }));
    }
    // The transaction alone, as a call runs it under the row's lock.
    int exchangeOnRow(vantor::core::FrameLengths lengths, const std::uint8_t* request, Answer& a)
    {
        std::lock_guard<std::mutex> rowLock(sock[kRow].csPort);
        return vantor::core::DataExchange(kRow, lengths, request, a.bytes, &a.received);
    }
    // A full answer is 29 bytes: 7 of header, the function code, the byte count and 10 registers
    // of 2 bytes. Register 100 + i therefore starts at bytes[9 + 2 * i].
    Answer readTen()
    {
        Answer a;
        a.result = mbtcpfcn03(kRow, 1, 100, 10, a.bytes, &a.received);
        return a;
    }
};

// logTail is matched against the end of the log only, so an empty one checks nothing about the
// entries. rowClosed also tells whether the following call has to make a new connection.
struct FaultCase {
    const char* name;
    Fault fault;
    int result;
    int received;
    std::vector<std::string> logTail; // the last entries the call writes
    bool rowClosed;
};

// The length received and the log tell the failures apart. A cut answer reports the bytes that
// came and logs kShortAnswer, a wrong id comes in full at 29 bytes and logs only kWriteFail, and
// silence gives 0 with the same single entry. Only a close or a reset by the peer costs the row
// its socket.
const std::vector<FaultCase>& faultCases()
{
    static const std::vector<FaultCase> cases = {
        {"whole answer", faultOf(FaultKind::None), 1, 29, {}, false},
        {"two pieces", splitAt({9}, 2), 1, 29, {}, false},
        {"late second piece completes within the further reads", splitAt({20}, 4), 1, 29, {}, false},
        {"extra bytes are left unread", extraBytes(5), 1, 29, {}, false},
        {"short answer", truncatedTo(20), 0, 20, {kShortAnswer, kWriteFail}, false},
        {"wrong transaction id", faultOf(FaultKind::WrongTid), 0, 29, {kWriteFail}, false},
        {"silent server", faultOf(FaultKind::Silent), 0, 0, {kWriteFail}, false},
        {"exception answer", exception(2), 0, 9, {kShortAnswer, kWriteFail}, false},
        {"peer closes",
         faultOf(FaultKind::Close),
         0,
         0,
         {testsupport::asLogged("接收数据为:"), "mbtcpClose = 0", kWriteFail},
         true},
        {"peer resets",
         faultOf(FaultKind::Reset),
         0,
         0,
         {testsupport::asLogged("接收数据为:"), "mbtcpClose = " + std::to_string(codes().connectionReset), kWriteFail},
         true},
    };
    return cases;
}

TEST_F(ExchangeTest, EachKindOfAnswerGivesItsResultAndTheNextCallSucceeds)
{
    for (const FaultCase& c : faultCases()) {
        SCOPED_TRACE(c.name);
        // The cases run on one server and the count carries over from case to case, so it is read
        // afresh: 1 at the start, 2 once the row has reconnected after the close.
        int acceptedBefore = server.acceptedConnections();
        server.faultNext(1, c.fault);
        ApiLog log;
        Answer a = readTen();
        EXPECT_EQ(a.result, c.result);
        EXPECT_EQ(a.received, c.received);
        std::vector<std::string> texts = log.texts();
        // Stops the test here when the log is too short, because texts.end() - tail.size() below
        // would otherwise point before the first entry.
        ASSERT_GE(texts.size(), c.logTail.size());
        std::vector<std::string> tail = c.logTail;
        // Under Wine a reset may read as an orderly close, and is logged as one.
        if (c.fault.kind == FaultKind::Reset && vantor::platform::programs::resetMayReadAsClose() &&
            texts.size() >= 2 && texts[texts.size() - 2] == "mbtcpClose = 0")
            tail[1] = "mbtcpClose = 0";
        EXPECT_EQ(std::vector<std::string>(texts.end() - tail.size(), texts.end()), tail);
        EXPECT_EQ(sock[kRow].hSocket == -1, c.rowClosed);
        // Registers arrive high byte first: 0x11 and 0x00 at bytes 9 and 10 make 0x1100, the value
        // of register 100.
        if (c.result == 1) {
            EXPECT_EQ(a.bytes[9] << 8 | a.bytes[10], 0x1100);
        }

        Answer next = readTen();
        EXPECT_EQ(next.result, 1) << "one misbehaving answer costs only its own call";
        EXPECT_TRUE(testsupport::waitUntil(
            2s, [&] { return server.acceptedConnections() == acceptedBefore + (c.rowClosed ? 1 : 0); }));
        // The last register, 109, sits at 9 + 2 * 9 = 27. Checking it shows that the answer is
        // complete and not shifted by leftovers of the faulty one.
        EXPECT_EQ(next.bytes[27] << 8 | next.bytes[28], 0x1109);
    }
}

TEST_F(ExchangeTest, AnExceptionAnswerLeavesItsBytesInTheReceiveBuffer)
{
    server.faultNext(1, exception(2));
    Answer a = readTen();
    EXPECT_EQ(a.received, 9);
    // An exception answer repeats the function code with its top bit set, 0x03 | 0x80 = 0x83,
    // followed by the exception code, here the 2 given to the simulator.
    EXPECT_EQ(a.bytes[7], 0x83);
    EXPECT_EQ(a.bytes[8], 0x02);
}

TEST_F(ExchangeTest, ABrokenConnectionIsTracedAsAReceiveFailure)
{
    server.faultNext(1, faultOf(FaultKind::Close));
    ApiLog log;
    readTen();
    std::vector<std::string> texts = log.texts();
    // Only the first six entries are checked below. The last two, the close and kWriteFail, are
    // covered by the "peer closes" case of the table.
    ASSERT_EQ(texts.size(), 8u);
    EXPECT_TRUE(hasPrefix(texts[0], testsupport::asLogged("发送数据为:")));
    EXPECT_EQ(texts[1], testsupport::asLogged("接收数据返回值为:0"));
    EXPECT_TRUE(hasPrefix(texts[2], testsupport::asLogged("当前线程号为")));
    EXPECT_EQ(texts[3], testsupport::asLogged("数据校验失败"));
    EXPECT_EQ(texts[4], texts[0]);
    EXPECT_EQ(texts[5], testsupport::asLogged("接收数据为:"));
}

TEST_F(ExchangeTest, ALateAnswerCostsAtMostTheCallThatGaveUpAndTheOneItArrivesIn)
{
    // The server keeps the answer of the first request until the second
    // arrives, then sends it with the second's own answer right behind.
    server.faultNext(1, holdUntilNext());
    Answer late = readTen();
    EXPECT_EQ(late.result, 0);
    EXPECT_EQ(late.received, 0);
    // Copied before the second call, since after that the last request would be a different one.
    // Its first two bytes are the id by which the late answer is recognised.
    const std::vector<std::uint8_t> lateRequest = testsupport::lastRequest(server);
    ASSERT_EQ(lateRequest.size(), 12u);
    // The call it arrives in takes it for its own and fails.
    Answer during = readTen();
    EXPECT_EQ(during.result, 0);
    // The length is right, so the call fails on the id alone.
    EXPECT_EQ(during.received, 29);
    EXPECT_EQ(during.bytes[0] << 8 | during.bytes[1], lateRequest[0] << 8 | lateRequest[1]) << "the late answer";
    // The second call's own answer came right behind the late one. If it stayed in the socket, the
    // next call would take it for its own and fail as well, and each call after that would run one
    // answer behind.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(readTen().result, 1) << "call " << i << " after it";
}

// The same with the second answer 5 ms behind the late one, within the 20 ms
// receive wait: it comes after the call has read the late answer. The call that gets k's answer fails and
// must drop its own answer behind it; the call after it must succeed.
TEST_F(ExchangeTest, ACallThatTakesAnEarlierAnswerDropsItsOwnThatFollows)
{
    constexpr int kSlowRow = 14;
    // The long wait goes on a row of its own, so row 12 keeps its timing.
    ASSERT_EQ(mbtcpSetDelay(kSlowRow, 20000), 1);
    ASSERT_EQ(connect(kSlowRow), 1);
    server.faultNext(1, holdUntilNext());
    // The two faults apply in turn: the first request's answer is held back, and the second
    // request's own answer leaves 5 ms late.
    server.faultNext(1, delayed(5));
    auto readTenOn = [](int row) {
        Answer a;
        a.result = mbtcpfcn03(row, 1, 100, 10, a.bytes, &a.received);
        return a;
    };
    const Answer gaveUp = readTenOn(kSlowRow);
    EXPECT_EQ(gaveUp.result, 0);
    EXPECT_EQ(gaveUp.received, 0);
    const std::vector<std::uint8_t> lateRequest = testsupport::lastRequest(server);
    ASSERT_EQ(lateRequest.size(), 12u);

    const Answer tookTheLateOne = readTenOn(kSlowRow);
    EXPECT_EQ(tookTheLateOne.result, 0);
    EXPECT_EQ(tookTheLateOne.received, 29);
    EXPECT_EQ(tookTheLateOne.bytes[0] << 8 | tookTheLateOne.bytes[1], lateRequest[0] << 8 | lateRequest[1]);

    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(readTenOn(kSlowRow).result, 1) << "call " << i << " after it";
    mbtcpSetDelay(kSlowRow, 0);
}

TEST_F(ExchangeTest, AnAnswerThatArrivedAfterTheCallGaveUpIsDiscardedBeforeTheNextRequest)
{
    server.faultNext(1, delayed(1000)); // far longer than a silent call takes
    EXPECT_EQ(readTen().result, 0);
    // Waits past the 1000 ms delay, so that the old answer is already lying in the socket when the
    // next call begins.
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    EXPECT_EQ(readTen().result, 1);
}

TEST_F(ExchangeTest, ARestArrivingAfterTheFurtherReadsIsAShortAnswerAndIsDiscardedLater)
{
    // Five bytes come at once and the other 24 only 40 ms later. The table's split with a pause of
    // 4 still completes; this one outlasts the further reads.
    server.faultNext(1, splitAt({5}, 40));
    ApiLog log;
    Answer a = readTen();
    EXPECT_EQ(a.result, 0);
    EXPECT_EQ(a.received, 5);
    // The whole log is compared here, not just its tail: a short answer writes these two entries
    // and no trace of the frames.
    EXPECT_EQ(log.texts(), (std::vector<std::string>{kShortAnswer, kWriteFail}));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(readTen().result, 1);
}

TEST_F(ExchangeTest, AFailedSendClosesTheRowAndTheNextCallReconnects)
{
    // The row's socket can no longer send, though the connection is up.
    ASSERT_TRUE(vantor::platform::programs::shutdownSending(sock[kRow].hSocket));
    ApiLog log;
    const auto start = std::chrono::steady_clock::now();
    Answer a = readTen();
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(a.result, 0);
    EXPECT_EQ(a.received, -7);
    EXPECT_GE(took, std::chrono::milliseconds(400)) << "a pause of 200 ms after each of the two sends";
    std::vector<std::string> texts = log.texts();
    ASSERT_EQ(texts.size(), 6u);
    // The first send fails on the shut-down socket and closes the row, so the second one meets a
    // handle of -1 and fails with a different code.
    EXPECT_EQ(texts[0], "mbtcpClose = " + std::to_string(codes().sendAfterShutdown));
    EXPECT_EQ(texts[1], "mbtcpClose = " + std::to_string(codes().notASocket))
        << "the second send goes to the closed row";
    EXPECT_EQ(texts[3], testsupport::asLogged("发送失败"));
    EXPECT_EQ(texts[5], kWriteFail);
    EXPECT_EQ(sock[kRow].hSocket, -1);

    EXPECT_EQ(readTen().result, 1);
    // Two connections in total: the one from SetUp and the one this last call made.
    EXPECT_TRUE(testsupport::waitUntil(2s, [&] { return server.acceptedConnections() == 2; }));
}

TEST_F(ExchangeTest, ASendOnAClosedRowFailsTwiceAndIsTraced)
{
    // A read of one register written out by hand: id 9, protocol 0, 6 bytes to follow, unit 1,
    // function 3, address 0, count 1.
    std::uint8_t request[12] = {0, 9, 0, 0, 0, 6, 1, 3, 0, 0, 0, 1};
    mbtcpClose(kRow);
    // Created after the close, so that the six entries counted below come from the exchange alone.
    ApiLog log;
    Answer a;
    // Goes straight to the exchange because mbtcpfcn03 would reconnect the closed row first. The
    // lengths are 12 bytes to send and 11 to expect: 9 before the data and one register of 2.
    a.result = exchangeOnRow({12, 11}, request, a);
    EXPECT_EQ(a.result, 0);
    EXPECT_EQ(a.received, -7) << "the received length is not written when nothing could be sent";
    std::vector<std::string> texts = log.texts();
    ASSERT_EQ(texts.size(), 6u);
    EXPECT_EQ(texts[0], "mbtcpClose = " + std::to_string(codes().notASocket));
    EXPECT_EQ(texts[1], texts[0]);
    EXPECT_TRUE(hasPrefix(texts[2], testsupport::asLogged("当前线程号为")));
    EXPECT_EQ(texts[3], testsupport::asLogged("发送失败"));
    EXPECT_EQ(texts[4], testsupport::asLogged("发送数据为:0-9-0-0-0-6-1-3-0-0-0-1-"));
    EXPECT_EQ(texts[5], kWriteFail);
    EXPECT_EQ(server.requestCount(), 0u);
}

TEST_F(ExchangeTest, ARowWithNothingToSendOrExpectFails)
{
    std::uint8_t frame[16] = {};
    // The call returns 1 for function 9 but leaves the row with nothing to send or expect. Those
    // lengths are then handed to the exchange as they stand in the row.
    ASSERT_EQ(WriteFilterOfRead(kRow, 1, 9, frame, 0, 1), 1);
    Answer a;
    a.result = exchangeOnRow({sock[kRow].wSendLeg, sock[kRow].wReadLeg}, frame, a);
    EXPECT_EQ(a.result, 0);
    // Here the received length is written, unlike after a failed send, where it keeps its -7.
    EXPECT_EQ(a.received, 0);
    EXPECT_EQ(server.requestCount(), 0u);
    EXPECT_EQ(readTen().result, 1);
}

TEST_F(ExchangeTest, TransactionsOfDifferentConnectionsNeverOverlap)
{
    plcsim::Server other;
    ASSERT_TRUE(other.start());
    ASSERT_EQ(connect(13, other), 1);
    server.faultNext(1, faultOf(FaultKind::Silent));
    auto start = std::chrono::steady_clock::now();
    std::thread silent([this] { readTen(); });
    // Gives the silent call time to take the exchange first; otherwise the healthy call could go
    // ahead and have nothing to wait for.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    std::uint8_t answer[64];
    int received = 0;
    EXPECT_EQ(mbtcpfcn03(13, 1, 0, 10, answer, &received), 1);
    silent.join();
    ASSERT_EQ(other.requestCount(), 1u);
    // Measured from before the silent call began. Without the wait, the second request would go
    // out after about 30 ms, well under the 100 ms asked for.
    auto waited = other.requests()[0].at - start;
    EXPECT_GE(waited, std::chrono::milliseconds(100)) << "the second request went out while the first was pending";
}

TEST_F(ExchangeTest, ACallerWaitsOnlyForTheTransactionsThatWereWaitingBeforeIt)
{
    plcsim::Server healthy;
    ASSERT_TRUE(healthy.start());
    ASSERT_EQ(connect(13, healthy), 1);
    // Set for the whole connection rather than for one request, since the looping thread asks
    // three times. It stays in force until clearFaults at the end.
    server.faultConnection(0, faultOf(FaultKind::Silent));
    // One thread keeps asking the silent server; each of its calls gives up
    // after the whole receive loop and asks again at once.
    std::thread looping([this] {
        for (int i = 0; i < 3; ++i)
            readTen();
    });
    // Once the first request has reached the server, the looping thread is inside its exchange, so
    // the healthy call below has to queue behind it.
    ASSERT_TRUE(testsupport::waitUntil(2s, [&] { return server.requestCount() == 1; }));
    std::uint8_t answer[64];
    int received = 0;
    EXPECT_EQ(mbtcpfcn03(13, 1, 0, 10, answer, &received), 1);
    const auto healthyAt = healthy.requests().at(0).at;
    looping.join();
    int silentBefore = 0;
    // Counts the silent requests that went out before the healthy one. Only the one already under
    // way may do so; a 2 or 3 means the looping thread came back and overtook the waiting caller.
    for (const auto& r : server.requests())
        silentBefore += r.at < healthyAt ? 1 : 0;
    EXPECT_EQ(silentBefore, 1) << "the looping thread took the exchange again ahead of a caller already waiting";
    server.clearFaults();
}

TEST_F(ExchangeTest, CallsOnOneConnectionFromTwoThreadsEachGetTheirOwnTransaction)
{
    constexpr int kCalls = 50;
    std::atomic<int> succeeded{0};
    auto work = [&] {
        // A successful call returns 1, so the sum is the number of successes, 100 when both
        // threads get all their answers.
        for (int i = 0; i < kCalls; ++i)
            succeeded += readTen().result;
    };
    std::thread a(work), b(work);
    a.join();
    b.join();
    EXPECT_EQ(succeeded, 2 * kCalls);
    std::vector<int> ids;
    for (const auto& r : server.requests())
        ids.push_back(r.bytes[0] << 8 | r.bytes[1]);
    // Sorting puts equal ids next to each other, which is what adjacent_find needs to detect a
    // repeat.
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(std::adjacent_find(ids.begin(), ids.end()), ids.end()) << "an id was used twice";
}

} // namespace
