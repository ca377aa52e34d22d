// What an answer collected for a request is worth: pure decisions, no I/O.
#pragma once

#include <cstdint>

namespace vantor::core {

enum class AnswerVerdict {
    NoAnswer, // nothing came
    Short,    // some bytes, fewer than expected
    WrongId,  // the expected length, but another transaction's id
    Accepted, // the expected length and the request's id
};

// `received` bytes of `answer` collected for `request`, of which `expected`
// were wanted.
AnswerVerdict answerVerdict(const std::uint8_t* request, const std::uint8_t* answer, int received, int expected);

// The receive phase has all it waits for.
inline bool isComplete(int received, int expected) { return received > 0 && received == expected; }

// Whether bytes of this transaction may still be on their way or waiting
// after it: anything but an accepted answer with nothing behind it.
// `surplus`: bytes beyond the expected length were seen.
inline bool mayLeaveStaleBytes(AnswerVerdict verdict, bool surplus)
{
    return verdict != AnswerVerdict::Accepted || surplus;
}

// A whole answer of an earlier transaction came in place of this one's: this
// one's own answer is right behind it, and must not be left for the next call.
inline bool ownAnswerFollows(AnswerVerdict verdict) { return verdict == AnswerVerdict::WrongId; }

} // namespace vantor::core
