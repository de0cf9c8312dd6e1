// The clients of the company database as a host sees them: the class Clientes
// (list, read, create, update, balance, statement, portal login and password
// change) and the result classes of the balance and the statement
// (cSaldoCliente, cExtracto, cItemExtracto and their collection
// cItemExtractoCOL). A client itself is a cClient (wcorvelin/model.hpp).
//
// Every method takes first the four connection strings Server, Login,
// Password and Database, sets the call up, opens its own connection(s), does
// its work, closes everything and answers with its result; nothing is raised
// to the caller: how the call ended is told by the error triple of the result
// (of its first element for a failed list).
#pragma once

// Declarations of the published interface: exported from the shared library.
#pragma GCC visibility push(default)

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "wcorvelin/automation.hpp"
#include "wcorvelin/model.hpp"

namespace wcv {

class SQL;

// ---------------------------------------------------------------------------
// Result classes of the balance and the statement
// ---------------------------------------------------------------------------

// A client's current balance.
class cSaldoCliente : public AutoObject {
public:
    std::string int_ErrorDesc;
    std::int32_t int_ErrorCode = 0;
    bool int_Error = false;
    std::string DataSaldo; // date and time of the balance (regional display text)
    Currency Saldo;
    std::string Descricao; // the client's name
    std::string Codigo;    // the client's code

    static const ClassInfo& info();
    const ClassInfo& classInfo() const override { return info(); }
};

// One line of a statement: one client-account document.
class cItemExtracto : public AutoObject {
public:
    Currency SaldoDoc;    // the document's own open amount (not a running balance)
    std::string Afecta;   // the document's effect on the account ("D+", "C-", ...)
    Currency TotalDoc;
    std::string DocID;    // the document's tax-authority number
    std::string Numero;
    std::string TipoDesc; // name of the document type
    std::string Tipo;
    std::string Data;     // "yyyy-mm-dd" as stored

    static const ClassInfo& info();
    const ClassInfo& classInfo() const override { return info(); }
};

// The lines of a statement, in statement order.
class cItemExtractoCOL : public TypedCollection<cItemExtracto> {
public:
    // Makes a line from the arguments, appends it (keyed when sKey is not
    // empty; a key already used raises 457) and returns it.
    std::shared_ptr<cItemExtracto> Add(const std::string& Data, const std::string& Tipo, const std::string& TipoDesc,
                                       const std::string& Numero, const std::string& DocID, Currency TotalDoc,
                                       const std::string& Afecta, Currency SaldoDoc, std::string_view sKey = {});

    static const ClassInfo& info();
    const ClassInfo& classInfo() const override { return info(); }

private:
    void appendExisting(std::shared_ptr<cItemExtracto> e) { addElement(std::move(e), {}); }
};

// A client's statement of a period: the balance before it, its lines and the
// balance at its end. A new object has no Detalhe collection.
class cExtracto : public AutoObject {
public:
    std::string int_ErrorDesc;
    std::int32_t int_ErrorCode = 0;
    bool int_Error = false;
    std::shared_ptr<cItemExtractoCOL> Detalhe;
    std::string DataSaldo; // date and time of the statement (regional display text)
    Currency Saldo;        // balance at the end of the period
    Currency SaldoIni;     // balance before the period
    std::string Descricao; // the client's name
    std::string Codigo;    // the client's code

    static const ClassInfo& info();
    const ClassInfo& classInfo() const override { return info(); }
};

// ---------------------------------------------------------------------------
// Clientes
// ---------------------------------------------------------------------------

class Clientes : public AutoObject {
public:
    Clientes();
    ~Clientes() override;

    // The clients whose group, family, sub-family and situation all exist,
    // ordered by code, narrowed by each filter that is not empty (Grupo,
    // Familia, SubFamilia, CustomerCountry: equal; ClientNameLike,
    // CustomerFiscalIDLike: Like patterns; SoActivos: active situations only).
    // No client: an empty list. A failure: one element carrying the error.
    // The filters are used exactly as given and handed back unchanged.
    std::vector<std::shared_ptr<cClient>> Clients_ListAll(
        const std::string& Server, const std::string& Login, const std::string& Password,
        const std::string& Database, bool FromDocument, std::string& Grupo, std::string& Familia,
        std::string& SubFamilia, bool SoActivos, std::string& ClientNameLike, const std::string& CustomerCountry,
        std::string& CustomerFiscalIDLike);

    // Creates a client from the template client with the values of Client laid
    // over it and answers it as getClientByID reads it. Client's Country and
    // FiscalID are trimmed in place, and an empty Country takes the template's.
    std::shared_ptr<cClient> Clients_Create(const std::string& Server, const std::string& Login,
                                            const std::string& Password, const std::string& Database,
                                            std::shared_ptr<cClient>& Client);

    // The client of code ClientID; -10 "Cliente não encontrado." when none.
    std::shared_ptr<cClient> getClientByID(const std::string& Server, const std::string& Login,
                                           const std::string& Password, const std::string& Database,
                                           const std::string& ClientID, bool FromDocument);

    // Changes the client of code Client.Code (a member holding the unchanged
    // marker leaves its column alone) and answers it as getClientByID reads it.
    std::shared_ptr<cClient> Clients_Update(const std::string& Server, const std::string& Login,
                                            const std::string& Password, const std::string& Database,
                                            const std::shared_ptr<cClient>& Client);

    // The first client named exactly ClientName.
    std::shared_ptr<cClient> getClientByName(const std::string& Server, const std::string& Login,
                                             const std::string& Password, const std::string& Database,
                                             const std::string& ClientName, bool FromDocument);

    // The client's balance over its account documents from the first year counted.
    std::shared_ptr<cSaldoCliente> getSaldoCliente(const std::string& Server, const std::string& Login,
                                                   const std::string& Password, const std::string& Database,
                                                   const std::string& ClientID);

    // The client's statement from DataIni to DataFim ("yyyy-mm-dd"; an empty
    // DataFim leaves the period open).
    std::shared_ptr<cExtracto> getExtractoCliente(const std::string& Server, const std::string& Login,
                                                  const std::string& Password, const std::string& Database,
                                                  const std::string& ClientID, const std::string& DataIni,
                                                  const std::string& DataFim);

    // The client whose portal login is ClientLogin, when ClientPassword is its
    // password.
    std::shared_ptr<cClient> ValidaPassword(const std::string& Server, const std::string& Login,
                                            const std::string& Password, const std::string& Database,
                                            const std::string& ClientLogin, const std::string& ClientPassword);

    // Changes the portal password of the client of code ClientID after
    // checking its old one.
    std::shared_ptr<cTable> MudaPassword(const std::string& Server, const std::string& Login,
                                         const std::string& Password, const std::string& Database,
                                         const std::string& ClientID, const std::string& ClientOldPassword,
                                         const std::string& ClientNewPassword);

    static const ClassInfo& info();
    const ClassInfo& classInfo() const override { return info(); }

private:
    std::unique_ptr<SQL> sql_;
};

} // namespace wcv

#pragma GCC visibility pop
