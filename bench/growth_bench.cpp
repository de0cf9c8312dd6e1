// The cost of each public call of the document road as the year fills up:
// every call measured on company databases holding 0, 10,000 and 100,000
// finalized and paid invoices of the year (10 lines each: 1,000,000 lines at
// the largest), and its ratio to the empty database, all in one run.
//
// The databases are made by the library itself: a thousand invoices of 100
// clients and 50 items are created, finalized and paid through Docs (with
// their receipts, cash movements, allocations and log entries), then copied
// by SQL until the size is reached. Each copy renumbers what must stay
// unique or follow the numbering: the number of every header, line, cash
// movement, transport row and log entry (and the tax-authority number and
// ATCUD made of it), both sides of every allocation, every line's DocID and
// identifier; the last number of each type follows, so that the next
// document continues the series. The signature of the last copy is the
// template's, whose chain the next document continues as it would any
// other. Every copy is made with SQLite's backup interface (the commits
// still in the source's WAL included) and each database is checked before
// anything is measured on it: the number of invoices of the year and of
// their lines, and no draft left. The databases are kept in the temporary
// folder between runs (their names carry a digest of the schema; a database
// is moved into place only when complete); each run measures a checked copy
// of its own, as the calls add documents.
//
// The sizes are measured in rounds (nine unless WCV_GROWTH_ROUNDS says), every
// size once in each round and each round starting at the next size, so that
// a change in the machine's load reaches every size alike. For each call the
// bench prints this process's processor time per call at each size (on a
// machine shared with other work it moves less than the wall clock), the
// median of the rounds with their least beside it, and the ratio of the
// medians to the smallest size; calls whose answer grows with the year (a
// busy client's documents: the rows an answer returns differ between the
// sizes) are printed per returned row as well. Every call is also timed directly, that call alone:
// in a short pass after each round, each pass taking every size one after
// the other and starting at the size the round started at (the road's
// invoices, added to every size in each round, are then as many in the
// pass as in the round). The direct ratio is the median of the ratios
// within single passes, printed with their range beside the range of the
// ratios within single rounds (the noise of the rounds), and flagged with
// '!' when that median falls outside the rounds' range. The last lines
// count the cells that agree: every size but the smallest of every call
// whose answer does not grow (a call whose answer grows, a busy client's
// documents, is labelled and left out of the count, its flag still shown).
// The range of n rounds misses the middle of their spread by chance in one
// cell of 2^(n-1) (all n on one side of it): one of 16 with five rounds, so
// that a run of five rounds shows three cells of 48 outside on average
// however sound the figures; one of 256 with nine, hence nine rounds.
// Goal: at most 1.5x at 100,000 for every call whose answer does not grow.
//
// Run: ./build/bench/growth_bench                  (all sizes and calls; the
//      first run makes the databases: about a minute for the invoices of the
//      library, and the copies)
//      WCV_GROWTH_SIZES=0,10000 WCV_GROWTH_CALLS='Doc_Create|none found' WCV_GROWTH_ROUNDS=9
//        ./build/bench/growth_bench
//      (the sizes; the calls whose names the regular expression finds, the
//      road of create, finalize and pay always running; the rounds)
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "bench_company.hpp"
#include "bench_settings.hpp"
#include "library/company_database.hpp"
#include "platform/db/backend.hpp"
#include "platform/db/db.hpp"
#include "platform/db/schema_files.hpp"
#include "platform/db/sqlite_backend.hpp"
#include "stock/balances.hpp"
#include "wcorvelin/clients.hpp"
#include "wcorvelin/docs.hpp"
#include "wcorvelin/items.hpp"
#include "wcorvelin/readings.hpp"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kSeed = 1000;   // invoices made through the library
constexpr int kLines = 10;    // lines of an invoice
constexpr int kClients = 100; // C1 .. C100 buy; C0 never does
constexpr int kItems = 50;
const std::string kDatabase = "GROWTH";

[[noreturn]] void die(const std::string& what) {
    std::fprintf(stderr, "growth bench: %s\n", what.c_str());
    std::abort();
}

double cpuNow() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

std::string schemaDigest() {
    std::size_t h = 1469598103934665603ull;
    for (std::size_t i = 0; i < wcv::db::schema::fileCount; ++i)
        h = h * 1099511628211ull ^ std::hash<std::string_view>{}(wcv::db::schema::files[i].text);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%016zx", h);
    return buf;
}

std::string year() { return std::to_string(wcv::Date::now().year()); }

// The company signs invoices and receipts in communicated series of this
// year and pays with receipts of type RC; clients C0 to C100.
void prepareCompany(const std::string& server) {
    wcv::db::Connection c;
    c.open(server, "", "", kDatabase);
    wcv::bench::signedInvoicesAndReceipts(c, "GROWTH");
    for (int i = 0; i <= kClients; ++i)
        c.execute("Insert Into Clientes (Codigo, Descricao, Morada, Local, CodPost, Pais, Contribuinte, Situacao, "
                  "TipoCli) Values (?, ?, 'Rua do Comércio, 1', 'Lisboa', '1000-001', 'PT', ?, '1', '1')",
                  {"C" + std::to_string(i), "Cliente " + std::to_string(i) + " Lda.",
                   std::to_string(500000000 + i)});
}

std::shared_ptr<wcv::cInvoice> invoice(int n) {
    auto inv = std::make_shared<wcv::cInvoice>();
    inv->Client->Code = "C" + std::to_string(1 + n % kClients);
    inv->Client->ClientName = "Cliente " + std::to_string(1 + n % kClients) + " Lda.";
    for (int i = 0; i < kLines; ++i) {
        auto l = std::make_shared<wcv::cItem>();
        l->ProductName = "Artigo de crescimento " + std::to_string((n + i * 7) % kItems);
        l->ProductDescription = l->ProductName;
        l->Quantity = wcv::Currency::fromInt(1 + i);
        l->UnitPrice = wcv::Currency::fromDouble(10.25 + i);
        l->Tax->Id = "01";
        inv->Items->AddObject(l);
    }
    return inv;
}

