// Every fixed text the library writes to Api.log, in one place.
#pragma once

namespace vantor::log {

// The string table of the error traces, by id.
constexpr int kFirstTraceTextId = 4004;
constexpr const wchar_t* kTraceTexts[] = {
    L"当前线程号为%d",      // 4004: the current thread number is %d
    L"发送失败",            // 4005: sending failed
    L"发送数据为:",         // 4006: data sent:
    L"数据校验失败",        // 4007: data check failed
    L"接收数据返回值为:%d", // 4008: receive returned: %d
    L"接收数据为:",         // 4009: data received:
};

constexpr const wchar_t* kConnectNumberTooLarge = L"连接数超限，连接好不能超过大于等于255";
constexpr const wchar_t* kInitSocketFailed = L"InitSocket Failed";
constexpr const wchar_t* kInitSocketFailBox = L"InitSocket Fail";
constexpr const wchar_t* kConnectFailed = L"Connect Failed, GetLastError = %X";
constexpr const wchar_t* kClose = L"mbtcpClose = %d";
constexpr const wchar_t* kWriteFail = L"\n write Fail";
constexpr const wchar_t* kShortAnswer = L"\n nRet<sock[nport].wReadLeg Err";
constexpr const wchar_t* kAutoConnectFailed = L"!mbtcpOpen退出";
// The background worker.
constexpr const wchar_t* kWorkerConnectPass = L"连接从站失败"; // written after every connect attempt of the worker
constexpr const wchar_t* kWorkerReceiveFailed = L"revc error = %d";
constexpr const wchar_t* kWorkerWriteDone = L"\n write %d";
constexpr const wchar_t* kWorkerWriteFailed = L"第%d次写失败";
constexpr const wchar_t* kWorkerWriteDropped = L"写命令丢弃";
// An unknown value of VANTOR_EXCHANGE_LOCK, between the two halves.
constexpr const wchar_t* kExchangeLockUnknownStart = L"VANTOR_EXCHANGE_LOCK=\"";
constexpr const wchar_t* kExchangeLockUnknownEnd =
    L"\" is neither library nor connection; every transaction keeps the library-wide exchange lock";
constexpr const wchar_t* kStartupFailed = L"Socket layer start-up failed; every call is refused";

} // namespace vantor::log
