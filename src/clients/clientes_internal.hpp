// The answers of the client class Clientes (include/wcorvelin/clients.hpp):
// its refusal codes and texts, the unchanged marker of an update, the widths
// it checks, and the rules it shares between its methods.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/db/db.hpp"
#include "wcorvelin/automation.hpp"
#include "wcorvelin/model.hpp"

namespace wcv::clients {

// Reads (and the balance, statement and update) not allowed by the service
// settings.
inline constexpr std::int32_t kNoPermissionCode = -11;
inline constexpr std::string_view kNoReadPermissionText = "Sem permissões para consultar fichas de clientes.";
inline constexpr std::string_view kNoUpdatePermissionText = "Sem permissões para alterar fichas de clientes.";

// No client with that code (reads, balance, statement).
inline constexpr std::int32_t kNotFoundCode = -10;
inline constexpr std::string_view kNotFoundText = "Cliente não encontrado.";
// No client with that code (update); the text has no final full stop.
inline constexpr std::int32_t kUpdateNotFoundCode = -2;
inline constexpr std::string_view kUpdateNotFoundText = "Cliente não encontrado";

// Creation and update.
inline constexpr std::int32_t kCountryNotFoundCode = -150;
inline constexpr std::string_view kCountryNotFoundText = "País não encontrado.";
inline constexpr std::int32_t kRefusedCode = -1;
inline constexpr std::string_view kNoTemplateSettingText = "Cliente Template não definido";
inline constexpr std::string_view kFiscalIdRequiredText =
    "Os clientes são validados por Contribuinte e o mesmo não foi fornecido";
inline constexpr std::string_view kLoginTakenText = "O login fornecido já existe";
inline constexpr std::int32_t kTemplateNotFoundCode = -2;
inline constexpr std::string_view kTemplateNotFoundText = "Cliente Template não encontrado";
// A supplied code that another client already has, or that does not fit the
// code column; no free numeric code left.
inline constexpr std::string_view kCodeTakenText = "O código fornecido já existe";
inline constexpr std::string_view kCodeTooLongText = "O comprimento máximo do código (10 caracteres) foi excedido";
inline constexpr std::string_view kNoFreeCodeText =
    "Não há código livre para o novo cliente: os códigos têm 10 caracteres";

// Portal login.
inline constexpr std::int32_t kMissingArgumentCode = -102;
inline constexpr std::string_view kLoginRequiredText = "O Login tem que ser fornecido";
inline constexpr std::string_view kPasswordRequiredText = "A password tem que ser fornecida";
inline constexpr std::string_view kNewPasswordRequiredText = "A password nova tem que ser fornecida";
inline constexpr std::string_view kPasswordTooLongText =
    "O comprimento máximo da password (30 caracteres) foi excedido";
inline constexpr std::int32_t kAccessRefusedCode = -15;
inline constexpr std::string_view kUnknownLoginText = "Login inexistente";
inline constexpr std::string_view kBadCredentialsText = "Dados de acesso (login / password) inválidos";
// The password cipher could not protect the new password: nothing is changed.
inline constexpr std::int32_t kCipherFailureCode = -16;
inline constexpr std::string_view kCipherFailureText =
    "Não foi possível cifrar a password nova; a password guardada não foi alterada";

// A stored portal password in the form of the desktop ERP's own cipher
// component, which this library cannot read: the client is refused until the
// administrator sets its password again.
inline constexpr std::int32_t kErpPasswordCode = -17;
inline constexpr std::string_view kErpPasswordText =
    "A password deste cliente foi guardada pela aplicação ERP e só o componente de cifra da aplicação a pode ler: "
    "o administrador tem de definir uma password nova para o portal";
// The administrator's setting of a portal password (command line).
inline constexpr std::string_view kClientCodeRequiredText = "O código do cliente tem que ser fornecido";
inline constexpr std::string_view kPortalPasswordLogText = "Password do portal definida pelo administrador";

// Widths: the client code (also the activity log's client field) and the
// plain portal password, in characters.
inline constexpr std::size_t kCodeWidth = 10;
inline constexpr std::size_t kPasswordWidth = 30;

// Gives client `clientCode` the portal password `newPassword`, stored
// enciphered as MudaPassword stores it, whatever the client held before (none,
// a forgotten one, one in the desktop ERP's form): the installation
// administrator's way to give a first password or reset one. The same checks
// of the new password as MudaPassword; -10 for an unknown client. Runs in the
// frame of a public call (set-up, its own connection); writes an activity-log
// entry without the password. Never logs or answers the password.
std::shared_ptr<cTable> setPortalPassword(const std::string& Server, const std::string& Login,
                                          const std::string& Password, const std::string& Database,
                                          const std::string& clientCode, const std::string& newPassword);

// The unchanged marker of an update: exactly 100 upper-case "X".
const std::string& unchangedMarker();
inline bool isUnchanged(std::string_view value) { return value == unchangedMarker(); }

// The effect of one client-account document on the client's balance: its
// total added for "D+" and "C-", taken off for "C+" and "D-" (codes compared
// exactly), nothing for any other code.
Currency signedAmount(std::string_view afecta, Currency total);

// The balance of the client's documents of a year from the call state's
// gAnoCalculo on (every state and every movement type, as the desktop ERP
// counts them), dated before `before` when that is given: debits ("D+",
// "C-") add, credits ("D-", "C+") take off. `kept`: read from the totals the
// embedded database keeps of them (WcvSaldosClientes) instead of the
// documents themselves.
Currency accountBalance(db::Connection& conn, const std::string& code, const std::string* before, bool kept);

} // namespace wcv::clients
