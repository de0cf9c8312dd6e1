// Every request the tax-authority component sends, for every kind of document
// and option its callers reach, checked against the schema of the
// authority's published formats (tests/authority/schema) with libxml2: the
// envelope as the stand-in authority received it, user token included.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "authority/fake_authority.hpp"
#include "authority/schema_check.hpp"
#include "platform/taxauthority/component.hpp"
#include "util/scoped_settings.hpp"

namespace wcv::taxauthority {
namespace {

// One tax entry as the entry steps add it, with the documents attached.
struct Entrada {
    // The members are filled by position in the brace lists of the cases, so their order must not
    // change. base is the taxed amount and valor the tax on it, 100 and 23 in the ordinary entry.
    double base, valor;
    std::string tipo, regiao, codigo;
    double taxa;
    // sentido is "C" or "D" and goes out as the debit/credit indicator; dataImposto goes out as
    // the tax point date.
    std::string motivo, sentido, dataImposto;
    // The discount of a settlement, sent in receipts as SettlementAmount: 2.5 becomes 2.50.
    double descontoPP = 0;
    // origens are the orders behind an entry. referencias are the documents a credit note corrects
    // or, in a receipt, the invoices it settles.
    std::vector<ATDocumentoImposto> origens = {}, referencias = {};
};

// A registration or status change with the values its callers pass.
struct Documento {
    // The defaults describe a complete invoice the service takes, so a case changes just what it
    // is about. The class decides which of the three services gets the request, and the number has
    // to be in the form type, series and sequence.
    std::string classe = "FT", numero = "FT A2026/00000001", atcud = "JJ4Y3K7Q-1", data = "2026-12-01";
    std::int32_t autoFacturacao = 0, ivaCaixa = 0;
    std::string emitente = "501234567", certificado = "9173";
    std::string nifCliente = "123456789", paisCliente = "PT", estado = "N";
    std::string dataEstado = "2026-12-01 10:11:12", hash = "aKuZ", cae = "47190";
    std::string dataSistema = "2026-12-01 10:11:12", estabelecimento;
    // The totals fit the two-entry invoice of casos(): 100 + 50.005 gives 150.01 net, and 150.01 +
    // 26 = 176.01. With the single default entry they do not add up and the request is still
    // expected to go out, so a case need not balance its sums.
    double imposto = 26, liquido = 150.01, bruto = 176.01;
    std::string tipoRetencao;
    double retencao = 0;
    std::vector<Entrada> entradas = {{100, 23, "IVA", "PT", "NOR", 23, "", "C", "2026-12-01"}};
};

// A transport document with the values its caller passes.
struct Linha {
    // The unit price goes out with the decimals it has, and guiaRef, when not empty, becomes the
    // order reference of the line.
    std::string descricao;
    double quantidade;
    std::string unidade;
    double preco;
    std::string guiaRef;
};
struct Guia {
    // lado says who the third party is: "C" sends nif as CustomerTaxID, "F" as SupplierTaxID.
    std::string lado = "C", estado = "N", classe = "GR", nif = "123456789", nome = "Cliente Ávila & Filhos, Lda";
    // fim, matricula and atDocCodeID start empty, which leaves their elements out of the request.
    std::string inicio = "2026-12-01T10:30:00", fim, matricula, atDocCodeID, atcud = "JJ4Y3K7Q-5";
    std::string moradaCarga = "Armazém Central, Rua da Indústria 12", localCarga = "Lisboa", cpCarga = "1000-001",
                paisCarga = "PT";
    std::string emitente = "501234567", empresa = "Empresa Exemplo, Lda", numero = "GR A2026/00000012",
                data = "2026-12-01";
    std::string moradaEmpresa = "Desconhecido", localEmpresa = "Lisboa", cpEmpresa = "1000-001", paisEmpresa = "PT";
    // The address is 15 + 230 = 245 characters long, past the 210 the service takes, so the
    // ordinary document already shows that it is cut.
    std::string moradaTerceiro = "Rua do Cliente " + std::string(230, 'x'), localTerceiro = "Porto",
                cpTerceiro = "4000-001", paisTerceiro = "PT";
    std::string moradaDescarga = "Rua do Cliente", localDescarga = "Porto", cpDescarga = "4000-001",
                paisDescarga = "PT";
    // The first line has quotation marks outside ASCII and a price of four decimals; the second
    // has a reference to an earlier document.
    std::vector<Linha> linhas = {{"Parafuso sextavado M8 «inox»", 120, "UN", 0.0425, ""},
                                 {"Cimento 25 kg", 2.5, "SC", 6.9, "GR A2026/7"}};
};

// One request to send and what its body must and must not hold.
struct Caso {
    std::string nome;
    // The name of the request element, compared with the operation the fake authority recorded.
    const char* operacao;
    // Gets both components and uses one of them. The result type is erased, so answers of either
    // component fit; a null result means the call failed.
    std::function<std::shared_ptr<void>(ATComunicacaoFatura&, ATComunicacaoTransporte&)> envia;
    // Pieces of raw XML. A piece that spans several elements also fixes their order and that
    // nothing stands between them.
    std::vector<std::string> contem = {};
    std::vector<std::string> ausente = {};
};

// Collects the entries in the component first and sends them with the final call, so the component
// must be a fresh one: entries added before would go out too.
std::shared_ptr<void> regista(ATComunicacaoFatura& c, const Documento& d) {
    for (const auto& e : d.entradas) {
        // The returned index is the handle through which the orders and references are attached to
        // this entry; they have to be there before Regista runs.
        auto i = c.AdicionaImposto("k", e.base, e.valor, e.tipo, e.regiao, e.codigo, e.taxa, e.motivo, e.sentido,
                                   e.dataImposto, e.descontoPP);
        for (const auto& o : e.origens) c.Imposto(i).AdicionaOrigem(o.NumDocAT, o.Data);
        for (const auto& r : e.referencias) c.Imposto(i).AdicionaReferencia(r.NumDocAT, r.Data);
    }
    // The password holds an apostrophe, angle brackets and an ampersand, so each registration also
    // shows that such characters do not break the envelope.
    return c.Regista(false, SerieCertificadoCliente(false), SerieCertificadoAdicional(), d.certificado, d.emitente,
                     "3", "Palavra'passe<&>", "1.04_01", d.estabelecimento, d.numero, d.atcud, d.data, d.classe, d.autoFacturacao,
                     d.nifCliente, d.paisCliente, d.estado, d.dataEstado, d.hash, d.ivaCaixa, 0, d.cae,
                     d.dataSistema, d.imposto, d.liquido, d.bruto, d.tipoRetencao, d.retencao);
}

// A status change carries the identity of the document and its new status, but no entries or
// totals. The certificate number is fixed here, so changing certificado in a case has no effect on
// it.
std::shared_ptr<void> alteraEstado(ATComunicacaoFatura& c, const Documento& d) {
    return c.AlteraEstado(false, SerieCertificadoCliente(false), SerieCertificadoAdicional(), "9173", d.emitente, "3",
                          "pw", "1.04_01", "", d.numero, d.atcud, d.data, d.classe, d.autoFacturacao, d.nifCliente,
                          d.paisCliente, d.estado, d.dataEstado, d.hash, d.ivaCaixa);
}

// The lines are collected before the call that sends them, in the way the tax entries are.
std::shared_ptr<void> envia(ATComunicacaoTransporte& c, const Guia& g) {
    for (const auto& l : g.linhas) c.AdicionaLinha(l.descricao, l.quantidade, l.unidade, l.preco, l.guiaRef);
    return c.Envia(false, SerieCertificadoCliente(false), SerieCertificadoAdicional(), "3", "pw", g.emitente,
                   g.empresa, g.moradaEmpresa, g.localEmpresa, g.cpEmpresa, g.paisEmpresa, g.numero, g.data,
                   g.atDocCodeID, g.estado, g.classe, g.lado, g.nif, g.nome, g.moradaTerceiro, g.localTerceiro,
                   g.cpTerceiro, g.paisTerceiro, g.moradaCarga, g.localCarga, g.cpCarga, g.paisCarga,
                   g.moradaDescarga, g.localDescarga, g.cpDescarga, g.paisDescarga, g.inicio, g.fim, g.matricula,
                   g.atcud);
}

// Takes the change as a function so that a case can set several members of the default document
// inside one expression. Each call starts from new defaults.
Documento com(std::function<void(Documento&)> muda) {
    Documento d;
    muda(d);
    return d;
}
Guia guia(std::function<void(Guia&)> muda) {
    Guia g;
    muda(g);
    return g;
}

// The list outlives this function and the helpers below. Each sender therefore captures its
// document by value; a captured reference would be dead by the time the test calls it.
std::vector<Caso> casos() {
    std::vector<Caso> v;
    auto fatura = [&](const std::string& nome, const char* operacao, Documento d, std::vector<std::string> contem = {},
                      std::vector<std::string> ausente = {}) {
        v.push_back({nome, operacao,
                     [d](ATComunicacaoFatura& c, ATComunicacaoTransporte&) { return regista(c, d); }, contem,
                     ausente});
    };
    // Takes no list of forbidden pieces: the status cases check just what has to be there.
    auto estado = [&](const char* nome, const char* operacao, Documento d, std::vector<std::string> contem = {}) {
        v.push_back({nome, operacao,
                     [d](ATComunicacaoFatura& c, ATComunicacaoTransporte&) { return alteraEstado(c, d); }, contem});
    };
    // The transport service has a single operation here, so its name is fixed instead of being an
    // argument.
    auto transporte = [&](const char* nome, Guia g, std::vector<std::string> contem = {},
                          std::vector<std::string> ausente = {}) {
        v.push_back({nome, "envioDocumentoTransporteRequestElem",
                     [g](ATComunicacaoFatura&, ATComunicacaoTransporte& c) { return envia(c, g); }, contem, ausente});
    };

    // The second base, 50.005, must come out with two decimals as 50.01. The order's date loses
    // its midnight time, since the element takes a plain date. The second entry keeps a tax point
    // two days later than the document.
    fatura("invoice with an order and a later tax point", "RegisterInvoiceRequest",
           com([](Documento& d) {
               d.entradas = {{100, 23, "IVA", "PT", "NOR", 23, "", "C", "2026-12-01",
                              0, {{"NE NE2026/3", "2026-11-28 00:00:00"}}},
                             {50.005, 3.0003, "IVA", "PT", "RED", 6, "", "C", "2026-12-03"}};
           }),
           {"<doc:OriginatingON>NE NE2026/3</doc:OriginatingON><doc:OrderDate>2026-11-28</doc:OrderDate>",
            "<doc:TaxCountryRegion>PT</doc:TaxCountryRegion>", "<doc:Amount>50.01</doc:Amount>",
            "<doc:TaxPointDate>2026-12-03</doc:TaxPointDate>"},
           {"TaxCountry>", "TaxExemptionReason"});
    // Both corrected invoices belong to one entry, so their references must follow each other
    // directly. The entry is a debit, as a credit note takes back what was credited.
    fatura("credit note of two invoices", "RegisterInvoiceRequest",
           com([](Documento& d) {
               d.classe = "NC";
               d.numero = "NC A2026/00000004";
               d.entradas = {{40, 9.2, "IVA", "PT", "NOR", 23, "", "D", "2026-12-01",
                              0, {}, {{"FT A2026/00000001", "2026-11-02"}, {"FT A2026/00000002", "2026-11-05"}}}};
           }),
           {"<doc:Reference>FT A2026/00000001</doc:Reference><doc:Reference>FT A2026/00000002</doc:Reference>",
            "<doc:DebitCreditIndicator>D</doc:DebitCreditIndicator>"});
    // A customer without number or country is sent under the number 999999990 and the country
    // Desconhecido, because both elements are mandatory.
    fatura("simplified invoice to a consumer without tax number", "RegisterInvoiceRequest",
           com([](Documento& d) {
               d.classe = "FS";
               d.numero = "FS B2026/00000123";
               d.nifCliente = "";
               d.paisCliente = "";
           }),
           {"<doc:CustomerTaxID>999999990</doc:CustomerTaxID>",
            "<doc:CustomerTaxIDCountry>Desconhecido</doc:CustomerTaxIDCountry>"});
    // The country is given in small letters and must be sent in capitals; the schema refuses "es".
    fatura("invoice-receipt to a foreign customer", "RegisterInvoiceRequest",
           com([](Documento& d) {
               d.classe = "FR";
               d.numero = "FR A2026/00000009";
               d.nifCliente = "ESB12345678";
               d.paisCliente = "es";
           }),
           {"<doc:CustomerTaxIDCountry>ES</doc:CustomerTaxIDCountry>"});
    // An entry with a rate is sent as a percentage, here 4, and one whose rate is 0 as an amount,
    // here 0.20.
    fatura("debit note of stamp duty", "RegisterInvoiceRequest",
           com([](Documento& d) {
               d.classe = "ND";
               d.numero = "ND J2026/00000002";
               d.entradas = {{7.5, 0.3, "IS", "PT", "17.3.1", 4, "", "C", ""},
                             {2, 0.2, "IS", "PT-MA", "17.2", 0, "", "C", ""}};
           }),
           {"<doc:TaxPercentage>4</doc:TaxPercentage>", "<doc:TotalTaxAmount>0.20</doc:TotalTaxAmount>",
            "<doc:TaxCountryRegion>PT-MA</doc:TaxCountryRegion>"});
    // The issuer and the customer change places. The certificate number differs from the default,
    // so finding 6281 shows that the document's own number is sent.
    fatura("self-billed invoice", "RegisterInvoiceRequest",
           com([](Documento& d) {
               d.autoFacturacao = 1;
               d.estado = "S";
               d.certificado = "6281";
               d.emitente = "123456789";
               d.nifCliente = "501234567";
           }),
           {"<doc:SelfBillingIndicator>1</doc:SelfBillingIndicator>", "<doc:InvoiceStatus>S</doc:InvoiceStatus>",
            "<doc:SoftwareCertificateNumber>6281</doc:SoftwareCertificateNumber>"});
    fatura("cash-VAT invoice", "RegisterInvoiceRequest", com([](Documento& d) { d.ivaCaixa = 1; }),
           {"<doc:CashVATSchemeIndicator>1</doc:CashVATSchemeIndicator>"});
    // The gross total includes what is withheld: 176.01 + 25 = 201.01.
    fatura("invoice with withholding", "RegisterInvoiceRequest",
           com([](Documento& d) {
               d.tipoRetencao = "IRS";
               d.retencao = 25;
               d.bruto = 201.01;
           }),
           {"<doc:WithholdingTax><doc:WithholdingTaxType>IRS</doc:WithholdingTaxType><doc:WithholdingTaxAmount>25.00"});
    // A type that is not one of the service's values is left out while the amount still goes, so
    // the document is not lost over it.
    fatura("withholding whose type the service does not know", "RegisterInvoiceRequest",
           com([](Documento& d) {
               d.tipoRetencao = "1";
               d.retencao = 11.5;
           }),
           {"<doc:WithholdingTax><doc:WithholdingTaxAmount>11.50"}, {"WithholdingTaxType"});
    // A reason is sent just when it has the form of a code: "m16" is put in capitals as M16, and
    // the free text about an article is dropped.
    fatura("exempt invoice with other taxes", "RegisterInvoiceRequest",
           com([](Documento& d) {
               d.imposto = 0;
               d.entradas = {{80, 0, "IVA", "", "ISE", 0, "M07", "C", ""},
                             {2.5, 0, "NS", "PT-AC", "NS", 0, "m16", "C", "2026-12-01"},
                             {1, 0, "NS", "PT", "NS", 0, "Artigo 9.º do CIVA", "C", "2026-12-01"}};
           }),
           {"<doc:TaxExemptionCode>M07</doc:TaxExemptionCode>", "<doc:TaxExemptionCode>M16</doc:TaxExemptionCode>",
            "<doc:TaxCode>ISE</doc:TaxCode><doc:TaxPercentage>0</doc:TaxPercentage>"},
           {"Artigo"});
    // Fewer than four signature characters are replaced by "0", which the service takes as "none".
    // The status time gets its "T" and loses the fraction of a second.
    fatura("annulled invoice", "RegisterInvoiceRequest",
           com([](Documento& d) {
               d.estado = "A";
               d.dataEstado = "2026-12-02 08:00:00.123";
               d.hash = "ab";
               d.atcud = "0";
           }),
           {"<doc:InvoiceStatusDate>2026-12-02T08:00:00</doc:InvoiceStatusDate>",
            "<doc:HashCharacters>0</doc:HashCharacters>"});
    // The working classes share one request format that lacks several invoice elements, so their
    // absence is checked for each class.
    for (const char* classe : {"CM", "FC", "CC", "FO", "NE", "OU", "OR", "PF"}) {
        fatura(std::string("working document ") + classe, "RegisterWorkRequest",
               com([classe](Documento& d) {
                   d.classe = classe;
                   d.numero = std::string(classe) + " " + classe + "2026/17";
                   d.cae = "00000";
                   // The comparison makes a std::string because comparing two char pointers would
                   // compare addresses. CC alone is sent as a debit.
                   d.entradas = {{100, 23, "IVA", "PT", "NOR", 23, "", classe == std::string("CC") ? "D" : "C",
                                  "2026-12-01"},
                                 {4, 0, "NS", "PT", "NS", 0, "M99", "C", ""}};
               }),
               {"<doc:WorkType>" + std::string(classe) + "</doc:WorkType>", "<doc:EACCode>00000</doc:EACCode>"},
               {"CashVATSchemeIndicator", "PaperLessIndicator", "SelfBillingIndicator", "WithholdingTax"});
    }
    // The activity code is optional, so one that is not five digits is dropped and the document is
    // still sent.
    fatura("working document with an activity code of four digits", "RegisterWorkRequest",
           com([](Documento& d) {
               d.classe = "NE";
               d.numero = "NE NE2026/18";
               d.cae = "4711";
           }),
           {"<doc:WorkType>NE</doc:WorkType>"}, {"EACCode", "4711"});
    // The empty date of the second entry's invoice is filled with the receipt's own date,
    // 2026-12-01, because the element is mandatory. The first entry's date is cut to its day. In
    // receipts the references become source documents, so no plain Reference may appear.
    fatura("cash-VAT receipt settling two invoices", "RegisterPaymentRequest",
           com([](Documento& d) {
               d.classe = "RC";
               d.numero = "RC R2026/00000031";
               d.entradas = {{97.5, 22.43, "IVA", "PT", "NOR", 23, "", "C", "", 2.5,
                              {}, {{"FT A2026/00000001", "2026-11-02"}, {"FT A2026/00000002", "2026-11-05 00:00:00"}}},
                             {3, 0, "NS", "PT", "NS", 0, "M99", "C", "", 0, {}, {{"FT A2026/00000002", ""}}}};
               d.tipoRetencao = "IRC";
               d.retencao = 7.5;
           }),
           {"<doc:SourceDocumentID><doc:OriginatingON>FT A2026/00000001</doc:OriginatingON><doc:InvoiceDate>"
            "2026-11-02</doc:InvoiceDate></doc:SourceDocumentID>",
            "<doc:SettlementAmount>2.50</doc:SettlementAmount>", "<doc:PaymentType>RC</doc:PaymentType>",
            "<doc:InvoiceDate>2026-12-01</doc:InvoiceDate>"},
           {"HashCharacters", "EACCode", "TaxPointDate", "<doc:Reference>"});
    // The payment service has no status for self-billing, so "S" goes out as "N".
    fatura("self-billed receipt", "RegisterPaymentRequest",
           com([](Documento& d) {
               d.classe = "RC";
               d.numero = "RC R2026/00000032";
               d.autoFacturacao = 1;
               d.estado = "S";
               d.entradas = {{10, 2.3, "IVA", "PT", "NOR", 23, "", "C", "", 0, {}, {{"FT A2026/00000003", "2026-11-02"}}}};
           }),
           {"<doc:PaymentStatus>N</doc:PaymentStatus>"});

    // The expected piece fixes the structure: the header closes first, then an element
    // InvoiceStatus holds another of the same name with the new value.
    estado("invoice annulled", "ChangeInvoiceStatusRequest", com([](Documento& d) { d.estado = "A"; }),
           {"<doc:InvoiceHeader><doc:InvoiceNo>", "</doc:InvoiceHeader><doc:InvoiceStatus><doc:InvoiceStatus>A"});
    estado("working document invoiced", "ChangeWorkStatusRequest",
           com([](Documento& d) {
               d.classe = "NE";
               d.numero = "NE NE2026/3";
               d.estado = "F";
           }),
           {"<doc:WorkStatus><doc:WorkStatus>F</doc:WorkStatus><doc:WorkStatusDate>2026-12-01T10:11:12"});
    // Without a status time the document's date is used, at midnight.
    estado("receipt annulled", "ChangePaymentStatusRequest",
           com([](Documento& d) {
               d.classe = "RC";
               d.numero = "RC R2026/00000031";
               d.estado = "A";
               d.dataEstado = "";
           }),
           {"<doc:PaymentStatus><doc:PaymentStatus>A</doc:PaymentStatus><doc:PaymentStatusDate>2026-12-01T00:00:00"});

    // An empty end time, vehicle and authority code must leave no empty elements behind, and a
    // customer's document must hold nothing of a supplier.
    transporte("transport to a customer", Guia{},
               {"<ATCUD>JJ4Y3K7Q-5</ATCUD>", "<CustomerTaxID>123456789</CustomerTaxID><CustomerAddress>",
                "<CustomerName>Cliente Ávila &amp; Filhos, Lda</CustomerName><AddressTo>",
                "<OrderReferences><OriginatingON>GR A2026/7</OriginatingON></OrderReferences>",
                "<MovementStartTime>2026-12-01T10:30:00</MovementStartTime><Line>"},
               {"MovementEndTime", "VehicleID", "ATDocCodeID", "Supplier", std::string(211, 'x')});
    // For a supplier just the tax number is sent, not the name or address. A start time without
    // seconds gets ":00", and the end time stands before the start time because the format orders
    // them so.
    transporte("transport from a supplier, with end time and vehicle",
               guia([](Guia& g) {
                   g.lado = "F";
                   g.fim = "2026-12-01T18:00:00";
                   g.matricula = "12-AB-34";
                   g.inicio = "2026-12-01T07:05";
               }),
               {"<SupplierTaxID>123456789</SupplierTaxID><AddressTo>",
                "<MovementEndTime>2026-12-01T18:00:00</MovementEndTime><MovementStartTime>2026-12-01T07:05:00",
                "<VehicleID>12-AB-34</VehicleID>"},
               {"CustomerAddress", "CustomerName", "CustomerTaxID", "SupplierName", "SupplierAddress"});
    // An empty ATCUD goes out as "0", since that element is mandatory, and the code of the first
    // sending travels along.
    transporte("goods of third parties, sent again with the authority's code",
               guia([](Guia& g) {
                   g.estado = "T";
                   g.classe = "GT";
                   g.atDocCodeID = "AT1234567890";
                   g.atcud = "";
               }),
               {"<ATCUD>0</ATCUD><ATDocCodeID>AT1234567890</ATDocCodeID><MovementStatus>T</MovementStatus>"});
    // Without a tax number neither of the two tax number elements is written, but the customer's
    // address still is.
    transporte("return from a customer without tax number", guia([](Guia& g) {
                   g.classe = "GD";
                   g.nif = "";
               }),
               {"<MovementType>GD</MovementType><CustomerAddress>"}, {"CustomerTaxID", "SupplierTaxID"});
    return v;
}

// Runs the real components against a fake authority that records what it receives. One authority
// serves the whole suite, while its records and the settings are renewed for each test.
class PedidosAT : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        fake_ = new test::FakeAuthority();
        // The result is kept and checked in SetUp, where a failed start stops each test with the
        // authority's log.
        started_ = fake_->start();
    }
    static void TearDownTestSuite() {
        delete fake_;
        fake_ = nullptr;
    }
    void SetUp() override {
        ASSERT_TRUE(started_) << "the stand-in authority did not start: " << fake_->log();
        // The tests count records, so those of the test before must be gone.
        fake_->clear();
        // The settings send the components to the fake authority, so they have to be in place
        // before a test creates one.
        settings_ = std::make_unique<test::ScopedSettings>(fake_->settingsText());
    }
    void TearDown() override { settings_.reset(); }

