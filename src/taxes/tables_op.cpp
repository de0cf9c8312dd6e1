// The lookup-list class TablesOP: payment kinds, countries, VAT exemption
// reasons and the group/family tables, each read whole in code order into a
// cTables. Each method sets the call up, opens its own connection, reads, and
// closes everything; a failure ends the list with one element carrying it.
#include "taxes/tables_op.hpp"

#include "frame/public_call.hpp"
#include "platform/db/db.hpp"
#include "wcorvelin/collection.hpp"

namespace wcv {

namespace {

// An element that carries a failure (Code and Description empty).
void appendFailure(cTables& list, std::int32_t number, const std::string& text) {
    auto e = std::make_shared<cTable>();
    e->int_Error = true;
    e->int_ErrorCode = number;
    e->int_ErrorDesc = text;
    list.AddObject(std::move(e));
}

} // namespace

TablesOP::TablesOP() : sql_(std::make_unique<SQL>()) {}
TablesOP::~TablesOP() = default;

std::shared_ptr<cTables> TablesOP::list(const std::string& Server, const std::string& Login,
                                        const std::string& Password, const std::string& Database,
                                        std::string_view table, std::string_view codeColumn,
                                        std::string_view textColumn) {
    auto result = std::make_shared<cTables>();
    frame::run(
        *sql_, {Server, Login, Password, Database},
        [&](frame::PublicCall& call) {
            db::Connection& conn = call.open();
            // The table and column names are the code's own (a host-given table
            // name has been checked against the fixed list first).
            const std::string code(codeColumn);
            db::Recordset rs = conn.openRecordset("Select " + code + " As Code, " + std::string(textColumn) +
                                                  " As Description From " + std::string(table) +
                                                  " With (NoLock) Order By " + code);
            for (; !rs.eof(); rs.moveNext()) {
                // Both values are read before the element is appended: a NULL
                // ends the list without a half-filled element.
                std::string c = rs.value("Code").toString();
                std::string d = rs.value("Description").toString();
                auto e = std::make_shared<cTable>();
                e->Code = std::move(c);
                e->Description = std::move(d);
                result->AddObject(std::move(e));
            }
        },
        [&](std::int32_t number, const std::string& text) { appendFailure(*result, number, text); });
    return result;
}

std::shared_ptr<cTables> TablesOP::PagaComo_ListAll(const std::string& Server, const std::string& Login,
                                                    const std::string& Password, const std::string& Database) {
    return list(Server, Login, Password, Database, "PagaComo", "ClassificaSaft", "Descricao");
}

std::shared_ptr<cTables> TablesOP::Countries_ListAll(const std::string& Server, const std::string& Login,
                                                     const std::string& Password, const std::string& Database) {
    return list(Server, Login, Password, Database, "TabPais", "Codigo", "Descricao");
}

std::shared_ptr<cTables> TablesOP::MotivosIseIva_ListAll(const std::string& Server, const std::string& Login,
                                                         const std::string& Password, const std::string& Database) {
    return list(Server, Login, Password, Database, "TabMotivosIseIVA", "Codigo", "Mencao");
}

std::shared_ptr<cTables> TablesOP::Grupo_Fam_SubFam_ListAll(const std::string& Server, const std::string& Login,
                                                            const std::string& Password, const std::string& Database,
                                                            const std::string& Tabela) {
    // The name is checked before anything runs, the call's set-up included: a
    // name outside the list never comes near a statement.
    std::string table;
    for (std::string_view allowed : taxes::kGroupFamilyTables)
        if (equalsNoCase(Tabela, allowed)) table = std::string(allowed);
    if (table.empty()) {
        auto result = std::make_shared<cTables>();
        appendFailure(*result, kInvalidTableCode, std::string(kInvalidTableText) + Tabela);
        return result;
    }
    return list(Server, Login, Password, Database, table, "Codigo", "Descricao");
}

// ---------------------------------------------------------------------------
// Published members
// ---------------------------------------------------------------------------

namespace {

ClassInfo makeTablesOPInfo() {
    ClassBuilder<TablesOP> b("TablesOP");
    b.method("PagaComo_ListAll", &TablesOP::PagaComo_ListAll, {"Server", "Login", "Password", "Database"});
    b.method("Countries_ListAll", &TablesOP::Countries_ListAll, {"Server", "Login", "Password", "Database"});
    b.method("MotivosIseIva_ListAll", &TablesOP::MotivosIseIva_ListAll, {"Server", "Login", "Password", "Database"});
    b.method("Grupo_Fam_SubFam_ListAll", &TablesOP::Grupo_Fam_SubFam_ListAll,
             {"Server", "Login", "Password", "Database", "Tabela"});
    return b.build();
}

} // namespace

const ClassInfo& TablesOP::info() { static const ClassInfo ci = makeTablesOPInfo(); return ci; }

} // namespace wcv
