#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <system_error>
#include <vector>

#include "items/item_pictures.hpp"
#include "items/items_internal.hpp"
#include "platform/settings/settings.hpp"
#include "util/guarded_files.hpp"
#include "util/transfer.hpp"

namespace wcv::items {
namespace fs = std::filesystem;

PictureSource pictureSource(const std::string& hostPath) {
    const auto s = settings::Settings::current();
    const std::string folderText = s->get("paths", "pictures");
    if (folderText.empty()) return {nullptr, kPicFolderUnsetText};
    std::vector<util::BoundFolder> folders;
    if (auto folder = util::openBoundFolder(folderText)) folders.push_back(std::move(*folder));
    else return {nullptr, kPicFolderUnsetText};
    if (hostPath.empty()) return {nullptr, kPicNotFileText};
    // A relative path is taken inside the folder. The file is opened beneath
    // the folder's descriptor: no link is followed there and no ".." leads out
    // of it, whatever is swapped in meanwhile.
    auto file = util::openInFolders(hostPath, folders);
    if (!file) return {nullptr, kPicOutsideText};
    if (!file->opened()) {
        switch (file->openError()) {
        case EXDEV:
        case ELOOP: return {nullptr, kPicOutsideText};
        case ENOENT:
        case ENOTDIR: return {nullptr, kPicNotFileText};
        default: return {nullptr, kPicNotStoredText};
        }
    }
    if (!file->regular()) return {nullptr, kPicNotFileText};
    // The settings, a key or certificate, or a company database file is never
    // stored, whatever name or hard link in the folder reaches it: judged by
    // the identity of what was opened.
    if (file->guarded() != util::GuardedFile::None) return {nullptr, kPicGuardedText};
    // The size of what was opened; the store reads that many bytes and no
    // more, so a file that grows afterwards stores no more than the cap.
    const std::int64_t cap =
        s->positiveWhole("paths", "pictures_max_bytes", static_cast<std::int64_t>(kDefaultPictureMaxBytes));
    if (file->size() > cap) return {nullptr, kPicTooBigText};
    return {std::move(file), {}};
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