    // Static because the suite's set-up and tear-down run without a test object.
    static test::FakeAuthority* fake_;
    static bool started_;
    std::unique_ptr<test::ScopedSettings> settings_;
};
test::FakeAuthority* PedidosAT::fake_ = nullptr;
bool PedidosAT::started_ = false;

// Each case must arrive as exactly one request with the right operation, pass the schema, and hold
// or lack the pieces it lists.
TEST_F(PedidosAT, EveryRequestFollowsThePublishedFormat) {
    const auto lista = casos();
    for (const auto& k : lista) {
        SCOPED_TRACE(k.nome);
        fake_->clear();
        // New components for each case, so that no entry or error of the case before can reach
        // this one.
        auto fatura = ATComunicacaoFatura::Cria();
        auto guia = ATComunicacaoTransporte::Cria();
        fatura->Timeout = guia->Timeout = 30; // generous: the machine may be loaded
        auto r = k.envia(*fatura, *guia);
        // Just one of the two components was used, so one of the two texts is empty and the other
        // tells what went wrong.
        EXPECT_TRUE(r) << fatura->UltimoErro().Descricao << guia->UltimoErro().Descricao;
        auto rec = fake_->records();
        // Stops the test here, because the lines below read the first record.
        ASSERT_EQ(rec.size(), 1u);
        EXPECT_EQ(rec[0].value("operation", ""), k.operacao);
        const std::string corpo = rec[0].value("body", "");
        // An empty answer means that the schema takes the body; otherwise the text says why not.
        EXPECT_EQ(test::validaEsquemaAT(corpo), "") << corpo;
        for (const auto& t : k.contem) EXPECT_NE(corpo.find(t), std::string::npos) << t << "\n" << corpo;
        for (const auto& t : k.ausente) EXPECT_EQ(corpo.find(t), std::string::npos) << t << "\n" << corpo;
    }
    // Counts 22 registrations, 3 status changes and 4 transports. Losing a case, or a turn of the
    // loop over working classes, fails here instead of going unseen.
    EXPECT_GE(lista.size(), 29u);
}

