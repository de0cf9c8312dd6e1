// Default price, surcharge and salesperson.
#include "pricing/default_price.hpp"
#include "util/text_chars.hpp"

#include <cmath>

#include "frame/call_memo.hpp"
#include "frame/call_state.hpp"
#include "platform/db/db.hpp"
#include "pricing/reading.hpp"
#include "util/rounding.hpp"
#include "pricing/user_policy.hpp"
#include "util/field_value.hpp"

namespace wcv::pricing {

using util::Arredonda;
namespace mode = util::mode;

using detail::amountOf;
using detail::colunaDe;
using detail::colunaPrecoVenda;
using detail::definicaoUtilizador;

namespace {

// The item's sale price of list n; 0 for a list the item has no column for,
// no row or a read that fails.
Currency precoDaLista(db::Connection& conn, std::string_view Produto, long n) {
    const char* coluna = colunaPrecoVenda(n);
    if (!coluna) return Currency{};
    try {
        return amountOf(colunaDe(conn, "Produtos", coluna, Produto));
    } catch (const std::exception&) {
        return Currency{};
    }
}

// A whole number as a 16-bit list index; nullopt when out of range.
std::optional<std::int16_t> indice(double n) {
    const double r = conv::roundHalfEven(n);
    if (!std::isfinite(r) || r < -32768 || r > 32767) return std::nullopt;
    return static_cast<std::int16_t>(r);
}

} // namespace

Currency AplicaAgravamentoCliente(db::Connection& conn, std::string_view Cliente, Currency Preco) {
    const Variant taxaLida = util::GetFieldValue(
        conn, "Select IsNull(TaxaAgravamento, 0) As TaxaAgravamento From Clientes With (NoLock) Where Codigo = ?",
        "TaxaAgravamento", {std::string(Cliente)});
    if (taxaLida.isNull()) raise(err::InvalidUseOfNull);
    const Currency taxa = taxaLida.isEmpty() ? Currency{} : amountOf(taxaLida);
    Currency valor = Preco;
    if (taxa > Currency{}) valor = Preco.times(taxa.toDouble() / 100.0 + 1.0);
    return Arredonda(valor, frame::callState().gCasaDecPreco, mode::HalfAwayFromZero);
}

Currency ObtemPrecoDefeito(db::Connection& conn, std::string_view CliFor, std::string_view Cliente,
                           std::string_view Produto, std::int16_t& IndicePreco) {
    Currency preco;
    if (CliFor == "C") {
        const std::string politica = definicaoUtilizador(conn, "Precario");
        if (politica == "P") {
            double n = 0;
            try { n = conv::leadingNumber(definicaoUtilizador(conn, "PVP")); } catch (const std::exception&) {}
            if (const auto i = indice(n)) {
                IndicePreco = *i;
                preco = precoDaLista(conn, Produto, *i);
            }
        } else if (politica == "C") {
            if (!text::isBlank(Cliente)) {
                std::string lista;
                try { lista = db::textOrEmpty(colunaDe(conn, "Clientes", "PrecoStock", Cliente)); } catch (const std::exception&) {}
                if (const auto n = conv::parseNumber(lista)) {
                    if (const auto i = indice(*n)) IndicePreco = *i;
                }
                preco = precoDaLista(conn, Produto, IndicePreco);
            } else {
                IndicePreco = 1;
                preco = precoDaLista(conn, Produto, 1);
            }
        } else {
            IndicePreco = 0;
            if (politica == "D") {
                IndicePreco = 1;
                preco = precoDaLista(conn, Produto, 1);
            }
            try {
                preco = AplicaAgravamentoCliente(conn, Cliente, preco);
            } catch (const std::exception&) {
                // The surcharge cannot be read: the list price as it is.
            }
        }
    } else if (CliFor == "F") {
        try { preco = amountOf(colunaDe(conn, "Produtos", "UltPrecoCompra", Produto)); } catch (const std::exception&) {}
    }
    return preco;
}

std::string ObtemVendedor(db::Connection& conn, std::string_view Cliente, std::string_view Produto) {
    std::string vendedor;
    auto le = [&](std::string_view tabela, std::string_view coluna, std::string_view codigo) {
        try {
            return db::textOrEmpty(colunaDe(conn, tabela, coluna, codigo));
        } catch (const std::exception&) {
            return std::string();
        }
    };
    // Within a document call the client's salesman is read once.
    auto vendedorDoCliente = [&] {
        frame::CallMemo* memo = frame::callMemo();
        const std::string key = "Clientes.Vendedor|" + std::string(Cliente);
        if (memo)
            if (auto kept = memo->find<std::string>(key)) return *kept;
        std::string v = le("Clientes", "Vendedor", Cliente);
        if (memo) memo->keep(key, v);
        return v;
    };
    const std::string politica = definicaoUtilizador(conn, "VendDef");
    if (politica == "P") vendedor = le("Produtos", "VendedorHabitual", Produto);
    else if (politica == "C") vendedor = vendedorDoCliente();
    else if (politica == "U") vendedor = definicaoUtilizador(conn, "VendedorUtil");
    if (text::isBlank(vendedor) && !text::isBlank(Cliente)) vendedor = vendedorDoCliente();
    return vendedor;
}

} // namespace wcv::pricing
