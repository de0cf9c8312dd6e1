// Stand-ins, on the embedded database, for the company database's stock
// procedures: MeteNoMovPro (one new movement line) and the SaldoProduto
// family (the balance of an item among the movement lines). They run on the
// caller's connection, so the balance counts the lines that the caller's
// open transaction has written. Beside them, our own forms of the balance
// procedures for the embedded database (stock_procedures.hpp).
#include "stock/stock_procedures.hpp"

#include <atomic>
#include <string>
#include <vector>

#include "platform/db/db.hpp"
#include "platform/db/units.hpp"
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
        if (none) values.emplace_back(Variant(Null));
        else values.emplace_back(v);
    }
    call.setReturnValue(Variant(call.connection.insertIdentity(insert.sql, values).toInt32()));
}

// The balance of the lines that match the filters, one column per input in
// the procedure's order: entries ("E+") and negative exits ("S-") add the
// quantity, exits ("S+") and negative entries ("E-") take it off. A "%" filter
// matches every value, any other value (the empty text included, which also
// takes the lines without a value) only itself. Lines of annulled documents
// do not count. The lines are added up from the balances that the database
// keeps of them (one row per combination of the filtered values, a Null kept
// as the empty text), so the cost does not grow with the item's history.
void saldo(db::ProcedureCall& call, const std::vector<std::string_view>& columns) {
    std::string sql =
        "Select " + db::unitsColumns("Sum(Quantidade)", "Existencia") + " From MovProdutoSaldos Where Anulada = 0";
    db::Params values;
    for (std::size_t i = 0; i < columns.size(); ++i) {
        std::string text = db::textOrEmpty(call.arg(i));
        if (i > 0 && text == "%") continue;
        sql += " And " + std::string(columns[i]) + " = ?";
        values.emplace_back(text);
    }
    db::Recordset rs = call.connection.openRecordset(sql, values);
    const Currency existencia = rs.eof() ? Currency() : db::amountOfUnits(rs, "Existencia");
    rs.close();
    for (auto& p : call.parameters)
        if (p.direction == db::ParamDirection::InputOutput || p.direction == db::ParamDirection::Output)
            p.value = Variant(existencia);
    call.setReturnValue(Variant(std::int32_t{0}));
}

// Whether the embedded database takes SQL Server's road (setProcedureRoad).
std::atomic<bool> procedureRoad{false};

} // namespace

bool usesOwnBalanceForms(const db::Connection& conn) {
    return !procedureRoad.load(std::memory_order_relaxed) && conn.backendName() == "sqlite";
}

void setProcedureRoad(bool on) noexcept { procedureRoad.store(on, std::memory_order_relaxed); }

std::string saldosPorLocalizacaoSql(const std::string& itemMarks) {
    // SaldoProduto_ProArmLoc's filters on the kept balances: the item, the
    // warehouse (a line without one is in none), the location.
    return "Select Codigo, Localizacao, " +
           db::unitsColumns("Sum(Case When Anulada = 0 Then Quantidade Else 0 End)", "Existencia") +
           " From MovProdutoSaldos Where Codigo In (" + itemMarks + ") And Armazem = ? And ArmazemNulo = 0 Group By "
           "Codigo, Localizacao";
}

std::vector<SaldoLocalizado> saldosTodosArmazens(db::Connection& conn,
                                                 const std::vector<LocalizacoesDoProduto>& pedidos) {
    // SaldoProduto with "%" for the warehouse, the lot and every
    // characteristic (SaldoProduto_Pro without a location): the kept
    // balances of the item, of the location when one is asked.
    std::string where;
    db::Params q;
    for (const LocalizacoesDoProduto& p : pedidos) {
        if (!p.todas && p.localizacoes.empty()) continue;
        where += where.empty() ? "(" : " Or (";
        where += "Codigo = ?";
        q.emplace_back(p.codigo);
        if (!p.todas) {
            where += " And Localizacao In (";
            for (std::size_t i = 0; i < p.localizacoes.size(); ++i) {
                where += i ? ", ?" : "?";
                q.emplace_back(p.localizacoes[i]);
            }
            where += ")";
        }
        where += ")";
    }
    std::vector<SaldoLocalizado> sums;
    if (where.empty()) return sums;
    db::Recordset b = conn.openRecordset("Select Codigo, Localizacao, " +
                                             db::unitsColumns("Sum(Quantidade)", "Existencia") +
                                             " From MovProdutoSaldos Where Anulada = 0 And (" + where +
                                             ") Group By Codigo, Localizacao",
                                         q);
    for (; !b.eof(); b.moveNext())
        sums.push_back({db::textOrEmpty(b.value("Codigo")), db::textOrEmpty(b.value("Localizacao")),
                        db::amountOfUnits(b, "Existencia")});
    return sums;
}

namespace {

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
