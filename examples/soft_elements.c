/* Reads and writes soft elements of Vorn and Zelt PLCs through libmerrow.
 *
 *   soft_elements [address or host name, default 127.0.0.1] [port, default 1502: plcsim's]
 */
#include <merrow/merrow.h>
#include <vantor/vantor.h>

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

static int failed(const char* what)
{
    fprintf(stderr, "%s failed (see Api.log beside this program)\n", what);
    return 1;
}

int main(int argc, char** argv)
{
    const char* host = argc > 1 ? argv[1] : "127.0.0.1";
    const int tcpPort = argc > 2 ? atoi(argv[2]) : 1502;
    const int nport = 0; /* connection number, 0 to 255 */
    int failures = 0;

    unsigned short words[2] = {1234, 5678};
    unsigned short wordsBack[2];
    unsigned char bits[3] = {1, 0, 1};
    unsigned char bitsBack[3];
    int32_t big = -100000;
    int32_t bigBack = 0;
    char address[VANTOR_ADDRESS_TEXT_SIZE];

    /* mbtcpHostAddress, libvantor's addition to the calls, gives a host name's
     * IPv4 address as the dotted text the calls take. */
    if (!mbtcpHostAddress(host, address, sizeof address)) {
        fprintf(stderr, "%s\n", mbtcpErrorText(mbtcpLastError()));
        return 2;
    }
    Set_ETH_Delay(20000, nport); /* wait up to 20 ms per read of an answer; set before connecting */
    if (!Init_ETH_String(address, nport, tcpPort)) {
        fprintf(stderr, "cannot connect to %s:%d (see Api.log beside this program)\n", host, tcpPort);
        return 1;
    }

    /* Vorn type 40, elements 100 and 101: holding registers 100 and 101. */
    if (Vorn_Write_Soft_Elem(40, 100, 2, words, nport) && Vorn_Read_Soft_Elem(40, 100, 2, wordsBack, nport))
        printf("registers: %u %u\n", wordsBack[0], wordsBack[1]);
    else
        failures += failed("Vorn registers 100 and 101");

    /* Vorn type 35, elements 10 to 12: coils 10 to 12. After the write, bits[0] holds the packed 0x05. */
    if (Vorn_Write_Soft_Elem(35, 10, 3, bits, nport) && Vorn_Read_Soft_Elem(35, 10, 3, bitsBack, nport))
        printf("bits: %u %u %u\n", bitsBack[0], bitsBack[1], bitsBack[2]);
    else
        failures += failed("Vorn bits 10 to 12");

    /* One 32-bit value in Zelt registers 200 and 201, low half in 200: the count is in registers. */
    if (Zelt_Write_Soft_Elem_Int32(1, 200, 2, &big, nport) && Zelt_Read_Soft_Elem_Int32(1, 200, 2, &bigBack, nport))
        printf("32-bit value: %d\n", (int)bigBack);
    else
        failures += failed("Zelt registers 200 and 201");

    Exit_ETH(nport);
    return failures == 0 ? 0 : 1;
}
