// Item pictures: Items_UpdatePic stores a file's bytes in the item's Foto
// column, Items_GetPic writes them back to a new file and answers its path.
// The bytes travel in pieces through the blob transfer (util/transfer.hpp);
// the picture's format is not looked at.
#include "frame/public_call.hpp"
#include "items/item_pictures.hpp"
#include "items/items_internal.hpp"
#include "util/transfer.hpp"

namespace wcv {

using frame::PublicCall;

std::string Produtos::Items_UpdatePic(const std::string& Server, const std::string& Login,
                                      const std::string& Password, const std::string& Database,
                                      const std::string& ItemID, const std::string& ItemPicPath) {
    std::string answer(items::kPicOk);
    frame::run(
        *sql_, {Server, Login, Password, Database},
        [&](PublicCall& call) {
            db::Connection& conn = call.open();
            auto source = items::pictureSource(ItemPicPath);
            if (!source.file) {
                answer = source.refusal;
                return;
            }
            {
                db::Recordset rs = conn.openRecordset("Select Count(NumRegisto) From Produtos With (NoLock) Where Codigo=?",
                                                      {Variant(ItemID)});
                const bool found = rs.field(0).value().toInt32() > 0;
                rs.close();
                if (!found) {
                    answer = items::kPicNoItemText;
                    return;
                }
            }
            if (!util::addFileToTable(*source.file, conn, "Produtos", "Foto", "Codigo=?", {Variant(ItemID)}))
                answer = items::kPicNotStoredText;
        },
        [&](std::int32_t, const std::string& text) { answer = text; });
    return answer;
}

std::string Produtos::Items_GetPic(const std::string& Server, const std::string& Login, const std::string& Password,
                                   const std::string& Database, const std::string& ItemID) {
    std::string answer;
    bool opened = false;
    frame::run(
        *sql_, {Server, Login, Password, Database},
        [&](PublicCall& call) {
            db::Connection& conn = call.open();
            opened = true;
            db::Recordset rs =
                conn.openRecordset("Select Foto From Produtos With (NoLock) Where Codigo=?", {Variant(ItemID)});
            if (!rs.eof()) {
                const std::string path = items::newPictureFile();
                if (!util::blobToFile(rs.field("Foto"), path, -1, util::kBlobThreshold)) {
                    util::deleteTempFile(path);
                    raise(75, "Path/File access error: the picture could not be written to " + path);
                }
                answer = path;
            } else {
                frame::noteReason("no item has the code \"" + ItemID + "\"");
            }
            rs.close();
        },
        [&](std::int32_t number, const std::string& text) {
            // A failed set-up or connection is answered as text; a failure of
            // the work itself reaches the caller as an automation error.
            if (opened) raise(number, text);
            answer = text;
        });
    return answer;
}

} // namespace wcv
