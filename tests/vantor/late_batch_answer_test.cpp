// A batch answer that comes late, against a controller that holds its
// answers back (Nagle's algorithm, which most stacks leave on). Every batch
// answer carries id 0, so a late one is a whole, matching answer for the next
// batch call on the connection; with every answer trailing the one before,
// each call would take its predecessor's. No batch call may ever hand back
// the values of an earlier request, and the connection must recover.

#include "tests/support/api_log.h"
#include "tests/support/fault_builders.h"
#include "tests/support/sim_fixture.h"
#include "vantor/core/unnumbered_answers.h"

#include <array>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

struct MayComeCase {
    const char* name;
    bool accepted;
    Bytes answer;
    bool mayCome;
};

TEST(BatchAnswerMayStillCome, OnlyAnAcceptedOrWholeUnnumberedAnswerSettlesTheCall)
{
    const Bytes error = {0, 0, 0, 0, 0, 3, 1, 0xE1, 2};
    const MayComeCase cases[] = {
        {"accepted", true, {0, 0, 0, 0, 0, 10, 1, 0x61, 0x52, 0x44, 0, 0, 0, 1, 0, 7}, false},
        {"nothing came", false, {}, true},
        {"a whole error answer of id 0", false, error, false},
        {"part of an error answer", false, Bytes(error.begin(), error.begin() + 8), true},
        {"the header only", false, Bytes(error.begin(), error.begin() + 7), true},
        {"a whole frame of another transaction", false, {0, 5, 0, 0, 0, 3, 1, 0x83, 2}, true},
        {"a frame whose length says more", false, {0, 0, 0, 0, 0, 10, 1, 0x61, 0x52, 0x44, 0, 0}, true},
        {"more than one frame", false, {0, 0, 0, 0, 0, 3, 1, 0xE1, 2, 0, 0, 0}, true},
    };
    for (const MayComeCase& c : cases)
        EXPECT_EQ(vantor::core::batchAnswerMayStillCome(c.accepted, c.answer.data(), static_cast<int>(c.answer.size())),
                  c.mayCome)
            << c.name;
}

// How one answer comes late: held until the next request arrives (no
// timing at all), or lagged past the call's whole receive wait.
struct LateCase {
    const char* name;
    plcsim::Fault late;
};

const LateCase kLateCases[] = {
    {"held until the next request", testsupport::holdUntilNext()},
    {"lagged past the call's wait", testsupport::lagged(1500)},
};

// Every answer after the late one trails the one before by this much, as
// behind a stack that waits for a delayed acknowledgement.
constexpr int kTrailMs = 40;
constexpr int kCallsAfter = 12;

class LateBatchAnswerTest : public testsupport::ConnectedSimTest<33> {
protected:
    static constexpr std::uint16_t kRegister = 100;
    static constexpr std::uint16_t kOtherRegister = 200;
    // One register and no bits.
    static constexpr int kAnswerLength = 16;

    int define(std::uint16_t address)
    {
        std::memset(answer.data(), 0xEE, sizeof answer);
        unsigned short list[] = {address};
        return BatchSetReadRegCfg(kRow, 0, 1, list, answer.data());
    }
    int read()
    {
        std::memset(answer.data(), 0xEE, sizeof answer);
        return BatchReadReg(kRow, kAnswerLength, answer.data());
    }
    int value() const
    {
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(answer.data());
        return bytes[14] << 8 | bytes[15];
    }
    void controllerHoldsAnswersBack(const plcsim::Fault& late)
    {
        server.faultNext(1, late);
        server.faultNext(INT_MAX, testsupport::lagged(kTrailMs));
    }
    static int closesLogged(const testsupport::ApiLog& log)
    {
        int n = 0;
        for (const std::string& text : log.texts())
            n += text.rfind("mbtcpClose = ", 0) == 0 ? 1 : 0;
        return n;
    }

    std::array<int, 8> answer{};
};

// Generation g writes g to the register before its call: a call that
// succeeds must carry g. A read that fails is followed by a definition, as a
// host does once its list is gone.
TEST_F(LateBatchAnswerTest, NoBatchCallAfterALateAnswerTakesAnEarlierOne)
{
    for (const LateCase& c : kLateCases) {
        SCOPED_TRACE(c.name);
        server.clearFaults();
        server.setHolding(kRegister, 1);
        ASSERT_EQ(define(kRegister), 1);
        const int connectionsBefore = server.acceptedConnections();
        testsupport::ApiLog log;

        controllerHoldsAnswersBack(c.late);
        ASSERT_EQ(read(), 0) << "its answer comes late";
        int stale = 0;
        int lastResult = 0;
        for (int g = 2; g < 2 + kCallsAfter; ++g) {
            server.setHolding(kRegister, static_cast<std::uint16_t>(g));
            lastResult = read();
            if (lastResult == 0)
                lastResult = define(kRegister);
            if (lastResult == 1 && value() != g) {
                ++stale;
                ADD_FAILURE() << "generation " << g << " handed back " << value();
            }
        }
        EXPECT_EQ(stale, 0);
        EXPECT_EQ(lastResult, 1) << "the connection recovered";
        EXPECT_EQ(server.acceptedConnections(), connectionsBefore + 1) << "one reconnect";
        EXPECT_EQ(closesLogged(log), 1) << "the close of the reconnect, logged as a close is";
    }
}

// The worst case: the next definition of another list took the late answer
// of the old one and filled the new list with the old list's values.
TEST_F(LateBatchAnswerTest, ANewListNeverGetsTheOldListsValues)
{
    server.setHolding(kRegister, 0x1111);
    server.setHolding(kOtherRegister, 0x2222);
    for (const LateCase& c : kLateCases) {
        SCOPED_TRACE(c.name);
        server.clearFaults();
        ASSERT_EQ(define(kRegister), 1);
        controllerHoldsAnswersBack(c.late);
        ASSERT_EQ(define(kRegister), 0) << "its answer comes late";
        int result = 0;
        for (int k = 0; k < kCallsAfter && result == 0; ++k) {
            result = define(kOtherRegister);
            if (result == 1) {
                EXPECT_EQ(value(), 0x2222) << "call " << k << " took the old list's answer";
            }
        }
        EXPECT_EQ(result, 1);
    }
}

} // namespace
