// The stock-control rule, internal barcodes, locations and line hours.
#include <gtest/gtest.h>

#include "frame/call_state.hpp"
#include "stock/barcodes.hpp"
#include "stock/line_hours.hpp"
#include "stock/location.hpp"
#include "stock/mov_produto.hpp"
#include "stock/stock_control.hpp"
#include "stock_fixture.hpp"

namespace wcv::stock {
namespace {

class StockRules : public testing::StockDb {};

TEST_F(StockRules, StockControlRule) {
    struct Case {
        const char* what;
        const char* item;      // servico, portes, lote, ctrlexistencia as "s p l c"
        const char* company;   // ControlaQuant, _Diversos, _Servicos, _Portes as "q d s p"
        const char* codigo;
        const char* armazem;
        bool controlled;
    } cases[] = {
        {"unknown item", nullptr, "1 1 1 1", "NADA", "001", false},
        {"lot item in an ignoring warehouse", "0 0 1 0", "0 0 0 0", "X", "009", true},
        {"own control in an ignoring warehouse", "0 0 0 1", "1 0 0 0", "X", "009", false},
        {"own control", "0 0 0 1", "0 0 0 0", "X", "001", true},
        {"unknown warehouse does not ignore", "0 0 0 1", "0 0 0 0", "X", "777", true},
        {"neither", "0 0 0 0", "0 0 0 0", "X", "001", false},
        {"company-wide, ordinary item", "0 0 0 0", "1 0 0 0", "X", "001", true},
        {"company-wide, service without its flag", "1 0 0 0", "1 0 0 0", "X", "001", false},
        {"company-wide, service with its flag", "1 0 0 0", "1 0 1 0", "X", "001", true},
        {"service and freight, freight flag", "1 1 0 0", "1 0 0 1", "X", "001", true},
        {"second miscellaneous item without its flag", "0 0 0 0", "1 0 0 0", "DIV2", "001", false},
        {"miscellaneous item with its flag", "0 0 0 0", "1 1 0 0", "DIV", "001", true},
        {"a code differing in case is an ordinary item", "0 0 0 0", "1 0 0 0", "div", "001", true},
    };
    exec("Insert Into Armazens (Codigo, IgnoraCtrlExistencia) Values ('009', 1)");
    for (const auto& c : cases) {
        exec("Delete From Produtos Where Codigo In ('X', 'DIV', 'DIV2', 'div')");
        if (c.item) {
            int s, p, l, k;
            std::sscanf(c.item, "%d %d %d %d", &s, &p, &l, &k);
            exec("Insert Into Produtos (Codigo, Servico, Portes, Lote, CtrlExistencia) Values (?, ?, ?, ?, ?)",
                 {std::string(c.codigo), s, p, l, std::to_string(k)});
        }
        int q, d, s, p;
        std::sscanf(c.company, "%d %d %d %d", &q, &d, &s, &p);
        exec("Update ParamGeral Set ControlaQuant = ?, ControlaQuant_Diversos = ?, ControlaQuant_Servicos = ?, "
             "ControlaQuant_Portes = ?",
             {std::to_string(q), d, s, p});
        EXPECT_EQ(ControlaExistencia(conn, c.codigo, c.armazem), c.controlled) << c.what;
    }
    exec("Delete From ParamGeral");
    exec("Insert Into Produtos (Codigo, CtrlExistencia) Values ('Y', '1')");
    EXPECT_FALSE(ControlaExistencia(conn, "Y", "001")) << "without company parameters";
}

// ---------------------------------------------------------------------------

class Barcodes : public testing::StockDb {
protected:
    void SetUp() override {
        testing::StockDb::SetUp();
        exec("Update ParamGeral Set CodigoBarras = 1");
        item("L", 1);
        item("R", 0, "1");
        item("RL", 1, "1");
        item("N");
    }
    void lotLine(const std::string& codigo, const std::string& lote, const std::string& barras = "") {
        exec("Insert Into MovProduto (Codigo, Lote, DataFabrico, DataValidade, Estacao, Sexo, Referencia, Modelo, "
             "Cor, Tamanho, Comprimento, Fornece, CodigoBarras) Values (?, ?, '2024-01-01', '2025-01-01', '', '', "
             "'', '', 'AZ', '', '', '', ?)",
             {codigo, lote, barras});
    }
    VarianteLinha lot(const std::string& l) {
        VarianteLinha v;
        v.Lote = l;
        v.DataFabrico = "2024-01-01";
        v.DataValidade = "2025-01-01";
        v.Cor = "AZ";
        return v;
    }
};

TEST_F(Barcodes, NextInternalCodeCountsOnlyInternalCodesByNumber) {
    EXPECT_EQ(ProximoCodigoBarrasInterno(conn), "654321000000001");
    for (const char* foreign : {"9999999999999", "ZZZ", "7", "6543210000000099"}) lotLine("N", "", foreign);
    EXPECT_EQ(ProximoCodigoBarrasInterno(conn), "654321000000001") << "foreign codes do not count";
    lotLine("N", "", "654321000000009");
    lotLine("N", "", "654321000000010");
    EXPECT_EQ(ProximoCodigoBarrasInterno(conn), "654321000000011");
    lotLine("N", "", "654321999999999");
    EXPECT_THROW(ProximoCodigoBarrasInterno(conn), AutomationError) << "the nine digits are used up";
}

TEST_F(Barcodes, VariantKeepsItsCodeAndUnmarkedLinesGetTheNewOne) {
    lotLine("L", "A");
    lotLine("L", "A");
    lotLine("L", "B");
    EXPECT_EQ(ObtemCodigoBarrasInterno(conn, "L", lot("A"), -1), "") << "search only";
    EXPECT_EQ(value("Select Count(*) From MovProduto Where CodigoBarras <> ''").toInt32(), 0);
    EXPECT_EQ(ObtemCodigoBarrasInterno(conn, "L", lot("A"), 0), "654321000000001");
    EXPECT_EQ(value("Select Count(*) From MovProduto Where CodigoBarras = '654321000000001'").toInt32(), 2)
        << "both lines of the variant, by one update";
    EXPECT_EQ(ObtemCodigoBarrasInterno(conn, "L", lot("A"), -1), "654321000000001");
    EXPECT_EQ(ObtemCodigoBarrasInterno(conn, "L", lot("B"), 0), "654321000000002");
    VarianteLinha otherDates = lot("A");
    otherDates.DataValidade = "2026-01-01";
    lotLine("L", "A"); // a third line of lot A, without a code yet
    EXPECT_EQ(ObtemCodigoBarrasInterno(conn, "L", lot("A"), 0), "654321000000001") << "existing code, nothing made";
    EXPECT_EQ(value("Select Count(*) From MovProduto Where CodigoBarras Is Null Or CodigoBarras = ''").toInt32(), 1);
}

TEST_F(Barcodes, WhenThereIsNoCode) {
    lotLine("N", "A");
    EXPECT_EQ(ObtemCodigoBarrasInterno(conn, "N", lot("A"), 0), "") << "neither a lot nor a characteristics item";
    // An item with both flags is keyed by its characteristics: the lot does not matter.
    lotLine("RL", "A");
    VarianteLinha v = lot("OUTRO");
    EXPECT_EQ(ObtemCodigoBarrasInterno(conn, "RL", v, 0), "654321000000001");
    exec("Update ParamGeral Set CodigoBarras = 0");
    EXPECT_EQ(ObtemCodigoBarrasInterno(conn, "L", lot("A"), 0), "") << "internal barcodes off";
}

// ---------------------------------------------------------------------------

class Locations : public testing::StockDb {};

TEST_F(Locations, DefaultLatestOrFullest) {
    exec("Insert Into TabTipoMov (Codigo, AfectaStk) Values ('VFA', 'E+')");
    exec("Insert Into TabTipoMov (Codigo, AfectaStk) Values ('DEV', 'S-')");
    EXPECT_EQ(ObtemLocalizacao(conn, "P", "001", "", 0, 0, ""), "0") << "no lines";
    EXPECT_EQ(ObtemLocalizacao(conn, "P", "001", "", -1, -1, ""), "0");
    line("P", "E+", 5, "001", "A1", "", "2024-03-01");
    line("P", "E+", 9, "001", "B2", "", "2024-03-02");
    line("P", "S+", 9, "001", "B2", "", "2024-03-03");
    line("P", "E+", 3, "001", "C3", "", "2024-03-02");
    EXPECT_EQ(ObtemLocalizacao(conn, "P", "001", "", 0, 0, ""), "B2") << "latest line";
    EXPECT_EQ(ObtemLocalizacao(conn, "P", "001", "", -1, 0, ""), "A1") << "most stock";
    EXPECT_EQ(ObtemLocalizacao(conn, "P", "001", "", 1, -1, ""), "0") << "neither search";
    line("P", "E+", 2, "001", "C3", "", "2024-03-02");
    EXPECT_EQ(ObtemLocalizacao(conn, "P", "001", "", -1, 0, ""), "C3") << "equal balances: the later as text";
    exec("Insert Into ProdutosLocalizacoes (Produto, Armazem, Localizacao) Values ('P', '001', '')");
    EXPECT_EQ(ObtemLocalizacao(conn, "P", "001", "VFA", 0, 0, ""), "") << "an empty default stands";
    exec("Update ProdutosLocalizacoes Set Localizacao = 'Z9'");
    EXPECT_EQ(ObtemLocalizacao(conn, "P", "001", "VFA", 0, 0, ""), "Z9");
    EXPECT_EQ(ObtemLocalizacao(conn, "P", "001", "DEV", 0, 0, ""), "B2") << "the default is for entries";
}

TEST_F(Locations, EmptyStockFallsBackToTheLatestLineWhenAsked) {
    line("P", "E+", 5, "001", "A1", "", "2024-03-01");
    line("P", "S+", 5, "001", "A1", "", "2024-03-02");
    EXPECT_EQ(ObtemLocalizacao(conn, "P", "001", "", -1, 0, ""), "0");
    EXPECT_EQ(ObtemLocalizacao(conn, "P", "001", "", -1, -1, ""), "A1");
    line("P", "E+", 4, "001", "K1", "LX", "2024-03-01");
    EXPECT_EQ(ObtemLocalizacao(conn, "P", "001", "", -1, 0, "LX"), "K1") << "per lot";
    EXPECT_EQ(ObtemLocalizacao(conn, "P", "001", "", 0, 0, "LY"), "0");
}

TEST(MiscellaneousItems, ExactCodes) {
    frame::callState() = frame::CallState{};
    frame::callState().gProdDiversos = "DIV";
    frame::callState().gProdDiversos2 = "DIV2";
    EXPECT_TRUE(EProdutoDiversos("DIV"));
    EXPECT_TRUE(EProdutoDiversos("DIV2"));
    EXPECT_FALSE(EProdutoDiversos("div"));
    EXPECT_FALSE(EProdutoDiversos("DIV "));
    frame::callState().gProdDiversos2 = "";
    EXPECT_TRUE(EProdutoDiversos("")) << "an unconfigured code matches an empty one";
    frame::callState() = frame::CallState{};
}

// ---------------------------------------------------------------------------

class LineHours : public testing::StockDb {
protected:
    void SetUp() override {
        testing::StockDb::SetUp();
        for (int i = 0; i < 2; ++i)
            exec("Insert Into MovProduto (Codigo, Tipo, Numero, Ano, DataSys) Values ('P', 'FT', '00000001', '2024', "
                 "'2024-03-05 08:01:02')");
        exec("Insert Into MovProduto (Codigo, Tipo, Numero, Ano) Values ('P', 'FT', '00000002', '2024')");
    }
    std::int64_t stamped(const std::string& hora) {
        return value("Select Count(*) From MovProduto Where Hora = ?", {hora}).toInt32();
    }
};

TEST_F(LineHours, GivenOrFromTheHeader) {
    std::string hora = "10:11:12";
    ActualizaHoraMovProduto(conn, conn, "C", 0, "FT", "00000001", "2024", hora);
    EXPECT_EQ(stamped("10:11:12"), 2) << "every line of the document, nothing read";

    exec("Insert Into MovCliente (Tipo, Numero, Ano, DataSys) Values ('FT', '00000001', '2024', "
         "'2024-03-05 17:45:09')");
    hora = "   ";
    ActualizaHoraMovProduto(conn, conn, "C", 1, "FT", "00000001", "2024", hora);
    EXPECT_EQ(hora, "17:45:09");
    EXPECT_EQ(stamped("17:45:09"), 1) << "only the line asked for";

    hora = "";
    ActualizaHoraMovProduto(conn, conn, "", 2, "FT", "00000001", "2024", hora);
    EXPECT_EQ(hora, "08:01:02") << "the line's own stamp";
}

TEST_F(LineHours, NoTimeFound) {
    struct Case {
        const char* cliFor;
        std::int32_t numRegisto;
    } cases[] = {{"C", 0}, {"F", 0}, {"", 0}, {"X", 1}, {"", 3}};
    for (const auto& c : cases) {
        std::string hora;
        ActualizaHoraMovProduto(conn, conn, c.cliFor, c.numRegisto, "FT", "00000001", "2024", hora);
        EXPECT_EQ(hora, "") << c.cliFor << c.numRegisto;
    }
    EXPECT_EQ(value("Select Count(*) From MovProduto Where Hora Is Not Null").toInt32(), 0);
}

// ---------------------------------------------------------------------------

class MovementInsert : public testing::StockDb {};

TEST_F(MovementInsert, FixedValuesAndReturnValue) {
    RegistoMovProduto r;
    r.Codigo = "P";
    r.Tipo = "  FT ";
    r.Descricao = " com espaços ";
    r.QuantConvert = 1.25;
    r.RegiEncomenda = 123456789;
    std::int32_t n = InsereMovProduto(r, conn);
    ASSERT_GT(n, 0);
    EXPECT_GT(InsereMovProduto(r, conn), n);
    db::Recordset rs = conn.openRecordset("Select * From MovProduto Where NumRegisto = ?", {n});
    EXPECT_EQ(rs.value("Tipo").toString(), "FT");
    EXPECT_EQ(rs.value("Descricao").toString(), " com espaços ");
    EXPECT_EQ(rs.value("SelecFecha").toInt32(), 1);
    EXPECT_EQ(rs.value("ArmazemTemporario").toString(), "");
    EXPECT_EQ(rs.value("NumeroGuiaInt").toString(), "");
    EXPECT_DOUBLE_EQ(rs.value("QuantConvert").toDouble(), 1.25);
    EXPECT_EQ(rs.value("RegiEncomenda").toDouble(), 123456789.0);
    EXPECT_TRUE(rs.value("Data").isNull()) << "an empty date text is no date";
}

TEST_F(MovementInsert, NoRowNumberGivesZero) {
    RegistoMovProduto r;
    r.Codigo = "P";
    std::string motivo;
    r.Cambio = "EURO";
    EXPECT_EQ(InsereMovProduto(r, conn, &motivo), 0);
    EXPECT_NE(motivo.find("Cambio"), std::string::npos);
    r.Cambio = "EUR";
    exec("Alter Table MovProduto Rename To Fora");
    EXPECT_EQ(InsereMovProduto(r, conn), 0) << "the procedure fails";
    conn.close();
    EXPECT_EQ(InsereMovProduto(r, conn), 0) << "closed connection";
}

} // namespace
} // namespace wcv::stock
