#include "vantor/core/failure.h"

#include "vantor/core/private_frames.h"
#include "vantor/platform/system.h"
#include "vantor/vantor.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace vantor::core {

namespace {

// Plain characters, not strings: a thread-local object with a destructor
// makes the C++ runtime keep a thread key, and the Windows DLL's runtime
// deletes that key at unload under a lock that each thread's exit holds
// while it runs such destructors. A thread ended in the middle of its exit
// leaves the lock held, and the process's exit then waits for ever.
constexpr std::size_t kTextBytes = 1024;

thread_local int t_lastFailure = VANTOR_OK;
// What the thread's last reason was about: the sentence of a refused
// argument, the host name that has no address and why. Empty when the last
// reason carries none, as a refusal that named no argument (libmerrow's).
thread_local char t_about[kTextBytes];
thread_local char t_text[kTextBytes];

// As much of `text` as the buffer holds, ended by a null.
void keep(char (&into)[kTextBytes], const std::string& text)
{
    const std::size_t size = text.size() < kTextBytes ? text.size() : kTextBytes - 1;
    std::memcpy(into, text.data(), size);
    into[size] = '\0';
}

// The 7 header bytes, the function byte and the code byte.
constexpr int kErrorAnswerBytes = 9;
constexpr std::uint8_t kErrorFlag = 0x80;

const char* kindText(int kind)
{
    switch (kind) {
    case VANTOR_OK: return "no failure";
    case VANTOR_E_ARGUMENT: return "the call refused an argument (connection number, count, address or pointer)";
    case VANTOR_E_NOT_CONNECTED: return "the connection is not open";
    case VANTOR_E_ALREADY_OPEN: return "the connection is already open";
    case VANTOR_E_CONNECT_REFUSED: return "the connect failed";
    case VANTOR_E_CONNECT_TIMEOUT: return "the server did not accept the connection within a second";
    case VANTOR_E_SEND: return "the request could not be sent";
    case VANTOR_E_NO_ANSWER: return "no answer came in time";
    case VANTOR_E_SHORT_ANSWER: return "the answer came short";
    case VANTOR_E_WRONG_ID: return "the answer belonged to another transaction";
    case VANTOR_E_CONNECTION_LOST: return "the connection was lost while waiting for the answer";
    case VANTOR_E_EXCEPTION: return "the server answered with a Modbus exception";
    case VANTOR_E_PRIVATE_ERROR: return "the controller answered with an error";
    case VANTOR_E_UNEXPECTED_ANSWER: return "the answer was of another function or carried fewer items than asked";
    case VANTOR_E_BUSY: return "a transaction was in progress, so the exchange lock stayed as it was";
    case VANTOR_E_UNKNOWN_HOST: return "no IPv4 address was found for the host name";
    default: return "unknown reason";
    }
}

// Codes without a case, such as 7 and 9, get the general text; the number still shows, since
// reasonText prints it in front.
const char* exceptionText(int code)
{
    switch (code) {
    case 1: return "illegal function";
    case 2: return "illegal data address";
    case 3: return "illegal data value";
    case 4: return "server device failure";
    case 5: return "acknowledge";
    case 6: return "server device busy";
    case 8: return "memory parity error";
    case 10: return "gateway path unavailable";
    case 11: return "gateway target device failed to respond";
    default: return "unknown exception";
    }
}

// The kinds built by withSystemError. A new kind that carries a system error must be added here,
// or its detail is left out of the text.
bool carriesSystemError(int kind)
{
    return kind == VANTOR_E_CONNECT_REFUSED || kind == VANTOR_E_CONNECT_TIMEOUT || kind == VANTOR_E_SEND ||
           kind == VANTOR_E_CONNECTION_LOST;
}

} // namespace

void recordFailure(int reason)
{
    t_lastFailure = reason;
    t_about[0] = '\0';
}

int lastFailure() { return t_lastFailure; }

int refuseArgument(const std::string& why)
{
    recordFailure(VANTOR_E_ARGUMENT);
    keep(t_about, why);
    return 0;
}

