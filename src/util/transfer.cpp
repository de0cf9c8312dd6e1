/*
 * Moves long values between a source or sink of callbacks and a file, and gives the temporary
 * files, folder and machine facts that go with such work. Writing asks the source for pieces,
 * turns text into ANSI bytes and puts the finished file under its name as the last step; reading
 * runs the other way, after the opened file has been judged. Both count in the units of the value,
 * so text is measured in characters and not in UTF-8 bytes. Writing reports failure as false,
 * while reading raises.
 */
#include "util/transfer.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "platform/settings/settings.hpp"
#include "util/codepage.hpp"
#include "util/guarded_files.hpp"
#include "wcorvelin/automation.hpp"
#include "wcorvelin/collection.hpp"

namespace wcv::util {
namespace {

// Counts the bytes that do not continue a UTF-8 character (those not of the form 10xxxxxx): "ção"
// has 5 bytes and counts 3.
std::int64_t countCharacters(std::string_view utf8) {
    return std::count_if(utf8.begin(), utf8.end(),
                         [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; });
}

// The error goes into ec and is dropped, because this runs in a destructor and in a noexcept move,
// where an exception would end the program.
void removeQuietly(const std::string& path) {
    std::error_code ec;
    std::filesystem::remove(path, ec);
}

// The columns whose values travel to and from files, as the code names them.
struct TransferColumn {
    std::string_view table, column;
};
constexpr TransferColumn kTransferColumns[] = {
    {"Produtos", "Foto"},
    {"PCampos", "Imagem"},
    {"ParamGeral", "EMail_FicheiroCertificado"},
};

void removeInFolder(int dirfd, const std::string& name) {
    if (replaceableInFolder(dirfd, name)) ::unlinkat(dirfd, name.c_str(), 0);
}

} // namespace

bool isTransferColumn(std::string_view table, std::string_view column) {
    for (const auto& c : kTransferColumns)
        if (equalsNoCase(c.table, table) && equalsNoCase(c.column, column)) return true;
    return false;
}

bool blobToFile(const BlobSource& source, const std::string& fileName, std::int32_t fieldSize,
                std::int32_t threshold) {
    // The folder is opened once; the name is judged and replaced through it.
    const auto [folderPart, name] = splitFolderAndName(fileName);
    if (fileName.empty() || name.empty() || name == "." || name == "..") return false;
    const FolderFd folder(folderPart);
    if (!folder.ok()) return false;
    // A file of the installation is never replaced, under any name or link.
    if (!replaceableInFolder(folder.fd(), name)) return false;
    // Made new under a hidden name, never through a link nor into a file
    // that is there, and renamed over the name when whole.
    NewFileInFolder out(folder.fd(), name);
    if (!out.ok()) return false;
    bool failed = false;
    auto writeAll = [&](const char* data, std::size_t size) {
        // After the first failed write nothing more is written, but the loops below still run to
        // their end; the flag is read once, before the file is placed.
        if (!failed && !out.write(std::string_view(data, size))) failed = true;
    };
    const bool text = source.kind == BlobKind::Text;
    auto cp = text::AnsiCodePage::current();
    auto write = [&](const std::string& piece) {
        if (text) {
            const std::string bytes = cp->toBytes(piece);
            writeAll(bytes.data(), bytes.size());
        } else {
            writeAll(piece.data(), piece.size());
        }
    };
    bool ok = true;
    try {
        // For an unknown size a short piece marks the end: 40000 bytes come as 16384, 16384 and
        // 7232. A value of exactly 32768 needs a third call, which gives nullopt.
        if (fieldSize == -1) {
            for (;;) {
                auto piece = source.getChunk(kBlobPieceSize);
                if (!piece) break;
                write(*piece);
                const std::int64_t units = text ? countCharacters(*piece) : static_cast<std::int64_t>(piece->size());
                if (units != kBlobPieceSize) break;
            }
        } else if (fieldSize > threshold) {
            std::int64_t offset = 0;
            while (offset < fieldSize) {
                const std::int64_t want = std::min<std::int64_t>(kBlobPieceSize, fieldSize - offset);
                auto piece = source.getChunk(want);
                if (!piece) {
                    ok = false; // shorter than the size the caller announced
                    break;
                }
                write(*piece);
                const std::int64_t units = text ? countCharacters(*piece) : static_cast<std::int64_t>(piece->size());
                // An empty piece would leave offset where it is and the loop would not end, so it
                // counts as a failure.
                if (units == 0) {
                    ok = false;
                    break;
                }
                offset += units;
            }
        } else {
            if (auto whole = source.wholeValue()) write(*whole);
        }
    } catch (const std::exception&) {
        ok = false;
    }
    // The order matters: place is reached only when reading and writing both went well, so an
    // incomplete file does not take the name.
    if (!ok || failed || !out.place(std::nullopt, false)) {
        // The hidden file goes with the writer; no older file of the name is
        // left to pass for this value.
        removeInFolder(folder.fd(), name);
        return false;
    }
    return true;
}

void fileToBlob(const std::string& fileName, const BlobSink& sink, std::int32_t threshold) {
    CallerFileReader in(fileName);
    if (!in.opened()) raise(53, "File not found: " + fileName);
    if (in.guarded() != GuardedFile::None)
        raise(75, "Path/File access error: " + std::string(guardedFileName(in.guarded())) +
                      " is never read into the database: " + fileName);
    if (!in.regular()) raise(75, "Path/File access error: " + fileName);
    // The size is taken once and governs all reads below; a file that has become shorter since
    // then fails in readExactly and raises 75.
    const std::int64_t n = in.size();
    const bool text = sink.kind == BlobKind::Text;
    auto cp = text::AnsiCodePage::current();
    auto readPiece = [&](std::int64_t size) {
        std::string piece;
        if (!in.readExactly(piece, size)) raise(75, "Path/File access error: " + fileName);
        // With one byte per character in the code page, a piece cut at any byte holds whole
        // characters.
        return text ? cp->fromBytes(piece) : piece;
    };
    // A file of exactly the threshold goes at once. With the default, 1048577 bytes go as 64 full
    // pieces and one of a single byte.
    if (n > threshold) {
        for (std::int64_t offset = 0; offset < n;) {
            const std::int64_t size = std::min<std::int64_t>(kBlobPieceSize, n - offset);
            sink.appendChunk(readPiece(size));
            offset += size;
        }
    } else {
        sink.setWhole(readPiece(n));
    }
}

void deleteTempFile(const std::string& fileName) {
    if (fileName.empty()) return;
    // A file of the installation is never removed (refused as quietly as any
    // other failure of the removal). The folder is opened once and the name
    // judged and removed through it, so that a folder swapped for a link in
    // between cannot lead the removal elsewhere.
    const auto [folderPart, name] = splitFolderAndName(fileName);
    if (name.empty() || name == "." || name == "..") return;
    const FolderFd folder(folderPart);
    if (folder.ok()) removeInFolder(folder.fd(), name);
}

// For example, 2048000 free bytes are 2000 in unit 1 and 2 in unit 2.
double freeSpaceInUnits(std::uint64_t freeBytes, std::int32_t unit) {
    switch (unit) {
    case 0: return static_cast<double>(freeBytes);
    case 1: return static_cast<double>(freeBytes) / 1024.0;
    case 2: return static_cast<double>(freeBytes) / 1024000.0;
    default: return 0;
    }
}

double freeSpace(const std::string& path, std::int32_t unit) {
    struct statvfs st {};
    if (path.empty() || ::statvfs(path.c_str(), &st) != 0) return 0;
    // The block count is in units of f_frsize; widening it before the product keeps large disks
    // from overflowing.
    return freeSpaceInUnits(static_cast<std::uint64_t>(st.f_bfree) * st.f_frsize, unit);
}

bool getMachineName(std::string& computerName) {
    char buf[257] = {};
    // One byte is held back from the zeroed buffer, so the name ends in a null even when
    // gethostname cuts it.
    if (::gethostname(buf, sizeof buf - 1) != 0) return false;
    computerName = buf;
    return true;
}

std::string ownTempFolder(std::string_view name) {
    std::string base = settings::Settings::current()->tempFolder();
    if (base.empty()) base = "/tmp";
    const std::string dir = (std::filesystem::path(base) / (std::string(name) + "-" + std::to_string(::geteuid()))).string();
    // A folder that exists already is accepted here and judged by the next check.
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
        raise(75, "Path/File access error: cannot create the folder " + dir);
    struct stat st {};
    // lstat looks at the link itself, so a link to a folder fails S_ISDIR. Ownership is settled
    // before the mode is changed.
    if (::lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
        raise(75, "Path/File access error: the folder " + dir + " is not the service's own");
    // A folder of mode 0755 gives 055 here and is closed to 0700.
    if ((st.st_mode & 077) != 0 && ::chmod(dir.c_str(), 0700) != 0)
        raise(75, "Path/File access error: cannot close the folder " + dir);
    return dir;
}

TempFile::TempFile(std::string_view prefix, std::string_view suffix) {
    std::string folder = settings::Settings::current()->tempFolder();
    if (folder.empty()) folder = "/tmp";
    if (folder.back() != '/') folder += '/';
    std::string name = folder + std::string(prefix) + "-XXXXXX" + std::string(suffix);
    // mkstemps needs the six X directly before the suffix, whose length it is told. It writes the
    // unique part into name and creates the file, which stays to hold the name after the
    // descriptor is closed.
    int fd = ::mkstemps(name.data(), static_cast<int>(suffix.size()));
    if (fd < 0) raise(75, "Path/File access error: cannot create a temporary file in " + folder);
    ::close(fd);
    path_ = std::move(name);
}

TempFile::~TempFile() {
    if (!path_.empty()) removeQuietly(path_);
}

// A moved-from string has no promised content, so the other path is cleared by hand; otherwise
// both objects could remove the same file.
TempFile::TempFile(TempFile&& other) noexcept : path_(std::move(other.path_)) { other.path_.clear(); }

TempFile& TempFile::operator=(TempFile&& other) noexcept {
    if (this != &other) {
        // The file owned so far is removed before its path is overwritten, since nothing else
        // would remove it.
        if (!path_.empty()) removeQuietly(path_);
        path_ = std::move(other.path_);
        other.path_.clear();
    }
    return *this;
}

std::string TempFile::release() noexcept {
    std::string p = std::move(path_);
    path_.clear();
    return p;
}

} // namespace wcv::util
