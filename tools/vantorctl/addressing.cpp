/*
 * Translates table names to tables and back, gives each table's request limits, and turns a start
 * in the user's numbering into the 0-based address the libraries take. The limits depend only on
 * isBitTable, so read-only tables get a write limit as well; whether a table can be written is for
 * isWritable to say.
 */
#include "addressing.h"

namespace vantorctl {

std::optional<Table> tableNamed(const std::string& name)
{
    if (name == "coils")
        return Table::Coils;
    if (name == "discrete")
        return Table::Discrete;
    if (name == "holding")
        return Table::Holding;
    if (name == "input")
        return Table::Input;
    return std::nullopt;
}

const char* tableName(Table table)
{
    switch (table) {
    case Table::Coils: return "coils";
    case Table::Discrete: return "discrete";
    case Table::Holding: return "holding";
    case Table::Input: return "input";
    }
    return "?";
}

const char* tableTitle(Table table)
{
    switch (table) {
    case Table::Coils: return "coils";
    case Table::Discrete: return "discrete inputs";
    case Table::Holding: return "holding registers";
    case Table::Input: return "input registers";
    }
    return "?";
}

bool isBitTable(Table table) { return table == Table::Coils || table == Table::Discrete; }

bool isWritable(Table table) { return table == Table::Coils || table == Table::Holding; }

int maxReadItems(Table table) { return isBitTable(table) ? kMaxReadBits : kMaxReadRegisters; }

int maxWriteItems(Table table) { return isBitTable(table) ? kMaxWriteBits : kMaxWriteRegisters; }

std::optional<int> libraryAddress(long long start, long long items, bool oneBased, std::string& error)
{
    const long long first = oneBased ? 1 : 0;
    const long long address = start - first;
    // One-based, 1 becomes address 0 and 65536 becomes 65535, while 0 gives -1 and is refused.
    // This check also makes the final cast to int lossless.
    if (address < 0 || address >= kAddressCount) {
        error = "START must be " + std::to_string(first) + " to " + std::to_string(first + kAddressCount - 1) +
                (oneBased ? " with --one-based" : " (0-based; --one-based counts from 1)");
        return std::nullopt;
    }
    // The sum is one past the last item: 6 items from address 65530 reach 65536 and fit, 7 do not.
    if (address + items > kAddressCount) {
        error = "the run from " + std::to_string(start) + " passes the last address, " +
                std::to_string(first + kAddressCount - 1);
        return std::nullopt;
    }
    return static_cast<int>(address);
}

} // namespace vantorctl
