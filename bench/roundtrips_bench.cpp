// Round trips of the document road to the database server: for each public
// method of the road, the statements it sends per call, as the ODBC back end
// sends them to SQL Server (the connection layer's statement trace), the
// round trips (statements, procedure calls and the transactions' begin,
// commit and rollback), and the road's time per call on the embedded
// database as it stands and with a simulated round trip of 0.3 ms (a LAN)
// added to each: computed (the time plus 0.3 ms a round trip) and slept (the
// trace sleeps 0.3 ms before each round trip; on a loaded machine the
// sleeps end late, and the computed column is the one to compare).
//
// Goal: a 10-line invoice created, finalized and paid in at most 100 round
// trips.
//
// Run: ./build/bench/roundtrips_bench
//      WCV_ROUNDTRIPS_LIST=1 ./build/bench/roundtrips_bench   also lists each
//      method's distinct statements with how often one call sends each
//      WCV_ROUNDTRIPS_RUNS=n   calls timed per method (default 15)
//      WCV_ROUNDTRIPS_PROCEDURES=1   the stock balances asked of their
//      procedures one by one, as on SQL Server (their stand-ins answer),
//      instead of the embedded database's own forms of them
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "bench_company.hpp"
#include "bench_settings.hpp"
#include "library/company_database.hpp"
#include "platform/db/db.hpp"
#include "platform/db/statement_trace.hpp"
#include "stock/stock_procedures.hpp"
#include "wcorvelin/docs.hpp"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using wcv::db::StatementTrace;

constexpr int Lines = 10;
constexpr auto RoundTrip = std::chrono::microseconds(300);
const std::string kDatabase = "BENCH";

[[noreturn]] void die(const std::string& what) {
    std::fprintf(stderr, "roundtrips bench: %s\n", what.c_str());
    std::exit(1);
}

struct Folder {
    fs::path path;
    Folder() {
        std::string t = (fs::temp_directory_path() / "wcv-roundtrips-XXXXXX").string();
        path = mkdtemp(t.data());
    }
    ~Folder() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
};

// The company of the road: invoices and receipts signed in communicated
// series of this year, payments by receipts RC, one client C1, ten
// catalogue items.
struct Company {
    Folder folder;
    std::string server;
    Company() {
        wcv::db::createCompanyDatabase(folder.path.string(), kDatabase);
        server = "sqlite:" + folder.path.string();
        wcv::db::Connection c;
        c.open(server, "", "", kDatabase);
        wcv::bench::signedInvoicesAndReceipts(c, "BENCH");
        c.execute("Insert Into Clientes (Codigo, Descricao, Morada, Local, CodPost, Pais, Contribuinte, Situacao, "
                  "TipoCli) Values ('C1', 'Cliente', 'Rua', 'Lisboa', '1000-001', 'PT', '500000000', '1', '1')");
        for (int i = 0; i < Lines; ++i)
            c.execute("Insert Into Produtos (Codigo, Descricao, DescricaoNorvik, Observa, Grupo, Familia, SubFamilia, "
                      "UnidadeVenda, IvaTabVenda, IvaTaxaVenda, PrecoVenda1, Peso, Situacao, Referencia, Utilizador, "
                      "DataSys) Values (?, ?, '', '', '1', '1', '1', 'UN', '01', 23, ?, 0, '1', '0', 'WS', "
                      "'2024-01-01')",
                      {"P" + std::to_string(i), "Artigo de catálogo " + std::to_string(i),
                       wcv::Currency::fromDouble(2.5 + i)});
    }
};

// Ten lines: catalogue items by code, or free-text lines by name.
std::shared_ptr<wcv::cInvoice> tenLines(bool catalogue) {
    auto inv = std::make_shared<wcv::cInvoice>();
    inv->Client->Code = "C1";
    inv->Client->ClientName = "Cliente";
    for (int i = 0; i < Lines; ++i) {
        auto l = std::make_shared<wcv::cItem>();
        if (catalogue) {
            l->Id = "P" + std::to_string(i);
        } else {
            l->ProductName = "Artigo de bancada " + std::to_string(i);
            l->ProductDescription = l->ProductName;
            l->UnitPrice = wcv::Currency::fromInt(10);
            l->Tax->Id = "01";
        }
        l->Quantity = wcv::Currency::fromInt(1 + i);
        inv->Items->AddObject(l);
    }
    return inv;
}

