#include "merrow/refusal.h"

#include "merrow/platform/module_symbol.h"
#include "vantor/vantor.h"

namespace merrow {

namespace {

using ReasonRecorder = void (*)(int reason);

constexpr const char* kRecorderName = "mbtcpSetLastError";

// libvantor's recorder of reasons, looked up once, at the first reason, in
// the library that serves mbtcpConnect. Imported by name like the twelve
// calls Merrow needs, its absence would keep libmerrow from loading, or end
// the host at its first refusal, on a libvantor that exports only those.
// In a host program linked without position independence that calls
// mbtcpConnect itself, the call's address is the program's: the library is
// then asked by its file name.
ReasonRecorder Recorder()
{
    static const ReasonRecorder recorder = [] {
        void* found = platform::findSymbolBeside(reinterpret_cast<const void*>(&mbtcpConnect), kRecorderName);
        if (found == nullptr)
            found = platform::findSymbolOfLibrary(MERROW_VANTOR_LIBRARY, kRecorderName);
        return reinterpret_cast<ReasonRecorder>(found);
    }();
    return recorder;
}

} // namespace

void RecordReason(int reason)
{
    if (const ReasonRecorder recorder = Recorder())
        recorder(reason);
}

} // namespace merrow
