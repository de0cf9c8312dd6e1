#include "frame/session.hpp"

#include <list>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "frame/call_state.hpp"
#include "frame/regional.hpp"
#include "frame/sql_helper.hpp"
#include "platform/db/db.hpp"
#include "platform/settings/settings.hpp"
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

// The company parameters the set-up keeps. They are read by name; a
// database whose row lacks some of them is read whole, and those keep their
// defaults.
constexpr const char* kCompanyParameters =
    "Select casadec, casadecpreco, casadecquant, cambiodef, CambioEuro, caidecmergeral, caidecdescgeral, "
    "caidecivageral, caidectotalgeral, caiarremergeral, caiarredescgeral, caiarreivageral, caiarretotalgeral, "
    "proddiversos, proddiversos2, AnoCalculo, NomeEmpresa, ContribuinteEmpresa, ActualizaUPC from ParamGeral";

bool loadCompanyParameters(db::Connection& conn, CallState& s) {
    for (const char* sql : {kCompanyParameters, "Select * from ParamGeral"}) {
        try {
            db::Recordset rs = conn.openRecordset(sql);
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
        }
    }
    return false;
}

void loadUserSettings(db::Connection& conn, CallState& s) {
    // With the user's activity-log switch and salesman policy, which the
    // routines would otherwise read again at every line; a database whose
    // row lacks them is read as before and the routines read them.
    for (const bool withSwitches : {true, false}) {
        try {
            db::Recordset rs = conn.openRecordset(
                withSwitches ? "Select Caixa, PVP, Armazem, ActivaLogGeral, VendDef from UtilConfGeral Where Utilizador=?"
                             : "Select Caixa, PVP, Armazem from UtilConfGeral Where Utilizador=?",
                {s.gUtilizador});
            const bool found = !(rs.bof() && rs.eof());
            if (found) {
                readText(rs, "Caixa", s.gCaixa);
                readText(rs, "PVP", s.gPVP);
                readText(rs, "Armazem", s.gArmazem);
            }
            if (withSwitches) {
                // As the activity log and the salesman rule read them: no row
                // or Null leaves the log on; a value that does not convert
                // turns it off.
                bool on = true;
                std::string vendDef;
                if (found) {
                    const Variant logSwitch = rs.value("ActivaLogGeral");
                    try {
                        if (!logSwitch.isNull() && logSwitch.toDouble() == 0) on = false;
                    } catch (...) {
                        on = false;
                    }
                    const Variant policy = rs.value("VendDef");
                    if (!policy.isNull() && !policy.isEmpty()) vendDef = policy.toString();
                }
                s.gActivaLogGeral = on;
                s.gVendDef = std::move(vendDef);
            }
            rs.close();
            return;
        } catch (...) {
            s.gActivaLogGeral.reset();
            s.gVendDef.reset();
        }
    }
}

// Reads the settings rows of a set-up into `s`: empty when they could be
// read, else why not.
std::string loadSettingsRows(db::Connection& conn, CallState& s, std::string_view Database) {
    if (!loadServiceSettings(conn, s)) return "the service settings (table CorvelinWebS) cannot be read or hold no row";
    // Four characters, not bytes: a name ending in an accented letter must
    // not be cut inside that letter.
    s.gSufixoBD = text::right(Database, 4);
    // Without the company parameters the decimals, currencies and company
    // data of every routine would be wrong: the call cannot go on.
    if (!loadCompanyParameters(conn, s))
        return "the company parameters (table ParamGeral) cannot be read or hold no row";
    Variant iso = util::GetFieldValue(conn, "Select ISO4217 from Cambios Where Codigo=?", "ISO4217", {s.gCambioDef});
    if (iso.isEmpty()) s.gCambioDefISO4217.clear();
    else if (!iso.isNull()) {
        try { s.gCambioDefISO4217 = iso.toString(); } catch (...) {}
    }
    loadUserSettings(conn, s);
    return {};
}

// Why the last set-up of this thread failed.
std::string& problem() {
    thread_local std::string text;
    return text;
}

// Whether the last set-up of this thread failed at opening the database.
bool& couldNotConnect() {
    thread_local bool failed = false;
    return failed;
}

