#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>

#include "platform/settings/settings.hpp"
#include "support/temp_folder.hpp"

using wcv::settings::Settings;

TEST(Settings, ParsesSectionsKeysAndValues) {
    auto s = Settings::fromText(
        "; comment\n"
        "# another\n"
        "[Keys]\r\n"
        "ChaveCifraGeral = abc def\r\n"
        "Quoted=\"  padded  \"\n"
        "empty=\n"
        "no equals sign here\n"
        "[ODBC] ; the driver\n"
        "Driver=SQLite3\n"
        "driver=SQLite3 (later wins)\n"
        "[regional]\n"
        "sThousand= \n");
    struct Case { const char* section; const char* key; const char* value; } cases[] = {
        {"keys", "chavecifrageral", "abc def"},
        {"KEYS", "Quoted", "  padded  "},
        {"Keys", "empty", ""},
        {"odbc", "DRIVER", "SQLite3 (later wins)"},
        {"regional", "sThousand", " "}, // a blank is a valid thousands separator
    };
    for (const auto& c : cases) EXPECT_EQ(s->get(c.section, c.key, "?"), c.value) << c.section << "/" << c.key;
    EXPECT_TRUE(s->has("keys", "empty"));
    EXPECT_FALSE(s->has("keys", "no equals sign here"));
    EXPECT_EQ(s->get("keys", "missing", "fallback"), "fallback");
    EXPECT_EQ(s->get("nosection", "x", "fb"), "fb");
}

TEST(Settings, RegionalSectionHasPortugueseDefaults) {
    auto s = Settings::fromText("[regional]\nsDecimal=.\n");
    struct Case { const char* key; const char* value; } cases[] = {
        {"sDecimal", "."},           // from the file
        {"sThousand", "."},          {"sShortDate", "dd-MM-yyyy"}, {"sGrouping", "3;0"},
        {"sNegativeSign", "-"},      {"sDate", "-"},               {"sTime", ":"},
        {"sTimeFormat", "HH:mm:ss"}, {"s1159", ""},                {"s2359", ""},
    };
    for (const auto& c : cases) {
        EXPECT_TRUE(s->has("regional", c.key)) << c.key;
        EXPECT_EQ(s->get("regional", c.key, "?"), c.value) << c.key;
    }
    EXPECT_EQ(Settings::fromText("")->get("regional", "sDecimal"), ",");
}

TEST(Settings, SecretsOnlyFromAPrivateFile) {
    const char* text = "[keys]\nChaveCifraGeral=s3cret\n";
    auto priv = Settings::fromText(text, "/etc/x.conf", true);
    EXPECT_EQ(priv->secret("keys", "ChaveCifraGeral"), std::optional<std::string>("s3cret"));
    EXPECT_TRUE(priv->secretRefusal().empty());

    auto shared = Settings::fromText(text, "/etc/x.conf", false);
    EXPECT_EQ(shared->secret("keys", "ChaveCifraGeral"), std::nullopt);
    // A secret the file does not hold still gets its built-in default.
    EXPECT_EQ(shared->secret("keys", "Other", "default"), std::optional<std::string>("default"));
    // The refusal names the file and the command that makes it private, and
    // stays known to the process for its host to tell.
    EXPECT_NE(shared->secretRefusal().find("chmod 600 /etc/x.conf"), std::string::npos) << shared->secretRefusal();
    EXPECT_EQ(shared->secretRefusal().find("s3cret"), std::string::npos);
    EXPECT_EQ(Settings::refusedSecrets(), shared->secretRefusal());
    // Plain settings are still read.
    EXPECT_EQ(shared->get("keys", "ChaveCifraGeral"), "s3cret");
}

