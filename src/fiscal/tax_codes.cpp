#include "fiscal/tax_codes.hpp"

#include "fiscal/db_read.hpp"
#include "util/text_chars.hpp"

namespace wcv::fiscal {

std::string saftTaxCodeSql(std::string_view alias) {
    const std::string t(alias);
    return "(Case When IsNull(" + t + ".Saft_TaxCode, '') <> '' Then " + t + ".Saft_TaxCode When IsNull(" + t +
           ".Saft_TaxType, '') Not In ('', 'IVA') Then '' When IsNull(" + t +
           ".Saft_TaxCountryRegion, '') = '' Then '' When IsNull(" + t +
           ".Taxa, 0) = 0 Then 'ISE' Else IsNull((Select Max(SaftIva.Saft_TaxCode) From TabIva As SaftIva With "
           "(NoLock) Where SaftIva.CompraVenda = 'V' And SaftIva.Saft_TaxCountryRegion = " +
           t + ".Saft_TaxCountryRegion And SaftIva.Taxa = " + t +
           ".Taxa And SaftIva.Saft_TaxType = 'IVA' And SaftIva.Saft_TaxCode In ('RED', 'INT', 'NOR')), '') End)";
}

std::string saftTaxTypeSql(std::string_view alias) {
    const std::string t(alias);
    return "(Case When IsNull(" + t + ".Saft_TaxType, '') <> '' Then " + t + ".Saft_TaxType When " +
           saftTaxCodeSql(alias) + " <> '' Then 'IVA' Else '' End)";
}

std::string TaxaSemCodigoSaft(db::Connection& conn, std::span<const std::string> codes) {
    for (const std::string& codigo : codes) {
        if (text::isBlank(codigo)) continue;
        db::Recordset rs = conn.openRecordset(
            "Select T.Descricao As Descricao, T.Taxa As Taxa, IsNull(T.Saft_TaxCountryRegion, '') As Regiao, " +
                saftTaxTypeSql("T") + " As TaxType, " + saftTaxCodeSql("T") +
                " As TaxCode From TabIva As T With (NoLock) Where T.Codigo = ?",
            {codigo});
        if (rs.eof()) return "A taxa de IVA " + codigo + " do documento não existe.";
        const std::string tipo = detail::textOf(rs.value("TaxType"));
        const std::string regiao = detail::textOf(rs.value("Regiao"));
        const std::string codigoSaft = detail::textOf(rs.value("TaxCode"));
        if (!text::isBlank(tipo) && !text::isBlank(regiao) && !text::isBlank(codigoSaft)) continue;
        const Variant taxa = rs.value("Taxa");
        const std::string taxaTexto =
            taxa.isNull() || taxa.isEmpty() ? std::string("?") : db::amountOrZero(taxa).toString();
        return "A taxa de IVA " + codigo + " (" + detail::textOf(rs.value("Descricao")) + ", " + taxaTexto +
               "%" + (text::isBlank(regiao) ? ", sem região" : ", região " + regiao) +
               ") não tem o tipo e o código SAF-T (nem são os de uma taxa de 0 % ou de uma taxa da sua região "
               "com o mesmo valor): o documento não pode ser assinado, nem levar o código QR, nem ser comunicado "
               "à AT. "
               "Preencha Saft_TaxType e Saft_TaxCode da taxa.";
    }
    return {};
}

} // namespace wcv::fiscal
