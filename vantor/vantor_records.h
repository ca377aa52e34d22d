/*
 * libvantor, the less common half: for hosts that frame requests themselves,
 * copy rows of the connection table or write to Api.log themselves. Most
 * hosts need none of it; vantor/vantor.h includes this header.
 */
#ifndef VANTOR_VANTOR_RECORDS_H
#define VANTOR_VANTOR_RECORDS_H

#include <stdint.h>

/* The export macro and the keep-alive record's form, per system. */
#include "vantor/vantor_system.h"

/* One row of the connection table. */
typedef struct SOCKET_DATA {
    int32_t hSocket;   /* -1: closed */
    int32_t nPort;     /* server port, host order, of the last connect attempt */
    uint32_t dwIP;     /* server IPv4 address, network order, of the last attempt */
    int32_t nDelay;    /* receive wait: nDelay / 1000 ms (at least 1 ms), taken at socket creation */
    int32_t nTimeout;  /* send time-out in ms, taken at socket creation */
    uint16_t wSendLeg; /* length of the request about to be sent */
    uint16_t wReadLeg; /* length of the answer expected */
#ifdef __cplusplus
    VANTOR_API SOCKET_DATA& operator=(const SOCKET_DATA& other);
#endif
} SOCKET_DATA;

/* Keep-alive settings record; the library sets no keep-alive of its own.
 * Where the system has the record (Windows' <mstcpip.h>, which a host
 * includes to use it, in any order with this header), a host is given only
 * its name; the library's assignment is exported all the same. */
#if VANTOR_OWN_TCP_KEEPALIVE
typedef struct tcp_keepalive {
    uint32_t onoff;
    uint32_t keepalivetime;
    uint32_t keepaliveinterval;
#ifdef __cplusplus
    VANTOR_API tcp_keepalive& operator=(const tcp_keepalive& other);
#endif
} tcp_keepalive;
#else
struct tcp_keepalive;
#endif

/* Error kinds of WriteErrorInfo; any other value writes nothing. */
#ifdef __cplusplus
enum emErrorType : int {
#else
typedef enum emErrorType {
#endif
    emSendFail = 0,
    emRecvFail = 1,
    emCheckFail = 2,
    emConnectFail = 3
#ifdef __cplusplus
};
#else
} emErrorType;
#endif

#ifdef __cplusplus
/* Request builders: write the frame from byte 0 with the next transaction id,
 * record request and answer lengths in the row; 1, or 0 when refused. */
VANTOR_API int WriteFilterOfRead(int nport, int unit, unsigned char function, unsigned char* frame, int start,
                                 int quantity);
VANTOR_API int WriteFilterOfWrite(int nport, int unit, unsigned char function, unsigned char* frame, int value,
                                  int address); /* value before address */
VANTOR_API int WriteFilterOfMutlWrite(int nport, int unit, unsigned char function, unsigned char* frame,
                                      unsigned short* data, int start, int quantity);
VANTOR_API int CheckData(unsigned char* first, unsigned char* second); /* 1 when the transaction ids match */

/* Api.log. */
VANTOR_API void WriteErrorInfo(emErrorType kind, unsigned char* sent, int sentLength, unsigned char* received,
                               int receivedLength, int value);

/* Api.log's calls that take wide text: the text type is the host's
 * compiler's (MFC's CString where Microsoft's compiler builds the host). */
#include "vantor/vantor_log_calls.h"
#endif /* __cplusplus */

#endif /* VANTOR_VANTOR_RECORDS_H */
