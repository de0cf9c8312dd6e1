#include <vector>
#include "fiscal/seal.hpp"
#include "util/text_chars.hpp"

#include "fiscal/db_read.hpp"
#include "fiscal/fiscal_util.hpp"
#include "fiscal/seal_text.hpp"
#include "fiscal/signature.hpp"
#include "fiscal/signature_text.hpp"
#include "frame/record_helpers.hpp"
#include "platform/signing/signer.hpp"
#include "util/ciphers.hpp"
#include "util/codepage.hpp"
#include "wcorvelin/collection.hpp"

namespace wcv::fiscal {

using detail::firstValue;
using detail::numberOf;
using detail::textOf;

namespace {

constexpr long long kVersaoSeloControlo = 400000345; // from here on: the control seal
constexpr long long kVersaoLinhasOrdenadas = 400000350;
constexpr long long kVersaoNumDocAT = 400000475;

// The value of a column of the current row; Empty when the row has no such column.
Variant col(const db::Recordset& rs, std::string_view name) {
    const int at = rs.indexOf(name); // the column is found once
    return at < 0 ? Variant() : rs.value(at);
}

struct TipoMov {
    bool found = false;
    std::string modulo;
    double recibo = 0;
    double guiaTransp = 0;
};

TipoMov readTipoMov(db::Connection& conn, std::string_view tipo) {
    TipoMov t;
    db::Recordset rs = conn.openRecordset(
        "Select Modulo, Recibo, GuiaTransp From TabTipoMov With (NoLock) Where Codigo = ?", {std::string(tipo)});
    if (rs.eof()) return t;
    t.found = true;
    t.modulo = textOf(rs.value("Modulo"));
    t.recibo = numberOf(rs.value("Recibo"));
    t.guiaTransp = numberOf(rs.value("GuiaTransp"));
    return t;
}

const char* const kTransporte[] = {
    "Data_Inicio", "Hora_Inicio", "Data_Fim", "Hora_Fim", "Data_Recepcao", "Data_Entrega",
    "Carga_EntregaID", "Carga_Armazem", "Carga_ArmazemDescricao", "Carga_Localizacao", "Carga_CodPostal",
    "Carga_Rua", "Carga_Policia", "Carga_Morada", "Carga_Localidade", "Carga_Distrito", "Carga_Pais",
    "Descarga_EntregaID", "Descarga_Armazem", "Descarga_ArmazemDescricao", "Descarga_Localizacao",
    "Descarga_CodPostal", "Descarga_Rua", "Descarga_Policia", "Descarga_Morada", "Descarga_Localidade",
    "Descarga_Distrito", "Descarga_Pais",
};

// The columns of a line that its part of the seal is made of, in the order
// of the seal: type, number and date (kept from the line before when Null),
// then texts and amounts.
enum class Parte { Chave, Texto, Valor };
struct LinhaColuna {
    const char* nome;
    Parte parte;
};
const LinhaColuna kLinhaColunas[] = {
    {"Tipo", Parte::Chave},           {"Numero", Parte::Chave},           {"Data", Parte::Chave},
    {"Codigo", Parte::Texto},         {"Descricao", Parte::Texto},        {"Preco", Parte::Valor},
    {"PrecoAplicado", Parte::Valor},  {"QuantNormal", Parte::Valor},      {"IvaTabela", Parte::Texto},
    {"IvaTaxa", Parte::Valor},        {"ValorIva", Parte::Valor},         {"DescontoPer1", Parte::Valor},
    {"DescontoPer2", Parte::Valor},   {"DescontoPer3", Parte::Valor},     {"DescontoPerGeral", Parte::Valor},
    {"ValDescontoGeral", Parte::Valor}, {"ValDesconto1", Parte::Valor},   {"ValDesconto2", Parte::Valor},
    {"ValDesconto3", Parte::Valor},   {"TotalDesconto", Parte::Valor},    {"Terceiro", Parte::Texto},
    {"Unidade", Parte::Texto},        {"AfectaStk", Parte::Texto},        {"Armazem", Parte::Texto},
    {"ValorIliq", Parte::Valor},      {"TaxaIRS", Parte::Valor},          {"ValorIRS", Parte::Valor},
    {"GuiaRef", Parte::Texto},        {"DataDisposicao", Parte::Texto},   {"ChaveDevolucao", Parte::Texto},
    {"TipoGuia", Parte::Texto},       {"NumGuia", Parte::Texto},          {"DataGuia", Parte::Texto},
    {"TipoEncomenda", Parte::Texto},  {"NumEncomenda", Parte::Texto},     {"ObsLinha", Parte::Texto},
    {"Identifica", Parte::Texto},     {"IdentificaRelacionado", Parte::Texto},
};

// The lines of a document, only the columns of the seal: a line has a
// hundred more. A line table that lacks one of them (an older one) is read
// whole, and the missing column reads as absent, as it always did.
db::Recordset linhasDoSelo(db::Connection& conn, const std::string& lineTable, bool ordenadas, const db::Params& key) {
    std::string cols;
    for (const LinhaColuna& c : kLinhaColunas) cols += std::string(cols.empty() ? "" : ", ") + c.nome;
    const std::string tail = " From " + lineTable + " With (NoLock) Where Tipo = ? And Numero = ? And Ano = ?" +
                             (ordenadas ? " Order by NumRegisto" : "");
    try {
        return conn.openRecordset("Select " + cols + tail, key);
    } catch (const AutomationError&) {
        return conn.openRecordset("Select *" + tail, key);
    }
}

} // namespace

namespace {

// TextoSeloControlo; `antigo`, when given, is set when the document is older
// than the control seal (its header carries the header seal instead).
std::string textoSelo(db::Connection& conn, std::string& tipo, std::string& numero, std::string_view ano, bool usaLog,
                      bool* antigo) {
    if (antigo) *antigo = false;
    if (!AssinaturaActiva() || ano < "2011") return {};
    TipoMov tm = readTipoMov(conn, tipo);
    std::string_view mainTable = detail::headerTableOfModule(tm.modulo);
    if (!tm.found || text::isBlank(tm.modulo) || mainTable.empty()) return {};
    const bool fornecedor = mainTable == "MovFornece";
    const std::string headerTable = (usaLog ? "Log_" : "") + std::string(mainTable);

    std::string lineTable;
    if (tm.modulo == "FC" || tm.modulo == "FF") {
        if (usaLog) lineTable = "Log_MovProduto";
        else lineTable = tm.guiaTransp == 1 ? "HistoricoGuias" : "MovProduto";
    }
    const db::Params key = {tipo, numero, std::string(ano)};

    // The header, its transport data, and the count of its lines (which the
    // header's part carries), in one statement.
    std::string sql = "Select H.*";
    for (const char* c : kTransporte) sql += std::string(", D.") + c;
    sql += ", (Select Count(*) From DadosTransporte X";
    if (!fornecedor) sql += " With (NoLock)";
    sql += " Where X.Tipo = H.Tipo And X.Numero = H.Numero And X.Ano = H.Ano) As MContaDadosTransporte";
    db::Params params;
    if (!lineTable.empty()) {
        sql += ", (Select Count(*) From " + lineTable +
               " With (NoLock) Where Tipo = ? And Numero = ? And Ano = ? And NumRegisto > 0) As MContaLinhas";
        params = key;
    }
    params.insert(params.end(), key.begin(), key.end());
    sql += " From " + headerTable +
           " H With (NoLock) Left Outer Join DadosTransporte D With (NoLock) On D.Tipo = H.Tipo And D.Numero = "
           "H.Numero And D.Ano = H.Ano Where H.Tipo = ? And H.Numero = ? And H.Ano = ?";

    SealWriter w;
    w.reserve(8192); // a header and ten lines take some 5,000 bytes
    std::string versaoApp;
    std::string linhaTipo = tipo, linhaNumero = numero, linhaData;
    {
        db::Recordset rs = conn.openRecordset(sql, params);
        if (!rs.eof()) {
            versaoApp = textOf(col(rs, "VersaoApp"));
            // An older document carries the header seal instead (see GeraSeloControloCabecalho).
            if (VersaoValor(versaoApp) < kVersaoSeloControlo) {
                if (antigo) *antigo = true;
                return {};
            }
            const std::int64_t lineCount =
                lineTable.empty() ? 0 : static_cast<std::int64_t>(numberOf(col(rs, "MContaLinhas")));
            const bool recibo = tm.recibo == 1;
            auto text = [&](std::string_view c) { return textOf(col(rs, c)); };
            auto amount = [&](std::string_view c) { return seal::amount(col(rs, c)); };
            auto supplierZero = [&](std::string_view c) { return fornecedor ? std::string("0") : amount(c); };

            tipo = textOf(col(rs, "Tipo"));
            numero = textOf(col(rs, "Numero"));
            std::string data = recibo ? (fornecedor ? std::string() : text("DataPrint")) : text("Data");
            w.field(tipo).field(numero).field(data).field(ano);
            for (const char* c : {"Codigo", "Descricao", "Contribuinte", "Morada", "Local", "CodPostal", "Pais",
                                  "Afecta", "Modulo", "Utilizador", "Armazem", "Matricula", "Carga", "Descarga",
                                  "NotaCertificacao", "VersaoApp", "TabIva1", "TabIva2", "TabIva3", "TabIva4"})
                w.field(text(c));
            for (const char* c : {"TaxIva1", "TaxIva2", "TaxIva3", "TaxIva4", "Valor1", "Valor2", "Valor3", "Valor4",
                                  "Desconto1", "Desconto2", "Desconto3", "Desconto4", "ValIva1", "ValIva2",
                                  "ValIva3", "ValIva4", "IncidIRS", "ValorIRS", "DescFinPer", "DescFinVal",
                                  "DescontoPP"})
                w.field(amount(c));
            w.field(supplierZero("DescontoFinanceiroPERC")).field(supplierZero("DescontoFinanceiro"));
            w.field(amount("Valor")).field(amount("IVA")).field(amount("Desconto"));
            w.field(recibo ? supplierZero("TotalDocPrint") : amount("TotalDoc"));
            w.field(supplierZero("Juro")).field(supplierZero("ImpSelo"));
            w.field(seal::whole(col(rs, "CondPag")));
            for (const char* c : {"DataVenc", "PagaComo", "Observa", "Cambio"}) w.field(text(c));
            w.field(seal::regionalAmount(col(rs, "ValCambio")));
            w.field(seal::stamp(col(rs, "DataSys")));
            for (const char* c : {"TabIva1MotivoIse", "TabIva2MotivoIse", "TabIva3MotivoIse", "TabIva4MotivoIse",
                                  "AtDocCodeID", "TipoRetencao", "MotivoRetencao", "IvaCaixa_DataVenc"})
                w.field(text(c));
            const bool transporte = numberOf(col(rs, "MContaDadosTransporte")) > 0;
            for (const char* c : kTransporte) w.field(transporte ? text(c) : std::string());
            if (VersaoValor(versaoApp) >= kVersaoNumDocAT) w.field(text("NumDocAT"));
            w.count(lineCount);
            w.endPart();
            linhaTipo = tipo;
            linhaNumero = numero;
            linhaData = data;
        }
    }

    if (!lineTable.empty()) {
        db::Recordset rs = linhasDoSelo(conn, lineTable, VersaoValor(versaoApp) >= kVersaoLinhasOrdenadas, key);
        // Every line has the same columns: their positions are found once
        // (-1: a column the table lacks, which reads as absent).
        int posicao[std::size(kLinhaColunas)];
        for (std::size_t i = 0; i < std::size(kLinhaColunas); ++i) posicao[i] = rs.indexOf(kLinhaColunas[i].nome);
        std::string* chave[] = {&linhaTipo, &linhaNumero, &linhaData};
        for (; !rs.eof(); rs.moveNext()) {
            std::size_t i = 0;
            for (; i < std::size(kLinhaColunas) && kLinhaColunas[i].parte == Parte::Chave; ++i) {
                // Type, number and date keep the previous row's values when Null.
                if (posicao[i] < 0) continue;
                Variant x = rs.value(posicao[i]);
                if (!x.isNull() && !x.isEmpty()) *chave[i] = x.toString();
            }
            w.field(linhaTipo).field(linhaNumero).field(linhaData).field(ano);
            for (; i < std::size(kLinhaColunas); ++i) {
                const Variant x = posicao[i] < 0 ? Variant() : rs.value(posicao[i]);
                w.field(kLinhaColunas[i].parte == Parte::Valor ? seal::amount(x) : textOf(x));
            }
            w.endPart();
        }
        tipo = linhaTipo;
        numero = linhaNumero;
    }
    return w.str();
}

} // namespace

std::string TextoSeloControlo(db::Connection& conn, std::string& tipo, std::string& numero, std::string_view ano,
                              bool usaLog) {
    return textoSelo(conn, tipo, numero, ano, usaLog, nullptr);
}

std::string GeraSeloControloDocumento(bool grava, db::Connection& conn, std::string& tipo, std::string& numero,
                                      std::string_view ano, bool usaLog) {
    if (!AssinaturaActiva() || ano < "2011") return {};
    TipoMov tm = readTipoMov(conn, tipo);
    std::string_view mainTable = detail::headerTableOfModule(tm.modulo);
    if (!tm.found || mainTable.empty()) return {};
    const std::string headerTable = (usaLog ? "Log_" : "") + std::string(mainTable);

    // The seal's text, read with the header; older documents carry the
    // header seal instead (client modules only).
    bool antigo = false;
    std::string plain = textoSelo(conn, tipo, numero, ano, usaLog, &antigo);
    if (antigo) {
        if (tm.modulo == "CL" || tm.modulo == "FC") {
            std::string a(ano);
            (void)GeraSeloControloCabecalho(grava ? -1 : 0, conn, tipo, numero, a, usaLog ? -1 : 0);
        }
        return {};
    }
    if (text::isBlank(plain)) return {};
    auto cifrado = util::encryptNovo(plain);
    if (!cifrado || cifrado->empty())
        raise(err::InvalidCall, "O selo de controlo do documento não pode ser cifrado: a chave de cifra geral não "
                                "está disponível nas definições da instalação.");
    if (grava) {
        conn.executeBehind("Update " + headerTable + " Set Hash_Varno = ? Where Tipo = ? And Numero = ? And Ano = ?",
                           {*cifrado, tipo, numero, std::string(ano)});
    }
    return *cifrado;
}

std::string TextoSeloCabecalho(db::Connection& conn, std::string& tipo, std::string& numero, std::string& ano) {
    std::string modulo = frame::ObtemCampo(conn, "TabTipoMov", "Modulo", "Codigo", tipo);
    HeaderSealWriter w;
    // Values of a missing row: the key, the type's module, empty texts, zero amounts.
    std::vector<std::string> texts(24), amounts(30, "0");
    texts[0] = tipo;
    texts[1] = numero;
    texts[3] = ano;
    texts[12] = modulo;
    std::string table = "MovCliente";
    for (int pass = 0; pass < 2; ++pass) {
        bool switchToLog = false;
        try {
            db::Recordset rs = conn.openRecordset(
                "Select * From " + table + " With (NoLock) Where Tipo = ? And Numero = ? And Ano = ?",
                {tipo, numero, ano});
            if (rs.eof()) break;
            std::string estado = rs.hasField("Estado") && !rs.value("Estado").isNull() ? textOf(rs.value("Estado")) : "N";
            if (estado == "A" && pass == 0) {
                switchToLog = true;
            } else {
                auto text = [&](std::string_view c, std::string_view fallback = {}) {
                    Variant v = col(rs, c);
                    return (v.isNull() || v.isEmpty()) ? std::string(fallback) : v.toString();
                };
                auto amount = [&](std::string_view c) { return seal::amount(col(rs, c)); };
                texts[0] = text("Tipo", tipo);
                texts[1] = text("Numero", numero);
                texts[2] = text("Data");
                texts[3] = text("Ano", ano);
                const char* t5[] = {"Codigo", "Descricao", "Contribuinte", "Morada", "Local", "CodPostal", "Pais", "Afecta"};
                for (int i = 0; i < 8; ++i) texts[static_cast<std::size_t>(4 + i)] = text(t5[i]);
                texts[12] = text("Modulo", modulo);
                const char* t14[] = {"Utilizador", "Armazem", "Matricula", "Carga", "Descarga", "NotaCertificacao",
                                     "VersaoApp", "TabIva1", "TabIva2", "TabIva3", "TabIva4"};
                for (int i = 0; i < 11; ++i) texts[static_cast<std::size_t>(13 + i)] = text(t14[i]);
                const char* a[] = {"TaxIva1", "TaxIva2", "TaxIva3", "TaxIva4", "Valor1", "Valor2", "Valor3",
                                   "Valor4", "Desconto1", "Desconto2", "Desconto3", "Desconto4", "ValIva1",
                                   "ValIva2", "ValIva3", "ValIva4", "Portes", "IncidIRS", "ValorIRS", "Juro",
                                   "ImpSelo", "DescFinPer", "DescFinVal", "DescontoPP", "DescontoFinanceiroPERC",
                                   "DescontoFinanceiro", "Valor", "IVA", "Desconto", "TotalDoc"};
                for (int i = 0; i < 30; ++i) amounts[static_cast<std::size_t>(i)] = amount(a[i]);
                tipo = texts[0];
                numero = texts[1];
                ano = texts[3];
            }
        } catch (const AutomationError&) {
            break; // a failing read counts as no row
        }
        if (!switchToLog) break;
        table = "Log_MovCliente";
    }
    for (const auto& t : texts) w.value(t);
    for (const auto& a : amounts) w.value(a);
    return w.str();
}

std::string GeraSeloControloCabecalho(int grava, db::Connection& conn, std::string& tipo, std::string& numero,
                                      std::string& ano, int /*usaLog*/) {
    std::string modulo = frame::ObtemCampo(conn, "TabTipoMov", "Modulo", "Codigo", tipo);
    if (text::isBlank(modulo) || !(modulo == "CL" || modulo == "FC")) return {};

    // Which table holds the row read: the Log_ copy for an annulled document.
    bool annulled = false;
    try {
        auto v = firstValue(conn, "Select Estado From MovCliente With (NoLock) Where Tipo = ? And Numero = ? And Ano = ?",
                            {tipo, numero, ano});
        annulled = v && textOf(*v) == "A";
    } catch (const AutomationError&) {
    }
    std::string texto = TextoSeloCabecalho(conn, tipo, numero, ano);
    std::string selo;
    try {
        selo = platform::signing::signWithInstallationKey(texto);
    } catch (const AutomationError&) {
        selo.clear();
    }
    // An empty seal never replaces a stored one.
    if (grava == -1 && !text::isBlank(selo)) {
        std::vector<const char*> tables{"MovCliente"};
        if (annulled) tables.insert(tables.begin(), "Log_MovCliente");
        for (const char* table : tables) {
            try {
                conn.execute(std::string("Update ") + table +
                                 " Set Hash_Varno = ? Where Tipo = ? And Numero = ? And Ano = ?",
                             {selo, tipo, numero, ano});
            } catch (const AutomationError&) {
            }
        }
    }
    return selo;
}

std::string TextoAnomaliaDocumento(std::string_view tipo, std::string_view numero, std::string_view ano) {
    std::string t = "Foi detectada uma anomalia no documento ";
    t.append(tipo).append(" nº").append(numero).append(" de ").append(ano).append("!").append(kCrLf);
    t += "Favor de contactar o fornecedor do programa.";
    return t;
}

bool ValidaSeloControlo(db::Connection& conn, std::string& tipo, std::string& numero, std::string& ano,
                        int /*mostraMsg*/) {
    if (!AssinaturaActiva()) return true;
    if (ano < "2011") return true;
    std::string modulo = frame::ObtemCampo(conn, "TabTipoMov", "Modulo", "Codigo", tipo);
    std::string table(detail::headerTableOfModule(modulo));
    if (table.empty()) return true;

    db::Recordset rs = conn.openRecordset(
        "Select VersaoApp, Hash_Varno, Estado From " + table + " With (NoLock) Where Tipo = ? And Numero = ? And Ano = ?",
        {tipo, numero, ano});
    if (rs.eof()) {
        rs.close();
        // A document without a header row passes when receipt lines carry its key.
        return frame::ContaRegistos(conn, "LinRec", "", "and TipoRec=? and NumRec=? and AnoRec=?", "", false,
                                    {tipo, numero, ano}) > 0;
    }
    std::string versao = textOf(rs.value("VersaoApp"));
    std::string guardado = textOf(rs.value("Hash_Varno"));
    std::string estado = textOf(rs.value("Estado"));
    rs.close();

    if (VersaoValor(versao) < kVersaoSeloControlo) {
        std::string refeito = GeraSeloControloCabecalho(0, conn, tipo, numero, ano, 0);
        return refeito == guardado;
    }

    auto matches = [&](bool usaLog, const std::string& stored) {
        std::string t = tipo, n = numero;
        std::string plain = TextoSeloControlo(conn, t, n, ano, usaLog);
        auto storedPlain = util::decryptNovo(stored);
        // The seal was enciphered from the text's bytes in the installation's
        // code page, where a character the page lacks became "?": the fresh
        // text is compared in the same bytes, so that a document stored with
        // such a character (by an older version, or another writer) still
        // matches its seal.
        return storedPlain && text::toAnsi(*storedPlain) == text::toAnsi(plain);
    };
    bool result = matches(false, guardado);
    if (estado == "A") {
        auto v = firstValue(conn,
                            "Select Hash_Varno From Log_" + table +
                                " With (NoLock) Where Tipo = ? And Numero = ? And Ano = ?",
                            {tipo, numero, ano});
        if (!v) result = false;
        else if (!matches(true, textOf(*v))) result = false;
    }
    return result;
}

} // namespace wcv::fiscal
