// Answers that are not the request's own, or not of the list in force,
// never land in the image: a redefinition's answer that comes late, in place
// of the next request's, and the new list that a controller reports after it
// took a redefinition whose answer went astray. Either would fill the old
// layout with the new list's registers.

#include "tests/support/wait.h"
#include "tests/vantor/scripted_worker_fixture.h"

#include <atomic>
#include <chrono>
#include <thread>

using namespace workertest;
using namespace std::chrono_literals;
using testsupport::waitUntil;

namespace {

// The fault met by the first definition after a switch from 5 axes to
// `axes`: answered late (Hold), or taken but not answered (Lost).
struct LateCase {
    const char* name;
    Reply reply;
    int axes;
};

class WorkerLateAnswerTest : public ScriptedWorkerTest, public ::testing::WithParamInterface<LateCase> {};

constexpr int kAxisRegisters = 25, kAxisBlockBytes = 50;
constexpr int kYRegisters = 64, kYBlockBytes = 128;
// The registers a mode-0 definition of `axes` axes lists.
constexpr int registersOf(int axes) { return kAxisRegisters * axes + 2 * kYRegisters; }

// The generation of the answer a block came from, when all its words are of
// one answer in the order of its registers; -1 when they are not, -2 for a
// block not filled yet.
long generationOf(const Bytes& image, int block, int registers, std::size_t blockBytes, int base)
{
    if (image.size() < blockBytes * static_cast<std::size_t>(block + 1))
        return -1;
    const auto g = static_cast<std::uint16_t>(registerAt(image, block, 0, blockBytes) - base);
    bool zero = true;
    for (int i = 0; i < registers; ++i) {
        const std::uint16_t value = registerAt(image, block, i, blockBytes);
        zero = zero && value == 0;
        if (value != ScriptedController::valueAt(static_cast<std::uint16_t>(base + i), g) && !zero)
            return -1;
    }
    return zero ? -2 : g;
}

// Snapshots whose polled blocks (the first `axes` axis blocks, or both Y
// blocks) are not all of one answer.
bool mixed(const Bytes& main, const Bytes& y, int axes)
{
    long common = -3;
    for (int b = 0; b < axes; ++b) {
        const long g = generationOf(main, b, kAxisRegisters, kAxisBlockBytes, 5000 + 100 * b);
        if (g == -1 || (common != -3 && g != common))
            return true;
        common = g;
    }
    const long y0 = generationOf(y, 0, kYRegisters, kYBlockBytes, 8000);
    const long y1 = generationOf(y, 1, kYRegisters, kYBlockBytes, 9000);
    return y0 == -1 || y1 == -1 || y0 != y1;
}

TEST_P(WorkerLateAnswerTest, AnAnswerOfAnotherListNeverLandsInTheImage)
{
    constexpr int kPort = 61;
    std::atomic<bool> switched{false}, faulted{false};
    // The next definitions go unanswered and are not taken: for a while the
    // worker writes and reads on the old list, and what the fault left in
    // the image stays there to be seen.
    std::atomic<int> silentDefinitions{3};
    const LateCase fault = GetParam();
    ScriptedController controller([&](const Frame& f) {
        Action action;
        if (f.function() == 0x60 && faulted && silentDefinitions-- > 0)
            action.reply = Reply::Silent;
        const int registers = f.bytes.size() >= 14 ? (f.bytes[12] << 8 | f.bytes[13]) : 0;
        if (f.function() == 0x60 && switched && registers == registersOf(fault.axes) && !faulted.exchange(true))
            action.reply = fault.reply;
        return action;
    });
    ASSERT_EQ(connectCaller(kPort, controller), 1);
    ASSERT_EQ(mbtcpSetDelay(kPort + vantor::core::kWorkerRowOffset, 50000), 1); // receive waits of 50 ms
    ASSERT_EQ(start(kPort, 0, controller), 1);
    ASSERT_EQ(_SetAxisNum(5, kPort), 1);
    ASSERT_TRUE(waitUntil(10s, [&] { return ofFunction(controller.frames(), 0x60).size() >= 2; }));
    ASSERT_TRUE(waitUntil(10s, [&] { return !mixed(snapshotOf(kPort, false), snapshotOf(kPort, true), 5); }));

    switched = true;
    ASSERT_EQ(_SetAxisNum(fault.axes, kPort), 1);
    int mixedSnapshots = 0, snapshots = 0;
    // Until the redefinition has gone through on a later pass and the image
    // follows the whole list again.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (std::chrono::steady_clock::now() < end) {
        const Bytes main = snapshotOf(kPort, false), y = snapshotOf(kPort, true);
        ++snapshots;
        // Blocks 5 to 29 keep an older answer until the new list is in force:
        // only the blocks polled by both lists are compared.
        mixedSnapshots += mixed(main, y, 5) ? 1 : 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_TRUE(faulted) << "the redefinition met its fault";
    EXPECT_GE(ofFunction(controller.frames(), 0x60).size(), 7u) << "the redefinition was sent again";
    EXPECT_EQ(mixedSnapshots, 0) << "of " << snapshots << " snapshots";
}

// A late answer of a list as long as the old one, in place of the write's
// answer, is a byte off: only its id and function tell it from the write's.
INSTANTIATE_TEST_SUITE_P(LateOrLost, WorkerLateAnswerTest,
                         ::testing::Values(LateCase{"LongerListAnsweredLate", Reply::Hold, 30},
                                           LateCase{"LongerListAnswerLost", Reply::Lost, 30},
                                           LateCase{"SameListAnsweredLate", Reply::Hold, 5}),
                         [](const ::testing::TestParamInfo<LateCase>& info) { return std::string(info.param.name); });

} // namespace
