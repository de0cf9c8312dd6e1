// The document road's calls meeting the failures of a SQL Server that is not
// at hand: the connection layer's fault point answers one statement of the
// call as the server answers a deadlock victim (40001: the transaction is
// already rolled back) or a command time-out (HYT00: the statement
// cancelled), statement after statement along the whole call. Each call then
// answers an error with a clear text and leaves the database as it was (no
// half-written document, no number used), or, when the failing statement was
// a read outside the call's transaction that the call may do without,
// succeeds and leaves the database whole; the next call on the warm
// connections works.
#include <gtest/gtest.h>

#include <functional>
#include <set>

#include "authority/fake_authority.hpp"
#include "platform/db/statement_trace.hpp"
#include "platform/signing/test_key.hpp"
#include "util/ciphers.hpp"
#include "util/scoped_settings.hpp"
#include "road_faults/road_db.hpp"
#include "road_faults/road_invariants.hpp"
#include "wcorvelin/clients.hpp"
#include "wcorvelin/items.hpp"
#include "wcorvelin/readings.hpp"
#include "wcorvelin/taxes.hpp"

namespace wcv::testing::road {
namespace {

using Kind = db::StatementTrace::Kind;

class RoadServerFaults : public RoadDb {
protected:
    void SetUp() override {
        RoadDb::SetUp();
        // The finalize hands the document to the tax authority (no authority
        // is configured: the hand-over reads its settings and records why it
        // sent nothing).
        exec("Update ParamGeral Set ModoEnvioAT = 1, DesactivaEnvioTempoReal = 0");
        exec("Insert Into Produtos (Codigo, Descricao, DescricaoNorvik, Observa, Grupo, Familia, SubFamilia, "
             "UnidadeVenda, IvaTabVenda, IvaTaxaVenda, PrecoVenda1, Peso, Situacao, Referencia, Utilizador, DataSys) "
             "Values ('P1', 'Café moído – 250 g', '', '', '1', '1', '1', 'UN', '01', 0, 3.45, 0, '1', '0', 'WS', "
             "'2024-01-01')");
    }

    // Every row of every table, but the records of exchanges with outside
    // services (they stand after a rollback, as what was sent cannot be taken
    // back).
    std::string digest() {
        std::vector<std::string> tables;
        {
            db::Recordset rs = conn.openRecordset(
                "Select name From sqlite_master Where type = 'table' And name Not Like 'sqlite%' Order By name");
            for (; !rs.eof(); rs.moveNext()) tables.push_back(rs.value("name").toString());
        }
        std::string all;
        for (const std::string& t : tables) {
            if (t == "WebsAT_Log" || t == "DocTranspATRet") continue;
            db::Recordset rs = conn.openRecordset("Select * From [" + t + "]");
            all += "[" + t + "]";
            for (; !rs.eof(); rs.moveNext()) {
                for (int i = 0; i < rs.fieldCount(); ++i) {
                    const Variant v = rs.value(i);
                    all += v.isNull() ? std::string("\x01") : v.toString();
                    all += '\x02';
                }
                all += '\n';
            }
        }
        return all;
    }

    static std::shared_ptr<cInvoice> invoice() {
        auto inv = std::make_shared<cInvoice>();
        inv->Client->Code = "C1";
        inv->Client->ClientName = "Cliente Um";
        inv->Items->AddObject(item("Pão de ló – fatia", 2, 1.35));
        inv->Items->AddObject(item("Água 1,5 L", 3.5, 0.49));
        inv->Items->AddObject(item("Serviço de entrega", 1, 7.5));
        return inv;
    }

