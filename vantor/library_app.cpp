// The library's load and unload hooks. They sit above both halves of the
// library, the connection table (core/) and the background workers
// (worker/), because they start the one and stop the other: nothing below
// them reaches up to the other half.

#include "vantor/core/connection_table.h"
#include "vantor/platform/library_hooks.h"
#include "vantor/worker/registry.h"

namespace vantor {

void InitInstance() { core::startUp(); }

// Every background worker is stopped and freed, all of them together, and
// their rows are closed; the callers' own connections are left as they are,
// and the socket layer stays up.
void ExitInstance(UnloadMoment moment)
{
    switch (moment) {
    case UnloadMoment::WaitAllowed: worker::FreeAllApiExData(worker::WorkerEnd::Join); break;
    case UnloadMoment::UnderLoaderLock: worker::FreeAllApiExData(worker::WorkerEnd::EndWithinBound); break;
    case UnloadMoment::ProcessExit: worker::FreeAllApiExData(worker::WorkerEnd::LetGo); break;
    }
}

} // namespace vantor
