// Shared parts of the other-tax engine: the partner's line settings and
// allowed-tax list, the product's tax configuration and the three rules of a
// line tax.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/db/db.hpp"
#include "taxes/impostos.hpp"
#include "wcorvelin/automation.hpp"

namespace wcv::taxes::detail {

enum class Parte { Cliente, Fornecedor };

// "C" or "F" in any letter case; raises ErroImpostos otherwise.
Parte parteDe(std::string_view strCliFor);
// The stored letter of a kind.
inline const char* letraDe(Parte p) { return p == Parte::Cliente ? "C" : "F"; }

// One entry of an allowed-tax list (a client's entries carry "S"/"N").
struct Entrada {
    std::string codigo;
    std::string actUpc = "N";
    std::string processa = "S";
};

// Splits an allowed-tax list at "§": the part before the first "§" is not an
// entry, empty parts are skipped. A supplier's entry is the code followed by
// a separator character and the Act_UPC and Processa flags; a non-empty entry
// past position 20 or shorter than three characters raises ErroImpostos.
std::vector<Entrada> entradasDaLista(std::string_view lista, Parte parte);

// The partner's line rounding and allowed list, from the partner's row when
// its list is not empty.
struct Terceiro {
    std::int32_t casas = 0; // DecIvaLin capped by the company's decimals
    std::int32_t modo = 0;  // ArreIvaLin
    std::vector<Entrada> entradas;
};
std::optional<Terceiro> leTerceiro(db::Connection& conn, Parte parte, std::string_view codigo);

// Decimals of line VAT amounts under the company's cap: when the company's
// decimals of values are fewer than the partner's, those (or 2 when not
// above 0).
std::int32_t casasDaLinha(std::int32_t decIvaLin, std::int32_t casaDec) noexcept;

// A flag column: true only when it holds exactly `valor` (Null is neither).
bool flagIgual(const Variant& v, std::int32_t valor);

// One row of ProdutosImpostos as the line computations read it.
struct Configuracao {
    std::string codigo;
    Currency valorUnitario, factor1, factor2, factor3;
    Variant incidIliquido, incidDesconto, sujeitoIva, calculaPrecoZero;
    Currency ultValorComIva;
};
// The product's rows whose code is one of `codigos` and whose value sum is
// above 0.
std::vector<Configuracao> configuracoes(db::Connection& conn, std::string_view produto,
                                        const std::vector<std::string>& codigos);

// The result of the three rules: base (chained percentages only), tax and the
// factors of the factor product (0 under the other rules).
struct Calculo {
    Currency base, imposto;
    Currency f1, f2, f3;
    bool porFactores = false;
};
Calculo aplicaRegra(const Configuracao& c, Currency quantidade, Currency valorIliq, Currency totalDesconto);

// amount x percent / 100, formed in double precision, 4 decimals, ties to even.
Currency percentagem(Currency valor, Currency taxa);

// An amount that must be there (raises 94 for Null).
Currency valor(const Variant& v);

} // namespace wcv::taxes::detail
