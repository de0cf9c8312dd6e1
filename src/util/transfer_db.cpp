// Blob and file transfer over the data layer.
#include <filesystem>
#include <fstream>

#include "util/guarded_files.hpp"
#include "util/transfer.hpp"
#include "wcorvelin/collection.hpp"

namespace wcv::util {
namespace {

std::optional<BlobKind> kindOf(db::DataType type) {
    if (db::isTextType(type)) return BlobKind::Text;
    if (db::isBinaryType(type)) return BlobKind::Binary;
    return std::nullopt;
}

// The names as the fixed list spells them, bracketed for the statement.
std::string quoted(std::string_view name) { return "[" + std::string(name) + "]"; }

} // namespace

bool blobToFile(db::Field field, const std::string& fileName, std::int32_t fieldSize, std::int32_t threshold) {
    std::optional<BlobKind> kind;
    try {
        kind = kindOf(field.type());
    } catch (const std::exception&) {
    }
    if (!kind) {
        deleteTempFile(fileName);
        return false;
    }
    const bool text = *kind == BlobKind::Text;
    BlobSource source{*kind, [&field](std::int64_t count) { return field.getChunk(count); },
                      [&field, text]() -> std::optional<std::string> {
                          if (field.isNull()) return std::nullopt;
                          return text ? field.value().toString() : field.bytes();
                      }};
    return blobToFile(source, fileName, fieldSize, threshold);
}

void fileToBlob(const std::string& fileName, db::Field field, std::int32_t threshold) {
    auto kind = kindOf(field.type());
    if (!kind) raise(13, "The field holds neither text nor binary values");
    const bool text = *kind == BlobKind::Text;
    BlobSink sink{*kind, [&field](std::string_view piece) { field.appendChunk(piece); },
                  [&field, text](std::string whole) {
                      if (text) field.setValue(Variant(std::move(whole)));
                      else field.setBytes(std::move(whole));
                  }};
    fileToBlob(fileName, sink, threshold);
}

bool addFileToTable(const std::string& filePath, db::Connection& conn, std::string_view table, std::string_view field,
                    std::string_view whereClause, const db::Params& whereParams) {
    if (!isTransferColumn(table, field)) return false;
    // Read from what was opened, judged by its identity: never a file of the
    // installation, under any name or link.
    CallerFileReader in(filePath);
    return addFileToTable(in, conn, table, field, whereClause, whereParams);
}

bool addFileToTable(CallerFileReader& in, db::Connection& conn, std::string_view table, std::string_view field,
                    std::string_view whereClause, const db::Params& whereParams) {
    if (!isTransferColumn(table, field)) return false;
    if (!in.ok()) return false;
    const std::int64_t n = in.size();

    // The whole first row, so that the row's key comes along and the update
    // reaches that row alone.
    std::string sql = "Select Top 1 * From " + quoted(table);
    if (!whereClause.empty()) sql += " Where " + std::string(whereClause);
    db::Recordset rs;
    try {
        rs = conn.openRecordset(sql, whereParams, db::CursorType::Updatable);
        if (rs.eof()) {
            rs.close();
            return false;
        }
        db::Field target = rs.field(field);
        // An empty file adds nothing: the column keeps its value (a picture is
        // never wiped by a file that came out empty).
        if (n > 0) {
            std::string piece;
            for (std::int64_t offset = 0; offset < n;) {
                const std::int64_t size = std::min<std::int64_t>(kAppendPieceSize, n - offset);
                if (!in.readExactly(piece, size)) raise(75);
                target.appendChunk(piece);
                offset += size;
            }
        }
        rs.update();
        rs.close();
        return true;
    } catch (const std::exception&) {
        try {
            if (rs.isOpen() && rs.editing()) rs.cancelUpdate();
        } catch (const std::exception&) {
        }
        return false;
    }
}

bool gravaCampoBinarioEmFicheiro(db::Connection& conn, const std::string& ficheiro, std::string_view tabela,
                                 std::string_view campo, std::int32_t numRegisto) {
    if (!isTransferColumn(tabela, campo)) raise(5, "This column is not transferred to files");
    // A file left from before must not pass for the value just asked for.
    deleteTempFile(ficheiro);
    std::string sql = "Select " + quoted(campo) + " From " + quoted(tabela) + " With (NoLock)";
    db::Params params;
    if (numRegisto > 0) {
        sql += " Where NumRegisto=?";
        params.emplace_back(numRegisto);
    }
    db::Recordset rs = conn.openRecordset(sql, params);
    bool written = false;
    if (!rs.eof()) written = blobToFile(rs.field(0), ficheiro);
    rs.close();
    return written && std::filesystem::exists(ficheiro);
}

} // namespace wcv::util
