// The utility object: one instance per host thread (gEDiv()), created on first
// use and never released. It gathers the helpers that every statement and
// printout needs: date, time and number texts, amounts in words and text
// splitting. The one-value query (util/field_value.hpp) and the cipher,
// transfer and form helpers keep no per-thread state and live as free
// functions in their own headers under util/.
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

#include "wcorvelin/automation.hpp"

namespace wcv {
namespace db {
class Connection;
struct Param;
}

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

private:
    void notice(std::string text) { lastNotice_ = std::move(text); }

    std::array<std::string, 12> monthNames_;
    std::string lastNotice_;
};

// The calling thread's utility object, created on first use.
EDiv& gEDiv();

} // namespace wcv
