// The order of the worker's frames and their transaction ids on the wire,
// a redefinition that fails while the old definition holds, the attempts of
// a pending write while definitions fail, and the refusal of queued writes
// in a mode without tables.

#include "tests/support/api_log.h"
#include "tests/support/wait.h"
#include "tests/vantor/scripted_worker_fixture.h"
#include "vantor/worker/registry.h"

#include <string>

using namespace workertest;
using namespace std::chrono_literals;
using testsupport::waitUntil;

namespace {

class WorkerOrderTest : public ScriptedWorkerTest {};

// Expected wire order as text, function in hex and id in decimal, for comparison with idsOf:
// {{0x60, 9}, {0x62, 10}} gives "60/9 62/10". The mask wraps ids at 16 bits, so t + 1 after t =
// 65535 is expected as 0.
std::string ids(std::initializer_list<std::pair<int, int>> frames)
{
    std::string out;
    for (auto [function, id] : frames) {
        char piece[24];
        std::snprintf(piece, sizeof piece, "%s%02X/%u", out.empty() ? "" : " ", function,
                      static_cast<unsigned>(id & 0xFFFF));
        out += piece;
    }
    return out;
}

// nth counts from zero, and goes down only on a frame of that function, since && skips the
// decrement for the others. In 60 62 61 60, the 0x60 with nth 1 is at index 3. With too few such
// frames the result is frames.size(), which callers must check before they index.
std::size_t indexOfNth(const std::vector<Frame>& frames, std::uint8_t function, int nth)
{
    for (std::size_t i = 0; i < frames.size(); ++i)
        if (frames[i].function() == function && nth-- == 0)
            return i;
    return frames.size();
}

// A write queued before the first pass, and the axis count that _SetAxisNum
// queues: each goes out after its definition, with the id after the
// definition's.
TEST_F(WorkerOrderTest, IdsFollowThePassOrderAtStartUpAndAfterSetAxisNum)
{
    constexpr int kPort = 50;
    ScriptedController controller;
    ASSERT_EQ(start(kPort, 0, controller), 1);
    // Must come right after the start: queued later, the write could go out behind a read, and the
    // four frames compared below would be in another order.
    ASSERT_EQ(SetWord(kPort, 100, 7), 1) << "queued while the worker sleeps before its first pass";
    ASSERT_TRUE(waitUntil(5s, [&] { return ofFunction(controller.frames(), 0x61).size() >= 3; }));
    auto frames = controller.frames();
    // The first id is taken from the wire, so the test fixes only the steps from it and not the
    // value a worker begins with.
    const int t = frames[0].id();
    EXPECT_EQ(idsOf(frames, 0, 4), ids({{0x60, t}, {0x62, t + 1}, {0x61, t}, {0x61, t}}));

    ASSERT_EQ(_SetAxisNum(5, kPort), 1);
    ASSERT_TRUE(waitUntil(5s, [&] {
        const auto f = controller.frames();
        const std::size_t second = indexOfNth(f, 0x60, 1);
        // While the second definition has not arrived, second is f.size() and this stays false, so
        // the wait also covers a missing redefinition.
        return second + 3 < f.size();
    }));
    frames = controller.frames();
    const std::size_t second = indexOfNth(frames, 0x60, 1);
    const int u = frames[second].id();
    EXPECT_EQ(idsOf(frames, second, 3), ids({{0x60, u}, {0x62, u + 1}, {0x61, u}}));
    EXPECT_EQ(controller.written(1000), 5);
    EXPECT_EQ(controller.accepted(), 1);
}

// Two redefinitions go unanswered: the first pass still sends its write, the
// second still reads, with the old definition's id, on the same connection.
TEST_F(WorkerOrderTest, AFailedRedefinitionKeepsTheOldDefinitionAndTheConnection)
{
    constexpr int kPort = 51;
    ScriptedController controller([](const Frame& f) {
        // nth counts from zero here too: the definition at start-up is answered, the next two are
        // not, and the fourth is answered again.
        return Action{f.function() == 0x60 && (f.nth == 1 || f.nth == 2) ? Reply::Silent : Reply::Answer};
    });
    ASSERT_EQ(connectCaller(kPort, controller), 1);
    ASSERT_EQ(start(kPort, 0, controller), 1);
    ASSERT_TRUE(waitUntil(5s, [&] { return ofFunction(controller.frames(), 0x61).size() >= 3; }));
    const int t = controller.frames()[0].id();
    ASSERT_EQ(_SetAxisNum(5, kPort), 1);
    ASSERT_TRUE(waitUntil(5s, [&] {
        const auto f = controller.frames();
        // Waits for one frame past the fourth definition, the read that shows the new definition
        // in force.
        return indexOfNth(f, 0x60, 3) + 1 < f.size();
    }));
    const auto frames = controller.frames();
    const std::size_t first = indexOfNth(frames, 0x60, 1);
    const int u = frames[first].id();
    // Unanswered definitions use up ids u and u + 2, and the write takes u + 1. The read between
    // them still carries t, the id of the last definition that was answered; only once u + 3 is
    // answered do reads change to it.
    EXPECT_EQ(idsOf(frames, first, 6),
              ids({{0x60, u}, {0x62, u + 1}, {0x60, u + 2}, {0x61, t}, {0x60, u + 3}, {0x61, u + 3}}));
    EXPECT_EQ(controller.accepted(), 2) << "the caller's and the worker's: the worker's stays open";
    for (const Frame& f : frames)
        EXPECT_EQ(f.connection, frames[0].connection);
    EXPECT_EQ(vantor::core::bConnected, 1);
    EXPECT_NE(GetPlcDataFromLocalBuf(kPort), nullptr);
    EXPECT_EQ(controller.written(1000), 5);
}

// One way for definitions to fail, and what the log must then show. With dropped false the write
// has to succeed at its first attempt, so failures is 0.
struct FailingDefinition {
    const char* name;
    Reply onDefine;
    Reply onWrite;
    int failures; // "第%d次写失败" logged
    bool dropped;
};

// A controller that takes connections but never answers a definition, or
// closes at once on it: the pending write is attempted all the same, each
// attempt counted, and dropped after the seventh.
TEST_F(WorkerOrderTest, APendingWriteIsAttemptedAndCountedWhileDefinitionsFail)
{
    const FailingDefinition cases[] = {
        {"silent definition, silent write", Reply::Silent, Reply::Silent, 7, true},
        {"definition closes the connection", Reply::Close, Reply::Answer, 7, true},
        {"silent definition, answered write", Reply::Silent, Reply::Answer, 0, false},
    };
    // Each case takes a row of its own, 52 to 54, so no queue or connection is carried over from
    // the case before.
    int nport = 52;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::ApiLog log;
        ScriptedController controller([&](const Frame& f) {
            return Action{f.function() == 0x60 ? c.onDefine : f.function() == 0x62 ? c.onWrite : Reply::Answer};
        });
        ASSERT_EQ(start(nport, 0, controller), 1);
        ASSERT_EQ(SetWord(nport, 600, 0x4242), 1);
        if (c.dropped) {
            ASSERT_TRUE(waitUntil(20s, [&] { return log.count(testsupport::asLogged("写命令丢弃")) == 1; }));
        } else {
            ASSERT_TRUE(waitUntil(5s, [&] { return controller.written(600) == 0x4242; }));
            // The write can be answered on the first pass, when few receive errors are logged yet.
            // More than ten entries give the counts of receive errors and connects below something
            // to find.
            ASSERT_TRUE(waitUntil(5s, [&] { return !log.raw().empty() && log.texts().size() > 10; }));
        }
        // Time for an eighth attempt or a second drop to show up, if the worker made one.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        // Stopped before the log and the frames are read, so that neither grows between the
        // checks.
        vantor::worker::StopApiExThread(vantor::worker::GetApiExData(nport));

        std::vector<std::string> failures, expected;
        int received = 0, connects = 0, done = 0;
        for (const std::string& text : log.texts()) {
            if (testsupport::isNumberedEntry(text, "第", "次写失败"))
                failures.push_back(text);
            received += testsupport::matchShape(text, "revc error = {int}") ? 1 : 0;
            connects += text == testsupport::asLogged("连接从站失败") ? 1 : 0;
            done += testsupport::matchShape(text, "\n write {uint}") ? 1 : 0;
        }
        // With 7 failures the list runs from attempt 1 to 7 in order, so a skipped, repeated or
        // restarted number fails the comparison; with 0 it stays empty and no failure may be
        // logged.
        for (int attempt = 1; attempt <= c.failures; ++attempt)
            expected.push_back(testsupport::asLogged("第") + std::to_string(attempt) +
                               testsupport::asLogged("次写失败"));
        EXPECT_EQ(failures, expected) << "every attempt counted, no eighth";
        EXPECT_EQ(log.count(testsupport::asLogged("写命令丢弃")), c.dropped ? 1 : 0);
        EXPECT_EQ(done, c.dropped ? 0 : 1) << "a write that was answered is logged with its time";
        EXPECT_GE(received, 5) << "each unanswered receive call is logged";
        EXPECT_GE(connects, c.dropped ? 7 : 1) << "each connect pass is logged";
        const auto writes = ofFunction(controller.frames(), 0x62);
        // Only a silent controller keeps the connection open for the write to arrive on. Where the
        // definition closes it, an attempt can fail without a frame reaching the controller, so
        // frames are not counted there.
        if (c.onDefine == Reply::Silent) {
            ASSERT_EQ(writes.size(), static_cast<std::size_t>(c.dropped ? 7 : 1));
            for (const auto& w : writes)
                EXPECT_EQ(w.bytes, writes[0].bytes) << "the same request on every attempt";
        }
        ++nport;
    }
}

