/* A host program linked without position independence that calls
 * mbtcpConnect itself: the call's address is then the program's own, not
 * libvantor's. libmerrow must still find libvantor's reason recorder, so
 * that its refusals tell their reason. Exit status 0 when it does. */
#include "merrow/merrow.h"
#include "vantor/vantor.h"

#include <stdio.h>

int main(void)
{
    /* Taking the address makes the program's entry the call's one address. */
    int (*volatile connect)(int, int, uint32_t) = mbtcpConnect;
    unsigned short value = 0;
    (void)connect;
    mbtcpSetLastError(VANTOR_OK);
    /* No Init_ETH before: refused as not connected. */
    if (Vorn_Read_Soft_Elem(40, 100, 1, &value, 3) != 0) {
        fprintf(stderr, "the read was not refused\n");
        return 1;
    }
    if (mbtcpLastError() != VANTOR_E_NOT_CONNECTED) {
        fprintf(stderr, "reason 0x%x, not VANTOR_E_NOT_CONNECTED\n", (unsigned)mbtcpLastError());
        return 1;
    }
    return 0;
}
