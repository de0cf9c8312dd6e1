// The work behind the subcommands of the command-line host.
#pragma once

#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "host/demo_stand_ins.hpp"

namespace wcv::host {

// The four connection strings that every public method takes first.
struct Connection {
    std::string server;
    std::string login;
    std::string password; // from the environment only, never from a flag
    std::string database;
};

// The exit statuses of the command line (told by --help and docs/command-line.md).
inline constexpr int ExitDone = 0;          // the work was done; no failure in the answer
inline constexpr int ExitRefused = 1;       // the call was made and refused or failed, or the work failed
inline constexpr int ExitUsage = 2;         // wrong command line or arguments; the call could not be made
inline constexpr int ExitCannotConnect = 3; // the company database could not be opened
inline constexpr int ExitDemoRanBefore = 4; // the demo has run on that database before
inline constexpr int ExitSettings = 5;      // the settings file cannot be used (unreadable, a value of the wrong form)

// What mends settings that lack `what` (a key, named with its section):
// with no settings file, making one (wcorvelin settings new); with one that
// others can read, making it private (its keys are there, only refused);
// else putting `what` in it.
std::string settingsFix(const std::string& what);

// The text of the exit statuses, for --help.
const char* exitStatusHelp();

// Name of the environment variable that holds the database password.
inline constexpr const char* PasswordVariable = "WCORVELIN_PASSWORD";

// The password from WCORVELIN_PASSWORD (empty when unset).
std::string passwordFromEnvironment();

// `call`: runs Class.Method through the C entry point with the four
// connection strings put in front of `argsJson` (one JSON array; "-" reads it
// from standard input). Writes the answer {"result": ..., "byRef": {...}} to
// `out`. Answers ExitDone on success; ExitRefused when the call raised an
// error, its result carries the error triple with int_Error set, it is a
// text that the method answers for a failure (failureText), or the answer
// carries a "reason" (SendByEmail that sent nothing); ExitCannotConnect
// when that failure is the set-up's, which could not open the database;
// ExitUsage when the arguments are not one JSON array, are more than the
// method takes, or the call cannot be made as asked (unknown class or method,
// an argument missing or of the wrong type). The error goes to `err`.
int runCall(const Connection& conn, const std::string& target, const std::string& argsJson, std::ostream& out,
            std::ostream& err);

// The code and text of the first error triple with int_Error set in a
// result (the object, any element of an array or of a collection's Items);
// nullopt when there is none or the text is not JSON.
std::optional<std::pair<int, std::string>> firstFailure(std::string_view resultJson);

// Creates the embedded company database `database` in `folder` with the
// working company: the demo company's rows, signed series of the current
// year, the receipt type and payment settings, and the layouts of invoices,
// receipts and working documents with their checksums. `layoutProblem` says
// why the checksums could not be stored (no cipher key), else stays empty.
// Answers the file's path; raises when the database cannot be made.
std::string makeCompany(const std::string& folder, const std::string& database, std::string& layoutProblem);

// Whether `text`, the answer of the text-answering method `method` (its name,
// without the class), is one it gives for a failure: anything but "ok" from
// Items_Delete and Items_UpdatePic (refusals beginning "401" or "422", the
// set-up failure, a connection's or a statement's error text); an empty text
// or one that names no file from Items_GetPic, CreatePDF and OrderCreatePDF,
// which answer the path of the file they wrote. False for other methods.
bool failureText(std::string_view method, std::string_view text);

// `init`: creates the embedded company database `database` of the folder
// named by `--server sqlite:DIR`, with the working company (makeCompany);
// answers 1 (the reason on `err`) for other servers or when the database
// exists.
int runInit(const Connection& conn, std::ostream& out, std::ostream& err);

// `demo`: runs the main road of the public methods on the database given
// (--server and --database, with --login and the password; an embedded one
// that does not exist is created with the demo company) or, when none is
// given, on a fresh temporary embedded database that is removed at the end;
// says which database it uses. Lists the public classes, sets a call up on
// the database and on a missing one (an expected refusal, -100), creates a
// VAT rate and reads it back by name and code, lists all rates and every
// lookup list, printing each step (refusals that are the step's purpose are
// marked as expected). Ends with one line saying whether every step did what
// it should; answers ExitDone when so, else ExitRefused (ExitUsage for a
// server without a database or the reverse, ExitCannotConnect when the
// database cannot be opened, ExitDemoRanBefore for a database it has run on). `options` names the local stand-ins to start for the run (the
// tax authority, an SMTP sink); without them those steps say they are not run.
int runDemo(const Connection& conn, std::ostream& out, std::ostream& err, const DemoOptions& options = {});

// The forms in which the company settings keep secrets: the password cipher
// (the SMTP password and the mail-signing certificate's password) and the
// keyless scrambler (the PDF-signing certificate's password).
enum class SecretForm { Password, Scrambled };

struct SecretOptions {
    SecretForm form = SecretForm::Password;
    std::string column; // a ParamGeral column to store the value in, or empty to print it
};

// The form of a ParamGeral column that `secret` stores; nullopt for others.
std::optional<SecretForm> secretFormOfColumn(const std::string& column);

// `value` in its stored form; nullopt with the reason in `why` when it cannot
// be made (no key for the password cipher, a character the code page lacks).
std::optional<std::string> storedSecret(const std::string& value, SecretForm form, std::string& why);

// `secret`: reads one value from standard input (to its end, less one line
// end; asked for without echo on a terminal), never from an argument, and
// prints its stored form followed by a line end; with a column, stores it in
// the company settings (ParamGeral) instead and says so. Answers ExitDone on
// success, ExitRefused when nothing could be made or stored, ExitUsage for
// wrong options, ExitCannotConnect when the company database cannot be opened.
int runSecret(const Connection& conn, const SecretOptions& options, std::istream& in, std::ostream& out,
              std::ostream& err);

} // namespace wcv::host
