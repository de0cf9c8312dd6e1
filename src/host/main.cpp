// Command-line host: a thin shell over the C entry point.
#include <fcntl.h>
#include <unistd.h>

#include <iostream>
#include <streambuf>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "host/commands.hpp"
#include "host/listing.hpp"
#include "host/portal_password.hpp"
#include "host/settings_file.hpp"
#include "platform/settings/settings.hpp"
#include "wcorvelin/wcorvelin.h"

namespace {

// Standard error as written, its last part kept, so that a hint given on the
// way out is not given a second time when the command has told it already.
class RecordedErrors : public std::streambuf {
public:
    // The buffer given is borrowed, not owned, and must outlive this object.
    explicit RecordedErrors(std::streambuf* to) : to_(to) {}
    // Searches only the part still kept. A text told so long ago that it was trimmed off is not
    // found, and the worst that follows is a hint given twice.
    bool told(const std::string& text) const { return kept_.find(text) != std::string::npos; }

protected:
    // No put area is ever set, so each single character arrives here and nothing waits in this
    // object. An end-of-file argument carries no character, and is answered with a value that
    // means success.
    int overflow(int c) override {
        if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
        const char ch = traits_type::to_char_type(c);
        keep(&ch, 1);
        return to_->sputc(ch);
    }
    // Whole strings come this way. They are recorded before being passed on, so they count as told
    // even when the write itself fails.
    std::streamsize xsputn(const char* s, std::streamsize n) override {
        keep(s, static_cast<std::size_t>(n));
        return to_->sputn(s, n);
    }
    // A flush has to reach the real buffer, as this object holds nothing back.
    int sync() override { return to_->pubsync(); }

private:
    static constexpr std::size_t Keep = 64 * 1024;
    // Trims only once the text passes twice the limit, so the costly move of the rest happens
    // seldom. At 131082 bytes the first 65546 go and the last 65536 stay.
    void keep(const char* s, std::size_t n) {
        kept_.append(s, n);
        if (kept_.size() > 2 * Keep) kept_.erase(0, kept_.size() - Keep);
    }
    std::streambuf* to_;
    std::string kept_;
};

// The subcommands, for the nearest names to one that is not known.
const std::vector<std::string>& commandNames() {
    // Must hold the name of every subcommand added in main: the first word is checked against this
    // list before the parser runs, so a command missing here would be refused although the parser
    // knows it.
    static const std::vector<std::string> names = {"call", "list", "init", "demo", "secret", "portal-password",
                                                    "settings"};
    return names;
}

} // namespace

