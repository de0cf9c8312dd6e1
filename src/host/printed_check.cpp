/*
 * Runs pdftotext on a PDF, reads the figures out of the text with regular expressions and checks
 * that they add up. The caller chains the three steps: pdfText gives the text, readPrintedDocument
 * turns it into a PrintedDocument, and printedSumsProblem compares its sums. Figures are kept as
 * scaled integers, thousandths for amounts and ten-thousandths for quantities, so the comparisons
 * are exact and need no tolerance.
 */
#include "host/printed_check.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <regex>
#include <sstream>

// posix_spawnp takes the environment as an argument; this hands the child the one of this process.
extern char** environ;

namespace wcv::host {

namespace {

// The pattern holds exactly one capturing group, and the group numbers used in readPrintedDocument
// count on that. After a space, "1.234,56" matches but "1234,56" does not: at most three digits
// may stand before a point or the comma.
const std::string kPrintedAmountPattern = R"((-?\d{1,3}(?:\.\d{3})*,\d{2,4}))";

// Thousandths rounded to whole cents, halves away from zero.
std::int64_t printedCents(std::int64_t m) {
    // The result stays in thousandths: 1235 gives 1240, -1235 gives -1240 and 1234 gives 1230.
    // Working on the absolute value is what makes both signs round alike.
    return (m < 0 ? -1 : 1) * ((std::llabs(m) + 5) / 10 * 10);
}

} // namespace

std::string printedAmountText(std::int64_t thousandths) {
    // The sign is taken after rounding and written apart from the digits. So -50 prints as
    // "-0,05", although its whole part is 0, and -4 rounds to nothing and prints as "0,00" without
    // a minus.
    const std::int64_t c = printedCents(thousandths) / 10;
    const std::int64_t a = std::llabs(c);
    return (c < 0 ? "-" : "") + std::to_string(a / 100) + "," + (a % 100 < 10 ? "0" : "") + std::to_string(a % 100);
}

namespace {

// A printed number in units of 10^-`decimals`.
std::int64_t printedNumber(const std::string& text, int decimals) {
    // Points fall through the tests and are skipped. With three decimals "1.234,56" gives whole
    // 1234, then 5 * 100 and 6 * 10, in all 1234560. Missing decimals count as zeros; decimals
    // beyond those asked for are dropped, so "1,2345" gives 1234.
    std::int64_t whole = 0, fraction = 0, unit = 1;
    for (int i = 0; i < decimals; ++i) unit *= 10;
    std::int64_t scale = unit;
    bool negative = false, inFraction = false;
    for (char c : text) {
        if (c == '-')
            negative = true;
        else if (c == ',')
            inFraction = true;
        else if (c >= '0' && c <= '9') {
            if (!inFraction)
                whole = whole * 10 + (c - '0');
            else if (scale > 1) {
                scale /= 10;
                fraction += (c - '0') * scale;
            }
        }
    }
    const std::int64_t v = whole * unit + fraction;
    return negative ? -v : v;
}

} // namespace

std::int64_t printedAmount(const std::string& text) { return printedNumber(text, 3); }

std::int64_t printedQuantity(const std::string& text) { return printedNumber(text, 4); }

PrintedDocument readPrintedDocument(const std::string& text) {
    PrintedDocument p;
    p.pages = 1;
    for (char c : text)
        if (c == '\f') ++p.pages;
    // A form feed at the very end closes the last page and opens none: "a\fb\f" is two pages.
    if (!text.empty() && text.back() == '\f') --p.pages;
    // Item, description, quantity, price, discount, rate, net value.
    static const std::regex line(R"(^\s*(\S+)\s+.*?\s)" + kPrintedAmountPattern + R"(\s+)" + kPrintedAmountPattern +
                                 R"(\s+)" + kPrintedAmountPattern + R"(\s+)" + kPrintedAmountPattern + R"(\s+)" +
                                 kPrintedAmountPattern + R"(\s*$)");
    // Rate, base and VAT at the start of a line, then the exemption reason of
    // an exempt row: the VAT summary.
    static const std::regex vat(R"(^\s*)" + kPrintedAmountPattern + R"(\s+)" + kPrintedAmountPattern + R"(\s+)" +
                                kPrintedAmountPattern + R"((?:\s+(\S.*?))?\s*$)");
    // The expression is tied to the end of the line but not to its start, so a label may follow
    // other text. Plain "Total" cannot take a "Total IVA" row, because an amount must come right
    // after the label.
    static const std::regex total(
        R"((Total Ilíquido|Descontos|Total sem IVA|Total IVA|Retenção IRS|Total recebido|Total)\s+)" +
        kPrintedAmountPattern + R"(\s*$)");
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) {
        std::smatch m;
        if (std::regex_search(l, m, line)) {
            // The rate is printed before the net value but stands after it in Line, hence group 6
            // ahead of group 5.
            p.lines.push_back({m[1], printedQuantity(m[2]), printedAmount(m[3]), printedAmount(m[4]),
                               printedAmount(m[6]), printedAmount(m[5])});
            continue;
        }
        if (std::regex_search(l, m, vat)) {
            // Group 4 is unmatched on a row without a reason, and str() then gives an empty text.
            p.vat.push_back({printedAmount(m[1]), printedAmount(m[2]), printedAmount(m[3]), m[4].str()});
            continue;
        }
        // A label met again, on a later page for instance, replaces the earlier amount.
        if (std::regex_search(l, m, total)) p.totals[m[1]] = printedAmount(m[2]);
    }
    return p;
}

