/*
 * Decides which fault strikes a request and turns the normal answer into what goes out under it.
 * FaultPlan::take yields the fault for an arriving request, shapeDelivery alters, cuts, delays or
 * drops the answer accordingly, and withHeldAnswer then merges in the answer an earlier request
 * left behind. That last step must follow shapeDelivery, since it turns a Hold into something that
 * can be sent. FaultPlan guards both its containers with one mutex; the free functions work only
 * on what the caller passes.
 */
#include "sim/faults.h"

#include "sim/frames.h"

#include <algorithm>

namespace plcsim {
namespace {

constexpr std::uint8_t kExtraByte = 0xEE;

std::vector<Piece> split(const std::vector<std::uint8_t>& answer, const std::vector<std::size_t>& cuts, int pauseMs)
{
    // With a 12-byte answer, cuts 4, 4, 20, 8 and a pause of 50, bytes 0-3 go at once, then 4-7
    // and 8-11 after 50 ms each; the second 4 and the 20 are skipped.
    std::vector<Piece> pieces;
    std::size_t begin = 0;
    for (std::size_t cut : cuts) {
        // Cuts out of order or past the end would make empty or inverted pieces.
        if (cut <= begin || cut >= answer.size()) {
            continue;
        }
        pieces.push_back({{answer.begin() + begin, answer.begin() + cut}, pieces.empty() ? 0 : pauseMs});
        begin = cut;
    }
    pieces.push_back({{answer.begin() + begin, answer.end()}, pieces.empty() ? 0 : pauseMs});
    return pieces;
}

// Function | 0x80 and the code at byte 8, the rest zero, as long as the
// normal answer (the error a client that checks only the length accepts) or
// `length` bytes; never shorter than the code needs.
std::vector<std::uint8_t> privateError(const std::uint8_t* request, const std::vector<std::uint8_t>& answer,
                                       std::uint8_t code, std::size_t length)
{
    constexpr std::size_t kShortest = 9;
    std::vector<std::uint8_t> bytes = answer;
    // A length of 0 selects the normal answer's size. The floor of 9 keeps the writes to bytes 7
    // and 8 inside the vector.
    bytes.resize(std::max(length == 0 ? answer.size() : length, kShortest));
    bytes[7] = static_cast<std::uint8_t>(request[7] | 0x80);
    bytes[8] = code;
    std::fill(bytes.begin() + 9, bytes.end(), 0);
    frames::sealLength(bytes);
    return bytes;
}

} // namespace

Delivery shapeDelivery(const Fault& fault, const std::uint8_t* request, const std::vector<std::uint8_t>& answer)
{
    Delivery delivery;
    std::vector<std::uint8_t> bytes = answer;
    switch (fault.kind) {
    case FaultKind::None: break;
    case FaultKind::Silent: return {AfterRequest::Nothing, {}};
    case FaultKind::Close: return {AfterRequest::Close, {}};
    case FaultKind::Reset: return {AfterRequest::Reset, {}};
    case FaultKind::Delay: delivery.pieces.push_back({std::move(bytes), fault.pauseMs}); return delivery;
    case FaultKind::Lag:
        delivery.lagged = true;
        delivery.pieces.push_back({std::move(bytes), fault.pauseMs});
        return delivery;
    case FaultKind::Split: delivery.pieces = split(answer, fault.splitAt, fault.pauseMs); return delivery;
    case FaultKind::WrongTid: {
        // The cast wraps transaction id 0xFFFF to 0.
        const std::uint16_t tid = static_cast<std::uint16_t>(frames::readU16(request) + 1);
        bytes[0] = static_cast<std::uint8_t>(tid >> 8);
        bytes[1] = static_cast<std::uint8_t>(tid & 0xFF);
        break;
    }
    case FaultKind::ExtraBytes:
        // The length field keeps its old value, so the added bytes lie past the end the header
        // states. A negative count becomes 0 before the cast, which would otherwise make it huge.
        bytes.insert(bytes.end(), static_cast<std::size_t>(std::max(fault.extraBytes, 0)), kExtraByte);
        break;
    // Without the minimum, a limit above the answer's size would pad it with zeros. The length
    // field still states the full size.
    case FaultKind::Truncate: bytes.resize(std::min(bytes.size(), fault.truncateTo)); break;
    case FaultKind::Exception: frames::errorAnswer(request, fault.exceptionCode, bytes); break;
    case FaultKind::PrivateError: bytes = privateError(request, answer, fault.exceptionCode, fault.errorLength); break;
    case FaultKind::HoldUntilNext: delivery.action = AfterRequest::Hold; break;
    }
    delivery.pieces.push_back({std::move(bytes), 0});
    return delivery;
}

Delivery withHeldAnswer(std::vector<std::uint8_t>& held, Delivery delivery)
{
    // The old answer is taken out before a new one is stored; otherwise a Hold would release its
    // own answer at once. With two Holds in a row, the second request sends the first answer and
    // leaves its own in `held`.
    std::vector<std::uint8_t> released;
    released.swap(held);
    if (delivery.action == AfterRequest::Hold) {
        for (Piece& piece : delivery.pieces) {
            held.insert(held.end(), piece.bytes.begin(), piece.bytes.end());
        }
        delivery.action = AfterRequest::Nothing;
        delivery.pieces.clear();
    }
    if (!released.empty()) {
        // On arrival, before any pause of this request's own answer.
        delivery.pieces.insert(delivery.pieces.begin(), Piece{std::move(released), 0});
    }
    return delivery;
}

void FaultPlan::addNext(int count, const Fault& fault)
{
    // take() removes an entry when its count drops to exactly 0, so one planned with 0 or less
    // would go negative and block the queue.
    if (count <= 0) {
        return;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    next_.emplace_back(count, fault);
}

void FaultPlan::setForConnection(int connection, const Fault& fault)
{
    std::lock_guard<std::mutex> lock(mutex_);
    byConnection_[connection] = fault;
}

void FaultPlan::clear()
{
    std::lock_guard<std::mutex> lock(mutex_);
    next_.clear();
    byConnection_.clear();
}

Fault FaultPlan::take(int connection)
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (!next_.empty()) {
        // Copied, because pop_front may destroy the entry before the return.
        Fault fault = next_.front().second;
        if (--next_.front().first == 0) {
            next_.pop_front();
        }
        return fault;
    }
    // Unlike a queued fault, this one is not used up: it applies until replaced or cleared.
    const auto found = byConnection_.find(connection);
    return found == byConnection_.end() ? Fault{} : found->second;
}

} // namespace plcsim
