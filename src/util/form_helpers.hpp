// Form, control and device helpers of the utility object that compute
// something without a screen: named colours, waits, binary texts of numbers
// and the colour reversal, the paper-size list, the printer paper size and
// the fixed-size name fields of printer records.
//
// The helpers that only drive desktop windows (focus, selection, list-view
// styles, simulated key strokes, enabling controls by container or name,
// screen resolution) have no counterpart here: the library has no forms.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace wcv::util {

// Colours in the platform's format: red in the low byte, then green, then blue.
namespace colour {
inline constexpr std::int32_t VERDE_ESCURO = 0x008000; // dark green
inline constexpr std::int32_t MAGNENTA = 0xFF00FF;     // magenta
inline constexpr std::int32_t CINZENTO = 0xC0C0C0;     // grey
inline constexpr std::int32_t BRANCO = 0xFFFFFF;       // white
inline constexpr std::int32_t PRETO = 0x000000;        // black
inline constexpr std::int32_t AMARELO = 0x00FFFF;      // yellow
inline constexpr std::int32_t VERMELHO = 0x0000FF;     // red
inline constexpr std::int32_t VERDE = 0x00FF00;        // green
inline constexpr std::int32_t AZUL = 0xC00000;         // blue: 192, not 255
} // namespace colour

// EDiv.Espera_MiliSec: waits at least `milliSeconds` (nothing for 0 or less).
// Measured on a monotonic clock, so no tick-count overflow.
void esperaMiliSec(std::int32_t milliSeconds);
// EDiv.Espera: waits until the time, read to the whole second, is at least
// `nSec` seconds after the start time read the same way (between nSec - 1 and
// nSec seconds). `doesEvents` has nothing to yield to here; the wait sleeps.
void espera(std::int16_t nSec, bool doesEvents);

// EDiv.FillListaPrinterPaperSize: "code:label;" entries of the paper sizes.
std::string fillListaPrinterPaperSize();

// EDiv.GetPrinterSettings: the paper size code of a named printer. No printer
// spooler is reachable from the library, so no printer can be opened: false
// and `paperSize` 0, as for an unknown printer name.
bool getPrinterSettings(std::string_view printerName, std::int32_t hdc, std::int16_t& paperSize);

// EDiv.LongToBin: the binary digits of `num`, left-padded with "0" to 24
// characters (a longer text keeps its first 24 digits); 0 and negative
// numbers give 24 zeros.
std::string longToBin(std::int32_t num);
// EDiv.BinToLong: each "1" at distance k from the end adds 2^k, any other
// character nothing; raises overflow (6) beyond the 32-bit range.
std::int32_t binToLong(std::string_view binario);
// EDiv.ReverseColor: all 24 colour bits inverted (16777215 - colour for
// 0..16777215; 16777215 for negative colours).
std::int32_t reverseColor(std::int32_t color);

// The text before its first NUL character, trimmed of blanks.
std::string textoAteNulo(std::string_view text);
// Elements 1 to 32 of a fixed-size name field (index 0 unused, as the
// printer records are read), taken as single-byte code page characters,
// then textoAteNulo.
std::string bytesParaTexto(const std::vector<std::uint8_t>& bytes);

} // namespace wcv::util
