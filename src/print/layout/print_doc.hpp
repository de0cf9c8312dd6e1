// PrintDoc_2004: prints one document through one stored print layout
// (PDocumentos + PCampos) on the print engine, ending the job as a PDF file.
//
// One object per print: setConn with the read and save connections, then
// Imprime once. The members below are the state that the print run, its
// section renderers (header, lines, second lines, footer) and its page-flow
// routines (page count, carried totals, page breaks, memos) share; they are
// public so that each routine can be driven on its own.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/db/db.hpp"
#include "print/printer.hpp"
#include "util/ediv.hpp"
#include "wcorvelin/automation.hpp"

namespace wcv::print::layout {

// The rows of a data query, read whole so that the lines section, the header
// and the footer can each stand on a row of their own.
class DataRows {
public:
    void load(db::Recordset& rs);
    void clear();
    bool isOpen() const { return open_; }
    bool empty() const { return rows_.empty(); }
    bool eof() const { return pos_ >= rows_.size(); }
    void moveFirst() { pos_ = 0; }
    void moveNext() {
        if (pos_ < rows_.size()) ++pos_;
    }
    std::size_t size() const { return rows_.size(); }
    // The value of the current row's column (case-insensitive); Null when the
    // column does not exist or there is no current row.
    Variant value(std::string_view column) const;
    // Tests: rows given directly.
    void set(std::vector<std::string> columns, std::vector<std::vector<Variant>> rows);

private:
    bool open_ = false;
    std::vector<std::string> columns_;
    std::vector<std::vector<Variant>> rows_;
    std::size_t pos_ = 0;
};

// A record of the carried totals and of the memo entries of a band.
struct RegistoCampo {
    std::string Chave;
    std::int16_t PosDoc = 0;
    Currency Total;
    std::string Texto;
    std::int16_t X = 0;
    std::int16_t Comprimento = 0;
    std::int16_t Align = 0;
    std::string FName;
    std::int16_t FSize = 0;
    bool FBold = false, FItalic = false, FUnderline = false;
    std::int32_t FColor = 0;
    std::string SepMil, SepDec;
    std::string Decimais;
    std::int16_t ConvCamb = 0;
    std::string Moeda;
    std::string TextoTransporte;
    std::vector<std::string> Linhas;
    std::int16_t NLObs = 0;
    std::int16_t LinhasImpressas = 0;
    std::int16_t LinhaInicialMemo = 0;
    float AlturaLinha = 0;
    float PosY = 0;
};

// One PCampos row as the renderers read it (empty values for Null columns).
struct Elemento {
    std::int32_t ID = 0;
    std::int16_t PosDoc = 0, Tipo = 0, Enabled = 0;
    std::int16_t x = 0, y = 0, x1 = 0, y1 = 0, x2 = 0, y2 = 0, raio = 0, width = 0;
    std::string FName;
    std::int16_t FSize = 0;
    bool fbold = false, fitalic = false, funderline = false;
    bool funderlineNull = false;
    std::int32_t fcolor = 0;
    std::int16_t Align = 0, drawtype = 0, special = 0;
    std::string FieldID, Command;
    float Comprimento = 0, Altura = 0;
    std::string SepDec, SepMil;
    std::int32_t Decimais = 0;
    std::int16_t Extenso = 0;
    std::string convcamb; // as text: the footer tests its numeric value
    std::int16_t obscRaw = 0;
    std::int16_t nlobs = 0, linhainicialmemo = 0, AcumSaltoPag = 0;
    Variant NaoImpSeValorIgualZero, FormataDataAnoMesDia;
    std::string ColorDesenho;
    std::string alias() const { return "ID" + std::to_string(ID); }
};

// Reads every PCampos row of a statement into elements.
std::vector<Elemento> lerElementos(db::Connection& conn, const std::string& sql, const db::Params& params);

// The pre-print checks of a document before a layout prints it (fiscal
// checks: layout checksum, printable document, QR code stored). False: the
// document is not printed.
bool ValidaImpressao(db::Connection& conn, std::int16_t MostraMsg, const std::string& Tipo, const std::string& Numero,
                     const std::string& Ano, const std::string& CodigoLayout);

// Rewrites a query so that it reads the copies kept of a cancelled document's
// tables (Log_ followed by the table name). Table names are found as whole
// words outside string literals; nothing else of the text changes. A text
// that already reads one of those copies comes back unchanged.
std::string ConverteSQLParaLog(const std::string& text);

class PrintDoc_2004 {
public:
    PrintDoc_2004();
    ~PrintDoc_2004();

    void setConn(db::Connection& read, db::Connection& save);

    // The values of the placeholders (?) of the condition Imprime is given,
    // in their order: the document's key is bound, never written into the
    // text, so that the layout's data statement is one text for every
    // document (prepared once per connection) and a key's characters cannot
    // change what it says.
    void setWhereValues(std::vector<std::string> values) { whereValues_ = std::move(values); }

    // Makes the print engines of the run (the job and the counting pass);
    // cPrinter unless set otherwise (tests pass a recording engine).
    std::function<std::shared_ptr<Printer>()> makePrinter;

