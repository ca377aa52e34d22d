// Answers cut short at every length: the image keeps the last whole answer,
// so a snapshot is never shifted nor a mix of two answers.

#include "tests/support/wait.h"
#include "tests/vantor/scripted_worker_fixture.h"
#include "vantor/worker/definition_tables.h"

#include <atomic>

using namespace workertest;
using namespace std::chrono_literals;
using testsupport::waitUntil;
using vantor::worker::DefinitionItem;

namespace {

class WorkerShortAnswerTest : public ScriptedWorkerTest {};

// The register addresses of an image, in the order of its bytes.
std::vector<std::uint16_t> imageAddresses(const DefinitionItem* table)
{
    std::vector<std::uint16_t> out;
    for (int block = 0; table[block].nLast != 0; ++block)
        for (int k = 0; k <= table[block].nLast; ++k)
            out.push_back(static_cast<std::uint16_t>(table[block].nBase + k));
    return out;
}

// Whole when every register carries the same answer generation.
bool isOneAnswer(const Bytes& image, const std::vector<std::uint16_t>& addresses)
{
    if (image.size() != 2 * addresses.size())
        return false;
    const auto g = static_cast<std::uint16_t>(word(image, 0) - addresses[0]);
    for (std::size_t i = 0; i < addresses.size(); ++i)
        if (word(image, 2 * i) != ScriptedController::valueAt(addresses[i], g))
            return false;
    return true;
}

TEST_F(WorkerShortAnswerTest, AShortAnswerNeverShiftsNorMixesTheImage)
{
    constexpr int kPort = 60;
    constexpr std::size_t kReadAnswer = 510, kWriteAnswer = 511; // mode 1: 248 registers
    // Every other read answer and every write answer is cut, one byte longer
    // each time, through every length short of the whole one.
    std::atomic<std::size_t> readCut{0}, writeCut{0};
    std::atomic<int> reads{0};
    ScriptedController controller([&](const Frame& f) {
        Action action;
        if (f.function() == 0x61 && reads++ % 2 == 1)
            action.cutTo = 1 + readCut++ % (kReadAnswer - 1);
        else if (f.function() == 0x62)
            action.cutTo = 1 + writeCut++ % (kWriteAnswer - 1);
        return action;
    });
    ASSERT_EQ(connectCaller(kPort, controller), 1);
    ASSERT_EQ(start(kPort, 1, controller), 1);
    const auto mainAddresses = imageAddresses(vantor::worker::axisTable(1));
    const auto yAddresses = imageAddresses(vantor::worker::yTable(1));
    ASSERT_TRUE(waitUntil(5s, [&] { return isOneAnswer(snapshotOf(kPort, false), mainAddresses); }));

    // First the reads alone, then a write at a time, each one after the
    // answer to the one before, with whole reads between them.
    int mixed = 0, refused = 0, snapshots = 0, changes = 0;
    std::size_t writesSent = 0;
    Bytes last;
    // An empty snapshot is the image refused while the worker reconnects:
    // no image, so not a mixed one.
    auto look = [&](const Bytes& image, const std::vector<std::uint16_t>& addresses) {
        if (image.empty())
            ++refused;
        else
            mixed += isOneAnswer(image, addresses) ? 0 : 1;
    };
    waitUntil(
        120s,
        [&] {
            if (writeCut >= kWriteAnswer - 1)
                return true;
            if (readCut >= kReadAnswer - 1 && writeCut == writesSent &&
                SetWord(kPort, 100, static_cast<int>(writesSent)) == 1)
                ++writesSent;
            const Bytes main = snapshotOf(kPort, false);
            const Bytes y = snapshotOf(kPort, true);
            ++snapshots;
            look(main, mainAddresses);
            look(y, yAddresses);
            changes += main != last ? 1 : 0;
            last = main;
            return false;
        },
        1ms);
    EXPECT_GE(readCut, kReadAnswer - 1) << "every read answer length was cut";
    EXPECT_GE(writeCut, kWriteAnswer - 1) << "every write answer length was cut";
    EXPECT_EQ(mixed, 0) << "of " << snapshots << " snapshots";
    EXPECT_GT(changes, 100) << "whole answers still refresh the image";
    // The caller's connection and the worker's: a short answer is an answer,
    // the worker keeps its connection. It does reconnect when an exchange
    // gets nothing within its receive waits (some 25 ms), which an answer can
    // take on a loaded machine: up to 7 such reconnects were seen in a run.
    // A worker that took short answers for none would reconnect after each
    // of the 1019 cut answers.
    const int cuts = static_cast<int>(kReadAnswer + kWriteAnswer - 2);
    const int reconnects = controller.accepted() - 2;
    EXPECT_GE(reconnects, 0);
    EXPECT_LT(reconnects, cuts / 20) << "a short answer is an answer";
    if (reconnects == 0) {
        EXPECT_EQ(refused, 0) << "the image is refused only while the worker reconnects";
    }
}

} // namespace
