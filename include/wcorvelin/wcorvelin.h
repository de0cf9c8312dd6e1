/* WCorvelinService: C entry point for hosts in any language.
 *
 * A call is one JSON text in and one JSON text out:
 *
 *   request:  {"call": "Class.Method", "args": [arg1, arg2, ...]}
 *   answer:   {"result": value, "byRef": {"ArgName": value, ...}}
 *         or  {"error": {"number": n, "description": "..."}}
 *
 * Every public method takes first the four connection strings Server, Login,
 * Password and Database, then its own arguments, in published order. Objects
 * are given and returned as JSON objects of their published members,
 * collections as arrays, amounts as numbers with their exact decimals, dates as
 * "yyyy-mm-ddThh:mm:ss". By-reference arguments come back under "byRef" (a
 * password never does).
 *
 * wcorvelin_call may be called from any number of threads at once; each
 * thread has its own call state. The answer is allocated by the library and
 * must be released with wcorvelin_free. NULL is answered only when no memory
 * is left for the answer.
 *
 * An answer may carry one more member beside "result": "reason", why a
 * call whose set-up was refused (-100, whose text is fixed) or a method that
 * answered an empty text or nothing did so (the missing database file, the
 * read-only folder, the settings, the server; the folder that is missing ...).
 *
 * The version: wcorvelin/version.h (macros and wcorvelin_version()).
 */
#ifndef WCORVELIN_H
#define WCORVELIN_H

#include "wcorvelin/version.h"

#ifdef __cplusplus
extern "C" {
#endif

WCORVELIN_EXPORT char* wcorvelin_call(const char* request_json);
WCORVELIN_EXPORT void wcorvelin_free(char* answer);

#ifdef __cplusplus
}
#endif

#endif /* WCORVELIN_H */
