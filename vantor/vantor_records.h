/*
 * libvantor, the less common half: for hosts that frame requests themselves,
 * copy rows of the connection table or write to Api.log themselves. Most
 * hosts need none of it; vantor/vantor.h includes this header.
 */
#ifndef VANTOR_VANTOR_RECORDS_H
#define VANTOR_VANTOR_RECORDS_H

#include <stdint.h>
/* MinGW's and Linux's hosts get a CString of the library's own; the one of
 * hosts built with Microsoft's compiler is MFC's. */
#if defined(__cplusplus) && !defined(_MSC_VER)
#include <string>
#if defined(_WIN32)
#include <memory>
#endif
#endif

#if !defined(VANTOR_API)
#if defined(_WIN32)
/* The DLL's export table comes from its .def; hosts built with Microsoft's
 * compiler import the calls, MinGW's reach them through vantor.dll.a. */
#if defined(_MSC_VER) && !defined(VANTOR_BUILDING)
#define VANTOR_API __declspec(dllimport)
#else
#define VANTOR_API
#endif
#elif defined(VANTOR_BUILDING)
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

/* Keep-alive settings record; the library sets no keep-alive of its own.
 * Windows has the record in <mstcpip.h>, which a host includes to use it, in
 * any order with this header; the library's assignment is exported all the
 * same. */
#if defined(_WIN32) && !defined(VANTOR_BUILDING)
struct tcp_keepalive;
#else
typedef struct tcp_keepalive {
    uint32_t onoff;
    uint32_t keepalivetime;
    uint32_t keepaliveinterval;
#ifdef __cplusplus
    VANTOR_API tcp_keepalive& operator=(const tcp_keepalive& other);
#endif
} tcp_keepalive;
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

#if defined(_MSC_VER)
/* Hosts built with Microsoft's compiler pass the log calls MFC's wide
 * string, as a Unicode MFC host's CString is. It is named here by its
 * template names only, so that neither MFC nor its headers are needed to
 * include this one. */
namespace ATL {
template <typename BaseType, class StringTraits>
class CStringT;
template <typename BaseType>
class ChTraitsCRT;
} // namespace ATL
template <typename BaseType, class StringIterator>
class StrTraitMFC_DLL;
typedef ATL::CStringT<wchar_t, StrTraitMFC_DLL<wchar_t, ATL::ChTraitsCRT<wchar_t>>> VantorWideCString;
typedef VantorWideCString VantorMfcStringArgument;
typedef VantorWideCString& VantorMfcStringReference;

VANTOR_API void AppLogOut(VantorWideCString text);
VANTOR_API int FileWriteline(VantorWideCString& path, VantorWideCString& text);
VANTOR_API void WriteMultiData(VantorWideCString caption, unsigned char* data, int length);
#else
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

#if defined(_WIN32)
/* The DLL's log calls are those of Microsoft's compiler for MFC's CString:
 * an object of one pointer, to characters that follow the string's header
 * (its manager, length, allocated length and reference count). A string
 * passed by value is a copy that the callee releases: x86-64 passes a
 * pointer to the copy, i686 the copy itself. These are the same calls in
 * this compiler's terms; the CString calls below build the string for them. */
struct VantorMfcString {
    wchar_t* pszData;
};
struct VantorMfcStringReference {
    VantorMfcString* object;
};
namespace vantor_mfc {
#if defined(__x86_64__)
struct StringArgument {
    VantorMfcString* copy;
};
inline StringArgument argumentOf(VantorMfcString& copy)
{
    StringArgument argument = {&copy};
    return argument;
}
inline VantorMfcString& copyOf(StringArgument& argument) { return *argument.copy; }
#elif defined(__i386__)
typedef VantorMfcString StringArgument;
inline StringArgument argumentOf(VantorMfcString& copy) { return copy; }
inline VantorMfcString& copyOf(StringArgument& argument) { return argument; }
#else
#error "the log calls' string passing is known for x86-64 and i686"
#endif
} // namespace vantor_mfc
typedef vantor_mfc::StringArgument VantorMfcStringArgument;

VANTOR_API void AppLogOut(VantorMfcStringArgument text);
VANTOR_API int FileWriteline(VantorMfcStringReference path, VantorMfcStringReference text);
VANTOR_API void WriteMultiData(VantorMfcStringArgument caption, unsigned char* data, int length);
#endif

#if !defined(_WIN32) || defined(VANTOR_BUILDING)
VANTOR_API void AppLogOut(CString text);                    /* one entry: timestamp line, then the text */
VANTOR_API int FileWriteline(CString& path, CString& text); /* appends one line; 1 written, 0 file not opened */
VANTOR_API void WriteMultiData(CString caption, unsigned char* data, int length); /* caption + "%x-" per byte */
#else
namespace vantor_mfc {
struct StringData;
/* The manager of a string this header builds. The DLL frees a string whose
 * last reference it releases through the second entry of the manager's
 * table, as MFC's managers are laid out; the storage is the caller's, so
 * Free only counts. */
class StringManager {
public:
    virtual void* Allocate(int length, int characterSize)
    {
        (void)length;
        (void)characterSize;
        return 0;
    }
    virtual void Free(StringData* data)
    {
        (void)data;
        ++freed;
    }
    int freed = 0;
};
struct StringData {
    StringManager* manager;
    int dataLength;
    int allocLength;
    long refs;
};
/* One text in MFC's layout, with one reference, for one call. */
class StringCopy {
public:
    explicit StringCopy(const CString& text)
            : length_(static_cast<int>(text.GetLength())),
              storage_(new StringData[2 + (length_ + 1) * sizeof(wchar_t) / sizeof(StringData)]())
    {
        StringData* data = storage_.get();
        data->manager = &manager_;
        data->dataLength = length_;
        data->allocLength = length_;
        data->refs = 1;
        object_.pszData = reinterpret_cast<wchar_t*>(data + 1);
        std::char_traits<wchar_t>::copy(object_.pszData, text.GetString(), static_cast<std::size_t>(length_));
        object_.pszData[length_] = L'\0';
    }
    StringArgument argument() { return argumentOf(object_); }
    VantorMfcStringReference reference()
    {
        VantorMfcStringReference reference = {&object_};
        return reference;
    }

private:
    StringManager manager_;
    int length_;
    std::unique_ptr<StringData[]> storage_;
    VantorMfcString object_;
};
} // namespace vantor_mfc

/* one entry: timestamp line, then the text */
inline void AppLogOut(CString text)
{
    vantor_mfc::StringCopy copy(text);
    AppLogOut(copy.argument());
}
/* appends one line; 1 written, 0 file not opened */
inline int FileWriteline(CString& path, CString& text)
{
    vantor_mfc::StringCopy pathCopy(path);
    vantor_mfc::StringCopy textCopy(text);
    return FileWriteline(pathCopy.reference(), textCopy.reference());
}
/* caption + "%x-" per byte */
inline void WriteMultiData(CString caption, unsigned char* data, int length)
{
    vantor_mfc::StringCopy copy(caption);
    WriteMultiData(copy.argument(), data, length);
}
#endif
#endif /* _MSC_VER */
#endif /* __cplusplus */

#endif /* VANTOR_VANTOR_RECORDS_H */
