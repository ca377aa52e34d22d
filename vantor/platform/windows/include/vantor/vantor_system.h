/*
 * libvantor and libmerrow: what their public headers need of the host's
 * system and compiler, Windows' form. The build installs the form of the
 * system it builds for as vantor/vantor_system.h.
 */
#ifndef VANTOR_VANTOR_SYSTEM_H
#define VANTOR_VANTOR_SYSTEM_H

/* The DLLs' export tables come from their .def files; hosts built with
 * Microsoft's compiler import the calls, MinGW's reach them through
 * vantor.dll.a and merrow.dll.a. */
#if defined(_MSC_VER) && !defined(VANTOR_BUILDING)
#define VANTOR_API __declspec(dllimport)
#else
#define VANTOR_API
#endif
#if defined(_MSC_VER) && !defined(MERROW_BUILDING)
#define MERROW_API __declspec(dllimport)
#else
#define MERROW_API
#endif

/* Windows has the keep-alive record in <mstcpip.h>, which a host includes
 * to use it, in any order with these headers: a host is given only its
 * name. The library defines its own, and exports its assignment all the
 * same. */
#if defined(VANTOR_BUILDING)
#define VANTOR_OWN_TCP_KEEPALIVE 1
#else
#define VANTOR_OWN_TCP_KEEPALIVE 0
#endif

#endif /* VANTOR_VANTOR_SYSTEM_H */
