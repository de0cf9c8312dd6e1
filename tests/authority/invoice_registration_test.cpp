// Registration of finalized invoices, credit notes, interest notes, cash-VAT
// receipts and working documents against the stand-in tax authority: the
// request it receives (values, tax entries, totals) and the rows written.
#include <gtest/gtest.h>
#include <unistd.h>

#include <pugixml.hpp>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>

#include "library/company_database.hpp"
#include "authority/fake_authority.hpp"
#include "authority/invoice_registration.hpp"
#include "authority/transport.hpp"
#include "frame/call_state.hpp"
#include "host/demo_authority.hpp"
#include "support/regional.hpp"
#include "platform/db/db.hpp"
#include "platform/taxauthority/component.hpp"
#include "platform/signing/test_key.hpp"
#include "util/ciphers.hpp"
#include "util/scoped_settings.hpp"
#include "support/company_template.hpp"
#include "support/temp_folder.hpp"

namespace wcv::authority {
namespace {

// Drops the namespace prefix, so the tests do not depend on the prefix the request was written
// with: "a:Tax" and "Tax" both give "Tax".
std::string local(const char* nome) {
    std::string n = nome;
    auto p = n.find(':');
    return p == std::string::npos ? n : n.substr(p + 1);
}
// Looks at direct children only and returns the first match. When there is none it returns a null
// node, which pugixml lets callers query further and which reads as empty text.
pugi::xml_node filho(pugi::xml_node n, const std::string& nome) {
    for (auto c : n.children())
        if (local(c.name()) == nome) return c;
    return {};
}
// An absent element and an empty one both give "". Where the difference matters, lePedido asks
// filho for the node first.
std::string valor(pugi::xml_node n, const std::string& nome) { return filho(n, nome).text().as_string(); }

// One tax entry as the authority received it.
struct Entrada {
    // Everything stays the text that was received, so a comparison checks the format as well as
    // the value: "50.01" is not equal to "50.010".
    std::string sentido, montante, tipo, codigo, taxa, motivo, dataImposto;
    std::vector<std::string> origens, referencias;
    // Puts an entry on one line, so that a whole list can be compared at once and a failure is
    // readable: "C 100.00 IVA/NOR 23 [] 2026-12-01". The brackets stay when there is no reason,
    // while an empty date and missing references add nothing.
    std::string descreve() const {
        std::string s = sentido + " " + montante + " " + tipo + "/" + codigo + " " + taxa + " [" + motivo + "]";
        if (!dataImposto.empty()) s += " " + dataImposto;
        for (auto& o : origens) s += " O:" + o;
        for (auto& r : referencias) s += " R:" + r;
        return s;
    }
};

// The parts of one request that the tests compare. The entries keep the order they have in the
// request, and the totals are text as received.
struct Pedido {
    std::string operacao;
    std::map<std::string, std::string> dados; // the document's own values
    std::vector<Entrada> entradas;
    std::string impostoAPagar, liquido, bruto;
};

Pedido lePedido(const nlohmann::json& registo) {
    Pedido p;
    p.operacao = registo.value("operation", "");
    pugi::xml_document doc;
    doc.load_string(registo.value("body", "").c_str());
    pugi::xml_node dados;
    // All elements are walked and matched by local name, because an XPath with a plain element
    // name would not match prefixed elements. Invoices, working documents and receipts each use
    // their own data element, and the rest of the function treats the three alike.
    for (auto n : doc.select_nodes("//*")) {
        std::string l = local(n.node().name());
        if (l == "InvoiceData" || l == "WorkData" || l == "PaymentData") dados = n.node();
    }
    for (auto c : dados.children()) {
        std::string l = local(c.name());
        if (l == "LineSummary") {
            Entrada e;
            e.sentido = valor(c, "DebitCreditIndicator");
            e.montante = valor(c, "Amount");
            auto t = filho(c, "Tax");
            e.tipo = valor(t, "TaxType");
            e.codigo = valor(t, "TaxCode");
            // An entry without a percentage shows its tax amount after the word "total", so an
            // amount cannot be mistaken for a rate.
            e.taxa = filho(t, "TaxPercentage") ? valor(t, "TaxPercentage") : "total " + valor(t, "TotalTaxAmount");
            // The exemption code has priority. The reason is read only when the entry has no code
            // element.
            e.motivo = filho(c, "TaxExemptionCode") ? valor(c, "TaxExemptionCode") : valor(c, "TaxExemptionReason");
            e.dataImposto = valor(c, "TaxPointDate");
            // An entry can have several of these, so all children are visited. Reference holds the
            // number as its own text, while SourceDocumentID holds it one level deeper; both end
            // up in referencias and print as "R:".
            for (auto o : c.children())
                if (local(o.name()) == "OrderReferences") e.origens.push_back(valor(o, "OriginatingON"));
                else if (local(o.name()) == "Reference") e.referencias.push_back(o.text().as_string());
                else if (local(o.name()) == "SourceDocumentID") e.referencias.push_back(valor(o, "OriginatingON"));
            p.entradas.push_back(e);
        } else if (l == "DocumentTotals") {
            p.impostoAPagar = valor(c, "TaxPayable");
            p.liquido = valor(c, "NetTotal");
            p.bruto = valor(c, "GrossTotal");
        } else if (!c.first_child().empty() && c.first_child().type() == pugi::node_pcdata) {
            // Only elements that begin with text get here, so groups of nested elements are left
            // out of the map. A name that occurs twice keeps its last value, and looking up a name
            // that was not received gives "".
            p.dados[l] = c.text().as_string();
        }
    }
    return p;
}

class RegistoFaturaAT : public test::RegionalTest {
protected:
    static void SetUpTestSuite() {
        fake_ = new test::FakeAuthority();
        started_ = fake_->start();
    }
    static void TearDownTestSuite() {
        delete fake_;
        fake_ = nullptr;
    }
    void SetUp() override {
        test::RegionalTest::SetUp();
        ASSERT_TRUE(started_) << fake_->log();
        fake_->clear();
        // Acceptance is the answer a test starts with; those about refusals, delays or lost
        // answers replace the script. The message is expected again in Saft_RetornoAT_Desc.
        fake_->script(R"([{"code":0,"message":"Documento registado"}])");
        settings_ = std::make_unique<test::ScopedSettings>(wcv::testing::testKey().settingsText +
                                                           "[keys]\nChaveCifraGeral=k0a1b2c3d4e5f6g7h\n"
                                                           "ChaveCifraCSSL=Chave;Da-Instalacao!,.:?\n" +
                                                           fake_->settingsText());
        std::string tmpl = wcv::testing::tempTemplate("wcv-atreg-");
        ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
        // Taken over only now because mkdtemp writes the final folder name into tmpl.
        dir_ = tmpl;
        wcv::testing::makeCompanyDatabase(dir_, "Empresa", true);
        // Two connections to one database: conn runs the tests' own statements, and trans carries
        // the transaction of the finalize.
        conn.open("sqlite:" + dir_, "", "", "Empresa");
        trans.open("sqlite:" + dir_, "", "", "Empresa");
        // Columns that other parts of the system bring to the schema.
        for (const char* c : {"MovCliente ADD COLUMN CAEEmpresa nvarchar(10)",
                              "TabMotivosIseIVA ADD COLUMN MotivoOficial nvarchar(10)",
                              "Armazens ADD COLUMN ClassificacaoIvaIsento nvarchar(10)",
                              "MovProcessos ADD COLUMN Armazem nvarchar(10)", "MovProcessos ADD COLUMN Valor money",
                              "MovProcessos ADD COLUMN Desconto money", "MovProcessos ADD COLUMN Iva money"}) {
            try {
                // SQLite refuses to add a column that exists already. The error is ignored so that
                // the set-up works whether or not the template has the column.
                exec(std::string("ALTER TABLE ") + c);
            } catch (...) {
            }
        }
        // Adds the columns of the four tax slots, the same ones cabecalho fills on client-account
        // headers. The '#' in each text becomes the slot number, so "TabIva#MotivoIse" gives
        // TabIva1MotivoIse to TabIva4MotivoIse.
        for (int k = 1; k <= 4; ++k)
            for (std::string c : {"TabIva# nvarchar(5)", "TaxIva# money", "Valor# money", "Desconto# money",
                                  "ValIva# money", "TabIva#MotivoIse nvarchar(5)"}) {
                c.replace(c.find('#'), 1, std::to_string(k));
                try {
                    exec("ALTER TABLE MovProcessos ADD COLUMN " + c);
                } catch (...) {
                }
            }
        auto& cs = frame::callState();
        // The call state outlives the fixture, so the old value is kept here and put back in
        // TearDown.
        nifAntes_ = cs.gContribuinteEmpresa;
        cs.gContribuinteEmpresa = "501234567";
        auto pw = util::encryptNovo("Fatura'pw");
        exec("Update ParamGeral Set ContribuinteEmpresa = '501234567', PaisEmpresa = 'PT', ModoEnvioAT = 1, "
             "Transp_ModoReporte = 0, DesactivaEnvioTempoReal = 0, Saft_WebSubUtilizador = '501234567/3', "
             "Saft_WebPassword = ?, Saft_WebTimeout = 20, EstabelecimentoEmpresa = ''",
             {*pw});
        // With the official code equal to the table's own code, a document stored with M07 is also
        // expected to go out with M07.
        exec("Update TabMotivosIseIVA Set MotivoOficial = Codigo");
        exec("Update Armazens Set ClassificacaoIvaIsento = 'PT' Where Codigo = '001'");
        // Links each document type to its class. The tests pass the same class to cabecalho, which
        // writes it on the header. IvaCaixa is 1 for REC alone, which makes it the cash-VAT
        // receipt of these tests.
        exec("Insert Into TabTipoMov (Codigo, Modulo, TipoMovClassifica, AutoFacturacao, IvaCaixa) Values "
             "('FAC', 'FC', 'FT', 0, 0), ('NCR', 'FC', 'NC', 0, 0), ('NDJ', 'FC', 'ND', 0, 0), "
             "('REC', 'CL', 'RC', 0, 1), ('FOB', 'FC', 'FO', 0, 0), ('GRC', 'FC', 'GR', 0, 0)");
        exec("Insert Into Clientes (Codigo, Descricao, Contribuinte, Pais) Values ('C1', 'Cliente Um', "
             "'123456789', 'PT')");
    }
    // The connections are closed before the folder with their database is removed. The removal
    // takes an error code, so a failed clean-up does not throw out of the teardown.
    void TearDown() override {
        frame::callState().gContribuinteEmpresa = nifAntes_;
        trans.close();
        conn.close();
        settings_.reset();
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
        test::RegionalTest::TearDown();
    }

