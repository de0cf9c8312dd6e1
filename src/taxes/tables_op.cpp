// The lookup-list class TablesOP: payment kinds, countries, VAT exemption
// reasons and the group/family tables, each read whole in code order into a
// cTables. Each method sets the call up, opens its own connection, reads, and
// closes everything; a failure ends the list with one element carrying it.
#include "taxes/tables_op.hpp"

#include "frame/session.hpp"
#include "frame/sql_helper.hpp"
#include "model/collection_members.hpp"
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
    auto failWith = [&](std::int32_t number, const std::string& text) { appendFailure(*result, number, text); };
    if (!frame::setUpOrFail(Server, Login, Password, Database, failWith)) return result;
    db::Connection conn;
    if (!sql_->OpenConnection(conn, Server, Login, Password, Database)) {
        failWith(sql_->LastErrC, sql_->LastErrD);
        return result;
    }
    db::Recordset rs;
    const bool ok = frame::trapFailure(
        [&] {
            // The table and column names are the code's own (a host-given table
            // name has been checked against the fixed list first).
            const std::string code(codeColumn);
            rs = conn.openRecordset("Select " + code + " As Code, " + std::string(textColumn) +
                                    " As Description From " + std::string(table) + " With (NoLock) Order By " + code);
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
            rs.close();
            conn.close();
        },
        failWith);
    if (!ok) {
        try {
            if (rs.isOpen()) rs.close();
        } catch (...) {
        }
        try {
            if (conn.isOpen()) conn.close();
        } catch (...) {
        }
    }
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

using namespace model;

ClassInfo makeTablesOPInfo() {
    ClassBuilder<TablesOP> b("TablesOP");
    using Lister = std::shared_ptr<cTables> (TablesOP::*)(const std::string&, const std::string&, const std::string&,
                                                          const std::string&);
    auto plain = [&b](const char* name, Lister fn) {
        b.method(name, {text("Server"), text("Login"), text("Password"), text("Database")},
                 [fn](TablesOP& o, std::vector<Variant>& a) {
                     return asVariant((o.*fn)(a[0].toString(), a[1].toString(), a[2].toString(), a[3].toString()));
                 });
    };
    plain("PagaComo_ListAll", &TablesOP::PagaComo_ListAll);
    plain("Countries_ListAll", &TablesOP::Countries_ListAll);
    plain("MotivosIseIva_ListAll", &TablesOP::MotivosIseIva_ListAll);
    b.method("Grupo_Fam_SubFam_ListAll",
             {text("Server"), text("Login"), text("Password"), text("Database"), text("Tabela")},
             [](TablesOP& o, std::vector<Variant>& a) {
                 return asVariant(o.Grupo_Fam_SubFam_ListAll(a[0].toString(), a[1].toString(), a[2].toString(),
                                                             a[3].toString(), a[4].toString()));
             });
    return b.build();
}

const Registrar regTablesOP(+[] { return TablesOP::info(); });

} // namespace

const ClassInfo& TablesOP::info() { static const ClassInfo ci = makeTablesOPInfo(); return ci; }

} // namespace wcv
