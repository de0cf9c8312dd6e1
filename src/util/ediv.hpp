// The utility object: one instance per host thread (gEDiv()), created on first
// use and never released. It gathers the helpers that every statement and
// printout needs: date, time and number texts, amounts in words and text
// splitting. The one-value query (util/field_value.hpp) and the cipher,
// transfer, picture, form and statement helpers keep no per-thread state and
// live as free functions in their own headers under util/; the object also
// answers to their names (the last sections below), forwarding to them.
//
// Each area keeps its members in its own section below and its code in its own
// source file (ediv_<area>.cpp), so that areas can grow independently.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/db/db.hpp"
#include "util/picture.hpp"
#include "util/statement_texts.hpp"
#include "wcorvelin/automation.hpp"

namespace wcv {

class EDiv {
public:
    EDiv();
    EDiv(const EDiv&) = delete;
    EDiv& operator=(const EDiv&) = delete;

    // ======================================================================
    // Object core
    // ======================================================================

    // True only inside a development environment: never in the component, so
    // routines that ignore errors unless it is true always ignore them.
    bool ISDesign() const noexcept { return false; }

    // The one-value query (util/field_value.hpp): the value of `strField` in
    // the first row of `strSQl`; Empty for no row, Null for a NULL column or
    // any failure. Host values travel in `params`, bound to the "?" markers.
    Variant GetFieldValue(db::Connection& ConnTEMP, std::string_view strSQl, std::string_view strField);
    Variant GetFieldValue(db::Connection& ConnTEMP, std::string_view strSQl, std::string_view strField,
                          const std::vector<db::Param>& params);

    // The last refusal that a date or time helper would have announced to a
    // user (the component has none: nothing is shown, the text is kept here).
    const std::string& lastNotice() const noexcept { return lastNotice_; }
    void clearNotice() { lastNotice_.clear(); }

    // ======================================================================
    // Date texts ("yyyy-mm-dd" SQL date texts and the regional short date)
    // ======================================================================

    // The SQL date text of a date-time value or of a date text (regional order,
    // year first, or digits without separators cut by the regional order);
    // empty text for a blank or refused value. Never raises.
    std::string pData(const Variant& Data, bool EntrouDiaMesAno = false, bool ShowMsg = true);
    // The regional short-date form of a date text; empty text on failure.
    std::string GData(const std::string& strData);
    // The regional date order ("DMY", "MDY", "YMD" ...).
    std::string CreateStrPos();
    // The text with every "-" replaced by the regional date separator.
    Variant PDataToFuncVB(const std::string& Data);
    // A date made of the parts of a text: year first when EntrouAMD, else in
    // the regional order; the zero date-time on any failure.
    Date ConvertToDate(const Variant& Conteudo, bool EntrouAMD = false, bool ShowMsg = true);
    std::int16_t PData_Year(const std::string& Data);
    std::int16_t PData_Month(const std::string& Data);
    std::int16_t PData_Day(const std::string& Data);
    // Adds Number units of Interval to a date, time or date-time (text or
    // value) and writes the result in the form that the input had.
    std::string PData_DateAdd(const std::string& Interval, double Number, const Variant& Data);
    // Difference of two date, time or date-time texts in units of Interval;
    // Empty when the difference cannot be taken.
    Variant PData_DateDiff(const std::string& Interval, const std::string& Date1, const std::string& Date2,
                           std::int32_t FirstDayOfWeek = 1, std::int32_t FirstWeekOfYear = 1);
    bool PData_IsDate(const std::string& Data, bool Msg = true);
    // A date text and a time text joined into one date-time. Raises on failure.
    Date DataHoraToDate(const std::string& Data, const std::string& Hora, bool ShowMsg = false);

    // ======================================================================
    // Time texts ("hh:mm[:ss]" and the regional time form)
    // ======================================================================

    std::int32_t DataToMinutes(const Variant& mdata);
    // The regional time pattern with every doubled letter reduced to one.
    Variant CreateStrPosHora();
    // "hh:mm" or "hh:mm:ss" of a date-time value or a time text; empty text on failure.
    std::string PHora(const Variant& Hora, bool ComSegundos, bool ShowMsg = true);
    // The time of a value or text in the regional time format; empty text on failure.
    std::string GHora(const Variant& Hora, bool ComSegundos, bool ShowMsg = true);

    // ======================================================================
    // Date formats, periods and calendar names
    // ======================================================================

