// A simulator on loopback for the client's tests, and the helpers around it.
#pragma once

#include "sim/plcsim.h"
#include "vantor/vantor.h"

#include <gtest/gtest.h>

#include "vantor/platform/programs/tcp_client.h"
#include "vantor/platform/programs/tcp_listener.h"

#include <cstdint>
#include <vector>

namespace testsupport {

inline std::uint32_t loopback() { return vantor::platform::programs::loopbackAddress(); }

// A port on loopback where nothing listens: a socket bound to it but not
// listening keeps the port from being taken while it refuses every connect.
class RefusingPort {
public:
    RefusingPort()
    {
        namespace programs = vantor::platform::programs;
        programs::Endpoint endpoint;
        programs::parseNumericAddress("127.0.0.1", endpoint);
        std::string error;
        socket_ = programs::bindSocket(endpoint, error);
        port_ = socket_.valid() ? programs::localPort(socket_.get()) : 0;
    }
    int port() const { return port_; }

private:
    vantor::platform::programs::Socket socket_;
    int port_ = 0;
};

// Every test gets its own simulator and closes the rows it opened.
class SimTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(server.start()); }
    void TearDown() override
    {
        for (int row : opened_)
            mbtcpClose(row);
    }

    int connect(int row, plcsim::Server& to)
    {
        opened_.push_back(row);
        return mbtcpConnect(row, to.port(), loopback());
    }
    int connect(int row) { return connect(row, server); }
    void closeAtEnd(int row) { opened_.push_back(row); }

    plcsim::Server server;

private:
    std::vector<int> opened_;
};

// A SimTest whose row kRow is connected to the simulator before each test.
template <int Row>
class ConnectedSimTest : public SimTest {
protected:
    static constexpr int kRow = Row;
    void SetUp() override
    {
        SimTest::SetUp();
        ASSERT_EQ(connect(kRow), 1);
    }
};

inline std::vector<std::uint8_t> lastRequest(const plcsim::Server& server)
{
    auto all = server.requests();
    return all.empty() ? std::vector<std::uint8_t>{} : all.back().bytes;
}

} // namespace testsupport
