// Finding a call of another loaded library at run time, for the calls Merrow
// can do without. Everything platform-specific of it lives behind this
// header: on POSIX the dynamic loader's symbol lookup, on Windows the
// module handle of the address and its export table.
#pragma once

namespace merrow::platform {

// The address of the call `name` that the loaded library holding `anchor`
// (the address of one of its own functions) exports itself; null when that
// library has no such export or cannot be told.
void* findSymbolBeside(const void* anchor, const char* name);

// The same for the loaded library of file name `library` (its soname): for
// a host whose own program holds the address that stands for a library's
// call (a program linked without position independence does).
void* findSymbolOfLibrary(const char* library, const char* name);

} // namespace merrow::platform