struct Made {
    std::string draftId, finalKey;
    double create = 0, finalize = 0, pay = 0; // processor seconds
};

// One invoice created, finalized and paid in full.
Made road(wcv::Docs& docs, const std::string& server, int n) {
    Made m;
    auto inv = invoice(n);
    std::string id, kind = "Invoice", state = "finalized", pc, mech = "NU", obs = "Pagamento";
    double t = cpuNow();
    auto made = docs.Doc_Create_Update(server, "", "", kDatabase, id, kind, inv);
    m.create = cpuNow() - t;
    if (made->int_Error) die("Doc_Create_Update: " + made->int_ErrorDesc);
    t = cpuNow();
    auto fin = docs.Doc_ChangeState(server, "", "", kDatabase, kind, id, state, pc);
    m.finalize = cpuNow() - t;
    if (fin->int_Error) die("Doc_ChangeState: " + fin->int_ErrorDesc);
    wcv::Currency amount = fin->Total;
    t = cpuNow();
    auto paid = docs.Doc_Pay(server, "", "", kDatabase, kind, id, amount, mech, obs);
    m.pay = cpuNow() - t;
    if (paid->int_Error) die("Doc_Pay: " + paid->int_ErrorDesc);
    m.draftId = id;
    m.finalKey = fin->Id.size() == 36 ? id : fin->Id;
    return m;
}

// ---- raw sqlite3 ---------------------------------------------------------------

sqlite3* rawOpen(const std::string& file) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) die("cannot open " + file);
    wcv::db::sqlite::registerFunctions(db); // the schema's CI_AS collation
    sqlite3_busy_timeout(db, 90000);
    return db;
}

void rawExec(sqlite3* db, const std::string& sql) {
    char* err = nullptr;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
        std::string e = err ? err : "?";
        sqlite3_free(err);
        die(sql.substr(0, 300) + ": " + e);
    }
}

std::vector<std::string> columnsOf(sqlite3* db, const std::string& table) {
    std::vector<std::string> out;
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, ("Select name, pk From pragma_table_info('" + table + "')").c_str(), -1, &st, nullptr);
    while (sqlite3_step(st) == SQLITE_ROW)
        if (sqlite3_column_int(st, 1) == 0) out.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
    sqlite3_finalize(st);
    return out;
}

// A number column moved on by the generation's offset (an empty or
// non-numeric text stays as it is).
std::string moved(const std::string& column) {
    return "Case When " + column + " Glob '[0-9]*' Then printf('%0' || length(" + column + ") || 'd', Cast(" + column +
           " As Integer) + :off) Else " + column + " End";
}

// The copy of generation g of every row of the year's documents that the
// library made (numbers 1 to kSeed of each type).
void copyGeneration(sqlite3* db, int g, long offset = -1) {
    struct Source {
        const char* table;
        const char* where;
    };
    const Source sources[] = {
        {"MovProduto", "Ano = :year And Numero <> '' And Cast(Numero As Integer) Between 1 And :seed"},
        {"MovCliente", "Ano = :year And Cast(Numero As Integer) Between 1 And :seed"},
        {"MovCaixa", "Ano = :year And Cast(Numero As Integer) Between 1 And :seed"},
        {"DadosTransporte", "Ano = :year And Cast(Numero As Integer) Between 1 And :seed"},
        {"LogGeral", "Ano = :year And Numero <> '' And Cast(Numero As Integer) Between 1 And :seed"},
        {"ImpostosMovProduto", "Ano = :year And Cast(Numero As Integer) Between 1 And :seed"},
        {"Atribui", "Ano0 = :year And Cast(Num0 As Integer) Between 1 And :seed"},
    };
    for (const Source& s : sources) {
        const auto cols = columnsOf(db, s.table);
        std::string list, exprs;
        for (const std::string& c : cols) {
            std::string e = c;
            if (c == "Numero" || c == "Num0" || c == "Num1") e = moved(c);
            else if (c == "DocID") e = "Case When length(DocID) = 36 Then substr(DocID, 1, 24) || printf('%012d', :g) Else DocID End";
            else if (c == "Identifica") e = "Case When ifnull(Identifica, '') = '' Then Identifica Else Identifica || '.' || :g End";
            else if (c == "NumDocAT")
                e = "Case When instr(NumDocAT, '/') > 0 Then substr(NumDocAT, 1, instr(NumDocAT, '/')) || " + moved("Numero") +
                    " Else NumDocAT End";
            else if (c == "ATCUD")
                e = "Case When instr(ATCUD, '-') > 0 Then substr(ATCUD, 1, instr(ATCUD, '-')) || (Cast(Numero As Integer) "
                    "+ :off) Else ATCUD End";
            list += (list.empty() ? "" : ", ") + c;
            exprs += (exprs.empty() ? "" : ", ") + e;
        }
        std::string sql = "Insert Into " + std::string(s.table) + " (" + list + ") Select " + exprs + " From " +
                          s.table + " Where " + s.where;
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK)
            die(std::string(s.table) + ": " + sqlite3_errmsg(db));
        auto bind = [&](const char* name, long v) {
            if (int i = sqlite3_bind_parameter_index(st, name)) sqlite3_bind_int64(st, i, v);
        };
        bind(":off", offset >= 0 ? offset : static_cast<long>(g) * kSeed);
        bind(":g", g);
        bind(":seed", kSeed);
        const std::string y = year();
        if (int i = sqlite3_bind_parameter_index(st, ":year")) sqlite3_bind_text(st, i, y.c_str(), -1, SQLITE_TRANSIENT);
        if (sqlite3_step(st) != SQLITE_DONE) die(std::string(s.table) + ": " + sqlite3_errmsg(db));
        sqlite3_finalize(st);
    }
}

// A complete copy of the database `from` in the file `to` (its WAL's
// commits included).
void copyDatabase(const std::string& from, const std::string& to) {
    if (const std::string error = wcv::bench::copyDatabase(from, to); !error.empty()) die(error);
}