    void exec(const std::string& sql, const db::Params& p = {}) { conn.execute(sql, p); }
    // Returns the first field of the first row, or a default Variant when no row matches. Queries
    // that can match several rows therefore need a narrow condition.
    Variant campo(const std::string& sql, const db::Params& p = {}) {
        auto rs = conn.openRecordset(sql, p);
        return rs.eof() ? Variant() : rs.field(0).value();
    }

    // One tax slot of a header. The tests use code 01 with 23 %, 02 with 13 % and 03 with 6 %,
    // which are sent as NOR, INT and RED. The default constructor is needed by the resize in
    // cabecalho, and it leaves a slot with no code and zero amounts.
    struct SlotIva {
        SlotIva() = default;
        SlotIva(std::string c, double t, double b, double i) : codigo(std::move(c)), taxa(t), base(b), iva(i) {}
        std::string codigo;
        double taxa = 0, base = 0, iva = 0;
        std::string motivo;
    };
    // A finalized client-account document: header (and its Log_ copy).
    void cabecalho(const std::string& tipo, const std::string& numero, const std::string& classe,
                   std::vector<SlotIva> slots, double valorLiq, const std::string& tabela = "MovCliente",
                   const std::string& afecta = "C-") {
        double iva = 0;
        for (auto& s : slots) iva += s.iva;
        // Pads the list to the four slots the table has, so that the loop below writes all of
        // them. Callers pass at most four: a fifth would be dropped here although its tax is
        // already in iva.
        slots.resize(4);
        // The number is made from the class and the digits without leading zeros: "FT" and
        // "00000001" give "FT A/1". The digits go through stoi, so numero has to be numeric. The
        // net value comes from the caller and not from the slots, which allows an exempt document
        // with a value and no slot at all.
        db::Params p = {tipo, numero, classe + " A/" + std::to_string(std::stoi(numero)), classe, valorLiq, iva,
                        valorLiq + iva, afecta};
        std::string cols, vals;
        // Each slot adds six columns but five parameters, because the discount is a fixed 0. The
        // parameters must be pushed in the order of the columns.
        for (int k = 0; k < 4; ++k) {
            std::string n = std::to_string(k + 1);
            cols += ", TabIva" + n + ", TaxIva" + n + ", Valor" + n + ", Desconto" + n + ", ValIva" + n + ", TabIva" +
                    n + "MotivoIse";
            vals += ", ?, ?, ?, 0, ?, ?";
            p.push_back(slots[k].codigo);
            p.push_back(slots[k].taxa);
            p.push_back(slots[k].base);
            p.push_back(slots[k].iva);
            p.push_back(slots[k].motivo);
        }
        // The eight parameters set at the start fill the fixed part, and the slots follow, so the
        // slot columns have to stay at the end. Table and column names are joined into the text
        // because SQL cannot bind them. ATCUD and CAEEmpresa are left empty, and
        // FinalizedInvoiceRegisteredInsideTheFinalize checks what is sent for them.
        exec("Insert Into " + tabela +
                 " (Tipo, Numero, Ano, Data, DataSys, Codigo, Contribuinte, Pais, Armazem, NumDocAT, ATCUD, "
                 "TipoMovClassifica, Valor, Desconto, Iva, TotalDoc, ValorIRS, TipoRetencao, Estado, Estado_DataSys, "
                 "Hash, Afecta, CAEEmpresa" +
                 cols + ") Values (?, ?, '2026', '2026-12-01', '2026-12-01 10:11:12', 'C1', '123456789', 'PT', '001', "
                        "?, '', ?, ?, 0, ?, ?, 0, '', 'N', '2026-12-01 10:11:12', "
                        "'abcdefghijKLMNOPQRSTuvwxyz0123ZZZZ', ?, ''" +
                 vals + ")",
             p);
    }
    // Adds one product line. extraCols and extraVals each begin with a comma and must name equally
    // many columns and values; extra holds the values for the question marks in extraVals.
    void linha(const std::string& tipo, const std::string& numero, const std::string& identifica,
               const std::string& iva, double base, double valorIva, const std::string& extraCols = "",
               const std::string& extraVals = "", const db::Params& extra = {}) {
        // The quantity takes the sign of the base: -1 for a negative base, otherwise 1.
        db::Params p = {tipo, numero, identifica, iva, base, valorIva, base < 0 ? -1.0 : 1.0};
        // Extra values are appended last because extraVals stands at the end of the value list.
        p.insert(p.end(), extra.begin(), extra.end());
        exec("Insert Into MovProduto (Tipo, Numero, Ano, Data, Hora, Identifica, IvaTabela, ValorIliq, "
             "TotalDesconto, ValorIva, QuantNormal" +
                 extraCols + ") Values (?, ?, '2026', '2026-12-01', '10:00', ?, ?, ?, 0, ?, ?" + extraVals + ")",
             p);
    }
    // Registration through the dispatcher, inside the finalize's transaction.
    void finaliza(const std::string& tipo, const std::string& numero) {
        trans.beginTrans();
        std::string msg;
        EXPECT_FALSE(ComunicaDocumentoAT(conn, trans, tipo, numero, "2026", msg));
        trans.commitTrans();
    }
    // Uses EXPECT and an early return because the ASSERT macros need a function that returns void.
    // Without a record it gives an empty Pedido, so the caller's comparisons fail instead of
    // reading past the end.
    Pedido ultimoPedido() {
        auto r = fake_->records();
        EXPECT_FALSE(r.empty());
        if (r.empty()) return {};
        EXPECT_EQ(r.back().value("check", ""), "ok");
        return lePedido(r.back());
    }

