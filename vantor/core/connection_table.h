// The process-wide connection table and the state that every part of the
// client shares: the connected flag, the transaction counter and the locks.
#pragma once

#include "vantor/core/fair_lock.h"
#include "vantor/vantor.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>

namespace vantor::core {

constexpr int kTableRows = VANTOR_TABLE_ROWS;
// Row n + kWorkerRowOffset belongs to the background worker of connection n.
constexpr int kWorkerRowOffset = VANTOR_WORKER_ROW_OFFSET;
// mbtcpConnect takes numbers below this one: all rows but the last.
constexpr int kConnectLimit = kTableRows - 1;
constexpr int kDefaultSendTimeoutMs = 200;
constexpr int kMaxTcpPort = 65535;

// One connection: the fields hosts know as SOCKET_DATA, and what the library
// keeps beside them. Every field is read and written under csPort, except
// `open`, which mirrors hSocket for readers that must not wait for the lock.
struct Row : SOCKET_DATA {
    // Held by every call on the row from its connect to the end of its
    // transaction, and by connect, close and the setters.
    std::mutex csPort;
    // The receive wait (ms) of the row's socket, fixed when the socket is
    // created, as the socket's own receive time-out is.
    int receiveWaitMs = 1;
    // Bytes of an earlier transaction may still be waiting on the connection
    // (one that failed, or an answer with more bytes than expected).
    bool mayHoldStaleBytes = false;
    // Counts the sockets the row has been given. A worker compares it with
    // the one its definition was made on: a connect from another thread
    // replaces the socket, and so changes the count, only under csPort.
    std::uint32_t connection = 0;
    // An answer to a batch call may still be on its way. Batch answers all
    // carry id 0, so it would pass for the next batch call's own: that call
    // reconnects first, which leaves the late answer on the old connection.
    bool batchAnswerMayCome = false;
    std::atomic<bool> open{false};

    // Row held. The handle is made and released only through these two, and
    // under csHandle as well, so that retire() never meets a handle while it
    // is being closed, nor one already closed whose number the system has
    // given to another file since.
    enum class Opened { Yes, Failed, Retired };
    Opened openSocket();
    void closeSocket();
    // Without the row's lock, which a worker holds through its waits: shuts
    // the connection down, so that every wait on it ends at once, and keeps
    // the row from opening a new one until reinstate().
    void retire();
    bool isRetired();
    void reinstate();

    void setSocket(int handle);

    // Used only by the calls above. Public, so that the table stays an
    // aggregate, initialised before any code of the library runs; start-up
    // runs from a load hook that may come before the other initialisers.
    std::mutex csHandle;
    bool retired = false;
};

extern std::array<Row, kTableRows> sock;

// Set by any successful connect, cleared by any close, whatever the row.
extern std::atomic<int> bConnected;
extern std::atomic<std::int32_t> nTransID;

// Serialises every transaction of the library, first come, first served.
// Lock order: a row's csPort, then csExchange.
extern FairLock& csExchange;

// Takes the next transaction id: every request gets its own.
inline std::uint16_t takeTransactionId() { return static_cast<std::uint16_t>(nTransID.fetch_add(1) & 0xFFFF); }

// False when the library's start-up failed: every call is then refused.
bool started();

inline bool isRow(int nport) { return nport >= 0 && nport < kTableRows; }
// A connection number whose worker row is in the table too.
inline bool hasWorkerRow(int nport) { return isRow(nport) && isRow(nport + kWorkerRowOffset); }

// The library's start-up, run when it is loaded.
void startUp();

} // namespace vantor::core
