/*
 * Reads one password line from a stream and hands it to clients::setPortalPassword, turning the
 * outcome into an exit code and a message. A guard object holds the terminal's echo off just while
 * the line is read. The text is then trimmed, tested for emptiness and for UTF-8, and only after
 * that sent to the database.
 */
#include "host/portal_password.hpp"

#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <iostream>
#include <string>

#include <nlohmann/json.hpp>

#include "clients/clientes_internal.hpp"
#include "host/commands.hpp"
#include "util/ciphers.hpp"

namespace wcv::host {

namespace {

// Echo of the terminal turned off while the password is typed.
class NoEcho {
public:
    // When `terminal` is false or a termios call fails, active_ stays false and the destructor
    // leaves the terminal alone.
    explicit NoEcho(bool terminal) {
        if (!terminal || ::tcgetattr(STDIN_FILENO, &saved_) != 0) return;
        termios quiet = saved_;
        quiet.c_lflag &= static_cast<tcflag_t>(~ECHO);
        active_ = ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet) == 0;
    }
    ~NoEcho() {
        if (active_) ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved_);
    }
    // A copy would restore the saved mode a second time, perhaps in the middle of a later read.
    NoEcho(const NoEcho&) = delete;
    NoEcho& operator=(const NoEcho&) = delete;

private:
    termios saved_{};
    bool active_ = false;
};

// Overwrites a text that held a password before it is released.
void wipe(std::string& s) {
    std::fill(s.begin(), s.end(), '\0');
    s.clear();
}

} // namespace

int runPortalPassword(const Connection& conn, const std::string& clientCode, std::istream& in, std::ostream& out,
                      std::ostream& err) {
    // isatty looks at descriptor 0, which says something about `in` only when `in` is std::cin
    // itself.
    const bool terminal = &in == &std::cin && ::isatty(STDIN_FILENO);
    std::string secret;
    {
        if (terminal) err << "New portal password for client " << clientCode << ": " << std::flush;
        NoEcho quiet(terminal);
        std::getline(in, secret);
        if (terminal) err << "\n";
    }
    // getline drops the "\n" but leaves the "\r" of a line ended by "\r\n".
    if (!secret.empty() && secret.back() == '\r') secret.pop_back();
    if (secret.empty()) {
        err << "wcorvelin portal-password: no password on standard input (one line)\n";
        return 2;
    }
    // dump() throws on a string that is not UTF-8; its result is not needed.
    try {
        (void)nlohmann::json(secret).dump();
    } catch (const nlohmann::json::exception&) {
        wipe(secret);
        err << "wcorvelin portal-password: the password on standard input is not valid UTF-8 text\n";
        return 2;
    }
    auto answer = clients::setPortalPassword(conn.server, conn.login, conn.password, conn.database, clientCode, secret);
    wipe(secret);
    if (answer->int_Error) {
        err << "wcorvelin portal-password: error " << answer->int_ErrorCode << ": " << answer->int_ErrorDesc << "\n";
        // Nothing to encipher with: the key of the password cipher is missing.
        if (!util::cifraTexto(Variant(std::string("?"))))
            err << "wcorvelin portal-password: fix: "
                << settingsFix("the password cipher's key ([keys] ChaveCifraCSSL, a long random text)") << "\n";
        return 1;
    }
    out << "wcorvelin portal-password: the portal password of client " << clientCode << " is set\n";
    return 0;
}

} // namespace wcv::host
