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
    double base, valor;
    std::string tipo, regiao, codigo;
    double taxa;
    std::string motivo, sentido, dataImposto;
    double descontoPP = 0;
    std::vector<ATDocumentoImposto> origens = {}, referencias = {};
};

// A registration or status change with the values its callers pass.
struct Documento {
    std::string classe = "FT", numero = "FT A2026/00000001", atcud = "JJ4Y3K7Q-1", data = "2026-12-01";
    std::int32_t autoFacturacao = 0, ivaCaixa = 0;
    std::string emitente = "501234567", certificado = "9173";
    std::string nifCliente = "123456789", paisCliente = "PT", estado = "N";
    std::string dataEstado = "2026-12-01 10:11:12", hash = "aKuZ", cae = "47190";
    std::string dataSistema = "2026-12-01 10:11:12";
    double imposto = 26, liquido = 150.01, bruto = 176.01;
    std::string tipoRetencao;
    double retencao = 0;
    std::vector<Entrada> entradas = {{100, 23, "IVA", "PT", "NOR", 23, "", "C", "2026-12-01"}};
};

// A transport document with the values its caller passes.
struct Guia {
    std::string lado = "C", estado = "N", classe = "GR", nif = "123456789", nome = "Cliente Ávila & Filhos, Lda";
    std::string inicio = "2026-12-01T10:30:00", fim, matricula, atDocCodeID, atcud = "JJ4Y3K7Q-5";
    std::string moradaCarga = "Armazém Central, Rua da Indústria 12";
};

struct Caso {
    std::string nome;
    const char* operacao;
    std::function<std::shared_ptr<void>(ATComunicacaoFatura&, ATComunicacaoTransporte&)> envia;
    std::vector<std::string> contem = {};
    std::vector<std::string> ausente = {};
};

std::shared_ptr<void> regista(ATComunicacaoFatura& c, const Documento& d) {
    for (const auto& e : d.entradas) {
        auto i = c.AdicionaImposto("k", e.base, e.valor, e.tipo, e.regiao, e.codigo, e.taxa, e.motivo, e.sentido,
                                   e.dataImposto, e.descontoPP);
        for (const auto& o : e.origens) c.Imposto(i).AdicionaOrigem(o.NumDocAT, o.Data);
        for (const auto& r : e.referencias) c.Imposto(i).AdicionaReferencia(r.NumDocAT, r.Data);
    }
    return c.Regista(false, SerieCertificadoCliente(false), SerieCertificadoAdicional(), d.certificado, d.emitente,
                     "3", "Palavra'passe<&>", "1.04_01", "", d.numero, d.atcud, d.data, d.classe, d.autoFacturacao,
                     d.nifCliente, d.paisCliente, d.estado, d.dataEstado, d.hash, d.ivaCaixa, 0, d.cae,
                     d.dataSistema, d.imposto, d.liquido, d.bruto, d.tipoRetencao, d.retencao);
}

std::shared_ptr<void> alteraEstado(ATComunicacaoFatura& c, const Documento& d) {
    return c.AlteraEstado(false, SerieCertificadoCliente(false), SerieCertificadoAdicional(), "9173", d.emitente, "3",
                          "pw", "1.04_01", "", d.numero, d.atcud, d.data, d.classe, d.autoFacturacao, d.nifCliente,
                          d.paisCliente, d.estado, d.dataEstado, d.hash, d.ivaCaixa);
}

std::shared_ptr<void> envia(ATComunicacaoTransporte& c, const Guia& g) {
    c.AdicionaLinha("Parafuso sextavado M8 «inox»", 120, "UN", 0.0425, "");
    c.AdicionaLinha("Cimento 25 kg", 2.5, "SC", 6.9, "GR A2026/7");
    const std::string longa(230, 'x');
    return c.Envia(false, SerieCertificadoCliente(false), SerieCertificadoAdicional(), "3", "pw", "501234567",
                   "Empresa Exemplo, Lda", "Desconhecido", "Lisboa", "1000-001", "PT", "GR A2026/00000012",
                   "2026-12-01", g.atDocCodeID, g.estado, g.classe, g.lado, g.nif, g.nome, "Rua do Cliente " + longa,
                   "Porto", "4000-001", "PT", g.moradaCarga, "Lisboa", "1000-001", "PT", "Rua do Cliente", "Porto",
                   "4000-001", "PT", g.inicio, g.fim, g.matricula, g.atcud);
}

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