struct Road {
    wcv::Docs docs;
    const std::string& server;
    explicit Road(const std::string& s) : server(s) {}

    std::string draft(bool catalogue) {
        std::string id, kind = "Invoice";
        auto inv = tenLines(catalogue);
        auto r = docs.Doc_Create_Update(server, "", "", kDatabase, id, kind, inv);
        if (r->int_Error) die("Doc_Create_Update: " + r->int_ErrorDesc);
        return id;
    }
    wcv::Currency finalize(std::string id) {
        std::string kind = "Invoice", state = "finalized", pc;
        auto r = docs.Doc_ChangeState(server, "", "", kDatabase, kind, id, state, pc);
        if (r->int_Error) die("Doc_ChangeState: " + r->int_ErrorDesc);
        return r->Total;
    }
    void pay(std::string id, wcv::Currency amount) {
        std::string kind = "Invoice", mech = "NU", obs = "Pagamento";
        auto r = docs.Doc_Pay(server, "", "", kDatabase, kind, id, amount, mech, obs);
        if (r->int_Error) die("Doc_Pay: " + r->int_ErrorDesc);
    }
    void get(std::string id) {
        std::string kind = "Invoice", text, status, d1, d2, d3, d4, v1, v2, customer, country, like;
        bool atrib = false, list = false;
        auto r = docs.Docs_Get(server, "", "", kDatabase, kind, id, text, status, d1, d2, d3, d4, v1, v2, atrib,
                               customer, list, country, like);
        if (r->Count() != 1) die("Docs_Get found " + std::to_string(r->Count()) + " documents");
    }
    std::string order() {
        std::string id, tipo;
        auto o = tenLines(true);
        auto r = docs.Order_Create_Update(server, "", "", kDatabase, id, tipo, o);
        if (r->int_Error) die("Order_Create_Update: " + r->int_ErrorDesc);
        return id;
    }
    void convert(std::string id) {
        std::string state = "finalized";
        auto r = docs.Order_ChangeState(server, "", "", kDatabase, id, state);
        if (r->int_Error) die("Order_ChangeState: " + r->int_ErrorDesc);
    }
};

struct Method {
    std::string name;
    std::function<std::string()> prepare;              // its input, made anew for each call
    std::function<void(const std::string&)> call;
};

struct Figures {
    std::size_t statements = 0, roundTrips = 0; // of the second call (listed)
    std::size_t least = SIZE_MAX, most = 0;      // round trips of the timed calls
    double ms = 0, msDelayed = 0;
    std::map<std::string, int> texts;
};

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

Figures measure(const Method& m, int runs) {
    Figures f;
    m.call(m.prepare()); // a first call makes what later calls find (free-text items, warm connections)
    {
        const std::string input = m.prepare();
        StatementTrace trace;
        m.call(input);
        f.statements = trace.statements();
        f.roundTrips = trace.roundTrips();
        for (const auto& e : trace.entries()) {
            // A write sent behind travels with the entry after it.
            std::string key = e.carried ? "(with the next) " + e.text : e.text;
            if (key.empty())
                key = e.kind == StatementTrace::Kind::Begin    ? "(begin transaction)"
                      : e.kind == StatementTrace::Kind::Commit ? "(commit)"
                                                               : "(rollback)";
            ++f.texts[key];
        }
    }
    for (bool delayed : {false, true}) {
        std::vector<double> times;
        for (int i = 0; i < runs; ++i) {
            const std::string input = m.prepare();
            StatementTrace trace;
            if (delayed) trace.setRoundTripDelay(RoundTrip);
            const auto t0 = Clock::now();
            m.call(input);
            times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
            if (!delayed) {
                f.least = std::min(f.least, trace.roundTrips());
                f.most = std::max(f.most, trace.roundTrips());
            }
        }
        (delayed ? f.msDelayed : f.ms) = median(times);
    }
    return f;
}

} // namespace

