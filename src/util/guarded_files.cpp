/*
 * Decides whether a file is one of the installation's own, and opens, reads and replaces files
 * through descriptors so that the verdict is about the file really used. The verdicts rest on
 * guardedFileOf, which compares device and inode. For reading, openInFolders reduces a path to one
 * below a bound folder, openBeneath opens it there, and CallerFileReader judges the descriptor it
 * got. For writing, NewFileInFolder fills a hidden file through write, and place then moves it to
 * its final name. Once the kernel has reported that openat2 is missing, the whole process uses the
 * walk instead.
 */
#include "util/guarded_files.hpp"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <fstream>
#include <random>
#include <vector>

#include "platform/db/db.hpp"
#include "platform/settings/settings.hpp"

namespace wcv::util {
namespace {

// stat follows links, so a configured path that is a link is compared by its target. An empty
// path, or one that cannot be examined, matches nothing.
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
    // The paths are examined again at every call, so a key file replaced under the same name is
    // recognised by its new inode.
    for (std::string_view key : kKeyFileSettings)
        if (sameFile(settings->get("taxauthority", key), device, inode)) return GuardedFile::KeyOrCertificate;
    for (const std::string& file : db::embeddedDatabaseFiles())
        for (const char* suffix : {"", "-wal", "-shm", "-journal"})
            if (sameFile(file + suffix, device, inode)) return GuardedFile::CompanyDatabase;
    return GuardedFile::None;
}

GuardedFile guardedFileAt(const std::string& path) {
    struct stat st {};
    // c_str() would end at an embedded NUL and examine a shorter path than the one given, so such
    // a path is not looked up.
    if (path.empty() || path.find('\0') != std::string::npos || ::stat(path.c_str(), &st) != 0)
        return GuardedFile::None;
    return guardedFileOf(st.st_dev, st.st_ino);
}

GuardedFile guardedFileIn(int dirfd, const std::string& name) {
    if (name.empty() || name.find('\0') != std::string::npos) return GuardedFile::None;
    struct stat st {};
    // Flag 0 follows links, so a link to the settings file is reported as Settings.
    if (::fstatat(dirfd, name.c_str(), &st, 0) == 0)
        if (const GuardedFile kind = guardedFileOf(st.st_dev, st.st_ino); kind != GuardedFile::None) return kind;
    if (::fstatat(dirfd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) return guardedFileOf(st.st_dev, st.st_ino);
    return GuardedFile::None;
}

bool replaceableInFolder(int dirfd, const std::string& name) {
    // A slash would let the lookup leave the folder, and "." and ".." name folders.
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos) return false;
    if (guardedFileIn(dirfd, name) != GuardedFile::None) return false;
    struct stat st {};
    // A name that cannot be examined, such as one not there yet, counts as replaceable. Links are
    // not followed, so a link to a folder may be replaced although a folder may not.
    return ::fstatat(dirfd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(st.st_mode);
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

namespace {

void closeQuietly(int fd) {
    if (fd >= 0) ::close(fd);
}

// Set once the kernel has said it has no openat2.
std::atomic<bool> gNoOpenat2{false};

} // namespace

// Keeps the folders entered as a stack of descriptors and opens the next part relative to the top.
// For "a/../b" it opens a, closes it again at "..", and opens b from dirfd. The caller's dirfd is
// never put on the stack, so it is not closed here.
int openBeneathByWalk(int dirfd, const std::string& relative, int flags) {
    if ((!relative.empty() && relative.front() == '/') || relative.find('\0') != std::string::npos) {
        errno = relative.find('\0') != std::string::npos ? EINVAL : EXDEV;
        return -1;
    }
    std::vector<std::string> parts;
    // Running up to and including the end handles the last part like the others. Empty parts and
    // "." are dropped, so "a//./b/" leaves a and b.
    for (std::size_t from = 0; from <= relative.size();) {
        std::size_t to = relative.find('/', from);
        if (to == std::string::npos) to = relative.size();
        std::string part = relative.substr(from, to - from);
        if (!part.empty() && part != ".") parts.push_back(std::move(part));
        from = to + 1;
    }
    std::vector<int> opened; // the folders below dirfd, deepest last
    auto closeAll = [&] {
        // close may overwrite errno, which the caller needs to learn why the open failed.
        const int saved = errno;
        for (int fd : opened) ::close(fd);
        errno = saved;
    };
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const int here = opened.empty() ? dirfd : opened.back();
        if (parts[i] == "..") {
            // An empty stack means the walk stands at dirfd itself, so one more ".." would leave
            // the folder.
            if (opened.empty()) {
                closeAll();
                errno = EXDEV;
                return -1;
            }
            ::close(opened.back());
            opened.pop_back();
            continue;
        }
        const bool last = i + 1 == parts.size();
        // The caller's flags apply to the last part alone. Folders on the way are opened with
        // O_PATH, which needs no permission to list them.
        const int fd = last ? ::openat(here, parts[i].c_str(), flags | O_NOFOLLOW | O_CLOEXEC)
                            : ::openat(here, parts[i].c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) {
            // A link met with O_NOFOLLOW: ELOOP at the end; on the way to a
            // folder the kernel may also say ENOTDIR for it.
            const int err = errno;
            struct stat st {};
            const bool link = ::fstatat(here, parts[i].c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode);
            closeAll();
            errno = link ? ELOOP : err;
            return -1;
        }
        if (last) {
            closeAll();
            return fd;
        }
        opened.push_back(fd);
    }
    // Nothing after the folders: the deepest folder itself.
    const int fd = ::openat(opened.empty() ? dirfd : opened.back(), ".", flags | O_CLOEXEC);
    closeAll();
    return fd;
}

FolderFd::FolderFd(const std::string& path) {
    if (path.empty() || path.find('\0') != std::string::npos) return;
    fd_ = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // A folder the account may enter and write but not list is still reached
    // (a descriptor for paths only: enough to open, rename and remove in it).
    if (fd_ < 0 && errno == EACCES) fd_ = ::open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
}

FolderFd::~FolderFd() { closeQuietly(fd_); }

FolderFd::FolderFd(FolderFd&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }

// The descriptor held so far is closed first. Without the self-check, assigning an object to
// itself would close its own folder and lose it.
FolderFd& FolderFd::operator=(FolderFd&& other) noexcept {
    if (this != &other) {
        closeQuietly(fd_);
        fd_ = other.fd_;
        other.fd_ = -1;
    }
    return *this;
}

int openBeneath(int dirfd, const std::string& relative, int flags) {
    if (relative.find('\0') != std::string::npos) {
        errno = EINVAL;
        return -1;
    }
    if (!relative.empty() && relative.front() == '/') {
        errno = EXDEV;
        return -1;
    }
    // Relaxed order is enough because the flag guards no other data and goes from false to true
    // once. A thread that still sees the old value just makes one more call and gets ENOSYS
    // itself.
    if (!gNoOpenat2.load(std::memory_order_relaxed)) {
        struct open_how how {};
        how.flags = static_cast<std::uint64_t>(flags | O_CLOEXEC);
        how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
        // The kernel answers EAGAIN for a path with ".." when any rename on
        // the system may have raced the lookup: it is asked again a few
        // times, and then the walk, which judges each step itself, opens it.
        for (int attempt = 0; attempt < 8; ++attempt) {
            const long fd =
                ::syscall(SYS_openat2, dirfd, relative.empty() ? "." : relative.c_str(), &how, sizeof how);
            if (fd >= 0) return static_cast<int>(fd);
            if (errno == EAGAIN || errno == EINTR) continue;
            // Errors such as ENOENT, ELOOP or EXDEV are final answers. The walk is reached when
            // openat2 is missing or after eight interrupted or raced attempts.
            if (errno != ENOSYS) return -1;
            gNoOpenat2.store(true, std::memory_order_relaxed);
            break;
        }
    }
    return openBeneathByWalk(dirfd, relative, flags);
}

std::optional<std::string> pathBelow(const std::string& path, const std::filesystem::path& folder) {
    const std::filesystem::path given(path);
    if (given.is_relative()) {
        const std::string normal = given.lexically_normal().string();
        if (normal.empty() || normal == "." || normal == "./") return std::nullopt;
        // Returned unfolded, so "../x" comes back as it is; openBeneath is what refuses it, with
        // EXDEV.
        return path;
    }
    const std::filesystem::path p = given.lexically_normal();
    const std::filesystem::path f = folder.lexically_normal();
    auto pi = p.begin();
    for (auto fi = f.begin(); fi != f.end(); ++fi) {
        if (fi->empty()) continue; // a trailing separator of the folder
        // Whole components are compared, not characters. With the folder /srv/in, the path
        // /srv/in/a/../b gives "b", while /srv/input/b is not below it.
        if (pi == p.end() || *pi != *fi) return std::nullopt;
        ++pi;
    }
    std::filesystem::path rest;
    for (; pi != p.end(); ++pi)
        if (!pi->empty()) rest /= *pi;
    if (rest.empty()) return std::nullopt;
    return rest.string();
}

std::optional<BoundFolder> openBoundFolder(const std::string& configured) {
    std::error_code ec;
    // canonical resolves links and fails when the path does not exist. The configured spelling is
    // kept beside the result because openInFolders accepts paths written either way.
    std::filesystem::path real = std::filesystem::canonical(configured, ec);
    if (ec || !std::filesystem::is_directory(real, ec)) return std::nullopt;
    FolderFd fd(real.string());
    if (!fd.ok()) return std::nullopt;
    return BoundFolder{configured, std::move(real), std::move(fd)};
}

// Tries the path as written first, then its resolved form. The folders must stay open during the
// call; the reader returned has its own descriptor and does not need them afterwards.
std::unique_ptr<CallerFileReader> openInFolders(const std::string& path, const std::vector<BoundFolder>& folders) {
    if (folders.empty() || path.empty() || path.find('\0') != std::string::npos) return nullptr;
    std::unique_ptr<CallerFileReader> first;
    const bool relative = std::filesystem::path(path).is_relative();
    for (const BoundFolder& folder : folders) {
        std::optional<std::string> below = pathBelow(path, folder.real);
        // The folder may be configured through a link, in which case a path written with that
        // spelling does not start with the resolved one.
        if (!below && !relative) below = pathBelow(path, std::filesystem::path(folder.configured));
        if (!below) continue;
        first = std::make_unique<CallerFileReader>(folder.fd.fd(), *below);
        break;
    }
    // An open file, or a failure such as ENOENT, settles the matter. A path below no folder as
    // written, or one stopped by ELOOP or EXDEV, goes on to be resolved.
    if (first && (first->opened() || (first->openError() != ELOOP && first->openError() != EXDEV))) return first;
    // A link, a ".." or another spelling: where the path really leads, opened
    // beneath the folder it lies in.
    std::error_code ec;
    const std::filesystem::path real =
        std::filesystem::canonical(relative ? folders.front().real / path : std::filesystem::path(path), ec);
    // A path that cannot be resolved yields the first reader with its error, or nullptr when no
    // folder matched as written.
    if (ec) return first;
    // Every folder is tried again, so a link in one bound folder may lead to a file in another.
    for (const BoundFolder& folder : folders)
        if (const std::optional<std::string> below = pathBelow(real.string(), folder.real))
            return std::make_unique<CallerFileReader>(folder.fd.fd(), *below);
    return nullptr;
}

std::pair<std::string, std::string> splitFolderAndName(const std::string& path) {
    const auto slash = path.rfind('/');
    // "a/b" gives "a" and "b", "/b" gives "/" and "b", and "a/" gives "a" and an empty name.
    if (slash == std::string::npos) return {".", path};
    return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

CallerFileReader::CallerFileReader(const std::string& path) {
    if (path.empty() || path.find('\0') != std::string::npos) return;
    // O_NOCTTY keeps a terminal device named here from becoming the controlling terminal of the
    // process.
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    openError_ = fd_ < 0 ? errno : 0;
    judge();
}

CallerFileReader::CallerFileReader(int dirfd, const std::string& relative) {
    fd_ = openBeneath(dirfd, relative, O_RDONLY | O_NONBLOCK | O_NOCTTY);
    openError_ = fd_ < 0 ? errno : 0;
    judge();
}

// Must follow the open in both constructors, since ok() relies on what it records. A guarded or
// non-regular file stays open, so opened() can be true while ok() is false. If fstat fails, the
// descriptor is closed and openError() remains 0.
void CallerFileReader::judge() {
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

// Reads from the descriptor's current position, so a second call continues where the first
// stopped. `count` must not be negative, because the cast would turn it into a huge size. After
// false, `out` still has the full length, and its tail did not come from the file.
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

// dirfd is borrowed: it must stay open until this object is destroyed, because place and the
// destructor both use it. A name that is not bare, or a failed creation, leaves ok() false.
NewFileInFolder::NewFileInFolder(int dirfd, std::string name, mode_t mode) : dirfd_(dirfd), name_(std::move(name)) {
    if (dirfd_ < 0 || name_.empty() || name_ == "." || name_ == ".." || name_.find('/') != std::string::npos ||
        name_.find('\0') != std::string::npos)
        return;
    // A hidden name of this writer alone; a name that is taken (by anything,
    // a link included) is passed over.
    static thread_local std::mt19937_64 random{std::random_device{}()};
    for (int attempt = 0; attempt < 16 && fd_ < 0; ++attempt) {
        // Sixteen hexadecimal digits and the closing NUL.
        char suffix[17];
        std::snprintf(suffix, sizeof suffix, "%016llx", static_cast<unsigned long long>(random()));
        // The cut at 200 bytes keeps the hidden name to at most 222 bytes, within the usual
        // 255-byte limit for a file name, even when the final name is near that limit.
        std::string temp = "." + name_.substr(0, 200) + "." + suffix + ".tmp";
        // O_EXCL makes creation fail with EEXIST when the name is taken, and the loop then draws
        // another suffix. Any other error ends the attempts.
        const int fd = ::openat(dirfd_, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd >= 0) {
            struct stat st {};
            // The identity is recorded from the descriptor, because the destructor and place later
            // compare the names with it.
            if (::fstat(fd, &st) != 0) {
                ::unlinkat(dirfd_, temp.c_str(), 0);
                ::close(fd);
                break;
            }
            fd_ = fd;
            temp_ = std::move(temp);
            device_ = st.st_dev;
            inode_ = st.st_ino;
        } else if (errno != EEXIST) {
            break;
        }
    }
}

NewFileInFolder::~NewFileInFolder() {
    if (fd_ >= 0) ::close(fd_);
    // Not placed: the hidden name goes, and only when it is still this file.
    struct stat st {};
    if (!temp_.empty() && ::fstatat(dirfd_, temp_.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
        st.st_dev == device_ && st.st_ino == inode_)
        ::unlinkat(dirfd_, temp_.c_str(), 0);
}

bool NewFileInFolder::write(std::string_view bytes) {
    if (!ok()) return false;
    const char* data = bytes.data();
    std::size_t size = bytes.size();
    // write may accept fewer bytes than asked, so the loop goes on with the rest. After a real
    // error part of the data may be in the hidden file, and failed_ keeps place from using it.
    while (size > 0) {
        const ssize_t n = ::write(fd_, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            failed_ = true;
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// Permissions and flushing come before the rename, so the name does not show the file with its
// provisional mode, nor, when durable, before its contents are on disk. It can succeed once: the
// descriptor is closed on the way, and ok() is false from then on.
bool NewFileInFolder::place(std::optional<mode_t> chmodTo, bool durable) {
    if (!ok()) return false;
    bool good = true;
    if (chmodTo && ::fchmod(fd_, *chmodTo) != 0) good = false;
    if (good && durable && ::fsync(fd_) != 0) good = false;
    // close can report a write error that was delayed until then, so its result counts as well.
    if (::close(fd_) != 0) good = false;
    fd_ = -1;
    if (!good || ::renameat(dirfd_, temp_.c_str(), dirfd_, name_.c_str()) != 0) {
        failed_ = true;
        return false;
    }
    // An empty temp_ tells the destructor that there is no hidden file left to remove.
    temp_.clear();
    // Flushing the folder is what makes the rename itself last through a crash; its result does
    // not change the answer.
    if (durable) ::fsync(dirfd_);
    // The name holds this very file (nothing renamed over it meanwhile).
    struct stat there {};
    if (::fstatat(dirfd_, name_.c_str(), &there, AT_SYMLINK_NOFOLLOW) != 0 || there.st_dev != device_ ||
        there.st_ino != inode_) {
        // False at this point comes after the rename, so the file that held the name before has
        // already been replaced.
        failed_ = true;
        return false;
    }
    return true;
}

mode_t processUmask() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("Umask:", 0) == 0) {
            // Six is the length of "Umask:". A line "Umask:", tab, "0022" gives the value "0022",
            // read as octal, which is 18 in decimal.
            const auto b = line.find_first_not_of(" \t", 6);
            if (b == std::string::npos) break;
            const auto e = line.find_last_not_of(" \t\r");
            const std::string value = line.substr(b, e - b + 1);
            if (!value.empty() && value.find_first_not_of("01234567") == std::string::npos)
                return static_cast<mode_t>(std::stoul(value, nullptr, 8)) & 0777;
        }
    return 022;
}

} // namespace wcv::util
