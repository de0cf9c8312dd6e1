// Answers never carry the database engine's own text: what each engine says
// about a refused statement becomes a text of ours that names the table and
// field, and the public methods answer that text.
#include <gtest/gtest.h>

#include <string>

#include "support/company_db.hpp"
#include "wcorvelin/clients.hpp"

using namespace wcv;

namespace {

// Words of the engines' own texts that no answer may carry.
void expectNoEngineWords(const std::string& text) {
    // The search is case-sensitive, so the words are spelled as the engines write them. Each word
    // is an EXPECT of its own, so one call reports every word that leaked into the text.
    for (const char* word : {"constraint", "UNIQUE", "NOT NULL", "SQL Server", "ODBC", "Violation", "duplicate",
                             "truncated", "syntax", "no such"})
        EXPECT_EQ(text.find(word), std::string::npos) << word << " in: " << text;
}

class EngineTexts : public wcv::testing::CompanyDb {};

} // namespace

// Runs real refused statements on the fixture's database, so the texts translated here are the
// ones the engine itself raises. A refused insert stores nothing, so the cases do not depend on
// each other.
TEST_F(EngineTexts, EmbeddedEngineRefusalsNameTheTableAndField) {
    // Each rule of the table serves one case below. Columns left out of an insert are null, which
    // passes both the Check on Nome and the pair (Ano, Mes), so a case meets only the rule it
    // names.
    exec("Create Table Amostra (NumRegisto Integer Primary Key, Codigo nvarchar(10) Not Null Unique, "
         "Nome nvarchar(20) Check (Length(Nome) < 5), Ano nvarchar(4), Mes nvarchar(2), Unique (Ano, Mes))");
    // The row that the duplicates collide with. SQLite numbers the first row of an empty table 1,
    // which is why the record number case inserts NumRegisto 1.
    exec("Insert Into Amostra (Codigo, Nome, Ano, Mes) Values ('A1', 'ab', '2024', '01')");
    struct Case {
        const char* what;
        const char* sql;
        // Empty when only the beginning of the answer is checked, as for the missing table.
        std::string answer;
    } cases[] = {
        {"unique column", "Insert Into Amostra (Codigo) Values ('A1')",
         "O registo não foi gravado: já existe outro registo em Amostra com o mesmo valor em Codigo."},
        {"unique pair", "Insert Into Amostra (Codigo, Ano, Mes) Values ('A2', '2024', '01')",
         "O registo não foi gravado: já existe outro registo em Amostra com o mesmo valor em Ano, Mes."},
        {"record number", "Insert Into Amostra (NumRegisto, Codigo) Values (1, 'A3')",
         "O registo não foi gravado: já existe outro registo em Amostra com o mesmo valor em NumRegisto."},
        {"empty field", "Insert Into Amostra (Nome) Values ('x')",
         "O registo não foi gravado: o campo Codigo de Amostra tem de ter um valor."},
        {"rule", "Insert Into Amostra (Codigo, Nome) Values ('A4', 'comprido')",
         "O registo não foi gravado: um valor não respeita uma regra da base de dados."},
        {"missing table", "Select Codigo From NaoExiste", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            exec(c.sql);
            // Reached only when the statement was accepted; without it a missing refusal would
            // pass unnoticed. The loop still goes on to the next case.
            ADD_FAILURE() << "not refused";
        } catch (const db::DbError& e) {
            EXPECT_TRUE(e.fromEngine());
            const std::string answer = db::answerText(e);
            // rfind with position 0 can match only at the start, so a result of 0 means the answer
            // begins with these words, whatever follows them.
            if (!c.answer.empty()) EXPECT_EQ(answer, c.answer);
            else EXPECT_EQ(answer.rfind("A base de dados recusou a instrução", 0), 0u) << answer;
            expectNoEngineWords(answer);
        }
    }
    // A refusal of the layer itself is answered as it is.
    const db::DbError own(db::hr::Timeout, "Query timeout expired");
    // Unlike the caught errors, this one is built from a number and a text alone, and its English
    // text has to come back unchanged.
    EXPECT_EQ(db::answerText(own), "Query timeout expired");
}