    // Prints the document through the layout `Config` into the PDF file
    // strNomeFicheiroGerar. True when the job was ended; false when nothing
    // was printed (checks refused, nothing to print, a failure: the reason is
    // in LastError() and, for a failure, in the activity log).
    bool Imprime(std::string& Config, std::string& sWhere, bool blnEcran, std::string& Cambio,
                 std::string& strMainTable, std::string& strTipoTransac, std::string& strCodigoEntidade,
                 std::string& strCodigoEntidade_Velt, std::string& strTipoDoc, std::string& strNumeroDOC,
                 std::string& strAnoDoc, std::string& strPDataDoc, std::string& strNomeFicheiroGerar,
                 std::string& strEmailDestino, bool blnApenasEMail, bool blnFacturasEmAberto_, bool blnModoTeste,
                 std::string& PrinterName, const std::string& Server, const std::string& Login,
                 const std::string& Password, const std::string& Database);
    const std::string& LastError() const { return lastError_; }

    // ---- data queries ----
    std::string ConstroiSQLDocumento();
    std::string ConstroiSQLLinhasB();

    // ---- sections ----
    void ImprimeCabecalho(Printer& Impressora, std::string& Cambio);
    std::int32_t ImprimeLinhas(Printer& Impressora, std::string& Cambio);
    void ImprimeLinhasB(Printer& Impressora, std::string& Cambio);
    void ImprimeRodape(Printer& Impressora, std::string& Cambio, std::int32_t& Deslocamento);

    // ---- page flow ----
    void RegistaContadorPaginas(std::int16_t X, std::int16_t Y, double Comprimento, std::int16_t Align,
                                const std::string& FName, std::int16_t FSize, bool FBold, bool FItalic,
                                bool FUnderline, std::int32_t FColor);
    void AcumulaTransporte(std::int16_t PosDoc, const std::string& Chave, std::int16_t X, std::int16_t Comprimento,
                           std::int16_t Align, const std::string& FName, std::int16_t FSize, bool FBold,
                           bool FItalic, bool FUnderline, std::int32_t FColor, const std::string& SepMil,
                           const std::string& SepDec, std::int16_t Decimais, std::int16_t ConvCamb,
                           const std::string& Moeda, Currency Valor);
    bool ImprimeTransporte(Printer& printer, std::int16_t Linha, std::int16_t PosDoc, const std::string& Legenda);
    double VerificaQuebraPagina(Printer& printer, std::int16_t PosDoc, std::int16_t LinhaInicio, double Linha,
                                std::int16_t& Limite, std::string& Cambio, std::int16_t SaltoLinhas,
                                bool& QuebrouPagina, bool& ImprimiuTransporte);
    std::int16_t CalculaLimitesLinhas(std::int16_t LinhaInicial, std::int16_t AlturaLinhas,
                                      std::int16_t AlturaLinhasExtra, std::int16_t SaltoLinhas,
                                      std::int16_t& NumPaginas, std::int16_t UltimaLinha);
    float ImprimeMemos(Printer& printer, std::int16_t PosDoc, std::vector<RegistoCampo>& Memos,
                       std::int16_t LinhaInicio, std::int16_t Linha, std::int16_t& Limite, std::int16_t SaltoLinhas,
                       std::string& Cambio, bool& Imprimiu, bool TemTransporte);
    void PreparaImpDocImpostos(const std::string& Config, const std::string& Tipo, const std::string& Numero,
                               const std::string& Ano);

    // ---- shared state ----
    db::Connection* connRead = nullptr;
    db::Connection* connSave = nullptr;
    EDiv objEDiv;
    bool blnAlturaLinhasExtra = false;
    bool blnSimulaLinhas = false;
    bool blnAcumSaltoPag = false;
    std::vector<std::int16_t> aLimiteLinhas;
    std::vector<RegistoCampo> aTransporte{RegistoCampo{}};
    bool blnModoTeste = false;
    bool blnFacturasEmAberto_ = false;
    bool blnAnulado = false;
    DataRows rsDados, rsDadosB, rsRodape;
    std::string strOrdem, strSQLDocumento, strConfig, strCamposChave, strCamposChaveB, strWhere;
    std::vector<std::string> whereValues_;
    bool ConfDoc_PrintPageCount = false;
    std::string ConfDoc_TotPag_X, ConfDoc_TotPag_Y, ConfDoc_TotPag_Comp, ConfDoc_TotPagAlign,
        ConfDoc_TotPagFontName, ConfDoc_TotPagFontSize, ConfDoc_TotPag_Bold, ConfDoc_TotPag_Italic,
        ConfDoc_TotPag_Underline, ConfDoc_TotPag_Color;

private:
    void linhasSeccao(Printer& P, std::string& Cambio, bool segunda, std::int32_t* resultado);
    void desenhaElemento(Printer& P, const Elemento& e, const DataRows& dados, std::string& Cambio, int seccao,
                         double topoCodigoQR, double topoCodigo, bool memoNaBanda);
    void desenhaCarimbo(Printer& P, const std::string& semQuebra, bool lido);
    bool historico(const std::string& Tipo, const std::string& Numero, const std::string& Ano,
                   const std::string& Data, const std::string& Config);
    std::string lastError_;
};

} // namespace wcv::print::layout

namespace wcv::print::layout {

// Stores the checksum of every layout that has none yet (PDocumentos.Imagem
// blank), so that the fiscal layout check passes for the layouts a new
// company database is made with. The number of layouts so stored; raises
// when the installation's cipher key is missing.
int GuardaControloLayouts(db::Connection& conn);

} // namespace wcv::print::layout
