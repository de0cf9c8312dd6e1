// Default, tabled and tier discounts.
#include "pricing/default_discounts.hpp"
#include "util/text_chars.hpp"

#include <array>
#include <string>

#include "platform/db/db.hpp"
#include "pricing/partner_rounding.hpp"
#include "pricing/reading.hpp"
#include "pricing/user_policy.hpp"
#include "wcorvelin/collection.hpp"

namespace wcv::pricing {

using detail::amountOf;
using detail::colunaDe;
using detail::definicaoUtilizador;

namespace {

using Tres = std::array<Currency, 3>;

std::string maiusculas(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

// A value that must be there: Null is a failure.
Currency obrigatorio(const Variant& v) {
    if (v.isNull()) raise(err::InvalidUseOfNull);
    return amountOf(v);
}

// The three columns of a row by code; nullopt without a row.
std::optional<std::array<Variant, 3>> tresColunas(db::Connection& conn, const char* sql, std::string_view codigo) {
    db::Recordset rs = conn.openRecordset(sql, {std::string(codigo)});
    if (rs.eof()) return std::nullopt;
    return std::array<Variant, 3>{rs.field(0).value(), rs.field(1).value(), rs.field(2).value()};
}

// The set of a tabled-discount code: 0, 0, 0 when the code has no row.
Tres conjuntoTabelado(db::Connection& conn, std::string_view codigo) {
    Tres t{};
    const auto row = tresColunas(
        conn, "Select Desconto1, Desconto2, Desconto3 From TabDescontosTabelados With (NoLock) Where Codigo = ?", codigo);
    if (row)
        for (int k = 0; k < 3; ++k) t[k] = obrigatorio((*row)[k]);
    return t;
}

// Line discount k from the columns of a row, as the user's setting names it:
// only "1", "2" and "3" name a column; a Null leaves 0.
Currency pelaDefinicao(const std::array<Variant, 3>& colunas, const std::string& definicao) {
    if (definicao.size() != 1 || definicao[0] < '1' || definicao[0] > '3') return Currency{};
    const Variant& v = colunas[definicao[0] - '1'];
    return v.isNull() ? Currency{} : amountOf(v);
}

} // namespace

void ObtemDescontosTabelados(db::Connection& conn, std::string_view Cliente, std::string_view Produto,
                             Currency& Desconto1, Currency& Desconto2, Currency& Desconto3) {
    if (text::isBlank(Cliente) || text::isBlank(Produto)) return;
    if (definicaoUtilizador(conn, "Descontos") != "T") return;
    const std::string codCliente = db::textOrEmpty(colunaDe(conn, "Clientes", "DescontoTabelado", Cliente));
    const std::string codProduto = db::textOrEmpty(colunaDe(conn, "Produtos", "DescontoTabelado", Produto));
    if (text::isBlank(codCliente) || text::isBlank(codProduto)) return;
    const Tres cli = conjuntoTabelado(conn, codCliente);
    const Tres pro = conjuntoTabelado(conn, codProduto);
    Currency base = Currency::fromInt(100000);
    const Currency x = CalculaDescontoCascata(base, cli[0], cli[1], cli[2], 4);
    base = Currency::fromInt(100000);
    const Currency y = CalculaDescontoCascata(base, pro[0], pro[1], pro[2], 4);
    const Tres& escolhido = x < y ? cli : pro;
    Desconto1 = escolhido[0];
    Desconto2 = escolhido[1];
    Desconto3 = escolhido[2];
}

void ObtemDescontosPatamares(db::Connection& conn, std::string_view CliFor, std::string_view Cliente,
                             std::string_view Produto, Currency Preco, std::string_view TipoMovimento,
                             Currency& Desconto1, Currency& Desconto2, Currency& Desconto3) {
    Desconto1 = Desconto2 = Desconto3 = Currency{};
    if (CliFor == "C") {
        std::string classificacao;
        {
            db::Recordset rs = conn.openRecordset(
                "Select Top 1 TipoPatamarCliente From TabPatamaresDescontos With (NoLock)"
                " Where Coalesce(PatamarCliente, '') <> '' Order By NumRegisto");
            if (!rs.eof()) classificacao = db::textOrEmpty(rs.field(0).value());
        }
        std::string patamar;
        const char* coluna = equalsNoCase(classificacao, "TabGrupoCli")    ? "Grupo"
                             : equalsNoCase(classificacao, "TabFamCli")    ? "Familia"
                             : equalsNoCase(classificacao, "TabSubFamCli") ? "SubFamilia"
                                                                           : nullptr;
        if (coluna) patamar = db::textOrEmpty(colunaDe(conn, "Clientes", coluna, Cliente));
        const std::string codigo = db::textOrEmpty(colunaDe(conn, "Produtos", "DescontoTabelado", Produto));
        db::Recordset rs = conn.openRecordset(
            "Select LimiteMinimoPreco, LimiteMaximoPreco, DescontoVenda1, DescontoVenda2, DescontoVenda3"
            " From TabPatamaresDescontos With (NoLock)"
            " Where Upper(Coalesce(TipoPatamarCliente, '')) = ? And Coalesce(PatamarCliente, '') = ?"
            " And Coalesce(CodigoDesconto, '') = ? And Coalesce(TipoMovimento, '') = ? Order By NumRegisto",
            {maiusculas(classificacao), patamar, codigo, std::string(TipoMovimento)});
        for (; !rs.eof(); rs.moveNext()) {
            const Variant minimo = rs.value("LimiteMinimoPreco");
            const Variant maximo = rs.value("LimiteMaximoPreco");
            if (minimo.isNull() || maximo.isNull()) continue;
            if (amountOf(minimo) <= Preco && Preco <= amountOf(maximo)) {
                Desconto1 = obrigatorio(rs.value("DescontoVenda1"));
                Desconto2 = obrigatorio(rs.value("DescontoVenda2"));
                Desconto3 = obrigatorio(rs.value("DescontoVenda3"));
                break;
            }
        }
    } else if (CliFor == "F") {
        const std::string codigo = db::textOrEmpty(colunaDe(conn, "Produtos", "DescontoTabelado", Produto));
        const auto row = tresColunas(
            conn, "Select Desconto1, Desconto2, Desconto3 From TabDescontosTabelados With (NoLock) Where Codigo = ?",
            codigo);
        if (row) {
            Desconto1 = obrigatorio((*row)[0]);
            Desconto2 = obrigatorio((*row)[1]);
            Desconto3 = obrigatorio((*row)[2]);
        }
    }
}

void ObtemDescontosDefeito(std::string_view CliFor, std::string_view Cliente, std::string_view Produto,
                           std::string_view TipoMovimento, Currency Preco, Currency& Desconto1, Currency& Desconto2,
                           Currency& Desconto3, db::Connection& conn) {
    Desconto1 = Desconto2 = Desconto3 = Currency{};
    Currency* destino[] = {&Desconto1, &Desconto2, &Desconto3};
    try {
        if (CliFor == "C") {
            const std::string politica = definicaoUtilizador(conn, "Descontos");
            if (politica == "P" || politica == "C") {
                const std::string definicoes[] = {definicaoUtilizador(conn, "Desconto1"),
                                                  definicaoUtilizador(conn, "Desconto2"),
                                                  definicaoUtilizador(conn, "Desconto3")};
                const auto colunas =
                    politica == "P"
                        ? tresColunas(conn,
                                      "Select DescontoVenda1, DescontoVenda2, DescontoVenda3 From Produtos"
                                      " With (NoLock) Where Codigo = ?",
                                      Produto)
                        : tresColunas(conn,
                                      "Select Desconto1, Desconto2, Desconto3 From Clientes With (NoLock)"
                                      " Where Codigo = ?",
                                      Cliente);
                if (colunas)
                    for (int k = 0; k < 3; ++k)
                        if (!text::isBlank(definicoes[k])) *destino[k] = pelaDefinicao(*colunas, definicoes[k]);
            } else if (maiusculas(politica) == "T") {
                ObtemDescontosTabelados(conn, Cliente, Produto, Desconto1, Desconto2, Desconto3);
            } else if (maiusculas(politica) == "Z") {
                ObtemDescontosPatamares(conn, CliFor, Cliente, Produto, Preco, TipoMovimento, Desconto1, Desconto2,
                                        Desconto3);
            }
        } else if (CliFor == "F") {
            const std::string politica = definicaoUtilizador(conn, "Descontos");
            double ffPro = 0;
            try { ffPro = conv::leadingNumber(definicaoUtilizador(conn, "DescFFpro")); } catch (const std::exception&) {}
            try {
                const auto colunas =
                    ffPro == 1 ? tresColunas(conn,
                                             "Select DescontoCompra1, DescontoCompra2, DescontoCompra3 From Produtos"
                                             " With (NoLock) Where Codigo = ?",
                                             Produto)
                               : tresColunas(conn,
                                             "Select Desconto1, Desconto2, Desconto3 From Fornece With (NoLock)"
                                             " Where Codigo = ?",
                                             Cliente);
                if (colunas)
                    for (int k = 0; k < 3; ++k)
                        if (!(*colunas)[k].isNull()) *destino[k] = amountOf((*colunas)[k]);
            } catch (const std::exception&) {
                // The partner's discounts cannot be read: the policy below still applies.
            }
            if (maiusculas(politica) == "Z")
                ObtemDescontosPatamares(conn, "F", Cliente, Produto, Currency{}, "", Desconto1, Desconto2, Desconto3);
        }
    } catch (const std::exception&) {
        // A step that fails ends the work; what was set before it stays.
    }
}

} // namespace wcv::pricing
