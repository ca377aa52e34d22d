// Calls that Merrow refuses: result 0, no request on the wire, and the
// caller's buffer as it was. Also the per-call limits, on both sides of each.
#include "sim_link.h"
#include "tests/support/fault_builders.h"
#include "vantor/vantor.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

using merrow_test::LastRequest;
using merrow_test::SoftElemFn;

// A connection number of the library, not a TCP port; the TCP port comes from the simulator.
constexpr int kPort = 8;

using Refusals = merrow_test::LinkedTest<kPort>;

// The link is open throughout, so a refusal here comes from the arguments and not from a lost
// connection. Each row has to give the same three results: 0, VANTOR_E_ARGUMENT and an unchanged
// buffer, with no request sent.
TEST_F(Refusals, RefusedCallsSendNothingAndLeaveTheBufferAlone)
{
    struct Case {
        const char* what;
        SoftElemFn fn;
        int type;
        int start;
        int count;
        // Rows that leave out the last two fields run on the open connection with a real buffer,
        // so their refusal must come from type, element or count.
        int nport = kPort;
        bool nullBuffer = false;
    };
    // The range rows go just past an end. Octal 400 is 256, one after 377 (255). Type 40 from 8500
    // with 13 items would reach 8512, while its last element is 8511. Type 45 stops at 8510, so
    // two registers from there are one too many. Type 41 runs from 200 to 255, and seven from 250
    // would reach 256. Zelt element 81917 is byte 8191, bit 7, which is coil 8191 * 8 + 7 = 65535,
    // so a second coil has no address.
    const Case cases[] = {
        {"Vorn write type 31", Vorn_Write_Soft_Elem, 31, 0, 1},
        {"Vorn read type 48", Vorn_Read_Soft_Elem, 48, 0, 1},
        {"Vorn write octal digit 8", Vorn_Write_Soft_Elem, 32, 18, 2},
        {"Vorn read octal digit 9", Vorn_Read_Soft_Elem, 33, 9, 1},
        {"Vorn read octal 400, element 256", Vorn_Read_Soft_Elem, 33, 400, 1},
        {"Vorn write type 35 past its last element", Vorn_Write_Soft_Elem, 35, 8511, 2},
        {"Vorn write type 40 past its last element", Vorn_Write_Soft_Elem, 40, 8500, 13},
        {"Vorn read type 45 past its last element", Vorn_Read_Soft_Elem, 45, 8510, 2},
        {"Vorn write type 41 element 199", Vorn_Write_Soft_Elem, 41, 199, 1},
        {"Vorn read type 41 seven from 250", Vorn_Read_Soft_Elem, 41, 250, 7},
        {"Vorn write count 0", Vorn_Write_Soft_Elem, 40, 0, 0},
        {"Vorn read negative count", Vorn_Read_Soft_Elem, 35, 0, -1},
        {"Vorn read negative element", Vorn_Read_Soft_Elem, 40, -1, 1},
        {"Vorn Int32 read on bit type 35", Vorn_Read_Soft_Elem_Int32, 35, 0, 2},
        {"Vorn UInt32 write on bit type 32", Vorn_Write_Soft_Elem_UInt32, 32, 0, 2},
        {"Vorn Float read on bit type 42", Vorn_Read_Soft_Elem_Float, 42, 0, 2},
        {"Vorn Int32 write on type 48", Vorn_Write_Soft_Elem_Int32, 48, 0, 2},
        {"Vorn write null buffer", Vorn_Write_Soft_Elem, 40, 0, 1, kPort, true},
        {"Vorn read null buffer", Vorn_Read_Soft_Elem, 35, 0, 8, kPort, true},
        {"Vorn read connection -1", Vorn_Read_Soft_Elem, 40, 0, 1, -1},
        {"Vorn write connection 512", Vorn_Write_Soft_Elem, 40, 0, 1, 512},
        {"Zelt write type 2", Zelt_Write_Soft_Elem, 2, 0, 1},
        {"Zelt read type -1", Zelt_Read_Soft_Elem, -1, 0, 1},
        {"Zelt write bit digit 9", Zelt_Write_Soft_Elem, 0, 19, 3},
        {"Zelt read bit digit 8", Zelt_Read_Soft_Elem, 0, 18, 1},
        {"Zelt write two from coil 65535", Zelt_Write_Soft_Elem, 0, 81917, 2},
        {"Zelt read two from register 65535", Zelt_Read_Soft_Elem, 1, 65535, 2},
        {"Zelt write negative element", Zelt_Write_Soft_Elem, 1, -1, 1},
        {"Zelt read count 0", Zelt_Read_Soft_Elem, 0, 0, 0},
        {"Zelt Int32 write on bit type 0", Zelt_Write_Soft_Elem_Int32, 0, 0, 2},
        {"Zelt UInt32 read on bit type 0", Zelt_Read_Soft_Elem_UInt32, 0, 0, 2},
        {"Zelt Float write on type 2", Zelt_Write_Soft_Elem_Float, 2, 0, 2},
        {"Zelt read null buffer", Zelt_Read_Soft_Elem, 1, 0, 1, kPort, true},
        {"Zelt write connection -1", Zelt_Write_Soft_Elem, 0, 0, 4, -1},
        {"Zelt read connection 512", Zelt_Read_Soft_Elem, 1, 0, 1, 512},
    };
    for (const Case& c : cases) {
        std::vector<std::uint8_t> buffer(4096, 1);
        void* pValue = c.nullBuffer ? nullptr : buffer.data();
        // Reset for each row; otherwise the VANTOR_E_ARGUMENT left by the row before would satisfy
        // the check below.
        mbtcpSetLastError(VANTOR_OK);
        EXPECT_EQ(c.fn(c.type, c.start, c.count, pValue, c.nport), 0) << c.what;
        EXPECT_EQ(mbtcpLastError(), VANTOR_E_ARGUMENT) << c.what;
        // The count runs from the end of the fixture's Open and is not cleared between rows, so
        // one stray request also fails the rows after it.
        EXPECT_EQ(link.sim.requestCount(), 0u) << c.what;
        EXPECT_EQ(buffer, std::vector<std::uint8_t>(4096, 1)) << c.what;
    }
}

