// The routines of the pricing and other-tax areas that the line writer calls:
// the item's average cost, its last prices, the last entry price in a
// warehouse, and the other taxes of a written line. Each is one call here, so
// that the writer depends on nothing else of those areas; the hooks are
// replaceable (tests put in routines of their own, and restore them).
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/db/db.hpp"
#include "wcorvelin/automation.hpp"

namespace wcv::stock {

struct ServicosLinha {
    // Weighted average cost of the item (see the pricing area's routine of
    // the same name): item, stock effect, price, quantity, date, record
    // number, value, warehouse, extra condition, by-date-and-record flag.
    std::function<Currency(db::Connection&, const std::string& Produto, const std::string& AfectaStk, Currency Preco,
                           Currency Quantidade, const std::string& Data, std::int32_t NumRegisto, Currency Valor,
                           const std::string& Armazem, const std::string& Condicao, std::int16_t PorDataRegisto)>
        CalculaPrecoMedioCusto;
    // Last purchase or cost price of the item by origin ("Movproduto",
    // "PRODUTOS") and kind ("ultprecoCompra", "ultprecoCusto").
    std::function<Currency(db::Connection&, const std::string& Produto, const std::string& Origem,
                           const std::string& Tipo, const std::string& Data, const std::string& Filtro)>
        ObtemPreco;
    // Price of the latest entry of the item in a warehouse, by the flag set
    // (purchase, cost, average cost, price; true is -1).
    std::function<Currency(db::Connection&, const std::string& Produto, const std::string& Armazem,
                           const std::string& Data, std::int16_t PrecoCompra, std::int16_t PrecoCusto,
                           std::int16_t PrecoMedio, std::int16_t Preco)>
        UltimoPrecoEntradaArmazem;
    // Computes and stores the other taxes of one written line (Impostos.CalculaImposto).
    std::function<void(db::Connection&, const std::string& CliFor, const std::string& Terceiro,
                       const std::string& Produto, const std::string& Tabela, std::int32_t NumRegisto,
                       const std::string& Identifica, const std::string& Tipo, const std::string& Numero,
                       const std::string& Ano)>
        CalculaImposto;
    // Whether the partner's list of other taxes names any (Impostos.TerceiroTemImpostos).
    std::function<bool(db::Connection&, const std::string& CliFor, const std::string& Terceiro)> TerceiroTemImpostos;
};

// The hooks the writer calls (process-wide, wired at start-up).
ServicosLinha& servicosLinha();
// The hooks as wired by the library itself.
ServicosLinha servicosLinhaDeOrigem();

} // namespace wcv::stock
