// Public calls through the C entry (wcorvelin_call, embedded database), each
// beside its floor measured in the same run: the same statements straight
// through the sqlite3 C API on one connection kept open, prepared once.
// Prints the ratios and the goals:
//   read call (Iva.getTaxByCodigo)  <= 3x its floor
//   list call (Iva.getAllTaxes)     <= 3x its floor
//   creating call (Iva.Tax_Create)  <= 5x its floor
//   8 threads                       >= 4x the calls per second of 1 (needs 8 cores; printed
//                                   beside what 8 threads of a computation alone reach then)
//   lookup by code                  the same with 10 and with 1,000,000 rates
//   memory                          flat over 100,000 calls
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "library/company_database.hpp"
#include "platform/db/db.hpp"
#include "platform/db/sqlite_backend.hpp"
#include "wcorvelin/wcorvelin.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

struct Company {
    fs::path folder;
    std::string server;
    std::string file;
    explicit Company(int extraRates = 0) {
        std::string t = (fs::temp_directory_path() / "wcvcallbenchXXXXXX").string();
        folder = mkdtemp(t.data());
        server = "sqlite:" + folder.string();
        file = wcv::db::createCompanyDatabase(folder.string(), "BENCH");
        if (extraRates > 0) {
            // Purchase rates (never listed by the sales reads) with codes of
            // their own, in one transaction.
            sqlite3* db = nullptr;
            sqlite3_open(file.c_str(), &db);
            wcv::db::sqlite::registerFunctions(db);
            sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
            sqlite3_stmt* ins = nullptr;
            sqlite3_prepare_v2(db, "Insert Into TabIva (Codigo, Descricao, Taxa, CompraVenda, Situacao) Values (?, ?, 23, 'C', '1')",
                               -1, &ins, nullptr);
            for (int i = 0; i < extraRates; ++i) {
                std::string code = "X" + std::to_string(i), name = "Compra " + std::to_string(i);
                sqlite3_bind_text(ins, 1, code.c_str(), -1, SQLITE_TRANSIENT);
                sqlite3_bind_text(ins, 2, name.c_str(), -1, SQLITE_TRANSIENT);
                sqlite3_step(ins);
                sqlite3_reset(ins);
            }
            sqlite3_finalize(ins);
            sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
            sqlite3_close(db);
        }
    }
    ~Company() {
        std::error_code ec;
        fs::remove_all(folder, ec);
    }
    std::string request(const std::string& method, const std::string& ownArgs) const {
        return "{\"call\":\"" + method + "\",\"args\":[\"" + server + "\",\"\",\"\",\"BENCH\"" + ownArgs + "]}";
    }
};

bool call(const std::string& request) {
    char* a = wcorvelin_call(request.c_str());
    bool ok = a && std::strstr(a, "\"int_Error\":true") == nullptr && std::strstr(a, "\"error\"") == nullptr;
    wcorvelin_free(a);
    return ok;
}

[[noreturn]] void die(const std::string& what) {
    std::fprintf(stderr, "call bench: %s\n", what.c_str());
    std::abort();
}

// What is timed must be the work itself: a call that is to find its rate
// answers it, one that is to miss answers the method's refusal (not a failed
// set-up or a call that could not be made); otherwise the figures would time
// a failure.
void expectAnswer(const std::string& request, bool found) {
    char* a = wcorvelin_call(request.c_str());
    const std::string answer = a ? a : "";
    wcorvelin_free(a);
    const bool refused = answer.find("\"int_Error\":true") != std::string::npos;
    const bool broken = answer.empty() || answer.find("\"error\"") != std::string::npos ||
                        answer.find("\"int_ErrorCode\":-100") != std::string::npos;
    if (broken || refused == found)
        die("the call " + request.substr(0, 60) + "... answered " + answer.substr(0, 300));
}

// ---- the floors: one connection, statements prepared once -----------------------

struct Raw {
    sqlite3* db = nullptr;
    explicit Raw(const std::string& file) {
        sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
        wcv::db::sqlite::registerFunctions(db); // the collation of the text columns
    }
    ~Raw() { sqlite3_close_v2(db); }
    sqlite3_stmt* prepare(const char* sql) const {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) != SQLITE_OK) std::fprintf(stderr, "%s\n", sqlite3_errmsg(db));
        return st;
    }
};

constexpr const char* kReadRate =
    "Select Descricao, Saft_TaxCountryRegion, Taxa, Codigo, Incluido, IvaPortes, IvaServicos From TabIva "
    "Where CompraVenda='V' And Codigo=?";