// Each expected reason differs from the one before it, so a stale value cannot pass and no reset
// is needed between the steps. The order matters: the exception needs an open link, the next read
// a closed one.
TEST_F(Refusals, ReasonsReachTheCallerThroughMbtcpLastError)
{
    std::uint16_t words[2] = {};
    // The next request is answered with exception code 2, which the caller then finds combined
    // with VANTOR_E_EXCEPTION.
    link.sim.faultNext(1, testsupport::exception(2));
    EXPECT_EQ(Vorn_Read_Soft_Elem(40, 0, 2, words, kPort), 0);
    EXPECT_EQ(mbtcpLastError(), VANTOR_E_EXCEPTION | 2) << "Vantor's reason comes through";
    EXPECT_EQ(Exit_ETH(kPort), 1);
    // The same call as before with the same valid arguments; only the closed link can account for
    // the different reason.
    EXPECT_EQ(Vorn_Read_Soft_Elem(40, 0, 2, words, kPort), 0);
    EXPECT_EQ(mbtcpLastError(), VANTOR_E_NOT_CONNECTED) << "the link flag is clear";
    // 70000 does not fit a 16-bit TCP port.
    EXPECT_EQ(Init_ETH(merrow_test::LoopbackAddress(), kPort, 70000), 0);
    EXPECT_EQ(mbtcpLastError(), VANTOR_E_ARGUMENT);
    // A refused Init_ETH leaves the connection number usable: the same call with a real port opens
    // it again.
    EXPECT_EQ(Init_ETH(merrow_test::LoopbackAddress(), kPort, link.sim.port()), 1);
}

