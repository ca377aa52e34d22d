/* Stand-in for the system header of the same name, for the compile check of
 * the public headers under Microsoft's ABI, where no Windows SDK is at hand:
 * the keep-alive record as the system declares it. */
#ifndef VANTOR_STAND_IN_MSTCPIP_H
#define VANTOR_STAND_IN_MSTCPIP_H
struct tcp_keepalive {
    unsigned long onoff;
    unsigned long keepalivetime;
    unsigned long keepaliveinterval;
};
#endif
