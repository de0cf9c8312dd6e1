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
#include <string>
#include <string_view>

namespace wcv::util {

enum class GuardedFile { None, Settings, KeyOrCertificate, CompanyDatabase };

// What the file of that identity is.
GuardedFile guardedFileOf(dev_t device, ino_t inode);
// What the file that `path` reaches is (links followed); None when nothing
// is there.
GuardedFile guardedFileAt(const std::string& path);

// "The settings file of the installation", "A key or certificate file of the
// installation", "A company database file"; empty for None.
std::string_view guardedFileName(GuardedFile kind);

// A file a caller named, opened for reading and judged by what was opened
// (the descriptor's own identity), so that nothing can be swapped in between
// the check and the read. Opened without blocking (a pipe would wait for a
// writer). `refusal()` is empty when the file may be read.
class CallerFileReader {
public:
    explicit CallerFileReader(const std::string& path);
    ~CallerFileReader();
    CallerFileReader(const CallerFileReader&) = delete;
    CallerFileReader& operator=(const CallerFileReader&) = delete;

    bool ok() const noexcept { return fd_ >= 0 && kind_ == GuardedFile::None && regular_; }
    bool opened() const noexcept { return fd_ >= 0; }
    bool regular() const noexcept { return regular_; }
    GuardedFile guarded() const noexcept { return kind_; }
    std::int64_t size() const noexcept { return size_; }
    int fd() const noexcept { return fd_; }
    // Reads exactly `count` bytes into `out` (false on an error or an early end).
    bool readExactly(std::string& out, std::int64_t count);

private:
    int fd_ = -1;
    bool regular_ = false;
    GuardedFile kind_ = GuardedFile::None;
    std::int64_t size_ = 0;
};

// Creates `path` as a new file for writing: never through a link and never
// into a file that is there (O_CREAT | O_EXCL | O_NOFOLLOW), with the
// permissions `mode` less the umask; -1 on failure.
int createNewFile(const std::string& path, mode_t mode = 0666);

} // namespace wcv::util