// A failed set-up leaves no setting loaded (of this call or an earlier one).
bool failWith(std::string why, bool connecting = false) {
    callState().clearSettings();
    problem() = std::move(why);
    couldNotConnect() = connecting;
    return false;
}

// What a set-up loads, kept per company database while the database and the
// settings file stay as they were (the data version moves with every commit
// of any connection or process; a changed settings file is another Settings
// object). A database may be kept under several versions at once: threads
// that read it through caches of their own take different versions of the
// same rows. The most recent are kept, a few per database.
struct Loaded {
    std::string server, login, database;
    std::string version;
    std::shared_ptr<const settings::Settings> settings;
    std::shared_ptr<const CallState> state; // copied out of the lock
};

struct SetUpCache {
    static constexpr std::size_t MaxEntries = 64;
    static constexpr std::size_t MaxPerDatabase = 16;
    std::mutex m;
    std::list<Loaded> entries;

    static bool same(const Loaded& e, std::string_view server, std::string_view login, std::string_view database) {
        return e.server == server && e.login == login && e.database == database;
    }
    bool find(std::string_view server, std::string_view login, std::string_view database, const std::string& version,
              const std::shared_ptr<const settings::Settings>& current, CallState& into) {
        // The thread's last hit answers a thread that calls on the same
        // database again and again without the shared lock (a kept entry
        // never changes: a new version is a new entry).
        thread_local Loaded last;
        if (last.state && same(last, server, login, database) && last.version == version && last.settings == current) {
            into.adopt(*last.state);
            return true;
        }
        std::shared_ptr<const CallState> found;
        {
            std::lock_guard lock(m);
            for (auto it = entries.begin(); it != entries.end(); ++it) {
                if (!same(*it, server, login, database) || it->version != version || it->settings != current) continue;
                found = it->state;
                entries.splice(entries.begin(), entries, it);
                break;
            }
        }
        if (!found) return false;
        last = Loaded{std::string(server), std::string(login), std::string(database), version, current, found};
        into.adopt(*found);
        return true;
    }
    void store(std::string_view server, std::string_view login, std::string_view database, std::string version,
               std::shared_ptr<const settings::Settings> current, const CallState& state) {
        auto kept = std::make_shared<const CallState>(state);
        std::lock_guard lock(m);
        std::size_t others = 0;
        for (auto it = entries.begin(); it != entries.end();) {
            if (!same(*it, server, login, database)) {
                ++it;
            } else if (it->version == version || ++others >= MaxPerDatabase) {
                it = entries.erase(it);
            } else {
                ++it;
            }
        }
        entries.push_front(Loaded{std::string(server), std::string(login), std::string(database), std::move(version),
                                  std::move(current), std::move(kept)});
        if (entries.size() > MaxEntries) entries.pop_back();
    }
};
SetUpCache& setUpCache() {
    static SetUpCache c;
    return c;
}

// Databases (server and name) where v_Atribui is known to exist.
struct KnownViews {
    std::mutex m;
    std::set<std::pair<std::string, std::string>> known;
};
KnownViews& knownViews() {
    static KnownViews k;
    return k;
}

// Creates v_Atribui when it is missing; once seen it is not looked for again.
void ensureViewAtribui(db::Connection& conn, std::string_view server, std::string_view database) {
    auto& k = knownViews();
    std::pair<std::string, std::string> key{std::string(server), std::string(database)};
    {
        std::lock_guard lock(k.m);
        if (k.known.count(key)) return;
    }
    bool exists = false;
    try {
        db::Recordset rs = conn.openRecordset("Select NumRegisto From v_Atribui Where 1=0");
        rs.close();
        exists = true;
    } catch (...) {
    }
    if (!exists) {
        try {
            conn.execute(kViewAtribui);
            exists = true;
        } catch (...) {
        }
    }
    if (!exists) return;
    std::lock_guard lock(k.m);
    k.known.insert(std::move(key));
}

