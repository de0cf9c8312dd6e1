// The stock balances that the embedded database keeps of its movement lines
// (MovProdutoSaldos, kept by triggers): the balance procedures' stand-ins
// and our own forms of them read them, so they must equal the sums of the
// lines themselves after every kind of write (new lines, annulments, changed
// quantities and places, transfers, deleted drafts), on awkward values; and a
// database made before them gets them, filled from its lines, when opened.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/db/backend.hpp"
#include "platform/db/code_list.hpp"
#include "platform/db/db_fixture.hpp"
#include "platform/db/sqlite_backend.hpp"
#include "platform/db/units.hpp"
#include "platform/db/statement_trace.hpp"
#include "stock/location.hpp"
#include "stock/stock_procedures.hpp"
#include "stock/stock_rule.hpp"
#include "stock_fixture.hpp"

namespace wcv::stock {
namespace {

// The balance procedures, each with its inputs and the columns they filter.
struct BalanceProc {
    const char* name;
    std::vector<std::pair<const char*, int>> inputs; // name, size
    std::vector<const char*> columns;
};
const BalanceProc kProcedures[] = {
    {"SaldoProduto_Pro", {{"@Produto", 15}}, {"Codigo"}},
    {"SaldoProduto_ProLote", {{"@Produto", 15}, {"@Lote", 10}}, {"Codigo", "Lote"}},
    {"SaldoProduto_ProArm", {{"@Produto", 15}, {"@Armazem", 3}}, {"Codigo", "Armazem"}},
    {"SaldoProduto_ProArmLoc", {{"@Produto", 15}, {"@Armazem", 3}, {"@Localizacao", 5}},
     {"Codigo", "Armazem", "Localizacao"}},
    {"SaldoProduto_ProArmLocLote", {{"@Produto", 15}, {"@Armazem", 3}, {"@Localizacao", 5}, {"@Lote", 10}},
     {"Codigo", "Armazem", "Localizacao", "Lote"}},
    {"SaldoProduto_ProArmLocLote_DtFabricoValidade",
     {{"@Produto", 15}, {"@Armazem", 3}, {"@Localizacao", 5}, {"@Lote", 10}, {"@DataFabrico", 10},
      {"@DataValidade", 10}},
     {"Codigo", "Armazem", "Localizacao", "Lote", "DataFabrico", "DataValidade"}},
    {"SaldoProduto",
     {{"@Produto", 15}, {"@Armazem", 3}, {"@Localizacao", 5}, {"@Lote", 10}, {"@Estacao", 1}, {"@Sexo", 1},
      {"@Referencia", 20}, {"@Modelo", 10}, {"@Cor", 10}, {"@Tamanho", 5}, {"@Comprimento", 5}, {"@Fornece", 10}},
     {"Codigo", "Armazem", "Localizacao", "Lote", "Estacao", "Sexo", "Referencia", "Modelo", "Cor", "Tamanho",
      "Comprimento", "Fornece"}},
};

// The values asked of each column: the lines' own (in other cases and with
// trailing blanks too), the empty text (also the lines without a value),
// the procedures' wildcard, and one no line holds.
std::vector<std::string> asked(std::string_view column) {
    if (column == "Codigo") return {"K1", "k1 ", "K2", "KX"};
    if (column == "Armazem") return {"001", "002", "", "%"};
    if (column == "Localizacao") return {"A1", "a1", "", "%"};
    if (column == "Lote") return {"L1", "", "%"};
    if (column == "DataFabrico") return {"2024-01-01", "", "%"};
    if (column == "DataValidade") return {"2025-01-01", "", "%"};
    if (column == "Cor") return {"AZ", "", "%"};
    return {"%"};
}

class KeptBalances : public testing::StockDb {
protected:
    // The procedure's answer, asked of its stand-in as the line writer asks.
    Currency procedure(const BalanceProc& p, const std::vector<std::string>& args) {
        db::Command cmd(conn, p.name, db::CommandType::StoredProc);
        cmd.createParameter("RETURN_VALUE", db::DataType::Integer, db::ParamDirection::ReturnValue);
        for (std::size_t i = 0; i < p.inputs.size(); ++i)
            cmd.createParameter(p.inputs[i].first, db::DataType::VarWChar, db::ParamDirection::Input,
                                p.inputs[i].second, Variant(args[i]));
        cmd.createParameter("@Existencia", db::DataType::Currency, db::ParamDirection::InputOutput, 0,
                            Variant(Currency()));
        cmd.execute();
        return db::amountOrZero(cmd.parameter("@Existencia").value);
    }
    // The same balance as the sum of every matching line.
    Currency sumOfLines(const BalanceProc& p, const std::vector<std::string>& args) {
        std::string sql = "Select Sum(Case When AfectaStk In ('E+', 'S-') Then QuantNormal When AfectaStk In ('S+', "
                          "'E-') Then -QuantNormal Else 0 End) As Existencia From MovProduto Where IsNull(Estado, "
                          "'') <> 'A'";
        db::Params values;
        for (std::size_t i = 0; i < p.columns.size(); ++i) {
            // A value cut to the input's size, as the server hands it over.
            const std::string v = args[i].substr(0, static_cast<std::size_t>(p.inputs[i].second));
            if (i > 0 && v == "%") continue;
            const std::string col = p.columns[i];
            if (v.empty()) {
                sql += " And (" + col + " = '' Or " + col + " Is Null)";
            } else {
                sql += " And " + col + " = ?";
                values.emplace_back(v);
            }
        }
        return db::amountOrZero(value(sql, values));
    }
    // Every procedure against the sums for every combination of the asked
    // values, and the item reads' stock rule in both forms, on days before,
    // on and after the lines' dates; answers how many were not zero.
    int compareAll(const std::string& phase) {
        int nonZero = 0;
        for (const char* item : {"K1", "k1 ", "K2", "KX"})
            for (const char* armazem : {"001", "002", ""})
                for (int day : {20240304, 20240305, 20240331, 20240401}) {
                    const Date ateDia = *Date::fromParts(day / 10000, day / 100 % 100, day % 100);
                    auto stock = [&](bool kept) {
                        db::Params p = existenciaParams(armazem, ateDia, kept);
                        p.emplace_back(std::string(item));
                        return db::amountOrZero(value("Select " + existenciaExpr("Item.Codigo", kept) +
                                                          " As Existencia From (Select ? As Codigo) As Item",
                                                      p));
                    };
                    const Currency plain = stock(false);
                    EXPECT_EQ(stock(true), plain) << phase << " stock rule " << item << " in '" << armazem
                                                  << "' up to " << day;
                    nonZero += !plain.isZero();
                }
        for (const BalanceProc& p : kProcedures) {
            std::vector<std::vector<std::string>> choices;
            for (const char* c : p.columns) choices.push_back(asked(c));
            std::vector<std::size_t> at(choices.size(), 0);
            for (;;) {
                std::vector<std::string> args;
                for (std::size_t i = 0; i < at.size(); ++i) args.push_back(choices[i][at[i]]);
                const Currency expected = sumOfLines(p, args);
                std::string label = phase + " " + p.name;
                for (const auto& a : args) label += " '" + a + "'";
                EXPECT_EQ(procedure(p, args), expected) << label;
                nonZero += !expected.isZero();
                std::size_t i = 0;
                while (i < at.size() && ++at[i] == choices[i].size()) at[i++] = 0;
                if (i == at.size()) break;
            }
        }
        return nonZero;
    }

