// What a draft reads once for all its lines gives each line what the line's
// own read gives. Each pair is run on one database of awkward rows (codes and
// locations in other cases and with trailing blanks, blank and missing
// locations, annulled lines, balances of every sign and ties, dates out of
// the order of the records, another warehouse, another client) for every
// code of a table, and the answers must match code by code.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "frame/call_memo.hpp"
#include "items/items_internal.hpp"
#include "pricing/promotions.hpp"
#include "stock/item_rows.hpp"
#include "platform/db/statement_trace.hpp"
#include "stock/location.hpp"
#include "stock/stock_procedures.hpp"
#include "support/company_db.hpp"
#include "wcorvelin/items.hpp"

namespace {

using wcv::Currency;
using wcv::Null;
using wcv::Variant;
namespace db = wcv::db;

// Codes the lines name: as stored, in another case, with a trailing blank,
// with a letter outside ASCII, and codes no row has.
const std::vector<std::string> kCodes = {"DR1", "dr1", "DR1 ", "DR2", "DR3", "DR4", "DR5",
                                         "DR6", "DRÇ", "drç",  "DR7", "NOPE", "DR2"};

class DocumentReads : public wcv::testing::CompanyDb {
protected:
    void SetUp() override {
        CompanyDb::SetUp();
        for (const char* c : {"DR1", "DR2", "DR3", "DR4", "DR5", "DR6", "DRÇ", "DR7"})
            exec("Insert Into Produtos (Codigo, Descricao, DescricaoNorvik, Observa, Grupo, Familia, SubFamilia, "
                 "UnidadeVenda, IvaTabVenda, IvaTaxaVenda, PrecoVenda1, Peso, Situacao, Referencia, Lote, "
                 "CtrlExistencia, Servico, Portes, PrecoMedioCusto, UltPrecoCusto, Utilizador, DataSys) "
                 "Values (?, ?, '', '', '1', '1', '1', 'UN', '01', 23, 2.5, 0, '1', '0', 0, '1', 0, 0, 1.25, "
                 "Null, 'WS', '2024-01-01')",
                 {std::string(c), std::string("Artigo ") + c});
        struct Line {
            Variant codigo, armazem, localizacao, afecta, quant, estado, data;
        };
        const Line lines[] = {
            // DR1: a location in two spellings, a tie of balances, blank and
            // missing locations, an annulled entry, another warehouse.
            {"DR1", "001", "A1", "E+", 5, "N", "2024-01-02"},
            {"dr1", "001", "a1 ", "S+", 2, "N", "2024-01-03"},
            {"DR1", "001", "B2", "E+", 3, "N", "2024-01-04"},
            {"DR1", "001", "B2", "E+", 100, "A", "2024-01-05"},
            {"DR1", "001", "C3", "E+", 3, Variant(Null), "2024-01-06"},
            {"DR1", "001", Variant(Null), "E+", 1, "N", "2024-01-07"},
            {"DR1", "001", "", "S+", 1, "N", "2024-01-08"},
            {"DR1", "002", "Z9", "E+", 50, "N", "2024-01-09"},
            // DR2: only exits, the later record dated earlier.
            {"DR2", "001", "L1", "S+", 2, "N", "2024-03-01"},
            {"dr2", "001", "L2", "S+", 1, "N", "2024-01-01"},
            // and a line of another effect on the latest day, recorded later.
            {"DR2", "001", "L4", "na", 1, "N", "2024-03-01"},
            // DR3: lines in another warehouse only.
            {"DR3", "002", "M1", "E+", 4, "N", "2024-01-01"},
            // DR4: its only stock annulled; its latest line without a stock
            // effect.
            {"DR4", "001", "N1", "E+", 9, "A", "2024-02-01"},
            {"DR4", "001", "N2", "S+", 1, "N", "2024-01-01"},
            {"DR4", "001", "N3", Variant(Null), 1, "N", "2024-03-01"},
            // DR5: every sign, an annulment in lower case.
            {"DR5", "001", "P1", "S-", 2, "N", "2024-01-01"},
            {"DR5", "001", "P1", "E-", 1, "N", "2024-01-02"},
            {"DR5", "001", "P2", "E+", 7, "a", "2024-01-03"},
            {"DR5", "001", "P3", "NA", 7, "N", "2024-01-04"},
            // DR6: a quantity that is missing.
            {"DR6", "001", "Q1", "E+", Variant(Null), "N", "2024-01-01"},
            {"DR6", "001", "Q2", "E+", 1, "N", "2024-01-01"},
            // DRÇ: stored in the other case of its letter.
            {"drç", "001", "R1", "E+", 2, "N", "2024-01-01"},
            // Lines without a warehouse (empty, blanks; a missing one is
            // not empty). DR1: a tie that the text order decides (C6 before
            // b5 without regard to case).
            {"DR1", "", "b5", "E+", 3, "N", "2024-01-02"},
            {"DR1", " ", "C6", "E+", 3, "N", "2024-01-02"},
            // DR2: only exits, two on the same day.
            {"DR2", "", "L9", "S+", 1, "N", "2024-02-01"},
            {"dr2", "", "L8", "S+", 1, "N", "2024-02-01"},
            // DR3: an exit whose location holds stock in another warehouse.
            {"DR3", "", "M1", "S+", 1, "N", "2024-01-02"},
            // DR4: a line whose warehouse is missing.
            {"DR4", Variant(Null), "N9", "E+", 5, "N", "2024-01-02"},
            // DR5: a blank location (the balance of every location and
            // warehouse) against a small one.
            {"DR5", "", "", "S+", 1, "N", "2024-01-05"},
            {"DR5", "", "P9", "E+", 1, "N", "2024-01-05"},
            // DR6: the balance procedures' wildcard as a location, in both
            // kinds of warehouse.
            {"DR6", "", "%", "E+", 1, "N", "2024-01-02"},
            {"DR6", "001", "%", "S+", 1, "N", "2024-01-02"},
            // DRÇ: a location of its own.
            {"DRÇ", "", "R2", "E+", 1, "N", "2024-01-02"},
        };
        for (const Line& l : lines)
            exec("Insert Into MovProduto (Codigo, Armazem, Localizacao, AfectaStk, QuantNormal, Estado, Data) "
                 "Values (?, ?, ?, ?, ?, ?, ?)",
                 {l.codigo, l.armazem, l.localizacao, l.afecta, l.quant, l.estado, l.data});
    }
};

TEST_F(DocumentReads, LocationsOfTheDocumentAsEachLineFindsThem) {
    // Default locations: two for one item (the first recorded answers), an
    // empty one, one of a named warehouse, one whose warehouse is missing.
    for (const auto& [produto, armazem, localizacao] :
         std::vector<std::tuple<Variant, Variant, Variant>>{{"DR1", "", "D1"},
                                                            {"dr1", " ", "D2"},
                                                            {"DR3", "", ""},
                                                            {"DR4", Variant(Null), "D4"},
                                                            {"DR5", "001", "D5"},
                                                            {"DR6", "001", Variant(Null)}})
        exec("Insert Into ProdutosLocalizacoes (Produto, Armazem, Localizacao) Values (?, ?, ?)",
             {produto, armazem, localizacao});
    exec("Insert Into TabTipoMov (Codigo, AfectaStk) Values ('VFA', 'E+'), ('VTR', 'TR'), ('DEV', 'S-'), "
         "('VSP', 'E+ ')");
    // The text of true names no movement type until a type of that code
    // exists (in another case, too).
    const std::string trueText = Variant(true).toString();
    std::set<std::string> distinct;
    std::size_t procedureCalls = 0;
    auto compare = [&](const std::string& armazem, const std::string& tipo) {
        const auto answers = wcv::stock::LocalizacoesPorSaldo(conn, kCodes, armazem, tipo);
        // SQL Server's road: each balance asked of its procedure (here its
        // stand-in); what it sends, as the ODBC back end sends it, is the
        // procedures and no sum of lines of its own.
        std::map<std::string, std::string> asked;
        {
            wcv::db::StatementTrace trace;
            wcv::stock::setProcedureRoad(true);
            asked = wcv::stock::LocalizacoesPorSaldo(conn, kCodes, armazem, tipo);
            wcv::stock::setProcedureRoad(false);
            for (const auto& e : trace.entries()) {
                if (e.kind == wcv::db::StatementTrace::Kind::Procedure) {
                    EXPECT_NE(e.text.find("SaldoProduto"), std::string::npos) << e.text;
                    ++procedureCalls;
                } else {
                    EXPECT_EQ(e.text.find("Sum("), std::string::npos) << e.text;
                    EXPECT_EQ(e.text.find("MovProdutoSaldos"), std::string::npos) << e.text;
                }
            }
        }
        EXPECT_EQ(asked, answers) << "in '" << armazem << "' under '" << tipo << "'";
        for (const std::string& c : kCodes) {
            const std::string own = wcv::stock::ObtemLocalizacao(conn, c, armazem, tipo, -1, -1, "");
            ASSERT_TRUE(answers.count(c)) << c << " in '" << armazem << "' under '" << tipo << "'";
            EXPECT_EQ(answers.at(c), own) << c << " in '" << armazem << "' under '" << tipo << "'";
            distinct.insert(armazem + "|" + own);
        }
    };
    for (const std::string armazem : {"001", "", " "})
        for (const std::string& tipo : {std::string(), trueText, std::string("VFA"), std::string("VTR"),
                                       std::string("DEV"), std::string("VSP")})
            compare(armazem, tipo);
    exec("Insert Into TabTipoMov (Codigo, AfectaStk) Values (?, 'E+')", {wcv::Variant("TRUE")});
    for (const std::string armazem : {"001", ""}) compare(armazem, trueText);
    // The table reaches every way of answering. In the named warehouse: a
    // location by balance (P2, and R1 under the other case of its item's
    // letter), the latest line's when no location holds stock (L4 by its
    // record on the latest day, N3 without a stock effect), a default (D5),
    // an empty default, and none ("0"). Without a warehouse: by balance
    // (C6 by the order of the texts, M1 by the stock of another warehouse,
    // R2), the latest line (L8), defaults (D1, the first of two; an empty
    // one), and none.
    for (const char* a : {"001|P2", "001|R1", "001|L4", "001|N3", "001|D5", "001|", "001|0", "|C6", "|M1", "|R2",
                          "|L8", "|D1", "|", "|0"})
        EXPECT_TRUE(distinct.count(a)) << a;
    EXPECT_GE(procedureCalls, 20u);
}

TEST_F(DocumentReads, DiscountRowsOfTheDocumentAsEachLineReadsThem) {
    struct Row {
        Variant cliente, produto, armazem, inicio, fim, modelo, preco, d1;
    };
    const Row rows[] = {
        {"C1", "DR1", "001;", "2024-01-01", "2099-12-31", "P", 9, 0},
        {"C1", "DR1", "001;", "2024-06-01", "2099-12-31", "D", 0, 10},
        {"C1", "dr1 ", "001;", "2024-06-01", "2099-12-31", "T", 8, 5},
        {"c1", "DR1", "001;", "", "", "D", 0, 3},
        {"C1", "DR2", "002;", "2024-01-01", "2099-12-31", "P", 7, 0},
        {"C2", "DR3", "001;", "2024-01-01", "2099-12-31", "P", 6, 0},
        {"C1", "drç", "001;", Variant(Null), Variant(Null), "D", 0, 2},
    };
    for (const Row& r : rows)
        exec("Insert Into TabDescontos (Cliente, Produto, Armazem, DataInicial, DataFinal, PrecoDesc, PrecoDigit, "
             "Desc1Digit) Values (?, ?, ?, ?, ?, ?, ?, ?)",
             {r.cliente, r.produto, r.armazem, r.inicio, r.fim, r.modelo, r.preco, r.d1});
    const auto read = wcv::pricing::LeTabDescontos(conn, "C1", kCodes);
    int applied = 0;
    for (const std::string& c : kCodes) {
        ASSERT_TRUE(read.count(c)) << c;
        std::vector<std::int64_t> own, batch;
        db::Recordset rs = conn.openRecordset("Select NumRegisto From TabDescontos With (NoLock) Where Cliente = ? "
                                              "And Produto = ? Order By DataInicial Desc, NumRegisto",
                                              {std::string("C1"), c});
        for (; !rs.eof(); rs.moveNext()) own.push_back(rs.field(0).value().toInt32());
        for (const auto& r : read.at(c)) batch.push_back(r.numRegisto.toInt32());
        EXPECT_EQ(batch, own) << c;
        // And what the rows give the line.
        auto lookup = [&](const std::vector<wcv::pricing::LinhaTabDescontos>* lidas) {
            std::string flag, modelo, lista;
            Currency preco, d1, d2, d3;
            std::int16_t kind = 0;
            wcv::pricing::ObtemPrecoTabelaDescontos(conn, "C1", c, "001", "2024-07-01", flag, preco, d1, d2, d3,
                                                    modelo, lista, "FA", "10:00", kind, {}, lidas);
            return flag + "|" + modelo + "|" + lista + "|" + preco.toString() + "|" + d1.toString() + "|" +
                   d2.toString() + "|" + d3.toString() + "|" + std::to_string(kind);
        };
        const std::string mine = lookup(nullptr);
        EXPECT_EQ(lookup(&read.at(c)), mine) << c;
        if (mine.front() == 'S') ++applied;
    }
    EXPECT_GE(applied, 3); // rows applied, not only tables without rows
}

TEST_F(DocumentReads, ItemRowsOfTheLineWriterAsEachLineReadsThem) {
    wcv::frame::CallMemoScope memo;
    conn.beginTrans();
    wcv::stock::PreparaArtigosDasLinhas(conn, kCodes);
    const char* columns[] = {"codigo", "ctrlexistencia", "servico", "portes", "precoMedioCusto", "ultprecoCusto",
                             "UnidadeVenda", "Lote", "Referencia", "DataUltCompra", "DiasDevolucao"};
    int kept = 0;
    for (const std::string& c : kCodes) {
        db::Recordset rs = conn.openRecordset(
            std::string("Select Top 1 ") + wcv::stock::kColunasArtigo + " From Produtos Where codigo = ?", {c});
        const wcv::stock::LinhaArtigo* row = wcv::stock::artigoPreparado(conn, c);
        if (rs.eof()) {
            EXPECT_EQ(row, nullptr) << c;
            EXPECT_FALSE(wcv::stock::artigoBloqueado(conn, c)) << c;
            continue;
        }
        ASSERT_NE(row, nullptr) << c;
        EXPECT_TRUE(wcv::stock::artigoBloqueado(conn, c)) << c;
        ++kept;
        for (const char* col : columns) {
            const Variant a = rs.value(col), b = row->valor(col);
            EXPECT_EQ(a.isNull(), b.isNull()) << c << " " << col;
            if (!a.isNull()) {
                EXPECT_EQ(a.toString(), b.toString()) << c << " " << col;
            }
        }
    }
    EXPECT_EQ(kept, 12);
    // A row the call changes is read again; its lock stays taken.
    wcv::stock::artigoAlterado(conn, "DR1");
    EXPECT_EQ(wcv::stock::artigoPreparado(conn, "DR1"), nullptr);
    EXPECT_TRUE(wcv::stock::artigoBloqueado(conn, "DR1"));
    conn.rollbackTrans();
    // Outside its transaction nothing kept serves.
    EXPECT_EQ(wcv::stock::artigoPreparado(conn, "DR2"), nullptr);
}

TEST_F(DocumentReads, EntryCostsOfTheWarehouseAsEachLineReadsThem) {
    // Costs on the entries above: dated around the document's date, one
    // entry later than it, one of the same date with a later record.
    exec("Update MovProduto Set Armazem_UPCompra = NumRegisto, Armazem_UPCusto = NumRegisto * 2, "
         "Armazem_PMCusto = Null Where AfectaStk = 'E+'");
    exec("Insert Into MovProduto (Codigo, Armazem, AfectaStk, QuantNormal, Data, Armazem_UPCompra) "
         "Values ('dr6', '001', 'E+', 1, '2024-01-01', 77)");
    wcv::frame::CallMemoScope memo;
    conn.beginTrans();
    int found = 0;
    for (const char* date : {"2024-01-01", "2024-01-05", "2023-12-31"}) {
        wcv::stock::PreparaCustosArmazem(conn, kCodes, "001", date);
        for (const std::string& c : kCodes) {
            db::Recordset rs = conn.openRecordset(
                "Select Top 1 Armazem_UPCompra, Armazem_UPCusto, Armazem_PMCusto From MovProduto With (NoLock) "
                "Where Armazem = ? And Codigo = ? And Data <= ? And AfectaStk = 'E+' Order By Data Desc, "
                "NumRegisto Desc",
                {std::string("001"), c, std::string(date)});
            const wcv::stock::CustosArmazem* kept = wcv::stock::custosPreparados(conn, c, "001", date);
            ASSERT_NE(kept, nullptr) << c << " " << date;
            ASSERT_EQ(kept->achados, !rs.eof()) << c << " " << date;
            if (rs.eof()) continue;
            ++found;
            for (const auto& [col, v] : {std::pair{"Armazem_UPCompra", kept->upCompra},
                                         std::pair{"Armazem_UPCusto", kept->upCusto},
                                         std::pair{"Armazem_PMCusto", kept->pmCusto}}) {
                EXPECT_EQ(rs.value(col).isNull(), v.isNull()) << c << " " << col;
                if (!v.isNull()) {
                    EXPECT_EQ(rs.value(col).toString(), v.toString()) << c << " " << col;
                }
            }
        }
    }
    EXPECT_GE(found, 8);
    // Another warehouse or date is not served from what was taken; an entry
    // the call writes makes the item's costs be read again.
    EXPECT_EQ(wcv::stock::custosPreparados(conn, "DR1", "002", "2023-12-31"), nullptr);
    EXPECT_EQ(wcv::stock::custosPreparados(conn, "DR1", "001", "2024-01-02"), nullptr);
    wcv::stock::artigoAlterado(conn, "DR1");
    EXPECT_EQ(wcv::stock::custosPreparados(conn, "DR1", "001", "2023-12-31"), nullptr);
    EXPECT_NE(wcv::stock::custosPreparados(conn, "DR6", "001", "2023-12-31"), nullptr);
    conn.rollbackTrans();
}

TEST_F(DocumentReads, ItemsOfTheLinesAsEachLineLooksThemUp) {
    wcv::Produtos produtos;
    const auto items = wcv::items::itemsByCodeForLines(server(), "", "", db(), kCodes);
    int found = 0;
    for (const std::string& c : kCodes) {
        auto own = produtos.Items_getItemByID(server(), "", "", db(), c, false);
        if (own->int_Error) {
            EXPECT_FALSE(items.count(c)) << c;
            continue;
        }
        ASSERT_TRUE(items.count(c)) << c;
        ++found;
        const wcv::cItem& i = *items.at(c);
        EXPECT_EQ(i.Id, own->Id) << c;
        EXPECT_EQ(i.ProductName, own->ProductName) << c;
        EXPECT_EQ(i.ProductDescription, own->ProductDescription) << c;
        EXPECT_EQ(i.Unit, own->Unit) << c;
        EXPECT_EQ(i.UnitPrice, own->UnitPrice) << c;
        EXPECT_EQ(i.Weight, own->Weight) << c;
        EXPECT_EQ(i.int_Servicos, own->int_Servicos) << c;
        EXPECT_EQ(i.int_Portes, own->int_Portes) << c;
        ASSERT_TRUE(i.Tax && own->Tax) << c;
        EXPECT_EQ(i.Tax->Id, own->Tax->Id) << c;
        EXPECT_EQ(i.Tax->TaxValue, own->Tax->TaxValue) << c;
        EXPECT_EQ(i.Tax->int_Incluido, own->Tax->int_Incluido) << c;
        // The order's lines check these against the item's own.
        EXPECT_EQ(i.Tax->int_Portes, own->Tax->int_Portes) << c;
        EXPECT_EQ(i.Tax->int_Servicos, own->Tax->int_Servicos) << c;
        EXPECT_EQ(i.int_Error, own->int_Error) << c;
    }
    EXPECT_EQ(found, 12);
}

} // namespace