std::vector<Caso> casos() {
    std::vector<Caso> v;
    auto fatura = [&](const std::string& nome, const char* operacao, Documento d, std::vector<std::string> contem = {},
                      std::vector<std::string> ausente = {}) {
        v.push_back({nome, operacao,
                     [d](ATComunicacaoFatura& c, ATComunicacaoTransporte&) { return regista(c, d); }, contem,
                     ausente});
    };
    auto estado = [&](const char* nome, const char* operacao, Documento d, std::vector<std::string> contem = {}) {
        v.push_back({nome, operacao,
                     [d](ATComunicacaoFatura& c, ATComunicacaoTransporte&) { return alteraEstado(c, d); }, contem});
    };
    auto transporte = [&](const char* nome, Guia g, std::vector<std::string> contem = {},
                          std::vector<std::string> ausente = {}) {
        v.push_back({nome, "envioDocumentoTransporteRequestElem",
                     [g](ATComunicacaoFatura&, ATComunicacaoTransporte& c) { return envia(c, g); }, contem, ausente});
    };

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
    fatura("credit note of two invoices", "RegisterInvoiceRequest",
           com([](Documento& d) {
               d.classe = "NC";
               d.numero = "NC A2026/00000004";
               d.entradas = {{40, 9.2, "IVA", "PT", "NOR", 23, "", "D", "2026-12-01",
                              0, {}, {{"FT A2026/00000001", "2026-11-02"}, {"FT A2026/00000002", "2026-11-05"}}}};
           }),
           {"<doc:Reference>FT A2026/00000001</doc:Reference><doc:Reference>FT A2026/00000002</doc:Reference>",
            "<doc:DebitCreditIndicator>D</doc:DebitCreditIndicator>"});
    fatura("simplified invoice to a consumer without tax number", "RegisterInvoiceRequest",
           com([](Documento& d) {
               d.classe = "FS";
               d.numero = "FS B2026/00000123";
               d.nifCliente = "";
               d.paisCliente = "";
           }),
           {"<doc:CustomerTaxID>999999990</doc:CustomerTaxID>",
            "<doc:CustomerTaxIDCountry>Desconhecido</doc:CustomerTaxIDCountry>"});
    fatura("invoice-receipt to a foreign customer", "RegisterInvoiceRequest",
           com([](Documento& d) {
               d.classe = "FR";
               d.numero = "FR A2026/00000009";
               d.nifCliente = "ESB12345678";
               d.paisCliente = "es";
           }),
           {"<doc:CustomerTaxIDCountry>ES</doc:CustomerTaxIDCountry>"});
    fatura("debit note of stamp duty", "RegisterInvoiceRequest",
           com([](Documento& d) {
               d.classe = "ND";
               d.numero = "ND J2026/00000002";
               d.entradas = {{7.5, 0.3, "IS", "PT", "17.3.1", 4, "", "C", ""},
                             {2, 0.2, "IS", "PT-MA", "17.2", 0, "", "C", ""}};
           }),
           {"<doc:TaxPercentage>4</doc:TaxPercentage>", "<doc:TotalTaxAmount>0.20</doc:TotalTaxAmount>",
            "<doc:TaxCountryRegion>PT-MA</doc:TaxCountryRegion>"});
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
    fatura("invoice with withholding", "RegisterInvoiceRequest",
           com([](Documento& d) {
               d.tipoRetencao = "IRS";
               d.retencao = 25;
               d.bruto = 201.01;
           }),
           {"<doc:WithholdingTax><doc:WithholdingTaxType>IRS</doc:WithholdingTaxType><doc:WithholdingTaxAmount>25.00"});
    fatura("withholding whose type the service does not know", "RegisterInvoiceRequest",
           com([](Documento& d) {
               d.tipoRetencao = "1";
               d.retencao = 11.5;
           }),
           {"<doc:WithholdingTax><doc:WithholdingTaxAmount>11.50"}, {"WithholdingTaxType"});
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
    fatura("annulled invoice", "RegisterInvoiceRequest",
           com([](Documento& d) {
               d.estado = "A";
               d.dataEstado = "2026-12-02 08:00:00.123";
               d.hash = "ab";
               d.atcud = "0";
           }),
           {"<doc:InvoiceStatusDate>2026-12-02T08:00:00</doc:InvoiceStatusDate>",
            "<doc:HashCharacters>0</doc:HashCharacters>"});
    for (const char* classe : {"CM", "FC", "CC", "FO", "NE", "OU", "OR", "PF", "DC"}) {
        fatura(std::string("working document ") + classe, "RegisterWorkRequest",
               com([classe](Documento& d) {
                   d.classe = classe;
                   d.numero = std::string(classe) + " " + classe + "2026/17";
                   d.cae = "00000";
                   d.entradas = {{100, 23, "IVA", "PT", "NOR", 23, "", classe == std::string("CC") ? "D" : "C",
                                  "2026-12-01"},
                                 {4, 0, "NS", "PT", "NS", 0, "M99", "C", ""}};
               }),
               {"<doc:WorkType>" + std::string(classe) + "</doc:WorkType>", "<doc:EACCode>00000</doc:EACCode>"},
               {"CashVATSchemeIndicator", "PaperLessIndicator", "SelfBillingIndicator", "WithholdingTax"});
    }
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
    fatura("self-billed receipt", "RegisterPaymentRequest",
           com([](Documento& d) {
               d.classe = "RC";
               d.numero = "RC R2026/00000032";
               d.autoFacturacao = 1;
               d.estado = "S";
               d.entradas = {{10, 2.3, "IVA", "PT", "NOR", 23, "", "C", "", 0, {}, {{"FT A2026/00000003", "2026-11-02"}}}};
           }),
           {"<doc:PaymentStatus>N</doc:PaymentStatus>"});

    estado("invoice annulled", "ChangeInvoiceStatusRequest", com([](Documento& d) { d.estado = "A"; }),
           {"<doc:InvoiceHeader><doc:InvoiceNo>", "</doc:InvoiceHeader><doc:InvoiceStatus><doc:InvoiceStatus>A"});
    estado("working document invoiced", "ChangeWorkStatusRequest",
           com([](Documento& d) {
               d.classe = "NE";
               d.numero = "NE NE2026/3";
               d.estado = "F";
           }),
           {"<doc:WorkStatus><doc:WorkStatus>F</doc:WorkStatus><doc:WorkStatusDate>2026-12-01T10:11:12"});
    estado("receipt annulled", "ChangePaymentStatusRequest",
           com([](Documento& d) {
               d.classe = "RC";
               d.numero = "RC R2026/00000031";
               d.estado = "A";
               d.dataEstado = "";
           }),
           {"<doc:PaymentStatus><doc:PaymentStatus>A</doc:PaymentStatus><doc:PaymentStatusDate>2026-12-01T00:00:00"});

    transporte("transport to a customer", Guia{},
               {"<ATCUD>JJ4Y3K7Q-5</ATCUD>", "<CustomerTaxID>123456789</CustomerTaxID><CustomerAddress>",
                "<CustomerName>Cliente Ávila &amp; Filhos, Lda</CustomerName><AddressTo>",
                "<OrderReferences><OriginatingON>GR A2026/7</OriginatingON></OrderReferences>",
                "<MovementStartTime>2026-12-01T10:30:00</MovementStartTime><Line>"},
               {"MovementEndTime", "VehicleID", "ATDocCodeID", "Supplier", std::string(211, 'x')});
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
    transporte("goods of third parties, sent again with the authority's code",
               guia([](Guia& g) {
                   g.estado = "T";
                   g.classe = "GT";
                   g.atDocCodeID = "AT1234567890";
                   g.atcud = "";
               }),
               {"<ATCUD>0</ATCUD><ATDocCodeID>AT1234567890</ATDocCodeID><MovementStatus>T</MovementStatus>"});
    transporte("return from a customer without tax number", guia([](Guia& g) {
                   g.classe = "GD";
                   g.nif = "";
               }),
               {"<MovementType>GD</MovementType><CustomerAddress>"}, {"CustomerTaxID", "SupplierTaxID"});
    return v;
}