// Requests the service could not take are not sent.
TEST_F(PedidosAT, DocumentsTheFormatCannotCarryAreNotSent) {
    auto semEntradas = com([](Documento& d) { d.entradas.clear(); });
    // A receipt has to name the invoices it settles, and the default entry has no references, so
    // changing class and number is enough to make it one the format cannot carry.
    auto reciboSemDocumento = com([](Documento& d) {
        d.classe = "RC";
        d.numero = "RC R2026/1";
    });
    for (const auto& d : {semEntradas, reciboSemDocumento}) {
        auto c = ATComunicacaoFatura::Cria();
        EXPECT_FALSE(regista(*c, d)) << d.classe;
        EXPECT_EQ(c->UltimoErro().Numero, erro::PedidoInvalido) << d.classe;
    }
    // The refusal must come before anything is sent: an error number alone would not show that.
    EXPECT_TRUE(fake_->records().empty());
}

// The schema is strict enough to catch the faults a request may have.
TEST_F(PedidosAT, SchemaRefusesWhatTheServiceRefuses) {
    auto c = ATComunicacaoFatura::Cria();
    c->Timeout = 30;
    // The order and the exemption code are added so that the swaps below have those elements to
    // change.
    ASSERT_TRUE(regista(*c, com([](Documento& d) {
                            d.entradas[0].origens = {{"NE NE2026/3", "2026-11-28"}};
                            d.entradas[0].motivo = "M07";
                        })));
    auto g = ATComunicacaoTransporte::Cria();
    g->Timeout = 30;
    ASSERT_TRUE(envia(*g, Guia{}));
    auto rec = fake_->records();
    ASSERT_EQ(rec.size(), 2u);
    const std::string fatura = rec[0].value("body", ""), transporte = rec[1].value("body", "");
    // Both requests must pass unchanged. Otherwise a later refusal could come from something other
    // than the swap.
    ASSERT_EQ(test::validaEsquemaAT(fatura), "");
    ASSERT_EQ(test::validaEsquemaAT(transporte), "");
    // One swap of text in one of the two requests. Besides wrong values it covers wrong element
    // names, a missing or wrong namespace prefix, an unexpected attribute and an element that must
    // be there.
    struct Troca {
        const std::string* corpo;
        std::string de, para;
    } trocas[] = {
        {&fatura, "<doc:TaxCountryRegion>PT</doc:TaxCountryRegion>", "<doc:TaxCountry>PT</doc:TaxCountry>"},
        {&fatura, "<doc:TaxExemptionCode>M07</doc:TaxExemptionCode>",
         "<doc:TaxExemptionReason>M07</doc:TaxExemptionReason>"},
        {&fatura, "<doc:TaxExemptionCode>M07</doc:TaxExemptionCode>", "<doc:TaxExemptionCode>7</doc:TaxExemptionCode>"},
        {&fatura, "<doc:InvoiceDate>2026-12-01</doc:InvoiceDate>", "<doc:InvoiceDate>01-12-2026</doc:InvoiceDate>"},
        {&fatura, "<doc:SystemEntryDate>2026-12-01T10:11:12</doc:SystemEntryDate>",
         "<doc:SystemEntryDate>2026-12-01T10:11</doc:SystemEntryDate>"},
        {&fatura, "<doc:Amount>100.00</doc:Amount>", "<doc:Amount>100,00</doc:Amount>"},
        {&fatura, "<doc:HashCharacters>aKuZ</doc:HashCharacters>", "<doc:HashCharacters>aKu</doc:HashCharacters>"},
        {&fatura, "<doc:CustomerTaxIDCountry>PT</doc:CustomerTaxIDCountry>",
         "<doc:CustomerTaxIDCountry>pt</doc:CustomerTaxIDCountry>"},
        {&fatura, "<doc:InvoiceNo>FT A2026/00000001</doc:InvoiceNo>", "<doc:InvoiceNo>FTA2026/1</doc:InvoiceNo>"},
        {&fatura, "<doc:OrderDate>2026-11-28</doc:OrderDate>", "<OrderDate>2026-11-28</OrderDate>"},
        {&fatura, "<doc:TaxPointDate>", "<doc:TaxPointDate id=\"x\">"},
        {&transporte, "<ATCUD>JJ4Y3K7Q-5</ATCUD>", ""},
        {&transporte, "<PostalCode>4000-001</PostalCode>", "<PostalCode>4000001</PostalCode>"},
        {&transporte, "<CustomerName>", "<SupplierName>Outro</SupplierName><CustomerName>"},
        {&transporte, "<MovementDate>2026-12-01</MovementDate>", "<ns2:MovementDate>2026-12-01</ns2:MovementDate>"},
        {&transporte, "<MovementStartTime>2026-12-01T10:30:00<", "<MovementStartTime>2026-12-01T10:30:00:00<"},
    };
    for (const auto& t : trocas) {
        std::string mudado = *t.corpo;
        auto p = mudado.find(t.de);
        // Without this check a piece no longer in the request would leave nothing to swap, and
        // replace would throw on the position npos.
        ASSERT_NE(p, std::string::npos) << t.de;
        // Changes the first occurrence alone, so one fault at a time is put before the schema.
        mudado.replace(p, t.de.size(), t.para);
        EXPECT_NE(test::validaEsquemaAT(mudado), "") << t.de << " -> " << t.para;
    }
}


// ---------------------------------------------------------------------------
// The schema holds each published limit exactly: real requests, each changed
// in one value just inside or just outside one limit, are taken or refused
// as the limit says.
// ---------------------------------------------------------------------------

// A change of one request: the text of the `ocorrencia`-th element named
// `elemento` (its whole qualified name) becomes `valor`; or, with `elemento`
// empty, every text `de` becomes `para`.
struct Mudanca {
    // Holds one of two kinds of change. An empty elemento marks the second kind, so it must be
    // filled for the first.
    std::string elemento, valor;
    // Counts from 0. It is needed where an element holds another of the same name, as the status
    // changes do.
    int ocorrencia = 0;
    std::string de = {}, para = {};
};

// Sets the content of an element and leaves its tags alone.
Mudanca texto(std::string elemento, std::string valor, int ocorrencia = 0) {
    return {std::move(elemento), std::move(valor), ocorrencia};
}
// Replaces raw text, which can also remove, add or rename whole elements.
Mudanca troca(std::string de, std::string para) { return {"", "", 0, std::move(de), std::move(para)}; }

// The request changed, or "" when the text to change is not in it.
std::string aplica(std::string corpo, const Mudanca& m) {
    // An empty elemento selects the raw replacement.
    if (m.elemento.empty()) {
        auto p = corpo.find(m.de);
        if (p == std::string::npos) return {};
        // Goes on after the text just put in. A replacement that contains the searched text, such
        // as a closing tag followed by a new element, would otherwise be found again without end.
        for (; p != std::string::npos; p = corpo.find(m.de, p + m.para.size())) corpo.replace(p, m.de.size(), m.para);
        return corpo;
    }
    // The opening tag is matched with its ">" and therefore without attributes; an element that
    // has some is not found.
    const std::string abre = "<" + m.elemento + ">", fecha = "</" + m.elemento + ">";
    std::size_t p = 0;
    // Each turn starts one character after the last hit. For the inner InvoiceStatus of a status
    // change, occurrence 1, the first turn finds the outer element and the second the one inside
    // it.
    for (int i = 0; i <= m.ocorrencia; ++i) {
        p = corpo.find(abre, i == 0 ? 0 : p + 1);
        if (p == std::string::npos) return {};
    }
    // Takes the nearest closing tag. This is right for an element without children of its own
    // name; the outer of two nested ones would be paired with the inner closing tag.
    auto f = corpo.find(fecha, p);
    if (f == std::string::npos) return {};
    return corpo.replace(p + abre.size(), f - p - abre.size(), m.valor);
}

// A text of exactly `n` characters, with characters of two bytes in it (the
// limits count characters, not bytes).
std::string letras(std::size_t n) {
    std::string r;
    // Every third character, from the first on, takes two bytes: letras(60) has 20 of them and so
    // 80 bytes. A limit counted in bytes would refuse it.
    for (std::size_t i = 0; i < n; ++i) r += i % 3 == 0 ? "ç" : "a";
    return r;
}

// A document number of the invoice service of exactly `n` characters.
std::string numeroDe(std::size_t n) { return "FT " + std::string(n - 5, 'A') + "/1"; }