    std::string Meses(std::int16_t Index, bool Completo = false);
    std::string Dias(std::int16_t Index, bool Completo = false);
    // The month name held by the object; raises 9 outside 1..12.
    std::string MesesStr(std::int16_t Mes);
    // A date written by a pattern of letters; a text, or Empty on failure.
    Variant DtFormat(const Variant& Conteudo, const std::string& Formato, std::int32_t FirstDayOfWeek,
                     std::int32_t FirstWeekOfYear, bool& EntrouAMD);
    // First and last day of the period that a key names ("M2", "T3", "S1", "A").
    void GetDataIniFimPeriodo(const std::string& Ano, const std::string& ChaveListaPeriodos, std::string& ByRefDataIni,
                              std::string& ByRefDataFim);
    void GetDataIniFimParaMovsTrimestre(std::string& ByRefDataIni, std::string& ByRefDataFim,
                                        const std::string& Ano = {}, std::int16_t Trimestre = 1);
    void GetDataIniFimParaMovsSemestre(std::string& ByRefDataIni, std::string& ByRefDataFim,
                                       const std::string& Ano = {}, std::int16_t Semestre = 1);
    void GetDataIniFimParaMovs(std::string& ByRefDataIni, std::string& ByRefDataFim, std::string Ano = {},
                               std::string Mes = {});

    // ======================================================================
    // Amount in words
    // ======================================================================

    // The unit and cent words of a currency row (a null column is nullopt).
    struct CurrencyWords {
        std::optional<std::string> unidsing, unidplur, decsing, decplur;
    };
    // Reads the words of a currency code: nullopt when the code has no row;
    // throws when the read itself fails.
    using CurrencyWordsReader = std::function<std::optional<CurrencyWords>(const std::string& code)>;
    // The amount in Portuguese words followed by the currency's words. An empty
    // code uses the built-in euro words. Never raises.
    std::string Extenso(const Variant& Var0, const std::string& Cambio, const CurrencyWordsReader& readWords);
    // The same with the words of the currency table read on connRead.
    std::string Extenso(db::Connection& connRead, const Variant& Var0, const std::string& Cambio);

    // ======================================================================
    // Number texts and rounding
    // ======================================================================

    // Numeric SQL literal of an amount: "." as decimal point, no grouping.
    std::string CurToSQL(Currency curValue);
    // Fixed-width text (cut when longer; filled in front or behind when shorter).
    std::string Zerar(std::string& Texto, std::int16_t Nchar, std::string& Caracter, bool blnZerarEsquerda = true);
    std::string Zerar(const std::string& Texto, std::int16_t Nchar, const std::string& Caracter = "0",
                      bool blnZerarEsquerda = true);
    // Display number with the regional (or the given) separators; an empty
    // separator argument is completed in place.
    std::string FDNum(Currency Numero, std::int16_t NumDec, std::string& SMil, std::string& SDec,
                      std::string& SNegative);
    std::string FDNum(Currency Numero, std::int16_t NumDec);
    // The same over a single-precision value (no upper bound on the decimals).
    std::string FDNumSingle(float Numero, std::int16_t NumDec, std::string& SMil, std::string& SDec,
                            std::string& SNegative);
    std::string FDNumSingle(float Numero, std::int16_t NumDec);
    Currency ArredondaVal(Currency curVal, std::int32_t lngCasasDec, std::int32_t lngTipo);
    bool IntToBool(std::int16_t MValor) const noexcept { return MValor == 1; }
    std::int16_t BoolToInt(bool MValor) const noexcept { return MValor ? 1 : 0; }
    std::int16_t ContaCHR(const std::string& strString, const std::string& strCHR);
    // Two upper-case hexadecimal digits per byte; raises 9 for an empty array.
    std::string ByteArrayToHex(const std::vector<std::uint8_t>& ByteArray);

    // ======================================================================
    // Text helpers
    // ======================================================================

    bool StripString(const std::string& SString, const std::string& sChar, std::vector<std::string>& ARR);
    bool FastStripString(const std::string& StringToStrip, const std::string& Character,
                         std::vector<std::string>& aReturn);
    std::string eselChave(const std::string& Chave, const std::string& Lista, bool ResumeNxt = false);
    std::string CheckFileName(const std::string& FileName);
    Variant IsNulo(const Variant& Value1, const Variant& Value2);
    std::string StripVBCRLFString(const std::string& xString);
    void SortArray(VariantArray& aArray, std::int32_t ordType);
    void SortStringArray(std::vector<std::string>& aArray, std::int32_t ordType);
    void GetArg(const std::string& MCommand, std::vector<std::string>& Argv, std::int16_t& Argc);

    // ======================================================================
    // Ciphers (util/ciphers.hpp): general cipher and keyless scrambler
    // ======================================================================

    // The hex cipher text under the installation's general key; nullopt when
    // that key is not set.
    std::optional<std::string> Encrypt_Novo(const std::string& Conteudo);
    // The plain text of a hex cipher text (empty for a blank one); nullopt for
    // a wrong key, a damaged text or a missing key.
    std::optional<std::string> Decrypt_Novo(const std::string& Conteudo);
    // The scrambler: each character's bits inverted and its halves exchanged.
    // Encrypt and Decrypt are the same transformation.
    std::string Encrypt(const std::string& Frase);
    std::string Decrypt(const std::string& Frase);
    std::string DecToBin(std::int16_t Num);
    std::string InverteBin(const std::string& Bin);
    std::int16_t BinToDec(const std::string& Binario);

