// The file a message may carry: only a regular file inside the folders the
// installation names for mail attachments, never the settings file.
//
//   [mail] AttachmentFolders = folder; folder; ...
//   [mail] AttachmentMaxBytes = largest file attached (20 MiB by default)
//
// When unset, the folders are the one named by [paths] pdf (where the host
// has the library write its PDF files) and the folder of the library's own
// print jobs (output::PrintJobsFolder()).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace wcv::docs {

inline constexpr std::int64_t kDefaultAttachmentMaxBytes = 20 * 1024 * 1024;

// The folders attachments may come from, as configured (not resolved).
std::vector<std::string> mailAttachmentFolders();

// The largest file attached: [mail] AttachmentMaxBytes when it is a positive
// number, else the default.
std::int64_t mailAttachmentMaxBytes();

// A file read for attaching: its name and bytes, or why it is refused.
struct MailAttachment {
    std::string name;  // the file's own name, without its folder
    std::string bytes;
    std::string error; // empty: the file may be sent
};

// Opens `path` once, beneath the descriptor of the attachment folder it is
// written below, without following a link and without leaving the folder, and
// judges the file that was opened (so that a link or a folder swapped after a
// check cannot lead elsewhere): it must be a regular file no larger than the
// cap, and no file of the installation (settings, key or certificate, company
// database; by any name). Its bytes are read through that descriptor, never
// more than its judged size. The path must be a full path.
MailAttachment readMailAttachment(const std::string& path);

} // namespace wcv::docs
