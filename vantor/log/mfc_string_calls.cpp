// The log calls as hosts built with Microsoft's compiler call them, with
// MFC's wide CString (Windows only). Such a string is one pointer to its
// characters, which follow the string's header: its manager, its length,
// its allocated length and its reference count. A string passed by value is
// a copy made for the call that the callee owns: it is read, then released
// as MFC releases a string, so that the host's manager frees it with its
// last reference.

#include "vantor/log/log.h"
#include "vantor/vantor.h"

#include <string>

namespace vantor::log {

struct MfcStringData;

// The host's string manager: only its second entry, Free, is called, with
// the member calling convention that both compilers use. Named outside this
// file on purpose: a class the compiler sees whole, with no implementation
// of its own, would be taken for one that is never called.
class MfcStringManager {
public:
    virtual void* Allocate(int length, int characterSize) = 0;
    virtual void Free(MfcStringData* data) = 0;
};

struct MfcStringData {
    MfcStringManager* manager;
    int dataLength;
    int allocLength;
    long refs;
};

} // namespace vantor::log

namespace {

using vantor::log::MfcStringData;

MfcStringData* headerOf(const VantorMfcString& text) { return reinterpret_cast<MfcStringData*>(text.pszData) - 1; }

// The characters, up to the length the header gives: an MFC string may
// hold a zero character.
std::wstring textOf(const VantorMfcString* text)
{
    if (text == nullptr || text->pszData == nullptr)
        return std::wstring();
    const int length = headerOf(*text)->dataLength;
    return std::wstring(text->pszData, length > 0 ? static_cast<std::size_t>(length) : 0);
}

// The count lives in the host's memory, where threads of the host may copy
// and release the same string at once: it is counted down atomically, as
// MFC counts it.
void release(VantorMfcString& copy)
{
    if (copy.pszData == nullptr)
        return;
    MfcStringData* data = headerOf(copy);
    if (__atomic_sub_fetch(&data->refs, 1, __ATOMIC_ACQ_REL) <= 0)
        data->manager->Free(data);
}

// The callee's copy is released on every way out of the call.
class ReleasedCopy {
public:
    explicit ReleasedCopy(VantorMfcStringArgument& argument) : copy_(vantor_mfc::copyOf(argument)) {}
    ~ReleasedCopy() { release(copy_); }
    ReleasedCopy(const ReleasedCopy&) = delete;
    ReleasedCopy& operator=(const ReleasedCopy&) = delete;
    std::wstring text() const { return textOf(&copy_); }

private:
    VantorMfcString& copy_;
};

} // namespace

VANTOR_API void AppLogOut(VantorMfcStringArgument text)
{
    try {
        std::wstring copied;
        {
            ReleasedCopy copy(text);
            copied = copy.text();
        }
        vantor::log::write(copied);
    } catch (...) {
        // logging never fails towards its caller
    }
}

VANTOR_API int FileWriteline(VantorMfcStringReference path, VantorMfcStringReference text)
{
    try {
        return vantor::log::writeLineTo(textOf(path.object), textOf(text.object));
    } catch (...) {
        return 0;
    }
}

VANTOR_API void WriteMultiData(VantorMfcStringArgument caption, unsigned char* data, int length)
{
    try {
        std::wstring copied;
        {
            ReleasedCopy copy(caption);
            copied = copy.text();
        }
        vantor::log::writeFrameDump(copied, data, length);
    } catch (...) {
        // tracing never fails towards its caller
    }
}
