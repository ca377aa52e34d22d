// The sentences that say which argument a Merrow call refused and what it
// allows, for the last error's text (mbtcpErrorText). Each is empty when the
// argument is allowed, so that a call refuses with the first that is not.
// Pure functions: tested by tables.
#pragma once

#include "merrow/merrow.h" // BatchRegInfo

#include <string>

namespace merrow {

enum class Family { Vorn, Zelt };

// "connection number 300 is outside 0 to 255"
std::string ConnectionOutside(int nport, int last);
// "TCP port 70000 is outside 0 to 65535"
std::string PortOutside(int nIpPort);
// "the address text is null", "the value buffer is null"
std::string Missing(const char* what, const void* pointer);

// Why a run of soft elements does not translate: the type, the count, the
// numbering or the range, with what the type allows. Empty when it does.
std::string ElementsRefused(Family family, int nType, int nStart, int nCount);
// Why one request cannot carry the run: "count 200 of Vorn type 40 is more
// than one write carries (at most 121 registers)". `items` is the run's
// coils or registers once translated, `most` the request's limit of them.
std::string CountOverRequest(Family family, int nType, int nCount, bool write, bool registers, int items, int most);
// The 32-bit names take register types only.
std::string NotRegisterType(Family family, int nType);

// A batch list: the list pointer and the entry count.
std::string BatchListRefused(const BatchRegInfo* pInfo, int nCount);
// The first entry whose batch type has no row: "entry 2 has batch type 16,
// outside 0 to 15".
std::string BatchEntriesRefused(const BatchRegInfo* pInfo, int nCount);

} // namespace merrow
