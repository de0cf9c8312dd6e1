// Where item pictures may come from and where they are written.
//
// A picture is stored only from a regular file inside the folder that the
// installation settings name ([paths] pictures), opened beneath that
// folder's descriptor without following a link and without leaving it (a
// path through a link is taken by where it really leads, when that is inside
// the folder, and that real path is opened so), and not larger than the size cap
// ([paths] pictures_max_bytes, 16 MiB by default). The file is opened once
// and judged by what was opened (identity, kind, size); its bytes are read
// through that same descriptor. Pictures read back are written to new files
// with unique names in a folder of the temporary folder that only the
// service account can open.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "util/guarded_files.hpp"

namespace wcv::items {

inline constexpr std::uintmax_t kDefaultPictureMaxBytes = 16u * 1024u * 1024u;

// The opened file to store, or the refusal text in `refusal` (and no file).
struct PictureSource {
    std::unique_ptr<util::CallerFileReader> file;
    std::string_view refusal;
};
PictureSource pictureSource(const std::string& hostPath);

// A path for a picture read back: a new, empty file readable and writable by
// the service account only, with a unique name. Raises 75 when none can be
// made.
std::string newPictureFile();

} // namespace wcv::items