    void lines() {
        const Variant items[] = {"K1", "k1", "K1 ", "K2"};
        const Variant warehouses[] = {"001", "002", "", Variant(Null), "001 "};
        const Variant locations[] = {"A1", "a1 ", "", Variant(Null), "%", "B2"};
        const Variant lots[] = {"L1", "", Variant(Null)};
        const Variant effects[] = {"E+", "S+", "S-", "E-", "e+", "NA", Variant(Null), "TR"};
        const Variant states[] = {"N", "A", Variant(Null), "F"};
        const Variant quantities[] = {Currency::fromDouble(0.1), Currency::fromDouble(0.2), Currency::fromDouble(1.0001),
                                      Currency::fromInt(-3), Variant(Null), Currency::fromDouble(6.39),
                                      Currency::fromDouble(1000000000.5), *Currency::parse("99999999999.9999")};
        const Variant colours[] = {"AZ", Variant(Null), ""};
        const Variant made[] = {"2024-01-01", Variant(Null)};
        const Variant expiry[] = {"2025-01-01", "", Variant(Null)};
        for (int n = 0; n < 420; ++n)
            exec("Insert Into MovProduto (Codigo, Armazem, Localizacao, Lote, AfectaStk, Estado, QuantNormal, Cor, "
                 "DataFabrico, DataValidade, Data, Tipo) Values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 'FT')",
                 {items[n % 4], warehouses[n % 5], locations[n % 6], lots[n % 3], effects[n % 8], states[n % 4],
                  quantities[n % 8], colours[n % 3], made[n % 2], expiry[n % 3],
                  n % 11 == 0 ? Variant(Null) : Variant("2024-03-05")});
    }
};

TEST_F(KeptBalances, EqualTheSumsOfTheLinesAfterEveryKindOfWrite) {
    lines();
    EXPECT_GE(compareAll("written"), 100);
    // Annulments and their undoing; changed quantities and effects.
    exec("Update MovProduto Set Estado = 'A' Where NumRegisto % 7 = 0");
    exec("Update MovProduto Set Estado = 'N' Where NumRegisto % 13 = 0");
    exec("Update MovProduto Set QuantNormal = 2.5 Where NumRegisto % 5 = 1");
    exec("Update MovProduto Set AfectaStk = 'S+' Where NumRegisto % 9 = 2");
    // Transfers: lines moved to another warehouse, location or lot, and to
    // another item; a line given a warehouse and a date it lacked.
    exec("Update MovProduto Set Armazem = '002', Localizacao = 'B2' Where NumRegisto % 6 = 3");
    exec("Update MovProduto Set Lote = 'L1', Codigo = 'K2' Where NumRegisto % 10 = 4");
    exec("Update MovProduto Set Armazem = '001', Data = '2024-04-01' Where Armazem Is Null And NumRegisto % 2 = 0");
    // Columns the balances do not hold change nothing.
    exec("Update MovProduto Set Hora = '10:00:00', Preco = 3 Where NumRegisto % 3 = 0");
    EXPECT_GE(compareAll("updated"), 100);
    // Deleted drafts, then every line of one item.
    exec("Delete From MovProduto Where NumRegisto % 4 = 1");
    EXPECT_GE(compareAll("deleted"), 50);
    exec("Delete From MovProduto Where Codigo = 'K1'");
    compareAll("item deleted");
    // Rows whose lines are all gone are gone: the kept rows name exactly
    // the values the lines hold.
    EXPECT_EQ(value("Select Count(*) From MovProdutoSaldos Where Codigo = 'K1'").toInt32(), 0);
    EXPECT_EQ(value("Select Sum(Linhas) From MovProdutoSaldos").toInt32(),
              value("Select Count(*) From MovProduto").toInt32());
    exec("Delete From MovProduto");
    EXPECT_EQ(value("Select Count(*) From MovProdutoSaldos").toInt32(), 0);
}

// Our own forms of the procedures against the procedures' stand-ins: the
// balance of each location of the items' lines in a warehouse
// (SaldoProduto_ProArmLoc), and the balances over every warehouse by location
// (SaldoProduto with "%" for the warehouse; SaldoProduto_Pro for every
// location).
TEST_F(KeptBalances, OwnFormsAnswerAsTheProcedures) {
    lines();
    int nonZero = 0;
    for (const char* armazem : {"001", "002", "001 "}) {
        db::Recordset rs = conn.openRecordset(saldosPorLocalizacaoSql("?, ?, ?"), {"K1", "k2", "KX", armazem});
        int rows = 0;
        for (; !rs.eof(); rs.moveNext(), ++rows) {
            const std::string codigo = db::textOrEmpty(rs.value("Codigo"));
            const std::string localizacao = db::textOrEmpty(rs.value("Localizacao"));
            if (localizacao.empty() || localizacao == "%") continue; // the procedure takes these for every location
            const Currency saldo = db::amountOfUnits(rs, "Existencia");
            EXPECT_EQ(saldo, ObtemSaldoProduto(conn, {.Produto = codigo, .Armazem = armazem, .Localizacao = localizacao}))
                << codigo << " in '" << armazem << "' at " << localizacao;
            nonZero += !saldo.isZero();
        }
        EXPECT_GT(rows, 0) << armazem;
    }
    EXPECT_GE(nonZero, 4);

    const std::vector<LocalizacoesDoProduto> pedidos = {
        {"K1", false, {"A1", "B2", "ZZ"}}, {"k2", true, {}}, {"KX", false, {"A1"}}, {"K2", false, {"a1 "}}};
    const std::vector<SaldoLocalizado> sums = saldosTodosArmazens(conn, pedidos);
    auto sumOf = [&](const std::string& codigo, const std::string* localizacao) {
        Currency s;
        for (const SaldoLocalizado& r : sums)
            if (db::sameText(r.codigo, codigo) && (!localizacao || db::sameText(r.localizacao, *localizacao)))
                s += r.saldo;
        return s;
    };
    nonZero = 0;
    for (const LocalizacoesDoProduto& p : pedidos) {
        if (p.todas) {
            EXPECT_EQ(sumOf(p.codigo, nullptr), ObtemSaldoProduto(conn, {.Produto = p.codigo})) << p.codigo;
            nonZero += !sumOf(p.codigo, nullptr).isZero();
        }
        for (const std::string& l : p.localizacoes) {
            const Currency s = sumOf(p.codigo, &l);
            EXPECT_EQ(s, ObtemSaldoProduto(conn, {.Produto = p.codigo, .Localizacao = l})) << p.codigo << " at " << l;
            nonZero += !s.isZero();
        }
    }
    EXPECT_GE(nonZero, 3);

    EXPECT_FALSE(usesOwnBalanceForms(db::Connection()));
    EXPECT_TRUE(usesOwnBalanceForms(conn));
    EXPECT_TRUE(balancesKept(conn));
    // Through ODBC (SQL Server's road; here the SQLite driver) the
    // procedures answer every balance, and nothing reads kept balances.
    const std::string driver = db::testing::sqliteOdbcDriver();
    ASSERT_FALSE(driver.empty()) << "the SQLite ODBC driver (libsqliteodbc) is missing";
    db::testing::TempFolder empty;
    db::Connection odbc;
    odbc.openOdbc("Driver=" + driver + ";Database=" + (empty.path / "odbc.sqlite").string() + ";Timeout=2000;");
    EXPECT_FALSE(usesOwnBalanceForms(odbc));
    EXPECT_FALSE(balancesKept(odbc));
    {
        // What the ODBC back end sends for a balance and for the locations
        // of new lines: the procedure's call, and no sum of lines nor kept
        // balance of our own (the SQLite driver runs neither the call nor
        // the server's hints: the answers are the failures' defaults).
        db::StatementTrace trace;
        EXPECT_EQ(ObtemSaldoProduto(odbc, {.Produto = "K1", .Armazem = "001", .Localizacao = "A1"}), Currency());
        LocalizacoesPorSaldo(odbc, {"K1", "K2"}, "001", "");
        bool called = false;
        for (const auto& e : trace.entries()) {
            if (e.kind == db::StatementTrace::Kind::Procedure)
                called = called || e.text.find("SaldoProduto_ProArmLoc") != std::string::npos;
            EXPECT_EQ(e.text.find("Sum("), std::string::npos) << e.text;
            EXPECT_EQ(e.text.find("MovProdutoSaldos"), std::string::npos) << e.text;
        }
        EXPECT_TRUE(called);
        EXPECT_GE(trace.statements(), 2u);
    }
    odbc.close();
    setProcedureRoad(true);
    EXPECT_FALSE(usesOwnBalanceForms(conn));
    setProcedureRoad(false);
}

// A database made before the kept balances gets them, filled from its
// lines, when the library first opens it; one that lost a trigger gets them
// made again.
TEST_F(KeptBalances, ADatabaseMadeBeforeThemGetsThemWhenOpened) {
    lines();
    int lineCount = value("Select Count(*) From MovProduto").toInt32();
    const std::string file = folder.path().string() + "/" + db() + ".sqlite";
    conn.close();
    for (const char* drop : {"DROP TRIGGER MovProdutoSaldos_Insere; DROP TRIGGER MovProdutoSaldos_Apaga; DROP TRIGGER "
                             "MovProdutoSaldos_Altera; DROP TABLE MovProdutoSaldos;",
                             "DROP TRIGGER MovProdutoSaldos_Apaga; DELETE FROM MovProdutoSaldos;"}) {
        SCOPED_TRACE(drop);
        db::detail::dropPooledConnections(std::filesystem::weakly_canonical(file).string());
        sqlite3* raw = nullptr;
        ASSERT_EQ(sqlite3_open_v2(file.c_str(), &raw, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
        db::sqlite::registerFunctions(raw);
        EXPECT_EQ(sqlite3_exec(raw, drop, nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close_v2(raw);
        conn.open(server(), "", "", db());
        EXPECT_EQ(value("Select Sum(Linhas) From MovProdutoSaldos").toInt32(), lineCount);
        EXPECT_GE(compareAll("opened"), 100);
        exec("Delete From MovProduto Where NumRegisto % 2 = 0"); // the triggers are there
        compareAll("opened and deleted");
        lineCount = value("Select Count(*) From MovProduto").toInt32();
        conn.close();
    }
    conn.open(server(), "", "", db());
}

} // namespace
} // namespace wcv::stock
