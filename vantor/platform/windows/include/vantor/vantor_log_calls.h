/*
 * libvantor: the log calls that take wide text, Windows' form (C++ only);
 * vantor/vantor_records.h includes it. A host built with Microsoft's
 * compiler passes MFC's CString; a MinGW host passes the header's own
 * CString, which the inline calls below copy into MFC's layout for the
 * DLL's entries.
 */
#ifndef VANTOR_VANTOR_LOG_CALLS_H
#define VANTOR_VANTOR_LOG_CALLS_H

#if defined(_MSC_VER)
/* Hosts built with Microsoft's compiler pass the log calls MFC's wide
 * string, as a Unicode MFC host's CString is. It is named here by its
 * template names only, so that neither MFC nor its headers are needed to
 * include this one. */
namespace ATL {
template <typename BaseType, class StringTraits>
class CStringT;
template <typename BaseType>
class ChTraitsCRT;
} // namespace ATL
template <typename BaseType, class StringIterator>
class StrTraitMFC_DLL;
typedef ATL::CStringT<wchar_t, StrTraitMFC_DLL<wchar_t, ATL::ChTraitsCRT<wchar_t>>> VantorWideCString;
typedef VantorWideCString VantorMfcStringArgument;
typedef VantorWideCString& VantorMfcStringReference;

VANTOR_API void AppLogOut(VantorWideCString text);
VANTOR_API int FileWriteline(VantorWideCString& path, VantorWideCString& text);
VANTOR_API void WriteMultiData(VantorWideCString caption, unsigned char* data, int length);
#else
#include "vantor/vantor_cstring.h"

#include <memory>

/* The DLL's log calls are those of Microsoft's compiler for MFC's CString:
 * an object of one pointer, to characters that follow the string's header
 * (its manager, length, allocated length and reference count). A string
 * passed by value is a copy that the callee releases: x86-64 passes a
 * pointer to the copy, i686 the copy itself. These are the same calls in
 * this compiler's terms; the CString calls below build the string for them. */
struct VantorMfcString {
    wchar_t* pszData;
};
struct VantorMfcStringReference {
    VantorMfcString* object;
};
namespace vantor_mfc {
#if defined(__x86_64__)
struct StringArgument {
    VantorMfcString* copy;
};
inline StringArgument argumentOf(VantorMfcString& copy)
{
    StringArgument argument = {&copy};
    return argument;
}
inline VantorMfcString& copyOf(StringArgument& argument) { return *argument.copy; }
#elif defined(__i386__)
typedef VantorMfcString StringArgument;
inline StringArgument argumentOf(VantorMfcString& copy) { return copy; }
inline VantorMfcString& copyOf(StringArgument& argument) { return argument; }
#else
#error "the log calls' string passing is known for x86-64 and i686"
#endif
} // namespace vantor_mfc
typedef vantor_mfc::StringArgument VantorMfcStringArgument;

VANTOR_API void AppLogOut(VantorMfcStringArgument text);
VANTOR_API int FileWriteline(VantorMfcStringReference path, VantorMfcStringReference text);
VANTOR_API void WriteMultiData(VantorMfcStringArgument caption, unsigned char* data, int length);

#if defined(VANTOR_BUILDING)
/* The library's own calls, which the entries above hand on to. */
VANTOR_API void AppLogOut(CString text);                    /* one entry: timestamp line, then the text */
VANTOR_API int FileWriteline(CString& path, CString& text); /* appends one line; 1 written, 0 file not opened */
VANTOR_API void WriteMultiData(CString caption, unsigned char* data, int length); /* caption + "%x-" per byte */
#else
namespace vantor_mfc {
struct StringData;
/* The manager of a string this header builds. The DLL frees a string whose
 * last reference it releases through the second entry of the manager's
 * table, as MFC's managers are laid out; the storage is the caller's, so
 * Free only counts. */
class StringManager {
public:
    virtual void* Allocate(int length, int characterSize)
    {
        (void)length;
        (void)characterSize;
        return 0;
    }
    virtual void Free(StringData* data)
    {
        (void)data;
        ++freed;
    }
    int freed = 0;
};
struct StringData {
    StringManager* manager;
    int dataLength;
    int allocLength;
    long refs;
};
/* One text in MFC's layout, with one reference, for one call. */
class StringCopy {
public:
    explicit StringCopy(const CString& text)
            : length_(static_cast<int>(text.GetLength())),
              storage_(new StringData[2 + (length_ + 1) * sizeof(wchar_t) / sizeof(StringData)]())
    {
        StringData* data = storage_.get();
        data->manager = &manager_;
        data->dataLength = length_;
        data->allocLength = length_;
        data->refs = 1;
        object_.pszData = reinterpret_cast<wchar_t*>(data + 1);
        std::char_traits<wchar_t>::copy(object_.pszData, text.GetString(), static_cast<std::size_t>(length_));
        object_.pszData[length_] = L'\0';
    }
    StringArgument argument() { return argumentOf(object_); }
    VantorMfcStringReference reference()
    {
        VantorMfcStringReference reference = {&object_};
        return reference;
    }

private:
    StringManager manager_;
    int length_;
    std::unique_ptr<StringData[]> storage_;
    VantorMfcString object_;
};
} // namespace vantor_mfc

/* one entry: timestamp line, then the text */
inline void AppLogOut(CString text)
{
    vantor_mfc::StringCopy copy(text);
    AppLogOut(copy.argument());
}
/* appends one line; 1 written, 0 file not opened */
inline int FileWriteline(CString& path, CString& text)
{
    vantor_mfc::StringCopy pathCopy(path);
    vantor_mfc::StringCopy textCopy(text);
    return FileWriteline(pathCopy.reference(), textCopy.reference());
}
/* caption + "%x-" per byte */
inline void WriteMultiData(CString caption, unsigned char* data, int length)
{
    vantor_mfc::StringCopy copy(caption);
    WriteMultiData(copy.argument(), data, length);
}
#endif
#endif /* _MSC_VER */

#endif /* VANTOR_VANTOR_LOG_CALLS_H */