long countOf(sqlite3* db, const std::string& sql) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) die(sql + ": " + sqlite3_errmsg(db));
    const std::string y = year();
    if (int i = sqlite3_bind_parameter_index(st, ":year")) sqlite3_bind_text(st, i, y.c_str(), -1, SQLITE_TRANSIENT);
    if (sqlite3_step(st) != SQLITE_ROW) die(sql + ": " + sqlite3_errmsg(db));
    const long n = sqlite3_column_int64(st, 0);
    sqlite3_finalize(st);
    return n;
}

// What a database of `documents` invoices must hold before anything is
// measured on it: that many finalized invoices of the year (client-account
// headers), ten lines each, and no draft (a line without a number).
void checkContents(const std::string& file, long documents) {
    sqlite3* db = rawOpen(file);
    const long invoices = countOf(db, "Select Count(*) From MovCliente Where Tipo = 'FA' And Ano = :year");
    const long lines =
        countOf(db, "Select Count(*) From MovProduto Where Tipo = 'FA' And Ano = :year And IfNull(Numero, '') <> ''");
    const long drafts = countOf(db, "Select Count(*) From MovProduto Where IfNull(Numero, '') = ''");
    sqlite3_close_v2(db);
    if (invoices != documents || lines != documents * kLines || drafts != 0)
        die(file + " holds " + std::to_string(invoices) + " invoices, " + std::to_string(lines) + " lines and " +
            std::to_string(drafts) + " draft lines; expected " + std::to_string(documents) + ", " +
            std::to_string(documents * kLines) + " and none");
    std::printf("checked %s: %ld invoices, %ld lines, no draft\n", file.c_str(), invoices, lines);
}

struct Database {
    fs::path folder;
    std::string server;
};

// The kept database of `documents` finalized and paid invoices (made once:
// in a folder of its own, moved into place when complete and checked, so
// that a run that stops halfway or a second run at the same time leaves no
// half-made database behind).
Database keptDatabase(long documents) {
    wcv::bench::useBenchSettings();
    Database d;
    d.folder = fs::temp_directory_path() / ("wcv-growth-bench-v2-" + schemaDigest() + "-" + year() + "-" +
                                            (documents < 0 ? "seed" : std::to_string(documents)));
    d.server = "sqlite:" + d.folder.string();
    if (fs::exists(d.folder / "ready")) return d;
    const auto t0 = Clock::now();
    const fs::path part = d.folder.string() + ".part-" + std::to_string(::getpid());
    std::error_code ec;
    fs::remove_all(part, ec);
    const std::string file = (part / (kDatabase + ".sqlite")).string();
    if (documents <= 0) {
        wcv::db::createCompanyDatabase(part.string(), kDatabase);
        prepareCompany("sqlite:" + part.string());
        // The seed (a negative size): the invoices the copies are made of.
        wcv::Docs docs;
        for (int n = 0; n < -documents; ++n) road(docs, "sqlite:" + part.string(), n);
        // The library's connections let go of the file before it is moved.
        wcv::db::detail::dropPooledConnections(file);
    } else {
        // The thousand invoices of the library, made once for every size.
        const Database seed = keptDatabase(-kSeed);
        fs::create_directories(part);
        copyDatabase((seed.folder / (kDatabase + ".sqlite")).string(), file);
        sqlite3* db = rawOpen(file);
        rawExec(db, "BEGIN");
        const int generations = static_cast<int>(documents / kSeed);
        for (int g = 1; g < generations; ++g) copyGeneration(db, g);
        char last[24];
        std::snprintf(last, sizeof last, "%08ld", documents);
        rawExec(db, std::string("Update TabTipoMov Set UltNumero = '") + last + "' Where Codigo In ('FA', 'RC')");
        rawExec(db, "COMMIT");
        sqlite3_close_v2(db);
    }
    // Everything in the main file: the folder is then the whole database.
    sqlite3* db = rawOpen(file);
    rawExec(db, "PRAGMA wal_checkpoint(TRUNCATE)");
    sqlite3_close_v2(db);
    checkContents(file, documents < 0 ? -documents : documents);
    std::ofstream(part / "ready") << "ready\n";
    fs::rename(part, d.folder, ec);
    if (ec) fs::remove_all(part, ec); // made meanwhile by another run
    std::printf("made %s in %.0f s\n", d.folder.c_str(), std::chrono::duration<double>(Clock::now() - t0).count());
    return d;
}

// The folders of this run's working copies, removed at the end.
std::vector<fs::path>& workingFolders() {
    static std::vector<fs::path> folders;
    return folders;
}

// The database measured: a complete copy of the kept one, made for this run
// (the calls add documents to it), checked before anything is measured.
Database database(long documents) {
    const Database kept = keptDatabase(documents);
    std::string t = (fs::temp_directory_path() / "wcv-growth-run-XXXXXX").string();
    if (!mkdtemp(t.data())) die("cannot make a working folder");
    workingFolders().push_back(t);
    Database d{t, "sqlite:" + t};
    const std::string file = (d.folder / (kDatabase + ".sqlite")).string();
    copyDatabase((kept.folder / (kDatabase + ".sqlite")).string(), file);
    checkContents(file, documents);
    return d;
}

// ---- the calls -------------------------------------------------------------------

struct Figure {
    double cpu = 0, wall = 0; // seconds per call
    long rows = 0;            // rows of the answer (for answers that grow)
};
// call -> size -> one figure per round
std::map<std::string, std::map<long, std::vector<Figure>>> figures;
// call -> size -> one figure per pass of the direct timing (one after each round)
std::map<std::string, std::map<long, std::vector<Figure>>> direct;
bool timingDirectly = false;
// size -> the last invoice the road made on that database
std::map<long, Made> lastMade;
std::vector<std::string> order; // calls in the order first measured

// While the process warms up: nothing is noted.
bool warming = false;

void note(const std::string& call, long size, const Figure& f) {
    if (warming) return;
    if (timingDirectly) {
        direct[call][size].push_back(f);
        return;
    }
    if (!figures.count(call)) order.push_back(call);
    figures[call][size].push_back(f);
}

