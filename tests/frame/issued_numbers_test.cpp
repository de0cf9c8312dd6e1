// The marks of the numbers handed out: they only move up, are read back as
// stored, and a database that cannot have their table (a SQL Server login
// without the right to create one; here an ODBC connection whose server
// refuses the statement) works on without them.
#include <gtest/gtest.h>

#include "frame/issued_numbers.hpp"
#include "platform/db/db_fixture.hpp"
#include "support/company_db.hpp"

namespace issued_numbers {

using namespace wcv;

class IssuedNumbers : public wcv::testing::CompanyDb {};

TEST_F(IssuedNumbers, AMarkOnlyMovesUpAndGivesTheNextNumber) {
    frame::GaranteNumerosEmitidos(conn);
    EXPECT_EQ(frame::UltimoNumeroEmitido(conn, frame::kSerieNumerosEncomendas), "");
    EXPECT_EQ(frame::SeguinteAoEmitido(conn, frame::kSerieNumerosEncomendas), "");
    const struct {
        const char* given;
        const char* kept;
        const char* next;
    } steps[] = {
        {"0000000041", "0000000041", "42"},
        {"0000000007", "0000000041", "42"}, // never back
        {"0000000099", "0000000099", "100"},
        {"0000000100", "0000000100", "101"},
    };
    for (const auto& s : steps) {
        conn.beginTrans();
        frame::RegistaNumeroEmitido(conn, frame::kSerieNumerosEncomendas, s.given);
        conn.commitTrans();
        EXPECT_EQ(frame::UltimoNumeroEmitido(conn, frame::kSerieNumerosEncomendas), s.kept) << s.given;
        EXPECT_EQ(frame::SeguinteAoEmitido(conn, frame::kSerieNumerosEncomendas), s.next) << s.given;
    }
    // A rolled-back drawing leaves the mark; each series has its own.
    conn.beginTrans();
    frame::RegistaNumeroEmitido(conn, frame::kSerieNumerosEncomendas, "0000000500");
    conn.rollbackTrans();
    EXPECT_EQ(frame::UltimoNumeroEmitido(conn, frame::kSerieNumerosEncomendas), "0000000100");
    EXPECT_EQ(frame::UltimoNumeroEmitido(conn, frame::kSerieCodigosProdutos), "");
    EXPECT_EQ(count("Select Count(*) From WcvNumerosEmitidos"), 1);
}

TEST(IssuedNumbersWithoutTheirTable, AServerThatRefusesTheTableLeavesNumberingWithoutMarks) {
    ASSERT_FALSE(db::testing::sqliteOdbcDriver().empty()) << "libsqliteodbc (scripts/install-deps.sh) is missing";
    db::testing::TempFolder folder;
    db::Connection conn;
    db::testing::openOn(conn, db::testing::Backend::Odbc, folder, "SEMMARCAS");
    ASSERT_EQ(conn.backendName(), "odbc");
    EXPECT_NO_THROW(frame::GaranteNumerosEmitidos(conn));
    EXPECT_EQ(frame::UltimoNumeroEmitido(conn, frame::kSerieCodigosProdutos), "");
    EXPECT_NO_THROW(frame::RegistaNumeroEmitido(conn, frame::kSerieCodigosProdutos, "000000000000001"));
    EXPECT_EQ(frame::SeguinteAoEmitido(conn, frame::kSerieCodigosProdutos), "");
}

} // namespace issued_numbers
