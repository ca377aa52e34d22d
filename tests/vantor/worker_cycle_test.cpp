// The worker's exchange cycle against the simulator: the frames it sends
// from connect to steady polling, the image that follows the controller's
// registers, the reconnect after a dropped connection and the layout of an
// answer whose definition was overtaken by _SetAxisNum.

#include "tests/support/fault_builders.h"
#include "tests/support/loopback_listener.h"
#include "tests/support/wait.h"
#include "tests/vantor/worker_fixture.h"
#include "vantor/worker/registry.h"

#include "tests/support/peer_io.h"
#include "vantor/platform/programs/readiness.h"

#include <atomic>
#include <cstring>
#include <mutex>
#include <thread>

using namespace workertest;
using namespace std::chrono_literals;
using testsupport::faultOf;
using testsupport::waitUntil;

namespace {

class WorkerCycleTest : public WorkerTest {};

// A 20 ms receive wait (mbtcpSetDelay) for the worker's row: the worker
// waits about 125 ms for an answer. With the default 1 ms it gives up after
// some 25 ms, which an answer can pass on a loaded machine, and reconnects.
constexpr int kPatientDelayUs = 20000;

// A peer on loopback that accepts every connection, keeps every byte it is
// sent, per connection, and never answers. Unlike the simulator it keeps
// what is not a frame too.
class RecordingPeer {
public:
    RecordingPeer()
    {
        thread_ = std::thread([this] { run(); });
    }
    ~RecordingPeer()
    {
        stop_ = true;
        thread_.join();
    }
    int port() const { return listener_.port(); }
    std::vector<Bytes> received()
    {
        std::lock_guard<std::mutex> guard(mutex_);
        return received_;
    }

private:
    void run()
    {
        namespace programs = vantor::platform::programs;
        std::vector<programs::Socket> connections; // closed ones stay, invalid, to keep the numbering
        while (!stop_) {
            std::vector<programs::WaitItem> items{{listener_.socket(), programs::Interest::Readable}};
            for (const programs::Socket& c : connections)
                items.push_back({c.get(), programs::Interest::Readable});
            if (programs::waitReady(items.data(), items.size(), 5) <= 0)
                continue;
            if (items[0].ready) {
                programs::Socket accepted = listener_.accept(std::chrono::milliseconds(0));
                if (accepted.valid()) {
                    connections.push_back(std::move(accepted));
                    std::lock_guard<std::mutex> guard(mutex_);
                    received_.emplace_back();
                }
            }
            for (std::size_t k = 1; k < items.size(); ++k) {
                if (!items[k].ready)
                    continue;
                std::uint8_t chunk[4096];
                const long got = programs::receiveSome(connections[k - 1].get(), chunk, sizeof chunk);
                if (got == programs::kSocketFailed) {
                    connections[k - 1].reset();
                    continue;
                }
                std::lock_guard<std::mutex> guard(mutex_);
                received_[k - 1].insert(received_[k - 1].end(), chunk, chunk + got);
            }
        }
    }

