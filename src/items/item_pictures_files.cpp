#include <unistd.h>

#include <charconv>
#include <filesystem>
#include <system_error>

#include "items/item_pictures.hpp"
#include "items/items_internal.hpp"
#include "platform/settings/settings.hpp"
#include "util/guarded_files.hpp"
#include "util/transfer.hpp"

namespace wcv::items {
namespace fs = std::filesystem;

namespace {

std::uintmax_t pictureMaxBytes(const settings::Settings& s) {
    std::string text = s.get("paths", "pictures_max_bytes");
    // Blanks after the number are the settings reader's to allow.
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.pop_back();
    std::uintmax_t n = 0;
    const auto r = std::from_chars(text.data(), text.data() + text.size(), n);
    if (text.empty() || r.ec != std::errc() || r.ptr != text.data() + text.size() || n == 0)
        return kDefaultPictureMaxBytes;
    return n;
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
    if (!util::pathInside(real, folder)) return {{}, kPicOutsideText};
    if (!fs::is_regular_file(real, ec) || ec) return {{}, kPicNotFileText};
    // The settings, a key or certificate, or a company database file is never
    // stored, whatever name or link in the folder reaches it (the store reads
    // through a descriptor that is judged the same way again).
    if (util::guardedFileAt(real.string()) != util::GuardedFile::None) return {{}, kPicGuardedText};
    const auto size = fs::file_size(real, ec);
    if (ec) return {{}, kPicNotFileText};
    if (size > pictureMaxBytes(*s)) return {{}, kPicTooBigText};
    return {real.string(), {}};
}

std::string newPictureFile() {
    // A folder of our own in the temporary folder, closed to other accounts,
    // and in it a unique name, created empty with owner-only permissions.
    const std::string name = "wcorvelin-pictures";
    util::ownTempFolder(name);
    util::TempFile file(name + "-" + std::to_string(::geteuid()) + "/item-");
    return file.release();
}

} // namespace wcv::items
