// Where item pictures may come from and where they are written.
//
// A picture is stored only from a regular file inside the folder that the
// installation settings name ([paths] pictures), reached without leaving it
// (".." and links are resolved first) and not larger than the size cap
// ([paths] pictures_max_bytes, 16 MiB by default). Pictures read back are
// written to new files with unique names in a folder of the temporary folder
// that only the service account can open.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace wcv::items {

inline constexpr std::uintmax_t kDefaultPictureMaxBytes = 16u * 1024u * 1024u;

// The resolved path of the file to store, or the refusal text in `refusal`
// (and an empty path).
struct PictureSource {
    std::string path;
    std::string_view refusal;
};
PictureSource pictureSource(const std::string& hostPath);

// A path for a picture read back: a new, empty file readable and writable by
// the service account only, with a unique name. Raises 75 when none can be
// made.
std::string newPictureFile();

} // namespace wcv::items
