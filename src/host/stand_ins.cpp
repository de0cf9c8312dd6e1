// The local stand-ins of the outside services (see stand_ins.hpp).
#include "host/stand_ins.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <fstream>
#include <sstream>
#include <system_error>
#include <thread>

#ifndef WCORVELIN_SOURCE_DIR
#error "WCORVELIN_SOURCE_DIR (the source tree, where the stand-in scripts are) must be defined by the build"
#endif

// Handed to posix_spawnp, so that the helpers run with this process's environment.
extern char** environ;

namespace wcv::host {

namespace fs = std::filesystem;

namespace {

// A file that is missing or cannot be opened reads as an empty text. lastLine, records, log and
// envelope all rely on that and need no test of their own.
std::string readAll(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// The last line of a log that says something.
std::string lastLine(const fs::path& log) {
    // Lines of blanks only are passed over. For a Python script that died of an exception this
    // gives the line naming the exception, which is the useful one to show.
    std::istringstream in(readAll(log));
    std::string line, last;
    while (std::getline(in, line))
        if (line.find_first_not_of(" \t\r") != std::string::npos) last = line;
    return last;
}

// Starts `argv` (no shell) with standard input from /dev/null and standard
// output and error into `log` (or /dev/null); the child's id, or -1.
pid_t spawn(const std::vector<std::string>& argv, const std::string& log) {
    // posix_spawnp wants writable char pointers, so the arguments are copied. `v` points into the
    // strings of `args`, which must not be changed or resized before the call. `argv` needs at
    // least one entry, the program's name.
    std::vector<std::string> args = argv;
    std::vector<char*> v;
    for (auto& s : args) v.push_back(s.data());
    v.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    // O_TRUNC starts the log afresh on each start, so lastLine cannot report an error of an
    // earlier run. Descriptor 2 is made a copy of 1 afterwards, so both streams share one file
    // position and do not write over each other.
    posix_spawn_file_actions_addopen(&fa, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&fa, 1, 2);
    pid_t pid = -1;
    // The call returns its error number and does not use -1; any value but 0 means that no child
    // was started.
    const int rc = posix_spawnp(&pid, v[0], &fa, nullptr, v.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    return rc == 0 ? pid : -1;
}

// The four key and certificate pairs that makeCertificates has openssl write, and the joined
// clients.pem. A file added there has to be added here too, or hasCertificates will not miss it.
const char* const kCertificateFiles[] = {"server.pem", "server.key",      "client.pem", "client.key", "client_test.pem",
                                         "client_test.key", "at.pem", "at.key",     "clients.pem"};

} // namespace

// The source tree's path is fixed when the program is built. Where that tree is absent the script
// is not found, which both start methods test before anything else.
fs::path standInScript(const std::string& relative) { return fs::path(WCORVELIN_SOURCE_DIR) / relative; }

std::string standInPython() {
    std::error_code ec;
    // The bare name is looked up in PATH, as spawn uses posix_spawnp.
    return fs::exists("/usr/bin/python3", ec) ? "/usr/bin/python3" : "python3";
}

// Waits for the program to end, however long it takes, and throws its output away. True only for a
// normal exit with status 0; a program ended by a signal counts as failed.
bool runQuietly(const std::vector<std::string>& argv) {
    const pid_t pid = spawn(argv, "/dev/null");
    if (pid < 0) return false;
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// ---------------------------------------------------------------------------
// A helper process
// ---------------------------------------------------------------------------

bool StandInProcess::start(const std::vector<std::string>& argv, const fs::path& log, const fs::path& portFile) {
    // One object holds one child at most, so a second start ends the first child before pid_ is
    // overwritten.
    stop();
    problem_.clear();
    port_ = 0;
    std::error_code ec;
    // A port file left by an earlier run would be taken at once for the new child's port.
    fs::remove(portFile, ec);
    pid_ = spawn(argv, log.string());
    if (pid_ < 0) {
        problem_ = "\"" + argv.front() + "\" could not be started";
        return false;
    }
    // A loaded machine may take long to start Python and its packages: the
    // wait ends as soon as the port is there or the process has ended, and
    // gives up only after a minute.
    for (int i = 0; i < 1200; ++i) {
        {
            // The file is opened anew in each round, since the child writes it at a moment of its
            // own. Unless a positive number can be read, port_ goes back to 0 and the wait goes
            // on.
            std::ifstream f(portFile);
            if (f >> port_ && port_ > 0) return true;
            port_ = 0;
        }
        int status = 0;
        // With WNOHANG the call gives 0 while the child runs and its id once it has ended. The
        // child is reaped by then, so pid_ is cleared: the system may give that id to another
        // process, which stop() must not signal.
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            const std::string why = lastLine(log);
            problem_ = "it ended at once" + (why.empty() ? std::string() : ": " + why);
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // The child is still running at this point and would otherwise be left behind.
    stop();
    problem_ = "it did not say its port within a minute";
    return false;
}

void StandInProcess::stop() {
    // Covers a helper that was never started and one already reaped. It also keeps -1 and 0 from
    // kill, which would signal many processes at once instead of a single child.
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    // It ends at once on SIGTERM; one that has not within ten seconds (a
    // connection it still waits on) is killed.
    int status = 0;
    // 1000 rounds of 10 ms make the ten seconds. Polling is used because waitpid has no time limit
    // of its own.
    for (int i = 0; i < 1000; ++i) {
        const pid_t r = ::waitpid(pid_, &status, WNOHANG);
        // An error other than an interruption means that there is no such child to wait for any
        // more, so the id is forgotten as well.
        if (r == pid_ || (r < 0 && errno != EINTR)) {
            pid_ = -1;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::kill(pid_, SIGKILL);
    // SIGKILL cannot be caught or ignored, so this wait may block; it reaps the child, which would
    // otherwise stay as a zombie.
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
}

// ---------------------------------------------------------------------------
// The stand-in tax authority
// ---------------------------------------------------------------------------

bool LocalAuthority::hasCertificates(const fs::path& dir) {
    // Only the presence of the files is tested, not their content or dates. An empty `dir` is
    // refused first, since joined to a name it would mean the current folder.
    std::error_code ec;
    if (dir.empty()) return false;
    for (const char* f : kCertificateFiles)
        if (!fs::exists(dir / f, ec)) return false;
    return true;
}

bool LocalAuthority::makeCertificates(const fs::path& dir, std::string& problem) {
    // Makes one self-signed certificate and its key, `name`.pem and `name`.key, in one openssl
    // call. -nodes leaves the key without a passphrase, so nobody is asked for one.
    auto req = [&](const std::string& name, const std::string& cn, std::vector<std::string> extra) {
        std::vector<std::string> a = {"openssl", "req",  "-x509", "-newkey",
                                      "rsa:2048", "-nodes", "-keyout", (dir / (name + ".key")).string(),
                                      "-out",     (dir / (name + ".pem")).string(), "-days", "2",
                                      "-subj",    "/CN=" + cn};
        a.insert(a.end(), extra.begin(), extra.end());
        return runQuietly(a);
    };
    const bool ok = req("server", "127.0.0.1", {"-addext", "subjectAltName=IP:127.0.0.1"}) &&
                    req("client", "Corvelin Producao", {"-set_serial", "0x1A2B3C"}) &&
                    req("client_test", "Corvelin Teste", {"-set_serial", "0x4D5E6F"}) &&
                    req("at", "ChavePublicaAT", {"-set_serial", "0x77"});
    if (!ok) {
        problem = "openssl could not make the certificates in " + dir.string() + " (is the openssl package installed?)";
        return false;
    }
    {
        std::ofstream out(dir / "clients.pem", std::ios::binary | std::ios::trunc);
        out << readAll(dir / "client.pem") << readAll(dir / "client_test.pem");
        if (!out) {
            problem = "the certificates could not be written in " + dir.string();
            return false;
        }
    }
    return true;
}

LocalAuthority::LocalAuthority(fs::path pki, const fs::path& parent) : pki_(std::move(pki)) {
    // mkdtemp writes the name it chose over the X characters, hence the writable string. If it
    // fails, dir_ stays empty, and start() reports that later, as a constructor has no result to
    // give.
    std::string tmpl = (parent / "wcv-at-run-XXXXXX").string();
    if (::mkdtemp(tmpl.data())) dir_ = tmpl;
    // start() passes the path of script.json to the program, so a first script with one plain
    // answer is laid down beforehand.
    if (!dir_.empty()) script("[{\"code\":0,\"message\":\"OK\"}]");
}

LocalAuthority::~LocalAuthority() {
    // The process is stopped before its folder goes, or it could still write there during the
    // removal. The certificates in pki_ are not removed; they may serve another run.
    process_.stop();
    std::error_code ec;
    if (!dir_.empty()) fs::remove_all(dir_, ec);
}

bool LocalAuthority::start() {
    problem_.clear();
    const fs::path program = standInScript("tests/authority/fake_authority.py");
    std::error_code ec;
    if (!fs::is_regular_file(program, ec)) {
        problem_ = "its script " + program.string() +
                   " is not there (it comes with the sources this program was built from)";
        return false;
    }
    if (dir_.empty()) {
        problem_ = "no folder could be made for its files";
        return false;
    }
    // Tested here so that the caller gets a clear reason and not the last line of a Python error.
    // makeCertificates is not called from here; the caller has to see to the files first.
    if (!hasCertificates(pki_)) {
        problem_ = "its certificates are missing from \"" + pki_.string() + "\"";
        return false;
    }
    const std::vector<std::string> argv = {standInPython(),
                                           program.string(),
                                           "--cert",
                                           (pki_ / "server.pem").string(),
                                           "--key",
                                           (pki_ / "server.key").string(),
                                           "--client-ca",
                                           (pki_ / "clients.pem").string(),
                                           "--at-key",
                                           (pki_ / "at.key").string(),
                                           "--script",
                                           (dir_ / "script.json").string(),
                                           "--record",
                                           (dir_ / "record.jsonl").string(),
                                           "--port-file",
                                           (dir_ / "port").string()};
    // The folder's file names are shared knowledge: script() replaces script.json, records() and
    // clear() use record.jsonl, and log() reads server.log.
    if (process_.start(argv, dir_ / "server.log", dir_ / "port")) return true;
    problem_ = process_.problem() + " (it needs python3 and python3-cryptography: scripts/install-deps.sh)";
    return false;
}

void LocalAuthority::script(const std::string& items) {
    // Written whole under another name and renamed, so that the stand-in
    // never reads half a script.
    const fs::path tmp = dir_ / "script.json.tmp";
    // The stream is a temporary, closed at the end of this statement and so fully written before
    // the rename. `items` is put in as it stands and must be the text of a JSON array. gen_ grows
    // with each call, so the same items sent twice still make a different script.
    std::ofstream(tmp, std::ios::trunc) << "{\"gen\":" << ++gen_ << ",\"items\":" << items << "}";
    std::error_code ec;
    // Both names are in the same folder, so the rename replaces the old script in one step.
    fs::rename(tmp, dir_ / "script.json", ec);
}

// Opening with trunc is the whole work: it empties the record, or creates it when there is none
// yet.
void LocalAuthority::clear() { std::ofstream(dir_ / "record.jsonl", std::ios::trunc); }

std::vector<nlohmann::json> LocalAuthority::records() const {
    std::vector<nlohmann::json> out;
    std::istringstream in(readAll(dir_ / "record.jsonl"));
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty()) continue;
        nlohmann::json j = nlohmann::json::parse(line, nullptr, false);
        if (!j.is_discarded()) out.push_back(std::move(j));
    }
    return out;
}

std::string LocalAuthority::log() const { return readAll(dir_ / "server.log"); }

std::string LocalAuthority::settingsText() const {
    const std::string p = pki_.string();
    return "[taxauthority]\n"
           "FaturasEndpoint=" + base() + "/prod/fatcorews/ws/\n"
           "FaturasEndpointTeste=" + base() + "/test/fatcorews/ws/\n"
           "TransporteEndpoint=" + base() + "/prod/sgdtws/documentosTransporte\n"
           "TransporteEndpointTeste=" + base() + "/test/sgdtws/documentosTransporte\n"
           "ChavePublicaAT=" + p + "/at.pem\n"
           "CertificadoCliente=" + p + "/client.pem\n"
           "CertificadoClienteChave=" + p + "/client.key\n"
           "CertificadoClienteTeste=" + p + "/client_test.pem\n"
           "CertificadoClienteTesteChave=" + p + "/client_test.key\n"
           "AutoridadesConfianca=" + p + "/server.pem\n"
           "PausaNovaTentativa=0\n";
}

// ---------------------------------------------------------------------------
// The SMTP sink
// ---------------------------------------------------------------------------

LocalSmtpSink::LocalSmtpSink(fs::path folder) : folder_(std::move(folder)) {
    // A failure is not reported here; start() finds the folder missing and says so.
    std::error_code ec;
    fs::create_directories(folder_, ec);
}

bool LocalSmtpSink::start() {
    problem_.clear();
    const fs::path program = standInScript("tests/docs/smtp_sink.py");
    std::error_code ec;
    if (!fs::is_regular_file(program, ec)) {
        problem_ = "its script " + program.string() +
                   " is not there (it comes with the sources this program was built from)";
        return false;
    }
    if (!fs::is_directory(folder_, ec)) {
        problem_ = "its folder " + folder_.string() + " could not be made";
        return false;
    }
    std::vector<std::string> argv = {standInPython(), program.string(), "--folder", folder_.string(),
                                     "--port-file", (folder_ / "port").string()};
    // The account file is passed only when requireAccount has written it, so that method must be
    // called before start() to have an effect on the process.
    if (account_) argv.insert(argv.end(), {"--account-file", (folder_ / "account").string()});
    if (process_.start(argv, folder_ / "server.log", folder_ / "port")) return true;
    problem_ = process_.problem() + " (it needs python3 and python3-aiosmtpd: scripts/install-deps.sh)";
    return false;
}

void LocalSmtpSink::requireAccount(const std::string& login, const std::string& password) {
    const fs::path file = folder_ / "account";
    // The file holds a password, hence the 0600, which the system applies only when it creates the
    // file. If it cannot be opened, account_ keeps the value it had.
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return;
    const std::string text = login + "\n" + password + "\n";
    // Login and password take one line each, so neither may contain a line break. A write that
    // took only part of the text leaves account_ false, and the sink is then started without an
    // account.
    account_ = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ::close(fd);
}

// `n` is the message's number, counted from 1 as in count(). An envelope that is not there gives
// an empty text.
std::string LocalSmtpSink::envelope(int n) const { return readAll(folder_ / (std::to_string(n) + ".env")); }

int LocalSmtpSink::count() const {
    // Counts upwards until a number is missing, so it relies on messages being numbered without
    // gaps: with 1, 2 and 4 present the answer is 2.
    int n = 0;
    std::error_code ec;
    while (fs::exists(message(n + 1), ec)) ++n;
    return n;
}

} // namespace wcv::host
