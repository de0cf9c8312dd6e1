// The file a message may carry: only a regular file inside the folders the
// installation names for mail attachments, never the settings file.
//
//   [mail] AttachmentFolders = folder; folder; ...
//
// When unset, the folders are the one named by [paths] pdf (where the host
// has the library write its PDF files) and the folder of the library's own
// print jobs (output::PrintJobsFolder()).
#pragma once

#include <string>
#include <vector>

namespace wcv::docs {

// The folders attachments may come from, as configured (not resolved).
std::vector<std::string> mailAttachmentFolders();

// A file read for attaching: its name and bytes, or why it is refused.
struct MailAttachment {
    std::string name;  // the file's own name, without its folder
    std::string bytes;
    std::string error; // empty: the file may be sent
};

// Opens `path` and checks the file that was opened (so that a link or a
// folder swapped after a check cannot lead elsewhere): it must be a regular
// file whose real path lies inside one of the folders, and not the settings
// file (by any name or link). The path must be a full path.
MailAttachment readMailAttachment(const std::string& path);

} // namespace wcv::docs
