// Queued writes against the simulator: batches of at most 180 words and 30
// coils in queue order, a write request dropped after its seventh failure,
// and the refusals of the queueing and image calls.

#include "tests/support/api_log.h"
#include "tests/support/fault_builders.h"
#include "tests/support/wait.h"
#include "tests/vantor/worker_fixture.h"
#include "vantor/worker/write_queue.h"

#include <climits>

using namespace workertest;
using namespace std::chrono_literals;
using testsupport::faultOf;
using testsupport::waitUntil;
using vantor::worker::APIEX_DATA;
using vantor::worker::GetApiExData;

namespace {

class WorkerWriteTest : public WorkerTest {};

// Copies out the whole bytes of the requests with function code 0x62, in the order received, so
// writes[0] below is the first write sent and comparisons cover header and payload alike.
std::vector<Bytes> writesOf(const std::vector<plcsim::Request>& requests)
{
    std::vector<Bytes> out;
    for (const auto& r : requests)
        if (functionOf(r.bytes) == 0x62)
            out.push_back(r.bytes);
    return out;
}

// The worker sleeps a second before its first pass: what is queued meanwhile
// is in the queues when it takes its first batch.
TEST_F(WorkerWriteTest, BatchesTakeAtMost180WordsAnd30CoilsInQueueOrder)
{
    constexpr int kPort = 30;
    ASSERT_EQ(start(kPort), 1);
    // 179 single words leave one place in the first batch, so the double word that follows is
    // split across two requests. The queue holds 179 + 2 + 18 = 199 words in all: 180 go in the
    // first request and 19 in the second.
    for (int k = 0; k < 179; ++k)
        ASSERT_EQ(SetWord(kPort, 100 + k, 0x1000 + k), 1);
    ASSERT_EQ(SetDoubleWord(kPort, 400, static_cast<int>(0xAABBCCDD)), 1); // words 180 and 181
    for (int k = 0; k < 18; ++k)
        ASSERT_EQ(SetWord(kPort, 500, k), 1); // one address again and again: every write goes, in order
    // The states come out as 2, 1, 0, 1, 0, 1, 0, 1, 1. Nine coils are one more than a byte holds,
    // which forces a second state byte.
    for (int k = 0; k < 9; ++k)
        ASSERT_EQ(SetCoilState(kPort, 20 + k, k == 0 ? 2 : (k % 2 == 1 || k == 8) ? 1 : 0), 1);
    // Stopping the test here on a timeout keeps writes[0] and writes[1] below within bounds.
    ASSERT_TRUE(waitUntil(5s, [&] { return writesOf(workerRequests()).size() >= 2; }));

    const auto writes = writesOf(workerRequests());
    const Bytes& first = writes[0];
    EXPECT_EQ(word(first, 10), 9);
    EXPECT_EQ(word(first, 12), 180);
    // A 14-byte head, two bytes per coil address, one state bit per coil rounded up to whole
    // bytes, then an address and a value of two bytes each per word: 14 + 18 + 2 + 720 = 754.
    ASSERT_EQ(first.size(), 14u + 2 * 9 + 2 + 4 * 180);
    // The length field counts what follows its own two bytes at offset 4, so it is 754 - 6 = 748.
    EXPECT_EQ(word(first, 4), first.size() - 6);
    EXPECT_EQ(word(first, 14), 20) << "the coil addresses come first";
    // The word addresses start behind the nine coil addresses, at offset 32. All 180 addresses
    // stand together before the state bytes, and the values come last.
    const std::size_t words = 14 + 2 * 9;
    EXPECT_EQ(word(first, words), 100);
    EXPECT_EQ(word(first, words + 2 * 179), 400) << "the low half is the 180th word";
    // This is offset 32 + 360 = 392. Two state bytes follow, so the values start at 394 and the
    // 180th one fills the last two bytes, 752 and 753.
    const std::size_t states = words + 2 * 180;
    // Coil k sits in bit k, lowest bit first: 1 + 2 + 8 + 32 + 128 = 0xAB.
    EXPECT_EQ(first[states], 0xAB) << "coils 0, 1, 3, 5, 7 on; state 2 counts as on";
    EXPECT_EQ(first[states + 1], 0x01) << "the ninth coil alone in bit 0 of the second byte";
    EXPECT_EQ(word(first, states + 2), 0x1000);
    EXPECT_EQ(word(first, states + 2 + 2 * 179), 0xCCDD);

    const Bytes& second = writes[1];
    EXPECT_EQ(word(second, 10), 0) << "no coil left: no state bytes";
    EXPECT_EQ(word(second, 12), 19);
    ASSERT_EQ(second.size(), 14u + 4 * 19);
    EXPECT_EQ(word(second, 14), 401) << "the high half opens the next request";
    EXPECT_EQ(word(second, 14 + 2 * 19), 0xAABB);
    // Without coils the values follow the 19 addresses directly, at 14 + 38 = 52. The last of
    // them, at offset 88, is the final value queued for address 500.
    EXPECT_EQ(word(second, 14 + 2 * 19 + 2 * 18), 17);

    // The wait above ends once the requests are recorded, which says nothing of their effect on
    // the simulator's memory, so this one polls for it. The high half travels in the second
    // request; once it has landed, the first batch can be checked too.
    EXPECT_TRUE(waitUntil(5s, [&] { return server.holding(401) == 0xAABB; }));
    EXPECT_EQ(server.holding(400), 0xCCDD);
    EXPECT_EQ(server.holding(500), 17) << "the last of the writes to one address wins";
    EXPECT_TRUE(server.coil(20));
    EXPECT_FALSE(server.coil(22));
    EXPECT_TRUE(server.coil(28));
}

TEST_F(WorkerWriteTest, AWriteThatKeepsFailingIsDroppedAfterSevenAttempts)
{
    constexpr int kPort = 31;
    testsupport::ApiLog log;
    // Each attempt: the definition on the new connection is answered, the
    // write request is not.
    for (int attempt = 0; attempt < 7; ++attempt) {
        // The faults are used up one per request, so the pairs must be queued in this order and
        // before the worker starts. One request more or less per attempt would shift the silence
        // onto a definition.
        server.faultNext(1, faultOf(plcsim::FaultKind::None));
        server.faultNext(1, faultOf(plcsim::FaultKind::Silent));
    }
    ASSERT_EQ(start(kPort), 1);
    ASSERT_EQ(SetWord(kPort, 600, 0x4242), 1);
    ASSERT_TRUE(waitUntil(10s, [&] { return log.count(testsupport::asLogged("写命令丢弃")) == 1; }));
    // Further 0x61 requests show that the worker carries on after dropping the write, and they
    // give an eighth attempt time to appear before the writes are counted.
    ASSERT_TRUE(waitUntil(5s, [&] { return countFunction(0x61) >= 5; }));

    const auto requests = workerRequests();
    const auto writes = writesOf(requests);
    ASSERT_EQ(writes.size(), 7u) << "an eighth attempt never happens";
    for (const auto& w : writes)
        EXPECT_EQ(w, writes[0]) << "every attempt sends the same bytes";
    // The neighbours of each write are looked up in the full request list, since writes alone
    // would hide the definitions. With seven attempts the pattern is 0x60, 0x62 on one connection,
    // then the same pair on the next.
    for (std::size_t i = 0; i < requests.size(); ++i) {
        if (functionOf(requests[i].bytes) != 0x62)
            continue;
        ASSERT_GT(i, 0u);
        EXPECT_EQ(functionOf(requests[i - 1].bytes), 0x60) << "each attempt follows a fresh definition";
        EXPECT_EQ(requests[i - 1].connection, requests[i].connection);
        // The first write stands at index 1 and has no earlier attempt to compare with.
        if (i > 1) {
            EXPECT_NE(requests[i - 2].connection, requests[i].connection) << "on a new connection";
        }
    }
    std::vector<std::string> expected;
    for (int attempt = 1; attempt <= 7; ++attempt)
        expected.push_back(testsupport::asLogged("第") + std::to_string(attempt) + testsupport::asLogged("次写失败"));
    std::vector<std::string> failures;
    for (const auto& text : log.texts())
        if (testsupport::isNumberedEntry(text, "第", "次写失败"))
            failures.push_back(text);
    // Comparing whole lists checks the numbering from 1 to 7, the order, and that no failure was
    // logged twice or left out.
    EXPECT_EQ(failures, expected);
    EXPECT_EQ(server.holding(600), 0x4242) << "the controller carried out each write it never answered";
}

// One state of the two flags a queueing call depends on. The field queued is both the expected
// return value and the answer to whether the queues fill.
struct RefusalCase {
    const char* name;
    int connected;
    int linkOk;
    int queued;
};

TEST_F(WorkerWriteTest, QueueingIsRefusedWhileTheLibraryOrTheLinkIsDown)
{
    constexpr int kPort = 32;
    const RefusalCase cases[] = {
        {"both up", 1, 1, 1},
        {"library-wide connected flag down", 0, 1, 0},
        {"link down", 1, 0, 0},
    };
    // No worker is started for this number, so nothing drains the queues and their sizes can be
    // checked exactly.
    APIEX_DATA* rec = GetApiExData(kPort); // a record without a worker
    ASSERT_NE(rec, nullptr);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        vantor::core::bConnected = c.connected;
        rec->bLinkOk = c.linkOk;
        const std::uint32_t before = vantor::worker::g_dwCoilTick;
        // The pause gives the tick time to move on, so that the value SetCoilState leaves can be
        // told from the one read before.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        EXPECT_EQ(SetWord(kPort, 1, 2), c.queued);
        EXPECT_EQ(SetDoubleWord(kPort, 1, 2), c.queued);
        EXPECT_EQ(SetCoilState(kPort, 1, 1), c.queued);
        if (!c.queued) {
            EXPECT_EQ(mbtcpLastError(), VANTOR_E_NOT_CONNECTED);
        }
        EXPECT_NE(vantor::worker::g_dwCoilTick, before) << "every SetCoilState moves the coil tick";
        // The count comes first here and the connection number second, unlike in the other calls.
        // The record changes even with the link down, but the word write that goes with it is
        // queued only when both flags are up.
        EXPECT_EQ(_SetAxisNum(7, kPort), 1) << "the axis count is taken whatever the link";
        EXPECT_EQ(rec->wAxisNum, 7);
        EXPECT_EQ(rec->bReDefine, 1);
        // Cleared so that the next row proves the call sets it again.
        rec->bReDefine = 0;
        // Both locks are taken after the row's last queueing call and released at the end of the
        // iteration, before the next row queues again.
        std::lock_guard<std::mutex> words(rec->csWordWrite);
        EXPECT_EQ(rec->lstWordWrite.size(), c.queued ? 4u : 0u) << "SetWord, both halves, the axis count";
        rec->lstWordWrite.clear();
        std::lock_guard<std::mutex> coils(rec->csCoilWrite);
        EXPECT_EQ(rec->lstCoilWrite.size(), c.queued ? 1u : 0u);
        rec->lstCoilWrite.clear();
    }
    vantor::core::bConnected = 0;
    ASSERT_EQ(connect(kPort), 1) << "the caller's own row, for the image calls";
    EXPECT_NE(GetPlcDataFromLocalBuf(kPort), nullptr);
    // Only the flag goes down; the connection made above stays, so the refusal can come from
    // nothing but the flag.
    vantor::core::bConnected = 0;
    EXPECT_EQ(GetPlcDataFromLocalBuf(kPort), nullptr) << "refused although the table exists";
    EXPECT_EQ(mbtcpLastError(), VANTOR_E_NOT_CONNECTED);
    EXPECT_EQ(GetPlcDataFromLocalBuf_Y(kPort), nullptr);
    EXPECT_EQ(CopyPlcDataFromLocalBuf(kPort, 0, nullptr, 0), 0);
}

