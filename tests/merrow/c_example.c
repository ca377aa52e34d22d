/* Reading and writing soft elements from C: the example of the README,
 * run by c_example_test.cpp against the simulator. Returns 0 when every step
 * worked, else the number of the step that failed. */
#include "merrow/merrow.h"
#include "vantor/vantor.h"

#include <stdint.h>
#include <string.h>

int run_c_example(const char* address, int tcpPort)
{
    const int nport = 0;
    unsigned short words[2] = {1234, 5678};
    unsigned short wordsBack[2] = {0, 0};
    unsigned char bits[3] = {1, 0, 1};
    unsigned char bitsBack[3] = {0, 0, 0};
    int32_t big = -100000;
    int32_t bigBack = 0;
    unsigned char frame[16];
    int frameLength = 0;
    int failed = 0;

    /* Wait up to 20 ms for each read of an answer (set before connecting). */
    Set_ETH_Delay(20000, nport);
    if (!Init_ETH_String(address, nport, tcpPort))
        return 1;

    /* Vorn type 40, elements 100 and 101: one native 16-bit word each. */
    if (!Vorn_Write_Soft_Elem(40, 100, 2, words, nport))
        failed = 2;
    else if (!Vorn_Read_Soft_Elem(40, 100, 2, wordsBack, nport) || memcmp(words, wordsBack, sizeof words) != 0)
        failed = 3;
    /* Vorn type 35, elements 10 to 12: one byte (0 or 1) each. A write of
     * several bits packs the buffer in place, so bits now holds 0x05 first. */
    else if (!Vorn_Write_Soft_Elem(35, 10, 3, bits, nport))
        failed = 4;
    else if (!Vorn_Read_Soft_Elem(35, 10, 3, bitsBack, nport) || bitsBack[0] != 1 || bitsBack[1] != 0 ||
             bitsBack[2] != 1)
        failed = 5;
    /* A 32-bit value in Zelt registers 200 and 201: the count is in registers. */
    else if (!Zelt_Write_Soft_Elem_Int32(1, 200, 2, &big, nport))
        failed = 6;
    else if (!Zelt_Read_Soft_Elem_Int32(1, 200, 2, &bigBack, nport) || bigBack != big)
        failed = 7;
    /* The same memory through Vantor: Vorn type 40 element 100 is holding
     * register 100; the register value is at bytes 9 and 10 of the answer. */
    else if (!mbtcpfcn03(nport, 255, 100, 1, frame, &frameLength) || frameLength != 11 ||
             frame[9] * 256 + frame[10] != 1234)
        failed = 8;
    /* The table's constants from C: the first number past the table is
     * refused, and so is the first whose worker row would lie past it. */
    else if (mbtcpClose(VANTOR_TABLE_ROWS) != 0 ||
             mbtcpSetTimeout(VANTOR_TABLE_ROWS - VANTOR_WORKER_ROW_OFFSET, 200) != 0)
        failed = 9;

    Exit_ETH(nport);
    return failed;
}
