// The four connection texts of every public document method given hostile
// texts: a database name that is not a plain name, a server folder that does
// not exist, a login or password of any bytes. A call either runs (the
// embedded database takes no login) or answers its failure in its own form,
// and nothing changes but the activity log.
#include <gtest/gtest.h>

#include "docs/docs_fixture.hpp"
#include "road_inputs/hostile.hpp"

using namespace wcv;
using namespace wcv::road_inputs;

namespace {

class ConnectionInputs : public docs::fixture::DocsDb {
protected:
    struct Conn {
        std::string server, login, password, database;
    };
    // How one method ended: refused (with its reason) or not.
    struct Outcome {
        bool refused;
        std::string reason;
    };
    static Outcome of(const std::shared_ptr<cInvoice>& r) {
        return {r->int_Error, r->int_ErrorDesc.empty() ? std::string("(no description)") : r->int_ErrorDesc};
    }
    static Outcome of(const std::shared_ptr<cInvoices>& list) {
        if (list->Count() == 0) return {false, {}};
        return of(list->Item(list->Count()));
    }

    // A PDF method answers the path of its file, the empty text, or the
    // reason of a failed set-up in place of the path.
    Outcome pdfOutcome(const std::string& path) const {
        const bool file = !path.empty() && path.rfind(folder.string(), 0) == 0;
        return {!file, path.empty() ? std::string("empty path") : path};
    }

    // Every public method, each with harmless arguments of its own.
    std::vector<std::pair<const char*, std::function<Outcome(const Conn&)>>> methods() {
        return {
            {"Doc_Create_Update",
             [this](const Conn& c) {
                 std::string id, kind = "Invoice";
                 auto inv = std::make_shared<cInvoice>();
                 inv->Client->Code = "C1";
                 inv->Client->ClientName = "x";
                 auto l = std::make_shared<cItem>();
                 l->Id = "NOPE";
                 l->Quantity = Currency::fromInt(1);
                 inv->Items->AddObject(l);
                 return of(docs.Doc_Create_Update(c.server, c.login, c.password, c.database, id, kind, inv));
             }},
            {"Docs_Get",
             [this](const Conn& c) {
                 std::string t = "Invoice", e1, e2, e3, e4, e5, e6, e7, e8, e9, e10, e11, e12, e13;
                 bool b1 = false, b2 = false;
                 return of(docs.Docs_Get(c.server, c.login, c.password, c.database, t, e1, e2, e3, e4, e5, e6, e7, e8,
                                         e9, b1, e10, b2, e11, e12));
             }},
            {"Doc_ChangeState",
             [this](const Conn& c) {
                 std::string t = "Invoice", id = "NOPE", s = "deleted", p;
                 return of(docs.Doc_ChangeState(c.server, c.login, c.password, c.database, t, id, s, p));
             }},
            {"Doc_Pay",
             [this](const Conn& c) {
                 std::string t = "Invoice", id = "NOPE", m = "NU", o;
                 Currency a = Currency::fromInt(1);
                 return of(docs.Doc_Pay(c.server, c.login, c.password, c.database, t, id, a, m, o));
             }},
            {"CreatePDF",
             [this](const Conn& c) {
                 std::string id = "NOPE", dir = folder.string(), prn;
                 bool second = false;
                 const std::string path = docs.CreatePDF(c.server, c.login, c.password, c.database, id, dir, second, prn);
                 return pdfOutcome(path);
             }},
            {"OrderCreatePDF",
             [this](const Conn& c) {
                 std::string id = "NOPE", dir = folder.string(), prn;
                 bool second = false;
                 const std::string path =
                     docs.OrderCreatePDF(c.server, c.login, c.password, c.database, id, dir, second, prn);
                 return pdfOutcome(path);
             }},
            {"SendByEmail",
             [this](const Conn& c) {
                 std::string f = "nope.pdf", to = "a@example.com", cc, bcc, s = "x", b = "y";
                 docs.SendByEmail(c.server, c.login, c.password, c.database, f, to, cc, bcc, s, b);
                 return Outcome{true, "silent"};
             }},
            {"Order_Create_Update",
             [this](const Conn& c) {
                 std::string id, kind;
                 auto o = std::make_shared<cInvoice>();
                 o->Client->Code = "C1";
                 o->Client->ClientName = "x";
                 return of(docs.Order_Create_Update(c.server, c.login, c.password, c.database, id, kind, o));
             }},
            {"Orders_Get",
             [this](const Conn& c) {
                 std::string t, e1, e2, e3, e4, e5, e6, e7, e8, e9, e10;
                 Variant like{std::string()};
                 return of(docs.Orders_Get(c.server, c.login, c.password, c.database, t, e1, e2, e3, e4, e5, e6, e7,
                                           e8, e9, e10, like));
             }},
            {"Order_ChangeState",
             [this](const Conn& c) {
                 std::string id = "NOPE", s = "deleted";
                 return of(docs.Order_ChangeState(c.server, c.login, c.password, c.database, id, s));
             }},
        };
    }
};

} // namespace

TEST_F(ConnectionInputs, HostileConnectionTextsReachNoOtherDatabase) {
    client("C1", "Cliente Um");
    exec("Insert Into TabPostal (Codigo, Descricao, Utilizador, DataSys, Rua, Distrito) "
         "Values ('1000-001', 'Lisboa', 'WS', '2024-01-01', '', '')");
    struct Case {
        const char* argument;
        bool mustFail; // every method fails (no database is reached)
        std::function<void(Conn&, const std::string&)> put;
    };
    const std::vector<Case> cases{
        {"Database", true, [](Conn& c, const std::string& v) { c.database = v; }},
        {"Database as a path", true, [](Conn& c, const std::string& v) { c.database = "../" + v; }},
        // The embedded database's folder: the text names one that does not exist.
        {"Server", true, [this](Conn& c, const std::string& v) { c.server = server() + "/" + v; }},
        {"Login", false, [](Conn& c, const std::string& v) { c.login = v; }},
        {"Password", false, [](Conn& c, const std::string& v) { c.password = v; }},
    };
    const auto all = methods();
    for (const Case& c : cases) {
        for (const Hostile& h : hostileTexts()) {
            for (const auto& [name, call] : all) {
                SCOPED_TRACE(std::string(name) + ": " + c.argument + " <- " + h.name);
                Conn conn_{server(), login, password, db()};
                c.put(conn_, h.text);
                const auto before = tables(conn);
                const Outcome o = call(conn_);
                if (c.mustFail) {
                    EXPECT_TRUE(o.refused) << o.reason;
                }
                if (o.refused) {
                    EXPECT_FALSE(o.reason.empty());
                }
                // The mail and the PDF methods write why they failed to the
                // activity log.
                expectUnchanged(conn, before, {"LogGeral"});
            }
        }
    }
}
