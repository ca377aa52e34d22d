// A Merrow link to a simulator of the test's own, and a reading of the
// requests that reached it.
#pragma once

#include "merrow/merrow.h"
#include "sim/plcsim.h"
#include "vantor/platform/programs/tcp_client.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace merrow_test {

// Receive wait of 20 ms per read (nDelay / 1000): loopback answers come at
// once, and sanitizer builds still get far more than they need.
constexpr int kReceiveDelay = 20000;

using SoftElemFn = int (*)(int nType, int nStart, int nCount, void* pValue, int nport);

inline int LoopbackAddress() { return static_cast<int>(vantor::platform::programs::loopbackAddress()); }

// Opens connection nport to a fresh simulator; the destructor closes the link
// before the simulator stops.
class SimLink {
public:
    explicit SimLink(int nport) : nport_(nport) {}
    ~SimLink() { Exit_ETH(nport_); }
    SimLink(const SimLink&) = delete;
    SimLink& operator=(const SimLink&) = delete;

    ::testing::AssertionResult Open()
    {
        if (!sim.start())
            return ::testing::AssertionFailure() << "simulator did not start";
        if (Set_ETH_Delay(kReceiveDelay, nport_) != 1)
            return ::testing::AssertionFailure() << "Set_ETH_Delay refused " << nport_;
        if (Init_ETH(LoopbackAddress(), nport_, sim.port()) != 1)
            return ::testing::AssertionFailure() << "Init_ETH failed on " << nport_;
        sim.clearRequests();
        return ::testing::AssertionSuccess();
    }

    int nport() const { return nport_; }

    plcsim::Server sim;

private:
    int nport_;
};

// A test whose connection nport is linked to a simulator of its own before
// the test runs and closed after it.
template <int nport, typename Base = ::testing::Test>
class LinkedTest : public Base {
protected:
    void SetUp() override { ASSERT_TRUE(link.Open()); }
    SimLink link{nport};
};

// The fields of a standard-code request that tell where it went.
struct WireRequest {
    int unit = -1;
    int function = -1;
    int address = -1;
    int quantity = -1; // the quantity, or the value of function 5 and 6
};

inline WireRequest LastRequest(const plcsim::Server& sim)
{
    const auto requests = sim.requests();
    WireRequest wire;
    if (requests.empty() || requests.back().bytes.size() < 12)
        return wire;
    const auto& b = requests.back().bytes;
    wire.unit = b[6];
    wire.function = b[7];
    wire.address = b[8] << 8 | b[9];
    wire.quantity = b[10] << 8 | b[11];
    return wire;
}

} // namespace merrow_test