    // ======================================================================
    // Blob and file transfer (util/transfer.hpp)
    // ======================================================================

    // A long text or binary field written to a file; false when nothing could be written.
    bool BlobToFile(db::Field fld, const std::string& FName, std::int32_t FieldSize = -1,
                    std::int32_t Threshold = 1048576);
    void FileToBlob(const std::string& FName, db::Field fld, std::int32_t Threshold = 1048576);
    // A file's bytes into a transfer column of the first row that the
    // condition selects (its values bound from WhereParams).
    bool AddFileToTable(const std::string& FilePath, db::Connection& ConnDB, const std::string& Table,
                        const std::string& Field, const std::string& WhereClause = {},
                        const db::Params& WhereParams = {});
    void DeleteTempFile(const std::string& FileName);
    double FreeSpace(const std::string& strDisco, std::int32_t enumUnidades);
    bool GetMachineName(std::string& rpsComputerName);

    // ======================================================================
    // Pictures (util/picture.hpp): decoded in memory, no screen controls
    // ======================================================================

    // The picture of a picture column's first selected row; nullopt for no
    // row, an empty column or bytes that are no picture.
    std::optional<util::Picture> GetImagemFromTable(db::Connection& ConnDB, const std::string& strTable,
                                                    const std::string& strField, const std::string& sqlWHERE = {},
                                                    const db::Params& WhereParams = {});
    std::optional<util::Picture> LoadNewPicture(const std::string& FileName);
    // The largest size of the picture's proportions that fits the box (same unit throughout).
    void FitImageToHole(float PicHeight, float PicWidth, float MaxHeight, float MaxWidth, float& ByRefHeight,
                        float& ByRefWidth);
    // The picture scaled to fit NewHeigh by NewWidth twips.
    util::Picture ReziseImagem(const util::Picture& PicOriginal, float NewHeigh, float NewWidth);
    float ConvertPixelToTwips(std::int32_t nPixels);
    std::int32_t ConvertTwipsToPixels(float nTwips);

    // ======================================================================
    // Colours, waits and device helpers (util/form_helpers.hpp)
    // ======================================================================

    std::int32_t VERDE_ESCURO() const noexcept;
    std::int32_t MAGNENTA() const noexcept;
    std::int32_t CINZENTO() const noexcept;
    std::int32_t BRANCO() const noexcept;
    std::int32_t PRETO() const noexcept;
    std::int32_t AMARELO() const noexcept;
    std::int32_t VERMELHO() const noexcept;
    std::int32_t VERDE() const noexcept;
    std::int32_t AZUL() const noexcept;
    void Espera_MiliSec(std::int32_t MilliSeconds);
    void Espera(std::int16_t NSec, bool DoesEvents);
    bool GetPrinterSettings(const std::string& szPrinterName, std::int32_t hdc, std::int16_t& PaperSize);
    std::string FillListaPrinterPaperSize();
    std::int32_t BinToLong(const std::string& Binario);
    std::string LongToBin(std::int32_t Num);
    std::int32_t ReverseColor(std::int32_t Color);

    // ======================================================================
    // Statement texts and database administration (util/statement_texts.hpp)
    // ======================================================================

    // Runs a statement (values bound from params); false when it failed.
    bool RunSQL(db::Connection& Conn, const std::string& strSQl, const db::Params& params = {});
    // INSERT and UPDATE statements with one bound marker per value.
    util::SqlStatement InsertSQL(const std::string& Tabela, const std::vector<std::string>& aCampos,
                                 std::vector<Variant>& AValores);
    util::SqlStatement UpdateSQL(const std::string& Tabela, const std::vector<std::string>& aCampos,
                                 std::vector<Variant>& AValores, const std::string& sWhere,
                                 const db::Params& WhereParams = {});
    std::string GetSQLSeverAccount(db::Connection& connServerMaster);
    // Take a database offline or online (SQL Server only); each sets errC and errD.
    bool DB_Offline(const std::string& strBaseDados, db::Connection& Conn);
    bool DB_OnLine(const std::string& strBaseDados, db::Connection& Conn);
    // The error left by the last DB_Offline or DB_OnLine; 0 and empty after a success.
    std::int32_t errC = 0;
    std::string errD;

private:
    void notice(std::string text) { lastNotice_ = std::move(text); }

    std::array<std::string, 12> monthNames_;
    std::string lastNotice_;
};

// The calling thread's utility object, created on first use.
EDiv& gEDiv();

} // namespace wcv
