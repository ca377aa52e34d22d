#include "merrow/refusal.h"

#include "merrow/platform/module_symbol.h"
#include "vantor/vantor.h"

namespace merrow {

namespace {

using ReasonRecorder = void (*)(int reason);
using RefusalRecorder = void (*)(const char* why);

constexpr const char* kRecorderName = "mbtcpSetLastError";
constexpr const char* kRefusalRecorderName = "mbtcpSetLastRefusal";

// A call of libvantor's that Merrow does not import, found in the library
// that serves mbtcpConnect.
void* FindBesideVantor(const char* name)
{
    void* found = platform::findSymbolBeside(reinterpret_cast<const void*>(&mbtcpConnect), name);
    return found != nullptr ? found : platform::findSymbolOfLibrary(MERROW_VANTOR_LIBRARY, name);
}

// libvantor's recorder of reasons, looked up once, at the first reason, in
// the library that serves mbtcpConnect. Imported by name like the twelve
// calls Merrow needs, its absence would keep libmerrow from loading, or end
// the host at its first refusal, on a libvantor that exports only those.
// In a host program linked without position independence that calls
// mbtcpConnect itself, the call's address is the program's: the library is
// then asked by its file name.
ReasonRecorder Recorder()
{
    static const ReasonRecorder recorder = reinterpret_cast<ReasonRecorder>(FindBesideVantor(kRecorderName));
    return recorder;
}

RefusalRecorder SentenceRecorder()
{
    static const RefusalRecorder recorder = reinterpret_cast<RefusalRecorder>(FindBesideVantor(kRefusalRecorderName));
    return recorder;
}

} // namespace

void RecordReason(int reason)
{
    if (const ReasonRecorder recorder = Recorder())
        recorder(reason);
}

int RefuseArgument(const std::string& why)
{
    if (const RefusalRecorder recorder = SentenceRecorder())
        recorder(why.c_str());
    else
        RecordReason(VANTOR_E_ARGUMENT);
    return 0;
}

} // namespace merrow
