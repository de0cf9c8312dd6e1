// The certificates of the stand-in authority (fake_authority.hpp): many test
// processes that start stand-ins at once, on a machine that holds no
// certificates yet, each serve and trust one and the same set, and leave no
// folder behind.
#include <gtest/gtest.h>

#include <fcntl.h>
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

#include <curl/curl.h>

#include "authority/fake_authority.hpp"
#include "support/child_processes.hpp"

extern char** environ;

namespace wcv::test {
namespace {

namespace fs = std::filesystem;

// One HTTPS request to the stand-in as the component makes it: the server's
// certificate trusted, the production client certificate presented. The
// curl result; `status` is the HTTP status of whatever the stand-in answered.
CURLcode exchange(const FakeAuthority& a, long& status) {
    const std::string pki = FakeAuthority::pki();
    CURL* c = curl_easy_init();
    if (!c) return CURLE_FAILED_INIT;
    const std::string url = a.base() + "/test/fatcorews/ws/";
    const std::string ca = pki + "/server.pem", cert = pki + "/client.pem", key = pki + "/client.key";
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    curl_easy_setopt(c, CURLOPT_POSTFIELDS, "");
    curl_easy_setopt(c, CURLOPT_CAINFO, ca.c_str());
    curl_easy_setopt(c, CURLOPT_SSLCERT, cert.c_str());
    curl_easy_setopt(c, CURLOPT_SSLKEY, key.c_str());
    curl_easy_setopt(c, CURLOPT_TIMEOUT, 60L);
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, +[](char*, size_t n, size_t m, void*) { return n * m; });
    const CURLcode rc = curl_easy_perform(c);
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_cleanup(c);
    return rc;
}

// A stand-in and its client agree on the certificates for as long as the
// stand-in serves: a process that replaced them meanwhile would break the
// later exchanges.
TEST(AuthorityCertificates, AStandInAndItsClientShareOneSet) {
    ASSERT_FALSE(FakeAuthority::pki().empty()) << "no certificates could be made";
    FakeAuthority a;
    ASSERT_TRUE(a.start()) << a.problem();
    for (int i = 0; i < 10; ++i) {
        long status = 0;
        const CURLcode rc = exchange(a, status);
        ASSERT_EQ(rc, CURLE_OK) << "exchange " << i << ": " << curl_easy_strerror(rc) << "\n" << a.log();
        EXPECT_GT(status, 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
    }
}

// Eight test processes start at once in a temporary folder of their own where
// the run's certificates are not: each makes its own, serves and trusts them,
// and removes them when it ends.
TEST(AuthorityCertificates, ManyStandInsStartTogetherOnAMachineWithoutTheFolder) {
    std::string base = (fs::temp_directory_path() / "wcv-pki-race-XXXXXX").string();
    ASSERT_NE(::mkdtemp(base.data()), nullptr);
    const fs::path dir = base;

    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string v = *e;
        if (v.rfind("TMPDIR=", 0) == 0 || v.rfind("WCORVELIN_TEST_PKI=", 0) == 0) continue;
        env.push_back(v);
    }
    env.push_back("TMPDIR=" + dir.string());
    env.push_back("WCORVELIN_TEST_PKI=" + (dir / "no-certificates-here").string());
    std::vector<char*> envp;
    for (auto& v : env) envp.push_back(v.data());
    envp.push_back(nullptr);

    const std::string self = fs::read_symlink("/proc/self/exe").string();
    constexpr int kProcesses = 8;
    wcv::testing::ChildProcesses children;
    auto log = [&](int i) { return dir / ("process-" + std::to_string(i) + ".log"); };
    for (int i = 0; i < kProcesses; ++i) {
        std::vector<std::string> args = {self, "--gtest_filter=AuthorityCertificates.AStandInAndItsClientShareOneSet"};
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        const std::string logFile = log(i).string();
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_addopen(&fa, 1, logFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_adddup2(&fa, 1, 2);
        pid_t pid = -1;
        const int rc = posix_spawn(&pid, self.c_str(), &fa, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&fa);
        ASSERT_EQ(rc, 0) << "process " << i << " could not be started";
        children.add(pid, "test process " + std::to_string(i), {log(i)});
    }
    // Each makes its certificates (four RSA keys) and serves: seconds, a
    // minute on a loaded machine.
    ASSERT_TRUE(children.waitAll(std::chrono::seconds(100)))
        << "stuck: test processes still running after 100 s:\n"
        << children.stuck();
    for (int i = 0; i < kProcesses; ++i) {
        const int status = children.status(i);
        std::ifstream f(log(i));
        std::stringstream log;
        log << f.rdbuf();
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "process " << i << ":\n" << log.str();
        EXPECT_NE(log.str().find("[  PASSED  ] 1 test"), std::string::npos) << "process " << i << ":\n" << log.str();
    }
    // Each process removed the certificates it made (and its stand-ins' files).
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(dir))
        if (e.path().filename().string().rfind("process-", 0) != 0) left.push_back(e.path().filename().string());
    EXPECT_TRUE(left.empty()) << "left behind: " << ::testing::PrintToString(left);
    std::error_code ec;
    fs::remove_all(dir, ec);
}

} // namespace
} // namespace wcv::test
