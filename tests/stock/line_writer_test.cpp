#include <gtest/gtest.h>

#include "frame/call_memo.hpp"
#include "frame/call_state.hpp"
#include "platform/db/statement_trace.hpp"
#include "stock/balances.hpp"
#include "stock/line_services.hpp"
#include "stock/line_writer.hpp"
#include "stock_fixture.hpp"

namespace wcv::stock {
namespace {

Currency money(double d) { return Currency::fromDouble(d); }

struct ImpostoPedido {
    std::string cliFor, terceiro, produto, tabela, identifica, tipo, numero, ano;
    std::int32_t numRegisto;
};

class LineWriter : public testing::StockDb {
protected:
    void SetUp() override {
        testing::StockDb::SetUp();
        saved_ = servicosLinha();
        servicosLinha().CalculaImposto = [this](db::Connection&, const std::string& cf, const std::string& t,
                                                const std::string& p, const std::string& tab, std::int32_t n,
                                                const std::string& id, const std::string& tipo,
                                                const std::string& num, const std::string& ano) {
            impostos.push_back({cf, t, p, tab, id, tipo, num, ano, n});
        };
        // Every partner carries other taxes unless a test says otherwise.
        servicosLinha().TerceiroTemImpostos = [](db::Connection&, const std::string&, const std::string&) {
            return true;
        };
        dados.Conexao = &conn;
        dados.Paletes = dados.Pecas = Currency::fromInt(1);
    }
    void TearDown() override {
        servicosLinha() = saved_;
        testing::StockDb::TearDown();
    }
    // A client sale line of `codigo` taking `quant` out of warehouse 001.
    static LinhaDocumento venda(const std::string& codigo, double quant, double preco = 10) {
        LinhaDocumento l;
        l.Origem = "WebS_Doc_Create_Update";
        l.Codigo = codigo;
        l.Descricao = "Artigo " + codigo;
        l.Tipo = "FT";
        l.Ano = "2024";
        l.Data = "2024-03-05";
        l.Preco = money(preco);
        l.QuantNormal = money(quant);
        l.IvaTabela = "N";
        l.Terceiro = "C1";
        l.CliFor = "C";
        l.Armazem = "001";
        l.AfectaCli = "D+";
        l.AfectaStk = "S+";
        l.Aplic = "FC";
        l.Fechado = "N";
        l.ProdDiversos = "N";
        return l;
    }
    static LinhaDocumento compra(const std::string& codigo, double quant, double preco) {
        LinhaDocumento l = venda(codigo, quant, preco);
        l.Tipo = "VFA";
        l.CliFor = "F";
        l.Terceiro = "F1";
        l.AfectaCli = "";
        l.AfectaFor = "C+";
        l.AfectaStk = "E+";
        l.Aplic = "FF";
        return l;
    }
    bool grava(LinhaDocumento l) {
        dados.Identifica.clear();
        return GravaLinhaMovProduto(l, dados);
    }
    std::int64_t linhas() { return value("Select Count(*) From MovProduto").toInt32(); }

