#include "merrow/refusal.h"

#include "merrow/platform/module_symbol.h"
#include "vantor/vantor.h"

namespace merrow {

namespace {

using ReasonRecorder = void (*)(int reason);

// libvantor's recorder of reasons, looked up once, at the first reason, in
// the library that serves mbtcpConnect. Imported by name like the twelve
// calls Merrow needs, its absence would keep libmerrow from loading, or end
// the host at its first refusal, on a libvantor that exports only those.
ReasonRecorder Recorder()
{
    static const ReasonRecorder recorder = reinterpret_cast<ReasonRecorder>(
        platform::findSymbolBeside(reinterpret_cast<const void*>(&mbtcpConnect), "mbtcpSetLastError"));
    return recorder;
}

} // namespace

void RecordReason(int reason)
{
    if (const ReasonRecorder recorder = Recorder())
        recorder(reason);
}

} // namespace merrow
