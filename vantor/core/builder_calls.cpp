// The exported request builders and the id comparison: thin doors onto the
// builders the library uses itself, taking the row's lock as every call on
// a row does.

#include "vantor/core/connection_table.h"
#include "vantor/core/failure.h"
#include "vantor/core/request_builders.h"

namespace vantor::core {

namespace {

bool canBuild(int nport, const unsigned char* frame) { return started() && isRow(nport) && frame != nullptr; }

template <typename Build>
int buildUnderRowLock(int nport, const unsigned char* frame, Build build)
{
    if (!canBuild(nport, frame)) {
        recordFailure(VANTOR_E_ARGUMENT);
        return 0;
    }
    try {
        std::lock_guard<std::mutex> rowLock(sock[nport].csPort);
        if (build())
            return 1;
        recordFailure(VANTOR_E_ARGUMENT);
        return 0;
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
    return buildUnderRowLock(nport, frame,
                             [&] { return buildReadRequest(nport, unit, function, frame, start, quantity); });
}

VANTOR_API int WriteFilterOfWrite(int nport, int unit, unsigned char function, unsigned char* frame, int value,
                                  int address)
{
    return buildUnderRowLock(nport, frame,
                             [&] { return buildSingleWriteRequest(nport, unit, function, frame, value, address); });
}

VANTOR_API int WriteFilterOfMutlWrite(int nport, int unit, unsigned char function, unsigned char* frame,
                                      unsigned short* data, int start, int quantity)
{
    return buildUnderRowLock(nport, frame, [&] {
        return buildMultipleWriteRequest(nport, unit, function, frame, data, start, quantity);
    });
}

VANTOR_API int CheckData(unsigned char* first, unsigned char* second)
{
    if (first == nullptr || second == nullptr)
        return 0;
    return first[0] == second[0] && first[1] == second[1] ? 1 : 0;
}