class PedidosAT : public ::testing::Test {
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
        ASSERT_TRUE(started_) << "the stand-in authority did not start: " << fake_->log();
        fake_->clear();
        settings_ = std::make_unique<test::ScopedSettings>(fake_->settingsText());
    }
    void TearDown() override { settings_.reset(); }

    static test::FakeAuthority* fake_;
    static bool started_;
    std::unique_ptr<test::ScopedSettings> settings_;
};
test::FakeAuthority* PedidosAT::fake_ = nullptr;
bool PedidosAT::started_ = false;

TEST_F(PedidosAT, EveryRequestFollowsThePublishedFormat) {
    const auto lista = casos();
    for (const auto& k : lista) {
        SCOPED_TRACE(k.nome);
        fake_->clear();
        auto fatura = ATComunicacaoFatura::Cria();
        auto guia = ATComunicacaoTransporte::Cria();
        fatura->Timeout = guia->Timeout = 30; // generous: the machine may be loaded
        auto r = k.envia(*fatura, *guia);
        EXPECT_TRUE(r) << fatura->UltimoErro().Descricao << guia->UltimoErro().Descricao;
        auto rec = fake_->records();
        ASSERT_EQ(rec.size(), 1u);
        EXPECT_EQ(rec[0].value("operation", ""), k.operacao);
        const std::string corpo = rec[0].value("body", "");
        EXPECT_EQ(test::validaEsquemaAT(corpo), "") << corpo;
        for (const auto& t : k.contem) EXPECT_NE(corpo.find(t), std::string::npos) << t << "\n" << corpo;
        for (const auto& t : k.ausente) EXPECT_EQ(corpo.find(t), std::string::npos) << t << "\n" << corpo;
    }
    EXPECT_GE(lista.size(), 29u);
}

