// Merrow's refusals on any libvantor. Run twice: against the libvantor of the
// build, whose mbtcpLastError then tells each refusal's reason, and (with
// MERROW_TEST_VANTOR=twelve-calls) against one built from the same objects that
// exports only its documented calls, where the same calls must return the
// same results and the process must live on. Merrow's reason recorder is
// absent there, so a Merrow that imported it would die at the first refusal.
//
// This program takes nothing from libvantor by name: it must load against
// both, so it finds the reason calls at run time.
#include "sim_link.h"
#include "tests/support/fault_builders.h"
#include "vantor/vantor.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

constexpr int kPort = 6;

bool OnTwelveCallsVantor()
{
    const char* which = std::getenv("MERROW_TEST_VANTOR");
    return which != nullptr && std::strcmp(which, "twelve-calls") == 0;
}

void* VantorCall(const char* name) { return dlsym(RTLD_DEFAULT, name); }

// The build's libvantor records and tells reasons; the other has neither call.
class Reasons {
public:
    Reasons()
            : last_(reinterpret_cast<int (*)()>(VantorCall("mbtcpLastError"))),
              set_(reinterpret_cast<void (*)(int)>(VantorCall("mbtcpSetLastError")))
    {
    }
    bool available() const { return last_ != nullptr && set_ != nullptr; }
    void clear() const
    {
        if (set_)
            set_(VANTOR_OK);
    }
    int last() const { return last_ ? last_() : -1; }

private:
    int (*last_)();
    void (*set_)(int);
};

struct Refusal {
    const char* what;
    std::function<int()> call;
    int result;
    int reason;
};

// Each call gives its result on either libvantor; the reason is checked
// where libvantor can hold one.
void ExpectRefusals(const std::vector<Refusal>& refusals)
{
    const Reasons reasons;
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.what);
        reasons.clear();
        EXPECT_EQ(r.call(), r.result);
        if (reasons.available()) {
            EXPECT_EQ(reasons.last(), r.reason);
        }
    }
}

int ReadBatch(int nCount, int nport)
{
    BatchRegInfo entries[2] = {{8, 100, 0}, {3, 10, 0}};
    return VORN_Read_Batch_Reg_Info(entries, nCount, nport);
}

int SetBatch(int nCount, int nport)
{
    BatchRegInfo entries[2] = {{8, 100, 0}, {3, 10, 0}};
    return VORN_Set_Batch_Reg_Info(entries, nCount, nport);
}

TEST(MerrowOnAnyVantor, TheIntendedLibvantorIsLoaded)
{
    ASSERT_NE(VantorCall("mbtcpConnect"), nullptr);
    Dl_info where{};
    ASSERT_NE(dladdr(VantorCall("mbtcpConnect"), &where), 0);
    const std::string path = where.dli_fname ? where.dli_fname : "";
    if (OnTwelveCallsVantor()) {
        EXPECT_NE(path.find("twelve_calls_vantor"), std::string::npos) << path;
        EXPECT_EQ(VantorCall("mbtcpSetLastError"), nullptr);
        EXPECT_EQ(VantorCall("mbtcpLastError"), nullptr);
    } else {
        EXPECT_EQ(path.find("twelve_calls_vantor"), std::string::npos) << path;
        EXPECT_TRUE(Reasons().available());
    }
}

TEST(MerrowOnAnyVantor, CallsRefusedWithoutALinkReturnZero)
{
    char buffer[16] = {};
    ExpectRefusals({
        {"Exit_ETH on connection 512", [] { return Exit_ETH(512); }, 0, VANTOR_E_ARGUMENT},
        {"soft-element read, link flag clear", [&] { return Vorn_Read_Soft_Elem(40, 0, 1, buffer, kPort); }, 0,
         VANTOR_E_NOT_CONNECTED},
        {"soft-element write, link flag clear", [&] { return Zelt_Write_Soft_Elem(1, 0, 1, buffer, kPort); }, 0,
         VANTOR_E_NOT_CONNECTED},
        {"batch read, link flag clear", [] { return ReadBatch(2, kPort); }, 0, VANTOR_E_NOT_CONNECTED},
        {"batch definition, link flag clear", [] { return SetBatch(2, kPort); }, 0, VANTOR_E_NOT_CONNECTED},
        {"Init_ETH on connection 256", [] { return Init_ETH(merrow_test::LoopbackAddress(), 256, 502); }, 0,
         VANTOR_E_ARGUMENT},
        {"Init_ETH to TCP port 70000", [] { return Init_ETH(merrow_test::LoopbackAddress(), kPort, 70000); }, 0,
         VANTOR_E_ARGUMENT},
        {"Init_ETH_String without text", [] { return Init_ETH_String(nullptr, kPort, 502); }, 0, VANTOR_E_ARGUMENT},
        {"Set_ETH_TimeOut on connection -1", [] { return Set_ETH_TimeOut(500, -1); }, 0, VANTOR_E_ARGUMENT},
        {"Set_ETH_Delay on connection 512", [] { return Set_ETH_Delay(20, 512); }, 0, VANTOR_E_ARGUMENT},
    });
}

using LinkedToTheSimulator = merrow_test::LinkedTest<kPort>;

TEST_F(LinkedToTheSimulator, CallsRefusedByMerrowOrTheControllerGiveTheirResults)
{
    std::uint16_t words[4] = {};
    ExpectRefusals({
        {"Vorn write of element type 31", [&] { return Vorn_Write_Soft_Elem(31, 0, 1, words, kPort); }, 0,
         VANTOR_E_ARGUMENT},
        {"Zelt read of count 0", [&] { return Zelt_Read_Soft_Elem(1, 0, 0, words, kPort); }, 0, VANTOR_E_ARGUMENT},
        {"Vorn Int32 read of bit type 35", [&] { return Vorn_Read_Soft_Elem_Int32(35, 0, 2, words, kPort); }, 0,
         VANTOR_E_ARGUMENT},
        {"batch read of count 0", [] { return ReadBatch(0, kPort); }, 0, VANTOR_E_ARGUMENT},
        {"batch definition with a null list", [] { return VORN_Set_Batch_Reg_Info(nullptr, 1, kPort); }, 0,
         VANTOR_E_ARGUMENT},
    });
    // The controller's error answer to a batch read: Vantor hands it on,
    // Merrow turns it into its code and records why.
    ASSERT_EQ(SetBatch(2, kPort), 2);
    link.sim.faultNext(1, testsupport::privateError(2));
    ExpectRefusals({
        {"batch read answered with error code 2", [] { return ReadBatch(2, kPort); }, 2, VANTOR_E_PRIVATE_ERROR | 2},
    });
    // The link still works after every refusal.
    EXPECT_EQ(Vorn_Read_Soft_Elem(40, 0, 2, words, kPort), 1);
}

} // namespace
