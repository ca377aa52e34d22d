// A simulator on a free loopback port for each test, stopped afterwards.
#pragma once

#include "raw_client.h"
#include "sim/plcsim.h"

#include <gtest/gtest.h>

#include <memory>

namespace simtest {

class SimulatorTest : public ::testing::Test {
protected:
    void SetUp() override { startWith(plcsim::Options{}); }
    void TearDown() override { server_->stop(); }

    void startWith(const plcsim::Options& options)
    {
        if (server_) {
            server_->stop();
        }
        server_ = std::make_unique<plcsim::Server>(options);
        ASSERT_TRUE(server_->start()) << server_->lastError();
        ASSERT_NE(server_->port(), 0);
    }

    RawClient client() { return RawClient(server_->port()); }

    plcsim::Server& server() { return *server_; }

private:
    std::unique_ptr<plcsim::Server> server_;
};

// Read of `quantity` holding registers from `start` on unit 255, and the size of its answer.
inline Bytes readHolding(std::uint16_t tid, std::uint16_t start, std::uint16_t quantity)
{
    return frame(tid, 0xFF, 3, concat({u16(start), u16(quantity)}));
}

// Register `index` of a read answer (codes 3 and 4), or -1 when the answer is too short.
inline int registerAt(const Bytes& answer, std::size_t index)
{
    const std::size_t at = 9 + 2 * index;
    return answer.size() < at + 2 ? -1 : (answer[at] << 8) | answer[at + 1];
}

} // namespace simtest
