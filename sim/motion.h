// The motion controller's register blocks. Axis i (0 to 29) owns the 25
// holding registers from 5000 + 100 * i, the Y image the blocks at 8000 and
// 9000 (64 registers each) and at 6000 and 6020 (16 each). They are ordinary
// holding registers; with animation on, the first two registers of every axis
// block but one hold a 32-bit position, low word first, that advances on its
// own so that a client's live image visibly changes.
//
// The one left still is axis 10, whose block starts at 6000: in the 12-axis
// layout the clients use, 6000 is the first register of a Y block, and a
// client that writes Y there must read back what it wrote.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

namespace plcsim {

class Memory;
struct Banks;

constexpr int kAxisCount = 30;
constexpr std::uint16_t kAxisBase = 5000;
constexpr std::uint16_t kAxisStride = 100;
constexpr std::uint16_t kYBlocks[] = {8000, 9000, 6000, 6020};

constexpr int kStillAxis = 10; // its block is a Y block in the 12-axis layout

constexpr std::chrono::milliseconds kAnimationTick{20};

// Counts axis i moves per tick: every axis at its own steady speed.
constexpr std::uint32_t axisStep(int axis) { return 10u * static_cast<std::uint32_t>(axis + 1); }

std::uint32_t axisPosition(const Banks& banks, int axis);
void setAxisPosition(Banks& banks, int axis, std::uint32_t position);

// Moves every axis but kStillAxis by its step; the position wraps at 32 bits.
void advanceAxes(Banks& banks);

// Advances the axes every tick on a thread of its own while running.
class Animator {
public:
    explicit Animator(Memory& memory) : memory_(memory) {}
    ~Animator() { stop(); }
    Animator(const Animator&) = delete;
    Animator& operator=(const Animator&) = delete;

    void start();
    void stop(); // idempotent

private:
    void run();

    Memory& memory_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    std::thread thread_;
};

} // namespace plcsim