// The requests come from the real components, so the limits are tried on what is really sent.
// First each starting body has to pass unchanged; then the table changes one thing at a time and
// compares the verdict.
TEST_F(PedidosAT, SchemaHoldsEveryPublishedLimitExactly) {
    auto fc = ATComunicacaoFatura::Cria();
    fc->Timeout = 30;
    // Sends once and returns the body received, or an empty text unless exactly one request
    // arrived.
    auto pede = [&](auto envio) {
        fake_->clear();
        // The message is read after the sending and through the captured fc, which the sender has
        // just replaced, so it shows the error of the component that failed.
        EXPECT_TRUE(envio()) << fc->UltimoErro().Descricao;
        auto rec = fake_->records();
        return rec.size() == 1 ? rec[0].value("body", "") : std::string();
    };
    // Makes a new component for each request, because regista adds entries to the one it is given.
    auto registo = [&](const Documento& d) {
        return pede([&] {
            fc = ATComunicacaoFatura::Cria();
            fc->Timeout = 30;
            return regista(*fc, d);
        });
    };
    auto alteracao = [&](const Documento& d) {
        return pede([&] {
            fc = ATComunicacaoFatura::Cria();
            fc->Timeout = 30;
            return alteraEstado(*fc, d);
        });
    };
    // Holds every optional part the table changes later: an order with its date, a reference, a
    // second entry with an amount and an exemption code, and withholding. A change aimed at an
    // element the request does not have would stop the test.
    const std::string fatura = registo(com([](Documento& d) {
        d.entradas = {{100, 23, "IVA", "PT", "NOR", 23, "", "C", "2026-12-01", 0, {{"NE NE2026/3", "2026-11-28"}},
                       {{"FT A2026/00000001", "2026-11-02"}}},
                      {2, 0.2, "IS", "PT", "17.2", 0, "M07", "C", ""}};
        d.tipoRetencao = "IRS";
        d.retencao = 25;
    }));
    // The default entry is enough here: the table changes the number, class, status and tax of a
    // working document.
    const std::string trabalho = registo(com([](Documento& d) {
        d.classe = "OR";
        d.numero = "OR OR2026/4";
    }));
    // The discount and the settled invoice are given so that SettlementAmount and OriginatingON
    // are there to change.
    const std::string recibo = registo(com([](Documento& d) {
        d.classe = "RC";
        d.numero = "RC R2026/00000031";
        d.entradas = {{97.5, 22.43, "IVA", "PT", "NOR", 23, "", "C", "", 2.5, {}, {{"FT A2026/00000001", "2026-11-02"}}}};
    }));
    // The status requests repeat the name of the status element inside itself, which is why the
    // table addresses them with occurrence 1.
    const std::string novoEstadoFatura = alteracao(com([](Documento& d) { d.estado = "A"; }));
    const std::string novoEstadoTrabalho = alteracao(com([](Documento& d) {
        d.classe = "NE";
        d.numero = "NE NE2026/3";
        d.estado = "F";
    }));
    const std::string novoEstadoRecibo = alteracao(com([](Documento& d) {
        d.classe = "RC";
        d.numero = "RC R2026/00000031";
        d.estado = "A";
    }));
    std::string transporte;
    {
        fake_->clear();
        auto g = ATComunicacaoTransporte::Cria();
        g->Timeout = 30;
        // The end time, the vehicle and the authority's code are empty by default and would leave
        // their elements out, so they are filled for the table.
        ASSERT_TRUE(envia(*g, guia([](Guia& x) {
            x.fim = "2026-12-01T18:00:00";
            x.matricula = "12-AB-34";
            x.atDocCodeID = "AT1234567890";
        }))) << g->UltimoErro().Descricao;
        // at() throws when nothing arrived, instead of reading past the end.
        transporte = fake_->records().at(0).value("body", "");
    }
    // Pointers avoid copying the bodies, which an initializer list of strings would do.
    for (const std::string* corpo : std::initializer_list<const std::string*>{
             &fatura, &trabalho, &recibo, &novoEstadoFatura, &novoEstadoTrabalho, &novoEstadoRecibo, &transporte})
        ASSERT_EQ(test::validaEsquemaAT(*corpo), "") << *corpo;

    // The deletion requests, which the library does not send, in the same
    // envelope: a list of documents or a period, and the reason.
    auto apagar = [&](const char* operacao, const std::string& conteudo) {
        // Keeps everything before and after the invoice request, so the deletion travels in a real
        // envelope with its user token. The opening tag is searched without ">" because it carries
        // attributes.
        const auto a = fatura.find("<doc:RegisterInvoiceRequest"), f = fatura.find("</doc:RegisterInvoiceRequest>");
        // The prefix was declared on the element cut out, so the new one has to declare it again.
        return fatura.substr(0, a) + "<doc:" + operacao + " xmlns:doc=\"http://factemi.at.min_financas.pt/documents\">" +
               "<doc:eFaturaMDVersion>0.0.1</doc:eFaturaMDVersion><doc:TaxRegistrationNumber>501234567"
               "</doc:TaxRegistrationNumber>" +
               conteudo + "</doc:" + operacao + ">" + fatura.substr(f + std::string("</doc:RegisterInvoiceRequest>").size());
    };
    // Also used below to build the text that a replacement searches for, so it has to stand in the
    // request exactly as written here.
    const std::string cabFatura = "<doc:InvoiceNo>FT A2026/1</doc:InvoiceNo><doc:ATCUD>0</doc:ATCUD><doc:InvoiceDate>"
                                  "2026-12-01</doc:InvoiceDate><doc:InvoiceType>FT</doc:InvoiceType>"
                                  "<doc:SelfBillingIndicator>0</doc:SelfBillingIndicator><doc:CustomerTaxID>"
                                  "123456789</doc:CustomerTaxID><doc:CustomerTaxIDCountry>PT</doc:CustomerTaxIDCountry>";
    // A number as short as "NE A/1" and a customer tax number of one character keep to the limits,
    // so they pass as they are.
    const std::string cabTrabalho = "<doc:DocumentNumber>NE A/1</doc:DocumentNumber><doc:ATCUD>0</doc:ATCUD>"
                                    "<doc:WorkDate>2026-12-01</doc:WorkDate><doc:WorkType>NE</doc:WorkType>"
                                    "<doc:CustomerTaxID>1</doc:CustomerTaxID><doc:CustomerTaxIDCountry>PT"
                                    "</doc:CustomerTaxIDCountry>";
    const std::string cabRecibo = "<doc:PaymentRefNo>RC A/1</doc:PaymentRefNo><doc:ATCUD>0</doc:ATCUD>"
                                  "<doc:TransactionDate>2026-12-01</doc:TransactionDate><doc:PaymentType>RC"
                                  "</doc:PaymentType><doc:CustomerTaxID>1</doc:CustomerTaxID>"
                                  "<doc:CustomerTaxIDCountry>PT</doc:CustomerTaxIDCountry>";
    // The other way to say what to delete. The table shows that a period may stand in place of the
    // list, but not together with it.
    const std::string periodo = "<doc:dateRange><doc:StartDate>2026-12-01</doc:StartDate><doc:EndDate>2026-12-31"
                                "</doc:EndDate></doc:dateRange>";
    // The length is an argument because the reason has a limit at both ends: 10 and 500 characters
    // pass, 9 and 501 do not.
    auto motivo = [](std::size_t n) { return "<doc:reason>" + letras(n) + "</doc:reason>"; };
    // Starts at the shortest reason allowed; the other two use lengths inside the range.
    const std::string apagaFaturas = apagar("DeleteInvoiceRequest", "<doc:documentsList><doc:invoice>" + cabFatura +
                                                                         "</doc:invoice></doc:documentsList>" + motivo(10));
    const std::string apagaTrabalho = apagar("DeleteWorkRequest", "<doc:documentsList><doc:work>" + cabTrabalho +
                                                                      "</doc:work></doc:documentsList>" + motivo(12));
    const std::string apagaRecibos = apagar("DeletePaymentRequest", "<doc:documentsList><doc:payment>" + cabRecibo +
                                                                        "</doc:payment></doc:documentsList>" + motivo(40));
    // These bodies are put together by hand, so they too must pass before a change to them can
    // prove anything.
    for (const auto* corpo : {&apagaFaturas, &apagaTrabalho, &apagaRecibos})
        ASSERT_EQ(test::validaEsquemaAT(*corpo), "") << *corpo;

    // Answers in the services' formats.
    const std::string respostaFatura =
        "<env:Envelope xmlns:env=\"http://schemas.xmlsoap.org/soap/envelope/\"><env:Body><ns2:RegisterInvoiceResponse "
        "xmlns:ns2=\"http://factemi.at.min_financas.pt/documents\"><ns2:Response><ns2:CodigoResposta>0"
        "</ns2:CodigoResposta><ns2:Mensagem>OK</ns2:Mensagem><ns2:DataOperacao>2026-12-01T10:11:12.345"
        "</ns2:DataOperacao></ns2:Response></ns2:RegisterInvoiceResponse></env:Body></env:Envelope>";
    // The outer element is qualified and its children are not, as in the transport requests, so
    // the table names the children without a prefix.
    const std::string respostaTransporte =
        "<env:Envelope xmlns:env=\"http://schemas.xmlsoap.org/soap/envelope/\"><env:Body>"
        "<ns2:envioDocumentoTransporteResponseElem xmlns:ns2=\"https://servicos.portaldasfinancas.gov.pt/sgdtws/"
        "documentosTransporte/\"><ResponseStatus><ReturnCode>0</ReturnCode><ReturnMessage>OK</ReturnMessage>"
        "</ResponseStatus><DocumentNumber>GR A/1</DocumentNumber><ATCUD>0</ATCUD><ATDocCodeID>AT1</ATDocCodeID>"
        "</ns2:envioDocumentoTransporteResponseElem></env:Body></env:Envelope>";

    // One change of one body and the verdict it must get.
    struct Limite {
        const std::string* corpo;
        Mudanca mudanca;
        // True when the schema must still take the changed body.
        bool aceite;
    };
    // Short names that keep the rows of the table readable: the invoice, the working document, the
    // receipt and the transport document.
    const std::string* F = &fatura;
    const std::string* W = &trabalho;
    const std::string* R = &recibo;
    const std::string* T = &transporte;
    // Most limits come as a pair, the last value taken and the first refused: 60 and 61
    // characters, a percentage of 100 and 100.01, 9999999999999.99 and 10000000000000. Both are
    // needed, since a schema too loose fails the second and one too tight the first. "-0.00"
    // passes because it equals zero. Dates are checked against the calendar: 2024-02-29 exists and
    // 2026-02-29 does not. Removing an element shows whether it is optional.
    const std::vector<Limite> limites = {
        // The service's version: the dots of its pattern stand for any character.
        {F, texto("doc:eFaturaMDVersion", "0.0.1"), true},
        {F, texto("doc:eFaturaMDVersion", "0x0y1"), true},
        {F, texto("doc:eFaturaMDVersion", "0.0.2"), false},
        {F, texto("doc:eFaturaMDVersion", "0.0.10"), false},
        {&novoEstadoFatura, texto("doc:eFaturaMDVersion", "0-0-1"), true},
        {&novoEstadoFatura, texto("doc:eFaturaMDVersion", "1.0.0"), false},
        {F, texto("doc:AuditFileVersion", "1.00_01"), true},
        {F, texto("doc:AuditFileVersion", "inexistente"), true},
        {F, texto("doc:AuditFileVersion", "1.05_01"), false},
        {F, texto("doc:AuditFileVersion", "1x04_01"), false},
        {F, texto("doc:AuditFileVersion", ""), false},
        // Tax numbers: integers from 100000000 to 999999999.
        {F, texto("doc:TaxRegistrationNumber", "100000000"), true},
        {F, texto("doc:TaxRegistrationNumber", "999999999"), true},
        {F, texto("doc:TaxRegistrationNumber", "099999999"), false},
        {F, texto("doc:TaxRegistrationNumber", "012345678"), false},
        {F, texto("doc:TaxRegistrationNumber", "1000000000"), false},
        {F, texto("doc:TaxRegistrationNumber", "12345678A"), false},
        {&novoEstadoRecibo, texto("doc:TaxRegistrationNumber", "99999999"), false},
        {F, texto("doc:TaxEntity", letras(20)), true},
        {F, texto("doc:TaxEntity", letras(21)), false},
        {F, texto("doc:TaxEntity", ""), false},
        {F, texto("doc:SoftwareCertificateNumber", "0"), true},
        {F, texto("doc:SoftwareCertificateNumber", "-1"), false},
        // Document numbers.
        {F, texto("doc:InvoiceNo", numeroDe(60)), true},
        {F, texto("doc:InvoiceNo", numeroDe(61)), false},
        {F, texto("doc:InvoiceNo", "F/T^ A/1"), true},
        {F, texto("doc:InvoiceNo", "FTA2026/1"), false},
        {F, texto("doc:InvoiceNo", "FT A^1/1"), false},
        {F, texto("doc:InvoiceNo", "FT /1"), false},
        {F, texto("doc:InvoiceNo", "FT A2026/"), false},
        {F, texto("doc:InvoiceNo", "FT A2026/1a"), false},
        {W, texto("doc:DocumentNumber", "OR " + std::string(55, 'B') + "/1"), true},
        {W, texto("doc:DocumentNumber", "OR " + std::string(56, 'B') + "/1"), false},
        {R, texto("doc:PaymentRefNo", "RC R/0"), true},
        {R, texto("doc:PaymentRefNo", "RC R/a"), false},
        {F, texto("doc:ATCUD", letras(100)), true},
        {F, texto("doc:ATCUD", letras(101)), false},
        {F, texto("doc:ATCUD", ""), false},
        // Dates and date-times: any the types take, fractions and zones included.
        {F, texto("doc:InvoiceDate", "2024-02-29"), true},
        {F, texto("doc:InvoiceDate", "2026-02-29"), false},
        {F, texto("doc:InvoiceDate", "2026-12-01Z"), true},
        {F, texto("doc:InvoiceDate", "01-12-2026"), false},
        {F, texto("doc:InvoiceStatusDate", "2026-12-01T10:11:12.5"), true},
        {F, texto("doc:InvoiceStatusDate", "2026-12-01T10:11:12+01:00"), true},
        {F, texto("doc:InvoiceStatusDate", "2026-12-01T10:61:12"), false},
        {F, texto("doc:SystemEntryDate", "2026-12-01T23:59:59Z"), true},
        {F, texto("doc:SystemEntryDate", "2026-12-01 10:11:12"), false},
        // Classes.
        {F, texto("doc:InvoiceType", "FR"), true},
        {F, texto("doc:InvoiceType", "RP"), true},
        {F, texto("doc:InvoiceType", "RA"), true},
        {F, texto("doc:InvoiceType", "AA"), false},
        {F, texto("doc:InvoiceType", "VD"), false},
        {F, texto("doc:InvoiceType", "TD"), false},
        {F, texto("doc:InvoiceType", "DC"), false},
        {W, texto("doc:WorkType", "PF"), true},
        {W, texto("doc:WorkType", "RP"), true},
        {W, texto("doc:WorkType", "RE"), true},
        {W, texto("doc:WorkType", "CS"), true},
        {W, texto("doc:WorkType", "LD"), true},
        {W, texto("doc:WorkType", "RA"), true},
        {W, texto("doc:WorkType", "DC"), false},
        {W, texto("doc:WorkType", "FT"), false},
        {R, texto("doc:PaymentType", "RG"), false},
        // Indicators.
        {F, texto("doc:SelfBillingIndicator", "1"), true},
        {F, texto("doc:SelfBillingIndicator", "2"), false},
        {F, texto("doc:CashVATSchemeIndicator", "1"), true},
        {F, texto("doc:CashVATSchemeIndicator", "-1"), false},
        {F, texto("doc:PaperLessIndicator", ""), true},
        {F, texto("doc:PaperLessIndicator", "2"), false},
        // The customer.
        {F, texto("doc:CustomerTaxID", letras(30)), true},
        {F, texto("doc:CustomerTaxID", letras(31)), false},
        {F, texto("doc:CustomerTaxID", ""), false},
        {F, texto("doc:CustomerTaxIDCountry", "Desconhecido"), true},
        {F, texto("doc:CustomerTaxIDCountry", "ES"), true},
        {F, texto("doc:CustomerTaxIDCountry", "es"), false},
        {F, texto("doc:CustomerTaxIDCountry", "ESP"), false},
        // Statuses: at registration, and the new status of a change.
        {F, texto("doc:InvoiceStatus", "S"), true},
        {F, texto("doc:InvoiceStatus", "F"), true},
        {F, texto("doc:InvoiceStatus", "R"), false},
        {W, texto("doc:WorkStatus", "F"), true},
        {W, texto("doc:WorkStatus", "S"), false},
        {R, texto("doc:PaymentStatus", "A"), true},
        {R, texto("doc:PaymentStatus", "S"), false},
        {R, texto("doc:PaymentStatus", "F"), false},
        {&novoEstadoFatura, texto("doc:InvoiceStatus", "F", 1), true},
        {&novoEstadoFatura, texto("doc:InvoiceStatus", "N", 1), true},
        {&novoEstadoFatura, texto("doc:InvoiceStatus", "S", 1), false},
        {&novoEstadoFatura, texto("doc:InvoiceStatus", "R", 1), false},
        {&novoEstadoTrabalho, texto("doc:WorkStatus", "A", 1), true},
        {&novoEstadoTrabalho, texto("doc:WorkStatus", "S", 1), false},
        {&novoEstadoRecibo, texto("doc:PaymentStatus", "N", 1), true},
        {&novoEstadoRecibo, texto("doc:PaymentStatus", "F", 1), false},
        // The signature characters and the activity code.
        {F, texto("doc:HashCharacters", "0"), true},
        {F, texto("doc:HashCharacters", "çç+/"), true},
        {F, texto("doc:HashCharacters", "ab^c"), false},
        {F, texto("doc:HashCharacters", "abc"), false},
        {F, texto("doc:HashCharacters", "abcde"), false},
        {F, texto("doc:EACCode", "00000"), true},
        {F, texto("doc:EACCode", "4711"), false},
        {F, texto("doc:EACCode", "471900"), false},
        {F, texto("doc:EACCode", "4719a"), false},
        {F, troca("<doc:EACCode>47190</doc:EACCode>", ""), true},
        // Line summaries.
        {F, texto("doc:OriginatingON", letras(60)), true},
        {F, texto("doc:OriginatingON", letras(61)), false},
        {F, texto("doc:OrderDate", "2026-11-30"), true},
        {F, texto("doc:OrderDate", "2026-11-31"), false},
        {F, troca("<doc:OrderDate>2026-11-28</doc:OrderDate>", ""), true},
        {F, texto("doc:Reference", letras(60)), true},
        {F, texto("doc:Reference", letras(61)), false},
        {F, texto("doc:TaxPointDate", "2026-06-31"), false},
        {F, texto("doc:DebitCreditIndicator", "D"), true},
        {F, texto("doc:DebitCreditIndicator", "X"), false},
        {F, texto("doc:Amount", "0"), true},
        {F, texto("doc:Amount", "-0.00"), true},
        {F, texto("doc:Amount", "-0.01"), false},
        {F, texto("doc:Amount", "9999999999999.99"), true},
        {F, texto("doc:Amount", "9999999999999.991"), false},
        {F, texto("doc:Amount", "10000000000000"), false},
        {F, texto("doc:Amount", "100,00"), false},
        {F, texto("doc:TaxType", "NS"), true},
        {F, texto("doc:TaxType", "IRS"), false},
        {F, texto("doc:TaxCountryRegion", "PT-AC"), true},
        {F, texto("doc:TaxCountryRegion", "ES"), true},
        {F, texto("doc:TaxCountryRegion", "PT-XX"), false},
        {F, texto("doc:TaxCountryRegion", "pt"), false},
        {F, texto("doc:TaxCode", "ABCDEFGH.1"), true},
        {F, texto("doc:TaxCode", "ABCDEFGH.12"), false},
        {F, texto("doc:TaxCode", "17.3.1"), true},
        {F, texto("doc:TaxCode", "N-R"), false},
        {F, texto("doc:TaxCode", ""), false},
        {F, texto("doc:TaxPercentage", "100"), true},
        {F, texto("doc:TaxPercentage", "100.01"), false},
        {F, texto("doc:TaxPercentage", "0"), true},
        {F, texto("doc:TaxPercentage", "-0.01"), false},
        {F, texto("doc:TaxPercentage", "150"), false},
        {F, texto("doc:TotalTaxAmount", "9999999999999.99"), true},
        {F, texto("doc:TotalTaxAmount", "-1"), false},
        {F, texto("doc:TaxExemptionCode", "M01M02"), true},
        {F, texto("doc:TaxExemptionCode", "M99"), true},
        {F, texto("doc:TaxExemptionCode", "M1"), false},
        {F, texto("doc:TaxExemptionCode", "M01X"), false},
        {F, texto("doc:TaxExemptionCode", "m01"), false},
        {F, texto("doc:TaxExemptionCode", ""), false},
        // An invoice's line names its tax; a working document's need not.
        {F, troca("<doc:Tax><doc:TaxType>IVA</doc:TaxType><doc:TaxCountryRegion>PT</doc:TaxCountryRegion>"
                  "<doc:TaxCode>NOR</doc:TaxCode><doc:TaxPercentage>23</doc:TaxPercentage></doc:Tax>",
                  ""),
         false},
        {W, troca("<doc:Tax><doc:TaxType>IVA</doc:TaxType><doc:TaxCountryRegion>PT</doc:TaxCountryRegion>"
                  "<doc:TaxCode>NOR</doc:TaxCode><doc:TaxPercentage>23</doc:TaxPercentage></doc:Tax>",
                  ""),
         true},
        {R, texto("doc:SettlementAmount", "0"), true},
        {R, texto("doc:SettlementAmount", "-2.50"), false},
        {R, texto("doc:OriginatingON", letras(61)), false},
        // Totals and withholding.
        {F, texto("doc:GrossTotal", "9999999999999.99"), true},
        {F, texto("doc:GrossTotal", "10000000000000.00"), false},
        {F, texto("doc:NetTotal", "-150.01"), false},
        {F, texto("doc:TaxPayable", "0.00"), true},
        {F, texto("doc:WithholdingTaxType", "IS"), true},
        {F, texto("doc:WithholdingTaxType", "IR"), false},
        {F, texto("doc:WithholdingTaxAmount", "-25.00"), false},
        // The channel: any system text, even empty; the version optional.
        {F, troca("</doc:InvoiceData>", "</doc:InvoiceData><doc:CanalRegisto><doc:Sistema></doc:Sistema>"
                                        "</doc:CanalRegisto>"),
         true},
        {F, troca("</doc:InvoiceData>", "</doc:InvoiceData><doc:CanalRegisto><doc:Versao>1</doc:Versao>"
                                        "</doc:CanalRegisto>"),
         false},
        // Deletions.
        {&apagaFaturas, texto("doc:reason", letras(500)), true},
        {&apagaFaturas, texto("doc:reason", letras(501)), false},
        {&apagaFaturas, texto("doc:reason", letras(9)), false},
        {&apagaFaturas, texto("doc:InvoiceType", "VD"), false},
        {&apagaFaturas, troca("</doc:invoice></doc:documentsList>", "</doc:invoice><doc:invoice>" + cabFatura +
                                                                        "</doc:invoice></doc:documentsList>"),
         true},
        {&apagaFaturas, troca("<doc:documentsList><doc:invoice>" + cabFatura + "</doc:invoice></doc:documentsList>",
                              periodo),
         true},
        {&apagaFaturas, troca("<doc:documentsList><doc:invoice>" + cabFatura + "</doc:invoice></doc:documentsList>",
                              "<doc:documentsList></doc:documentsList>"),
         false},
        {&apagaFaturas, troca("</doc:documentsList>", "</doc:documentsList>" + periodo), false},
        {&apagaFaturas, troca("<doc:reason>", "<doc:CanalRegisto><doc:Sistema>S</doc:Sistema></doc:CanalRegisto>"
                                              "<doc:reason>"),
         false},
        {&apagaFaturas, troca("DeleteInvoiceRequest", "DeleteWorkRequest"), false},
        {&apagaTrabalho, texto("doc:reason", letras(10)), true},
        {&apagaTrabalho, texto("doc:WorkType", "DC"), false},
        {&apagaTrabalho, troca("<doc:documentsList><doc:work>" + cabTrabalho + "</doc:work></doc:documentsList>",
                               periodo),
         true},
        {&apagaRecibos, texto("doc:reason", letras(500)), true},
        {&apagaRecibos, texto("doc:PaymentType", "RG"), false},
        {&apagaRecibos, troca("<doc:documentsList><doc:payment>" + cabRecibo + "</doc:payment></doc:documentsList>",
                              periodo),
         true},
        {&apagaRecibos, troca("</doc:reason>", "</doc:reason><doc:CanalRegisto><doc:Sistema>S</doc:Sistema>"
                                               "<doc:Versao>2</doc:Versao></doc:CanalRegisto>"),
         true},
        {&apagaFaturas, troca("<doc:documentsList><doc:invoice>" + cabFatura + "</doc:invoice></doc:documentsList>",
                              "<doc:documentsList><doc:work>" + cabTrabalho + "</doc:work></doc:documentsList>"),
         false},
        // The answers.
        {&respostaFatura, texto("ns2:Mensagem", std::string(256, 'm')), true},
        {&respostaFatura, texto("ns2:Mensagem", std::string(257, 'm')), false},
        {&respostaFatura, troca("RegisterInvoiceResponse", "DeletePaymentResponse"), true},
        {&respostaTransporte, texto("ReturnMessage", std::string(256, 'm')), true},
        {&respostaTransporte, texto("ReturnMessage", std::string(257, 'm')), false},
        {&respostaTransporte, troca("<ReturnMessage>OK</ReturnMessage>", ""), true},
        {&respostaTransporte, texto("DocumentNumber", std::string(61, 'n')), false},
        {&respostaTransporte, texto("ATDocCodeID", std::string(200, 'c')), true},
        {&respostaTransporte, texto("ATDocCodeID", std::string(201, 'c')), false},

        // The transport service.
        {T, texto("TaxRegistrationNumber", "999999999"), true},
        {T, texto("TaxRegistrationNumber", "099999999"), false},
        {T, texto("CompanyName", letras(100)), true},
        {T, texto("CompanyName", letras(101)), false},
        {T, texto("CompanyName", ""), false},
        {T, texto("Addressdetail", letras(210)), true},
        {T, texto("Addressdetail", letras(211)), false},
        {T, texto("City", letras(50)), true},
        {T, texto("City", letras(51)), false},
        {T, texto("City", ""), false},
        {T, troca("<City>Porto</City>", ""), true},
        {T, texto("PostalCode", "4000-001"), true},
        {T, texto("PostalCode", "4000001"), false},
        {T, troca("<PostalCode>4000-001</PostalCode>", ""), true},
        {T, texto("Country", ""), true},
        {T, texto("Country", "ES"), false},
        {T, troca("<Country>PT</Country>", ""), true},
        {T, troca("<AddressTo><Addressdetail>Rua do Cliente</Addressdetail><City>Porto</City><PostalCode>4000-001"
                  "</PostalCode><Country>PT</Country></AddressTo>",
                  "<AddressTo></AddressTo>"),
         true},
        {T, texto("DocumentNumber", letras(60)), true},
        {T, texto("DocumentNumber", letras(61)), false},
        {T, texto("DocumentNumber", "GR1"), true},
        {T, texto("ATCUD", letras(100)), true},
        {T, texto("ATCUD", letras(101)), false},
        {T, troca("<ATCUD>JJ4Y3K7Q-5</ATCUD>", ""), false},
        {T, texto("ATDocCodeID", letras(200)), true},
        {T, texto("ATDocCodeID", letras(201)), false},
        {T, texto("MovementStatus", "T"), true},
        {T, texto("MovementStatus", "A"), true},
        {T, texto("MovementStatus", "F"), false},
        {T, texto("MovementStatus", "R"), false},
        {T, texto("MovementDate", "2026-02-30"), false},
        {T, texto("MovementType", "GD"), true},
        {T, texto("MovementType", "GX"), false},
        {T, texto("CustomerTaxID", letras(20)), true},
        {T, texto("CustomerTaxID", letras(21)), false},
        {T, troca("<CustomerTaxID>123456789</CustomerTaxID>", "<SupplierTaxID>123456789</SupplierTaxID>"), true},
        {T, troca("<CustomerTaxID>123456789</CustomerTaxID>",
                  "<CustomerTaxID>123456789</CustomerTaxID><SupplierTaxID>123456789</SupplierTaxID>"),
         false},
        {T, texto("CustomerName", letras(100)), true},
        {T, texto("CustomerName", letras(101)), false},
        {T, texto("MovementStartTime", "2026-12-01T10:30:00.25+00:00"), true},
        {T, texto("MovementStartTime", "2026-12-01T10:30"), false},
        {T, texto("MovementEndTime", "2026-12-01T18:00:00Z"), true},
        {T, texto("VehicleID", letras(32)), true},
        {T, texto("VehicleID", letras(33)), false},
        {T, texto("OriginatingON", letras(60)), true},
        {T, texto("OriginatingON", letras(61)), false},
        {T, texto("ProductDescription", letras(200)), true},
        {T, texto("ProductDescription", letras(201)), false},
        {T, texto("ProductDescription", ""), false},
        {T, texto("Quantity", "-1.5"), true},
        {T, texto("Quantity", "1,5"), false},
        {T, texto("UnitOfMeasure", letras(20)), true},
        {T, texto("UnitOfMeasure", letras(21)), false},
        {T, texto("UnitOfMeasure", ""), false},
        {T, texto("UnitPrice", "-0.5"), true},
        {T, texto("UnitPrice", "abc"), false},
    };
    for (const auto& l : limites) {
        const auto& m = l.mudanca;
        // Names the change in a failure; without it the rows could not be told apart.
        SCOPED_TRACE(m.elemento.empty() ? m.de + " -> " + m.para : m.elemento + " = \"" + m.valor + "\"");
        const std::string mudado = aplica(*l.corpo, m);
        // An empty result means that the text to change was not found. Going on would test an
        // empty body, which says nothing about the limit.
        ASSERT_FALSE(mudado.empty()) << "not in the request: " << *l.corpo;
        const std::string veredito = test::validaEsquemaAT(mudado);
        // Compares two truths: the verdict is empty when the schema takes the body, and that must
        // agree with the row. The verdict is printed to show why a value was refused.
        EXPECT_EQ(veredito.empty(), l.aceite) << veredito;
    }
}