TEST(Settings, MalformedLinesAreToldByNumberWithoutTheirText) {
    const char* text = "; comment\n"
                       "[keys]\n"
                       "ChaveCifraGeral: s3cret\n"    // 3: no '='
                       "=s3cret\n"                    // 4: no key
                       "[regional\n"                  // 5: heading not closed
                       "[regional] sDecimal=,\n"      // 6: heading with text after it
                       "   \n"
                       "# note\n"
                       "[regional]\n"
                       "sDecimal=.\n";
    auto s = Settings::fromText(text, "/etc/x.conf", true);
    const auto& bad = s->malformedLines();
    ASSERT_EQ(bad.size(), 4u) << ::testing::PrintToString(bad);
    const char* lines[] = {"line 3 ", "line 4 ", "line 5 ", "line 6 "};
    for (std::size_t i = 0; i < bad.size(); ++i) {
        EXPECT_EQ(bad[i].rfind(lines[i], 0), 0u) << bad[i];
        EXPECT_EQ(bad[i].find("s3cret"), std::string::npos) << bad[i];
    }
    // The lines around them are read as before; the built-in defaults are not judged.
    EXPECT_EQ(s->get("regional", "sDecimal"), ".");
    EXPECT_TRUE(Settings::fromText("[regional]\nsDecimal=,\n")->malformedLines().empty());
}

namespace {

// Points WCORVELIN_CONFIG at a file of its own for one test.
class ConfigFile : public ::testing::Test {
protected:
    void SetUp() override {
        if (const char* old = std::getenv("WCORVELIN_CONFIG")) saved_ = old;
        std::string dir = wcv::testing::tempTemplate("wcv_settings");
        ASSERT_NE(mkdtemp(dir.data()), nullptr);
        dir_ = dir;
        path_ = dir_ + "/wcorvelin.conf";
        setenv("WCORVELIN_CONFIG", path_.c_str(), 1);
    }
    void TearDown() override {
        unlink(path_.c_str());
        rmdir(dir_.c_str());
        if (saved_) setenv("WCORVELIN_CONFIG", saved_->c_str(), 1);
        else unsetenv("WCORVELIN_CONFIG");
    }
    void write(const std::string& text, mode_t mode) {
        {
            std::ofstream f(path_, std::ios::trunc);
            f << text;
        }
        ASSERT_EQ(chmod(path_.c_str(), mode), 0);
    }

    std::string dir_, path_;
    std::optional<std::string> saved_;
};

} // namespace

TEST_F(ConfigFile, PathFromTheEnvironmentAndRereadOnChange) {
    write("[keys]\nChaveCifraGeral=one\n[paths]\ntemp=/var/tmp/wcv\n", 0600);
    EXPECT_EQ(wcv::settings::settingsPath(), path_);
    auto s = Settings::current();
    EXPECT_EQ(s->path(), path_);
    EXPECT_TRUE(s->privateFile());
    EXPECT_TRUE(s->loadError().empty());
    EXPECT_EQ(s->secret("keys", "ChaveCifraGeral"), std::optional<std::string>("one"));
    EXPECT_EQ(s->tempFolder(), "/var/tmp/wcv");
    EXPECT_EQ(Settings::current(), s); // unchanged file: the same settings

    // Made readable by the group or by others: secrets refused at once.
    for (mode_t mode : {mode_t(0640), mode_t(0604), mode_t(0620)}) {
        ASSERT_EQ(chmod(path_.c_str(), mode), 0);
        auto open = Settings::current();
        EXPECT_FALSE(open->privateFile()) << std::oct << mode;
        EXPECT_EQ(open->secret("keys", "ChaveCifraGeral"), std::nullopt) << std::oct << mode;
    }
    // Closed again, and rewritten.
    write("[keys]\nChaveCifraGeral=second value\n", 0600);
    auto again = Settings::current();
    EXPECT_TRUE(again->privateFile());
    EXPECT_EQ(again->secret("keys", "ChaveCifraGeral"), std::optional<std::string>("second value"));
}

