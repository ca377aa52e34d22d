/* A Windows host as one built with Microsoft's compiler sees the DLLs: it
 * loads vantor.dll and merrow.dll with LoadLibrary, binds every export of
 * the derived lists by GetProcAddress, plain and decorated names alike, and
 * calls some of them through Microsoft's decorated names and calling
 * convention against a small Modbus responder of its own on 127.0.0.1: the
 * batch calls, the record assignment, the log calls with an MFC-layout
 * string whose manager counts the frees.
 *
 *   dll_host_test VANTOR_EXPORTS MERROW_EXPORTS
 */
/* Winsock 2 before windows.h, which would bring in the old Winsock. */
#include <winsock2.h>

#include <windows.h>

#include <stdio.h>
#include <string.h>
#include <wchar.h>

/* Only the main thread changes this count; the responder's threads use no CHECK, so a plain int is
   enough. */
static int failures;
/* A failed check is counted and the run goes on. Code that needs the condition to hold, such as a
   call through a bound pointer, must test it again and return. */
#define CHECK(condition)                                                                                               \
    do {                                                                                                               \
        if (!(condition)) {                                                                                            \
            fprintf(stderr, "%s:%d: failed: %s\n", __FILE__, __LINE__, #condition);                                    \
            ++failures;                                                                                                \
        }                                                                                                              \
    } while (0)

/* ---- the names a host built with Microsoft's compiler binds ---------------- */
/* The names and the string passing of this architecture: the build picks
 * the header (msvc_names_x86_64.h or msvc_names_i686.h). */
#include MSVC_NAMES_HEADER
/* This name serves both architectures; the other decorated names used below come from the header
   chosen above. */
#define NAME_APP_LOG_OUT "?AppLogOut@@YAXV?$CStringT@_WV?$StrTraitMFC_DLL@_WV?$ChTraitsCRT@_W@ATL@@@@@ATL@@@Z"

/* ---- every export of a derived list binds ----------------------------------- */
static int bindAll(HMODULE module, const char* listPath)
{
    char name[512];
    /* main compares this count with a fixed total, so a list that lost some names fails even when
       all the names left in it bind. */
    int bound = 0;
    FILE* list = fopen(listPath, "r");
    CHECK(list != NULL);
    if (list == NULL)
        return 0;
    while (fgets(name, sizeof name, list)) {
        /* Both line-end characters are cut, so a list with Windows or Unix line ends gives the
           same names. */
        name[strcspn(name, "\r\n")] = 0;
        if (name[0] == 0)
            continue;
        /* A missing export doesn't end the loop, so one run reports all the names that fail. */
        if (GetProcAddress(module, name) == NULL) {
            fprintf(stderr, "no export %s\n", name);
            ++failures;
        } else {
            ++bound;
        }
    }
    fclose(list);
    return bound;
}

/* ---- a Modbus responder on 127.0.0.1 ------------------------------------------ */
/* Registers hold their address + 1000. It answers 3 (read holding registers),
 * 0x60 (define a list and read it) and 0x61 (read the list again). */
static SOCKET listener = INVALID_SOCKET;
/* The list outlives a single request: 0x60 stores it and a later 0x61, which brings no addresses,
   is answered from it. */
static unsigned short listAddresses[64];
static int listRegisters;

/* TCP may deliver a request in pieces, so this loops until length bytes are there. It returns 0
   when the peer closes or an error occurs, even after part of the bytes came. */
static int receiveAll(SOCKET s, unsigned char* into, int length)
{
    int got = 0;
    while (got < length) {
        int n = recv(s, (char*)into + got, length - got, 0);
        if (n <= 0)
            return 0;
        got += n;
    }
    return 1;
}

/* Modbus sends the high byte first: 1040 is 0x0410 and goes out as 04 10. */
static void putU16(unsigned char* at, unsigned value)
{
    at[0] = (unsigned char)(value >> 8);
    at[1] = (unsigned char)value;
}

static unsigned getU16(const unsigned char* at) { return (unsigned)at[0] << 8 | at[1]; }

static DWORD WINAPI serveConnection(LPVOID parameter)
{
    /* The socket itself travels in the pointer parameter, so there is no memory to hand over. This
       thread owns the socket and closes it at the end. */
    SOCKET s = (SOCKET)(UINT_PTR)parameter;
    unsigned char request[300], answer[300];
    while (receiveAll(s, request, 7)) {
        /* The length field at offset 4 also counts the unit byte, which was read with the header.
           A read request of function 3 says 6 and leaves 5 bytes to fetch. */
        int pduLength = (int)getU16(request + 4) - 1, length = 0, i;
        /* At most 290 bytes after the 7 of the header make 297, which fits the 300 of the request
           buffer. */
        if (pduLength < 1 || pduLength > 290 || !receiveAll(s, request + 7, pduLength))
            break;
        /* The answer repeats the transaction and unit numbers of the request; its length field is
           overwritten before sending. */
        memcpy(answer, request, 7);
        answer[7] = request[7];
        if (request[7] == 3) {
            unsigned start = getU16(request + 8), quantity = getU16(request + 10);
            answer[8] = (unsigned char)(2 * quantity);
            for (i = 0; i < (int)quantity && i < 120; ++i)
                putU16(answer + 9 + 2 * i, start + i + 1000);
            /* Header, function code and byte count take 9 bytes. Two registers add 4, which gives
               the 13 that checkCalls expects as received. */
            length = 9 + 2 * (int)quantity;
        } else if (request[7] == 0x60 || request[7] == 0x61) {
            if (request[7] == 0x60) {
                /* The number of registers stands at offset 12 and their addresses follow from 14,
                   two bytes each. */
                listRegisters = (int)getU16(request + 12);
                for (i = 0; i < listRegisters && i < 64; ++i)
                    listAddresses[i] = (unsigned short)getU16(request + 14 + 2 * i);
            }
            answer[8] = 'R';
            answer[9] = 'D';
            putU16(answer + 10, 0);
            /* The values start at offset 14, in the order of the stored addresses; checkCalls
               reads the first two at 14 and 16. */
            putU16(answer + 12, (unsigned)listRegisters);
            for (i = 0; i < listRegisters; ++i)
                putU16(answer + 14 + 2 * i, listAddresses[i] + 1000u);
            length = 14 + 2 * listRegisters;
        } else {
            /* Any other function code ends the connection without an answer. */
            break;
        }
        /* The length field counts what follows its own two bytes, so the first 6 are left out: an
           answer of 13 bytes says 7. */
        putU16(answer + 4, (unsigned)(length - 6));
        if (send(s, (const char*)answer, length, 0) != length)
            break;
    }
    closesocket(s);
    return 0;
}

/* Runs until main closes the listener, which makes accept fail and ends this thread. */
static DWORD WINAPI acceptConnections(LPVOID unused)
{
    (void)unused;
    for (;;) {
        SOCKET s = accept(listener, NULL, NULL);
        HANDLE thread;
        if (s == INVALID_SOCKET)
            return 0;
        thread = CreateThread(NULL, 0, serveConnection, (LPVOID)(UINT_PTR)s, 0, NULL);
        /* Closing the handle doesn't stop the thread; nobody waits for it, and it ends with its
           connection. */
        if (thread != NULL)
            CloseHandle(thread);
    }
}

static int startResponder(void)
{
    struct sockaddr_in address;
    int size = sizeof address;
    listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    /* The zero port left by this asks the system for a free one, so the test can't collide with a
       port in use. */
    memset(&address, 0, sizeof address);
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    /* getsockname puts the port the system chose into address. Since listen has already run, a
       client may connect before the first accept; the connection waits in the queue. */
    if (listener == INVALID_SOCKET || bind(listener, (struct sockaddr*)&address, sizeof address) != 0 ||
        listen(listener, 4) != 0 || getsockname(listener, (struct sockaddr*)&address, &size) != 0)
        return 0;
    return ntohs(address.sin_port);
}

/* ---- an MFC-layout wide string and a string manager that counts frees ---------- */
struct StringData;
/* The table pointer must come first, where a C++ object with virtual functions has it. The two
   members after it belong to the test alone. */
struct StringManager {
    void** table;
    int frees;
    struct StringData* freed;
};
/* This header lies directly before the characters, and the DLL reads the length and changes the
   references in it, so the order and types of the members are fixed. */
struct StringData {
    struct StringManager* manager;
    int dataLength;
    int allocLength;
    long refs;
};

/* Fills the first slot of the table so that managerFree lands in the second. It has no memory to
   give. */
static void* MEMBER_CALL managerAllocate(struct StringManager* self, int length, int size)
{
    (void)self;
    (void)length;
    (void)size;
    return NULL;
}

static void MEMBER_CALL managerFree(struct StringManager* self, struct StringData* data)
{
    /* Nothing is really freed, as the storage is the caller's, so a test can still look at the
       header afterwards. */
    ++self->frees;
    self->freed = data;
}

/* The order is that of the virtual functions, allocate before free; a swap would make the DLL's
   release call the wrong one. */
static void* managerTable[] = {(void*)managerAllocate, (void*)managerFree};

/* A string of `text` with `refs` references, in storage of the caller's. */
static wchar_t* makeString(void* storage, struct StringManager* manager, const wchar_t* text, long refs)
{
    struct StringData* data = (struct StringData*)storage;
    /* The characters start right behind the header, and their address is what stands for the
       string. The storage must hold the header, the text and its terminator. */
    wchar_t* characters = (wchar_t*)(data + 1);
    data->manager = manager;
    data->dataLength = (int)wcslen(text);
    data->allocLength = data->dataLength;
    data->refs = refs;
    wcscpy(characters, text);
    return characters;
}

static struct StringData* headerOf(wchar_t* characters) { return (struct StringData*)characters - 1; }

typedef void (*AppLogOutCall)(StringArgument);
/* A reference to a string is the address of an object whose one member is the character pointer,
   hence the pointer to a pointer. */
typedef int (*FileWritelineCall)(wchar_t**, wchar_t**);
typedef void (*WriteMultiDataCall)(StringArgument, unsigned char*, int);

/* The last line of a file that holds `needle`, or 0. */
static int fileHolds(const char* path, const char* needle)
{
    /* The result is 1 when some line holds the text, not only the last, and 0 otherwise, also when
       the file can't be opened. A check that a text is absent therefore needs another that finds
       something in the same file. */
    char line[1024];
    int found = 0;
    /* Binary mode keeps the "\r\n", so a searched text can include the line end. */
    FILE* file = fopen(path, "rb");
    if (file == NULL)
        return 0;
    while (fgets(line, sizeof line, file))
        if (strstr(line, needle) != NULL)
            found = 1;
    fclose(file);
    return found;
}

static void besideExecutable(char* path, size_t size, const char* file)
{
    char* cut;
    GetModuleFileNameA(NULL, path, (DWORD)size);
    cut = strrchr(path, '\\');
    /* The backslash stays and the program's name goes: C:\\t\\host.exe with Api.log becomes
       C:\\t\\Api.log. */
    if (cut != NULL)
        cut[1] = 0;
    strncat(path, file, size - strlen(path) - 1);
}

static void checkLogCalls(HMODULE vantor)
{
    /* The step through void (*)(void) keeps compilers from warning about the cast between unlike
       function types. */
    AppLogOutCall appLogOut = (AppLogOutCall)(void (*)(void))GetProcAddress(vantor, NAME_APP_LOG_OUT);
    FileWritelineCall fileWriteline = (FileWritelineCall)(void (*)(void))GetProcAddress(vantor, NAME_FILE_WRITELINE);
    WriteMultiDataCall writeMultiData = (WriteMultiDataCall)(void (*)(void))GetProcAddress(vantor, NAME_WRITE_MULTI);
    /* All strings below share this manager, so its count adds up over the calls: 1, still 1, 2, 3
       and still 3. */
    struct StringManager manager = {managerTable, 0, NULL};
    /* Slots of pointers are aligned for the pointer in the header. A slot can be filled again once
       its earlier string is done with. */
    void* storage[4][64];
    unsigned char bytes[] = {0x00, 0x0A, 0xFF};
    char logPath[MAX_PATH], linePath[MAX_PATH];
    wchar_t widePath[MAX_PATH];
    wchar_t *text, *caption, *path, *line;

    CHECK(appLogOut != NULL && fileWriteline != NULL && writeMultiData != NULL);
    if (appLogOut == NULL || fileWriteline == NULL || writeMultiData == NULL)
        return;
    besideExecutable(logPath, sizeof logPath, "Api.log");
    besideExecutable(linePath, sizeof linePath, "host_lines.txt");
    /* Without this, lines left by an earlier run could satisfy the checks. */
    DeleteFileA(logPath);
    DeleteFileA(linePath);

    /* By value, the host's last reference: the DLL releases it, and the
     * manager frees the string once. */
    text = makeString(storage[0], &manager, L"entry from an MFC host", 1);
    appLogOut(STRING_ARGUMENT(text));
    CHECK(fileHolds(logPath, "entry from an MFC host"));
    CHECK(manager.frees == 1 && manager.freed == headerOf(text));

    /* A string the host still holds: the DLL's release leaves one reference. */
    text = makeString(storage[0], &manager, L"shared entry", 2);
    appLogOut(STRING_ARGUMENT(text));
    CHECK(fileHolds(logPath, "shared entry"));
    CHECK(manager.frees == 1 && headerOf(text)->refs == 1);

    /* The characters are read up to the length the header gives. */
    text = makeString(storage[0], &manager, L"counted text, not this", 1);
    /* "counted text" has 12 characters, and the terminator comes only after the rest. A callee
       that read up to the terminator would log the whole text. */
    headerOf(text)->dataLength = 12;
    appLogOut(STRING_ARGUMENT(text));
    CHECK(fileHolds(logPath, "counted text\r\n"));
    CHECK(!fileHolds(logPath, "not this"));
    CHECK(manager.frees == 2);

    caption = makeString(storage[1], &manager, L"host caption:", 1);
    writeMultiData(STRING_ARGUMENT(caption), bytes, 3);
    /* Each byte is written in hex without a leading zero and followed by a dash: 0x00, 0x0A, 0xFF
       become "0-a-ff-". */
    CHECK(fileHolds(logPath, "host caption:0-a-ff-"));
    CHECK(manager.frees == 3 && manager.freed == headerOf(caption));

    /* By reference: read, never released. */
    MultiByteToWideChar(CP_ACP, 0, linePath, -1, widePath, MAX_PATH);
    path = makeString(storage[2], &manager, widePath, 1);
    line = makeString(storage[3], &manager, L"line by reference", 1);
    CHECK(fileWriteline(&path, &line) == 1);
    CHECK(fileHolds(linePath, "line by reference"));
    CHECK(manager.frees == 3 && headerOf(path)->refs == 1 && headerOf(line)->refs == 1);
    DeleteFileA(linePath);
}

/* ---- calls over the network and the record assignment ------------------------- */
typedef int (*ConnectCall)(int, int, unsigned);
typedef int (*CloseCall)(int);
typedef int (*Fcn03Call)(int, int, int, int, unsigned char*, int*);
typedef int (*BatchSetCall)(int, int, int, unsigned short*, int*);
typedef int (*BatchReadCall)(int, int, int*);
typedef int (*CheckDataCall)(unsigned char*, unsigned char*);
typedef int (*InitEthCall)(int, int, int);
typedef int (*ExitEthCall)(int);
struct BatchRegInfo {
    int nType, nIndex, nValue;
};
typedef int (*VornSetCall)(struct BatchRegInfo*, int, int);
struct SocketData {
    int hSocket, nPort;
    unsigned dwIP;
    int nDelay, nTimeout;
    unsigned short wSendLeg, wReadLeg;
};
/* An assignment operator called as a plain function: the target object is the first argument, and
   the returned reference arrives as a pointer to it. */
typedef struct SocketData*(MEMBER_CALL* RowAssignCall)(struct SocketData*, const struct SocketData*);

static void checkCalls(HMODULE vantor, HMODULE merrow, int port)
{
    ConnectCall connectRow = (ConnectCall)(void (*)(void))GetProcAddress(vantor, "mbtcpConnect");
    CloseCall closeRow = (CloseCall)(void (*)(void))GetProcAddress(vantor, "mbtcpClose");
    Fcn03Call fcn03 = (Fcn03Call)(void (*)(void))GetProcAddress(vantor, "mbtcpfcn03");
    BatchSetCall batchSet = (BatchSetCall)(void (*)(void))GetProcAddress(vantor, NAME_BATCH_SET);
    BatchReadCall batchRead = (BatchReadCall)(void (*)(void))GetProcAddress(vantor, NAME_BATCH_READ);
    CheckDataCall checkData = (CheckDataCall)(void (*)(void))GetProcAddress(vantor, NAME_CHECK_DATA);
    RowAssignCall rowAssign = (RowAssignCall)(void (*)(void))GetProcAddress(vantor, NAME_ROW_ASSIGN);
    InitEthCall initEth = (InitEthCall)(void (*)(void))GetProcAddress(merrow, "Init_ETH");
    ExitEthCall exitEth = (ExitEthCall)(void (*)(void))GetProcAddress(merrow, "Exit_ETH");
    VornSetCall vornSet = (VornSetCall)(void (*)(void))GetProcAddress(merrow, NAME_VORN_SET);
    unsigned char frame[300], first[8] = {0x12, 0x34}, second[8] = {0x12, 0x34}, other[8] = {0x12, 0x35};
    /* The addresses are out of order on purpose of the check: an answer sorted by address would
       give 1007 first and fail. */
    unsigned short addresses[2] = {100, 7};
    int answer[80], received = 0;
    struct SocketData from = {7, 502, 0x0100007Fu, 1500, 300, 12, 13}, to = {0}, *result;
    /* Registers of the responder hold at least 1000, so an entry left at -1 is noticed. */
    struct BatchRegInfo list[2] = {{8, 4, -1}, {8, 5, -1}};
    const unsigned ip = htonl(INADDR_LOOPBACK);

    CHECK(connectRow && closeRow && fcn03 && batchSet && batchRead && checkData && rowAssign && initEth && exitEth &&
          vornSet);
    if (!(connectRow && closeRow && fcn03 && batchSet && batchRead && checkData && rowAssign && initEth && exitEth &&
          vornSet))
        return;

    CHECK(checkData(first, second) == 1);
    CHECK(checkData(first, other) == 0);
    result = rowAssign(&to, &from);
    /* The members take 5 times 4 and 2 times 2 bytes, 24 without padding, so comparing the raw
       bytes compares just the members. */
    CHECK(result == &to && memcmp(&to, &from, sizeof to) == 0);

    CHECK(connectRow(1, port, ip) == 1);
    CHECK(fcn03(1, 1, 40, 2, frame, &received) == 1);
    CHECK(received == 13 && getU16(frame + 9) == 1040 && getU16(frame + 11) == 1041);

    memset(answer, 0, sizeof answer);
    CHECK(batchSet(1, 0, 2, addresses, answer) == 1);
    CHECK(getU16((unsigned char*)answer + 14) == 1100 && getU16((unsigned char*)answer + 16) == 1007);
    /* Cleared again so that the values of the first batch call can't pass for those of the second. */
    memset(answer, 0, sizeof answer);
    /* No addresses are passed here; the same two values come from the list that batchSet left with
       the responder. */
    CHECK(batchRead(1, 18, answer) == 1);
    CHECK(getU16((unsigned char*)answer + 14) == 1100 && getU16((unsigned char*)answer + 16) == 1007);
    closeRow(1);

    /* Merrow's batch list goes through Vantor's batch call, which Merrow
     * imports under its decorated name. */
    CHECK(initEth((int)ip, 2, port) == 1);
    CHECK(vornSet(list, 2, 2) == 2);
    /* Which registers the entries map to isn't assumed, only that the values come from the
       responder and that neighbouring indexes, 4 and 5, read neighbouring registers. */
    CHECK(list[0].nValue >= 1000 && list[1].nValue == list[0].nValue + 1);
    exitEth(2);
}

int main(int argc, char** argv)
{
    WSADATA wsa;
    HMODULE vantor, merrow;
    HANDLE acceptor;
    int port;

    if (argc != 3) {
        fprintf(stderr, "usage: dll_host_test VANTOR_EXPORTS MERROW_EXPORTS\n");
        return 2;
    }
    /* Vantor is loaded first, so Merrow's import from it finds the copy already in the process. */
    vantor = LoadLibraryA("vantor.dll");
    merrow = LoadLibraryA("merrow.dll");
    CHECK(vantor != NULL && merrow != NULL);
    if (vantor == NULL || merrow == NULL)
        return 1;
    /* 27 plain names and 13 decorated ones; 29 and 2 of Merrow. */
    CHECK(bindAll(vantor, argv[1]) == 40);
    CHECK(bindAll(merrow, argv[2]) == 31);
    checkLogCalls(vantor);

    /* Winsock has to be started before startResponder makes its socket. */
    CHECK(WSAStartup(MAKEWORD(2, 2), &wsa) == 0);
    port = startResponder();
    CHECK(port != 0);
    acceptor = CreateThread(NULL, 0, acceptConnections, NULL, 0, NULL);
    CHECK(acceptor != NULL);
    if (port != 0 && acceptor != NULL)
        checkCalls(vantor, merrow, port);
    /* Closing comes before the wait because the acceptor sits in accept until then; the other way
       round, the wait would run out its 5 seconds. */
    closesocket(listener);
    if (acceptor != NULL) {
        CHECK(WaitForSingleObject(acceptor, 5000) == WAIT_OBJECT_0);
        CloseHandle(acceptor);
    }
    WSACleanup();

    /* Merrow goes first, since it imports from Vantor. */
    CHECK(FreeLibrary(merrow));
    CHECK(FreeLibrary(vantor));
    if (failures == 0)
        printf("the DLLs serve a host that binds by LoadLibrary and Microsoft's names\n");
    return failures == 0 ? 0 : 1;
}