    static test::FakeAuthority* fake_;
    static bool started_;
    db::Connection conn, trans;
    std::unique_ptr<test::ScopedSettings> settings_;
    std::string dir_, nifAntes_;
};
test::FakeAuthority* RegistoFaturaAT::fake_ = nullptr;
bool RegistoFaturaAT::started_ = false;

TEST(RegistoFaturaConvencoes, SenseAndKey) {
    // Of the classes tried here, FT and RC give credit. Others give debit, as do an empty class
    // and "ft", so the comparison depends on upper case.
    EXPECT_EQ(ObtemSentidoClassificacao("FT"), "C");
    EXPECT_EQ(ObtemSentidoClassificacao("NC"), "D");
    EXPECT_EQ(ObtemSentidoClassificacao("RC"), "C");
    EXPECT_EQ(ObtemSentidoClassificacao("CC"), "D");
    EXPECT_EQ(ObtemSentidoClassificacao("ft"), "D");
    EXPECT_EQ(ObtemSentidoClassificacao(""), "D");
    // Rates that agree to two decimals share a key.
    EXPECT_EQ(ChaveLinhaImposto("IVA", "PT", "NOR", "", "C", Currency::fromDouble(23.001), "2026-12-01", ""),
              ChaveLinhaImposto("IVA", "PT", "NOR", "", "C", Currency::fromDouble(23.0), "2026-12-01", ""));
    // The last argument separates entries that agree in everything else, so amounts that refer to
    // different documents are not added together.
    EXPECT_NE(ChaveLinhaImposto("IVA", "PT", "NOR", "", "C", Currency::fromDouble(23.0), "2026-12-01", "FT A/1"),
              ChaveLinhaImposto("IVA", "PT", "NOR", "", "C", Currency::fromDouble(23.0), "2026-12-01", ""));
}

TEST_F(RegistoFaturaAT, FinalizedInvoiceRegisteredInsideTheFinalize) {
    // The amounts have more than two decimals on purpose. The net value is 150.005, the tax 23 +
    // 3.0003 = 26.0003 and the total 176.0053, so the three totals of the request show how each is
    // rounded.
    cabecalho("FAC", "00000001", "FT", {{"01", 23, 100, 23}, {"03", 6, 50.005, 3.0003}}, 150.005);
    // The log copy has to exist beforehand, since the loop at the end expects the result on both
    // rows.
    exec("Insert Into Log_MovCliente (Tipo, Numero, Ano, Estado) Values ('FAC', '00000001', '2026', 'N')");
    linha("FAC", "00000001", "L1", "01", 100, 23);
    linha("FAC", "00000001", "L2", "03", 50.005, 3.0003);
    finaliza("FAC", "00000001");

    auto recs = fake_->records();
    // An ASSERT, because the lines below index the first record. One record also shows that an
    // accepted invoice is not sent twice.
    ASSERT_EQ(recs.size(), 1u);
    EXPECT_EQ(recs[0].value("password", ""), "Fatura'pw");
    EXPECT_EQ(recs[0].value("username", ""), "501234567/3");
    auto p = ultimoPedido();
    EXPECT_EQ(p.operacao, "RegisterInvoiceRequest");
    EXPECT_EQ(p.dados["InvoiceNo"], "FT A/1");
    // The header's ATCUD is empty, and "0" is sent in its place.
    EXPECT_EQ(p.dados["ATCUD"], "0");
    EXPECT_EQ(p.dados["InvoiceType"], "FT");
    // The characters 1, 11, 21 and 31 of the header's hash: a, K, u and Z.
    EXPECT_EQ(p.dados["HashCharacters"], "aKuZ");
    // Five zeros are sent because the header's CAEEmpresa is empty.
    EXPECT_EQ(p.dados["EACCode"], "00000");
    EXPECT_NE(recs[0].value("body", "").find("SoftwareCertificateNumber>9173<"), std::string::npos);
    // Totals rounded to two decimals, half away from zero.
    EXPECT_EQ(p.impostoAPagar, "26.00");
    EXPECT_EQ(p.liquido, "150.01");
    EXPECT_EQ(p.bruto, "176.01");
    ASSERT_EQ(p.entradas.size(), 2u);
    EXPECT_EQ(p.entradas[0].descreve(), "C 100.00 IVA/NOR 23 [] 2026-12-01");
    // The entry is rounded by itself: the base 50.005 becomes 50.01.
    EXPECT_EQ(p.entradas[1].descreve(), "C 50.01 IVA/RED 6 [] 2026-12-01");

    // The result must be written to the header and to its log copy, with the same values.
    for (const char* t : {"MovCliente", "Log_MovCliente"}) {
        auto rs = conn.openRecordset(std::string("Select Saft_Envio, Saft_DataEnvio, Saft_RetornoAT_Cod, "
                                                 "Saft_RetornoAT_Desc From ") + t + " Where Tipo = 'FAC'");
        ASSERT_FALSE(rs.eof()) << t;
        EXPECT_EQ(rs.value("Saft_Envio").toInt32(), 1) << t;
        EXPECT_EQ(rs.value("Saft_RetornoAT_Cod").toInt32(), 0) << t;
        EXPECT_EQ(rs.value("Saft_RetornoAT_Desc").toString(), "Documento registado") << t;
        // Nineteen characters is the length of a full date and time such as "2026-12-01 10:11:12".
        EXPECT_EQ(rs.value("Saft_DataEnvio").toString().size(), 19u) << t;
    }
    EXPECT_EQ(campo("Select Count(*) From WebsAT_Log Where Tipo = 'FAC' And Enviado Like '%FT A/1%'").toInt32(), 1);
}

// All documents are inserted first because some refer to others: the credit note and the receipt
// to FAC 1, the interest note to FAC 10 and 11, and FAC 50 to two transport documents. The table
// then sends them one at a time.
TEST_F(RegistoFaturaAT, TaxEntryCases) {
    // An exempt interest-free document: the single exempt entry.
    cabecalho("FAC", "00000010", "FT", {}, 80);
    // The document has no lines and no rate code, only a reason in its first slot. Its whole value
    // of 80 is expected as one exempt entry that carries M07.
    exec("Update MovCliente Set TabIva1MotivoIse = 'M07' Where Numero = '00000010'");
    exec("Update MovCliente Set TabIva1 = '' Where Numero = '00000010'");
    // Stamp duty of an interest note charging two documents with one item and rate.
    cabecalho("NDJ", "00000020", "ND", {}, 10);
    // Both rows have the same item and rate, so they are expected as one entry: 5 + 2.5 = 7.50
    // with a duty of 0.2 + 0.1 = 0.30. The net total is then 10 - 0.30 = 9.70.
    exec("Insert Into MovJuros_Taxas (TipoJur, NumJur, AnoJur, Tipo, Num, Ano, TaxaIS, VerbaCodigo, IncidenciaIS, "
         "ValorIS) Values ('NDJ', '00000020', '2026', 'FAC', '00000010', '2026', 4, '17.3.1', 5, 0.2), "
         "('NDJ', '00000020', '2026', 'FAC', '00000011', '2026', 4, '17.3.1', 2.5, 0.1)");
    cabecalho("FAC", "00000011", "FT", {}, 1);
    // Other taxes: one not subject to VAT with a reason (2.50), one with VAT.
    cabecalho("FAC", "00000030", "FT", {{"01", 23, 110, 25.3}}, 110);
    // The line has a base of 100, while the header slot holds 110, because the tax TAX of 10 bears
    // VAT and belongs to the same rate. The VAT is 23 + 2.3 = 25.30.
    linha("FAC", "00000030", "M1", "01", 100, 23);
    // ECO has no rate code and no VAT, so it becomes an NS entry of its own with its reason. The
    // net total is 110 + 2.50 = 112.50.
    exec("Insert Into ImpostosMovProduto (Tipo, Numero, Ano, Identifica, Produto, CodigoImposto, Imposto, ValorIVA, "
         "TabIVA, MotivoIseIva) Values ('FAC', '00000030', '2026', 'M1', 'P', 'ECO', 2.5, 0, '', 'M07'), "
         "('FAC', '00000030', '2026', 'M1', 'P', 'TAX', 10, 2.3, '01', '')");
    // A credit note returning invoice FAC 1 in two rates.
    cabecalho("FAC", "00000001", "FT", {{"01", 23, 100, 23}}, 100);
    // The net value 50 is split into 40 at 23 % and 10 at 13 %, with a tax of 9.2 + 1.3 = 10.50.
    // As a credit note its entries have the sense D.
    cabecalho("NCR", "00000040", "NC", {{"01", 23, 40, 9.2}, {"02", 13, 10, 1.3}}, 50);
    // The key of the returned document is the year 2026, the number 00000001 and the type FAC
    // joined together. It leads to the header of FAC 1, whose number FT A/1 must appear as the
    // reference on both entries.
    linha("NCR", "00000040", "N1", "01", 40, 9.2, ", ChaveDevolucao", ", ?", {std::string("202600000001FAC")});
    linha("NCR", "00000040", "N2", "02", 10, 1.3, ", ChaveDevolucao", ", ?", {std::string("202600000001FAC")});
    // Two lines of one rate from two transport documents: each group its own sums.
    cabecalho("GRC", "00000051", "GR", {}, 0);
    cabecalho("GRC", "00000052", "GR", {}, 0);
    cabecalho("FAC", "00000050", "FT", {{"01", 23, 100, 23}}, 100);
    // This line and the next have the same rate but different transport documents. They must stay
    // two entries of 60 and 40, each with its own origin, and not become one of 100.
    linha("FAC", "00000050", "G1", "01", 60, 13.8, ", TipoGuia, NumGuia, DataGuia", ", 'GRC', '00000051', '2026-12-01'");
    linha("FAC", "00000050", "G2", "01", 40, 9.2, ", TipoGuia, NumGuia, DataGuia", ", 'GRC', '00000052', '2026-12-01'");
    // A cash-VAT receipt settling invoice FAC 1 at 23 %.
    cabecalho("REC", "00000060", "RC", {}, 0);
    // The header was inserted with a value of 0. The total is set to what the allocation below
    // settles: 100 + 23 = 123.
    exec("Update MovCliente Set TotalDoc = 123 Where Tipo = 'REC'");
    // Tipo0, Num0 and Ano0 name the receipt, while Tipo1, Num1 and Ano1 name the invoice it
    // settles. The receipt has no tax slots of its own, so its entry comes from this row; it has
    // no tax point date and refers to FT A/1.
    exec("Insert Into AtribuiIvaCaixa (Tipo0, Num0, Ano0, Tipo1, Num1, Ano1, TabIva, TaxIva, Incidencia, Montante, "
         "DescontoPP, OutImpostosSemIva, ValorIRS) Values ('REC', '00000060', '2026', 'FAC', '00000001', '2026', "
         "'01', 23, 100, 23, 0, 0, 0)");

    struct Caso {
        const char *tipo, *numero, *nome;
        std::vector<std::string> entradas;
        const char *imposto, *liquido;
    } casos[] = {
        {"FAC", "00000010", "exempt", {"C 80.00 IVA/ISE 0 [M07] 2026-12-01"}, "0.00", "80.00"},
        {"NDJ", "00000020", "stamp duty", {"C 7.50 IS/17.3.1 4 [] 2026-12-01"}, "0.30", "9.70"},
        {"FAC",
         "00000030",
         "other taxes",
         {"C 110.00 IVA/NOR 23 [] 2026-12-01", "C 2.50 NS/NS 0 [M07] 2026-12-01"},
         "25.30",
         "112.50"},
        {"NCR",
         "00000040",
         "credit note",
         {"D 40.00 IVA/NOR 23 [] 2026-12-01 R:FT A/1", "D 10.00 IVA/INT 13 [] 2026-12-01 R:FT A/1"},
         "10.50",
         "50.00"},
        {"FAC",
         "00000050",
         "transport documents",
         {"C 60.00 IVA/NOR 23 [] 2026-12-01 O:GR A/51", "C 40.00 IVA/NOR 23 [] 2026-12-01 O:GR A/52"},
         "23.00",
         "100.00"},
        {"REC", "00000060", "cash-VAT receipt", {"C 100.00 IVA/NOR 23 [] R:FT A/1"}, "23.00", "100.00"},
    };
    for (const auto& c : casos) {
        // Without this, a document that sends nothing would be compared with the request of the
        // case before.
        fake_->clear();
        finaliza(c.tipo, c.numero);
        auto p = ultimoPedido();
        std::vector<std::string> recebidas;
        for (auto& e : p.entradas) recebidas.push_back(e.descreve());
        // Compares the lists as a whole, so the number of entries and their order count too.
        EXPECT_EQ(recebidas, c.entradas) << c.nome;
        EXPECT_EQ(p.impostoAPagar, c.imposto) << c.nome;
        EXPECT_EQ(p.liquido, c.liquido) << c.nome;
        EXPECT_EQ(campo("Select Saft_Envio From MovCliente Where Tipo = ? And Numero = ?", {c.tipo, c.numero})
                      .toInt32(),
                  1)
            << c.nome;
    }
}

TEST_F(RegistoFaturaAT, LineRateOutsideTheHeaderIsRefusedWithItsReason) {
    // The header knows only rate 01, while line L2 below uses rate 02. The two cannot be
    // reconciled, so the document must be stopped before anything is sent.
    cabecalho("FAC", "00000001", "FT", {{"01", 23, 100, 23}}, 100);
    linha("FAC", "00000001", "L1", "01", 50, 11.5);
    linha("FAC", "00000001", "L2", "02", 50, 6.5);
    finaliza("FAC", "00000001");
    EXPECT_TRUE(fake_->records().empty());
    EXPECT_EQ(campo("Select Saft_Envio From MovCliente Where Tipo = 'FAC'").toInt32(), 0);
    // The code is one of the component's own and not an answer of the authority, as no request was
    // made.
    EXPECT_EQ(campo("Select Saft_RetornoAT_Cod From MovCliente Where Tipo = 'FAC'").toInt32(),
              erroRegisto::NaoConstruido);
    // The stored text must name the rate code in quotes, so that the user can find the line
    // concerned.
    EXPECT_NE(campo("Select Saft_RetornoAT_Desc From MovCliente Where Tipo = 'FAC'").toString().find("\"02\""),
              std::string::npos);
    // The log gets a row although nothing was sent.
    EXPECT_EQ(campo("Select Count(*) From WebsAT_Log Where Tipo = 'FAC'").toInt32(), 1);
}

TEST_F(RegistoFaturaAT, NullTaxPointDateCountsAsTheDocumentDate) {
    cabecalho("FAC", "00000001", "FT", {{"01", 23, 100, 23}}, 100);
    // The first line has no date and takes the header's 2026-12-01, while the second has
    // 2026-11-30. The rate is the same, but the dates differ, so entries of 70 and 30 are expected
    // and not one of 100.
    linha("FAC", "00000001", "L1", "01", 70, 16.1, ", DataDisposicao", ", Null");
    linha("FAC", "00000001", "L2", "01", 30, 6.9, ", DataDisposicao", ", '2026-11-30'");
    finaliza("FAC", "00000001");
    auto p = ultimoPedido();
    std::vector<std::string> recebidas;
    for (auto& e : p.entradas) recebidas.push_back(e.descreve());
    EXPECT_EQ(recebidas, (std::vector<std::string>{"C 70.00 IVA/NOR 23 [] 2026-12-01", "C 30.00 IVA/NOR 23 [] 2026-11-30"}));
}

TEST_F(RegistoFaturaAT, RepeatedOnceThenAcceptedAndEveryWorkingDocumentInvoiced) {
    cabecalho("FAC", "00000001", "FT", {{"01", 23, 100, 23}}, 100);
    linha("FAC", "00000001", "L1", "01", 100, 23);
    // Two working documents whose lines come from the invoice's line.
    for (const char* n : {"00000007", "00000008"}) {
        cabecalho("FOB", n, "FO", {{"01", 23, 100, 23}}, 100);
        // IdentificaRelacionado holds the Identifica of the invoice's line. This is the link by
        // which both working documents are found once the invoice is accepted.
        linha("FOB", n, std::string("W") + n, "01", 100, 23, ", IdentificaRelacionado", ", 'L1'");
    }
    // Code 10 is an answer after which the registration is sent again, and the second attempt is
    // accepted. The apostrophes in the message are there because answers are stored in the
    // database.
    fake_->script(R"([{"code":10,"message":"Serviço indisponível, tente 'mais tarde'"},{"code":0,"message":"OK"}])");
    finaliza("FAC", "00000001");
    auto recs = fake_->records();
    // Two registrations, the refused one and its repetition, then one status change for each of
    // the two working documents.
    ASSERT_EQ(recs.size(), 4u);
    EXPECT_EQ(recs[0].value("operation", ""), "RegisterInvoiceRequest");
    EXPECT_EQ(recs[1].value("operation", ""), "RegisterInvoiceRequest");
    std::vector<std::string> mudancas;
    for (std::size_t i = 2; i < recs.size(); ++i) {
        auto p = lePedido(recs[i]);
        EXPECT_EQ(recs[i].value("operation", ""), "ChangeWorkStatusRequest");
        // Tells the two changes apart by the number in the request: "FO A/7" for one, and
        // otherwise the other one is taken.
        mudancas.push_back(recs[i].value("body", "").find("FO A/7") != std::string::npos ? "7" : "8");
    }
    // The order of the two status changes is not part of what is tested, so it is removed before
    // comparing.
    std::sort(mudancas.begin(), mudancas.end());
    EXPECT_EQ(mudancas, (std::vector<std::string>{"7", "8"}));
    EXPECT_EQ(campo("Select Saft_Envio From MovCliente Where Tipo = 'FAC'").toInt32(), 1);
    EXPECT_EQ(campo("Select Saft_RetornoAT_Cod From MovCliente Where Tipo = 'FAC'").toInt32(), 0);
    // Two attempts still leave a single log row for the invoice.
    EXPECT_EQ(campo("Select Count(*) From WebsAT_Log Where Tipo = 'FAC'").toInt32(), 1);
}

TEST_F(RegistoFaturaAT, RefusalKeepsTheReasonAndNoAnswerIsNeverCodeZero) {
    cabecalho("FAC", "00000001", "FT", {}, 80); // exempt, without a reason
    // A negative code is a refusal that is stored as it came. The apostrophe in the message shows
    // how the text is changed before it is stored.
    fake_->script(R"([{"code":-3,"message":"Motivo em falta d'isenção"}])");
    finaliza("FAC", "00000001");
    EXPECT_EQ(campo("Select Saft_Envio From MovCliente Where Tipo = 'FAC'").toInt32(), 0);
    EXPECT_EQ(campo("Select Saft_RetornoAT_Cod From MovCliente Where Tipo = 'FAC'").toInt32(), -3);
    // For this refusal a text of our own comes first and the authority's message after the slash.
    // The apostrophe of the message has become an acute accent, written here as its two UTF-8
    // bytes.
    EXPECT_EQ(campo("Select Saft_RetornoAT_Desc From MovCliente Where Tipo = 'FAC'").toString(),
              "Motivo de Isenção do IVA não preenchido. Analise IVA e outros impostos do documento e tente "
              "novamente/ Motivo em falta d\xC2\xB4isenção");
    // In the log the same apostrophe is replaced by a double quote, not by the accent used on the
    // header.
    EXPECT_NE(campo("Select Recebido From WebsAT_Log Where Tipo = 'FAC'").toString().find("d\"isen"),
              std::string::npos);

    // The connection ends without an answer. Code 0 means accepted, so the header must get another
    // code and a text, and the -3 of the attempt before must not make the test pass for a document
    // marked as sent.
    fake_->script(R"([{"drop":true}])");
    finaliza("FAC", "00000001");
    EXPECT_EQ(campo("Select Saft_Envio From MovCliente Where Tipo = 'FAC'").toInt32(), 0);
    EXPECT_NE(campo("Select Saft_RetornoAT_Cod From MovCliente Where Tipo = 'FAC'").toInt32(), 0);
    EXPECT_NE(campo("Select Saft_RetornoAT_Desc From MovCliente Where Tipo = 'FAC'").toString(), "");

    // An answer that cannot be read is recorded with its text, never lost.
    exec("Delete From WebsAT_Log");
    // The status is 200 and a return code of 0 is in the text, but the component cannot read it as
    // a valid response. Such an answer must not count as acceptance. The log was emptied just
    // before, so the queries below see the row of this attempt.
    fake_->script(R"([{"http":200,"raw":"<S:Envelope xmlns:S='http://schemas.xmlsoap.org/soap/envelope/'><S:Body>)"
                  R"(<a:RegisterInvoiceResponse xmlns:a='http://factemi.at.min_financas.pt/documents'>)"
                  R"(<ReturnCode>0</ReturnCode></a:RegisterInvoiceResponse></S:Body></S:Envelope>"}])");
    finaliza("FAC", "00000001");
    EXPECT_EQ(campo("Select Saft_Envio From MovCliente Where Tipo = 'FAC'").toInt32(), 0);
    // The code says that the answer was invalid, which keeps this case apart from a refusal with a
    // code of the authority.
    EXPECT_EQ(campo("Select Saft_RetornoAT_Cod From MovCliente Where Tipo = 'FAC'").toInt32(),
              taxauthority::erro::RespostaInvalida);
    // The answer's own text must be in the log, since it is the one place where a maintainer can
    // see what really came back.
    std::string recebido = campo("Select Recebido From WebsAT_Log Where Tipo = 'FAC'").toString();
    EXPECT_NE(recebido.find("<ReturnCode>0</ReturnCode>"), std::string::npos) << recebido;
    EXPECT_NE(campo("Select Enviado From WebsAT_Log Where Tipo = 'FAC'").toString().find("RegisterInvoiceRequest"),
              std::string::npos);
}

