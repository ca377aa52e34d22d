// Which lock a transaction holds besides its row's: by default the one
// library-wide exchange lock, so that at most one transaction is in
// progress in the whole process; chosen per connection, none, so that
// transactions on different connections run side by side and each
// connection's own are ordered by its row's lock (csPort), which every call
// holds through its transaction.
//
// The host chooses with VANTOR_EXCHANGE_LOCK (read when the library is
// loaded) or with mbtcpSetExchangeLock. The choice changes only while no
// transaction is in progress or waiting, so that every transaction runs
// under the setting it began with, and no two run side by side under the
// library-wide one.
#pragma once

namespace vantor::core {

// The environment variable's text as a choice: "library" (or nothing) and
// "connection"; `understood` is false for any other text, which keeps the
// library-wide lock.
struct ExchangeLockChoice {
    bool perConnection;
    bool understood;
};
ExchangeLockChoice exchangeLockFrom(const char* text);

// At load: reads VANTOR_EXCHANGE_LOCK, and logs a text it does not understand.
void chooseExchangeLockAtLoad();

// Switches the setting; false, changing nothing, while a transaction is in
// progress or waiting for the library-wide lock.
bool setExchangeLock(bool perConnection);
bool exchangeLockPerConnection();

// A transaction's hold: counts it in progress, and under the library-wide
// setting holds csExchange, until release() or the end of its scope.
class ExchangeHold {
public:
    ExchangeHold();
    ~ExchangeHold() { release(); }
    ExchangeHold(const ExchangeHold&) = delete;
    ExchangeHold& operator=(const ExchangeHold&) = delete;
    void release();

private:
    bool held_ = true;
    bool perConnection_;
};

} // namespace vantor::core