// ---------------------------------------------------------------------------
// The library never sends a value outside a published limit: each value it
// takes from the database or the caller, at its column's longest and at the
// limits' edges, is sent within the limits (cut, mapped or left out), or the
// document is not sent and the failure names the element and why.
// ---------------------------------------------------------------------------

TEST_F(PedidosAT, EveryValueIsSentWithinThePublishedLimits) {
    // Hides the type of the same name outside: here a case has no operation but may expect a
    // refusal.
    struct Caso {
        std::string nome;
        std::function<std::shared_ptr<void>(ATComunicacaoFatura&, ATComunicacaoTransporte&)> envia;
        std::vector<std::string> contem;  // in the request sent; none when it is refused
        std::vector<std::string> ausente; // not in the request sent
        // Also selects the branch in the loop below: empty means that the document has to be sent.
        std::string recusa = {};          // what the refusal names, when the document is not sent
    };
    std::vector<Caso> casos;
    // Adds a document that must be sent. The document is captured by value because the case runs
    // later, when the argument is gone.
    auto fatura = [&](std::string nome, Documento d, std::vector<std::string> contem, std::vector<std::string> ausente = {}) {
        casos.push_back({std::move(nome), [d](ATComunicacaoFatura& c, ATComunicacaoTransporte&) { return regista(c, d); },
                         std::move(contem), std::move(ausente)});
    };
    // Adds a document that must be refused, with the element the error text has to name.
    auto faturaRecusada = [&](std::string nome, Documento d, std::string recusa) {
        casos.push_back({std::move(nome), [d](ATComunicacaoFatura& c, ATComunicacaoTransporte&) { return regista(c, d); },
                         {}, {}, std::move(recusa)});
    };
    // Serves both outcomes: with a text in recusa the change must be refused, without one it must
    // be sent.
    auto estado = [&](std::string nome, Documento d, std::vector<std::string> contem, std::string recusa = {}) {
        casos.push_back({std::move(nome),
                         [d](ATComunicacaoFatura& c, ATComunicacaoTransporte&) { return alteraEstado(c, d); },
                         std::move(contem), {}, std::move(recusa)});
    };
    auto guiaEnviada = [&](std::string nome, Guia g, std::vector<std::string> contem, std::vector<std::string> ausente = {}) {
        casos.push_back({std::move(nome), [g](ATComunicacaoFatura&, ATComunicacaoTransporte& c) { return envia(c, g); },
                         std::move(contem), std::move(ausente)});
    };
    auto guiaRecusada = [&](std::string nome, Guia g, std::string recusa) {
        casos.push_back({std::move(nome), [g](ATComunicacaoFatura&, ATComunicacaoTransporte& c) { return envia(c, g); },
                         {}, {}, std::move(recusa)});
    };

    // Registration: the columns at their longest (number 60, ATCUD 100, tax
    // number 20, country 3, activity code 10, signature 200).
    const std::string numero60 = "FT " + std::string(51, '9') + "/12345";
    // The number is 3 + 51 + 6 = 60 characters long, at the limit. The three-letter country is no
    // code the service takes and becomes Desconhecido. The ten-digit activity code cannot be sent
    // and is left out.
    fatura("every column at its longest", com([&](Documento& d) {
               d.numero = numero60;
               d.atcud = letras(100);
               d.nifCliente = letras(20);
               d.paisCliente = "PRT";
               d.cae = "4719000000";
               d.hash = "aKuZ";
           }),
           {"<doc:InvoiceNo>" + numero60 + "</doc:InvoiceNo>", "<doc:ATCUD>" + letras(100) + "</doc:ATCUD>",
            "<doc:CustomerTaxID>" + letras(20) + "</doc:CustomerTaxID>",
            "<doc:CustomerTaxIDCountry>Desconhecido</doc:CustomerTaxIDCountry>"},
           {"EACCode"});
    fatura("the caller's longest customer tax number and establishment", com([](Documento& d) {
               d.nifCliente = letras(30);
               d.estabelecimento = letras(20);
           }),
           {"<doc:CustomerTaxID>" + letras(30) + "</doc:CustomerTaxID>", "<doc:TaxEntity>" + letras(20) + "</doc:TaxEntity>"});
    // Identifiers are refused and not cut, unlike the names and addresses further down: a cut
    // number would belong to another customer or document.
    faturaRecusada("a customer tax number past 30 characters", com([](Documento& d) { d.nifCliente = letras(31); }),
                   "CustomerTaxID");
    faturaRecusada("a document number past 60 characters", com([](Documento& d) { d.numero = numeroDe(61); }),
                   "InvoiceNo");
    // The form counts as well as the length: there has to be a space between the type and the
    // series.
    faturaRecusada("a document number without its series", com([](Documento& d) { d.numero = "FTA2026/1"; }),
                   "InvoiceNo");
    faturaRecusada("an ATCUD past 100 characters", com([](Documento& d) { d.atcud = letras(101); }), "ATCUD");
    // Blanks around the code are removed before its digits are counted, so a padded column does
    // not lose its code.
    fatura("an activity code of five digits", com([](Documento& d) { d.cae = " 47190 "; }),
           {"<doc:EACCode>47190</doc:EACCode>"});
    fatura("an activity code of four digits is left out", com([](Documento& d) { d.cae = "4711"; }), {}, {"EACCode"});
    fatura("an activity code of six digits is left out", com([](Documento& d) { d.cae = "471900"; }), {}, {"EACCode"});
    fatura("an activity code with a letter is left out", com([](Documento& d) { d.cae = "4719A"; }), {}, {"EACCode"});
    // The class passes as text and the number has the right form, so it is the list of classes
    // alone that stops this one.
    faturaRecusada("a legacy invoice class", com([](Documento& d) {
                       d.classe = "VD";
                       d.numero = "VD A2012/1";
                   }),
                   "InvoiceType");
    // The error names WorkType and not InvoiceType: the class is handled as a working document and
    // refused there.
    faturaRecusada("a conference document (DC)", com([](Documento& d) {
                       d.classe = "DC";
                       d.numero = "DC DC2017/1";
                   }),
                   "WorkType");
    // Nine digits, but the value is below 100000000, so it is not a tax number the service takes.
    faturaRecusada("an issuer tax number with a leading zero", com([](Documento& d) { d.emitente = "012345678"; }),
                   "TaxRegistrationNumber");
    faturaRecusada("a status the service does not know", com([](Documento& d) { d.estado = "R"; }), "InvoiceStatus");
    faturaRecusada("a signature with \"^\"", com([](Documento& d) { d.hash = "ab^c"; }), "HashCharacters");
    // The date of the document is mandatory, so one outside the calendar refuses it. An order's
    // optional date is dropped instead, as a later case shows.
    faturaRecusada("a date that is not in the calendar", com([](Documento& d) { d.data = "2026-02-30"; }),
                   "InvoiceDate");
    faturaRecusada("an entry date that is not a time", com([](Documento& d) { d.dataSistema = "2026-12-01 25:00:00"; }),
                   "SystemEntryDate");
    // Amounts: from 0 to 9999999999999.99; a negative base is the same amount
    // on the other side.
    fatura("the largest amounts", com([](Documento& d) {
               // A double of this size has steps of about 0.002, so two decimals still come out
               // exactly; the amount is as large as the format allows.
               d.entradas = {{9999999999999.99, 0, "IVA", "PT", "ISE", 0, "M01M02", "C", ""}};
               d.imposto = 0;
               d.liquido = d.bruto = 9999999999999.99;
           }),
           {"<doc:Amount>9999999999999.99</doc:Amount>", "<doc:TaxExemptionCode>M01M02</doc:TaxExemptionCode>",
            "<doc:GrossTotal>9999999999999.99</doc:GrossTotal>"});
    faturaRecusada("an amount past the largest", com([](Documento& d) {
                       d.entradas[0].base = 10000000000000;
                   }),
                   "Amount");
    // The sign moves into the indicator: -40 on the credit side becomes 40.00 on the debit side.
    // The second entry keeps the totals right, 190.01 - 40 = 150.01 and 35.20 - 9.20 = 26.
    fatura("a negative credit base is a debit", com([](Documento& d) {
               d.entradas = {{-40, -9.2, "IVA", "PT", "NOR", 23, "", "C", ""}, {190.01, 35.2, "IVA", "PT", "NOR", 23, "", "C", ""}};
           }),
           {"<doc:DebitCreditIndicator>D</doc:DebitCreditIndicator><doc:Amount>40.00</doc:Amount>"}, {"-40"});
    // With a rate of 0 the duty goes out as an amount, and that too has to turn positive together
    // with the base; the indicator changes once for both.
    fatura("a negative stamp duty base and amount are a debit", com([](Documento& d) {
               d.entradas = {{-7.5, -0.3, "IS", "PT", "17.3.1", 0, "", "C", ""}, {107.5, 23.3, "IVA", "PT", "NOR", 23, "", "C", ""}};
           }),
           {"<doc:DebitCreditIndicator>D</doc:DebitCreditIndicator><doc:Amount>7.50</doc:Amount>",
            "<doc:TotalTaxAmount>0.30</doc:TotalTaxAmount>"});
    // Totals have no indicator that could carry the sign, so a negative one is refused instead of
    // turned.
    faturaRecusada("a negative net total", com([](Documento& d) { d.liquido = -1; }), "NetTotal");
    faturaRecusada("a negative withholding", com([](Documento& d) {
                       d.tipoRetencao = "IRS";
                       d.retencao = -5;
                   }),
                   "WithholdingTaxAmount");
    fatura("a percentage of 100", com([](Documento& d) { d.entradas[0].taxa = 100; }),
           {"<doc:TaxPercentage>100</doc:TaxPercentage>"});
    // The rate is not brought back to the nearest limit: past 100 or below 0 the document stays
    // unsent.
    faturaRecusada("a percentage of 150", com([](Documento& d) { d.entradas[0].taxa = 150; }), "TaxPercentage");
    faturaRecusada("a negative percentage", com([](Documento& d) { d.entradas[0].taxa = -1; }), "TaxPercentage");
    // Eight letters, a dot and a digit make ten characters, the longest code taken; the next case
    // adds one more digit.
    fatura("a tax code of ten characters", com([](Documento& d) { d.entradas[0].codigo = "ABCDEFGH.1"; }),
           {"<doc:TaxCode>ABCDEFGH.1</doc:TaxCode>"});
    faturaRecusada("a tax code of eleven characters", com([](Documento& d) { d.entradas[0].codigo = "ABCDEFGH.12"; }),
                   "TaxCode");
    faturaRecusada("a tax code with a hyphen", com([](Documento& d) { d.entradas[0].codigo = "N-R"; }), "TaxCode");
    faturaRecusada("a tax type the service does not know", com([](Documento& d) { d.entradas[0].tipo = "IRS"; }),
                   "TaxType");
    faturaRecusada("an order reference past 60 characters", com([](Documento& d) {
                       d.entradas[0].origens = {{letras(61), "2026-11-28"}};
                   }),
                   "OriginatingON");
    // The reference is at its limit and stays, while the impossible date is left out. The expected
    // piece closes OrderReferences right after the number, so no empty date can stand there.
    fatura("an order reference of 60 characters with a date off the calendar", com([](Documento& d) {
               d.entradas[0].origens = {{letras(60), "2026-11-31"}};
           }),
           {"<doc:OriginatingON>" + letras(60) + "</doc:OriginatingON></doc:OrderReferences>"}, {"OrderDate"});
    faturaRecusada("a reference past 60 characters", com([](Documento& d) {
                       d.entradas[0].referencias = {{letras(61), "2026-11-28"}};
                   }),
                   "Reference");
    // The case is a complete receipt with a settled invoice, so nothing but the discount of -1 can
    // be the reason for the refusal.
    faturaRecusada("a negative settlement discount", com([](Documento& d) {
                       d.classe = "RC";
                       d.numero = "RC R2026/1";
                       d.entradas = {{10, 2.3, "IVA", "PT", "NOR", 23, "", "C", "", -1, {}, {{"FT A/1", "2026-11-02"}}}};
                   }),
                   "SettlementAmount");
    // The element is a number; a text that merely begins with digits is not sent as the number it
    // begins with.
    faturaRecusada("a certificate number that is not one", com([](Documento& d) { d.certificado = "9173x"; }),
                   "SoftwareCertificateNumber");
    faturaRecusada("an establishment past 20 characters", com([](Documento& d) { d.estabelecimento = letras(21); }),
                   "TaxEntity");
    // Status changes: the new status is N, A or F.
    estado("a self-billed invoice back to normal", com([](Documento& d) {
               d.estado = "S";
               d.autoFacturacao = 1;
           }),
           {"<doc:InvoiceStatus><doc:InvoiceStatus>N</doc:InvoiceStatus>"});
    estado("a status the change does not know", com([](Documento& d) { d.estado = "R"; }), {}, "InvoiceStatus");
    // The refusal by class holds for status changes as well as for registrations.
    estado("a working document of class DC", com([](Documento& d) {
               d.classe = "DC";
               d.numero = "DC DC2017/1";
               d.estado = "A";
           }),
           {}, "WorkType");

    // Transport: the columns at their longest (names and addresses 100,
    // localities 50 and 100, tax number 20, vehicle 20, unit 5, description
    // 100, reference 50, number 60, ATCUD 100, the authority's code 50).
    const Guia longa = guia([](Guia& g) {
        g.empresa = letras(100);
        g.nome = letras(100);
        g.moradaEmpresa = g.moradaTerceiro = g.moradaCarga = g.moradaDescarga = letras(100);
        g.localEmpresa = g.localTerceiro = letras(50);
        // Twice the 50 characters of City, so both have to be cut.
        g.localCarga = g.localDescarga = letras(100);
        g.nif = letras(20);
        g.matricula = letras(20);
        g.numero = letras(60);
        g.atcud = letras(100);
        g.atDocCodeID = letras(50);
        g.linhas = {{letras(100), 1, letras(5), 1, letras(50)}};
    });
    // The piece that must not appear has no closing tag, so it finds a city of 51 characters or
    // more, whatever its full length.
    guiaEnviada("every column at its longest", longa,
                {"<CompanyName>" + letras(100) + "</CompanyName>", "<CustomerName>" + letras(100) + "</CustomerName>",
                 "<Addressdetail>" + letras(100) + "</Addressdetail><City>" + letras(50) + "</City>",
                 "<VehicleID>" + letras(20) + "</VehicleID>", "<UnitOfMeasure>" + letras(5) + "</UnitOfMeasure>",
                 "<DocumentNumber>" + letras(60) + "</DocumentNumber>", "<ATCUD>" + letras(100) + "</ATCUD>",
                 "<CustomerTaxID>" + letras(20) + "</CustomerTaxID>", "<OriginatingON>" + letras(50) + "</OriginatingON>",
                 "<ProductDescription>" + letras(100) + "</ProductDescription>"},
                {"<City>" + letras(51)});
    // Descriptive texts are cut to their limits, counted in characters: 250 to 100 for names, 300
    // to 210 for addresses, 51 to 50 for a city and 250 to 200 for a description. The two-byte
    // letters would show a cut made by bytes.
    guiaEnviada("names, addresses and descriptions past their limits are cut", guia([](Guia& g) {
                    g.empresa = g.nome = letras(250);
                    g.moradaTerceiro = letras(300);
                    g.localDescarga = letras(51);
                    g.linhas = {{letras(250), 1, "UN", 1, ""}};
                }),
                {"<CompanyName>" + letras(100) + "</CompanyName>", "<CustomerName>" + letras(100) + "</CustomerName>",
                 "<Addressdetail>" + letras(210) + "</Addressdetail>", "<City>" + letras(50) + "</City>",
                 "<ProductDescription>" + letras(200) + "</ProductDescription>"},
                {"<CompanyName>" + letras(101), "<CustomerName>" + letras(101), "<Addressdetail>" + letras(211),
                 "<City>" + letras(51), "<ProductDescription>" + letras(201)});
    // Quantity and price may be negative in a transport line, unlike the amounts of an invoice, so
    // they go out with their sign.
    guiaEnviada("the largest values the limits allow", guia([](Guia& g) {
                    g.matricula = letras(32);
                    g.nif = letras(20);
                    g.atDocCodeID = letras(200);
                    g.linhas = {{"Areia", -2.5, letras(20), -0.5, letras(60)}};
                }),
                {"<VehicleID>" + letras(32) + "</VehicleID>", "<ATDocCodeID>" + letras(200) + "</ATDocCodeID>",
                 "<Quantity>-2.5</Quantity><UnitOfMeasure>" + letras(20) + "</UnitOfMeasure><UnitPrice>-0.5</UnitPrice>",
                 "<OriginatingON>" + letras(60) + "</OriginatingON>"});
    // A city of blanks counts as none. The element is left out, because an empty City is refused
    // while a place without one is taken.
    guiaEnviada("an unloading place without a city", guia([](Guia& g) { g.localDescarga = "  "; }),
                {"<AddressTo><Addressdetail>Rua do Cliente</Addressdetail><PostalCode>4000-001</PostalCode>"}, {"<City></City>", "<City/>"});
    // With all four parts empty the whole place is left out; the address of loading then follows
    // the customer's name directly.
    guiaEnviada("an unloading place with nothing in it", guia([](Guia& g) {
                    g.moradaDescarga = g.localDescarga = g.cpDescarga = g.paisDescarga = "";
                }),
                {"</CustomerName><AddressFrom>"}, {"AddressTo"});
    // A postal code of another form and an empty country are both dropped, and the place is sent
    // with what remains.
    guiaEnviada("a postal code not of the form 9999-999 and no country", guia([](Guia& g) {
                    g.cpCarga = "1000";
                    g.paisCarga = "";
                }),
                {"<AddressFrom><Addressdetail>Armazém Central, Rua da Indústria 12</Addressdetail><City>Lisboa</City>"
                 "</AddressFrom>"});
    // The same element occurs in several addresses, so the text adds which of them holds the
    // value.
    guiaRecusada("a foreign unloading place", guia([](Guia& g) { g.paisDescarga = "ES"; }), "Country (AddressTo)");
    guiaRecusada("a vehicle past 32 characters", guia([](Guia& g) { g.matricula = letras(33); }), "VehicleID");
    // The unit is refused at 21 characters and not cut, and a blank one in the next case is
    // refused too, since each line must have one.
    guiaRecusada("a unit past 20 characters", guia([](Guia& g) { g.linhas[0].unidade = letras(21); }),
                 "UnitOfMeasure");
    guiaRecusada("a line without a unit", guia([](Guia& g) { g.linhas[0].unidade = " "; }), "UnitOfMeasure");
    // The second line is the faulty one, so the check has to reach past the first.
    guiaRecusada("a line without a description", guia([](Guia& g) { g.linhas[1].descricao = ""; }),
                 "ProductDescription");
    // The number and the two codes after it identify the document, so they are refused past their
    // limits, not shortened.
    guiaRecusada("a document number past 60 characters", guia([](Guia& g) { g.numero = letras(61); }),
                 "DocumentNumber");
    guiaRecusada("an ATCUD past 100 characters", guia([](Guia& g) { g.atcud = letras(101); }), "ATCUD");
    guiaRecusada("the authority's code past 200 characters", guia([](Guia& g) { g.atDocCodeID = letras(201); }),
                 "ATDocCodeID");
    guiaRecusada("a customer tax number past 20 characters", guia([](Guia& g) { g.nif = letras(21); }),
                 "CustomerTaxID");
    // The side decides the name of the element, and the error must name the one that would have
    // been sent.
    guiaRecusada("a supplier tax number past 20 characters", guia([](Guia& g) {
                     g.lado = "F";
                     g.nif = letras(21);
                 }),
                 "SupplierTaxID");
    guiaRecusada("an order reference past 60 characters", guia([](Guia& g) { g.linhas[0].guiaRef = letras(61); }),
                 "OriginatingON");
    // Eight digits give a value below the smallest tax number.
    guiaRecusada("an issuer tax number that is not one", guia([](Guia& g) { g.emitente = "12345678"; }),
                 "TaxRegistrationNumber");
    guiaRecusada("a company without a name", guia([](Guia& g) { g.empresa = " "; }), "CompanyName");
    guiaRecusada("a movement status the service does not know", guia([](Guia& g) { g.estado = "F"; }),
                 "MovementStatus");
    guiaRecusada("a movement date off the calendar", guia([](Guia& g) { g.data = "2026-02-30"; }), "MovementDate");
    // The hour 24 is valid just as exact midnight, so 24:30:00 is no time.
    guiaRecusada("a start time that is not one", guia([](Guia& g) { g.inicio = "2026-12-01T24:30:00"; }),
                 "MovementStartTime");
    // The format needs at least one line; the error names the element that is absent.
    guiaRecusada("a document without lines", guia([](Guia& g) { g.linhas.clear(); }), "Line");

    for (const auto& k : casos) {
        SCOPED_TRACE(k.nome);
        fake_->clear();
        auto fc = ATComunicacaoFatura::Cria();
        auto gc = ATComunicacaoTransporte::Cria();
        fc->Timeout = gc->Timeout = 30;
        auto r = k.envia(*fc, *gc);
        const auto rec = fake_->records();
        // Refused cases end in this branch; what follows it is for those that must arrive.
        if (!k.recusa.empty()) {
            // Not sent, and the failure says which element and why.
            EXPECT_FALSE(r);
            EXPECT_TRUE(rec.empty());
            // The component a case did not use has the error number 0, so this picks the one that
            // refused.
            const ATErro e = fc->UltimoErro().Numero != 0 ? fc->UltimoErro() : gc->UltimoErro();
            EXPECT_EQ(e.Numero, erro::PedidoInvalido);
            EXPECT_NE(e.Descricao.find(k.recusa), std::string::npos) << e.Descricao;
            // Neither component may report a text as sent, which together with the empty records
            // shows that the refusal came before the sending.
            EXPECT_TRUE(fc->UltimoEnviado().empty() && gc->UltimoEnviado().empty());
            continue;
        }
        EXPECT_TRUE(r) << fc->UltimoErro().Descricao << gc->UltimoErro().Descricao;
        ASSERT_EQ(rec.size(), 1u);
        // The fake authority's own check of what it received, apart from the schema check of the
        // body.
        EXPECT_EQ(rec[0].value("check", ""), "ok");
        const std::string corpo = rec[0].value("body", "");
        EXPECT_EQ(test::validaEsquemaAT(corpo), "") << corpo;
        for (const auto& t : k.contem) EXPECT_NE(corpo.find(t), std::string::npos) << t << "\n" << corpo;
        for (const auto& t : k.ausente) EXPECT_EQ(corpo.find(t), std::string::npos) << t << "\n" << corpo;
    }
}

