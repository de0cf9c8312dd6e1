#include "stock/stock_rule.hpp"

namespace wcv::stock {

std::string existenciaExpr(std::string_view codeColumn) {
    // Only a column name of the calling code ever enters the text.
    for (std::size_t start = 0;;) {
        const std::size_t dot = codeColumn.find('.', start);
        const std::string_view part = codeColumn.substr(start, dot == std::string_view::npos ? dot : dot - start);
        if (!db::isPlainName(part)) raise(err::InvalidCall, "Not a column name: " + std::string(codeColumn));
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
    return "IsNull((Select Sum(Case When MovExist.AfectaStk In ('E+', 'S-') Then MovExist.QuantNormal "
           "When MovExist.AfectaStk In ('E-', 'S+') Then -MovExist.QuantNormal Else 0 End) "
           "From MovProduto MovExist With (NoLock) Where MovExist.Codigo=" +
           std::string(codeColumn) + " And MovExist.Armazem=? And MovExist.Data<?), 0)";
}

db::Params existenciaParams(std::string_view armazem, Date ateDia) {
    const Date seguinte(ateDia.datePart().serial() + 1);
    return {Variant(std::string(armazem)), Variant(seguinte.isoDate())};
}

} // namespace wcv::stock
