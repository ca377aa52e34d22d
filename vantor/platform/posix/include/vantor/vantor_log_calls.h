/*
 * libvantor: the log calls that take wide text, POSIX's form (C++ only);
 * vantor/vantor_records.h includes it.
 */
#ifndef VANTOR_VANTOR_LOG_CALLS_H
#define VANTOR_VANTOR_LOG_CALLS_H

#include "vantor/vantor_cstring.h"

VANTOR_API void AppLogOut(CString text);                    /* one entry: timestamp line, then the text */
VANTOR_API int FileWriteline(CString& path, CString& text); /* appends one line; 1 written, 0 file not opened */
VANTOR_API void WriteMultiData(CString caption, unsigned char* data, int length); /* caption + "%x-" per byte */

#endif /* VANTOR_VANTOR_LOG_CALLS_H */
