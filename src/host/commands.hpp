// The work behind the subcommands of the command-line host.
#pragma once

#include <iosfwd>
#include <string>

namespace wcv::host {

// The four connection strings that every public method takes first.
struct Connection {
    std::string server;
    std::string login;
    std::string password; // from the environment only, never from a flag
    std::string database;
};

// Name of the environment variable that holds the database password.
inline constexpr const char* PasswordVariable = "WCORVELIN_PASSWORD";

// The password from WCORVELIN_PASSWORD (empty when unset).
std::string passwordFromEnvironment();

// `call`: runs Class.Method through the C entry point with the four
// connection strings put in front of `argsJson` (one JSON array; "-" reads it
// from standard input). Writes the answer {"result": ..., "byRef": {...}} to
// `out`. Answers 0 on success; 1 when the call raised an error or its result
// carries the error triple with int_Error set (the error goes to `err`);
// 2 when the arguments are not one JSON array.
int runCall(const Connection& conn, const std::string& target, const std::string& argsJson, std::ostream& out,
            std::ostream& err);

// `init`: creates the embedded company database `database` of the folder
// named by `--server sqlite:DIR`, with the demo company; answers 1 (the reason
// on `err`) for other servers or when the database exists.
int runInit(const Connection& conn, std::ostream& out, std::ostream& err);

// `demo`: runs the main road of the public methods on a fresh embedded
// database: lists the public classes, sets a call up on a fresh demo database
// and on a missing one (which answers -100), creates a VAT rate and reads it
// back by name and code, lists all rates and every lookup list, printing each
// step. Answers 0 when every step did what it should, else 1.
int runDemo(const Connection& conn, std::ostream& out, std::ostream& err);

} // namespace wcv::host
