// A worker's local image: the two descriptor tables and their buffers, the
// definition request that tells the controller what to send, the copy of an
// answer into the image and the consistent snapshot of it.
#pragma once

#include "vantor/worker/worker_record.h"

#include <cstddef>
#include <cstdint>

namespace vantor::worker {

// The record's main and Y tables, created on first use for the mode then in
// force; null while the library-wide connected flag is 0 or for a mode
// without tables.
PLC_DATA_ITEM* GetLocalBuf(APIEX_DATA* rec);
PLC_DATA_ITEM* GetLocalBufY(APIEX_DATA* rec);

// Stores `mode` in the record unless an image made for another mode exists;
// false then, and nothing changes. Tables already handed out keep their
// layout until unload, and answers of another layout could never fill them:
// they would be served frozen.
bool setModeKeepingImage(APIEX_DATA* rec, int mode);

// Builds the definition request of `definition` into `frame` (kFrameBufferBytes
// long) with the next transaction id. Returns its length and the expected
// answer length through `expected`; 0 for a definition without tables.
std::size_t BuildDefineCmd(Definition definition, std::uint8_t* frame, int& expected);

// Copies the register data of one answer, laid out as `blocks` (those of
// the definition the answer belongs to), into the image of `mode`. Nothing
// is copied while the image is not available or was made for another mode.
void CopyToLocalBuf(APIEX_DATA* rec, const std::uint8_t* data, int mode, const std::vector<AnswerBlock>& blocks);

// What one copy of a snapshot did: `bytes` copied, the image's size when
// dest is null, 0 when the image is not available or room is short; and
// `imageBytes`, the image's size, 0 when the image is not available.
struct SnapshotCopy {
    int bytes = 0;
    int imageBytes = 0;
};

// The snapshot of the main (y false) or Y image into `dest`, with `room`
// bytes, in one look at the image: a caller learns why it failed from the
// same look, not from a second one that may find the image changed.
SnapshotCopy takeSnapshot(APIEX_DATA* rec, bool y, std::uint8_t* dest, int room);
// The bytes takeSnapshot copied.
inline int copySnapshot(APIEX_DATA* rec, bool y, std::uint8_t* dest, int room)
{
    return takeSnapshot(rec, y, dest, room).bytes;
}

} // namespace vantor::worker
