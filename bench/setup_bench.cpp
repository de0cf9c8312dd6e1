// The cost of the set-up of one public call and of one Iva.Tax_Create, as
// ratios against the least the same work can cost: opening a connection and
// reading the same rows straight through the sqlite3 C API.
//
//   call_setup        the frame's set-up (IniciaSessao: service, company,
//                     user and currency settings, the v_Atribui view) and the
//                     opening of the method's connection
//   tax_create        Iva.Tax_Create of a new sales rate (set-up, template
//                     rate, next free code, the new row), the row removed
//                     again outside the timing
//   raw_*             the baselines: sqlite3_open_v2, the same settings rows
//                     read (and for Tax_Create the template rate, the name
//                     check and one insert) with prepared statements, close
//
//   call_setup_after_change
//                     the same set-up when another connection has committed
//                     a change since the last call: the set-up cache may not
//                     answer, so the settings rows are read again
//   raw_setup_rows_warm
//                     the same rows read with statements prepared once on
//                     one connection kept open (a pooled connection is what
//                     the call opens); read after another connection's
//                     commit, one read in turn with each call, it is the
//                     floor of call_setup_after_change, whose counter
//                     x_raw_warm_rows is the ratio (goal <= 2)
//
// Each timed benchmark reports the counters x_raw_open (times the raw open)
// and x_raw_rows (times the raw reading of its rows on a new connection).
// Run:
//   ./build/bench/setup_bench --benchmark_min_time=2
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "frame/public_call.hpp"
#include "frame/session.hpp"
#include "frame/sql_helper.hpp"
#include "library/company_database.hpp"
#include "platform/db/sqlite_backend.hpp"
#include "wcorvelin/model.hpp"
#include "wcorvelin/taxes.hpp"

namespace {

using Clock = std::chrono::steady_clock;

// A demo company database for the whole run.
struct Company {
    std::filesystem::path folder;
    std::string file;
    std::string server;
    const std::string database = "BENCH";
    Company() {
        std::string t = (std::filesystem::temp_directory_path() / "wcv-setup-bench-XXXXXX").string();
        folder = ::mkdtemp(t.data());
        file = wcv::db::createCompanyDatabase(folder.string(), database);
        server = "sqlite:" + folder.string();
        // As the service finds it after its first call (the v_Atribui view
        // made).
        if (!wcv::frame::IniciaSessao(server, "sa", "", database)) std::abort();
    }
    ~Company() {
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }
};

Company& company() {
    static Company c;
    return c;
}

// ---- the raw baselines ------------------------------------------------------

// The company parameters the set-up reads.
constexpr const char* kCompanyParameters =
    "Select casadec, casadecpreco, casadecquant, cambiodef, CambioEuro, caidecmergeral, caidecdescgeral, "
    "caidecivageral, caidectotalgeral, caiarremergeral, caiarredescgeral, caiarreivageral, caiarretotalgeral, "
    "proddiversos, proddiversos2, AnoCalculo, NomeEmpresa, ContribuinteEmpresa, ActualizaUPC From ParamGeral";

sqlite3* rawOpen() {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(company().file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) std::abort();
    wcv::db::sqlite::registerFunctions(db); // the schema's CI_AS collation
    return db;
}

// Steps every row of `sql`, touching every column as a reader would.
void rawRead(sqlite3* db, const char* sql, const std::vector<std::string>& args = {}) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) != SQLITE_OK) std::abort();
    for (std::size_t i = 0; i < args.size(); ++i)
        sqlite3_bind_text(st, static_cast<int>(i + 1), args[i].c_str(), -1, SQLITE_TRANSIENT);
    while (sqlite3_step(st) == SQLITE_ROW) {
        for (int c = 0, n = sqlite3_column_count(st); c < n; ++c) benchmark::DoNotOptimize(sqlite3_column_value(st, c));
    }
    sqlite3_finalize(st);
}

// The rows the call set-up reads.
void rawSetupRows(sqlite3* db) {
    rawRead(db, "Select ClienteTemplate, UtilConfig, ProdutoTemplate, ValidaCliContrib, ConsultaCli From CorvelinWebS");
    rawRead(db, kCompanyParameters);
    rawRead(db, "Select Caixa, PVP, Armazem From UtilConfGeral Where Utilizador = ?", {"WS"});
    rawRead(db, "Select ISO4217 From Cambios Where Codigo = ?", {"EUR"});
}

