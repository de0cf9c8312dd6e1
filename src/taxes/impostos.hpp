// The engine of the taxes other than VAT that a product carries (eco-taxes,
// special duties and the like): computed per document line from the product's
// configuration (ProdutosImpostos) and the partner's allowed-tax list, stored
// per line (ImpostosMovProduto, MovProcessosImpostos) and per document
// (ImpostosMovTerceiro), summed, and worked into sale prices.
//
// The class holds no state. Every member works on the connection(s) its caller
// passes, inside the caller's transaction where one is open: it never begins,
// commits or rolls back. A failing statement raises and reaches the caller,
// which rolls its transaction back; members that write always leave either the
// complete set of rows they were asked for or raise.
//
// Amounts are wcv::Currency and every sum is exact. An amount combined with a
// percentage is formed in double precision and brought back to 4 decimals
// (ties to even); a product of two amounts is the fixed-point product; only
// the amounts that are stored as rounded go through util::Arredonda.
//
// Extra conditions (`CondicaoExtra`) are fixed texts of the calling code,
// starting with "And", whose values are bound: host text never enters them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/db/db.hpp"
#include "wcorvelin/automation.hpp"

namespace wcv::taxes {

// A further condition on a selection: "And ..." written by the calling code,
// with its values bound in order to its "?" markers. Empty: none.
struct CondicaoExtra {
    std::string sql;
    db::Params params;
};

// Error number of a refusal by the engine (bad partner kind, malformed allowed
// list, more than 20 tax codes in a document, price list out of range).
inline constexpr int ErroImpostos = err::InvalidCall;

// Maximum number of tax codes of one document (ImpostosMovTerceiro groups) and
// of entries of a supplier's allowed-tax list.
inline constexpr int MaxGruposImpostos = 20;
// VAT codes kept apart per tax code of a document.
inline constexpr int MaxTaxasIvaPorImposto = 4;

class Impostos {
public:
    // Members in the order of the class's interface.

    // Computes the other taxes of one origin line and stores them, one
    // ImpostosMovProduto row per tax. The line's earlier rows are replaced, so
    // computing a line again never stores its taxes twice. The origin line is
    // found by NumRegisto when not 0, else by Identifica when not blank.
    // Always returns 0.
    Currency CalculaImposto(db::Connection& connLiga, std::string_view strCliFor, std::string_view strTerceiro,
                            std::string_view strProduto, std::string_view strTabela_Origem_Para_Calculo,
                            std::int32_t lngNumRegisto_Origem_Para_Calculo,
                            std::string_view strIdentifica_Origem_Para_Calculo, std::string_view strTipo,
                            std::string_view strNumero, std::string_view strAno);

    // Whether the partner's list of other taxes names any tax a line of it can
    // carry (the list is read once in a document call). Without one,
    // CalculaImposto stores nothing for the partner's lines.
    bool TerceiroTemImpostos(db::Connection& connLiga, std::string_view strCliFor, std::string_view strTerceiro);

    // The same for a working-document line (MovProcessosLinhas, read and
    // written on connSave; partner and configuration read on connRead), into
    // MovProcessosImpostos. Always returns 0.
    Currency CalculaImposto_MovProcessos(db::Connection& connRead, db::Connection& connSave,
                                         std::string_view strCliFor, std::string_view strTerceiro,
                                         std::string_view strTipo, std::string_view strNumero,
                                         std::string_view strAno, std::string_view strProduto,
                                         std::string_view strIdentifica_MovProcessos);

    // The three totals of a line that exists only as values (an order line):
    // taxes subject to VAT (each rounded), their VAT (each rounded), taxes not
    // subject to VAT (unrounded). Writes nothing.
    void CalculaImposto_Virtual(db::Connection& connLiga, std::string_view strCliFor, std::string_view strTerceiro,
                                std::string_view strProduto, Currency curQuantidade, Currency curValorIliq,
                                Currency curTotalDesconto, Currency curTaxaIva, Currency& curValorImposto,
                                Currency& curValorIva, Currency& curValorImpostoNaoSujeitoIVA);

    // Income tax on a base for a supplier marked as subject to it, at its own
    // rate; 0 otherwise. strCliFor is not used.
    Currency CalculaImposto_IRS_Integracao(db::Connection& connLiga, std::string_view strCliFor,
                                           std::string_view strTerceiro, Currency curValorIncidencia);

    // Condenses the document's line taxes of this partner (or those of the
    // delivery note named by the guide key, when given) into one row per tax
    // code, with its VAT split over at most four VAT codes. The document's
    // earlier rows for this partner are replaced.
    void Calcula_Impostos_MovTerceiro(db::Connection& connLanc, std::string_view strCliFor,
                                      std::string_view strTerceiro, std::string_view strTipo,
                                      std::string_view strNumero, std::string_view strAno,
                                      std::string_view strTipoGuia, std::string_view strNumGuia,
                                      std::string_view strAnoGuia);

    // Sum of the document's line taxes of this partner: subject to VAT
    // (blnComIVA) or not; for "F" only the taxes that count in the document;
    // optionally of one product and/or one line; from the kept copy of an
    // annulled document when blnDocAnulado.
    Currency Get_Imposto_ImpostosMovProduto(db::Connection& connLanc, std::string_view strProduto,
                                            std::string_view strIdentifica, std::string_view strCliFor,
                                            std::string_view strTerceiro, std::string_view strTipo,
                                            std::string_view strNumero, std::string_view strAno, bool blnComIVA,
                                            const CondicaoExtra& strSQL_Extra = {}, bool blnDocAnulado = false);

