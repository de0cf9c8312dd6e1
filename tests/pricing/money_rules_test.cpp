// Arithmetic of partner rounding, cascaded discounts, margin, net prices,
// inherent tax, currency conversion, financial discounts and client kinds.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>

#include "pricing/client_kinds.hpp"
#include "pricing/conversion.hpp"
#include "pricing/financial_discount.hpp"
#include "pricing/partner_rounding.hpp"

using wcv::Currency;
using namespace wcv::pricing;

namespace {

// Checks the money arithmetic on plain values, without a database: tables of cases give inputs and
// results as text, C turns them into exact amounts, and each test loops over its table. C
// dereferences the parse result unchecked, so a literal that cannot be parsed is undefined
// behaviour and not a failed test. Currency conversion gets its settings from a Rates object,
// whose callbacks stand in for the lookups and count the reads.
Currency C(const char* text) { return *Currency::parse(text); }

// ---------------------------------------------------------------------------
// Rounding by the partner's pair
// ---------------------------------------------------------------------------

struct PairCase {
    const char* name;
    const char* valor;
    int casas;    // what the caller allows (-1: the company's)
    int casaDec;  // company's value decimals
    // Decimals first, then the mode: in these cases 3 rounds up, 1 rounds half away from zero and
    // 0 cuts.
    RoundingPair par;
    const char* expected;
};

// The partner's mode applies while his decimals fit within those allowed. Beyond that the allowed
// decimals take over and rounding is half away from zero: {3, 3} with 2 allowed turns 12.3411 into
// 12.34, where mode 3 would give 12.35. The pair {0, 0} of a partner without a row cuts towards
// zero, so -12.75 becomes -12 and not -13. Negative decimals are raised to 0 before the
// comparison.
const PairCase kPairCases[] = {
    {"partner 2 decimals mode up", "12.341", -1, 2, {2, 3}, "12.35"},
    {"partner asks more decimals than the company: half away from zero", "12.3411", -1, 2, {3, 3}, "12.34"},
    {"partner whole units half away from zero", "12.5", -1, 2, {0, 1}, "13"},
    {"no partner row cuts to whole units", "12.75", -1, 2, {0, 0}, "12"},
    {"no partner row, negative amount", "-12.75", -1, 2, {0, 0}, "-12"},
    {"zero stays zero", "0", -1, 2, {0, 0}, "0"},
    {"caller's own decimals", "12.3456", 3, 2, {4, 2}, "12.346"},
    {"negative partner decimals count as 0", "12.75", -1, 2, {-2, 1}, "13"},
    {"negative company decimals count as 0", "12.75", -1, -1, {2, 1}, "13"},
};

TEST(ArredondaTerceiro, PairRule) {
    for (const auto& c : kPairCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(arredondaPorPar(C(c.valor), c.casas, c.casaDec, c.par), C(c.expected));
    }
}

// Kinds run from 1 to 10, and a number on either side gives a null pointer, which a caller must
// test before building a query from it. The names are compared as text, the out-of-range results
// as pointers.
TEST(ArredondaTerceiro, ColumnsOfEachKind) {
    EXPECT_STREQ(decimalsColumn(1), "decvalor");
    EXPECT_STREQ(modeColumn(4), "arremerlin");
    EXPECT_STREQ(decimalsColumn(8), "decdescgeral");
    EXPECT_STREQ(modeColumn(10), "arretotalgeral");
    EXPECT_EQ(decimalsColumn(0), nullptr);
    EXPECT_EQ(modeColumn(11), nullptr);
}

// ---------------------------------------------------------------------------
// Cascaded discounts
// ---------------------------------------------------------------------------

struct CascadeCase {
    const char* name;
    const char* valor;
    const char* d1;
    const char* d2;
    const char* d3;
    // Decimals of the resulting discount; the base is rounded separately, to casaDec.
    int casas;
    int casaDec;
    const char* expected;
    // The amount is also an output: the function leaves the rounded base in it, so 100.005 comes
    // back as 100.01.
    const char* valorAfter;
};

// Each percentage works on what the one before left: 100 goes to 90, 85.5 and 83.79, so the
// discount is 16.21 and not 17. Rounding the base first matters as well: 10 percent of 100.01 is
// 10.001, while 100.005 would give 10.0005.
const CascadeCase kCascadeCases[] = {
    {"10, 5 and 2 percent on 100", "100", "10", "5", "2", 4, 2, "16.21", "100"},
    {"base rounded to company decimals first", "100.005", "10", "0", "0", 4, 2, "10.001", "100.01"},
    {"result rounded half away from zero", "33.33", "10", "10", "0", 2, 2, "6.33", "33.33"},
    {"no discounts", "50", "0", "0", "0", 4, 2, "0", "50"},
    {"tabled comparison base", "100000", "12.5", "3", "0", 4, 2, "15125", "100000"},
    {"negative company decimals count as 0", "99.6", "10", "0", "0", 4, -1, "10", "100"},
};

TEST(CalculaDescontoCascata, Cases) {
    for (const auto& c : kCascadeCases) {
        SCOPED_TRACE(c.name);
        // A fresh variable for each case, because the call overwrites it and the check after the
        // call reads it back.
        Currency valor = C(c.valor);
        EXPECT_EQ(descontoCascata(valor, C(c.d1), C(c.d2), C(c.d3), c.casas, c.casaDec), C(c.expected));
        EXPECT_EQ(valor, C(c.valorAfter));
    }
}

// ---------------------------------------------------------------------------
// Margin
// ---------------------------------------------------------------------------

struct MarginCase {
    const char* name;
    const char* preco;
    const char* quant;
    const char* custo;
    const char* extra;
    const char* expected;
};

// The margin is a percentage of total cost, with the extra added to the profit: (24 - 20 + 1) / 20
// gives 25. A cost or quantity of 0 would make the divisor 0, and the result is then 0 instead of
// an error. A sale below cost stays negative: -2 on 10 is -20.
const MarginCase kMarginCases[] = {
    {"12 x 2 against cost 10, extra 1", "12", "2", "10", "1", "25"},
    {"cost price 0", "12", "2", "0", "1", "0"},
    {"quantity 0", "12", "0", "10", "1", "0"},
    {"sale below cost", "8", "1", "10", "0", "-20"},
    {"quotient to 4 decimals", "10", "1", "3", "0", "233.3333"},
};

TEST(CalculaMargem, Cases) {
    for (const auto& c : kMarginCases) {
        SCOPED_TRACE(c.name);
        const Currency preco = C(c.preco), quant = C(c.quant), custo = C(c.custo), extra = C(c.extra);
        EXPECT_EQ(CalculaMargem(preco, quant, custo, extra), C(c.expected));
    }
}

// Price times quantity would be 8.1e23. Neither cost nor quantity is 0, so the shortcut to 0 does
// not apply and the error has to come out of the call.
TEST(CalculaMargem, OverflowReachesTheCaller) {
    const Currency big = C("900000000000"), one = C("0.0001");
    EXPECT_THROW(CalculaMargem(big, big, one, one), wcv::AutomationError);
}

// ---------------------------------------------------------------------------
// Net prices and inherent tax
// ---------------------------------------------------------------------------

TEST(RetiraIvaPreco, NetPriceArithmetic) {
    struct {
        const char* valor;
        const char* taxa;
        int casas;
        const char* expected;
    } cases[] = {
        {"10.60", "6", 2, "10"},
        {"12.30", "23", 2, "10"},
        {"10", "23", 2, "8.13"},
        {"12.345", "0", 2, "12.35"},
        {"-12.30", "23", 2, "-10"},
        {"1", "23", 4, "0.813"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.valor) + " at " + c.taxa);
        EXPECT_EQ(precoSemIva(C(c.valor), C(c.taxa), c.casas), C(c.expected));
    }
}

