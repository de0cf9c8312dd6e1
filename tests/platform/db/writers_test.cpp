// Many writers on one embedded company database: processes and threads
// creating VAT rates at the same time wait for each other instead of failing,
// and no two rates take the same code.
#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <iostream>
#include <algorithm>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "library/company_database.hpp"
#include "platform/db/db.hpp"
#include "platform/db/db_fixture.hpp"
#include "support/child_processes.hpp"
#include "wcorvelin/wcorvelin.h"

extern char** environ;

namespace {

using wcv::db::testing::TempFolder;

constexpr int kWriters = 8;
constexpr int kCallsEach = 50;
constexpr int kNamesEach = 5; // rate codes have two digits and the demo takes 51: 8 x 5 new rates fit

// One Iva.Tax_Create through the C entry; the error text, or "" on success.
std::string createRate(const std::string& server, const std::string& name) {
    nlohmann::json req = {{"call", "Iva.Tax_Create"},
                          {"args", {server, "", "", "DEMO", "", {{"TaxName", name}, {"TaxValue", 21.5}, {"TaxRegion", "PT"}}}}};
    char* answer = wcorvelin_call(req.dump().c_str());
    if (!answer) return "no answer";
    auto parsed = nlohmann::json::parse(answer, nullptr, false);
    wcorvelin_free(answer);
    if (!parsed.is_object() || !parsed.contains("result")) return "answer without a result: " + parsed.dump();
    const auto& r = parsed["result"];
    if (r.value("int_Error", false) || r.value("Id", std::string()).empty())
        return std::to_string(r.value("int_ErrorCode", 0)) + " " + r.value("int_ErrorDesc", std::string());
    return {};
}

// The calls of one writer: kCallsEach calls over its kNamesEach names (the
// first round creates them, the later ones find them). Failures counted.
int writerCalls(const std::string& server, const std::string& tag, std::ostream& log) {
    int failed = 0;
    for (int i = 0; i < kCallsEach; ++i) {
        std::string err = createRate(server, "Conc " + tag + "-" + std::to_string(i % kNamesEach));
        if (!err.empty()) {
            ++failed;
            log << "writer " << tag << " call " << i << ": " << err << "\n";
        }
    }
    return failed;
}

// The rates of the database: each code once, and the count of rates.
void expectDistinctCodes(const TempFolder& folder, std::size_t expectedNew) {
    wcv::db::Connection conn;
    conn.open(folder.server(), "", "", "DEMO");
    auto seeded = conn.openRecordset("Select Count(*) As N From TabIva Where Descricao Not Like 'Conc %'").value("N");
    std::set<std::string> codes, names;
    std::size_t rows = 0;
    for (auto rs = conn.openRecordset("Select Codigo, Descricao From TabIva"); !rs.eof(); rs.moveNext()) {
        ++rows;
        EXPECT_TRUE(codes.insert(rs.value("Codigo").toString()).second) << "code taken twice: " << rs.value("Codigo").toString();
        names.insert(rs.value("Descricao").toString());
    }
    EXPECT_EQ(rows, expectedNew + static_cast<std::size_t>(seeded.toInt32()));
    EXPECT_EQ(names.size(), rows) << "a name was created twice";
}

// The writer process: run by ManyWriters.ProcessesWaitForEachOther as a
// copy of this test program; exits with the number of failed calls.
TEST(ManyWriters, DISABLED_ChildWriter) {
    const char* server = std::getenv("WCV_WRITER_SERVER");
    const char* tag = std::getenv("WCV_WRITER_TAG");
    ASSERT_TRUE(server && tag);
    std::exit(std::min(writerCalls(server, tag, std::cerr), 255));
}

TEST(ManyWriters, ProcessesWaitForEachOther) {
    TempFolder folder;
    wcv::db::createCompanyDatabase(folder.path.string(), "DEMO");
    wcv::testing::ChildProcesses children;
    for (int w = 0; w < kWriters; ++w) {
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e) env.emplace_back(*e);
        env.push_back("WCV_WRITER_SERVER=" + folder.server());
        env.push_back("WCV_WRITER_TAG=P" + std::to_string(w));
        std::vector<char*> envp;
        for (auto& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        std::string exe = "/proc/self/exe", all = "--gtest_also_run_disabled_tests",
                    filter = "--gtest_filter=ManyWriters.DISABLED_ChildWriter", quiet = "--gtest_brief=1";
        char* argv[] = {exe.data(), all.data(), filter.data(), quiet.data(), nullptr};
        pid_t pid = 0;
        ASSERT_EQ(posix_spawn(&pid, "/proc/self/exe", nullptr, nullptr, argv, envp.data()), 0);
        children.add(pid, "writer process P" + std::to_string(w));
    }
    ASSERT_TRUE(children.waitAll(std::chrono::seconds(60)))
        << "stuck: writer processes still running after 60 s (their output is above):\n"
        << children.stuck();
    for (int w = 0; w < kWriters; ++w) {
        const int status = children.status(w);
        ASSERT_TRUE(WIFEXITED(status)) << "writer process P" << w << " died: " << children.describe(w);
        EXPECT_EQ(WEXITSTATUS(status), 0) << "failed calls of writer process P" << w << " (see its output above)";
    }
    expectDistinctCodes(folder, kWriters * kNamesEach);
}

TEST(ManyWriters, ThreadsWaitForEachOther) {
    TempFolder folder;
    wcv::db::createCompanyDatabase(folder.path.string(), "DEMO");
    std::vector<std::thread> threads;
    std::vector<int> failed(kWriters, 0);
    std::vector<std::ostringstream> logs(kWriters);
    for (int w = 0; w < kWriters; ++w)
        threads.emplace_back([&, w] { failed[w] = writerCalls(folder.server(), "T" + std::to_string(w), logs[w]); });
    for (auto& t : threads) t.join();
    for (int w = 0; w < kWriters; ++w) EXPECT_EQ(failed[w], 0) << logs[w].str();
    expectDistinctCodes(folder, kWriters * kNamesEach);
}

} // namespace
