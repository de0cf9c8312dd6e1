// Sale prices with other taxes: the per-unit other taxes of a product in one
// of its seven price lists, and its list price with them added.
#include <array>
#include <string>

#include "frame/record_helpers.hpp"
#include "pricing/conversion.hpp"
#include "pricing/reading.hpp"
#include "taxes/impostos.hpp"
#include "taxes/impostos_internal.hpp"
#include "util/text_chars.hpp"

namespace wcv::taxes {

using namespace detail;

namespace {

constexpr int MaxPrecario = 7;

bool precarioValido(std::int32_t n) { return n >= 1 && n <= MaxPrecario; }

// The list-price column of a valid price list.
std::string colunaPreco(std::int32_t n) { return "PrecoVenda" + std::to_string(n); }

// The unit amount of one tax row in price list n: the fixed amount when above
// 0, else the product of the factors (0 counting as 1; all 0 gives 0); then
// times the row's conversion factor of the list when n is 1 to 7.
Currency valorUnitarioDaLinha(const db::Recordset& rs, std::int32_t n) {
    std::array<Currency, MaxPrecario> converte;
    for (int i = 0; i < MaxPrecario; ++i) converte[i] = valor(rs.value("ConvertePV" + std::to_string(i + 1)));
    const Variant vu = rs.value("ValorUnitario");
    Currency a;
    if (!vu.isNull() && valor(vu) > Currency{}) {
        a = valor(vu);
    } else {
        const Currency f1 = valor(rs.value("Factor1")), f2 = valor(rs.value("Factor2")),
                       f3 = valor(rs.value("Factor3"));
        if (!(f1.isZero() && f2.isZero() && f3.isZero())) {
            const Currency um = Currency::fromInt(1);
            a = (f1.isZero() ? um : f1) * (f2.isZero() ? um : f2) * (f3.isZero() ? um : f3);
        }
    }
    if (precarioValido(n)) a = a * converte[n - 1];
    return a;
}

// amount x (1 + rate / 100), formed in double precision.
Currency comIva(Currency v, const Variant& taxa) { return v.times(1.0 + valor(taxa).toDouble() / 100.0); }

constexpr const char* kLinhasImposto =
    "Select ValorUnitario, Factor1, Factor2, Factor3, ValorResulSujeitoIVA, ConvertePV1, ConvertePV2, ConvertePV3, "
    "ConvertePV4, ConvertePV5, ConvertePV6, ConvertePV7 From ProdutosImpostos With (NoLock) Where Produto = ?";

// The product's taxes per unit, each with VAT when asked and subject to it.
Currency somaImpostos(db::Connection& conn, std::string_view produto, std::int32_t n, bool comIvaPedido,
                      const Variant& taxa, const CondicaoExtra& extra) {
    std::string sql = kLinhasImposto;
    db::Params params{std::string(produto)};
    if (!extra.sql.empty()) {
        sql += " " + extra.sql;
        params.insert(params.end(), extra.params.begin(), extra.params.end());
    }
    db::Recordset rs = conn.openRecordset(sql, params);
    Currency total;
    for (; !rs.eof(); rs.moveNext()) {
        Currency a = valorUnitarioDaLinha(rs, n);
        if (comIvaPedido && flagIgual(rs.value("ValorResulSujeitoIVA"), 1)) a = comIva(a, taxa);
        total += a;
    }
    return total;
}

} // namespace

Currency Impostos::Produto_Valor_Imposto_cur(db::Connection& connLiga, std::string_view strProduto,
                                             Currency /*curPreco*/, std::int16_t intPreco, bool blnComIVA,
                                             const CondicaoExtra& strSQL_Impostos) {
    if (text::trim(strProduto).empty()) return Currency{};
    db::Recordset p = connLiga.openRecordset(
        "Select IvaTabVenda, IvaTaxaVenda From Produtos With (NoLock) Where Codigo = ?", {std::string(strProduto)});
    if (p.eof()) return Currency{};
    const Variant taxa = p.value("IvaTaxaVenda");
    p.close();
    return somaImpostos(connLiga, strProduto, intPreco, blnComIVA, taxa, strSQL_Impostos);
}

Currency Impostos::PrecoVenda_ComImposto_Apenas_Para_Etiquetas_cur(db::Connection& connImpostos,
                                                                   std::string_view strProduto,
                                                                   std::int32_t intPrecario, bool blnComIVA,
                                                                   std::string_view /*strSQL_Extra*/,
                                                                   Currency curPrecoVendaFIXO) {
    if (text::trim(strProduto).empty()) return Currency{};
    if (!precarioValido(intPrecario) && curPrecoVendaFIXO.isZero()) return Currency{};
    const std::string coluna = colunaPreco(precarioValido(intPrecario) ? intPrecario : 1);
    db::Recordset p = connImpostos.openRecordset("Select " + coluna +
                                                     " As PrecoLista, IvaTabVenda, IvaTaxaVenda, Codigo "
                                                     "From Produtos With (NoLock) Where Codigo = ?",
                                                 {std::string(strProduto)});
    if (p.eof()) return Currency{};
    const Variant taxa = p.value("IvaTaxaVenda");
    const std::string ivaTab = db::textOrEmpty(p.value("IvaTabVenda")), codigo = db::textOrEmpty(p.value("Codigo"));
    const Currency preco = curPrecoVendaFIXO.isZero() ? valor(p.value("PrecoLista")) : curPrecoVendaFIXO;
    p.close();
    Currency base = pricing::RetiraIvaPreco(connImpostos, ivaTab, preco, codigo, -1);
    if (blnComIVA) base = comIva(base, taxa);
    return base + somaImpostos(connImpostos, strProduto, intPrecario, blnComIVA, taxa, CondicaoExtra{});
}

Currency Impostos::PrecoVenda_ComImposto_cur(db::Connection& connImpostos, std::string_view strProduto,
                                             std::int32_t intPrecario, bool blnComIVA,
                                             std::string_view /*strSQL_Extra*/, bool blnPrecoFicha,
                                             bool blnApenaspParaPesquisaProdutosAcordoTabelaAlternativaGFS) {
    if (text::trim(strProduto).empty()) return Currency{};
    if (!precarioValido(intPrecario))
        raise(ErroImpostos, "The price list " + std::to_string(intPrecario) + " does not exist (1 to 7).");
    db::Recordset p = connImpostos.openRecordset("Select " + colunaPreco(intPrecario) +
                                                     " As PrecoLista, IvaTabVenda, IvaTaxaVenda, Codigo "
                                                     "From Produtos With (NoLock) Where Codigo = ?",
                                                 {std::string(strProduto)});
    if (p.eof()) return Currency{};
    const Variant taxa = p.value("IvaTaxaVenda");
    const std::string ivaTab = db::textOrEmpty(p.value("IvaTabVenda")), codigo = db::textOrEmpty(p.value("Codigo"));
    const Currency precoLista = valor(p.value("PrecoLista"));
    p.close();

    Currency base;
    if (blnPrecoFicha) {
        base = precoLista;
    } else {
        base = pricing::RetiraIvaPreco(connImpostos, ivaTab, precoLista, codigo, -1);
        if (blnComIVA) base = comIva(base, taxa);
    }
    if (base.isZero()) return Currency{};

    db::Recordset rs = connImpostos.openRecordset(kLinhasImposto, {std::string(strProduto)});
    Currency impostos;
    for (; !rs.eof(); rs.moveNext()) {
        Currency a = valorUnitarioDaLinha(rs, intPrecario);
        const bool sujeito = flagIgual(rs.value("ValorResulSujeitoIVA"), 1);
        if (blnComIVA && !blnPrecoFicha && sujeito) a = comIva(a, taxa);
        impostos += a;
        // Prices that include VAT: the running total of the taxes takes VAT on.
        if (blnApenaspParaPesquisaProdutosAcordoTabelaAlternativaGFS && sujeito &&
            frame::ObtemCampo(connImpostos, "TabIva", "Incluido", "Codigo", ivaTab) == "1")
            impostos = comIva(impostos, taxa);
    }
    return base + impostos;
}

} // namespace wcv::taxes