// Requests the service could not take are not sent.
TEST_F(PedidosAT, DocumentsTheFormatCannotCarryAreNotSent) {
    auto semEntradas = com([](Documento& d) { d.entradas.clear(); });
    auto reciboSemDocumento = com([](Documento& d) {
        d.classe = "RC";
        d.numero = "RC R2026/1";
    });
    for (const auto& d : {semEntradas, reciboSemDocumento}) {
        auto c = ATComunicacaoFatura::Cria();
        EXPECT_FALSE(regista(*c, d)) << d.classe;
        EXPECT_EQ(c->UltimoErro().Numero, erro::PedidoInvalido) << d.classe;
    }
    EXPECT_TRUE(fake_->records().empty());
}

// The schema is strict enough to catch the faults a request may have.
TEST_F(PedidosAT, SchemaRefusesWhatTheServiceRefuses) {
    auto c = ATComunicacaoFatura::Cria();
    c->Timeout = 30;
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
    ASSERT_EQ(test::validaEsquemaAT(fatura), "");
    ASSERT_EQ(test::validaEsquemaAT(transporte), "");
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
         "<doc:SystemEntryDate>2026-12-01T10:11:12Z</doc:SystemEntryDate>"},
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
        ASSERT_NE(p, std::string::npos) << t.de;
        mudado.replace(p, t.de.size(), t.para);
        EXPECT_NE(test::validaEsquemaAT(mudado), "") << t.de << " -> " << t.para;
    }
}

} // namespace
} // namespace wcv::taxauthority