void rawCallSetup() {
    sqlite3* db = rawOpen();
    rawSetupRows(db);
    sqlite3_close_v2(db);
}

void rawTaxCreate() {
    sqlite3* db = rawOpen();
    rawSetupRows(db);
    rawRead(db, "Select * From TabIva Where Descricao = ? And CompraVenda = 'V'", {"Taxa de ensaio"});
    rawRead(db,
            "Select TabIva.* From TabIva Inner Join TabSituacao On TabSituacao.Codigo = TabIva.Situacao "
            "Where TabSituacao.Movimenta = 1 And TabIva.CompraVenda = 'V' Order By TabIva.Codigo Desc Limit 1");
    rawRead(db, "Select Codigo From TabIva");
    sqlite3_exec(db, "Insert Into TabIva (Codigo, Descricao, Taxa, CompraVenda) Values ('ZZ', 'Taxa de ensaio', 7, 'V')",
                 nullptr, nullptr, nullptr);
    sqlite3_exec(db, "Delete From TabIva Where Codigo = 'ZZ'", nullptr, nullptr, nullptr);
    sqlite3_close_v2(db);
}

void rawOpenClose() { sqlite3_close_v2(rawOpen()); }

// The set-up rows on one connection kept open, each statement prepared once.
class WarmRows {
public:
    WarmRows() : db_(rawOpen()) {
        for (const char* sql : {"Select ClienteTemplate, UtilConfig, ProdutoTemplate, ValidaCliContrib, ConsultaCli "
                                "From CorvelinWebS",
                                kCompanyParameters, "Select ISO4217 From Cambios Where Codigo = ?",
                                "Select Caixa, PVP, Armazem From UtilConfGeral Where Utilizador = ?",
                                "Select NumRegisto From v_Atribui Where 1=0"}) {
            sqlite3_stmt* st = nullptr;
            if (sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &st, nullptr) != SQLITE_OK) std::abort();
            st_.push_back(st);
        }
        sqlite3_bind_text(st_[2], 1, "EUR", -1, SQLITE_STATIC);
        sqlite3_bind_text(st_[3], 1, "WS", -1, SQLITE_STATIC);
    }
    ~WarmRows() {
        for (auto* st : st_) sqlite3_finalize(st);
        sqlite3_close_v2(db_);
    }
    WarmRows(const WarmRows&) = delete;
    WarmRows& operator=(const WarmRows&) = delete;
    // One read of every row, touching every column, in one read transaction.
    void read() {
        sqlite3_exec(db_, "BEGIN", nullptr, nullptr, nullptr);
        for (auto* st : st_) {
            while (sqlite3_step(st) == SQLITE_ROW)
                for (int c = 0, n = sqlite3_column_count(st); c < n; ++c)
                    benchmark::DoNotOptimize(sqlite3_column_value(st, c));
            sqlite3_reset(st);
        }
        sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr);
    }

private:
    sqlite3* db_;
    std::vector<sqlite3_stmt*> st_;
};

// Mean seconds of `f` over enough runs (measured once per run of the bench).
double meanSeconds(const std::function<void()>& f) {
    for (int i = 0; i < 20; ++i) f(); // warm the page cache
    const int runs = 300;
    auto t0 = Clock::now();
    for (int i = 0; i < runs; ++i) f();
    return std::chrono::duration<double>(Clock::now() - t0).count() / runs;
}

double rawOpenSeconds() {
    static double s = meanSeconds(rawOpenClose);
    return s;
}

void report(benchmark::State& state, double timedSeconds, double rawRowsSeconds) {
    const double each = timedSeconds / static_cast<double>(state.iterations());
    state.counters["x_raw_open"] = each / rawOpenSeconds();
    state.counters["x_raw_rows"] = each / rawRowsSeconds;
}

// ---- the benchmarks ---------------------------------------------------------

void raw_open(benchmark::State& state) {
    company(); // made before the timing
    for (auto _ : state) rawOpenClose();
}
BENCHMARK(raw_open)->Unit(benchmark::kMicrosecond);

void raw_call_setup_rows(benchmark::State& state) {
    for (auto _ : state) rawCallSetup();
}
BENCHMARK(raw_call_setup_rows)->Unit(benchmark::kMicrosecond);