std::string printedSumsProblem(const PrintedDocument& doc) {
    std::int64_t gross = 0, discount = 0, net = 0;
    for (const auto& l : doc.lines) {
        // Quantity (ten-thousandths) times price (thousandths), to the cent,
        // in thousandths.
        const __int128 product = static_cast<__int128>(l.quantity) * l.price;
        // The product is in units of 10^-7, so dividing by 100000 gives cents, and adding 50000
        // first rounds halves away from zero. For 1,0050 at 25,000: 10050 * 25000 = 251250000,
        // which gives 2513 cents and, times 10, 25130 thousandths. The 128-bit type keeps large
        // products from overflowing.
        const __int128 cents = (product < 0 ? -product + 50000 : product + 50000) / 100000;
        const std::int64_t g = static_cast<std::int64_t>(product < 0 ? -cents : cents) * 10;
        if (g - l.discount != l.net)
            return "line " + l.code + ": " + printedAmountText(g) + " - " + printedAmountText(l.discount) + " is not " +
                   printedAmountText(l.net);
        gross += g;
        discount += l.discount;
        net += l.net;
    }
    const auto& t = doc.totals;
    // These labels must be there before the at() calls below, which would throw. The withholding
    // label is not asked for, as a document may have none.
    for (const char* label : {"Total Ilíquido", "Descontos", "Total sem IVA", "Total IVA", "Total"})
        if (!t.count(label)) return std::string("no \"") + label + "\" printed";
    if (doc.lines.empty()) return "no lines printed";
    if (gross != t.at("Total Ilíquido"))
        return "the lines' merchandise " + printedAmountText(gross) + " is not the printed " +
               printedAmountText(t.at("Total Ilíquido"));
    if (discount != t.at("Descontos"))
        return "the lines' discounts " + printedAmountText(discount) + " are not the printed " +
               printedAmountText(t.at("Descontos"));
    if (net != t.at("Total sem IVA"))
        return "the lines' net values " + printedAmountText(net) + " are not the printed " +
               printedAmountText(t.at("Total sem IVA"));
    if (t.at("Total Ilíquido") - t.at("Descontos") != t.at("Total sem IVA"))
        return "merchandise less discounts is not the net total";
    std::int64_t bases = 0, vats = 0;
    for (const auto& row : doc.vat) {
        bases += row.base;
        vats += row.vat;
        if (row.rate == 0 && row.reason.empty()) return "an exempt VAT row without its exemption reason";
    }
    if (bases != t.at("Total sem IVA"))
        return "the VAT summary's bases " + printedAmountText(bases) + " are not the net total " +
               printedAmountText(t.at("Total sem IVA"));
    if (vats != t.at("Total IVA"))
        return "the VAT summary's VAT " + printedAmountText(vats) + " is not the VAT total " +
               printedAmountText(t.at("Total IVA"));
    // Withholding that is not printed counts as zero.
    const std::int64_t irs = t.count("Retenção IRS") ? t.at("Retenção IRS") : 0;
    if (t.at("Total sem IVA") + t.at("Total IVA") - irs != t.at("Total"))
        return "net " + printedAmountText(t.at("Total sem IVA")) + " + VAT " + printedAmountText(t.at("Total IVA")) +
               " is not the total " + printedAmountText(t.at("Total"));
    return {};
}

std::optional<std::string> pdfText(const std::string& pdf) {
    int fds[2];
    // O_CLOEXEC keeps both pipe ends out of the started program; the copy that adddup2 puts on its
    // standard output does not carry the flag.
    if (::pipe2(fds, O_CLOEXEC) != 0) return std::nullopt;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    // The file's name is one argument of its own: no shell reads it.
    std::string a0 = "pdftotext", a1 = "-layout", a2 = pdf, a3 = "-";
    char* argv[] = {a0.data(), a1.data(), a2.data(), a3.data(), nullptr};
    pid_t pid = 0;
    const int rc = ::posix_spawnp(&pid, "pdftotext", &actions, nullptr, argv, environ);
    // The parent's writing end is closed next, whether or not the start worked: while it stayed
    // open, the read loop would never come to the end of the pipe.
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    if (rc != 0) {
        ::close(fds[0]);
        return std::nullopt;
    }
    std::string text;
    char buf[8192];
    // The pipe is emptied before the child is waited for. Waiting first could hang both sides, the
    // child being blocked on a full pipe.
    for (;;) {
        const ssize_t n = ::read(fds[0], buf, sizeof buf);
        if (n > 0)
            text.append(buf, static_cast<std::size_t>(n));
        else if (n < 0 && errno == EINTR)
            continue;
        else
            break;
    }
    ::close(fds[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
    return text;
}

} // namespace wcv::host
