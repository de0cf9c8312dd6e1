// A goods-transport document in the demo: created and finalized through Docs,
// communicated to the local stand-in tax authority inside the finalize.
#include "host/demo_transport.hpp"

#include <memory>

#include "frame/record_helpers.hpp"
#include "host/stand_ins.hpp"
#include "platform/db/db.hpp"
#include "util/ciphers.hpp"
#include "wcorvelin/docs.hpp"

namespace wcv::host {

namespace {

constexpr const char* kTipo = "GT";
// The column of the service settings that names the transport documents' type.
constexpr const char* kKind = "TransportGuide";
constexpr const char* kWhat = "Docs.Doc_ChangeState (transport document GT finalized and communicated)";

std::string texto(const db::Recordset& rs, const char* column) {
    return db::textOrEmpty(rs.value(column));
}

// The demo company reports its transport documents in real time: the type
// GT (class "GT", communicated), its series of the year, the document kind
// of the service settings, and the company's transport credentials.
void setUpTransport(db::Connection& c, const std::string& year) {
    c.execute("Insert Into TabTipoMov (Codigo, Descricao, Modulo, UltNumero, Situacao, AfectaCli, AfectaCaixa, "
              "AfectaStk, ControloHash, TipoMovClassifica, DocTranspEnviaAT, DocContaTerc, GuiaTransp, AutoFacturacao) "
              "Select ?, 'Guia de transporte', 'FC', '00000000', '1', 'NA', 'NA', 'S-', 1, 'GT', 1, 0, 0, 0 Where Not "
              "Exists (Select 1 From TabTipoMov Where Codigo = ?)",
              {Variant(std::string(kTipo)), Variant(std::string(kTipo))});
    c.execute("Insert Into TabTipoMovSeriesAT (Tipo, Ano, SerieComunicada, CodigoValidaAT, Anulada, Finalizada) "
              "Select ?, ?, ?, 'DEMOGT', 0, 0 Where Not Exists (Select 1 From TabTipoMovSeriesAT Where Tipo = ? And "
              "Ano = ?)",
              {Variant(std::string(kTipo)), Variant(year), Variant(std::string(kTipo) + year),
               Variant(std::string(kTipo)), Variant(year)});
    // The document kinds are columns the site adds to the service settings.
    if (!frame::ExisteColuna(c, "CorvelinWebS", kKind)) {
        c.execute(std::string("Alter Table CorvelinWebS Add ") + kKind + " nvarchar(3)");
        c.execute(std::string("Alter Table CorvelinWebS Add ") + kKind + "Act smallint");
    }
    c.execute(std::string("Update CorvelinWebS Set ") + kKind + " = ?, " + kKind + "Act = 1",
              {Variant(std::string(kTipo))});
    const auto pw = util::encryptNovo("demo-password");
    c.execute("Update ParamGeral Set Transp_ModoReporte = 2, Transp_DesactivaEnvioTempoReal = 0, "
              "Transp_WebSubUtilizador = ?, Transp_WebPassword = ?, Transp_WebTimeout = 20, Transp_ActivaLog = 1, "
              "PaisEmpresa = 'PT', CodPostEmpresa = IsNull(NullIf(CodPostEmpresa, ''), '1000-001'), "
              "LocalidadeEmpresa = IsNull(NullIf(LocalidadeEmpresa, ''), 'Lisboa')",
              {Variant(frame::ObtemCampo(c, "ParamGeral", "ContribuinteEmpresa", "", "") + "/1"),
               Variant(pw ? *pw : std::string())});
    // The goods leave the main warehouse.
    c.execute("Update Armazens Set Carga_Morada = IsNull(NullIf(Carga_Morada, ''), 'Rua do Armazém, 10'), "
              "Carga_Localidade = IsNull(NullIf(Carga_Localidade, ''), 'Lisboa'), "
              "Carga_CodPostal = IsNull(NullIf(Carga_CodPostal, ''), '1000-100'), "
              "Carga_Pais = IsNull(NullIf(Carga_Pais, ''), 'PT') Where Codigo = '001'");
}

std::shared_ptr<cInvoice> guia() {
    auto g = std::make_shared<cInvoice>();
    g->Client->ClientName = "Cliente de transportes";
    g->Client->FiscalID = "123456789";
    g->Client->Country = "PT";
    g->Client->Address = "Avenida das Entregas, 7";
    g->Client->Postal_Code = "4000-001";
    g->Client->City = "Porto";
    g->Observations = "Guia de transporte de demonstração";
    auto l = std::make_shared<cItem>();
    l->ProductName = "Artigo transportado";
    l->ProductDescription = l->ProductName;
    l->Quantity = Currency::fromInt(4);
    l->UnitPrice = Currency::fromDouble(3.5);
    l->Tax->Id = "01";
    g->Items->AddObject(l);
    return g;
}

std::string erro(const cInvoice& d) { return "error " + std::to_string(d.int_ErrorCode) + ": " + d.int_ErrorDesc; }

} // namespace

void runTransportDemo(const std::string& server, const std::string& database, LocalAuthority* authority,
                      const TransportDemoStep& step) {
    if (!authority) {
        step(true, "Transport document (GT) communicated to the tax authority",
             "not run: it needs the local stand-in tax authority; run the demo with --fake-authority");
        return;
    }
    const std::string year = std::to_string(Date::now().year());
    db::Connection c;
    try {
        c.open(server, "", "", database);
        setUpTransport(c, year);
    } catch (const AutomationError& e) {
        step(false, "Transport reporting set-up of the demo company", e.description());
        return;
    }
    authority->clear();

    Docs docs;
    std::string id, kind = kKind;
    auto g = guia();
    auto made = docs.Doc_Create_Update(server, "", "", database, id, kind, g);
    if (made->int_Error) {
        step(false, "Docs.Doc_Create_Update (transport document GT)", erro(*made));
        return;
    }
    step(true, "Docs.Doc_Create_Update (transport document GT)",
         "draft " + id + " for " + made->Client->Code + " \"" + made->Client->ClientName + "\", " +
             std::to_string(made->Items->Count()) + " line(s), total " + made->Total.toString());

    std::string state = "finalized", pagaComo;
    auto fin = docs.Doc_ChangeState(server, "", "", database, kind, id, state, pagaComo);
    if (fin->int_Error) {
        step(false, kWhat, erro(*fin));
        return;
    }
    const std::string numero =
        fin->sequence_number.size() > 8 ? fin->sequence_number.substr(fin->sequence_number.size() - 8) : "";
    db::Recordset h = c.openRecordset("Select AtDocCodeID, AT_Enviou, AT_RetError, AT_RetMsg, ATCUD From MovCliente "
                                      "Where Tipo = ? And Numero = ? And Ano = ?",
                                      {Variant(std::string(kTipo)), Variant(numero), Variant(year)});
    if (h.eof()) {
        step(false, kWhat, fin->sequence_number + ": the document is not there");
        return;
    }
    const std::string code = texto(h, "AtDocCodeID"), sent = texto(h, "AT_Enviou"), message = texto(h, "AT_RetMsg"),
                      atcud = texto(h, "ATCUD"), failure = texto(h, "AT_RetError");
    h.close();
    step(!code.empty() && sent == "1", kWhat,
         fin->sequence_number + ", ATCUD " + atcud + ", ATDocCodeID " + (code.empty() ? "(none)" : code) +
             (sent == "1" ? ", accepted" : ", not accepted (error " + failure + ")") + ": \"" + message + "\"");

    // The default transport data the finalize wrote: from the warehouse to
    // the client's address, starting when the document was made.
    db::Recordset t = c.openRecordset(
        "Select Carga_Morada, Carga_CodPostal, Carga_Localidade, Carga_Pais, Descarga_Morada, Descarga_CodPostal, "
        "Descarga_Localidade, Descarga_Pais, Data_Inicio, Hora_Inicio From DadosTransporte Where Tipo = ? And "
        "Numero = ? And Ano = ?",
        {Variant(std::string(kTipo)), Variant(numero), Variant(year)});
    if (t.eof()) {
        step(false, "Transport data (DadosTransporte) of " + fin->sequence_number, "no row");
    } else {
        auto morada = [&](const char* lado) {
            const std::string p(lado);
            return texto(t, (p + "_Morada").c_str()) + ", " + texto(t, (p + "_CodPostal").c_str()) + " " +
                   texto(t, (p + "_Localidade").c_str()) + " (" + texto(t, (p + "_Pais").c_str()) + ")";
        };
        const std::string inicio = texto(t, "Data_Inicio");
        step(!inicio.empty() && !texto(t, "Carga_Morada").empty() && !texto(t, "Descarga_Morada").empty(),
             "Transport data (DadosTransporte) of " + fin->sequence_number,
             "load at " + morada("Carga") + ", unload at " + morada("Descarga") + ", start " +
                 inicio.substr(0, 10) + " " + texto(t, "Hora_Inicio"));
    }

    // What reached the stand-in: one transport request, its envelope sound.
    int requests = 0;
    std::string check = "no request";
    for (const auto& r : authority->records()) {
        if (r.value("path", std::string()).find("/sgdtws/") == std::string::npos) continue;
        ++requests;
        check = r.value("check", std::string());
    }
    step(requests == 1 && check == "ok", "Transport request received by the stand-in authority",
         std::to_string(requests) + " request(s), envelope check " + check);
}

} // namespace wcv::host
