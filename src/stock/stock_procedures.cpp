// Stand-ins, on the embedded database, for the company database's stock
// procedures: MeteNoMovPro (one new movement line) and the SaldoProduto
// family (the balance of an item among the movement lines). They run on the
// caller's connection, so the balance counts the lines that the caller's
// open transaction has written.
#include <string>
#include <vector>

#include "platform/db/db.hpp"
#include "stock/mov_produto.hpp"
#include "wcorvelin/collection.hpp"

namespace wcv::stock {
namespace {

bool isDateTimeColumn(std::string_view column) {
    return equalsNoCase(column, "Data") || equalsNoCase(column, "DataGuia") ||
           equalsNoCase(column, "DataDisposicao");
}

// MeteNoMovPro: inserts one MovProduto row, each input (by position) into the
// column of its name, and returns the new NumRegisto.
void meteNoMovPro(db::ProcedureCall& call) {
    auto params = parametrosMeteNoMovPro();
    // The statement and which inputs are dates depend on the fixed inputs
    // alone: made once.
    struct Insert {
        std::string sql;
        std::vector<bool> isDate;
    };
    static const Insert insert = [&] {
        Insert ins;
        std::string cols, marks;
        for (std::size_t i = 0; i < params.size(); ++i) {
            std::string_view column = params[i].nome.substr(1);
            if (i) {
                cols += ", ";
                marks += ", ";
            }
            cols += column;
            marks += "?";
            ins.isDate.push_back(isDateTimeColumn(column));
        }
        ins.sql = "Insert Into MovProduto (" + cols + ") Values (" + marks + ")";
        return ins;
    }();
    db::Params values;
    values.reserve(params.size());
    for (std::size_t i = 0; i < params.size(); ++i) {
        const Variant& v = call.arg(i);
        // An empty date text is no date.
        const bool none = v.isEmpty() || (insert.isDate[i] && v.isString() && v.get<std::string>()->empty());
        values.push_back(none ? db::Param(Variant(Null)) : db::Param(v));
    }
    call.setReturnValue(Variant(call.connection.insertIdentity(insert.sql, values).toInt32()));
}

// The balance of the lines that match the filters, one column per input in
// the procedure's order: entries ("E+") and negative exits ("S-") add the
// quantity, exits ("S+") and negative entries ("E-") take it off. A "%" filter
// matches every value, any other value (the empty text included) only itself.
// Lines of annulled documents do not count.
void saldo(db::ProcedureCall& call, const std::vector<std::string_view>& columns) {
    std::string sql =
        "Select Sum(Case When AfectaStk In ('E+', 'S-') Then QuantNormal "
        "When AfectaStk In ('S+', 'E-') Then -QuantNormal Else 0 End) As Existencia "
        "From MovProduto With (NoLock) Where IsNull(Estado, '') <> 'A'";
    db::Params values;
    for (std::size_t i = 0; i < columns.size(); ++i) {
        std::string text = db::textOrEmpty(call.arg(i));
        if (i > 0 && text == "%") continue;
        const std::string col(columns[i]);
        // Written so that the index on the columns serves the filter: a
        // value is one equality; the empty text also takes the lines
        // without a value.
        if (text.empty()) {
            sql += " And (" + col + " = '' Or " + col + " Is Null)";
        } else {
            sql += " And " + col + " = ?";
            values.emplace_back(text);
        }
    }
    db::Recordset rs = call.connection.openRecordset(sql, values);
    Variant total = rs.eof() ? Variant(Null) : rs.value("Existencia");
    rs.close();
    Currency existencia = total.isNull() ? Currency() : total.toCurrency();
    for (auto& p : call.parameters)
        if (p.direction == db::ParamDirection::InputOutput || p.direction == db::ParamDirection::Output)
            p.value = Variant(existencia);
    call.setReturnValue(Variant(std::int32_t{0}));
}

db::Procedure saldoCom(std::vector<std::string_view> columns) {
    return [columns](db::ProcedureCall& call) { saldo(call, columns); };
}

db::ProcedureRegistrar regMete("MeteNoMovPro", &meteNoMovPro);
db::ProcedureRegistrar regSaldo("SaldoProduto",
                                saldoCom({"Codigo", "Armazem", "Localizacao", "Lote", "Estacao", "Sexo", "Referencia",
                                          "Modelo", "Cor", "Tamanho", "Comprimento", "Fornece"}));
db::ProcedureRegistrar regPro("SaldoProduto_Pro", saldoCom({"Codigo"}));
db::ProcedureRegistrar regProLote("SaldoProduto_ProLote", saldoCom({"Codigo", "Lote"}));
db::ProcedureRegistrar regProArm("SaldoProduto_ProArm", saldoCom({"Codigo", "Armazem"}));
db::ProcedureRegistrar regProArmLoc("SaldoProduto_ProArmLoc", saldoCom({"Codigo", "Armazem", "Localizacao"}));
db::ProcedureRegistrar regProArmLocLote("SaldoProduto_ProArmLocLote",
                                        saldoCom({"Codigo", "Armazem", "Localizacao", "Lote"}));
db::ProcedureRegistrar regProArmLocLoteDt("SaldoProduto_ProArmLocLote_DtFabricoValidade",
                                          saldoCom({"Codigo", "Armazem", "Localizacao", "Lote", "DataFabrico",
                                                    "DataValidade"}));

} // namespace
} // namespace wcv::stock