// The calls to measure: those whose name the regular expression in
// WCV_GROWTH_CALLS finds (all when it is not set).
// While a call is timed directly, only that call (the three calls of the
// road are timed together: each invoice is created, finalized and paid).
std::string directCall;

bool ofTheRoad(const std::string& call) { return call.rfind("Doc_", 0) == 0; }

bool wanted(const std::string& call) {
    if (timingDirectly) return call == directCall || (ofTheRoad(call) && ofTheRoad(directCall));
    static const char* env = std::getenv("WCV_GROWTH_CALLS");
    static const std::regex re(env ? env : "", std::regex::ECMAScript | std::regex::icase);
    return !env || std::regex_search(call, re);
}

// `runs` calls of `fn` after one to warm up; fn answers the rows of its answer.
void measure(const std::string& call, long size, int runs, const std::function<long()>& fn) {
    if (!wanted(call)) return;
    fn();
    long rows = 0;
    const double c0 = cpuNow();
    const auto w0 = Clock::now();
    for (int r = 0; r < runs; ++r) rows = fn();
    note(call, size,
         {(cpuNow() - c0) / runs, std::chrono::duration<double>(Clock::now() - w0).count() / runs, rows});
}

long docsGet(wcv::Docs& docs, const std::string& server, std::string kind, std::string id, std::string status,
             std::string from, std::string to, std::string dueFrom, std::string dueTo, std::string valueFrom,
             std::string valueTo, std::string client, bool customer, bool linked, std::string country) {
    std::string text, fiscal;
    auto got = docs.Docs_Get(server, "", "", kDatabase, kind, id, text, status, from, to, dueFrom, dueTo, valueFrom,
                             valueTo, linked, client, customer, country, fiscal);
    for (const auto& d : *got)
        if (d->int_Error) die("Docs_Get: " + d->int_ErrorDesc);
    return got->Count();
}

