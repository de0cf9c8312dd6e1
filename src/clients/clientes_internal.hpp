// The answers of the client class Clientes (include/wcorvelin/clients.hpp):
// its refusal codes and texts, the unchanged marker of an update, the widths
// it checks, and the rules it shares between its methods.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "wcorvelin/automation.hpp"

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

// Widths: the client code (also the activity log's client field) and the
// plain portal password, in characters.
inline constexpr std::size_t kCodeWidth = 10;
inline constexpr std::size_t kPasswordWidth = 30;

// The unchanged marker of an update: exactly 100 upper-case "X".
const std::string& unchangedMarker();
inline bool isUnchanged(std::string_view value) { return value == unchangedMarker(); }

// The effect of one client-account document on the client's balance: its
// total added for "D+" and "C-", taken off for "C+" and "D-" (codes compared
// exactly), nothing for any other code.
Currency signedAmount(std::string_view afecta, Currency total);

} // namespace wcv::clients