    std::shared_ptr<cInvoice> create(std::string& id) {
        std::string kind = "Invoice";
        auto inv = invoice();
        return docs.Doc_Create_Update(server(), login, password, db(), id, kind, inv);
    }
    std::string draft() {
        std::string id;
        auto r = create(id);
        EXPECT_FALSE(r->int_Error) << r->int_ErrorDesc;
        return id;
    }
    std::shared_ptr<cInvoice> finalize(std::string id) { return changeState(id, "finalized"); }
    std::string finalized() {
        const std::string id = draft();
        auto r = finalize(id);
        EXPECT_FALSE(r->int_Error) << r->int_ErrorDesc;
        return id;
    }
    std::shared_ptr<cInvoice> pay(std::string id) {
        std::string kind = "Invoice", mech = "NU", obs = "Pagamento – 1.ª prestação";
        Currency amount = Currency::fromDouble(5.05);
        return docs.Doc_Pay(server(), login, password, db(), kind, id, amount, mech, obs);
    }
    // An order of two lines, new (`id` empty) or rewriting order `id`.
    std::shared_ptr<cInvoice> writeOrder(std::string& id) {
        std::string tipo;
        auto o = std::make_shared<cInvoice>();
        o->Client->Code = "C1";
        o->Client->ClientName = "Cliente Um";
        for (double q : {2.5, 1.0}) {
            auto l = std::make_shared<cItem>();
            l->Id = "P1";
            l->Quantity = Currency::fromDouble(q);
            o->Items->AddObject(l);
        }
        return docs.Order_Create_Update(server(), login, password, db(), id, tipo, o);
    }
    std::string order() {
        std::string id;
        auto r = writeOrder(id);
        EXPECT_FALSE(r->int_Error) << r->int_ErrorDesc;
        return id;
    }
    std::shared_ptr<cInvoice> convert(std::string id) {
        std::string state = "finalized";
        return docs.Order_ChangeState(server(), login, password, db(), id, state);
    }

