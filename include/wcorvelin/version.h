/* WCorvelinService: the version of these headers, and of the library a host
 * runs with.
 *
 * The macros give the version the host is compiled against; wcorvelin_version()
 * answers the version of the library loaded at run time ("0.1.0"). Within one
 * major version the library keeps the headers' interface, so a host checks at
 * start that the major versions agree:
 *
 *   #if WCORVELIN_VERSION_NUMBER < 100   (needs 0.1.0 or later)
 *   #error "WCorvelinService 0.1.0 or later is needed"
 *   #endif
 *
 * The C++ headers need C++20 (the installed CMake target and the pkg-config
 * variable cxxflags say so); this one and wcorvelin.h are C as well.
 */
#ifndef WCORVELIN_VERSION_H
#define WCORVELIN_VERSION_H

#define WCORVELIN_VERSION_MAJOR 0
#define WCORVELIN_VERSION_MINOR 1
#define WCORVELIN_VERSION_PATCH 0
#define WCORVELIN_VERSION "0.1.0"
/* One number to compare in #if: major * 10000 + minor * 100 + patch. */
#define WCORVELIN_VERSION_NUMBER \
    (WCORVELIN_VERSION_MAJOR * 10000 + WCORVELIN_VERSION_MINOR * 100 + WCORVELIN_VERSION_PATCH)

#if defined(__GNUC__)
#define WCORVELIN_EXPORT __attribute__((visibility("default")))
#else
#define WCORVELIN_EXPORT
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* The version of the library loaded, as WCORVELIN_VERSION writes it; a text
 * of the library's own, never freed. */
WCORVELIN_EXPORT const char* wcorvelin_version(void);

#ifdef __cplusplus
}
#endif

#endif /* WCORVELIN_VERSION_H */
