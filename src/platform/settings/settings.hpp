// Installation settings: one INI file, its path from WCORVELIN_CONFIG, else
// /etc/wcorvelin/wcorvelin.conf, else built-in defaults only. Sections hold the
// regional settings of the host account, the keys of the installation, the
// ODBC driver and the temporary folder.
//
// Secrets (keys, passwords, certificate references) are read only from a file
// that no other user can read; they are never logged.
#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files/path_watch.hpp"

namespace wcv::settings {

// The most a settings file may hold (1 MiB; one is a few hundred lines): a
// larger file is not read, and loadError() says so.
inline constexpr std::size_t kMaxSettingsBytes = std::size_t{1} << 20;

class Settings {
public:
    // The settings in force: the file is read again when its path, size or
    // modification time changes, so every call sees the current file.
    static std::shared_ptr<const Settings> current();

    // While one lives on a thread, current() answers there the settings it
    // found when it began, so that one call of the library looks at the file
    // once and sees one state of it throughout (the C entry opens one per
    // call). Scopes nest: the outermost one holds.
    class CallScope {
    public:
        CallScope();
        ~CallScope();
        CallScope(const CallScope&) = delete;
        CallScope& operator=(const CallScope&) = delete;

    private:
        // One look at the queue of file events for the call (declared
        // first: it begins before the settings are looked at).
        platform::files::LookScope looks_;
        std::shared_ptr<const Settings> value_;
        bool owner_ = false;
    };
    // Parses INI text (for tests and for current()).
    static std::shared_ptr<const Settings> fromText(std::string_view text, std::string path = {},
                                                    bool privateFile = true);

    // A plain setting; `fallback` when the section or key is missing.
    std::string get(std::string_view section, std::string_view key, std::string_view fallback = {}) const;
    bool has(std::string_view section, std::string_view key) const;
    // A secret setting. nullopt when the file can be read by other users (the
    // refusal is remembered in secretRefusal() and refusedSecrets()), else the
    // value or `fallback`.
    std::optional<std::string> secret(std::string_view section, std::string_view key,
                                      std::string_view fallback = {}) const;
    // Why a secret asked for in this process was refused (the file, and how
    // to make it private), or empty when none was; for the host to tell.
    static std::string refusedSecrets();

    const std::string& path() const { return path_; }     // empty: built-in defaults
    bool privateFile() const { return private_; }
    std::string secretRefusal() const;                    // why secrets are refused, or empty
    const std::string& loadError() const { return loadError_; }
    // The lines of the file that are neither a [section] heading nor a
    // key=value setting (they are ignored), each as "line N: why"; their
    // text is not repeated, for it may hold a secret.
    const std::vector<std::string>& malformedLines() const { return malformed_; }
    // The settings of the file whose values do not have the form their key
    // asks for (a number, 0 or 1), each as "line N: [section] key=value is
    // not ...; mend it, or remove the line for the default ...". Such a
    // value is never replaced by the default in silence: the settings are
    // not usable (unusable()) until it is mended. An empty value is a key
    // left unset.
    const std::vector<std::string>& invalidValues() const { return invalid_; }
    // Why the settings cannot be used: the file named cannot be read
    // (loadError()), or the first invalid value with the file's path; empty
    // when they can.
    std::string unusable() const;

    // Folder for temporary files ([paths] temp, else TMPDIR, else /tmp).
    std::string tempFolder() const;

    // Largest request the C entry and the command line take, in bytes
    // ([limits] MaxRequestBytes; 16 MiB when missing or not a positive number).
    std::size_t maxRequestBytes() const;

    // The setting `section`/`key` read as a positive whole number (blanks
    // around it allowed), else `fallback`: the sizes and caps in bytes.
    std::int64_t positiveWhole(std::string_view section, std::string_view key, std::int64_t fallback) const;

private:
    std::size_t readMaxRequestBytes() const;
    std::vector<std::string> judgeValues() const;

    std::map<std::string, std::map<std::string, std::string>> values_; // folded section -> folded key -> value
    std::size_t maxRequestBytes_ = std::size_t{16} << 20;
    std::string path_;
    bool private_ = true;
    std::string loadError_;
    std::vector<std::string> malformed_;
    std::vector<std::string> invalid_;
    std::map<std::string, std::map<std::string, int>> lines_; // the file's line of each setting
};

// Path of the settings file that current() reads ("" when none exists).
std::string settingsPath();

// While it lives, points the settings (WCORVELIN_CONFIG) at a file of its own
// holding `text`, made in the temporary folder with permissions `mode` before
// anything is written to it; then puts the previous setting back and removes
// the file. Settings of a run of its own (the demo's throwaway keys and
// folders, tests). When the file cannot be made nothing changes and made()
// is false.
class ScopedFile {
public:
    explicit ScopedFile(const std::string& text, unsigned mode = 0600);
    ~ScopedFile();
    ScopedFile(const ScopedFile&) = delete;
    ScopedFile& operator=(const ScopedFile&) = delete;
    bool made() const noexcept { return !path_.empty(); }
    const std::string& path() const noexcept { return path_; }

private:
    std::string path_;
    std::optional<std::string> old_;
};

} // namespace wcv::settings