// Runs in a fixed order: make the standard streams usable, check the first word, parse, check the
// settings, then hand over to one run function whose result is the exit status. The parser only
// fills local variables, and no command starts before parsing has succeeded.
int main(int argc, char** argv) {
    using wcv::host::Connection;
    // A closed standard stream would be taken by the next file opened (the
    // database, a document): it is held on /dev/null instead, and a closed
    // standard output, where the answer goes, is an error.
    bool outClosed = false;
    // Goes upward from 0 because open takes the lowest free descriptor: with the lower ones
    // already filled, /dev/null normally lands on fd itself.
    for (int fd = 0; fd <= 2; ++fd) {
        // F_GETFD changes nothing and fails on a descriptor that is not open, which makes it a
        // plain test for a closed stream.
        if (::fcntl(fd, F_GETFD) != -1) continue;
        // Has to be noted now, since after the next lines descriptor 1 is open again and looks
        // like any other output.
        if (fd == 1) outClosed = true;
        int n = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        // When open gave fd itself there is nothing to move, and closing n would undo the work.
        if (n >= 0 && n != fd) {
            ::dup2(n, fd);
            ::close(n);
        }
    }
    // A first word that names no command is refused with the nearest names
    // (the parser would answer that a command is required).
    if (argc > 1 && argv[1][0] != '-') {
        // A first word beginning with a dash is left to the parser, so --help and --version work.
        // For "set" the answer suggests settings; an empty word is near no command, so all of them
        // are named.
        const std::string first = argv[1];
        bool known = false;
        for (const std::string& c : commandNames()) known = known || c == first;
        if (!known) {
            std::cerr << "wcorvelin: " << wcv::host::unknownNameMessage("the command", first, commandNames())
                      << " (wcorvelin --help lists the commands)\n";
            return wcv::host::ExitUsage;
        }
    }
    // The real buffer is remembered before the swap, both as the place the recorder writes to and
    // as the one to be put back at the end.
    std::streambuf* const errorsTo = std::cerr.rdbuf();
    RecordedErrors recorded(errorsTo);
    std::cerr.rdbuf(&recorded);
    // Declared after the recorder and so destroyed before it, on every return from here on.
    // Otherwise std::cerr would be left pointing at a dead buffer when the program flushes its
    // streams at exit.
    struct PutBack {
        std::streambuf* was;
        ~PutBack() { std::cerr.rdbuf(was); }
    } putBack{errorsTo};
    CLI::App app{"wcorvelin: access to a Corvelin company database through the public classes of WCorvelinService"};
    // One subcommand per run, so the tests on the subcommands further down exclude each other.
    app.require_subcommand(1);
    // The parser's own messages begin as every other message does.
    app.failure_message([](const CLI::App* a, const CLI::Error& e) {
        std::string text = std::string("wcorvelin: ") + e.what() + "\n";
        if (a && a->get_help_ptr()) text += "Run with --help for more information.\n";
        return text;
    });
    app.set_version_flag("--version", std::string("wcorvelin ") + WCORVELIN_VERSION);
    app.footer(std::string("The database password is read from the environment variable ") +
               wcv::host::PasswordVariable + " (never from a flag, which other users could read).\n" +
               wcv::host::exitStatusHelp());

    // The options of several subcommands write into this one object. Like the other variables
    // bound to options below, it must live until parsing is done, because the parser keeps
    // references to them.
    Connection conn;
    // With required set, the parser itself insists on server and database. The login stays
    // optional for every command.
    auto addConnection = [&conn](CLI::App* sc, bool required) {
        auto* s = sc->add_option("--server", conn.server, "Database server (sqlite:DIR for the embedded database)");
        auto* d = sc->add_option("--database", conn.database, "Company database name");
        sc->add_option("--login", conn.login, "Database login");
        if (required) {
            s->required();
            d->required();
        }
    };

    std::string target;
    // An empty array stands for no own arguments, so a method that needs only the connection can
    // be called without giving any.
    std::string args = "[]";
    CLI::App* call = app.add_subcommand(
        "call", "Call a public method; prints {\"result\": ..., \"byRef\": {...}} as JSON on standard output");
    // This flag changes the meaning of the first positional argument from CLASS.METHOD to a class,
    // and frees the command from needing a server. That is why the connection is added as not
    // required and is checked by hand after parsing.
    bool listMethods = false;
    call->add_option("method", target, "CLASS.METHOD, for example Clientes.getClientByID (with --list: a class)");
    call->add_flag("--list", listMethods,
                   "List the public classes and their methods with their arguments (with CLASS: that class's "
                   "methods and members) instead of calling one; the same as `wcorvelin list`");
    call->add_option("args", args,
                     "The method's own arguments as one JSON array (the four connection strings are put in front); "
                     "- reads it from standard input")
        ->capture_default_str();
    addConnection(call, false);
    call->footer(std::string("Password: environment variable ") + wcv::host::PasswordVariable + ".");

    CLI::App* list = app.add_subcommand(
        "list", "List the public classes and their methods with the names of their arguments; with CLASS, that "
                "class's methods with the kinds of their arguments, or a data class's members");
    std::string listClass;
    bool listMarkdown = false;
    list->add_option("class", listClass, "A class, for example Docs or cInvoice");
    list->add_flag("--markdown", listMarkdown,
                   "Write the reference page of every class (docs/api-reference.md) instead");

    CLI::App* init = app.add_subcommand("init", "Create a company database with the demo company");
    addConnection(init, true);
    init->footer(std::string("Password: environment variable ") + wcv::host::PasswordVariable + ".");

    CLI::App* demo = app.add_subcommand(
        "demo", "Run the public methods along the main road on the database given (--server and --database; the "
                "embedded one is created with the demo company when missing), else on a fresh temporary one");
    // Not required, since demo can also run on a temporary database of its own.
    addConnection(demo, false);
    wcv::host::DemoOptions demoOptions;
    demo->add_flag("--fake-authority", demoOptions.fakeAuthority,
                   "Start the local stand-in tax authority (HTTPS on 127.0.0.1, certificates made by openssl for the "
                   "run) and register the finalized invoice and a transport document with it");
    demo->add_flag("--smtp-sink", demoOptions.smtpSink,
                   "Start a local SMTP sink on 127.0.0.1 and mail the finalized invoice's PDF to it (without it, "
                   "WCORVELIN_DEMO_SMTP=host:port names a server to mail to)");
    demo->footer("The stand-ins are the Python scripts tests/authority/fake_authority.py and tests/docs/smtp_sink.py "
                 "of the source tree the program was built from (python3 with python3-cryptography and "
                 "python3-aiosmtpd).");

    CLI::App* secret = app.add_subcommand(
        "secret", "Encipher a value read from standard input (never from an argument) as the library stores it, "
                  "and print the stored form; or store it in the company settings with --column");
    wcv::host::SecretOptions secretOptions;
    // A callback, because the flag selects one value of an enumeration instead of setting a bool;
    // without it the form keeps its default.
    secret->add_flag_callback(
        "--scrambler", [&secretOptions] { secretOptions.form = wcv::host::SecretForm::Scrambled; },
        "The scrambler's form (the PDF-signing certificate's password, EMail_CertificadoPassword) instead of the "
        "password cipher's (EMail_SMTPPassword, AssinaEmail_CertificadoPwd)");
    secret->add_option("--column", secretOptions.column,
                       "Store the value in this column of ParamGeral (EMail_SMTPPassword, AssinaEmail_CertificadoPwd "
                       "or EMail_CertificadoPassword), in the column's form, instead of printing it");
    // Only storing with --column has a use for a database, so the parser does not ask for one
    // here.
    addConnection(secret, false);
    secret->footer("The password cipher needs the installation's key [keys] ChaveCifraCSSL in a settings file only "
                   "its owner can read. Password for --column: environment variable " +
                   std::string(wcv::host::PasswordVariable) + ".");

    CLI::App* portal = app.add_subcommand(
        "portal-password", "Give a client its first portal password, or a new one: the password is read from "
                           "standard input (one line), never from an argument, and stored enciphered");
    addConnection(portal, true);
    std::string portalClient;
    portal->add_option("--client", portalClient, "The client's code")->required();
    portal->footer(std::string("Password of the database: environment variable ") + wcv::host::PasswordVariable +
                   ". The cipher key is [keys] ChaveCifraCSSL of the settings file.");

    CLI::App* settingsCmd =
        app.add_subcommand("settings", "Make the installation's settings file (see docs/settings.md)");
    // A bare "settings" is a parse error, so only "settings new" gets past the parser.
    settingsCmd->require_subcommand(1);
    CLI::App* settingsNew = settingsCmd->add_subcommand(
        "new", "Write a new private settings file (mode 600, its folder made when missing) with every setting the "
               "library reads and new keys: a signing key, the general cipher key and the password cipher key");
    std::string settingsFile;
    settingsNew->add_option("file", settingsFile, "The file to make, for example ~/.config/wcorvelin.conf")
        ->required();
    settingsNew->footer("An existing file is never overwritten. Then: export WCORVELIN_CONFIG=FILE");

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // --help and --version end well; every other parse error is a usage error.
        const int rc = app.exit(e);
        // The parser has its own set of exit codes; all but 0 are folded into the single usage
        // status that this program documents.
        return rc == 0 ? wcv::host::ExitDone : wcv::host::ExitUsage;
    }
    // Checked after parsing, so a usage error is still reported as such, but before any command
    // runs: otherwise a call could change the database and its answer be lost.
    if (outClosed) {
        std::cerr << "wcorvelin: standard output is closed; the answer could not be written\n";
        return wcv::host::ExitRefused;
    }
    // Making the settings file needs none.
    if (*settingsNew) return wcv::host::runSettingsNew(settingsFile, std::cout, std::cerr);
    // A settings file that was named but cannot be read, or a value of the
    // wrong form, is not passed over; lines of it that are not settings are
    // told.
    auto settings = wcv::settings::Settings::current();
    // Nothing could be read, so the run ends here. The advice names the configured path when there
    // is one and the word FILE otherwise.
    if (!settings->loadError().empty()) {
        std::cerr << "wcorvelin: " << settings->loadError() << " (WCORVELIN_CONFIG names it)\n"
                  << "wcorvelin: fix: point WCORVELIN_CONFIG at a readable settings file, or make one with: "
                     "wcorvelin settings new "
                  << (wcv::settings::settingsPath().empty() ? std::string("FILE") : wcv::settings::settingsPath())
                  << "\n";
        return wcv::host::ExitSettings;
    }
    // Malformed lines are only reported and the run goes on, unlike the invalid values checked
    // next. The advice on mending them is given once, after the last line.
    for (const std::string& line : settings->malformedLines())
        std::cerr << "wcorvelin: settings file " << settings->path() << ", " << line << "\n";
    if (!settings->malformedLines().empty())
        std::cerr << "wcorvelin: fix: make each of those lines a [section] heading or a key=value setting, or "
                     "begin it with ; to keep it as a comment\n";
    // Every invalid value is told before leaving, so that all of them can be mended in one go.
    if (!settings->invalidValues().empty()) {
        for (const std::string& value : settings->invalidValues())
            std::cerr << "wcorvelin: settings file " << settings->path() << ", " << value << "\n";
        return wcv::host::ExitSettings;
    }
    conn.password = wcv::host::passwordFromEnvironment();

    // A secret asked for and refused (a settings file other users can read)
    // is told on the way out, with how to mend it, whatever the command,
    // unless the command has told it already.
    struct TellRefusedSecrets {
        // Its destructor runs after the chosen command has returned, when all that the command
        // wrote has been recorded. As it is declared after putBack it is destroyed first, so the
        // recorder is still in place and alive when it is asked.
        const RecordedErrors& recorded;
        ~TellRefusedSecrets() {
            if (const std::string refused = wcv::settings::Settings::refusedSecrets();
                !refused.empty() && !recorded.told(refused))
                std::cerr << "wcorvelin: " << refused << "\n";
        }
    } tellRefusedSecrets{recorded};

    // Comes before the connection checks, because listing reads only the class registry and needs
    // no server or database.
    if (*list) return wcv::host::runList(listClass, listMarkdown, std::cout, std::cerr);
    // The positional argument is taken as a class here; with none given, all classes are listed.
    // Arguments and connection options are ignored.
    if (*call && listMethods) return wcv::host::runList(target, false, std::cout, std::cerr);
    if (*call) {
        // Required unless the methods are listed.
        for (const auto& [given, flag] : {std::pair{&conn.server, "--server"}, std::pair{&conn.database, "--database"}})
            if (given->empty()) {
                // Worded like the parser's own message for a missing option. The server is looked
                // at first, and only the first one missing is told.
                std::cerr << "wcorvelin: " << flag << " is required\nRun with --help for more information.\n";
                return wcv::host::ExitUsage;
            }
        // The parser accepts a call without a method, since --list may go without one, so it has
        // to be refused here.
        if (target.empty()) {
            std::cerr << "wcorvelin: call: give CLASS.METHOD, for example Clientes.getClientByID (wcorvelin list "
                         "names the classes and their methods)\n";
            return wcv::host::ExitUsage;
        }
        return wcv::host::runCall(conn, target, args, std::cout, std::cerr);
    }
    // Server and database are sure to have been given here, as the parser requires them for init;
    // the same holds for portal-password below.
    if (*init) return wcv::host::runInit(conn, std::cout, std::cerr);
    if (*demo) return wcv::host::runDemo(conn, std::cout, std::cerr, demoOptions);
    // Standard input is handed over as a stream, since the value to encipher is read there and not
    // taken from the arguments.
    if (*secret) return wcv::host::runSecret(conn, secretOptions, std::cin, std::cout, std::cerr);
    if (*portal) return wcv::host::runPortalPassword(conn, portalClient, std::cin, std::cout, std::cerr);
    return wcv::host::ExitUsage;
}
