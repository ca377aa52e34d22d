// The sentences that say which argument a call refused and what it allows,
// for the last error's text. Each is empty when the argument is allowed, so
// that a call asks for the first refusal among its arguments and refuses
// with it (refuseArgument, failure.h).
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>

namespace vantor::core {

// The first of `checks` that refuses; empty when none does.
std::string firstRefusal(std::initializer_list<std::string> checks);

// "connection number 600 is outside the table (0 to 511)"
std::string outsideTable(int nport);
// "connection number 300 has no worker row (0 to 256)"
std::string withoutWorkerRow(int nport);
// "connection number 511 is not one a caller connects (0 to 510)"
std::string notConnectable(int nport);
// "TCP port 70000 is outside 0 to 65535"
std::string outsidePorts(int port);
// "quantity 0 of function 3 is outside 1 to 32763"
std::string quantityOutside(std::uint8_t function, int quantity, int fewest, int most);
// "the answer buffer is null"
std::string missing(const char* argument, const void* pointer);
// "the data is null for a quantity of 3"
std::string missingData(int quantity, const void* data);
// "the destination's 100 bytes are short of the image's 1620"
std::string roomShort(int room, int needed);
// "the address buffer's 8 bytes are short of the 16 an address takes"
std::string addressRoomShort(int size, int needed);
// "the host name is empty"
std::string emptyHost(const char* host);
// "a list of 200 bits and 100 registers is outside 0 to 249 addresses"
std::string batchListOutside(int bitCount, int registerCount);
// "expected answer length 600 is outside 14 to 512"
std::string answerLengthOutside(int length);
// "motion count 62 is outside 0 to 61"
std::string motionCountOutside(int count);
// "mode 1 differs from mode 0, the layout of the image connection 3's worker keeps"
std::string modeDiffers(int nport, int asked, int kept);
// "axis count 31 is more than mode 0 has (30)"
std::string axisCountOver(unsigned count, int mode, unsigned limit);
// "connection 3's worker has mode 2, which has no definition tables (modes 0 and 1)"
std::string modeWithoutTables(int nport, int mode);

// A row's calls refuse everything when the library's start-up failed, and
// numbers outside the table (or without a worker row); these read the
// start-up's outcome and so are not pure.
std::string rowRefusal(int nport);
// The refusal of every call after a failed start-up.
std::string startUpRefusal();
std::string workerRowRefusal(int nport);

} // namespace vantor::core