// Addresses travel as their low 16 bits: a double word at the last address
// has its high half at address 0, whatever int the host passed.
TEST_F(WorkerWriteTest, ADoubleWordsHighHalfWrapsToAddressZero)
{
    constexpr int kPort = 35;
    APIEX_DATA* rec = GetApiExData(kPort); // a record without a worker
    ASSERT_NE(rec, nullptr);
    vantor::core::bConnected = 1;
    rec->bLinkOk = 1;
    // All three have 0xFFFF as their low 16 bits. INT_MAX also covers the step to the high half:
    // adding 1 to it as an int would overflow, so the address has to be cut to 16 bits first.
    for (int address : {0xFFFF, -1, INT_MAX}) {
        SCOPED_TRACE(address);
        ASSERT_EQ(SetDoubleWord(kPort, address, 0x12345678), 1);
        std::lock_guard<std::mutex> words(rec->csWordWrite);
        ASSERT_EQ(rec->lstWordWrite.size(), 2u);
        EXPECT_EQ(rec->lstWordWrite[0].wAddr, 0xFFFF);
        EXPECT_EQ(rec->lstWordWrite[0].wValue, 0x5678);
        EXPECT_EQ(rec->lstWordWrite[1].wAddr, 0);
        EXPECT_EQ(rec->lstWordWrite[1].wValue, 0x1234);
        // Emptied so that the next address again finds exactly its own two halves, low half first.
        rec->lstWordWrite.clear();
    }
    // The flag is shared by the whole library, so it is put back for the tests that follow.
    vantor::core::bConnected = 0;
}

