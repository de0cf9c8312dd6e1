// Sums over a document's line taxes and the upkeep of one line's taxes.
#include <string>

#include "taxes/impostos.hpp"
#include "taxes/impostos_internal.hpp"
#include "util/text_chars.hpp"

namespace wcv::taxes {

using namespace detail;

namespace {

Currency somaColuna(db::Connection& conn, const std::string& sql, const db::Params& params, const char* coluna) {
    db::Recordset rs = conn.openRecordset(sql, params);
    Currency total;
    for (; !rs.eof(); rs.moveNext()) total += valor(rs.value(coluna));
    return total;
}

// The document key and partner, then the optional product and line.
void chaveDocumento(std::string& sql, db::Params& params, std::string_view cliFor, std::string_view terceiro,
                    std::string_view tipo, std::string_view numero, std::string_view ano) {
    sql += " Where Tipo = ? And Numero = ? And Ano = ? And CliFor = ? And Terceiro = ?";
    params.insert(params.end(), {std::string(tipo), std::string(numero), std::string(ano), std::string(cliFor),
                                 std::string(terceiro)});
}
void produtoELinha(std::string& sql, db::Params& params, std::string_view produto, std::string_view identifica) {
    if (!text::trim(produto).empty()) {
        sql += " And Produto = ?";
        params.emplace_back(std::string(produto));
    }
    if (!text::trim(identifica).empty()) {
        sql += " And Identifica = ?";
        params.emplace_back(std::string(identifica));
    }
}

// Key fields of a line that must be there to find its taxes.
std::string chaveObrigatoria(const db::Recordset& rs, const char* coluna) {
    const Variant v = rs.value(coluna);
    if (v.isNull()) raise(err::InvalidUseOfNull);
    return db::textOrEmpty(v);
}

} // namespace

Currency Impostos::Get_Imposto_ImpostosMovProduto(db::Connection& connLanc, std::string_view strProduto,
                                                  std::string_view strIdentifica, std::string_view strCliFor,
                                                  std::string_view strTerceiro, std::string_view strTipo,
                                                  std::string_view strNumero, std::string_view strAno, bool blnComIVA,
                                                  const CondicaoExtra& strSQL_Extra, bool blnDocAnulado) {
    std::string sql = blnDocAnulado ? "Select Imposto From LOG_ImpostosMovProduto With (NoLock)"
                                    : "Select Imposto From ImpostosMovProduto With (NoLock)";
    db::Params params;
    chaveDocumento(sql, params, strCliFor, strTerceiro, strTipo, strNumero, strAno);
    sql += blnComIVA ? " And IsNull(TabIVA, '') <> ''" : " And IsNull(TabIVA, '') = ''";
    if (strCliFor == "F") sql += " And Processa = 'S'";
    produtoELinha(sql, params, strProduto, strIdentifica);
    if (!strSQL_Extra.sql.empty()) {
        sql += " " + strSQL_Extra.sql;
        params.insert(params.end(), strSQL_Extra.params.begin(), strSQL_Extra.params.end());
    }
    return somaColuna(connLanc, sql, params, "Imposto");
}

Currency Impostos::Get_Imposto_ImpostosMovProduto_Como_Despesa(db::Connection& connActiva,
                                                               std::string_view strProduto,
                                                               std::string_view strIdentifica,
                                                               std::string_view strCliFor,
                                                               std::string_view strTerceiro, std::string_view strTipo,
                                                               std::string_view strNumero, std::string_view strAno) {
    std::string afecta;
    {
        db::Recordset rs = connActiva.openRecordset("Select AfectaStk From TabTipoMov With (NoLock) Where Codigo = ?",
                                                    {std::string(strTipo)});
        if (!rs.eof()) afecta = db::textOrEmpty(rs.value("AfectaStk"));
    }
    if (afecta != "E+" || strCliFor != "F") return Currency{};
    std::string sql = "Select Imposto From ImpostosMovProduto With (NoLock)";
    db::Params params;
    chaveDocumento(sql, params, strCliFor, strTerceiro, strTipo, strNumero, strAno);
    sql += " And Act_UPC = 'S'";
    produtoELinha(sql, params, strProduto, strIdentifica);
    return somaColuna(connActiva, sql, params, "Imposto");
}

Currency Impostos::Get_IVA_ImpostosMovProduto(db::Connection& connImpostos, std::string_view strProduto,
                                              std::string_view strIdentifica, std::string_view strCliFor,
                                              std::string_view strTerceiro, std::string_view strTipo,
                                              std::string_view strNumero, std::string_view strAno,
                                              bool blnDocAnulado) {
    std::string sql = blnDocAnulado ? "Select ValorIVA From LOG_ImpostosMovProduto With (NoLock)"
                                    : "Select ValorIVA From ImpostosMovProduto With (NoLock)";
    db::Params params;
    chaveDocumento(sql, params, strCliFor, strTerceiro, strTipo, strNumero, strAno);
    // Product and line are always conditions: an empty argument matches an
    // empty column only.
    sql += " And Produto = ? And Identifica = ?";
    params.emplace_back(std::string(strProduto));
    params.emplace_back(std::string(strIdentifica));
    if (strCliFor == "F") sql += " And Processa = 'S'";
    return somaColuna(connImpostos, sql, params, "ValorIVA");
}

void Impostos::Delete_Produto_ImpostosMovProduto(db::Connection& Conn, std::int32_t lngNumRegisto_MovProduto) {
    db::Recordset rs = Conn.openRecordset(
        "Select Codigo, CliFor, Terceiro, Identifica, Tipo, Numero, Ano From MovProduto With (NoLock) "
        "Where NumRegisto = ?",
        {lngNumRegisto_MovProduto});
    if (rs.eof()) return;
    const db::Params chave{rs.value("Codigo"), rs.value("CliFor"), rs.value("Terceiro"), rs.value("Identifica"),
                           rs.value("Tipo"), rs.value("Numero"), rs.value("Ano")};
    rs.close();
    Conn.execute("Delete From ImpostosMovProduto Where Produto = ? And CliFor = ? And Terceiro = ? And Identifica = ? "
                 "And Tipo = ? And Numero = ? And Ano = ?",
                 chave);
}

void Impostos::Actualiza_Produto_ImpostosMovProduto_HistoricoGuias(db::Connection& connLanc,
                                                                   std::int32_t lngNumRegisto_MovProduto) {
    db::Recordset rs = connLanc.openRecordset(
        "Select NumRegisto, Codigo, CliFor, Terceiro, Identifica, Tipo, Numero, Ano From HistoricoGuias "
        "With (NoLock) Where NumRegisto = ?",
        {lngNumRegisto_MovProduto});
    if (rs.eof()) return;
    const std::string tipo = chaveObrigatoria(rs, "Tipo"), numero = chaveObrigatoria(rs, "Numero"),
                      ano = chaveObrigatoria(rs, "Ano"), codigo = chaveObrigatoria(rs, "Codigo"),
                      cliFor = chaveObrigatoria(rs, "CliFor"), terceiro = chaveObrigatoria(rs, "Terceiro"),
                      identifica = chaveObrigatoria(rs, "Identifica");
    const std::int32_t numRegisto = rs.value("NumRegisto").toInt32();
    rs.close();
    connLanc.execute("Delete From ImpostosMovProduto Where Tipo = ? And Numero = ? And Ano = ? And Produto = ? And "
                     "CliFor = ? And Terceiro = ? And Identifica = ?",
                     {tipo, numero, ano, codigo, cliFor, terceiro, identifica});
    CalculaImposto(connLanc, cliFor, terceiro, codigo, "HistoricoGuias", numRegisto, identifica, tipo, numero, ano);
}

} // namespace wcv::taxes