constexpr const char* kReadByName =
    "Select Descricao, Saft_TaxCountryRegion, Taxa, Codigo, Incluido, IvaPortes, IvaServicos From TabIva "
    "Where CompraVenda='V' And Descricao=?";
constexpr const char* kListRates =
    "Select Descricao, Saft_TaxCountryRegion, Taxa, Codigo, Incluido, IvaPortes, IvaServicos From TabIva "
    "Where CompraVenda='V' Order By Codigo";

// Reads every column of every row, as the call does.
double drain(sqlite3_stmt* st) {
    double sum = 0;
    while (sqlite3_step(st) == SQLITE_ROW)
        for (int i = 0; i < sqlite3_column_count(st); ++i)
            sum += sqlite3_column_type(st, i) == SQLITE_TEXT ? sqlite3_column_bytes(st, i) : sqlite3_column_double(st, i);
    sqlite3_reset(st);
    return sum;
}

struct ReadFloor {
    Raw raw;
    sqlite3_stmt* st;
    explicit ReadFloor(const std::string& file) : raw(file), st(raw.prepare(kReadRate)) {}
    ~ReadFloor() { sqlite3_finalize(st); }
    void operator()(const char* code) {
        sqlite3_bind_text(st, 1, code, -1, SQLITE_STATIC);
        benchmark::DoNotOptimize(drain(st));
    }
};

struct ListFloor {
    Raw raw;
    sqlite3_stmt* st;
    explicit ListFloor(const std::string& file) : raw(file), st(raw.prepare(kListRates)) {}
    ~ListFloor() { sqlite3_finalize(st); }
    void operator()() { benchmark::DoNotOptimize(drain(st)); }
};

// The creation's statements: the name looked for, the write lock, the
// template, the next code, the row, the commit and the row read back.
struct CreateFloor {
    Raw raw;
    sqlite3_stmt *byName, *begin, *tmpl, *next, *insert, *commit, *byCode, *remove;
    explicit CreateFloor(const std::string& file)
        : raw(file), byName(raw.prepare(kReadByName)), begin(raw.prepare("BEGIN IMMEDIATE")),
          tmpl(raw.prepare("Select TabIva.* From TabIva Inner Join TabSituacao On TabSituacao.Codigo=TabIva.Situacao "
                           "Where TabSituacao.Movimenta=1 And TabIva.CompraVenda='V' And TabIva.Saft_TaxCountryRegion=? "
                           "Order By TabIva.Codigo Desc Limit 1")),
          next(raw.prepare("Select Codigo From TabIva Where Codigo >= '10' And Codigo <= '99' Order By Codigo Desc Limit 1")),
          insert(raw.prepare("Insert Into TabIva (Codigo, Descricao, Taxa, Incluido, CompraVenda, Situacao, "
                             "Saft_TaxCountryRegion, DataSys) Values (?, ?, 21.5, 0, 'V', '1', 'PT', '2026-01-01')")),
          commit(raw.prepare("COMMIT")), byCode(raw.prepare(kReadRate)),
          remove(raw.prepare("Delete From TabIva Where Descricao='Bench'")) {}
    ~CreateFloor() {
        for (auto* s : {byName, begin, tmpl, next, insert, commit, byCode, remove}) sqlite3_finalize(s);
    }
    void operator()() {
        sqlite3_bind_text(byName, 1, "Bench", -1, SQLITE_STATIC);
        drain(byName);
        sqlite3_step(begin);
        sqlite3_reset(begin);
        sqlite3_bind_text(tmpl, 1, "PT", -1, SQLITE_STATIC);
        drain(tmpl);
        std::string code = "52";
        if (sqlite3_step(next) == SQLITE_ROW) code = std::to_string(std::atoi(reinterpret_cast<const char*>(sqlite3_column_text(next, 0))) + 1);
        sqlite3_reset(next);
        sqlite3_bind_text(insert, 1, code.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 2, "Bench", -1, SQLITE_STATIC);
        sqlite3_step(insert);
        sqlite3_reset(insert);
        sqlite3_step(commit);
        sqlite3_reset(commit);
        sqlite3_bind_text(byCode, 1, code.c_str(), -1, SQLITE_TRANSIENT);
        drain(byCode);
    }
    void undo() {
        sqlite3_step(remove);
        sqlite3_reset(remove);
    }
};

// ---- Google Benchmark cases ------------------------------------------------------

Company& company() {
    static Company c;
    return c;
}

