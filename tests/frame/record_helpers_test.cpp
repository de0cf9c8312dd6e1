/*
 * Runs the record helpers against a real database: single-field look-ups, counts, the next free
 * code, postal codes, the server's time and new identifiers. Rows are put in through conn and the
 * helpers then read the same connection, so each expected value follows from the rows just above
 * it. Regional settings and call state are shared outside the fixture, so the fixture sets the
 * regional values and puts them back. Where the number of database trips matters, a StatementTrace
 * counts the statements made while it is alive. The next-code search is also compared with a
 * slower reference search kept here.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "frame/call_memo.hpp"
#include "frame/record_helpers.hpp"
#include "platform/db/statement_trace.hpp"
#include "support/company_db.hpp"
#include "util/ediv.hpp"
#include "util/field_value.hpp"
#include "util/text_chars.hpp"

using namespace wcv;
using namespace wcv::frame;

namespace {

class RecordHelpers : public wcv::testing::CompanyDb {
protected:
    // Copied while the fixture is constructed, before SetUp changes anything, so TearDown can
    // restore what other tests expect.
    RegionalSettings saved = regional();
    void SetUp() override {
        CompanyDb::SetUp();
        // Values read as text follow these separators; without the decimal comma, 12.5 would not
        // read as "12,5" below.
        regional().gSepDecimal = ",";
        regional().gSepMilhares = ".";
        regional().gFormatoData = "dd-MM-yyyy";
        regional().gSepData = "-";
        // The columns have different types (text, money, bit) so that their conversion to text can
        // be checked.
        conn.execute("Create Table Codigos (NumRegisto INTEGER PRIMARY KEY AUTOINCREMENT, Codigo nvarchar(15), "
                     "Nome nvarchar(50), Valor money, Activo bit, Tipo nvarchar(2))");
    }
    void TearDown() override {
        regional() = saved;
        CompanyDb::TearDown();
    }
    // Activo is 1 in every row added here, and the values travel as parameters, so codes with
    // quotes or blanks arrive unchanged.
    void addCode(const char* codigo, const char* nome = "x", double valor = 0, const char* tipo = "A") {
        conn.execute("Insert Into Codigos (Codigo, Nome, Valor, Activo, Tipo) Values (?, ?, ?, 1, ?)",
                     {codigo, nome, Currency::fromDouble(valor), tipo});
    }
};

} // namespace

TEST_F(RecordHelpers, ObtemCampoReadsOneValueAsText) {
    addCode("0001", "Primeiro", 12.5);
    addCode("0002", "Segundo", 3);
    conn.execute("Update Codigos Set Nome=Null Where Codigo='0002'");
    EXPECT_EQ(ObtemCampo(conn, "Codigos", "Nome", "Codigo", "0001"), "Primeiro");
    EXPECT_EQ(ObtemCampo(conn, "Codigos", "Valor", "Codigo", "0001"), "12,5"); // regional decimal comma
    // A bit reads as "1", not as a word such as "True".
    EXPECT_EQ(ObtemCampo(conn, "Codigos", "Activo", "Codigo", "0001"), "1");
    EXPECT_EQ(ObtemCampo(conn, "Codigos", "Nome", "Codigo", "0002"), "");  // NULL
    EXPECT_EQ(ObtemCampo(conn, "Codigos", "Nome", "Codigo", "0009"), "");  // no row
    EXPECT_EQ(ObtemCampo(conn, "Codigos", "Nome", "Codigo", ""), "");      // compared with empty text
    EXPECT_EQ(ObtemCampo(conn, "Codigos", "Nome", "", "0001"), "");        // key value without key column
    // An unknown column gives the same empty text as a missing row or a NULL, so a caller cannot
    // tell these apart from the result.
    EXPECT_EQ(ObtemCampo(conn, "Codigos", "NaoExiste", "Codigo", "0001"), "");
    // No key: the first row, whatever Extra says.
    EXPECT_EQ(ObtemCampo(conn, "Codigos", "Nome", "", "", " and 1=0"), "Primeiro");
    // The parameter belongs to the question mark in the extra condition, after the key value. Row
    // 0001 holds 12.5, which is not above 100, so no row is left.
    EXPECT_EQ(ObtemCampo(conn, "Codigos", "Nome", "Codigo", "0001", " and Valor>?", {Currency::fromInt(100)}), "");
}

TEST_F(RecordHelpers, HostValuesNeverBecomeStatementText) {
    addCode("0001", "Primeiro");
    // Compared as one whole text, the value matches no code. Were it pasted into the statement,
    // its '1'='1' would be true for every row and "Primeiro" would come back.
    EXPECT_EQ(ObtemCampo(conn, "Codigos", "Nome", "Codigo", "x' or '1'='1"), "");
    // Names that are not plain names are refused before any statement runs.
    EXPECT_EQ(ObtemCampo(conn, "Codigos; Drop Table Codigos", "Nome", "Codigo", "0001"), "");
    EXPECT_EQ(ObtemCampo(conn, "Codigos", "Nome From Codigos --", "Codigo", "0001"), "");
    EXPECT_EQ(ContaRegistos(conn, "Codigos Where 1=1 --"), 0);
    // The look-up and the count answer a refused name quietly with "" or 0; the next-code search
    // throws, because a made-up code would be used as if it were real.
    EXPECT_THROW(ProximoCodigoNumerico(conn, "Codigos", "Codigo)--"), AutomationError);
    EXPECT_EQ(ObtemCampo(conn, "Codigos", "Nome", "Codigo", "0001"), "Primeiro");
}

TEST_F(RecordHelpers, ContaRegistos) {
    addCode("0001", "a", 0, "A");
    addCode("0002", "a", 0, "B");
    addCode("0003", "b", 0, "B");
    EXPECT_EQ(ContaRegistos(conn, "Codigos"), 3);
    // The list at the end fills the question marks of the condition; rows 0002 and 0003 have Tipo
    // B.
    EXPECT_EQ(ContaRegistos(conn, "Codigos", "", "and Tipo=?", "", false, {"B"}), 2);
    EXPECT_EQ(ContaRegistos(conn, "Codigos", "*"), 3);
    // The last flag counts distinct values: the names are a, a and b, so 2.
    EXPECT_EQ(ContaRegistos(conn, "Codigos", "Nome", "", "", true), 2);
    // SQL has no distinct count over "*", so the statement fails, and a failed count is reported
    // as 0, as for the missing table below.
    EXPECT_EQ(ContaRegistos(conn, "Codigos", "*", "", "", true), 0);
    EXPECT_EQ(ContaRegistos(conn, "NaoExiste"), 0);
}

TEST_F(RecordHelpers, ContaRegistosKnowsTheOddRecordColumns) {
    conn.execute("Drop Table If Exists PCampos"); // a table of its own, with the key column only
    conn.execute("Create Table PCampos (ID INTEGER PRIMARY KEY AUTOINCREMENT, CodigoDoc nvarchar(10))");
    conn.execute("Insert Into PCampos (CodigoDoc) Values ('a'), ('b')");
    // A blank field name leaves the choice of the column to the helper, which must work although
    // this table has no NumRegisto.
    EXPECT_EQ(ContaRegistos(conn, "PCampos", " ", "and CodigoDoc='a'"), 1);
    conn.execute("Create Table LinRec (NumRegsito INTEGER PRIMARY KEY AUTOINCREMENT, Valor int)");
    conn.execute("Insert Into LinRec (Valor) Values (1), (2), (3)");
    EXPECT_EQ(ContaRegistos(conn, "LinRec", "", "and Valor>1"), 2);
    // Column names match whatever their case; the odd spelling is the table's own and must not be
    // taken for NumRegisto. A missing table answers false instead of throwing.
    EXPECT_TRUE(ExisteColuna(conn, "LinRec", "numregsito"));
    EXPECT_FALSE(ExisteColuna(conn, "LinRec", "NumRegisto"));
    EXPECT_FALSE(ExisteColuna(conn, "NaoExiste", "Valor"));
}

TEST_F(RecordHelpers, LeCampoSQL) {
    addCode("0001", "Primeiro", 7);
    EXPECT_EQ(LeCampoSQL("Select Nome From Codigos Where Codigo=?", "Nome", conn, false, {"0001"}), Variant("Primeiro"));
    // A value that is found keeps its own type: the money column comes back as Currency, not as
    // text.
    EXPECT_EQ(LeCampoSQL("Select Valor From Codigos", "Valor", conn, true), Variant(Currency::fromInt(7)));
    EXPECT_EQ(LeCampoSQL("Select Nome From Codigos Where 1=0", "Nome", conn, true), Variant(std::int16_t{0}));
    EXPECT_EQ(LeCampoSQL("Select Null As Nome", "Nome", conn, true), Variant(std::int16_t{0}));
    EXPECT_EQ(LeCampoSQL("Select Nome From Codigos Where 1=0", "Nome", conn, false), Variant(""));
    EXPECT_EQ(LeCampoSQL("Select Broken From", "Nome", conn, false), Variant(""));
}

TEST_F(RecordHelpers, ProximoCodigoNumericoTakesOnlyRealNumbers) {
    EXPECT_EQ(ProximoCodigoNumerico(conn, "Codigos", "Codigo"), "1");
    // Only 0001, 0002 and "0003 " are digits once trimmed, so the highest is 3. A looser test for
    // numbers would take 1E5 as 100000 or accept 12.5.
    for (const char* c : {"0001", "0002", "A10", "1E5", "12.5", " ", "-4", "0003 "}) addCode(c);
    EXPECT_EQ(ProximoCodigoNumerico(conn, "Codigos", "Codigo"), "4");
    // Fifteen nines fill the column. The next number has sixteen digits and is still given
    // exactly, although it no longer fits the column.
    addCode("999999999999999", "big", 0, "Z");
    EXPECT_EQ(ProximoCodigoNumerico(conn, "Codigos", "Codigo"), "1000000000000000");
    // The condition leaves out the big code of Tipo Z, so the search is back at 3 and answers 4.
    EXPECT_EQ(ProximoCodigoNumerico(conn, "Codigos", "Codigo", "and Tipo<>?", {"Z"}), "4");
}

TEST_F(RecordHelpers, ProximoCodigoNumericoReportsFailure) {
    // A failure must not hand out code 1, which is (or will be) taken.
    EXPECT_THROW(ProximoCodigoNumerico(conn, "NaoExiste", "Codigo"), AutomationError);
    EXPECT_THROW(ProximoCodigoNumerico(conn, "Codigos", "NaoExiste"), AutomationError);
}

TEST_F(RecordHelpers, GaranteCodigoPostal) {
    // The user written into a new row is taken from the call state, not from an argument.
    callState().gUtilizador = "AB";
    GaranteCodigoPostal(conn, "4000-001", "Porto");
    // The code exists already, so this call adds no row and the first description stays.
    GaranteCodigoPostal(conn, "4000-001", "Outra descrição");
    EXPECT_EQ(count("Select Count(*) From TabPostal"), 1);
    db::Recordset rs = conn.openRecordset("Select * From TabPostal");
    EXPECT_EQ(rs.value("Descricao").toString(), "Porto");
    EXPECT_EQ(rs.value("Utilizador").toString(), "AB");
    EXPECT_EQ(rs.value("Rua").toString(), "");
    Date stamp = rs.value("DataSys").toDate();
    // Serial dates count in days, so 1.0 / 24 allows one hour of difference.
    EXPECT_LT(std::abs(stamp.serial() - Date::now().serial()), 1.0 / 24); // the server's (here: same) clock
    rs.close();
    // The quote and the dashes must be stored as part of the code; the look-up finds the row only
    // if they were.
    GaranteCodigoPostal(conn, "1000-100' --", "Lisboa");
    EXPECT_EQ(ObtemCampo(conn, "TabPostal", "Descricao", "Codigo", "1000-100' --"), "Lisboa");
}

TEST_F(RecordHelpers, DataHoraServidorAndGuid) {
    Date now = DataHoraServidor(conn);
    EXPECT_LT(std::abs(now.serial() - Date::now().serial()), 1.0 / 24);
    // The time is the statement's own value, to the second, as the same type.
    auto statement = [&] {
        db::Recordset rs = conn.openRecordset("Select GetDate() As MDataSys");
        return rs.value("MDataSys");
    };
    // Read before and after the helper's own reading, these two values enclose it, so the checks
    // need no fixed time.
    const Variant before = statement();
    Date taken;
    {
        // One round trip on the embedded database too, as SQL Server gets it,
        // and failing as the server's does.
        db::StatementTrace trace;
        taken = DataHoraServidor(conn);
        // No call scope is open here, so the helper cannot answer from a remembered reading and
        // must go to the database.
        ASSERT_EQ(trace.roundTrips(), 1u);
        EXPECT_EQ(trace.entries().at(0).text, "Select GetDate() As MDataSys");
        trace.failStatement(1, "HYT00");
        // A failed reading throws; the helper does not fall back to this machine's clock.
        EXPECT_THROW(DataHoraServidor(conn), AutomationError);
        EXPECT_TRUE(trace.failed());
    }
    const Variant after = statement();
    // The statement gives text, which both convert the same way.
    EXPECT_EQ(before.type(), Variant(std::string("x")).type());
    EXPECT_LE(before.toDate().serial(), taken.serial());
    EXPECT_LE(taken.serial(), after.toDate().serial());
    // Equal text lengths show that both carry the same precision, with no fraction of a second
    // added by the helper.
    EXPECT_EQ(taken.isoDateTime().size(), before.toDate().isoDateTime().size());
    db::Connection closed;
    EXPECT_THROW(DataHoraServidor(closed), AutomationError);

    std::set<std::string> seen;
    for (int i = 0; i < 50; ++i) {
        std::string g = NovoGUID();
        // 32 hexadecimal digits, 4 dashes and 2 braces make 38 characters.
        ASSERT_EQ(g.size(), 38u);
        EXPECT_EQ(g.front(), '{');
        EXPECT_EQ(g.back(), '}');
        // The groups have 8, 4, 4, 4 and 12 digits; the opening brace shifts each dash by one, so
        // the first is at 1 + 8 = 9.
        for (int dash : {9, 14, 19, 24}) EXPECT_EQ(g[dash], '-');
        EXPECT_EQ(g[15], '4') << g; // a random identifier (version 4)
        // The first digit of the fourth group carries the variant in its top bits, 10 in binary,
        // which leaves only 8, 9, A and B.
        EXPECT_NE(std::string_view("89AB").find(g[20]), std::string_view::npos) << g;
        // Letters must be upper case. The cast matters because isdigit is undefined for negative
        // char values.
        for (char c : g) EXPECT_TRUE(c == '{' || c == '}' || c == '-' || std::isdigit(static_cast<unsigned char>(c)) ||
                                     (c >= 'A' && c <= 'F')) << g;
        seen.insert(g);
    }
    EXPECT_EQ(seen.size(), 50u);
}

TEST_F(RecordHelpers, DataHoraServidorReadsEachServerOnceInACall) {
    wcv::testing::makeCompanyDatabase(folder.string(), "OUTRA2023", false);
    db::Connection other;
    other.open(server(), "", "", "OUTRA2023");
    // A second connection to the same database, used to show that a reading is shared by database
    // and not by connection object.
    db::Connection same = another();
    // One trace spans the whole test, so the counts below are running totals: 1, 2, 2, 3 and 4.
    db::StatementTrace trace;
    Date first, nested, later;
    {
        CallMemoScope call;
        first = DataHoraServidor(conn);
        {
            CallMemoScope inner; // a nested call shares the reading
            nested = DataHoraServidor(same);
        }
        EXPECT_EQ(trace.roundTrips(), 1u);
        (void)DataHoraServidor(other); // another database has a reading of its own
        EXPECT_EQ(trace.roundTrips(), 2u);
        // Longer than one second, so even a clock cut to whole seconds must have moved on by at
        // least one.
        std::this_thread::sleep_for(std::chrono::milliseconds(1100));
        later = DataHoraServidor(conn);
        EXPECT_EQ(trace.roundTrips(), 2u);
        // The reading moves on as the server's clock does, to the server's
        // precision, never ahead of it (here this process's clock).
        EXPECT_LE(first.serial(), nested.serial());
        // One second is 1/86400 of a day; the 1e-9 absorbs rounding in the subtraction.
        EXPECT_GE(later.serial() - first.serial(), 1.0 / 86400 - 1e-9);
        EXPECT_LE(later.serial(), Date::now().serial());
        const double seconds = later.serial() * 86400;
        // The remembered reading is moved on in whole seconds. The tolerance is needed because a
        // day count times 86400 is seldom an exact integer.
        EXPECT_NEAR(seconds, std::round(seconds), 1e-4);
    }
    // A new call reads again.
    {
        CallMemoScope call;
        const Date again = DataHoraServidor(conn);
        EXPECT_EQ(trace.roundTrips(), 3u);
        // A fresh reading must not lie before the moved-on one, or time would run backwards
        // between two calls.
        EXPECT_GE(again.serial(), later.serial());
    }
    // Outside a call every ask is a read.
    (void)DataHoraServidor(conn);
    EXPECT_EQ(trace.roundTrips(), 4u);
}

TEST_F(RecordHelpers, GetFieldValueHasThreeOutcomes) {
    addCode("0001", "Primeiro");
    addCode("0002", "Segundo");
    conn.execute("Update Codigos Set Nome=Null Where Codigo='0002'");
    Variant value = util::GetFieldValue(conn, "Select Nome From Codigos Order By Codigo", "Nome");
    EXPECT_EQ(value, Variant("Primeiro")); // first row only
    Variant none = util::GetFieldValue(conn, "Select Nome From Codigos Where Codigo=?", "Nome", {"9"});
    // No row gives Empty, which still reads as "" and 0, so a caller may use it unchecked. A NULL,
    // an unknown column, a bad statement and a closed connection all give Null instead.
    EXPECT_TRUE(none.isEmpty());
    EXPECT_EQ(none.toString(), "");
    EXPECT_EQ(none.toDouble(), 0);
    EXPECT_TRUE(util::GetFieldValue(conn, "Select Nome From Codigos Where Codigo=?", "Nome", {"0002"}).isNull());
    EXPECT_TRUE(util::GetFieldValue(conn, "Select Nome From Codigos", "Nomes").isNull());
    EXPECT_TRUE(util::GetFieldValue(conn, "Select From Where", "Nome").isNull());
    db::Connection closed;
    EXPECT_TRUE(util::GetFieldValue(closed, "Select 1 As X", "X").isNull());
}

TEST_F(RecordHelpers, GetFieldValueIsAMemberOfTheUtilityObject) {
    addCode("0001", "Primeiro");
    EDiv& ediv = gEDiv();
    // The member must keep the same outcomes as the free function: a value, Empty for no row, Null
    // for a failure.
    EXPECT_EQ(ediv.GetFieldValue(conn, "Select Nome From Codigos Where Codigo=?", "Nome", {"0001"}), Variant("Primeiro"));
    EXPECT_TRUE(ediv.GetFieldValue(conn, "Select Nome From Codigos Where Codigo='9'", "Nome").isEmpty());
    EXPECT_TRUE(ediv.GetFieldValue(conn, "Select Nome From Codigos", "Nomes").isNull());
}

TEST_F(RecordHelpers, ProximoCodigoNumericoThroughTheIndexAgreesWithTheNumbers) {
    // Codes of every shape in a narrow indexed column: lengths, leading
    // zeros, letters inside the ranges the search reads.
    struct Case {
        // Sorted as text, "9" comes after "10" and "0100", yet 0100 is the highest number in the
        // second set, so the answer there is 101. Letters such as 1A and 12X sort among the digits
        // and must be skipped.
        std::vector<const char*> codes;
        const char* next;
    } cases[] = {
        {{}, "1"},
        {{"9", "10", "0099", "A1", "1A", "0100"}, "101"},
        {{"9", "08", "007"}, "10"},
        {{"12X", "12", "12A", "1Z"}, "13"},
        {{"0000", "00"}, "1"},
        {{"9999"}, "10000"},
        {{"99", "0999", "1000 "}, "1001"},
    };
    for (const auto& c : cases) {
        conn.execute("Drop Table If Exists Curtos");
        // Four characters is the widest code the column holds, so 9999 leads to a next code of
        // five digits.
        conn.execute("Create Table Curtos (NumRegisto INTEGER PRIMARY KEY, Codigo nvarchar(4) COLLATE CI_AS, Tipo int)");
        conn.execute("Create Index IX_Curtos On Curtos (Codigo)");
        for (const char* code : c.codes) conn.execute("Insert Into Curtos (Codigo, Tipo) Values (?, 1)", {std::string(code)});
        conn.execute("Insert Into Curtos (Codigo, Tipo) Values ('5000', 2)"); // outside the condition
        SCOPED_TRACE(c.next);
        EXPECT_EQ(ProximoCodigoNumerico(conn, "Curtos", "Codigo", "And Tipo=?", {1}), c.next);
        // Without the condition the 5000 row counts too and is the highest number in each set
        // except the one holding 9999.
        if (std::string(c.next) != "10000") {
            EXPECT_EQ(ProximoCodigoNumerico(conn, "Curtos", "Codigo"), "5001");
        }
    }
}

namespace {

// The search as it was made before, one statement per range of codes (the
// first row of each range read backwards): the reference the one-statement
// search must agree with.
std::string nextCodeRangeByRange(db::Connection& conn, const std::string& table, std::size_t width,
                                 const std::string& condition, const db::Params& params) {
    // The comparison operator goes between head and tail, so the same text serves for the first
    // read of a range (<=) and for reading on below a code (<).
    const std::string head = "Select Top 1 Codigo From " + table + " With (NoLock) Where Codigo >= ? And Codigo";
    const std::string tail = " ? " + condition + " Order By Codigo Desc";
    // No value means the range is empty; a NULL code comes back as empty text, so the two stay
    // distinct. The bounds precede the condition's parameters, in the order of the question marks.
    auto first = [&](const std::string& op, const std::string& lo, const std::string& hi) -> std::optional<std::string> {
        db::Params p{Variant(lo), Variant(hi)};
        p.insert(p.end(), params.begin(), params.end());
        db::Recordset rs = conn.openRecordset(head + op + tail, p);
        if (rs.eof()) return std::nullopt;
        return rs.field(0).value().isNull() ? std::string() : rs.field(0).value().toString();
    };
    auto digitsOnly = [](const std::string& t) {
        return !t.empty() && t.find_first_not_of("0123456789") == std::string::npos;
    };
    // Adds one on the text itself, so length is no limit: 0099 loses its zeros, 99 turns into 00
    // and gets a 1 in front, giving 100. Text of zeros only becomes empty and gives 1.
    auto plus1 = [](std::string d) {
        d.erase(0, std::min(d.find_first_not_of('0'), d.size()));
        if (d.empty()) return std::string("1");
        int i = static_cast<int>(d.size()) - 1;
        while (i >= 0 && d[static_cast<std::size_t>(i)] == '9') d[static_cast<std::size_t>(i--)] = '0';
        if (i < 0) d.insert(d.begin(), '1');
        else ++d[static_cast<std::size_t>(i)];
        return d;
    };
    if (!first(" <=", "0", std::string(width, '9'))) return "1";
    // n is the count of digits after the leading zeros, longest first. A number with more digits
    // is always the larger, so the first length that yields a code ends the search.
    for (std::size_t n = width; n >= 1; --n) {
        std::string best;
        // k is the count of leading zeros. With k = 1 and n = 2 the range runs from 010 to 099.
        for (std::size_t k = 0; k + n <= width; ++k) {
            const std::string lo = std::string(k, '0') + "1" + std::string(n - 1, '0');
            std::string hi = std::string(k, '0') + std::string(n, '9');
            std::string op = " <=";
            for (int step = 0;; ++step) {
                // After sixteen rows that are no code, the search gives up with a text that can
                // never equal a number.
                if (step == 16) return "(every code)";
                auto code = first(op, lo, hi);
                if (!code) break;
                std::string text = wcv::text::trim(*code);
                // A text range also holds other shapes: 1A and 100 both sort between 10 and 99.
                // Only digits of exactly k + n characters count, and the first such row, reading
                // backwards, is the highest of its range.
                if (digitsOnly(text) && text.size() == k + n) {
                    std::string d = text.substr(k);
                    if (d.size() > best.size() || (d.size() == best.size() && d > best)) best = d;
                    break;
                }
                if (digitsOnly(text) && text.size() > width) return "(every code)";
                // Reading goes on strictly below the row just rejected; with <= the same row would
                // come back each time.
                hi = *code;
                op = " <";
            }
        }
        if (!best.empty()) return plus1(best);
    }
    // Reached when codes exist but none has a digit above zero, as with 0, 00 and 000.
    return "1";
}

} // namespace

// The next code comes from one statement of every range, and the first rows
// it reads agree with the ranges read one by one: the same next code for
// codes of every shape (letters inside the ranges, leading zeros, blanks, the
// condition's other rows), and two round trips however many codes there are.
TEST_F(RecordHelpers, ProximoCodigoNumericoReadsEveryRangeInOneStatement) {
    const std::vector<std::vector<std::string>> sets = {
        {},
        {"1"},
        {"7", "8", "9"},
        {"9", "10"},
        {"0000000001", "0000000002"},
        {"00000012", "13", "0099"},
        {"1A", "1B", "19", "A9", "Ç1", "ção"},
        {"12X", "12", "12A", "1Z", " 5", "6 "},
        {"0", "00", "000"},
        {"9999999999"},
        {"99", "0999", "1000 ", "-5", "1E5", "12.5"},
    };
    // Must equal the width of the Codigo column created below, since the reference search is told
    // it.
    const std::size_t width = 10;
    for (const auto& codes : sets) {
        conn.execute("Drop Table If Exists Encomendas");
        conn.execute("Create Table Encomendas (NumRegisto INTEGER PRIMARY KEY, Codigo nvarchar(10) COLLATE CI_AS, "
                     "Tipo nvarchar(10))");
        conn.execute("Create Index IX_Encomendas On Encomendas (Codigo)");
        for (const auto& code : codes)
            conn.execute("Insert Into Encomendas (Codigo, Tipo) Values (?, 'ENCOM')", {code});
        // This row fails the condition, so it matters only to the comparison made without one: for
        // 7, 8 and 9 the answers are 10 with the condition and 78 without.
        conn.execute("Insert Into Encomendas (Codigo, Tipo) Values ('77', 'OUTRO')");
        std::string shown;
        for (const auto& c : codes) shown += "[" + c + "]";
        SCOPED_TRACE(shown);
        const std::string condition = "and (Tipo like 'ENCOM%' or Tipo like ?)";
        const db::Params params{Variant("WENCOM%")};
        std::size_t rangeByRange = 0, oneStatement = 0;
        std::string before;
        {
            // Each search has a trace in a scope of its own, so neither count includes the other's
            // statements.
            db::StatementTrace trace;
            before = nextCodeRangeByRange(conn, "Encomendas", width, condition, params);
            rangeByRange = trace.statements();
        }
        {
            db::StatementTrace trace;
            EXPECT_EQ(ProximoCodigoNumerico(conn, "Encomendas", "Codigo", condition, params), before);
            oneStatement = trace.statements();
        }
        // The column's shape, one statement for the first row of every range,
        // and the rows of a range that are no code read on as before.
        EXPECT_LE(oneStatement, rangeByRange + 1);
        EXPECT_EQ(ProximoCodigoNumerico(conn, "Encomendas", "Codigo"), nextCodeRangeByRange(conn, "Encomendas", width, "", {}));
    }
    // Numbers as orders are numbered (zero-filled to the width): two
    // statements, however many there are.
    for (int count : {1, 9, 10, 99, 100, 300}) {
        conn.execute("Delete From Encomendas");
        for (int i = 1; i <= count; ++i) {
            std::string n = std::to_string(i);
            conn.execute("Insert Into Encomendas (Codigo, Tipo) Values (?, 'ENCOM')", {std::string(width - n.size(), '0') + n});
        }
        db::StatementTrace trace;
        // The answer comes without the leading zeros of the stored codes: after 0000000009 it is
        // "10".
        EXPECT_EQ(ProximoCodigoNumerico(conn, "Encomendas", "Codigo"), std::to_string(count + 1));
        EXPECT_EQ(trace.statements(), 2u) << count << " orders";
    }
}
