// Reads a coil, a register and a 32-bit value of a Vorn PLC in one short
// request, through a batch register list of libmerrow.
//
//   batch_list [address or host name, default 127.0.0.1] [port, default 1502: plcsim's]
#include <merrow/merrow.h>
#include <vantor/vantor.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    const char* host = argc > 1 ? argv[1] : "127.0.0.1";
    const int tcpPort = argc > 2 ? std::atoi(argv[2]) : 1502;
    const int nport = 0; // connection number, 0 to 255

    // mbtcpHostAddress, libvantor's addition to the calls, gives a host name's
    // IPv4 address as the dotted text the calls take.
    char address[VANTOR_ADDRESS_TEXT_SIZE];
    if (!mbtcpHostAddress(host, address, sizeof address)) {
        std::fprintf(stderr, "%s\n", mbtcpErrorText(mbtcpLastError()));
        return 2;
    }
    Set_ETH_Delay(20000, nport); // wait up to 20 ms per read of an answer
    if (!Init_ETH_String(address, nport, tcpPort)) {
        std::fprintf(stderr, "cannot connect to %s:%d: %s\n", host, tcpPort, mbtcpErrorText(mbtcpLastError()));
        return 1;
    }
    // Something to read: coil 10 on, register 100 = 1234, registers 200-201 = -100000.
    unsigned char on = 1;
    std::uint16_t word = 1234;
    std::int32_t big = -100000;
    Vorn_Write_Soft_Elem(35, 10, 1, &on, nport);
    Vorn_Write_Soft_Elem(40, 100, 1, &word, nport);
    Vorn_Write_Soft_Elem_Int32(45, 200, 2, &big, nport);

    BatchRegInfo list[] = {
        {3, 10, 0},   // batch type 3 = element type 35 (bits), index 10: coil 10
        {8, 100, 0},  // batch type 8 = element type 40 (16-bit), index 100: register 100
        {13, 200, 0}, // batch type 13 = element type 45 (32-bit): registers 200 (low half) and 201
    };
    const int n = sizeof list / sizeof list[0];

    // Sends the list; its values come back with it. Later reads of the same
    // list are one short request each.
    if (VORN_Set_Batch_Reg_Info(list, n, nport) != n || VORN_Read_Batch_Reg_Info(list, n, nport) != n) {
        std::fprintf(stderr, "the batch list failed: %s\n", mbtcpErrorText(mbtcpLastError()));
        Exit_ETH(nport);
        return 1;
    }
    std::printf("coil 10: %d, register 100: %d, registers 200-201: %d\n", list[0].nValue, list[1].nValue,
                list[2].nValue);
    Exit_ETH(nport);
    return 0;
}
