// The exported request builders and the id comparison: thin doors onto the
// builders the library uses itself, taking the row's lock as every call on
// a row does.

#include "vantor/core/argument_refusals.h"
#include "vantor/core/connection_table.h"
#include "vantor/core/failure.h"
#include "vantor/core/request_builders.h"

namespace vantor::core {

namespace {

// Why a builder refused a request: its quantity does not fit the frame's
// fields, or its data is missing. Asked only once the builder refused.
std::string framingRefusal(unsigned char function, int quantity, const void* data)
{
    const bool read = function >= 1 && function <= 4;
    const int most = read ? mostReadQuantity(function) : mostWriteQuantity(function);
    return firstRefusal({quantityOutside(function, quantity, 0, most), missingData(quantity, data)});
}

template <typename Build, typename Refusal>
int buildUnderRowLock(int nport, const unsigned char* frame, Build build, Refusal whyRefused)
{
    try {
        if (const std::string why = firstRefusal({rowRefusal(nport), missing("frame buffer", frame)}); !why.empty())
            return refuseArgument(why);
        std::lock_guard<std::mutex> rowLock(sock[nport].csPort);
        return build() ? 1 : refuseArgument(whyRefused());
    } catch (...) {
        return 0;
    }
}

} // namespace

} // namespace vantor::core

using namespace vantor::core;

VANTOR_API int WriteFilterOfRead(int nport, int unit, unsigned char function, unsigned char* frame, int start,
                                 int quantity)
{
    return buildUnderRowLock(
        nport, frame, [&] { return buildReadRequest(nport, unit, function, frame, start, quantity); },
        [&] { return framingRefusal(function, quantity, nullptr); });
}

VANTOR_API int WriteFilterOfWrite(int nport, int unit, unsigned char function, unsigned char* frame, int value,
                                  int address)
{
    return buildUnderRowLock(
        nport, frame, [&] { return buildSingleWriteRequest(nport, unit, function, frame, value, address); },
        [&] { return framingRefusal(function, 1, &value); });
}

VANTOR_API int WriteFilterOfMutlWrite(int nport, int unit, unsigned char function, unsigned char* frame,
                                      unsigned short* data, int start, int quantity)
{
    return buildUnderRowLock(
        nport, frame, [&] { return buildMultipleWriteRequest(nport, unit, function, frame, data, start, quantity); },
        [&] { return framingRefusal(function, quantity, data); });
}

VANTOR_API int CheckData(unsigned char* first, unsigned char* second)
{
    if (first == nullptr || second == nullptr)
        return 0;
    return first[0] == second[0] && first[1] == second[1] ? 1 : 0;
}
