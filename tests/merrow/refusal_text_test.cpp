// Every argument Merrow refuses is named in the last error's text, with what
// the call allows; the result and the reason stay those of any refusal: 0
// and VANTOR_E_ARGUMENT, nothing on the wire.
#include "sim_link.h"
#include "vantor/vantor.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

constexpr int kPort = 9;
const std::string kRefused = "the call refused an argument: ";

using RefusalTexts = merrow_test::LinkedTest<kPort>;

TEST_F(RefusalTexts, EveryRefusalNamesTheArgumentAndTheLimit)
{
    unsigned short words[300] = {};
    void* v = words;
    BatchRegInfo list[81] = {};
    BatchRegInfo badType[2] = {{8, 100, 0}, {16, 0, 0}};
    const struct Case {
        const char* call;
        std::function<int()> run;
        std::string text;
    } cases[] = {
        // The link calls.
        {"Init_ETH, number", [] { return Init_ETH(merrow_test::LoopbackAddress(), 256, 1502); },
         "connection number 256 is outside 0 to 255"},
        {"Init_ETH, port", [] { return Init_ETH(merrow_test::LoopbackAddress(), 10, 65536); },
         "TCP port 65536 is outside 0 to 65535"},
        {"Init_ETH_String, no text", [] { return Init_ETH_String(nullptr, 10, 1502); }, "the address text is null"},
        {"Set_ETH_TimeOut", [] { return Set_ETH_TimeOut(200, 257); }, "connection number 257 is outside 0 to 256"},
        {"Set_ETH_Delay", [] { return Set_ETH_Delay(20000, 512); }, "connection number 512 is outside 0 to 511"},
        {"Exit_ETH", [] { return Exit_ETH(-1); }, "connection number -1 is outside 0 to 511"},
        // What every soft-element call checks first.
        {"Vorn read, no buffer", [] { return Vorn_Read_Soft_Elem(40, 0, 1, nullptr, kPort); },
         "the value buffer is null"},
        {"Zelt write, number", [&] { return Zelt_Write_Soft_Elem(1, 0, 1, v, 600); },
         "connection number 600 is outside 0 to 511"},
        // The element types and numbers of each family.
        {"Vorn type", [&] { return Vorn_Read_Soft_Elem(48, 0, 1, v, kPort); },
         "element type 48 is not a Vorn type (32 to 47)"},
        {"Vorn count", [&] { return Vorn_Write_Soft_Elem(40, 0, 0, v, kPort); },
         "count 0 of Vorn type 40 is less than 1"},
        {"Vorn octal digit", [&] { return Vorn_Read_Soft_Elem(32, 18, 1, v, kPort); },
         "element number 18 of Vorn type 32 is not octal (digits 0 to 7)"},
        {"Vorn octal range", [&] { return Vorn_Read_Soft_Elem(33, 376, 3, v, kPort); },
         "elements 376 to 400 of Vorn type 33 are outside its 0 to 377, octal"},
        {"Vorn range", [&] { return Vorn_Write_Soft_Elem(40, 8500, 13, v, kPort); },
         "elements 8500 to 8512 of Vorn type 40 are outside its 0 to 8511"},
        {"Vorn type 41 below its first", [&] { return Vorn_Read_Soft_Elem(41, 199, 1, v, kPort); },
         "elements 199 to 199 of Vorn type 41 are outside its 200 to 255"},
        {"Zelt type", [&] { return Zelt_Read_Soft_Elem(2, 0, 1, v, kPort); },
         "element type 2 is not a Zelt type (0 bits, 1 registers)"},
        {"Zelt count", [&] { return Zelt_Read_Soft_Elem(0, 0, -3, v, kPort); },
         "count -3 of Zelt type 0 is less than 1"},
        {"Zelt negative element", [&] { return Zelt_Read_Soft_Elem(1, -1, 1, v, kPort); },
         "element number -1 of Zelt type 1 is negative"},
        {"Zelt bit digit", [&] { return Zelt_Write_Soft_Elem(0, 128, 1, v, kPort); },
         "element number 128 of Zelt type 0 ends in bit 8 (the last digit is the bit, 0 to 7)"},
        {"Zelt past the last address", [&] { return Zelt_Read_Soft_Elem(1, 65535, 2, v, kPort); },
         "count 2 from element 65535 of Zelt type 1 runs past Modbus address 65535"},
        // Counts one request cannot carry, per element type.
        {"Vorn register write", [&] { return Vorn_Write_Soft_Elem(40, 0, 122, v, kPort); },
         "count 122 of Vorn type 40 is more than one write carries (at most 121 registers)"},
        {"Vorn register read", [&] { return Vorn_Read_Soft_Elem_Int32(45, 0, 124, v, kPort); },
         "count 124 of Vorn type 45 is more than one read carries (at most 123 registers)"},
        {"Zelt register read", [&] { return Zelt_Read_Soft_Elem(1, 0, 124, v, kPort); },
         "count 124 of Zelt type 1 is more than one read carries (at most 123 registers)"},
        {"Vorn bit read", [&] { return Vorn_Read_Soft_Elem(35, 0, 1969, v, kPort); },
         "count 1969 of Vorn type 35 is more than one read carries (at most 1968 bits)"},
        {"Zelt bit write", [&] { return Zelt_Write_Soft_Elem(0, 0, 1937, v, kPort); },
         "count 1937 of Zelt type 0 is more than one write carries (at most 1936 bits)"},
        // The 32-bit names.
        {"Vorn Int32 on a bit type", [&] { return Vorn_Read_Soft_Elem_Int32(35, 0, 2, v, kPort); },
         "Vorn type 35 is not a register type: the 32-bit calls take register types only"},
        {"Zelt Float on a bit type", [&] { return Zelt_Write_Soft_Elem_Float(0, 0, 2, v, kPort); },
         "Zelt type 0 is not a register type: the 32-bit calls take register types only"},
        // Batch lists.
        {"batch, no list", [] { return VORN_Set_Batch_Reg_Info(nullptr, 1, kPort); }, "the list is null"},
        {"batch, too many", [&] { return VORN_Set_Batch_Reg_Info(list, 81, kPort); },
         "entry count 81 is outside 1 to 80"},
        {"batch, none", [&] { return VORN_Read_Batch_Reg_Info(list, 0, kPort); }, "entry count 0 is outside 1 to 80"},
        {"batch, number", [&] { return VORN_Read_Batch_Reg_Info(list, 1, 512); },
         "connection number 512 is outside 0 to 511"},
        {"batch, type", [&] { return VORN_Set_Batch_Reg_Info(badType, 2, kPort); },
         "entry 1 has batch type 16, outside 0 to 15"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        mbtcpSetLastError(VANTOR_OK);
        link.sim.clearRequests();
        EXPECT_EQ(c.run(), 0);
        EXPECT_EQ(mbtcpLastError(), VANTOR_E_ARGUMENT);
        EXPECT_EQ(mbtcpErrorText(mbtcpLastError()), kRefused + c.text);
        EXPECT_TRUE(link.sim.requests().empty()) << "a refused call sent a request";
        // Init_ETH sets the link flag whatever it refuses; the calls after it
        // must still find the link of this test.
        Init_ETH(merrow_test::LoopbackAddress(), kPort, link.sim.port());
    }
}

// The sentence belongs to the refusal: a call that fails otherwise after it
// gives its own text.
TEST_F(RefusalTexts, ALaterFailureReplacesTheSentence)
{
    unsigned short word = 0;
    EXPECT_EQ(Vorn_Read_Soft_Elem(48, 0, 1, &word, kPort), 0);
    ASSERT_EQ(mbtcpLastError(), VANTOR_E_ARGUMENT);
    Exit_ETH(kPort);
    EXPECT_EQ(Vorn_Read_Soft_Elem(40, 0, 1, &word, kPort), 0);
    EXPECT_EQ(mbtcpLastError(), VANTOR_E_NOT_CONNECTED);
    EXPECT_EQ(std::string(mbtcpErrorText(mbtcpLastError())).find("48"), std::string::npos);
}

} // namespace
