/*
 * Waits, converts numbers to and from binary text, and cleans fixed-size name fields. reverseColor
 * chains longToBin and binToLong through a 24-digit text, and bytesParaTexto ends in textoAteNulo.
 * The functions keep no state between calls.
 */
#include "util/form_helpers.hpp"

#include <chrono>
#include <thread>

#include "util/codepage.hpp"
#include "wcorvelin/automation.hpp"

namespace wcv::util {

void esperaMiliSec(std::int32_t milliSeconds) {
    if (milliSeconds <= 0) return;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliSeconds);
    while (std::chrono::steady_clock::now() < end) std::this_thread::sleep_until(end);
}

void espera(std::int16_t nSec, bool /*doesEvents*/) {
    if (nSec <= 0) return;
    using namespace std::chrono;
    // Both ends are cut to whole seconds: started at 10.9 with nSec 2, the wait ends at 12.0,
    // after 1.1 seconds.
    const auto start = floor<seconds>(system_clock::now());
    const auto until = start + seconds(nSec);
    while (floor<seconds>(system_clock::now()) < until) std::this_thread::sleep_until(until);
}

std::string fillListaPrinterPaperSize() {
    return "9:A4 210x297mm;40:Letter 8.5x12;1:Letter 8.5x11;3:Tabloid 11x17;11:A5 148x210;256:Definido;";
}

bool getPrinterSettings(std::string_view, std::int32_t, std::int16_t& paperSize) {
    paperSize = 0;
    return false;
}

std::string longToBin(std::int32_t num) {
    std::string digits;
    // Remainders come lowest bit first, so each goes in front: 6 gives 0, then "10", then "110".
    for (std::int64_t n = num; n > 0; n /= 2) digits.insert(digits.begin(), static_cast<char>('0' + n % 2));
    // 16777216 has 25 digits, so its last one is dropped and the text reads as 8388608.
    if (digits.size() >= 24) return digits.substr(0, 24);
    return std::string(24 - digits.size(), '0') + digits;
}

std::int32_t binToLong(std::string_view binario) {
    std::int64_t sum = 0;
    const std::size_t n = binario.size();
    for (std::size_t i = 0; i < n; ++i) {
        if (binario[i] != '1') continue;
        const std::size_t power = n - 1 - i;
        // Tested before the shift and for "1" digits alone, so leading zeros may make the text
        // longer than 31 characters.
        if (power >= 31) raise(6);
        sum += std::int64_t{1} << power;
        if (sum > INT32_MAX) raise(6);
    }
    return static_cast<std::int32_t>(sum);
}

std::int32_t reverseColor(std::int32_t color) {
    std::string bin = longToBin(color);
    // Works on the padded text, so leading zeros flip too: 255 becomes 16776960.
    for (char& c : bin) c = c == '1' ? '0' : '1';
    return binToLong(bin);
}

std::string textoAteNulo(std::string_view text) {
    if (auto nul = text.find('\0'); nul != std::string_view::npos) text = text.substr(0, nul);
    // Blanks are spaces here; tabs and line ends stay.
    const auto b = text.find_first_not_of(' ');
    if (b == std::string_view::npos) return {};
    return std::string(text.substr(b, text.find_last_not_of(' ') - b + 1));
}

std::string bytesParaTexto(const std::vector<std::uint8_t>& bytes) {
    std::string raw;
    // A vector shorter than 33 elements is read up to its end.
    for (std::size_t i = 1; i <= 32 && i < bytes.size(); ++i) raw += static_cast<char>(bytes[i]);
    // Cut at the NUL first: the code page maps every byte, NUL included.
    if (auto nul = raw.find('\0'); nul != std::string::npos) raw.resize(nul);
    return textoAteNulo(text::fromAnsi(raw));
}

} // namespace wcv::util