TEST_F(Refusals, PerCallLimitsAcceptUpToTheLimitAndRefuseOneMore)
{
    struct Case {
        const char* what;
        SoftElemFn fn;
        int type;
        int count;
        // Zero can mark a refusal because the accepted rows expect 1, 3, 15 or 16.
        int function; // 0: refused
    };
    // Bits and registers share a limit in bytes: a write carries at most 242 (1936 / 8 or 121 *
    // 2), a read 246 (1968 / 8 or 123 * 2). The 32-bit name counts registers too, so 122 is
    // refused there although it is an even number.
    const Case cases[] = {
        {"Vorn bit write 1936", Vorn_Write_Soft_Elem, 35, 1936, 15},
        {"Vorn bit write 1937", Vorn_Write_Soft_Elem, 35, 1937, 0},
        {"Vorn register write 121", Vorn_Write_Soft_Elem, 40, 121, 16},
        {"Vorn register write 122", Vorn_Write_Soft_Elem, 40, 122, 0},
        {"Vorn 32-bit write 122 registers", Vorn_Write_Soft_Elem_Int32, 45, 122, 0},
        {"Vorn bit read 1968", Vorn_Read_Soft_Elem, 35, 1968, 1},
        {"Vorn bit read 1969", Vorn_Read_Soft_Elem, 35, 1969, 0},
        {"Vorn register read 123", Vorn_Read_Soft_Elem, 40, 123, 3},
        {"Vorn register read 124", Vorn_Read_Soft_Elem, 40, 124, 0},
        {"Zelt bit write 1936", Zelt_Write_Soft_Elem, 0, 1936, 15},
        {"Zelt bit write 1937", Zelt_Write_Soft_Elem, 0, 1937, 0},
        {"Zelt register write 121", Zelt_Write_Soft_Elem, 1, 121, 16},
        {"Zelt register write 122", Zelt_Write_Soft_Elem, 1, 122, 0},
        {"Zelt bit read 1968", Zelt_Read_Soft_Elem, 0, 1968, 1},
        {"Zelt bit read 1969", Zelt_Read_Soft_Elem, 0, 1969, 0},
        {"Zelt register read 123", Zelt_Read_Soft_Elem, 1, 123, 3},
        {"Zelt register read 124", Zelt_Read_Soft_Elem, 1, 124, 0},
    };
    for (const Case& c : cases) {
        // Cleared for each row so that the counts below, 0 or exactly 1, belong to this call
        // alone.
        link.sim.clearRequests();
        // Big enough for the largest run in bytes (bits) or words (registers).
        std::vector<std::uint16_t> buffer(2048, 0x0101);
        // Starting at element 0 keeps even the longest run inside the range of its type, so the
        // count alone decides.
        const int result = c.fn(c.type, 0, c.count, buffer.data(), kPort);
        if (c.function == 0) {
            EXPECT_EQ(result, 0) << c.what;
            EXPECT_EQ(link.sim.requestCount(), 0u) << c.what;
            // A write of several bits packs the caller's buffer in place, so an unchanged buffer
            // also shows that the limit is checked before the packing.
            EXPECT_EQ(buffer, std::vector<std::uint16_t>(2048, 0x0101)) << c.what;
        } else {
            EXPECT_EQ(result, 1) << c.what;
            // One request means that a run at the limit is not split. The assertion stops the test
            // here because the field checks below need a request to look at.
            ASSERT_EQ(link.sim.requestCount(), 1u) << c.what;
            EXPECT_EQ(LastRequest(link.sim).function, c.function) << c.what;
            // These rows use functions 1, 3, 15 and 16, where this field is a quantity; with 5 or
            // 6 it would hold the written value.
            EXPECT_EQ(LastRequest(link.sim).quantity, c.count) << c.what;
        }
    }
}

} // namespace
