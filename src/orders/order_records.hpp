// The records of a customer order: its number, its header (CliMovEnc) and
// its lines (CliLinEnc), written on the caller's writing connection inside
// its transaction. Also the serialising lock that order numbering and the
// conversion of orders into working documents share.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/db/db.hpp"
#include "wcorvelin/model.hpp"

namespace wcv::orders {

// Takes the lock of order numbering and order conversions: the first write of
// the caller's transaction on `connTrans` updates the row of LockMovProcessos
// (and creates it when the table has none), so that a second transaction
// doing the same waits until this one ends. The writes are sent behind: they
// go with the transaction's next statement, and a failure of theirs fails the
// transaction.
void TomaBloqueioProcessos(db::Connection& connTrans);

// The larger of two digit texts (no leading zeros) read as numbers; ties keep
// the first.
std::string MaiorNumero(const std::string& a, const std::string& b);

// The next order number, 10 digits zero-filled: one more than the highest
// numeric order number among the order headers, the order lines, the origin
// numbers of the working documents made from orders and the last number
// handed out (frame/issued_numbers.hpp), so that the number of a deleted
// order is never given again. Meant to run under
// TomaBloqueioProcessos on the writing connection; a lookup that fails is
// raised (a number drawn from a failed lookup could be one in use).
std::string ProximoNumeroEncomenda(db::Connection& conn);

// The company's names of the seven reference characteristics (season,
// gender, reference, model, colour, size, length), "/" written as "\".
std::array<std::string, 7> NomesCaracteristicas(db::Connection& conn);

// The key text of a line's characteristics: for each of the seven whose value
// is not blank, the first three characters of its name, a blank, the value
// and two blanks; then " For " and the supplier when it is not blank.
std::string ChaveCaracteristicas(const std::array<std::string, 7>& nomes, const std::array<std::string, 7>& valores,
                                 const std::string& fornece);

// A line's amounts before the client's rounding (`round(value, kind)`, kinds
// 4, 5 and 6) is applied: value = quantity x price; discount = the cascade of
// the discount on that value (4 decimals); VAT = rate % of value - discount.
struct OrderLineTotals {
    Currency iliquido, desconto, iva;
};
OrderLineTotals TotaisLinhaEncomenda(Currency quantidade, Currency preco, Currency desc1, Currency taxaIva,
                                     const std::function<Currency(Currency, std::int32_t)>& round);

// The net unit price of a line: without VAT when the rate is included in the
// price, rounded half away from zero to `decimals`.
Currency PrecoLiquido(Currency preco, Currency taxa, bool incluido, std::int32_t decimals);

struct OrderHeader {
    std::string NumEnc, Serie, Maquina, Deferencia, DataPedido, DataPrevista, Armazem, Observa, Vendedor, Utilizador,
        WebSVar;
};

// Inserts the header of a new order; its NumRegisto, or -1 when the write
// failed (another header with this number included).
std::int32_t GravaCabecalhoEncomenda(db::Connection& conn, const OrderHeader& h, const cClient& cliente);

// The product's costs and purchase VAT that a line copies.
struct OrderLineCosts {
    Currency UltPrecoCusto, PrecoMedioCusto, IvaTaxaCompra;
    std::string IvaTabCompra;
};

struct OrderLine {
    std::string NumEnc, Armazem, NumOrdem, CodCliente, PrecoFixo, DataMov, DataParaEntrega, Utilizador, Vendedor,
        ObsLinha, Promocao;
    Currency PrecoAplic;
    // The product's costs when the caller has read them with the product
    // (with the order's other products); read by the line writer otherwise.
    std::optional<OrderLineCosts> Custos;
};

// Adds one line; its NumRegisto, -1 when the product does not exist or the
// write failed, -2 when the line carries other taxes not subject to VAT.
std::int32_t GravaLinhaEncomenda(db::Connection& conn, const OrderLine& l, const cItem& item);

// The product row of each of an order's lines (by their product codes, in
// their order), with its sales VAT rate and the client's equivalent rate:
// the columns Descricao, UnidadeVenda, Referencia, FitoFarmaceutico, TabIva,
// Taxa, Incluido, TabIvaEquiv, TaxaEquiv, IncluidoEquiv, UltPrecoCusto,
// PrecoMedioCusto, IvaTabCompra, IvaTaxaCompra. Read with a few statements
// for the whole order, each product code once (each code as compared by the
// database, as a line's own read would compare it); nullopt for a code
// without a product or without its VAT rate.
using OrderProduct = std::map<std::string, Variant, std::less<>>;
std::vector<std::optional<OrderProduct>> ProdutosDaEncomenda(db::Connection& conn, const std::string& cliente,
                                                             const std::vector<std::string>& codigos);

} // namespace wcv::orders