// The tax is a plain percentage, rounded by the partner's pair: 10 percent of 12.34 is 1.234,
// giving 1.23 at two decimals and 1 when the pair {0, 0} cuts it. With mode 3, 1.235 goes up to
// 1.24.
TEST(CalculaTaxaInerente, InherentTaxArithmetic) {
    EXPECT_EQ(taxaInerente(C("12.34"), C("10"), {2, 1}), C("1.23"));
    EXPECT_EQ(taxaInerente(C("12.34"), C("10"), {0, 0}), C("1"));
    EXPECT_EQ(taxaInerente(C("12.35"), C("10"), {2, 3}), C("1.24"));
    EXPECT_EQ(taxaInerente(C("12.34"), C("0"), {2, 1}), C("0"));
}

// ---------------------------------------------------------------------------
// Currency conversion
// ---------------------------------------------------------------------------

struct Rates {
    // An empty value means a rate that is there but blank or unreadable. That differs from a
    // missing key, which settings() answers with 1.
    std::map<std::string, std::optional<Currency>> rows;
    bool formulaB = false;
    // Counts lookups, so a test can show that a path did not need a rate.
    int reads = 0;
    // The callbacks hold a pointer to this object, so it must outlive the settings it returns.
    // Later changes to rows or formulaB are seen by settings already handed out.
    CambioSettings settings(std::string def, std::string euro) {
        CambioSettings s;
        s.cambioDef = std::move(def);
        s.cambioEuro = std::move(euro);
        s.formulaB = [this] { return formulaB; };
        s.taxa = [this](const std::string& codigo) -> std::optional<Currency> {
            ++reads;
            auto it = rows.find(codigo);
            // An unknown currency converts one to one, while a row with an empty value is passed
            // on as it is, so that the conversion can report it.
            return it == rows.end() ? std::optional<Currency>(Currency::fromInt(1)) : it->second;
        };
        return s;
    }
};

