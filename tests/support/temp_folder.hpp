// A private temporary folder for one test, removed with everything in it at
// the end.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <stdexcept>
#include <string>

namespace wcv::testing {

// A template for mkdtemp or mkstemp: `prefix` followed by six X in the
// temporary folder (TMPDIR, which the tests point below the build tree).
inline std::string tempTemplate(const std::string& prefix) {
    return (std::filesystem::temp_directory_path() / (prefix + "XXXXXX")).string();
}

class TempFolder {
public:
    explicit TempFolder(const std::string& prefix = "wcv") {
        std::string tmpl = tempTemplate(prefix + "-");
        if (::mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error("cannot create a temporary folder");
        path_ = tmpl;
    }
    ~TempFolder() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::string string() const { return path_.string(); }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }
    // The server string that reaches the embedded databases of this folder.
    std::string server() const { return "sqlite:" + path_.string(); }

private:
    std::filesystem::path path_;
};

} // namespace wcv::testing
