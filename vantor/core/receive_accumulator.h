// What the receive phase has of an answer: fed the pieces the socket gives,
// it knows how many bytes are in, whether the answer is whole, and whether
// bytes were seen behind it. Pure: the exchanges read, it only counts.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vantor::core {

class ReceiveAccumulator {
public:
    // `answer` holds exactly `expected` bytes; nothing is ever put beyond them.
    ReceiveAccumulator(std::uint8_t* answer, int expected);

    // Where the next piece goes, and how many bytes of the answer are missing.
    std::uint8_t* space() const { return answer_ + count_; }
    std::size_t missing() const { return static_cast<std::size_t>(expected_ - count_); }

    // A read put `got` bytes into space(): at most missing() of them are the
    // answer's, a read asks for more only to see that bytes follow it.
    void took(std::size_t got);
    // The same for a piece that is not in space() yet: its answer's part is copied there.
    void feed(const std::uint8_t* piece, std::size_t size);

    int expected() const { return expected_; }
    int count() const { return count_; }
    // All the answer's bytes are in (an answer of no bytes never is).
    bool whole() const;
    // Bytes beyond the expected length were seen.
    bool surplus() const { return surplus_; }

private:
    std::uint8_t* answer_;
    int expected_;
    int count_ = 0;
    bool surplus_ = false;
};

} // namespace vantor::core
