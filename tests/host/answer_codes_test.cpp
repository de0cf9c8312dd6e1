// docs/answer-codes.md cannot drift from the sources: every answer code the
// sources of a public class can give is listed under that class, every code
// listed is one they give, every method named is one of the class, and every
// row says what it means. A code added in the sources without its row fails
// here, naming the code and the file that gives it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "wcorvelin/dispatch.hpp"

namespace {

namespace fs = std::filesystem;

std::string codesFileText(const fs::path& path) {
    std::ifstream f(path);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

// The sources whose answers belong to each section of the page (folders or
// files below the source tree). A class whose answers come from another
// folder gets it here.
const std::map<std::string, std::vector<std::string>>& sourcesOf() {
    static const std::map<std::string, std::vector<std::string>> m = {
        {"Every class", {"src/frame/session.hpp", "src/frame/entry_text.hpp"}},
        {"Clientes", {"src/clients"}},
        {"Produtos", {"src/items"}},
        {"Iva", {"src/taxes/iva.cpp", "src/taxes/iva.hpp"}},
        {"TablesOP", {"src/taxes/tables_op.cpp", "src/taxes/tables_op.hpp", "include/wcorvelin/taxes.hpp"}},
        {"Docs", {"src/docs", "src/orders", "src/posting"}},
        {"LeiturasOP", {"src/readings"}},
    };
    return m;
}

std::vector<fs::path> filesOf(const std::string& section) {
    std::vector<fs::path> out;
    const fs::path root = WCORVELIN_SOURCE_DIR;
    for (const std::string& part : sourcesOf().at(section)) {
        const fs::path p = root / part;
        if (fs::is_regular_file(p)) {
            out.push_back(p);
            continue;
        }
        for (const auto& e : fs::recursive_directory_iterator(p))
            if (e.is_regular_file() && (e.path().extension() == ".cpp" || e.path().extension() == ".hpp"))
                out.push_back(e.path());
    }
    return out;
}

// The answer codes a text of the sources gives, each with where: a named
// constant of a code (negative, or named ...Code), a refusal thrown or set
// with its code ({-4, "..."}, refuse(-4, ...), setError(r, -4, ...)), a text
// answer that begins with its code ("401Produto ...").
std::map<int, std::string> codesIn(const fs::path& file) {
    static const std::regex constant(R"(constexpr\s+(?:std::)?int(?:16_t|32_t)?\s+(\w+)\s*=\s*(-?\d+)\s*;)");
    static const std::vector<std::regex> given = {
        std::regex(R"(\{\s*(-\d+)\s*,\s*[A-Za-z"])"),
        std::regex(R"(\brefuse\(\s*(-\d+)\s*,)"),
        std::regex(R"(setError\([^,;]+,\s*(-\d+)\s*,)"),
        std::regex(R"re("([1-9]\d\d)[A-Z][a-z])re"),
    };
    std::map<int, std::string> out;
    const std::string text = codesFileText(file);
    const std::string where = file.filename().string();
    for (std::sregex_iterator it(text.begin(), text.end(), constant), end; it != end; ++it) {
        const std::string name = (*it)[1];
        const int value = std::stoi((*it)[2]);
        if (value < 0 || (name.find("Code") != std::string::npos && name.find("Width") == std::string::npos))
            out.emplace(value, where + " (" + name + ")");
    }
    for (const std::regex& r : given)
        for (std::sregex_iterator it(text.begin(), text.end(), r), end; it != end; ++it)
            out.emplace(std::stoi((*it)[1]), where);
    return out;
}

struct CodeRow {
    std::vector<std::string> methods; // the names in backticks
    bool every = false;               // "every method ..."
    int code = 0;
    std::string text, meaning;
};

// The rows of each section ("## Name") whose code is one number.
std::map<std::string, std::vector<CodeRow>> codePageRows(const std::string& page) {
    std::map<std::string, std::vector<CodeRow>> out;
    std::istringstream in(page);
    std::string section;
    static const std::regex number(R"(\s*(-?\d+)\s*)");
    static const std::regex name("`([A-Za-z_]+)`");
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("## ", 0) == 0) {
            section = line.substr(3);
            out[section];
            continue;
        }
        if (section.empty() || line.rfind("| ", 0) != 0 || line.rfind("| method", 0) == 0) continue;
        std::vector<std::string> cells;
        std::string rest = line.substr(2);
        for (std::size_t at; (at = rest.find(" | ")) != std::string::npos; rest.erase(0, at + 3))
            cells.push_back(rest.substr(0, at));
        if (rest.size() >= 2 && rest.compare(rest.size() - 2, 2, " |") == 0)
            cells.push_back(rest.substr(0, rest.size() - 2));
        std::smatch m;
        if (cells.size() != 4 || !std::regex_match(cells[1], m, number)) continue;
        CodeRow row;
        row.code = std::stoi(m[1]);
        row.text = cells[2];
        row.meaning = cells[3];
        row.every = cells[0].rfind("every method", 0) == 0;
        for (std::sregex_iterator it(cells[0].begin(), cells[0].end(), name), end; it != end; ++it)
            row.methods.push_back((*it)[1]);
        out[section].push_back(row);
    }
    return out;
}

TEST(AnswerCodes, EveryCodeTheSourcesAnswerIsListed) {
    const std::string page = codesFileText(fs::path(WCORVELIN_SOURCE_DIR) / "docs" / "answer-codes.md");
    ASSERT_FALSE(page.empty());
    const auto rows = codePageRows(page);
    std::set<int> everyClass;
    if (rows.count("Every class"))
        for (const CodeRow& r : rows.at("Every class")) everyClass.insert(r.code);

    for (const auto& [section, parts] : sourcesOf()) {
        SCOPED_TRACE(section);
        ASSERT_TRUE(rows.count(section)) << "docs/answer-codes.md has no section \"## " << section << "\"";
        std::set<int> listed = everyClass;
        for (const CodeRow& r : rows.at(section)) listed.insert(r.code);

        // Every code of the sources has its row.
        std::string sourceText;
        for (const fs::path& f : filesOf(section)) {
            sourceText += codesFileText(f);
            for (const auto& [code, where] : codesIn(f))
                EXPECT_TRUE(listed.count(code))
                    << "code " << code << " of " << where << " is not listed under \"## " << section
                    << "\" of docs/answer-codes.md: add a row for the method that answers it";
        }
        if (section == "Every class") continue;
        for (const fs::path& f : filesOf("Every class")) sourceText += codesFileText(f);

        const wcv::ClassInfo* ci = wcv::ClassRegistry::instance().find(section);
        ASSERT_NE(ci, nullptr);
        for (const CodeRow& r : rows.at(section)) {
            SCOPED_TRACE(std::to_string(r.code) + " " + r.text);
            // A code listed is one the sources give.
            const std::regex token("(^|[^\\w.])" + std::to_string(r.code) + "(?!\\d)");
            EXPECT_TRUE(std::regex_search(sourceText, token))
                << "code " << r.code << " is listed under " << section << " but no source of it gives it";
            // It names methods of its class and says what it means.
            for (const std::string& m : r.methods)
                EXPECT_NE(ci->findMethod(m), nullptr) << section << " has no method " << m;
            EXPECT_TRUE(r.every || !r.methods.empty()) << "a row names its methods";
            EXPECT_GT(r.meaning.size(), 5u);
        }
    }
}

} // namespace
