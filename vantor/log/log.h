// The library's own way into Api.log.
#pragma once

#include "vantor/vantor.h"

#include <string>

namespace vantor::log {

// Finds where Api.log goes; the load hook calls it before any entry.
void startUp();

// One entry (timestamp line, then the text), as AppLogOut writes it.
void write(const std::wstring& text);
// One entry whose text is `format` with one int argument ("%d", "%X").
void writeFormatted(const wchar_t* format, long long value);

std::wstring format(const wchar_t* format, long long value);

// One line appended to the file at `path`, as FileWriteline appends it: 1
// written, 0 when the file cannot be opened.
int writeLineTo(const std::wstring& path, const std::wstring& text);

// A caption followed by "%x-" for each byte, as one entry.
void writeFrameDump(const std::wstring& caption, const unsigned char* data, int length);
// The trace of a failed exchange of the given kind; any other kind writes nothing.
void writeErrorTrace(emErrorType kind, const unsigned char* sent, int sentLength, const unsigned char* received,
                     int receivedLength, int value);

} // namespace vantor::log
