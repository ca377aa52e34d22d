/* Writes one holding register of a Modbus TCP server through libvantor and
 * reads ten back.
 *
 *   first_read [address, default 127.0.0.1] [port, default 1502: plcsim's]
 */
#include <vantor/vantor.h>

#include <stdio.h>
#include <stdlib.h>

/* The libraries take an IPv4 address in four numbers; a host name would be
 * read as 255.255.255.255 and fail as an unreachable network. */
static int isIpv4Address(const char* text)
{
    unsigned a, b, c, d;
    char rest;
    return sscanf(text, "%3u.%3u.%3u.%3u%c", &a, &b, &c, &d, &rest) == 4 && a < 256 && b < 256 && c < 256 && d < 256;
}

int main(int argc, char** argv)
{
    const char* address = argc > 1 ? argv[1] : "127.0.0.1";
    int port = argc > 2 ? atoi(argv[2]) : 1502;
    const int connection = 1; /* a row of the connection table, 0 to 510 */
    const int unit = 1;       /* Modbus unit id */
    unsigned char answer[64]; /* the whole answer frame lands here */
    int received = 0;         /* and its length here */

    if (!isIpv4Address(address)) {
        fprintf(stderr, "%s is no IPv4 address in four numbers: give the address, not a host name\n", address);
        return 2;
    }
    if (!mbtcpConnectString(connection, port, address)) {
        fprintf(stderr, "cannot connect to %s:%d (see Api.log beside this program)\n", address, port);
        return 1;
    }
    /* Addresses count from 0: register 100 is mbpoll's -r 101. */
    if (!mbtcpfcn06(connection, unit, 100, 1, 4711, answer, &received) ||
        !mbtcpfcn03(connection, unit, 100, 10, answer, &received)) {
        fprintf(stderr, "the exchange with %s:%d failed (see Api.log beside this program)\n", address, port);
        mbtcpClose(connection);
        return 1;
    }
    printf("holding registers 100-109:");
    for (int i = 0; i < 10; ++i) /* register data from byte 9 of the answer, high byte first */
        printf(" %u", (unsigned)(answer[9 + 2 * i] << 8 | answer[10 + 2 * i]));
    printf("\n");
    mbtcpClose(connection);
    return 0;
}
