/*
 * Builds the fiscal QR text of a stored document and keeps it in the document's header row. A
 * fixed, ordered table of fields is filled first from the header row, then from the VAT slots or a
 * fallback by document class, then from the other taxes of the lines, and is finally written out
 * as code and value pairs. The header values must be in place before the tax summary, because the
 * summary adds to and subtracts from them. The storing routine decides from year, type and series
 * whether a code is needed, and calls the builder when none is stored or a rebuild is forced.
 */
#include "authority/qr_code.hpp"
#include "fiscal/movement_rules.hpp"

#include <cctype>
#include <cmath>
#include <optional>

#include "fiscal/db_read.hpp"
#include "fiscal/tax_codes.hpp"
#include "frame/call_state.hpp"
#include "frame/public_call.hpp"
#include "frame/record_helpers.hpp"
#include "util/ediv.hpp"
#include "util/text_chars.hpp"

namespace wcv::authority {
namespace {

// ---------------------------------------------------------------------------
// The field table: 40 fields in the authority's fixed order.
// ---------------------------------------------------------------------------

struct QrField {
    // Name written before the colon, such as "I7"; it is also the lookup key of operator[].
    std::string code;
    // A mandatory field is written even when its text is empty or its amount is zero; an optional
    // one is then left out.
    bool mandatory = false;
    // Chooses which of the two values below is written and tested for emptiness; the other one is
    // ignored.
    bool isAmount = false;
    std::string text;
    Currency amount;
};

// Holds the fields in output order. The order of the add calls is the order of the finished text,
// and group() computes its index from it, so a field inserted or moved before the region groups
// shifts what group() returns.
class QrFields {
public:
    // Adds 8 head fields, 3 groups of 8 and 8 closing fields, 40 in total. The head fields take
    // indexes 0 to 7, so I1 sits at index 8, J1 at 16, K1 at 24 and L at 32.
    QrFields() {
        const char* const head[] = {"A", "B", "C", "D", "E", "F", "G", "H"};
        for (const char* c : head) add(c, true, false);
        for (char g : {'I', 'J', 'K'}) {
            for (int p = 1; p <= 8; ++p) {
                std::string code = std::string(1, g) + std::to_string(p);
                // Only I1 is mandatory; a region field holds text, the rest amounts.
                add(code, g == 'I' && p == 1, p != 1);
            }
        }
        add("L", false, true);
        add("M", false, true);
        // N and O are mandatory amounts, so a document without tax still writes N with a zero
        // amount, while L, M and P disappear at zero.
        add("N", true, true);
        add("O", true, true);
        add("P", false, true);
        add("Q", true, false);
        add("R", true, false);
        add("S", false, false);
    }