// ---------------------------------------------------------------------------
// A character XML 1.0 does not allow, even as a reference (a C0 control other
// than tab, line feed and carriage return; U+FFFE, U+FFFF; a lone surrogate),
// reaches the requests only from data the desktop ERP wrote (the methods
// refuse it at entry). It goes as a space in every text element of every
// request kind, and each request is XML the schema takes; in a document
// number, where a space cannot be, the document is not sent.
// ---------------------------------------------------------------------------

std::vector<std::string> caracteresForaDoXml() {
    // Gives 29 control characters, 32 less the three allowed ones, and three sequences of three
    // bytes.
    std::vector<std::string> v;
    // The length is given explicitly so that the character 0 becomes a text of one byte; made from
    // a C string it would be empty.
    for (char c = 0; c < 0x20; ++c)
        if (c != '\t' && c != '\n' && c != '\r') v.push_back(std::string(1, c));
    v.push_back("\xEF\xBF\xBE");  // U+FFFE
    v.push_back("\xEF\xBF\xBF");  // U+FFFF
    v.push_back("\xED\xA0\x80");  // a lone surrogate (U+D800), three bytes that are not UTF-8
    return v;
}

// Where the request holds a byte of a character XML cannot carry, or a
// reference to one.
std::string foraDoXml(const std::string& corpo) {
    for (std::size_t i = 0; i < corpo.size(); ++i) {
        // Where char is signed, bytes from 0x80 on are negative and would pass for control
        // characters; the cast prevents that.
        const auto b = static_cast<unsigned char>(corpo[i]);
        if (b < 0x20 && b != '\t' && b != '\n' && b != '\r') return "byte " + std::to_string(b) + " at " + std::to_string(i);
        // The two characters are EF BF BE and EF BF BF. They differ in the last bit, which the
        // mask 0xFE removes, so one comparison finds both.
        if (b == 0xEF && corpo.compare(i, 2, "\xEF\xBF") == 0 && i + 2 < corpo.size() &&
            (static_cast<unsigned char>(corpo[i + 2]) & 0xFE) == 0xBE)
            return "U+FFFE/U+FFFF at " + std::to_string(i);
        // After ED a second byte from A0 on encodes a surrogate, D800 to DFFF; with a lower one it
        // is an ordinary character and stays allowed.
        if (b == 0xED && i + 1 < corpo.size() && static_cast<unsigned char>(corpo[i + 1]) >= 0xA0)
            return "a surrogate at " + std::to_string(i);
    }
    // A reference would only hide such a character from the byte search. Named entities such as
    // &amp; do not begin with "&#" and are not caught.
    if (corpo.find("&#") != std::string::npos) return "a character reference";
    return {};
}

