// Every Merrow export given the connection numbers, element types, numbers,
// counts and buffers that a careless host passes: refused or carried out as
// the call's contract says, never a crash (the suite runs under
// AddressSanitizer in CI). Connections 255 to 257 are real rows of Vantor's
// table and are linked to the simulator here, so their calls succeed; 511 is
// a row too, but no connect may open it.
#include "sim_link.h"
#include "vantor/vantor.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

namespace {

using merrow_test::LoopbackAddress;
using merrow_test::SoftElemFn;

// These numbers are not all refused: 255 to 257 succeed in most calls because SetUp links them,
// and 511 passes a range check but has no open link. The tests take their expected results from
// linkedHere and inTable, so a number added here must fit both.
constexpr int kBadNumbers[] = {-1, 255, 256, 257, 511, 512, INT_MAX, INT_MIN};
// 65536 is one past the largest 16-bit value. The four values stand in turn for a type, an element
// number, a count, a port and a batch index, and only the batch index accepts them.
constexpr int kBadInts[] = {-1, 65536, INT_MAX, INT_MIN};

// Must name exactly the connections that SetUp opens, or the expected results below go wrong.
bool linkedHere(int n) { return n >= 255 && n <= 257; }
bool inTable(int n) { return n >= 0 && n < 512; }

// The flag vorn selects type numbers, which differ between the families: a register is type 40 or
// 1, a bit element type 32 or 0.
struct Named {
    const char* name;
    SoftElemFn fn;
    bool vorn;
};

const Named kSoftElemCalls[] = {
    {"Vorn_Read_Soft_Elem", Vorn_Read_Soft_Elem, true},
    {"Vorn_Write_Soft_Elem", Vorn_Write_Soft_Elem, true},
    {"Vorn_Read_Soft_Elem_Int16", Vorn_Read_Soft_Elem_Int16, true},
    {"Vorn_Read_Soft_Elem_UInt16", Vorn_Read_Soft_Elem_UInt16, true},
    {"Vorn_Read_Soft_Elem_Int32", Vorn_Read_Soft_Elem_Int32, true},
    {"Vorn_Read_Soft_Elem_UInt32", Vorn_Read_Soft_Elem_UInt32, true},
    {"Vorn_Read_Soft_Elem_Float", Vorn_Read_Soft_Elem_Float, true},
    {"Vorn_Write_Soft_Elem_Int16", Vorn_Write_Soft_Elem_Int16, true},
    {"Vorn_Write_Soft_Elem_UInt16", Vorn_Write_Soft_Elem_UInt16, true},
    {"Vorn_Write_Soft_Elem_Int32", Vorn_Write_Soft_Elem_Int32, true},
    {"Vorn_Write_Soft_Elem_UInt32", Vorn_Write_Soft_Elem_UInt32, true},
    {"Vorn_Write_Soft_Elem_Float", Vorn_Write_Soft_Elem_Float, true},
    {"Zelt_Read_Soft_Elem", Zelt_Read_Soft_Elem, false},
    {"Zelt_Write_Soft_Elem", Zelt_Write_Soft_Elem, false},
    {"Zelt_Read_Soft_Elem_Int16", Zelt_Read_Soft_Elem_Int16, false},
    {"Zelt_Read_Soft_Elem_UInt16", Zelt_Read_Soft_Elem_UInt16, false},
    {"Zelt_Read_Soft_Elem_Int32", Zelt_Read_Soft_Elem_Int32, false},
    {"Zelt_Read_Soft_Elem_UInt32", Zelt_Read_Soft_Elem_UInt32, false},
    {"Zelt_Read_Soft_Elem_Float", Zelt_Read_Soft_Elem_Float, false},
    {"Zelt_Write_Soft_Elem_Int16", Zelt_Write_Soft_Elem_Int16, false},
    {"Zelt_Write_Soft_Elem_UInt16", Zelt_Write_Soft_Elem_UInt16, false},
    {"Zelt_Write_Soft_Elem_Int32", Zelt_Write_Soft_Elem_Int32, false},
    {"Zelt_Write_Soft_Elem_UInt32", Zelt_Write_Soft_Elem_UInt32, false},
    {"Zelt_Write_Soft_Elem_Float", Zelt_Write_Soft_Elem_Float, false},
};

// A register type of each family: every name accepts it.
int registerType(const Named& call) { return call.vorn ? 40 : 1; }

// Each test gets a fresh simulator and three connections to it. They share one request counter, so
// a test that compares counts sees the traffic of all three.
class MerrowBadArguments : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A failed ASSERT here skips the test body, but TearDown still runs, so it has to cope
        // with connections that were not opened.
        ASSERT_TRUE(sim.start());
        for (int n : {255, 256, 257})
            ASSERT_EQ(mbtcpSetDelay(n, merrow_test::kReceiveDelay), 1);
        // The two connect calls order their arguments differently: Init_ETH takes address, number,
        // port, while mbtcpConnect takes number, port, address.
        ASSERT_EQ(Init_ETH(LoopbackAddress(), 255, sim.port()), 1);
        ASSERT_EQ(mbtcpConnect(256, sim.port(), static_cast<uint32_t>(LoopbackAddress())), 1);
        ASSERT_EQ(mbtcpConnect(257, sim.port(), static_cast<uint32_t>(LoopbackAddress())), 1);
    }
    void TearDown() override
    {
        for (int n : {255, 256, 257})
            mbtcpClose(n);
        // Exit_ETH clears the link flag, which would otherwise outlast the fixture. Any number in
        // the table will do, and 0 was not opened here.
        Exit_ETH(0);
    }

    // As a member, the simulator is destroyed only after TearDown has closed the connections to
    // it.
    plcsim::Server sim;
    // Room for the largest count any name accepts, whatever the item size.
    std::vector<unsigned char> value = std::vector<unsigned char>(8192);
};