TEST_F(WorkerOrderTest, AModeWithoutTablesRefusesQueuedWrites)
{
    constexpr int kPort = 56;
    ScriptedController controller;
    ASSERT_EQ(start(kPort, 2, controller), 1);
    EXPECT_EQ(SetWord(kPort, 1, 2), 0);
    EXPECT_EQ(mbtcpLastError(), VANTOR_E_ARGUMENT);
    EXPECT_EQ(SetDoubleWord(kPort, 1, 2), 0);
    EXPECT_EQ(SetCoilState(kPort, 1, 1), 0);
    EXPECT_EQ(_SetAxisNum(3, kPort), 1) << "any count in such a mode, but nothing queued";
    vantor::worker::APIEX_DATA* rec = vantor::worker::GetApiExData(kPort);
    {
        // The worker is still running, so its list is read under its own mutex. The inner block
        // releases it before the long sleep, which would otherwise hold up anyone who needs the
        // list.
        std::lock_guard<std::mutex> words(rec->csWordWrite);
        EXPECT_TRUE(rec->lstWordWrite.empty());
    }
    // That nothing is sent cannot be waited for as a condition, so the worker gets a fixed time in
    // which a frame would have shown up.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    EXPECT_TRUE(controller.frames().empty()) << "nothing to define, read or write";
}

} // namespace
