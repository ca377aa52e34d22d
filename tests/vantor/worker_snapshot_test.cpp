// The snapshot of a worker's image: exactly the bytes the tables point at,
// all from one answer, and safe to take from many threads while workers run
// and callers queue writes (run under ThreadSanitizer too).

#include "tests/support/wait.h"
#include "tests/vantor/worker_fixture.h"

#include <atomic>
#include <cstring>

using namespace workertest;
using namespace std::chrono_literals;
using testsupport::waitUntil;

namespace {

class WorkerSnapshotTest : public WorkerTest {};

std::uint32_t positionAt(const std::uint8_t* image, int axis)
{
    const std::uint8_t* at = image + 50 * axis;
    const std::uint32_t low = static_cast<std::uint32_t>((at[0] << 8) | at[1]);
    const std::uint32_t high = static_cast<std::uint32_t>((at[2] << 8) | at[3]);
    return low | (high << 16);
}

TEST_F(WorkerSnapshotTest, CopiesTheTablesBytesAndRefusesShortRoom)
{
    constexpr int kPort = 40;
    ASSERT_EQ(connect(kPort), 1);
    ASSERT_EQ(start(kPort, 1), 1);
    server.setHolding(6035, 0x7788);
    PLC_DATA_ITEM* y = GetPlcDataFromLocalBuf_Y(kPort);
    ASSERT_NE(y, nullptr);
    ASSERT_TRUE(waitUntil(5s, [&] { return registerAt(snapshotOf(kPort, true), 1, 15, 32) == 0x7788; }));
    EXPECT_EQ(CopyPlcDataFromLocalBuf(kPort, 0, nullptr, 0), 12 * 36);
    EXPECT_EQ(CopyPlcDataFromLocalBuf(kPort, 1, nullptr, 0), 2 * 32);

    std::vector<std::uint8_t> copy(64, 0x5A);
    EXPECT_EQ(CopyPlcDataFromLocalBuf(kPort, 1, copy.data(), 63), 0);
    EXPECT_EQ(copy, std::vector<std::uint8_t>(64, 0x5A)) << "short room: untouched";
    ASSERT_EQ(CopyPlcDataFromLocalBuf(kPort, 1, copy.data(), 64), 64);
    // With the worker stopped (and joined), the buffers hold still.
    vantor::worker::StopApiExThread(vantor::worker::GetApiExData(kPort));
    ASSERT_EQ(CopyPlcDataFromLocalBuf(kPort, 1, copy.data(), 64), 64);
    EXPECT_EQ(std::memcmp(copy.data(), y[0].pData, 32), 0);
    EXPECT_EQ(std::memcmp(copy.data() + 32, y[1].pData, 32), 0);
}

// Every answer of this simulator carries new positions, each axis moving by
// its own step per request: in a snapshot taken from one answer, every axis
// has moved the same number of steps.
TEST_F(WorkerSnapshotTest, ASnapshotIsNeverTorn)
{
    plcsim::Options options;
    options.advanceEveryRequest = true;
    options.recordRequests = false;
    plcsim::Server moving(options);
    ASSERT_TRUE(moving.start());
    constexpr int kPort = 41;
    ASSERT_EQ(connect(kPort, moving), 1);
    ASSERT_EQ(start(kPort, 0, moving), 1);
    std::vector<std::uint8_t> image(30 * 50);
    ASSERT_TRUE(waitUntil(5s, [&] {
        return CopyPlcDataFromLocalBuf(kPort, 0, image.data(), static_cast<int>(image.size())) > 0 &&
               positionAt(image.data(), 0) > 0;
    }));
    int torn = 0, changes = 0;
    std::uint32_t last = 0;
    // Copies go on until the image has moved often enough to show a torn
    // copy, however slowly a loaded machine lets the worker run.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (changes <= 10 && std::chrono::steady_clock::now() < end) {
        ASSERT_EQ(CopyPlcDataFromLocalBuf(kPort, 0, image.data(), static_cast<int>(image.size())), 1500);
        const std::uint32_t steps = positionAt(image.data(), 0) / 10;
        for (int axis = 1; axis < 30; ++axis)
            if (axis != 10 && positionAt(image.data(), axis) != steps * 10u * static_cast<std::uint32_t>(axis + 1))
                ++torn;
        changes += steps != last ? 1 : 0;
        last = steps;
    }
    EXPECT_EQ(torn, 0);
    EXPECT_GT(changes, 10) << "the image moved while it was copied";
}

TEST_F(WorkerSnapshotTest, ManyThreadsReadAndQueueWhileWorkersRun)
{
    constexpr int kPorts[] = {42, 43};
    for (int port : kPorts) {
        ASSERT_EQ(connect(port), 1);
        ASSERT_EQ(start(port, port == 42 ? 0 : 1), 1);
    }
    ASSERT_TRUE(waitUntil(5s, [&] { return countFunction(0x61) >= 10; }));
    std::atomic<bool> stop{false};
    std::atomic<int> copies{0}, queued{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            std::vector<std::uint8_t> image(2000);
            for (int i = 0; !stop; ++i) {
                const int port = kPorts[(t + i) % 2];
                copies += CopyPlcDataFromLocalBuf(port, i % 2, image.data(), static_cast<int>(image.size())) > 0;
                GetPlcDataFromLocalBuf(port);
                if (i % 8 == 0) {
                    queued += SetWord(port, 700 + t, i);
                    queued += SetDoubleWord(port, 710 + 2 * t, i);
                    queued += SetCoilState(port, 30 + t, i % 2);
                }
                if (i % 500 == 0)
                    _SetAxisNum(static_cast<unsigned short>(i % 12), port);
            }
        });
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    stop = true;
    for (auto& thread : threads)
        thread.join();
    EXPECT_GT(copies, 100);
    EXPECT_GT(queued, 30);
    EXPECT_TRUE(waitUntil(5s, [&] { return server.holding(700) != 0 || server.holding(711) != 0; }));
}

} // namespace
