// The account totals that the embedded database keeps of the clients'
// documents (WcvSaldosClientes, kept by triggers): a client's balance and the
// opening balance of its statement read from them must equal those read from
// the documents themselves, after every kind of write, on awkward values.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <filesystem>
#include <string>
#include <vector>

#include "clients/clientes_internal.hpp"
#include "frame/call_state.hpp"
#include "platform/db/backend.hpp"
#include "platform/db/sqlite_backend.hpp"
#include "support/company_db.hpp"

namespace wcv::clients {
namespace {

class AccountTotals : public wcv::testing::CompanyDb {
protected:
    // Every client, first year and date asked, from the documents and from
    // the kept totals; answers how many balances were not zero.
    int compareAll(const std::string& phase) {
        int nonZero = 0;
        for (const char* year : {"2023", "2024", ""}) {
            frame::callState().gAnoCalculo = year;
            for (const char* client : {"A1", "a1 ", "A2", "AX", ""}) {
                for (const char* before : {"", "2024-01-01", "2024-02-15", "2030-01-01"}) {
                    const std::string day = before;
                    const std::string* upTo = day.empty() ? nullptr : &day;
                    const Currency fromDocuments = accountBalance(conn, client, upTo, false);
                    EXPECT_EQ(accountBalance(conn, client, upTo, true), fromDocuments)
                        << phase << ": client '" << client << "' from " << year << " before '" << before << "'";
                    nonZero += !fromDocuments.isZero();
                }
            }
        }
        return nonZero;
    }
    void documents() {
        exec("Insert Into TabTipoMov (Codigo, Descricao) Values ('TFA', 'Factura'), ('TRC', 'Recibo'), "
             "('TNC', 'Nota')");
        const Variant clients[] = {"A1", "a1", "A1 ", "A2", Variant(Null)};
        const Variant years[] = {"2024", "2023", "2025", Variant(Null)};
        const Variant types[] = {"TFA", "tfa", "TRC", "TNC", "TXX", Variant(Null)};
        const Variant effects[] = {"D+", "C-", "D-", "C+", "d+", "NA", "D+ ", Variant(Null)};
        const Variant states[] = {"N", "n", "A", Variant(Null), "N"};
        const Variant totals[] = {Currency::fromDouble(0.1), Currency::fromDouble(0.2), Currency::fromInt(0),
                                  Currency::fromDouble(12.3456), Variant(Null), Currency::fromDouble(1000000000.5),
                                  Currency::fromInt(-7), *Currency::parse("9999999999999.99")};
        const Variant dates[] = {"2024-01-01", "2024-02-15", "2023-12-31", Variant(Null), "2024-03-01 10:00:00"};
        for (int n = 0; n < 360; ++n)
            exec("Insert Into MovCliente (Codigo, Ano, Tipo, Afecta, Estado, TotalDoc, Data, Numero) "
                 "Values (?, ?, ?, ?, ?, ?, ?, ?)",
                 {clients[n % 5], years[n % 4], types[n % 6], effects[n % 8], states[n % 5], totals[n % 8],
                  dates[n % 5], std::to_string(n)});
    }
};

TEST_F(AccountTotals, EqualTheDocumentsAfterEveryKindOfWrite) {
    documents();
    EXPECT_GE(compareAll("written"), 15);
    // Annulments, changed totals, effects, dates and clients; payments
    // (the open amount, which the totals do not hold).
    exec("Update MovCliente Set Estado = 'A' Where NumRegisto % 7 = 0");
    exec("Update MovCliente Set Estado = 'N' Where NumRegisto % 11 = 0");
    exec("Update MovCliente Set TotalDoc = 2.5 Where NumRegisto % 5 = 1");
    exec("Update MovCliente Set Afecta = 'C+', Data = '2024-01-20' Where NumRegisto % 9 = 2");
    exec("Update MovCliente Set Codigo = 'A2', Tipo = 'TRC' Where NumRegisto % 8 = 3");
    exec("Update MovCliente Set SaldoDoc = 1 Where NumRegisto % 3 = 0");
    EXPECT_GE(compareAll("updated"), 20);
    // Deleted drafts; a type removed from the movement types (its documents
    // no longer count, on both).
    exec("Delete From MovCliente Where NumRegisto % 4 = 1");
    exec("Delete From TabTipoMov Where Codigo = 'TRC'");
    EXPECT_GE(compareAll("deleted"), 5);
    exec("Delete From MovCliente");
    EXPECT_EQ(value("Select Count(*) From WcvSaldosClientes").toInt32(), 0);
}

// A database made before the kept totals gets them, filled from its
// documents, when the library first opens it.
TEST_F(AccountTotals, ADatabaseMadeBeforeThemGetsThemWhenOpened) {
    documents();
    const std::string file = std::filesystem::weakly_canonical(folder.path() / (db() + ".sqlite")).string();
    conn.close();
    db::detail::dropPooledConnections(file);
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open_v2(file.c_str(), &raw, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    db::sqlite::registerFunctions(raw);
    EXPECT_EQ(sqlite3_exec(raw,
                           "DROP TRIGGER WcvSaldosClientes_Insere; DROP TRIGGER WcvSaldosClientes_Apaga; DROP TRIGGER "
                           "WcvSaldosClientes_Altera; DROP TABLE WcvSaldosClientes; "
                           // the earlier form of the totals, which left annulled documents out
                           "CREATE TABLE MovClienteSaldos (Codigo text); CREATE TRIGGER MovClienteSaldos_Insere AFTER "
                           "INSERT ON MovCliente BEGIN INSERT INTO MovClienteSaldos VALUES (new.Codigo); END;",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close_v2(raw);
    conn.open(server(), "", "", db());
    EXPECT_GE(compareAll("opened"), 15);
    EXPECT_EQ(value("Select Count(*) From sqlite_master Where name Like 'MovClienteSaldos%'").toInt32(), 0);
    exec("Update MovCliente Set Estado = 'A' Where NumRegisto % 3 = 0"); // the triggers are there
    compareAll("opened and annulled");
}

} // namespace
} // namespace wcv::clients
