/*
 * libvantor: Modbus TCP client for PLCs and motion controllers.
 *
 * Result contract of every call: 1 (or a count) for success, 0 for a refusal
 * or a failed exchange. The details of a failure go to Api.log, in the
 * directory of the host's executable. No call throws, and every network wait
 * is bounded.
 *
 * Transactions: one at a time in the whole library, whatever the connection,
 * in the order the calls asked for them. A call waits for the transactions
 * that were already waiting when it came, then runs its own: behind a silent
 * server each costs up to 100 receive waits plus 100 ms (about 0.25 s with the
 * default 1 ms wait), so n callers queued behind one such server wait up to
 * n of those.
 *
 * Parallel transactions, chosen by the host: with the environment variable
 * VANTOR_EXCHANGE_LOCK=connection when the library is loaded, or with
 * mbtcpSetExchangeLock(1), transactions on different connections run side by
 * side and a silent server holds up only the calls on its own connection;
 * calls on one connection still run one at a time. Traces in Api.log of
 * different connections may then come entry between entry; each trace's
 * entries stay together. VANTOR_EXCHANGE_LOCK=library (or unset) keeps the
 * one lock; any other value keeps it too and writes one line saying so.
 *
 * Connection numbers index a table of VANTOR_TABLE_ROWS rows: 0 to
 * VANTOR_TABLE_ROWS - 2 (510) for mbtcpConnect; row
 * n + VANTOR_WORKER_ROW_OFFSET is the background worker's row of connection
 * n, so the worker calls take 0 to
 * VANTOR_TABLE_ROWS - 1 - VANTOR_WORKER_ROW_OFFSET (256). Calls given a
 * number outside the table refuse it.
 *
 * This header declares the calls a host uses: connections, the standard
 * function codes, why a call failed, the background worker, and (C++) the
 * batch lists and the motion command. vantor_records.h, which it includes,
 * has the rest: request builders for hosts that frame requests themselves,
 * the row record and its assignment, and the log calls. docs/reference.md
 * tells every call's parameters, units, results and refusals.
 */
#ifndef VANTOR_VANTOR_H
#define VANTOR_VANTOR_H

#include <stdint.h>

/* The export macro, per system. */
#include "vantor/vantor_system.h"

/* The connection table: its rows, and the offset from a connection's row to
 * the row of its background worker. */
#define VANTOR_TABLE_ROWS 512
#define VANTOR_WORKER_ROW_OFFSET 255

/* One block of a worker's image: the block's buffer, the offset of its last
 * register (the block holds nLast + 1 registers; an entry whose nLast is 0
 * ends a table) and the bytes per register (2). The buffer holds the
 * registers in ascending address order, high byte first, as on the wire. */
typedef struct PLC_DATA_ITEM {
    unsigned char* pData;
    int32_t nLast;
    int32_t nSize;
} PLC_DATA_ITEM;