// Each change is seen by the next look, however the file was changed: in
// place with the same size and the same modification time, replaced by a
// rename, removed, its folder moved away.
TEST_F(ConfigFile, TheNextLookSeesEveryChangeOfTheFile) {
    write("[regional]\nsDecimal=.\n", 0600);
    ASSERT_EQ(Settings::current()->get("regional", "sDecimal"), ".");
    {
        // Same size, the modification time put back.
        struct stat before {};
        ASSERT_EQ(::stat(path_.c_str(), &before), 0);
        write("[regional]\nsDecimal=,\n", 0600);
        const struct timespec times[2] = {before.st_atim, before.st_mtim};
        ASSERT_EQ(::utimensat(AT_FDCWD, path_.c_str(), times, 0), 0);
        EXPECT_EQ(Settings::current()->get("regional", "sDecimal"), ",");
    }
    {
        const std::string other = dir_ + "/other.conf";
        std::ofstream(other) << "[regional]\nsDecimal=;\n";
        ASSERT_EQ(::rename(other.c_str(), path_.c_str()), 0);
        EXPECT_EQ(Settings::current()->get("regional", "sDecimal"), ";");
    }
    ASSERT_EQ(::unlink(path_.c_str()), 0);
    EXPECT_FALSE(Settings::current()->loadError().empty());
    write("[regional]\nsDecimal=.\n", 0600);
    EXPECT_EQ(Settings::current()->get("regional", "sDecimal"), ".");
    // The folder moved away and another with its own file put in its place.
    const std::string moved = dir_ + ".moved";
    ASSERT_EQ(::rename(dir_.c_str(), moved.c_str()), 0);
    ASSERT_EQ(::mkdir(dir_.c_str(), 0700), 0);
    write("[regional]\nsDecimal=:\n", 0600);
    EXPECT_EQ(Settings::current()->get("regional", "sDecimal"), ":");
    std::filesystem::remove_all(moved);
}

TEST_F(ConfigFile, MissingFileGivesDefaultsAndSaysSo) {
    auto s = Settings::current();
    EXPECT_TRUE(s->path().empty());
    EXPECT_NE(s->loadError().find(path_), std::string::npos);
    EXPECT_EQ(s->get("regional", "sDecimal"), ",");
    EXPECT_EQ(s->secret("keys", "ChaveCifraGeral", "builtin"), std::optional<std::string>("builtin"));
    // A folder in place of the file is not read either.
    ASSERT_EQ(mkdir(path_.c_str(), 0700), 0);
    auto d = Settings::current();
    EXPECT_FALSE(d->loadError().empty());
    EXPECT_EQ(d->get("regional", "sShortDate"), "dd-MM-yyyy");
    rmdir(path_.c_str());
    // Nor a pipe, which no one writes to: it is not waited on.
    ASSERT_EQ(mkfifo(path_.c_str(), 0600), 0);
    auto p = Settings::current();
    EXPECT_FALSE(p->loadError().empty());
    EXPECT_EQ(p->get("regional", "sDecimal"), ",");
    unlink(path_.c_str());
}

TEST_F(ConfigFile, TempFolderFallsBackToTheEnvironment) {
    write("[paths]\n", 0600);
    const char* oldTmp = std::getenv("TMPDIR");
    std::string saved = oldTmp ? oldTmp : "";
    setenv("TMPDIR", "/custom/tmp", 1);
    EXPECT_EQ(Settings::current()->tempFolder(), "/custom/tmp");
    unsetenv("TMPDIR");
    EXPECT_EQ(Settings::current()->tempFolder(), "/tmp");
    if (oldTmp) setenv("TMPDIR", saved.c_str(), 1);
}

