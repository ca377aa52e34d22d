// The soft-element calls of one PLC family, given its translation and its
// test for register types: the bodies behind the exported names of both
// families, which differ in nothing else.
#pragma once

#include "merrow/address_translation.h"
#include "merrow/argument_refusals.h"
#include "merrow/element_request.h"
#include "merrow/link_state.h"
#include "merrow/refusal.h"

#include <optional>

namespace merrow {

using Translator = std::optional<ModbusRange> (*)(int nType, int nStart, int nCount);
using RegisterTypeTest = bool (*)(int nType);

template <Family family, Translator translate, RegisterTypeTest isRegisterType>
struct SoftElemCalls {
    static int Write(int nType, int nStart, int nCount, void* pValue, int nport)
    {
        return Call<WriteElements, true>(nType, nStart, nCount, pValue, nport);
    }

    static int Read(int nType, int nStart, int nCount, void* pValue, int nport)
    {
        return Call<ReadElements, false>(nType, nStart, nCount, pValue, nport);
    }

    // The 32-bit names refuse bit types: a buffer of 32-bit values is no
    // buffer of one byte per bit. nCount still counts 16-bit registers.
    static int Write32(int nType, int nStart, int nCount, void* pValue, int nport)
    {
        return isRegisterType(nType) ? Write(nType, nStart, nCount, pValue, nport)
                                     : RefuseArgument(NotRegisterType(family, nType));
    }

    static int Read32(int nType, int nStart, int nCount, void* pValue, int nport)
    {
        return isRegisterType(nType) ? Read(nType, nStart, nCount, pValue, nport)
                                     : RefuseArgument(NotRegisterType(family, nType));
    }

private:
    using ElementRequest = int (*)(const ModbusRange& range, void* pValue, int nport);

    template <ElementRequest request, bool write>
    static int Call(int nType, int nStart, int nCount, void* pValue, int nport)
    {
        if (bEthInit == 0)
            return Refuse(VANTOR_E_NOT_CONNECTED);
        if (!SoftElemCallAllowed(pValue, nport))
            return RefuseArgument(pValue == nullptr ? Missing("value buffer", pValue)
                                                    : ConnectionOutside(nport, VANTOR_TABLE_ROWS - 1));
        const std::optional<ModbusRange> range = translate(nType, nStart, nCount);
        if (!range)
            return RefuseArgument(ElementsRefused(family, nType, nStart, nCount));
        const bool registers = range->kind == ObjectKind::HoldingRegisters;
        const int most =
            write ? (registers ? kMaxWriteRegisters : kMaxWriteCoils) : (registers ? kMaxReadRegisters : kMaxReadCoils);
        if (const std::string why = CountOverRequest(family, nType, nCount, write, registers, range->count, most);
            !why.empty())
            return RefuseArgument(why);
        return request(*range, pValue, nport);
    }
};

} // namespace merrow