#ifdef __cplusplus
extern "C" {
#endif

/* Connections. ip is in network byte order, as inet_addr gives it. */
VANTOR_API int mbtcpConnect(int nport, int port,
                            uint32_t ip); /* 1 connected; 0 refused (row open, number out of range) or failed */
VANTOR_API int mbtcpConnectString(int nport, int port, const char* ip); /* as mbtcpConnect, address as dotted text */
VANTOR_API int mbtcpClose(int nport);               /* closes the row, clears the connected flag; 1 */
VANTOR_API int mbtcpSetDelay(int nport, int delay); /* receive wait for the next connect; 1 */
VANTOR_API int mbtcpSetTimeout(
    int nport,
    int timeout); /* send time-out (ms) of row nport and nport + VANTOR_WORKER_ROW_OFFSET for the next connect; 1 */

/* Our addition, not one of the original calls: the dotted IPv4 address of
 * host, an address in numbers or a host name (localhost, a name of the hosts
 * file, a name in DNS), for the calls above that take dotted text; written
 * NUL-terminated into address, which holds size bytes, at least
 * VANTOR_ADDRESS_TEXT_SIZE. 1 found; 0 for a null or empty host, a null
 * address or a smaller size (VANTOR_E_ARGUMENT, mbtcpErrorText names the
 * argument), and for a name without an IPv4 address (VANTOR_E_UNKNOWN_HOST,
 * mbtcpErrorText names the host and the resolver's reason), with address
 * untouched. Numbers and names of the hosts file are answered at once; a
 * name the resolver asks DNS for takes the resolver's time, its own
 * time-outs and retries, which no call here bounds. */
#define VANTOR_ADDRESS_TEXT_SIZE 16
VANTOR_API int mbtcpHostAddress(const char* host, char* address, int size);

/* Standard function codes. The whole answer frame lands in recv (data from
 * byte 9 for reads); *recvLen receives the number of bytes collected.
 * A closed connection is reconnected to its last address first. */
VANTOR_API int mbtcpfcn01(int nport, int unit, int start, int quantity, unsigned char* recv,
                          int* recvLen); /* read coils */
VANTOR_API int mbtcpfcn02(int nport, int unit, int start, int quantity, unsigned char* recv,
                          int* recvLen); /* read discrete inputs */
VANTOR_API int mbtcpfcn03(int nport, int unit, int start, int quantity, unsigned char* recv,
                          int* recvLen); /* read holding registers */
VANTOR_API int mbtcpfcn04(int nport, int unit, int start, int quantity, unsigned char* recv,
                          int* recvLen); /* read input registers */
VANTOR_API int mbtcpfcn05(int nport, int unit, int address, int quantity, int value, unsigned char* recv,
                          int* recvLen); /* write one coil (value != 0: on); quantity unused */
VANTOR_API int mbtcpfcn06(int nport, int unit, int address, int quantity, int value, unsigned char* recv,
                          int* recvLen); /* write one register (low 16 bits); quantity unused */
VANTOR_API int mbtcpfcn15(int nport, int unit, int start, int quantity, unsigned short* data, unsigned char* recv,
                          int* recvLen); /* write coils, packed 8 per byte in data */
VANTOR_API int mbtcpfcn16(int nport, int unit, int start, int quantity, unsigned short* data, unsigned char* recv,
                          int* recvLen); /* write registers, one word each */

/* Why a call failed. mbtcpLastError gives the calling thread's reason for
 * its last failed call of libvantor or libmerrow; a successful call leaves it
 * as it was, as errno is left. A reason is a kind (VANTOR_ERROR_KIND) and a
 * detail in its low 16 bits (VANTOR_ERROR_DETAIL): the system error of a
 * failed connect, send or receive, the code of an exception answer. When the
 * thread's last reason is a refused argument, mbtcpErrorText names the
 * argument and what the call allows. */
#define VANTOR_ERROR_KIND(reason) ((int)(reason) & ~0xFFFF)
#define VANTOR_ERROR_DETAIL(reason) ((int)(reason)&0xFFFF)
enum {
    VANTOR_OK = 0,
    VANTOR_E_ARGUMENT = 1 << 16,           /* a connection number, count, address or pointer the call refuses */
    VANTOR_E_NOT_CONNECTED = 2 << 16,      /* the connection, link or worker is not open */
    VANTOR_E_ALREADY_OPEN = 3 << 16,       /* mbtcpConnect on a connection that is open */
    VANTOR_E_CONNECT_REFUSED = 4 << 16,    /* the connect failed; detail: system error */
    VANTOR_E_CONNECT_TIMEOUT = 5 << 16,    /* no connect within its second; detail: system error */
    VANTOR_E_SEND = 6 << 16,               /* the request could not be sent; detail: system error */
    VANTOR_E_NO_ANSWER = 7 << 16,          /* nothing came back within the receive loop */
    VANTOR_E_SHORT_ANSWER = 8 << 16,       /* fewer bytes came than the answer has */
    VANTOR_E_WRONG_ID = 9 << 16,           /* a whole answer, of another transaction */
    VANTOR_E_CONNECTION_LOST = 10 << 16,   /* closed or reset while waiting; detail: system error, 0 for a close */
    VANTOR_E_EXCEPTION = 11 << 16,         /* a Modbus exception answer; detail: its exception code */
    VANTOR_E_PRIVATE_ERROR = 12 << 16,     /* an error answer of a private code; detail: its error code */
    VANTOR_E_UNEXPECTED_ANSWER = 13 << 16, /* an answer of another function, or with fewer items than asked */
    VANTOR_E_BUSY = 14 << 16,              /* mbtcpSetExchangeLock while a transaction was in progress */
    VANTOR_E_UNKNOWN_HOST = 15 << 16       /* mbtcpHostAddress found no IPv4 address for the name */
};
VANTOR_API int mbtcpLastError(void);               /* the calling thread's last reason; VANTOR_OK if none yet */
VANTOR_API const char* mbtcpErrorText(int reason); /* an English sentence for a reason; never null */
/* mbtcpErrorText's sentence is kept per thread: it stays valid, and
 * unchanged, until the same thread calls mbtcpErrorText again or ends;
 * other threads' calls leave it alone. Copy it to keep it longer; never free
 * it. */
/* For libraries built on this one (libmerrow): records the calling thread's
 * reason for a call that failed before it reached libvantor. libmerrow looks
 * it up at run time and runs without it on a libvantor that lacks it. */
VANTOR_API void mbtcpSetLastError(int reason);
/* The same for a refused argument: records VANTOR_E_ARGUMENT with `why`, the
 * sentence that names the argument and what the call allows, which
 * mbtcpErrorText then gives after "the call refused an argument: ". A null
 * `why` records the refusal without a sentence. */
VANTOR_API void mbtcpSetLastRefusal(const char* why);

/* The exchange lock (see the top of this header): perConnection 0, one
 * transaction at a time in the library (the default); nonzero, one per
 * connection. Takes effect only while no transaction is in progress or
 * waiting in the library: 1 in force (also when it already was); 0, with
 * nothing changed, while one is (mbtcpLastError: VANTOR_E_BUSY). */
VANTOR_API int mbtcpSetExchangeLock(int perConnection);

/* Background worker of connection nport (0 to 256): a connection of its own
 * in row nport + VANTOR_WORKER_ROW_OFFSET, which keeps a local image of the controller's axis and
 * Y registers up to date and sends the writes queued below.
 *
 * StartApiExProcess: stores the mode (0: 30 axis blocks of 25 registers from
 * 5000 and the Y blocks 8000 and 9000 of 64; 1: 12 axis blocks of 18 and the
 * Y blocks 6000 and 6020 of 16; mode 1 also sets the axis count to 12), the
 * controller's TCP port and IPv4 address (network order, as mbtcpConnect
 * takes it), starts the worker once and connects its row from the calling
 * thread. 1 whatever the connect's outcome (the worker keeps reconnecting);
 * 0 for a connection number or port outside the table, with nothing started,
 * and for a mode other than the one the worker's image was made for once the
 * image exists (its tables keep their layout until unload).
 * The worker waits five receive calls of its row's receive wait, with 5 ms
 * pauses, for an answer: about 30 ms with the defaults. A controller that
 * answers more slowly needs a longer wait: call
 * mbtcpSetDelay(nport + VANTOR_WORKER_ROW_OFFSET, ...) before
 * StartApiExProcess. Workers stop when the library is unloaded. */
VANTOR_API int StartApiExProcess(int nport, int nIpPort, int nIpAddr, int nMode);

/* The worker's image descriptor tables (main: one entry per axis block of the
 * mode, whatever the axis count; Y: the two Y blocks), walked up to the entry
 * whose nLast is 0. Null while connection nport's own row is closed, while the
 * library-wide connected flag is 0 (after any mbtcpClose until the next
 * connect), or for a mode without tables. The pointers stay valid until the
 * library is unloaded. The worker writes the buffers while hosts read them:
 * a block read through them may be partly from one answer and partly from
 * the next. CopyPlcDataFromLocalBuf gives a copy that never is. */
VANTOR_API PLC_DATA_ITEM* GetPlcDataFromLocalBuf(int nport);
VANTOR_API PLC_DATA_ITEM* GetPlcDataFromLocalBuf_Y(int nport);

/* Copies the main image (bY 0) or the Y image (bY nonzero) into pDest: every
 * block's buffer in table order, back to back, exactly the bytes the tables
 * above point at, all of them from one answer of the controller. Returns the
 * bytes copied; with pDest null, the size of the image, copying nothing; 0,
 * leaving pDest untouched, where the table would be null or when nBytes is
 * smaller than the image. */
VANTOR_API int CopyPlcDataFromLocalBuf(int nport, int bY, unsigned char* pDest, int nBytes);

/* Queued writes: they return at once and go out in the worker's next write
 * request, oldest first, at most 30 coils and 180 registers per request. A
 * request that fails seven times is dropped with its writes. 1 queued; 0
 * refused while the library-wide connected flag or the worker's link is down,
 * and in a mode without tables (neither 0 nor 1), whose worker never reads
 * and so never confirms its link. Addresses and values use their low 16 bits. */
VANTOR_API int SetCoilState(int nport, int address, int state); /* state nonzero: on */
VANTOR_API int SetWord(int nport, int address, int value);
VANTOR_API int SetDoubleWord(int nport, int address, int value); /* low half at address, high half at address + 1 */
/* Number of axis blocks the worker reads (mode 0: at most 30, mode 1: at most
 * 12); sends a new definition, then queues the count to register 1000 as
 * SetWord does. 1 accepted (even when the write is refused); 0 over the limit. */
VANTOR_API int _SetAxisNum(unsigned short axisCount, int nport);

#ifdef __cplusplus
} /* extern "C" */

