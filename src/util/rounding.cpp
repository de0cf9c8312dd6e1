// Rounding of amounts by the stored rounding modes.
#include "util/rounding.hpp"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>

namespace wcv::util {

namespace {

constexpr std::uint64_t kPow10[] = {1, 10, 100, 1000, 10000};

std::uint64_t magnitude(std::int64_t raw) noexcept {
    return raw < 0 ? 0ULL - static_cast<std::uint64_t>(raw) : static_cast<std::uint64_t>(raw);
}

// Whether the magnitude goes up to the next multiple, given the first dropped
// digit (0 when the dropped part lies wholly below it) and that something
// non-zero is dropped.
bool roundsUp(std::int32_t tipo, int firstDropped) noexcept {
    switch (tipo) {
    case mode::HalfAwayFromZero: return firstDropped >= 5;
    case mode::Up: return true;
    default: return false; // mode 2 and every other mode cut
    }
}

// Rounds a floating-point value on its decimal text of `significant` digits.
// Returns the text of the result ("" when the value comes back unchanged).
std::string roundDecimalText(double value, int significant, std::int32_t casas, std::int32_t tipo) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*e", significant - 1, std::fabs(value));
    // buf is "d.ddddde[+-]xx"
    std::string digits;
    const char* p = buf;
    for (; *p && *p != 'e'; ++p)
        if (*p >= '0' && *p <= '9') digits += *p;
    int exponent = *p == 'e' ? std::atoi(p + 1) : 0;
    while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
    const int n = static_cast<int>(digits.size());
    const int shown = n - 1 - exponent > 0 ? n - 1 - exponent : 0;
    if (casas >= shown) return {};
    // Digits of the magnitude kept at `casas` decimals (k < n here).
    const int k = exponent + casas + 1;
    std::string kept = k > 0 ? digits.substr(0, static_cast<std::size_t>(k)) : std::string("0");
    const int firstDropped = k >= 0 ? digits[static_cast<std::size_t>(k)] - '0' : 0;
    if (roundsUp(tipo, firstDropped)) {
        int i = static_cast<int>(kept.size()) - 1;
        for (; i >= 0 && kept[static_cast<std::size_t>(i)] == '9'; --i) kept[static_cast<std::size_t>(i)] = '0';
        if (i < 0) kept.insert(kept.begin(), '1');
        else ++kept[static_cast<std::size_t>(i)];
    }
    if (kept.find_first_not_of('0') == std::string::npos) return "0";
    return (std::signbit(value) ? "-" : "") + kept + "e-" + std::to_string(casas);
}

} // namespace

int decimalsShown(Currency valor) noexcept {
    std::uint64_t frac = magnitude(valor.raw()) % static_cast<std::uint64_t>(Currency::Scale);
    if (frac == 0) return 0;
    int d = 4;
    while (frac % 10 == 0) { frac /= 10; --d; }
    return d;
}

Currency Arredonda(Currency Valor, std::int32_t Casas, std::int32_t Tipo) {
    if (Tipo == mode::None) return Valor;
    // A stored setting below 0 decimals counts as 0 decimals.
    if (Casas < 0) Casas = 0;
    if (Casas >= 4) return Valor;
    const std::int64_t raw = Valor.raw();
    const std::uint64_t m = magnitude(raw);
    const std::uint64_t unit = kPow10[4 - Casas];
    const std::uint64_t r = m % unit;
    if (r == 0) return Valor; // no more decimals than asked
    std::uint64_t t = m - r;
    // First dropped digit: the remainder measured in tenths of a unit.
    if (roundsUp(Tipo, static_cast<int>(r * 10 / unit))) t += unit;
    if (t > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) raise(err::Overflow);
    const auto st = static_cast<std::int64_t>(t);
    return Currency::fromRaw(raw < 0 ? -st : st);
}

double ArredondaDbl(double Valor, std::int32_t Casas, std::int32_t Tipo) noexcept {
    if (!std::isfinite(Valor)) return 0.0;
    if (Tipo == mode::None) return Valor;
    if (Casas < 0) Casas = 0;
    if (Valor == 0.0) return 0.0;
    std::string text = roundDecimalText(Valor, 15, Casas, Tipo);
    if (text.empty()) return Valor;
    return std::strtod(text.c_str(), nullptr);
}

float ArredondaSng(float Valor, std::int32_t Casas, std::int32_t Tipo) noexcept {
    if (!std::isfinite(Valor)) return 0.0f;
    if (Tipo == mode::None) return Valor;
    if (Casas < 0) Casas = 0;
    if (Valor == 0.0f) return 0.0f;
    std::string text = roundDecimalText(static_cast<double>(Valor), 7, Casas, Tipo);
    if (text.empty()) return Valor;
    float result = std::strtof(text.c_str(), nullptr);
    return std::isfinite(result) ? result : 0.0f;
}

} // namespace wcv::util
