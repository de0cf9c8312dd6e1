// The embedded company database: creation from the schema, the demo seed and
// the activity-log procedure on it.
#include <gtest/gtest.h>

#include "library/company_database.hpp"
#include "db_fixture.hpp"

namespace wcv::db {
namespace {

using testing::TempFolder;

// SetUp builds DEMO in a temporary folder before opening it, so a test starts from a freshly
// seeded database and its writes stay out of the others. conn is declared after folder and is
// therefore destroyed before it.
class CompanyDb : public ::testing::Test {
protected:
    void SetUp() override {
        createCompanyDatabase(folder.path.string(), "DEMO");
        conn.open(folder.server(), "", "", "DEMO");
    }
    TempFolder folder;
    Connection conn;
};

TEST_F(CompanyDb, SeedHoldsTheSettingsTheCallSetUpReads) {
    auto ws = conn.openRecordset("Select ClienteTemplate, UtilConfig, ProdutoTemplate, ValidaCliContrib, ConsultaCli From CorvelinWebS");
    ASSERT_FALSE(ws.eof());
    EXPECT_EQ(ws.value("UtilConfig"), Variant("WS"));
    // The inner select takes the default code from ParamGeral, so an empty result means that
    // either this setting or its matching row in Cambios is absent from the seed.
    auto iso = conn.openRecordset("Select ISO4217 From Cambios Where Codigo = (Select cambiodef From ParamGeral)");
    ASSERT_FALSE(iso.eof());
    EXPECT_EQ(iso.value("ISO4217"), Variant("EUR"));
    auto user = conn.openRecordset("Select Caixa, PVP, Armazem From UtilConfGeral Where Utilizador = ?", {"ws"});
    EXPECT_FALSE(user.eof());
    auto iva = conn.openRecordset("Select Taxa From TabIva With (NoLock) Where Codigo = ? And CompraVenda = 'V'", {"01"});
    ASSERT_FALSE(iva.eof());
    EXPECT_EQ(iva.value("Taxa"), Variant(Currency::fromInt(23)));
    for (const char* table : {"Clientes", "Produtos"}) {
        // A table name cannot be bound as a parameter, so it is joined in from the fixed list
        // above, while the code looked for is bound.
        auto rs = conn.openRecordset(std::string("Select Codigo From ") + table + " Where Codigo = ?", {"modelo"});
        EXPECT_FALSE(rs.eof()) << table;
    }
}

TEST_F(CompanyDb, ExistingDatabaseIsNotReplacedUnlessAsked) {
    // SetUp has already made DEMO, so this second creation must be refused. The next name would
    // step out of the folder and must raise the same error type.
    EXPECT_THROW(createCompanyDatabase(folder.path.string(), "DEMO"), DbError);
    EXPECT_THROW(createCompanyDatabase(folder.path.string(), "../x"), DbError);
}

TEST_F(CompanyDb, MeteNoLogGeralWritesOneEntryInsideTheCallersTransaction) {
    auto log = [&](const std::string& tipo) {
        Command cmd(conn, "MeteNoLogGeral", CommandType::StoredProc);
        cmd.createParameter("RETURN_VALUE", DataType::Integer, ParamDirection::ReturnValue);
        cmd.createParameter("@Utilizador", DataType::VarWChar, ParamDirection::Input, 2, "WS");
        cmd.createParameter("@Modulo", DataType::VarWChar, ParamDirection::Input, 2, "TB");
        cmd.createParameter("@Accao", DataType::VarWChar, ParamDirection::Input, 1, "N");
        cmd.createParameter("@Observa", DataType::VarChar, ParamDirection::Input, 1073741823, "obs ' ; --");
        cmd.createParameter("@Descricao", DataType::VarWChar, ParamDirection::Input, 100, "Cliente criado");
        cmd.createParameter("@Valor", DataType::Currency, ParamDirection::Input, 0, Currency::fromRaw(12345));
        cmd.createParameter("@Tipo", DataType::VarWChar, ParamDirection::Input, 3, tipo);
        cmd.createParameter("@Numero", DataType::VarWChar, ParamDirection::Input, 8, "");
        cmd.createParameter("@Ano", DataType::VarWChar, ParamDirection::Input, 4, "2024");
        cmd.createParameter("@Produto", DataType::VarWChar, ParamDirection::Input, 15, "");
        cmd.createParameter("@Terceiro", DataType::VarWChar, ParamDirection::Input, 10, "C1");
        // The moment is handed over as a text parameter, yet the check below reads it back as a
        // date, so the conversion both ways must keep the seconds.
        cmd.createParameter("@DataSys", DataType::VarWChar, ParamDirection::Input, 50,
                            *Date::fromParts(DateParts{2024, 3, 15, 14, 5, 9}));
        cmd.execute();
    };
    // If the procedure committed by itself, the FT entry would survive this rollback and be met by
    // the unfiltered select below, which expects FTX and then the end. That also requires a seed
    // that leaves LogGeral empty.
    conn.beginTrans();
    log("FT");
    conn.rollbackTrans();
    log("FTXX"); // longer than its parameter: cut to 3 characters
    auto rs = conn.openRecordset("Select Tipo, Observa, Valor, DataSys, Terceiro From LogGeral");
    ASSERT_FALSE(rs.eof());
    EXPECT_EQ(rs.value("Tipo"), Variant("FTX"));
    EXPECT_EQ(rs.value("Observa"), Variant("obs ' ; --"));
    EXPECT_EQ(rs.value("Valor"), Variant(Currency::fromRaw(12345)));
    EXPECT_EQ(rs.value("DataSys"), Variant(*Date::fromParts(DateParts{2024, 3, 15, 14, 5, 9})));
    rs.moveNext();
    EXPECT_TRUE(rs.eof());
}

} // namespace
} // namespace wcv::db