/* Batch lists and the motion command: private codes 0x60, 0x61, 0x62 on unit
 * id 1, 1 for an accepted answer, 0 otherwise. The batch calls reconnect a
 * closed connection, carry transaction id 0 without taking one, and hand the
 * whole answer to recv (filled byte by byte), which must hold its length:
 * 14 + 2 x registerCount, plus bitCount / 8 + 1 when there are bits.
 * A late batch answer would pass for the next one's (id 0 too): after a batch
 * call that did not get a whole answer, the next batch call on the connection
 * closes it and connects again to the same address and port first (logged as
 * any close and connect). A controller that keeps the list per connection
 * has then lost it: BatchReadReg fails until the list is defined again. */
VANTOR_API int
BatchSetReadRegCfg(int nport, int bitCount, int registerCount, unsigned short* addresses,
                   int* recv); /* defines the list (bit addresses first, at most 249 in all) and reads it */
VANTOR_API int BatchReadReg(
    int nport, int expectedLength,
    int* recv); /* reads the defined list again; expectedLength: its answer length, 14 to 512, others refused */
VANTOR_API int WriteMotionCmd(
    int* values, unsigned short* addresses, unsigned short count, unsigned short bitAddress,
    int nport); /* one request: values[k] to registers addresses[k] (low half) and addresses[k] + 1, and the bit on; at
                   most 61 values; a closed connection is not reopened; an error answer (function 0xE2) of any length is
                   a refusal: 0, and mbtcpLastError() gives VANTOR_E_PRIVATE_ERROR with the code at its byte 8 */

#endif /* __cplusplus */

/* The request builders, the table's row record and the log calls. */
#include "vantor/vantor_records.h"

#endif /* VANTOR_VANTOR_H */