// A slow authority never holds the finalize past its bound: the exchanges
// (the repetition, its pause and the status changes that follow included)
// give up when the time allowed is used up, the answer records why, and the
// finalize's transaction still ends.
// A cash-VAT receipt without allocations has nothing the service's format can
// carry: it is not sent, and its header says why.
TEST_F(RegistoFaturaAT, ReceiptWithoutAllocationsIsNotSent) {
    cabecalho("REC", "00000061", "RC", {}, 0);
    // A total of 50 without a row in AtribuiIvaCaixa: the receipt has a value, but nothing says
    // which invoice or rate it belongs to.
    exec("Update MovCliente Set TotalDoc = 50 Where Tipo = 'REC'");
    finaliza("REC", "00000061");
    EXPECT_TRUE(fake_->records().empty());
    EXPECT_EQ(campo("Select Saft_Envio From MovCliente Where Tipo = 'REC'").toInt32(), 0);
    EXPECT_EQ(campo("Select Saft_RetornoAT_Cod From MovCliente Where Tipo = 'REC'").toInt32(),
              taxauthority::erro::PedidoInvalido);
    // Searching backwards from position 0 tests that the text begins with this sentence; more text
    // may follow it.
    EXPECT_EQ(campo("Select Saft_RetornoAT_Desc From MovCliente Where Tipo = 'REC'").toString().rfind(
                  "Atribuições não definidas para Recibo de Iva de Caixa.", 0),
              0u);
    EXPECT_EQ(campo("Select Count(*) From WebsAT_Log Where Tipo = 'REC' And Recebido Like 'Não comunicado à AT%'")
                  .toInt32(),
              1);
}

