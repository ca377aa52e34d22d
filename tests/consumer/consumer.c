/* A program outside the tree, built against the installed libraries: writes
 * a register through libmerrow, reads it back, and exits 0 when it came back.
 *
 *   consumer ADDRESS PORT
 */
#include <merrow/merrow.h>

#include <stdio.h>
#include <stdlib.h>

int main(int argc, char** argv)
{
    if (argc != 3) {
        fprintf(stderr, "usage: consumer ADDRESS PORT\n");
        return 2;
    }
    const int nport = 0;
    unsigned short value = 4242;
    unsigned short back = 0;

    if (!Init_ETH_String(argv[1], nport, atoi(argv[2]))) {
        fprintf(stderr, "consumer: cannot connect to %s:%s\n", argv[1], argv[2]);
        return 1;
    }
    /* Vorn type 40, element 7: holding register 7. */
    int ok = Vorn_Write_Soft_Elem(40, 7, 1, &value, nport) && Vorn_Read_Soft_Elem(40, 7, 1, &back, nport);
    Exit_ETH(nport);
    if (!ok || back != value) {
        fprintf(stderr, "consumer: wrote %u, read %s%u\n", value, ok ? "" : "nothing, ", back);
        return 1;
    }
    printf("consumer: register 7 holds %u\n", back);
    return 0;
}
