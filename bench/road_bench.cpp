// The document road against its raw floors, each beside its floor in the same
// run, printing the ratio:
//
//   road_create_finalize_pay  a 10-line invoice created as a draft
//                             (Docs.Doc_Create_Update), finalized
//                             (Doc_ChangeState "finalized") and paid in full
//                             (Doc_Pay), against the same inserts and
//                             updates made straight through the sqlite3 C
//                             API: the library's own writes (every statement
//                             that changed the database, with the values it
//                             bound, in its write transactions), recorded
//                             while it made the same documents on a twin of
//                             its database and replayed on a third copy
//                             (one connection, each statement prepared
//                             once). Goal: ratio <= 3. Printed beside it: a
//                             floor of the final rows alone, the rows of the
//                             library's first document inserted whole and
//                             its few closing updates (fewer statements than
//                             the library makes).
//   road_docs_get             Docs.Docs_Get of one document by its
//                             identifier with 10,000 and with 1,000,000
//                             document lines in the database. Goal: flat
//                             (at most 2x apart). The big database is made
//                             with raw inserts in one transaction and kept in
//                             the temporary folder between runs (its name
//                             carries a digest of the schema).
//   road_create_pdf           Docs.CreatePDF of a one-page finalized invoice
//                             against drawing the same page straight with
//                             cairo and pango (each word in its face and size,
//                             the rule lines, the QR code's modules), and
//                             against the older floor of one face and a
//                             bitmap QR code: a different invoice each round,
//                             printed for the first time (WCV_ROAD_PDF_FIRSTS
//                             of them, 20 unless it says, after
//                             WCV_ROAD_PDF_WARM others, 5; with
//                             WCV_ROAD_PDF_FIRST_ONLY set, nothing else), and
//                             one invoice printed again and again.
//   road_memory               heap in use and resident memory after 100 and
//                             after 10,000 documents created, finalized and
//                             paid in one process, of a thousand items
//                             (WCV_BENCH_MEMORY_DOCS changes the larger
//                             count). Goal: flat.
//   road_orders_mixed         Docs.Order_Create_Update on a company where
//                             nothing else is made, against the same call on
//                             one where invoices are made and orders
//                             converted between the orders. Goal: 1.5x.
//
// Run: ./build/bench/road_bench (or --benchmark_filter=road_docs_get etc.).
//      WCV_ROAD_FROM=<a company database file> ./build/bench/road_bench --benchmark_filter=road_create_finalize_pay
//      measures the road on copies of that database (bench/growth_bench's of
//      100,000 invoices, say) instead of an empty company.
#include <benchmark/benchmark.h>
#include <cairo-pdf.h>
#include <cairo.h>
#include <malloc.h>
#include <pango/pangocairo.h>
#include <sqlite3.h>
#include <unistd.h>
#include <zint.h>

#include <cctype>
#include <chrono>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <algorithm>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "bench_company.hpp"
#include "bench_settings.hpp"
#include "library/company_database.hpp"
#include "output/receipt_layout.hpp"
#include "platform/db/backend.hpp"
#include "platform/db/db.hpp"
#include "platform/db/schema_files.hpp"
#include "platform/db/sqlite_backend.hpp"
#include "print/layout/print_doc.hpp"
#include "wcorvelin/docs.hpp"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int Lines = 10;

double since(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }
// Processor seconds of this process: beside the wall clock, they show how much
// of a road is waiting for the disk.
double cpuNow() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}
// Processor seconds of the road's rounds: the library, the final-rows floor
// and the replay of the library's writes.
double libraryCpu = 0, floorCpu = 0, replayCpu = 0;

[[noreturn]] void die(const std::string& what) {
    std::fprintf(stderr, "road bench: %s\n", what.c_str());
    std::abort();
}

struct Folder {
    fs::path path;
    Folder() {
        std::string t = (fs::temp_directory_path() / "wcv-road-bench-XXXXXX").string();
        path = mkdtemp(t.data());
    }
    ~Folder() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
};

const std::string kDatabase = "BENCH";

// The company signs invoices and receipts in communicated series of this
// year and pays with receipts of type RC; one client C1.
void prepareCompany(const std::string& server) {
    wcv::db::Connection c;
    c.open(server, "", "", kDatabase);
    wcv::bench::signedInvoicesAndReceipts(c, "BENCH");
    c.execute("Insert Into Clientes (Codigo, Descricao, Morada, Local, CodPost, Pais, Contribuinte, Situacao, TipoCli) "
              "Values ('C1', 'Cliente', 'Rua', 'Lisboa', '1000-001', 'PT', '500000000', '1', '1')");
}

void copyWhole(const std::string& from, const std::string& to);

// A company database of its own, prepared; with WCV_ROAD_FROM naming a
// company database file (one of bench/growth_bench's, say: it signs and pays
// the same way and has the client C1), a complete copy of it, so that the
// road is measured on a company with that history.
struct Company {
    Folder folder;
    std::string file, server;
    Company() {
        wcv::bench::useBenchSettings();
        server = "sqlite:" + folder.path.string();
        if (const char* from = std::getenv("WCV_ROAD_FROM"); from && *from) {
            file = (folder.path / (kDatabase + ".sqlite")).string();
            copyWhole(from, file);
            return;
        }
        file = wcv::db::createCompanyDatabase(folder.path.string(), kDatabase);
        prepareCompany(server);
    }
};

// Ten lines (or `lines`) of the items of `group` (ten items to a group).
std::shared_ptr<wcv::cInvoice> tenLineInvoice(int group = 0, int lines = Lines) {
    auto inv = std::make_shared<wcv::cInvoice>();
    inv->Client->Code = "C1";
    inv->Client->ClientName = "Cliente";
    for (int i = 0; i < lines; ++i) {
        auto l = std::make_shared<wcv::cItem>();
        l->ProductName = "Artigo de bancada " + (group ? std::to_string(group) + "-" : std::string()) + std::to_string(i);
        l->ProductDescription = l->ProductName;
        l->Quantity = wcv::Currency::fromInt(1 + i);
        l->UnitPrice = wcv::Currency::fromInt(10);
        l->Tax->Id = "01";
        inv->Items->AddObject(l);
    }
    return inv;
}

// The road of one document: created, finalized and (unless `pay` is false)
// paid in full. Answers the draft's identifier.
std::string road(wcv::Docs& docs, const std::string& server, bool pay = true, int group = 0, int lines = Lines) {
    auto inv = tenLineInvoice(group, lines);
    std::string id, kind = "Invoice", state = "finalized", pc, mech = "NU", obs = "Pagamento";
    auto made = docs.Doc_Create_Update(server, "", "", kDatabase, id, kind, inv);
    if (made->int_Error) die("Doc_Create_Update: " + made->int_ErrorDesc);
    auto fin = docs.Doc_ChangeState(server, "", "", kDatabase, kind, id, state, pc);
    if (fin->int_Error) die("Doc_ChangeState: " + fin->int_ErrorDesc);
    if (pay) {
        wcv::Currency amount = fin->Total;
        auto paid = docs.Doc_Pay(server, "", "", kDatabase, kind, id, amount, mech, obs);
        if (paid->int_Error) die("Doc_Pay: " + paid->int_ErrorDesc);
    }
    return id;
}

// ---- raw sqlite3 helpers -------------------------------------------------------

sqlite3* rawOpen(const std::string& file) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) die("cannot open " + file);
    wcv::db::sqlite::registerFunctions(db); // the schema's CI_AS collation
    sqlite3_exec(db, "PRAGMA journal_mode = WAL", nullptr, nullptr, nullptr);
    sqlite3_busy_timeout(db, 90000);
    return db;
}

void rawExec(sqlite3* db, const char* sql) {
    char* err = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &err) != SQLITE_OK) {
        std::string e = err ? err : "?";
        sqlite3_free(err);
        die(std::string(sql) + ": " + e);
    }
}

sqlite3_stmt* rawPrepare(sqlite3* db, const std::string& sql) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v3(db, sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &st, nullptr) != SQLITE_OK)
        die(sql + ": " + sqlite3_errmsg(db));
    return st;
}

