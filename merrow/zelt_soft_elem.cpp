// Zelt soft-element read and write, and their typed names.
#include "merrow/merrow.h"

#include "merrow/address_translation.h"
#include "merrow/element_request.h"
#include "merrow/link_state.h"

namespace {

// Zelt type 1 is the only register type.
constexpr int kZeltRegisterType = 1;

} // namespace

extern "C" {

int Zelt_Write_Soft_Elem(int nType, int nStart, int nCount, void* pValue, int nport)
{
    if (!merrow::SoftElemCallAllowed(pValue, nport))
        return 0;
    const auto range = merrow::TranslateZelt(nType, nStart, nCount);
    if (!range)
        return 0;
    return merrow::WriteElements(*range, pValue, nport);
}

int Zelt_Read_Soft_Elem(int nType, int nStart, int nCount, void* pValue, int nport)
{
    if (!merrow::SoftElemCallAllowed(pValue, nport))
        return 0;
    const auto range = merrow::TranslateZelt(nType, nStart, nCount);
    if (!range)
        return 0;
    return merrow::ReadElements(*range, pValue, nport);
}

// The 32-bit names refuse the bit type 0 as the Vorn ones refuse bit types:
// a buffer of 32-bit values is no buffer of one byte per coil.
int Zelt_Write_Soft_Elem_Int32(int nType, int nStart, int nCount, void* pValue, int nport)
{
    if (nType != kZeltRegisterType)
        return 0;
    return Zelt_Write_Soft_Elem(nType, nStart, nCount, pValue, nport);
}

int Zelt_Read_Soft_Elem_Int32(int nType, int nStart, int nCount, void* pValue, int nport)
{
    if (nType != kZeltRegisterType)
        return 0;
    return Zelt_Read_Soft_Elem(nType, nStart, nCount, pValue, nport);
}

// Each row of typed names is one function under several names.
int Zelt_Write_Soft_Elem_Int16(int, int, int, void*, int) __attribute__((alias("Zelt_Write_Soft_Elem")));
int Zelt_Write_Soft_Elem_UInt16(int, int, int, void*, int) __attribute__((alias("Zelt_Write_Soft_Elem")));
int Zelt_Write_Soft_Elem_UInt32(int, int, int, void*, int) __attribute__((alias("Zelt_Write_Soft_Elem_Int32")));
int Zelt_Write_Soft_Elem_Float(int, int, int, void*, int) __attribute__((alias("Zelt_Write_Soft_Elem_Int32")));
int Zelt_Read_Soft_Elem_Int16(int, int, int, void*, int) __attribute__((alias("Zelt_Read_Soft_Elem")));
int Zelt_Read_Soft_Elem_UInt16(int, int, int, void*, int) __attribute__((alias("Zelt_Read_Soft_Elem")));
int Zelt_Read_Soft_Elem_UInt32(int, int, int, void*, int) __attribute__((alias("Zelt_Read_Soft_Elem_Int32")));
int Zelt_Read_Soft_Elem_Float(int, int, int, void*, int) __attribute__((alias("Zelt_Read_Soft_Elem_Int32")));

} // extern "C"
