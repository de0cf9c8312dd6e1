// The meter-readings class: reading points with their addresses, the reading
// history grouped per meter, the plausibility check, and the insert and
// delete of this service's readings.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include "platform/db/backend.hpp"
#include "platform/db/sqlite_backend.hpp"
#include "support/company_db.hpp"
#include "platform/automation/json.hpp"
#include "wcorvelin/readings.hpp"

using namespace wcv;

namespace {

// Runs the readings class LeiturasOP against a small company database and checks both the objects
// it returns and the rows it leaves. SetUp seeds client C1 with four meters; the two helpers then
// add rows straight to the tables, recorded readings to MovLeituras and received ones to
// MovLeiturasREC. The listing merges both tables, naming a row "O" or "P" plus its record number,
// and the deletion takes that same name back. Each call is handed the server and database names,
// so the tests change and count rows through `conn` while `op` is pointed at the same database by
// name. Refusals come back in the int_ fields of the answer.
class Readings : public wcv::testing::CompanyDb {
protected:
    LeiturasOP op;
    std::string srv;
    // The base must run first, since it provides the server name and the open connection used
    // below. One test also calls this by hand to start over, so everything the tests rely on has
    // to be seeded here.
    void SetUp() override {
        CompanyDb::SetUp();
        srv = server();
        conn.execute("Insert Into Clientes (Codigo, Descricao, Morada, Local, CodPost, Telefone, Telemovel) Values "
                     "('C1', 'Cliente um', 'Rua A', 'Lisboa', '1000-001', '210', '910')");
        // The only postal code given a name. 4000-001, used by address 001 below, is left out on
        // purpose, so M1's meter address has a code that finds no description.
        conn.execute("Insert Into TabPostal (Codigo, Descricao) Values ('1000-001', 'LISBOA')");
        conn.execute("Insert Into Produtos (Codigo, Descricao) Values ('AGUA', 'Água')");
        // The only row for an address code. Code '000' has none because it stands for the address
        // on the client's own record, while '009' has none and so leaves M3's address texts empty.
        conn.execute("Insert Into ClientesMoradas (Cliente, Codigo, Descricao, Morada, Local, CodPost, Telefone, "
                     "Telemovel) Values ('C1', '001', 'Armazém', 'Rua B', 'Porto', '4000-001', '22', '93')");
        // M1: billing address on the record, meter at address 001 (whose postal
        // code has no name); M2: both on the record; M3: an address code with
        // no row; M4: not collected.
        conn.execute("Insert Into Clientes_Leituras (Cliente, Identificador, Produto, Morada, MoradaContador, "
                     "ProdutoRecolha) Values ('C1', 'M1', 'AGUA', '000', '001', 'Sim'), "
                     "('C1', 'M2', 'AGUA', '000', '000', 'Sim'), ('C1', 'M3', 'AGUA', '009', '009', 'Sim'), "
                     "('C1', 'M4', 'AGUA', '000', '000', 'Nao')");
    }
    // Adds a recorded reading under a number chosen by the test, so its identifier is known
    // beforehand: 10 is listed as "O10". The difference is stored as given, not worked out from
    // the quantities, which lets a test set the minimum and maximum freely. The invoice type,
    // number and date are the same in each row, even when `invoiced` is "N".
    void reading(int num, const std::string& meter, const std::string& date, int qty, int diff,
                 const std::string& client = "C1", int origin = 1, const std::string& invoiced = "N") {
        conn.execute("Insert Into MovLeituras (NumRegisto, Cliente, Identificador, Data, Quantidade, Diferenca, "
                     "TipoFac, NumeroFac, DataFac, Estimativa, Facturado, Origem) Values (?, ?, ?, ?, ?, ?, 'FT', "
                     "'00000123', '2024-02-29', 'S', ?, ?)",
                     {Variant(num), Variant(client), Variant(meter), Variant(date), Variant(Currency::fromInt(qty)),
                      Variant(Currency::fromInt(diff)), Variant(invoiced), Variant(std::int16_t(origin))});
    }
    // Adds a received reading of C1, listed with a "P" before its number. The defaults, origin 3
    // and not integrated, describe a reading of this service that is still pending, the kind that
    // can be listed and deleted; tests change one of them to get a refusal.
    void pending(int num, const std::string& meter, const std::string& date, int qty, int origin = 3,
                 int integrated = 0) {
        conn.execute("Insert Into MovLeiturasREC (NumRegisto, Cliente, Identificador, Data, Quantidade, Origem, "
                     "Integrado) Values (?, 'C1', ?, ?, ?, ?, ?)",
                     {Variant(num), Variant(meter), Variant(date), Variant(Currency::fromInt(qty)),
                      Variant(std::int16_t(origin)), Variant(std::int16_t(integrated))});
    }
};

// Three of the four meters are expected, because M4 is marked as not collected. M1 shows the two
// addresses apart: billing from the client's record, meter from address 001.
TEST_F(Readings, ReadingPointsCarryTheirAddressesAndNullsReadAsEmpty) {
    auto list = op.ListIdentificadores(srv, "", "", kDatabase, "C1", "", "");
    ASSERT_EQ(list->Count(), 3);
    auto m1 = list->Item(1);
    EXPECT_FALSE(m1->int_Error);
    EXPECT_EQ(m1->Identificador, "M1");
    EXPECT_EQ(m1->ProdutoDesc, "Água");
    EXPECT_EQ(m1->MorFTDescricao, "Morada definida na ficha do cliente");
    EXPECT_EQ(m1->MorFTMorada, "Rua A");
    EXPECT_EQ(m1->MorFTCodPostDesc, "LISBOA");
    EXPECT_EQ(m1->MorLEDescricao, "Armazém");
    EXPECT_EQ(m1->MorLELocalidade, "Porto");
    EXPECT_EQ(m1->MorLECodPostDesc, "") << "a postal code without a name does not fail the list";
    auto m3 = list->Item(3);
    EXPECT_FALSE(m3->int_Error);
    EXPECT_EQ(m3->Identificador, "M3");
    EXPECT_EQ(m3->MorLEMorada, "") << "an address code without its row does not fail the list";

    // The last argument is a pattern on the description of the meter's address. M1 has the
    // matching text only as its billing address, so it is left out, and M3 has no description to
    // match.
    auto onRecord = op.ListIdentificadores(srv, "", "", kDatabase, "C1", "", "%ficha%");
    ASSERT_EQ(onRecord->Count(), 1);
    EXPECT_EQ(onRecord->Item(1)->Identificador, "M2");
    EXPECT_EQ(op.ListIdentificadores(srv, "", "", kDatabase, "C1", "M2", "")->Count(), 1);
    // The quote is taken as part of the client code, so no client matches. The list is truly
    // empty, without even an error item.
    EXPECT_EQ(op.ListIdentificadores(srv, "", "", kDatabase, "C1'--", "", "")->Count(), 0);

    // A refused listing is not empty: it holds one item that carries the error. A count of 1
    // therefore says nothing until int_Error or int_ErrorCode is read.
    auto refused = op.ListIdentificadores(srv, "", "", kDatabase, "", "", "");
    ASSERT_EQ(refused->Count(), 1);
    EXPECT_EQ(refused->Item(1)->int_ErrorCode, -101);
    EXPECT_EQ(refused->Item(1)->int_ErrorDesc, "O cliente não foi indicado");
}

TEST_F(Readings, HistoryIsGroupedPerMeterInTheAskedOrder) {
    reading(10, "M1", "2024-01-10", 100, 10);
    reading(11, "M1", "2024-02-10", 120, 20);
    pending(5, "M1", "2024-02-10", 125);
    pending(6, "M1", "2024-03-01", 130, 7, 1); // integrated: not listed
    reading(12, "M2", "2024-01-05", 50, 5);
    // The outer count is of meters, not readings. M1's group mixes both tables by date: O10 of
    // January, then P5 and O11, both of 10 February, where 5 comes before 11.
    auto asc = op.ListLeituras(srv, "", "", kDatabase, "C1", "", "", "", true);
    ASSERT_EQ(asc->Count(), 2);
    auto m1 = asc->Item(1);
    EXPECT_EQ(m1->Identificador, "M1");
    ASSERT_EQ(m1->Leituras->Count(), 3);
    EXPECT_EQ(m1->Leituras->Item(1)->RecID, "O10");
    EXPECT_EQ(m1->Leituras->Item(2)->RecID, "P5") << "same date: the lower record number first";
    EXPECT_EQ(m1->Leituras->Item(3)->RecID, "O11");
    auto first = m1->Leituras->Item(1);
    // The invoice type, its number and the year of its date run together: "FT" + "00000123" +
    // "2024" from 2024-02-29. A received reading has no invoice, so its text below is empty.
    EXPECT_EQ(first->DocFact, "FT000001232024");
    EXPECT_TRUE(first->Estimativa);
    EXPECT_EQ(first->OrigemDesc, "Medorix");
    EXPECT_EQ(first->Quantidade, Currency::fromInt(100));
    auto received = m1->Leituras->Item(2);
    EXPECT_EQ(received->DocFact, "");
    EXPECT_FALSE(received->Estimativa);
    EXPECT_EQ(received->OrigemDesc, "WCWebService");

    // The descending order applies inside each group, ties included, so O11 now comes before P5.
    // The meters themselves still start with M1.
    auto desc = op.ListLeituras(srv, "", "", kDatabase, "C1", "", "", "", false);
    ASSERT_EQ(desc->Count(), 2);
    EXPECT_EQ(desc->Item(1)->Identificador, "M1");
    EXPECT_EQ(desc->Item(1)->Leituras->Item(1)->RecID, "O11");

    // The first date is a lower bound: O10 of January drops out, and P5 and O11 remain.
    auto bounded = op.ListLeituras(srv, "", "", kDatabase, "C1", "M1", "2024-02-01", "", true);
    ASSERT_EQ(bounded->Count(), 1);
    EXPECT_EQ(bounded->Item(1)->Leituras->Count(), 2);
}

TEST_F(Readings, PlausibilityOfANewReading) {
    // Minimum 5, maximum 20, last reading 100, four readings.
    reading(1, "M1", "2024-01-01", 40, 5);
    // The limits come from the stored differences and not from the quantities: readings 3 and 4
    // each rise by 20 but record 12 and 8.
    reading(2, "M1", "2024-02-01", 60, 20);
    reading(3, "M1", "2024-03-01", 80, 12);
    reading(4, "M1", "2024-04-01", 100, 8);
    struct Case {
        int value;
        std::string code;
    };
    // The new value less the last reading, 100, is held against the range 5 to 20. 103 gives 3,
    // too low (300); 130 gives 30, too high (301); 110 gives 10, accepted (200); 95 gives -5,
    // again below the minimum (300). The codes 300 and 301 are warnings, so int_Error stays false.
    for (const Case& c : {Case{103, "300"}, Case{130, "301"}, Case{110, "200"}, Case{95, "300"}}) {
        SCOPED_TRACE(c.value);
        auto t = op.CheckLeitura(srv, "", "", kDatabase, "C1", "M1", Currency::fromInt(c.value));
        EXPECT_FALSE(t->int_Error) << t->int_ErrorDesc;
        EXPECT_EQ(t->Code, c.code);
    }
    // The whole text is compared, so the line breaks, the decimal comma and the two decimals are
    // all part of what callers receive. The difference shown is 103 - 100 = 3,00.
    auto warned = op.CheckLeitura(srv, "", "", kDatabase, "C1", "M1", Currency::fromInt(103));
    EXPECT_EQ(warned->Description,
              "O consumo é inferior ao mínimo registado\r\nÚltima leitura: 100,00\r\nLeitura atual: 103,00\r\n"
              "Diferença: 3,00\r\nMínimo registado: 5,00\r\nMáximo registado: 20,00");

    // A recorded minimum of -2: a lower reading inside the range is 302.
    conn.execute("Update MovLeituras Set Diferenca=-2 Where NumRegisto=1");
    // 99 - 100 = -1 lies within -2 to 20, but the meter would run backwards, which has a warning
    // of its own.
    EXPECT_EQ(op.CheckLeitura(srv, "", "", kDatabase, "C1", "M1", Currency::fromInt(99))->Code, "302");
    EXPECT_EQ(op.CheckLeitura(srv, "", "", kDatabase, "C1", "M1", Currency::fromInt(97))->Code, "200");

    // A zero value is refused like a missing argument, in the same negative range as -101 for the
    // client and -102 for the meter.
    auto zero = op.CheckLeitura(srv, "", "", kDatabase, "C1", "M1", Currency());
    EXPECT_EQ(zero->int_ErrorCode, -103);
    // An error leaves Code at "200", so a caller must look at int_Error or int_ErrorCode before
    // trusting Code.
    auto unknown = op.CheckLeitura(srv, "", "", kDatabase, "C1", "M9", Currency::fromInt(5));
    EXPECT_EQ(unknown->int_ErrorCode, 400);
    EXPECT_EQ(unknown->Code, "200");
}

// No date is passed to the insert, so the reading belongs to the day of the call. The second call
// finds the first one's row still pending and takes its place, which leaves one row.
TEST_F(Readings, InsertReplacesTheSameDaysPendingReading) {
    auto first = op.InsertLeitura(srv, "", "", kDatabase, "C1", "M1", Currency::fromInt(10));
    EXPECT_FALSE(first->int_Error) << first->int_ErrorDesc;
    EXPECT_EQ(first->Code, "200");
    auto second = op.InsertLeitura(srv, "", "", kDatabase, "C1", "M1", Currency::fromInt(12));
    EXPECT_FALSE(second->int_Error);
    EXPECT_EQ(count("Select Count(*) From MovLeiturasREC"), 1);
    // The row left is the second one, 12, stored with origin 3. Deletion later relies on that
    // origin to recognise a reading made by this service.
    EXPECT_EQ(count("Select Count(*) From MovLeiturasREC Where Quantidade=12 And Origem=3 And Integrado=0"), 1);
    // Once integrated, it is never replaced.
    conn.execute("Update MovLeiturasREC Set Integrado=1");
    // The row of 12 is no longer pending, so 13 is added beside it and the table holds two rows.
    op.InsertLeitura(srv, "", "", kDatabase, "C1", "M1", Currency::fromInt(13));
    EXPECT_EQ(count("Select Count(*) From MovLeiturasREC"), 2);

    // M4 exists but is not collected, and is answered as if it had no record. This 300 is an error
    // in int_ErrorCode, unlike the 300 that CheckLeitura returns in Code as a warning.
    auto notCollected = op.InsertLeitura(srv, "", "", kDatabase, "C1", "M4", Currency::fromInt(1));
    EXPECT_EQ(notCollected->int_ErrorCode, 300);
    EXPECT_EQ(notCollected->int_ErrorDesc,
              "Não foi encontrado registo para leituras referentes ao cliente C1 com o identificador M4");
    EXPECT_EQ(op.InsertLeitura(srv, "", "", kDatabase, "C1", "", Currency::fromInt(1))->int_ErrorCode, -102);
    // Neither refusal above wrote a row.
    EXPECT_EQ(count("Select Count(*) From MovLeiturasREC"), 2);
}

TEST_F(Readings, AFailedInsertKeepsTheEarlierReading) {
    // This has to be stored before the trigger exists, because the trigger refuses every later
    // insert into the table.
    op.InsertLeitura(srv, "", "", kDatabase, "C1", "M1", Currency::fromInt(10));
    // The new row cannot be stored: the same-day reading must stay.
    conn.execute("Create Trigger NoInsert Before Insert On MovLeiturasREC Begin Select Raise(Abort, 'refused'); End");
    // Replacing the reading is all or nothing: the new row is refused, so the removal of the old
    // one must not last either. The failure is reported in the answer and does not escape as an
    // exception.
    auto t = op.InsertLeitura(srv, "", "", kDatabase, "C1", "M1", Currency::fromInt(11));
    EXPECT_TRUE(t->int_Error);
    EXPECT_EQ(count("Select Count(*) From MovLeiturasREC Where Quantidade=10"), 1);
}

TEST_F(Readings, DeleteNamesAReadingByItsRecId) {
    pending(5, "M1", "2024-01-01", 10);
    pending(12, "M1", "2024-01-02", 11);
    pending(7, "M1", "2024-01-03", 12, 1);
    struct Case {
        const char* recId;
        std::int32_t code;
        std::string text;
    };
    // The order matters, as the cases share the three rows. "p5" and "X5" are tried while row 5
    // still exists, so their 404 comes from the letter, which must be a capital P here. "P7" names
    // a row of another origin. Only the last two delete anything.
    const std::vector<Case> cases = {
        {"p5", 404, "Registo não encontrado"},
        {"X5", 404, "Registo não encontrado"},
        {"P", 404, "Registo não encontrado"},
        {"Pab", 404, "Registo não encontrado"},
        {"P99", 404, "Registo não encontrado"},
        {"P7", 401, "Registo não efectuado pelo WcWebService"},
        {"P5", 0, ""},       // one digit names its row
        {"P12xx", 0, ""},    // what follows the digits is ignored
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.recId);
        auto t = op.DeleteLeitura(srv, "", "", kDatabase, "C1", c.recId);
        EXPECT_EQ(t->int_Error, c.code != 0);
        EXPECT_EQ(t->int_ErrorCode, c.code);
        EXPECT_EQ(t->int_ErrorDesc, c.text);
        // Code stays "200" whether the deletion worked or not, so only the int_ fields tell the
        // two apart.
        EXPECT_EQ(t->Code, "200");
    }
    // Rows 5 and 12 are gone; row 7, of another origin, remains.
    EXPECT_EQ(count("Select Count(*) From MovLeiturasREC"), 1);
    // The digits are read as a number, so "P08" names row 8.
    pending(8, "M1", "2024-01-04", 13);
    EXPECT_EQ(op.DeleteLeitura(srv, "", "", kDatabase, "C1", "P08")->int_ErrorCode, 0);
    // The origin is right this time, but the row is already integrated, which blocks the deletion
    // with its own message.
    pending(9, "M1", "2024-01-05", 13, 3, 1);
    EXPECT_EQ(op.DeleteLeitura(srv, "", "", kDatabase, "C1", "P9")->int_ErrorDesc,
              "O registo indicado não pode ser eliminado. Pode já ter sido processado.");
    // The same row asked for by another client: ownership is checked before the integrated state,
    // so the answer does not reveal that the reading was processed.
    EXPECT_EQ(op.DeleteLeitura(srv, "", "", kDatabase, "C2", "P9")->int_ErrorDesc,
              "Registo não pertencente ao cliente indicado");
}

