/*
 * libvantor and libmerrow: what their public headers need of the host's
 * system and compiler, POSIX's form. The build installs the form of the
 * system it builds for as vantor/vantor_system.h.
 */
#ifndef VANTOR_VANTOR_SYSTEM_H
#define VANTOR_VANTOR_SYSTEM_H

/* The shared libraries export what their version scripts list, of what
 * their own build marks visible. */
#if defined(VANTOR_BUILDING)
#define VANTOR_API __attribute__((visibility("default")))
#else
#define VANTOR_API
#endif
#if defined(MERROW_BUILDING)
#define MERROW_API __attribute__((visibility("default")))
#else
#define MERROW_API
#endif

/* The keep-alive record is the library's own: no system header has one. */
#define VANTOR_OWN_TCP_KEEPALIVE 1

#endif /* VANTOR_VANTOR_SYSTEM_H */
