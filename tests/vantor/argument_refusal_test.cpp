// A refused argument is named in the last error's text: which argument, and
// what the call allows. The result and the reason stay those of any refusal:
// 0 and VANTOR_E_ARGUMENT.

#include "tests/support/sim_fixture.h"
#include "vantor/worker/registry.h"

#include <functional>
#include <string>
#include <vector>

using testsupport::loopback;

namespace {

// Provokes refusals through a table of calls and compares the whole error text, this prefix
// followed by the row's sentence. The last error is state shared by the calls, so it is set to
// VANTOR_OK before each row and read straight after the call. A second test follows that state
// through a sequence: a refusal's sentence must vanish once another reason is recorded, whether by
// mbtcpSetLastError or by a later failing call.
const std::string kRefused = "the call refused an argument: ";

class ArgumentRefusal : public testsupport::SimTest {
protected:
    static constexpr int kRow = 40;
    void TearDown() override
    {
        // Comes before the base class closes the rows the test opened, the same order as in the
        // other fixture that uses the registry.
        vantor::worker::FreeAllApiExData();
        SimTest::TearDown();
    }
    // The batch calls take this buffer as int*, hence the casts in the table. The calls it is
    // passed to there are expected to be refused.
    unsigned char answer[300] = {};
    int received = 0;
    unsigned short words[300] = {};
};

TEST_F(ArgumentRefusal, TheTextNamesTheArgumentAndWhatTheCallAllows)
{
    ASSERT_EQ(connect(kRow), 1);
    unsigned char* a = answer;
    int* r = &received;
    unsigned short* w = words;
    // Deliberately short: mode 0's image is 1500 bytes, so the copy has to be refused before it
    // writes.
    std::vector<unsigned char> image(100);
    // Several rows sit right at a limit. Connection 257 would need worker row 257 + 255 = 512, one
    // past the table. A list of 200 bits and 50 registers makes 250 addresses, over the limit of
    // 249 although neither count is over it alone. The 2041 bits need 256 data bytes, one more
    // than the protocol's one-byte count can state. The motion command with 62 values also passes
    // a null value list, so its text shows that the count is judged first.
    const struct Case {
        const char* call;
        std::function<int()> run;
        std::string text;
    } cases[] = {
        {"mbtcpClose", [] { return mbtcpClose(600); }, "connection number 600 is outside the table (0 to 511)"},
        {"mbtcpSetDelay", [] { return mbtcpSetDelay(-1, 0); }, "connection number -1 is outside the table (0 to 511)"},
        {"mbtcpSetTimeout", [] { return mbtcpSetTimeout(300, 200); },
         "connection number 300 has no worker row (0 to 256)"},
        {"mbtcpConnect, number", [&] { return mbtcpConnect(511, server.port(), loopback()); },
         "connection number 511 is not one a caller connects (0 to 510)"},
        {"mbtcpConnect, port", [] { return mbtcpConnect(41, 70000, loopback()); },
         "TCP port 70000 is outside 0 to 65535"},
        {"mbtcpfcn03, nothing to read", [&] { return mbtcpfcn03(kRow, 1, 0, 0, a, r); },
         "quantity 0 of function 3 is outside 1 to 32763"},
        {"mbtcpfcn01, too many", [&] { return mbtcpfcn01(kRow, 1, 0, 70000, a, r); },
         "quantity 70000 of function 1 is outside 1 to 65535"},
        {"mbtcpfcn16, over the request buffer", [&] { return mbtcpfcn16(kRow, 1, 0, 126, w, a, r); },
         "quantity 126 of function 16 is outside 0 to 125"},
        {"mbtcpfcn15, no data", [&] { return mbtcpfcn15(kRow, 1, 0, 9, nullptr, a, r); },
         "the data is null for a quantity of 9"},
        {"mbtcpfcn04, no answer buffer", [&] { return mbtcpfcn04(kRow, 1, 0, 2, nullptr, r); },
         "the answer buffer is null"},
        {"mbtcpfcn06, no answer length", [&] { return mbtcpfcn06(kRow, 1, 0, 1, 7, a, nullptr); },
         "the answer length is null"},
        {"mbtcpfcn05, number", [&] { return mbtcpfcn05(512, 1, 0, 1, 1, a, r); },
         "connection number 512 is outside the table (0 to 511)"},
        {"WriteFilterOfRead, too many", [&] { return WriteFilterOfRead(kRow, 1, 3, a, 0, 40000); },
         "quantity 40000 of function 3 is outside 0 to 32763"},
        {"WriteFilterOfWrite, no frame", [] { return WriteFilterOfWrite(kRow, 1, 6, nullptr, 1, 0); },
         "the frame buffer is null"},
        {"WriteFilterOfMutlWrite, too many", [&] { return WriteFilterOfMutlWrite(kRow, 1, 15, a, w, 0, 2041); },
         "quantity 2041 of function 15 is outside 0 to 2040"},
        {"WriteFilterOfMutlWrite, no data", [&] { return WriteFilterOfMutlWrite(kRow, 1, 16, a, nullptr, 0, 2); },
         "the data is null for a quantity of 2"},
        {"BatchSetReadRegCfg, too many",
         [&] { return BatchSetReadRegCfg(kRow, 200, 50, w, reinterpret_cast<int*>(a)); },
         "a list of 200 bits and 50 registers is outside 0 to 249 addresses"},
        {"BatchSetReadRegCfg, no addresses",
         [&] { return BatchSetReadRegCfg(kRow, 1, 2, nullptr, reinterpret_cast<int*>(a)); },
         "the address list is null"},
        {"BatchReadReg, length", [&] { return BatchReadReg(kRow, 13, reinterpret_cast<int*>(a)); },
         "expected answer length 13 is outside 14 to 512"},
        {"BatchReadReg, no buffer", [] { return BatchReadReg(kRow, 20, nullptr); }, "the receive buffer is null"},
        {"WriteMotionCmd, too many", [&] { return WriteMotionCmd(nullptr, w, 62, 5, kRow); },
         "motion count 62 is outside 0 to 61"},
        {"WriteMotionCmd, no values", [&] { return WriteMotionCmd(nullptr, w, 2, 5, kRow); }, "the value list is null"},
        {"SetWord", [] { return SetWord(257, 5000, 1); }, "connection number 257 has no worker row (0 to 256)"},
        {"CopyPlcDataFromLocalBuf, room short", [&] { return CopyPlcDataFromLocalBuf(kRow, 0, image.data(), 100); },
         "the destination's 100 bytes are short of the image's 1500"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        // Without this, a call that returned 0 but recorded nothing would pass on the reason left
        // by the row before.
        mbtcpSetLastError(VANTOR_OK);
        EXPECT_EQ(c.run(), 0);
        EXPECT_EQ(mbtcpLastError(), VANTOR_E_ARGUMENT);
        EXPECT_EQ(mbtcpErrorText(mbtcpLastError()), kRefused + c.text);
    }
}

TEST_F(ArgumentRefusal, AReasonRecordedWithoutASentenceGivesTheGeneralText)
{
    ASSERT_EQ(connect(kRow), 1);
    mbtcpSetLastError(VANTOR_OK);
    const std::string general = mbtcpErrorText(VANTOR_E_ARGUMENT);
    // rfind with position 0 can match at the start of the text alone, so npos means that the
    // general text does not begin with the refusal prefix.
    EXPECT_EQ(general.rfind(kRefused, 0), std::string::npos) << general;

    EXPECT_EQ(mbtcpClose(600), 0);
    // Shows that a sentence is really in place, so that the comparison after the next reset proves
    // it was dropped.
    EXPECT_NE(mbtcpErrorText(VANTOR_E_ARGUMENT), general);
    // libmerrow records its refusals by reason alone.
    mbtcpSetLastError(VANTOR_E_ARGUMENT);
    EXPECT_EQ(mbtcpErrorText(VANTOR_E_ARGUMENT), general) << "no sentence of an earlier refusal";

    EXPECT_EQ(mbtcpClose(600), 0);
    // kRow has been open since the start of the test, so this fails for a reason other than a bad
    // argument and must displace the sentence of the refusal just before it.
    EXPECT_EQ(mbtcpConnect(kRow, server.port(), loopback()), 0);
    EXPECT_EQ(mbtcpLastError(), VANTOR_E_ALREADY_OPEN);
    EXPECT_EQ(mbtcpErrorText(VANTOR_E_ARGUMENT), general) << "another reason came after the refusal";
}

} // namespace
