// Prompt-payment and financial discounts of a document.
#include "pricing/financial_discount.hpp"

#include <string>

#include "frame/call_state.hpp"
#include "platform/db/db.hpp"
#include "pricing/partner_rounding.hpp"
#include "pricing/reading.hpp"
#include "wcorvelin/collection.hpp"

namespace wcv::pricing {

using detail::amountOf;

Currency quotaDescontoFinanceiro(Currency ValorIliq, Currency TotalDesconto, Currency taxa) {
    if (taxa <= Currency{}) return Currency{};
    return (ValorIliq - TotalDesconto).times(taxa.toDouble() / 100.0);
}

Currency descontoFinanceiroFixo(Currency Base, Currency Percentagem) {
    if (Percentagem <= Currency{}) return Currency{};
    return Base.times(Percentagem.toDouble() / 100.0);
}

Currency ObtemDescontoPP(db::Connection& conn, std::string_view CliFor, std::string_view Terceiro, Currency Valor,
                         std::string_view TipoMov) {
    if (Valor <= Currency{}) return Currency{};
    const bool cliente = equalsNoCase(CliFor, "C");
    if (!cliente && !equalsNoCase(CliFor, "F")) return Currency{};
    try {
        db::Recordset tipo = conn.openRecordset(
            cliente ? "Select AfectaCli As Efeito From TabTipoMov With (NoLock) Where Codigo = ?"
                    : "Select AfectaFor As Efeito From TabTipoMov With (NoLock) Where Codigo = ?",
            {db::Param(std::string(TipoMov))});
        if (tipo.eof() || db::textOrEmpty(tipo.value("Efeito")) != (cliente ? "D+" : "C+")) return Currency{};
        db::Recordset ent = conn.openRecordset(
            cliente ? "Select DescontoPP From Clientes With (NoLock) Where Codigo = ?"
                    : "Select DescontoPP From Fornece With (NoLock) Where Codigo = ?",
            {db::Param(std::string(Terceiro))});
        if (ent.eof()) return Currency{};
        return amountOf(ent.value("DescontoPP"));
    } catch (const std::exception&) {
        return Currency{};
    }
}

namespace {

// Conditions on MovProduto (alias m) that pick the document's lines:
// parameters Tipo, Numero, Ano, Terceiro, Utilizador.
constexpr const char* kLinhasDoDocumento =
    " Where m.Tipo = ? And m.Numero = ? And m.Ano = ? And m.CliFor = 'C' And m.Terceiro = ?"
    " And m.Utilizador = ? And Coalesce(m.SelecFecha, 0) = 1";

std::int64_t contagem(const db::Recordset& rs, int coluna) {
    return rs.eof() ? 0 : static_cast<std::int64_t>(rs.field(coluna).value().toDouble());
}

// A line's amounts must be there; a Null is a failure of the document's data.
Currency requiredAmount(const db::Recordset& rs, const char* column) {
    const Variant v = rs.value(column);
    if (v.isNull()) raise(err::InvalidUseOfNull);
    return amountOf(v);
}

// Sum of the shares of the joined rows (columns ValorIliq, TotalDesconto,
// DescontoFinanceiro).
Currency somaQuotas(db::Recordset rs) {
    Currency soma;
    for (; !rs.eof(); rs.moveNext()) {
        const Variant taxa = rs.value("DescontoFinanceiro");
        if (taxa.isNull()) continue;
        soma += quotaDescontoFinanceiro(requiredAmount(rs, "ValorIliq"), requiredAmount(rs, "TotalDesconto"),
                                        amountOf(taxa));
    }
    return soma;
}

} // namespace

void CalculaDescontoFinanceiro(db::Connection& conn, std::string_view Terceiro, std::string_view Tipo,
                               std::string_view Numero, std::string_view Ano, Currency& Percentagem, Currency& Valor,
                               Currency Base) {
    Percentagem = Currency{};
    Valor = Currency{};
    const std::string cliente(Terceiro);
    const db::Params linhas = {std::string(Tipo), std::string(Numero), std::string(Ano), cliente,
                               frame::callState().gUtilizador};
    try {
        Currency soma;
        std::int64_t patamares = 0, descontos = 0;
        {
            db::Recordset rs = conn.openRecordset(kContagemDescontosFinanceiros);
            patamares = contagem(rs, 0);
            descontos = contagem(rs, 1);
        }
        if (patamares > 0) {
            // Classification of the client (empty when it has no row).
            std::string grupo, familia, subFamilia;
            db::Recordset cli = conn.openRecordset(
                "Select Grupo, Familia, SubFamilia From Clientes With (NoLock) Where Codigo = ?", {cliente});
            if (!cli.eof()) {
                grupo = db::textOrEmpty(cli.value("Grupo"));
                familia = db::textOrEmpty(cli.value("Familia"));
                subFamilia = db::textOrEmpty(cli.value("SubFamilia"));
            }
            cli.close();
            db::Params params = {grupo, familia, subFamilia};
            params.insert(params.end(), linhas.begin(), linhas.end());
            soma = somaQuotas(conn.openRecordset(
                std::string("Select m.ValorIliq, m.TotalDesconto, t.DescontoFinanceiro"
                            " From MovProduto m With (NoLock)"
                            " Inner Join Produtos p With (NoLock) On p.Codigo = m.Codigo"
                            " Inner Join TabDescontosFinanceirosPatamares t With (NoLock)"
                            " On (Coalesce(t.GrupoCli, '') = '' Or t.GrupoCli = ?)"
                            " And (Coalesce(t.FamiliaCli, '') = '' Or t.FamiliaCli = ?)"
                            " And (Coalesce(t.SubFamiliaCli, '') = '' Or t.SubFamiliaCli = ?)"
                            " And (Coalesce(t.GrupoPro, '') = '' Or t.GrupoPro = p.Grupo)"
                            " And (Coalesce(t.FamiliaPro, '') = '' Or t.FamiliaPro = p.Familia)"
                            " And (Coalesce(t.SubFamiliaPro, '') = '' Or t.SubFamiliaPro = p.SubFamilia)") +
                    kLinhasDoDocumento,
                params));
        } else if (descontos > 0) {
            soma = somaQuotas(conn.openRecordset(
                std::string("Select m.ValorIliq, m.TotalDesconto, t.DescontoFinanceiro"
                            " From MovProduto m With (NoLock)"
                            " Inner Join TabDescontosFinanceiros t With (NoLock)"
                            " On t.Cliente = m.Terceiro And t.Produto = m.Codigo") +
                    kLinhasDoDocumento,
                linhas));
        } else {
            db::Recordset cli = conn.openRecordset(
                "Select DescontoFinanceiroPERC From Clientes With (NoLock) Where Codigo = ?", {cliente});
            const Currency perc = cli.eof() ? Currency{} : amountOf(cli.value("DescontoFinanceiroPERC"));
            cli.close();
            Percentagem = perc;
            if (perc > Currency{})
                Valor = ArredondaTerceiro(conn, "C", cliente, descontoFinanceiroFixo(Base, perc),
                                          tipovalor::DescontoTotal, -1);
            return;
        }
        Valor = ArredondaTerceiro(conn, "C", cliente, soma, tipovalor::DescontoTotal, -1);
    } catch (...) {
        Percentagem = Currency{};
        Valor = Currency{};
        throw;
    }
}

} // namespace wcv::pricing
