#include "stock/barcodes.hpp"

#include <cstdio>

#include "frame/record_helpers.hpp"
#include "wcorvelin/automation.hpp"

namespace wcv::stock {
namespace {

constexpr const char* kPrefixo = "654321";
constexpr std::int64_t kPrimeiro = 654321000000001LL;
constexpr std::int64_t kUltimo = 654321999999999LL;

// The key condition of the variant and its values.
std::string chave(bool caracteristicas, const std::string& produto, const VarianteLinha& v, db::Params& p) {
    p.emplace_back(produto);
    if (caracteristicas) {
        for (const auto* s : {&v.Estacao, &v.Sexo, &v.Referencia, &v.Modelo, &v.Cor, &v.Tamanho, &v.Comprimento,
                              &v.Fornece})
            p.emplace_back(*s);
        return "Codigo = ? And estacao = ? And sexo = ? And referencia = ? And modelo = ? And cor = ? And "
               "tamanho = ? And comprimento = ? And fornece = ?";
    }
    p.emplace_back(v.Lote);
    p.emplace_back(v.DataFabrico);
    p.emplace_back(v.DataValidade);
    return "Codigo = ? And Lote = ? And DataFabrico = ? And DataValidade = ?";
}

std::string procura(db::Connection& conn, bool caracteristicas, const std::string& produto,
                    const VarianteLinha& v) {
    db::Params p;
    std::string where = chave(caracteristicas, produto, v, p);
    db::Recordset rs = conn.openRecordset(
        "Select Top 1 CodigoBarras From MovProduto With (NoLock) Where CodigoBarras Is Not Null And "
        "CodigoBarras <> '' And " + where,
        p);
    return rs.eof() ? std::string() : db::textOrEmpty(rs.value("CodigoBarras"));
}

} // namespace

std::string ProximoCodigoBarrasInterno(db::Connection& conn) {
    // Internal codes are the prefix and nine digits; among codes of one
    // length and all digits the text order is the numeric order.
    std::string pattern = std::string(kPrefixo) + "[0-9][0-9][0-9][0-9][0-9][0-9][0-9][0-9][0-9]";
    db::Recordset rs = conn.openRecordset(
        "Select Max(CodigoBarras) As Maior From MovProduto With (UpdLock, HoldLock) Where CodigoBarras Like ?",
        {pattern});
    std::string maior = rs.eof() ? std::string() : db::textOrEmpty(rs.value("Maior"));
    rs.close();
    std::int64_t next = kPrimeiro;
    if (maior.size() == 15) next = std::stoll(maior) + 1;
    if (next > kUltimo) throw AutomationError(6, "Os códigos de barras internos esgotaram-se (" + maior + ").");
    return std::to_string(next);
}

std::string ObtemCodigoBarrasInterno(db::Connection& conn, const std::string& Produto, const VarianteLinha& v,
                                     std::int16_t ProcuraExistente) {
    if (frame::ObtemCampo(conn, "ParamGeral", "CodigoBarras", "", "") != "1") return {};
    db::Recordset item = conn.openRecordset(
        "Select Top 1 Lote, Referencia From Produtos With (NoLock) Where codigo = ? And (Lote = 1 Or Referencia = '1')",
        {Produto});
    if (item.eof()) return {};
    const bool caracteristicas = db::textOrEmpty(item.value("Referencia")) == "1";
    item.close();

    std::string codigo = procura(conn, caracteristicas, Produto, v);
    if (ProcuraExistente == -1 || !codigo.empty()) return codigo;

    codigo = ProximoCodigoBarrasInterno(conn);
    db::Params p{codigo};
    std::string where = chave(caracteristicas, Produto, v, p);
    conn.execute("Update MovProduto Set CodigoBarras = ? Where (CodigoBarras Is Null Or CodigoBarras = '') And " +
                     where,
                 p);
    return procura(conn, caracteristicas, Produto, v);
}

} // namespace wcv::stock
