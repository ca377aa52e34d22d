#include "vantor/platform/programs/text_encoding.h"

namespace vantor::platform::programs {

// The library writes UTF-8 on POSIX whatever the locale.
int narrowCodePage() { return kUtf8CodePage; }

std::string utf8FromNarrow(const std::string& narrow) { return narrow; }

std::string throughNarrow(const std::string& utf8) { return utf8; }

} // namespace vantor::platform::programs