    testsupport::LoopbackListener listener_;
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::vector<Bytes> received_;
    std::thread thread_;
};

TEST_F(WorkerCycleTest, DefinesOnceThenPollsWithTheDefinitionsTransactionId)
{
    // No answer given up for late, so no reconnect with a second definition.
    ASSERT_EQ(mbtcpSetDelay(20 + vantor::core::kWorkerRowOffset, kPatientDelayUs), 1);
    ASSERT_EQ(start(20), 1);
    ASSERT_TRUE(waitUntil(5s, [&] { return countFunction(0x61) >= 20; }));
    const auto requests = workerRequests();
    ASSERT_GE(requests.size(), 21u);
    const Bytes& definition = requests[0].bytes;
    EXPECT_EQ(functionOf(definition), 0x60);
    ASSERT_EQ(definition.size(), 1770u);
    EXPECT_EQ(word(definition, 4), 1764);
    EXPECT_EQ(word(definition, 8), 0x0064);
    EXPECT_EQ(word(definition, 10), 0);
    EXPECT_EQ(word(definition, 12), 878);
    EXPECT_EQ(word(definition, 14), 5000);
    EXPECT_EQ(word(definition, 14 + 2 * 877), 9063);
    const Bytes read = {definition[0], definition[1], 0, 0, 0, 4, 1, 0x61, 0, 0x64};
    for (std::size_t i = 1; i < requests.size(); ++i) {
        EXPECT_EQ(requests[i].bytes, read) << "request " << i;
        EXPECT_EQ(requests[i].connection, requests[0].connection);
    }
}

TEST_F(WorkerCycleTest, ModeOneDefinesTwiceOnItsFirstPass)
{
    ASSERT_EQ(mbtcpSetDelay(21 + vantor::core::kWorkerRowOffset, kPatientDelayUs), 1);
    ASSERT_EQ(start(21, 1), 1);
    ASSERT_TRUE(waitUntil(5s, [&] { return countFunction(0x61) >= 3; }));
    const auto requests = workerRequests();
    ASSERT_GE(requests.size(), 3u);
    for (int i : {0, 1}) {
        EXPECT_EQ(functionOf(requests[i].bytes), 0x60);
        EXPECT_EQ(requests[i].bytes.size(), 510u);
        EXPECT_EQ(word(requests[i].bytes, 12), 248);
    }
    EXPECT_EQ(word(requests[1].bytes, 0), static_cast<std::uint16_t>(word(requests[0].bytes, 0) + 1));
    EXPECT_EQ(functionOf(requests[2].bytes), 0x61);
    EXPECT_EQ(word(requests[2].bytes, 0), word(requests[1].bytes, 0)) << "reads repeat the last definition's id";
    EXPECT_EQ(countFunction(0x60), 2);
}

std::uint16_t mainRegister(int nport, int block, int index)
{
    return registerAt(snapshotOf(nport, false), block, index, 50);
}
std::uint16_t yRegister(int nport, int block, int index)
{
    return registerAt(snapshotOf(nport, true), block, index, 128);
}

TEST_F(WorkerCycleTest, TheImageFollowsTheControllersRegisters)
{
    constexpr int kPort = 22;
    ASSERT_EQ(connect(kPort), 1);
    ASSERT_EQ(start(kPort), 1);
    PLC_DATA_ITEM* main = GetPlcDataFromLocalBuf(kPort);
    PLC_DATA_ITEM* y = GetPlcDataFromLocalBuf_Y(kPort);
    ASSERT_NE(main, nullptr);
    ASSERT_NE(y, nullptr);
    int blocks = 0;
    while (main[blocks].nLast != 0) {
        EXPECT_EQ(main[blocks].nLast, 24);
        EXPECT_EQ(main[blocks].nSize, 2);
        ++blocks;
    }
    EXPECT_EQ(blocks, 30);
    EXPECT_EQ(y[0].nLast, 63);
    EXPECT_EQ(y[2].nLast, 0);
    EXPECT_EQ(sizeof(PLC_DATA_ITEM), sizeof(void*) == 8 ? 16u : 12u);
    EXPECT_EQ(snapshotOf(kPort, false), Bytes(1500, 0)) << "a new image is all zero";

    // A 32-bit position over two registers, low word first, as the controller keeps it.
    const std::uint32_t position = 0x12345678;
    server.setHolding(7900, static_cast<std::uint16_t>(position & 0xFFFF));
    server.setHolding(7901, static_cast<std::uint16_t>(position >> 16));
    server.setHolding(5001, 0xBEEF);
    server.setHolding(9063, 0x0102);
    ASSERT_TRUE(waitUntil(5s, [&] { return yRegister(kPort, 1, 63) == 0x0102; }));
    const Bytes image = snapshotOf(kPort, false);
    EXPECT_EQ(registerAt(image, 0, 1, 50), 0xBEEF);
    EXPECT_EQ(image[2], 0xBE) << "register 5001 is bytes 2-3 of the first block, high byte first";
    EXPECT_EQ(static_cast<std::uint32_t>(registerAt(image, 29, 0, 50)) | (registerAt(image, 29, 1, 50) << 16),
              position);

    // The controller drops the connection: the worker reconnects, defines
    // again on the new connection and goes on following the registers.
    const int accepted = server.acceptedConnections();
    server.faultNext(1, faultOf(plcsim::FaultKind::Close));
    ASSERT_TRUE(waitUntil(5s, [&] { return server.acceptedConnections() > accepted; }));
    server.setHolding(5001, 0xCAFE);
    ASSERT_TRUE(waitUntil(5s, [&] { return mainRegister(kPort, 0, 1) == 0xCAFE; }));
    const auto requests = workerRequests();
    const auto firstOnNew = std::find_if(requests.begin(), requests.end(),
                                         [&](const plcsim::Request& r) { return r.connection >= accepted; });
    ASSERT_NE(firstOnNew, requests.end());
    EXPECT_EQ(functionOf(firstOnNew->bytes), 0x60) << "a new connection starts with a definition";
    EXPECT_EQ(GetPlcDataFromLocalBuf(kPort), main) << "the tables stay where they were";
}

// Junk behind one answer must not be read as the start of the answers after
// it: the image would be shifted. The answers after the junk come slowly, so
// that every refresh of the image is seen; a patient worker takes them, 15 ms
// late, without reconnecting. Should it reconnect all the same, the image is
// refused meanwhile (an empty snapshot): no refresh, so no shifted one.
TEST_F(WorkerCycleTest, BytesBehindAnAnswerShiftNoLaterRefresh)
{
    constexpr int kPort = 25;
    ASSERT_EQ(connect(kPort), 1);
    ASSERT_EQ(mbtcpSetDelay(kPort + vantor::core::kWorkerRowOffset, kPatientDelayUs), 1);
    ASSERT_EQ(start(kPort), 1);
    server.setHolding(5001, 0xA5A5);
    server.setHolding(7924, 0x5A5A);
    ASSERT_TRUE(
        waitUntil(5s, [&] { return mainRegister(kPort, 0, 1) == 0xA5A5 && mainRegister(kPort, 29, 24) == 0x5A5A; }));
    server.faultNext(1, testsupport::extraBytes(7));
    server.faultNext(12, testsupport::delayed(15));
    int shifted = 0, refused = 0;
    constexpr int kSamples = 60;
    for (int sample = 0; sample < kSamples; ++sample) {
        const Bytes image = snapshotOf(kPort, false);
        if (image.empty())
            ++refused;
        else
            shifted += registerAt(image, 0, 1, 50) != 0xA5A5 || registerAt(image, 29, 24, 50) != 0x5A5A ? 1 : 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(shifted, 0) << "refreshes read with the junk in front";
    EXPECT_LT(refused, kSamples / 2) << "the image was seen";
}

// The late rest of a short answer is dropped before a later request: the image
// is right again after it.
TEST_F(WorkerCycleTest, TheLateRestOfAShortAnswerLeavesTheImageRightAfterIt)
{
    constexpr int kPort = 26;
    ASSERT_EQ(connect(kPort), 1);
    ASSERT_EQ(start(kPort), 1);
    server.setHolding(5001, 0x1111);
    ASSERT_TRUE(waitUntil(5s, [&] { return mainRegister(kPort, 0, 1) == 0x1111; }));
    server.faultNext(1, testsupport::splitAt({100}, 150));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    server.setHolding(5001, 0x2222);
    server.setHolding(7901, 0x3333);
    EXPECT_TRUE(waitUntil(5s, [&] {
        return mainRegister(kPort, 0, 1) == 0x2222 && mainRegister(kPort, 29, 1) == 0x3333;
    })) << "the image is still shifted";
}

TEST_F(WorkerCycleTest, TheImageIsRefusedWhileTheCallersRowIsClosed)
{
    constexpr int kPort = 23;
    ASSERT_EQ(start(kPort), 1);
    ASSERT_TRUE(waitUntil(5s, [&] { return countFunction(0x61) >= 1; }));
    EXPECT_EQ(GetPlcDataFromLocalBuf(kPort), nullptr) << "the caller never opened row 23";
    EXPECT_EQ(GetPlcDataFromLocalBuf_Y(kPort), nullptr);
    EXPECT_EQ(CopyPlcDataFromLocalBuf(kPort, 0, nullptr, 0), 0);
}

TEST_F(WorkerCycleTest, AnAnswerInFlightKeepsTheLayoutOfItsDefinition)
{
    constexpr int kPort = 24;
    for (int axis = 0; axis < 30; ++axis)
        server.setHolding(static_cast<std::uint16_t>(5000 + 100 * axis), static_cast<std::uint16_t>(0xA000 + axis));
    server.setHolding(8000, 0x8000);
    ASSERT_EQ(connect(kPort), 1);
    // A 20 ms receive wait: the worker waits about 125 ms for an answer, so
    // an answer 40 ms late still counts.
    ASSERT_EQ(mbtcpSetDelay(kPort + vantor::core::kWorkerRowOffset, 20000), 1);
    server.faultNext(1, testsupport::delayed(40));
    ASSERT_EQ(start(kPort), 1);
    ASSERT_TRUE(waitUntil(5s, [&] { return countFunction(0x60) >= 1; }));
    // The 30-axis definition is on its way back; the caller asks for 5 axes.
    ASSERT_EQ(_SetAxisNum(5, kPort), 1);
    ASSERT_TRUE(waitUntil(5s, [&] { return countFunction(0x60) >= 2 && countFunction(0x62) >= 1; }));

    ASSERT_TRUE(waitUntil(5s, [&] { return yRegister(kPort, 0, 0) == 0x8000; }));
    const Bytes image = snapshotOf(kPort, false);
    for (int axis = 0; axis < 30; ++axis)
        EXPECT_EQ(registerAt(image, axis, 0, 50), 0xA000 + axis) << "axis " << axis << " from the 30-axis answer";

    const auto requests = workerRequests();
    const auto second = std::find_if(requests.begin() + 1, requests.end(),
                                     [](const plcsim::Request& r) { return functionOf(r.bytes) == 0x60; });
    const auto write = std::find_if(requests.begin(), requests.end(),
                                    [](const plcsim::Request& r) { return functionOf(r.bytes) == 0x62; });
    ASSERT_NE(second, requests.end());
    EXPECT_EQ(word(second->bytes, 12), 5 * 25 + 128);
    EXPECT_EQ(second->bytes.size(), 520u);
    EXPECT_LT(second, write) << "the new definition goes before the write that carries the axis count";
    EXPECT_EQ(word(write->bytes, 14), 1000);
    EXPECT_EQ(word(write->bytes, 16), 5);
    EXPECT_TRUE(waitUntil(5s, [&] { return server.holding(1000) == 5; }));
}

TEST_F(WorkerCycleTest, NoReadBeforeADefinitionHasSucceeded)
{
    // The first definition is never answered: the worker closes, reconnects
    // and defines again; a read never goes out on a connection that has none.
    server.faultNext(1, faultOf(plcsim::FaultKind::Silent));
    ASSERT_EQ(start(25), 1);
    ASSERT_TRUE(waitUntil(5s, [&] { return countFunction(0x61) >= 3; }));
    const auto requests = server.requests();
    ASSERT_GE(requests.size(), 3u);
    EXPECT_EQ(functionOf(requests[0].bytes), 0x60);
    EXPECT_EQ(functionOf(requests[1].bytes), 0x60);
    EXPECT_NE(requests[1].connection, requests[0].connection);
    for (const auto& r : requests) {
        EXPECT_GE(word(r.bytes, 4), 4) << "no frame with an empty length field";
        EXPECT_TRUE(functionOf(r.bytes) >= 0x60 && functionOf(r.bytes) <= 0x61);
        if (r.connection == requests[0].connection) {
            EXPECT_EQ(functionOf(r.bytes), 0x60) << "nothing but the definition on the first connection";
        }
    }
}

// Until a definition has been answered the cyclic read's frame is all zero:
// it must never reach the wire. A controller that never answers sees
// nothing but definition requests, each connection's bytes a whole number
// of them.
TEST_F(WorkerCycleTest, AnUnansweredDefinitionIsAllThatGoesOut)
{
    RecordingPeer peer;
    closeAtEnd(26 + vantor::core::kWorkerRowOffset);
    ASSERT_EQ(StartApiExProcess(26, peer.port(), static_cast<int>(testsupport::loopback()), 0), 1);
    ASSERT_TRUE(waitUntil(5s, [&] { return peer.received().size() >= 3; }));
    vantor::worker::StopApiExThread(vantor::worker::GetApiExData(26));
    for (const Bytes& bytes : peer.received()) {
        ASSERT_EQ(bytes.size() % 1770, 0u) << "only whole definition requests";
        for (std::size_t at = 0; at < bytes.size(); at += 1770) {
            EXPECT_EQ(bytes[at + 7], 0x60);
            EXPECT_EQ(word(bytes, at + 4), 1764);
        }
    }
}

} // namespace
