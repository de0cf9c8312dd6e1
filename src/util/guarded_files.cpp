#include "util/guarded_files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "platform/db/db.hpp"
#include "platform/settings/settings.hpp"

namespace wcv::util {
namespace {

bool sameFile(const std::string& path, dev_t device, ino_t inode) {
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && st.st_dev == device && st.st_ino == inode;
}

// The settings that name a key or certificate file the library reads.
constexpr std::string_view kKeyFileSettings[] = {
    "ChavePublicaAT",           "CertificadoCliente",           "CertificadoClienteChave",
    "CertificadoClienteTeste",  "CertificadoClienteTesteChave", "AutoridadesConfianca",
};

} // namespace

GuardedFile guardedFileOf(dev_t device, ino_t inode) {
    const auto settings = settings::Settings::current();
    // The file in force now, and the one this call began with when that
    // differs (a path changed in between still names the keys read).
    if (sameFile(settings::settingsPath(), device, inode) || sameFile(settings->path(), device, inode))
        return GuardedFile::Settings;
    for (std::string_view key : kKeyFileSettings)
        if (sameFile(settings->get("taxauthority", key), device, inode)) return GuardedFile::KeyOrCertificate;
    for (const std::string& file : db::embeddedDatabaseFiles())
        for (const char* suffix : {"", "-wal", "-shm", "-journal"})
            if (sameFile(file + suffix, device, inode)) return GuardedFile::CompanyDatabase;
    return GuardedFile::None;
}

GuardedFile guardedFileAt(const std::string& path) {
    struct stat st {};
    if (path.empty() || path.find('\0') != std::string::npos || ::stat(path.c_str(), &st) != 0)
        return GuardedFile::None;
    return guardedFileOf(st.st_dev, st.st_ino);
}

std::string_view guardedFileName(GuardedFile kind) {
    switch (kind) {
    case GuardedFile::Settings: return "The settings file of the installation";
    case GuardedFile::KeyOrCertificate: return "A key or certificate file of the installation";
    case GuardedFile::CompanyDatabase: return "A company database file";
    case GuardedFile::None: break;
    }
    return {};
}

CallerFileReader::CallerFileReader(const std::string& path) {
    if (path.empty() || path.find('\0') != std::string::npos) return;
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd_ < 0) return;
    struct stat st {};
    if (::fstat(fd_, &st) != 0) {
        ::close(fd_);
        fd_ = -1;
        return;
    }
    regular_ = S_ISREG(st.st_mode);
    size_ = static_cast<std::int64_t>(st.st_size);
    kind_ = guardedFileOf(st.st_dev, st.st_ino);
}

CallerFileReader::~CallerFileReader() {
    if (fd_ >= 0) ::close(fd_);
}

bool CallerFileReader::readExactly(std::string& out, std::int64_t count) {
    out.resize(static_cast<std::size_t>(count));
    std::size_t done = 0;
    while (done < out.size()) {
        const ssize_t n = ::read(fd_, out.data() + done, out.size() - done);
        if (n == 0) return false;
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN) continue;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

int createNewFile(const std::string& path, mode_t mode) {
    if (path.empty() || path.find('\0') != std::string::npos) return -1;
    return ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
}

} // namespace wcv::util
