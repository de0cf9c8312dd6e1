// Blob and file transfer: long text and binary column values to and from
// files, in pieces; temporary files with unique names; free disk space and
// the machine's name.
//
// Text values are written to files in the installation's ANSI code page (one
// byte per character, no length prefix, byte-order mark or line end) and read
// back the same way; binary values are written as they are.
//
// No file of the installation (settings, key or certificate, company database;
// util/guarded_files.hpp) is ever read, written or removed, under any name or
// link: reads judge the file they opened, writes make a new hidden file in
// the folder's descriptor without following links and rename it over the
// name, and such a file is refused as any other failure is.
//
// EDiv members: BlobToFile, FileToBlob, AddFileToTable, DeleteTempFile,
// FreeSpace, GetMachineName; and the shared routine GravaCampoBinarioEmFicheiro.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/db/db.hpp"

namespace wcv::util {

inline constexpr std::int64_t kBlobPieceSize = 16384;   // units per piece between a field and a file
inline constexpr std::int32_t kBlobThreshold = 1048576; // above it a known size is moved in pieces
inline constexpr std::int64_t kAppendPieceSize = 4096;  // bytes per piece of AddFileToTable

// ---------------------------------------------------------------------------
// Pieces between a value and a file, independent of where the value lives.
// ---------------------------------------------------------------------------

enum class BlobKind { Text, Binary };

// A long value to read: `getChunk(count)` gives the next piece of at most
// `count` units (characters of a text, bytes of a binary value; texts in
// UTF-8), nullopt when nothing is left or the value is NULL; `wholeValue()`
// the whole value, nullopt for NULL.
struct BlobSource {
    BlobKind kind = BlobKind::Binary;
    std::function<std::optional<std::string>(std::int64_t)> getChunk;
    std::function<std::optional<std::string>()> wholeValue;
};

// A long value to write: `appendChunk` extends it (the first piece replaces
// the old value), `setWhole` sets it at once. Texts in UTF-8.
struct BlobSink {
    BlobKind kind = BlobKind::Binary;
    std::function<void(std::string_view)> appendChunk;
    std::function<void(std::string)> setWhole;
};

// Writes the value to `fileName`, replacing any file of that name (only once
// the new file is whole: written under a hidden name in the same folder,
// reached through the folder's descriptor, and renamed over it):
//  - fieldSize -1: pieces of 16384 units until a short piece (or none);
//  - fieldSize above threshold: pieces of known total size;
//  - else the whole value at once.
// A NULL value gives an empty file. True when the file was written whole; on
// any failure no file is left behind (never a partial one) and the answer is
// false.
bool blobToFile(const BlobSource& source, const std::string& fileName, std::int32_t fieldSize = -1,
                std::int32_t threshold = kBlobThreshold);

// Fills the value from the file: above `threshold` bytes in pieces of 16384,
// else at once. Raises AutomationError (53 file not found, 75 unreadable) and
// lets the sink's errors through.
void fileToBlob(const std::string& fileName, const BlobSink& sink, std::int32_t threshold = kBlobThreshold);

// ---------------------------------------------------------------------------
// Over the data layer.
// ---------------------------------------------------------------------------

// EDiv.BlobToFile over a field of an open recordset (long, short text or
// binary columns; false and no file for other types).
bool blobToFile(db::Field field, const std::string& fileName, std::int32_t fieldSize = -1,
                std::int32_t threshold = kBlobThreshold);
// EDiv.FileToBlob into a field of the row being added or edited; the caller
// updates the row. Raises 13 for a field that is neither text nor binary.
void fileToBlob(const std::string& fileName, db::Field field, std::int32_t threshold = kBlobThreshold);

// EDiv.AddFileToTable: stores the file's bytes, in pieces of 4096, into
// column `field` of the first row of `table` that `whereClause` (code text
// with "?" markers; empty for the first row) selects with `whereParams`. The
// column ends holding exactly the file's bytes (an empty file empties it).
// False when the names are not allowed, the file cannot be read, no row
// matches (no row is added) or the database refuses.
bool addFileToTable(const std::string& filePath, db::Connection& conn, std::string_view table,
                    std::string_view field, std::string_view whereClause = {}, const db::Params& whereParams = {});
// The same from a file already opened and judged (its size as the
// descriptor gave it; exactly that many bytes are read through it).
class CallerFileReader;
bool addFileToTable(CallerFileReader& file, db::Connection& conn, std::string_view table, std::string_view field,
                    std::string_view whereClause = {}, const db::Params& whereParams = {});

// GravaCampoBinarioEmFicheiro: writes column `campo` of `tabela` (the row
// NumRegisto = numRegisto, or the first row for 0 or less) to `ficheiro`.
// True only when a row was found and the file written; a file of that name
// left from before is removed first, so it never counts. Statement errors
// raise; names outside the allowed list raise 5.
bool gravaCampoBinarioEmFicheiro(db::Connection& conn, const std::string& ficheiro, std::string_view tabela,
                                 std::string_view campo, std::int32_t numRegisto);

// The table and column pairs whose values travel to and from files.
bool isTransferColumn(std::string_view table, std::string_view column);

// ---------------------------------------------------------------------------
// Files and machine.
// ---------------------------------------------------------------------------

// EDiv.DeleteTempFile: removes the file, also a read-only one; every error
// (missing file, no permission) is ignored.
void deleteTempFile(const std::string& fileName);

// EDiv.FreeSpace: free bytes of the disk that holds `path` (all free bytes,
// not only those available to this user); unit 0 bytes, 1 bytes / 1024,
// 2 bytes / 1,024,000; other units and failures give 0.
double freeSpace(const std::string& path, std::int32_t unit);
// The same from a free byte count (the unit rule alone).
double freeSpaceInUnits(std::uint64_t freeBytes, std::int32_t unit);

// EDiv.GetMachineName: true and the machine's name, or false leaving
// `computerName` unchanged.
bool getMachineName(std::string& computerName);

// A folder of the service account's own in the installation's temporary
// folder ([paths] temp): `<temp>/<name>-<uid>`, made when missing, closed to
// other accounts (0700). One left there by another account, or a link in its
// place, is not used. Raises AutomationError 75 when it cannot be had.
std::string ownTempFolder(std::string_view name);

// A file with a unique name in the installation's temporary folder, removed
// when the object ends unless release() hands it over to someone else (such
// as a host that was given its path).
class TempFile {
public:
    // `prefix` and `suffix` (e.g. ".pdf") frame the unique part of the name.
    // Raises AutomationError 75 when no file can be created in the folder.
    explicit TempFile(std::string_view prefix = "wcv", std::string_view suffix = {});
    ~TempFile();
    TempFile(TempFile&& other) noexcept;
    TempFile& operator=(TempFile&& other) noexcept;
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;

    const std::string& path() const noexcept { return path_; }
    // Keeps the file and returns its path; the object no longer removes it.
    std::string release() noexcept;

private:
    std::string path_;
};

} // namespace wcv::util
