// Statements that do in one round trip what several did: each is run beside
// the statements it replaces, on twin rows of awkward values (case, accents,
// trailing blanks, keys of neighbouring documents, products without their
// VAT rate, a client's equivalent rate), and must leave or answer the same.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "docs/pay_statements.hpp"
#include "orders/order_records.hpp"
#include "platform/db/statement_trace.hpp"
#include "support/company_db.hpp"

namespace {

using wcv::Currency;
using wcv::Null;
using wcv::Variant;
namespace db = wcv::db;

class RoundTripRewrites : public wcv::testing::CompanyDb {
protected:
    // Every header's key and open amount, in the order of its record number.
    std::vector<std::string> openAmounts() {
        std::vector<std::string> out;
        for (db::Recordset rs = conn.openRecordset(
                 "Select Tipo, Numero, Ano, SaldoDoc From MovCliente Where Codigo Like 'RW%' Order By NumRegisto");
             !rs.eof(); rs.moveNext()) {
            std::string row;
            for (int i = 0; i < 4; ++i) {
                const Variant v = rs.field(i).value();
                row += (v.isNull() ? std::string("(null)") : v.toString()) + "|";
            }
            out.push_back(row);
        }
        return out;
    }
};

// The open amounts a payment leaves: one statement in place of the paid
// document's update and the receipt's, for every pair of keys of the table,
// on headers whose keys differ only in case, blanks, number or year.
TEST_F(RoundTripRewrites, APaymentsOpenAmountsInOneStatement) {
    struct Header {
        Variant tipo, numero, ano;
        Currency saldo;
    };
    const Header headers[] = {
        {"FA", "00000001", "2024", Currency::fromDouble(100.5)}, {"fa", "00000002", "2024", Currency::fromInt(7)},
        {"FA", "00000001", "2023", Currency::fromDouble(0.3)},   {"FA ", "00000003", "2024", Currency::fromInt(9)},
        {"RC", "00000001", "2024", Currency::fromDouble(12.34)}, {"RC", "00000002", "2024", Currency::fromInt(5)},
        {"rc", "00000001", "2023", Currency::fromInt(6)},        {"FÇ", "00000001", "2024", Currency::fromInt(8)},
        {"FA", "00000010", "2024", Currency::fromInt(3)},
    };
    struct Case {
        const char *tipo, *numero, *ano;      // the paid document
        Currency aberto;                       // its open amount after the payment
        const char *recibo, *numRecibo, *anoRecibo;
    };
    const Case cases[] = {
        {"FA", "00000001", "2024", Currency::fromDouble(60.2), "RC", "00000001", "2024"},
        {"FA", "00000002", "2024", Currency(), "RC", "00000002", "2024"},
        {"FA", "00000001", "2023", Currency::fromDouble(0.1), "RC", "00000001", "2023"},
        {"FA", "00000003", "2024", Currency::fromDouble(1.2345), "RC", "00000009", "2024"}, // no such receipt
        {"FÇ", "00000001", "2024", Currency::fromInt(2), "RC", "00000002", "2024"},
        {"fç", "00000001", "2024 ", Currency::fromInt(2), "rc", "00000001", "2024"},
        {"FA", "00000099", "2024", Currency::fromInt(1), "RC", "00000001", "2024"}, // no such document
        {"FA", "0000001", "2024", Currency::fromInt(1), "RC", "0000001", "2024"},
    };
    auto fill = [&] {
        exec("Delete From MovCliente Where Codigo Like 'RW%'");
        for (const Header& h : headers)
            exec("Insert Into MovCliente (Tipo, Numero, Ano, Codigo, SaldoDoc, Data) Values (?, ?, ?, 'RW1', ?, "
                 "'2024-03-01')",
                 {h.tipo, h.numero, h.ano, h.saldo});
    };
    int changed = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.tipo) + c.numero + c.ano + " " + c.recibo + c.numRecibo + c.anoRecibo);
        fill();
        const std::vector<std::string> untouched = openAmounts();
        exec("Update MovCliente Set SaldoDoc = ? Where Tipo = ? And Numero = ? And Ano = ?",
             {c.aberto, c.tipo, c.numero, c.ano});
        exec("Update MovCliente Set SaldoDoc = 0 Where Tipo = ? And Numero = ? And Ano = ?",
             {c.recibo, c.numRecibo, c.anoRecibo});
        const std::vector<std::string> before = openAmounts();
        fill();
        db::StatementTrace trace;
        exec(wcv::docs::kSaldosDoPagamento,
             {c.tipo, c.numero, c.ano, c.aberto, c.tipo, c.numero, c.ano, c.recibo, c.numRecibo, c.anoRecibo});
        EXPECT_EQ(trace.statements(), 1u);
        EXPECT_EQ(openAmounts(), before);
        if (before != untouched) ++changed;
    }
    EXPECT_GE(changed, 5) << "the cases changed rows";
}

