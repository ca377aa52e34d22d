/*
 * libvantor, the less common half: for hosts that frame requests themselves,
 * copy rows of the connection table or write to Api.log themselves. Most
 * hosts need none of it; vantor/vantor.h includes this header.
 */
#ifndef VANTOR_VANTOR_RECORDS_H
#define VANTOR_VANTOR_RECORDS_H

#include <stdint.h>
#ifdef __cplusplus
#include <string>
#endif

#if !defined(VANTOR_API)
#if defined(VANTOR_BUILDING)
#define VANTOR_API __attribute__((visibility("default")))
#else
#define VANTOR_API
#endif
#endif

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

/* Keep-alive settings record; the library sets no keep-alive of its own. */
typedef struct tcp_keepalive {
    uint32_t onoff;
    uint32_t keepalivetime;
    uint32_t keepaliveinterval;
#ifdef __cplusplus
    VANTOR_API tcp_keepalive& operator=(const tcp_keepalive& other);
#endif
} tcp_keepalive;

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
/* Wide-character text of the log calls. */
class CString {
public:
    CString() = default;
    CString(const wchar_t* text) : text_(text ? text : L"") {}
    CString(const wchar_t* text, unsigned long length) : text_(text ? text : L"", text ? length : 0) {}
    const wchar_t* GetString() const { return text_.c_str(); }
    operator const wchar_t*() const { return text_.c_str(); }
    unsigned long GetLength() const { return static_cast<unsigned long>(text_.size()); }
    CString& operator+=(const CString& more)
    {
        text_ += more.text_;
        return *this;
    }
    bool operator==(const CString& other) const { return text_ == other.text_; }

private:
    std::wstring text_;
};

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
VANTOR_API void AppLogOut(CString text);                    /* one entry: timestamp line, then the text */
VANTOR_API int FileWriteline(CString& path, CString& text); /* appends one line; 1 written, 0 file not opened */
VANTOR_API void WriteMultiData(CString caption, unsigned char* data, int length); /* caption + "%x-" per byte */
VANTOR_API void WriteErrorInfo(emErrorType kind, unsigned char* sent, int sentLength, unsigned char* received,
                               int receivedLength, int value);
#endif /* __cplusplus */

#endif /* VANTOR_VANTOR_RECORDS_H */
