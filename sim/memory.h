// The simulator's memory: 65,536 coils, discrete inputs, holding registers and
// input registers. Banks are plain data for the answer builders; Memory adds
// the lock that every thread of the server shares.
#pragma once

#include <array>
#include <cstdint>
#include <mutex>

namespace plcsim {

constexpr std::size_t kAddressCount = 65536;

struct Banks {
    std::array<std::uint8_t, kAddressCount> coils{};          // one byte per bit: 0 or 1
    std::array<std::uint8_t, kAddressCount> discreteInputs{}; // one byte per bit: 0 or 1
    std::array<std::uint16_t, kAddressCount> holding{};
    std::array<std::uint16_t, kAddressCount> input{};
};

class Memory {
public:
    // Runs `work` with the banks while holding the lock, so that one request
    // sees and leaves a consistent memory (a 32-bit position never tears).
    template <typename Work>
    auto withBanks(Work&& work)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return work(banks_);
    }
    template <typename Work>
    auto withBanks(Work&& work) const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return work(static_cast<const Banks&>(banks_));
    }

private:
    mutable std::mutex mutex_;
    Banks banks_;
};

} // namespace plcsim