// A company database as an earlier build made it: the readings tables
// numbered their rows without AUTOINCREMENT (deleting the newest row freed
// its number). It holds a pending reading and a processed one.
void madeByAnEarlierBuild(const std::string& file) {
    // Uses SQLite directly, because opening the database through the program's own layer would
    // rebuild the very tables this function makes old.
    sqlite3* raw = nullptr;
    // Without the create flag, a wrong path fails here instead of making a new empty database. A
    // failed ASSERT leaves only this function, not the test that called it.
    ASSERT_EQ(sqlite3_open_v2(file.c_str(), &raw, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    // This must come before the SQL: SQLite cannot build an index on a CI_AS column until that
    // collation is registered on the connection.
    wcv::db::sqlite::registerFunctions(raw); // the columns' collation
    // Dropping a table also drops its indexes and its AUTOINCREMENT counter, so the index names
    // are free again and the highest stored numbers, 41 and 7, are the only trace of the
    // numbering.
    const char* sql =
        "DROP TABLE MovLeituras; DROP TABLE MovLeiturasREC;"
        "CREATE TABLE MovLeituras (NumRegisto INTEGER PRIMARY KEY, Cliente nvarchar(10) COLLATE CI_AS,"
        " Identificador nvarchar(30) COLLATE CI_AS, Data nvarchar(10) COLLATE CI_AS, Quantidade money DEFAULT 0,"
        " Diferenca money DEFAULT 0, ProdutoRecolha nvarchar(3) COLLATE CI_AS DEFAULT 'Sim',"
        " TipoFac nvarchar(10) COLLATE CI_AS, NumeroFac nvarchar(10) COLLATE CI_AS, DataFac nvarchar(10) COLLATE CI_AS,"
        " Estimativa nvarchar(1) COLLATE CI_AS DEFAULT 'N', Facturado nvarchar(1) COLLATE CI_AS DEFAULT 'N',"
        " Origem smallint DEFAULT 0);"
        "CREATE INDEX MovLeituras_Identificador ON MovLeituras (Identificador, Data);"
        "CREATE INDEX MovLeituras_Cliente ON MovLeituras (Cliente, Identificador);"
        "CREATE TABLE MovLeiturasREC (NumRegisto INTEGER PRIMARY KEY, Data nvarchar(10) COLLATE CI_AS,"
        " Cliente nvarchar(10) COLLATE CI_AS, Identificador nvarchar(30) COLLATE CI_AS, Quantidade money DEFAULT 0,"
        " Origem smallint DEFAULT 0, Integrado smallint DEFAULT 0, Utilizador nvarchar(2) COLLATE CI_AS);"
        "CREATE INDEX MovLeiturasREC_Cliente ON MovLeiturasREC (Cliente, Identificador, Data);"
        "INSERT INTO MovLeituras (NumRegisto, Cliente, Identificador, Data, Quantidade, Facturado, Origem)"
        " VALUES (41, 'C1', 'M2', '2024-03-01', 120.5, 'S', 1);"
        "INSERT INTO MovLeiturasREC (NumRegisto, Data, Cliente, Identificador, Quantidade, Origem, Integrado)"
        " VALUES (7, '2024-03-02', 'C1', 'M2', 125.75, 3, 0);";
    // The script stops at the first statement that fails. EXPECT is used so that the connection is
    // still closed afterwards.
    EXPECT_EQ(sqlite3_exec(raw, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(raw);
    sqlite3_close_v2(raw);
}

// A reading identifier is never given again after a deletion, in a database
// made now and in one made by an earlier build (whose readings tables are
// rebuilt when it is first opened, keeping every row with its number).
TEST_F(Readings, AReadingIdentifierIsNeverGivenAgainAfterADeletion) {
    // Both rounds run the same steps. The first uses the tables SetUp made, the second replaces
    // them with the old layout and first checks the rebuild.
    for (const bool earlier : {false, true}) {
        SCOPED_TRACE(earlier ? "made by an earlier build" : "made now");
        if (earlier) {
            conn.close();
            const std::string file = (folder / (std::string(kDatabase) + ".sqlite")).string();
            // Idle connections kept in the pool must go too. One of them could be handed out again
            // by the open below, and the file would then not be opened anew, which is when the
            // rebuild takes place.
            wcv::db::detail::dropPooledConnections(file);
            madeByAnEarlierBuild(file);
            conn.open(server(), "", "", kDatabase); // a new connection to the file
            // sqlite_master keeps the text of each CREATE TABLE, so the word found there proves
            // that the table was really made again.
            for (const char* table : {"MovLeituras", "MovLeiturasREC"})
                EXPECT_NE(text("Select sql From sqlite_master Where type='table' And name=?", {Variant(table)})
                              .find("AUTOINCREMENT"),
                          std::string::npos)
                    << table;
            EXPECT_EQ(count("Select Count(*) From MovLeituras Where NumRegisto=41 And Identificador='M2' And "
                            "Quantidade=120.5 And Facturado='S'"),
                      1);
            EXPECT_EQ(count("Select Count(*) From MovLeiturasREC Where NumRegisto=7 And Data='2024-03-02' And "
                            "Quantidade=125.75 And Origem=3"),
                      1);
            // Indexes disappear with the table they belong to, so a rebuild has to create these
            // three again.
            EXPECT_EQ(count("Select Count(*) From sqlite_master Where type='index' And name In "
                            "('MovLeituras_Identificador', 'MovLeituras_Cliente', 'MovLeiturasREC_Cliente')"),
                      3);
        }
        // Finds the identifier of the reading just inserted for a meter, or an empty text if there
        // is none. "O" rows are passed over, and so is "P7", the row that came with the old
        // database and also belongs to M2.
        auto recIdOf = [&](const std::string& meter) {
            auto list = op.ListLeituras(srv, "", "", kDatabase, "C1", meter, "", "", true);
            std::string id;
            if (list->Count() == 1)
                for (int i = 1; i <= list->Item(1)->Leituras->Count(); ++i)
                    if (list->Item(1)->Leituras->Item(i)->RecID.rfind("P", 0) == 0 &&
                        list->Item(1)->Leituras->Item(i)->RecID != "P7")
                        id = list->Item(1)->Leituras->Item(i)->RecID;
            return id;
        };
        ASSERT_FALSE(op.InsertLeitura(srv, "", "", kDatabase, "C1", "M1", Currency::fromDouble(10.5))->int_Error);
        const std::string first = recIdOf("M1");
        ASSERT_FALSE(first.empty());
        if (earlier) {
            EXPECT_EQ(first, "P8"); // above every number the table holds
        }
        // The newest reading is deleted, then another meter gets a reading.
        EXPECT_FALSE(op.DeleteLeitura(srv, "", "", kDatabase, "C1", first)->int_Error);
        // With the old numbering, 8 would be free again once deleted, since 7 is then the highest
        // number, and M2's reading would become "P8" too. The counter kept by AUTOINCREMENT moves
        // on to 9.
        ASSERT_FALSE(op.InsertLeitura(srv, "", "", kDatabase, "C1", "M2", Currency::fromDouble(130.25))->int_Error);
        const std::string second = recIdOf("M2");
        ASSERT_FALSE(second.empty());
        EXPECT_NE(second, first);
        // A deletion sent again finds nothing, and M2's reading stays.
        auto again = op.DeleteLeitura(srv, "", "", kDatabase, "C1", first);
        // Had the number been reused, this repeated request would have deleted M2's reading
        // instead of finding nothing.
        EXPECT_EQ(again->int_ErrorCode, 404);
        EXPECT_EQ(again->int_ErrorDesc, "Registo não encontrado");
        EXPECT_EQ(count("Select Count(*) From MovLeiturasREC Where Identificador='M2' And Quantidade=130.25"), 1);
        if (earlier) {
            EXPECT_EQ(count("Select Count(*) From MovLeiturasREC Where NumRegisto=7"), 1);
        }
        // Opened again, the rebuilt database is left as it is.
        conn.close();
        // The pool is emptied once more so that the open below really goes through the opening
        // steps, now on tables already rebuilt.
        wcv::db::detail::dropPooledConnections((folder / (std::string(kDatabase) + ".sqlite")).string());
        conn.open(server(), "", "", kDatabase);
        EXPECT_EQ(count("Select Count(*) From MovLeiturasREC Where Identificador='M2' And Quantidade=130.25"), 1);
        if (!earlier) {
            // Needed after the first round only. The connection is closed before SetUp, which
            // makes a new database and seeds the client and meters that the second round inserts
            // readings for.
            conn.close();
            SetUp(); // the next case starts from a new database
        }
    }
}

TEST_F(Readings, DeleteOfAProcessedReading) {
    reading(20, "M1", "2024-05-01", 100, 10, "C1", 3);
    reading(21, "M1", "2024-04-01", 90, 10, "C1", 3); // older date, higher number: the latest
    reading(22, "M2", "2024-04-01", 90, 10, "C1", 3, "S");
    reading(23, "M2", "2024-05-01", 90, 10, "C1", 1);
    // Reading 21 has the higher record number, so 20 is not the last one, although its date is
    // later.
    EXPECT_EQ(op.DeleteLeitura(srv, "", "", kDatabase, "C1", "O20")->int_ErrorDesc,
              "Só pode eliminar a última recolha efectuada através do WCWebService que ainda não se encontre "
              "facturada");
    // 22 is the highest-numbered reading of this service for M2, so what stops it is the invoice,
    // with a message of its own.
    EXPECT_EQ(op.DeleteLeitura(srv, "", "", kDatabase, "C1", "O22")->int_ErrorDesc, "Registo já facturado");
    EXPECT_EQ(op.DeleteLeitura(srv, "", "", kDatabase, "C1", "O23")->int_ErrorDesc,
              "Registo não efectuado pelo WcWebService");
    // Ownership is checked before origin: 23 would also fail on its origin, as it just did for C1.
    EXPECT_EQ(op.DeleteLeitura(srv, "", "", kDatabase, "C2", "O23")->int_ErrorDesc,
              "Registo não pertencente ao cliente indicado");
    // 21 meets every condition: client C1, origin 3, not invoiced and the last of its meter.
    auto ok = op.DeleteLeitura(srv, "", "", kDatabase, "C1", "O21");
    EXPECT_FALSE(ok->int_Error) << ok->int_ErrorDesc;
    EXPECT_EQ(count("Select Count(*) From MovLeituras Where NumRegisto=21"), 0);
}

// Calls the same listing by class and method name, with the arguments in the method's order. They
// are written out as text and parsed again, as they would arrive from outside. The result is a
// JSON array counted from 0, so [0] is what Item(1) is in the list object.
TEST_F(Readings, ThroughTheCEntryByName) {
    auto answer = json::call("LeiturasOP", "ListIdentificadores",
                             json::Json::parse(json::Json::array({srv, "", "", kDatabase, "C1", "", ""}).dump()));
    ASSERT_FALSE(answer.contains("error")) << answer.dump();
    ASSERT_EQ(answer["result"].size(), 3u);
    EXPECT_EQ(answer["result"][0]["Identificador"], "M1");
    EXPECT_FALSE(answer["byRef"].contains("Cliente")) << "every argument is passed by value";
}

} // namespace
