// The document line writer: one line of a commercial document becomes one
// MovProduto row, with its stock check, costs, barcode, hour, other taxes,
// activity-log entry and the item's cost columns, all on the caller's writing
// connection inside its transaction.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/db/db.hpp"
#include "wcorvelin/automation.hpp"

namespace wcv::stock {

// The line's arguments, by the names the document writer uses. "Back" marks
// the ones that the writer changes for the caller: Ano, ValDesconto1..3,
// ValDespesa, DespesaPer, PrecoAplicado, Unidade, Cambio, ValCambio.
struct LinhaDocumento {
    std::string Origem{};    // the posting operation ("WebS_Doc_Create_Update"); the log's description
    std::string Codigo{};    // item
    std::string Descricao{};
    std::string Tipo{};      // movement type
    std::string Numero{};    // empty on a draft
    std::string Ano{};       // back: blank becomes the year of Data
    std::string Data{};      // "yyyy-mm-dd"
    Currency Preco{}, QuantNormal{};
    double QuantConvert = 0;
    Currency Cubicagem1{}, Cubicagem2{}, Cubicagem3{}, QuantCubicagem{};
    std::string IvaTabela{};
    Currency IvaTaxa{}, ValorIva{};
    Currency DescontoPer1{}, DescontoPer2{}, DescontoPer3{};
    Currency ValDesconto1{}, ValDesconto2{}, ValDesconto3{}; // back: always recomputed
    Currency ValDescontoGeral{}, TotalDesconto{};
    Currency ValDespesa{}, DespesaPer{}; // back: cost VAT added on entries
    std::string PVPAplicado{};
    Currency PrecoAplicado{}; // back: 0 takes a default
    Currency Portes{};
    std::string Terceiro{}, CliFor{};
    std::string Unidade{}; // back: blank becomes the item's sales unit
    std::string Vendedor{};
    std::string Armazem{}; // 3 characters, optionally a destination warehouse in 4 to 6
    std::string AfectaCli{}, AfectaFor{};
    std::string AfectaStk{}; // "E+", "E-", "S+", "S-" or "NA"
    std::string Caixa{};
    std::string Aplic{}; // "FC" client documents, "FF" supplier documents
    std::string TipoEncomenda{}, NumEncomenda{};
    Currency RegiEncomenda{};
    std::string TipoGuia{}, NumGuia{}, DataGuia{};
    // Indices 1 to 8: season, gender, reference, model, colour, size, length,
    // supplier. Never changed by the writer.
    std::array<std::string, 9> Caracteristicas{};
    std::string ObsLinha{}, Chave{}, Fechado{}, ProdDiversos{};
    std::string Localizacao{}; // blank is stored as "0"
    std::string OutUniCod{};
    Currency OutUniQuant{};
    std::string ImpTrans{};
    std::string Cambio{};  // back: empty becomes the default currency
    Currency ValCambio{};  // back: 1 when Cambio was empty
    std::string VendedorFixo{};
};

// Further line data, the connection and the result; the caller may reuse it
// for every line of a document.
struct DadosLinhaMovProduto {
    std::string Lote{}, DataFabrico{}, DataValidade{}; // a lot counts only with both of its dates
    Currency ValorIliq{};
    Currency TaxaIRS{}, IncidIRS{}, ValorIRS{};
    std::string NumControlo{}, Rotura{};
    std::int16_t Ordem_EDI = 0;
    std::string Identifica{}; // blank gets a new identifier, written back here
    Currency Paletes{}, Pecas{};
    bool Bonus = false;
    std::string Promocao{};
    std::string Utilizador{};     // blank: the acting user
    std::int32_t NumRegisto = 0;  // out: the new row, 0 when the line failed
    db::Connection* Conexao = nullptr;
    std::string DocPublicidade{}, DocAssinatura{};
    std::string ContaContab{}; // handed in, then cleared
    std::string DataDisposicao{}, ChaveDevolucao{};
    Currency MargemPerc{}, MargemVal{};
    std::string FitoFarmaceutico_Aplicador{};
    Currency MC_PrecoBase{}; // 0: no margin-control data
    Currency MC_Arm_Valor{}, MC_Arm_Perc{}, MC_Farm_Valor{}, MC_Farm_Perc{}, MC_Farm_Fee{}, MC_Farm_INF{},
        MC_Port1041{}, MC_ValorMargem{};
    std::string MC_Escalao{};
    Currency MC_PVP{};
    // Further columns of the new row and their values, written with its stamp
    // in the same statement: the caller's own marks of the line (names from
    // the code, never from the host).
    std::vector<std::pair<std::string, Variant>> ColunasDaLinha{};
    // out: why the line was refused or failed (empty on success). The call
    // state's failure slots are left alone.
    std::string MsgErro{};
};

// Writes the line. True when the row was written and everything that goes
// with it (barcode and stamp, other taxes, log entry, item update) succeeded;
// false otherwise, with Dados.NumRegisto 0 so that the caller rolls its
// transaction back, and the reason in Dados.MsgErro.
bool GravaLinhaMovProduto(LinhaDocumento& Linha, DadosLinhaMovProduto& Dados);

} // namespace wcv::stock
