// Stand-ins, on the embedded database, for the database procedures that the
// business code calls: written from what the callers expect of them and
// registered by name (see docs/sql-conventions.md).
#include "platform/db/backend.hpp"
#include "platform/db/db.hpp"

namespace wcv::db {
namespace {

// The value of the parameter called `name`, else the one at `position`
// among the arguments (the server's order).
Variant argument(const ProcedureCall& call, std::string_view name, std::size_t position) {
    for (const auto& p : call.parameters)
        if (p.direction != ParamDirection::ReturnValue && detail::sameName(p.name, name)) return p.value;
    return call.arg(position);
}

Variant textOrNull(const Variant& v) { return v.isEmpty() ? Variant(Null) : v; }

// MeteNoLogGeral: one entry of the general activity log. Arguments in order:
// @Utilizador, @Modulo, @Accao, @Observa, @Descricao, @Valor, @Tipo, @Numero,
// @Ano, @Produto, @Terceiro, @DataSys (a date-time text).
void meteNoLogGeral(ProcedureCall& call) {
    Variant when = call.arg(11);
    Variant dataSys(Null);
    if (!when.isNull() && !when.isEmpty()) {
        if (const auto* s = when.get<std::string>()) {
            auto d = detail::dateFromStoreText(*s);
            dataSys = d ? Variant(*d) : Variant(when.toDate());
        } else {
            dataSys = Variant(when.toDate());
        }
    }
    Variant valor = call.arg(5);
    call.connection.execute(
        "Insert Into LogGeral (Utilizador, Modulo, Accao, Observa, Descricao, Valor, Tipo, Numero, Ano, Produto, "
        "Terceiro, DataSys) Values (?,?,?,?,?,?,?,?,?,?,?,?)",
        {textOrNull(call.arg(0)), textOrNull(call.arg(1)), textOrNull(call.arg(2)), textOrNull(call.arg(3)),
         textOrNull(call.arg(4)), Param(textOrNull(valor), DataType::Currency), textOrNull(call.arg(6)),
         textOrNull(call.arg(7)), textOrNull(call.arg(8)), textOrNull(call.arg(9)), textOrNull(call.arg(10)),
         dataSys});
    call.setReturnValue(Variant(static_cast<std::int32_t>(0)));
}

// sp_columns: the columns of a table, one row each. Arguments as the server
// takes them: @table_name, @table_owner, @table_qualifier, @column_name
// (a Like pattern); by name when the parameters are named so.
void spColumns(ProcedureCall& call) {
    Variant table = argument(call, "@table_name", 0);
    Variant column = argument(call, "@column_name", 3);
    if (column.isEmpty()) column = Variant(Null);
    call.result = call.connection.openRecordset(
        "Select Null As TABLE_QUALIFIER, 'dbo' As TABLE_OWNER, ?1 As TABLE_NAME, name As COLUMN_NAME, "
        "type As TYPE_NAME, Case When \"notnull\" = 0 Then 1 Else 0 End As NULLABLE, dflt_value As COLUMN_DEF, "
        "cid + 1 As ORDINAL_POSITION "
        "From pragma_table_info(?1) Where ?2 Is Null Or name Like ?2 Order By cid",
        {table, column});
    call.setReturnValue(Variant(static_cast<std::int32_t>(0)));
}

ProcedureRegistrar regLog("MeteNoLogGeral", &meteNoLogGeral);
ProcedureRegistrar regColumns("sp_columns", &spColumns);

} // namespace
} // namespace wcv::db
