// Stand-ins, on the embedded database, for the server's own procedures that
// the business code calls: written from what the callers expect of them and
// registered by name (see docs/sql-conventions.md). The company database's
// procedures live with the subsystem whose tables they write.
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

ProcedureRegistrar regColumns("sp_columns", &spColumns);

} // namespace
} // namespace wcv::db
