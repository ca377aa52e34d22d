/*
 * Takes and releases the Windows loader lock through two ntdll functions looked up at run time.
 * loaderLockTakable polls for it until a deadline and gives it straight back. LoaderLockHold waits
 * for it on construction and keeps the cookie that its destructor needs for the release.
 */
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

template <typename Call>
Call ntdllCall(const char* name)
{
    return reinterpret_cast<Call>(reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), name)));
}

} // namespace

bool loaderLockTakable(int boundMs)
{
    const auto lock = ntdllCall<LockLoaderLock>("LdrLockLoaderLock");
    const auto unlock = ntdllCall<UnlockLoaderLock>("LdrUnlockLoaderLock");
    if (lock == nullptr || unlock == nullptr)
        return false;
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(boundMs);
    // The lock is tried at least once, even with a bound of 0.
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

LoaderLockHold::LoaderLockHold()
{
    const auto lock = ntdllCall<LockLoaderLock>("LdrLockLoaderLock");
    ULONG disposition = 0;
    ULONG_PTR cookie = 0;
    // Stays false when the lookup or the lock fails, so the destructor releases only what was
    // taken.
    held_ = lock != nullptr && lock(0, &disposition, &cookie) == 0;
    cookie_ = cookie;
}

// Must run on the constructing thread, which owns the lock.
LoaderLockHold::~LoaderLockHold()
{
    const auto unlock = ntdllCall<UnlockLoaderLock>("LdrUnlockLoaderLock");
    if (held_ && unlock != nullptr)
        unlock(0, static_cast<ULONG_PTR>(cookie_));
}

} // namespace reliability