// A document with a value the service's published format cannot carry is
// not sent: its header records our code and a text naming the element, never
// an acceptance, and the log says it was not communicated.
TEST_F(RegistoFaturaAT, DocumentOutsideThePublishedLimitsIsNotSent) {
    // The class DC is used by this test alone, so its type is not in the common set-up.
    exec("Insert Into TabTipoMov (Codigo, Modulo, TipoMovClassifica, AutoFacturacao, IvaCaixa) Values "
         "('DCB', 'FC', 'DC', 0, 0)");
    // elemento is the name of the element that must appear in the stored text. The first case
    // fails by its class. The second has a valid class but a number without the space between
    // class and series.
    struct Caso {
        const char* tipo;
        const char* numero;
        const char* classe;
        const char* numDocAT; // "" keeps the number the header is given
        const char* elemento;
    } casos[] = {
        {"DCB", "00000009", "DC", "", "WorkType"},
        {"FAC", "00000002", "FT", "FTA/2", "InvoiceNo"},
    };
    for (const auto& k : casos) {
        SCOPED_TRACE(k.tipo);
        cabecalho(k.tipo, k.numero, k.classe, {{"01", 23, 100, 23}}, 100);
        linha(k.tipo, k.numero, std::string("X") + k.numero, "01", 100, 23);
        // cabecalho builds a well-formed number, so the malformed one is written over it
        // afterwards.
        if (*k.numDocAT)
            exec("Update MovCliente Set NumDocAT = ? Where Tipo = ? And Numero = ?",
                 {std::string(k.numDocAT), std::string(k.tipo), std::string(k.numero)});
        finaliza(k.tipo, k.numero);
        // The two cases have different types, so the type alone picks the right header.
        const std::string onde = " From MovCliente Where Tipo = '" + std::string(k.tipo) + "'";
        EXPECT_EQ(campo("Select Saft_Envio" + onde).toInt32(), 0);
        EXPECT_EQ(campo("Select Saft_RetornoAT_Cod" + onde).toInt32(), taxauthority::erro::PedidoInvalido);
        const std::string desc = campo("Select Saft_RetornoAT_Desc" + onde).toString();
        EXPECT_NE(desc.find(k.elemento), std::string::npos) << desc;
        EXPECT_EQ(campo("Select Count(*) From WebsAT_Log Where Tipo = '" + std::string(k.tipo) +
                        "' And Recebido Like 'Não comunicado à AT (-2007)%'")
                      .toInt32(),
                  1);
    }
    EXPECT_TRUE(fake_->records().empty());
}