int main() {
    wcv::bench::useBenchSettings();
    Company company;
    Road road(company.server);
    const char* runsText = std::getenv("WCV_ROUNDTRIPS_RUNS");
    const int runs = runsText ? std::max(1, std::atoi(runsText)) : 15;
    const bool list = std::getenv("WCV_ROUNDTRIPS_LIST") != nullptr;
    if (std::getenv("WCV_ROUNDTRIPS_PROCEDURES")) wcv::stock::setProcedureRoad(true);

    // Finalized documents and their totals, for the payments.
    std::map<std::string, wcv::Currency> totals;
    const std::vector<Method> methods = {
        {"Doc_Create_Update, 10 catalogue lines", [] { return std::string(); },
         [&](const std::string&) { road.draft(true); }},
        {"Doc_ChangeState finalized, 10 lines", [&] { return road.draft(true); },
         [&](const std::string& id) { totals[id] = road.finalize(id); }},
        {"Doc_Pay in full, 10 lines",
         [&] {
             const std::string id = road.draft(true);
             totals[id] = road.finalize(id);
             return id;
         },
         [&](const std::string& id) { road.pay(id, totals[id]); }},
        {"Doc_Create_Update, 10 free-text lines", [] { return std::string(); },
         [&](const std::string&) { road.draft(false); }},
        {"Doc_ChangeState finalized, 10 free-text lines", [&] { return road.draft(false); },
         [&](const std::string& id) { totals[id] = road.finalize(id); }},
        {"Docs_Get of one document",
         [&] {
             const std::string id = road.draft(true);
             road.finalize(id);
             return id;
         },
         [&](const std::string& id) { road.get(id); }},
        {"Order_Create_Update, 10 lines", [] { return std::string(); }, [&](const std::string&) { road.order(); }},
        {"Order_ChangeState finalized (conversion)", [&] { return road.order(); },
         [&](const std::string& id) { road.convert(id); }},
    };

    std::printf("%-46s %10s %11s %9s %13s %12s  %s\n", "method (per call)", "statements", "round trips", "time ms",
                "+0.3ms/trip", "slept 0.3ms", "(round trips of the later calls)");
    std::vector<Figures> all;
    for (const Method& m : methods) {
        Figures f = measure(m, runs);
        std::printf("%-46s %10zu %11zu %9.2f %13.2f %12.2f  (%zu-%zu)\n", m.name.c_str(), f.statements,
                    f.roundTrips, f.ms, f.ms + 0.3 * static_cast<double>(f.roundTrips), f.msDelayed, f.least, f.most);
        all.push_back(std::move(f));
    }
    const std::size_t road3 = all[0].roundTrips + all[1].roundTrips + all[2].roundTrips;
    const double ms3 = all[0].ms + all[1].ms + all[2].ms;
    std::printf("%-46s %10zu %11zu %9.2f %13.2f %12.2f  goal <= 100 round trips\n",
                "10-line invoice created, finalized and paid",
                all[0].statements + all[1].statements + all[2].statements, road3, ms3,
                ms3 + 0.3 * static_cast<double>(road3), all[0].msDelayed + all[1].msDelayed + all[2].msDelayed);
    if (list) {
        for (std::size_t i = 0; i < methods.size(); ++i) {
            std::printf("\n== %s: %zu round trips\n", methods[i].name.c_str(), all[i].roundTrips);
            std::vector<std::pair<int, std::string>> byCount;
            for (const auto& [text, n] : all[i].texts) byCount.emplace_back(n, text);
            std::sort(byCount.begin(), byCount.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
            for (const auto& [n, text] : byCount) std::printf("%4d  %.220s\n", n, text.c_str());
        }
    }
    return 0;
}
