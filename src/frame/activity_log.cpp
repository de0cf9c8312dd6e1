#include "util/text_chars.hpp"
#include "frame/activity_log.hpp"

#include <string>

#include "frame/call_state.hpp"
#include "frame/record_helpers.hpp"

namespace wcv::frame {
namespace {

// The acting user's switch: false when it is 0 or cannot be read.
bool logSwitchOn(db::Connection& connection) {
    // Read once by the call's set-up.
    if (const auto& loaded = callState().gActivaLogGeral) return *loaded;
    try {
        db::Recordset rs = connection.openRecordset(
            "Select ActivaLogGeral From UtilConfGeral With (NoLock) Where Utilizador=?", {callState().gUtilizador});
        bool on = true;
        if (!RecordsetVazio(rs)) {
            Variant v = rs.value("ActivaLogGeral");
            if (!v.isNull() && v.toDouble() == 0) on = false;
        }
        rs.close();
        return on;
    } catch (...) {
        return false;
    }
}

} // namespace

bool RegistaLogGeral(db::Connection& connection, std::string_view Modulo, std::string_view Accao,
                     std::string_view Tipo, std::string_view Numero, std::string_view Ano, std::string_view Produto,
                     std::string_view Terceiro, std::string_view Observa, std::string_view Descricao, Currency Valor,
                     std::string_view Utilizador, bool Forcar, bool Behind) {
    try {
        if (!Forcar && !logSwitchOn(connection)) return true;

        using db::DataType;
        using db::ParamDirection;
        auto text = [](std::string_view s) { return Variant(std::string(s)); };
        std::string user = text::trim(Utilizador).empty() ? callState().gUtilizador : std::string(Utilizador);

        db::Command cmd(connection, "MeteNoLogGeral", db::CommandType::StoredProc);
        cmd.parameters().reserve(13);
        cmd.createParameter("RETURN_VALUE", DataType::Integer, ParamDirection::ReturnValue);
        cmd.createParameter("@Utilizador", DataType::VarWChar, ParamDirection::Input, 2, Variant(std::move(user)));
        cmd.createParameter("@Modulo", DataType::VarWChar, ParamDirection::Input, 2, text(Modulo));
        cmd.createParameter("@Accao", DataType::VarWChar, ParamDirection::Input, 1, text(Accao));
        cmd.createParameter("@Observa", DataType::VarChar, ParamDirection::Input, 1073741823, text(Observa));
        cmd.createParameter("@Descricao", DataType::VarWChar, ParamDirection::Input, 100, text(Descricao));
        cmd.createParameter("@Valor", DataType::Currency, ParamDirection::Input, 0, Variant(Valor));
        cmd.createParameter("@Tipo", DataType::VarWChar, ParamDirection::Input, 3, Variant(text::trim(Tipo)));
        cmd.createParameter("@Numero", DataType::VarWChar, ParamDirection::Input, 8, text(Numero));
        cmd.createParameter("@Ano", DataType::VarWChar, ParamDirection::Input, 4, text(Ano));
        cmd.createParameter("@Produto", DataType::VarWChar, ParamDirection::Input, 15, text(Produto));
        cmd.createParameter("@Terceiro", DataType::VarWChar, ParamDirection::Input, 10, text(Terceiro));
        // The server's clock, as an ISO date-time text that the procedure's
        // text parameter reads the same under any language setting.
        Variant stamp;
        try {
            stamp = Variant(DataHoraServidor(connection).isoDateTime());
        } catch (...) {
        }
        cmd.createParameter("@DataSys", DataType::VarWChar, ParamDirection::Input, 50, std::move(stamp));
        if (Behind) cmd.executeBehind("Não foi possível escrever no registo de actividade");
        else cmd.execute();
        return true;
    } catch (...) {
        return false;
    }
}

} // namespace wcv::frame
