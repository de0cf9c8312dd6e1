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
    // The lines that add and those that take off, each read as a range of
    // the stock index (item, warehouse, effect, date) with the quantity in
    // it: the lines of other effects are never read, and no line is tested
    // for its sign. The sum adds the same signed quantities as a sum of the
    // rule's sign per line would.
    const std::string code(codeColumn);
    return "IsNull((Select Sum(Movimentos.Quantidade) From (Select MovExist.QuantNormal As Quantidade From MovProduto "
           "MovExist With (NoLock) Where MovExist.Codigo=" + code + " And MovExist.Armazem=? And MovExist.AfectaStk "
           "In ('E+', 'S-') And MovExist.Data<? Union All Select -MovExist.QuantNormal From MovProduto MovExist With "
           "(NoLock) Where MovExist.Codigo=" + code + " And MovExist.Armazem=? And MovExist.AfectaStk In ('E-', "
           "'S+') And MovExist.Data<?) As Movimentos), 0)";
}

db::Params existenciaParams(std::string_view armazem, Date ateDia) {
    const Date seguinte(ateDia.datePart().serial() + 1);
    const Variant a{std::string(armazem)}, d{seguinte.isoDate()};
    return {a, d, a, d};
}

} // namespace wcv::stock
