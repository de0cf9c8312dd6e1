// Shell commands of the tests with a time limit: `timeout` ends the program
// that has not ended within its limit (SIGTERM, then SIGKILL five seconds
// later, by its process id), and the test fails saying which command was
// stuck instead of waiting for ever.
#pragma once

#include <sys/wait.h>

#include <gtest/gtest.h>

#include <string>

namespace wcv::testing {

// How long a command of a test may take: seconds normally, this on the most
// loaded machine.
constexpr int kCommandLimitSeconds = 90;

// `command` (a program and its arguments, without redirections or shell
// variables before it) under that limit.
inline std::string bounded(const std::string& command, int seconds = kCommandLimitSeconds) {
    return "timeout -k 5 " + std::to_string(seconds) + " " + command;
}

// Whether the status (of std::system or pclose) is that of a bounded command
// ended at its limit.
inline bool endedAtLimit(int status) {
    return status != -1 && WIFEXITED(status) && (WEXITSTATUS(status) == 124 || WEXITSTATUS(status) == 137);
}

// Fails the test when the bounded command `what` was ended at its limit.
inline void failIfStuck(int status, const std::string& what, int seconds = kCommandLimitSeconds) {
    if (endedAtLimit(status))
        ADD_FAILURE() << "stuck: " << what << " did not end within " << seconds << " s and was ended";
}

} // namespace wcv::testing
