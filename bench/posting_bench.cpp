// A 10-line invoice created as a draft (Docs.Doc_Create_Update) and finalized
// (Docs.Doc_ChangeState: numbering, signed header, seal, control record,
// transport row), against a floor that makes the same inserts and updates
// straight through the sqlite3 C API in one transaction; prints the ratio.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_settings.hpp"
#include "library/company_database.hpp"
#include "frame/call_state.hpp"
#include "platform/db/db.hpp"
#include "platform/db/sqlite_backend.hpp"
#include "wcorvelin/docs.hpp"

namespace {

// The floor's header insert holds totals worked out for ten lines: net 10 x (1 + ... + 10) = 550
// and tax 2.3 x 55 = 126.5, together 676.5. A change here needs those literals changed too.
constexpr int Lines = 10;

// Declared first in both timing functions, so it is destroyed last and the databases are deleted
// only after the other locals are gone.
struct Folder {
    std::filesystem::path path;
    Folder() {
        std::string t = (std::filesystem::temp_directory_path() / "wcvbenchXXXXXX").string();
        // mkdtemp writes the chosen name over the X characters, so it needs the string's own
        // writable buffer.
        path = mkdtemp(t.data());
    }
    ~Folder() { std::filesystem::remove_all(path); }
};

// Needs the tables that createCompanyDatabase makes, and must run before the first invoice. The
// series row is for the current year, and C1 is the client code every measured invoice carries.
void prepare(wcv::db::Connection& c) {
    const std::string year = std::to_string(wcv::Date::now().year());
    c.execute("Update TabTipoMov Set ControloHash = 1, TipoMovClassifica = 'FT' Where Codigo = 'FA'");
    c.execute("Insert Into TabTipoMovSeriesAT (Tipo, Ano, SerieComunicada, CodigoValidaAT) Values ('FA', ?, 'FA', "
              "'BENCH')",
              {year});
    c.execute("Insert Into Clientes (Codigo, Descricao, Morada, Local, CodPost, Pais, Contribuinte, Situacao, TipoCli) "
              "Values ('C1', 'Cliente', 'Rua', 'Lisboa', '1000-001', 'PT', '500000000', '1', '1')");
}

// Returns the wall time for all the documents together, not for one. The database setup, the first
// invoice and the removal of the folder fall outside the measured span.
double layerSeconds(int documents) {
    Folder f;
    wcv::db::createCompanyDatabase(f.path.string(), "BENCH");
    const std::string server = "sqlite:" + f.path.string();
    {
        wcv::db::Connection c;
        c.open(server, "", "", "BENCH");
        prepare(c);
    }
    wcv::Docs docs;
    // The first document makes the items; the measured ones find them.
    auto start = std::chrono::steady_clock::now();
    // Counting from -1 adds one unmeasured invoice: with documents = 20, 21 are made, and the
    // clock restarts at d = 0 so that 20 are timed.
    for (int d = -1; d < documents; ++d) {
        if (d == 0) start = std::chrono::steady_clock::now();
        auto inv = std::make_shared<wcv::cInvoice>();
        inv->Client->Code = "C1";
        inv->Client->ClientName = "Cliente";
        for (int i = 0; i < Lines; ++i) {
            auto l = std::make_shared<wcv::cItem>();
            l->ProductName = "Artigo de bancada " + std::to_string(i);
            l->ProductDescription = l->ProductName;
            // Quantities 1 to 10 at a price of 10 give line values 10, 20, ... 100, the same
            // amounts the floor binds.
            l->Quantity = wcv::Currency::fromInt(1 + i);
            l->UnitPrice = wcv::Currency::fromInt(10);
            l->Tax->Id = "01";
            inv->Items->AddObject(l);
        }
        std::string id, kind = "Invoice", state = "finalized", pc;
        // The same id and kind variables go on to Doc_ChangeState, so the draft must be created
        // first.
        auto made = docs.Doc_Create_Update(server, "", "", "BENCH", id, kind, inv);
        auto fin = docs.Doc_ChangeState(server, "", "", "BENCH", kind, id, state, pc);
        // Errors come back inside the returned objects. Stopping here keeps a failed posting from
        // being counted as a fast one.
        if (made->int_Error || fin->int_Error) {
            std::fprintf(stderr, "posting bench: %s %s\n", made->int_ErrorDesc.c_str(), fin->int_ErrorDesc.c_str());
            std::abort();
        }
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void exec(sqlite3* db, const char* sql) { sqlite3_exec(db, sql, nullptr, nullptr, nullptr); }

// The same rows straight through sqlite3: the draft's lines inserted in one
// transaction, then in a second one the lines closed, the type's last
// number raised, the header, control record and transport row inserted and
// the lines' time set.
double floorSeconds(int documents) {
    Folder f;
    const std::string file = wcv::db::createCompanyDatabase(f.path.string(), "FLOOR");
    sqlite3* db = nullptr;
    sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
    exec(db, "PRAGMA journal_mode = WAL");
    sqlite3_stmt* line = nullptr;
    // Lines start with an empty Numero and Fechado 'N'; the closing update finds them by DocID and
    // that 'N', then fills in the number.
    sqlite3_prepare_v2(db,
                       "Insert Into MovProduto (Codigo, Descricao, Tipo, Numero, Ano, Data, Terceiro, CliFor, IvaTabela, "
                       "IvaTaxa, ValorIliq, TotalDesconto, ValorIva, Estado, Utilizador, DocID, QuantNormal, Fechado, "
                       "Identifica) Values (?, 'Artigo', 'FA', '', '2026', '2026-01-01', 'C1', 'C', '01', 23, ?, 0, ?, "
                       "'N', 'WS', ?, ?, 'N', ?)",
                       -1, &line, nullptr);
    sqlite3_stmt* close = nullptr;
    sqlite3_prepare_v2(db, "Update MovProduto Set Numero = ?, Fechado = 'S' Where DocID = ? And Fechado = 'N'", -1,
                       &close, nullptr);
    sqlite3_stmt* header = nullptr;
    sqlite3_prepare_v2(db,
                       "Insert Into MovCliente (Tipo, Numero, Ano, Data, Codigo, Descricao, Valor, Iva, TotalDoc, "
                       "SaldoDoc, Hash, HashControl, NotaCertificacao, ATCUD, NumDocAT, Hash_Varno, Registo, DataSys) "
                       "Values ('FA', ?, '2026', '2026-01-01', 'C1', 'Cliente', 550, 126.5, 676.5, 676.5, ?, 1, 'x', "
                       "'BENCH', 'FT FA2026', ?, ?, '2026-01-01 10:00:00')",
                       -1, &header, nullptr);
    // Filler text bound to three header columns: Hash, Hash_Varno and Registo.
    const std::string sig(172, 'A');
    auto start = std::chrono::steady_clock::now();
    for (int d = 0; d < documents; ++d) {
        // Both keys differ per document: d = 3 gives DOC3 and 10000003, and its line i = 2 gets
        // the Identifica DOC3B2.
        const std::string doc = "DOC" + std::to_string(d), num = std::to_string(10000000 + d);
        exec(db, "BEGIN");
        for (int i = 0; i < Lines; ++i) {
            // A statement that has been stepped must be reset before sqlite3 accepts new bindings;
            // on the first pass the reset does nothing.
            sqlite3_reset(line);
            const std::string code = "B" + std::to_string(i), ident = doc + code;
            // SQLITE_TRANSIENT makes sqlite3 copy the text, since code and ident end with each
            // pass while the statement keeps its bindings.
            sqlite3_bind_text(line, 1, code.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_double(line, 2, 10.0 * (i + 1));
            // Tax at 23% of the net value: for i = 2, net 30, tax 6.9, quantity 3.
            sqlite3_bind_double(line, 3, 2.3 * (i + 1));
            sqlite3_bind_text(line, 4, doc.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_double(line, 5, i + 1);
            sqlite3_bind_text(line, 6, ident.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_step(line);
        }
        exec(db, "COMMIT");
        // The second transaction stands for the finalizing call, so each document pays for two
        // commits.
        exec(db, "BEGIN");
        sqlite3_reset(close);
        sqlite3_bind_text(close, 1, num.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(close, 2, doc.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_step(close);
        // Assigning the column to itself costs a row update and leaves the value alone; the
        // numbers used come from num.
        exec(db, "Update TabTipoMov Set UltNumero = UltNumero Where Codigo = 'FA'");
        sqlite3_reset(header);
        sqlite3_bind_text(header, 1, num.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(header, 2, sig.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(header, 3, sig.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(header, 4, sig.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_step(header);
        exec(db, "Insert Into ConfigCC (Conf) Values ('00112233445566778899AABBCCDDEEFF')");
        exec(db, "Insert Into DadosTransporte (Tipo, Numero, Ano, Terceiro, CliFor) Values ('FA', '1', '2026', 'C1', 'C')");
        exec(db, "Update MovProduto Set Hora = '10:00:00' Where Tipo = 'FA' And Numero = '1'");
        exec(db, "Update TabTipoMov Set UltNumero = '00000001' Where Codigo = 'FA'");
        exec(db, "COMMIT");
    }
    // Taken before the statements are finalized and the database closed, so teardown is not
    // counted.
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    sqlite3_finalize(line);
    sqlite3_finalize(close);
    sqlite3_finalize(header);
    sqlite3_close_v2(db);
    return s;
}

// Only the layer's time is reported as the iteration time, and it covers all 20 invoices. The
// counters divide by the count: 0.1 s in total would show as 5 ms per invoice.
void BM_InvoiceCreatedAndFinalized(benchmark::State& state) {
    wcv::bench::useBenchSettings();
    const int documents = 20;
    double layer = 0, floor = 0;
    for (auto _ : state) {
        layer = layerSeconds(documents);
        floor = floorSeconds(documents);
        state.SetIterationTime(layer);
    }
    state.counters["ms_per_invoice"] = layer * 1000 / documents;
    state.counters["floor_ms_per_invoice"] = floor * 1000 / documents;
    // A floor time of zero gives a ratio of 0 instead of a division by zero.
    state.counters["ratio"] = floor > 0 ? layer / floor : 0;
    std::printf("10-line invoice created and finalized: %.2f ms; sqlite3 floor %.3f ms; ratio %.1fx\n",
                layer * 1000 / documents, floor * 1000 / documents, floor > 0 ? layer / floor : 0.0);
}
// UseManualTime makes the library take the value given to SetIterationTime, which leaves the floor
// run out of the figure. One iteration is fixed because each already repeats the work 20 times.
BENCHMARK(BM_InvoiceCreatedAndFinalized)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

// Defines main, so it must stand outside the unnamed namespace.
BENCHMARK_MAIN();
