// The check that scripts/sanitize.sh asan runs before the suite: a process
// that starts a child, as many tests do, and expects the child to exit with
// status 1. The child overflows an int (undefined behaviour) and then exits
// 1 as it was going to. The exit status alone cannot tell the two apart
// (UndefinedBehaviorSanitizer exits 1 as well), so the probe's report must
// land in the logs folder, where the script counts it: the script fails when
// no report of the child is there.
//
//   probe              start the child, pass when it exits 1
//   probe child N      overflow INT_MAX by N, then exit 1
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "child") == 0) {
        int value = INT_MAX;
        value += std::atoi(argv[2]); // the argument keeps the compiler from folding it
        std::printf("%d\n", value);
        return 1;
    }
    const pid_t pid = ::fork();
    if (pid < 0) return 2;
    if (pid == 0) {
        char child[] = "child", one[] = "1";
        char* args[] = {argv[0], child, one, nullptr};
        ::execv("/proc/self/exe", args);
        ::_exit(3);
    }
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid) return 2;
    const bool expected = WIFEXITED(status) && WEXITSTATUS(status) == 1;
    std::printf("probe: the child %s\n", expected ? "exited 1, as expected" : "ended otherwise");
    return expected ? 0 : 1;
}
