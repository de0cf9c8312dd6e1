/* A tiny C host of the installed library: the version of the headers and of
 * the library, then one call through the C entry point, the answer printed. */
#include <stdio.h>
#include <string.h>

#include <wcorvelin/wcorvelin.h>

int main(int argc, char** argv) {
    const char* request = argc > 1 ? argv[1] : "{\"call\": \"NoSuchClass.Method\", \"args\": []}";
#if WCORVELIN_VERSION_NUMBER < 100
#error "the headers give no version"
#endif
    printf("version %s %s\n", WCORVELIN_VERSION, wcorvelin_version());
    char* answer = wcorvelin_call(request);
    if (answer == NULL) return 2;
    puts(answer);
    int failed = strstr(answer, "\"error\"") != NULL;
    wcorvelin_free(answer);
    return failed ? 1 : 0;
}
