/* A tiny C host of the installed library: one call through the C entry
 * point, the answer printed. */
#include <stdio.h>
#include <string.h>

#include <wcorvelin/wcorvelin.h>

int main(int argc, char** argv) {
    const char* request = argc > 1 ? argv[1] : "{\"call\": \"NoSuchClass.Method\", \"args\": []}";
    char* answer = wcorvelin_call(request);
    if (answer == NULL) return 2;
    puts(answer);
    int failed = strstr(answer, "\"error\"") != NULL;
    wcorvelin_free(answer);
    return failed ? 1 : 0;
}
