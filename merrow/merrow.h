/*
 * libmerrow: soft-element access to Vorn and Zelt PLCs, on top of libvantor.
 *
 * Result contract of every call: 1 (or Vantor's non-zero result; for the
 * batch lists at the end, a count or an error code) for success, 0 for a
 * refusal or a failed exchange; the two cannot be told apart. Merrow
 * writes no log of its own; Vantor logs failed exchanges to Api.log. No call
 * throws.
 *
 * Link flag: Init_ETH and Init_ETH_String set one flag for the whole process,
 * Exit_ETH clears it. Every soft-element call returns 0 while it is clear, on
 * every connection: Exit_ETH on one connection stops soft-element calls on all
 * of them until the next Init_ETH.
 *
 * Value buffers (pValue), owned by the caller:
 *   bit elements      one byte per element, 0 off, 1 on;
 *   register elements one native 16-bit word per register, word k for the
 *                     register at the start address + k. Under the 32-bit
 *                     names nCount still counts 16-bit registers (one 32-bit
 *                     value: nCount = 2), except Vorn type 41, whose count is
 *                     in elements of two registers each.
 * pValue is void* so that any buffer (bytes, words, 32-bit integers, floats)
 * can be passed without a cast; it must hold nCount items (2 x nCount words
 * for Vorn type 41). A null pValue is refused.
 *
 * A write of more than one bit element packs the caller's buffer in place:
 * afterwards its first (nCount + 7) / 8 bytes hold the bits, eight to a byte,
 * first element in the least significant bit.
 *
 * Per-call limits: writes at most 121 registers or 1936 bits, reads at most
 * 123 registers or 1968 bits.
 *
 * Vorn element types (element numbers in brackets):
 *   32 [0-377 octal] bits   33 [0-377 octal] bits   34 [0-4095] bits
 *   35 [0-8511] bits        36 [0-511] bits         37 [0-511] registers
 *   38 [0-255] bits         39 [0-199] registers    40 [0-8511] registers
 *   41 [200-255] two registers per element          42 [0-1023] bits
 *   43 [0-1023] registers   44 [0-32767] registers  45 [0-8510] 32-bit
 *   46 [0-1022] 32-bit      47 [0-32766] 32-bit
 * Zelt element types: 0 bits (element number: byte digits, then one bit digit
 * 0-7, so element 123 is byte 12 bit 3), 1 registers (0-65535).
 */
#ifndef MERROW_MERROW_H
#define MERROW_MERROW_H

/* The export macro, per system. */
#include "vantor/vantor_system.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Link. nport: 0 to 255 for Init_ETH; nIpAddr in network byte order, as inet_addr gives it;
 * nIpPort: the PLC's TCP port, 0 to 65535 (any other refused, nothing connected). */
MERROW_API int Init_ETH(int nIpAddr, int nport,
                        int nIpPort); /* sets the link flag, then connects; 1 connected, 0 refused or failed */
MERROW_API int Init_ETH_String(const char* pszIpAddr, int nport, int nIpPort); /* as Init_ETH, address as dotted text */
MERROW_API int Set_ETH_TimeOut(int nTimeout,
                               int nport); /* send time-out (ms) for the next connect; 0 unless nport is 0 to 256 */
MERROW_API int Set_ETH_Delay(int nDelay,
                             int nport); /* receive-wait setting for the next connect; 0 unless nport is 0 to 511 */
MERROW_API int Exit_ETH(int nport);      /* clears the link flag, then closes; 1 closed, 0 unless nport is 0 to 511 */

/* Vorn soft elements: nType 32 to 47, nStart the first element number. */
MERROW_API int Vorn_Write_Soft_Elem(int nType, int nStart, int nCount, void* pValue,
                                    int nport); /* writes nCount elements from pValue */
MERROW_API int Vorn_Read_Soft_Elem(int nType, int nStart, int nCount, void* pValue,
                                   int nport); /* reads nCount elements into pValue */

MERROW_API int Vorn_Write_Soft_Elem_Int16(int nType, int nStart, int nCount, void* pValue,
                                          int nport); /* Vorn_Write_Soft_Elem */
MERROW_API int Vorn_Write_Soft_Elem_UInt16(int nType, int nStart, int nCount, void* pValue,
                                           int nport); /* Vorn_Write_Soft_Elem */
MERROW_API int Vorn_Write_Soft_Elem_Int32(int nType, int nStart, int nCount, void* pValue,
                                          int nport); /* Vorn_Write_Soft_Elem; 0 for bit types */
MERROW_API int Vorn_Write_Soft_Elem_UInt32(int nType, int nStart, int nCount, void* pValue,
                                           int nport); /* Vorn_Write_Soft_Elem; 0 for bit types */
MERROW_API int Vorn_Write_Soft_Elem_Float(int nType, int nStart, int nCount, void* pValue,
                                          int nport); /* Vorn_Write_Soft_Elem; 0 for bit types */
MERROW_API int Vorn_Read_Soft_Elem_Int16(int nType, int nStart, int nCount, void* pValue,
                                         int nport); /* Vorn_Read_Soft_Elem */
