#include "util/text_chars.hpp"
#include "frame/row_copy.hpp"

#include <string>

#include "frame/record_helpers.hpp"
#include "wcorvelin/automation.hpp"

namespace wcv::frame {

std::int32_t DuplicaRegisto(db::Connection& connection, std::string_view Tabela, std::int32_t Id,
                            std::string_view CampoExcluir, std::string_view TabelaDestino) {
    const std::string source(Tabela);
    const std::string target = text::trim(TabelaDestino).empty() ? source : std::string(TabelaDestino);
    requirePlain(source);
    requirePlain(target);

    const std::string upperSource = text::upper(source);
    const std::string key = upperSource == "PDOCUMENTOS" ? "Record" : upperSource == "PCAMPOS" ? "ID" : "NumRegisto";
    const std::string excluded = text::upper(CampoExcluir);

    std::string columns;
    {
        db::Recordset rs = connection.openRecordset(
            "Select * From " + source + " With (NoLock) Where " + key + "=?", {Id});
        if (RecordsetVazio(rs))
            raise(err::InvalidCall, "O registo " + std::to_string(Id) + " de " + source + " não existe.");
        for (int i = 0; i < rs.fieldCount(); ++i) {
            std::string name = text::upper(rs.field(i).name());
            if (name == "NUMREGISTO" || name == "NUMREGSITO" || name == "ID" || name == "RECORD" ||
                (!excluded.empty() && name == excluded))
                continue;
            if (!db::isPlainName(name)) raise(err::InvalidCall, "Coluna inválida em " + source + ": " + name);
            if (!columns.empty()) columns += ",";
            columns += (name == "HASH" || name == "LOCAL") ? "[" + name + "]" : name;
        }
        rs.close();
    }
    if (columns.empty()) raise(err::InvalidCall, "A tabela " + source + " não tem colunas a copiar.");

    // The copy and the reading of its identity are one batch on the server:
    // the identity is the new row's, whatever a trigger of the table inserts.
    const Variant identity = connection.insertIdentity("Insert Into " + target + " (" + columns + ") Select " +
                                                           columns + " From " + source + " Where " + key + "=?",
                                                       {Id});
    return db::wholeOrZero(identity);
}

} // namespace wcv::frame
