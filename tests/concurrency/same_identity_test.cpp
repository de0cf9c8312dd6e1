// Eight hosts make the same record at the same moment: every public method
// that creates or changes a record is called by eight processes of the
// command line at once, each with the same identity (code, name, portal
// login, country and tax number, reading, VAT-rate name). The test holds the
// database's write lock while the processes make their checks, so that all of
// them pass every check made before the lock and then queue for it: only a
// check made again under the lock can keep the second one from writing.
// Afterwards exactly one record has that identity, each process got the
// winner's answer or the refusal of its method, and nothing is left half
// written.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/child_processes.hpp"
#include "support/company_db.hpp"
#include "wcorvelin/taxes.hpp"

extern char** environ;

namespace {

using Json = nlohmann::json;
constexpr int kProcesses = 8;

std::string readFile(const std::filesystem::path& p) {
    std::ifstream f(p);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

// What one process answered.
struct Answer {
    Json result;        // the method's answer ("result" of the command line)
    std::string err;    // what it wrote on standard error
    long long start = 0, end = 0; // when it ran (ns)
    bool waited = false;          // it waited for the write lock the test held

    bool failed() const {
        if (result.is_object()) return result.value("int_Error", false);
        if (result.is_string()) return result.get<std::string>() != "ok";
        return true;
    }
    std::string describe() const { return result.dump() + " " + err; }
};

class SameIdentity;

struct Case {
    const char* name;
    std::function<void(SameIdentity&)> arrange;
    const char* method;
    std::function<Json(int)> args; // the method's own arguments of process i
    // The answers that must come back: the winner's and the losers'.
    int winners;                   // answers without error
    std::int32_t loserCode;        // int_ErrorCode of the others (0: a text answer)
    const char* loserText;         // their text (the text answer itself for text methods)
    std::function<void(SameIdentity&, const std::vector<Answer>&)> check;
};

class SameIdentity : public wcv::testing::CompanyDb, public ::testing::WithParamInterface<Case> {
public:
    using CompanyDb::count;
    using CompanyDb::exec;
    using CompanyDb::text;

    // Runs `method` in kProcesses processes of the command line at once and
    // answers what each one answered. Each process reads its arguments from a
    // FIFO that this test holds open for writing from before the process
    // starts: the process opens its reading end first (at once, as there is a
    // writer), then writes its start mark. Once every process has its mark,
    // the arguments are written to every FIFO at once and the test's ends
    // are closed; what was written stays in each FIFO for the process that
    // holds it open, whichever of them runs first. Meanwhile this test holds
    // the database's write lock, so that every process makes its checks
    // before the lock and then waits for it; the lock is let go once every
    // process has the database open and is seen waiting (asleep between its
    // tries for the lock), and a moment more has passed. The processes then
    // take the lock one after the other, each after the others' checks: a
    // check that is not made again under the lock lets every one of them
    // write. Every step has a deadline: a process that does not get there is
    // killed and the test fails naming it and the step, with what it wrote.
    // An empty answer when a step failed.
    std::vector<Answer> race(const std::string& method, const std::function<Json(int)>& args) {
        using Clock = std::chrono::steady_clock;
        const std::filesystem::path dir = folder / "race";
        std::filesystem::create_directories(dir);
        const std::string script = "exec 3< \"$1/args-$2\"\n"
                                   "date +%s%N > \"$1/start-$2\"\n"
                                   "exec \"$3\" call --server \"$4\" --database \"$5\" --login sa \"$6\" - "
                                   "<&3 3<&- > \"$1/out-$2\" 2> \"$1/err-$2\"\n";
        wcv::testing::ChildProcesses children;
        std::vector<long long> ends(kProcesses, 0);
        children.onEnd([&](int i) { ends[i] = nowNs(); });
        std::vector<int> pipes;
        struct ClosePipes {
            std::vector<int>& fds;
            ~ClosePipes() {
                for (int fd : fds)
                    if (fd >= 0) ::close(fd);
            }
        } closePipes{pipes};
        auto file = [&](const char* what, int i) { return dir / (std::string(what) + "-" + std::to_string(i)); };
        for (int i = 0; i < kProcesses; ++i) {
            const std::string n = std::to_string(i), d = dir.string(), cli = WCORVELIN_CLI_PATH, srv = server(),
                              database = db();
            const std::string fifo = file("args", i).string();
            if (::mkfifo(fifo.c_str(), 0600) != 0) {
                ADD_FAILURE() << "the FIFO of process " << i << " could not be made";
                return {};
            }
            // Held open for writing (and not passed on), so that the
            // process's reading end opens at once.
            pipes.push_back(::open(fifo.c_str(), O_RDWR | O_CLOEXEC));
            if (pipes.back() < 0) {
                ADD_FAILURE() << "the FIFO of process " << i << " could not be opened";
                return {};
            }
            std::vector<std::string> argv = {"/bin/sh", "-c", script, "sh", d, n, cli, srv, database, method};
            std::vector<char*> cargv;
            for (auto& a : argv) cargv.push_back(a.data());
            cargv.push_back(nullptr);
            pid_t pid = 0;
            if (::posix_spawn(&pid, "/bin/sh", nullptr, nullptr, cargv.data(), environ) != 0) {
                ADD_FAILURE() << "process " << i << " could not be started";
                return {};
            }
            children.add(pid, "process " + n + " of " + method,
                         {file("start", i), file("out", i), file("err", i)});
        }
        // Fails naming the processes that did not reach `step` (those that
        // `reached` says no of) and what each of them wrote, once they are
        // killed.
        auto stuckAt = [&](const std::string& step, const std::function<bool(int)>& reached) {
            std::vector<int> late;
            for (int i = 0; i < kProcesses; ++i)
                if (!reached(i)) late.push_back(i);
            children.killAll();
            std::string text;
            for (int i : late) text += children.describe(i);
            ADD_FAILURE() << "stuck: " << late.size() << " of " << kProcesses << " processes did not " << step
                          << ":\n"
                          << text;
            return std::vector<Answer>();
        };
        // Waits, at most `limit`, until `reached` holds for every process;
        // false at once when a process ends before.
        auto waitEvery = [&](std::chrono::seconds limit, const std::function<bool(int)>& reached) {
            const auto deadline = Clock::now() + limit;
            std::vector<bool> done(kProcesses, false);
            while (Clock::now() < deadline) {
                int count = 0;
                for (int i = 0; i < kProcesses; ++i) {
                    if (!done[i]) done[i] = reached(i);
                    if (!done[i] && children.poll(i)) return false;
                    count += done[i] ? 1 : 0;
                }
                if (count == kProcesses) return true;
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
            return false;
        };

        // Every process has its FIFO open and says so.
        auto started = [&](int i) { return std::filesystem::exists(file("start", i)); };
        if (!waitEvery(std::chrono::seconds(20), started))
            return stuckAt("open their FIFO and write their start mark within 20 s", started);
        std::vector<std::string> texts;
        for (int i = 0; i < kProcesses; ++i) texts.push_back(args(i).dump());

        // The call set-up makes the database's views on the first call: made
        // now, so that no process waits for the lock before its checks.
        EXPECT_FALSE(wcv::Iva().getTaxByCodigo(server(), "", "", db(), "01")->int_Error);
        wcv::db::Connection lock = another();
        lock.beginTrans();
        for (int i = 0; i < kProcesses; ++i) {
            const ssize_t wrote = ::write(pipes[i], texts[i].data(), texts[i].size());
            EXPECT_EQ(wrote, static_cast<ssize_t>(texts[i].size())) << "the arguments of process " << i;
        }
        for (int& fd : pipes) {
            ::close(fd);
            fd = -1;
        }
        // Each process opens the database in its call set-up, before its
        // checks; then it makes its checks and waits for the lock, asleep
        // between its tries.
        const std::filesystem::path dbFile = std::filesystem::canonical(folder / (db() + ".sqlite"));
        std::vector<bool> opened(kProcesses, false);
        auto hasOpened = [&](int i) { return opened[i] = opened[i] || holdsOpen(children.pid(i), dbFile); };
        if (!waitEvery(std::chrono::seconds(20), hasOpened)) {
            lock.rollbackTrans();
            return stuckAt("open the database within 20 s while the test held its write lock", hasOpened);
        }
        auto waiting = [&](int i) { return waitsAsleep(children.pid(i)); };
        if (!waitEvery(std::chrono::seconds(20), waiting)) {
            lock.rollbackTrans();
            return stuckAt("come to wait for the write lock within 20 s", waiting);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        const long long released = nowNs();
        lock.rollbackTrans();
        lock.close();

        if (!children.waitAll(std::chrono::seconds(30))) {
            ADD_FAILURE() << "stuck: processes still running 30 s after the write lock was let go:\n"
                          << children.stuck();
            return {};
        }
        std::vector<Answer> answers;
        for (int i = 0; i < kProcesses; ++i) {
            Answer a;
            const std::string out = readFile(file("out", i));
            const Json parsed = Json::parse(out, nullptr, false);
            if (parsed.is_object() && parsed.contains("result")) a.result = parsed["result"];
            a.err = readFile(file("err", i));
            a.start = std::atoll(readFile(file("start", i)).c_str());
            a.end = ends[i];
            // The process had the database open while the lock was held, and
            // was still running when it was let go: it waited for the lock.
            a.waited = opened[i] && a.end > released;
            answers.push_back(std::move(a));
        }
        std::filesystem::remove_all(dir);
        return answers;
    }

    // Whether process `pid` is asleep between its tries for a lock (a thread
    // of it sleeps in the kernel's timed sleep) or its state cannot be seen
    // (a kernel that hides where its processes wait: the moment the caller
    // gives then has to do).
    static bool waitsAsleep(pid_t pid) {
        std::error_code ec;
        const std::filesystem::path tasks = "/proc/" + std::to_string(pid) + "/task";
        for (std::filesystem::directory_iterator it(tasks, ec), end; !ec && it != end; it.increment(ec)) {
            const std::string where = readFile(it->path() / "wchan");
            if (where.empty() || where == "0" || where.find("nanosleep") != std::string::npos) return true;
        }
        return false;
    }

    static long long nowNs() {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(
                   std::chrono::system_clock::now().time_since_epoch())
            .count();
    }

    // Whether process `pid` has `file` open.
    static bool holdsOpen(pid_t pid, const std::filesystem::path& file) {
        std::error_code ec;
        const std::filesystem::path fds = "/proc/" + std::to_string(pid) + "/fd";
        for (std::filesystem::directory_iterator it(fds, ec), end; !ec && it != end; it.increment(ec))
            if (std::filesystem::read_symlink(it->path(), ec) == file) return true;
        return false;
    }

    // The largest number of the processes that ran at one moment.
    static int mostAtOnce(const std::vector<Answer>& answers) {
        int most = 0;
        for (const Answer& a : answers) {
            int at = 0;
            for (const Answer& b : answers)
                if (b.start <= a.start && a.start < b.end) ++at;
            most = std::max(most, at);
        }
        return most;
    }

    void addClient(const std::string& code, const std::string& name) {
        exec("Insert Into Clientes (Codigo, Descricao, Morada, Local, CodPost, Pais, Contribuinte, Grupo, Familia, "
             "SubFamilia, Situacao, Login) Values (?, ?, 'Rua A', 'Braga', '4700-001', 'PT', '500000000', '1', '1', "
             "'1', '1', '')",
             {wcv::Variant(code), wcv::Variant(name)});
    }
    void addItem(const std::string& code, const std::string& name) {
        exec("Insert Into Produtos (Codigo, Descricao, DescricaoNorvik, Observa, Grupo, Familia, SubFamilia, "
             "UnidadeVenda, IvaTabVenda, IvaTaxaVenda, PrecoVenda1, Peso, Portes, Servico, Situacao, Referencia) "
             "Values (?, ?, '', 'Notas', '1', '1', '1', 'UN', '01', 23, 10, 0, 0, 0, '1', '0')",
             {wcv::Variant(code), wcv::Variant(name)});
    }
    void addMeter() {
        addClient("C1", "Cliente das leituras");
        exec("Insert Into Clientes_Leituras (Cliente, Identificador, Produto, ProdutoRecolha) "
             "Values ('C1', 'M1', 'MODELO', 'Sim')");
    }
    std::int64_t rows(const std::string& table, const std::string& where, const wcv::db::Params& params = {}) {
        return count("Select Count(*) From " + table + " Where " + where, params);
    }
};

Json client(const std::string& name, const std::string& fiscalId, const std::string& code = "",
            const std::string& login = "") {
    return {{"Code", code},         {"ClientName", name}, {"Country", "PT"}, {"FiscalID", fiscalId},
            {"Login", login},       {"Email", "geral@empresa.pt"}, {"Address", "Rua da Praça, 1"},
            {"City", "Évora"},      {"Postal_Code", "7000-001"}};
}

Json item(const std::string& name, const std::string& notes, double price, const std::string& code = "") {
    return {{"Id", code},      {"ProductName", name}, {"ProductDescription", notes}, {"UnitPrice", price},
            {"Weight", 0.125}, {"Unit", "UN"},        {"Tax", {{"Id", "01"}}}};
}

// Every answer without error names the same record.
std::function<void(SameIdentity&, const std::vector<Answer>&)> sameAnswer(const char* member) {
    return [member](SameIdentity&, const std::vector<Answer>& answers) {
        std::set<std::string> named;
        for (const Answer& a : answers)
            if (!a.failed()) named.insert(a.result.value(member, std::string()));
        EXPECT_EQ(named.size(), 1u);
    };
}

const std::vector<Case> kCases = {
    {"ClientCodeSupplied", nullptr, "Clientes.Clients_Create",
     [](int i) { return Json::array({client("Cliente Ção " + std::to_string(i), "50000000" + std::to_string(i), "NOVO1")}); },
     1, -1, "O código fornecido já existe",
     [](SameIdentity& t, const std::vector<Answer>&) {
         EXPECT_EQ(t.rows("Clientes", "Codigo='NOVO1'"), 1);
         EXPECT_EQ(t.rows("LogGeral", "Accao='N' And Terceiro='NOVO1'"), 1);
         // Every caller registered the postal code; it is there once.
         EXPECT_EQ(t.rows("TabPostal", "Codigo='7000-001'"), 1);
     }},
    {"ClientCountryAndTaxNumber",
     [](SameIdentity& t) { t.exec("Update CorvelinWebS Set ValidaCliContrib=1"); }, "Clientes.Clients_Create",
     [](int i) { return Json::array({client("Mesmo contribuinte " + std::to_string(i), "509999990")}); },
     kProcesses, 0, "",
     [](SameIdentity& t, const std::vector<Answer>& a) {
         EXPECT_EQ(t.rows("Clientes", "Pais='PT' And Contribuinte='509999990'"), 1);
         EXPECT_EQ(t.rows("LogGeral", "Accao='N'"), 1);
         sameAnswer("Code")(t, a);
     }},
    {"ClientPortalLoginOnCreation", nullptr, "Clientes.Clients_Create",
     [](int i) {
         return Json::array({client("Login " + std::to_string(i), "51000000" + std::to_string(i), "", "portal.ção")});
     },
     1, -1, "O login fornecido já existe",
     [](SameIdentity& t, const std::vector<Answer>&) {
         EXPECT_EQ(t.rows("Clientes", "Login='portal.ção'"), 1);
         EXPECT_EQ(t.rows("Clientes", "Descricao Like 'Login %'"), 1);
     }},
    {"ClientPortalLoginOnUpdate",
     [](SameIdentity& t) {
         for (int i = 0; i < kProcesses; ++i) t.addClient("U" + std::to_string(i), "Cliente " + std::to_string(i));
     },
     "Clientes.Clients_Update",
     [](int i) {
         Json c = client("", "", "U" + std::to_string(i), "partilhado");
         c["Country"] = "";
         return Json::array({c});
     },
     1, -1, "O login fornecido já existe",
     [](SameIdentity& t, const std::vector<Answer>&) {
         EXPECT_EQ(t.rows("Clientes", "Login='partilhado'"), 1);
         // Refused updates changed nothing of their clients.
         EXPECT_EQ(t.rows("Clientes", "Codigo Like 'U%' And Email='geral@empresa.pt'"), 1);
     }},
    {"ItemName", nullptr, "Produtos.Items_Create",
     [](int i) { return Json::array({item("Artigo único ç", "Notas " + std::to_string(i), 1.5)}); }, kProcesses, 0,
     "",
     [](SameIdentity& t, const std::vector<Answer>& a) {
         EXPECT_EQ(t.rows("Produtos", "Descricao='Artigo único ç'"), 1);
         EXPECT_EQ(t.rows("LogGeral", "Accao='N'"), 1);
         sameAnswer("Id")(t, a);
     }},
    {"ItemCodeSupplied", nullptr, "Produtos.Items_Create",
     [](int i) { return Json::array({item("Nome " + std::to_string(i), "x", 2, "COD-Ç1")}); }, 1, -13,
     "O código fornecido já existe",
     [](SameIdentity& t, const std::vector<Answer>&) {
         EXPECT_EQ(t.rows("Produtos", "Codigo='COD-Ç1'"), 1);
         EXPECT_EQ(t.rows("Produtos", "Descricao Like 'Nome %'"), 1);
     }},
    {"ItemAutomaticCodes", nullptr, "Produtos.Items_Create",
     [](int i) { return Json::array({item("Lote Ç " + std::to_string(i), "x", 3)}); }, kProcesses, 0, "",
     [](SameIdentity& t, const std::vector<Answer>& a) {
         std::set<std::string> codes;
         for (const Answer& x : a) codes.insert(x.result.value("Id", std::string()));
         EXPECT_EQ(codes.size(), static_cast<std::size_t>(kProcesses));
         EXPECT_EQ(t.rows("Produtos", "Descricao Like 'Lote Ç %'"), kProcesses);
     }},
    {"ItemUpdate", [](SameIdentity& t) { t.addItem("P1", "Antes"); }, "Produtos.Items_Update",
     [](int i) {
         Json j = item("Nome " + std::to_string(i), "Notas " + std::to_string(i), 10 + i, "P1");
         return Json::array({j});
     },
     kProcesses, 0, "",
     [](SameIdentity& t, const std::vector<Answer>&) {
         EXPECT_EQ(t.rows("Produtos", "Codigo='P1'"), 1);
         EXPECT_EQ(t.rows("LogGeral", "Accao='A' And Produto='P1'"), kProcesses);
         // The row holds one call's values, not a mixture of several.
         const std::string name = t.text("Select Descricao From Produtos Where Codigo='P1'");
         ASSERT_EQ(name.rfind("Nome ", 0), 0u) << name;
         const std::string n = name.substr(5);
         EXPECT_EQ(t.text("Select Observa From Produtos Where Codigo='P1'"), "Notas " + n);
         EXPECT_EQ(t.rows("Produtos", "Codigo='P1' And PrecoVenda1=?",
                          {wcv::Variant(wcv::Currency::fromInt(10 + std::stoi(n)))}),
                   1);
     }},
    {"ItemDeleteWithEquivalents",
     [](SameIdentity& t) {
         t.addItem("D1", "A apagar");
         t.addItem("D2", "Equivalente");
         t.exec("Insert Into ProdutosEquivalentes (ProdutoBase, ProdutoEquivalente, Ordem, Interactividade) "
                "Values ('D1', 'D2', 1, 0), ('D2', 'D1', 1, 0)");
         t.exec("Insert Into ProdutosImpostos (Produto, Codigo, ValorUnitario) Values ('D1', 'ECO', 1)");
     },
     "Produtos.Items_Delete", [](int) { return Json::array({"D1"}); }, 1, 0, "401Produto não encontrado!",
     [](SameIdentity& t, const std::vector<Answer>&) {
         EXPECT_EQ(t.rows("Produtos", "Codigo='D1'"), 0);
         EXPECT_EQ(t.rows("Produtos", "Codigo='D2'"), 1);
         // The equivalences stay, as the desktop ERP keeps them.
         EXPECT_EQ(t.rows("ProdutosEquivalentes", "ProdutoBase='D1' Or ProdutoEquivalente='D1'"), 2);
         EXPECT_EQ(t.rows("ProdutosImpostos", "Produto='D1'"), 0);
         EXPECT_EQ(t.rows("LogGeral", "Accao='E' And Produto='D1'"), 1);
     }},
    {"ReadingOfTheDay", [](SameIdentity& t) { t.addMeter(); }, "LeiturasOP.InsertLeitura",
     [](int i) { return Json::array({"C1", "M1", 100.25 + i}); }, kProcesses, 0, "",
     [](SameIdentity& t, const std::vector<Answer>&) {
         EXPECT_EQ(t.rows("MovLeiturasREC", "Cliente='C1' And Identificador='M1' And Integrado=0"), 1);
     }},
    {"ReadingDelete",
     [](SameIdentity& t) {
         t.addMeter();
         t.exec("Insert Into MovLeiturasREC (NumRegisto, Cliente, Identificador, Data, Quantidade, Origem, Integrado) "
                "Values (5, 'C1', 'M1', '2024-01-02', 12.5, 3, 0), (6, 'C1', 'M1', '2024-01-03', 13.5, 3, 0)");
     },
     "LeiturasOP.DeleteLeitura", [](int) { return Json::array({"C1", "P5"}); }, 1, 404, "Registo não encontrado",
     [](SameIdentity& t, const std::vector<Answer>&) {
         EXPECT_EQ(t.rows("MovLeiturasREC", "NumRegisto=5"), 0);
         EXPECT_EQ(t.rows("MovLeiturasREC", "NumRegisto=6"), 1);
     }},
    {"VatRateName", nullptr, "Iva.Tax_Create",
     [](int i) {
         return Json::array({"", {{"TaxName", "Taxa única ç"}, {"TaxValue", 6 + i}, {"TaxRegion", "PT"}}});
     },
     kProcesses, 0, "",
     [](SameIdentity& t, const std::vector<Answer>& a) {
         EXPECT_EQ(t.rows("TabIva", "Descricao='Taxa única ç'"), 1);
         sameAnswer("Id")(t, a);
     }},
};

TEST_P(SameIdentity, OneRecordAndTheLosersRefused) {
    const Case& c = GetParam();
    if (c.arrange) c.arrange(*this);
    const std::vector<Answer> answers = race(c.method, c.args);
    ASSERT_EQ(answers.size(), static_cast<std::size_t>(kProcesses)) << "the race did not run to its end";
    // The processes did run side by side, each waiting for the lock.
    EXPECT_EQ(mostAtOnce(answers), kProcesses);
    EXPECT_EQ(std::count_if(answers.begin(), answers.end(), [](const Answer& a) { return a.waited; }), kProcesses);
    int winners = 0;
    for (const Answer& a : answers) {
        SCOPED_TRACE(a.describe());
        ASSERT_FALSE(a.result.is_null()) << "no answer";
        if (!a.failed()) {
            ++winners;
            continue;
        }
        if (a.result.is_string()) {
            EXPECT_EQ(a.result.get<std::string>(), c.loserText);
        } else {
            EXPECT_EQ(a.result.value("int_ErrorCode", 0), c.loserCode);
            EXPECT_EQ(a.result.value("int_ErrorDesc", std::string()), c.loserText);
        }
    }
    EXPECT_EQ(winners, c.winners);
    c.check(*this, answers);
}

INSTANTIATE_TEST_SUITE_P(EightProcesses, SameIdentity, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

} // namespace
