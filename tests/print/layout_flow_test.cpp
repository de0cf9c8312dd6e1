// The page flow and the queries of a layout print: per-page limits, memo
// geometry, the data query and its rewrite for cancelled documents, and the
// other-tax texts of the lines.
#include <gtest/gtest.h>

#include <thread>

#include "layout_fixture.hpp"

namespace wcv::print::layout::testing {
namespace {

using V = Variant;

// The tests on this fixture call the page-flow and query methods of PrintDoc_2004 directly, with
// positions and limits passed in by hand. A failure therefore points at one calculation and not at
// a whole print run.
class LayoutFlow : public LayoutDb {};

TEST_F(LayoutFlow, PerPageLimitsFromTheCountingPass) {
    // acum is copied to blnAcumSaltoPag, ultima is the line on which the counting pass ended, and
    // paginas is the page count expected back.
    struct Caso {
        bool acum;
        std::int16_t ultima;
        std::int16_t paginas;
        std::vector<std::int16_t> limites; // pages 1..n
    };
    // Start 80 plus height 150 gives a base limit of 230, and the extra 40 raises it to 270. An
    // end at 225 or 230 fits the base, so three pages keep 270. An end at 233 or 250 does not: a
    // fourth page is added with limit 230, and page 3 is cut to 230 or 245. With carried totals
    // one step of 4 is held back, 270 - 4 = 266.
    const Caso casos[] = {
        {false, 225, 3, {270, 270, 270}},
        {false, 230, 3, {270, 270, 270}},
        {false, 233, 4, {270, 270, 230, 230}},
        {false, 250, 4, {270, 270, 245, 230}},
        {true, 225, 3, {266, 266, 266}},
    };
    for (const Caso& c : casos) {
        PrintDoc_2004 doc;
        doc.blnAlturaLinhasExtra = true;
        doc.blnAcumSaltoPag = c.acum;
        // Passed by reference and possibly raised by the call, so it starts again at 3 for each
        // case.
        std::int16_t paginas = 3;
        doc.CalculaLimitesLinhas(80, 150, 40, 4, paginas, c.ultima);
        EXPECT_EQ(paginas, c.paginas) << c.ultima;
        // Limits are indexed by page number, so the vector has one entry more than there are
        // pages, and entry 0 is not checked. The size is asserted first because the loop would
        // read past the end of a shorter vector.
        ASSERT_EQ(doc.aLimiteLinhas.size(), c.limites.size() + 1) << c.ultima;
        for (std::size_t p = 0; p < c.limites.size(); ++p) EXPECT_EQ(doc.aLimiteLinhas[p + 1], c.limites[p]) << p;
        EXPECT_TRUE(doc.blnAlturaLinhasExtra);
    }
    PrintDoc_2004 doc;
    doc.blnAlturaLinhasExtra = true;
    std::int16_t paginas = 3;
    // Without extra height the method switches the flag off and leaves the page count at 3,
    // although the end at 250 lies beyond the base limit of 230.
    doc.CalculaLimitesLinhas(80, 150, 0, 4, paginas, 250);
    EXPECT_FALSE(doc.blnAlturaLinhasExtra);
    EXPECT_EQ(paginas, 3);
}

TEST_F(LayoutFlow, PageBreakAtTheLimitAndNotOneMillimetreAbove) {
    PrintDoc_2004 doc;
    doc.setConn(conn, conn);
    doc.strConfig = "NONE";
    auto rec = recorder();
    std::string eur = "EUR";
    std::int16_t limite = 200;
    // The calls set these flags and nothing clears them in between, so after the first break
    // quebrou stays true and no longer tells one call from the next.
    bool quebrou = false, transporte = false;
    EXPECT_EQ(doc.VerificaQuebraPagina(*rec, 1, 80, 199, limite, eur, 4, quebrou, transporte), 199);
    EXPECT_FALSE(quebrou);
    EXPECT_EQ(doc.VerificaQuebraPagina(*rec, 1, 80, 200, limite, eur, 4, quebrou, transporte), 80);
    EXPECT_TRUE(quebrou);
    EXPECT_FALSE(transporte);
    // Once a total is registered, the next break has a row of carried totals to print. The key is
    // stored trimmed and in lower case, and the amount as text already formatted with the
    // separators given here.
    doc.AcumulaTransporte(1, " ID7 ", 120, 30, 1, "Arial", 8, false, false, false, 0, ".", ",", 2, 0, "EUR",
                          Currency::fromDouble(1234.5));
    // The carried totals occupy the start line, so the details resume below them at 80 + 4 + 1 =
    // 85 instead of at 80.
    EXPECT_EQ(doc.VerificaQuebraPagina(*rec, 1, 80, 210, limite, eur, 4, quebrou, transporte), 85);
    EXPECT_TRUE(transporte);
    EXPECT_EQ(doc.aTransporte.size(), 1u); // the blank entry was taken over
    EXPECT_EQ(doc.aTransporte[0].Chave, "id7");
    EXPECT_EQ(doc.aTransporte[0].TextoTransporte, "1.234,50");
    // Section 3 has no totals: nothing printed for it.
    EXPECT_FALSE(doc.ImprimeTransporte(*rec, 100, 3, "Transporte:"));
}

// linhas holds the expected line of each printed text and esperado the position returned for
// whatever follows the memo. The size of linhas also selects the one-line or the two-line text.
struct MemoCaso {
    std::int16_t linhaInicialMemo;
    float esperado;
    std::vector<double> linhas;
};

TEST_F(LayoutFlow, MemoGeometry) {
    const MemoCaso casos[] = {
        {0, 110, {103, 106.5}},
        {5, 121.5, {113}},
        {-5, 106.5, {98}},
    };
    for (const MemoCaso& c : casos) {
        PrintDoc_2004 doc;
        doc.setConn(conn, conn);
        auto rec = recorder();
        RegistoCampo m;
        m.Texto = c.linhas.size() == 2 ? "primeira\r\nsegunda" : "uma";
        m.X = 20;
        m.Comprimento = 80;
        m.NLObs = 2;
        m.LinhaInicialMemo = c.linhaInicialMemo;
        std::vector<RegistoCampo> memos{m};
        std::int16_t limite = 250;
        std::string eur = "EUR";
        bool imprimiu = false;
        // The limit of 250 is far below these positions, so no page break disturbs the geometry.
        const float r = doc.ImprimeMemos(*rec, 1, memos, 80, 100, limite, 5, eur, imprimiu, false);
        EXPECT_FLOAT_EQ(r, c.esperado) << c.linhaInicialMemo;
        EXPECT_TRUE(imprimiu);
        auto ls = rec->callsOf("L");
        // Argument 1 of a recorded L call is its line. The count is asserted first because both
        // lists are read with the same index.
        ASSERT_EQ(ls.size(), c.linhas.size());
        for (std::size_t i = 0; i < ls.size(); ++i) EXPECT_DOUBLE_EQ(std::stod(ls[i].args[1]), c.linhas[i]);
    }
}

TEST_F(LayoutFlow, MemoLinesAreCappedAndBreaksSplitParagraphs) {
    PrintDoc_2004 doc;
    doc.setConn(conn, conn);
    auto rec = recorder();
    RegistoCampo m;
    // A lone carriage return, a lone line feed and the <@> mark each end a paragraph here. The cap
    // of three lines then drops d and e, which come after c.
    m.Texto = "a\rb\nc<@>d\n\re";
    m.X = 20;
    m.Comprimento = 80;
    m.NLObs = 3;
    std::vector<RegistoCampo> memos{m};
    std::int16_t limite = 250;
    std::string eur = "EUR";
    bool imprimiu = false;
    doc.ImprimeMemos(*rec, 1, memos, 80, 100, limite, 5, eur, imprimiu, false);
    EXPECT_EQ(rec->texts(), (std::vector<std::string>{"a", "b", "c"}));
    // Nothing to print: the start line less (saltolinhas - 1).
    std::vector<RegistoCampo> vazio{RegistoCampo{}};
    bool nada = false;
    // An entry without text leaves the flag untouched and moves the position up, 100 - (5 - 1) =
    // 96, rather than keeping it at 100.
    EXPECT_FLOAT_EQ(doc.ImprimeMemos(*rec, 1, vazio, 80, 100, limite, 5, eur, nada, false), 96);
    EXPECT_FALSE(nada);
}

TEST_F(LayoutFlow, CancelledDocumentQueriesReadTheLogCopies) {
    struct Caso {
        std::string in, out;
    };
    // Table names are matched as whole words, where an underscore belongs to the name but a dot,
    // comma, bracket or line break ends it. The prefix goes directly before the name, so a schema
    // or an opening bracket stays in front of it. One log copy anywhere leaves the whole statement
    // as it is, which is why MovProduto beside LOG_MovCliente is not rewritten.
    const Caso casos[] = {
        {"SELECT MovCliente.Nome AS ID7 FROM MovCliente With (NoLock) WHERE MovCliente.TIPO='FA'",
         "SELECT Log_MovCliente.Nome AS ID7 FROM Log_MovCliente With (NoLock) WHERE Log_MovCliente.TIPO='FA'"},
        // Followed by a comma or a line break: rewritten as well.
        {"select a from MovProduto,MovCliente\nwhere 1=1", "select a from Log_MovProduto,Log_MovCliente\nwhere 1=1"},
        // String literals keep their case and text.
        {"select 'Texto MovCliente' As X from MovCliente where Nome='O''Neil'",
         "select 'Texto MovCliente' As X from Log_MovCliente where Nome='O''Neil'"},
        // Names that merely end or begin with a table name are left alone.
        {"select TotalMovCaixa, vet_movproduto.x from vet_movcliente", "select TotalMovCaixa, vet_movproduto.x from vet_movcliente"},
        {"select * from dbo.MovCliente", "select * from dbo.Log_MovCliente"},
        {"select * from AtribuiIvaCaixa", "select * from Log_AtribuiIvaCaixa"},
        {"select * from [MovCliente]", "select * from [Log_MovCliente]"},
        // Already reading a log copy: unchanged.
        {"select * from LOG_MovCliente, MovProduto", "select * from LOG_MovCliente, MovProduto"},
        {"", ""},
    };
    for (const Caso& c : casos) EXPECT_EQ(ConverteSQLParaLog(c.in), c.out) << c.in;
}

TEST_F(LayoutFlow, TheDataQueryIsBuiltFromTheLayout) {
    layout("Q1", {{"MainTable", V(std::string("MovProduto"))},
                  {"ligacoes", V(std::string("Inner Join MovCliente On MovCliente.Tipo = MovProduto.Tipo"))}});
    // The ids returned here become the column aliases ID<n>, which is how a value in the result is
    // matched to its element.
    const std::int32_t a = elemento("Q1", {{"PosDoc", V(std::int32_t(1))}, {"Tipo", V(std::int32_t(1))},
                                           {"FieldID", V(std::string("MovProduto.Codigo"))}, {"y", V(std::int32_t(1))}});
    const std::int32_t b = elemento("Q1", {{"PosDoc", V(std::int32_t(0))}, {"Tipo", V(std::int32_t(1))},
                                           {"FieldID", V(std::string("MovCliente.Descricao"))}});
    // Neither this disabled field nor the literal of Tipo 0 below may reach the select list; the
    // exact comparison would show either of them.
    elemento("Q1", {{"PosDoc", V(std::int32_t(0))}, {"Tipo", V(std::int32_t(1))}, {"Enabled", V(std::int32_t(0))},
                    {"FieldID", V(std::string("MovCliente.Nada"))}});
    elemento("Q1", {{"PosDoc", V(std::int32_t(0))}, {"Tipo", V(std::int32_t(0))}, {"FieldID", V(std::string("Lit"))}});
    PrintDoc_2004 doc;
    doc.setConn(conn, conn);
    doc.strConfig = "Q1";
    // The condition is given without the word WHERE and partly in lower case; the built query adds
    // the word and puts the condition in capitals.
    doc.strWhere = "movproduto.tipo='FA' ";
    doc.strOrdem = "ORDER BY MOVPRODUTO.NUMREGISTO";
    // The PosDoc 0 field leads the list although it was stored after the PosDoc 1 field. The text
    // is compared to the last blank, so a change in spacing alone fails this test.
    EXPECT_EQ(doc.ConstroiSQLDocumento(), "SELECT MovCliente.Descricao AS ID" + std::to_string(b) +
                                              " ,MovProduto.Codigo AS ID" + std::to_string(a) +
                                              "  FROM MovProduto With (NoLock) Inner Join MovCliente On "
                                              "MovCliente.Tipo = MovProduto.Tipo  WHERE MOVPRODUTO.TIPO='FA' ORDER BY "
                                              "MOVPRODUTO.NUMREGISTO");
    EXPECT_EQ(doc.ConstroiSQLLinhasB(), ""); // no second-lines fields
    // The query runs.
    EXPECT_NO_THROW(conn.openRecordset(doc.ConstroiSQLDocumento()));
}

// ---------------------------------------------------------------------------

class LayoutTaxes : public LayoutDb {
protected:
    void SetUp() override {
        LayoutDb::SetUp();
        // The same lowest customer code is updated here, read back below and stored as Terceiro of
        // the line, so the setting belongs to the customer of the printed document.
        exec("Update Clientes Set DecIvaLin = 2 Where Codigo = (Select Min(Codigo) From Clientes)");
        cliente = conn.openRecordset("Select Min(Codigo) As C From Clientes").value("C").toString();
        exec("Insert Into ImpostosConfig (Codigo, Descricao) Values ('A1', 'Taxa A'), ('B2', 'Taxa B')");
        exec("Insert Into MovProduto (Tipo, Numero, Ano, Identifica, CliFor, Terceiro) Values ('FA', '7', '2024', "
             "'L3', 'C', ?)",
             {cliente});
        // Tax A1 is 1.5 plus 0.35 VAT, printed as 1,85. The earlier value of 2 exceeds that by
        // 0.15, which gives the reduction text.
        exec("Insert Into ImpostosMovProduto (Tipo, Numero, Ano, Identifica, CodigoImposto, Imposto, ValorIVA, "
             "UltValorComIVA, TabIVA, MotivoIseIva) Values ('FA', '7', '2024', 'L3', 'A1', 1.5, 0.35, 2, 'NOR', '')");
        // Tax B2 has no VAT and an earlier value of 0, so it gets no reduction text; its exemption
        // code M07 brings in the wording from the reasons table instead.
        exec("Insert Into ImpostosMovProduto (Tipo, Numero, Ano, Identifica, CodigoImposto, Imposto, ValorIVA, "
             "UltValorComIVA, TabIVA, MotivoIseIva) Values ('FA', '7', '2024', 'L3', 'B2', 0.1, 0, 0, '', 'M07')");
        layout("T1");
        elemento("T1", {{"PosDoc", V(std::int32_t(1))}, {"Tipo", V(std::int32_t(1))}, {"Align", V(std::int32_t(1))},
                        {"SepMil", V(std::string("."))}, {"SepDec", V(std::string(","))}});
        // Read from the table and not written out, so the expected texts follow whatever wording
        // the database holds.
        mencao = conn.openRecordset("Select Mencao From TabMotivosIseIVA Where Codigo = 'M07'").value("Mencao").toString();
    }
    std::string cliente, mencao;
};

TEST_F(LayoutTaxes, OneRowPerLineWithItsTaxTexts) {
    PrintDoc_2004 doc;
    doc.setConn(conn, conn);
    doc.PreparaImpDocImpostos("T1", "FA", "7", "2024");
    db::Recordset rs = conn.openRecordset("Select * From ImpDocImpostosMovProduto");
    ASSERT_FALSE(rs.eof());
    EXPECT_EQ(rs.value("Identifica").toString(), "L3");
    // Two tax rows of one line are folded into a single row, joined by a line break in the same
    // order in the code, value and text columns.
    EXPECT_EQ(rs.value("CodigoImposto").toString(), "A1\r\nB2");
    EXPECT_EQ(rs.value("ValorImpostoIva").toString(), "1,85\r\n0,10");
    EXPECT_EQ(rs.value("StringImprime").toString(),
              "(Taxa A 1,85)\r\n Redução ISP+IVA:[0,15]\r\n(Taxa B 0,10)\r\n IVA:[" + mencao + "]");
    // Same structure as StringImprime, but with the tax code where the other has the description.
    EXPECT_EQ(rs.value("StringImprimeTal").toString(),
              "(A1 1,85)\r\n Redução ISP+IVA:[0,15]\r\n(B2 0,10)\r\n IVA:[" + mencao + "]");
    rs.moveNext();
    EXPECT_TRUE(rs.eof());
}

TEST_F(LayoutTaxes, TwoPrintsAtOnceFillTheTableOnce) {
    auto fill = [&] {
        // Each run opens a connection of its own, so the two threads meet in the database and not
        // on a shared connection object.
        db::Connection c = another();
        PrintDoc_2004 doc;
        doc.setConn(c, c);
        doc.PreparaImpDocImpostos("T1", "FA", "7", "2024");
    };
    std::thread t1(fill), t2(fill);
    t1.join();
    t2.join();
    // A third run after both threads have ended checks that filling an already filled table adds
    // no row either.
    fill();
    EXPECT_EQ(conn.openRecordset("Select Count(*) As N From ImpDocImpostosMovProduto").value("N").toInt32(), 1);
}

} // namespace
} // namespace wcv::print::layout::testing