    struct Road {
        const char* name;
        std::function<std::string()> prepare; // the call's input, made anew for each run
        std::function<std::shared_ptr<cInvoice>(const std::string&)> call;
        const char* mustSend; // a piece of a statement the call must send (the part under test)
    };
};

// Statement numbers to fail: the first few, twenty spread over the call, the last.
std::set<std::size_t> points(std::size_t count) {
    std::set<std::size_t> p;
    for (std::size_t n = 1; n <= count && n <= 4; ++n) p.insert(n);
    for (std::size_t k = 1; k <= 20; ++k) p.insert(std::max<std::size_t>(1, count * k / 20));
    return p;
}

TEST_F(RoadServerFaults, EachStatementMayFailAsTheServerFailsAndTheCallLeavesNothingHalfDone) {
    const std::vector<Road> roads = {
        {"create", [] { return std::string(); },
         [&](const std::string&) {
             std::string id;
             return create(id);
         },
         "call MeteNoMovPro"},
        {"finalize with the tax-authority hand-over", [&] { return draft(); },
         [&](const std::string& id) { return finalize(id); }, "WebsAT_Log"},
        {"pay", [&] { return finalized(); }, [&](const std::string& id) { return pay(id); }, "Insert Into MovCliente"},
        {"order conversion", [&] { return order(); }, [&](const std::string& id) { return convert(id); },
         "Insert Into MovProcessos"},
        {"order rewrite", [&] { return order(); },
         [&](const std::string& id) {
             std::string again = id;
             return writeOrder(again);
         },
         "Insert Into CliLinEnc"},
    };
    for (const Road& road : roads) {
        SCOPED_TRACE(road.name);
        // A clean run: about how many statements the call sends.
        std::size_t count = 0;
        road.call(road.prepare());                  // what a first call makes (its free-text items)
        {
            const std::string input = road.prepare();
            db::StatementTrace trace;
            auto r = road.call(input);
            ASSERT_FALSE(r->int_Error) << r->int_ErrorDesc;
            bool sent = false;
            for (const auto& e : trace.entries()) {
                if (e.kind == Kind::Statement || e.kind == Kind::Procedure) ++count;
                if (e.text.find(road.mustSend) != std::string::npos) sent = true;
            }
            ASSERT_TRUE(sent) << "the call sent no statement with " << road.mustSend;
        }
        ASSERT_GT(count, 5u);
        int refused = 0, wentOn = 0, refusedAfterCommit = 0;
        for (const char* state : {"40001", "HYT00"}) {
            for (std::size_t n : points(count)) {
                SCOPED_TRACE(std::string(state) + " at statement " + std::to_string(n) + " of about " +
                             std::to_string(count));
                const std::string input = road.prepare();
                const std::string before = digest();
                std::shared_ptr<cInvoice> r;
                bool inside = false; // the failing statement ran inside its connection's transaction
                std::string failing;
                {
                    db::StatementTrace trace;
                    trace.failStatement(n, state);
                    r = road.call(input);
                    if (!trace.failed()) continue; // this call sent fewer statements than the counted one
                    std::size_t k = 0;
                    for (const auto& e : trace.entries())
                        if ((e.kind == Kind::Statement || e.kind == Kind::Procedure) && ++k == n) {
                            inside = e.inTransaction;
                            failing = e.text.substr(0, 100);
                        }
                }
                SCOPED_TRACE(failing);
                if (r->int_Error) {
                    ++refused;
                    // The server's own reason, whichever routine met the failure.
                    EXPECT_TRUE(r->int_ErrorDesc.find("bloqueio mútuo") != std::string::npos ||
                                r->int_ErrorDesc.find("não respondeu a tempo") != std::string::npos)
                        << r->int_ErrorCode << " " << r->int_ErrorDesc;
                    // A failure inside a transaction leaves nothing; one outside
                    // (a read after the commit) may come after a whole
                    // document was stored (the invariants below hold).
                    if (inside) {
                        EXPECT_TRUE(before == digest()) << "the refused call changed the database: "
                                                        << r->int_ErrorDesc;
                    } else if (before != digest()) {
                        ++refusedAfterCommit;
                        EXPECT_EQ(r->int_ErrorDesc.find("nada do que ela gravava"), std::string::npos)
                            << "told that nothing was stored when something was: " << r->int_ErrorDesc;
                    }
                } else {
                    // Only a read the call may do without can fail unnoticed.
                    ++wentOn;
                    EXPECT_FALSE(inside)
                        << "a failure inside the transaction went unnoticed: " << r->Status << " " << r->Id << " "
                        << r->int_ErrorCode << " " << r->int_ErrorDesc << "; changed: " << (before != digest());
                }
            }
            // The warm connections serve the next call.
            const std::string input = road.prepare();
            auto r = road.call(input);
            EXPECT_FALSE(r->int_Error) << r->int_ErrorDesc;
        }
        EXPECT_GT(refused, 0);
        RecordProperty(std::string(road.name) + " refused", refused);
        RecordProperty(std::string(road.name) + " went on", wentOn);
        RecordProperty(std::string(road.name) + " refused after its commit", refusedAfterCommit);
    }
    RoadInvariants check(conn);
    const auto breaches = check.check();
    EXPECT_TRUE(breaches.empty()) << check.counts().text() << ":\n" << RoadInvariants::join(breaches);
}

// A statement the server refuses with its own message (a duplicate key, a
// text too long for its column, an object that does not exist, a general
// error), statement after statement along each creating or changing call:
// whatever routine meets it, the answer tells it in this service's words,
// never in the server's.
TEST_F(RoadServerFaults, AStatementTheServerRefusesIsToldInOurWordsNeverTheServers) {
    exec("Insert Into Clientes_Leituras (Cliente, Identificador, Produto, ProdutoRecolha) Values ('C1', 'M1', 'P1', "
         "'Sim')");
    Produtos produtos;
    Clientes clientes;
    LeiturasOP leituras;
    Iva iva;
    int n = 0; // makes each call's identity new
    auto text = [](const auto& r) { return r && r->int_Error ? r->int_ErrorDesc : std::string(); };
    auto item = [&](const std::string& id) {
        auto i = std::make_shared<cItem>();
        i->Id = id;
        i->ProductName = "Bolo de mel – fatia " + std::to_string(++n);
        i->ProductDescription = "Notas nº " + std::to_string(n);
        i->UnitPrice = Currency::fromDouble(2.35);
        i->Tax->Id = "01";
        return i;
    };
    auto client = [&](const std::string& code) {
        auto c = std::make_shared<cClient>();
        c->Code = code;
        c->ClientName = "Cliente Ção " + std::to_string(++n);
        c->FiscalID = std::to_string(510000000 + n);
        c->Country = "PT";
        c->Address = "Rua da Praça, 1";
        c->City = "Évora";
        c->Postal_Code = "7000-001";
        return c;
    };
    struct Call {
        const char* name;
        std::function<std::string()> prepare;                 // the call's input, made before the fault is armed
        std::function<std::string(const std::string&)> run; // the answer's error text, "" when it succeeded
    };
    const auto none = [] { return std::string(); };
    const std::vector<Call> calls = {
        {"document create", none, [&](const std::string&) { std::string id; return text(create(id)); }},
        {"document finalize", [&] { return draft(); }, [&](const std::string& id) { return text(finalize(id)); }},
        {"payment", [&] { return finalized(); }, [&](const std::string& id) { return text(pay(id)); }},
        {"order conversion", [&] { return order(); }, [&](const std::string& id) { return text(convert(id)); }},
        {"item create", none,
         [&](const std::string&) { return text(produtos.Items_Create(server(), login, password, db(), item(""))); }},
        {"item update", none,
         [&](const std::string&) { return text(produtos.Items_Update(server(), login, password, db(), item("P1"))); }},
        {"item delete", [&] { return produtos.Items_Create(server(), login, password, db(), item(""))->Id; },
         [&](const std::string& code) {
             const std::string answer = produtos.Items_Delete(server(), login, password, db(), code);
             return answer == "ok" ? std::string() : answer;
         }},
        {"client create", none,
         [&](const std::string&) {
             auto c = client("");
             return text(clientes.Clients_Create(server(), login, password, db(), c));
         }},
        {"client update", none,
         [&](const std::string&) { return text(clientes.Clients_Update(server(), login, password, db(), client("C1"))); }},
        {"reading insert", none,
         [&](const std::string&) {
             return text(leituras.InsertLeitura(server(), login, password, db(), "C1", "M1",
                                                Currency::fromDouble(100.25 + ++n)));
         }},
        {"VAT rate create", none,
         [&](const std::string&) {
             auto t = std::make_shared<cTax>();
             t->TaxName = "Taxa ç " + std::to_string(++n);
             t->TaxValue = Currency::fromDouble(6.5);
             t->TaxRegion = "PT";
             return text(iva.Tax_Create(server(), login, password, db(), "", t));
         }},
    };
    const char* const states[] = {"23000", "22001", "42S02", "HY000"};
    for (const Call& call : calls) {
        SCOPED_TRACE(call.name);
        std::size_t count = 0;
        // Counted as the faulty runs go: after another call changed the
        // database (the call set-up reads the settings again).
        ASSERT_EQ(call.run(call.prepare()), "") << "a clean run failed";
        {
            const std::string input = call.prepare();
            db::StatementTrace trace;
            const std::string clean = call.run(input);
            ASSERT_EQ(clean, "") << "a clean run failed";
            count = trace.statements();
        }
        int refused = 0, k = 0;
        for (std::size_t at : points(count)) {
            const char* state = states[k++ % std::size(states)];
            SCOPED_TRACE(std::string(state) + " at statement " + std::to_string(at) + " of about " +
                         std::to_string(count));
            const std::string input = call.prepare();
            std::string answer;
            {
                db::StatementTrace trace;
                trace.failStatement(at, state);
                answer = call.run(input);
                if (!trace.failed()) continue;
            }
            if (answer.empty()) continue; // a read the call may do without
            ++refused;
            for (const char* server : {"[SQL Server]", "Violation of", "String or binary", "Invalid object name",
                                       "General error", "constraint"})
                EXPECT_EQ(answer.find(server), std::string::npos) << answer;
        }
        EXPECT_GT(refused, 0);
    }
}

// The finalize of a document of a series registered in real time, whose
// request the tax authority (the stand-in) has accepted, meets a commit the
// server does not make: the call answers a clear error that says the
// document was sent and not stored; nothing of it is left (no header, no
// number used, the draft still a draft); the records kept outside the
// transaction tell what happened (the exchange itself, and the activity
// log's entry of a document sent and not stored); the next finalize numbers
// the document with the same number and sends it again.
TEST_F(RoadServerFaults, ACommitLostAfterTheAuthorityAcceptedTheDocumentLeavesItUnwrittenAndSaysSo) {
    test::FakeAuthority authority;
    ASSERT_TRUE(authority.start()) << authority.problem();
    authority.script(R"([{"code":0,"message":"Documento registado"}])");
    test::ScopedSettings settings(wcv::testing::testKey().settingsText +
                                  "[keys]\nChaveCifraGeral=k0a1b2c3d4e5f6g7h\n" + authority.settingsText());
    ASSERT_TRUE(settings.made());
    const auto password = util::encryptNovo("Fatura'pw");
    ASSERT_TRUE(password);
    exec("Update ParamGeral Set Saft_WebSubUtilizador = Concat(ContribuinteEmpresa, '/3'), Saft_WebPassword = ?, "
         "Saft_WebTimeout = 20",
         {*password});
    auto count = [&](const std::string& sql, const db::Params& p = {}) {
        return conn.openRecordset(sql, p).field(0).value().toInt32();
    };
    auto counter = [&] {
        return conn.openRecordset("Select UltNumero From TabTipoMov Where Codigo = 'FA'").value(0).toString();
    };
    (void)finalized(); // a first document of the type: the next one's request refers to it

    for (const char* state : {"HYT00", "40001", "HY000"}) {
        SCOPED_TRACE(state);
        const std::string id = draft();
        const std::string lastNumber = counter();
        const int logsAT = count("Select Count(*) From WebsAT_Log");
        const int logGeral = count("Select Count(*) From LogGeral");
        authority.clear();
        std::shared_ptr<cInvoice> r;
        {
            db::StatementTrace trace;
            trace.failCommit(state);
            r = finalize(id);
            ASSERT_TRUE(trace.failed()) << "the finalize committed nothing";
        }
        // The authority was sent the document, and accepted it.
        const auto sent = authority.records();
        ASSERT_EQ(sent.size(), 1u) << authority.log();
        // The answer: an error that says so.
        ASSERT_TRUE(r->int_Error) << "a finalize whose commit failed answered a document";
        EXPECT_EQ(r->int_ErrorDesc.rfind("O documento FA " + year + "/", 0), 0u) << r->int_ErrorDesc;
        EXPECT_NE(r->int_ErrorDesc.find(" foi entregue à AT mas não ficou gravado: "), std::string::npos)
            << r->int_ErrorDesc;
        EXPECT_EQ(r->int_ErrorDesc.find("[SQL Server]"), std::string::npos) << r->int_ErrorDesc;
        // Nothing of the document: no header, no number used, the draft as it was.
        EXPECT_EQ(counter(), lastNumber);
        EXPECT_EQ(count("Select Count(*) From MovCliente Where Tipo = 'FA' And Numero > ?", {lastNumber}), 0);
        EXPECT_EQ(count("Select Count(*) From MovProduto Where DocID = ? And (IsNull(Numero, '') <> '' Or Fechado = "
                        "'S')",
                        {id}),
                  0);
        EXPECT_GT(count("Select Count(*) From MovProduto Where DocID = ?", {id}), 0);
        EXPECT_EQ(count("Select Count(*) From ImpostosMovTerceiro Where Tipo = 'FA' And Numero > ?", {lastNumber}), 0);
        // What is kept outside the transaction, under the number sent: the
        // exchange as it happened (the request and the authority's
        // acceptance), and the activity log's entry of a document sent and
        // not stored, in our words.
        const std::string numero = r->int_ErrorDesc.substr(("O documento FA " + year + "/").size(), 8);
        EXPECT_GT(numero, lastNumber);
        const int exchanges = count("Select Count(*) From WebsAT_Log") - logsAT;
        EXPECT_GE(exchanges, 1);
        {
            db::Recordset at = conn.openRecordset("Select Tipo, Numero, Ano, Recebido From WebsAT_Log Order By "
                                                  "NumRegisto Desc");
            for (int k = 0; k < exchanges && !at.eof(); ++k, at.moveNext()) {
                EXPECT_EQ(at.value("Tipo").toString() + " " + at.value("Ano").toString() + "/" +
                              at.value("Numero").toString(),
                          "FA " + year + "/" + numero);
                EXPECT_NE(at.value("Recebido").toString().find("<ns2:CodigoResposta>0<"), std::string::npos);
            }
        }
        EXPECT_EQ(count("Select Count(*) From LogGeral"), logGeral + 1);
        {
            db::Recordset log = conn.openRecordset("Select Modulo, Accao, Tipo, Numero, Ano, Terceiro, Observa From "
                                                   "LogGeral Order By NumRegisto Desc");
            EXPECT_EQ(log.value("Accao").toString(), "E");
            EXPECT_EQ(log.value("Tipo").toString() + " " + log.value("Ano").toString() + "/" +
                          log.value("Numero").toString(),
                      "FA " + year + "/" + numero);
            EXPECT_EQ(log.value("Terceiro").toString(), "C1");
            const std::string observa = log.value("Observa").toString();
            EXPECT_EQ(observa.rfind("Documento entregue à AT e não gravado: ", 0), 0u) << observa;
            EXPECT_EQ(observa.find("[SQL Server]"), std::string::npos) << observa;
        }

        // The next finalize numbers it with the same number and sends it again.
        authority.clear();
        auto again = finalize(id);
        ASSERT_FALSE(again->int_Error) << again->int_ErrorDesc;
        EXPECT_EQ(authority.records().size(), 1u);
        EXPECT_EQ(counter(), numero);
        EXPECT_EQ(count("Select Count(*) From MovCliente Where Tipo = 'FA' And Numero = ? And Ano = ? And "
                        "Saft_Envio = 1",
                        {numero, year}),
                  1);
    }
    RoadInvariants check(conn);
    const auto breaches = check.check();
    EXPECT_TRUE(breaches.empty()) << check.counts().text() << ":\n" << RoadInvariants::join(breaches);
}

// A write sent behind (a line's stamp or log entry, the finalize's control
// record, the payment's allocation, the order calls' lock and writes) that the database refuses when it goes,
// with the statement after it: the call answers an error with the write's
// words and leaves the database as it was.
TEST_F(RoadServerFaults, AWriteSentBehindThatIsRefusedFailsTheCallWhole) {
    struct Case {
        const char* what;
        const char* trigger; // on the embedded database, the refusal
        std::function<std::string()> prepare;
        std::function<std::shared_ptr<cInvoice>(const std::string&)> call;
        const char* words; // of the answer
    };
    const auto none = [] { return std::string(); };
    const auto creates = [&](const std::string&) {
        std::string id;
        return create(id);
    };
    const Case cases[] = {
        {"a line's stamp", "Before Update Of Hora On MovProduto When New.Estado = 'N'", none, creates,
         "Não foi possível completar a linha do artigo"},
        {"a line's log entry", "Before Insert On LogGeral", none, creates, "registo de actividade"},
        {"the finalize's control record", "Before Insert On ConfigCC", [&] { return draft(); },
         [&](const std::string& id) { return finalize(id); }, "recusado"},
        {"the payment's allocation", "Before Insert On Atribui", [&] { return finalized(); },
         [&](const std::string& id) { return pay(id); }, "recusado"},
        {"the order lock", "Before Update On LockMovProcessos", none,
         [&](const std::string&) {
             std::string id;
             return writeOrder(id);
         },
         "bloqueio das encomendas"},
        {"a rewritten order's old lines", "Before Delete On CliLinEnc", [&] { return order(); },
         [&](const std::string& id) {
             std::string again = id;
             return writeOrder(again);
         },
         // carried by the new header's insert, whose writer tells its own failure
         "cabeçalho da encomenda"},
        {"a working document's line", "Before Insert On MovProcessosLinhas", [&] { return order(); },
         [&](const std::string& id) { return convert(id); }, "registar o produto"},
        {"a working document's seal", "Before Update Of Hash_Varno On MovProcessos", [&] { return order(); },
         [&](const std::string& id) { return convert(id); }, "selo de controlo"},
        {"the converted order's closing", "Before Update Of Situacao On CliMovEnc", [&] { return order(); },
         [&](const std::string& id) { return convert(id); }, "encerrar a encomenda"},
        {"an order's deletion", "Before Delete On CliMovEnc", [&] { return order(); },
         [&](const std::string& id) {
             std::string id2 = id, state = "deleted";
             return docs.Order_ChangeState(server(), login, password, db(), id2, state);
         },
         "apagar a encomenda"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_FALSE(c.call(c.prepare())->int_Error); // what a first call makes (its free-text items)
        const std::string input = c.prepare();
        const std::string before = digest();
        exec(std::string("Create Trigger Recusa ") + c.trigger + " Begin Select Raise(Abort, 'recusado'); End");
        auto r = c.call(input);
        exec("Drop Trigger Recusa");
        ASSERT_TRUE(r->int_Error) << "the call went on";
        EXPECT_NE(r->int_ErrorDesc.find(c.words), std::string::npos) << r->int_ErrorDesc;
        EXPECT_TRUE(before == digest()) << "the refused call changed the database";
        // The warm connections serve the next call.
        EXPECT_FALSE(c.call(c.prepare())->int_Error);
    }
}

} // namespace
} // namespace wcv::testing::road
