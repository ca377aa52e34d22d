/* Stand-in for the system header of the same name (see mstcpip.h here). */
#ifndef VANTOR_STAND_IN_WINSOCK2_H
#define VANTOR_STAND_IN_WINSOCK2_H
typedef unsigned long long SOCKET;
typedef unsigned long u_long;
#endif
