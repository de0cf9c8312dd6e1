// `wcorvelin settings new` writes every key of docs/settings.md, each either
// set to its default or left as a comment, with new keys that the library
// takes as they stand.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "host/settings_file.hpp"
#include "platform/settings/settings.hpp"
#include "platform/signing/signer.hpp"
#include "util/scoped_settings.hpp"

namespace {

std::string settingsPageText() {
    std::ifstream f(std::filesystem::path(WCORVELIN_SOURCE_DIR) / "docs" / "settings.md");
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

TEST(SettingsNew, HoldsEveryKeyOfTheSettingsPage) {
    const std::string text = wcv::host::newSettingsText();
    // The keys of the page's table: its second column, one or more names in backticks.
    std::set<std::string> keys;
    std::istringstream page(settingsPageText());
    static const std::regex row(R"(^\| `(\w+)` \| ([^|]+) \|)");
    static const std::regex name("`(\\w+)`");
    for (std::string line; std::getline(page, line);) {
        std::smatch m;
        if (!std::regex_search(line, m, row)) continue;
        const std::string cell = m[2];
        for (std::sregex_iterator it(cell.begin(), cell.end(), name), end; it != end; ++it)
            keys.insert(std::string(m[1]) + "/" + std::string((*it)[1]));
    }
    ASSERT_GT(keys.size(), 40u);
    // Each under its section, set or as a comment.
    for (const std::string& key : keys) {
        const std::string section = key.substr(0, key.find('/')), k = key.substr(key.find('/') + 1);
        const auto at = text.find("[" + section + "]\n");
        ASSERT_NE(at, std::string::npos) << section;
        const auto next = text.find("\n[", at + 1);
        const std::string body = text.substr(at, next == std::string::npos ? std::string::npos : next - at);
        EXPECT_TRUE(body.find("\n" + k + "=") != std::string::npos || body.find("\n;" + k + "=") != std::string::npos)
            << key;
    }

    // Read as the library reads it: no line told, no value refused, the keys
    // there and usable.
    const auto settings = wcv::settings::Settings::fromText(text, "new.conf", true);
    EXPECT_TRUE(settings->malformedLines().empty()) << settings->malformedLines().front();
    EXPECT_TRUE(settings->invalidValues().empty()) << settings->invalidValues().front();
    EXPECT_EQ(settings->get("keys", "ChaveCifraCSSL").size(), 43u);
    EXPECT_EQ(settings->get("keys", "ChaveCifraGeral").size(), 16u);
    wcv::test::ScopedSettings file(text);
    ASSERT_TRUE(file.made());
    EXPECT_FALSE(wcv::platform::signing::signWithInstallationKey("texto").empty());
    // Two files never share a key.
    EXPECT_NE(wcv::host::newSettingsText(), text);
}

} // namespace
