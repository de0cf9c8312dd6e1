// A demo company database ready for posting: signing key and general cipher
// key in the installation settings, a signed invoice type with a communicated
// series for the current year and 2024, a cash-moving invoice-receipt type, a
// transport-document type and a client rounding to 2 decimals half away from
// zero.
#pragma once

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>

#include "docs/docs_fixture.hpp"
#include "frame/call_state.hpp"
#include "frame/record_helpers.hpp"
#include "frame/session.hpp"
#include "support/regional.hpp"
#include "platform/signing/test_key.hpp"
#include "util/scoped_settings.hpp"

namespace wcv::posting::fixture {

inline Currency C(double v) { return Currency::fromDouble(v); }

class PostingDb : public docs::fixture::DocsDb {
protected:
    void SetUp() override {
        savedRegional_ = regional();
        regional() = test::portugueseRegional();
        settings_ = std::make_unique<test::ScopedSettings>(wcv::testing::testKey().settingsText +
                                                           "[keys]\nChaveCifraGeral=k0a1b2c3d4e5f6g7h\n");
        DocsDb::SetUp();
        year = std::to_string(Date::now().year());
        exec("Update TabTipoMov Set ControloHash = 1, TipoMovClassifica = 'FT' Where Codigo = 'FA'");
        exec("Update TabTipoMov Set ControloHash = 1, TipoMovClassifica = 'FR' Where Codigo = 'FAR'");
        exec("Update TabTipoMov Set ControloHash = 1, TipoMovClassifica = 'NC' Where Codigo = 'NCA'");
        exec("Insert Into TabTipoMov (Codigo, Descricao, Modulo, UltNumero, Situacao, AfectaCli, AfectaCaixa, "
             "AfectaStk, ControloHash, TipoMovClassifica, GuiaTransp) Values ('GT', 'Guia de transporte', 'CL', "
             "'00000000', '1', 'NA', 'NA', 'S-', 1, 'GT', 1)");
        for (const char* t : {"FA", "FAR", "NCA", "GT"})
            for (const std::string& y : {year, std::string("2024")})
                exec("Insert Into TabTipoMovSeriesAT (Tipo, Ano, SerieComunicada, CodigoValidaAT, Anulada, Finalizada) "
                     "Values (?, ?, ?, 'AB12CD34', 0, 0)",
                     {std::string(t), y, std::string(t)});
        client("C1", "Cliente Um");
        exec("Update Clientes Set decvalor = 2, arrevalor = 1, decdesc = 2, arredesc = 1, deciva = 2, arreiva = 1, "
             "decmergeral = 2, arremergeral = 1, decdescgeral = 2, arredescgeral = 1, DecIvaGeral = 2, "
             "ArreIvaGeral = 1, dectotalgeral = 2, arretotalgeral = 1, PagaComo = '1', CondPag = 30 Where Codigo "
             "= 'C1'");
    }
    void TearDown() override {
        DocsDb::TearDown();
        settings_.reset();
        regional() = savedRegional_;
    }

    // A signed receipt type RC, with a communicated series for each of
    // `years`, as the type of payments.
    void paymentReceiptType(const std::vector<std::string>& years) {
        exec("Insert Into TabTipoMov (Codigo, Descricao, Modulo, UltNumero, Situacao, AfectaCli, AfectaCaixa, "
             "ControloHash, TipoMovClassifica, Recibo) Values ('RC', 'Recibo', 'CL', '00000000', '1', 'C+', 'E+', 1, "
             "'RC', 1)");
        for (const std::string& y : years)
            exec("Insert Into TabTipoMovSeriesAT (Tipo, Ano, SerieComunicada, CodigoValidaAT) Values ('RC', ?, 'RC', "
                 "'RC12RC34')",
                 {y});
        exec("Update CorvelinWebS Set Payment = 'RC', PaymentAct = 1");
    }

    // The call state a public call would load, for the routines called
    // directly.
    void loadState() { ASSERT_TRUE(frame::IniciaSessao(server(), login, password, db())); }

    // A draft line of `doc` (client C1, type FA unless told).
    void draftLine(const std::string& doc, double valor, const std::string& iva = "01", double taxa = 23,
                   const std::string& tipo = "FA", const std::string& cliente = "C1") {
        Line l;
        l.docId = doc;
        l.tipo = tipo;
        l.cliente = cliente;
        l.valor = valor;
        l.ivaTabela = iva;
        l.ivaTaxa = taxa;
        l.iva = valor * taxa / 100;
        l.ano = year;
        l.data = year + "-01-02";
        line(l);
    }

    std::shared_ptr<cInvoice> changeState(std::string id, std::string state, std::string pagaComo = "",
                                          std::string tipoDoc = "Invoice") {
        return docs.Doc_ChangeState(server(), login, password, db(), tipoDoc, id, state, pagaComo);
    }

    std::string year;

private:
    RegionalSettings savedRegional_;
    std::unique_ptr<test::ScopedSettings> settings_;
};

} // namespace wcv::posting::fixture
