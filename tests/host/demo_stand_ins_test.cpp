// `wcorvelin demo` with its local stand-ins (the tax authority and the SMTP
// sink), and the helper process that starts them.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "host/stand_ins.hpp"
#include "platform/db/db_fixture.hpp"
#include "support/bounded_command.hpp"

namespace {

namespace fs = std::filesystem;
using wcv::db::testing::TempFolder;

std::string slurp(const fs::path& p) {
    std::ifstream f(p);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

struct DemoRun {
    int exitCode = -1;
    std::string out, err;
};

// The host's demo with `args`, its files in `tmp` (TMPDIR), without the
// caller's settings or password.
DemoRun demo(const TempFolder& tmp, const std::string& args) {
    const fs::path out = tmp.path / "out.txt", err = tmp.path / "err.txt";
    const std::string cmd = wcv::testing::bounded("env -u WCORVELIN_PASSWORD -u WCORVELIN_CONFIG -u WCORVELIN_DEMO_SMTP TMPDIR='") +
                            tmp.path.string() + "' '" + std::string(WCORVELIN_CLI_PATH) + "' demo " + args +
                            " </dev/null >'" + out.string() + "' 2>'" + err.string() + "'";
    const int status = std::system(cmd.c_str());
    wcv::testing::failIfStuck(status, "wcorvelin demo " + args);
    DemoRun r;
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.out = slurp(out);
    r.err = slurp(err);
    return r;
}

// The line of the demo's output for step `what` ("" when there is none).
std::string line(const std::string& out, const std::string& what) {
    const std::size_t at = out.find("wcorvelin demo: " + what);
    if (at == std::string::npos) return {};
    return out.substr(at, out.find('\n', at) - at);
}

bool standInPackages() {
    return std::system((wcv::host::standInPython() + " -c 'import cryptography, aiosmtpd' >/dev/null 2>&1").c_str()) ==
           0;
}

TEST(DemoStandIns, WholeRoadWithTheAuthorityAndTheMailSink) {
    if (!standInPackages()) GTEST_SKIP() << "python3 with python3-cryptography and python3-aiosmtpd is not installed";
    TempFolder tmp;
    const DemoRun r = demo(tmp, "--fake-authority --smtp-sink");
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("steps did what they should"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("NOT AS EXPECTED"), std::string::npos) << r.out;

    // Each step that the stand-ins make possible, and what its line must show.
    struct Case {
        const char* step;
        const char* shows;
    } cases[] = {
        {"Local stand-in tax authority", "listening on https://127.0.0.1:"},
        {"Local SMTP sink", "listening on 127.0.0.1:"},
        {"Real-time registration of FA", "accepted"},
        {"Docs.Doc_ChangeState (transport document GT finalized and communicated)", "ATDocCodeID DEMOAT000001"},
        {"Transport data (DadosTransporte) of GT", "unload at Avenida das Entregas, 7, 4000-001 Porto (PT)"},
        {"Transport request received by the stand-in authority", "1 request(s), envelope check ok"},
        {"Docs.OrderCreatePDF", ".pdf"},
        {"Docs.SendByEmail to 127.0.0.1:", ".pdf"},
        {"Message received by the local SMTP sink", "the same as the file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.step);
        const std::string l = line(r.out, c.step);
        ASSERT_FALSE(l.empty()) << r.out;
        EXPECT_NE(l.find(c.shows), std::string::npos) << l;
    }
    // The mailed file is the finalized invoice's PDF.
    EXPECT_NE(line(r.out, "Message received by the local SMTP sink").find("FA_"), std::string::npos) << r.out;
}

TEST(DemoStandIns, WithoutThemTheirStepsSayHowToRunThem) {
    TempFolder tmp;
    const DemoRun r = demo(tmp, "");
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    struct Case {
        const char* step;
        const char* shows;
    } cases[] = {
        {"Real-time registration of FA", "--fake-authority"},
        {"Transport document (GT) communicated to the tax authority", "not run"},
        {"Transport document (GT) communicated to the tax authority", "--fake-authority"},
        {"Docs.SendByEmail", "--smtp-sink"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.step);
        EXPECT_NE(line(r.out, c.step).find(c.shows), std::string::npos) << r.out;
    }
    EXPECT_TRUE(line(r.out, "Local stand-in tax authority").empty());
    EXPECT_TRUE(line(r.out, "Local SMTP sink").empty());
}

// The helper process: ready when it names its port; a process that cannot
// start or ends first is reported with its last words, never waited on.
TEST(StandInProcess, ReadyOrToldWhyNot) {
    TempFolder tmp;
    const fs::path port = tmp.path / "port", log = tmp.path / "log";
    struct Case {
        const char* name;
        std::vector<std::string> argv;
        bool starts;
        const char* problem;
    } cases[] = {
        {"names its port", {"sh", "-c", "echo 4321 > '" + port.string() + "'; exec sleep 600"}, true, ""},
        {"ends at once", {"sh", "-c", "echo starting; echo \"No module named 'aiosmtpd'\" >&2; exit 1"}, false,
         "ended at once: No module named 'aiosmtpd'"},
        {"no such program", {(tmp.path / "missing-program").string()}, false, "could not be started"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        wcv::host::StandInProcess p;
        EXPECT_EQ(p.start(c.argv, log, port), c.starts) << p.problem();
        if (c.starts) {
            EXPECT_EQ(p.port(), 4321);
        } else {
            EXPECT_EQ(p.port(), 0);
            EXPECT_NE(p.problem().find(c.problem), std::string::npos) << p.problem();
        }
        p.stop();
    }
}

// A stand-in whose certificates are missing does not start, and says so.
TEST(StandInProcess, AuthorityWithoutCertificatesSaysSo) {
    TempFolder tmp;
    wcv::host::LocalAuthority authority(tmp.path / "no-pki", tmp.path);
    EXPECT_FALSE(authority.start());
    EXPECT_NE(authority.problem().find("certificates are missing"), std::string::npos) << authority.problem();
}

} // namespace