void BM_ReadCall(benchmark::State& s) {
    static const std::string req = company().request("Iva.getTaxByCodigo", ",\"01\"");
    if (s.thread_index() == 0) expectAnswer(req, true);
    for (auto _ : s) call(req);
    s.SetItemsProcessed(s.iterations());
}
void BM_ReadFloor(benchmark::State& s) {
    ReadFloor f(company().file);
    for (auto _ : s) f("01");
}
void BM_ListCall(benchmark::State& s) {
    const std::string req = company().request("Iva.getAllTaxes", "");
    expectAnswer(req, true);
    for (auto _ : s) call(req);
}
void BM_ListFloor(benchmark::State& s) {
    ListFloor f(company().file);
    for (auto _ : s) f();
}
void BM_CreateCall(benchmark::State& s) {
    const std::string req = company().request("Iva.Tax_Create", ",\"\",{\"TaxName\":\"Bench\",\"TaxValue\":21.5,\"TaxRegion\":\"PT\"}");
    CreateFloor undo(company().file);
    expectAnswer(req, true);
    undo.undo();
    for (auto _ : s) {
        call(req);
        s.PauseTiming();
        undo.undo();
        s.ResumeTiming();
    }
}
void BM_CreateFloor(benchmark::State& s) {
    CreateFloor f(company().file);
    for (auto _ : s) {
        f();
        s.PauseTiming();
        f.undo();
        s.ResumeTiming();
    }
}
BENCHMARK(BM_ReadCall)->Threads(1)->Threads(8)->UseRealTime();
BENCHMARK(BM_ReadFloor);
BENCHMARK(BM_ListCall);
BENCHMARK(BM_ListFloor);
BENCHMARK(BM_CreateCall);
BENCHMARK(BM_CreateFloor);

// ---- the ratios, measured once more with call and floor interleaved ----------------

// Seconds per call: the best of `rounds` rounds of `n` calls.
double perCall(const std::function<void()>& f, int n, int rounds = 5) {
    double best = 1e9;
    for (int r = 0; r < rounds; ++r) {
        auto start = Clock::now();
        for (int i = 0; i < n; ++i) f();
        best = std::min(best, std::chrono::duration<double>(Clock::now() - start).count() / n);
    }
    return best;
}

// Seconds per call of `call` and of `floor`, measured in alternating rounds
// (the best of `rounds` each), so that both bear the same load of a shared
// machine.
std::pair<double, double> perCallBeside(const std::function<void()>& call, const std::function<void()>& floor, int n,
                                        int rounds = 9) {
    double bestCall = 1e9, bestFloor = 1e9;
    for (int r = 0; r < rounds; ++r) {
        bestCall = std::min(bestCall, perCall(call, n, 1));
        bestFloor = std::min(bestFloor, perCall(floor, n, 1));
    }
    return {bestCall, bestFloor};
}

// Calls per second of `threads` threads calling at once for about a second.
double callsPerSecond(const std::string& req, int threads) {
    std::atomic<bool> stop{false};
    std::atomic<long> calls{0};
    std::vector<std::thread> ts;
    auto start = Clock::now();
    for (int t = 0; t < threads; ++t)
        ts.emplace_back([&] {
            long n = 0;
            while (!stop.load(std::memory_order_relaxed)) {
                call(req);
                ++n;
            }
            calls += n;
        });
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    stop = true;
    for (auto& t : ts) t.join();
    return static_cast<double>(calls.load()) / std::chrono::duration<double>(Clock::now() - start).count();
}

// Units per second of `threads` threads of a computation alone (no memory,
// no lock, no system call): what the machine gives to that many threads at
// the moment, against which the calls' own ratio is read on a shared machine.
double computePerSecond(int threads) {
    std::atomic<bool> stop{false};
    std::atomic<long> units{0};
    std::vector<std::thread> ts;
    auto start = Clock::now();
    for (int t = 0; t < threads; ++t)
        ts.emplace_back([&] {
            long n = 0;
            double x = 1;
            while (!stop.load(std::memory_order_relaxed)) {
                for (int i = 0; i < 1000; ++i) x = x * 1.0000001 + 1e-9;
                benchmark::DoNotOptimize(x);
                ++n;
            }
            units += n;
        });
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    stop = true;
    for (auto& t : ts) t.join();
    return static_cast<double>(units.load()) / std::chrono::duration<double>(Clock::now() - start).count();
}

std::string loadAverage() {
    std::ifstream f("/proc/loadavg");
    std::string one;
    f >> one;
    return one.empty() ? "unknown" : one;
}

