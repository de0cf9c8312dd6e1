// Local stand-ins for the outside services: the tax authority's web services
// (tests/authority/fake_authority.py, HTTPS on 127.0.0.1 with certificates
// made by openssl) and an SMTP server that keeps every message it is given
// (tests/docs/smtp_sink.py). Each runs as a Python process of its own on the
// loopback, started and stopped here; the demo starts them when asked and the
// tests start them for their runs. The scripts are found in the source tree
// the program was built from.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace wcv::host {

// The path of a stand-in script, `relative` to the source tree the program
// was built from.
std::filesystem::path standInScript(const std::string& relative);

// The Python interpreter for the stand-ins: the system's, whose packages
// (python3-cryptography, python3-aiosmtpd) they need.
std::string standInPython();

// A helper process of the loopback: started with its arguments (no shell),
// its output in a log file, ready once it has written its port into a file;
// stopped (SIGTERM, then waited for) when it goes.
class StandInProcess {
public:
    StandInProcess() = default;
    ~StandInProcess() { stop(); }
    StandInProcess(const StandInProcess&) = delete;
    StandInProcess& operator=(const StandInProcess&) = delete;

    // Starts `argv` and waits until `portFile` names its port, or it ends.
    // False (the reason in problem()) when it could not be started or ended
    // first; its last log line then says why.
    bool start(const std::vector<std::string>& argv, const std::filesystem::path& log,
               const std::filesystem::path& portFile);
    void stop();
    int port() const { return port_; }
    const std::string& problem() const { return problem_; }

private:
    pid_t pid_ = -1;
    int port_ = 0;
    std::string problem_;
};

// Runs `argv` (no shell) with its output thrown away; true when it ends with 0.
bool runQuietly(const std::vector<std::string>& argv);

// The stand-in tax authority on the loopback.
class LocalAuthority {
public:
    // Makes, in the folder `dir` (which must exist), the certificates the
    // stand-in and the component need: the server's (for 127.0.0.1), a
    // production and a test client certificate (and clients.pem, both), and
    // the key pair whose certificate plays the authority's public key. False,
    // with the reason, when openssl fails.
    static bool makeCertificates(const std::filesystem::path& dir, std::string& problem);
    // Whether `dir` holds every file makeCertificates writes.
    static bool hasCertificates(const std::filesystem::path& dir);

    // A stand-in that uses the certificates in `pki`; its own files (script,
    // record of the requests, log) go to a new folder in `parent`.
    explicit LocalAuthority(std::filesystem::path pki,
                            const std::filesystem::path& parent = std::filesystem::temp_directory_path());
    ~LocalAuthority();
    LocalAuthority(const LocalAuthority&) = delete;
    LocalAuthority& operator=(const LocalAuthority&) = delete;

    // Starts the stand-in; false with the reason in problem().
    bool start();
    void stop() { process_.stop(); }
    const std::string& problem() const { return problem_; }

    // The answers from now on: a JSON list of items (see fake_authority.py).
    void script(const std::string& items);
    // Forgets the requests recorded so far.
    void clear();
    // The requests received, one JSON object each (path, operation, values,
    // the envelope check...).
    std::vector<nlohmann::json> records() const;

    std::string base() const { return "https://127.0.0.1:" + std::to_string(process_.port()); }
    std::string log() const;

    // The [taxauthority] settings section for this stand-in: production
    // endpoints under /prod, test endpoints under /test, its certificates,
    // no pause before a repetition.
    std::string settingsText() const;

private:
    std::filesystem::path pki_;
    std::filesystem::path dir_;
    StandInProcess process_;
    std::string problem_;
    int gen_ = 0;
};

// The local SMTP server that keeps every message it is given: message n (from
// 1) as <n>.eml in its folder, its envelope in <n>.env.
class LocalSmtpSink {
public:
    // A sink that keeps its messages in `folder` (made when missing).
    explicit LocalSmtpSink(std::filesystem::path folder);

    // From now on the sink takes messages only from a client that logs in
    // with this account (given to it in a private file, never as an argument).
    void requireAccount(const std::string& login, const std::string& password);

    // Starts the sink; false with the reason in problem().
    bool start();
    void stop() { process_.stop(); }
    const std::string& problem() const { return problem_; }
    int port() const { return process_.port(); }
    // "127.0.0.1:port", the server as the mail settings name it.
    std::string address() const { return "127.0.0.1:" + std::to_string(port()); }

    std::filesystem::path message(int n) const { return folder_ / (std::to_string(n) + ".eml"); }
    std::string envelope(int n) const;
    // How many messages it has received.
    int count() const;

private:
    std::filesystem::path folder_;
    StandInProcess process_;
    std::string problem_;
    bool account_ = false;
};

} // namespace wcv::host
