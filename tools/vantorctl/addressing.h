// The four Modbus tables in mbpoll's terms, their per-request limits, and the
// two numberings: the libraries count addresses from 0, mbpoll from 1.
// Pure functions.
#pragma once

#include <optional>
#include <string>

namespace vantorctl {

enum class Table { Coils, Discrete, Holding, Input };

std::optional<Table> tableNamed(const std::string& name); // "coils", "discrete", "holding", "input"
const char* tableName(Table table);
const char* tableTitle(Table table); // "holding registers"
bool isBitTable(Table table);
bool isWritable(Table table);

// The Modbus application protocol's largest quantities in one request.
constexpr int kMaxReadBits = 2000;
constexpr int kMaxReadRegisters = 125;
constexpr int kMaxWriteBits = 1968;
constexpr int kMaxWriteRegisters = 123;
constexpr int kAddressCount = 65536;

int maxReadItems(Table table);
int maxWriteItems(Table table);

// A run of `items` coils or registers from `start` as the user numbers it.
// The 0-based address the libraries take, or nothing with a message in
// `error` when the run does not fit the table.
std::optional<int> libraryAddress(long long start, long long items, bool oneBased, std::string& error);

// The user's number of a 0-based address, for labels.
inline long long userAddress(int address, bool oneBased) { return oneBased ? address + 1LL : address; }

} // namespace vantorctl
