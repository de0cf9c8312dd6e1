// The clients' steps of the demo: each public method of Clientes once on
// the demo database, each step checking what it did.
#include "host/demo_clients.hpp"

#include <memory>

#include "platform/db/db.hpp"
#include "util/ciphers.hpp"
#include "wcorvelin/clients.hpp"

namespace wcv::host {

namespace {

std::string describe(const cClient& c) {
    if (c.int_Error) return "error " + std::to_string(c.int_ErrorCode) + ": " + c.int_ErrorDesc;
    return c.Code + " \"" + c.ClientName + "\" " + c.Address + ", " + c.Postal_Code + " " + c.City + " (" +
           c.Country + ") NIF " + c.FiscalID + (c.Login.empty() ? "" : " login " + c.Login);
}

template <class R> std::string errorOf(const R& r) {
    return "error " + std::to_string(r.int_ErrorCode) + ": " + r.int_ErrorDesc;
}

} // namespace

void runClientsDemo(const std::string& server, const std::string& database, const DemoStep& step) {
    const std::string login, password;
    Clientes clientes;

    auto arg = std::make_shared<cClient>();
    arg->ClientName = "Cliente de Demonstração, Lda";
    arg->Country = " PT ";
    arg->FiscalID = "501234560";
    arg->Address = "Rua da Demonstração, 1";
    arg->City = "Braga";
    arg->Postal_Code = "4700-123";
    arg->Email = "geral@demo.pt";
    arg->Phone = "253000000";
    arg->Login = "demo.portal";
    auto made = clientes.Clients_Create(server, login, password, database, arg);
    step(!made->int_Error && made->Code.size() == 10 && arg->Country == "PT", "Clientes.Clients_Create",
         describe(*made) + " (country given as \" PT \", trimmed in the caller's object)");
    if (made->int_Error) return;
    const std::string code = made->Code;

    auto byId = clientes.getClientByID(server, login, password, database, code, false);
    step(!byId->int_Error && byId->ClientName == arg->ClientName && byId->Language == "PT",
         "Clientes.getClientByID", describe(*byId));
    auto byName = clientes.getClientByName(server, login, password, database, arg->ClientName, false);
    step(!byName->int_Error && byName->Code == code, "Clientes.getClientByName", describe(*byName));
    auto unknown = clientes.getClientByID(server, login, password, database, "NINGUEM", false);
    step(unknown->int_Error && unknown->int_ErrorCode == -10, "Clientes.getClientByID of an unknown code",
         errorOf(*unknown));

    std::string grupo, familia, subFamilia, nameLike = "%Demonstração%", fiscalLike;
    auto list = clientes.Clients_ListAll(server, login, password, database, false, grupo, familia, subFamilia, true,
                                         nameLike, "PT", fiscalLike);
    std::string listed = std::to_string(list.size()) + " client(s)";
    for (const auto& c : list) listed += "; " + c->Code + " " + c->ClientName + " [" + c->GrupoDesc + "]";
    step(list.size() == 1 && !list[0]->int_Error && list[0]->Code == code,
         "Clientes.Clients_ListAll (active, name like \"%Demonstração%\", PT)", listed);

    auto change = std::make_shared<cClient>();
    const std::string unchanged(100, 'X');
    for (std::string* m : {&change->Email, &change->Address, &change->City, &change->Postal_Code, &change->FiscalID,
                           &change->WebSite, &change->Fax, &change->Observations, &change->Country})
        *m = unchanged;
    change->Code = code;
    change->Phone = "253999999";
    change->Observations = "Actualizado pela demonstração";
    auto updated = clientes.Clients_Update(server, login, password, database, change);
    step(!updated->int_Error && updated->Phone == "253999999" && updated->City == "Braga" &&
             updated->Observations == change->Observations,
         "Clientes.Clients_Update (phone and notes; the rest marked unchanged)", describe(*updated));

    auto saldo = clientes.getSaldoCliente(server, login, password, database, code);
    step(!saldo->int_Error && saldo->Saldo.isZero() && saldo->Codigo == code, "Clientes.getSaldoCliente",
         saldo->int_Error ? errorOf(*saldo) : "balance " + saldo->Saldo.toString() + " at " + saldo->DataSaldo);
    auto extracto = clientes.getExtractoCliente(server, login, password, database, code, "2024-01-01", "");
    step(!extracto->int_Error && extracto->Detalhe && extracto->Detalhe->Count() == 0,
         "Clientes.getExtractoCliente (from 2024-01-01)",
         extracto->int_Error ? errorOf(*extracto)
                             : "opening " + extracto->SaldoIni.toString() + ", " +
                                   std::to_string(extracto->Detalhe->Count()) + " line(s), closing " +
                                   extracto->Saldo.toString());

    // The portal password is given by the desktop ERP, enciphered with the
    // installation's password key; without that key no password can be
    // checked or changed, and both methods refuse.
    const auto first = util::cifraTexto(Variant("Inicial-123"));
    if (first) {
        db::Connection erp;
        erp.open(server, login, password, database);
        erp.execute("Update Clientes Set Password=? Where Codigo=?", {Variant(*first), Variant(code)});
        erp.close();
    }
    auto valid = clientes.ValidaPassword(server, login, password, database, "demo.portal", "Inicial-123");
    step(first ? !valid->int_Error && valid->Code == code : valid->int_ErrorCode == -15,
         first ? "Clientes.ValidaPassword" : "Clientes.ValidaPassword (no password key configured: refused)",
         valid->int_Error ? errorOf(*valid) : describe(*valid));
    auto changed = clientes.MudaPassword(server, login, password, database, code, "Inicial-123", "Nova-456");
    step(first ? !changed->int_Error : changed->int_ErrorCode == -15,
         first ? "Clientes.MudaPassword" : "Clientes.MudaPassword (no password key configured: refused)",
         changed->int_Error ? errorOf(*changed) : "changed");
    if (first) {
        auto old = clientes.ValidaPassword(server, login, password, database, "demo.portal", "Inicial-123");
        auto now = clientes.ValidaPassword(server, login, password, database, "demo.portal", "Nova-456");
        step(old->int_ErrorCode == -15 && !now->int_Error, "Clientes.ValidaPassword after the change",
             "old password: " + errorOf(*old) + "; new password: " + (now->int_Error ? errorOf(*now) : now->Code));
    }
}

} // namespace wcv::host
