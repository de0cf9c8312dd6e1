#include "docs/mail_attachment.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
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

// Closes the descriptor when the read is over.
struct Fd {
    int fd = -1;
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
};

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

MailAttachment readMailAttachment(const std::string& path) {
    MailAttachment out;
    if (trim(path).empty()) return {{}, {}, "No file to attach was given."};
    if (path.find('\0') != std::string::npos || !fs::path(path).is_absolute())
        return {{}, {}, "The file to attach must be given by its full path: " + path};

    // The folders, resolved; those that do not exist are passed over.
    std::vector<fs::path> folders;
    for (const std::string& f : mailAttachmentFolders()) {
        std::error_code ec;
        fs::path real = fs::canonical(f, ec);
        if (!ec && fs::is_directory(real, ec)) folders.push_back(real);
    }
    if (folders.empty())
        return {{}, {}, "No folder to attach files from exists ([mail] AttachmentFolders, else [paths] pdf); "
                        "nothing is attached."};

    // Opened without blocking (a pipe would wait for a writer) and then
    // judged by what was opened, through the descriptor's own path.
    Fd f{::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY)};
    if (f.fd < 0) return {{}, {}, "The file to attach cannot be read: " + path};
    struct stat st {};
    if (::fstat(f.fd, &st) != 0 || !S_ISREG(st.st_mode))
        return {{}, {}, "The file to attach is not a regular file: " + path};
    std::error_code ec;
    const fs::path real = fs::read_symlink("/proc/self/fd/" + std::to_string(f.fd), ec);
    if (ec || !real.is_absolute()) return {{}, {}, "The file to attach cannot be read: " + path};
    bool allowed = false;
    for (const fs::path& folder : folders) allowed = allowed || util::pathInside(real, folder);
    if (!allowed)
        return {{}, {}, "The file to attach is outside the folders that mail may attach from "
                        "([mail] AttachmentFolders): " + path};
    // The settings file holds the installation's keys: neither it nor a key,
    // certificate or company database file ever leaves, under any name, link
    // or folder.
    if (const util::GuardedFile kind = util::guardedFileOf(st.st_dev, st.st_ino); kind != util::GuardedFile::None)
        return {{}, {}, std::string(util::guardedFileName(kind)) + " is never attached: " + path};

    out.name = fs::path(path).filename().string();
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(f.fd, buf, sizeof buf);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN) continue;
            return {{}, {}, "The file to attach cannot be read: " + path};
        }
        out.bytes.append(buf, static_cast<std::size_t>(n));
    }
    return out;
}

} // namespace wcv::docs
