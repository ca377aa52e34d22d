// What an answer is worth, decided without a socket: one row per answer.

#include "vantor/core/answer_verdict.h"

#include <gtest/gtest.h>

#include <vector>

using vantor::core::AnswerVerdict;

namespace {

// Passes a fixed request and one answer per row to answerVerdict, then hands the resulting verdict
// to mayLeaveStaleBytes and ownAnswerFollows. The expected length goes into the verdict itself,
// while `surplus` goes to mayLeaveStaleBytes alone, so the accepted answer appears once without it
// and once with it.
struct VerdictCase {
    const char* name;
    std::vector<std::uint8_t> answer;
    int expected;
    bool surplus;
    AnswerVerdict verdict;
    bool staleBytes;
    bool ownFollows;
};

// A read of one register under transaction id 0x1234. Its answer below is 11 bytes: 6 up to the
// end of the length field, then the 5 which that field counts.
const std::vector<std::uint8_t> kRequest = {0x12, 0x34, 0, 0, 0, 6, 1, 3, 0, 0, 0, 1};
const std::vector<std::uint8_t> kAnswer = {0x12, 0x34, 0, 0, 0, 5, 1, 3, 2, 0xAB, 0xCD};

// The rows change one id byte at a time, so a check that compared a single byte would fail one of
// them.
std::vector<std::uint8_t> withId(std::uint8_t high, std::uint8_t low)
{
    std::vector<std::uint8_t> a = kAnswer;
    a[0] = high;
    a[1] = low;
    return a;
}

TEST(AnswerVerdict, EachAnswerHasItsVerdictAndItsConsequences)
{
    // The exception answer is a complete frame of 9 bytes, yet its verdict is Short because 11
    // were expected.
    const std::vector<VerdictCase> cases = {
        {"nothing came", {}, 11, false, AnswerVerdict::NoAnswer, true, false},
        {"whole, same id", kAnswer, 11, false, AnswerVerdict::Accepted, false, false},
        {"whole, same id, more behind it", kAnswer, 11, true, AnswerVerdict::Accepted, true, false},
        {"whole, other high byte of the id", withId(0x13, 0x34), 11, false, AnswerVerdict::WrongId, true, true},
        {"whole, other low byte of the id", withId(0x12, 0x35), 11, false, AnswerVerdict::WrongId, true, true},
        {"header only", {0x12, 0x34, 0, 0, 0, 5, 1}, 11, false, AnswerVerdict::Short, true, false},
        {"exception answer to a read",
         {0x12, 0x34, 0, 0, 0, 3, 1, 0x83, 2},
         11,
         false,
         AnswerVerdict::Short,
         true,
         false},
        {"nothing expected, nothing came", {}, 0, false, AnswerVerdict::NoAnswer, true, false},
    };
    for (const VerdictCase& c : cases) {
        SCOPED_TRACE(c.name);
        const auto verdict = vantor::core::answerVerdict(kRequest.data(), c.answer.data(),
                                                         static_cast<int>(c.answer.size()), c.expected);
        EXPECT_EQ(verdict, c.verdict);
        EXPECT_EQ(vantor::core::mayLeaveStaleBytes(verdict, c.surplus), c.staleBytes);
        EXPECT_EQ(vantor::core::ownAnswerFollows(verdict), c.ownFollows);
    }
}

} // namespace