    DadosLinhaMovProduto dados;
    std::vector<ImpostoPedido> impostos;

private:
    ServicosLinha saved_;
};

// ---------------------------------------------------------------------------
// Stock refusal
// ---------------------------------------------------------------------------

TEST_F(LineWriter, OutgoingStockMustBeCoveredByTheBalance) {
    item("P1", 0, "", "1"); // stock controlled by the item itself
    line("P1", "E+", 10);
    struct Case {
        const char* what;
        double quant;
        bool written;
    } cases[] = {
        {"more than the balance", 10.0001, false},
        {"exactly the balance", 10, true},
        {"nothing left", 0.0001, false},
        {"quantity 0 on an empty stock", 0, true},
        {"negative quantity", -1, true},
    };
    for (const auto& c : cases) {
        bool ok = grava(venda("P1", c.quant));
        EXPECT_EQ(ok, c.written) << c.what;
        EXPECT_EQ(dados.NumRegisto > 0, c.written) << c.what;
        if (!c.written) {
            EXPECT_NE(dados.MsgErro.find("Stock insuficiente"), std::string::npos) << c.what;
        }
    }
}

TEST_F(LineWriter, LinesOfOneDocumentSeeEachOtherInsideItsTransaction) {
    item("P1", 0, "", "1");
    line("P1", "E+", 10);
    conn.beginTrans();
    EXPECT_TRUE(grava(venda("P1", 6)));
    EXPECT_FALSE(grava(venda("P1", 5))) << "the first line's 6 are already out";
    EXPECT_EQ(dados.NumRegisto, 0);
    EXPECT_TRUE(grava(venda("P1", 4)));
    conn.rollbackTrans();
    EXPECT_EQ(linhas(), 1) << "the document's lines went with its rollback";
}

TEST_F(LineWriter, WhichLinesAreNeverRefused) {
    item("P1", 0, "", "1"); // no stock at all
    LinhaDocumento ajuste = venda("P1", 5);
    ajuste.Tipo = "AC-";
    EXPECT_TRUE(grava(ajuste)) << "adjustments are not checked";
    LinhaDocumento devolucao = venda("P1", 5);
    devolucao.AfectaStk = "S-";
    EXPECT_TRUE(grava(devolucao));
    LinhaDocumento abertura = venda("P1", 50);
    abertura.Origem = "entrada de saldos iniciais";
    EXPECT_TRUE(grava(abertura)) << "opening balances, in any letter case";
    EXPECT_TRUE(grava(venda("NOVO", 3))) << "an item without a row is not checked";
    EXPECT_EQ(value("Select Unidade From MovProduto Where Codigo = 'NOVO'").toString(), "");
    item("P2"); // not controlled: ctrlexistencia 0 and no company-wide control
    EXPECT_TRUE(grava(venda("P2", 3)));
    frame::callState().gUtilizador = "WS";
    exec("Update ParamGeral Set ControlaQuant = '1'");
    EXPECT_FALSE(grava(venda("P2", 3))) << "company-wide control";
    exec("Insert Into Armazens (Codigo, IgnoraCtrlExistencia) Values ('009', 1)");
    LinhaDocumento noutroArmazem = venda("P2", 3);
    noutroArmazem.Armazem = "009";
    EXPECT_TRUE(grava(noutroArmazem)) << "a warehouse that ignores the control";
}

TEST_F(LineWriter, LotItemWithoutLotIsRefusedWhateverTheBalance) {
    item("L1", 1);
    line("L1", "E+", 100, "001", "0", "LOTE1");
    dados.Lote = "LOTE1"; // without its dates the lot does not count
    EXPECT_FALSE(grava(venda("L1", 1)));
    EXPECT_NE(dados.MsgErro.find("lote"), std::string::npos);
    exec("Update MovProduto Set DataFabrico = '2024-01-01', DataValidade = '2025-01-01'");
    dados.DataFabrico = "2024-01-01";
    dados.DataValidade = "2025-01-01";
    EXPECT_TRUE(grava(venda("L1", 1)));
    EXPECT_EQ(value("Select Lote From MovProduto Where NumRegisto = ?", {dados.NumRegisto}).toString(), "LOTE1");
}

// ---------------------------------------------------------------------------
// The row and what comes back to the caller
// ---------------------------------------------------------------------------

TEST_F(LineWriter, RowDefaultsAndWrittenBackArguments) {
    item("P1");
    exec("Update Produtos Set DiasDevolucao = 30 Where Codigo = 'P1'");
    LinhaDocumento l = venda("P1", 3);
    l.Tipo = " FT ";
    l.Ano = " ";
    l.Unidade = "";
    l.Armazem = "001002";
    l.DescontoPer1 = money(10);
    l.ValDesconto1 = money(5); // recomputed
    l.DescontoPer2 = money(10);
    l.DescontoPer3 = money(10);
    dados.ContaContab = "71111";
    dados.MC_PrecoBase = money(4);
    dados.MC_PVP = money(9);
    dados.Bonus = true;
    ASSERT_TRUE(GravaLinhaMovProduto(l, dados)) << dados.MsgErro;

    // Written back.
    EXPECT_EQ(l.Ano, "2024");
    EXPECT_EQ(l.Cambio, "EUR");
    EXPECT_EQ(l.ValCambio, Currency::fromInt(1));
    EXPECT_EQ(l.Unidade, "UN");
    EXPECT_EQ(l.PrecoAplicado, money(10)) << "an exit applies its price";
    // The discount cascade on 10 x 3.
    EXPECT_EQ(l.ValDesconto1, money(3));
    EXPECT_EQ(l.ValDesconto2, money(2.7));
    EXPECT_EQ(l.ValDesconto3, money(2.43));
    EXPECT_EQ(dados.Identifica.size(), 38u);
    EXPECT_EQ(dados.Identifica.front(), '{');
    EXPECT_TRUE(dados.ContaContab.empty());
    EXPECT_TRUE(dados.MC_PVP.isZero()) << "margin data is for one line";
    EXPECT_TRUE(dados.MC_PrecoBase.isZero());

    db::Recordset rs = conn.openRecordset("Select * From MovProduto Where NumRegisto = ?", {dados.NumRegisto});
    ASSERT_FALSE(rs.eof());
    auto txt = [&](const char* c) { return rs.value(c).isNull() ? std::string("<null>") : rs.value(c).toString(); };
    EXPECT_EQ(txt("Tipo"), "FT");
    EXPECT_EQ(txt("Armazem"), "001");
    EXPECT_EQ(txt("ArmazemDest"), "002");
    EXPECT_EQ(txt("Localizacao"), "0");
    EXPECT_EQ(txt("Identifica"), dados.Identifica);
    EXPECT_EQ(txt("ContaContab"), "71111");
    EXPECT_EQ(txt("DataDevolucao"), "2024-04-04");
    EXPECT_EQ(txt("Integrou"), "N");
    EXPECT_EQ(txt("Estado"), "N");
    EXPECT_EQ(txt("Utilizador"), "WS");
    EXPECT_EQ(txt("Estado_Utilizador"), "WS");
    EXPECT_EQ(txt("NumOrdemPelvar"), "");
    EXPECT_EQ(txt("WKalvo"), "");
    EXPECT_EQ(txt("ProdutoCarregado"), "");
    EXPECT_EQ(txt("IdentificaRelacionado"), "");
    EXPECT_EQ(rs.value("SelecFecha").toInt32(), 1);
    EXPECT_EQ(rs.value("CalculoFacturaDesconto").toInt32(), 0);
    EXPECT_EQ(rs.value("ComissaoPer").toCurrency(), Currency());
    EXPECT_EQ(rs.value("Sinal").toInt32(), 1);
    EXPECT_EQ(rs.value("Bonus").toInt32(), 1);
    EXPECT_EQ(rs.value("MC_PVP").toCurrency(), money(9));
    EXPECT_EQ(rs.value("ValDesconto3").toCurrency(), money(2.43));
    EXPECT_EQ(rs.value("DescontoPerGeral").toCurrency(), Currency());
    // The hour is the time of the row's own creation stamp.
    Date dataSys = rs.value("DataSys").toDate();
    DateParts p = dataSys.parts();
    char hora[16];
    std::snprintf(hora, sizeof hora, "%02d:%02d:%02d", p.hour, p.minute, p.second);
    EXPECT_EQ(txt("Hora"), hora);
    EXPECT_EQ(rs.value("Estado_DataSys").toDate().serial(), dataSys.serial());

    // Other taxes and the activity log, for the new line.
    ASSERT_EQ(impostos.size(), 1u);
    EXPECT_EQ(impostos[0].cliFor, "C");
    EXPECT_EQ(impostos[0].tabela, "MovProduto");
    EXPECT_EQ(impostos[0].identifica, dados.Identifica);
    EXPECT_EQ(impostos[0].numRegisto, 0);
    EXPECT_EQ(value("Select Count(*) From LogGeral Where Produto = 'P1' And Descricao = 'WebS_Doc_Create_Update'")
                  .toInt32(),
              1);
}

TEST_F(LineWriter, TwoLinesGetTheirOwnNumbersAndIdentifiers) {
    item("P1");
    ASSERT_TRUE(grava(venda("P1", 1)));
    std::int32_t first = dados.NumRegisto;
    std::string firstId = dados.Identifica;
    ASSERT_TRUE(grava(venda("P1", 1)));
    EXPECT_NE(dados.NumRegisto, first);
    EXPECT_NE(dados.Identifica, firstId);
    dados.Identifica = "minha-linha";
    LinhaDocumento l = venda("P1", 1);
    ASSERT_TRUE(GravaLinhaMovProduto(l, dados));
    EXPECT_EQ(text("Select Identifica From MovProduto Where NumRegisto = ?", {dados.NumRegisto}), "minha-linha");
}

TEST_F(LineWriter, ExternalSupplierStaysWithItsLine) {
    item("P1");
    item("P2");
    exec("Update Produtos Set ForneceExterno = 'F9' Where Codigo = 'P1'");
    LinhaDocumento l = venda("P1", 1);
    ASSERT_TRUE(GravaLinhaMovProduto(l, dados));
    EXPECT_EQ(text("Select Fornece From MovProduto Where NumRegisto = ?", {dados.NumRegisto}), "F9");
    EXPECT_EQ(l.Caracteristicas[8], "") << "the caller's array is not changed";
    // The caller reuses its array for the next line, of another item.
    LinhaDocumento seguinte = venda("P2", 1);
    seguinte.Caracteristicas = l.Caracteristicas;
    ASSERT_TRUE(GravaLinhaMovProduto(seguinte, dados));
    EXPECT_EQ(text("Select Fornece From MovProduto Where NumRegisto = ?", {dados.NumRegisto}), "");
}

TEST_F(LineWriter, EntryCarriesTheCostPartOfItsVat) {
    item("P1");
    exec("Insert Into TabIva (Codigo, Descricao, Taxa, TaxaCustos) Values ('CC', 'Custos', 23, 23)");
    LinhaDocumento l = compra("P1", 1, 100);
    l.IvaTabela = "CC";
    dados.ValorIliq = money(100);
    ASSERT_TRUE(GravaLinhaMovProduto(l, dados)) << dados.MsgErro;
    EXPECT_EQ(l.ValDespesa, money(23));
    EXPECT_EQ(l.DespesaPer, money(23));
    EXPECT_EQ(l.PrecoAplicado, money(100)) << "an entry applies its purchase price";
    db::Recordset rs = conn.openRecordset("Select * From MovProduto Where NumRegisto = ?", {dados.NumRegisto});
    EXPECT_EQ(rs.value("IvaCustos_Valor").toCurrency(), money(23));
    EXPECT_EQ(rs.value("IvaCustos_Taxa").toCurrency(), money(23));
    EXPECT_EQ(rs.value("UPCompra").toCurrency(), money(100));
    EXPECT_EQ(rs.value("UPCusto").toCurrency(), money(123));
    EXPECT_EQ(rs.value("Armazem_UPCusto").toCurrency(), money(123));
    EXPECT_EQ(rs.value("PMCusto").toCurrency(), money(123)) << "the only entry, at its cost";
    EXPECT_EQ(rs.value("Armazem_PMCusto").toCurrency(), money(123));
    EXPECT_EQ(rs.value("Sinal").toInt32(), 1);
    ASSERT_EQ(impostos.size(), 1u);
    EXPECT_EQ(impostos[0].cliFor, "F");
    // The item's last prices follow the purchase.
    db::Recordset p = conn.openRecordset("Select * From Produtos Where Codigo = 'P1'");
    EXPECT_EQ(p.value("UltPrecoCompra").toCurrency(), money(100));
    EXPECT_EQ(p.value("UltPrecoCusto").toCurrency(), money(123));
    EXPECT_EQ(p.value("UltPrecoCompraCIva").toCurrency(), money(100));
    EXPECT_EQ(p.value("DataUltCompra").toString(), "2024-03-05");
    EXPECT_EQ(p.value("PrecoMedioCusto").toCurrency(), money(123));
    p.close();
    // A second entry at 200 (no cost VAT): the average over both.
    LinhaDocumento segunda = compra("P1", 1, 200);
    dados.ValorIliq = money(200);
    ASSERT_TRUE(GravaLinhaMovProduto(segunda, dados)) << dados.MsgErro;
    EXPECT_EQ(value("Select PMCusto From MovProduto Where NumRegisto = ?", {dados.NumRegisto}).toCurrency(),
              money(161.5));
    EXPECT_EQ(value("Select PrecoMedioCusto From Produtos Where Codigo = 'P1'").toCurrency(), money(161.5));
}

TEST_F(LineWriter, OlderPurchaseLeavesTheLastPricesWhenSoConfigured) {
    item("P1");
    exec("Update Produtos Set UltPrecoCompra = 50, UltPrecoCusto = 55, DataUltCompra = '2024-06-01' "
         "Where Codigo = 'P1'");
    frame::callState().gActualizaUPC = 1;
    LinhaDocumento l = compra("P1", 1, 100);
    l.PrecoAplicado = money(123);
    ASSERT_TRUE(GravaLinhaMovProduto(l, dados)) << dados.MsgErro;
    db::Recordset p = conn.openRecordset("Select * From Produtos Where Codigo = 'P1'");
    EXPECT_EQ(p.value("UltPrecoCompra").toCurrency(), money(50));
    EXPECT_EQ(p.value("UltPrecoCusto").toCurrency(), money(55));
    EXPECT_EQ(p.value("DataUltCompra").toString(), "2024-06-01");
    EXPECT_EQ(p.value("UltPrecoCompraCIva").toCurrency(), money(123));
}

TEST_F(LineWriter, ExitCarriesTheItemsCosts) {
    item("P1");
    exec("Update Produtos Set PrecoMedioCusto = 7, UltPrecoCompra = 6, UltPrecoCusto = 6.5 Where Codigo = 'P1'");
    ASSERT_TRUE(grava(venda("P1", 1)));
    db::Recordset rs = conn.openRecordset("Select * From MovProduto Where NumRegisto = ?", {dados.NumRegisto});
    EXPECT_EQ(rs.value("PMCusto").toCurrency(), money(7));
    EXPECT_EQ(rs.value("UPCompra").toCurrency(), money(6));
    EXPECT_EQ(rs.value("UPCusto").toCurrency(), money(6.5));
    EXPECT_EQ(rs.value("Sinal").toInt32(), 1);
}

TEST_F(LineWriter, UnknownItemExitCarriesNoCosts) {
    ASSERT_TRUE(grava(venda("NOVO", 2))) << dados.MsgErro;
    db::Recordset rs = conn.openRecordset("Select * From MovProduto Where NumRegisto = ?", {dados.NumRegisto});
    EXPECT_EQ(rs.value("PMCusto").toCurrency(), Currency());
    EXPECT_EQ(rs.value("UPCompra").toCurrency(), Currency());
    EXPECT_EQ(rs.value("UPCusto").toCurrency(), Currency());
}

TEST_F(LineWriter, OpeningBalanceEntryIsCostedAtItsPrice) {
    item("P1");
    exec("Update Produtos Set PrecoMedioCusto = 7, UltPrecoCompra = 6, UltPrecoCusto = 6.5 Where Codigo = 'P1'");
    exec("Insert Into MovProduto (Codigo, Armazem, AfectaStk, QuantNormal, Preco, Data) "
         "Values ('P1', '001', 'E+', 10, 2, '2024-01-02')");
    for (const char* origem : {"Entrada de Saldos Iniciais", "SALDOS INICIAIS(FECHO ANO)"}) {
        SCOPED_TRACE(origem);
        LinhaDocumento l = compra("P1", 4, 8);
        l.Origem = origem;
        l.TotalDesconto = money(4);
        ASSERT_TRUE(GravaLinhaMovProduto(l, dados)) << dados.MsgErro;
        db::Recordset rs = conn.openRecordset("Select * From MovProduto Where NumRegisto = ?", {dados.NumRegisto});
        EXPECT_EQ(rs.value("PMCusto").toCurrency(), money(8)) << "not averaged with the earlier entry";
        EXPECT_EQ(rs.value("UPCompra").toCurrency(), money(8));
        EXPECT_EQ(rs.value("UPCusto").toCurrency(), money(8)) << "the discount plays no part";
    }
}

TEST_F(LineWriter, DestinationWarehouseAndCurrencyAsHandedIn) {
    item("P1");
    LinhaDocumento l = venda("P1", 0);
    l.Armazem = "0010";
    l.Cambio = " ";
    l.ValCambio = money(2);
    ASSERT_TRUE(GravaLinhaMovProduto(l, dados)) << dados.MsgErro;
    EXPECT_EQ(l.Cambio, " ") << "only an empty currency takes the default";
    EXPECT_EQ(l.ValCambio, money(2));
    db::Recordset rs = conn.openRecordset("Select * From MovProduto Where NumRegisto = ?", {dados.NumRegisto});
    EXPECT_EQ(rs.value("Armazem").toString(), "001");
    EXPECT_EQ(rs.value("ArmazemDest").toString(), "0");
    EXPECT_EQ(rs.value("Cambio").toString(), " ");
    EXPECT_EQ(rs.value("ValCambio").toCurrency(), money(2));
}

TEST_F(LineWriter, TransferBetweenWarehouses) {
    item("P1");
    ASSERT_TRUE(grava(compra("P1", 10, 5))) << dados.MsgErro;
    LinhaDocumento sai = venda("P1", 4, 5);
    sai.Tipo = "TRA";
    sai.Aplic = "ST";
    sai.Armazem = "001002";
    ASSERT_TRUE(grava(sai)) << dados.MsgErro;
    db::Recordset rs = conn.openRecordset("Select * From MovProduto Where NumRegisto = ?", {dados.NumRegisto});
    EXPECT_EQ(rs.value("Armazem").toString(), "001");
    EXPECT_EQ(rs.value("ArmazemDest").toString(), "002");
    EXPECT_EQ(rs.value("Armazem_UPCusto").toCurrency(), money(5)) << "the warehouse's latest entry";
    rs.close();
    LinhaDocumento entra = sai;
    entra.Armazem = "002";
    entra.AfectaStk = "E+";
    ASSERT_TRUE(grava(entra)) << dados.MsgErro;
    rs = conn.openRecordset("Select * From MovProduto Where NumRegisto = ?", {dados.NumRegisto});
    EXPECT_EQ(rs.value("Armazem_PMCusto").toCurrency(), money(5));
    EXPECT_EQ(rs.value("Armazem_UPCompra").toCurrency(), money(5)) << "no earlier entry there: the average";
    rs.close();
    EXPECT_EQ(ObtemSaldoProduto(conn, {.Produto = "P1", .Armazem = "001"}), Currency::fromInt(6));
    EXPECT_EQ(ObtemSaldoProduto(conn, {.Produto = "P1", .Armazem = "002"}), Currency::fromInt(4));
    EXPECT_EQ(value("Select Count(*) From LogGeral Where Observa = 'Artigo P1 Arm. 002 Af. -> E+'").toInt32(), 1);
    EXPECT_EQ(value("Select DataUltCompra From Produtos Where Codigo = 'P1'").toString(), "2024-03-05");
}

TEST_F(LineWriter, TransfersAndAdjustmentsCostedAtTheAverageWhenSoConfigured) {
    item("P1");
    ASSERT_TRUE(grava(compra("P1", 10, 5))) << dados.MsgErro;
    // The item's own costs now differ from what its lines say.
    exec("Update Produtos Set PrecoMedioCusto = 7, UltPrecoCompra = 6, UltPrecoCusto = 6.5 Where Codigo = 'P1'");
    struct {
        const char* regra;
        const char* tipo;
        double pm, upCompra, upCusto;
    } cases[] = {
        // The latest lines' prices, so these come before any line that
        // carries the item's own costs.
        {"PrecoMedioCusto", "TRA", 5, 5, 5},
        {"precomediocusto", "AC-", 5, 5, 5},
        {"0", "TRA", 7, 6, 6.5},
        {"PrecoMedioCusto", "FT", 7, 6, 6.5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.regra) + " " + c.tipo);
        exec("Update ParamGeral Set PrecoTranfAcertos = ?", {std::string(c.regra)});
        LinhaDocumento l = venda("P1", 1, 99);
        l.Tipo = c.tipo;
        ASSERT_TRUE(grava(l)) << dados.MsgErro;
        db::Recordset rs = conn.openRecordset("Select * From MovProduto Where NumRegisto = ?", {dados.NumRegisto});
        EXPECT_EQ(rs.value("PMCusto").toCurrency(), money(c.pm));
        EXPECT_EQ(rs.value("UPCompra").toCurrency(), money(c.upCompra));
        EXPECT_EQ(rs.value("UPCusto").toCurrency(), money(c.upCusto));
    }
}

// ---------------------------------------------------------------------------
// Failures: the line fails and the caller can roll back
// ---------------------------------------------------------------------------

TEST_F(LineWriter, OverLongTextIsRefusedNotCut) {
    item("P1");
    LinhaDocumento l = venda("P1", 1);
    l.Descricao = std::string(51, 'x');
    EXPECT_FALSE(GravaLinhaMovProduto(l, dados));
    EXPECT_EQ(dados.NumRegisto, 0);
    EXPECT_NE(dados.MsgErro.find("Descricao"), std::string::npos) << dados.MsgErro;
    EXPECT_NE(dados.MsgErro.find("50"), std::string::npos);
    EXPECT_EQ(linhas(), 0);
    EXPECT_TRUE(impostos.empty());
    // Characters, not bytes: 50 accented letters fit.
    l.Descricao.clear();
    for (int i = 0; i < 50; ++i) l.Descricao += "ã";
    EXPECT_TRUE(GravaLinhaMovProduto(l, dados)) << dados.MsgErro;
    // Long notes travel whole.
    l.ObsLinha = std::string(5000, 'n');
    EXPECT_TRUE(GravaLinhaMovProduto(l, dados)) << dados.MsgErro;
    EXPECT_EQ(text("Select ObsLinha From MovProduto Where NumRegisto = ?", {dados.NumRegisto}).size(), 5000u);
}

// The stamp and the log entry are sent behind, with the connection's next
// statement: their failure may come after the line answered, and then fails
// the transaction whole (the next statement and the commit are refused with
// the line's words).
TEST_F(LineWriter, FailuresAfterTheInsertFailTheLine) {
    item("P1");
    struct Case {
        const char* what;
        std::function<void()> arrange;
        const char* message;
        bool sentBehind;
    } cases[] = { // the hook replaced by the last case stays replaced
        {"stamp",
         [&] {
             exec("Create Trigger SemHora Before Update Of Hora On MovProduto Begin Select Raise(Abort, 'x'); End");
         },
         "Não foi possível completar a linha do artigo P1", true},
        {"activity log", [&] { exec("Drop Table LogGeral"); }, "registo de actividade", true},
        {"other taxes",
         [&] {
             servicosLinha().CalculaImposto = [](db::Connection&, const std::string&, const std::string&,
                                                 const std::string&, const std::string&, std::int32_t,
                                                 const std::string&, const std::string&, const std::string&,
                                                 const std::string&) { throw AutomationError(5, "sem taxa"); };
         },
         "outros impostos", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        conn.beginTrans();
        c.arrange();
        if (grava(venda("P1", 1))) {
            ASSERT_TRUE(c.sentBehind) << "the line answered success";
            try {
                conn.commitTrans();
                ADD_FAILURE() << "the commit was not refused";
            } catch (const db::DbError& e) {
                EXPECT_NE(e.description().find(c.message), std::string::npos) << e.description();
            }
        } else {
            EXPECT_EQ(dados.NumRegisto, 0);
            EXPECT_NE(dados.MsgErro.find(c.message), std::string::npos) << dados.MsgErro;
        }
        if (conn.inTransaction()) conn.rollbackTrans();
        EXPECT_EQ(linhas(), 0);
    }
}

TEST_F(LineWriter, FailedItemUpdateFailsTheLine) {
    item("P1");
    exec("Create Trigger SemCusto Before Update Of UltPrecoCompra On Produtos Begin Select Raise(Abort, 'x'); End");
    EXPECT_FALSE(grava(compra("P1", 1, 10)));
    EXPECT_EQ(dados.NumRegisto, 0);
    EXPECT_NE(dados.MsgErro.find("custos do artigo"), std::string::npos) << dados.MsgErro;
}

TEST_F(LineWriter, OtherTaxesOfTheLineAreStoredWithIt) {
    item("P1");
    servicosLinha().CalculaImposto = servicosLinhaDeOrigem().CalculaImposto; // the engine itself
    exec("Insert Into Clientes (Codigo, Impostos, DecIvaLin, ArreIvaLin) Values ('C1', '§A', 2, 1)");
    exec("Insert Into ProdutosImpostos (Produto, Codigo, ValorUnitario, Factor1, Factor2, Factor3, CalculaPrecoZero) "
         "Values ('P1', 'A', 0.5, 0, 0, 0, 1)");
    conn.beginTrans();
    ASSERT_TRUE(grava(venda("P1", 2))) << dados.MsgErro;
    db::Recordset rs = conn.openRecordset("Select Imposto From ImpostosMovProduto Where Identifica = ?",
                                          {dados.Identifica});
    ASSERT_FALSE(rs.eof());
    EXPECT_EQ(rs.value("Imposto").toCurrency(), money(1));
    rs.close();
    conn.rollbackTrans();
    EXPECT_EQ(value("Select Count(*) From ImpostosMovProduto").toInt32(), 0);
    LinhaDocumento interna = venda("P1", 1);
    interna.Aplic = "ST"; // neither a client nor a supplier document: no taxes
    EXPECT_TRUE(GravaLinhaMovProduto(interna, dados)) << dados.MsgErro;
    EXPECT_EQ(value("Select Count(*) From ImpostosMovProduto").toInt32(), 0);
}

// A line whose identifier the writer makes has no earlier taxes: for a
// partner without other taxes nothing about taxes is sent; a line whose
// identifier the caller gives still has its earlier taxes replaced.
TEST_F(LineWriter, OtherTaxesOfANewLineOfAPartnerWithout) {
    item("P1");
    servicosLinha() = servicosLinhaDeOrigem();
    exec("Insert Into Clientes (Codigo, Impostos, DecIvaLin, ArreIvaLin) Values ('C1', '', 2, 1)");
    exec("Insert Into ImpostosMovProduto (Tipo, Numero, Ano, CliFor, Terceiro, Produto, Identifica, CodigoImposto, "
         "Imposto) Values ('FT', '', '2024', 'C', 'C1', 'P1', 'LINHA-ANTIGA', 'A', 1)");
    auto taxStatements = [](const db::StatementTrace& t) {
        int n = 0;
        for (const auto& e : t.entries())
            if (e.text.find("ImpostosMovProduto") != std::string::npos || e.text.find("Impostos From") != std::string::npos)
                ++n;
        return n;
    };
    {
        db::StatementTrace trace;
        ASSERT_TRUE(grava(venda("P1", 1))) << dados.MsgErro;
        EXPECT_EQ(taxStatements(trace), 1); // the partner's list, read once
    }
    {
        frame::CallMemoScope memo;
        db::StatementTrace trace;
        ASSERT_TRUE(grava(venda("P1", 1))) << dados.MsgErro;
        ASSERT_TRUE(grava(venda("P1", 1))) << dados.MsgErro;
        EXPECT_EQ(taxStatements(trace), 1);
    }
    EXPECT_EQ(value("Select Count(*) From ImpostosMovProduto").toInt32(), 1);
    LinhaDocumento dada = venda("P1", 1);
    dados.Identifica = "LINHA-ANTIGA";
    ASSERT_TRUE(GravaLinhaMovProduto(dada, dados)) << dados.MsgErro;
    EXPECT_EQ(value("Select Count(*) From ImpostosMovProduto").toInt32(), 0);
}

TEST_F(LineWriter, BlankItemOrNoConnection) {
    EXPECT_FALSE(grava(venda("  ", 1)));
    EXPECT_EQ(dados.NumRegisto, 0);
    item("P1");
    conn.close();
    EXPECT_FALSE(grava(venda("P1", 1)));
    EXPECT_EQ(dados.NumRegisto, 0);
}

// ---------------------------------------------------------------------------
// Internal barcodes through the writer
// ---------------------------------------------------------------------------

TEST_F(LineWriter, LotVariantsGetInternalBarcodes) {
    exec("Update ParamGeral Set CodigoBarras = 1");
    item("L1", 1);
    item("OUTRO");
    // A supplier's code on another item, greater as text than any internal code.
    exec("Insert Into MovProduto (Codigo, CodigoBarras, AfectaStk, QuantNormal) Values ('OUTRO', '789123456789', "
         "'NA', 0)");
    auto entrada = [&](const std::string& lote) {
        dados.Lote = lote;
        dados.DataFabrico = "2024-01-01";
        dados.DataValidade = "2025-01-01";
        LinhaDocumento l = compra("L1", 5, 2);
        EXPECT_TRUE(GravaLinhaMovProduto(l, dados)) << dados.MsgErro;
        return text("Select CodigoBarras From MovProduto Where NumRegisto = ?", {dados.NumRegisto});
    };
    EXPECT_EQ(entrada("A"), "654321000000001");
    EXPECT_EQ(entrada("B"), "654321000000002");
    EXPECT_EQ(entrada("A"), "654321000000001") << "the lot keeps its code";
}

} // namespace
} // namespace wcv::stock
