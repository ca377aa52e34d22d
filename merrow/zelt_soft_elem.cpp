// Zelt soft-element read and write, and their typed names.
#include "merrow/merrow.h"

#include "merrow/address_translation.h"
#include "merrow/soft_elem_call.h"

namespace {

// Type 1 is the only register type; the 32-bit names refuse the bit type 0
// as the Vorn ones refuse bit types.
bool IsZeltRegisterType(int nType) { return nType == 1; }

using Zelt = merrow::SoftElemCalls<merrow::Family::Zelt, merrow::TranslateZelt, IsZeltRegisterType>;

} // namespace

extern "C" {

int Zelt_Write_Soft_Elem(int nType, int nStart, int nCount, void* pValue, int nport)
{
    return Zelt::Write(nType, nStart, nCount, pValue, nport);
}

int Zelt_Read_Soft_Elem(int nType, int nStart, int nCount, void* pValue, int nport)
{
    return Zelt::Read(nType, nStart, nCount, pValue, nport);
}

int Zelt_Write_Soft_Elem_Int32(int nType, int nStart, int nCount, void* pValue, int nport)
{
    return Zelt::Write32(nType, nStart, nCount, pValue, nport);
}

int Zelt_Read_Soft_Elem_Int32(int nType, int nStart, int nCount, void* pValue, int nport)
{
    return Zelt::Read32(nType, nStart, nCount, pValue, nport);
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
