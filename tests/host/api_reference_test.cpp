// The reference pages cannot drift from the code: docs/api-reference.md is
// what `wcorvelin list --markdown` makes from the binding table, and every
// method of a public class is described under its class in docs/api.md. A
// method added, renamed or given other arguments without its pages fails here.
// Every link between README.md and the pages of docs/ leads to a file.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string fileText(const std::string& path) {
    std::ifstream f(path);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

std::string commandOutput(const std::string& command) {
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), &::pclose);
    if (!pipe) return {};
    std::string out;
    char buf[4096];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, pipe.get())) > 0;) out.append(buf, n);
    return out;
}

std::string generatedReference() {
    return commandOutput("'" + std::string(WCORVELIN_CLI_PATH) + "' list --markdown");
}

// The public classes of the generated page and the methods of each: the
// "### Class" headings of its first part, and the first cell of their rows.
std::map<std::string, std::vector<std::string>> publicMethods(const std::string& reference) {
    std::map<std::string, std::vector<std::string>> out;
    std::istringstream lines(reference);
    std::string line, current;
    bool publicPart = false;
    while (std::getline(lines, line)) {
        if (line.rfind("## ", 0) == 0) publicPart = line == "## Public classes";
        if (!publicPart) continue;
        if (line.rfind("### ", 0) == 0) {
            current = line.substr(4);
            out[current];
        } else if (!current.empty() && line.rfind("| `", 0) == 0) {
            out[current].push_back(line.substr(3, line.find('`', 3) - 3));
        }
    }
    return out;
}

} // namespace

TEST(ApiReference, PageMatchesTheBindingTable) {
    const std::string made = generatedReference();
    ASSERT_FALSE(made.empty());
    const std::string page = fileText(std::string(WCORVELIN_SOURCE_DIR) + "/docs/api-reference.md");
    EXPECT_EQ(page, made) << "docs/api-reference.md differs from the binding table: make it again with "
                             "`build/wcorvelin list --markdown > docs/api-reference.md`";
}

TEST(ApiReference, EveryPublicMethodIsDescribed) {
    const auto classes = publicMethods(generatedReference());
    for (const char* name : {"Clientes", "Docs", "Iva", "LeiturasOP", "Produtos", "TablesOP"})
        EXPECT_TRUE(classes.count(name)) << name;
    const std::string page = fileText(std::string(WCORVELIN_SOURCE_DIR) + "/docs/api.md");
    for (const auto& [cls, methods] : classes) {
        SCOPED_TRACE(cls);
        const auto at = page.find("\n## " + cls + "\n");
        ASSERT_NE(at, std::string::npos) << "docs/api.md has no section \"## " << cls << "\"";
        const auto end = page.find("\n## ", at + 1);
        const std::string section = page.substr(at, end == std::string::npos ? std::string::npos : end - at);
        for (const std::string& m : methods)
            EXPECT_NE(section.find("| `" + m + "` |"), std::string::npos)
                << "docs/api.md does not describe " << cls << "." << m << " in its section";
    }
}

TEST(Documentation, LinksLeadToExistingPages) {
    namespace fs = std::filesystem;
    const fs::path root = WCORVELIN_SOURCE_DIR;
    std::vector<fs::path> pages = {root / "README.md"};
    for (const auto& e : fs::directory_iterator(root / "docs"))
        if (e.path().extension() == ".md") pages.push_back(e.path());
    // [text](target) with a relative target, an anchor after "#" left aside.
    const std::regex link(R"(\]\(([^)#: ]+)(#[^)]*)?\))");
    int checked = 0;
    for (const fs::path& page : pages) {
        const std::string text = fileText(page.string());
        for (auto it = std::sregex_iterator(text.begin(), text.end(), link); it != std::sregex_iterator(); ++it) {
            const fs::path target = page.parent_path() / (*it)[1].str();
            EXPECT_TRUE(fs::exists(target)) << page.filename() << " links to " << (*it)[1].str() << ", which is not there";
            ++checked;
        }
    }
    EXPECT_GT(checked, 20);
}

// Every settings key the library reads by its name (a get or secret of the
// settings with a key written out) has its row in docs/settings.md.
TEST(Documentation, EverySettingsKeyIsInTheTable) {
    namespace fs = std::filesystem;
    const fs::path root = WCORVELIN_SOURCE_DIR;
    const std::string table = fileText((root / "docs" / "settings.md").string());
    const std::regex read(R"re(\b(?:get|secret)\(\s*(?:"\w+"|[\w:]+)\s*,\s*"(\w+)")re");
    std::set<std::string> keys;
    for (const auto& e : fs::recursive_directory_iterator(root / "src")) {
        if (e.path().extension() != ".cpp" || e.path().string().find("/host/") != std::string::npos) continue;
        const std::string text = fileText(e.path().string());
        for (auto it = std::sregex_iterator(text.begin(), text.end(), read); it != std::sregex_iterator(); ++it)
            keys.insert((*it)[1].str());
    }
    EXPECT_GT(keys.size(), 15u);
    for (const std::string& key : keys)
        EXPECT_NE(table.find("`" + key + "`"), std::string::npos) << "docs/settings.md has no row for the key " << key;
}