// A settings file holds at most 1 MiB: a larger one (judged on the file
// opened, so a sparse file of gigabytes is refused without being read) is
// not read, and the error names the file and the cap; one at the cap is
// read, and a file brought back under the cap is read at the next look.
TEST_F(ConfigFile, AFileLargerThanTheCapIsRefusedUnread) {
    const std::string line = "[regional]\nsDecimal=.\n";
    auto padded = [&](std::size_t size) {
        std::string text = line + "; ";
        text.resize(size - 1, 'x');
        return text + "\n";
    };
    struct Case {
        const char* what;
        std::function<void()> make;
        bool read;
    };
    const Case cases[] = {
        {"exactly the cap", [&] { write(padded(wcv::settings::kMaxSettingsBytes), 0600); }, true},
        {"one byte over", [&] { write(padded(wcv::settings::kMaxSettingsBytes + 1), 0600); }, false},
        {"a sparse file of 2 GiB",
         [&] {
             write(line, 0600);
             ASSERT_EQ(::truncate(path_.c_str(), off_t{2} << 30), 0);
         },
         false},
        {"brought back under the cap", [&] { write(line, 0600); }, true},
    };
    for (const Case& c : cases) {
        c.make();
        auto s = Settings::current();
        if (c.read) {
            EXPECT_TRUE(s->loadError().empty()) << c.what << ": " << s->loadError();
            EXPECT_EQ(s->get("regional", "sDecimal"), ".") << c.what;
        } else {
            EXPECT_NE(s->loadError().find("settings file is too large: " + path_), std::string::npos)
                << c.what << ": " << s->loadError();
            EXPECT_NE(s->loadError().find("1048576 bytes (1 MiB)"), std::string::npos) << c.what;
            EXPECT_EQ(s->get("regional", "sDecimal"), ",") << c.what << ": the defaults, nothing of the file";
        }
    }
}

// A value of the wrong form is told by its line, key and value, and makes the
// settings unusable; one of the right form, or left empty, is taken.
TEST(Settings, ValuesOfTheWrongFormAreToldNotDefaulted) {
    struct Case {
        const char* text;
        const char* told; // "" when the value is taken
    };
    const Case cases[] = {
        {"[limits]\nMaxRequestBytes=4096\n", ""},
        {"[limits]\nMaxRequestBytes= 300 \n", ""},
        {"[limits]\nMaxRequestBytes=\n", ""},
        {"[limits]\nMaxRequestBytes=abc\n", "line 2: [limits] MaxRequestBytes=abc is not a whole number above 0"},
        {"[limits]\nMaxRequestBytes=0\n", "line 2: [limits] MaxRequestBytes=0 is not a whole number above 0"},
        {"; note\n[LIMITS]\nmaxrequestbytes=-5\n", "line 3: [limits] MaxRequestBytes=-5 is not"},
        {"[paths]\npictures_max_bytes=1e6\n", "[paths] pictures_max_bytes=1e6 is not a whole number above 0"},
        {"[mail]\nAttachmentMaxBytes=20M\n", "line 2: [mail] AttachmentMaxBytes=20M is not a whole number above 0"},
        {"[database]\nCacheMiB=64M\n", "line 2: [database] CacheMiB=64M is not a whole number above 0"},
        {"[database]\nCacheMiB=0\n", "line 2: [database] CacheMiB=0 is not a whole number above 0"},
        {"[regional]\nAnsiCodePage=nonsense\n", "[regional] AnsiCodePage=nonsense is not"},
        {"[taxauthority]\nPausaNovaTentativa=0\nTempoMaximoDocumento=3000\n", ""},
        {"[taxauthority]\nPausaNovaTentativa=2s\n", "[taxauthority] PausaNovaTentativa=2s is not a whole number"},
        {"[portal]\nAllowFirstPassword=1\n", ""},
        {"[portal]\nAllowFirstPassword=yes\n", "line 2: [portal] AllowFirstPassword=yes is not 0 or 1"},
        {"[paths]\npdf_mode=rw-r-----\n", ""}, // not an octal mode: ignored, as documented
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto s = Settings::fromText(c.text, "w.conf");
        if (*c.told == '\0') {
            EXPECT_TRUE(s->invalidValues().empty()) << s->invalidValues().front();
            EXPECT_EQ(s->unusable(), "");
            continue;
        }
        ASSERT_EQ(s->invalidValues().size(), 1u);
        EXPECT_NE(s->invalidValues().front().find(c.told), std::string::npos) << s->invalidValues().front();
        EXPECT_NE(s->invalidValues().front().find("remove the line for the default"), std::string::npos);
        EXPECT_EQ(s->unusable().rfind("settings file w.conf, line ", 0), 0u) << s->unusable();
    }
}
