#include "vantor/platform/programs/text_encoding.h"

#include "vantor/platform/programs/windows/wide_text.h"

#include <windows.h>

namespace vantor::platform::programs {

// The library writes its log in the ANSI code page.
int narrowCodePage() { return static_cast<int>(GetACP()); }

std::string utf8FromNarrow(const std::string& narrow) { return utf8FromWide(wideFrom(narrow, CP_ACP)); }

// As the library converts: with the system's defaults.
std::string throughNarrow(const std::string& utf8) { return utf8FromNarrow(narrowFrom(wideFromUtf8(utf8), CP_ACP, 0)); }

} // namespace vantor::platform::programs