TEST_F(MerrowBadArguments, SoftElementCallsRefuseNumbersOutsideTheTable)
{
    for (const Named& call : kSoftElemCalls) {
        for (int n : kBadNumbers) {
            SCOPED_TRACE(std::string(call.name) + " on " + std::to_string(n));
            // Type, element, count and buffer are valid for both families, so the connection
            // number alone decides. 511 is expected to give 0 although it lies in the table.
            EXPECT_EQ(call.fn(registerType(call), 0, 2, value.data(), n), linkedHere(n) ? 1 : 0);
        }
    }
}

TEST_F(MerrowBadArguments, SoftElementCallsRefuseTypesNumbersCountsAndNullBuffers)
{
    const int n = 255;
    // Calls that are meant to succeed must stay below the comparison with this count, since each
    // sends a request.
    const std::size_t before = sim.requestCount();
    for (const Named& call : kSoftElemCalls) {
        SCOPED_TRACE(call.name);
        const int type = registerType(call);
        // From here each call has one bad argument and valid ones beside it, so a result of 0 can
        // be put down to that argument.
        EXPECT_EQ(call.fn(type, 0, 2, nullptr, n), 0) << "no buffer";
        for (int bad : kBadInts) {
            SCOPED_TRACE(bad);
            EXPECT_EQ(call.fn(bad, 0, 2, value.data(), n), 0) << "type";
            EXPECT_EQ(call.fn(type, bad, 2, value.data(), n), 0) << "element number";
            EXPECT_EQ(call.fn(type, 0, bad, value.data(), n), 0) << "count";
            // Octal numbering and the bit digit of Zelt bits read any int too
            // (Zelt bit 65536 is byte 6553, bit 6: a real element).
            if (call.vorn || bad != 65536) {
                // For Vorn, 65536 consists of octal digits only and would read as 27486, yet it is
                // still expected to be refused.
                EXPECT_EQ(call.fn(call.vorn ? 32 : 0, bad, 1, value.data(), n), 0) << "bit element number";
            }
        }
        // Zelt splits 18 into byte 1 and bit 8, while a byte's bits end at 7.
        EXPECT_EQ(call.fn(call.vorn ? 32 : 0, 18, 1, value.data(), n), 0) << "digit 8: not octal, no bit";
        EXPECT_EQ(call.fn(type, 0, 0, value.data(), n), 0) << "count 0";
        EXPECT_EQ(call.fn(type, 0, 124, value.data(), n), 0) << "past both limits";
        // For Vorn, 31 here and 48 in the next check sit on either side of 32 to 47, the sixteen
        // element types that batch types 0 to 15 stand for.
        EXPECT_EQ(call.fn(call.vorn ? 31 : 2, 0, 1, value.data(), n), 0) << "the type just outside";
        EXPECT_EQ(call.fn(call.vorn ? 48 : -2, 0, 1, value.data(), n), 0) << "the type just outside";
    }
    EXPECT_EQ(sim.requestCount(), before) << "no refused call reached the wire";
    EXPECT_EQ(Vorn_Read_Soft_Elem(40, 0, 2, value.data(), n), 1) << "the link survived every case";
}

