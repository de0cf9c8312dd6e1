// 10,000 parameterised inserts in one transaction plus 10,000 reads by key,
// through the data-access layer and through the raw sqlite3 C API in the same
// run, on the same kind of database; prints the ratio (goal: layer <= 1.2x raw).
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/db/db.hpp"
#include "platform/db/sqlite_backend.hpp"

namespace {

// Used for both the inserts and the reads; main prints 10,000 as fixed text, so change the two
// together.
constexpr int Rows = 10000;
// Both runs create this same table. In SQLite an integer primary key is the row's own key, so
// reads by Id need no separate index.
const char* CreateSql = "Create Table Item (Id integer primary key, Codigo nvarchar(15), Preco money, Nome nvarchar(50))";

struct Folder {
    std::filesystem::path path;
    Folder() {
        // mkdtemp writes the final name over the six X's, so it needs this writable string.
        std::string t = (std::filesystem::temp_directory_path() / "wcvbenchXXXXXX").string();
        path = mkdtemp(t.data());
    }
    ~Folder() { std::filesystem::remove_all(path); }
};

double runLayer() {
    // Declared before the connection and so destroyed after it: the folder is removed once c is
    // gone.
    Folder f;
    wcv::db::sqlite::createEmptyDatabase((f.path / "B.sqlite").string());
    wcv::db::Connection c;
    c.open("sqlite:" + f.path.string(), "", "", "B");
    c.execute(CreateSql);
    // Making the database, opening it and creating the table stay outside the time, as in runRaw.
    auto start = std::chrono::steady_clock::now();
    c.beginTrans();
    // The statement's text goes to the layer on every turn, while runRaw prepares it once; the
    // ratio includes that difference. The largest raw price, 9999 * 125 = 1,249,875, fits an int.
    for (int i = 0; i < Rows; ++i)
        c.execute("Insert Into Item (Id, Codigo, Preco, Nome) Values (?, ?, ?, ?)",
                  {std::int32_t(i), "P" + std::to_string(i), wcv::Currency::fromRaw(i * 125), "Artigo"});
    c.commitTrans();
    double sum = 0;
    for (int i = 0; i < Rows; ++i) {
        // SQLite's grammar has no With (NoLock), so the layer's handling of it is part of the
        // time.
        auto rs = c.openRecordset("Select Codigo, Preco From Item With (NoLock) Where Id = ?", {std::int32_t(i)});
        sum += rs.value("Preco").toCurrency().toDouble() + static_cast<double>(rs.value("Codigo").toString().size());
    }
    benchmark::DoNotOptimize(sum);
    // The clock is read before c and f are destroyed, so closing and deleting are not timed.
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double runRaw() {
    Folder f;
    std::string path = (f.path / "B.sqlite").string();
    wcv::db::sqlite::createEmptyDatabase(path);
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_SHAREDCACHE, nullptr);
    sqlite3_exec(db, CreateSql, nullptr, nullptr, nullptr);
    auto start = std::chrono::steady_clock::now();
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* ins = nullptr;
    sqlite3_prepare_v2(db, "Insert Into Item (Id, Codigo, Preco, Nome) Values (?, ?, ?, ?)", -1, &ins, nullptr);
    for (int i = 0; i < Rows; ++i) {
        std::string code = "P" + std::to_string(i);
        sqlite3_bind_int(ins, 1, i);
        // SQLite keeps its own copy: the binding outlives the reset, but code ends with this turn.
        sqlite3_bind_text(ins, 2, code.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_double(ins, 3, i * 0.0125);
        sqlite3_bind_text(ins, 4, "Artigo", -1, SQLITE_TRANSIENT);
        sqlite3_step(ins);
        // Without the reset, the next turn's binds would be refused as misuse.
        sqlite3_reset(ins);
    }
    sqlite3_finalize(ins);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_stmt* sel = nullptr;
    sqlite3_prepare_v2(db, "Select Codigo, Preco From Item Where Id = ?", -1, &sel, nullptr);
    double sum = 0;
    for (int i = 0; i < Rows; ++i) {
        sqlite3_bind_int(sel, 1, i);
        if (sqlite3_step(sel) == SQLITE_ROW) {
            // Copied at once, because the column's pointer does not survive the reset below.
            std::string code(reinterpret_cast<const char*>(sqlite3_column_text(sel, 0)));
            sum += sqlite3_column_double(sel, 1) + static_cast<double>(code.size());
        }
        sqlite3_reset(sel);
    }
    sqlite3_finalize(sel);
    benchmark::DoNotOptimize(sum);
    double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    sqlite3_close_v2(db);
    return t;
}

void BM_Layer(benchmark::State& s) {
    // The run reports its own seconds, which count only because the registration asks for manual
    // time.
    for (auto _ : s) s.SetIterationTime(runLayer());
}
void BM_RawSqlite(benchmark::State& s) {
    for (auto _ : s) s.SetIterationTime(runRaw());
}
BENCHMARK(BM_Layer)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_RawSqlite)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    // The ratio, measured once more with both in the same run (best of 5 each).
    double layer = 1e9, raw = 1e9;
    // The two alternate, and the least time of each is kept, so a slow moment in one turn does not
    // decide the ratio.
    for (int i = 0; i < 5; ++i) {
        layer = std::min(layer, runLayer());
        raw = std::min(raw, runRaw());
    }
    // Seconds become milliseconds here; 24 ms against 20 ms would print 1.20x, just at the goal.
    std::printf("10,000 inserts + 10,000 reads by key: layer %.1f ms, raw sqlite3 %.1f ms, ratio %.2fx (goal <= 1.2x)\n",
                layer * 1000, raw * 1000, layer / raw);
    benchmark::Shutdown();
    return 0;
}