TEST_F(RegistoFaturaAT, SlowAuthorityGivesUpWithinTheTimeAllowed) {
    // Small bounds keep the test short: 3 s for the document, a longer pause.
    test::ScopedSettings curto(wcv::testing::testKey().settingsText +
                               "[keys]\nChaveCifraGeral=k0a1b2c3d4e5f6g7h\n"
                               "ChaveCifraCSSL=Chave;Da-Instalacao!,.:?\n" +
                               fake_->settingsText() + "TempoMaximoDocumento=3000\nPausaNovaTentativa=60000\n");
    // The request timeout of 60 s and the delay of 30 s are both longer than the 3 s for the
    // document, so it is the document's bound that has to end the wait.
    exec("Update ParamGeral Set Saft_WebTimeout = 60");
    cabecalho("FAC", "00000001", "FT", {{"01", 23, 100, 23}}, 100);
    linha("FAC", "00000001", "L1", "01", 100, 23);
    cabecalho("FOB", "00000007", "FO", {{"01", 23, 100, 23}}, 100);
    // Gives the invoice a working document, so that an accepted registration is followed by a
    // status change that can be slow.
    linha("FOB", "00000007", "W7", "01", 100, 23, ", IdentificaRelacionado", ", 'L1'");
    // aceite tells whether the registration itself was accepted. The accepted case comes last
    // because all three use the same invoice, and the first two expect Saft_Envio to be still 0.
    struct Caso {
        const char* nome;
        const char* script;
        bool aceite;
    } casos[] = {
        {"a slow answer", R"([{"delay":30}])", false},
        {"a refusal to repeat, then a slow answer", R"([{"code":10,"message":"Tente mais tarde"},{"delay":30}])",
         false},
        {"accepted, then a slow status change", R"([{"code":0,"message":"OK"},{"delay":30}])", true},
    };
    for (const auto& k : casos) {
        // Drops the records of the case before, so that the limit of two requests below holds for
        // each case alone.
        fake_->clear();
        fake_->script(k.script);
        finaliza("FAC", "00000001"); // the finalize answered and committed
        // The transaction must be closed, however the exchange ended, so that a slow authority
        // cannot keep the database locked.
        EXPECT_FALSE(trans.inTransaction()) << k.nome;
        // At most the registration and one more request, which is either the repetition or the
        // status change.
        EXPECT_LE(fake_->records().size(), 2u) << k.nome;
        EXPECT_EQ(campo("Select Saft_Envio From MovCliente Where Tipo = 'FAC'").toInt32(), k.aceite ? 1 : 0) << k.nome;
        // Where the authority did not answer the registration in time, the
        // header says so; a status change without an answer stores nothing
        // on the working document.
        if (k.aceite)
            EXPECT_TRUE(campo("Select Saft_RetornoAT_Cod From MovCliente Where Tipo = 'FOB'").isNull()) << k.nome;
        else
            EXPECT_EQ(campo("Select Saft_RetornoAT_Cod From MovCliente Where Tipo = 'FAC'").toInt32(),
                      taxauthority::erro::TempoEsgotado)
                << k.nome;
    }
}