struct ConvCase {
    const char* name;
    const char* def;
    const char* euro;
    bool formulaB;
    const char* moeda;
    // '-' goes from the default currency to moeda and '+' comes back.
    const char* sentido;
    const char* valor;
    const char* expected;
};

const ConvCase kConvCases[] = {
    {"default is the reference, formula A, out", "EUR", "EUR", false, "USD", "-", "100", "110"},
    {"default is the reference, formula A, in", "EUR", "EUR", false, "USD", "+", "110", "100"},
    {"reference currency out, formula A", "PTE", "EUR", false, "EUR", "-", "1000", "4.988"},
    {"reference currency in, formula A", "PTE", "EUR", false, "EUR", "+", "4.988", "1000.0042"},
    {"reference currency out, formula B", "PTE", "EUR", true, "EUR", "-", "1", "200.482"},
    {"reference currency in, formula B", "PTE", "EUR", true, "EUR", "+", "200.482", "1"},
    {"two steps out, formula B", "PTE", "EUR", true, "USD", "-", "1", "182.2564"},
    {"two steps in, formula B", "PTE", "EUR", true, "USD", "+", "182.2564", "1"},
    {"currency without a row converts at 1", "EUR", "EUR", false, "XYZ", "-", "123.45", "123.45"},
    {"default currency comes back", "EUR", "EUR", false, "EUR", "-", "77", "77"},
    {"default currency in other letters", "EUR", "EUR", false, "eur", "+", "77", "77"},
    {"default currency with any direction", "EUR", "EUR", false, "EUR", "x", "77", "77"},
    {"unknown direction", "EUR", "EUR", false, "USD", "x", "77", "0"},
    {"direction compared exactly", "EUR", "EUR", false, "USD", " -", "77", "0"},
    {"reference in other letters out: one step", "PTE", "EUR", false, "eur", "-", "1000", "4.988"},
    {"reference in other letters in: one step too", "PTE", "EUR", false, "eur", "+", "4.988", "1000.0042"},
};

TEST(ConverteCambio, Cases) {
    for (const auto& c : kConvCases) {
        SCOPED_TRACE(c.name);
        Rates rates;
        rates.rows["USD"] = C("1.1");
        // When the default is the reference its own rate is 1. One side is made a std::string so
        // that the texts are compared and not the pointers.
        rates.rows["EUR"] = c.def == std::string(c.euro) ? C("1") : C("200.482");
        rates.formulaB = c.formulaB;
        std::string moeda = c.moeda;
        EXPECT_EQ(converteCambio(C(c.valor), moeda, c.sentido, rates.settings(c.def, c.euro)), C(c.expected));
        // The currency code is passed by reference but must come back as given, even 'eur' in
        // small letters.
        EXPECT_EQ(moeda, c.moeda);
    }
}

// Blank or all spaces, the code is replaced in the caller's variable by the default currency. The
// amount then needs no conversion, so the counter, shared by both rounds, must still be 0.
TEST(ConverteCambio, BlankCurrencyBecomesTheDefault) {
    Rates rates;
    for (const char* blank : {"", "   "}) {
        std::string moeda = blank;
        EXPECT_EQ(converteCambio(C("12.5"), moeda, "-", rates.settings("EUR", "EUR")), C("12.5"));
        EXPECT_EQ(moeda, "EUR");
    }
    EXPECT_EQ(rates.reads, 0);
}

// A rate of 0, blank or unreadable is reported instead of giving a converted 0.
TEST(ConverteCambio, BadRateIsReported) {
    // First a stored rate of 0, then an empty one.
    for (auto bad : {std::optional<Currency>(Currency{}), std::optional<Currency>()}) {
        // USD with a PTE default passes through EUR, so both rates are needed in either direction
        // and spoiling one of them must be enough to stop the conversion.
        for (const char* which : {"EUR", "USD"}) {
            for (const char* sentido : {"-", "+"}) {
                SCOPED_TRACE(std::string(which) + sentido);
                Rates rates;
                rates.rows["USD"] = C("1.1");
                rates.rows["EUR"] = C("200.482");
                rates.rows[which] = bad;
                std::string moeda = "USD";
                try {
                    converteCambio(C("100"), moeda, sentido, rates.settings("PTE", "EUR"));
                    // Reached when the call returns normally. Without it a conversion that yields
                    // some amount would pass, as the checks on the error sit in the catch block.
                    ADD_FAILURE() << "expected a conversion error";
                } catch (const wcv::AutomationError& e) {
                    EXPECT_EQ(e.number(), ErroCambio);
                    // The message must name the currency whose rate is bad, not just the one being
                    // converted.
                    EXPECT_NE(e.description().find(which), std::string::npos) << e.description();
                }
            }
        }
    }
}