// The products of an order's lines, read for the whole order, answer each
// line as the line's own read did: the same columns and values, the same
// lines without a product.
TEST_F(RoundTripRewrites, AnOrdersProductsInOneRead) {
    exec("Insert Into TabIva (Codigo, Descricao, Taxa, Incluido, CompraVenda) Values ('R1', 'Normal', 23, 0, 'V'), "
         "('R2', 'Intermédia', 13, 1, 'V'), ('R3', 'Isenta', 0, 0, 'V')");
    struct Product {
        const char *codigo, *iva;
        double custo;
    };
    const Product products[] = {
        {"RWA", "R1", 1.25},  {"rwb", "R2", 0.3},  {"RWÇ", "R1", 2}, {"RW C", "R3", 0},
        {"RWD", "R9", 4},     {"RWE", "R2", 1e-4}, {"RW1", "R1", 5}, {"RW2", "R2", 6},
    };
    for (const Product& p : products)
        exec("Insert Into Produtos (Codigo, Descricao, UnidadeVenda, Referencia, FitoFarmaceutico, IvaTabVenda, "
             "UltPrecoCusto, PrecoMedioCusto, IvaTabCompra, IvaTaxaCompra, Situacao) Values (?, ?, 'UN', 0, 0, ?, ?, "
             "?, 'R1', 23, '1')",
             {std::string(p.codigo), "Artigo " + std::string(p.codigo) + " ção", std::string(p.iva),
              Currency::fromDouble(p.custo), Currency::fromDouble(p.custo * 2)});
    // The client pays R2 as R3, another client R1 as R2.
    exec("Insert Into ClientesTabIVA (Cliente, TabIva, TabIvaEquivalente) Values ('RWC1', 'R2', 'R3'), "
         "('RWC2', 'R1', 'R2')");
    const char* const lineRead =
        "Select Produtos.Descricao As Descricao, Produtos.UnidadeVenda As UnidadeVenda, "
        "Produtos.Referencia As Referencia, Produtos.FitoFarmaceutico As FitoFarmaceutico, "
        "Produtos.IvaTabVenda As TabIva, TabIva.Taxa As Taxa, TabIva.Incluido As Incluido, "
        "IsNull(ClientesTabIVA.TabIvaEquivalente, '') As TabIvaEquiv, IsNull(TabIvaEquiv.Taxa, 0) As TaxaEquiv, "
        "IsNull(TabIvaEquiv.Incluido, 0) As IncluidoEquiv "
        "From Produtos With (NoLock) Inner Join TabIva With (NoLock) On TabIva.Codigo = Produtos.IvaTabVenda "
        "Left Outer Join ClientesTabIVA With (NoLock) On ClientesTabIVA.Cliente = ? "
        "And ClientesTabIVA.TabIva = Produtos.IvaTabVenda "
        "Left Outer Join TabIva As TabIvaEquiv With (NoLock) On TabIvaEquiv.Codigo = ClientesTabIVA.TabIvaEquivalente "
        "Where Produtos.Codigo = ?";
    const char* const costRead =
        "Select UltPrecoCusto, PrecoMedioCusto, IvaTabCompra, IvaTaxaCompra From Produtos With (NoLock) Where Codigo = ?";
    auto shown = [](const Variant& v) { return v.isNull() ? std::string("(null)") : v.toString(); };

    std::vector<std::string> manyLines;
    for (int i = 0; i < 40; ++i) manyLines.push_back(products[i % 8].codigo);
    const std::vector<std::vector<std::string>> orders = {
        {"RWA"},
        {"RWA", "rwa", "RWA ", "rwb", "RWB"},
        {"RWÇ", "RWC", "RW C", "RWD", "RWE", "RWX", ""},
        {"RW1", "RW2", "RW1", "RWA", "rwb", "RWÇ", "RW C", "RWE", "RW2"},
        manyLines,
    };
    int found = 0, missing = 0;
    for (const char* cliente : {"RWC1", "RWC2", "RWC9"}) {
        for (const auto& codes : orders) {
            const std::vector<std::optional<wcv::orders::OrderProduct>> read =
                wcv::orders::ProdutosDaEncomenda(conn, cliente, codes);
            ASSERT_EQ(read.size(), codes.size());
            for (std::size_t i = 0; i < codes.size(); ++i) {
                SCOPED_TRACE(std::string(cliente) + " [" + codes[i] + "]");
                db::Recordset line = conn.openRecordset(lineRead, {std::string(cliente), codes[i]});
                ASSERT_EQ(read[i].has_value(), !line.eof());
                if (line.eof()) {
                    ++missing;
                    continue;
                }
                ++found;
                for (int c = 0; c < line.fieldCount(); ++c)
                    EXPECT_EQ(shown(read[i]->at(line.field(c).name())), shown(line.field(c).value()))
                        << line.field(c).name();
                db::Recordset cost = conn.openRecordset(costRead, {codes[i]});
                ASSERT_FALSE(cost.eof());
                for (int c = 0; c < cost.fieldCount(); ++c)
                    EXPECT_EQ(shown(read[i]->at(cost.field(c).name())), shown(cost.field(c).value()))
                        << cost.field(c).name();
            }
        }
    }
    EXPECT_GT(found, 40);
    EXPECT_GT(missing, 5);
    // Forty lines of eight products: one statement.
    db::StatementTrace trace;
    wcv::orders::ProdutosDaEncomenda(conn, "RWC1", manyLines);
    EXPECT_EQ(trace.statements(), 1u);
}

} // namespace
