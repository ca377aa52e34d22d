// Traces of failed exchanges: fixed sequences of log entries with
// hexadecimal dumps of the frames sent and received.

#include "vantor/log/log.h"
#include "vantor/log/messages.h"
#include "vantor/platform/system.h"
#include "vantor/vantor.h"

#include <cwchar>
#include <mutex>

namespace vantor::log {

namespace {

// A trace is several entries; traces written at the same time (exchanges
// on different connections, once they no longer share one lock) take
// turns, so that each trace's entries stay together. Entries of other
// writers may still come between them.
std::mutex g_traceMutex;

// The id is not range-checked: it must lie in 4004 to 4009, and a new id needs its entry in
// kTraceTexts. Id 4007 picks index 3.
const wchar_t* traceText(int id) { return kTraceTexts[id - kFirstTraceTextId]; }

void dump(int captionId, const unsigned char* data, int length) { writeFrameDump(traceText(captionId), data, length); }

void threadAndMessage(int messageId)
{
    writeFormatted(traceText(4004), static_cast<long long>(platform::currentThreadId()));
    write(traceText(messageId));
}

// Each write takes the log lock for itself, so entries of other threads may fall between these
// four.
void checkFailTrace(const unsigned char* sent, int sentLength, const unsigned char* received, int receivedLength)
{
    threadAndMessage(4007);
    dump(4006, sent, sentLength);
    dump(4009, received, receivedLength);
}

} // namespace

void writeFrameDump(const std::wstring& caption, const unsigned char* data, int length)
{
    std::wstring text = caption;
    // A null pointer, or a length of zero or less, leaves the caption alone as the entry.
    for (int i = 0; data != nullptr && i < length; ++i) {
        wchar_t hex[8];
        // No zero padding: the bytes 00 0A FF are appended as 0-a-ff-, the last dash included.
        std::swprintf(hex, sizeof hex / sizeof hex[0], L"%x-", static_cast<unsigned>(data[i]));
        text += hex;
    }
    write(text);
}

void writeErrorTrace(emErrorType kind, const unsigned char* sent, int sentLength, const unsigned char* received,
                     int receivedLength, int value)
{
    std::lock_guard<std::mutex> turn(g_traceMutex);
    switch (kind) {
    case emSendFail:
        threadAndMessage(4005);
        dump(4006, sent, sentLength);
        break;
    case emRecvFail:
        dump(4006, sent, sentLength);
        writeFormatted(kTraceTexts[4008 - kFirstTraceTextId], value);
        checkFailTrace(sent, sentLength, received, receivedLength);
        break;
    case emCheckFail: checkFailTrace(sent, sentLength, received, receivedLength); break;
    case emConnectFail: writeFormatted(kConnectFailed, platform::lastError()); break;
    default: break;
    }
}

} // namespace vantor::log

VANTOR_API void WriteMultiData(CString caption, unsigned char* data, int length)
{
    try {
        vantor::log::writeFrameDump(caption.GetString(), data, length);
    } catch (...) {
        // tracing never fails towards its caller
    }
}

VANTOR_API void WriteErrorInfo(emErrorType kind, unsigned char* sent, int sentLength, unsigned char* received,
                               int receivedLength, int value)
{
    try {
        vantor::log::writeErrorTrace(kind, sent, sentLength, received, receivedLength, value);
    } catch (...) {
    }
}
