// The worker's two write queues and the write request built from them.
#pragma once

#include "vantor/worker/worker_record.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vantor::worker {

constexpr std::size_t kMaxWordsPerRequest = 180;
constexpr std::size_t kMaxCoilsPerRequest = 30;
// _SetAxisNum queues the new axis count to this register.
constexpr std::uint16_t kAxisCountRegister = 1000;

// Set by every SetCoilState, whatever its connection and result; the worker
// logs the time since it after each write request that succeeds.
extern std::atomic<std::uint32_t> g_dwCoilTick;

// Removes and returns the oldest `limit` entries (all of them when fewer).
std::vector<WRITE_ITEM> takeFront(std::deque<WRITE_ITEM>& queue, std::size_t limit);

// Why queueing is refused, or 0 when it is not: VANTOR_E_NOT_CONNECTED while
// the library-wide connected flag or the record's link is down, and
// VANTOR_E_ARGUMENT in a mode without tables. Such a worker never defines
// nor reads, so nothing would ever confirm its link: writes accepted there
// would wait in the queue unseen.
int writeRefusal(const APIEX_DATA* rec);
bool refusesWrites(const APIEX_DATA* rec);

// Append under the queue's lock; 1 queued, 0 refused. The word items of one
// call are adjacent in the queue.
int PushCoilWrite(APIEX_DATA* rec, WRITE_ITEM item);
int PushWordWrite(APIEX_DATA* rec, const WRITE_ITEM* items, std::size_t count);

// Stores the axis count and asks for a new definition; queues the count to
// register kAxisCountRegister unless writes are refused. 0 when the count is
// over the mode's limit, and then nothing changes.
int setAxisNum(APIEX_DATA* rec, unsigned axisCount);

// The worker's take from the queues at the top of a pass, under the word
// queue's lock: the pending redefinition (cleared; the caller sets it again
// if the definition fails) and, when `takeWords`, the next word batch. Taken
// together, a write that _SetAxisNum queued is never in a batch taken before
// its redefinition.
bool takeRedefinition(APIEX_DATA* rec, bool takeWords, std::vector<WRITE_ITEM>& words);
std::vector<WRITE_ITEM> takeCoilBatch(APIEX_DATA* rec);

// The write request of a batch, from byte 0 of `frame` (kFrameBufferBytes
// long, all of it cleared) with the next transaction id; its length, or 0
// when both batches are empty.
std::size_t BuildWriteCmd(const std::vector<WRITE_ITEM>& coils, const std::vector<WRITE_ITEM>& words,
                          std::uint8_t* frame);

} // namespace vantor::worker
