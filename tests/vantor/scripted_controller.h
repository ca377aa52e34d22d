// A controller on loopback for the worker's tests: it answers the worker's
// private codes 0x60, 0x61 and 0x62, records every frame with the
// connection it came on, and lets a script decide, request by request,
// whether the answer goes out whole, cut short, not at all, or whether the
// connection is closed. Register n holds (n + g) & 0xFFFF, g counting the
// answers sent, so that any shift or mix of answers in an image shows.
#pragma once

#include "tests/support/loopback_listener.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace workertest {

struct Frame {
    int connection = 0; // 0-based, in accept order
    int nth = 0;        // frames of the same function on that connection before this one
    std::vector<std::uint8_t> bytes;

    std::uint16_t id() const { return static_cast<std::uint16_t>((bytes[0] << 8) | bytes[1]); }
    std::uint8_t function() const { return bytes.size() > 7 ? bytes[7] : 0; }
};

enum class Reply {
    Answer, // the answer, or its first cutTo bytes
    Silent, // nothing; a definition is not stored
    Close,  // the connection is closed; a definition is not stored
    Lost,   // nothing, but a definition is stored: its answer went astray
    Hold,   // a definition is stored, and its answer goes out just before
            // the next answer on the connection: late
};

struct Action {
    Reply reply = Reply::Answer;
    std::size_t cutTo = SIZE_MAX;
};

class ScriptedController {
public:
    using Script = std::function<Action(const Frame&)>;

    explicit ScriptedController(Script script = {});
    ~ScriptedController();
    ScriptedController(const ScriptedController&) = delete;
    ScriptedController& operator=(const ScriptedController&) = delete;

    int port() const { return listener_.port(); }
    std::vector<Frame> frames() const;
    int accepted() const { return accepted_; }
    // The value the worker last wrote to a register (0 when none).
    std::uint16_t written(std::uint16_t address) const;

    // The value register `address` has in an answer of generation `g`.
    static std::uint16_t valueAt(std::uint16_t address, std::uint32_t g)
    {
        return static_cast<std::uint16_t>(address + g);
    }

private:
    struct Connection;
    void run();
    void serve(Connection& c);
    std::vector<std::uint8_t> answer(Connection& c, const Frame& frame, bool store);

    Script script_;
    testsupport::LoopbackListener listener_{64};
    std::atomic<bool> stop_{false};
    std::atomic<int> accepted_{0};
    std::uint32_t generation_ = 0;
    mutable std::mutex mutex_;
    std::vector<Frame> frames_;
    std::map<std::uint16_t, std::uint16_t> written_;
    std::thread thread_;
};

} // namespace workertest
