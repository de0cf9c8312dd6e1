#include "docs/mail_attachment.hpp"

#include <cerrno>
#include <filesystem>
#include <memory>
#include <system_error>

#include "output/document_print.hpp"
#include "platform/settings/settings.hpp"
#include "util/guarded_files.hpp"
#include "util/transfer.hpp"

namespace wcv::docs {

namespace fs = std::filesystem;

namespace {

std::string trim(const std::string& s) {
    const auto b = s.find_first_not_of(" \t");
    if (b == std::string::npos) return {};
    return s.substr(b, s.find_last_not_of(" \t") - b + 1);
}

} // namespace

std::vector<std::string> mailAttachmentFolders() {
    const auto s = settings::Settings::current();
    std::vector<std::string> out;
    const std::string list = s->get("mail", "AttachmentFolders");
    if (!trim(list).empty()) {
        std::size_t from = 0;
        while (from <= list.size()) {
            std::size_t to = list.find(';', from);
            if (to == std::string::npos) to = list.size();
            if (std::string f = trim(list.substr(from, to - from)); !f.empty()) out.push_back(f);
            from = to + 1;
        }
        return out;
    }
    if (std::string pdf = trim(s->get("paths", "pdf")); !pdf.empty()) out.push_back(pdf);
    try {
        out.push_back(output::PrintJobsFolder().string());
    } catch (...) {
        // without a print-jobs folder of our own there is nothing in it to send
    }
    return out;
}

std::int64_t mailAttachmentMaxBytes() {
    return settings::Settings::current()->positiveWhole("mail", "AttachmentMaxBytes", kDefaultAttachmentMaxBytes);
}

MailAttachment readMailAttachment(const std::string& path) {
    MailAttachment out;
    if (trim(path).empty()) return {{}, {}, "No file to attach was given."};
    if (path.find('\0') != std::string::npos || !fs::path(path).is_absolute())
        return {{}, {}, "The file to attach must be given by its full path: " + path};

    // The folders, each opened once; those that do not exist are passed over.
    std::vector<util::BoundFolder> folders;
    for (const std::string& f : mailAttachmentFolders())
        if (auto folder = util::openBoundFolder(f)) folders.push_back(std::move(*folder));
    if (folders.empty())
        return {{}, {}, "No folder to attach files from exists ([mail] AttachmentFolders, else [paths] pdf); "
                        "nothing is attached."};

    // Opened once, beneath the descriptor of the folder it lies in, without
    // following a link there, and judged by what was opened. Opened without
    // blocking (a pipe would wait for a writer).
    const std::string outside = "The file to attach is outside the folders that mail may attach from "
                                "([mail] AttachmentFolders): " + path;
    const std::unique_ptr<util::CallerFileReader> file = util::openInFolders(path, folders);
    if (!file) return {{}, {}, outside};
    if (!file->opened()) {
        if (file->openError() == EXDEV || file->openError() == ELOOP) return {{}, {}, outside};
        return {{}, {}, "The file to attach cannot be read: " + path};
    }
    if (!file->regular()) return {{}, {}, "The file to attach is not a regular file: " + path};
    // The settings file holds the installation's keys: neither it nor a key,
    // certificate or company database file ever leaves, under any name, link
    // or folder.
    if (file->guarded() != util::GuardedFile::None)
        return {{}, {}, std::string(util::guardedFileName(file->guarded())) + " is never attached: " + path};
    // Judged by the size of what was opened, and no more than that is read:
    // a file that grows afterwards sends no more than the cap.
    const std::int64_t cap = mailAttachmentMaxBytes();
    if (file->size() > cap)
        return {{}, {}, "The file to attach is larger than mail may send (" + std::to_string(file->size()) +
                            " bytes; at most " + std::to_string(cap) + ", [mail] AttachmentMaxBytes): " + path};
    out.name = fs::path(path).filename().string();
    if (!file->readExactly(out.bytes, file->size())) return {{}, {}, "The file to attach cannot be read: " + path};
    return out;
}

} // namespace wcv::docs
