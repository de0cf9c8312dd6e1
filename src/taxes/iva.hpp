// The answers of the VAT-rate class Iva (include/wcorvelin/taxes.hpp): its
// refusal codes and texts and the widths of what it stores.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "wcorvelin/taxes.hpp"

namespace wcv::taxes {

// No sales rate with that name or code.
inline constexpr std::int32_t kTaxNotFoundCode = -1;
inline constexpr std::string_view kTaxNotFoundText = "Imposto não encontrado";
// No sales rate at all (getAllTaxes).
inline constexpr std::int32_t kNoTaxesCode = -3;
inline constexpr std::string_view kNoTaxesText = "Não foram encontrados impostos.";
// Tax_Create without a name.
inline constexpr std::int32_t kEmptyNameCode = -1;
inline constexpr std::string_view kEmptyNameText = "Descrição não pode ser vazia";
// Tax_Create without an active sales rate (of the region) to copy.
inline constexpr std::int32_t kNoTemplateCode = -10;
inline constexpr std::string_view kNoTemplateText = "Não foi encontrada nenhuma taxa para copiar.";
// Tax_Create when the next code no longer fits the two characters of a code.
inline constexpr std::int32_t kNoFreeCodeCode = -11;
inline constexpr std::string_view kNoFreeCodeText =
    "Não há código livre para a nova taxa: os códigos têm 2 dígitos e o próximo seria ";

// Widths of TabIva: the code, the name and the SAF-T region, in characters.
inline constexpr std::size_t kCodeWidth = 2;
inline constexpr std::size_t kNameWidth = 30;
inline constexpr std::size_t kRegionWidth = 5;
// Tax_Create with a name or region longer than its column; reported with the
// number the database gives to a text too long for its column.
inline constexpr std::string_view kNameTooLongText = "Comprimento da descrição excedido (30 chrs).";
inline constexpr std::string_view kRegionTooLongText = "Comprimento da região excedido (5 chrs).";

} // namespace wcv::taxes
