// The library's load and unload hooks.

#include "vantor/core/connection_table.h"
#include "vantor/platform/library_hooks.h"

namespace vantor {

void InitInstance() { core::startUp(); }

// Open connections are left as they are, and the socket layer stays up.
void ExitInstance() {}

} // namespace vantor
