// Eight hosts delete and re-create items at the same moment, each through the
// command line in a process of its own: every process creates an item with an
// automatic code, deletes it, creates another, tries to delete an item that a
// signed working document and an open order still use, and deletes and
// re-creates one item of a code they all share. Afterwards no automatic code
// was handed out twice, none is a code a stored line names, the used item is
// still there, and the shared code names one item at most.
//
// Each process's arguments are in regular files written before it starts; it
// writes each answer to a file of its own. Every wait has a deadline; on
// timeout the processes are killed and reaped.
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/company_db.hpp"

extern char** environ;

namespace delete_recreate {

using Json = nlohmann::json;
constexpr int kProcesses = 8;
// The calls of one process, in order.
constexpr const char* kSteps[] = {"create-a", "delete-a", "create-b", "delete-used", "create-shared",
                                  "delete-shared"};
constexpr int kStepCount = static_cast<int>(std::size(kSteps));

std::string readFile(const std::filesystem::path& p) {
    std::ifstream f(p);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

void writeFile(const std::filesystem::path& p, const std::string& text) {
    std::ofstream f(p, std::ios::binary | std::ios::trunc);
    f << text;
}

Json item(const std::string& name, const std::string& code = "") {
    return {{"Id", code},      {"ProductName", name}, {"ProductDescription", "Notas"}, {"UnitPrice", 1.5},
            {"Weight", 0.125}, {"Unit", "UN"},        {"Tax", {{"Id", "01"}}}};
}

class DeleteRecreate : public wcv::testing::CompanyDb {
protected:
    std::int64_t rows(const std::string& table, const std::string& where, const wcv::db::Params& params = {}) {
        return count("Select Count(*) From " + table + " Where " + where, params);
    }
    void addItem(const std::string& code, const std::string& name) {
        exec("Insert Into Produtos (Codigo, Descricao, DescricaoNorvik, Observa, Grupo, Familia, SubFamilia, "
             "UnidadeVenda, IvaTabVenda, IvaTaxaVenda, PrecoVenda1, Peso, Portes, Servico, Situacao, Referencia) "
             "Values (?, ?, '', 'Notas', '1', '1', '1', 'UN', '01', 23, 10, 0, 0, 0, '1', '0')",
             {wcv::Variant(code), wcv::Variant(name)});
    }
};

TEST_F(DeleteRecreate, EightProcessesNeverReuseACodeNorDeleteAnItemInUse) {
    // An item that a working document's line and an open order's line use,
    // and a high code that only an order line still names (its item is gone).
    addItem("USADO", "Artigo usado");
    exec("Insert Into MovProcessosLinhas (Tipo, Numero, Ano, Identifica, Produto) "
         "Values ('WENCOM', '0000000008', '2026', '1', 'USADO')");
    exec("Insert Into CliLinEnc (NumEnc, NumOrdem, CodProduto) Values ('0000000001', '000001', 'USADO')");
    exec("Insert Into CliLinEnc (NumEnc, NumOrdem, CodProduto) Values ('0000000002', '000001', '000000000900000')");
    exec("Delete From LogGeral");

    const std::filesystem::path dir = folder / "race";
    std::filesystem::create_directories(dir);
    // Every argument file is in place before any process starts.
    for (int i = 0; i < kProcesses; ++i) {
        const std::string n = std::to_string(i);
        writeFile(dir / ("args-" + n + "-create-a"), Json::array({item("Corrida A " + n)}).dump());
        writeFile(dir / ("args-" + n + "-create-b"), Json::array({item("Corrida B " + n)}).dump());
        writeFile(dir / ("args-" + n + "-delete-used"), Json::array({"USADO"}).dump());
        writeFile(dir / ("args-" + n + "-create-shared"),
                  Json::array({item("Partilhado " + n, "PARTILHADO")}).dump());
        writeFile(dir / ("args-" + n + "-delete-shared"), Json::array({"PARTILHADO"}).dump());
    }
    // Each process deletes the item it made first: the code comes from its
    // own answer, read by the shell between the calls.
    const std::string script =
        "set -u\n"
        "d=\"$1\"; n=\"$2\"; cli=\"$3\"; srv=\"$4\"; db=\"$5\"\n"
        "call() { \"$cli\" call --server \"$srv\" --database \"$db\" --login sa \"$1\" - < \"$d/args-$n-$2\" "
        "> \"$d/out-$n-$2\" 2> \"$d/err-$n-$2\"; }\n"
        "call Produtos.Items_Create create-a\n"
        "code=$(grep -o '\"Id\": *\"[0-9]\\{15\\}\"' \"$d/out-$n-create-a\" | head -n 1 | grep -o '[0-9]\\{15\\}')\n"
        "printf '[\"%s\"]' \"$code\" > \"$d/args-$n-delete-a\"\n"
        "call Produtos.Items_Delete delete-a\n"
        "call Produtos.Items_Create create-b\n"
        "call Produtos.Items_Delete delete-used\n"
        "call Produtos.Items_Create create-shared\n"
        "call Produtos.Items_Delete delete-shared\n"
        "touch \"$d/done-$n\"\n";

    std::vector<pid_t> pids;
    for (int i = 0; i < kProcesses; ++i) {
        const std::string n = std::to_string(i), d = dir.string(), cli = WCORVELIN_CLI_PATH, srv = server(),
                          database = db();
        std::vector<std::string> argv = {"/bin/sh", "-c", script, "sh", d, n, cli, srv, database};
        std::vector<char*> cargv;
        for (auto& a : argv) cargv.push_back(a.data());
        cargv.push_back(nullptr);
        // A process group of its own, so that a timeout ends the shell and
        // the call it is running.
        posix_spawnattr_t attr;
        posix_spawnattr_init(&attr);
        posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
        posix_spawnattr_setpgroup(&attr, 0);
        pid_t pid = 0;
        const int spawned = ::posix_spawn(&pid, "/bin/sh", nullptr, &attr, cargv.data(), environ);
        posix_spawnattr_destroy(&attr);
        ASSERT_EQ(spawned, 0);
        pids.push_back(pid);
    }

    std::vector<bool> ended(kProcesses, false);
    std::vector<int> statuses(kProcesses, -1);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    for (int left = kProcesses; left > 0 && std::chrono::steady_clock::now() < deadline;) {
        for (int i = 0; i < kProcesses; ++i) {
            int status = 0;
            if (!ended[i] && ::waitpid(pids[i], &status, WNOHANG) == pids[i]) {
                ended[i] = true;
                statuses[i] = status;
                --left;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    for (int i = 0; i < kProcesses; ++i)
        if (!ended[i]) {
            ::kill(-pids[i], SIGKILL);
            int status = 0;
            ::waitpid(pids[i], &status, 0);
            ADD_FAILURE() << "process " << i << " did not end in time";
        }

    std::set<std::string> codes;
    for (int i = 0; i < kProcesses; ++i) {
        const std::string n = std::to_string(i);
        ASSERT_TRUE(std::filesystem::exists(dir / ("done-" + n))) << "process " << i;
        EXPECT_TRUE(WIFEXITED(statuses[i]) && WEXITSTATUS(statuses[i]) == 0) << "process " << i;
        auto answer = [&](const char* step) {
            const Json parsed = Json::parse(readFile(dir / ("out-" + n + "-" + step)), nullptr, false);
            return parsed.is_object() && parsed.contains("result") ? parsed["result"] : Json();
        };
        for (const char* step : {"create-a", "create-b"}) {
            const Json made = answer(step);
            ASSERT_TRUE(made.is_object()) << step << " " << readFile(dir / ("err-" + n + "-" + step));
            EXPECT_FALSE(made.value("int_Error", true)) << made.dump();
            const std::string code = made.value("Id", std::string());
            EXPECT_EQ(code.size(), 15u) << code;
            // Above the code the order line still names.
            EXPECT_GT(code, "000000000900000");
            EXPECT_TRUE(codes.insert(code).second) << "code handed out twice: " << code;
        }
        EXPECT_EQ(answer("delete-a"), Json("ok"));
        EXPECT_EQ(answer("delete-used"), Json("422Produto com Movimento. Não pode Eliminar."));
        const Json shared = answer("create-shared");
        EXPECT_TRUE(!shared.value("int_Error", true) ||
                    shared.value("int_ErrorDesc", std::string()) == "O código fornecido já existe")
            << shared.dump();
        const Json gone = answer("delete-shared");
        EXPECT_TRUE(gone == Json("ok") || gone == Json("401Produto não encontrado!")) << gone.dump();
    }
    EXPECT_EQ(codes.size(), 2u * kProcesses);
    EXPECT_EQ(rows("Produtos", "Codigo='USADO'"), 1);
    EXPECT_LE(rows("Produtos", "Codigo='PARTILHADO'"), 1);
    // The first items went, the second ones stayed.
    EXPECT_EQ(rows("Produtos", "Descricao Like 'Corrida A %'"), 0);
    EXPECT_EQ(rows("Produtos", "Descricao Like 'Corrida B %'"), kProcesses);
    std::filesystem::remove_all(dir);
}

} // namespace delete_recreate