// One round of every call on the database of `size` documents.
void round(long size, const std::string& server, int seq, int runs, int roadRuns) {
    wcv::Docs docs;
    wcv::Clientes clients;
    wcv::Produtos items;
    wcv::LeiturasOP readings;

    // The road: create, finalize, pay (it also makes the documents that
    // the reads below look for; without it, roadRuns 0, they read those of
    // the size's last road).
    Figure create, finalize, pay;
    Made& last = lastMade[size];
    if (roadRuns > 0) {
        const auto w0 = Clock::now();
        road(docs, server, seq * (roadRuns + 1)); // warm
        for (int r = 0; r < roadRuns; ++r) {
            last = road(docs, server, seq * (roadRuns + 1) + 1 + r);
            create.cpu += last.create / roadRuns;
            finalize.cpu += last.finalize / roadRuns;
            pay.cpu += last.pay / roadRuns;
        }
        const double roadWall = std::chrono::duration<double>(Clock::now() - w0).count() / roadRuns;
        create.wall = finalize.wall = pay.wall = roadWall / 3;
        for (const auto& [call, f] : {std::pair<std::string, Figure>{"Doc_Create_Update (10-line draft)", create},
                                      {"Doc_ChangeState (finalize)", finalize},
                                      {"Doc_Pay (receipt)", pay}})
            if (wanted(call)) note(call, size, f);
    }
    if (last.draftId.empty()) die("no road has run on the database of " + std::to_string(size) + " invoices");

    // Orders: create, then convert into a working document.
    std::vector<std::string> orderIds;
    const std::string orderCreate = "Order_Create_Update (2 lines)",
                      orderChange = "Order_ChangeState (into a working document)";
    auto makeOrder = [&] {
        auto o = std::make_shared<wcv::cInvoice>();
        o->Client->Code = "C7";
        o->Client->ClientName = "Cliente 7 Lda.";
        auto full = invoice(7);
        for (std::int32_t i = 1; i <= 2; ++i) o->Items->AddObject(full->Items->Item(i));
        std::string id, tipo;
        auto made = docs.Order_Create_Update(server, "", "", kDatabase, id, tipo, o);
        if (made->int_Error) die("Order_Create_Update: " + made->int_ErrorDesc);
        orderIds.push_back(id);
        return 1L;
    };
    if (wanted(orderCreate)) measure(orderCreate, size, runs, makeOrder);
    else if (wanted(orderChange))
        for (int r = 0; r <= runs; ++r) makeOrder();
    else if (wanted("Orders_Get (one order)")) makeOrder();
    std::size_t next = 0;
    measure(orderChange, size, runs, [&] {
        std::string id = orderIds.at(next++), state = "Finalized";
        auto fin = docs.Order_ChangeState(server, "", "", kDatabase, id, state);
        if (fin->int_Error) die("Order_ChangeState: " + fin->int_ErrorDesc);
        return 1L;
    });
    measure("Orders_Get (one order)", size, runs, [&] {
        std::string tipo, id = orderIds.front(), e1, e2, e3, e4, e5, e6, e7, e8, e9;
        wcv::Variant like{std::string()};
        return static_cast<long>(
            docs.Orders_Get(server, "", "", kDatabase, tipo, id, e1, e2, e3, e4, e5, e6, e7, e8, e9, like)->Count());
    });

    // Docs_Get in each mode; the empty answers first.
    const std::string inv = "Invoice", none;
    measure("Docs_Get by DocID", size, runs,
            [&] { return docsGet(docs, server, inv, last.draftId, none, none, none, none, none, none, none, none, false, false, none); });
    measure("Docs_Get by key", size, runs,
            [&] { return docsGet(docs, server, inv, last.finalKey, none, none, none, none, none, none, none, none, false, false, none); });
    measure("Docs_Get by key, none found", size, runs,
            [&] { return docsGet(docs, server, inv, "FA999999991999", none, none, none, none, none, none, none, none, false, false, none); });
    measure("Docs_Get by dates, none found", size, runs,
            [&] { return docsGet(docs, server, inv, none, none, "2000-01-01", "2000-12-31", none, none, none, none, none, false, false, none); });
    measure("Docs_Get by due dates, none found", size, runs,
            [&] { return docsGet(docs, server, inv, none, none, none, none, "2000-01-01", "2000-12-31", none, none, none, false, false, none); });
    measure("Docs_Get by values, none found", size, runs,
            [&] { return docsGet(docs, server, inv, none, none, none, none, none, none, "987654321", "987654322", none, false, false, none); });
    measure("Docs_Get by country, none found", size, runs,
            [&] { return docsGet(docs, server, inv, none, none, none, none, none, none, none, none, none, false, false, "XX"); });
    measure("Docs_Get drafts (none)", size, runs,
            [&] { return docsGet(docs, server, inv, none, "draft", none, none, none, none, none, none, none, false, false, none); });
    measure("Docs_Get customer mode, client without documents", size, runs,
            [&] { return docsGet(docs, server, inv, none, none, none, none, none, none, none, none, "C0", true, false, none); });
    measure("Docs_Get linked mode (the receipt of an invoice)", size, runs,
            [&] { return docsGet(docs, server, inv, last.finalKey, none, none, none, none, none, none, none, none, false, true, none); });
    measure("Docs_Get customer mode, a busy client (grows)", size, 2,
            [&] { return docsGet(docs, server, inv, none, "final", none, none, none, none, none, none, "C5", true, false, none); });

    // Clients: balances and statements.
    measure("getSaldoCliente, client without documents", size, runs, [&] {
        auto s = clients.getSaldoCliente(server, "", "", kDatabase, "C0");
        if (s->int_Error) die("getSaldoCliente: " + s->int_ErrorDesc);
        return 1L;
    });
    measure("getSaldoCliente, a busy client (its documents grow)", size, runs, [&] {
        auto s = clients.getSaldoCliente(server, "", "", kDatabase, "C5");
        if (s->int_Error) die("getSaldoCliente: " + s->int_ErrorDesc);
        return 1L;
    });
    measure("getExtractoCliente, a busy client, a period without documents", size, runs, [&] {
        auto s = clients.getExtractoCliente(server, "", "", kDatabase, "C5", "2000-01-01", "2000-12-31");
        if (s->int_Error) die("getExtractoCliente: " + s->int_ErrorDesc);
        return static_cast<long>(s->Detalhe->Count());
    });

    // Items with their stock (sums over every item's lines: they grow).
    measure("Items_ListAll with stock (sums grow with each item's lines)", size, 2, [&] {
        auto l = items.Items_ListAll(server, "", "", kDatabase, "", "", "", false, false, false, false, "", 2);
        return static_cast<long>(l->Count());
    });
    measure("Items_ListAllCustomer (client without documents)", size, 2, [&] {
        auto l = items.Items_ListAllCustomer(server, "", "", kDatabase, "", "", "", false, false, false, false, "", 2,
                                             "C0", false, "", false);
        return static_cast<long>(l->Count());
    });

    // One busy item (a tenth of the lines of every invoice name it): its
    // read with stock, and the balance the line writer asks before an exit.
    std::string busyItem, busyWarehouse, busyLocation;
    {
        wcv::db::Connection c;
        c.open(server, "", "", kDatabase);
        auto rs = c.openRecordset("Select Top 1 Produtos.Codigo As Codigo, MovProduto.Armazem As Armazem, "
                                  "MovProduto.Localizacao As Localizacao From Produtos Inner Join MovProduto On "
                                  "MovProduto.Codigo = Produtos.Codigo Where Produtos.Descricao = ?",
                                  {std::string("Artigo de crescimento 3")});
        if (rs.eof()) die("no line of the busy item");
        busyItem = rs.value("Codigo").toString();
        busyWarehouse = rs.value("Armazem").toString();
        busyLocation = rs.value("Localizacao").toString();
    }
    measure("Items_getItemByID with stock (a busy item)", size, runs, [&] {
        auto i = items.Items_getItemByID(server, "", "", kDatabase, busyItem, false);
        if (i->int_Error) die("Items_getItemByID: " + i->int_ErrorDesc);
        return 1L;
    });
    measure("stock check of the line writer (SaldoProduto_ProArmLoc, a busy item)", size, runs, [&] {
        wcv::db::Connection c;
        c.open(server, "", "", kDatabase);
        wcv::stock::FiltrosSaldo f;
        f.Produto = busyItem;
        f.Armazem = busyWarehouse;
        f.Localizacao = busyLocation;
        return wcv::stock::ObtemSaldoProduto(c, f) > wcv::Currency() ? 1L : 0L;
    });

    // Readings (they do not grow with the documents).
    measure("ListIdentificadores (readings of a client)", size, runs, [&] {
        return static_cast<long>(readings.ListIdentificadores(server, "", "", kDatabase, "C0", "", "")->Count());
    });
}

// A list of numbers from the environment, or the default.
std::vector<long> numbers(const char* name, std::vector<long> fallback) {
    const char* env = std::getenv(name);
    if (!env || !*env) return fallback;
    std::vector<long> out;
    for (const char* p = env; *p;) {
        char* end = nullptr;
        const long v = std::strtol(p, &end, 10);
        if (end == p) die(std::string(name) + ": not a list of numbers: " + env);
        out.push_back(v);
        p = *end == ',' ? end + 1 : end;
    }
    return out;
}

// size -> the invoices of the year its database held when the run ended
std::map<long, long> heldAtEnd;
long roundsRun = 0;

