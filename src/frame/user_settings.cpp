/*
 * Looks up one setting by user, form and key, and lets the stored type name choose how its content
 * is converted. The converted value, not the stored content, then decides whether the caller's
 * default takes over.
 */
#include "frame/user_settings.hpp"

#include <cmath>
#include <string>

#include "frame/record_helpers.hpp"
#include "frame/text_conv.hpp"

namespace wcv::frame {
namespace {

// Null is not blank, so a NULL read as Integer or Long is returned as Null even when a default is
// given.
bool blank(const Variant& v) {
    if (v.isEmpty()) return true;
    if (!v.isString()) return false;
    return v.get<std::string>()->find_first_not_of(' ') == std::string::npos;
}

// Whole part (cut toward zero) of a value; texts are read as numbers under the
// regional settings and give a Double.
Variant wholePart(const Variant& v) {
    if (v.isNull()) return v;
    if (auto i = v.get<std::int32_t>()) return *i;
    if (auto i = v.get<std::int16_t>()) return *i;
    return Variant(std::trunc(v.toDouble()));
}

} // namespace

Variant LeConfigUtilizador(db::Connection& connection, std::string_view Utilizador, std::string_view NomeForm,
                           std::string_view Chave, const Variant& Default) {
    // A missing row leaves this empty text, which counts as blank: the default replaces it, or ""
    // is returned when none was given.
    Variant result{std::string()};
    db::Recordset rs = connection.openRecordset(
        "Select TipoConteudo, Conteudo From UtilConfig_Div Where Utilizador=? and NomeForm=? and Chave=?",
        {std::string(Utilizador), std::string(NomeForm), std::string(Chave)});
    if (!RecordsetVazio(rs)) {
        Variant type = rs.value("TipoConteudo");
        Variant content = rs.value("Conteudo");
        const std::string typeName = type.isNull() ? std::string() : type.toString();
        if (typeName == "Currency") result = TextoParaMoeda(content.toString());
        else if (typeName == "Integer" || typeName == "Long") result = wholePart(content);
        else if (typeName == "Single") result = content.toSingle();
        else if (typeName == "Double") result = content.toDouble();
        else if (typeName == "Boolean") result = content.toBool();
        else result = Variant(content.toString());
    }
    rs.close();
    // A number or Boolean is never blank, so a stored 0 or False wins over the default.
    if (!Default.isEmpty() && blank(result)) result = Default;
    return result;
}

} // namespace wcv::frame
