// The reads of the company database are served by indexes: a lookup by code,
// a document by its key and the stock balance's filters.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>

#include "library/company_database.hpp"
#include "platform/db/backend.hpp"
#include "platform/db/db.hpp"
#include "platform/db/sqlite_backend.hpp"
#include "platform/db/db_fixture.hpp"

using namespace wcv;
using namespace wcv::db;
using wcv::db::testing::TempFolder;

namespace {

std::string plan(Connection& c, const std::string& sql, const Params& params) {
    std::string text;
    for (auto rs = c.openRecordset("Explain Query Plan " + sql, params); !rs.eof(); rs.moveNext())
        text += rs.value("detail").toString() + "\n";
    return text;
}

TEST(CompanyIndexes, ReadsUseAnIndex) {
    TempFolder folder;
    createCompanyDatabase(folder.path.string(), "IDX");
    Connection c;
    c.open(folder.server(), "", "", "IDX");
    struct Case {
        const char* sql;
        Params params;
        const char* index;
    } cases[] = {
        {"Select Taxa From TabIva Where CompraVenda='V' And Codigo=?", {std::string("01")}, "UX_TabIva_Codigo"},
        {"Select Taxa From TabIva Where CompraVenda='V' And Descricao=?", {std::string("x")}, "IX_TabIva_Descricao"},
        {"Select Descricao From TabPais Where Codigo=?", {std::string("PT")}, "UX_TabPais_Codigo"},
        {"Select Descricao From Clientes Where Codigo=?", {std::string("C1")}, "UX_Clientes_Codigo"},
        {"Select Descricao From Produtos Where Codigo=?", {std::string("P1")}, "UX_Produtos_Codigo"},
        {"Select Codigo From MovCliente Where Tipo=? And Numero=? And Ano=?", {std::string("FT"), 1, 2026},
         "IX_MovCliente_Documento"},
        {"Select Sum(QuantNormal) From MovProduto Where Codigo = ? And Armazem = ? And Localizacao = ? And Lote = ?",
         {std::string("P1"), std::string("1"), std::string("A"), std::string("L1")}, "IX_MovProduto_Saldo (Codigo=? AND Armazem=? AND Localizacao=? AND Lote=?)"},
        // The reads of every document line: the item by its name, its last
        // entry's costs and its balance (from the index alone).
        {"Select Codigo From Produtos Where Descricao = ? Order By Codigo", {std::string("Artigo")},
         "IX_Produtos_Descricao"},
        {"Select Top 1 Armazem_UPCompra From MovProduto Where Armazem = ? And Codigo = ? And Data <= ? And AfectaStk = "
         "'E+' Order By Data Desc, NumRegisto Desc",
         {std::string("1"), std::string("P1"), std::string("2026-01-01")},
         "IX_MovProduto_Stock (Codigo=? AND Armazem=? AND AfectaStk=? AND Data<?)"},
        {"Select Sum(Case When AfectaStk In ('E+', 'S-') Then QuantNormal Else 0 End) From MovProduto Where "
         "IsNull(Estado, '') <> 'A' And Codigo = ? And Armazem = ? And Localizacao = ?",
         {std::string("P1"), std::string("1"), std::string("A")}, "COVERING INDEX IX_MovProduto_Saldo"},
        {"Select Sum(QuantNormal) From MovProduto Where Codigo = ? And Armazem = ? And Data < ?",
         {std::string("P1"), std::string("1"), std::string("2026-01-01")}, "COVERING INDEX IX_MovProduto_Stock"},
        // The checks of a series before a document is numbered.
        {"Select Max(DataPrint) From MovCliente Where Tipo = ? And Ano = ? And DataPrint > ?",
         {std::string("FT"), std::string("2026"), std::string("2026-01-01")}, "IX_MovCliente_DataPrint"},
        {"Select Max(Data) From MovCliente Where Tipo = ? And Ano = ? And Data > ?",
         {std::string("FT"), std::string("2026"), std::string("2026-01-01")}, "IX_MovCliente_Data"},
        {"Select Top 1 Tipo From MovCliente Where Tipo = ? And Ano = ? And HashControl = 0",
         {std::string("FT"), std::string("2026")}, "IX_MovCliente_Serie (Tipo=? AND Ano=? AND HashControl=?)"},
        {"Select Top 1 Tipo From MovCliente Where Tipo = ? And Ano = ? And HashControl Is Null",
         {std::string("FT"), std::string("2026")}, "IX_MovCliente_Serie (Tipo=? AND Ano=? AND HashControl=?)"},
        {"Select Count(*) From MovCliente Where Tipo = ? And Ano = ? And NumDocAT >= ? And NumDocAT < ? And NumDocAT = "
         "Concat(Tipo, ' ', Ano, '/', Numero)",
         {std::string("FT"), std::string("2026"), std::string("FT 2026/"), std::string("FT 20260")},
         "COVERING INDEX IX_MovCliente_NumDocAT (Tipo=? AND Ano=? AND NumDocAT>? AND NumDocAT<?)"},
        {"Select Top 1 Codigo From TabIva Where Codigo >= ? And Codigo <= ? Order By Codigo Desc",
         {std::string("10"), std::string("99")}, "UX_TabIva_Codigo"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.sql);
        std::string p = plan(c, k.sql, k.params);
        EXPECT_NE(p.find(k.index), std::string::npos) << p;
        EXPECT_EQ(p.find("SCAN TabIva\n"), std::string::npos) << p;
    }
    // An item's last entry up to a date, the latest line of the latest day,
    // is read in the index's order: no sort of the item's entries first.
    for (const char* sql :
         {"Select Top 1 Armazem_UPCompra From MovProduto Where Armazem = ? And Codigo = ? And Data <= ? And AfectaStk = "
          "'E+' Order By Data Desc, NumRegisto Desc",
          "Select Top 1 Preco From MovProduto Where Codigo = ? And Armazem = ? And AfectaStk = 'E+' And "
          "Coalesce(Estado, '') <> 'A' And Data <= ? Order By Data Desc, NumRegisto Desc"}) {
        SCOPED_TRACE(sql);
        std::string p = plan(c, sql, {std::string("1"), std::string("P1"), std::string("2026-01-01")});
        EXPECT_NE(p.find("IX_MovProduto_Stock"), std::string::npos) << p;
        EXPECT_EQ(p.find("TEMP B-TREE"), std::string::npos) << p;
    }
}

// A database made by an earlier build, without the indexes that came
// later, gains them when the library opens it; its rows stay as they were.
TEST(CompanyIndexes, EarlierDatabaseGainsTheIndexesOnOpen) {
    TempFolder folder;
    const std::string file = createCompanyDatabase(folder.path.string(), "OLD");
    const char* later[] = {"IX_MovCliente_NumDocAT", "IX_MovProduto_TipoData", "IX_MovCliente_ContaPeriodo",
                           "IX_MovProduto_Terceiro", "IX_MovCliente_PaisTipo"};
    {
        sqlite3* raw = nullptr;
        ASSERT_EQ(sqlite3_open_v2(file.c_str(), &raw, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
        for (const char* name : later)
            ASSERT_EQ(sqlite3_exec(raw, ("DROP INDEX " + std::string(name)).c_str(), nullptr, nullptr, nullptr),
                      SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(raw, "DROP INDEX UX_TabPais_Codigo", nullptr, nullptr, nullptr), SQLITE_OK);
        // Indexes that this build's schema drops (an earlier one left them).
        wcv::db::sqlite::registerFunctions(raw);
        for (const char* sql : {"CREATE INDEX IX_MovProduto_Codigo ON MovProduto (Codigo, Armazem)",
                                "CREATE INDEX IX_MovCliente_Conta ON MovCliente (Codigo, Ano, Estado, Afecta, "
                                "TotalDoc, Data, Tipo)",
                                "CREATE INDEX IX_MovCliente_ContaData ON MovCliente (Codigo, Estado, Data, Ano, "
                                "Afecta, TotalDoc, Tipo)",
                                "CREATE INDEX IX_MovCliente_Pais ON MovCliente (Tipo, Pais)"})
            ASSERT_EQ(sqlite3_exec(raw, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sql;
        sqlite3_close_v2(raw);
    }
    Connection c;
    c.open(folder.server(), "", "", "OLD");
    for (const char* name : later) {
        SCOPED_TRACE(name);
        auto rs = c.openRecordset("Select Count(*) As N From sqlite_master Where type = 'index' And name = ?",
                                  {std::string(name)});
        EXPECT_EQ(rs.value("N").toInt32(), 1);
    }
    EXPECT_NE(plan(c, "Select Count(*) From MovCliente Where Tipo = ? And Ano = ? And NumDocAT >= ? And NumDocAT < ?",
                   {std::string("FT"), std::string("2026"), std::string("FT 2026/"), std::string("FT 20260")})
                  .find("IX_MovCliente_NumDocAT"),
              std::string::npos);
    // A unique index is not added (the rows may break it); the one the schema
    // drops is gone.
    for (const char* name : {"UX_TabPais_Codigo", "IX_MovProduto_Codigo", "IX_MovCliente_Conta", "IX_MovCliente_ContaData",
                             "IX_MovCliente_Pais"}) {
        SCOPED_TRACE(name);
        auto rs = c.openRecordset("Select Count(*) As N From sqlite_master Where type = 'index' And name = ?",
                                  {std::string(name)});
        EXPECT_EQ(rs.value("N").toInt32(), 0);
    }
}

// A database made by an earlier build, without the library's own table of
// issued numbers, gains it when the library opens it.
TEST(CompanyIndexes, EarlierDatabaseGainsTheTableOfIssuedNumbersOnOpen) {
    TempFolder folder;
    const std::string file = createCompanyDatabase(folder.path.string(), "OLDER");
    {
        sqlite3* raw = nullptr;
        ASSERT_EQ(sqlite3_open_v2(file.c_str(), &raw, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(raw, "DROP TABLE WcvNumerosEmitidos", nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close_v2(raw);
    }
    Connection c;
    c.open(folder.server(), "", "", "OLDER");
    c.execute("Insert Into WcvNumerosEmitidos (Serie, Ultimo) Values ('CliMovEnc.NumEnc', '0000000007')");
    auto rs = c.openRecordset("Select Ultimo From WcvNumerosEmitidos Where Serie = 'climovenc.numenc'");
    EXPECT_EQ(rs.field(0).value().toString(), "0000000007");
}

// Every company database carries the planner's statistics the library ships,
// from its making, at any size: a plan does not depend on the rows the file
// held when a connection was opened. A database without them (made by an
// earlier build) or with others (analyzed by another tool) has the shipped
// ones written again when a connection to the file is opened, and a
// connection opened before plans with them too once it is opened again.
TEST(CompanyIndexes, EveryCompanyHasTheShippedStatisticsAtAnySize) {
    TempFolder folder;
    const std::string file = createCompanyDatabase(folder.path.string(), "STATS");
    auto statistics = [&] {
        Connection c;
        c.open(folder.server(), "", "", "STATS");
        std::string all;
        for (auto rs = c.openRecordset("Select tbl, idx, stat From sqlite_stat1 Order By tbl, idx"); !rs.eof();
             rs.moveNext())
            all += rs.value("tbl").toString() + "|" + db::textOrEmpty(rs.value("idx")) + "|" +
                   rs.value("stat").toString() + "\n";
        c.close();
        wcv::db::detail::dropPooledConnections(file); // the next opening is a new connection
        return all;
    };
    auto raw = [&](const std::string& sql) {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
        wcv::db::sqlite::registerFunctions(db); // the columns' collation
        EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
        sqlite3_close_v2(db);
    };
    const std::string shipped = statistics();
    EXPECT_NE(shipped.find("MovProduto|"), std::string::npos) << shipped;
    // Grown: the statistics stay the shipped ones.
    raw("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000) INSERT INTO MovProduto "
        "(Codigo, Tipo, Numero, Ano, Terceiro) SELECT 'P' || (i % 50), 'FA', printf('%08d', i / 10), '2026', "
        "'C' || (i % 100) FROM n");
    EXPECT_EQ(statistics(), shipped);
    // Analyzed by another tool, or without any: the shipped ones again.
    raw("ANALYZE");
    EXPECT_EQ(statistics(), shipped);
    raw("DROP TABLE sqlite_stat1");
    EXPECT_EQ(statistics(), shipped);
    raw("DELETE FROM sqlite_stat1 WHERE tbl = 'MovProduto'");
    EXPECT_EQ(statistics(), shipped);
}

} // namespace
