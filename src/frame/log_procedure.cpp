// Stand-in, on the embedded database, for the company database's procedure
// MeteNoLogGeral, which writes one entry of the general activity log
// (LogGeral), the table of the activity log of the frame.
#include "platform/db/backend.hpp"
#include "platform/db/db.hpp"

namespace wcv::frame {
namespace {

Variant textOrNull(const Variant& v) { return v.isEmpty() ? Variant(Null) : v; }

// MeteNoLogGeral: one entry of the general activity log. Arguments in order:
// @Utilizador, @Modulo, @Accao, @Observa, @Descricao, @Valor, @Tipo, @Numero,
// @Ano, @Produto, @Terceiro, @DataSys (a date-time text).
void meteNoLogGeral(db::ProcedureCall& call) {
    Variant when = call.arg(11);
    Variant dataSys(Null);
    if (!when.isNull() && !when.isEmpty()) {
        if (const auto* s = when.get<std::string>()) {
            auto d = db::detail::dateFromStoreText(*s);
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
         textOrNull(call.arg(4)), db::Param(textOrNull(valor), db::DataType::Currency), textOrNull(call.arg(6)),
         textOrNull(call.arg(7)), textOrNull(call.arg(8)), textOrNull(call.arg(9)), textOrNull(call.arg(10)),
         dataSys});
    call.setReturnValue(Variant(static_cast<std::int32_t>(0)));
}

db::ProcedureRegistrar regLog("MeteNoLogGeral", &meteNoLogGeral);

} // namespace
} // namespace wcv::frame
