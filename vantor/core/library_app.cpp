// The library's load and unload hooks.

#include "vantor/core/connection_table.h"
#include "vantor/platform/library_hooks.h"
#include "vantor/worker/registry.h"

namespace vantor {

void InitInstance() { core::startUp(); }

// Every background worker is stopped and freed, all of them together; open
// connections are left as they are, and the socket layer stays up.
void ExitInstance() { worker::FreeAllApiExData(); }

} // namespace vantor
