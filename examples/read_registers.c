/* A minimal host program: connects to a Modbus TCP server, reads ten holding
 * registers, writes one and reads it back.
 *
 *   read_registers [address, default 127.0.0.1] [port, default 502]
 */
#include "vantor/vantor.h"

#include <stdio.h>
#include <stdlib.h>

int main(int argc, char** argv)
{
    const char* address = argc > 1 ? argv[1] : "127.0.0.1";
    int port = argc > 2 ? atoi(argv[2]) : 502;
    const int connection = 1;
    unsigned char answer[64];
    int received = 0;

    if (!mbtcpConnectString(connection, port, address)) {
        fprintf(stderr, "cannot connect to %s:%d (see Api.log)\n", address, port);
        return 1;
    }
    if (!mbtcpfcn06(connection, 1, 3, 1, 4711, answer, &received)) {
        fprintf(stderr, "write failed (see Api.log)\n");
        mbtcpClose(connection);
        return 1;
    }
    if (!mbtcpfcn03(connection, 1, 0, 10, answer, &received)) {
        fprintf(stderr, "read failed (see Api.log)\n");
        mbtcpClose(connection);
        return 1;
    }
    printf("holding registers 0-9 of %s:%d:", address, port);
    for (int i = 0; i < 10; ++i) /* register data starts at byte 9, high byte first */
        printf(" %u", (unsigned)(answer[9 + 2 * i] << 8 | answer[10 + 2 * i]));
    printf("\n");
    mbtcpClose(connection);
    return 0;
}