    // Sum of the taxes that enter the cost of the goods a supplier document
    // of a stock-entry type brings in; 0 for any other document.
    Currency Get_Imposto_ImpostosMovProduto_Como_Despesa(db::Connection& connActiva, std::string_view strProduto,
                                                         std::string_view strIdentifica, std::string_view strCliFor,
                                                         std::string_view strTerceiro, std::string_view strTipo,
                                                         std::string_view strNumero, std::string_view strAno);

    // Per-document sums: intColuna 0 without VAT code gives the taxes of the
    // document; a VAT code gives the amounts subject to it in whichever bucket
    // it sits; a bucket without VAT code gives 0.
    Currency Get_Imposto_ImpostosMovTerceiro(db::Connection& connImpostos, std::string_view strCliFor,
                                             std::string_view strTerceiro, std::string_view strTipo,
                                             std::string_view strNumero, std::string_view strAno,
                                             std::string_view strTabIva, std::int16_t intColuna,
                                             const CondicaoExtra& strSQL_Extra = {});

    // Get_Imposto_ImpostosMovTerceiro and Get_IVA_ImpostosMovTerceiro of the
    // four buckets of a header at once (bucket n is intColuna n + 1 with the
    // VAT code strTabIva[n], without further condition), from one read of the
    // document's rows, made only when a bucket has a VAT code: the same sums
    // as the eight calls.
    void Get_Impostos_E_IVA_ImpostosMovTerceiro(db::Connection& connImpostos, std::string_view strCliFor,
                                                std::string_view strTerceiro, std::string_view strTipo,
                                                std::string_view strNumero, std::string_view strAno,
                                                const std::string (&strTabIva)[MaxTaxasIvaPorImposto],
                                                Currency (&imposto)[MaxTaxasIvaPorImposto],
                                                Currency (&iva)[MaxTaxasIvaPorImposto]);

    // VAT on the taxes of one product and line (both always compared).
    Currency Get_IVA_ImpostosMovProduto(db::Connection& connImpostos, std::string_view strProduto,
                                        std::string_view strIdentifica, std::string_view strCliFor,
                                        std::string_view strTerceiro, std::string_view strTipo,
                                        std::string_view strNumero, std::string_view strAno,
                                        bool blnDocAnulado = false);

    // As Get_Imposto_ImpostosMovTerceiro, for the VAT on the taxes.
    Currency Get_IVA_ImpostosMovTerceiro(db::Connection& connImpostos, std::string_view strCliFor,
                                         std::string_view strTerceiro, std::string_view strTipo,
                                         std::string_view strNumero, std::string_view strAno,
                                         std::string_view strTabIva, std::int16_t intColuna);

    // Deletes the taxes of the MovProduto line with that identity.
    void Delete_Produto_ImpostosMovProduto(db::Connection& Conn, std::int32_t lngNumRegisto_MovProduto);

    // Deletes every ImpostosMovTerceiro row of the document and partner.
    void Delete_Produto_ImpostosMovTerceiro(db::Connection& connLiga, std::string_view strCliFor,
                                            std::string_view strTerceiro, std::string_view strTipo,
                                            std::string_view strNumero, std::string_view strAno);

    // Recomputes the taxes of the HistoricoGuias line with that identity.
    void Actualiza_Produto_ImpostosMovProduto_HistoricoGuias(db::Connection& connLanc,
                                                             std::int32_t lngNumRegisto_MovProduto);

    // The list price (1 to 7; another list raises) net of included VAT, with
    // VAT when asked, plus the per-unit taxes; 0 when that price is 0.
    Currency PrecoVenda_ComImposto_cur(db::Connection& connImpostos, std::string_view strProduto,
                                       std::int32_t intPrecario, bool blnComIVA, std::string_view strSQL_Extra,
                                       bool blnPrecoFicha,
                                       bool blnApenaspParaPesquisaProdutosAcordoTabelaAlternativaGFS);

    // The same for labels: a fixed price (when not 0) replaces the list
    // price, and a price of 0 still gets the taxes.
    Currency PrecoVenda_ComImposto_Apenas_Para_Etiquetas_cur(db::Connection& connImpostos,
                                                             std::string_view strProduto, std::int32_t intPrecario,
                                                             bool blnComIVA, std::string_view strSQL_Extra,
                                                             Currency curPrecoVendaFIXO);

    // The other taxes of one unit in a price list (unconverted outside 1 to
    // 7), with VAT on those subject to it when asked.
    Currency Produto_Valor_Imposto_cur(db::Connection& connLiga, std::string_view strProduto, Currency curPreco,
                                       std::int16_t intPreco, bool blnComIVA,
                                       const CondicaoExtra& strSQL_Impostos = {});

    // The codes of the product's taxes that have a value, joined by "/".
    std::string Produto_Descricoes_Impostos_str(db::Connection& connImpostos, std::string_view strProduto);

    // Whether the document (optionally one product or line) has line taxes.
    // A count that cannot be read raises: it never answers "has taxes".
    bool Ver_Se_Tem_Impostos_Lancados(db::Connection& connLanc, std::string_view strProduto,
                                      std::string_view strIdentifica, std::string_view strCliFor,
                                      std::string_view strTerceiro, std::string_view strTipo,
                                      std::string_view strNumero, std::string_view strAno,
                                      const CondicaoExtra& strSQL_Extra = {});

    // The three other-tax amounts of one line through the database procedure
    // GetOutrosImpostosMovPro_Grelha; an output that cannot be had stays 0.
    void OutrosImpostosMovPro_GetValoresGrelha(db::Connection& Conn, std::string_view Identifica,
                                               Currency& ByRefImpostosComIva, Currency& ByRefValorIva,
                                               Currency& ByRefImpostosSemIva);
};

} // namespace wcv::taxes
