// A second StartApiExProcess while the worker's passes run: the new
// connection is defined before anything else goes out on it, the worker
// opens no connection of its own over it, and a change of mode is refused
// rather than leaving the image frozen.

#include "tests/support/wait.h"
#include "tests/vantor/scripted_worker_fixture.h"

#include <random>

using namespace workertest;
using namespace std::chrono_literals;
using testsupport::waitUntil;

namespace {

class WorkerRestartTest : public ScriptedWorkerTest {};

TEST_F(WorkerRestartTest, ANewConnectionIsDefinedBeforeItIsRead)
{
    constexpr int kPort = 70;
    // Each restart hits the window between the pass's look at the row and
    // its first send only now and then: many of them make a miss unlikely.
    constexpr int kRestarts = 100;
    ScriptedController controller;
    ASSERT_EQ(start(kPort, 0, controller), 1);
    ASSERT_TRUE(waitUntil(5s, [&] { return ofFunction(controller.frames(), 0x61).size() >= 3; }));
    std::mt19937 random(7);
    for (int restart = 1; restart <= kRestarts; ++restart) {
        // Somewhere inside a pass that reads back to back.
        std::this_thread::sleep_for(std::chrono::microseconds(random() % 3000));
        ASSERT_EQ(StartApiExProcess(kPort, controller.port(), static_cast<int>(testsupport::loopback()), 0), 1);
        ASSERT_TRUE(waitUntil(5s,
                              [&] {
                                  int onNew = 0;
                                  for (const Frame& f : controller.frames())
                                      onNew += f.connection == restart && f.function() == 0x61 ? 1 : 0;
                                  return onNew >= 2;
                              }))
            << "restart " << restart << ": the start's connection is not read (" << controller.accepted()
            << " connections accepted: the worker made one of its own over it)";
    }
    int readFirst = 0, foreignIds = 0;
    std::vector<std::vector<Frame>> byConnection(static_cast<std::size_t>(controller.accepted()));
    for (const Frame& f : controller.frames())
        byConnection[static_cast<std::size_t>(f.connection)].push_back(f);
    for (std::size_t c = 0; c < byConnection.size(); ++c) {
        const auto& frames = byConnection[c];
        if (frames.empty())
            continue;
        readFirst += frames[0].function() != 0x60 ? 1 : 0;
        int defined = -1;
        for (const Frame& f : frames) {
            if (f.function() == 0x60)
                defined = f.id();
            else if (f.function() == 0x61 && f.id() != defined)
                ++foreignIds;
        }
    }
    EXPECT_EQ(readFirst, 0) << "connections whose first frame was not a definition";
    EXPECT_EQ(foreignIds, 0) << "reads with the id of a definition made on another connection";
    EXPECT_EQ(controller.accepted(), 1 + kRestarts) << "the worker made a connection of its own over a new one";
}

TEST_F(WorkerRestartTest, AnotherModeIsRefusedAndTheImageStaysLive)
{
    constexpr int kPort = 71;
    ScriptedController controller;
    ASSERT_EQ(connectCaller(kPort, controller), 1);
    ASSERT_EQ(start(kPort, 0, controller), 1);
    ASSERT_TRUE(waitUntil(5s, [&] { return ofFunction(controller.frames(), 0x61).size() >= 3; }));
    PLC_DATA_ITEM* main = GetPlcDataFromLocalBuf(kPort);
    ASSERT_NE(main, nullptr);
    const int accepted = controller.accepted();
    for (int mode : {1, 2, -1}) {
        SCOPED_TRACE(mode);
        EXPECT_EQ(StartApiExProcess(kPort, controller.port(), static_cast<int>(testsupport::loopback()), mode), 0);
        EXPECT_EQ(mbtcpLastError(), VANTOR_E_ARGUMENT);
        EXPECT_EQ(vantor::worker::GetApiExData(kPort)->nMode, 0);
    }
    EXPECT_EQ(controller.accepted(), accepted) << "a refused start changes nothing, nor connects";
    const Bytes before = snapshotOf(kPort, false);
    EXPECT_TRUE(waitUntil(5s, [&] { return snapshotOf(kPort, false) != before; })) << "the image is frozen";
    EXPECT_EQ(GetPlcDataFromLocalBuf(kPort), main);
    EXPECT_EQ(StartApiExProcess(kPort, controller.port(), static_cast<int>(testsupport::loopback()), 0), 1)
        << "the same mode again";
    EXPECT_TRUE(waitUntil(5s, [&] { return controller.accepted() == accepted + 1; }));
    const Bytes again = snapshotOf(kPort, false);
    EXPECT_TRUE(waitUntil(5s, [&] { return snapshotOf(kPort, false) != again; }));
}

} // namespace
