#include "fiscal/signature.hpp"
#include "util/text_chars.hpp"

#include <optional>

#include "fiscal/doc_number.hpp"
#include "fiscal/db_read.hpp"
#include "fiscal/fiscal_util.hpp"
#include "fiscal/process_class.hpp"
#include "fiscal/signature_text.hpp"
#include "frame/record_helpers.hpp"
#include "platform/signing/signer.hpp"
#include "wcorvelin/collection.hpp"

namespace wcv::fiscal {

using detail::firstValue;
using detail::numberOf;
using detail::textOf;
namespace signing = platform::signing;

namespace {

// A date text bound for comparison with a date column: the date value when
// the text is one, else the text itself.
db::Param dateParam(std::string_view data) {
    if (auto d = Date::parseIso(data)) return db::Param(Variant(*d));
    return db::Param(Variant(std::string(data)));
}

// The signature of the previous document of the chain: the same type and
// year, the highest number below `numero` (compared as text). Read without
// the no-lock hint, through the caller's connection, so that the caller's own
// uncommitted documents count.
std::string previousHashSql(std::string_view table) {
    return "Select Top 1 Hash From " + std::string(table) +
           " Where Tipo = ? And Ano = ? And Numero < ? Order By Numero Desc";
}
std::string previousHash(db::Connection& conn, std::string_view table, std::string_view tipo,
                         std::string_view ano, std::string_view numero) {
    auto v = firstValue(conn, previousHashSql(table), {std::string(tipo), std::string(ano), std::string(numero)});
    return v ? textOf(*v) : std::string();
}

// The sequence check (ValidaSequencia). When `anterior` is given and the
// check reads `cadeia`, the table of the signature chain, the previous
// document's signature is read in the same statement and handed back there
// (left unset otherwise).
bool sequencia(db::Connection& conn, std::string_view tipo, std::string_view numero, std::string_view data,
               std::string_view cadeia, std::optional<std::string>* anterior) {
    std::string modulo = frame::ObtemCampo(conn, "TabTipoMov", "Modulo", "Codigo", tipo);
    std::string ano(data.substr(0, 4));
    std::string folded = foldCase(modulo);
    std::string table;
    if (folded == foldCase("CL") || folded == foldCase("FC")) table = "MovCliente";
    else if (folded == foldCase("FO") || folded == foldCase("FF")) table = "MovFornece";
    else if (tipo.size() > 3 && (tipo.substr(0, 4) == "ENCO" || tipo.substr(0, 4) == "ORCA")) table = "MovProcessos";
    else return true;

    double eRecibo = numberOf(Variant(frame::ObtemCampo(conn, "TabTipoMov", "Recibo", "Codigo", tipo)));
    std::string coluna = eRecibo == 1 ? "DataPrint" : "Data";

    const bool comAnterior = anterior && table == cadeia;
    db::Params params = {std::string(tipo), ano, dateParam(data), std::string(tipo), ano, std::string(numero)};
    if (comAnterior) params.insert(params.end(), {std::string(tipo), ano, std::string(numero)});
    db::Recordset rs = conn.openRecordset(TextoSequencia(table, coluna, comAnterior), params);
    const Variant later = rs.eof() ? Variant() : rs.field(0).value();
    const Variant higher = rs.eof() ? Variant() : rs.field(1).value();
    if (comAnterior) *anterior = rs.eof() ? std::string() : textOf(rs.field(2).value());
    rs.close();

    if (!later.isNull() && !later.isEmpty()) return false;
    if (!higher.isNull() && !higher.isEmpty()) {
        if (numberOf(higher) > numberOf(Variant(std::string(numero)))) return false;
    }
    return true;
}

std::string_view tableOfCliFor(std::string_view cliFor) {
    if (cliFor == "C") return "MovCliente";
    if (cliFor == "F") return "MovFornece";
    return {};
}

// Signs the text with the installation key.
std::string signText(const std::string& text) { return signing::signWithInstallationKey(text); }

} // namespace

bool AssinaturaActiva() { return true; }

std::string TextoRecuperacaoSemReferencias() {
    return std::string("Este Tipo de Movimento não pode ser movimentado nesta opção!") + std::string(kCrLf) +
           "Considerado Cópia de Documento Original (Recuperação)";
}

std::string TextoSequenciaDocumento(std::string_view tipo, std::string_view numero, std::string_view data) {
    std::string t = "Existem movimentos com o Número ou Data Superior para o Tipo de Movimento ";
    t.append(tipo).append("!").append(kCrLf).append("(Doc. nº").append(numero).append(" de ").append(data);
    t += ")";
    return t;
}

std::string TextoSequenciaProcesso(std::string_view tipo) {
    std::string t = "Existem movimentos com o Número ou Data Superior para o Tipo de Movimento -> ";
    t.append(tipo).append("!");
    return t;
}

std::string TextoAssinaturaVazia() { return "O componente de assinatura devolveu uma assinatura vazia."; }

bool AssinaDocumento(db::Connection& conn, std::string& hash, int& hashControl, std::string& notaCertificacao,
                     db::Connection& connQuery, std::string_view tipo, std::string_view numero, std::string_view data,
                     std::string& sysDate, Currency total, std::string_view cliFor, bool validaSequencia,
                     std::string_view serieRecuperado, std::string_view numeroRecuperado, const Variant& valorIRS) {
    Currency irs = db::amountOrZero(valorIRS);
    hash.clear();
    notaCertificacao.clear();
    hashControl = 0;

    // The movement type; a type without a row counts as 0 and empty texts.
    int controloHash = 0, copia = 0, manual = 0, recibo = 0;
    std::string classe, recClassificaAnt2018;
    {
        db::Recordset rs = connQuery.openRecordset(
            "Select ControloHash, CopiaDocumentoOriginal, CopiaDocumentoOriginal_Manual, TipoMovClassifica, "
            "Recibo, RecClassificaAnt2018 From TabTipoMov With (NoLock) Where Codigo = ?",
            {std::string(tipo)});
        if (!rs.eof()) {
            // A Null flag is an error of the type's set-up: raised (toInt32 refuses Null).
            controloHash = rs.value("ControloHash").toInt32();
            copia = rs.value("CopiaDocumentoOriginal").toInt32();
            manual = rs.value("CopiaDocumentoOriginal_Manual").toInt32();
            classe = rs.value("TipoMovClassifica").toString();
            recibo = rs.value("Recibo").toInt32();
            recClassificaAnt2018 = rs.value("RecClassificaAnt2018").toString();
        }
    }
    const bool recuperacao = copia == 1;

    // Documents before 2011 are signed only when the company asks for it.
    // (blank or unreadable counts as 0)
    double activaAntes2011 = numberOf(Variant(frame::ObtemCampo(conn, "ParamGeral", "ActivaHashAntes2011", "", "")));
    if (activaAntes2011 == 0 && data < "2011-01-01") controloHash = 0;

    if (controloHash == 0) {
        if (data < "2011-01-01") {
            notaCertificacao = kFraseAntes2011;
        } else if (recuperacao) {
            if (text::isBlank(serieRecuperado) || text::isBlank(numeroRecuperado)) {
                notaCertificacao = TextoRecuperacaoSemReferencias();
                return false;
            }
            notaCertificacao = SufixoCopia(classe, manual == 1, serieRecuperado, numeroRecuperado).substr(1);
            if (recibo == 1 && data < "2018-01-01" && (recClassificaAnt2018 == "@@@" || recClassificaAnt2018.empty()))
                notaCertificacao = kFraseCertificado;
            controloHash = 1;
        } else {
            notaCertificacao = kFraseCertificado;
        }
        hash.clear();
        hashControl = 0;
        if (!recuperacao) return true;
    }

    // The sequence check reads the previous signature of the chain with it.
    std::optional<std::string> lida;
    if (controloHash == 1 && validaSequencia &&
        !sequencia(connQuery, tipo, numero, data, tableOfCliFor(cliFor), &lida)) {
        notaCertificacao = TextoSequenciaDocumento(tipo, numero, data);
        return false;
    }

    sysDate = FormataSysDate(sysDate);
    std::string gross = GrossTotalText(total + irs);
    std::string_view table = tableOfCliFor(cliFor);
    if (table.empty()) raise(err::InvalidCall, "Documento de terceiro desconhecido: \"" + std::string(cliFor) + "\"");
    std::string anterior = lida ? *lida : previousHash(connQuery, table, tipo, data.substr(0, 4), numero);

    std::string texto =
        TextoAssinatura(data, sysDate, ObtemNumDocAT(classe, tipo, numero, data), gross, anterior);
    hashControl = 1;
    hash = signText(texto);

    if (signing::isBlank(hash)) {
        // No signature: the document must not be written; say why.
        hash.clear();
        hashControl = 0;
        notaCertificacao = TextoAssinaturaVazia();
        return false;
    }
    notaCertificacao = FraseAssinado(hash);
    if (recuperacao) notaCertificacao += SufixoCopia(classe, manual == 1, serieRecuperado, numeroRecuperado);
    hashControl = 1;
    return true;
}

bool AssinaDocumentoProcessos(std::string& hash, int& hashControl, std::string& notaCertificacao,
                              db::Connection& conn, std::string_view tipo, std::string_view numero,
                              std::string_view data, std::string& sysDate, Currency total, bool validaSequencia,
                              const Variant& valorIRS) {
    std::string classe = ClassificaTipoProcesso(tipo);
    Currency irs = db::amountOrZero(valorIRS);
    hash.clear();
    notaCertificacao.clear();
    hashControl = 0;

    std::optional<std::string> lida;
    if (validaSequencia && !sequencia(conn, tipo, numero, data, "MovProcessos", &lida)) {
        notaCertificacao = TextoSequenciaProcesso(tipo);
        return false;
    }
    sysDate = FormataSysDate(sysDate);
    std::string gross = GrossTotalText(total + irs);
    std::string anterior = lida ? *lida : previousHash(conn, "MovProcessos", tipo, data.substr(0, 4), numero);
    std::string texto =
        TextoAssinatura(data, sysDate, ObtemNumDocAT(classe, tipo, numero, data), gross, anterior);
    hashControl = 1;
    hash = signText(texto);
    if (signing::isBlank(hash)) {
        hash.clear();
        hashControl = 0;
        notaCertificacao = TextoAssinaturaVazia();
        return false;
    }
    notaCertificacao = FraseAssinado(hash);
    return true;
}

std::string TextoSequencia(std::string_view tabela, std::string_view coluna, bool comAnterior) {
    const std::string t(tabela), c(coluna);
    std::string sql = "Select (Select Max(" + c + ") From " + t + " With (NoLock) Where Tipo = ? And Ano = ? And " + c +
                      " > ?) As Ultima, (Select Max(Numero) From " + t +
                      " With (NoLock) Where Tipo = ? And Ano = ? And Numero > ?) As Maior";
    if (comAnterior) sql += ", (" + previousHashSql(tabela) + ") As Anterior";
    return sql;
}

bool ValidaSequencia(db::Connection& conn, std::string_view tipo, std::string_view numero, std::string_view data) {
    return sequencia(conn, tipo, numero, data, {}, nullptr);
}

bool ValidaAssinatura(db::Connection& conn, std::string_view hash, int /*hashControl*/, std::string_view tipo,
                      std::string_view numero, std::string_view data, std::string& dataSys, Currency total,
                      std::string_view cliFor, const Variant& valorIRS, const Variant& versaoApp) {
    // Every step carries on past its own failure; the answer is False when the
    // signature cannot be made.
    Currency irs;
    try {
        irs = db::amountOrZero(valorIRS);
    } catch (const AutomationError&) {
    }
    std::string versao = textOf(versaoApp);
    dataSys = FormataSysDate(dataSys);
    std::string ano(data.substr(0, 4));

    // Documents written before withholdings entered the gross total were
    // signed over the total alone.
    std::string gross;
    try {
        gross = GrossTotalText(versao < "000400000254" ? total : total + irs);
    } catch (const AutomationError&) {
        gross = GrossTotalText(total);
    }

    std::string anterior, docNo;
    std::string_view table = tableOfCliFor(cliFor);
    if (!table.empty()) {
        try {
            auto v = firstValue(conn,
                                "Select Top 1 Hash From " + std::string(table) +
                                    " With (NoLock) Where Tipo = ? And Ano = ? And Numero < ? Order By Numero Desc",
                                {std::string(tipo), ano, std::string(numero)});
            if (v) anterior = textOf(*v);
        } catch (const AutomationError&) {
        }
        try {
            auto v = firstValue(conn,
                                "Select Top 1 NumDocAT From " + std::string(table) +
                                    " With (NoLock) Where Tipo = ? And Numero = ? And Ano = ?",
                                {std::string(tipo), std::string(numero), ano});
            if (v) docNo = textOf(*v);
        } catch (const AutomationError&) {
        }
    }
    std::string texto = TextoAssinatura(data, dataSys, docNo, gross, anterior);
    try {
        return signing::verifyWithInstallationKey(texto, hash);
    } catch (const AutomationError&) {
        return false;
    }
}

std::string AssinaRegisto(bool grava, db::Connection& conn, std::string_view tipo, std::string_view numero,
                          std::string_view ano, std::string& versao) {
    if (text::isBlank(versao)) versao = frame::ObtemCampo(conn, "Actualiza", "Versao", "", "");
    std::string contribuinte = frame::ObtemCampo(conn, "ParamGeral", "ContribuinteEmpresa", "", "");

    // A registration signature that cannot be made is a failure of the
    // document's writing: raised, never stored empty.
    std::string assinatura = signText(TextoRegisto(tipo, numero, ano, versao, contribuinte));
    if (signing::isBlank(assinatura)) raise(err::InvalidCall, TextoAssinaturaVazia());

    if (grava) {
        // Only the table of the document's own module holds the document.
        std::string modulo = frame::ObtemCampo(conn, "TabTipoMov", "Modulo", "Codigo", tipo);
        std::string table = (modulo == "FO" || modulo == "FF") ? "MovFornece" : "MovCliente";
        auto n = conn.execute("Update " + table + " Set Registo = ? Where Tipo = ? And Numero = ? And Ano = ?",
                              {assinatura, std::string(tipo), std::string(numero), std::string(ano)});
        if (n == 0)
            raise(err::InvalidCall, "A assinatura de registo não foi guardada: o documento " + std::string(tipo) + " " +
                                        std::string(numero) + "/" + std::string(ano) + " não existe em " + table + ".");
    }
    return assinatura;
}

} // namespace wcv::fiscal
