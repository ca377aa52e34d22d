// Arbitrary request bytes to the simulator, as one connection's stream: the
// frames are cut with frameSize and answered one after the other, each
// answer shaped by a fault that the first byte picks, as the connection
// does. The simulator is the tests' peer: a fault of its own would pass for
// one of the client's.

#include "sim/faults.h"
#include "sim/frames.h"
#include "sim/memory.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

void check(bool condition)
{
    if (!condition)
        std::abort();
}

plcsim::Fault faultFor(std::uint8_t selector)
{
    plcsim::Fault fault;
    fault.kind = static_cast<plcsim::FaultKind>(selector % 13);
    fault.splitAt = {static_cast<std::size_t>(selector % 7 + 1), static_cast<std::size_t>(selector % 31 + 8)};
    fault.extraBytes = selector % 5;
    fault.truncateTo = selector % 17;
    fault.exceptionCode = selector;
    return fault;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    static plcsim::Banks banks; // 384 KB: kept between inputs, as a server's memory is
    plcsim::ReadList list;
    std::vector<std::uint8_t> answer;
    std::vector<std::uint8_t> held;
    const plcsim::Fault fault = faultFor(data[0]);
    const std::uint8_t* stream = data + 1;
    std::size_t left = size - 1;
    for (;;) {
        const std::ptrdiff_t frame = plcsim::frames::frameSize(stream, left);
        if (frame <= 0)
            break;
        check(static_cast<std::size_t>(frame) >= plcsim::frames::kMinFrameSize &&
              static_cast<std::size_t>(frame) <= left &&
              static_cast<std::size_t>(frame) <= plcsim::frames::kMaxFrameSize);
        plcsim::frames::answer(stream, static_cast<std::size_t>(frame), banks, list, answer);
        // Every answer is a whole frame for the same transaction and unit.
        check(answer.size() >= 9);
        check(plcsim::frames::readU16(answer.data() + 4) == answer.size() - 6);
        check(answer[0] == stream[0] && answer[1] == stream[1] && answer[6] == stream[6]);
        const plcsim::Delivery delivery = plcsim::withHeldAnswer(held, plcsim::shapeDelivery(fault, stream, answer));
        check(delivery.action != plcsim::AfterRequest::Hold);
        stream += frame;
        left -= static_cast<std::size_t>(frame);
    }
    return 0;
}