// Every size measured in each round, the rounds one after another and each
// starting at the next size, so that a change in the machine's load reaches
// every size alike. After each round, a pass of the direct timing: each call
// timed as one would time it by hand, that call alone at every size one
// after the other (the pass starting at the same size as the round), the
// sizes measured within a few hundredths of a second of each other, so
// that each pass's ratio bears one moment's load. The passes come between
// the rounds rather than after them, so that both find the databases as
// full: the road adds its invoices to every size in each round (on the
// smallest database that is most of what it holds), and a call's cost there
// can follow them.
void growth(benchmark::State& state) {
    const std::vector<long> sizes = numbers("WCV_GROWTH_SIZES", {0, 10000, 100000});
    const long rounds = numbers("WCV_GROWTH_ROUNDS", {9}).front();
    if (rounds < 1) die("WCV_GROWTH_ROUNDS: at least one round");
    roundsRun = rounds;
    std::vector<Database> bases;
    for (long size : sizes) bases.push_back(database(size));
    double total = 0;
    int seq = 0;
    // A round of every size, not noted, before the first: the process's
    // first calls (its memos, caches and pages of code, each database's
    // first connection) would otherwise weigh on whichever size the first
    // round starts at, and widen the rounds' range on one side.
    warming = true;
    for (std::size_t k = 0; k < sizes.size(); ++k) round(sizes[k], bases[k].server, seq++, 10, 10);
    warming = false;
    for (long r = 0; r < rounds; ++r) {
        for (std::size_t i = 0; i < sizes.size(); ++i) {
            const std::size_t k = (i + static_cast<std::size_t>(r)) % sizes.size();
            const double c0 = cpuNow();
            round(sizes[k], bases[k].server, seq++, 10, 10);
            total += cpuNow() - c0;
        }
        // The direct pass: the reads read the documents of the round's road
        // (no road of their own, which would add ten invoices for each call);
        // the three calls of the road are timed together, as one road.
        timingDirectly = true;
        bool roadTimed = false;
        for (const std::string& call : std::vector<std::string>(order)) {
            const bool road = ofTheRoad(call);
            if (road && roadTimed) continue;
            roadTimed = roadTimed || road;
            directCall = call;
            for (std::size_t i = 0; i < sizes.size(); ++i) {
                const std::size_t k = (i + static_cast<std::size_t>(r)) % sizes.size();
                const double c0 = cpuNow();
                round(sizes[k], bases[k].server, seq++, 10, road ? 10 : 0);
                total += cpuNow() - c0;
            }
        }
        timingDirectly = false;
    }
    for (std::size_t k = 0; k < sizes.size(); ++k) {
        sqlite3* db = rawOpen((bases[k].folder / (kDatabase + ".sqlite")).string());
        heldAtEnd[sizes[k]] = countOf(db, "Select Count(*) From MovCliente Where Tipo = 'FA' And Ano = :year");
        sqlite3_close_v2(db);
    }
    for (auto _ : state) state.SetIterationTime(total);
}
BENCHMARK(growth)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// The least and greatest of a list (both 0 when it is empty).
std::pair<double, double> span(const std::vector<double>& v) {
    if (v.empty()) return {0, 0};
    return {*std::min_element(v.begin(), v.end()), *std::max_element(v.begin(), v.end())};
}

// The ratios of size `s` to the smallest size within each round (or pass):
// both measured in it.
std::vector<double> ratiosWithin(const std::map<long, std::vector<Figure>>& bySize, long base, long s) {
    std::vector<double> out;
    const auto b = bySize.find(base), it = bySize.find(s);
    if (b == bySize.end() || it == bySize.end()) return out;
    for (std::size_t r = 0; r < it->second.size() && r < b->second.size(); ++r)
        if (b->second[r].cpu > 0) out.push_back(it->second[r].cpu / b->second[r].cpu);
    return out;
}

// Whether the answer grows with the year: the rows it returns differ
// between the sizes.
bool answerGrows(const std::map<long, std::vector<Figure>>& bySize) {
    const long firstRows = bySize.begin()->second.front().rows;
    for (const auto& [s, v] : bySize)
        if (v.front().rows != firstRows) return true;
    return false;
}

void printTable() {
    if (figures.empty()) return;
    std::vector<long> sizes;
    for (const auto& [size, f] : figures.begin()->second) sizes.push_back(size);
    std::printf("\nprocessor time per call, the median of the rounds (their least in brackets); the ratio of the "
                "medians to the smallest database; the noise of the rounds (the least and greatest of the ratios "
                "within one round); the direct timing (the call alone, in as many passes over the sizes as rounds): "
                "the median of the ratios within one pass, their least and greatest in brackets, '!' when that "
                "median falls outside the rounds' range:\n");
    std::printf("%-62s", "call");
    for (long s : sizes) std::printf(" %22s", std::to_string(s).c_str());
    for (long s : sizes)
        if (s != sizes.front()) {
            const std::string k = std::to_string(s / 1000) + "k";
            std::printf(" %8s %17s %25s", ("x" + k).c_str(), ("rounds " + k).c_str(), ("direct " + k).c_str());
        }
    std::printf("\n");
    auto cpuOf = [](const std::vector<Figure>& v) {
        std::vector<double> c;
        for (const Figure& f : v) c.push_back(f.cpu);
        return c;
    };
    int cells = 0, agree = 0, overlap = 0;
    for (const std::string& call : order) {
        const auto& bySize = figures[call];
        const bool grows = answerGrows(bySize);
        std::printf("%-62s", call.c_str());
        for (long s : sizes) {
            auto it = bySize.find(s);
            if (it == bySize.end()) {
                std::printf(" %22s", "-");
                continue;
            }
            const auto c = cpuOf(it->second);
            char cell[64];
            std::snprintf(cell, sizeof cell, "%.3f (%.3f) ms", median(c) * 1e3,
                          *std::min_element(c.begin(), c.end()) * 1e3);
            std::printf(" %22s", cell);
        }
        const auto base = bySize.find(sizes.front());
        const double baseCpu = base == bySize.end() ? 0 : median(cpuOf(base->second));
        for (long s : sizes) {
            if (s == sizes.front()) continue;
            auto it = bySize.find(s);
            if (it == bySize.end() || baseCpu <= 0) {
                std::printf(" %8s %17s %25s", "-", "-", "-");
                continue;
            }
            std::printf(" %7.2fx", median(cpuOf(it->second)) / baseCpu);
            const std::vector<double> within = ratiosWithin(bySize, sizes.front(), s);
            const auto [lo, hi] = span(within);
            char cell[96];
            if (within.empty()) std::snprintf(cell, sizeof cell, "-");
            else std::snprintf(cell, sizeof cell, "%.2f-%.2fx", lo, hi);
            std::printf(" %17s", cell);
            const auto d = direct.find(call);
            const std::vector<double> passes =
                d == direct.end() ? std::vector<double>{} : ratiosWithin(d->second, sizes.front(), s);
            if (passes.empty() || within.empty()) {
                std::printf(" %25s", "-");
                continue;
            }
            const double m = median(passes);
            const auto [dlo, dhi] = span(passes);
            const bool inside = m >= lo && m <= hi;
            std::snprintf(cell, sizeof cell, "%.2fx (%.2f-%.2fx)%s", m, dlo, dhi, inside ? "" : "!");
            std::printf(" %25s", cell);
            if (!grows) {
                ++cells;
                agree += inside;
                overlap += dlo <= hi && dhi >= lo;
            }
        }
        if (grows) std::printf("  answer grows: not counted");
        std::printf("\n");
        // Answers that grow: the cost per returned row.
        if (grows) {
            std::printf("%-62s", "  per returned row");
            for (long s : sizes) {
                auto it = bySize.find(s);
                const long rows = it == bySize.end() ? 0 : it->second.back().rows;
                if (rows == 0) std::printf(" %22s", "-");
                else {
                    char cell[64];
                    std::snprintf(cell, sizeof cell, "%.4f ms (%ld)", median(cpuOf(it->second)) * 1e3 / rows, rows);
                    std::printf(" %22s", cell);
                }
            }
            std::printf("\n");
        }
    }
    if (cells > 0) {
        std::printf("\ndirect timings within the rounds' noise: %d of %d cells\n", agree, cells);
        std::printf("(by chance alone the range of %ld rounds misses the middle of their spread in one cell of %.0f)\n",
                    roundsRun, std::pow(2.0, static_cast<double>(roundsRun - 1)));
        std::printf("direct timings' range overlapping the rounds' range: %d of %d cells\n", overlap, cells);
    }
    std::printf("invoices of the year held at the end of the run (the road's added to each size):");
    for (const auto& [size, held] : heldAtEnd) std::printf(" %ld: %ld", size, held);
    std::printf("\n");
}

