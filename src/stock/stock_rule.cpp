#include "stock/stock_rule.hpp"

namespace wcv::stock {

bool balancesKept(const db::Connection& conn) { return conn.backendName() == "sqlite"; }

std::string existenciaExpr(std::string_view codeColumn, bool kept) {
    // Only a column name of the calling code ever enters the text.
    for (std::size_t start = 0;;) {
        const std::size_t dot = codeColumn.find('.', start);
        const std::string_view part = codeColumn.substr(start, dot == std::string_view::npos ? dot : dot - start);
        if (!db::isPlainName(part)) raise(err::InvalidCall, "Not a column name: " + std::string(codeColumn));
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
    const std::string code(codeColumn);
    // The lines that add and those that take off, each read as a range of
    // the stock index (item, warehouse, effect, date) with the quantity in
    // it: the lines of other effects are never read, and no line is tested
    // for its sign. The sum adds the same signed quantities as a sum of the
    // rule's sign per line would.
    if (!kept)
        return "IsNull((Select Sum(Movimentos.Quantidade) From (Select MovExist.QuantNormal As Quantidade From "
               "MovProduto MovExist With (NoLock) Where MovExist.Codigo=" + code + " And MovExist.Armazem=? And "
               "MovExist.AfectaStk In ('E+', 'S-') And MovExist.Data<? Union All Select -MovExist.QuantNormal From "
               "MovProduto MovExist With (NoLock) Where MovExist.Codigo=" + code + " And MovExist.Armazem=? And "
               "MovExist.AfectaStk In ('E-', 'S+') And MovExist.Data<?) As Movimentos), 0)";
    // The kept balance of the item's dated lines in the warehouse, less the
    // lines dated after the day (read as above, by the stock index, only
    // when a balance row has had a line of such a date): the same lines,
    // read as a handful of balance rows and, seldom, the few lines of the
    // days to come. Both in units of 0.0001, so that the difference is exact
    // however large the quantities.
    const std::string unidades = "Cast(Round(MovExist.QuantNormal * 10000, 0) As bigint)";
    const std::string saldos = " From MovProdutoSaldos Saldos Where Saldos.Codigo=" + code +
                               " And Saldos.Armazem=? And Saldos.ArmazemNulo=0 And Saldos.DataNula=0";
    return "((IsNull((Select Sum(Saldos.Quantidade)" + saldos + "), 0) - Case When Exists (Select Saldos.Linhas" +
           saldos + " And Saldos.UltimaData>=?) Then IsNull((Select Sum(Futuros.Unidades) From (Select " + unidades +
           " As Unidades From MovProduto MovExist With (NoLock) Where MovExist.Codigo=" + code +
           " And MovExist.Armazem=? And MovExist.AfectaStk In ('E+', 'S-') And MovExist.Data>=? Union All Select -" +
           unidades + " From MovProduto MovExist With (NoLock) Where MovExist.Codigo=" + code +
           " And MovExist.Armazem=? And MovExist.AfectaStk In ('E-', 'S+') And MovExist.Data>=?) As Futuros), 0) "
           "Else 0 End) / 10000.0)";
}

db::Params existenciaParams(std::string_view armazem, Date ateDia, bool kept) {
    const Date seguinte(ateDia.datePart().serial() + 1);
    const Variant a{std::string(armazem)}, d{seguinte.isoDate()};
    if (kept) return {a, a, d, a, d, a, d};
    return {a, d, a, d};
}

} // namespace wcv::stock
