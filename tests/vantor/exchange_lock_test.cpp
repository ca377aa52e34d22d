// The two exchange lock settings: what a silent server costs the callers of
// another connection under each, when a switch takes effect, and that the
// traces of exchanges running side by side keep their entries together.

#include "tests/support/api_log.h"
#include "tests/support/fault_builders.h"
#include "tests/support/sim_fixture.h"
#include "tests/support/wait.h"
#include "vantor/core/exchange_lock.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

using plcsim::FaultKind;
using testsupport::faultOf;

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Each row is connected to a server of its own, so a delay on the second can only come from the
// library's lock and not from a busy server.
constexpr int kSilentRow = 20;
constexpr int kOtherRow = 21;

TEST(ExchangeLockChoice, TheVariableChoosesConnectionOnlyByItsExactNameAndFlagsAnyOtherText)
{
    struct Case {
        const char* text;
        bool perConnection, understood;
    };
    // The second flag separates no choice from a wrong one. Unset and empty text count as
    // understood, while a different case or a trailing space does not; all of them leave the
    // library-wide lock.
    const Case cases[] = {
        {nullptr, false, true},           {"", false, true},
        {"library", false, true},         {"connection", true, true},
        {"Connection", false, false},     {"connection ", false, false},
        {"per-connection", false, false}, {"1", false, false},
    };
    for (const Case& c : cases) {
        const auto choice = vantor::core::exchangeLockFrom(c.text);
        const std::string shown = c.text == nullptr ? "(unset)" : c.text;
        EXPECT_EQ(choice.perConnection, c.perConnection) << shown;
        EXPECT_EQ(choice.understood, c.understood) << shown;
    }
}

// Holds two servers with one connection each. A test makes the first server silent and watches
// what that does to calls on the second.
class ExchangeLockTest : public testsupport::SimTest {
protected:
    void SetUp() override
    {
        SimTest::SetUp();
        ASSERT_TRUE(other.start());
        ASSERT_EQ(connect(kSilentRow), 1);
        ASSERT_EQ(connect(kOtherRow, other), 1);
    }
    void TearDown() override
    {
        server.clearFaults();
        // The setting belongs to the whole process, so it goes back to the library-wide lock for
        // the next test. The switch is refused during a transaction, so a test has to join its
        // threads before it ends.
        mbtcpSetExchangeLock(0);
        SimTest::TearDown();
    }
    // Starts a call on the silent server and returns once its request is there.
    std::thread callSilentServer()
    {
        // The silent row is the only one SetUp connects to this server, so its connection has
        // number 0.
        server.faultConnection(0, faultOf(FaultKind::Silent));
        std::thread silent([] {
            unsigned char answer[64];
            int received = 0;
            mbtcpfcn03(kSilentRow, 1, 0, 10, answer, &received);
        });
        // Once the request has arrived, the transaction is in progress and its lock is held. The
        // count must be exactly 1, so a test that calls this twice has to clear the requests in
        // between. The returned thread has to be joined, since destroying a running one ends the
        // program.
        EXPECT_TRUE(testsupport::waitUntil(2s, [&] { return server.requestCount() == 1; }));
        return silent;
    }

    plcsim::Server other;
};

struct SettingCase {
    const char* name;
    int perConnection;
};

class ExchangeLockSettings : public ExchangeLockTest, public ::testing::WithParamInterface<SettingCase> {};

TEST_P(ExchangeLockSettings, ASilentServerHoldsUpAnotherConnectionOnlyUnderTheLibraryWideLock)
{
    ASSERT_EQ(mbtcpSetExchangeLock(GetParam().perConnection), 1);
    std::thread silent = callSilentServer();
    // The clock starts after the silent request has arrived, so the time measured holds little but
    // the wait for the lock.
    const auto start = Clock::now();
    unsigned char answer[64];
    int received = 0;
    EXPECT_EQ(mbtcpfcn03(kOtherRow, 1, 0, 10, answer, &received), 1);
    const auto took = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start);
    silent.join();
    const double ms = took.count() / 1000.0;
    // The limits lie well apart around that time: below 50 ms the call cannot have waited for it,
    // and from 100 ms on it must have. The silent thread is joined before the checks.
    std::printf("%s: the call on the other connection took %.1f ms\n", GetParam().name, ms);
    // The silent call gives up after its whole receive loop, some 200 ms.
    if (GetParam().perConnection)
        EXPECT_LT(ms, 50) << "the call waited for the silent server's transaction";
    else
        EXPECT_GE(ms, 100) << "the call ran beside the silent server's transaction";
}

// The generator uses the case names as suffixes, so the two runs appear as library and connection.
// gtest accepts only letters, digits and underscores there.
INSTANTIATE_TEST_SUITE_P(Settings, ExchangeLockSettings,
                         ::testing::Values(SettingCase{"library", 0}, SettingCase{"connection", 1}),
                         [](const ::testing::TestParamInfo<SettingCase>& info) { return info.param.name; });