// ---- one process while the company grows ----------------------------------------
//
// WCV_GROWTH_ONE_PROCESS=1 ./build-bench/bench/growth_bench
//   A host process started on an empty company and left running while the
//   company grows: this process makes the company, measures every call of
//   the rounds above on it, makes the thousand invoices of the seed through
//   the library, then grows the company by SQL copies of them (on a
//   connection of its own, the library's connections staying open and warm)
//   to each size of WCV_GROWTH_SIZES (0,1000,10000,100000 unless it says),
//   and measures every call again at each size. Beside each round, a fresh
//   process (this program run again, with WCV_GROWTH_FRESH) measures the
//   same calls on the same file at that size, after a round of its own to
//   warm up. Printed: this process's processor time per call at each size
//   and the fresh processes' (medians of WCV_GROWTH_ROUNDS rounds, five
//   unless it says), their ratio, and this process's ratio to the empty
//   company. Goal: both at most 1.5x for every call whose answer does not
//   grow.

std::map<std::string, std::map<long, std::vector<Figure>>> freshFigures;

// The child: one round to warm up, one noted, its figures written to a file.
int freshProcess(const char* job) {
    std::vector<std::string> part;
    for (std::string_view rest = job;;) {
        const std::size_t tab = rest.find('\t');
        part.emplace_back(rest.substr(0, tab));
        if (tab == std::string_view::npos) break;
        rest.remove_prefix(tab + 1);
    }
    if (part.size() != 4) die(std::string("WCV_GROWTH_FRESH: server, size, sequence and file: ") + job);
    wcv::bench::useBenchSettings();
    const long size = std::atol(part[1].c_str());
    const int seq = std::atoi(part[2].c_str());
    warming = true;
    round(size, part[0], seq, 10, 10);
    warming = false;
    round(size, part[0], seq + 1, 10, 10);
    std::ofstream out(part[3]);
    for (const std::string& call : order)
        for (const Figure& f : figures[call][size]) out << call << '\t' << f.cpu << '\t' << f.rows << '\n';
    return out ? 0 : 1;
}

// The last number of the invoices and receipts (the larger of the two).
long lastNumber(sqlite3* db) {
    return countOf(db, "Select Max(Cast(UltNumero As Integer)) From TabTipoMov Where Codigo In ('FA', 'RC')");
}

long invoicesHeld(const std::string& file) {
    sqlite3* db = rawOpen(file);
    const long n = countOf(db, "Select Count(*) From MovCliente Where Tipo = 'FA' And Ano = :year");
    sqlite3_close_v2(db);
    return n;
}

// Grows the company to at least `size` invoices: the seed's invoices made
// through the library up to the thousandth number, then copies of them
// numbered on from the last number.
void growTo(long size, const std::string& server, const std::string& file, int& generation) {
    if (size <= 0) return;
    const auto t0 = Clock::now();
    {
        sqlite3* db = rawOpen(file);
        const long last = lastNumber(db);
        sqlite3_close_v2(db);
        if (last > kSeed) {
            if (invoicesHeld(file) < kSeed) die("the rounds made more than the seed's numbers: fewer rounds");
        } else {
            wcv::Docs docs;
            for (long n = last; n < kSeed; ++n) road(docs, server, static_cast<int>(n));
        }
    }
    sqlite3* db = rawOpen(file);
    while (true) {
        const long held = countOf(db, "Select Count(*) From MovCliente Where Tipo = 'FA' And Ano = :year");
        if (held >= size) break;
        rawExec(db, "BEGIN");
        const long offset = lastNumber(db);
        copyGeneration(db, ++generation, offset);
        char last[24];
        std::snprintf(last, sizeof last, "%08ld", offset + kSeed);
        rawExec(db, std::string("Update TabTipoMov Set UltNumero = '") + last + "' Where Codigo In ('FA', 'RC')");
        rawExec(db, "COMMIT");
    }
    // The copies' pages moved from the WAL into the file, as the library's
    // own commits move them a thousand pages at a time: the copies are the
    // bench's, not the process's, and a WAL of a million frames would make
    // every page read of both processes search it.
    rawExec(db, "PRAGMA wal_checkpoint(TRUNCATE)");
    sqlite3_close_v2(db);
    std::printf("grown to %ld invoices in %.0f s\n", invoicesHeld(file),
                std::chrono::duration<double>(Clock::now() - t0).count());
    std::fflush(stdout);
}