// 511 is a row of the table, but closed, and its automatic connect is refused.
TEST_F(MerrowBadArguments, BatchListsRefuseNumbersOutsideTheTable)
{
    BatchRegInfo entries[2] = {{8, 100, -1}, {3, 5, -1}};
    for (int n : kBadNumbers) {
        SCOPED_TRACE(n);
        // Success is the number of entries, not 1. The list has to be set before the read below,
        // which asks again for the values of the list last defined.
        EXPECT_EQ(VORN_Set_Batch_Reg_Info(entries, 2, n), linkedHere(n) ? 2 : 0);
        EXPECT_EQ(VORN_Read_Batch_Reg_Info(entries, 2, n), linkedHere(n) ? 2 : 0);
    }
}

TEST_F(MerrowBadArguments, BatchListsRefuseCountsTypesAndNullEntriesAndTakeAnyIndex)
{
    const int n = 255;
    // One entry more than a list may hold, so the count of 81 is backed by real memory and is
    // refused for its size alone. The first 80 serve as the longest list below.
    std::vector<BatchRegInfo> entries(81, BatchRegInfo{8, 100, 0});
    const std::size_t before = sim.requestCount();
    for (auto call : {VORN_Set_Batch_Reg_Info, VORN_Read_Batch_Reg_Info}) {
        EXPECT_EQ(call(nullptr, 1, n), 0) << "no entries";
        for (int count : {0, 81, -1, INT_MAX, INT_MIN}) {
            SCOPED_TRACE(count);
            EXPECT_EQ(call(entries.data(), count, n), 0) << "count";
        }
        for (int type : {-1, 16, INT_MAX, INT_MIN}) {
            SCOPED_TRACE(type);
            // The bad entry follows a good one: the whole list must be refused, not just cut
            // short.
            std::vector<BatchRegInfo> list = {{8, 100, 0}, {type, 0, 0}};
            EXPECT_EQ(call(list.data(), 2, n), 0) << "an entry's type";
        }
    }
    EXPECT_EQ(sim.requestCount(), before) << "no refused call reached the wire";
    // Indices are offsets kept to 16 bits: any int names some element.
    std::vector<BatchRegInfo> wild;
    for (int index : kBadInts)
        wild.push_back({8, index, 0});
    // Kept to 16 bits, the four indices become 65535, 0, 65535 and 0, so this also shows that a
    // list may name the same register twice.
    EXPECT_EQ(VORN_Set_Batch_Reg_Info(wild.data(), static_cast<int>(wild.size()), n), 4);
    EXPECT_EQ(VORN_Set_Batch_Reg_Info(entries.data(), 80, n), 80) << "80 entries: the most";
    EXPECT_EQ(VORN_Read_Batch_Reg_Info(entries.data(), 80, n), 80);
}

TEST_F(MerrowBadArguments, LinkCallsRefuseNumbersAndPortsOutsideTheirRanges)
{
    for (int n : kBadNumbers) {
        SCOPED_TRACE(n);
        // 255 is open already: its second connect is refused.
        EXPECT_EQ(Init_ETH(LoopbackAddress(), n, sim.port()), 0);
        EXPECT_EQ(Init_ETH_String("127.0.0.1", n, sim.port()), 0);
        // The timeout call accepts 0 to 256, a narrower range than the table: 257 and 511 give 0
        // here but 1 from Set_ETH_Delay.
        EXPECT_EQ(Set_ETH_TimeOut(200, n), n >= 0 && n <= 256 ? 1 : 0);
        EXPECT_EQ(Set_ETH_Delay(merrow_test::kReceiveDelay, n), inTable(n) ? 1 : 0);
    }
    for (int port : kBadInts) {
        SCOPED_TRACE(port);
        // Connection 40 is in range and not open, which leaves the port as the only reason to
        // refuse.
        EXPECT_EQ(Init_ETH(LoopbackAddress(), 40, port), 0);
        EXPECT_EQ(Init_ETH_String("127.0.0.1", 40, port), 0);
    }
    EXPECT_EQ(Init_ETH_String(nullptr, 40, sim.port()), 0);
    EXPECT_EQ(Vorn_Read_Soft_Elem(40, 0, 2, value.data(), 255), 1) << "refusals set the link flag as well";
    for (int n : kBadNumbers) {
        SCOPED_TRACE(n);
        // The result depends on the range alone: 511 gives 1 although it was not opened.
        EXPECT_EQ(Exit_ETH(n), inTable(n) ? 1 : 0);
    }
    EXPECT_EQ(Vorn_Read_Soft_Elem(40, 0, 2, value.data(), 256), 0) << "Exit_ETH cleared the flag";
}

} // namespace