TEST_F(ExchangeLockTest, TheSettingChangesOnlyWhileNoTransactionIsInProgress)
{
    // The fixture starts with the library-wide lock, so the order 1, 0 makes both rounds a real
    // switch. While the call runs, the setting in force must still be the opposite of the one
    // asked for.
    for (int perConnection : {1, 0}) {
        SCOPED_TRACE(perConnection);
        // callSilentServer waits for a count of exactly 1; the first round's request would make
        // that 2 in the second.
        server.clearRequests();
        std::thread silent = callSilentServer();
        EXPECT_EQ(mbtcpSetExchangeLock(perConnection), 0);
        EXPECT_EQ(mbtcpLastError(), VANTOR_E_BUSY);
        EXPECT_EQ(vantor::core::exchangeLockPerConnection(), perConnection == 0);
        silent.join();
        EXPECT_EQ(mbtcpSetExchangeLock(perConnection), 1);
        EXPECT_EQ(vantor::core::exchangeLockPerConnection(), perConnection == 1);
        EXPECT_EQ(mbtcpSetExchangeLock(perConnection), 1) << "the setting in force is in force";
    }
}

TEST_F(ExchangeLockTest, ACallWaitingForTheLibraryWideLockKeepsTheSettingAsItIs)
{
    std::thread silent = callSilentServer();
    // Written by the queued thread and read by this one while both run, hence atomic.
    std::atomic<bool> done{false};
    std::thread queued([&] {
        unsigned char answer[64];
        int received = 0;
        mbtcpfcn03(kOtherRow, 1, 0, 10, answer, &received);
        done = true;
    });
    std::this_thread::sleep_for(20ms); // the second call is waiting for the lock by now
    // Shows that the second call is still held up, so the refusal below happens with one
    // transaction running and another waiting. After both joins the same switch succeeds.
    EXPECT_FALSE(done);
    EXPECT_EQ(mbtcpSetExchangeLock(1), 0);
    silent.join();
    queued.join();
    EXPECT_EQ(mbtcpSetExchangeLock(1), 1);
}

TEST_F(ExchangeLockTest, TracesOfExchangesSideBySideKeepTheirEntriesTogether)
{
    // Under the library-wide lock the exchanges would run one after another and could not mix
    // their entries, so the test needs the other setting.
    ASSERT_EQ(mbtcpSetExchangeLock(1), 1);
    constexpr int kThreads = 8;
    constexpr int kFirstRow = 30;
    // A request on a closed row fails both its sends and is traced: the
    // thread's number, the failure, the request.
    testsupport::ApiLog log;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([t] {
            for (int k = 0; k < 2; ++k) {
                int values[1] = {k};
                unsigned short addresses[1] = {static_cast<unsigned short>(t)};
                // Rows 30 to 37 are not connected by the fixture, and the motion command does not
                // reconnect, so each call fails and leaves a trace. Each thread has a row to
                // itself.
                WriteMotionCmd(values, addresses, 1, 0, kFirstRow + t);
            }
        });
    for (std::thread& t : threads)
        t.join();
    // Other entries (the closes, "write Fail") may come between a trace's
    // entries; another trace's entries may not.
    const auto startsWith = [](const std::string& text, const std::string& start) { return text.rfind(start, 0) == 0; };
    // The texts as the log's code page writes them.
    const std::string thread = testsupport::asLogged("当前线程号为");
    const std::string sendFailed = testsupport::asLogged("发送失败");
    const std::string sentData = testsupport::asLogged("发送数据为:");
    std::vector<std::string> texts;
    for (const std::string& text : log.texts())
        if (startsWith(text, thread) || text == sendFailed || startsWith(text, sentData))
            texts.push_back(text);
    int traces = 0;
    // Takes the filtered entries three at a time; an entry out of place shows that two traces were
    // mixed.
    for (std::size_t i = 0; i + 2 < texts.size(); i += 3) {
        ++traces;
        EXPECT_TRUE(startsWith(texts[i], thread)) << "trace entry " << i << ": " << texts[i];
        EXPECT_EQ(texts[i + 1], sendFailed) << "trace entry " << i + 1 << " belongs to another trace";
        EXPECT_TRUE(startsWith(texts[i + 2], sentData)) << "trace entry " << i + 2 << " belongs to another trace";
    }
    // The loop skips an incomplete group at the end, and this check finds it: 47 entries would
    // give 15 traces, and 3 * 15 is 45. The next one expects two traces from each of the 8
    // threads, 16 in all.
    EXPECT_EQ(texts.size(), 3u * traces);
    EXPECT_EQ(traces, 2 * kThreads);
}

} // namespace
