// The utility object's cipher, transfer, picture, device and statement
// members: each answers to its published name and forwards to the helper that
// does the work.
#include "util/ciphers.hpp"
#include "util/ediv.hpp"
#include "util/field_value.hpp"
#include "util/form_helpers.hpp"
#include "util/transfer.hpp"

namespace wcv {

// ---- Ciphers ---------------------------------------------------------------

std::optional<std::string> EDiv::Encrypt_Novo(const std::string& Conteudo) { return util::encryptNovo(Conteudo); }
// The result is optional, as it is for Encrypt_Novo, so a caller has to test for a value before
// using the text; no default is put in its place here.
std::optional<std::string> EDiv::Decrypt_Novo(const std::string& Conteudo) { return util::decryptNovo(Conteudo); }
std::string EDiv::Encrypt(const std::string& Frase) { return util::scramble(Frase); }
// Makes the same util::scramble call as Encrypt, so one routine serves both directions. A change
// to it alters what both members return, and text stored earlier must still come back readable.
std::string EDiv::Decrypt(const std::string& Frase) { return util::scramble(Frase); }
std::string EDiv::DecToBin(std::int16_t Num) { return util::decToBin(Num); }
std::string EDiv::InverteBin(const std::string& Bin) { return util::inverteBin(Bin); }
// The result is 16 bits wide, so it ends at 32767; BinToLong is the member for wider values and
// has its own helper.
std::int16_t EDiv::BinToDec(const std::string& Binario) { return util::binToDec(Binario); }

// ---- Blob and file transfer ------------------------------------------------

bool EDiv::BlobToFile(db::Field fld, const std::string& FName, std::int32_t FieldSize, std::int32_t Threshold) {
    // The field arrives by value and is moved on, so this wrapper must not touch fld after the
    // call. The bool of the helper is the caller's one sign of the outcome.
    return util::blobToFile(std::move(fld), FName, FieldSize, Threshold);
}
void EDiv::FileToBlob(const std::string& FName, db::Field fld, std::int32_t Threshold) {
    // Unlike BlobToFile this direction returns nothing, so a caller gets no status from it.
    util::fileToBlob(FName, std::move(fld), Threshold);
}
bool EDiv::AddFileToTable(const std::string& FilePath, db::Connection& ConnDB, const std::string& Table,
                          const std::string& Field, const std::string& WhereClause, const db::Params& WhereParams) {
    // The condition text and its parameter values travel separately, and the values have to stay
    // in the order in which the condition uses them.
    return util::addFileToTable(FilePath, ConnDB, Table, Field, WhereClause, WhereParams);
}
void EDiv::DeleteTempFile(const std::string& FileName) { util::deleteTempFile(FileName); }
double EDiv::FreeSpace(const std::string& strDisco, std::int32_t enumUnidades) {
    return util::freeSpace(strDisco, enumUnidades);
}
// The name comes back through the reference and the bool tells the outcome, so test the bool
// before relying on the text.
bool EDiv::GetMachineName(std::string& rpsComputerName) { return util::getMachineName(rpsComputerName); }

// ---- Pictures --------------------------------------------------------------

std::optional<util::Picture> EDiv::GetImagemFromTable(db::Connection& ConnDB, const std::string& strTable,
                                                      const std::string& strField, const std::string& sqlWHERE,
                                                      const db::Params& WhereParams) {
    return util::getImagemFromTable(ConnDB, strTable, strField, sqlWHERE, WhereParams);
}
std::optional<util::Picture> EDiv::LoadNewPicture(const std::string& FileName) {
    return util::loadNewPicture(FileName);
}
// Every pair goes height first, then width, for the picture, the limit and the two results. All
// are float, so a swapped pair compiles without complaint and gives wrong proportions.
void EDiv::FitImageToHole(float PicHeight, float PicWidth, float MaxHeight, float MaxWidth, float& ByRefHeight,
                          float& ByRefWidth) {
    util::fitImageToHole(PicHeight, PicWidth, MaxHeight, MaxWidth, ByRefHeight, ByRefWidth);
}
util::Picture EDiv::ReziseImagem(const util::Picture& PicOriginal, float NewHeigh, float NewWidth) {
    // The original is taken by const reference and the resized picture is returned as a separate
    // value, so the caller decides which of them to keep.
    return util::resizePicture(PicOriginal, NewHeigh, NewWidth);
}
float EDiv::ConvertPixelToTwips(std::int32_t nPixels) { return util::convertPixelToTwips(nPixels); }
// Twips are a float but pixels a whole number, so a fraction of a pixel cannot survive a trip
// through this member and back through ConvertPixelToTwips.
std::int32_t EDiv::ConvertTwipsToPixels(float nTwips) { return util::convertTwipsToPixels(nTwips); }

// ---- Colours, waits and devices --------------------------------------------

std::int32_t EDiv::VERDE_ESCURO() const noexcept { return util::colour::VERDE_ESCURO; }
// The colour members read constants from util::colour, so a shade is changed there and not in
// these accessors.
std::int32_t EDiv::MAGNENTA() const noexcept { return util::colour::MAGNENTA; }
std::int32_t EDiv::CINZENTO() const noexcept { return util::colour::CINZENTO; }
std::int32_t EDiv::BRANCO() const noexcept { return util::colour::BRANCO; }
std::int32_t EDiv::PRETO() const noexcept { return util::colour::PRETO; }
std::int32_t EDiv::AMARELO() const noexcept { return util::colour::AMARELO; }
std::int32_t EDiv::VERMELHO() const noexcept { return util::colour::VERMELHO; }
std::int32_t EDiv::VERDE() const noexcept { return util::colour::VERDE; }
std::int32_t EDiv::AZUL() const noexcept { return util::colour::AZUL; }
void EDiv::Espera_MiliSec(std::int32_t MilliSeconds) { util::esperaMiliSec(MilliSeconds); }
// NSec is 16-bit and cannot exceed 32767, whereas Espera_MiliSec takes a 32-bit count.
void EDiv::Espera(std::int16_t NSec, bool DoesEvents) { util::espera(NSec, DoesEvents); }
bool EDiv::GetPrinterSettings(const std::string& szPrinterName, std::int32_t hdc, std::int16_t& PaperSize) {
    return util::getPrinterSettings(szPrinterName, hdc, PaperSize);
}
std::string EDiv::FillListaPrinterPaperSize() { return util::fillListaPrinterPaperSize(); }
std::int32_t EDiv::BinToLong(const std::string& Binario) { return util::binToLong(Binario); }
std::string EDiv::LongToBin(std::int32_t Num) { return util::longToBin(Num); }
std::int32_t EDiv::ReverseColor(std::int32_t Color) { return util::reverseColor(Color); }

// ---- Statement texts and administration ------------------------------------

bool EDiv::RunSQL(db::Connection& Conn, const std::string& strSQl, const db::Params& params) {
    return util::runSQL(Conn, strSQl, params);
}
util::SqlStatement EDiv::InsertSQL(const std::string& Tabela, const std::vector<std::string>& aCampos,
                                   std::vector<Variant>& AValores) {
    // AValores is passed on as a non-const reference, so the helper works on the caller's own
    // vector and not on a copy. Do not count on its elements being unchanged afterwards; UpdateSQL
    // shares this contract.
    return util::insertSQL(Tabela, aCampos, AValores);
}
util::SqlStatement EDiv::UpdateSQL(const std::string& Tabela, const std::vector<std::string>& aCampos,
                                   std::vector<Variant>& AValores, const std::string& sWhere,
                                   const db::Params& WhereParams) {
    // WhereParams belongs to sWhere alone; the values for the changed columns come from AValores,
    // matched with the names in aCampos.
    return util::updateSQL(Tabela, aCampos, AValores, sWhere, WhereParams);
}
std::string EDiv::GetSQLSeverAccount(db::Connection& connServerMaster) {
    return util::getSQLServerAccount(connServerMaster);
}

namespace {
// Shared body of DB_Offline and DB_OnLine. A DatabaseAdmin lives for just this one call, so its
// error details have to be copied into the EDiv object before it goes out of scope.
bool setDatabaseState(EDiv& ediv, const std::string& name, db::Connection& conn, bool online) {
    util::DatabaseAdmin admin;
    const bool ok = online ? admin.dbOnline(name, conn) : admin.dbOffline(name, conn);
    // The error fields are overwritten after success as well as failure, so they describe the
    // latest state change and not an older one. If the admin call throws, they keep their previous
    // contents.
    ediv.errC = admin.errC;
    ediv.errD = std::move(admin.errD);
    return ok;
}
} // namespace

bool EDiv::DB_Offline(const std::string& strBaseDados, db::Connection& Conn) {
    // The final false selects dbOffline; DB_OnLine passes true with otherwise equal arguments.
    return setDatabaseState(*this, strBaseDados, Conn, false);
}
bool EDiv::DB_OnLine(const std::string& strBaseDados, db::Connection& Conn) {
    return setDatabaseState(*this, strBaseDados, Conn, true);
}

} // namespace wcv
