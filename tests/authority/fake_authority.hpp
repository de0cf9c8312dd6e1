// Test support: the stand-in tax authority (fake_authority.py) on the
// loopback, with certificates made by openssl for the test run (its server
// certificate, a production and a test client certificate, and the key pair
// whose certificate plays the authority's public key), and the installation
// settings that point the component at it.
#pragma once

#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

extern char** environ;

namespace wcv::test {

class FakeAuthority {
public:
    // Certificates are made once and shared by the test processes of the day
    // (made in a private folder, then moved into place in one step).
    static const std::string& pki() {
        static std::string dir = [] {
            namespace fs = std::filesystem;
            std::string fixo = "/tmp/wcv-at-pki-" + std::to_string(::getuid()) + "-1";
            auto completo = [](const std::string& d) {
                for (const char* f : {"server.pem", "server.key", "client.pem", "client.key", "client_test.pem",
                                      "client_test.key", "at.pem", "at.key", "clients.pem"})
                    if (!fs::exists(d + "/" + f)) return false;
                return true;
            };
            std::error_code ec;
            auto idade = fs::last_write_time(fixo, ec);
            bool recente = !ec && fs::file_time_type::clock::now() - idade < std::chrono::hours(20);
            if (recente && completo(fixo)) return fixo;
            char tmpl[] = "/tmp/wcv-at-pki-XXXXXX";
            if (!::mkdtemp(tmpl)) return std::string();
            std::string d = tmpl;
            auto req = [&](const std::string& nome, const std::string& cn, const std::string& extra) {
                std::string cmd = "openssl req -x509 -newkey rsa:2048 -nodes -keyout '" + d + "/" + nome +
                                  ".key' -out '" + d + "/" + nome + ".pem' -days 2 -subj '/CN=" + cn + "' " + extra +
                                  " >/dev/null 2>&1";
                return std::system(cmd.c_str()) == 0;
            };
            bool ok = req("server", "127.0.0.1", "-addext subjectAltName=IP:127.0.0.1") &&
                      req("client", "Corvelin Producao", "-set_serial 0x1A2B3C") &&
                      req("client_test", "Corvelin Teste", "-set_serial 0x4D5E6F") &&
                      req("at", "ChavePublicaAT", "-set_serial 0x77");
            if (!ok) return std::string();
            std::ofstream(d + "/clients.pem") << std::ifstream(d + "/client.pem").rdbuf()
                                               << std::ifstream(d + "/client_test.pem").rdbuf();
            if (!recente) fs::remove_all(fixo, ec);
            if (::rename(d.c_str(), fixo.c_str()) == 0) return fixo;
            return d; // another process put its own in place first
        }();
        return dir;
    }

    FakeAuthority() {
        char tmpl[] = "/tmp/wcv-at-run-XXXXXX";
        dir_ = ::mkdtemp(tmpl) ? tmpl : "";
        script("[{\"code\":0,\"message\":\"OK\"}]");
    }
    ~FakeAuthority() {
        stop();
        std::error_code ec;
        if (!dir_.empty()) std::filesystem::remove_all(dir_, ec);
    }
    FakeAuthority(const FakeAuthority&) = delete;
    FakeAuthority& operator=(const FakeAuthority&) = delete;

    bool start() {
        if (pki().empty() || dir_.empty()) return false;
        std::string python = std::filesystem::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
        std::string script = std::string(WCORVELIN_SOURCE_DIR) + "/tests/authority/fake_authority.py";
        std::vector<std::string> a = {python,          script,
                                      "--cert",        pki() + "/server.pem",
                                      "--key",         pki() + "/server.key",
                                      "--client-ca",   pki() + "/clients.pem",
                                      "--at-key",      pki() + "/at.key",
                                      "--script",      dir_ + "/script.json",
                                      "--record",      dir_ + "/record.jsonl",
                                      "--port-file",   dir_ + "/port"};
        std::vector<char*> argv;
        for (auto& s : a) argv.push_back(s.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        std::string log = dir_ + "/server.log";
        posix_spawn_file_actions_addopen(&fa, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_adddup2(&fa, 1, 2);
        int rc = posix_spawnp(&pid_, argv[0], &fa, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&fa);
        if (rc != 0) {
            pid_ = -1;
            return false;
        }
        for (int i = 0; i < 400; ++i) {
            std::ifstream f(dir_ + "/port");
            if (f >> port_) return true;
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

    void stop() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            int status = 0;
            ::waitpid(pid_, &status, 0);
            pid_ = -1;
        }
    }

    // The answers from now on: a JSON list of items (see fake_authority.py).
    void script(const std::string& items) {
        std::ofstream(dir_ + "/script.json", std::ios::trunc)
            << "{\"gen\":" << ++gen_ << ",\"items\":" << items << "}";
    }
    // Forgets the requests recorded so far.
    void clear() { std::ofstream(dir_ + "/record.jsonl", std::ios::trunc); }

    std::vector<nlohmann::json> records() const {
        std::vector<nlohmann::json> out;
        std::ifstream f(dir_ + "/record.jsonl");
        std::string line;
        while (std::getline(f, line))
            if (!line.empty()) out.push_back(nlohmann::json::parse(line));
        return out;
    }

    std::string base() const { return "https://127.0.0.1:" + std::to_string(port_); }
    std::string log() const {
        std::ifstream f(dir_ + "/server.log");
        std::stringstream s;
        s << f.rdbuf();
        return s.str();
    }

    // The [taxauthority] section for this server: production endpoints under
    // /prod, test endpoints under /test, no pause before a repetition.
    std::string settingsText() const {
        const std::string& p = pki();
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

private:
    std::string dir_;
    pid_t pid_ = -1;
    int port_ = 0;
    int gen_ = 0;
};

} // namespace wcv::test
