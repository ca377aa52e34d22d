// A host as Microsoft's compiler builds it: compiled by clang for Microsoft's
// ABI, linked by lld-link against vantor.lib, without any C runtime. Its
// CString is a small stand-in for MFC's wide one, with the same template
// names and layout (one pointer to characters behind the string's header)
// and the same copy and release, so that the compiler passes it to the log
// calls exactly as it passes MFC's. Exit code 0 when every call did as a
// host expects; run_msvc_host.sh checks what reached the files.
#include <merrow/merrow.h>
#include <vantor/vantor.h>

namespace ATL {
struct CStringData;

class IAtlStringMgr {
public:
    virtual void* Allocate(int length, int characterSize) = 0;
    virtual void Free(CStringData* data) = 0;
};

struct CStringData {
    IAtlStringMgr* pStringMgr;
    int nDataLength;
    int nAllocLength;
    long nRefs;
    wchar_t* data() { return reinterpret_cast<wchar_t*>(this + 1); }
};

template <typename BaseType = char>
class ChTraitsCRT {
};

template <typename BaseType, class StringTraits>
class CStringT {
public:
    // A string of `text` in `storage`, with one reference.
    CStringT(IAtlStringMgr* manager, void* storage, const BaseType* text)
    {
        CStringData* data = static_cast<CStringData*>(storage);
        int length = 0;
        while (text[length] != 0) {
            data->data()[length] = text[length];
            ++length;
        }
        data->data()[length] = 0;
        data->pStringMgr = manager;
        data->nDataLength = length;
        data->nAllocLength = length;
        data->nRefs = 1;
        m_pszData = data->data();
    }
    CStringT(const CStringT& other) : m_pszData(other.m_pszData) { ++header()->nRefs; }
    ~CStringT()
    {
        if (--header()->nRefs <= 0)
            header()->pStringMgr->Free(header());
    }
    CStringT& operator=(const CStringT&) = delete;
    CStringData* header() const { return reinterpret_cast<CStringData*>(m_pszData) - 1; }

private:
    BaseType* m_pszData;
};
} // namespace ATL

template <typename BaseType = char, class StringIterator = ATL::ChTraitsCRT<BaseType>>
class StrTraitMFC_DLL : public StringIterator {
};
typedef ATL::CStringT<wchar_t, StrTraitMFC_DLL<wchar_t>> CString;

namespace {

class CountingManager : public ATL::IAtlStringMgr {
public:
    void* Allocate(int, int) override { return nullptr; }
    void Free(ATL::CStringData* data) override
    {
        ++frees;
        freed = data;
    }
    int frees = 0;
    ATL::CStringData* freed = nullptr;
};

alignas(8) unsigned char storage[4][512];

int run()
{
    CountingManager manager;
    {
        CString text(&manager, storage[0], L"entry from a host built for Microsoft's ABI");
        // The caller copies, the callee releases its copy: the host's own
        // reference is left.
        AppLogOut(text);
        if (manager.frees != 0 || text.header()->nRefs != 1)
            return 10;
    }
    if (manager.frees != 1)
        return 11;

    unsigned char bytes[3] = {0x00, 0x0A, 0xFF};
    // A temporary passed by value: its only reference is the callee's.
    WriteMultiData(CString(&manager, storage[1], L"msvc caption:"), bytes, 3);
    if (manager.frees != 2 || manager.freed != reinterpret_cast<ATL::CStringData*>(storage[1]))
        return 12;

    {
        CString path(&manager, storage[2], L"msvc_host_lines.txt");
        CString line(&manager, storage[3], L"line from a host built for Microsoft's ABI");
        if (FileWriteline(path, line) != 1)
            return 13;
        if (manager.frees != 2 || path.header()->nRefs != 1 || line.header()->nRefs != 1)
            return 14;
    }

    unsigned char first[2] = {0x12, 0x34}, second[2] = {0x12, 0x34}, other[2] = {0x43, 0x21};
    if (CheckData(first, second) != 1 || CheckData(first, other) != 0)
        return 15;

    SOCKET_DATA from = {7, 502, 0x0100007Fu, 1500, 300, 12, 13}, to = {};
    SOCKET_DATA& result = (to = from);
    if (&result != &to || to.hSocket != 7 || to.nPort != 502 || to.dwIP != 0x0100007Fu || to.nDelay != 1500 ||
        to.nTimeout != 300 || to.wSendLeg != 12 || to.wReadLeg != 13)
        return 16;

    // Plain names: a row never opened closes all the same; Merrow refuses a
    // batch list without entries and a connection outside its table.
    if (mbtcpClose(5) != 1 || VORN_Set_Batch_Reg_Info(nullptr, 0, 0) != 0 || Exit_ETH(600) != 0)
        return 17;
    return 0;
}

} // namespace

// No C runtime: the process ends with the entry's result.
extern "C" int mainCRTStartup() { return run(); }