void rawDone(sqlite3_stmt* st) {
    const int rc = sqlite3_step(st);
    if (rc != SQLITE_DONE && rc != SQLITE_ROW) die(std::string("step: ") + sqlite3_errstr(rc));
    sqlite3_reset(st);
}

// One row as the library wrote it: its column names and values (the row's
// own number left out).
struct Row {
    std::vector<std::string> names;
    std::vector<sqlite3_value*> values;
    Row() = default;
    Row(const Row&) = delete;
    Row(Row&& o) noexcept : names(std::move(o.names)), values(std::move(o.values)) { o.values.clear(); }
    ~Row() {
        for (auto* v : values) sqlite3_value_free(v);
    }
    int index(const std::string& name) const {
        for (std::size_t i = 0; i < names.size(); ++i)
            if (names[i] == name) return static_cast<int>(i);
        die("no column " + name);
    }
};

std::vector<Row> readRows(sqlite3* db, const std::string& sql) {
    std::vector<Row> rows;
    sqlite3_stmt* st = rawPrepare(db, sql);
    while (sqlite3_step(st) == SQLITE_ROW) {
        Row r;
        for (int c = 0, n = sqlite3_column_count(st); c < n; ++c) {
            const std::string name = sqlite3_column_name(st, c);
            if (name == "NumRegisto") continue;
            r.names.push_back(name);
            r.values.push_back(sqlite3_value_dup(sqlite3_column_value(st, c)));
        }
        rows.push_back(std::move(r));
    }
    sqlite3_finalize(st);
    if (rows.empty()) die("no rows: " + sql);
    return rows;
}

// An insert of every column of `row` into `table`, prepared once; run() binds
// the row's values with some of them replaced.
struct RowInsert {
    sqlite3_stmt* st = nullptr;
    RowInsert() = default;
    RowInsert(sqlite3* db, const std::string& table, const Row& row) {
        std::string cols, marks;
        for (const auto& n : row.names) {
            cols += (cols.empty() ? "" : ", ") + n;
            marks += marks.empty() ? "?" : ", ?";
        }
        st = rawPrepare(db, "Insert Into " + table + " (" + cols + ") Values (" + marks + ")");
    }
    ~RowInsert() { sqlite3_finalize(st); }
    void run(const Row& row, const std::map<int, std::string>& replaced = {}) {
        for (std::size_t i = 0; i < row.values.size(); ++i) {
            auto it = replaced.find(static_cast<int>(i));
            if (it != replaced.end())
                sqlite3_bind_text(st, static_cast<int>(i + 1), it->second.c_str(), -1, SQLITE_TRANSIENT);
            else
                sqlite3_bind_value(st, static_cast<int>(i + 1), row.values[i]);
        }
        rawDone(st);
    }
};

std::string schemaDigest() {
    std::size_t h = 1469598103934665603ull;
    for (std::size_t i = 0; i < wcv::db::schema::fileCount; ++i)
        h = h * 1099511628211ull ^ std::hash<std::string_view>{}(wcv::db::schema::files[i].text);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%016zx", h);
    return buf;
}

// ---- a. created, finalized and paid ------------------------------------------

// The rows of the first document the library wrote, as templates of the
// floor's rows.
struct Templates {
    std::vector<Row> lines, draftLog, finalLog, payLog, invoice, receipt, transport, cash, allocation, seals;
    explicit Templates(const std::string& file) {
        sqlite3* db = rawOpen(file);
        auto first = [](std::vector<Row> rows, std::size_t n) {
            if (rows.size() < n) die("too few template rows");
            rows.resize(n);
            return rows;
        };
        lines = first(readRows(db, "Select * From MovProduto Where Tipo = 'FA' And Numero = '00000001' Order By "
                                   "NumRegisto"),
                      Lines);
        draftLog = first(readRows(db, "Select * From LogGeral Where Modulo = 'FC' And Numero = '' Order By "
                                      "NumRegisto Desc"),
                         Lines);
        finalLog = first(readRows(db, "Select * From LogGeral Where Modulo = 'FC' And Numero <> ''"), 1);
        payLog = readRows(db, "Select * From LogGeral Where Modulo In ('CL', 'CA') And Numero = '00000001' Order By "
                              "NumRegisto");
        invoice = first(readRows(db, "Select * From MovCliente Where Tipo = 'FA' And Numero = '00000001'"), 1);
        receipt = first(readRows(db, "Select * From MovCliente Where Tipo = 'RC' And Numero = '00000001'"), 1);
        transport = first(readRows(db, "Select * From DadosTransporte"), 1);
        cash = first(readRows(db, "Select * From MovCaixa"), 1);
        allocation = first(readRows(db, "Select * From Atribui"), 1);
        seals = first(readRows(db, "Select * From ConfigCC Order By NumRegisto"), 2);
        sqlite3_close_v2(db);
    }
};

double layerSeconds(wcv::Docs& docs, const std::string& server, int documents) {
    const auto t0 = Clock::now();
    const double c0 = cpuNow();
    for (int d = 0; d < documents; ++d) road(docs, server);
    libraryCpu += cpuNow() - c0;
    return since(t0);
}

// The same rows straight through sqlite3 on one connection: the draft's lines
// and their log rows in one transaction; then the lines numbered and closed,
// the type's last number raised, the header, control record, transport row
// and log row in a second; then the receipt's number, header, the invoice's
// open amount lowered, the cash movement, the allocation, control record and
// log rows in a third.
class Floor {
public:
    Floor(const Templates& t, const std::string& file)
        : t_(t), db_(rawOpen(file)), line_(db_, "MovProduto", t.lines[0]), log_(db_, "LogGeral", t.draftLog[0]),
          header_(db_, "MovCliente", t.invoice[0]), transport_(db_, "DadosTransporte", t.transport[0]),
          cash_(db_, "MovCaixa", t.cash[0]), allocation_(db_, "Atribui", t.allocation[0]),
          seal_(db_, "ConfigCC", t.seals[0]) {
        close_ = rawPrepare(db_, "Update MovProduto Set Numero = ?, Fechado = 'S', Hora = ?, Estado = 'N' Where "
                                 "DocID = ?");
        number_ = rawPrepare(db_, "Update TabTipoMov Set UltNumero = ? Where Codigo = ?");
        saldo_ = rawPrepare(db_, "Update MovCliente Set SaldoDoc = 0 Where Tipo = 'FA' And Numero = ? And Ano = ?");
    }
    ~Floor() {
        sqlite3_finalize(close_);
        sqlite3_finalize(number_);
        sqlite3_finalize(saldo_);
        // close_v2 waits for the row inserts, finalized after this body.
        sqlite3_close_v2(db_);
    }
    Floor(const Floor&) = delete;
    Floor& operator=(const Floor&) = delete;

