#include "tests/reliability/loader_lock.h"

#include <windows.h>

#include <chrono>
#include <thread>

namespace reliability {

namespace {

using LockLoaderLock = LONG(WINAPI*)(ULONG flags, ULONG* disposition, ULONG_PTR* cookie);
using UnlockLoaderLock = LONG(WINAPI*)(ULONG flags, ULONG_PTR cookie);

constexpr ULONG kTryOnly = 0x2;
constexpr ULONG kAcquired = 1;

} // namespace

bool loaderLockTakable(int boundMs)
{
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    auto lock = reinterpret_cast<LockLoaderLock>(reinterpret_cast<void*>(GetProcAddress(ntdll, "LdrLockLoaderLock")));
    auto unlock =
        reinterpret_cast<UnlockLoaderLock>(reinterpret_cast<void*>(GetProcAddress(ntdll, "LdrUnlockLoaderLock")));
    if (lock == nullptr || unlock == nullptr)
        return false;
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(boundMs);
    do {
        ULONG disposition = 0;
        ULONG_PTR cookie = 0;
        if (lock(kTryOnly, &disposition, &cookie) == 0 && disposition == kAcquired) {
            unlock(0, cookie);
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    } while (std::chrono::steady_clock::now() < until);
    return false;
}

} // namespace reliability