MERROW_API int Vorn_Read_Soft_Elem_UInt16(int nType, int nStart, int nCount, void* pValue,
                                          int nport); /* Vorn_Read_Soft_Elem */
MERROW_API int Vorn_Read_Soft_Elem_Int32(int nType, int nStart, int nCount, void* pValue,
                                         int nport); /* Vorn_Read_Soft_Elem; 0 for bit types */
MERROW_API int Vorn_Read_Soft_Elem_UInt32(int nType, int nStart, int nCount, void* pValue,
                                          int nport); /* Vorn_Read_Soft_Elem; 0 for bit types */
MERROW_API int Vorn_Read_Soft_Elem_Float(int nType, int nStart, int nCount, void* pValue,
                                         int nport); /* Vorn_Read_Soft_Elem; 0 for bit types */

/* Zelt soft elements: nType 0 (bits) or 1 (registers), nStart the first element number. */
MERROW_API int Zelt_Write_Soft_Elem(int nType, int nStart, int nCount, void* pValue,
                                    int nport); /* writes nCount elements from pValue */
MERROW_API int Zelt_Read_Soft_Elem(int nType, int nStart, int nCount, void* pValue,
                                   int nport); /* reads nCount elements into pValue */

MERROW_API int Zelt_Write_Soft_Elem_Int16(int nType, int nStart, int nCount, void* pValue,
                                          int nport); /* Zelt_Write_Soft_Elem */
MERROW_API int Zelt_Write_Soft_Elem_UInt16(int nType, int nStart, int nCount, void* pValue,
                                           int nport); /* Zelt_Write_Soft_Elem */
MERROW_API int Zelt_Write_Soft_Elem_Int32(int nType, int nStart, int nCount, void* pValue,
                                          int nport); /* Zelt_Write_Soft_Elem; 0 unless nType is 1 */
MERROW_API int Zelt_Write_Soft_Elem_UInt32(int nType, int nStart, int nCount, void* pValue,
                                           int nport); /* Zelt_Write_Soft_Elem; 0 unless nType is 1 */
MERROW_API int Zelt_Write_Soft_Elem_Float(int nType, int nStart, int nCount, void* pValue,
                                          int nport); /* Zelt_Write_Soft_Elem; 0 unless nType is 1 */
MERROW_API int Zelt_Read_Soft_Elem_Int16(int nType, int nStart, int nCount, void* pValue,
                                         int nport); /* Zelt_Read_Soft_Elem */
MERROW_API int Zelt_Read_Soft_Elem_UInt16(int nType, int nStart, int nCount, void* pValue,
                                          int nport); /* Zelt_Read_Soft_Elem */
MERROW_API int Zelt_Read_Soft_Elem_Int32(int nType, int nStart, int nCount, void* pValue,
                                         int nport); /* Zelt_Read_Soft_Elem; 0 unless nType is 1 */
MERROW_API int Zelt_Read_Soft_Elem_UInt32(int nType, int nStart, int nCount, void* pValue,
                                          int nport); /* Zelt_Read_Soft_Elem; 0 unless nType is 1 */
MERROW_API int Zelt_Read_Soft_Elem_Float(int nType, int nStart, int nCount, void* pValue,
                                         int nport); /* Zelt_Read_Soft_Elem; 0 unless nType is 1 */

#ifdef __cplusplus
} /* extern "C" */

/* Vorn batch register lists: C++ calls. A list of scattered elements is sent
 * once; its values come back with it and can be asked for again in one short
 * request. One entry per element:
 *   nType  batch type 0 to 15, standing for Vorn element type 32 + nType;
 *   nIndex added as it is to that type's first Modbus address: no octal
 *          numbering for types 0 and 1, and type 9 (element type 41) takes
 *          index 0 and 1 for the two registers of element 200;
 *   nValue receives the value: 0 or 1 for the bit types 0-4, 6 and 10; the
 *          register, 0 to 65535, for the word types 5, 7, 8, 11 and 12; the
 *          second register x 65536 + the first for the 32-bit types 9, 13,
 *          14 and 15.
 * Results: nCount, with every nValue filled; the error code of an error
 * answer, entries unchanged (a code cannot be told from a count); 0 for a
 * refusal or a failure. Refused: nCount outside 1 to 80, an entry whose nType
 * is outside 0 to 15, a null pInfo, a connection outside 0 to 511, the link
 * flag clear. A closed connection is reopened to its last address. */
struct BatchRegInfo {
    int nType;
    int nIndex;
    int nValue;
};

MERROW_API int VORN_Set_Batch_Reg_Info(BatchRegInfo* pInfo, int nCount,
                                       int nport); /* sends the list and reads its values */
MERROW_API int VORN_Read_Batch_Reg_Info(BatchRegInfo* pInfo, int nCount,
                                        int nport); /* reads the list sent last on nport again; pInfo lists the same
                                                       types in the same order (nIndex unused) */
#endif                                              /* __cplusplus */

#endif /* MERROW_MERROW_H */
