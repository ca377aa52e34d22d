/*
 * Range-checks the type code, then indexes the constant table: type 41 gives row 9.
 */
#include "merrow/element_table.h"

namespace merrow {

const SoftElemInfo* FindVornElem(int nType)
{
    if (nType < kVornFirstType || nType > kVornLastType)
        return nullptr;
    return &kVornElemTable[static_cast<std::size_t>(nType - kVornFirstType)];
}

} // namespace merrow
