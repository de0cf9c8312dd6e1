// The public client class Clientes: reads, list, creation, update, balance,
// statement and the portal login.
//
// Every method runs in the public-call frame (set-up, its own connections,
// one handler for anything raised). Host values reach the statements as bound
// parameters only, exactly as the host gave them.
#include "wcorvelin/clients.hpp"

#include <algorithm>
#include <utility>


#include "clients/clientes_internal.hpp"
#include "frame/activity_log.hpp"
#include "frame/call_state.hpp"
#include "frame/entry_text.hpp"
#include "frame/public_call.hpp"
#include "frame/record_helpers.hpp"
#include "frame/sql_helper.hpp"
#include "platform/db/units.hpp"
#include "model/collection_members.hpp"
#include "platform/db/db.hpp"
#include "platform/settings/settings.hpp"
#include "platform/signing/cssl.hpp"
#include "util/ciphers.hpp"
#include "util/ediv.hpp"
#include "util/field_value.hpp"
#include "util/text_chars.hpp"

namespace wcv {

namespace clients {

const std::string& unchangedMarker() {
    static const std::string marker(100, 'X');
    return marker;
}

Currency signedAmount(std::string_view afecta, Currency total) {
    if (afecta == "D+" || afecta == "C-") return total;
    if (afecta == "D-" || afecta == "C+") return -total;
    return Currency();
}

} // namespace clients

namespace {

using namespace clients;

template <class R> void refuse(R& r, std::int32_t code, std::string_view text) {
    frame::setError(r, code, std::string(text));
}

bool readsAllowed(bool fromDocument) { return fromDocument || frame::callState().gConsultaCli != 0; }

// The text of a column as stored; a Null (an optional column never filled)
// reads as the empty text rather than failing the whole read or list.
std::string textOf(const db::Recordset& rs, std::string_view column) {
    Variant v = rs.value(column);
    return v.isNull() ? std::string() : v.toString();
}
// An amount of a column; a Null reads as 0.
Currency amountOf(const db::Recordset& rs, std::string_view column) {
    Variant v = rs.value(column);
    return v.isNull() ? Currency() : v.toCurrency();
}

// The members that every read fills from a client row; Language and the
// classification members depend on the read.
void fillCommon(cClient& c, const db::Recordset& rs) {
    c.Address = textOf(rs, "Morada");
    c.City = textOf(rs, "Local");
    c.ClientName = textOf(rs, "Descricao");
    c.pref_Name = c.ClientName;
    c.Code = textOf(rs, "Codigo");
    c.Country = textOf(rs, "Pais");
    c.Email = textOf(rs, "Email");
    c.pref_Email = c.Email;
    c.Fax = textOf(rs, "Fax");
    c.FiscalID = textOf(rs, "Contribuinte");
    c.Observations = textOf(rs, "Observa");
    c.Phone = textOf(rs, "Telefone");
    c.pref_Phone = c.Phone;
    c.Postal_Code = textOf(rs, "CodPost");
    c.WebSite = textOf(rs, "Site");
}

// A single value of the first row (Empty: no row; Null: a Null or a failure).
Variant single(db::Connection& conn, std::string_view sql, std::string_view column, const db::Params& params) {
    return util::GetFieldValue(conn, sql, column, params);
}

// The text of the first column of the first row; "" for no row or a Null.
// A failing statement raises.
std::string firstText(db::Connection& conn, std::string_view sql, const db::Params& params) {
    db::Recordset rs = conn.openRecordset(sql, params);
    if (rs.eof()) return {};
    Variant v = rs.field(0).value();
    return v.isNull() ? std::string() : v.toString();
}

// A count for a check: a count that cannot be read lets the
// check pass (0).
std::int32_t countOrZero(db::Connection& conn, std::string_view sql, const db::Params& params) {
    Variant v = single(conn, sql, "Contagem", params);
    try {
        return db::wholeOrZero(v);
    } catch (const AutomationError&) {
        return 0;
    }
}

// The code of a client whose country and tax number run together equal
// `key` ("" when none). The country has at most 3 characters (of at most 4
// bytes each), so the tax number is what follows the key's first 0 to 12
// bytes; each such end is looked up through the index on the tax number. A
// client without a tax number matches only when its country is the whole key.
std::string clientByCountryAndTaxNumber(db::Connection& conn, const std::string& key) {
    db::Params ends;
    for (std::size_t n = 0; n <= 12; ++n) ends.emplace_back(key.substr(n < key.size() ? n : 0));
    ends.emplace_back(key);
    std::string found = firstText(conn,
                                  "Select Codigo From Clientes With (NoLock) Where Contribuinte In (?, ?, ?, ?, ?, ?, "
                                  "?, ?, ?, ?, ?, ?, ?) And Concat(Pais, Contribuinte) = ?",
                                  ends);
    if (found.empty())
        found = firstText(conn,
                          "Select Codigo From Clientes With (NoLock) Where Pais = ? And (Contribuinte = '' Or "
                          "Contribuinte Is Null) And Concat(Pais, Contribuinte) = ?",
                          {Variant(key), Variant(key)});
    return found;
}

// Registers the postal code of a client in TabPostal, except an empty one or
// the unchanged marker, which name no postal code.
void registerPostalCode(db::Connection& conn, const std::string& postalCode, const std::string& city) {
    if (text::trim(postalCode).empty() || isUnchanged(postalCode)) return;
    frame::GaranteCodigoPostal(conn, postalCode, isUnchanged(city) ? std::string() : city);
}

// The documents that count in a client's account, for the balance, the
// opening balance and the statement lines alike: of the first year counted
// on, normal (not annulled), of a known document type, with an effect on the
// account and a total.
// The documents a balance adds up: every document of the client from the
// first year counted, whatever its state and type. The desktop ERP counts
// them so: an annulled document's totals are taken off its row when it is
// annulled (the original amounts stay in its LOG_MovCliente copy), and a
// document keeps its effect on the account when its movement type is gone.
constexpr const char* kBalanceDocuments =
    " From MovCliente With (NoLock) Where MovCliente.Codigo=? And MovCliente.Ano>=? And MovCliente.Afecta<>'NA'"
    " And MovCliente.TotalDoc<>0";

// The lines of a statement: the documents in force of a known type.
constexpr const char* kAccountDocuments =
    " From MovCliente With (NoLock) Inner Join TabTipoMov With (NoLock) On TabTipoMov.Codigo=MovCliente.Tipo"
    " Where MovCliente.Codigo=? And MovCliente.Ano>=? And MovCliente.Estado='N' And MovCliente.Afecta<>'NA'"
    " And MovCliente.TotalDoc<>0";

} // namespace

namespace clients {

Currency accountBalance(db::Connection& conn, const std::string& code, const std::string* before, bool kept) {
    if (kept) {
        // The embedded database keeps the totals of the counted documents
        // per client, year, type, effect and date (WcvSaldosClientes, kept by
        // triggers; schema/091_client_balances.sql): the same documents,
        // read as a handful of rows per day of the client's documents
        // instead of every document.
        std::string sql = "Select Saldos.Afecta As Afecta, " + db::unitsColumns("Sum(Saldos.Total)", "Total") +
                          " From WcvSaldosClientes Saldos Where Saldos.Codigo=? And Saldos.Ano>=?";
        db::Params params{Variant(code), Variant(frame::callState().gAnoCalculo)};
        if (before) {
            sql += " And Saldos.DataNula=0 And Saldos.Data<?";
            params.emplace_back(*before);
        }
        sql += " Group By Saldos.Afecta";
        Currency balance;
        db::Recordset rs = conn.openRecordset(sql, params);
        for (; !rs.eof(); rs.moveNext()) balance += signedAmount(textOf(rs, "Afecta"), db::amountOfUnits(rs, "Total"));
        rs.close();
        return balance;
    }
    std::string sql = std::string("Select MovCliente.Afecta As Afecta, MovCliente.TotalDoc As TotalDoc") +
                      kBalanceDocuments;
    db::Params params{Variant(code), Variant(frame::callState().gAnoCalculo)};
    if (before) {
        sql += " And MovCliente.Data<?";
        params.emplace_back(*before);
    }
    Currency balance;
    db::Recordset rs = conn.openRecordset(sql, params);
    for (; !rs.eof(); rs.moveNext()) balance += signedAmount(textOf(rs, "Afecta"), amountOf(rs, "TotalDoc"));
    rs.close();
    return balance;
}

} // namespace clients

namespace {

// A document date as the statement shows it: "yyyy-mm-dd" as stored.
std::string documentDate(const Variant& v) {
    if (const Date* d = v.get<Date>()) return d->isoDate();
    return v.toString();
}

// A stored portal password as it can be checked: its plain text ("" when
// none is stored), or why it cannot be read here.
struct StoredPassword {
    std::optional<std::string> plain;
    bool erpForm = false; // written by the desktop ERP's own component
};
StoredPassword storedPassword(const Variant& column) {
    StoredPassword s;
    s.plain = util::decifraTexto(column);
    if (!s.plain && column.isString()) {
        const std::string text = column.toString();
        s.erpForm = !text.empty() && text.rfind(platform::signing::Cssl::kPrefix, 0) != 0;
    }
    return s;
}

// Whether the installation lets a client that has never had a portal
// password choose its first one with MudaPassword, giving the empty text as
// the old password ([portal] AllowFirstPassword, off unless 1).
bool firstPasswordAllowed() {
    return text::trim(settings::Settings::current()->get("portal", "AllowFirstPassword")) == "1";
}

} // namespace

Clientes::Clientes() : sql_(std::make_unique<SQL>()) {}
Clientes::~Clientes() = default;

// ---------------------------------------------------------------------------
// Reads
// ---------------------------------------------------------------------------

std::shared_ptr<cClient> Clientes::getClientByID(const std::string& Server, const std::string& Login,
                                                 const std::string& Password, const std::string& Database,
                                                 const std::string& ClientID, bool FromDocument) {
    return frame::objectCall<cClient>(*sql_, {Server, Login, Password, Database},
                                      [&](frame::PublicCall& call, cClient& result) {
        if (!readsAllowed(FromDocument)) return refuse(result, kNoPermissionCode, kNoReadPermissionText);
        db::Connection& conn = call.open();
        db::Recordset rs = conn.openRecordset(
            "Select Morada, Local, Descricao, Codigo, Pais, Email, Fax, Contribuinte, Observa, Telefone, CodPost, "
            "Site, Login From Clientes With (NoLock) Where Codigo=?",
            {Variant(ClientID)});
        if (rs.eof()) return refuse(result, kNotFoundCode, kNotFoundText);
        fillCommon(result, rs);
        result.Language = result.Country;
        result.Login = textOf(rs, "Login");
    });
}

std::shared_ptr<cClient> Clientes::getClientByName(const std::string& Server, const std::string& Login,
                                                   const std::string& Password, const std::string& Database,
                                                   const std::string& ClientName, bool FromDocument) {
    return frame::objectCall<cClient>(*sql_, {Server, Login, Password, Database},
                                      [&](frame::PublicCall& call, cClient& result) {
        if (!readsAllowed(FromDocument)) return refuse(result, kNoPermissionCode, kNoReadPermissionText);
        db::Connection& conn = call.open();
        db::Recordset rs = conn.openRecordset(
            "Select Top 1 Morada, Local, Descricao, Codigo, Pais, Email, Fax, Contribuinte, Observa, Telefone, "
            "CodPost, Site From Clientes With (NoLock) Where Descricao=?",
            {Variant(ClientName)});
        if (rs.eof()) return refuse(result, kNotFoundCode, kNotFoundText);
        fillCommon(result, rs);
        result.Language.clear();
    });
}

std::vector<std::shared_ptr<cClient>> Clientes::Clients_ListAll(
    const std::string& Server, const std::string& Login, const std::string& Password, const std::string& Database,
    bool FromDocument, std::string& Grupo, std::string& Familia, std::string& SubFamilia, bool SoActivos,
    std::string& ClientNameLike, const std::string& CustomerCountry, std::string& CustomerFiscalIDLike) {
    std::vector<std::shared_ptr<cClient>> list;
    // A failure answers one element that carries it, in place of the list.
    auto failWith = [&](std::int32_t number, const std::string& text) {
        list.clear();
        auto e = std::make_shared<cClient>();
        frame::setError(*e, number, text);
        list.push_back(std::move(e));
    };
    frame::run(*sql_, {Server, Login, Password, Database},
               [&](frame::PublicCall& call) {
        if (!readsAllowed(FromDocument))
            return failWith(kNoPermissionCode, std::string(kNoReadPermissionText));
        db::Connection& conn = call.open();
        std::string sql =
            "Select Clientes.Codigo As Codigo, Clientes.Descricao As Descricao, Clientes.Email As Email, "
            "Clientes.Morada As Morada, Clientes.Local As Local, Clientes.CodPost As CodPost, "
            "Clientes.Contribuinte As Contribuinte, Clientes.Site As Site, Clientes.Pais As Pais, "
            "Clientes.Fax As Fax, Clientes.Telefone As Telefone, Clientes.Observa As Observa, "
            "Clientes.Grupo As Grupo, Clientes.Familia As Familia, Clientes.SubFamilia As SubFamilia, "
            "Clientes.Login As Login, TabGrupoCli.Descricao As GrupoDesc, TabFamCli.Descricao As FamiliaDesc, "
            "TabSubFamCli.Descricao As SubFamiliaDesc "
            "From Clientes With (NoLock) "
            "Inner Join TabGrupoCli With (NoLock) On TabGrupoCli.Codigo=Clientes.Grupo "
            "Inner Join TabFamCli With (NoLock) On TabFamCli.Codigo=Clientes.Familia "
            "Inner Join TabSubFamCli With (NoLock) On TabSubFamCli.Codigo=Clientes.SubFamilia "
            "Inner Join TabSituacao With (NoLock) On TabSituacao.Codigo=Clientes.Situacao "
            "Where Clientes.NumRegisto>=0";
        db::Params params;
        auto filter = [&](const std::string& value, const char* condition) {
            if (value.empty()) return;
            sql += condition;
            params.emplace_back(value);
        };
        filter(Grupo, " And Clientes.Grupo=?");
        filter(Familia, " And Clientes.Familia=?");
        filter(SubFamilia, " And Clientes.SubFamilia=?");
        if (SoActivos) sql += " And TabSituacao.Movimenta=1";
        filter(ClientNameLike, " And Clientes.Descricao Like ?");
        filter(CustomerCountry, " And Clientes.Pais=?");
        filter(CustomerFiscalIDLike, " And Clientes.Contribuinte Like ?");
        sql += " Order By Clientes.Codigo";

        db::Recordset rs = conn.openRecordset(sql, params);
        for (; !rs.eof(); rs.moveNext()) {
            auto c = std::make_shared<cClient>();
            fillCommon(*c, rs);
            c->Language = "PT";
            c->Grupo = textOf(rs, "Grupo");
            c->GrupoDesc = textOf(rs, "GrupoDesc");
            c->Familia = textOf(rs, "Familia");
            c->FamiliaDesc = textOf(rs, "FamiliaDesc");
            c->SubFamilia = textOf(rs, "SubFamilia");
            c->SubFamiliaDesc = textOf(rs, "SubFamiliaDesc");
            c->Login = textOf(rs, "Login");
            list.push_back(std::move(c));
        }
    },
               failWith);
    return list;
}

// ---------------------------------------------------------------------------
// Creation
// ---------------------------------------------------------------------------

std::shared_ptr<cClient> Clientes::Clients_Create(const std::string& Server, const std::string& Login,
                                                  const std::string& Password, const std::string& Database,
                                                  std::shared_ptr<cClient>& Client) {
    if (!Client) {
        auto r = std::make_shared<cClient>();
        frame::setError(*r, 91, std::string(errorText(91)));
        return r;
    }
    cClient& in = *Client;
    // Trimmed in the caller's object before anything else, also when the call
    // is refused later.
    in.Country = text::trim(in.Country);
    in.FiscalID = text::trim(in.FiscalID);

    std::string existing; // a client found by country and tax number
    std::string newCode;
    auto made = frame::objectCall<cClient>(*sql_, {Server, Login, Password, Database},
                                           [&](frame::PublicCall& call, cClient& result) {
        const frame::CallState& st = frame::callState();
        db::Connection& reads = call.open();
        db::Connection& writes = call.open();

        if (!in.Country.empty()) {
            if (countOrZero(reads, "Select Count(*) As Contagem From TabPais With (NoLock) Where Codigo=?",
                            {Variant(in.Country)}) == 0)
                return refuse(result, kCountryNotFoundCode, kCountryNotFoundText);
        } else {
            in.Country = firstText(reads, "Select Pais From Clientes With (NoLock) Where Codigo=?",
                                   {Variant(st.gClienteTemplate)});
        }
        if (st.gClienteTemplate.empty()) return refuse(result, kRefusedCode, kNoTemplateSettingText);

        // With clients identified by country and tax number, the client that
        // has the pair is answered in place of a new one (looked up again
        // after the lock below).
        const bool byFiscalId = st.gValidaCliContrib == 1;
        auto sameFiscalId = [&](db::Connection& conn) {
            const std::string found = clientByCountryAndTaxNumber(conn, in.Country + in.FiscalID);
            if (!text::trim(found).empty()) existing = found;
            return !existing.empty();
        };
        if (byFiscalId) {
            if (in.FiscalID.empty()) return refuse(result, kRefusedCode, kFiscalIdRequiredText);
            if (sameFiscalId(reads)) return;
        }

        const char* loginCount = "Select Count(*) As Contagem From Clientes Where Login=?";
        if (!in.Login.empty() && countOrZero(reads, loginCount, {Variant(in.Login)}) > 0)
            return refuse(result, kRefusedCode, kLoginTakenText);
        if (text::length(in.Code) > kCodeWidth) return refuse(result, kRefusedCode, kCodeTooLongText);
        // What the database cannot hold of the client's texts is refused
        // after the checks above (so a country that holds ":" is answered as
        // not found) and before the first write, the postal code's.
        if (std::string fault = frame::clientTextsFault(in); !fault.empty())
            return refuse(result, frame::kEntryTextRefusedCode, fault);

        registerPostalCode(reads, in.Postal_Code, in.City);

        db::Recordset tmpl = reads.openRecordset("Select * From Clientes With (NoLock) Where Codigo=?",
                                                 {Variant(st.gClienteTemplate)});
        if (tmpl.eof()) return refuse(result, kTemplateNotFoundCode, kTemplateNotFoundText);

        // The code is chosen and the row added in one transaction that first
        // locks Clientes for writing, so that two creations at the same time
        // never take the same code and a supplied code is checked against
        // every committed client.
        writes.beginTrans();
        writes.execute("Update Clientes With (TabLockX) Set Codigo=Codigo Where NumRegisto<0");
        if (byFiscalId && sameFiscalId(writes)) return;
        if (!in.Code.empty()) {
            if (countOrZero(writes, "Select Count(*) As Contagem From Clientes Where Codigo=?", {Variant(in.Code)}) > 0)
                return refuse(result, kRefusedCode, kCodeTakenText);
            newCode = in.Code;
        } else {
            const std::string next = frame::ProximoCodigoNumerico(writes, "Clientes", "Codigo");
            if (next.size() > kCodeWidth) return refuse(result, kRefusedCode, kNoFreeCodeText);
            newCode = gEDiv().Zerar(next, static_cast<std::int16_t>(kCodeWidth), "0", true);
        }
        if (!in.Login.empty() && countOrZero(writes, loginCount, {Variant(in.Login)}) > 0)
            return refuse(result, kRefusedCode, kLoginTakenText);

        db::Recordset added =
            writes.openRecordset("Select * From Clientes Where NumRegisto<0", {}, db::CursorType::Updatable);
        added.addNew();
        for (int i = 0; i < tmpl.fieldCount(); ++i) {
            db::Field from = tmpl.field(i);
            const std::string name = text::lower(from.name());
            if (name == "codigo" || name == "numregisto" || !added.hasField(from.name())) continue;
            added.field(from.name()).setValue(from.value());
        }
        auto set = [&](std::string_view column, Variant value) { added.field(column).setValue(value); };
        set("Codigo", Variant(newCode));
        if (!in.ClientName.empty()) set("Descricao", Variant(in.ClientName));
        set("Email", Variant(in.Email));
        set("Morada", Variant(in.Address));
        set("Local", Variant(in.City));
        if (!text::trim(in.Postal_Code).empty()) set("CodPost", Variant(in.Postal_Code));
        if (!text::trim(in.Country).empty()) set("Pais", Variant(in.Country));
        if (!in.FiscalID.empty()) set("Contribuinte", Variant(in.FiscalID));
        set("Site", Variant(in.WebSite));
        set("Telefone", Variant(in.Phone));
        set("Fax", Variant(in.Fax));
        set("Observa", Variant(in.Observations));
        set("DataSys", Variant(Date::now()));
        set("Utilizador", Variant(st.gUtilizador));
        set("Template", Variant(std::int16_t{0}));
        set("TemplateDescricao", Variant(std::string()));
        set("DataNascimento", Variant(std::string()));
        set("Diversos", Variant(std::int16_t{0}));
        set("Login", Variant(in.Login));
        set("Password", Variant(std::string()));
        added.update();
        added.close();
        frame::RegistaLogGeral(writes, "TB", "N", "", "", "", "", newCode, in.ClientName, "RoduvEdiV", Currency(),
                               "", true);
        writes.commitTrans();
    });
    if (!existing.empty()) return getClientByID(Server, Login, Password, Database, existing, true);
    if (made->int_Error) return made;
    return getClientByID(Server, Login, Password, Database, newCode, true);
}

// ---------------------------------------------------------------------------
// Update
// ---------------------------------------------------------------------------

std::shared_ptr<cClient> Clientes::Clients_Update(const std::string& Server, const std::string& Login,
                                                  const std::string& Password, const std::string& Database,
                                                  const std::shared_ptr<cClient>& Client) {
    auto changed = frame::objectCall<cClient>(*sql_, {Server, Login, Password, Database},
                                              [&](frame::PublicCall& call, cClient& result) {
        const frame::CallState& st = frame::callState();
        if (st.gConsultaCli == 0) return refuse(result, kNoPermissionCode, kNoUpdatePermissionText);
        if (!Client) raise(91);
        const cClient& in = *Client;
        db::Connection& conn = call.open();

        // The marker in Country means "unchanged": it is not looked up.
        if (!in.Country.empty() && !isUnchanged(in.Country) &&
            countOrZero(conn, "Select Count(*) As Contagem From TabPais With (NoLock) Where Codigo=?",
                        {Variant(in.Country)}) == 0)
            return refuse(result, kCountryNotFoundCode, kCountryNotFoundText);

        // The checks and the change run in one transaction. A login to test
        // locks the client table for writing first, so that two updates (or a
        // creation) at the same time cannot give one login to two clients;
        // otherwise the client's row alone is locked. A refusal ends the call,
        // which rolls the transaction back.
        conn.beginTrans();
        if (!in.Login.empty())
            conn.execute("Update Clientes With (TabLockX) Set Codigo=Codigo Where NumRegisto<0");
        else
            conn.execute("Update Clientes Set Codigo=Codigo Where Codigo=?", {Variant(in.Code)});
        if (!in.Login.empty()) {
            Variant stored = single(conn, "Select Login From Clientes Where Codigo=?", "Login", {Variant(in.Code)});
            if (stored.isEmpty() || (stored.isString() && stored.toString().empty())) {
                if (countOrZero(conn, "Select Count(*) As Contagem From Clientes Where Login=? And Codigo<>?",
                                {Variant(in.Login), Variant(in.Code)}) > 0)
                    return refuse(result, kRefusedCode, kLoginTakenText);
            }
        }

        // What the database cannot hold of the client's texts is refused
        // after the checks above and before the first write.
        if (std::string fault = frame::clientTextsFault(in); !fault.empty())
            return refuse(result, frame::kEntryTextRefusedCode, fault);

        registerPostalCode(conn, in.Postal_Code, in.City);

        const std::int32_t movements =
            single(conn, "Select Count(*) As Contagem From MovCliente With (NoLock) Where Codigo=?", "Contagem",
                   {Variant(in.Code)})
                .toInt32();

        db::Recordset row =
            conn.openRecordset("Select * From Clientes Where Codigo=?", {Variant(in.Code)}, db::CursorType::Updatable);
        if (row.eof()) return refuse(result, kUpdateNotFoundCode, kUpdateNotFoundText);

        auto set = [&](std::string_view column, const std::string& value) { row.field(column).setValue(Variant(value)); };
        auto given = [](const std::string& v) { return !text::trim(v).empty() && !isUnchanged(v); };
        if (!text::trim(in.ClientName).empty()) set("Descricao", in.ClientName);
        if (!isUnchanged(in.Email)) set("Email", in.Email);
        if (!isUnchanged(in.Address)) set("Morada", in.Address);
        if (!isUnchanged(in.City)) set("Local", in.City);
        if (given(in.Postal_Code)) set("CodPost", in.Postal_Code);
        if (movements == 0 && given(in.Country)) set("Pais", in.Country);
        if (movements == 0 && given(in.FiscalID)) set("Contribuinte", in.FiscalID);
        if (!isUnchanged(in.WebSite)) set("Site", in.WebSite);
        if (!isUnchanged(in.Phone)) set("Telefone", in.Phone);
        if (!isUnchanged(in.Fax)) set("Fax", in.Fax);
        if (!isUnchanged(in.Observations)) set("Observa", in.Observations);
        row.field("DataSys").setValue(Variant(Date::now()));
        set("Utilizador", st.gUtilizador);
        Variant storedLogin = row.value("Login");
        if (storedLogin.isString() && storedLogin.toString().empty()) set("Login", in.Login);
        row.update();
        row.close();
        frame::RegistaLogGeral(conn, "TB", "A", "", "", "", "", in.Code, in.ClientName, "RoduvEdiV", Currency(), "",
                               true);
        conn.commitTrans();
    });
    if (changed->int_Error) return changed;
    return getClientByID(Server, Login, Password, Database, Client->Code, false);
}

// ---------------------------------------------------------------------------
// Balance and statement
// ---------------------------------------------------------------------------

std::shared_ptr<cSaldoCliente> Clientes::getSaldoCliente(const std::string& Server, const std::string& Login,
                                                         const std::string& Password, const std::string& Database,
                                                         const std::string& ClientID) {
    return frame::objectCall<cSaldoCliente>(*sql_, {Server, Login, Password, Database},
                                            [&](frame::PublicCall& call, cSaldoCliente& result) {
        if (frame::callState().gConsultaCli == 0) return refuse(result, kNoPermissionCode, kNoReadPermissionText);
        db::Connection& conn = call.open();
        db::Recordset rs = conn.openRecordset(
            "Select Codigo, Descricao, GetDate() As Data From Clientes With (NoLock) Where Codigo=?",
            {Variant(ClientID)});
        if (rs.eof()) return refuse(result, kNotFoundCode, kNotFoundText);
        const std::string code = textOf(rs, "Codigo");
        const std::string name = textOf(rs, "Descricao");
        const Date when = rs.value("Data").toDate();
        rs.close();
        const Currency balance = accountBalance(conn, code, nullptr, conn.backendName() == "sqlite");
        result.Codigo = code;
        result.Descricao = name;
        result.DataSaldo = conv::formatDate(when);
        result.Saldo = balance;
    });
}

std::shared_ptr<cExtracto> Clientes::getExtractoCliente(const std::string& Server, const std::string& Login,
                                                        const std::string& Password, const std::string& Database,
                                                        const std::string& ClientID, const std::string& DataIni,
                                                        const std::string& DataFim) {
    return frame::objectCall<cExtracto>(*sql_, {Server, Login, Password, Database},
                                        [&](frame::PublicCall& call, cExtracto& result) {
        if (frame::callState().gConsultaCli == 0) return refuse(result, kNoPermissionCode, kNoReadPermissionText);
        db::Connection& conn = call.open();
        result.Detalhe = std::make_shared<cItemExtractoCOL>();
        db::Recordset rs = conn.openRecordset("Select Codigo, Descricao From Clientes With (NoLock) Where Codigo=?",
                                              {Variant(ClientID)});
        if (rs.eof()) return refuse(result, kNotFoundCode, kNotFoundText);
        result.Codigo = textOf(rs, "Codigo");
        result.Descricao = textOf(rs, "Descricao");
        rs.close();
        result.SaldoIni = accountBalance(conn, result.Codigo, &DataIni, conn.backendName() == "sqlite");

        std::string sql =
            "Select MovCliente.NumDocAT As NumDocAT, MovCliente.Tipo As Tipo, TabTipoMov.Descricao As TipoDesc, "
            "MovCliente.Numero As Numero, MovCliente.Data As Data, MovCliente.Afecta As Afecta, "
            "MovCliente.TotalDoc As TotalDoc, MovCliente.SaldoDoc As SaldoDoc";
        sql += kAccountDocuments;
        sql += " And MovCliente.Data>=?";
        db::Params params{Variant(result.Codigo), Variant(frame::callState().gAnoCalculo), Variant(DataIni)};
        if (!DataFim.empty()) {
            sql += " And MovCliente.Data<=?";
            params.emplace_back(DataFim);
        }
        sql += " Order By MovCliente.Data, MovCliente.NumRegisto";
        Currency running = result.SaldoIni;
        db::Recordset lines = conn.openRecordset(sql, params);
        for (; !lines.eof(); lines.moveNext()) {
            const std::string afecta = textOf(lines, "Afecta");
            const Currency total = amountOf(lines, "TotalDoc");
            result.Detalhe->Add(documentDate(lines.value("Data")), textOf(lines, "Tipo"), textOf(lines, "TipoDesc"),
                                textOf(lines, "Numero"), textOf(lines, "NumDocAT"), total, afecta,
                                amountOf(lines, "SaldoDoc"));
            running += signedAmount(afecta, total);
        }
        lines.close();
        result.Saldo = running;
        result.DataSaldo = conv::formatDate(Date::now());
    });
}

// ---------------------------------------------------------------------------
// Portal login
// ---------------------------------------------------------------------------

std::shared_ptr<cClient> Clientes::ValidaPassword(const std::string& Server, const std::string& Login,
                                                  const std::string& Password, const std::string& Database,
                                                  const std::string& ClientLogin, const std::string& ClientPassword) {
    std::string code;
    auto checked = frame::objectCall<cClient>(*sql_, {Server, Login, Password, Database},
                                              [&](frame::PublicCall& call, cClient& result) {
        if (ClientLogin.empty()) return refuse(result, kMissingArgumentCode, kLoginRequiredText);
        if (ClientPassword.empty()) return refuse(result, kMissingArgumentCode, kPasswordRequiredText);
        db::Connection& conn = call.open();
        db::Recordset rs = conn.openRecordset(
            "Select Codigo, Password From Clientes With (NoLock) Where Login=?", {Variant(ClientLogin)});
        if (rs.eof()) return refuse(result, kAccessRefusedCode, kUnknownLoginText);
        // No stored password, or one that cannot be deciphered, opens nothing.
        const StoredPassword stored = storedPassword(rs.value("Password"));
        if (stored.erpForm) return refuse(result, kErpPasswordCode, kErpPasswordText);
        if (!stored.plain || stored.plain->empty() || *stored.plain != ClientPassword)
            return refuse(result, kAccessRefusedCode, kBadCredentialsText);
        code = textOf(rs, "Codigo");
    });
    if (checked->int_Error) return checked;
    return getClientByID(Server, Login, Password, Database, code, false);
}

std::shared_ptr<cTable> Clientes::MudaPassword(const std::string& Server, const std::string& Login,
                                               const std::string& Password, const std::string& Database,
                                               const std::string& ClientID, const std::string& ClientOldPassword,
                                               const std::string& ClientNewPassword) {
    return frame::objectCall<cTable>(*sql_, {Server, Login, Password, Database},
                                     [&](frame::PublicCall& call, cTable& result) {
        if (ClientID.empty()) return refuse(result, kMissingArgumentCode, kLoginRequiredText);
        if (text::trim(ClientNewPassword).empty())
            return refuse(result, kMissingArgumentCode, kNewPasswordRequiredText);
        if (std::string fault = frame::entryTextFault({"ClientNewPassword", ClientNewPassword, false, true});
            !fault.empty())
            return refuse(result, frame::kEntryTextRefusedCode, fault);
        if (text::length(ClientNewPassword) > kPasswordWidth)
            return refuse(result, kMissingArgumentCode, kPasswordTooLongText);
        db::Connection& conn = call.open();
        db::Recordset row = conn.openRecordset("Select Codigo, Password From Clientes Where Codigo=?",
                                               {Variant(ClientID)}, db::CursorType::Updatable);
        if (row.eof()) return refuse(result, kAccessRefusedCode, kUnknownLoginText);
        // A client without a stored password has no old password to give
        // (anyone who knows its code could claim the account with the empty
        // text), unless the installation allows it; a stored password that
        // cannot be deciphered cannot be checked. Both are refused and the
        // stored value stays: the administrator sets the password
        // (`wcorvelin portal-password`).
        const StoredPassword stored = storedPassword(row.value("Password"));
        if (stored.erpForm) return refuse(result, kErpPasswordCode, kErpPasswordText);
        const bool first = stored.plain && stored.plain->empty() && ClientOldPassword.empty() && firstPasswordAllowed();
        if (!first && (!stored.plain || stored.plain->empty() || *stored.plain != ClientOldPassword))
            return refuse(result, kAccessRefusedCode, kBadCredentialsText);
        const std::optional<std::string> cipher = util::cifraTexto(Variant(ClientNewPassword));
        if (!cipher || cipher->empty()) return refuse(result, kCipherFailureCode, kCipherFailureText);
        row.field("Password").setValue(Variant(*cipher));
        row.update();
        row.close();
    });
}

namespace clients {

std::shared_ptr<cTable> setPortalPassword(const std::string& Server, const std::string& Login,
                                          const std::string& Password, const std::string& Database,
                                          const std::string& clientCode, const std::string& newPassword) {
    SQL sql;
    return frame::objectCall<cTable>(sql, {Server, Login, Password, Database},
                                     [&](frame::PublicCall& call, cTable& result) {
        if (clientCode.empty()) return refuse(result, kMissingArgumentCode, kClientCodeRequiredText);
        if (text::trim(newPassword).empty()) return refuse(result, kMissingArgumentCode, kNewPasswordRequiredText);
        if (text::length(newPassword) > kPasswordWidth)
            return refuse(result, kMissingArgumentCode, kPasswordTooLongText);
        db::Connection& conn = call.open();
        conn.beginTrans();
        db::Recordset row = conn.openRecordset("Select Codigo, Password From Clientes Where Codigo=?",
                                               {Variant(clientCode)}, db::CursorType::Updatable);
        if (row.eof()) return refuse(result, kNotFoundCode, kNotFoundText);
        const std::optional<std::string> cipher = util::cifraTexto(Variant(newPassword));
        if (!cipher || cipher->empty()) return refuse(result, kCipherFailureCode, kCipherFailureText);
        row.field("Password").setValue(Variant(*cipher));
        row.update();
        row.close();
        // The log says that the password was set, never what it is.
        frame::RegistaLogGeral(conn, "TB", "A", "", "", "", "", clientCode, kPortalPasswordLogText, "WcWebService",
                               Currency(), "", true);
        conn.commitTrans();
    });
}

} // namespace clients

// ---------------------------------------------------------------------------
// Published members
// ---------------------------------------------------------------------------

const ClassInfo& Clientes::info() {
    static const ClassInfo ci = [] {
        ClassBuilder<Clientes> b("Clientes");
        // The list answers an array of clients (lower bound 0); its filters
        // are handed back as the method leaves them.
        b.method("Clients_ListAll",
                 {model::text("Server"), model::text("Login"), model::text("Password"), model::text("Database"),
                  model::arg("FromDocument", ValueKind::Boolean), model::text("Grupo"), model::text("Familia"),
                  model::text("SubFamilia"), model::arg("SoActivos", ValueKind::Boolean),
                  model::text("ClientNameLike"), model::text("CustomerCountry"),
                  model::text("CustomerFiscalIDLike")},
                 [](Clientes& o, std::vector<Variant>& a) {
                     std::string grupo = a[5].toString(), familia = a[6].toString(), subFamilia = a[7].toString(),
                                 nameLike = a[9].toString(), fiscalIdLike = a[11].toString();
                     auto list = o.Clients_ListAll(a[0].toString(), a[1].toString(), a[2].toString(),
                                                   a[3].toString(), a[4].toBool(), grupo, familia, subFamilia,
                                                   a[8].toBool(), nameLike, a[10].toString(), fiscalIdLike);
                     a[5] = Variant(grupo);
                     a[6] = Variant(familia);
                     a[7] = Variant(subFamilia);
                     a[9] = Variant(nameLike);
                     a[11] = Variant(fiscalIdLike);
                     VariantArray out;
                     out.reserve(list.size());
                     for (auto& c : list) out.emplace_back(std::static_pointer_cast<AutoObject>(c));
                     return Variant(std::move(out));
                 });
        b.method("Clients_Create", &Clientes::Clients_Create, {"Server", "Login", "Password", "Database", "Client"});
        b.method("getClientByID", &Clientes::getClientByID,
                 {"Server", "Login", "Password", "Database", "ClientID", "FromDocument"});
        b.method("Clients_Update", &Clientes::Clients_Update, {"Server", "Login", "Password", "Database", "Client"});
        b.method("getClientByName", &Clientes::getClientByName,
                 {"Server", "Login", "Password", "Database", "ClientName", "FromDocument"});
        b.method("getSaldoCliente", &Clientes::getSaldoCliente,
                 {"Server", "Login", "Password", "Database", "ClientID"});
        b.method("getExtractoCliente", &Clientes::getExtractoCliente,
                 {"Server", "Login", "Password", "Database", "ClientID", "DataIni", "DataFim"});
        // The portal login methods take every argument by value.
        b.method("ValidaPassword", &Clientes::ValidaPassword,
                 {byVal("Server"), byVal("Login"), byVal("Password"), byVal("Database"), byVal("ClientLogin"),
                  byVal("ClientPassword")});
        b.method("MudaPassword", &Clientes::MudaPassword,
                 {byVal("Server"), byVal("Login"), byVal("Password"), byVal("Database"), byVal("ClientID"),
                  byVal("ClientOldPassword"), byVal("ClientNewPassword")});
        return b.build();
    }();
    return ci;
}

} // namespace wcv
