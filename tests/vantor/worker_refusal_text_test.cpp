// The worker's calls name the argument they refuse and what they allow, as
// the other calls of the library do: the start's connection number, port and
// mode, the axis count, and the queues of a worker whose mode has no tables.

#include "tests/support/sim_fixture.h"
#include "vantor/worker/registry.h"

#include <functional>
#include <string>

using testsupport::loopback;

namespace {

const std::string kRefused = "the call refused an argument: ";

class WorkerRefusal : public testsupport::SimTest {
protected:
    static constexpr int kRow = 42;
    static constexpr int kTablelessRow = 43;
    void TearDown() override
    {
        vantor::worker::FreeAllApiExData();
        SimTest::TearDown();
    }
};

TEST_F(WorkerRefusal, TheTextNamesTheArgumentAndWhatTheCallAllows)
{
    ASSERT_EQ(connect(kRow), 1);
    ASSERT_EQ(connect(kTablelessRow), 1);
    const int ip = static_cast<int>(loopback());
    ASSERT_EQ(StartApiExProcess(kRow, server.port(), ip, 0), 1);
    ASSERT_NE(GetPlcDataFromLocalBuf(kRow), nullptr); // the image now has mode 0's layout
    ASSERT_EQ(StartApiExProcess(kTablelessRow, server.port(), ip, 2), 1);
    const struct Case {
        const char* call;
        std::function<int()> run;
        std::string text;
    } cases[] = {
        {"StartApiExProcess, number", [&] { return StartApiExProcess(300, server.port(), ip, 0); },
         "connection number 300 has no worker row (0 to 256)"},
        {"StartApiExProcess, port", [&] { return StartApiExProcess(kRow, 70000, ip, 0); },
         "TCP port 70000 is outside 0 to 65535"},
        {"StartApiExProcess, another mode", [&] { return StartApiExProcess(kRow, server.port(), ip, 1); },
         "mode 1 differs from mode 0, the layout of the image connection 42's worker keeps"},
        {"_SetAxisNum", [] { return _SetAxisNum(31, kRow); }, "axis count 31 is more than mode 0 has (30)"},
        {"SetWord, mode without tables", [] { return SetWord(kTablelessRow, 5000, 1); },
         "connection 43's worker has mode 2, which has no definition tables (modes 0 and 1)"},
        {"SetCoilState, mode without tables", [] { return SetCoilState(kTablelessRow, 10, 1); },
         "connection 43's worker has mode 2, which has no definition tables (modes 0 and 1)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        mbtcpSetLastError(VANTOR_OK);
        EXPECT_EQ(c.run(), 0);
        EXPECT_EQ(mbtcpLastError(), VANTOR_E_ARGUMENT);
        EXPECT_EQ(mbtcpErrorText(mbtcpLastError()), kRefused + c.text);
    }
}

} // namespace
