// Workers started against a scripted controller, stopped and closed at the
// end of the test like those of WorkerTest.
#pragma once

#include "tests/vantor/scripted_controller.h"
#include "tests/vantor/worker_fixture.h"

#include <string>

namespace workertest {

class ScriptedWorkerTest : public WorkerTest {
protected:
    int start(int nport, int mode, const ScriptedController& to)
    {
        closeAtEnd(nport + vantor::core::kWorkerRowOffset);
        return StartApiExProcess(nport, to.port(), static_cast<int>(testsupport::loopback()), mode);
    }
    int connectCaller(int nport, const ScriptedController& to)
    {
        closeAtEnd(nport);
        return mbtcpConnect(nport, to.port(), testsupport::loopback());
    }
};

inline std::vector<Frame> ofFunction(const std::vector<Frame>& frames, std::uint8_t function)
{
    std::vector<Frame> out;
    for (const Frame& f : frames)
        if (f.function() == function)
            out.push_back(f);
    return out;
}

// "fn/id" per frame, e.g. "60/7 62/8 61/7": ids and order in one text.
inline std::string idsOf(const std::vector<Frame>& frames, std::size_t from = 0, std::size_t count = SIZE_MAX)
{
    std::string out;
    for (std::size_t i = from; i < frames.size() && i - from < count; ++i) {
        char piece[24];
        std::snprintf(piece, sizeof piece, "%s%02X/%u", out.empty() ? "" : " ", frames[i].function(),
                      static_cast<unsigned>(frames[i].id()));
        out += piece;
    }
    return out;
}

} // namespace workertest
