/* Writes one holding register of a Modbus TCP server through libvantor and
 * reads ten back.
 *
 *   first_read [address or host name, default 127.0.0.1] [port, default 1502: plcsim's]
 */
#include <vantor/vantor.h>

#include <stdio.h>
#include <stdlib.h>

int main(int argc, char** argv)
{
    const char* host = argc > 1 ? argv[1] : "127.0.0.1";
    int port = argc > 2 ? atoi(argv[2]) : 1502;
    const int connection = 1; /* a row of the connection table, 0 to 510 */
    const int unit = 1;       /* Modbus unit id */
    unsigned char answer[64]; /* the whole answer frame lands here */
    int received = 0;         /* and its length here */
    char address[VANTOR_ADDRESS_TEXT_SIZE];

    /* mbtcpHostAddress, libvantor's addition to the calls, gives a host name's
     * IPv4 address as the dotted text the calls take. */
    if (!mbtcpHostAddress(host, address, sizeof address)) {
        fprintf(stderr, "%s\n", mbtcpErrorText(mbtcpLastError()));
        return 2;
    }
    if (!mbtcpConnectString(connection, port, address)) {
        fprintf(stderr, "cannot connect to %s:%d (see Api.log beside this program)\n", host, port);
        return 1;
    }
    /* Addresses count from 0: register 100 is mbpoll's -r 101. */
    if (!mbtcpfcn06(connection, unit, 100, 1, 4711, answer, &received) ||
        !mbtcpfcn03(connection, unit, 100, 10, answer, &received)) {
        fprintf(stderr, "the exchange with %s:%d failed (see Api.log beside this program)\n", host, port);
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