int oneProcess() {
    const std::vector<long> sizes = numbers("WCV_GROWTH_SIZES", {0, 1000, 10000, 100000});
    const long rounds = numbers("WCV_GROWTH_ROUNDS", {5}).front();
    if (sizes.empty() || sizes.front() != 0 || !std::is_sorted(sizes.begin(), sizes.end()))
        die("WCV_GROWTH_SIZES: from 0 up");
    wcv::bench::useBenchSettings();
    std::string t = (fs::temp_directory_path() / "wcv-growth-one-XXXXXX").string();
    if (!mkdtemp(t.data())) die("cannot make a working folder");
    workingFolders().push_back(t);
    const std::string server = "sqlite:" + t, file = (fs::path(t) / (kDatabase + ".sqlite")).string();
    wcv::db::createCompanyDatabase(t, kDatabase);
    prepareCompany(server);
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    const std::string out = (fs::path(t) / "fresh.tsv").string();
    int seq = 0, generation = 0;
    warming = true;
    round(0, server, seq++, 10, 10);
    warming = false;
    for (long size : sizes) {
        growTo(size, server, file, generation);
        heldAtEnd[size] = invoicesHeld(file);
        for (long r = 0; r < rounds; ++r) {
            round(size, server, seq++, 10, 10);
            const std::string job = server + "\t" + std::to_string(size) + "\t" + std::to_string(seq) + "\t" + out;
            seq += 2;
            if (setenv("WCV_GROWTH_FRESH", job.c_str(), 1) != 0 || std::system(("'" + self + "'").c_str()) != 0)
                die("the fresh process failed at " + std::to_string(size) + " invoices");
            unsetenv("WCV_GROWTH_FRESH");
            std::ifstream in(out);
            for (std::string line; std::getline(in, line);) {
                const std::size_t a = line.find('\t'), b = line.find('\t', a + 1);
                freshFigures[line.substr(0, a)][size].push_back(
                    {std::atof(line.c_str() + a + 1), 0, std::atol(line.c_str() + b + 1)});
            }
        }
        std::printf("measured at %ld invoices (%ld held before the rounds)\n", size, heldAtEnd[size]);
        std::fflush(stdout);
    }
    auto cpuMedian = [](const std::vector<Figure>& v) {
        std::vector<double> c;
        for (const Figure& f : v) c.push_back(f.cpu);
        return c.empty() ? 0.0 : median(c);
    };
    std::printf("\nprocessor time per call, medians of %ld rounds: this process (running since the company was "
                "empty) / a fresh process on the same file, their ratio; and this process's ratio to the empty "
                "company\n",
                rounds);
    std::printf("%-62s", "call");
    for (long s : sizes) std::printf(" %30s", (std::to_string(s) + ": run / fresh").c_str());
    for (long s : sizes)
        if (s) std::printf(" %8s", ("x" + std::to_string(s / 1000) + "k").c_str());
    std::printf("\n");
    double worstFresh = 0, worstEmpty = 0;
    std::string worstFreshCall, worstEmptyCall;
    for (const std::string& call : order) {
        const auto& bySize = figures[call];
        const bool grows = answerGrows(bySize);
        std::printf("%-62s", call.c_str());
        for (long s : sizes) {
            const double run = bySize.count(s) ? cpuMedian(bySize.at(s)) : 0;
            const double fresh = freshFigures[call].count(s) ? cpuMedian(freshFigures[call][s]) : 0;
            char cell[80];
            std::snprintf(cell, sizeof cell, "%.3f / %.3f ms %.2fx", run * 1e3, fresh * 1e3, fresh > 0 ? run / fresh : 0);
            std::printf(" %30s", cell);
            if (!grows && fresh > 0 && run / fresh > worstFresh) {
                worstFresh = run / fresh;
                worstFreshCall = call + " at " + std::to_string(s);
            }
        }
        const double empty = bySize.count(0) ? cpuMedian(bySize.at(0)) : 0;
        for (long s : sizes) {
            if (!s) continue;
            const double run = bySize.count(s) ? cpuMedian(bySize.at(s)) : 0;
            std::printf(" %7.2fx", empty > 0 ? run / empty : 0);
            if (!grows && empty > 0 && run / empty > worstEmpty) {
                worstEmpty = run / empty;
                worstEmptyCall = call + " at " + std::to_string(s);
            }
        }
        if (grows) std::printf("  answer grows: not counted");
        std::printf("\n");
    }
    std::printf("\nlargest ratio to a fresh process: %.2fx (%s); largest ratio to the empty company: %.2fx (%s)\n",
                worstFresh, worstFreshCall.c_str(), worstEmpty, worstEmptyCall.c_str());
    std::printf("invoices of the year held before the rounds of each size:");
    for (const auto& [size, held] : heldAtEnd) std::printf(" %ld: %ld", size, held);
    std::printf("\n");
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (const char* fresh = std::getenv("WCV_GROWTH_FRESH"); fresh && *fresh) return freshProcess(fresh);
    if (const char* one = std::getenv("WCV_GROWTH_ONE_PROCESS"); one && *one) {
        const int rc = oneProcess();
        std::error_code ec;
        for (const fs::path& f : workingFolders()) fs::remove_all(f, ec);
        return rc;
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    printTable();
    std::error_code ec;
    for (const fs::path& f : workingFolders()) fs::remove_all(f, ec);
    return 0;
}
