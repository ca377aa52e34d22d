#include "vantor/core/exchange_lock.h"

#include "vantor/core/argument_refusals.h"
#include "vantor/core/connection_table.h"
#include "vantor/core/failure.h"
#include "vantor/log/log.h"
#include "vantor/log/messages.h"
#include "vantor/vantor.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace vantor::core {

namespace {

// The setting and the transactions in progress, in one word, so that a
// transaction reads the setting in the same step that counts it, and a
// switch finds none in the same step that changes it.
constexpr std::uint32_t kPerConnection = 1;
constexpr std::uint32_t kOneTransaction = 2;
std::atomic<std::uint32_t> g_exchangeState{0};

// The text of the variable as the log shows it: short, and only the
// characters every code page has.
constexpr std::size_t kMostShown = 64;

std::wstring shown(const char* text)
{
    std::wstring out;
    for (std::size_t i = 0; text[i] != '\0' && i < kMostShown; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        out += c >= 0x20 && c < 0x7F ? static_cast<wchar_t>(c) : L'?';
    }
    return out;
}

} // namespace

ExchangeLockChoice exchangeLockFrom(const char* text)
{
    if (text == nullptr || text[0] == '\0' || std::strcmp(text, "library") == 0)
        return {false, true};
    if (std::strcmp(text, "connection") == 0)
        return {true, true};
    return {false, false};
}

void chooseExchangeLockAtLoad()
{
    const char* text = std::getenv("VANTOR_EXCHANGE_LOCK");
    const ExchangeLockChoice choice = exchangeLockFrom(text);
    setExchangeLock(choice.perConnection);
    if (!choice.understood)
        log::write(log::kExchangeLockUnknownStart + shown(text) + log::kExchangeLockUnknownEnd);
}

bool setExchangeLock(bool perConnection)
{
    std::uint32_t idle = g_exchangeState.load();
    // Only an idle state is switched; any count of transactions refuses.
    if (idle > kPerConnection)
        return false;
    return g_exchangeState.compare_exchange_strong(idle, perConnection ? kPerConnection : 0);
}

bool exchangeLockPerConnection() { return (g_exchangeState.load() & kPerConnection) != 0; }

ExchangeHold::ExchangeHold() : perConnection_((g_exchangeState.fetch_add(kOneTransaction) & kPerConnection) != 0)
{
    if (perConnection_)
        return;
    try {
        csExchange.lock();
    } catch (...) {
        g_exchangeState.fetch_sub(kOneTransaction);
        throw;
    }
}

void ExchangeHold::release()
{
    if (!held_)
        return;
    held_ = false;
    if (!perConnection_)
        csExchange.unlock();
    g_exchangeState.fetch_sub(kOneTransaction);
}

} // namespace vantor::core

using namespace vantor::core;

extern "C" {

VANTOR_API int mbtcpSetExchangeLock(int perConnection)
{
    try {
        if (!started())
            return refuseArgument(startUpRefusal());
        if (setExchangeLock(perConnection != 0))
            return 1;
        recordFailure(VANTOR_E_BUSY);
        return 0;
    } catch (...) {
        return 0;
    }
}

} // extern "C"