TEST_F(WorkerWriteTest, ConnectionNumbersOutsideTheTableAreRefused)
{
    for (int nport : {-1, 257, 1000}) {
        SCOPED_TRACE(nport);
        EXPECT_EQ(StartApiExProcess(nport, server.port(), static_cast<int>(testsupport::loopback()), 0), 0);
        EXPECT_EQ(GetPlcDataFromLocalBuf(nport), nullptr);
        EXPECT_EQ(GetPlcDataFromLocalBuf_Y(nport), nullptr);
        EXPECT_EQ(CopyPlcDataFromLocalBuf(nport, 0, nullptr, 0), 0);
        EXPECT_EQ(SetWord(nport, 1, 1), 0);
        EXPECT_EQ(SetDoubleWord(nport, 1, 1), 0);
        EXPECT_EQ(SetCoilState(nport, 1, 1), 0);
        EXPECT_EQ(_SetAxisNum(1, nport), 0);
        // Read once per number, after the last of the setters, so it shows the error as
        // _SetAxisNum left it.
        EXPECT_EQ(mbtcpLastError(), VANTOR_E_ARGUMENT);
        EXPECT_EQ(GetApiExData(nport), nullptr);
    }
    EXPECT_EQ(StartApiExProcess(3, 70000, static_cast<int>(testsupport::loopback()), 0), 0) << "no such TCP port";
    // Gives a connection attempt time to reach the simulator before the count is read.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(server.acceptedConnections(), 0) << "no connection made";
}