TEST_F(RegistoFaturaAT, SwitchedOffOrNotRegisteredSendsNothing) {
    cabecalho("FAC", "00000001", "FT", {{"01", 23, 100, 23}}, 100);
    // The invoice itself could be sent, so the switch is the only thing that keeps it back. It is
    // turned on again below, so that the later checks do not pass because of it.
    exec("Update ParamGeral Set DesactivaEnvioTempoReal = 1");
    finaliza("FAC", "00000001");
    EXPECT_TRUE(fake_->records().empty());
    exec("Update ParamGeral Set DesactivaEnvioTempoReal = 0");
    // A transport class is not an invoice registration.
    cabecalho("GRC", "00000002", "GR", {}, 0);
    // Called directly, past the dispatcher. It takes the transaction's connection first, the
    // reverse of ComunicaDocumentoAT. A class that it does not handle gives false, while the
    // document that does not exist gives true, so false does not mean that something was sent.
    EXPECT_FALSE(ComunicaFaturaAT(trans, conn, "GRC", "00000002", "2026", "u", "p", 5, "", "FC", "501234567"));
    // A document that is not there.
    EXPECT_TRUE(ComunicaFaturaAT(trans, conn, "FAC", "00000099", "2026", "u", "p", 5, "", "FC", "501234567"));
    EXPECT_TRUE(fake_->records().empty());
}

