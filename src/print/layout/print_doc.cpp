// The print run of a layout: the pre-print checks, the cancelled-document
// test, the other-tax texts, the data queries, the print history, the job's
// page set-up and the four sections, then the end of the job as a PDF.
#include "print/layout/print_doc.hpp"

#include <algorithm>
#include <cctype>

#include "fiscal/print_checks.hpp"
#include "frame/activity_log.hpp"
#include "output/document_print.hpp"
#include "print/cprinter.hpp"
#include "print/layout/layout_values.hpp"
#include "util/text_routines.hpp"

namespace wcv::print::layout {

// ---------------------------------------------------------------------------
// DataRows
// ---------------------------------------------------------------------------

void DataRows::load(db::Recordset& rs) {
    clear();
    const int n = rs.fieldCount();
    for (int i = 0; i < n; ++i) columns_.push_back(rs.field(i).name());
    for (; !rs.eof(); rs.moveNext()) {
        std::vector<Variant> row;
        row.reserve(static_cast<std::size_t>(n));
        for (int i = 0; i < n; ++i) row.push_back(rs.field(i).value());
        rows_.push_back(std::move(row));
    }
    open_ = true;
}

void DataRows::clear() {
    columns_.clear();
    rows_.clear();
    pos_ = 0;
    open_ = false;
}

void DataRows::set(std::vector<std::string> columns, std::vector<std::vector<Variant>> rows) {
    columns_ = std::move(columns);
    rows_ = std::move(rows);
    pos_ = 0;
    open_ = true;
}

Variant DataRows::value(std::string_view column) const {
    if (eof()) return Variant(Null);
    for (std::size_t i = 0; i < columns_.size(); ++i)
        if (iequals(columns_[i], column)) return i < rows_[pos_].size() ? rows_[pos_][i] : Variant(Null);
    return Variant(Null);
}

// ---------------------------------------------------------------------------
// The pre-print gate
// ---------------------------------------------------------------------------

bool ValidaImpressao(db::Connection& conn, std::int16_t MostraMsg, const std::string& Tipo, const std::string& Numero,
                     const std::string& Ano, const std::string& CodigoLayout) {
    return fiscal::ValidaImpressao(conn, MostraMsg != 0, Tipo, Numero, Ano, CodigoLayout);
}

// ---------------------------------------------------------------------------
// Cancelled documents: the log copies of the tables
// ---------------------------------------------------------------------------

namespace {

const char* const kTabelasLog[] = {"Atribui",  "AtribuiIvaCaixa", "ImpostosMovProduto", "ImpostosMovTerceiro",
                                   "MovBanco", "MovCaixa",        "MovCliente",         "MovFornece",
                                   "MovProduto", "HistoricoGuias"};

bool isWordChar(char c) {
    const unsigned char u = static_cast<unsigned char>(c);
    return std::isalnum(u) || c == '_' || c == '#' || c == '@' || u >= 0x80;
}

} // namespace

std::string ConverteSQLParaLog(const std::string& text) {
    // Walks the text word by word; string literals and comments are copied
    // as they stand.
    std::string out;
    out.reserve(text.size() + 32);
    bool jaLog = false;
    std::vector<std::pair<std::size_t, std::size_t>> nomes; // positions in text of names to rewrite
    std::size_t i = 0;
    const std::size_t n = text.size();
    while (i < n) {
        const char c = text[i];
        if (c == '\'') { // literal, '' inside
            std::size_t j = i + 1;
            while (j < n) {
                if (text[j] == '\'') {
                    if (j + 1 < n && text[j + 1] == '\'') { j += 2; continue; }
                    break;
                }
                ++j;
            }
            i = std::min(n, j + 1);
            continue;
        }
        if (c == '-' && i + 1 < n && text[i + 1] == '-') {
            while (i < n && text[i] != '\n') ++i;
            continue;
        }
        if (c == '/' && i + 1 < n && text[i + 1] == '*') {
            const std::size_t end = text.find("*/", i + 2);
            i = end == std::string::npos ? n : end + 2;
            continue;
        }
        if (isWordChar(c)) {
            std::size_t j = i;
            while (j < n && isWordChar(text[j])) ++j;
            const std::string word = text.substr(i, j - i);
            for (const char* t : kTabelasLog) {
                if (iequals(word, t)) nomes.emplace_back(i, j - i);
                if (iequals(word, std::string("log_") + t)) jaLog = true;
            }
            i = j;
            continue;
        }
        ++i;
    }
    if (jaLog) return text;
    std::size_t from = 0;
    for (const auto& [pos, len] : nomes) {
        out.append(text, from, pos - from);
        out += "Log_";
        out.append(text, pos, len);
        from = pos + len;
    }
    out.append(text, from, std::string::npos);
    return out;
}

// ---------------------------------------------------------------------------
// PrintDoc_2004
// ---------------------------------------------------------------------------

PrintDoc_2004::PrintDoc_2004() {
    makePrinter = [] { return std::shared_ptr<Printer>(std::make_shared<cPrinter>()); };
}

PrintDoc_2004::~PrintDoc_2004() = default;

void PrintDoc_2004::setConn(db::Connection& read, db::Connection& save) {
    connRead = &read;
    connSave = &save;
}

namespace {

std::string layoutText(db::Connection& conn, const std::string& coluna, const std::string& config) {
    try {
        db::Recordset rs = conn.openRecordset(
            "Select " + coluna + " As Valor From PDocumentos With (NoLock) Where Codigo = ?", {config});
        if (rs.eof()) return {};
        return texto(rs.value("Valor"));
    } catch (const std::exception&) {
        return {};
    }
}

std::string estadoLog(db::Connection& conn, const char* tabela, const std::string& tipo, const std::string& numero,
                      const std::string& ano) {
    try {
        db::Recordset rs = conn.openRecordset(std::string("Select IsNull(Estado, '') As MEstado From ") + tabela +
                                                  " With (NoLock) Where Tipo = ? And Numero = ? And Ano = ?",
                                              {tipo, numero, ano});
        if (rs.eof()) return {};
        return texto(rs.value("MEstado"));
    } catch (const std::exception&) {
        return {};
    }
}

} // namespace

// The first print of a document with a layout gets the next number of that
// layout. The number is taken and written inside one write transaction that
// first takes the table's write lock, and the table's unique keys refuse a
// second row for the document or a second use of a number, so that two
// prints at the same moment can never share one.
bool PrintDoc_2004::historico(const std::string& Tipo, const std::string& Numero, const std::string& Ano,
                              const std::string& Data, const std::string& Config) {
    db::Connection& c = *connRead;
    for (int tentativa = 0; tentativa < 5; ++tentativa) {
        const bool propria = !c.inTransaction();
        try {
            if (propria) c.beginTrans();
            c.execute("Update MovHistPrintDoc Set DocNumero = DocNumero Where NumRegisto < 0");
            db::Recordset rs = c.openRecordset(
                "Select Top 1 NumRegisto From MovHistPrintDoc With (UpdLock, HoldLock) Where Tipo = ? And Numero = ? "
                "And Ano = ? And DocPrint = ?",
                {Tipo, Numero, Ano, Config});
            const bool existe = !rs.eof();
            rs.close();
            if (!existe) {
                db::Recordset mx = c.openRecordset(
                    "Select IsNull(Max(Cast(DocNumero As numeric)), 0) As MReturn From MovHistPrintDoc With "
                    "(UpdLock, HoldLock) Where IsNumeric(DocNumero) = 1 And DocPrint = ?",
                    {Config});
                std::int64_t proximo = 1;
                if (!mx.eof()) {
                    Variant v = mx.value("MReturn");
                    if (!v.isNull()) proximo = static_cast<std::int64_t>(v.toDouble()) + 1;
                }
                mx.close();
                const std::string DocNumero = objEDiv.Zerar(std::to_string(proximo), 8, "0", true);
                c.execute("Insert Into MovHistPrintDoc (Tipo, Numero, Ano, Data, DocPrint, DocNumero) Values (?, ?, "
                          "?, ?, ?, ?)",
                          {Tipo, Numero, Ano, Data, Config, DocNumero});
            }
            if (propria) c.commitTrans();
            return !existe;
        } catch (const db::DbError&) {
            if (propria && c.inTransaction()) c.rollbackTrans();
            if (!propria) throw;
            // Another print took the number first: take the next one.
        }
    }
    throw AutomationError(err::InternalError, "O número de impressão do documento não pôde ser atribuído.");
}

bool PrintDoc_2004::Imprime(std::string& Config, std::string& sWhere, bool blnEcran, std::string& Cambio,
                            std::string& strMainTable, std::string&, std::string&, std::string&,
                            std::string& strTipoDoc, std::string& strNumeroDOC, std::string& strAnoDoc,
                            std::string& strPDataDoc, std::string& strNomeFicheiroGerar,
                            std::string& strEmailDestino, bool blnApenasEMail, bool blnFacturasEmAberto,
                            bool blnModoTesteArg, std::string&, const std::string& Server, const std::string& Login,
                            const std::string& Password, const std::string& Database) {
    lastError_.clear();
    if (!connRead || !connSave) {
        lastError_ = "As ligações da impressão não foram indicadas.";
        return false;
    }
    const std::string& Tipo = strTipoDoc;
    const std::string& Numero = strNumeroDOC;
    const std::string& Ano = strAnoDoc;
    std::string seccao;
    std::shared_ptr<Printer> engine;
    try {
        aTransporte.assign(1, RegistoCampo{});
        blnFacturasEmAberto_ = blnFacturasEmAberto;
        blnModoTeste = blnModoTesteArg;
        ConfDoc_PrintPageCount = false;
        rsDados.clear();
        rsDadosB.clear();
        rsRodape.clear();

        // The checks' refusal says which check refused and on what value; the
        // callers put it in the activity log.
        if (const fiscal::ResultadoImpressao r = fiscal::VerificaImpressao(*connRead, Tipo, Numero, Ano, Config);
            !r.permitida) {
            lastError_ = fiscal::DescreveRecusa(r, Tipo, Numero, Ano);
            return false;
        }

        blnAnulado = estadoLog(*connRead, "Log_MovCliente", Tipo, Numero, Ano) == "A";
        if (!blnAnulado) blnAnulado = estadoLog(*connRead, "Log_MovFornece", Tipo, Numero, Ano) == "A";

        PreparaImpDocImpostos(Config, Tipo, Numero, Ano);
        output::ActualizaAtribuicoesDocumento(*connRead, Tipo, Numero, Ano, "");

        strCamposChave.clear();
        strCamposChaveB.clear();
        strCamposChave = QualificaCamposSQL(strMainTable, sWhere);
        const std::string mainTable2 = trim(layoutText(*connRead, "MainTable2", Config));
        if (!mainTable2.empty()) strCamposChaveB = QualificaCamposSQL(mainTable2, sWhere);

        strConfig = Config;
        sWhere = toUpper(sWhere);
        strWhere = sWhere;
        strOrdem.clear();
        if (auto p = sWhere.find("ORDER"); p != std::string::npos) {
            strWhere = sWhere.substr(0, p);
            strOrdem = sWhere.substr(p);
        }

        std::string MainQuery = ConstroiSQLDocumento();
        std::string SecondQuery = ConstroiSQLLinhasB();
        // The condition's values, written as the condition's text is (in
        // capitals); the second query holds the condition only when there is
        // one.
        std::vector<db::Param> keyParams;
        for (const std::string& v : whereValues_) keyParams.emplace_back(toUpper(v));
        const std::vector<db::Param> secondParams = trim(strWhere).empty() ? std::vector<db::Param>{} : keyParams;
        if (trim(MainQuery).empty()) {
            lastError_ = "O formato de impressão " + Config + " não tem campos de dados.";
            return false;
        }
        if (blnAnulado) {
            MainQuery = ConverteSQLParaLog(MainQuery);
            SecondQuery = ConverteSQLParaLog(SecondQuery);
        }
        // The layout's queries and expressions read dates and month names in
        // the server session's language, whatever the login's default is.
        connRead->execute("Set Language Portuguese");
        {
            db::Recordset rs = connRead->openRecordset(MainQuery, keyParams);
            rsDados.load(rs);
        }
        if (numeroDe(std::string_view(layoutText(*connRead, "NaoImpSemRegistos", Config))) == 1 && rsDados.empty()) {
            lastError_ = "O documento não tem registos a imprimir.";
            return false;
        }
        if (numeroDe(std::string_view(layoutText(*connRead, "ActivaContador", Config))) == 1) {
            lastError_ = "O formato de impressão " + Config + " não é impresso pelo serviço.";
            return false;
        }

        if (!isBlank(Tipo) && !isBlank(Numero) && !isBlank(Ano) && Tipo.size() <= 3) {
            if (historico(Tipo, Numero, Ano, strPDataDoc, Config)) {
                db::Recordset rs = connRead->openRecordset(MainQuery, keyParams);
                rsDados.load(rs);
            }
        }
        {
            db::Recordset rs = connRead->openRecordset(MainQuery, keyParams);
            rsRodape.load(rs);
        }

        std::string PrtScreen = blnEcran ? "S" : "P";
        engine = makePrinter();
        blnAcumSaltoPag = false;
        {
            db::Recordset rs = connRead->openRecordset(
                "Select Top 1 AcumSaltoPag From PCampos With (NoLock) Where CodigoDoc = ? And Enabled = 1 And "
                "AcumSaltoPag = 1",
                {Config});
            blnAcumSaltoPag = !rs.eof();
        }

        // Page set-up.
        std::int16_t LinhaInicial = 0, AlturaLinhas = 0, SaltoLinhas = 0, AlturaLinhasExtra = 0;
        std::string tituloContagem = "Documento: ";
        std::optional<std::int32_t> oriContagem = 0;
        bool iniciou = false, falhou = false;
        {
            db::Recordset rs = connRead->openRecordset(
                "Select TPapelSt, MainTable2, OriPort, OriLand, TPapelDef, LinhaInicial, AlturaLinhas, saltolinhas, "
                "AlturaLinhasExtra From PDocumentos With (NoLock) Where Codigo = ?",
                {Config});
            if (!rs.eof()) {
                if (trim(texto(rs.value("MainTable2"))).empty()) SecondQuery.clear();
                if (flag1(rs.value("TPapelSt"))) {
                    std::int32_t ori = 0;
                    if (flag1(rs.value("OriPort"))) ori = 0;
                    if (flag1(rs.value("OriLand"))) ori = 1;
                    std::string titulo = "Documento: ";
                    std::string resto;
                    if (!isBlank(Tipo)) resto = Tipo;
                    if (!isBlank(Ano)) resto += " " + Ano;
                    if (!isBlank(Numero)) resto += resto.empty() ? Numero : "/" + Numero;
                    titulo += resto;
                    tituloContagem = titulo;
                    oriContagem = ori;
                    iniciou = true;
                    if (engine->init(nullptr, titulo, 1, PrtScreen, ori, std::nullopt, false) < 0) falhou = true;
                }
                if (!falhou && flag1(rs.value("TPapelDef"))) {
                    iniciou = true;
                    if (engine->init(nullptr, "Documento: " + Tipo + " " + Ano + "/" + Numero, 1, PrtScreen,
                                     std::nullopt, std::nullopt, false, 102, 210) < 0)
                        falhou = true;
                }
                if (iniciou && !falhou) engine->PrintPageNumbers = false;
                // An empty value here is a wrongly configured layout.
                LinhaInicial = rs.value("LinhaInicial").toInt16();
                AlturaLinhas = rs.value("AlturaLinhas").toInt16();
                SaltoLinhas = rs.value("saltolinhas").toInt16();
                AlturaLinhasExtra = rs.value("AlturaLinhasExtra").toInt16();
                blnAlturaLinhasExtra = AlturaLinhasExtra > 0;
            }
        }
        if (!iniciou) {
            // Without paper settings the job starts on the engine's own paper.
            if (engine->init(nullptr, "Documento: " + Tipo + " " + Ano + "/" + Numero, 1, PrtScreen) < 0) falhou = true;
            else engine->PrintPageNumbers = false;
        }

        std::int32_t Last = 0;
        if (falhou) {
            engine->Abort();
        } else if (engine->Wait()) {
            seccao = "Cabeçalhos";
            output::DefineContextoDocumento(*connRead, Tipo, Numero, Ano);
            strSQLDocumento = MainQuery;
            rsDados.moveFirst();
            ImprimeCabecalho(*engine, Cambio);

            if (blnAlturaLinhasExtra) {
                blnSimulaLinhas = true;
                std::shared_ptr<Printer> contagem = makePrinter();
                contagem->setDryRun(true);
                std::string prt = PrtScreen;
                contagem->init(nullptr, tituloContagem, 1, prt, oriContagem, std::nullopt, false);
                contagem->PrintPageNumbers = false;
                const std::int32_t linhas = ImprimeLinhas(*contagem, Cambio);
                std::int16_t paginas = static_cast<std::int16_t>(contagem->PageCount());
                blnSimulaLinhas = false;
                contagem->Abort();
                contagem.reset();
                aTransporte.assign(1, RegistoCampo{});
                CalculaLimitesLinhas(LinhaInicial, AlturaLinhas, AlturaLinhasExtra, SaltoLinhas, paginas,
                                     static_cast<std::int16_t>(std::clamp<std::int32_t>(linhas, -32768, 32767)));
            }

            seccao = "Linhas A";
            Last = ImprimeLinhas(*engine, Cambio);

            if (!trim(SecondQuery).empty()) {
                seccao = "Linhas B";
                if (rsDados.isOpen() && rsDados.eof()) rsDados.moveFirst();
                db::Recordset rs = connRead->openRecordset(SecondQuery, secondParams);
                rsDadosB.load(rs);
                if (!rsDadosB.empty()) ImprimeLinhasB(*engine, Cambio);
                rsDadosB.clear();
            }
            seccao = "Rodapé";
            ImprimeRodape(*engine, Cambio, Last);
        }

        std::int32_t fim = 0;
        if (trim(strEmailDestino).empty()) {
            fim = engine->Show(connRead, true, 4, true, strNomeFicheiroGerar, "", "", "", false, ConfDoc_PrintPageCount,
                               ConfDoc_TotPag_X, ConfDoc_TotPag_Y, ConfDoc_TotPag_Comp, ConfDoc_TotPagAlign,
                               ConfDoc_TotPagFontName, ConfDoc_TotPagFontSize, ConfDoc_TotPag_Bold,
                               ConfDoc_TotPag_Italic, ConfDoc_TotPag_Underline, ConfDoc_TotPag_Color, Server, Login,
                               Password, Database);
        } else {
            fim = engine->Show(connRead, true, 4, true, strNomeFicheiroGerar, strEmailDestino, "", "", blnApenasEMail,
                               ConfDoc_PrintPageCount, ConfDoc_TotPag_X, ConfDoc_TotPag_Y, ConfDoc_TotPag_Comp,
                               ConfDoc_TotPagAlign, ConfDoc_TotPagFontName, ConfDoc_TotPagFontSize,
                               ConfDoc_TotPag_Bold, ConfDoc_TotPag_Italic, ConfDoc_TotPag_Underline,
                               ConfDoc_TotPag_Color, Server, Login, Password, Database);
        }
        if (falhou || fim != 0) {
            lastError_ = engine->LastError().empty() ? "O trabalho de impressão não foi concluído." : engine->LastError();
            return false;
        }
        return true;
    } catch (const std::exception& e) {
        // A wrongly configured layout: told in the activity log, never on a
        // screen, and answered as a failed print (no file).
        std::int32_t numero = err::InternalError;
        std::string descricao = e.what();
        if (auto* a = dynamic_cast<const AutomationError*>(&e)) {
            numero = a->number();
            descricao = a->description();
        }
        lastError_ = "O Documento não deverá estar devidamente configurado.\r" + std::to_string(numero) + "\r" +
                     descricao + "\r" + seccao;
        engine.reset();
        try {
            frame::RegistaLogGeral(*connRead, "IMP", "N", Tipo, Numero, Ano, "", "", lastError_,
                                   "Impressão do documento pelo formato " + Config, Currency{}, "", true);
        } catch (...) {
        }
        return false;
    }
}

} // namespace wcv::print::layout