TEST_F(WorkerWriteTest, AxisCountsOverTheModesLimitAreRefused)
{
    struct Case {
        int mode;
        unsigned short count;
        int result;
    };
    // The limit is inclusive: 30 axes pass in mode 0 and 12 in mode 1, one more is refused. Zero
    // is accepted, and mode 2 takes even 60000.
    const Case cases[] = {{0, 30, 1}, {0, 31, 0}, {0, 0, 1}, {1, 12, 1}, {1, 13, 0}, {2, 60000, 1}};
    APIEX_DATA* rec = GetApiExData(33);
    ASSERT_NE(rec, nullptr);
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << ", " << c.count << " axes");
        rec->nMode = c.mode;
        // 3 is none of the counts in the table, so a refused call that still stored its count
        // would show.
        rec->wAxisNum = 3;
        rec->bReDefine = 0;
        EXPECT_EQ(_SetAxisNum(c.count, 33), c.result);
        EXPECT_EQ(rec->wAxisNum, c.result ? c.count : 3) << "a refused count changes nothing";
        EXPECT_EQ(rec->bReDefine, c.result);
    }
}

TEST_F(WorkerWriteTest, StartingInModeOneSetsTwelveAxesAndARedefinition)
{
    testsupport::RefusingPort nobody;
    APIEX_DATA* rec = GetApiExData(34);
    ASSERT_NE(rec, nullptr);
    // The last argument is the mode. Mode 0 leaves 30 axes in the record, and starting the same
    // number again in mode 1 replaces them with 12.
    EXPECT_EQ(StartApiExProcess(34, nobody.port(), static_cast<int>(testsupport::loopback()), 0), 1)
        << "1 although the controller cannot be reached";
    EXPECT_EQ(rec->wAxisNum, 30);
    EXPECT_EQ(rec->hExSocket, -1);
    EXPECT_EQ(StartApiExProcess(34, nobody.port(), static_cast<int>(testsupport::loopback()), 1), 1);
    EXPECT_EQ(rec->wAxisNum, 12);
    EXPECT_EQ(rec->bReDefine, 1);
    EXPECT_EQ(rec->nMode, 1);
    // The worker's connection has its own row, kWorkerRowOffset above the number the caller uses,
    // and that row is the one to close.
    closeAtEnd(34 + vantor::core::kWorkerRowOffset);
}

} // namespace
