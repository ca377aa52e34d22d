// Vorn soft-element read and write, and their typed names.
#include "merrow/merrow.h"

#include "merrow/address_translation.h"
#include "merrow/element_table.h"
#include "merrow/soft_elem_call.h"

namespace {

// Only Write32 and Read32 consult this test, and they do so before the connection check, so a
// refused type reports VANTOR_E_ARGUMENT even when nothing is connected. A type without a table
// entry is refused the same way as a bit type.
bool IsVornRegisterType(int nType)
{
    const merrow::SoftElemInfo* elem = merrow::FindVornElem(nType);
    // The null test must come first, since nWidth is read through the pointer; a width of 0 marks
    // a type that is not held in registers.
    return elem != nullptr && elem->nWidth != 0;
}

using Vorn = merrow::SoftElemCalls<merrow::Family::Vorn, merrow::TranslateVorn, IsVornRegisterType>;

} // namespace

extern "C" {

// The aliases below name their target by its symbol, so this function must keep its C linkage and
// stay in the same source file as they do.
int Vorn_Write_Soft_Elem(int nType, int nStart, int nCount, void* pValue, int nport)
{
    return Vorn::Write(nType, nStart, nCount, pValue, nport);
}

int Vorn_Read_Soft_Elem(int nType, int nStart, int nCount, void* pValue, int nport)
{
    return Vorn::Read(nType, nStart, nCount, pValue, nport);
}

int Vorn_Write_Soft_Elem_Int32(int nType, int nStart, int nCount, void* pValue, int nport)
{
    // Three 32-bit values take an nCount of 6.
    return Vorn::Write32(nType, nStart, nCount, pValue, nport);
}

int Vorn_Read_Soft_Elem_Int32(int nType, int nStart, int nCount, void* pValue, int nport)
{
    return Vorn::Read32(nType, nStart, nCount, pValue, nport);
}

// Each row of typed names is one function under several names: hosts that
// compare entry points see the same one.
int Vorn_Write_Soft_Elem_Int16(int, int, int, void*, int) __attribute__((alias("Vorn_Write_Soft_Elem")));
// Bound to the plain call, so a bit type is not refused here as it is under the 32-bit names.
int Vorn_Write_Soft_Elem_UInt16(int, int, int, void*, int) __attribute__((alias("Vorn_Write_Soft_Elem")));
int Vorn_Write_Soft_Elem_UInt32(int, int, int, void*, int) __attribute__((alias("Vorn_Write_Soft_Elem_Int32")));
int Vorn_Write_Soft_Elem_Float(int, int, int, void*, int) __attribute__((alias("Vorn_Write_Soft_Elem_Int32")));
int Vorn_Read_Soft_Elem_Int16(int, int, int, void*, int) __attribute__((alias("Vorn_Read_Soft_Elem")));
int Vorn_Read_Soft_Elem_UInt16(int, int, int, void*, int) __attribute__((alias("Vorn_Read_Soft_Elem")));
int Vorn_Read_Soft_Elem_UInt32(int, int, int, void*, int) __attribute__((alias("Vorn_Read_Soft_Elem_Int32")));
int Vorn_Read_Soft_Elem_Float(int, int, int, void*, int) __attribute__((alias("Vorn_Read_Soft_Elem_Int32")));

} // extern "C"