int unknownHost(const std::string& host, const std::string& why)
{
    recordFailure(VANTOR_E_UNKNOWN_HOST);
    keep(t_about, "'" + shownHost(host) + "'" + (why.empty() ? std::string() : " (" + why + ")"));
    return 0;
}

std::string shownHost(const std::string& host)
{
    std::string out;
    for (std::size_t i = 0; i < host.size() && i < kMostHostShown; ++i) {
        const auto c = static_cast<unsigned char>(host[i]);
        out += c >= 0x20 && c < 0x7F ? static_cast<char>(c) : '?';
    }
    if (host.size() > kMostHostShown)
        out += "...";
    return out;
}

// The mask keeps a large or negative system error out of the kind's bits: -1 becomes 0xFFFF.
int withSystemError(int kind, int systemError) { return kind | (systemError & 0xFFFF); }

int connectFailure(int systemError)
{
    return withSystemError(systemError == platform::kTimedOut ? VANTOR_E_CONNECT_TIMEOUT : VANTOR_E_CONNECT_REFUSED,
                           systemError);
}

int failureOf(AnswerVerdict verdict, const std::uint8_t* answer, int received)
{
    switch (verdict) {
    case AnswerVerdict::Accepted: return VANTOR_OK;
    case AnswerVerdict::NoAnswer: return VANTOR_E_NO_ANSWER;
    case AnswerVerdict::WrongId: return VANTOR_E_WRONG_ID;
    // A short answer may be a complete error answer, so it is looked at below.
    case AnswerVerdict::Short: break;
    }
    // The count is tested first, so bytes 7 and 8 are read only when they have arrived.
    if (received < kErrorAnswerBytes || (answer[7] & kErrorFlag) == 0)
        return VANTOR_E_SHORT_ANSWER;
    // With 9 bytes in, answer[7] = 0x83 and answer[8] = 2, the function is 3 and the result
    // VANTOR_E_EXCEPTION | 2, an illegal data address.
    const int function = answer[7] & ~kErrorFlag;
    const bool privateCode = function == kDefineList || function == kReadList || function == kWriteList;
    return (privateCode ? VANTOR_E_PRIVATE_ERROR : VANTOR_E_EXCEPTION) | answer[8];
}

const char* reasonText(int reason)
{
    const int kind = VANTOR_ERROR_KIND(reason);
    const int detail = VANTOR_ERROR_DETAIL(reason);
    std::string text = kindText(kind);
    if (reason == VANTOR_E_ARGUMENT && reason == t_lastFailure && t_about[0] != '\0')
        text = std::string("the call refused an argument: ") + t_about;
    else if (reason == VANTOR_E_UNKNOWN_HOST && reason == t_lastFailure && t_about[0] != '\0')
        text += std::string(" ") + t_about;
    else if (kind == VANTOR_E_EXCEPTION)
        text += " " + std::to_string(detail) + " (" + exceptionText(detail) + ")";
    else if (kind == VANTOR_E_PRIVATE_ERROR)
        text += ", code " + std::to_string(detail);
    else if (carriesSystemError(kind) && detail != 0)
        text += ": " + platform::systemErrorText(detail) + " (system error " + std::to_string(detail) + ")";
    else if (kind == VANTOR_E_CONNECTION_LOST)
        text += ": closed by the peer";
    keep(t_text, text);
    return t_text;
}

} // namespace vantor::core

using namespace vantor::core;

extern "C" {

VANTOR_API int mbtcpLastError(void) { return lastFailure(); }

VANTOR_API const char* mbtcpErrorText(int reason)
{
    // Building the text may allocate and throw, and no exception may leave a C function; the
    // fallback is a literal and needs no memory.
    try {
        return reasonText(reason);
    } catch (...) {
        return "unknown reason";
    }
}

VANTOR_API void mbtcpSetLastError(int reason) { recordFailure(reason); }

VANTOR_API void mbtcpSetLastRefusal(const char* why)
{
    try {
        refuseArgument(why != nullptr ? std::string(why) : std::string());
    } catch (...) {
        recordFailure(VANTOR_E_ARGUMENT); // no room for the sentence: the reason alone
    }
}

} // extern "C"