long residentKb() {
    std::ifstream f("/proc/self/status");
    std::string line;
    while (std::getline(f, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
    return 0;
}

void ratios() {
    Company& c = company();
    const std::string read = c.request("Iva.getTaxByCodigo", ",\"01\"");
    const std::string list = c.request("Iva.getAllTaxes", "");
    const std::string create = c.request("Iva.Tax_Create", ",\"\",{\"TaxName\":\"Bench\",\"TaxValue\":21.5,\"TaxRegion\":\"PT\"}");
    ReadFloor readFloor(c.file);
    ListFloor listFloor(c.file);
    CreateFloor createFloor(c.file);
    // Each call and each floor does its work before either is timed.
    expectAnswer(read, true);
    expectAnswer(list, true);
    expectAnswer(create, true);
    createFloor.undo();
    sqlite3_bind_text(readFloor.st, 1, "01", -1, SQLITE_STATIC);
    if (!(drain(readFloor.st) > 0)) die("the read floor found no rate 01");
    if (!(drain(listFloor.st) > 0)) die("the list floor found no rate");
    createFloor();
    createFloor.undo();
    if (sqlite3_changes(createFloor.raw.db) != 1) die("the creation floor made no rate");

    const auto [readCall, readRaw] = perCallBeside([&] { call(read); }, [&] { readFloor("01"); }, 2000);
    const auto [listCall, listRaw] = perCallBeside([&] { call(list); }, [&] { listFloor(); }, 2000);
    // Each creation is taken back at once (the codes have two digits); the
    // deletion is timed apart and taken off.
    const double undo = perCall([&] { createFloor.undo(); }, 200);
    const double createCall = perCall([&] { call(create); createFloor.undo(); }, 200) - undo;
    const double createRaw = perCall([&] { createFloor(); createFloor.undo(); }, 200) - undo;
    std::printf("read call Iva.getTaxByCodigo: %.1f us, floor %.1f us, ratio %.1fx (goal <= 3x)\n", readCall * 1e6,
                readRaw * 1e6, readCall / readRaw);
    std::printf("list call Iva.getAllTaxes:    %.1f us, floor %.1f us, ratio %.1fx (goal <= 3x)\n", listCall * 1e6, listRaw * 1e6,
                listCall / listRaw);
    std::printf("creating call Iva.Tax_Create: %.1f us, floor %.1f us, ratio %.1fx (goal <= 5x)\n", createCall * 1e6,
                createRaw * 1e6, createCall / createRaw);

    const double one = callsPerSecond(read, 1), eight = callsPerSecond(read, 8);
    std::printf("read calls per second: 1 thread %.0f, 8 threads %.0f, ratio %.2fx (goal >= 4x; %u cores here)\n", one,
                eight, eight / one, std::thread::hardware_concurrency());
    std::printf("  the machine now: 8 threads of a computation alone reach %.2fx of 1 (load average %s)\n",
                computePerSecond(8) / computePerSecond(1), loadAverage().c_str());

    {
        Company small(10), large(1000000);
        const std::string missSmall = small.request("Iva.getTaxByCodigo", ",\"ZZ\"");
        const std::string missLarge = large.request("Iva.getTaxByCodigo", ",\"ZZ\"");
        const std::string hitSmall = small.request("Iva.getTaxByCodigo", ",\"01\"");
        const std::string hitLarge = large.request("Iva.getTaxByCodigo", ",\"01\"");
        expectAnswer(missSmall, false);
        expectAnswer(missLarge, false);
        expectAnswer(hitSmall, true);
        expectAnswer(hitLarge, true);
        const double ms = perCall([&] { call(missSmall); }, 2000), ml = perCall([&] { call(missLarge); }, 2000);
        const double hs = perCall([&] { call(hitSmall); }, 2000), hl = perCall([&] { call(hitLarge); }, 2000);
        std::printf("lookup by code, not found: 10 rates %.1f us, 1,000,000 rates %.1f us (%.2fx)\n", ms * 1e6,
                    ml * 1e6, ml / ms);
        std::printf("lookup by code, found:     10 rates %.1f us, 1,000,000 rates %.1f us (%.2fx)\n", hs * 1e6,
                    hl * 1e6, hl / hs);
    }

    for (int i = 0; i < 10000; ++i) call(read);
    const long before = residentKb();
    for (int i = 0; i < 100000; ++i) call(read);
    const long after = residentKb();
    std::printf("memory: %ld kB resident after 10,000 read calls, %ld kB after 100,000 more (%+ld kB)\n", before, after,
                after - before);
}

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    ratios();
    benchmark::Shutdown();
    return 0;
}
