// The files of the installation that no file a caller names may be: the
// settings file (it holds the cipher keys and the signing key), the key and
// certificate files the library reads, and the company database files (main
// file, -wal, -shm and -journal). A caller's file is judged by its identity
// (device and inode) after every link and ".." is resolved, so no hard link,
// symbolic link, parent reference or other spelling of the path reaches one
// of them. Every method that reads or writes a file a caller names asks here.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace wcv::util {

enum class GuardedFile { None, Settings, KeyOrCertificate, CompanyDatabase };

// What the file of that identity is.
GuardedFile guardedFileOf(dev_t device, ino_t inode);
// What the file that `path` reaches is (links followed); None when nothing
// is there.
GuardedFile guardedFileAt(const std::string& path);

// What the file `name` in the opened folder `dirfd` is: itself, or what it
// leads to when it is a link; None when nothing is there.
GuardedFile guardedFileIn(int dirfd, const std::string& name);
// Whether `name` in the opened folder may be replaced or removed: not a
// folder, and not a file of the installation (itself or through a link).
bool replaceableInFolder(int dirfd, const std::string& name);

// "The settings file of the installation", "A key or certificate file of the
// installation", "A company database file"; empty for None.
std::string_view guardedFileName(GuardedFile kind);

// A folder opened once (links in its own path are followed, as it was named);
// whatever lies in it is then reached through this descriptor, so that the
// folder swapped for a link or another folder afterwards changes nothing.
class FolderFd {
public:
    FolderFd() = default;
    explicit FolderFd(const std::string& path);
    ~FolderFd();
    FolderFd(FolderFd&& other) noexcept;
    FolderFd& operator=(FolderFd&& other) noexcept;
    FolderFd(const FolderFd&) = delete;
    FolderFd& operator=(const FolderFd&) = delete;

    bool ok() const noexcept { return fd_ >= 0; }
    int fd() const noexcept { return fd_; }

private:
    int fd_ = -1;
};

// Opens `relative` beneath the folder `dirfd` with `flags`: never through a
// symbolic link (on the way or at the end) and never out of the folder (".."
// past it, an absolute path). -1 on failure with errno: EXDEV for a path that
// leaves the folder, ELOOP for a link on the way, ENOENT, EACCES and the rest
// as open(2) gives them.
int openBeneath(int dirfd, const std::string& relative, int flags);
// The same without openat2 (what openBeneath does on kernels before 5.6):
// one component at a time, each opened relative to the last with O_NOFOLLOW,
// ".." taken back along the folders opened so far.
int openBeneathByWalk(int dirfd, const std::string& relative, int flags);

// The part of `path` below `folder`, both taken as written ("." and ".."
// folded, nothing resolved); a relative path is answered as it is. Nullopt
// when an absolute path is not below the folder, or when either names the
// folder itself.
std::optional<std::string> pathBelow(const std::string& path, const std::filesystem::path& folder);

// The folder part and the last name of a path ("." for a bare name); empty
// name for a path that ends with a separator.
std::pair<std::string, std::string> splitFolderAndName(const std::string& path);

// A file a caller named, opened for reading and judged by what was opened
// (the descriptor's own identity, kind and size), so that nothing can be
// swapped in between the check and the read. Opened without blocking (a pipe
// would wait for a writer).
class CallerFileReader {
public:
    // The path as named (links followed: the caller means that file).
    explicit CallerFileReader(const std::string& path);
    // A path beneath an opened folder, without links and without leaving it
    // (openBeneath); `openError()` tells why it could not be opened.
    CallerFileReader(int dirfd, const std::string& relative);
    ~CallerFileReader();
    CallerFileReader(const CallerFileReader&) = delete;
    CallerFileReader& operator=(const CallerFileReader&) = delete;

    bool ok() const noexcept { return fd_ >= 0 && kind_ == GuardedFile::None && regular_; }
    bool opened() const noexcept { return fd_ >= 0; }
    int openError() const noexcept { return openError_; }
    bool regular() const noexcept { return regular_; }
    GuardedFile guarded() const noexcept { return kind_; }
    std::int64_t size() const noexcept { return size_; }
    int fd() const noexcept { return fd_; }
    // Reads exactly `count` bytes into `out` (false on an error or an early end).
    bool readExactly(std::string& out, std::int64_t count);

private:
    void judge();

    int fd_ = -1;
    int openError_ = 0;
    bool regular_ = false;
    GuardedFile kind_ = GuardedFile::None;
    std::int64_t size_ = 0;
};

// A folder that a method's files must lie in, opened once.
struct BoundFolder {
    std::string configured;     // as the settings name it
    std::filesystem::path real; // resolved
    FolderFd fd;
};
// The folder opened; nullopt when it is missing or not a folder.
std::optional<BoundFolder> openBoundFolder(const std::string& configured);

// Opens the file `path` names inside one of `folders` (a relative path is
// taken inside the first). Written below a folder (as configured or as
// resolved), it is opened beneath that folder's descriptor without following
// any link. Otherwise, or when a link or ".." stood in the way, its real path
// (links resolved) must lie below one of the folders, and that real path is
// opened beneath that folder's descriptor, again without following a link:
// whatever is swapped in meanwhile, what is opened lies inside the folder.
// Nullptr when the path leads outside every folder; else the reader, which
// may not have opened (openError(): ELOOP or EXDEV when a swap led out).
std::unique_ptr<CallerFileReader> openInFolders(const std::string& path, const std::vector<BoundFolder>& folders);

// A file put in place whole: written through the descriptor of a new hidden
// name in the folder (created, never through a link nor into a file that is
// there), then renamed over `name` relative to the same folder descriptor.
// Until place() succeeds the name is untouched; a writer that is not placed
// removes its hidden file.
class NewFileInFolder {
public:
    // `mode` (less the umask) is the new file's; `name` is a bare name.
    NewFileInFolder(int dirfd, std::string name, mode_t mode = 0666);
    ~NewFileInFolder();
    NewFileInFolder(const NewFileInFolder&) = delete;
    NewFileInFolder& operator=(const NewFileInFolder&) = delete;

    bool ok() const noexcept { return fd_ >= 0 && !failed_; }
    int fd() const noexcept { return fd_; }
    // Appends the bytes (false, and the writer failed, on an error).
    bool write(std::string_view bytes);
    void fail() noexcept { failed_ = true; }
    // Gives the file the permissions `chmodTo` when set, flushes it to the disk
    // when `durable`, and renames it over the name. True only when the name
    // then holds this very file.
    bool place(std::optional<mode_t> chmodTo = std::nullopt, bool durable = true);

private:
    int dirfd_;
    std::string name_, temp_;
    int fd_ = -1;
    dev_t device_ = 0; // the identity of the file made
    ino_t inode_ = 0;
    bool failed_ = false;
};

// The process's umask as the kernel reports it (reading it with umask()
// would change it for a moment under the other threads); 022 when missing.
mode_t processUmask();

} // namespace wcv::util
