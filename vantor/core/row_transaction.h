// One call's transaction on a row of the table, as the function-code calls
// and the private-code calls run it: under the row's lock, ready the row,
// build the request, exchange it. The calls differ only in what they do with
// a closed row and in the id their frames carry; each says so with the two
// choices below.
#pragma once

#include "vantor/core/connection_table.h"
#include "vantor/core/failure.h"
#include "vantor/core/request_frames.h"

#include <cstdint>
#include <mutex>
#include <optional>

namespace vantor::core {

// What a call does with a row it finds closed.
enum class ClosedRow {
    // Connect it to the row's last server; a failed connect ends the call.
    Connect,
    // The same, and a failed connect is logged as the automatic connect's
    // failure after the connect's own entries (the single-coil write does).
    ConnectAndLogFailure,
    // Leave it closed: the sends fail (the motion command).
    Leave,
};

// The transaction id a call's frame carries.
enum class FrameId {
    // The call's own, taken from the library's counter.
    Counted,
    // 0, as every batch frame: an answer that came too late for an earlier
    // batch call cannot be told from this call's own. Whatever waits on the
    // connection is dropped before the request goes out; and after a batch
    // call that did not get its whole answer, the answer may still be on its
    // way, where no drop can be sure to catch it (a controller that holds
    // answers back sends it after this request went out): the connection is
    // closed and opened again, with the row's address and port as a closed
    // row is, and the late answer stays behind on the old one.
    Zero,
};

// Row held. Readies the row for the call: closes a connection a late batch
// answer may still come on, and connects a closed row, as `closedRow` and
// `frameId` ask. False when the call ends here, with 0.
bool readyRow(int nport, ClosedRow closedRow, FrameId frameId);

// Row held. Runs the transaction of a request whose lengths the builder has
// recorded in the row, and for a frame of id 0 notes whether its answer may
// still come.
int exchangeOnRow(int nport, FrameId frameId, FrameLengths lengths, const std::uint8_t* request, std::uint8_t* receive,
                  int* received);

// Readies the row, builds the request into `request` (the call's own buffer)
// with `build`, and exchanges it with the lengths the builder gave. The
// row's lock is held from the connect to the end of the transaction, so that
// two threads finding the same row closed never both open it, and no other
// call on the row can replace the lengths in between. The request is built
// only once the row is ready: a call that ends at the connect takes no
// transaction id and leaves the row's lengths alone.
template <typename Build>
int transactOnRow(int nport, ClosedRow closedRow, FrameId frameId, std::uint8_t* request, std::uint8_t* receive,
                  int* received, Build build)
{
    try {
        std::lock_guard<std::mutex> rowLock(sock[nport].csPort);
        if (!readyRow(nport, closedRow, frameId))
            return 0;
        const std::optional<FrameLengths> lengths = build(request);
        if (!lengths) // the call's own checks of the quantity and data fell behind the builder's
            return refuseArgument("the request cannot be framed with these arguments");
        return exchangeOnRow(nport, frameId, *lengths, request, receive, received);
    } catch (...) {
        return 0;
    }
}

} // namespace vantor::core