TEST_F(RegistoFaturaAT, WorkingDocumentWithOtherTaxesRecordedOnItsHeader) {
    // Working documents of this kind are kept in MovProcessos and its own line and tax tables, so
    // cabecalho and linha cannot be used. The total of 127 is the value 100, the VAT 23 and the
    // other taxes 4.
    exec("Insert Into MovProcessos (Tipo, Numero, Ano, Data, DataSys, Entidade, Contribuinte, Pais, Armazem, NumDocAT, "
         "ATCUD, TipoMovClassifica, Valor, Desconto, Iva, TotalDoc, ValorIRS, Estado, Estado_DataSys, Hash, TabIva1, "
         "TaxIva1, Valor1, Desconto1, ValIva1) Values ('ORC', '00000003', '2026', '2026-12-02', '2026-12-02 09:00:00', "
         "'C1', '123456789', 'PT', '001', 'OR A/3', 'ABCD-3', 'OR', 100, 0, 23, 127, 0, 'N', '2026-12-02 09:00:00', "
         "'h', '01', 23, 100, 0, 23)");
    // Both lines have the item ART, which is how their taxes find the reason stored for the item.
    exec("Insert Into MovProcessosLinhas (Tipo, Numero, Ano, Identifica, Produto, Quantidade, TabIva) Values "
         "('ORC', '00000003', '2026', 'P1', 'ART', 1, '01'), ('ORC', '00000003', '2026', 'P2', 'ART', 2, '01')");
    // Two lines with the same tax not subject to VAT; the reason comes from the item's tax.
    exec("Insert Into ProdutosImpostos (Produto, Codigo, MotivoIseIva) Values ('ART', 'ECO', 'M07')");
    // One row has an empty reason and the other a null one, and both count as missing. With the
    // reason filled in they agree, so 1.5 + 2.5 are expected as one entry of 4.00.
    exec("Insert Into MovProcessosImpostos (Tipo, Numero, Ano, Identifica, CodigoImposto, Imposto, ValorIVA, TabIVA, "
         "MotivoIseIva) Values ('ORC', '00000003', '2026', 'P1', 'ECO', 1.5, 0, '', ''), "
         "('ORC', '00000003', '2026', 'P2', 'ECO', 2.5, 0, '', Null)");
    std::string msg;
    trans.beginTrans();
    EXPECT_FALSE(ComunicaDocumentoAT(conn, trans, "ORC", "00000003", "2026", msg));
    trans.commitTrans();
    auto p = ultimoPedido();
    EXPECT_EQ(p.operacao, "RegisterWorkRequest");
    EXPECT_EQ(p.dados["DocumentNumber"], "OR A/3");
    // An ATCUD that the header has is sent unchanged.
    EXPECT_EQ(p.dados["ATCUD"], "ABCD-3");
    std::vector<std::string> recebidas;
    for (auto& e : p.entradas) recebidas.push_back(e.descreve());
    EXPECT_EQ(recebidas, (std::vector<std::string>{"C 100.00 IVA/NOR 23 [] 2026-12-02", "C 4.00 NS/NS 0 [M07] 2026-12-02"}));
    // The value of 100 and the other taxes of 4.
    EXPECT_EQ(p.liquido, "104.00");
    // The reason that was found is also written back to both tax rows, not just used in the
    // request.
    EXPECT_EQ(campo("Select Count(*) From MovProcessosImpostos Where MotivoIseIva = 'M07'").toInt32(), 2);
    EXPECT_EQ(campo("Select Saft_Envio From MovProcessos Where Tipo = 'ORC'").toInt32(), 1);
    EXPECT_EQ(campo("Select Count(*) From WebsAT_Log Where Tipo = 'ORC'").toInt32(), 1);
}

TEST_F(RegistoFaturaAT, SelfBilledWithTheCustomersCredentialsOnly) {
    // AutoFacturacao marks the type as self-billed, and AutoFacturacaoCliente names the customer
    // whose credentials are needed.
    exec("Insert Into TabTipoMov (Codigo, Modulo, TipoMovClassifica, AutoFacturacao, AutoFacturacaoCliente) Values "
         "('FAU', 'FC', 'FT', 1, 'C1')");
    cabecalho("FAU", "00000001", "FT", {{"01", 23, 100, 23}}, 100);
    // Without the customer's credentials nothing is sent or stored.
    EXPECT_FALSE(ComunicaFaturaAT(trans, conn, "FAU", "00000001", "2026", "u", "p", 5, "", "FC", "501234567"));
    EXPECT_TRUE(fake_->records().empty());
    // The log stays empty as well, unlike for documents that are refused before sending, which
    // leave a row.
    EXPECT_EQ(campo("Select Count(*) From WebsAT_Log").toInt32(), 0);

    // The customer's password is encrypted with cifraTexto, while the company's in SetUp uses
    // encryptNovo.
    auto pw = util::cifraTexto(Variant(std::string("cliente-pw")));
    ASSERT_TRUE(pw);
    exec("Update Clientes Set WebSSubUtilizador = '123456789/2', WebSPassword = ? Where Codigo = 'C1'", {*pw});
    // The same call as before, now with credentials on the customer. The user "u" and password "p"
    // passed in must give way to the customer's own.
    EXPECT_FALSE(ComunicaFaturaAT(trans, conn, "FAU", "00000001", "2026", "u", "p", 5, "", "FC", "501234567"));
    auto recs = fake_->records();
    ASSERT_EQ(recs.size(), 1u);
    EXPECT_EQ(recs[0].value("username", ""), "123456789/2");
    EXPECT_EQ(recs[0].value("password", ""), "cliente-pw");
    auto p = lePedido(recs[0]);
    // The map holds values of the document only. The issuer's tax number lies outside the
    // document's data, so it is looked for in the whole body below.
    EXPECT_EQ(p.dados["TaxRegistrationNumber"], "");
    EXPECT_NE(recs[0].value("body", "").find("TaxRegistrationNumber>123456789<"), std::string::npos);
    EXPECT_NE(recs[0].value("body", "").find("SoftwareCertificateNumber>6281<"), std::string::npos);
    // The roles are exchanged: the customer's number 123456789 is given as the issuer, and the
    // company's own 501234567 as the customer.
    EXPECT_EQ(p.dados["CustomerTaxID"], "501234567");
    EXPECT_EQ(p.dados["SelfBillingIndicator"], "1");
    EXPECT_NE(recs[0].value("body", "").find("InvoiceStatus>S<"), std::string::npos);
}

TEST_F(RegistoFaturaAT, DemoRegistersAgainstTheLocalAuthorityOnly) {
    cabecalho("FAC", "00000001", "FT", {{"01", 23, 100, 23}}, 100);
    linha("FAC", "00000001", "L1", "01", 100, 23);
    std::vector<std::pair<bool, std::string>> passos;
    // Collects the result and the text of each step that runAuthorityDemo reports. The list is not
    // emptied between the two parts, so its size counts the steps of both.
    auto passo = [&](bool ok, const std::string&, const std::string& r) { passos.emplace_back(ok, r); };
    const std::string server = "sqlite:" + dir_;

    // An installation that would reach the real authority: switched off.
    {
        test::ScopedSettings real(wcv::testing::testKey().settingsText +
                                  "[keys]\nChaveCifraGeral=k0a1b2c3d4e5f6g7h\n");
        EXPECT_FALSE(host::prepareAuthorityDemo(server, "Empresa"));
        finaliza("FAC", "00000001");
        host::runAuthorityDemo(server, "Empresa", "FAC", "00000001", "2026", passo);
    }
    EXPECT_TRUE(fake_->records().empty());
    ASSERT_EQ(passos.size(), 1u);
    // Being switched off is reported as a step that went well, and the text gives the reason.
    EXPECT_TRUE(passos[0].first);
    EXPECT_NE(passos[0].second.find("switched off"), std::string::npos);

    // The local stand-in: registered inside the finalize.
    EXPECT_TRUE(host::prepareAuthorityDemo(server, "Empresa"));
    finaliza("FAC", "00000001");
    host::runAuthorityDemo(server, "Empresa", "FAC", "00000001", "2026", passo);
    // One request in all: the finalize sent it, and runAuthorityDemo reports the result without
    // sending the invoice again.
    EXPECT_EQ(fake_->records().size(), 1u);
    ASSERT_EQ(passos.size(), 2u);
    EXPECT_TRUE(passos[1].first) << passos[1].second;
    EXPECT_NE(passos[1].second.find("accepted"), std::string::npos);
}

} // namespace
} // namespace wcv::authority
