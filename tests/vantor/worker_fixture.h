// A simulator and the workers a test starts against it; every worker is
// stopped, and its row and the test's rows closed, when the test ends.
#pragma once

#include "tests/support/sim_fixture.h"
#include "vantor/core/connection_table.h"
#include "vantor/worker/registry.h"

#include <vector>

namespace workertest {

using Bytes = std::vector<std::uint8_t>;

inline std::uint8_t functionOf(const Bytes& frame) { return frame.size() > 7 ? frame[7] : 0; }
inline std::uint16_t word(const Bytes& frame, std::size_t at)
{
    return static_cast<std::uint16_t>((frame[at] << 8) | frame[at + 1]);
}

// The image of a running worker as hosts may read it under ThreadSanitizer:
// through the snapshot (the worker writes the buffers the tables point at
// while it runs). Empty when the image is refused.
inline Bytes snapshotOf(int nport, bool y)
{
    Bytes image(4096);
    const int n = CopyPlcDataFromLocalBuf(nport, y ? 1 : 0, image.data(), static_cast<int>(image.size()));
    image.resize(static_cast<std::size_t>(n));
    return image;
}

// Register `index` of block `block`, blocks of `blockBytes` back to back.
inline std::uint16_t registerAt(const Bytes& image, int block, int index, std::size_t blockBytes)
{
    const std::size_t at = blockBytes * static_cast<std::size_t>(block) + 2 * static_cast<std::size_t>(index);
    return image.size() < at + 2 ? 0 : word(image, at);
}

class WorkerTest : public testsupport::SimTest {
protected:
    void TearDown() override
    {
        vantor::worker::FreeAllApiExData();
        SimTest::TearDown();
    }

    // Starts the worker of `nport`; its row is closed at the end.
    int start(int nport, int mode, plcsim::Server& to)
    {
        closeAtEnd(nport + vantor::core::kWorkerRowOffset);
        return StartApiExProcess(nport, to.port(), static_cast<int>(testsupport::loopback()), mode);
    }
    int start(int nport, int mode = 0) { return start(nport, mode, server); }

    // The requests of the worker's private codes, in order of arrival.
    std::vector<plcsim::Request> workerRequests(const plcsim::Server& from) const
    {
        std::vector<plcsim::Request> out;
        for (auto& r : from.requests())
            if (r.bytes.size() > 7 && r.bytes[6] == 1 && r.bytes[7] >= 0x60 && r.bytes[7] <= 0x62)
                out.push_back(r);
        return out;
    }
    std::vector<plcsim::Request> workerRequests() const { return workerRequests(server); }

    int countFunction(std::uint8_t function) const
    {
        int n = 0;
        for (auto& r : workerRequests())
            n += functionOf(r.bytes) == function ? 1 : 0;
        return n;
    }
};

} // namespace workertest
