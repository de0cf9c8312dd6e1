// docs/quick-start.md runs as written: each JSON request of the page is given
// to the C entry in order, on a company made as `wcorvelin init` makes it,
// and each answer holds what the page shows under the request ("$NAME" takes
// the value there and gives it to the later requests that name it).
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "host/commands.hpp"
#include "host/stand_ins.hpp"
#include "platform/db/db.hpp"
#include "platform/signing/test_key.hpp"
#include "support/temp_folder.hpp"
#include "util/scoped_settings.hpp"
#include "wcorvelin/wcorvelin.h"

namespace {

namespace fs = std::filesystem;
using QsJson = nlohmann::json;

std::string quickStartText(const fs::path& path) {
    std::ifstream f(path);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

// The fenced blocks of the page: each ```json request and the ```json answer
// that follows it.
struct QuickStartStep {
    std::string request, answer;
};
std::vector<QuickStartStep> quickStartSteps(const std::string& page) {
    std::vector<QuickStartStep> out;
    std::istringstream in(page);
    std::string line, block, kind;
    bool inside = false;
    while (std::getline(in, line)) {
        if (!inside && line.rfind("```json", 0) == 0) {
            inside = true;
            kind = line.substr(7);
            block.clear();
            continue;
        }
        if (inside && line.rfind("```", 0) == 0) {
            inside = false;
            if (kind == " answer") {
                if (!out.empty()) out.back().answer = block;
            } else {
                out.push_back({block, {}});
            }
            continue;
        }
        if (inside) block += line + "\n";
    }
    return out;
}

// `text` with every "$NAME" string given its value.
std::string quickStartFilled(std::string text, const std::map<std::string, QsJson>& values) {
    for (const auto& [name, value] : values) {
        const std::string token = "\"$" + name + "\"";
        for (std::size_t at; (at = text.find(token)) != std::string::npos;) text.replace(at, token.size(), value.dump());
    }
    return text;
}

// Whether `actual` holds what `expected` shows: the members shown (others may
// be there), the elements shown, equal values; "$NAME" takes the value.
void expectAnswerHolds(const QsJson& expected, const QsJson& actual, const std::string& where,
                 std::map<std::string, QsJson>& values) {
    if (expected.is_string() && expected.get<std::string>().rfind("$", 0) == 0) {
        const std::string name = expected.get<std::string>().substr(1);
        if (values.count(name)) EXPECT_EQ(actual, values[name]) << where;
        else values[name] = actual;
        return;
    }
    if (expected.is_object()) {
        ASSERT_TRUE(actual.is_object()) << where << ": " << actual.dump();
        for (const auto& [key, value] : expected.items()) {
            ASSERT_TRUE(actual.contains(key)) << where << "." << key << " missing in " << actual.dump();
            expectAnswerHolds(value, actual[key], where + "." + key, values);
        }
        return;
    }
    if (expected.is_array()) {
        ASSERT_TRUE(actual.is_array()) << where;
        ASSERT_GE(actual.size(), expected.size()) << where;
        for (std::size_t i = 0; i < expected.size(); ++i)
            expectAnswerHolds(expected[i], actual[i], where + "[" + std::to_string(i) + "]", values);
        return;
    }
    if (expected.is_number() && actual.is_number()) {
        EXPECT_DOUBLE_EQ(expected.get<double>(), actual.get<double>()) << where;
        return;
    }
    EXPECT_EQ(expected, actual) << where;
}

TEST(QuickStart, TheRoadRunsAsWritten) {
    const std::string page = quickStartText(fs::path(WCORVELIN_SOURCE_DIR) / "docs" / "quick-start.md");
    const std::vector<QuickStartStep> road = quickStartSteps(page);
    ASSERT_EQ(road.size(), 7u) << "client, item, draft, finalize, pay, PDF, mail";

    // The page's folder is the test's; the settings as the page says: new
    // keys and the folder of the PDF files.
    wcv::testing::TempFolder dir("wcv-quick-start");
    const std::string folder = dir.string();
    fs::create_directories(dir / "pdf");
    wcv::test::ScopedSettings settings(wcv::testing::testKey().settingsText +
                                       "[keys]\nChaveCifraGeral=k0a1b2c3d4e5f6g7h\nChaveCifraCSSL=Chave-De-Teste;quick\n"
                                       "[paths]\npdf=" + folder + "/pdf\ntemp=" + folder + "\n");
    ASSERT_TRUE(settings.made());
    std::string layoutProblem;
    wcv::host::makeCompany(folder, "DEMO", layoutProblem);
    ASSERT_TRUE(layoutProblem.empty()) << layoutProblem;
    // The company's SMTP server: a local sink in place of localhost:25.
    wcv::host::LocalSmtpSink sink(dir / "smtp");
    ASSERT_TRUE(sink.start()) << sink.problem();
    {
        wcv::db::Connection c;
        c.open("sqlite:" + folder, "", "", "DEMO");
        c.execute("Update ParamGeral Set EMail_SMTPServer=?", {wcv::Variant(sink.address())});
        c.close();
    }

    std::map<std::string, QsJson> values;
    int n = 0;
    for (const QuickStartStep& step : road) {
        ++n;
        SCOPED_TRACE("step " + std::to_string(n));
        ASSERT_FALSE(step.answer.empty()) << "no ```json answer after the request";
        std::string request = quickStartFilled(step.request, values);
        for (const std::string page : {"/var/lib/wcorvelin"})
            for (std::size_t at; (at = request.find(page)) != std::string::npos;) request.replace(at, page.size(), folder);
        ASSERT_TRUE(QsJson::accept(request)) << request;
        std::unique_ptr<char, void (*)(char*)> out(wcorvelin_call(request.c_str()), &wcorvelin_free);
        ASSERT_TRUE(out);
        const QsJson answer = QsJson::parse(out.get());
        ASSERT_FALSE(answer.contains("error")) << answer.dump();
        EXPECT_FALSE(answer.contains("reason")) << answer.dump();
        expectAnswerHolds(QsJson::parse(step.answer), answer, "answer", values);
        if (::testing::Test::HasFatalFailure()) return;
    }
    // The PDF was written where the page says, and mailed.
    ASSERT_TRUE(values.count("PDF"));
    EXPECT_TRUE(fs::is_regular_file(values["PDF"].get<std::string>()));
    EXPECT_EQ(fs::path(values["PDF"].get<std::string>()).parent_path(), dir / "pdf");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (sink.count() < 1 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(sink.count(), 1);
}

} // namespace