    // Seconds for `documents` more documents.
    double seconds(int documents) {
        const Row& l0 = t_.lines[0];
        const int lDoc = l0.index("DocID"), lNum = l0.index("Numero"), lFechado = l0.index("Fechado"),
                  lIdent = l0.index("Identifica");
        const int gNum = t_.finalLog[0].index("Numero");
        const int hNum = t_.invoice[0].index("Numero");
        const int trNum = t_.transport[0].index("Numero");
        const int cNum = t_.cash[0].index("Numero");
        const int aNum0 = t_.allocation[0].index("Num0"), aNum1 = t_.allocation[0].index("Num1");
        const std::string year = std::to_string(wcv::Date::now().year());
        const auto t0 = Clock::now();
        const double c0 = cpuNow();
        for (int k = 0; k < documents; ++k) {
            const int d = done_++;
            char num[24], docId[64];
            std::snprintf(num, sizeof num, "%08d", d + 1);
            std::snprintf(docId, sizeof docId, "{00000000-0000-0000-0000-%012d}", d);
            rawExec(db_, "BEGIN IMMEDIATE");
            for (int i = 0; i < Lines; ++i)
                line_.run(t_.lines[static_cast<std::size_t>(i)],
                          {{lDoc, docId}, {lNum, ""}, {lFechado, "N"}, {lIdent, std::string(docId) + std::to_string(i)}});
            for (int i = 0; i < Lines; ++i) log_.run(t_.draftLog[static_cast<std::size_t>(i)]);
            rawExec(db_, "COMMIT");

            rawExec(db_, "BEGIN IMMEDIATE");
            sqlite3_bind_text(close_, 1, num, -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(close_, 2, "10:00:00", -1, SQLITE_STATIC);
            sqlite3_bind_text(close_, 3, docId, -1, SQLITE_TRANSIENT);
            rawDone(close_);
            sqlite3_bind_text(number_, 1, num, -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(number_, 2, "FA", -1, SQLITE_STATIC);
            rawDone(number_);
            header_.run(t_.invoice[0], {{hNum, num}});
            seal_.run(t_.seals[0]);
            transport_.run(t_.transport[0], {{trNum, num}});
            log_.run(t_.finalLog[0], {{gNum, num}});
            rawExec(db_, "COMMIT");

            rawExec(db_, "BEGIN IMMEDIATE");
            sqlite3_bind_text(number_, 1, num, -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(number_, 2, "RC", -1, SQLITE_STATIC);
            rawDone(number_);
            header_.run(t_.receipt[0], {{hNum, num}});
            sqlite3_bind_text(saldo_, 1, num, -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(saldo_, 2, year.c_str(), -1, SQLITE_TRANSIENT);
            rawDone(saldo_);
            cash_.run(t_.cash[0], {{cNum, num}});
            allocation_.run(t_.allocation[0], {{aNum0, num}, {aNum1, num}});
            seal_.run(t_.seals[1]);
            for (const Row& r : t_.payLog) log_.run(r, {{gNum, num}});
            rawExec(db_, "COMMIT");
        }
        floorCpu += cpuNow() - c0;
        return since(t0);
    }

private:
    const Templates& t_;
    sqlite3* db_;
    RowInsert line_, log_, header_, transport_, cash_, allocation_, seal_;
    sqlite3_stmt* close_ = nullptr;
    sqlite3_stmt* number_ = nullptr;
    sqlite3_stmt* saldo_ = nullptr;
    int done_ = 0;
};

// ---- the library's own writes, replayed ------------------------------------

// The writes the library makes, as it makes them: every connection of the
// process is traced (an automatic extension), and while recording is on,
// each statement that changed the database and each write transaction's
// BEGIN IMMEDIATE and COMMIT or ROLLBACK are kept, in the order they ended,
// with the values bound to them. SQLite gives those values back only within
// the statement's text (sqlite3_expanded_sql), so they are read from there.
struct Bound {
    int type = SQLITE_NULL;
    sqlite3_int64 i = 0;
    double d = 0;
    std::string s; // text, or the bytes of a blob
};
struct Write {
    std::string sql;
    std::vector<Bound> values;
};

class WriteRecorder {
public:
    static WriteRecorder& get() {
        static WriteRecorder r;
        return r;
    }
    // Every connection opened in the process from now on is traced, until
    // uninstall() (the connections traced so far stay so, at the cost of a
    // test per statement).
    void install() { sqlite3_auto_extension(reinterpret_cast<void (*)()>(&WriteRecorder::onOpen)); }
    void uninstall() { sqlite3_cancel_auto_extension(reinterpret_cast<void (*)()>(&WriteRecorder::onOpen)); }
    void start() {
        writes_.clear();
        open_.clear();
        on_ = true;
    }
    std::vector<Write> stop() {
        on_ = false;
        return std::move(writes_);
    }

private:
    static int onOpen(sqlite3* db, char**, const void*) {
        sqlite3_trace_v2(db, SQLITE_TRACE_PROFILE, &WriteRecorder::onEnd, nullptr);
        return SQLITE_OK;
    }
    static int onEnd(unsigned, void*, void* p, void*) {
        WriteRecorder& r = get();
        if (!r.on_) return 0;
        auto* st = static_cast<sqlite3_stmt*>(p);
        sqlite3* db = sqlite3_db_handle(st);
        const char* text = sqlite3_sql(st);
        if (!text) return 0;
        std::string_view sql(text);
        auto starts = [&](std::string_view w) {
            if (sql.size() < w.size()) return false;
            for (std::size_t i = 0; i < w.size(); ++i)
                if (std::toupper(static_cast<unsigned char>(sql[i])) != w[i]) return false;
            return true;
        };
        if (starts("BEGIN IMMEDIATE")) {
            r.open_.push_back(db);
            r.writes_.push_back({std::string(sql), {}});
        } else if (starts("COMMIT") || starts("ROLLBACK") || starts("END")) {
            // Only the end of a recorded write transaction (not of a read run).
            auto it = std::find(r.open_.begin(), r.open_.end(), db);
            if (it == r.open_.end()) return 0;
            r.open_.erase(it);
            r.writes_.push_back({std::string(sql), {}});
        } else if (!sqlite3_stmt_readonly(st) && !starts("PRAGMA")) {
            char* expanded = sqlite3_expanded_sql(st);
            if (!expanded) die("cannot expand a write");
            r.writes_.push_back({std::string(sql), boundValues(sql, expanded)});
            sqlite3_free(expanded);
        }
        return 0;
    }

    // The values of the statement's "?" parameters, read from its expanded
    // text (the same text with each parameter written as a literal).
    static std::vector<Bound> boundValues(std::string_view sql, std::string_view e) {
        std::vector<Bound> out;
        std::size_t i = 0, j = 0;
        char quote = 0;
        while (i < sql.size()) {
            const char c = sql[i];
            if (quote) {
                if (c == quote) quote = 0;
                ++i, ++j;
                continue;
            }
            if (c == '\'' || c == '"' || c == '[') {
                quote = c == '[' ? ']' : c;
                ++i, ++j;
                continue;
            }
            if (c != '?') {
                ++i, ++j;
                continue;
            }
            ++i;
            Bound b;
            if (e.compare(j, 4, "NULL") == 0) {
                j += 4;
            } else if (e[j] == '\'') {
                b.type = SQLITE_TEXT;
                for (++j;; ++j) {
                    if (e[j] == '\'') {
                        if (j + 1 < e.size() && e[j + 1] == '\'') {
                            b.s += '\'';
                            ++j;
                            continue;
                        }
                        ++j;
                        break;
                    }
                    b.s += e[j];
                }
            } else if ((e[j] == 'x' || e[j] == 'X') && j + 1 < e.size() && e[j + 1] == '\'') {
                b.type = SQLITE_BLOB;
                for (j += 2; e[j] != '\''; j += 2) b.s += static_cast<char>(std::stoi(std::string(e.substr(j, 2)), nullptr, 16));
                ++j;
            } else {
                std::size_t k = j;
                while (k < e.size() && (std::isdigit(static_cast<unsigned char>(e[k])) || std::strchr("+-.eE", e[k]))) ++k;
                const std::string number(e.substr(j, k - j));
                if (number.find_first_of(".eE") == std::string::npos) {
                    b.type = SQLITE_INTEGER;
                    b.i = std::stoll(number);
                } else {
                    b.type = SQLITE_FLOAT;
                    b.d = std::stod(number);
                }
                j = k;
            }
            out.push_back(std::move(b));
        }
        return out;
    }

    bool on_ = false;
    std::vector<Write> writes_;
    std::vector<sqlite3*> open_; // connections in a recorded write transaction
};

// A complete copy of a company database (a consistent one, while the
// library holds it open, its WAL's commits included).
void copyWhole(const std::string& from, const std::string& to) {
    if (const std::string error = wcv::bench::copyDatabase(from, to); !error.empty()) die(error);
}

// A copy of a company database under the same name in a folder of its own.
struct CompanyCopy {
    Folder folder;
    std::string file, server;
    explicit CompanyCopy(const std::string& from) {
        file = (folder.path / (kDatabase + ".sqlite")).string();
        server = "sqlite:" + folder.path.string();
        copyWhole(from, file);
    }
};

// The library's writes straight through sqlite3: one connection, each
// statement prepared once, the values bound as the library bound them, in
// the library's transactions.
class Replay {
public:
    explicit Replay(const std::string& file) : db_(rawOpen(file)) {}
    ~Replay() {
        for (auto& [sql, st] : statements_) sqlite3_finalize(st);
        sqlite3_close_v2(db_);
    }
    Replay(const Replay&) = delete;
    Replay& operator=(const Replay&) = delete;

    // Seconds for the writes.
    double seconds(const std::vector<Write>& writes) {
        const auto t0 = Clock::now();
        const double c0 = cpuNow();
        for (const Write& w : writes) {
            sqlite3_stmt*& st = statements_[w.sql];
            if (!st) st = rawPrepare(db_, w.sql);
            for (std::size_t k = 0; k < w.values.size(); ++k) {
                const Bound& b = w.values[k];
                const int at = static_cast<int>(k + 1);
                switch (b.type) {
                case SQLITE_INTEGER: sqlite3_bind_int64(st, at, b.i); break;
                case SQLITE_FLOAT: sqlite3_bind_double(st, at, b.d); break;
                case SQLITE_TEXT: sqlite3_bind_text(st, at, b.s.data(), static_cast<int>(b.s.size()), SQLITE_STATIC); break;
                case SQLITE_BLOB: sqlite3_bind_blob(st, at, b.s.data(), static_cast<int>(b.s.size()), SQLITE_STATIC); break;
                default: sqlite3_bind_null(st, at);
                }
            }
            rawDone(st);
        }
        replayCpu += cpuNow() - c0;
        return since(t0);
    }

private:
    sqlite3* db_;
    std::map<std::string, sqlite3_stmt*> statements_;
};

void road_create_finalize_pay(benchmark::State& state) {
    // Rounds of the library and of the floors in turn, so that the load of a
    // shared machine weighs on all alike.
    const int rounds = 5, documents = static_cast<int>(state.range(0)) / rounds;
    double layer = 0, floor = 0, rowsFloor = 0, best = 1e9;
    for (auto _ : state) {
        WriteRecorder::get().install();
        Company lib;
        wcv::Docs docs;
        road(docs, lib.server); // makes the items, warms the connections
        Templates t(lib.file);
        Company raw;
        Floor rawRoad(t, raw.file);
        // Two copies of the library's database as the rounds find it: on the
        // twin the library makes each round's documents beforehand, untimed,
        // while its writes are recorded; the floor replays them on the other.
        CompanyCopy twin(lib.file), replayed(lib.file);
        std::vector<std::vector<Write>> writes;
        for (int r = 0; r < rounds; ++r) {
            WriteRecorder::get().start();
            for (int d = 0; d < documents; ++d) road(docs, twin.server);
            writes.push_back(WriteRecorder::get().stop());
            // A floor that replays nothing would make any library look fast.
            if (writes.back().empty()) die("the library's writes were not recorded: the floor would replay nothing");
        }
        Replay replay(replayed.file);
        for (int r = 0; r < rounds; ++r) {
            const double l = layerSeconds(docs, lib.server, documents);
            const double f = replay.seconds(writes[static_cast<std::size_t>(r)]);
            rowsFloor += rawRoad.seconds(documents);
            layer += l;
            floor += f;
            best = std::min(best, l / f);
        }
        state.SetIterationTime(layer);
        WriteRecorder::get().uninstall();
    }
    const int all = rounds * documents;
    const double ratio = floor > 0 ? layer / floor : 0;
    state.counters["ms_per_invoice"] = layer * 1000 / all;
    state.counters["floor_ms"] = floor * 1000 / all;
    state.counters["ratio"] = ratio;
    std::printf("10-line invoice created, finalized and paid: %.2f ms; sqlite3 floor (the library's inserts and "
                "updates) %.3f ms; ratio %.1fx (best round %.1fx; goal <= 3x)\n",
                layer * 1000 / all, floor * 1000 / all, ratio, best);
    std::printf("  against the final rows alone, inserted whole: %.3f ms; ratio %.1fx\n", rowsFloor * 1000 / all,
                rowsFloor > 0 ? layer / rowsFloor : 0);
    std::printf("  processor time per invoice: library %.2f ms, floor %.3f ms, final rows %.3f ms\n",
                libraryCpu * 1000 / all, replayCpu * 1000 / all, floorCpu * 1000 / all);
}
BENCHMARK(road_create_finalize_pay)->Arg(50)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

// ---- c. Docs_Get against the number of lines ---------------------------------

// A database of `lines` document lines: a first document made through the
// road, copies of its lines and header (ten lines to a document) inserted raw
// in one transaction, and last the document that is read, made through the
// road (so that a read that scans finds it only at the end). Kept in the
// temporary folder under a name that carries a digest of the schema.
struct BigCompany {
    fs::path folder;
    std::string server, docId, key;
};

BigCompany bigCompany(long lines) {
    wcv::bench::useBenchSettings();
    BigCompany big;
    big.folder = fs::temp_directory_path() / ("wcv-road-bench-" + schemaDigest() + "-" + std::to_string(lines));
    big.server = "sqlite:" + big.folder.string();
    const fs::path file = big.folder / (kDatabase + ".sqlite");
    const fs::path ready = big.folder / "ready";
    if (!fs::exists(ready)) {
        std::error_code ec;
        fs::remove_all(big.folder, ec);
        wcv::db::createCompanyDatabase(big.folder.string(), kDatabase);
        prepareCompany(big.server);
        {
            wcv::Docs docs;
            road(docs, big.server);
        }
        wcv::db::detail::dropPooledConnections(fs::weakly_canonical(file).string());
        const auto t0 = Clock::now();
        sqlite3* db = rawOpen(file.string());
        std::vector<Row> tl = readRows(db, "Select * From MovProduto Where Tipo = 'FA' Order By NumRegisto");
        std::vector<Row> th = readRows(db, "Select * From MovCliente Where Tipo = 'FA'");
        RowInsert line(db, "MovProduto", tl[0]), header(db, "MovCliente", th[0]);
        const int lDoc = tl[0].index("DocID"), lNum = tl[0].index("Numero"), lIdent = tl[0].index("Identifica"),
                  hNum = th[0].index("Numero");
        const long filler = lines / Lines - 2; // the two documents of the road make up the rest
        rawExec(db, "BEGIN");
        for (long n = 0; n < filler; ++n) {
            char num[24], docId[64];
            std::snprintf(num, sizeof num, "%08ld", n + 2);
            std::snprintf(docId, sizeof docId, "{00000000-0000-0000-0000-%012ld}", n);
            header.run(th[0], {{hNum, num}});
            for (int i = 0; i < Lines; ++i)
                line.run(tl[static_cast<std::size_t>(i) % tl.size()],
                         {{lDoc, docId}, {lNum, num}, {lIdent, std::string(docId) + std::to_string(i)}});
        }
        char last[24];
        std::snprintf(last, sizeof last, "%08ld", filler + 1);
        sqlite3_stmt* number = rawPrepare(db, "Update TabTipoMov Set UltNumero = ? Where Codigo = 'FA'");
        sqlite3_bind_text(number, 1, last, -1, SQLITE_TRANSIENT);
        rawDone(number);
        sqlite3_finalize(number);
        rawExec(db, "COMMIT");
        tl.clear();
        th.clear();
        sqlite3_close_v2(db);
        {
            wcv::Docs docs;
            road(docs, big.server);
        }
        std::printf("made %s (%ld lines) in %.1f s\n", file.c_str(), lines, since(t0));
        std::ofstream(ready) << "ready\n";
    }
    sqlite3* db = rawOpen(file.string());
    sqlite3_stmt* st = rawPrepare(db, "Select DocID, Concat(Tipo, Numero, Ano) From MovProduto Where Tipo = 'FA' "
                                      "Order By NumRegisto Desc Limit 1");
    if (sqlite3_step(st) != SQLITE_ROW) die("no document to read");
    big.docId = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
    big.key = reinterpret_cast<const char*>(sqlite3_column_text(st, 1));
    sqlite3_finalize(st);
    sqlite3_close_v2(db);
    return big;
}

double docsGetSeconds(wcv::Docs& docs, const std::string& server, const std::string& id, int runs) {
    const auto t0 = Clock::now();
    for (int r = 0; r < runs; ++r) {
        std::string kind, invoiceId = id, text, status, df, dt, ddf, ddt, vf, vt, cust, country, fiscal;
        bool atrib = false, list = false;
        auto got = docs.Docs_Get(server, "", "", kDatabase, kind, invoiceId, text, status, df, dt, ddf, ddt, vf, vt,
                                 atrib, cust, list, country, fiscal);
        if (got->Count() != 1 || got->Item(std::int32_t{1})->int_Error ||
            got->Item(std::int32_t{1})->Items->Count() != Lines)
            die("Docs_Get did not answer the one document of " + id);
    }
    return since(t0) / runs;
}

void road_docs_get(benchmark::State& state) {
    static std::map<long, double> byDocId, byKey;
    const long lines = state.range(0);
    BigCompany big = bigCompany(lines);
    wcv::Docs docs;
    docsGetSeconds(docs, big.server, big.docId, 3); // warm
    double each = 0, eachKey = 0;
    for (auto _ : state) {
        each = docsGetSeconds(docs, big.server, big.docId, 50);
        eachKey = docsGetSeconds(docs, big.server, big.key, 10);
        state.SetIterationTime(each);
    }
    byDocId[lines] = each;
    byKey[lines] = eachKey;
    state.counters["ms_by_docid"] = each * 1000;
    state.counters["ms_by_key"] = eachKey * 1000;
    std::printf("Docs_Get of one document among %ld lines: %.3f ms by DocID, %.3f ms by its key\n", lines,
                each * 1000, eachKey * 1000);
    if (byDocId.size() == 2) {
        const double a = byDocId.begin()->second, b = byDocId.rbegin()->second;
        const double ka = byKey.begin()->second, kb = byKey.rbegin()->second;
        std::printf("Docs_Get, 1,000,000 lines against 10,000: %.2fx by DocID, %.2fx by key (goal <= 2x)\n", b / a,
                    kb / ka);
    }
}
BENCHMARK(road_docs_get)->Arg(10000)->Arg(1000000)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

// ---- d. CreatePDF against cairo ------------------------------------------------

// The finalized invoice's page drawn straight with cairo and pango, two ways:
// the old floor (every word in one face, the QR code pasted as a zint bitmap,
// a dozen rule lines) and the floor of the same page, read back from the
// library's PDF: every word at its place in its face and size, the same rule
// lines, and the QR code as one filled rectangle per run of dark modules.
struct PageText {
    double x, y;
    std::string text;
    std::string family; // as the PDF names it, without the subset tag
    double size = 8;
    bool bold = false;
};

std::string commandOutput(const std::string& cmd) {
    std::string all;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return all;
    char buf[4096];
    while (std::size_t n = std::fread(buf, 1, sizeof buf, p)) all.append(buf, n);
    pclose(p);
    return all;
}

double attrOf(const std::string& s, std::size_t from, const char* name) {
    const std::size_t at = s.find(std::string(" ") + name + "=\"", from);
    return at == std::string::npos ? 0 : std::atof(s.c_str() + at + std::strlen(name) + 3);
}

std::vector<PageText> pageTexts(const std::string& pdf) {
    // pdftotext's bounding boxes give each word and its place on the page.
    std::vector<PageText> out;
    const std::string all = commandOutput("pdftotext -bbox '" + pdf + "' - 2>/dev/null");
    std::vector<double> bottoms;
    std::size_t pos = 0;
    while ((pos = all.find("<word xMin=\"", pos)) != std::string::npos) {
        PageText t{};
        t.x = attrOf(all, pos, "xMin");
        t.y = attrOf(all, pos, "yMin");
        bottoms.push_back(attrOf(all, pos, "yMax"));
        const std::size_t gt = all.find('>', pos), end = all.find("</word>", gt);
        t.text = all.substr(gt + 1, end - gt - 1);
        out.push_back(t);
        pos = end;
    }
    // pdftohtml's text runs (at one pixel per point) give each run's font:
    // its family, size and weight. A word takes the font of the run that
    // holds it: the run on its line whose left edge is at or before it.
    const std::string html = commandOutput("pdftohtml -xml -i -stdout -zoom 1 '" + pdf + "' 2>/dev/null");
    std::map<int, std::pair<std::string, double>> fonts;
    for (pos = 0; (pos = html.find("<fontspec id=\"", pos)) != std::string::npos; ++pos) {
        const std::size_t f = html.find("family=\"", pos) + 8;
        std::string family = html.substr(f, html.find('"', f) - f);
        if (family.size() > 7 && family[6] == '+') family.erase(0, 7);
        fonts[std::atoi(html.c_str() + pos + 14)] = {family, attrOf(html, pos, "size")};
    }
    struct Run {
        double top, left, right;
        int font;
        bool bold;
    };
    std::vector<Run> runs;
    for (pos = 0; (pos = html.find("<text top=\"", pos)) != std::string::npos; ++pos) {
        const std::size_t gt = html.find('>', pos);
        runs.push_back({attrOf(html, pos, "top"), attrOf(html, pos, "left"),
                        attrOf(html, pos, "left") + attrOf(html, pos, "width"),
                        static_cast<int>(attrOf(html, pos, "font")), html.compare(gt + 1, 3, "<b>") == 0});
    }
    for (std::size_t i = 0; i < out.size(); ++i) {
        PageText& t = out[i];
        const Run* best = nullptr;
        for (const Run& r : runs)
            if (r.top >= t.y - 1.5 && r.top <= bottoms[i] && r.left <= t.x + 1 && t.x <= r.right + 1 &&
                (!best || r.left > best->left))
                best = &r;
        if (!best || !fonts.count(best->font)) die("no font run holds the word \"" + t.text + "\" of the page");
        t.family = fonts[best->font].first;
        t.size = fonts[best->font].second;
        t.bold = best->bold;
    }
    return out;
}

// The page's rule lines and the QR code's box, read from the page's content
// (made readable by qpdf): each "x1 y1 m x2 y2 l S" is a line drawn with the
// last line width set, and the QR code's light square is the one filled
// rectangle ("x y w h re f").
struct PageLine {
    double x1, y1, x2, y2, width;
};
struct PagePaths {
    std::vector<PageLine> lines;
    double qrX = 0, qrY = 0, qrSize = 0;
};

PagePaths pagePaths(const std::string& pdf) {
    PagePaths out;
    const std::string all = commandOutput("qpdf --qdf --object-streams=disable '" + pdf + "' - 2>/dev/null");
    double width = 1;
    std::istringstream lines(all);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::vector<std::string> w;
        for (std::string x; words >> x;) w.push_back(x);
        const std::size_t n = w.size();
        if (n == 2 && w[1] == "w") width = std::atof(w[0].c_str());
        if (n >= 7 && w[n - 1] == "S" && w[n - 2] == "l" && w[n - 5] == "m")
            out.lines.push_back({std::atof(w[n - 7].c_str()), std::atof(w[n - 6].c_str()),
                                 std::atof(w[n - 4].c_str()), std::atof(w[n - 3].c_str()), width});
        if (n == 6 && w[5] == "f" && w[4] == "re" && out.qrSize == 0) {
            out.qrX = std::atof(w[0].c_str());
            out.qrY = std::atof(w[1].c_str());
            out.qrSize = std::atof(w[2].c_str());
        }
    }
    if (out.lines.empty() || out.qrSize <= 0) die("the page's lines or QR code box could not be read from " + pdf);
    return out;
}

void floorPageOneFace(const std::string& path, const std::vector<PageText>& texts, const std::string& qr) {
    cairo_surface_t* surface = cairo_pdf_surface_create(path.c_str(), 595.28, 841.89);
    cairo_t* cr = cairo_create(surface);
    PangoLayout* layout = pango_cairo_create_layout(cr);
    PangoFontDescription* desc = pango_font_description_from_string("Arial 8");
    pango_layout_set_font_description(layout, desc);
    for (const PageText& t : texts) {
        cairo_move_to(cr, t.x, t.y);
        pango_layout_set_text(layout, t.text.c_str(), -1);
        pango_cairo_show_layout(cr, layout);
    }
    cairo_set_line_width(cr, 0.5);
    for (int i = 0; i < 12; ++i) {
        cairo_move_to(cr, 28, 300 + i * 14);
        cairo_line_to(cr, 567, 300 + i * 14);
    }
    cairo_stroke(cr);
    // The QR code as an image, made by zint as the engine makes it.
    zint_symbol* sym = ZBarcode_Create();
    sym->symbology = BARCODE_QRCODE;
    sym->option_1 = 2;
    sym->scale = 2;
    if (ZBarcode_Encode_and_Buffer(sym, reinterpret_cast<const unsigned char*>(qr.data()), static_cast<int>(qr.size()),
                                   0) == 0) {
        cairo_surface_t* img = cairo_image_surface_create(CAIRO_FORMAT_RGB24, sym->bitmap_width, sym->bitmap_height);
        unsigned char* data = cairo_image_surface_get_data(img);
        const int stride = cairo_image_surface_get_stride(img);
        for (int y = 0; y < sym->bitmap_height; ++y)
            for (int x = 0; x < sym->bitmap_width; ++x) {
                const unsigned char* px = sym->bitmap + (y * sym->bitmap_width + x) * 3;
                auto* dst = reinterpret_cast<std::uint32_t*>(data + y * stride) + x;
                *dst = (std::uint32_t{px[0]} << 16) | (std::uint32_t{px[1]} << 8) | px[2];
            }
        cairo_surface_mark_dirty(img);
        cairo_save(cr);
        cairo_translate(cr, 28, 700);
        cairo_scale(cr, 85.0 / sym->bitmap_width, 85.0 / sym->bitmap_height);
        cairo_set_source_surface(cr, img, 0, 0);
        cairo_paint(cr);
        cairo_restore(cr);
        cairo_surface_destroy(img);
    }
    ZBarcode_Delete(sym);
    pango_font_description_free(desc);
    g_object_unref(layout);
    cairo_destroy(cr);
    cairo_surface_finish(surface);
    cairo_surface_destroy(surface);
}


void floorSamePage(const std::string& path, const std::vector<PageText>& texts, const PagePaths& paths,
                   const std::string& qr) {
    cairo_surface_t* surface = cairo_pdf_surface_create(path.c_str(), 595.28, 841.89);
    cairo_t* cr = cairo_create(surface);
    PangoLayout* layout = pango_cairo_create_layout(cr);
    // Glyphs at their exact advances, as a PDF page wants them (no metrics
    // hinted to a screen's pixels).
    {
        PangoContext* context = pango_layout_get_context(layout);
        cairo_font_options_t* options = cairo_font_options_create();
        cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
        cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
        pango_cairo_context_set_font_options(context, options);
        cairo_font_options_destroy(options);
        pango_context_set_round_glyph_positions(context, FALSE);
        pango_layout_context_changed(layout);
    }
    // One font description per face and size, as a page drawn by hand would
    // keep them.
    std::map<std::tuple<std::string, double, bool>, PangoFontDescription*> descs;
    for (const PageText& t : texts) {
        PangoFontDescription*& desc = descs[{t.family, t.size, t.bold}];
        if (!desc) {
            // The PDF names the face without spaces ("LiberationSans"); the
            // font family has them ("Liberation Sans").
            std::string family;
            for (std::size_t i = 0; i < t.family.size(); ++i) {
                if (i > 0 && std::isupper(static_cast<unsigned char>(t.family[i])) &&
                    std::islower(static_cast<unsigned char>(t.family[i - 1])))
                    family += ' ';
                family += t.family[i];
            }
            desc = pango_font_description_new();
            pango_font_description_set_family(desc, family.c_str());
            pango_font_description_set_absolute_size(desc, t.size * PANGO_SCALE);
            pango_font_description_set_weight(desc, t.bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
        }
        pango_layout_set_font_description(layout, desc);
        cairo_move_to(cr, t.x, t.y);
        pango_layout_set_text(layout, t.text.c_str(), -1);
        pango_cairo_show_layout(cr, layout);
    }
    for (const PageLine& l : paths.lines) {
        cairo_set_line_width(cr, l.width);
        cairo_move_to(cr, l.x1, l.y1);
        cairo_line_to(cr, l.x2, l.y2);
        cairo_stroke(cr);
    }
    // The QR code: its light square, then one rectangle per run of dark
    // modules on each row, all filled at once.
    zint_symbol* sym = ZBarcode_Create();
    sym->symbology = BARCODE_QRCODE;
    sym->input_mode = DATA_MODE;
    sym->option_1 = 2;
    if (ZBarcode_Encode(sym, reinterpret_cast<const unsigned char*>(qr.data()), static_cast<int>(qr.size())) == 0 &&
        sym->width > 0) {
        auto dark = [&](int row, int col) { return (sym->encoded_data[row][col >> 3] >> (col & 7)) & 1; };
        const double m = paths.qrSize / sym->width;
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_rectangle(cr, paths.qrX, paths.qrY, paths.qrSize, paths.qrSize);
        cairo_fill(cr);
        cairo_set_source_rgb(cr, 0, 0, 0);
        for (int row = 0; row < sym->rows; ++row)
            for (int col = 0; col < sym->width;) {
                if (!dark(row, col)) {
                    ++col;
                    continue;
                }
                int end = col;
                while (end < sym->width && dark(row, end)) ++end;
                cairo_rectangle(cr, paths.qrX + col * m, paths.qrY + row * m, (end - col) * m, m);
                col = end;
            }
        cairo_fill(cr);
    }
    ZBarcode_Delete(sym);
    for (auto& [key, desc] : descs) pango_font_description_free(desc);
    g_object_unref(layout);
    cairo_destroy(cr);
    cairo_surface_finish(surface);
    cairo_surface_destroy(surface);
}

// The record number of the latest invoice.
sqlite3_int64 latestInvoice(const std::string& file) {
    sqlite3_int64 record = 0;
    sqlite3* db = rawOpen(file);
    sqlite3_stmt* st = rawPrepare(db, "Select NumRegisto From MovCliente Where Tipo = 'FA' Order By NumRegisto Desc");
    if (sqlite3_step(st) == SQLITE_ROW) record = sqlite3_column_int64(st, 0);
    sqlite3_finalize(st);
    sqlite3_close_v2(db);
    return record;
}

// The QR code's text of an invoice: made and kept by its first print, so
// read after it.
std::string qrOfInvoice(const std::string& file, sqlite3_int64 record) {
    std::string qr;
    sqlite3* db = rawOpen(file);
    sqlite3_stmt* st = rawPrepare(db, "Select QRCode From MovCliente Where NumRegisto = ?");
    sqlite3_bind_int64(st, 1, record);
    if (sqlite3_step(st) == SQLITE_ROW && sqlite3_column_text(st, 0))
        qr = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
    sqlite3_finalize(st);
    sqlite3_close_v2(db);
    return qr;
}

// The first print of a document (a function of its own, so that callgrind
// can count it alone: --toggle-collect='*firstPrint*').
[[gnu::noinline]] std::string firstPrint(wcv::Docs& docs, const std::string& server, const std::string& id,
                                         const std::string& folder) {
    std::string i = id, d = folder, prn;
    bool segunda = false;
    return docs.CreatePDF(server, "", "", kDatabase, i, d, segunda, prn);
}

void floorSamePage(const std::string& path, const std::vector<PageText>& texts, const PagePaths& paths,
                   const std::string& qr);

// The floor of a first print: the same page drawn straight, its words laid
// out for the first time in this process as the document's own are
// (callgrind: --toggle-collect='*floorOfFirstPage*').
[[gnu::noinline]] void floorOfFirstPage(const std::string& path, const std::vector<PageText>& texts,
                                        const PagePaths& paths, const std::string& qr) {
    floorSamePage(path, texts, paths, qr);
}

void road_create_pdf(benchmark::State& state) {
    Company company;
    wcv::Docs docs;
    const std::string id = road(docs, company.server, false);
    {
        wcv::db::Connection conn;
        conn.open(company.server, "", "", kDatabase);
        wcv::output::InstalaLayoutRecibo(conn);
        wcv::print::layout::GuardaControloLayouts(conn);
    }
    Folder out;
    auto createPdf = [&] {
        std::string i = id, d = out.path.string(), prn;
        bool segunda = false;
        const std::string path = docs.CreatePDF(company.server, "", "", kDatabase, i, d, segunda, prn);
        if (path.empty() || !fs::exists(path)) die("CreatePDF wrote no file for " + id);
        return path;
    };
    const std::string pdf = createPdf();
    const std::vector<PageText> texts = pageTexts(pdf);
    const PagePaths paths = pagePaths(pdf);
    std::string qr;
    {
        sqlite3* db = rawOpen(company.file);
        sqlite3_stmt* st = rawPrepare(db, "Select QRCode From MovCliente Where Tipo = 'FA'");
        if (sqlite3_step(st) == SQLITE_ROW && sqlite3_column_text(st, 0))
            qr = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
        sqlite3_finalize(st);
        sqlite3_close_v2(db);
    }
    const std::string oneFacePath = (out.path / "floor-one-face.pdf").string();
    const std::string samePath = (out.path / "floor-same-page.pdf").string();
    floorPageOneFace(oneFacePath, texts, qr); // warm the fonts
    floorSamePage(samePath, texts, paths, qr);
    if (const char* keep = std::getenv("WCV_ROAD_PDF_KEEP")) {
        // For a look at the pages side by side: the library's and the two floors'.
        fs::copy_file(pdf, std::string(keep) + "-library.pdf", fs::copy_options::overwrite_existing);
        fs::copy_file(oneFacePath, std::string(keep) + "-one-face.pdf", fs::copy_options::overwrite_existing);
        fs::copy_file(samePath, std::string(keep) + "-same-page.pdf", fs::copy_options::overwrite_existing);
    }
    // First prints: each round a different invoice (its own items, numbers,
    // amounts, signature and QR code) printed for the first time, the usual
    // case of a host that prints what it has just made, beside the floor of
    // that same page. The invoices are made before the rounds; each page is
    // read back (untimed) between its print and its floor, and so is its QR
    // code's text, which the first print makes and keeps (before it, the
    // floor would draw the page without its QR code).
    const int firsts = std::getenv("WCV_ROAD_PDF_FIRSTS") ? std::atoi(std::getenv("WCV_ROAD_PDF_FIRSTS")) : 20;
    std::vector<std::pair<std::string, sqlite3_int64>> unprinted; // identifier, record number
    for (int r = 0; r < firsts; ++r) {
        const std::string fid = road(docs, company.server, false, 100 + r);
        unprinted.emplace_back(fid, latestInvoice(company.file));
    }
    // Before them, as a host that has printed before, other invoices printed
    // for the first time (WCV_ROAD_PDF_WARM of them, 5 unless it says): the
    // print's statements then stand prepared on each of the pool's
    // connections, as they do in a process that prints every day.
    const int warmFirsts = std::getenv("WCV_ROAD_PDF_WARM") ? std::atoi(std::getenv("WCV_ROAD_PDF_WARM")) : 5;
    for (int r = 0; r < warmFirsts; ++r) {
        const std::string wid = road(docs, company.server, false, 300 + r);
        std::string i = wid, d = out.path.string(), prn;
        bool segunda = false;
        if (docs.CreatePDF(company.server, "", "", kDatabase, i, d, segunda, prn).empty())
            die("CreatePDF wrote no file for " + wid);
    }
    double first = 0, firstCpu = 0, firstFloor = 0, firstFloorCpu = 0;
    for (const auto& [fid, record] : unprinted) {
        auto t0 = Clock::now();
        double c0 = cpuNow();
        const std::string fpdf = firstPrint(docs, company.server, fid, out.path.string());
        first += since(t0);
        firstCpu += cpuNow() - c0;
        if (fpdf.empty() || !fs::exists(fpdf)) die("CreatePDF wrote no file for " + fid);
        const std::vector<PageText> ftexts = pageTexts(fpdf);
        const PagePaths fpaths = pagePaths(fpdf);
        const std::string fqr = qrOfInvoice(company.file, record);
        if (fqr.empty()) die("the first print of " + fid + " kept no QR code");
        t0 = Clock::now();
        c0 = cpuNow();
        floorOfFirstPage(samePath, ftexts, fpaths, fqr);
        firstFloor += since(t0);
        firstFloorCpu += cpuNow() - c0;
    }
    if (firsts > 0) {
        first /= firsts;
        firstCpu /= firsts;
        firstFloor /= firsts;
        firstFloorCpu /= firsts;
    }
    if (std::getenv("WCV_ROAD_PDF_FIRST_ONLY")) {
        for (auto _ : state) state.SetIterationTime(first);
        std::printf("first prints of %d invoices: %.2f ms (processor %.2f ms); floor of the same pages %.2f ms "
                    "(processor %.2f ms); ratio %.2fx, processor %.2fx\n",
                    firsts, first * 1000, firstCpu * 1000, firstFloor * 1000, firstFloorCpu * 1000,
                    firstFloor > 0 ? first / firstFloor : 0, firstFloorCpu > 0 ? firstCpu / firstFloorCpu : 0);
        return;
    }

    const int runs = 20;
    double layer = 0, layerCpu = 0, oneFace = 0, oneFaceCpu = 0, same = 0, sameCpu = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        double c0 = cpuNow();
        for (int r = 0; r < runs; ++r) createPdf();
        layer = since(t0) / runs;
        layerCpu = (cpuNow() - c0) / runs;
        t0 = Clock::now();
        c0 = cpuNow();
        for (int r = 0; r < runs; ++r) floorPageOneFace(oneFacePath, texts, qr);
        oneFace = since(t0) / runs;
        oneFaceCpu = (cpuNow() - c0) / runs;
        t0 = Clock::now();
        c0 = cpuNow();
        for (int r = 0; r < runs; ++r) floorSamePage(samePath, texts, paths, qr);
        same = since(t0) / runs;
        sameCpu = (cpuNow() - c0) / runs;
        state.SetIterationTime(layer);
    }
    // Invoices of 50 and 200 lines (several pages): each further line costs
    // the same from 10 to 50 lines as from 50 to 200 when the print is linear.
    auto pdfOf = [&](int lines) {
        const std::string longId = road(docs, company.server, false, 0, lines);
        auto once = [&] {
            std::string i = longId, d = out.path.string(), prn;
            bool segunda = false;
            if (docs.CreatePDF(company.server, "", "", kDatabase, i, d, segunda, prn).empty())
                die("CreatePDF wrote no file for the " + std::to_string(lines) + "-line invoice");
        };
        once();
        const int longRuns = 5;
        const auto t1 = Clock::now();
        for (int r = 0; r < longRuns; ++r) once();
        return since(t1) / longRuns;
    };
    const double t50 = pdfOf(50), t200 = pdfOf(200);
    std::printf("CreatePDF of 10, 50 and 200 lines: %.2f, %.2f and %.2f ms; a further line %.3f ms from 10 to 50, "
                "%.3f ms from 50 to 200\n",
                layer * 1000, t50 * 1000, t200 * 1000, (t50 - layer) * 1000 / 40, (t200 - t50) * 1000 / 150);
    state.counters["ms_per_200_line_pdf"] = t200 * 1000;

    // The wall ratio, and beside it the ratio of processor time: the floor
    // writes its file where the page cache keeps it, while the library also
    // waits for its file to reach the disk before it names it.
    // The wall ratio, and beside it the ratio of processor time: the floors
    // write their files where the page cache keeps them, while the library
    // also waits for its file to reach the disk before it names it. The goal
    // is against the floor of the same page; the one-face floor stays beside it.
    auto over = [](double a, double b) { return b > 0 ? a / b : 0; };
    state.counters["ms_per_pdf"] = layer * 1000;
    state.counters["floor_ms"] = same * 1000;
    state.counters["ratio"] = over(layer, same);
    state.counters["cpu_ratio"] = over(layerCpu, sameCpu);
    state.counters["one_face_floor_ms"] = oneFace * 1000;
    state.counters["one_face_ratio"] = over(layer, oneFace);
    state.counters["one_face_cpu_ratio"] = over(layerCpu, oneFaceCpu);
    std::printf("CreatePDF of a one-page invoice (%zu words): %.2f ms (processor %.2f ms)\n", texts.size(),
                layer * 1000, layerCpu * 1000);
    std::printf("  floor (one face, bitmap QR): %.2f ms (processor %.2f ms); ratio %.2fx, processor %.2fx\n",
                oneFace * 1000, oneFaceCpu * 1000, over(layer, oneFace), over(layerCpu, oneFaceCpu));
    std::printf("  floor (the same page):       %.2f ms (processor %.2f ms); ratio %.2fx, processor %.2fx\n",
                same * 1000, sameCpu * 1000, over(layer, same), over(layerCpu, sameCpu));
    state.counters["first_ms"] = first * 1000;
    state.counters["first_ratio"] = over(first, firstFloor);
    state.counters["first_cpu_ratio"] = over(firstCpu, firstFloorCpu);
    std::printf("CreatePDF of a different invoice each round, printed for the first time (%d invoices): %.2f ms "
                "(processor %.2f ms)\n",
                firsts, first * 1000, firstCpu * 1000);
    std::printf("  floor (the same pages):      %.2f ms (processor %.2f ms); ratio %.2fx, processor %.2fx\n",
                firstFloor * 1000, firstFloorCpu * 1000, over(first, firstFloor), over(firstCpu, firstFloorCpu));
}
BENCHMARK(road_create_pdf)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

// ---- f. an order's creation alone and among invoices and conversions ----------

// One 2-line order of client C1 created; answers its number and adds the
// call's processor time to `cpu`.
std::string makeOrder(wcv::Docs& docs, const std::string& server, std::vector<double>& cpu) {
    auto o = std::make_shared<wcv::cInvoice>();
    o->Client->Code = "C1";
    o->Client->ClientName = "Cliente";
    auto full = tenLineInvoice(0, 2);
    for (std::int32_t i = 1; i <= full->Items->Count(); ++i) o->Items->AddObject(full->Items->Item(i));
    std::string id, tipo;
    const double c0 = cpuNow();
    auto made = docs.Order_Create_Update(server, "", "", kDatabase, id, tipo, o);
    cpu.push_back(cpuNow() - c0);
    if (made->int_Error) die("Order_Create_Update: " + made->int_ErrorDesc);
    return id;
}

double medianOf(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

//   road_orders_mixed         Docs.Order_Create_Update (2 lines) on a company
//                             where nothing else is made, against the same
//                             call on a company where each order comes after
//                             an invoice created, finalized and paid and is
//                             then converted into a working document (the
//                             working documents and orders grow, as in a
//                             host that makes both). Rounds alternate the
//                             two companies (WCV_ORDERS_ROUNDS, 10 unless it
//                             says, of 20 orders each). Goal: the mixed
//                             company's median within 1.5x of the other's.
void road_orders_mixed(benchmark::State& state) {
    Company alone, mixed;
    wcv::Docs docs;
    const int rounds = std::getenv("WCV_ORDERS_ROUNDS") ? std::atoi(std::getenv("WCV_ORDERS_ROUNDS")) : 10;
    const int perRound = 20;
    std::vector<double> warm, aloneCpu, mixedCpu;
    makeOrder(docs, alone.server, warm);
    makeOrder(docs, mixed.server, warm);
    std::vector<double> aloneRounds, mixedRounds;
    for (int r = 0; r < rounds; ++r) {
        std::vector<double> a, m;
        for (int i = 0; i < perRound; ++i) makeOrder(docs, alone.server, a);
        for (int i = 0; i < perRound; ++i) {
            road(docs, mixed.server);
            const std::string id = makeOrder(docs, mixed.server, m);
            std::string number = id, st = "Finalized";
            auto fin = docs.Order_ChangeState(mixed.server, "", "", kDatabase, number, st);
            if (fin->int_Error) die("Order_ChangeState: " + fin->int_ErrorDesc);
        }
        aloneRounds.push_back(medianOf(a));
        mixedRounds.push_back(medianOf(m));
        aloneCpu.insert(aloneCpu.end(), a.begin(), a.end());
        mixedCpu.insert(mixedCpu.end(), m.begin(), m.end());
    }
    const double aloneMedian = medianOf(aloneCpu), mixedMedian = medianOf(mixedCpu);
    for (auto _ : state) state.SetIterationTime(mixedMedian);
    state.counters["alone_ms"] = aloneMedian * 1000;
    state.counters["mixed_ms"] = mixedMedian * 1000;
    state.counters["ratio"] = aloneMedian > 0 ? mixedMedian / aloneMedian : 0;
    std::printf("Order_Create_Update (2 lines), processor time, medians of %d orders each: alone %.3f ms, among "
                "invoices and conversions %.3f ms, ratio %.2fx\n",
                rounds * perRound, aloneMedian * 1000, mixedMedian * 1000,
                aloneMedian > 0 ? mixedMedian / aloneMedian : 0);
    std::printf("  by round (alone / mixed, ms):");
    for (std::size_t r = 0; r < aloneRounds.size(); ++r)
        std::printf(" %.2f/%.2f", aloneRounds[r] * 1000, mixedRounds[r] * 1000);
    std::printf("\n  the mixed company at the end: %d invoices, %d orders converted into working documents\n",
                rounds * perRound, rounds * perRound);
}
BENCHMARK(road_orders_mixed)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

// ---- e. memory against the number of documents --------------------------------

struct Memory {
    double heapKb, rssKb, peakKb;
};

Memory memoryNow() {
    Memory m{};
    m.heapKb = static_cast<double>(mallinfo2().uordblks) / 1024;
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) m.rssKb = std::atof(line.c_str() + 6);
        if (line.rfind("VmHWM:", 0) == 0) m.peakKb = std::atof(line.c_str() + 6);
    }
    return m;
}

void road_memory(benchmark::State& state) {
    long many = 10000;
    if (const char* v = std::getenv("WCV_BENCH_MEMORY_DOCS"); v && std::atol(v) > 100) many = std::atol(v);
    Memory few{}, lots{};
    for (auto _ : state) {
        Company company;
        wcv::Docs docs;
        const auto t0 = Clock::now();
        long done = 0;
        // A shop of a thousand items, ten to a document (each item's lines,
        // which its balance reads, grow as in a shop and not all on ten).
        for (; done < 100; ++done) road(docs, company.server, true, static_cast<int>(done % 100) + 1);
        few = memoryNow();
        for (; done < many; ++done) road(docs, company.server, true, static_cast<int>(done % 100) + 1);
        lots = memoryNow();
        state.SetIterationTime(since(t0));
    }
    state.counters["heap_kB_100"] = few.heapKb;
    state.counters["heap_kB_many"] = lots.heapKb;
    state.counters["rss_kB_100"] = few.rssKb;
    state.counters["rss_kB_many"] = lots.rssKb;
    std::printf("memory after 100 documents: heap %.0f kB, resident %.0f kB (peak %.0f kB); after %ld: heap %.0f kB, "
                "resident %.0f kB (peak %.0f kB); growth heap %+.0f kB, resident %+.0f kB\n",
                few.heapKb, few.rssKb, few.peakKb, many, lots.heapKb, lots.rssKb, lots.peakKb,
                lots.heapKb - few.heapKb, lots.rssKb - few.rssKb);
}
BENCHMARK(road_memory)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