// Each character goes through seven requests of the invoice service and one of the transport
// service, and last through a document number, where it must stop the sending.
TEST_F(PedidosAT, CharactersXmlCannotCarryGoAsSpaces) {
    for (const std::string& x : caracteresForaDoXml()) {
        // What the character becomes: one space, or one a byte when its bytes are not UTF-8.
        const std::string sp(x.size() == 3 && x[0] == '\xED' ? 3 : 1, ' ');
        // Made of the first byte and the length, since the character itself cannot be shown in a
        // message.
        const std::string nome = "character " + std::to_string(static_cast<unsigned char>(x[0])) + "/" +
                                 std::to_string(x.size());
        SCOPED_TRACE(nome);
        // Every text of an invoice-service document holds the character.
        auto fatura = [&](Documento d) {
            // The document number is left alone, because with the character in it nothing would be
            // sent. The values need not stay usable: the country, region, reason or activity code
            // may be mapped or dropped, as long as the request passes.
            d.atcud = "JJ4Y" + x + "3K7Q-1";
            d.nifCliente = "12345" + x + "678";
            d.paisCliente = "P" + x;
            d.hash = "aK" + x + "Z";
            d.cae = "4719" + x;
            d.estabelecimento = "Se" + x + "de";
            d.tipoRetencao = "IR" + x;
            d.retencao = 1;
            for (auto& e : d.entradas) {
                e.regiao = "P" + x;
                e.motivo = "M0" + x;
                // Replaces the references the case has already put in; an entry without any stays
                // without.
                for (auto& o : e.origens) o.NumDocAT = "NE NE" + x + "2026/3";
                for (auto& r : e.referencias) r.NumDocAT = "FT A" + x + "2026/1";
            }
            return d;
        };
        struct Pedido {
            const char* tipo;
            std::function<std::shared_ptr<void>(ATComunicacaoFatura&, ATComunicacaoTransporte&)> envia;
            std::vector<std::string> contem;
        };
        // The order is added so that the loop in the helper has a reference to fill.
        const Documento ft = fatura(com([](Documento& d) {
            d.entradas[0].origens = {{"NE NE2026/3", "2026-11-28"}};
        }));
        const Documento nc = fatura(com([](Documento& d) {
            d.classe = "NC";
            d.numero = "NC A2026/00000004";
            d.entradas[0].referencias = {{"FT A2026/00000001", "2026-11-02"}};
        }));
        const Documento ne = fatura(com([](Documento& d) {
            d.classe = "NE";
            d.numero = "NE NE2026/18";
        }));
        // A receipt needs a settled invoice to be sent at all, and its number then gets the
        // character too.
        const Documento rc = fatura(com([](Documento& d) {
            d.classe = "RC";
            d.numero = "RC R2026/00000031";
            d.entradas[0].referencias = {{"FT A2026/00000001", "2026-11-02"}};
        }));
        Guia gr;
        // The character goes in after the second byte. These defaults all begin with two ASCII
        // characters, so no two-byte letter is split. The transport number is among them: unlike
        // an invoice number it may hold a space, so the document is still sent.
        for (std::string* t : {&gr.nome, &gr.empresa, &gr.moradaEmpresa, &gr.localEmpresa, &gr.moradaTerceiro,
                               &gr.localTerceiro, &gr.moradaCarga, &gr.localCarga, &gr.moradaDescarga,
                               &gr.localDescarga, &gr.atcud, &gr.numero, &gr.nif})
            t->insert(2, x);
        gr.matricula = "12" + x + "AB";
        gr.atDocCodeID = "AT" + x + "1";
        // Takes the place of the hyphen, so the code no longer has the form 9999-999.
        gr.cpCarga = "1000" + x + "001";
        for (auto& l : gr.linhas) {
            l.descricao.insert(3, x);
            l.unidade += x;
            // Inserting at position 2 of an empty text would throw, and the first line has no
            // reference.
            if (!l.guiaRef.empty()) l.guiaRef.insert(2, x);
        }
        // The ATCUD and the customer's tax number stand in all seven requests of the invoice
        // service, so one list serves them. Both keep the character's place as spaces and are not
        // shortened.
        const std::vector<std::string> mapeados = {"<doc:ATCUD>JJ4Y" + sp + "3K7Q-1</doc:ATCUD>",
                                                   "<doc:CustomerTaxID>12345" + sp + "678</doc:CustomerTaxID>"};
        // The senders capture by reference, which holds because they run before this turn of the
        // loop ends and the documents go.
        std::vector<Pedido> pedidos = {
            {"invoice", [&](auto& c, auto&) { return regista(c, ft); }, mapeados},
            {"credit note", [&](auto& c, auto&) { return regista(c, nc); }, mapeados},
            {"working document", [&](auto& c, auto&) { return regista(c, ne); }, mapeados},
            {"receipt", [&](auto& c, auto&) { return regista(c, rc); }, mapeados},
            {"invoice status", [&](auto& c, auto&) { return alteraEstado(c, ft); }, mapeados},
            {"working status", [&](auto& c, auto&) { return alteraEstado(c, ne); }, mapeados},
            {"receipt status", [&](auto& c, auto&) { return alteraEstado(c, rc); }, mapeados},
            {"transport", [&](auto&, auto& c) { return envia(c, gr); },
             {"<ATCUD>JJ" + sp + "4Y3K7Q-5</ATCUD>", "<VehicleID>12" + sp + "AB</VehicleID>",
              "<UnitOfMeasure>UN" + sp + "</UnitOfMeasure>", "<CustomerName>Cl" + sp + "iente Ávila"}},
        };
        for (const auto& k : pedidos) {
            SCOPED_TRACE(k.tipo);
            fake_->clear();
            auto fc = ATComunicacaoFatura::Cria();
            auto gc = ATComunicacaoTransporte::Cria();
            fc->Timeout = gc->Timeout = 30;
            EXPECT_TRUE(k.envia(*fc, *gc)) << fc->UltimoErro().Descricao << gc->UltimoErro().Descricao;
            const auto rec = fake_->records();
            ASSERT_EQ(rec.size(), 1u);
            EXPECT_EQ(rec[0].value("check", ""), "ok");
            const std::string corpo = rec[0].value("body", "");
            // Looks at the bytes themselves, so that a character the parser might let through is
            // still found.
            EXPECT_EQ(foraDoXml(corpo), "");
            EXPECT_EQ(test::validaEsquemaAT(corpo), "") << corpo;
            for (const auto& t : k.contem) EXPECT_NE(corpo.find(t), std::string::npos) << t << "\n" << corpo;
        }
        // A document number with the character is not sent.
        fake_->clear();
        auto fc = ATComunicacaoFatura::Cria();
        // The number has a form that a space in the series breaks, so replacing the character
        // would not help; the document is refused and the error names InvoiceNo.
        EXPECT_FALSE(regista(*fc, com([&](Documento& d) { d.numero = "FT A" + x + "2026/1"; })));
        EXPECT_EQ(fc->UltimoErro().Numero, erro::PedidoInvalido);
        EXPECT_NE(fc->UltimoErro().Descricao.find("InvoiceNo"), std::string::npos) << fc->UltimoErro().Descricao;
        EXPECT_TRUE(fake_->records().empty());
    }
}

} // namespace
} // namespace wcv::taxauthority