// ---------------------------------------------------------------------------
// Financial discounts
// ---------------------------------------------------------------------------

TEST(CalculaDescontoFinanceiro, LineShares) {
    struct {
        const char* iliq;
        const char* desc;
        const char* taxa;
        const char* expected;
    } cases[] = {
        {"100", "10", "2", "1.8"},
        {"50", "0", "2", "1"},
        {"50", "0", "3", "1.5"}, // a line matching rates 1 and 2 adds 3 percent
        {"100", "10", "0", "0"},
        {"100", "10", "-1", "0"},
        {"0.0049", "0", "50", "0.0024"}, // half to even at the fifth decimal
    };
    for (const auto& c : cases) EXPECT_EQ(quotaDescontoFinanceiro(C(c.iliq), C(c.desc), C(c.taxa)), C(c.expected));
    EXPECT_EQ(descontoFinanceiroFixo(C("1234.56"), C("2")), C("24.6912"));
    EXPECT_EQ(descontoFinanceiroFixo(C("1234.56"), C("0")), C("0"));
    EXPECT_EQ(descontoFinanceiroFixo(C("1234.56"), C("-2")), C("0"));
}

// ---------------------------------------------------------------------------
// Kinds of client
// ---------------------------------------------------------------------------

struct KindCase {
    const char* name;
    bool fornecedor;
    const char* codigo;
    int diversos;
    const char* tipo;
    const char* efeito;
    // When set, a miscellaneous or cash partner is refused even if the effect is 'NA'.
    int guia;
    const char* expected;
};

// An empty text means accepted. A partner counts as miscellaneous by its code or by its flag.
// Where several reasons fit, the order decides: cash comes before miscellaneous, as '999' of kind
// 'D' shows, and guides come before credit, as the supplier with 'C+' and a guide shows. Effects
// starting with 'D' or 'C' act as credit and 'S' as cash, in exact case; a blank effect refuses
// nobody.
const KindCase kKindCases[] = {
    {"company's miscellaneous client on credit", false, "999", 0, "N", "D+", 0,
     "Não pode utilizar um cliente diversos para um tipo de movimento a crédito!"},
    {"flagged miscellaneous on a cash sale", false, "1", 1, "N", "S+", 0, ""},
    {"flagged miscellaneous on a guide type", false, "1", 1, "N", "NA", 1,
     "Não pode utilizar um cliente diversos para um tipo com tratamento de guias!"},
    {"cash client on a guide type", false, "1", 0, "D", "NA", 1,
     "Não pode utilizar um cliente a pronto para um tipo com tratamento de guias!"},
    {"miscellaneous cash client on credit gets the cash message", false, "999", 1, "D", "C-", 0,
     "Não pode utilizar um cliente a pronto para um tipo de movimento a crédito!"},
    {"credit-only client on cash type", false, "1", 0, "X", "S-", 0,
     "Não pode utilizar um cliente que apenas pode movimentar documentos a crédito para um tipo de movimento a "
     "pronto!"},
    {"credit-only client on credit type", false, "1", 0, "X", "D+", 0, ""},
    {"type without a row", false, "999", 1, "D", "", 0, ""},
    {"lower-case d is no cash client", false, "1", 0, "d", "D+", 0, ""},
    {"effect compared exactly", false, "999", 0, "D", "d+", 0, ""},
    {"supplier wording", true, "1", 0, "D", "C+", 0,
     "Não pode utilizar um fornecedor a pronto para um tipo de movimento a crédito!"},
    {"company's miscellaneous supplier on a guide type", true, "999", 0, "N", "C+", 1,
     "Não pode utilizar um fornecedor diversos para um tipo com tratamento de guias!"},
    {"credit-only supplier on cash type", true, "1", 0, "X", "S+", 0,
     "Não pode utilizar um fornecedor que apenas pode movimentar documentos a crédito para um tipo de movimento a "
     "pronto!"},
};

TEST(ValidaTipoEntidadeDocumento, Rule) {
    for (const auto& c : kKindCases) {
        SCOPED_TRACE(c.name);
        EntidadeTipoMov e;
        e.fornecedor = c.fornecedor;
        e.codigo = c.codigo;
        // The same for all cases, so a row becomes the company's miscellaneous partner just by
        // using '999' as its code.
        e.codigoDiversos = "999";
        e.diversos = c.diversos;
        e.tipoEntidade = c.tipo;
        e.efeito = c.efeito;
        e.guiaTransp = c.guia;
        EXPECT_EQ(motivoRecusaEntidade(e), c.expected);
    }
}

} // namespace
