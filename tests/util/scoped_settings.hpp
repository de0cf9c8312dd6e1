// Points the installation settings at a private temporary INI file for the
// life of the object, then restores the previous setting.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

namespace wcv::test {

class ScopedSettings {
public:
    explicit ScopedSettings(const std::string& ini, mode_t mode = 0600) {
        if (const char* old = std::getenv("WCORVELIN_CONFIG")) old_ = old;
        char tmpl[] = "/tmp/wcv-settings-XXXXXX";
        int fd = ::mkstemp(tmpl);
        if (fd >= 0) ::close(fd);
        path_ = tmpl;
        std::ofstream(path_, std::ios::trunc) << ini;
        ::chmod(path_.c_str(), mode);
        ::setenv("WCORVELIN_CONFIG", path_.c_str(), 1);
    }
    ~ScopedSettings() {
        if (old_) ::setenv("WCORVELIN_CONFIG", old_->c_str(), 1);
        else ::unsetenv("WCORVELIN_CONFIG");
        std::error_code ec;
        std::filesystem::remove(path_, ec);
    }
    ScopedSettings(const ScopedSettings&) = delete;
    ScopedSettings& operator=(const ScopedSettings&) = delete;

private:
    std::string path_;
    std::optional<std::string> old_;
};

} // namespace wcv::test