// No server is needed: each error is built by hand from a number, a state and a text, and only the
// translation is tested.
TEST(EngineTextsOfSqlServer, ServerRefusalsNameTheTableAndField) {
    // The prefix the driver puts before the server's messages. It holds "ODBC" and "SQL Server",
    // so an answer that kept it would fail expectNoEngineWords.
    const std::string lead = "[Microsoft][ODBC Driver 18 for SQL Server][SQL Server]";
    struct Case {
        const char* what;
        int native;
        const char* state;
        std::string text;
        // Tables are named without database and schema: 'GESTAO2023.dbo.Produtos' becomes
        // Produtos. What the text does not name cannot be answered: 8152 gives no field, while
        // 2628, with the same state 22001, gives Pais and Clientes.
        std::string answer;
    } cases[] = {
        {"unique key", 2627, "23000",
         lead + "Violation of UNIQUE KEY constraint 'UQ_Produtos_Codigo'. Cannot insert duplicate key in object "
                "'dbo.Produtos'. The duplicate key value is (A1).",
         "O registo não foi gravado: já existe outro registo em Produtos com o mesmo valor numa chave única."},
        {"unique index", 2601, "23000",
         lead + "Cannot insert duplicate key row in object 'dbo.Clientes' with unique index 'IX_Login'. The "
                "duplicate key value is (ana).",
         "O registo não foi gravado: já existe outro registo em Clientes com o mesmo valor numa chave única."},
        {"null", 515, "23000",
         lead + "Cannot insert the value NULL into column 'Codigo', table 'GESTAO2023.dbo.Produtos'; column does "
                "not allow nulls. INSERT fails.",
         "O registo não foi gravado: o campo Codigo de Produtos tem de ter um valor."},
        {"too long", 2628, "22001",
         lead + "String or binary data would be truncated in table 'GESTAO2023.dbo.Clientes', column 'Pais'. "
                "Truncated value: 'PRT'.",
         "O registo não foi gravado: o texto para o campo Pais de Clientes excede o comprimento do campo."},
        {"too long, older server", 8152, "22001", lead + "String or binary data would be truncated.",
         "O registo não foi gravado: um texto excede o comprimento do seu campo."},
        {"foreign key", 547, "23000",
         lead + "The INSERT statement conflicted with the FOREIGN KEY constraint \"FK_Mov_Cli\". The conflict "
                "occurred in database \"GESTAO2023\", table \"dbo.Clientes\", column 'Codigo'.",
         "O registo não foi gravado: um valor não respeita a regra FK_Mov_Cli da base de dados."},
        {"syntax", 102, "42000", lead + "Incorrect syntax near 'Selec'.",
         "A base de dados recusou a instrução (erro 102)."},
        {"raised by the ERP's trigger", 50000, "42000", "Documento fechado: não pode ser alterado.",
         "Documento fechado: não pode ser alterado."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The number the ODBC layer gives for the state.
        const std::string state = c.state;
        // The first two characters of the state, its class, decide: 23000 gives
        // IntegrityViolation, 22001 gives CantConvertValue, and 42000 falls through to
        // ErrorsInCommand.
        const int number = state.rfind("23", 0) == 0   ? db::hr::IntegrityViolation
                           : state.rfind("22", 0) == 0 ? db::hr::CantConvertValue
                                                       : db::hr::ErrorsInCommand;
        const db::DbError e(number, c.text, c.native, c.state, true);
        EXPECT_EQ(db::answerText(e), c.answer);
        expectNoEngineWords(db::answerText(e));
    }
}

TEST_F(EngineTexts, APublicMethodAnswersOurTextForAConstraintItMeets) {
    // A key the company database keeps (here: a unique e-mail) refuses the
    // update: the answer names it in our words.
    exec("Create Unique Index UX_Clientes_Email On Clientes (Email)");
    for (const char* code : {"C1", "C2"})
        exec("Insert Into Clientes (Codigo, Descricao, Email, Login) Values (?, 'Cliente', ?, '')",
             {Variant(code), Variant(std::string(code) + "@empresa.pt")});
    Clientes api;
    auto c = std::make_shared<cClient>();
    c->Code = "C2";
    // The address C1 already has, so the update of C2 must break the index.
    c->Email = "C1@empresa.pt";
    // The refusal comes back in the fields of the result, not as an exception, so the test has no
    // try block.
    auto r = api.Clients_Update(server(), "sa", "", db(), c);
    EXPECT_TRUE(r->int_Error);
    EXPECT_EQ(r->int_ErrorCode, db::hr::IntegrityViolation);
    EXPECT_EQ(r->int_ErrorDesc, "O registo não foi gravado: já existe outro registo em Clientes com o mesmo valor em Email.");
    expectNoEngineWords(r->int_ErrorDesc);
    // Reads the row again to show that the refused update left the old address in place.
    EXPECT_EQ(text("Select Email From Clientes Where Codigo='C2'"), "C2@empresa.pt");
}
