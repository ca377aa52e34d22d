// The library's own way into Api.log.
#pragma once

#include <string>

namespace vantor::log {

// One entry (timestamp line, then the text), as AppLogOut writes it.
void write(const std::wstring& text);
// One entry whose text is `format` with one int argument ("%d", "%X").
void writeFormatted(const wchar_t* format, long long value);

std::wstring format(const wchar_t* format, long long value);

} // namespace vantor::log