void raw_tax_create_rows(benchmark::State& state) {
    for (auto _ : state) rawTaxCreate();
}
BENCHMARK(raw_tax_create_rows)->Unit(benchmark::kMicrosecond);

void call_setup(benchmark::State& state) {
    static const double rawRows = meanSeconds(rawCallSetup);
    wcv::SQL sql;
    const Company& c = company();
    const wcv::frame::ConnectArgs args{c.server, "sa", "", c.database};
    double timed = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        bool ok = wcv::frame::run(
            sql, args, [](wcv::frame::PublicCall& call) { benchmark::DoNotOptimize(&call.open()); },
            [](std::int32_t, const std::string& text) { std::fprintf(stderr, "set-up failed: %s\n", text.c_str()); });
        timed += std::chrono::duration<double>(Clock::now() - t0).count();
        if (!ok) {
            state.SkipWithError("the call set-up failed");
            break;
        }
    }
    report(state, timed, rawRows);
}
BENCHMARK(call_setup)->Unit(benchmark::kMicrosecond);

void raw_setup_rows_warm(benchmark::State& state) {
    WarmRows rows;
    for (auto _ : state) rows.read();
}
BENCHMARK(raw_setup_rows_warm)->Unit(benchmark::kMicrosecond);

// Another connection commits a change before each call (untimed), so the
// call's set-up reads every settings row again.
void call_setup_after_change(benchmark::State& state) {
    static const double rawRows = meanSeconds(rawCallSetup);
    wcv::SQL sql;
    const Company& c = company();
    const wcv::frame::ConnectArgs args{c.server, "sa", "", c.database};
    sqlite3* writer = rawOpen();
    auto change = [&] {
        return sqlite3_exec(writer, "Update Cambios Set Codigo = Codigo Where Codigo = 'EUR'", nullptr, nullptr,
                            nullptr) == SQLITE_OK;
    };
    // The floor bears the same change: the rows read on the open connection
    // right after another connection's commit. It runs beside the call, one
    // of each in turn, so that the load of a shared machine weighs on both
    // alike.
    WarmRows rows;
    double timed = 0, floor = 0;
    for (auto _ : state) {
        if (!change()) {
            state.SkipWithError("the change could not be written");
            break;
        }
        auto f0 = Clock::now();
        rows.read();
        floor += std::chrono::duration<double>(Clock::now() - f0).count();
        if (!change()) {
            state.SkipWithError("the change could not be written");
            break;
        }
        auto t0 = Clock::now();
        bool ok = wcv::frame::run(
            sql, args, [](wcv::frame::PublicCall& call) { benchmark::DoNotOptimize(&call.open()); },
            [](std::int32_t, const std::string& text) { std::fprintf(stderr, "set-up failed: %s\n", text.c_str()); });
        const double dt = std::chrono::duration<double>(Clock::now() - t0).count();
        timed += dt;
        state.SetIterationTime(dt);
        if (!ok) {
            state.SkipWithError("the call set-up failed");
            break;
        }
    }
    sqlite3_close_v2(writer);
    report(state, timed, rawRows);
    state.counters["x_raw_warm_rows"] = floor > 0 ? timed / floor : 0;
}
BENCHMARK(call_setup_after_change)->UseManualTime()->Unit(benchmark::kMicrosecond);

void tax_create(benchmark::State& state) {
    static const double rawRows = meanSeconds(rawTaxCreate);
    const Company& c = company();
    wcv::Iva iva;
    auto tax = std::make_shared<wcv::cTax>();
    tax->TaxName = "Taxa de ensaio";
    tax->TaxValue = wcv::Currency::fromInt(7);
    double timed = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        auto made = iva.Tax_Create(c.server, "sa", "", c.database, "", tax);
        timed += std::chrono::duration<double>(Clock::now() - t0).count();
        if (made->int_Error) {
            state.SkipWithError(("Tax_Create failed: " + made->int_ErrorDesc).c_str());
            break;
        }
        state.PauseTiming();
        sqlite3* db = rawOpen();
        sqlite3_exec(db, "Delete From TabIva Where Descricao = 'Taxa de ensaio'", nullptr, nullptr, nullptr);
        sqlite3_close_v2(db);
        state.ResumeTiming();
    }
    report(state, timed, rawRows);
}
BENCHMARK(tax_create)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
