/*
 * Keeps axis positions in the holding registers and moves them on a timer thread. Each tick that
 * thread runs advanceAxes inside Memory::withBanks, and each step starts from the registers, so no
 * second copy of a position exists. start, stop and run share the stopping flag under one mutex.
 */
#include "sim/motion.h"

#include "sim/memory.h"

namespace plcsim {
namespace {

std::uint16_t axisAddress(int axis) { return static_cast<std::uint16_t>(kAxisBase + kAxisStride * axis); }

} // namespace

std::uint32_t axisPosition(const Banks& banks, int axis)
{
    const std::uint16_t address = axisAddress(axis);
    return static_cast<std::uint32_t>(banks.holding[address]) |
           (static_cast<std::uint32_t>(banks.holding[address + 1]) << 16);
}

void setAxisPosition(Banks& banks, int axis, std::uint32_t position)
{
    const std::uint16_t address = axisAddress(axis);
    banks.holding[address] = static_cast<std::uint16_t>(position & 0xFFFF);
    banks.holding[address + 1] = static_cast<std::uint16_t>(position >> 16);
}

void advanceAxes(Banks& banks)
{
    for (int axis = 0; axis < kAxisCount; ++axis) {
        if (axis == kStillAxis) {
            continue;
        }
        // Starting from the registers each tick lets a client's write move the axis.
        setAxisPosition(banks, axis, axisPosition(banks, axis) + axisStep(axis));
    }
}

void Animator::start()
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (thread_.joinable()) {
        return;
    }
    stopping_ = false;
    thread_ = std::thread([this] { run(); });
}

void Animator::stop()
{
    {
        // The flag changes under the mutex, so run either sees it before sleeping or is already
        // waiting when the notify comes.
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    // Joined without the mutex, because run must take it again to leave its wait.
    if (thread_.joinable()) {
        thread_.join();
    }
}

void Animator::run()
{
    auto next = std::chrono::steady_clock::now() + kAnimationTick;
    std::unique_lock<std::mutex> lock(mutex_);
    while (!wake_.wait_until(lock, next, [this] { return stopping_; })) {
        memory_.withBanks([](Banks& banks) { advanceAxes(banks); });
        // Counting from the last deadline, not from now, keeps the average rate when an update
        // runs late.
        next += kAnimationTick;
    }
}

} // namespace plcsim