// The regional check of the thread's last set-up: the same settings object
// gives the same values, which are put back instead of read and checked again.
bool regionalSettingsOf(const std::shared_ptr<const settings::Settings>& current) {
    struct Last {
        std::shared_ptr<const settings::Settings> source;
        RegionalSettings values;
        bool usable = false;
    };
    thread_local Last last;
    if (last.source && last.source == current) {
        regional() = last.values;
        return last.usable;
    }
    last.usable = ValidaDefinicoesRegionais(cRegistry(current));
    last.values = regional();
    last.source = current;
    return last.usable;
}

// The set-up's connection at its end: kept open for the caller that asked
// for it (it was opened with the same strings and helper as the method's
// own), closed otherwise.
void handOver(db::Connection& conn, db::Connection* keep) {
    if (keep) {
        *keep = std::move(conn);
        return;
    }
    try { conn.close(); } catch (...) {}
}

} // namespace

const std::string& SetUpProblem() { return problem(); }
bool SetUpCouldNotConnect() { return couldNotConnect(); }

namespace {

bool setUp(std::string_view Server, std::string_view Login, std::string_view Password, std::string_view Database,
           db::Connection* keep) {
    try {
        // Nothing of an earlier call (perhaps against another database) may
        // survive into this one, also when this set-up fails: a failure
        // clears the settings, a set-up from the cache replaces every one of
        // them and a set-up that reads them starts from cleared ones.
        CallState& s = callState();
        problem().clear();
        couldNotConnect() = false;

        auto current = settings::Settings::current();
        if (!current->loadError().empty())
            return failWith(current->loadError() + " (named by WCORVELIN_CONFIG or /etc/wcorvelin/wcorvelin.conf)");
        // A value of the wrong form is not replaced by its default in silence.
        if (const std::string why = current->unusable(); !why.empty()) return failWith(why);
        if (!regionalSettingsOf(current))
            return failWith("the regional settings ([regional] sDecimal, sThousand, sShortDate, sDate, sTime, "
                            "sTimeFormat of " +
                            (current->path().empty() ? std::string("the built-in settings") : current->path()) +
                            ") are not usable: each separator must be one character");

        SQL sql;
        db::Connection conn;
        if (!sql.OpenConnection(conn, Server, Login, Password, Database))
            return failWith("the company database cannot be opened: " + sql.LastErrD, true);

        // Nothing changed since the last set-up on this database: its rows
        // are taken as they were read then.
        std::optional<std::string> version;
        try {
            version = conn.dataVersion();
        } catch (...) {
        }
        if (version && setUpCache().find(Server, Login, Database, *version, current, s)) {
            handOver(conn, keep);
            return true;
        }

        // The settings rows are read in one read snapshot (one read lock for
        // the four statements); a read that fails there is tried once more
        // without it, as each statement alone waits out a busy database.
        std::string why;
        for (const bool shared : {true, false}) {
            s.clearSettings();
            if (shared) {
                try {
                    conn.beginRead();
                } catch (...) {
                    continue;
                }
            }
            try {
                why = loadSettingsRows(conn, s, Database);
            } catch (...) {
                if (!shared) throw;
                why = "the settings rows cannot be read";
            }
            if (shared) conn.endRead();
            if (why.empty()) break;
        }
        if (!why.empty()) return failWith(std::move(why));

        ensureViewAtribui(conn, Server, Database);
        // The version read before the rows: a commit in between makes the
        // next set-up read them again.
        if (version) setUpCache().store(Server, Login, Database, *version, current, s);
        handOver(conn, keep);
        return true;
    } catch (...) {
        return failWith("the set-up failed unexpectedly");
    }
}

} // namespace

bool IniciaSessao(std::string_view Server, std::string_view Login, std::string_view Password,
                  std::string_view Database) {
    return setUp(Server, Login, Password, Database, nullptr);
}

bool IniciaSessao(std::string_view Server, std::string_view Login, std::string_view Password,
                  std::string_view Database, db::Connection& keep) {
    return setUp(Server, Login, Password, Database, &keep);
}

bool setUpOrFail(std::string_view Server, std::string_view Login, std::string_view Password,
                 std::string_view Database, const std::function<void(std::int32_t, const std::string&)>& fail) {
    if (IniciaSessao(Server, Login, Password, Database)) return true;
    if (fail) fail(kSetUpFailureCode, std::string(kSetUpFailureMessage));
    return false;
}

} // namespace wcv::frame
