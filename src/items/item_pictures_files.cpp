#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <filesystem>
#include <system_error>

#include "items/item_pictures.hpp"
#include "items/items_internal.hpp"
#include "platform/settings/settings.hpp"
#include "util/transfer.hpp"

namespace wcv::items {
namespace fs = std::filesystem;

namespace {

std::uintmax_t pictureMaxBytes(const settings::Settings& s) {
    const std::string text = s.get("paths", "pictures_max_bytes");
    std::uintmax_t n = 0;
    const auto r = std::from_chars(text.data(), text.data() + text.size(), n);
    if (text.empty() || r.ec != std::errc() || r.ptr != text.data() + text.size() || n == 0)
        return kDefaultPictureMaxBytes;
    return n;
}

// Whether `path` lies inside `folder` (both absolute and resolved): every
// component of the folder starts the path, and something follows.
bool inside(const fs::path& path, const fs::path& folder) {
    auto p = path.begin();
    for (auto f = folder.begin(); f != folder.end(); ++f, ++p) {
        if (f->empty()) continue; // a trailing separator of the folder
        if (p == path.end() || *p != *f) return false;
    }
    return p != path.end();
}

} // namespace

PictureSource pictureSource(const std::string& hostPath) {
    const auto s = settings::Settings::current();
    const std::string folderText = s->get("paths", "pictures");
    if (folderText.empty()) return {{}, kPicFolderUnsetText};
    std::error_code ec;
    const fs::path folder = fs::canonical(folderText, ec);
    if (ec || !fs::is_directory(folder, ec)) return {{}, kPicFolderUnsetText};
    if (hostPath.empty()) return {{}, kPicNotFileText};
    // Relative paths are taken inside the folder; links and ".." are resolved
    // before the check, so that no path leads out of it.
    fs::path given(hostPath);
    if (given.is_relative()) given = folder / given;
    const fs::path real = fs::canonical(given, ec);
    if (ec) return {{}, kPicNotFileText};
    if (!inside(real, folder)) return {{}, kPicOutsideText};
    if (!fs::is_regular_file(real, ec) || ec) return {{}, kPicNotFileText};
    const auto size = fs::file_size(real, ec);
    if (ec) return {{}, kPicNotFileText};
    if (size > pictureMaxBytes(*s)) return {{}, kPicTooBigText};
    return {real.string(), {}};
}

std::string newPictureFile() {
    // A folder of our own in the temporary folder, closed to other accounts;
    // one left by another account (or a link in its place) is not used.
    const std::string base = settings::Settings::current()->tempFolder();
    const std::string name = "wcorvelin-pictures-" + std::to_string(::geteuid());
    const fs::path dir = fs::path(base.empty() ? "/tmp" : base) / name;
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
        raise(75, "Path/File access error: cannot create the folder " + dir.string());
    struct stat st {};
    if (::lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
        raise(75, "Path/File access error: the folder " + dir.string() + " is not the service's own");
    if ((st.st_mode & 077) != 0 && ::chmod(dir.c_str(), 0700) != 0)
        raise(75, "Path/File access error: cannot close the folder " + dir.string());
    // A unique name, created empty with owner-only permissions.
    util::TempFile file(name + "/item-");
    return file.release();
}

} // namespace wcv::items
