// A motion command the controller refuses: its error answer (0xE2, the code
// at byte 8) is a failure with that code whatever its length, so the host
// can tell, and the connection stays in step for the next command.

#include "tests/support/api_log.h"
#include "tests/support/fault_builders.h"
#include "tests/support/sim_fixture.h"
#include "vantor/core/motion_answer.h"

#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

struct AnswerCase {
    const char* name;
    Bytes answer;
    int failure;
};

TEST(MotionAnswerFailure, OnlyTheErrorFunctionRefusesAndGivesItsCode)
{
    const AnswerCase cases[] = {
        {"carried out", {0, 7, 0, 0, 0, 5, 1, 0x62, 0xFF, 0xFF, 0}, VANTOR_OK},
        {"refused with code 3", {0, 7, 0, 0, 0, 5, 1, 0xE2, 3, 0, 0}, VANTOR_E_PRIVATE_ERROR | 3},
        {"refused with code 0", {0, 7, 0, 0, 0, 5, 1, 0xE2, 0, 0, 0}, VANTOR_E_PRIVATE_ERROR},
        {"refused with code 255", {0, 7, 0, 0, 0, 5, 1, 0xE2, 255, 0, 0}, VANTOR_E_PRIVATE_ERROR | 255},
        {"the short form", {0, 7, 0, 0, 0, 3, 1, 0xE2, 4}, VANTOR_E_PRIVATE_ERROR | 4},
        {"another code's error is no motion refusal", {0, 7, 0, 0, 0, 5, 1, 0xE0, 3, 0, 0}, VANTOR_OK},
        {"no code byte", {0, 7, 0, 0, 0, 2, 1, 0xE2}, VANTOR_OK},
    };
    for (const AnswerCase& c : cases)
        EXPECT_EQ(vantor::core::motionAnswerFailure(c.answer.data(), static_cast<int>(c.answer.size())), c.failure)
            << c.name;
}

class MotionRefusalTest : public testsupport::ConnectedSimTest<34> {
protected:
    int move(int value)
    {
        unsigned short address = 500;
        return WriteMotionCmd(&value, &address, 1, 7, kRow);
    }
};

// 9 bytes is the error's own form, 11 the length of the answer the command
// waits for; longer ones leave bytes behind that the next command must not
// take.
TEST_F(MotionRefusalTest, AnErrorAnswerOfAnyLengthFailsWithItsCode)
{
    const std::size_t lengths[] = {9, 10, 11, 12, 16, 27};
    int code = 1;
    for (std::size_t length : lengths) {
        SCOPED_TRACE("an error answer of " + std::to_string(length) + " bytes");
        server.faultNext(1, testsupport::privateError(static_cast<std::uint8_t>(code), length));
        testsupport::ApiLog log;
        EXPECT_EQ(move(code), 0);
        EXPECT_EQ(mbtcpLastError(), VANTOR_E_PRIVATE_ERROR | code);
        EXPECT_EQ(log.count("\n write Fail"), 1);
        EXPECT_EQ(move(100 + code), 1) << "the next command, answered normally";
        EXPECT_EQ(server.holding(500), 100 + code);
        ++code;
    }
    EXPECT_EQ(server.acceptedConnections(), 1) << "the connection stays open";
}

} // namespace
