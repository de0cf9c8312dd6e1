#include "frame/session.hpp"

#include <string>

#include "frame/call_state.hpp"
#include "frame/regional.hpp"
#include "frame/sql_helper.hpp"
#include "platform/db/db.hpp"
#include "util/field_value.hpp"
#include "util/text_chars.hpp"

namespace wcv::frame {
namespace {

// The view of the allocations of Atribui read from both sides. Once created it
// is never dropped or changed; its text is kept as the desktop ERP knows it.
constexpr const char* kViewAtribui =
    "Create View v_Atribui \r"
    "as\r"
    "Select NumRegisto, CliFor, Terceiro,\r"
    "Tipo0 as Tipo,      Num0 as Numero,   Ano0 As Ano,\r"
    "Tipo1 as AtribTipo, Num1 as AtribNum, Ano1 as AtribAno,\r"
    "AValor As Valor, Utilizador, DataSys\r"
    "From Atribui\r"
    "Union\r"
    "Select NumRegisto, CliFor, Terceiro,\r"
    "Tipo1 as Tipo,      Num1 as Numero,   Ano1 As Ano,\r"
    "Tipo0 as AtribTipo, Num0 as AtribNum, Ano0 as AtribAno,\r"
    "AValor As Valor, Utilizador, DataSys\r"
    "From Atribui";

// Reading a field: a value that is Null, missing or does not convert leaves
// the field as it is.
void readText(const db::Recordset& rs, std::string_view column, std::string& field) {
    try {
        if (!rs.hasField(column)) return;
        Variant v = rs.value(column);
        if (v.isNull()) return;
        if (auto b = v.get<bool>()) field = *b ? "1" : "0";
        else field = v.toString();
    } catch (...) {
    }
}

template <class Int>
void readInt(const db::Recordset& rs, std::string_view column, Int& field) {
    try {
        if (!rs.hasField(column)) return;
        Variant v = rs.value(column);
        if (v.isNull()) return;
        if constexpr (sizeof(Int) == 2) field = v.toInt16();
        else field = v.toInt32();
    } catch (...) {
    }
}

bool loadServiceSettings(db::Connection& conn, CallState& s) {
    try {
        db::Recordset rs = conn.openRecordset(
            "Select ClienteTemplate, UtilConfig, ProdutoTemplate, ValidaCliContrib, ConsultaCli from CorvelinWebS");
        if (rs.bof() && rs.eof()) return false;
        readText(rs, "ClienteTemplate", s.gClienteTemplate);
        readText(rs, "ProdutoTemplate", s.gProdutoTemplate);
        readText(rs, "UtilConfig", s.gUtilizador);
        readInt(rs, "ValidaCliContrib", s.gValidaCliContrib);
        s.gConsultaCli = 1;
        readInt(rs, "ConsultaCli", s.gConsultaCli);
        rs.close();
        return true;
    } catch (...) {
        return false;
    }
}

bool loadCompanyParameters(db::Connection& conn, CallState& s) {
    try {
        db::Recordset rs = conn.openRecordset("Select * from ParamGeral");
        if (rs.bof() && rs.eof()) return false;
        readInt(rs, "casadec", s.gCasaDec);
        readInt(rs, "casadecpreco", s.gCasaDecPreco);
        readInt(rs, "casadecquant", s.gCasaDecQuant);
        readText(rs, "cambiodef", s.gCambioDef);
        readText(rs, "CambioEuro", s.gCambioEuro);
        readInt(rs, "caidecmergeral", s.gCaiDecMerGeral);
        readInt(rs, "caidecdescgeral", s.gCaiDecDescGeral);
        readInt(rs, "caidecivageral", s.gCaiDecIvaGeral);
        readInt(rs, "caidectotalgeral", s.gCaiDecTotalGeral);
        readInt(rs, "caiarremergeral", s.gCaiArreMerGeral);
        readInt(rs, "caiarredescgeral", s.gCaiArreDescGeral);
        readInt(rs, "caiarreivageral", s.gCaiArreIvaGeral);
        readInt(rs, "caiarretotalgeral", s.gCaiArreTotalGeral);
        readText(rs, "proddiversos", s.gProdDiversos);
        readText(rs, "proddiversos2", s.gProdDiversos2);
        readText(rs, "AnoCalculo", s.gAnoCalculo);
        readText(rs, "NomeEmpresa", s.gNomeEmpresa);
        readText(rs, "ContribuinteEmpresa", s.gContribuinteEmpresa);
        readInt(rs, "ActualizaUPC", s.gActualizaUPC);
        rs.close();
        return true;
    } catch (...) {
        return false;
    }
}

void loadUserSettings(db::Connection& conn, CallState& s) {
    try {
        db::Recordset rs = conn.openRecordset("Select Caixa, PVP, Armazem from UtilConfGeral Where Utilizador=?",
                                              {s.gUtilizador});
        if (!(rs.bof() && rs.eof())) {
            readText(rs, "Caixa", s.gCaixa);
            readText(rs, "PVP", s.gPVP);
            readText(rs, "Armazem", s.gArmazem);
        }
        rs.close();
    } catch (...) {
    }
}

} // namespace

bool IniciaSessao(std::string_view Server, std::string_view Login, std::string_view Password,
                  std::string_view Database) {
    try {
        // Nothing of an earlier call (perhaps against another database) may
        // survive into this one, also when this set-up fails.
        CallState& s = callState();
        s.clearSettings();

        if (!ValidaDefinicoesRegionais()) return false;

        SQL sql;
        db::Connection conn;
        if (!sql.OpenConnection(conn, Server, Login, Password, Database)) return false;

        if (!loadServiceSettings(conn, s)) return false;
        // Four characters, not bytes: a name ending in an accented letter must
        // not be cut inside that letter.
        s.gSufixoBD = text::right(Database, 4);
        // Without the company parameters the decimals, currencies and company
        // data of every routine would be wrong: the call cannot go on.
        if (!loadCompanyParameters(conn, s)) return false;

        Variant iso = util::GetFieldValue(conn, "Select ISO4217 from Cambios Where Codigo=?", "ISO4217",
                                          {s.gCambioDef});
        if (iso.isEmpty()) s.gCambioDefISO4217.clear();
        else if (!iso.isNull()) {
            try { s.gCambioDefISO4217 = iso.toString(); } catch (...) {}
        }

        loadUserSettings(conn, s);

        // Fails harmlessly when the view exists already.
        try { conn.execute(kViewAtribui); } catch (...) {}
        try { conn.close(); } catch (...) {}
        return true;
    } catch (...) {
        return false;
    }
}

bool setUpOrFail(std::string_view Server, std::string_view Login, std::string_view Password,
                 std::string_view Database, const std::function<void(std::int32_t, const std::string&)>& fail) {
    if (IniciaSessao(Server, Login, Password, Database)) return true;
    if (fail) fail(kSetUpFailureCode, std::string(kSetUpFailureMessage));
    return false;
}

} // namespace wcv::frame
