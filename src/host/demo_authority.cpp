// The tax-authority registration steps of the demo (see demo_authority.hpp).
#include "host/demo_authority.hpp"

#include "frame/record_helpers.hpp"
#include "platform/db/db.hpp"
#include "platform/settings/settings.hpp"
#include "util/ciphers.hpp"

namespace wcv::host {
namespace {

// Whether the invoice service the company would reach is on the loopback.
bool autoridadeLocal(db::Connection& conn) {
    std::string nif = frame::ObtemCampo(conn, "ParamGeral", "ContribuinteEmpresa", "", "");
    auto s = settings::Settings::current();
    std::string url = s->get("taxauthority", nif == "599999990" ? "FaturasEndpointTeste" : "FaturasEndpoint");
    for (const char* local : {"https://127.0.0.1:", "https://127.0.0.1/", "https://localhost:", "https://localhost/",
                              "https://[::1]:", "https://[::1]/"})
        if (url.rfind(local, 0) == 0) return true;
    return false;
}

} // namespace

bool prepareAuthorityDemo(const std::string& server, const std::string& database) {
    db::Connection conn;
    conn.open(server, "", "", database);
    if (!autoridadeLocal(conn)) {
        conn.execute("Update ParamGeral Set ModoEnvioAT = 0");
        return false;
    }
    auto pw = util::encryptNovo("demo-password");
    conn.execute("Update ParamGeral Set ModoEnvioAT = 1, DesactivaEnvioTempoReal = 0, Saft_WebSubUtilizador = ?, "
                 "Saft_WebPassword = ?, Saft_WebTimeout = 20",
                 {Variant(frame::ObtemCampo(conn, "ParamGeral", "ContribuinteEmpresa", "", "") + "/1"),
                  Variant(pw ? *pw : std::string())});
    return true;
}

void runAuthorityDemo(const std::string& server, const std::string& database, const std::string& tipo,
                      const std::string& numero, const std::string& ano, const AuthorityDemoStep& step) {
    db::Connection conn;
    conn.open(server, "", "", database);
    const std::string what = "Real-time registration of " + tipo + " " + ano + "/" + numero + " with the tax authority";
    if (frame::ObtemCampo(conn, "ParamGeral", "ModoEnvioAT", "", "") != "1") {
        step(true, what,
             autoridadeLocal(conn) ? "switched off for the company (ModoEnvioAT)"
                                   : "switched off: no local tax authority is configured ([taxauthority] "
                                     "FaturasEndpoint on 127.0.0.1); run the demo with --fake-authority to "
                                     "register with a local stand-in");
        return;
    }
    std::string modulo = frame::ObtemCampo(conn, "TabTipoMov", "Modulo", "Codigo", tipo);
    std::string tabela = modulo == "FC" || modulo == "CL" ? "MovCliente" : "MovProcessos";
    auto rs = conn.openRecordset("Select Saft_Envio, Saft_DataEnvio, Saft_RetornoAT_Cod, Saft_RetornoAT_Desc From " +
                                     tabela + " Where Tipo = ? And Numero = ? And Ano = ?",
                                 {Variant(tipo), Variant(numero), Variant(ano)});
    if (rs.eof()) {
        step(false, what, "the document is not there");
        return;
    }
    auto txt = [&](const char* c) { return db::textOrEmpty(rs.value(c)); };
    bool aceite = txt("Saft_Envio") == "1";
    std::int32_t logs = frame::ContaRegistos(conn, "WebsAT_Log", "*", "and Tipo = ? and Numero = ? and Ano = ?", "",
                                             false, {Variant(tipo), Variant(numero), Variant(ano)});
    step(aceite && logs > 0, what,
         std::string(aceite ? "accepted" : "not accepted") + " at " + txt("Saft_DataEnvio") + ", code " +
             txt("Saft_RetornoAT_Cod") + " \"" + txt("Saft_RetornoAT_Desc") + "\", " + std::to_string(logs) +
             " log row(s)");
}

} // namespace wcv::host
