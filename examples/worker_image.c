/* Keeps a live image of a motion controller's axis registers with a
 * background worker of libvantor, and writes through the worker's queue.
 *
 *   worker_image [address or host name, default 127.0.0.1] [port, default 1502: plcsim's]
 */
#include <vantor/vantor.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

/* Register `index` of block `block` of a mode-0 image (blocks of 25
 * registers, two bytes each, high byte first). */
static unsigned registerAt(const unsigned char* image, int block, int index)
{
    const unsigned char* at = image + 2 * (25 * block + index);
    return (unsigned)(at[0] << 8 | at[1]);
}

/* The address as StartApiExProcess takes it, the way inet_addr gives it: the
 * four numbers in network order, that is in this order in memory. */
static int networkOrderAddress(const char* dotted, int* address)
{
    unsigned a, b, c, d;
    char rest;
    unsigned char bytes[4];
    if (sscanf(dotted, "%3u.%3u.%3u.%3u%c", &a, &b, &c, &d, &rest) != 4 || a > 255 || b > 255 || c > 255 || d > 255)
        return 0;
    bytes[0] = (unsigned char)a;
    bytes[1] = (unsigned char)b;
    bytes[2] = (unsigned char)c;
    bytes[3] = (unsigned char)d;
    memcpy(address, bytes, sizeof bytes);
    return 1;
}

int main(int argc, char** argv)
{
    const char* host = argc > 1 ? argv[1] : "127.0.0.1";
    int port = argc > 2 ? atoi(argv[2]) : 1502;
    const int connection = 4;  /* the worker's own row: 4 + VANTOR_WORKER_ROW_OFFSET */
    unsigned char image[1500]; /* mode 0: 30 axis blocks of 25 registers */
    char address[VANTOR_ADDRESS_TEXT_SIZE];
    int peer;
    time_t deadline;

    /* mbtcpHostAddress, libvantor's addition to the calls, gives a host name's
     * IPv4 address as the dotted text the calls take. */
    if (!mbtcpHostAddress(host, address, sizeof address)) {
        fprintf(stderr, "%s\n", mbtcpErrorText(mbtcpLastError()));
        return 2;
    }
    if (!networkOrderAddress(address, &peer)) {
        fprintf(stderr, "%s is no IPv4 address in four numbers\n", address);
        return 2;
    }

    /* The image calls want the host's own connection open as well. */
    if (!mbtcpConnectString(connection, port, address)) {
        fprintf(stderr, "cannot connect to %s:%d: %s\n", host, port, mbtcpErrorText(mbtcpLastError()));
        return 1;
    }
    /* A controller slower than about 30 ms per answer needs a longer receive
     * wait for the worker's row, set before the start:
     * mbtcpSetDelay(connection + VANTOR_WORKER_ROW_OFFSET, 100000) for 100 ms. */
    StartApiExProcess(connection, port, peer, 0);

    /* Queue a double word for registers 5010-5011 (axis 0), then wait for the
     * image to show it: the worker sends it in its next write request. The
     * worker's link comes up about a second after the start. Standard C has
     * no pause, so this polls for up to 5 s by the clock; a host would sleep
     * between polls (Sleep on Windows, usleep on POSIX). */
    deadline = time(NULL) + 5;
    while (!SetDoubleWord(connection, 5010, 123456) && time(NULL) < deadline) {
    }
    while (time(NULL) < deadline) {
        if (CopyPlcDataFromLocalBuf(connection, 0, image, sizeof image) == (int)sizeof image &&
            (registerAt(image, 0, 11) << 16 | registerAt(image, 0, 10)) == 123456) {
            printf("registers 5010-5011 in the image: %u\n", registerAt(image, 0, 11) << 16 | registerAt(image, 0, 10));
            mbtcpClose(connection);
            return 0; /* the worker stops when the program ends */
        }
    }
    fprintf(stderr, "the image did not show the write: %s\n", mbtcpErrorText(mbtcpLastError()));
    mbtcpClose(connection);
    return 1;
}
