// Last entry price of an item in a warehouse and an item's price by kind.
#include "pricing/last_price.hpp"
#include "util/text_chars.hpp"

#include "pricing/reading.hpp"

namespace wcv::pricing {

using detail::amountOf;

namespace {

std::string maiusculas(std::string_view texto) {
    std::string s(texto);
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

// The price columns that a kind may name in each table.
constexpr std::string_view kColunasProdutos[] = {"UltPrecoCompra",   "UltPrecoCusto", "PrecoMedioCusto",
                                                 "PrecoVenda1",      "PrecoVenda2",   "PrecoVenda3",
                                                 "PrecoVenda4",      "PrecoVenda5",   "PrecoVenda6",
                                                 "PrecoVenda7",      "PrecoVendaArm", "PrecoVendaArmPVP",
                                                 "PrecoVendaArmPVPMax"};
constexpr std::string_view kColunasMovProduto[] = {"UPCompra",         "UPCusto",         "PMCusto",
                                                   "Armazem_UPCompra", "Armazem_UPCusto", "Armazem_PMCusto",
                                                   "Preco",            "PrecoAplicado"};

} // namespace

Currency UltimoPrecoEntradaArmazem(db::Connection& conn, std::string_view Produto, std::string_view Armazem,
                                   std::string_view Data, std::int16_t SelUPCompra, std::int16_t SelUPCusto,
                                   std::int16_t SelPMCusto, std::int16_t SelPreco) {
    std::string sql =
        "Select Top 1 Armazem_UPCompra, Armazem_UPCusto, Armazem_PMCusto, Preco From MovProduto With (NoLock)"
        " Where Codigo = ? And Armazem = ? And AfectaStk = 'E+' And Coalesce(Estado, '') <> 'A'";
    db::Params params = {std::string(Produto), std::string(Armazem)};
    if (!text::isBlank(Data)) {
        sql += " And Data <= ?";
        params.emplace_back(std::string(Data));
    }
    sql += " Order By Data Desc, NumRegisto Desc";
    db::Recordset rs = conn.openRecordset(sql, params);
    Currency valor;
    if (rs.eof()) return valor;
    if (SelUPCompra == -1) valor = amountOf(rs.value("Armazem_UPCompra"));
    if (SelUPCusto == -1) valor = amountOf(rs.value("Armazem_UPCusto"));
    if (SelPMCusto == -1) valor = amountOf(rs.value("Armazem_PMCusto"));
    if (SelPreco == -1) valor = amountOf(rs.value("Preco"));
    return valor;
}

Currency ObtemPreco(db::Connection& conn, std::string_view Produto, std::string& Origem, std::string_view Tipo,
                    std::string_view Data, std::string_view FiltroExtra, const db::Params& extraParams) {
    std::string tipo = maiusculas(Tipo);
    if (text::trim(tipo).substr(0, 10) == "PRECOVENDA" && maiusculas(Origem) == "MOVPRODUTO") Origem = "PRODUTOS";
    const std::string origem = maiusculas(Origem);
    if (origem == "PRODUTOS") {
        if (tipo == "UPCOMPRA") tipo = "ULTPRECOCOMPRA";
        else if (tipo == "UPCUSTO") tipo = "ULTPRECOCUSTO";
        else if (tipo == "PMCUSTO") tipo = "PRECOMEDIOCUSTO";
        const std::string coluna = db::checkName(tipo, kColunasProdutos);
        db::Recordset rs = conn.openRecordset("Select " + coluna + " From Produtos With (NoLock) Where Codigo = ?",
                                              {std::string(Produto)});
        return rs.eof() ? Currency{} : amountOf(rs.field(0).value());
    }
    if (origem == "MOVPRODUTO") {
        if (tipo == "ULTPRECOCOMPRA") tipo = "UPCOMPRA";
        else if (tipo == "ULTPRECOCUSTO") tipo = "UPCUSTO";
        else if (tipo == "PRECOMEDIOCUSTO") tipo = "PMCUSTO";
        const std::string coluna = db::checkName(tipo, kColunasMovProduto);
        std::string sql = "Select Top 1 " + coluna + " From MovProduto With (NoLock) Where Codigo = ? And " + coluna +
                          " > 0 And Coalesce(Estado, '') <> 'A'";
        db::Params params = {std::string(Produto)};
        if (!text::isBlank(Data)) {
            sql += " And Data <= ?";
            params.emplace_back(std::string(Data));
        }
        if (!text::isBlank(FiltroExtra)) {
            sql += " And (" + std::string(FiltroExtra) + ")";
            params.insert(params.end(), extraParams.begin(), extraParams.end());
        }
        sql += " Order By Data Desc, NumRegisto Desc";
        db::Recordset rs = conn.openRecordset(sql, params);
        return rs.eof() ? Currency{} : amountOf(rs.field(0).value());
    }
    return Currency{};
}

} // namespace wcv::pricing