    // Searches by code and raises on an unknown one, so a mistyped code in the builder ends the
    // call instead of dropping an amount. The reference stays valid because nothing is added after
    // construction.
    QrField& operator[](std::string_view code) {
        for (auto& f : fields_)
            if (f.code == code) return f;
        raise(err::InternalError, "Campo do QR-Code desconhecido: " + std::string(code));
    }
    // Field `position` (1 to 8) of region group `group` (0 I, 1 J, 2 K).
    QrField& group(int group, int position) { return fields_[8 + group * 8 + (position - 1)]; }
    // Read-only view for the assembly step, which relies on its order.
    const std::vector<QrField>& all() const { return fields_; }

private:
    // Appends at the end; the call order in the constructor therefore fixes the position of the
    // field.
    void add(std::string code, bool mandatory, bool isAmount) {
        QrField f;
        f.code = std::move(code);
        f.mandatory = mandatory;
        f.isAmount = isAmount;
        fields_.push_back(std::move(f));
    }
    std::vector<QrField> fields_;
};

// An amount as the code writes it: two decimals, "." and no grouping.
std::string amountText(Currency value) {
    // The comma is the grouping mark handed to the formatter, and the loop below takes it out
    // again: 1234.5 ends as 1234.50. The decimal point must stay different from the grouping mark
    // or it would be removed too.
    std::string mil = ",", dec = ".", neg;
    std::string s = text::trim(gEDiv().FDNum(value, 2, mil, dec, neg));
    std::string out;
    for (char c : s)
        if (c != ',') out += c;
    return out;
}

// Claims a tax region: the group already holding it, else the first empty
// one, which takes it; -1 when the three groups hold other regions.
int claimRegion(QrFields& f, const std::string& region) {
    // Groups are taken in the order I, J, K, and position 1 holding the region marks a group as
    // taken. With regions PT, PT-AC, PT the answers are 0, 1, 0. An empty region matches the first
    // group not yet taken and leaves it free for a later region.
    for (int g = 0; g < 3; ++g) {
        QrField& r = f.group(g, 1);
        if (r.text == region) return g;
        if (r.text.empty()) {
            r.text = region;
            return g;
        }
    }
    return -1;
}

// Rate classes of the VAT positions of a group: (base position, tax position).
std::optional<std::pair<int, int>> ratePositions(const std::string& taxCode) {
    // The pair is used as positions inside the claimed group: "NOR" in group J puts the base in J7
    // and the tax in J8. "ISE" has no pair because callers put its base in position 2 themselves;
    // other codes also give no pair.
    if (taxCode == "RED") return std::make_pair(3, 4);
    if (taxCode == "INT") return std::make_pair(5, 6);
    if (taxCode == "NOR") return std::make_pair(7, 8);
    return std::nullopt;
}

// Decides whether an amount goes to field L instead of a region group. The flag of the VAT code
// wins over everything else. The listed reasons count for type "IVA" alone, and code "OUT" counts
// when the rate is zero or not known, so "OUT" with a rate of 5 stays in the groups.
bool isNotSubject(int enquadraNaoSuj, const std::string& taxType, const std::string& reason,
                  const std::string& taxCode, std::optional<Currency> rate) {
    if (enquadraNaoSuj == 1) return true;
    if (taxType == "IVA" &&
        (reason == "M99" || reason == "M12" || reason == "M13" || reason == "M14" || reason == "M15"))
        return true;
    if (taxType == "NS") return true;
    if (taxType == "IVA" && taxCode == "OUT" && (!rate || *rate == Currency())) return true;
    return false;
}

using fiscal::detail::textOf;

// Null and empty values count as 0, and a fraction is cut towards zero, so missing flags read as
// not set.
int intOf(const Variant& v) {
    if (v.isNull() || v.isEmpty()) return 0;
    return static_cast<int>(v.toDouble());
}

// A stored date as the code writes it: yyyymmdd.
std::string dateText(const Variant& v) {
    // A date value and a text in ISO form both end as digits: 2024-03-05 becomes 20240305. Text
    // that does not parse as a date keeps its characters except the hyphens. A null or empty value
    // gives an empty text.
    if (v.isNull() || v.isEmpty()) return {};
    std::string s;
    if (auto d = v.get<Date>()) s = d->isoDate();
    else {
        s = v.toString();
        if (auto d2 = Date::parseIso(s)) s = d2->isoDate();
    }
    std::string out;
    for (char c : s)
        if (c != '-') out += c;
    return out;
}

// Compares byte by byte. The cast to unsigned char is needed because tolower is undefined for
// negative char values, which accented letters can produce.
bool equalsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// Base less the financial discount: the product in floating point, rounded to
// 4 decimals with ties to even.
Currency lessFinancialDiscount(Currency base, Currency perc) {
    // A zero or negative percentage leaves the base as it is. For a base of 200 and 2.5 percent
    // the cut is 5 and the result 195. The ties-to-even rounding comes from llrint under the
    // default floating-point rounding mode.
    if (perc <= Currency()) return base;
    double cut = base.toDouble() * perc.toDouble() / 100.0;
    return base - Currency::fromRaw(std::llrint(cut * static_cast<double>(Currency::Scale)));
}

// ---------------------------------------------------------------------------
// The tax summary.
// ---------------------------------------------------------------------------

// Stage 1: the VAT slots of the header row. Answers false when the header
// has no VAT code at all (stage 2 then applies).
bool summariseSlots(db::Recordset& mov, QrFields& f) {
    // The four codes are joined just to test whether there is one at all; blanks count as none.
    std::string codes;
    for (int n = 1; n <= 4; ++n) codes += textOf(mov.value("TabIva" + std::to_string(n)));
    if (text::trim(codes).empty()) return false;
    Currency perc = db::amountOrZero(mov.value("DescontoFinanceiroPerc"));
    for (int n = 1; n <= 4; ++n) {
        std::string s = std::to_string(n);
        // A slot without a code is skipped even if the header has amounts in it.
        if (textOf(mov.value("TabIva" + s)).empty()) continue;
        Currency base = db::amountOrZero(mov.value("Valor" + s)) - db::amountOrZero(mov.value("Desconto" + s));
        Currency tax = db::amountOrZero(mov.value("ValIva" + s));
        // The financial discount lowers the base alone; the tax is used as stored.
        base = lessFinancialDiscount(base, perc);
        std::string type = textOf(mov.value("Saft_TaxType" + s));
        std::string region = textOf(mov.value("Saft_TaxCountryRegion" + s));
        std::string code = textOf(mov.value("Saft_TaxCode" + s));
        if (isNotSubject(intOf(mov.value("QRCode_EnquadraIvaNaoSuj" + s)), type,
                         textOf(mov.value("MotivoIse" + s)), code, db::amountOrZero(mov.value("TaxIva" + s)))) {
            // N was preset with the VAT total of the header, so tax moved to L must be taken out
            // of it. With a header VAT of 27, no stamp duty and a slot of base 100 and tax 4 that
            // is not subject, L gains 104 and N falls to 23. The region is still claimed, so its
            // group shows the region without these amounts.
            f["L"].amount += base + tax;
            f["N"].amount -= tax;
            claimRegion(f, region);
            continue;
        }
        // Stamp duty adds to M on top of the header's own stamp duty, and its base goes to
        // position 2 of the region group. N is left as preset.
        if (type == "IS") {
            f["M"].amount += tax;
            int g = claimRegion(f, region);
            if (g >= 0) f.group(g, 2).amount += base;
            continue;
        }
        int g = claimRegion(f, region);
        // With three other regions already placed there is no group left, and the slot adds
        // nothing to the fields; its tax remains in the N taken from the header.
        if (g < 0) continue;
        if (code == "ISE") {
            f.group(g, 2).amount += base;
        } else if (auto pos = ratePositions(code)) {
            // For region PT, code "NOR", base 100 and tax 23 on an otherwise empty table, I1 holds
            // PT, I7 holds 100 and I8 holds 23.
            f.group(g, pos->first).amount += base;
            f.group(g, pos->second).amount += tax;
        }
    }
    return true;
}

// The cash-VAT allocations of an "RC" receipt. Answers false when there is
// none: the receipt then gets no code. Every allocation row counts, also two
// with equal values (one per settled document or VAT code row).
bool summariseAllocations(db::Connection& conn, QrFields& f, std::string_view tipo, std::string_view numero,
                          std::string_view ano) {
    // One select per side of the allocation: the settled document is the
    // other side.
    auto side = [](const char* self, const char* other) {
        // Picks the official exemption reason of the VAT slot whose code equals the allocation's
        // code. Slots that do not match give an empty text, and Concat treats the null of an
        // unmatched outer join as empty, so a single match yields just its reason.
        std::string motivo = "Concat(";
        for (int n = 1; n <= 4; ++n) {
            std::string s = std::to_string(n);
            if (n > 1) motivo += ", ";
            motivo += "Case When MC.TabIva" + s + " = R.TabIva Then MO" + s + ".MotivoOficial Else '' End";
        }
        motivo += ")";
        std::string sql = "Select R.NumRegisto, R.TabIva, T.Saft_TaxType, T.Saft_TaxCountryRegion, T.Saft_TaxCode, "
                          "T.QRCode_EnquadraIvaNaoSuj, R.Incidencia, R.Montante, R.ValorIRS, " +
                          motivo +
                          " As MotivoOficial From AtribuiIvaCaixa R With (NoLock) "
                          "Left Outer Join TabIva T With (NoLock) On T.Codigo = R.TabIva "
                          "Left Outer Join MovCliente MC With (NoLock) On MC.Tipo = R.Tipo" +
                          std::string(other) + " And MC.Numero = R.Num" + other + " And MC.Ano = R.Ano" + other;
        // One join per VAT slot of the settled document, since each slot has its own reason
        // column.
        for (int n = 1; n <= 4; ++n) {
            std::string s = std::to_string(n);
            sql += " Left Outer Join TabMotivosIseIVA MO" + s + " With (NoLock) On MO" + s +
                   ".Codigo = MC.TabIva" + s + "MotivoIse";
        }
        // The suffix of the receipt's own side selects the rows, while the joins above use the
        // opposite suffix to reach the settled document.
        sql += " Where R.Tipo" + std::string(self) + " = ? And R.Num" + self + " = ? And R.Ano" + self + " = ?";
        return sql;
    };
    // Union All keeps two allocations of equal values, which a set union would
    // merge; a row that names the receipt on both sides is read once.
    std::string sql = side("0", "1") + " Union All " + side("1", "0") +
                      " And Not (R.Tipo0 = ? And R.Num0 = ? And R.Ano0 = ?)";
    // The key is bound three times: for the first select, for the second, and for the exclusion
    // that keeps a row naming the receipt on both sides from being read again.
    std::string t(tipo), n(numero), a(ano);
    db::Recordset rs = conn.openRecordset(sql, {t, n, a, t, n, a, t, n, a});
    if (rs.eof()) return false;
    for (; !rs.eof(); rs.moveNext()) {
        std::string type = textOf(rs.value("Saft_TaxType"));
        std::string region = textOf(rs.value("Saft_TaxCountryRegion"));
        std::string code = textOf(rs.value("Saft_TaxCode"));
        Currency base = db::amountOrZero(rs.value("Incidencia"));
        Currency tax = db::amountOrZero(rs.value("Montante"));
        Currency irs = db::amountOrZero(rs.value("ValorIRS"));
        // The query brings no rate, so none is passed on, and an "IVA" allocation with code "OUT"
        // counts as not subject.
        if (isNotSubject(intOf(rs.value("QRCode_EnquadraIvaNaoSuj")), type, textOf(rs.value("MotivoOficial")), code,
                         std::nullopt)) {
            f["L"].amount += base + tax;
        } else if (type == "IS") {
            // Unlike the slot summary, which only lowers N, this one raises N by the tax of the
            // allocations it places, stamp duty included.
            f["M"].amount += tax;
            int g = claimRegion(f, region);
            if (g >= 0) f.group(g, 2).amount += base;
            f["N"].amount += tax;
        } else {
            // Base, tax and the addition to N depend together on finding a group, so an allocation
            // without one changes none of these fields.
            int g = claimRegion(f, region);
            if (g >= 0) {
                if (code == "ISE") {
                    f.group(g, 2).amount += base;
                } else if (auto pos = ratePositions(code)) {
                    f.group(g, pos->first).amount += base;
                    f.group(g, pos->second).amount += tax;
                }
                f["N"].amount += tax;
            }
        }
        // The withheld amount of every allocation goes to P and also to O, as with the header
        // values, where O is the total with the withheld amount added back.
        f["O"].amount += irs;
        f["P"].amount += irs;
    }
    return true;
}

// Stage 3: the other taxes of the lines that carry no VAT.
void summariseOtherTaxes(db::Connection& conn, QrFields& f, const std::string& linesTable,
                         const std::string& taxesTable, bool workingDocument, const std::string& warehouseRegion,
                         std::string_view tipo, std::string_view numero, std::string_view ano) {
    // Table names cannot be bound as parameters, so they are checked before being joined into the
    // statement.
    frame::requirePlain(linesTable);
    frame::requirePlain(taxesTable);
    std::string vatColumn = workingDocument ? "TabIva" : "IvaTabela";
    // The inner joins restrict the result to taxes whose line has a known VAT code and whose own
    // exemption reason is known. The last condition keeps taxes without a VAT code of their own.
    // Invoice lines also match on the product, which working documents do not.
    std::string sql = "Select MI.MotivoOficial, I.Imposto From " + linesTable +
                      " L With (NoLock) Inner Join TabIva T With (NoLock) On T.Codigo = L." + vatColumn +
                      " Inner Join " + taxesTable +
                      " I With (NoLock) On I.Tipo = L.Tipo And I.Numero = L.Numero And I.Ano = L.Ano And "
                      "I.Identifica = L.Identifica" +
                      (workingDocument ? "" : " And I.Produto = L.Codigo") +
                      " Inner Join TabMotivosIseIVA MI With (NoLock) On MI.Codigo = I.MotivoIseIva "
                      "Where L.Tipo = ? And L.Numero = ? And L.Ano = ? And IsNull(I.TabIVA, '') = ''";
    db::Recordset rs = conn.openRecordset(sql, {std::string(tipo), std::string(numero), std::string(ano)});
    for (; !rs.eof(); rs.moveNext()) {
        Currency imposto = db::amountOrZero(rs.value("Imposto"));
        // Reason "M99" sends the tax to L; other reasons put it with the exempt amounts in the
        // warehouse's region, claiming a group if that region has none yet. N is not touched.
        if (textOf(rs.value("MotivoOficial")) == "M99") {
            f["L"].amount += imposto;
        } else {
            int g = claimRegion(f, warehouseRegion);
            if (g >= 0) f.group(g, 2).amount += imposto;
        }
    }
}

// Builds one select whose slot columns carry the suffix 1 to 4, the names summariseSlots reads.
// The outer joins keep the header row when a VAT code, reason or warehouse is not found.
std::string headerSql(const std::string& table, bool clientTable) {
    std::string sql = "Select Mov.Estado, Mov.Data, Mov.NumDocAt, Mov.Contribuinte, Mov.Pais, Mov.TipoMovClassifica, "
                      "Mov.Hash, Cast(IsNull(Mov.ATCUD, '') As nvarchar(800)) As ATCUD, Mov.Iva, Mov.Valor, "
                      "Mov.Desconto, Mov.TotalDoc, Mov.ValorIRS";
    for (int n = 1; n <= 4; ++n) {
        std::string s = std::to_string(n);
        sql += ", Mov.TabIva" + s + ", Mov.TaxIva" + s + ", Mov.Valor" + s + ", Mov.Desconto" + s + ", Mov.ValIva" +
               s + ", MI" + s + ".MotivoOficial As MotivoIse" + s + ", " + fiscal::saftTaxTypeSql("T" + s) +
               " As Saft_TaxType" + s + ", IsNull(T" + s + ".Saft_TaxCountryRegion, '') As Saft_TaxCountryRegion" +
               s + ", " + fiscal::saftTaxCodeSql("T" + s) + " As Saft_TaxCode" + s + ", IsNull(T" + s +
               ".QRCode_EnquadraIvaNaoSuj, 0) As QRCode_EnquadraIvaNaoSuj" + s;
    }
    sql += ", IsNull(A.ClassificacaoIvaIsento, '') As SAFT_IvaIseRegiao";
    // Tables other than the client one get constants under the same names, so the builder reads
    // one set of columns whatever the table.
    if (clientTable)
        sql += ", Mov.ImpSelo, Mov.ReferenciaMB, Mov.DescontoFinanceiroPerc, Mov.DataPrint, Mov.TotalDocPrint";
    else
        sql += ", 0 As ImpSelo, '' As ReferenciaMB, 0 As DescontoFinanceiroPerc, '' As DataPrint, 0 As TotalDocPrint";
    sql += " From " + table + " Mov With (NoLock)";
    for (int n = 1; n <= 4; ++n) {
        std::string s = std::to_string(n);
        sql += " Left Outer Join TabMotivosIseIVA MI" + s + " With (NoLock) On MI" + s + ".Codigo = Mov.TabIva" + s +
               "MotivoIse Left Outer Join TabIva T" + s + " With (NoLock) On T" + s + ".Codigo = Mov.TabIva" + s;
    }
    sql += " Left Outer Join Armazens A With (NoLock) On A.Codigo = Mov.Armazem"
           " Where Mov.Tipo = ? And Mov.Numero = ? And Mov.Ano = ?";
    return sql;
}

// The text fields may not hold the separators of the code.
void requireClean(const QrField& f) {
    // Amounts are formatted from numbers and need no test; the texts come from stored data or
    // settings.
    if (f.isAmount) return;
    if (f.text.find_first_of("*:") != std::string::npos)
        raise(err::InvalidCall, "O campo " + f.code + " do QR-Code contém um separador (\"*\" ou \":\"): " + f.text);
}

} // namespace

std::string GeraTextoQRCode(db::Connection& conn, std::string_view tipo, std::string_view numero,
                            std::string_view ano, std::string_view modulo, std::string_view /*codigoValidaAT*/,
                            std::int16_t consideraMB, std::int16_t consideraIBAN, std::string_view iban,
                            std::string_view estado, std::string_view tabela, std::int16_t guiaTransp) {
    // 1. Year gate.
    double anoIni = conv::leadingNumber(frame::ObtemCampo(conn, "ParamGeral_OutrosDados", "QRCode_AnoIniQRCode", "", ""));
    // The first year itself passes: with 2022 as the setting, a document of 2021 gives an empty
    // text and one of 2022 goes on.
    if (anoIni > conv::leadingNumber(ano)) return {};

    // 2. Tables.
    frame::requirePlain(tabela);
    // Callers pass the plain table name together with the status; the "Log_" prefix is added here
    // and must not be in the argument of an annulled document.
    const bool annulled = estado == "A";
    const bool lineModule = modulo == "FF" || modulo == "FC";
    const bool workingDocument = equalsNoCase(tabela, "movprocessos");
    std::string headerTable = annulled ? "Log_" + std::string(tabela) : std::string(tabela);
    std::string linesTable, taxesTable;
    if (lineModule) {
        linesTable = guiaTransp != 0 ? "HistoricoGuias" : "MovProduto";
        taxesTable = "ImpostosMovProduto";
    } else if (workingDocument) {
        linesTable = "MovProcessosLinhas";
        taxesTable = "MovProcessosImpostos";
    }
    if (annulled) {
        // With guiaTransp set the lines table keeps its plain name, while the taxes table still
        // takes the prefix. For an annulled document of module "FC" without it, the pair is
        // Log_MovProduto and Log_ImpostosMovProduto.
        if (!linesTable.empty() && guiaTransp == 0) linesTable = "Log_" + linesTable;
        if (!taxesTable.empty()) taxesTable = "Log_" + taxesTable;
    }
    const bool clientTable = equalsNoCase(headerTable, "MovCliente") || equalsNoCase(headerTable, "Log_MovCliente");

    QrFields f;
    std::string warehouseRegion;

    // 3. The header row.
    db::Recordset mov = conn.openRecordset(headerSql(headerTable, clientTable),
                                           {std::string(tipo), std::string(numero), std::string(ano)});
    if (!mov.eof()) {
        // 4. Fields A to H and M to R.
        std::string classe = textOf(mov.value("TipoMovClassifica"));
        const bool receipt = classe == "RG" || classe == "RC";
        f["A"].text = frame::ObtemCampo(conn, "ParamGeral", "ContribuinteEmpresa", "", "");
        f["B"].text = textOf(mov.value("Contribuinte"));
        f["C"].text = textOf(mov.value("Pais"));
        f["D"].text = classe;
        f["E"].text = textOf(mov.value("Estado"));
        Variant dataPrint = mov.value("DataPrint");
        // A receipt shows its print date when it has one; other classes, and receipts without it,
        // show the document date.
        f["F"].text = dateText(receipt && !textOf(dataPrint).empty() ? dataPrint : mov.value("Data"));
        f["G"].text = textOf(mov.value("NumDocAt"));
        std::string atcud = textOf(mov.value("ATCUD"));
        // H is mandatory, and "0" is written when the header has no ATCUD.
        f["H"].text = atcud.empty() ? "0" : atcud;
        Currency impSelo = db::amountOrZero(mov.value("ImpSelo"));
        Currency irs = db::amountOrZero(mov.value("ValorIRS"));
        Currency totalDoc = db::amountOrZero(mov.value("TotalDoc"));
        Currency totalPrint = db::amountOrZero(mov.value("TotalDocPrint"));
        f["M"].amount = impSelo;
        // These presets must come before the tax summary: summariseSlots subtracts from N, and
        // both summaries add to M.
        f["N"].amount = db::amountOrZero(mov.value("Iva")) + impSelo;
        // The withheld amount is added back to the total: 980 with 250 withheld gives O 1230 and P
        // 250. A receipt uses its printed total unless that is zero.
        f["O"].amount = (receipt && totalPrint != Currency() ? totalPrint : totalDoc) + irs;
        f["P"].amount = irs;
        std::string hash = textOf(mov.value("Hash"));
        // Takes the 1st, 11th, 21st and 31st characters of the signature; a shorter one gives
        // fewer characters, and none gives an empty Q.
        for (std::size_t i : {0u, 10u, 20u, 30u})
            if (i < hash.size()) f["Q"].text += hash[i];
        f["R"].text = std::string(kNumeroCertificado);

        // 5. Payment field S.
        std::string s;
        std::string referencia = textOf(mov.value("ReferenciaMB"));
        // Needs both the series setting and a stored reference. The amount is the document total
        // without the withheld part, so it can differ from O.
        if (consideraMB == 1 && !referencia.empty()) {
            std::string entidade, subEntidade;
            db::Recordset sibs = conn.openRecordset("Select Top 1 Entidade, SubEntidade From ConfigSIBS With (NoLock)");
            if (!sibs.eof()) {
                entidade = textOf(sibs.value("Entidade"));
                subEntidade = textOf(sibs.value("SubEntidade"));
            }
            sibs.close();
            s = "MB;" + entidade + subEntidade + ";" + referencia + ";" + amountText(totalDoc);
        }
        if (!iban.empty() && consideraIBAN == 1) {
            // Both payment parts may be present; they share field S and are joined by a semicolon,
            // since "*" and ":" would be refused by requireClean.
            if (!s.empty()) s += ";";
            s += "TB;" + std::string(iban) + ";" + amountText(totalDoc);
        }
        f["S"].text = s;

        // 6. Tax summary, stages 1 and 2.
        warehouseRegion = textOf(mov.value("SAFT_IvaIseRegiao"));
        if (!summariseSlots(mov, f)) {
            // Read before the recordset is closed, because the allocation query below runs on the
            // same connection and the header row is no longer available then.
            Currency net = db::amountOrZero(mov.value("Valor")) - db::amountOrZero(mov.value("Desconto"));
            std::string motivo1 = textOf(mov.value("MotivoIse1"));
            mov.close();
            if (classe == "RG") {
                // A receipt of class "RG" without VAT codes has no region: I1 is "0" and the whole
                // net value goes to L. I2 stays zero and is therefore not written.
                f["I1"].text = "0";
                f["I2"].amount = Currency();
                f["L"].amount = net;
            } else if (classe == "RC") {
                // Returning here leaves the whole text empty, which the storing routine reports as
                // a document without a usable code.
                if (!summariseAllocations(conn, f, tipo, numero, ano)) return {};
            } else {
                // Other classes without VAT codes count as exempt in the warehouse's region,
                // unless the first reason is "M99", which moves the net value to L.
                f["I1"].text = warehouseRegion;
                if (motivo1 == "M99") f["L"].amount = net;
                else f["I2"].amount = net;
            }
        }
    }
    mov.close();

    // Stage 3: the other taxes of the lines.
    if (!linesTable.empty())
        summariseOtherTaxes(conn, f, linesTable, taxesTable, workingDocument, warehouseRegion, tipo, numero, ano);

    // 7. Assembly.
    std::string out;
    bool first = true;
    for (const QrField& field : f.all()) {
        // A zero I2 is skipped, while a zero N is written. The separator check comes after this
        // test, so it applies to the fields that reach the text.
        bool write = field.mandatory || (field.isAmount ? field.amount != Currency() : !field.text.empty());
        if (!write) continue;
        requireClean(field);
        if (!first) out += "*";
        first = false;
        out += field.code + ":" + (field.isAmount ? amountText(field.amount) : field.text);
    }
    return out;
}

// ---------------------------------------------------------------------------
// Storage of the code in the document.
// ---------------------------------------------------------------------------

namespace {

// What the type and series contribute to the code. For a working document found through its own
// row, modulo stays empty and guiaTransp 0, and the builder then picks the line tables from the
// table name.
struct TypeAndSeries {
    std::string modulo, classe, codigoValidaAT, iban;
    std::int16_t consideraMB = 0, consideraIBAN = 0, guiaTransp = 0;
};

// Shared by the two lookups below, so both selects must return these column names. The module and
// guiaTransp are left to the caller, as the second select does not return them.
void readSeries(const db::Recordset& rs, TypeAndSeries& t) {
    t.classe = textOf(rs.value("TipoMovClassifica"));
    t.codigoValidaAT = textOf(rs.value("CodigoValidaAT"));
    t.consideraMB = static_cast<std::int16_t>(intOf(rs.value("Considera_MB")));
    t.consideraIBAN = static_cast<std::int16_t>(intOf(rs.value("Considera_IBAN")));
    t.iban = textOf(rs.value("IBAN"));
}

// The search resumes after the inserted text, so a replacement containing `from` is not replaced
// again. `from` must not be empty, since an empty text is found at every position.
std::string replaceAll(std::string s, std::string_view from, std::string_view to) {
    for (auto p = s.find(from); p != std::string::npos; p = s.find(from, p + to.size())) s.replace(p, from.size(), to);
    return s;
}

} // namespace

// Works from cheap checks to costly ones: years, then type and series, then the header, and builds
// the text last. The order decides the answer, as a document that needs no code must return true
// before the missing validation code can return false.
bool ActualizaQRCodeDocumento(std::string_view tipo, std::string_view numero, std::string_view ano,
                              db::Connection& conn, db::Connection& conn2, bool forca) {
    try {
        // 1-2. First QR-code year.
        std::string anoIniQR = frame::ObtemCampo(conn2, "ParamGeral_OutrosDados", "QRCode_AnoIniQRCode", "", "");
        std::string anoIniSeries =
            frame::ObtemCampo(conn2, "ParamGeral_OutrosDados", "QRCode_AnoIniValidaSeries", "", "");
        const double anoDoc = conv::leadingNumber(ano);
        if (conv::leadingNumber(anoIniQR) > anoDoc) return true;
        // True from the starting year on: with 2023 as the setting, a 2022 document may lack the
        // validation code and a 2023 one may not.
        const bool seriesMustHaveCode = !(conv::leadingNumber(anoIniSeries) > anoDoc);

        // 3. Type and series.
        const db::Params key{std::string(tipo), std::string(numero), std::string(ano)};
        TypeAndSeries t;
        std::string headerTable;
        {
            // The statement of the series check and the ATCUD (the call's
            // memo answers it when they read it).
            db::Recordset rs = conn2.openRecordset(fiscal::kTipoESerieDoAno, {std::string(ano), std::string(tipo)});
            if (!rs.eof()) {
                t.modulo = textOf(rs.value("Modulo"));
                t.guiaTransp = static_cast<std::int16_t>(conv::leadingNumber(textOf(rs.value("GuiaTransp"))));
                readSeries(rs, t);
                // An unclassified type ends with true before the validation code is looked at, so
                // its series needs none.
                if (t.classe.empty() || t.classe == "@@@") return true;
                if (t.codigoValidaAT.empty() && seriesMustHaveCode) return false;
                // An empty table name marks a module without QR codes and is tested further down.
                headerTable = std::string(fiscal::detail::headerTableOfModule(t.modulo));
            } else {
                // A type without a row in the first lookup is tried as a working document, with
                // the class taken from the document itself.
                rs.close();
                db::Recordset wd = conn2.openRecordset(
                    "Select P.TipoMovClassifica, Cast(IsNull(S.CodigoValidaAT, '') As nvarchar(1000)) As "
                    "CodigoValidaAT, IsNull(S.Considera_MB, 0) As Considera_MB, IsNull(S.Considera_IBAN, 0) As "
                    "Considera_IBAN, IsNull(S.IBAN, '') As IBAN From MovProcessos P With (NoLock) Left Outer Join "
                    "TabTipoMovSeriesAT S With (NoLock) On S.Tipo = P.Tipo And S.Ano = P.Ano "
                    "Where P.Tipo = ? And P.Numero = ? And P.Ano = ?",
                    key);
                // No such working document either, so there is nothing to encode. A missing header
                // further down is answered with false instead, because by then the type is known
                // to need a code.
                if (wd.eof()) return true;
                readSeries(wd, t);
                if (t.classe.empty() || t.classe == "@@@") return true;
                if (t.codigoValidaAT.empty() && seriesMustHaveCode) return false;
                headerTable = "MovProcessos";
            }
        }
        // 4. A validation code of blanks counts as missing.
        if (text::trim(t.codigoValidaAT).empty() && seriesMustHaveCode) return false;
        // 5. Modules without QR codes.
        if (headerTable.empty()) return true;

        // 6-8. The header row.
        std::string estado, current, forLog;
        {
            // Read through the connection that later updates the row, so pending changes in that
            // connection's transaction are seen. The builder reads its own header row through
            // conn2.
            db::Recordset rs = conn.openRecordset(
                "Select QRCode, Estado From " + headerTable + " Where Tipo = ? And Numero = ? And Ano = ?", key);
            if (rs.eof()) return false;
            estado = textOf(rs.value("Estado"));
            current = textOf(rs.value("QRCode"));
            rs.close();
        }
        // Stays false when a stored code is kept, which avoids rewriting the header on each call.
        bool changed = false;
        // A stored text of blanks is no code: it is built again.
        if (forca || text::trim(current).empty()) {
            // The plain table name is passed even for an annulled document; the builder turns it
            // into the "Log_" copy from the status. A year gate or a receipt without allocations
            // can still give an empty text here, and that text is stored too.
            current = GeraTextoQRCode(conn2, tipo, numero, ano, t.modulo, t.codigoValidaAT, t.consideraMB,
                                      t.consideraIBAN, t.iban, estado, headerTable, t.guiaTransp);
            changed = true;
        } else if (estado == "A") {
            // The code is corrected in place, without a rebuild: "D:FT*E:N*F:20240305" becomes
            // "D:FT*E:A*F:20240305". The closing "*" is always there because F follows and is
            // mandatory. A text that already says "E:A*" is unchanged.
            current = replaceAll(current, "E:N*", "E:A*");
            changed = true;
        }
        // The same text goes to the header and, for an annulled document, to its "Log_" copy.
        forLog = current;
        if (changed)
            conn.execute("Update " + headerTable + " Set QRCode = ? Where Tipo = ? And Numero = ? And Ano = ?",
                         {current, std::string(tipo), std::string(numero), std::string(ano)});
        // 9. The annulled copy.
        if (estado == "A")
            conn.execute("Update Log_" + headerTable + " Set QRCode = ? Where Tipo = ? And Numero = ? And Ano = ?",
                         {forLog, std::string(tipo), std::string(numero), std::string(ano)});
        // 10.
        return !text::trim(current).empty();
    } catch (...) {
        // A document whose code could not be made must not print without it.
        frame::Failure failure = frame::failureOf(std::current_exception());
        // The caller sees just false, so the number and text of the failure are left in the call
        // state for the message.
        frame::callState().gMsgErro = std::to_string(failure.number) + " - " + failure.text;
        return false;
    }
}

} // namespace wcv::authority
