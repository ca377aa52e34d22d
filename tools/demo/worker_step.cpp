// A background worker: its own connection, a live image of the controller's
// axis registers, and writes that go out without waiting.

#include "demo_steps.h"
#include "format.h"

#include "vantor/platform/programs/ipv4_text.h"
#include "vantor/vantor.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <thread>
#include <vector>

namespace demo {

namespace {

constexpr int kConnection = 1; // the worker's own row is 1 + 255
constexpr int kMode = 0;       // 30 axis blocks of 25 registers from 5000, Y blocks 8000 and 9000
constexpr int kRegistersPerAxis = 25;
constexpr int kYBlockRegisters = 64;

// A register of the main image: axis block `axis`, `offset` registers into it.
unsigned registerOf(const std::vector<std::uint8_t>& image, int axis, int offset)
{
    // Each register takes two bytes, high byte first, so the byte index is twice the register
    // index: axis 1, offset 0 is register 25, bytes 50 and 51. There is no bounds check, so the
    // image must have been filled by a snapshot that succeeded.
    const std::size_t at = 2 * static_cast<std::size_t>(axis * kRegistersPerAxis + offset);
    return static_cast<unsigned>(image[at] << 8 | image[at + 1]);
}

// The 32-bit position at the start of an axis block, low word first.
std::int32_t positionOf(const std::vector<std::uint8_t>& image, int axis)
{
    // registerOf returns unsigned, so a high word of 0xFFFF shifts without signed overflow. Words
    // 0xFFFE (low) and 0xFFFF (high) give -2 after the cast.
    return static_cast<std::int32_t>(registerOf(image, axis, 1) << 16 | registerOf(image, axis, 0));
}

// Copies one of the worker's images, the main one for `y` 0 and the Y blocks for 1. The first call
// has no buffer and only asks for the size; the second must then return exactly that size. With no
// size to be had, `image` keeps its old content.
bool snapshot(int y, std::vector<std::uint8_t>& image)
{
    const int size = CopyPlcDataFromLocalBuf(kConnection, y, nullptr, 0);
    if (size <= 0)
        return false;
    image.assign(static_cast<std::size_t>(size), 0);
    return CopyPlcDataFromLocalBuf(kConnection, y, image.data(), size) == size;
}

template <typename Condition>
bool within(std::chrono::milliseconds limit, Condition condition)
{
    // A steady clock, so that a change of the system time neither shortens nor stretches the wait.
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // The condition is tested before the deadline, so it runs at least once even with a limit of
    // 0, and one that comes true during the last sleep still counts.
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

} // namespace

void runWorker(StepRunner& steps, const Target& target)
{
    std::vector<std::uint8_t> image;
    const bool started = steps.run(
        "start a background worker for connection 1 (StartApiExProcess, mode 0): its own connection, "
        "one definition of 878 registers, then reads back to back",
        [&](std::string& result) {
            std::uint32_t address = 0;
            if (!vantor::platform::programs::ipv4NetworkOrder(target.host, address))
                return result = "    " + target.host + " is no IPv4 address in numbers", false;
            if (!StartApiExProcess(kConnection, target.port, static_cast<int>(address), kMode))
                return result = "    " + failureText(), false;
            // The worker waits a second before its first pass.
            if (!within(std::chrono::seconds(5), [&] { return snapshot(0, image) && positionOf(image, 1) != 0; }))
                return result = "    no image within 5 s: " + failureText(), false;
            result = "    image of " + std::to_string(image.size()) + " bytes (30 blocks of 25 registers)";
            return true;
        });
    if (!started)
        return;

    steps.run("watch the image follow the animated axes for 3 s (CopyPlcDataFromLocalBuf, a copy never torn)",
              [&](std::string& result) {
                  std::int32_t first = 0;
                  std::int32_t last = 0;
                  for (int sample = 0; sample < 6; ++sample) {
                      if (!snapshot(0, image))
                          return result += "    " + failureText(), false;
                      std::vector<long long> positions;
                      for (int axis = 0; axis < 4; ++axis)
                          positions.push_back(positionOf(image, axis));
                      char line[160];
                      std::snprintf(line, sizeof line, "    t=%.1f s  axes 0-3: %s\n", sample * 0.5,
                                    join(positions).c_str());
                      result += line;
                      (sample == 0 ? first : last) = positionOf(image, 1);
                      std::this_thread::sleep_for(std::chrono::milliseconds(500));
                  }
                  result.pop_back();
                  return last > first;
              });

    steps.run(
        "queue writes (SetWord 777 to Y register 8005, SetDoubleWord 123456 to 5010-5011): the worker "
        "sends them in its next write request and the image shows them",
        [&](std::string& result) {
            if (!SetWord(kConnection, 8005, 777) || !SetDoubleWord(kConnection, 5010, 123456))
                return result = "    " + failureText(), false;
            std::vector<std::uint8_t> y;
            const bool seen = within(std::chrono::seconds(3), [&] {
                if (!snapshot(0, image) || !snapshot(1, y))
                    return false;
                const unsigned yValue = static_cast<unsigned>(y[2 * 5] << 8 | y[2 * 5 + 1]);
                const auto dword = registerOf(image, 0, 11) << 16 | registerOf(image, 0, 10);
                return yValue == 777 && dword == 123456;
            });
            if (!seen)
                return result = "    not in the image within 3 s", false;
            result = "    Y register 8005 = 777, registers 5010-5011 = 123456";
            return true;
        });
}

} // namespace demo
