// How a Merrow call that fails before it reaches Vantor leaves its reason
// for mbtcpLastError, as Vantor's own calls do.
#pragma once

#include "vantor/vantor.h"

namespace merrow {

inline int Refuse(int reason)
{
    mbtcpSetLastError(reason);
    return 0;
}

} // namespace merrow
