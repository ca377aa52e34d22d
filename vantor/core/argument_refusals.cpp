/*
 * Turns a refused argument into the sentence for the last error. Most functions test their
 * argument and return an empty string when it is allowed, and firstRefusal picks the first
 * sentence from several such results. modeDiffers, axisCountOver, modeWithoutTables and
 * startUpRefusal test nothing and return text regardless, so their caller must have decided on the
 * refusal already.
 */
#include "vantor/core/argument_refusals.h"

#include "vantor/core/batch_limits.h"
#include "vantor/core/connection_table.h"

namespace vantor::core {

namespace {

// The highest connection number whose worker row is in the table.
constexpr int kLastWorkerConnection = kTableRows - 1 - kWorkerRowOffset;

std::string connection(int nport) { return "connection number " + std::to_string(nport); }

// Both ends are allowed values, so a limit that is itself refused is passed less one.
std::string range(long long low, long long high) { return std::to_string(low) + " to " + std::to_string(high); }

std::string notStarted() { return "the library's start-up failed, so it refuses every call"; }

} // namespace

// The order of the list is the order of precedence. The strings are all built before the call, so
// a check must cope with its argument even when an earlier one refuses.
std::string firstRefusal(std::initializer_list<std::string> checks)
{
    for (const std::string& check : checks)
        if (!check.empty())
            return check;
    return {};
}

std::string outsideTable(int nport)
{
    return isRow(nport) ? std::string()
                        : connection(nport) + " is outside the table (" + range(0, kTableRows - 1) + ")";
}

std::string withoutWorkerRow(int nport)
{
    return hasWorkerRow(nport) ? std::string()
                               : connection(nport) + " has no worker row (" + range(0, kLastWorkerConnection) + ")";
}

std::string notConnectable(int nport)
{
    // Narrower than outsideTable: 511 is a row of the table, yet it is refused here because
    // kConnectLimit itself is excluded.
    return nport >= 0 && nport < kConnectLimit
               ? std::string()
               : connection(nport) + " is not one a caller connects (" + range(0, kConnectLimit - 1) + ")";
}

std::string outsidePorts(int port)
{
    return port >= 0 && port <= kMaxTcpPort
               ? std::string()
               : "TCP port " + std::to_string(port) + " is outside " + range(0, kMaxTcpPort);
}

std::string quantityOutside(std::uint8_t function, int quantity, int fewest, int most)
{
    if (quantity >= fewest && quantity <= most)
        return {};
    // to_string promotes the function byte to int, so code 3 prints as "3" and not as a character.
    return "quantity " + std::to_string(quantity) + " of function " + std::to_string(function) + " is outside " +
           range(fewest, most);
}

std::string missing(const char* argument, const void* pointer)
{
    return pointer != nullptr ? std::string() : std::string("the ") + argument + " is null";
}

std::string missingData(int quantity, const void* data)
{
    // A quantity of zero or less passes even with null data, as there is nothing to read; whether
    // the quantity itself is allowed is left to quantityOutside.
    return quantity <= 0 || data != nullptr ? std::string()
                                            : "the data is null for a quantity of " + std::to_string(quantity);
}

std::string addressRoomShort(int size, int needed)
{
    return size >= needed ? std::string()
                          : "the address buffer's " + std::to_string(size) + " bytes are short of the " +
                                std::to_string(needed) + " an address takes";
}

std::string emptyHost(const char* host)
{
    // A null host passes here and is left to missing(); testing for null first also keeps host[0]
    // from being read through it.
    return host == nullptr || host[0] != '\0' ? std::string() : "the host name is empty";
}

std::string roomShort(int room, int needed)
{
    return room >= needed ? std::string()
                          : "the destination's " + std::to_string(room) + " bytes are short of the image's " +
                                std::to_string(needed);
}

std::string batchListOutside(int bitCount, int registerCount)
{
    // Bits and registers share one limit: 200 and 100 would each fit in 249, but together they are
    // refused.
    if (batchListFits(bitCount, registerCount))
        return {};
    return "a list of " + std::to_string(bitCount) + " bits and " + std::to_string(registerCount) +
           " registers is outside " + range(0, kMaxBatchAddresses) + " addresses";
}

std::string answerLengthOutside(int length)
{
    return listAnswerLengthFits(length) ? std::string()
                                        : "expected answer length " + std::to_string(length) + " is outside " +
                                              range(kMinListAnswer, kMaxListAnswer);
}

std::string motionCountOutside(int count)
{
    // Zero is within the range; writeMotion then needs no value or address list and sends its bit
    // alone.
    return motionCountFits(count)
               ? std::string()
               : "motion count " + std::to_string(count) + " is outside " + range(0, kMaxMotionValues);
}

std::string startUpRefusal() { return notStarted(); }
std::string modeDiffers(int nport, int asked, int kept)
{
    return "mode " + std::to_string(asked) + " differs from mode " + std::to_string(kept) +
           ", the layout of the image connection " + std::to_string(nport) + "'s worker keeps";
}

// `limit` is the highest count allowed, not the first one refused.
std::string axisCountOver(unsigned count, int mode, unsigned limit)
{
    return "axis count " + std::to_string(count) + " is more than mode " + std::to_string(mode) + " has (" +
           std::to_string(limit) + ")";
}

std::string modeWithoutTables(int nport, int mode)
{
    // The modes named at the end are fixed text, so a change in which modes have tables must be
    // made here too.
    return "connection " + std::to_string(nport) + "'s worker has mode " + std::to_string(mode) +
           ", which has no definition tables (modes 0 and 1)";
}

// Start-up comes first: after a failed one, row 600 is told of the failure and not of the range.
std::string rowRefusal(int nport) { return started() ? outsideTable(nport) : notStarted(); }

// Stricter than rowRefusal: connection 300 is a row of the table but has no worker row, so it
// passes there and is refused here.
std::string workerRowRefusal(int nport) { return started() ? withoutWorkerRow(nport) : notStarted(); }

} // namespace vantor::core
