// What the inputs a caller chooses can cost, on one company database:
//   a picture stored (Items_UpdatePic) and read back (Items_GetPic):
//     16 MiB within 20x of 1 MiB (storing and reading grow linearly)
//   Clients_ListAll with name patterns that make a backtracking matcher try
//     every split, over 10,000 clients: each under 50 ms
//   Docs_Get with a 100,000-character wText over 10,000 document lines:
//     under 50 ms
// Prints the Google Benchmark figures, then the goal lines: each call's
// processor time (the median of several), its limit and whether it is met;
// for the pictures also the ratio of 16 MiB to 2 MiB. (With SQLite's default
// page cache of 2,000 KiB a value of 1 MiB stayed in memory and every larger
// one went through the file; the library's cache, [database] CacheMiB, holds
// a picture of the largest size with the one it replaces.)
//
// Run: ./build-bench/bench/input_cost_bench
//      ./build-bench/bench/input_cost_bench --benchmark_filter=like   (the patterns only)
//      WCV_COST_DEFAULT_MALLOC=1 ./build-bench/bench/input_cost_bench (glibc's own trimming)
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "library/company_database.hpp"
#include "platform/db/db.hpp"
#include "platform/settings/settings.hpp"
#include "wcorvelin/clients.hpp"
#include "wcorvelin/docs.hpp"
#include "wcorvelin/items.hpp"

namespace {

namespace fs = std::filesystem;

const std::string kDatabase = "COST";
constexpr int kClients = 10000;
const std::string kFiftyA(50, 'a');
const std::string kRealName = "Sociedade de Revenda de Materiais de Construcao"; // 48 characters

// Ends the run; the company made so far is removed (its folder and settings
// file are static objects' own).
[[noreturn]] void die(const std::string& what) {
    std::fprintf(stderr, "input cost bench: %s\n", what.c_str());
    std::exit(1);
}

struct Company {
    fs::path folder, pictures, temp;
    std::string server;
    std::unique_ptr<wcv::settings::ScopedFile> settings;

    Company() {
        std::string t = (fs::temp_directory_path() / "wcvcostbenchXXXXXX").string();
        if (!mkdtemp(t.data())) die("no temporary folder");
        folder = t;
        pictures = folder / "pictures";
        temp = folder / "temp";
        fs::create_directories(pictures);
        fs::create_directories(temp);
        settings = std::make_unique<wcv::settings::ScopedFile>("[paths]\npictures=" + pictures.string() +
                                                               "\ntemp=" + temp.string() + "\n");
        if (!settings->made()) die("no settings file");
        server = "sqlite:" + folder.string();
        wcv::db::createCompanyDatabase(folder.string(), kDatabase);
        wcv::db::Connection c;
        c.open(server, "", "", kDatabase);
        c.beginTrans();
        for (int i = 0; i < kClients; ++i) {
            // One client named with 50 "a", one with a real 48-character
            // name; the others as a company names them.
            const std::string name = i == 17 ? kFiftyA : i == 42 ? kRealName : "Cliente " + std::to_string(i) + " Lda.";
            c.execute("Insert Into Clientes (Codigo, Descricao, Morada, Local, CodPost, Pais, Contribuinte, Situacao, "
                      "TipoCli, Grupo, Familia, SubFamilia) Values (?, ?, 'Rua do Comércio, 1', 'Lisboa', '1000-001', 'PT', ?, "
                      "'1', '1', '1', '1', '1')",
                      {"K" + std::to_string(i), name, std::to_string(500000000 + i)});
            c.execute("Insert Into MovProduto (Tipo, Numero, Ano, Data, Terceiro, Codigo, Descricao, IvaTabela) "
                      "Values ('FA', ?, ?, ?, ?, 'P1', ?, '01')",
                      {std::to_string(i + 1), std::to_string(wcv::Date::now().year()),
                       wcv::Date::now().isoDateTime().substr(0, 10), "K" + std::to_string(i),
                       "Artigo vendido ao cliente " + std::to_string(i)});
        }
        c.execute("Insert Into Produtos (Codigo, Descricao, Grupo, Familia, SubFamilia, UnidadeVenda, IvaTabVenda, "
                  "IvaTaxaVenda, Situacao) Values ('P1', 'Com foto', '1', '1', '1', 'UN', '01', 23, '1')");
        c.commitTrans();
        c.close();
    }
    ~Company() {
        settings.reset();
        std::error_code ec;
        fs::remove_all(folder, ec);
    }
    // A picture file of `mib` MiB in the pictures folder.
    std::string picture(int mib) const {
        const fs::path p = pictures / ("foto-" + std::to_string(mib) + ".png");
        if (!fs::exists(p)) {
            std::string bytes(static_cast<std::size_t>(mib) << 20, '\0');
            for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>((i * 2654435761u) >> 13);
            std::ofstream(p, std::ios::binary) << bytes;
        }
        return p.string();
    }
};

Company& company() {
    static Company c;
    return c;
}

// ---- the calls ---------------------------------------------------------------------

void storePicture(int mib) {
    wcv::Produtos items;
    const std::string answer = items.Items_UpdatePic(company().server, "", "", kDatabase, "P1", company().picture(mib));
    if (answer != "ok") die("Items_UpdatePic answered " + answer);
}

std::size_t readPicture() {
    wcv::Produtos items;
    const std::string path = items.Items_GetPic(company().server, "", "", kDatabase, "P1");
    std::error_code ec;
    const auto size = fs::file_size(path, ec);
    if (ec) die("Items_GetPic answered " + path);
    fs::remove(path, ec);
    return static_cast<std::size_t>(size);
}

long listClients(const std::string& nameLike) {
    wcv::Clientes clients;
    std::string grupo, familia, subFamilia, like = nameLike, fiscal;
    auto list = clients.Clients_ListAll(company().server, "", "", kDatabase, true, grupo, familia, subFamilia, false,
                                        like, "", fiscal);
    if (list.size() == 1 && list[0]->int_Error) die("Clients_ListAll: " + list[0]->int_ErrorDesc);
    return static_cast<long>(list.size());
}

long getDocs(const std::string& text) {
    wcv::Docs docs;
    std::string kind, id, wText = text, status, from, to, dueFrom, dueTo, valueFrom, valueTo, client, country, fiscal;
    bool attributes = false, customerDocs = false;
    auto got = docs.Docs_Get(company().server, "", "", kDatabase, kind, id, wText, status, from, to, dueFrom, dueTo,
                             valueFrom, valueTo, attributes, client, customerDocs, country, fiscal);
    for (const auto& d : *got)
        if (d->int_Error) die("Docs_Get: " + d->int_ErrorDesc);
    return got->Count();
}

struct Pattern {
    const char* name;
    std::string text;
};

const std::vector<Pattern>& patterns() {
    static const std::vector<Pattern> v = [] {
        std::string tenPairs, underscores;
        for (int i = 0; i < 10; ++i) tenPairs += "%a";
        for (int i = 0; i < 10; ++i) underscores += "%_";
        return std::vector<Pattern>{
            {"%a x8 then %b (a client named with 50 a)", "%a%a%a%a%a%a%a%a%b"},
            {"%a x10 then %b", tenPairs + "%b"},
            {"%_ x10 then %z (a 48-character name)", underscores + "%z"},
        };
    }();
    return v;
}

const std::string& longText() {
    static const std::string t = [] {
        std::string s;
        for (int i = 0; s.size() < 100000; ++i) s += "texto" + std::to_string(i % 10);
        s.resize(100000);
        return s;
    }();
    return t;
}

// ---- Google Benchmark ----------------------------------------------------------------

void BM_store_picture(benchmark::State& state) {
    const int mib = static_cast<int>(state.range(0));
    company().picture(mib);
    for (auto _ : state) storePicture(mib);
    state.SetBytesProcessed(state.iterations() * (std::int64_t{mib} << 20));
}
BENCHMARK(BM_store_picture)->Arg(1)->Arg(2)->Arg(4)->Arg(16)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_read_picture(benchmark::State& state) {
    const int mib = static_cast<int>(state.range(0));
    storePicture(mib);
    for (auto _ : state) benchmark::DoNotOptimize(readPicture());
    state.SetBytesProcessed(state.iterations() * (std::int64_t{mib} << 20));
}
BENCHMARK(BM_read_picture)->Arg(1)->Arg(2)->Arg(4)->Arg(16)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_clients_like(benchmark::State& state) {
    const auto& p = patterns()[static_cast<std::size_t>(state.range(0))];
    state.SetLabel(p.name);
    for (auto _ : state) benchmark::DoNotOptimize(listClients(p.text));
}
BENCHMARK(BM_clients_like)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_clients_like_floor(benchmark::State& state) {
    state.SetLabel("a plain pattern, one client found");
    for (auto _ : state) benchmark::DoNotOptimize(listClients("Cliente 4242 %"));
}
BENCHMARK(BM_clients_like_floor)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_docs_get_like_long_text(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(getDocs(longText()));
}
BENCHMARK(BM_docs_get_like_long_text)->Unit(benchmark::kMillisecond)->UseRealTime();

// ---- the goals -----------------------------------------------------------------------

double cpuNow() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// The median processor time of the process (every thread) per call: on a
// machine shared with other work it moves far less than the wall clock.
double medianSeconds(int runs, const std::function<void()>& fn) {
    fn(); // warm
    std::vector<double> t;
    for (int r = 0; r < runs; ++r) {
        const double c0 = cpuNow();
        fn();
        t.push_back(cpuNow() - c0);
    }
    std::sort(t.begin(), t.end());
    return t[t.size() / 2];
}

void goals() {
    // The setting up must have made what the calls look through.
    if (listClients("") < kClients) die("the company does not hold its clients");
    if (listClients("%a%a%a%a%a%a%a%a%") != 1) die("the client named with 50 a is not found");
    {
        wcv::db::Connection c;
        c.open(company().server, "", "", kDatabase);
        auto rs = c.openRecordset("Select Count(*) From MovProduto Inner Join Clientes On Clientes.Codigo = "
                                  "MovProduto.Terceiro Inner Join TabTipoMov On TabTipoMov.Codigo = MovProduto.Tipo "
                                  "Inner Join TabIva On TabIva.Codigo = MovProduto.IvaTabela Where MovProduto.Descricao "
                                  "Like ?",
                                  {std::string("%vendido ao cliente%")});
        if (rs.value(0).toDouble() < kClients) die("the company does not hold the document lines Docs_Get reads");
    }
    std::printf("\ninput costs (processor time, median of 5 calls; %d clients, %d document lines)\n", kClients, kClients);
    double store[17] = {}, read[17] = {};
    for (int mib : {1, 2, 16}) {
        store[mib] = medianSeconds(5, [mib] { storePicture(mib); });
        read[mib] = medianSeconds(5, [] { readPicture(); });
    }
    for (const auto& [what, t] : {std::pair<const char*, double*>{"picture stored (Items_UpdatePic)", store},
                                  {"picture read back (Items_GetPic)", read}}) {
        std::printf("  %-34s 1 MiB %7.1f ms, 2 MiB %7.1f ms, 16 MiB %7.1f ms: 16/1 %5.1fx (goal <= 20x) %s, "
                    "16/2 %4.1fx\n",
                    what, t[1] * 1e3, t[2] * 1e3, t[16] * 1e3, t[16] / t[1], t[16] / t[1] <= 20 ? "met" : "MISSED",
                    t[16] / t[2]);
    }
    auto line = [](const std::string& what, double s) {
        std::printf("  %-62s %7.1f ms (goal < 50 ms) %s\n", what.c_str(), s * 1e3, s < 0.05 ? "met" : "MISSED");
    };
    for (const auto& p : patterns())
        line(std::string("Clients_ListAll ") + p.name, medianSeconds(5, [&] { listClients(p.text); }));
    line("Clients_ListAll, a plain pattern (for comparison)", medianSeconds(5, [] { listClients("Cliente 4242 %"); }));
    line("Docs_Get, wText of 100,000 characters", medianSeconds(5, [] { getDocs(longText()); }));
    line("Docs_Get, wText found nowhere (for comparison)", medianSeconds(5, [] { getDocs("nenhures"); }));
}

} // namespace

int main(int argc, char** argv) {
    // The allocator keeps what is freed (unless WCV_COST_DEFAULT_MALLOC is
    // set): by default glibc hands each freed buffer of many megabytes back
    // to the kernel and the next call takes every page of it anew, a page
    // fault per 4 KiB (about 16 us each on the build machine's virtual
    // processors), which then outweighs the library's own work on a picture
    // of 16 MiB and depends on which size ran before.
    if (!std::getenv("WCV_COST_DEFAULT_MALLOC")) {
        mallopt(M_MMAP_THRESHOLD, 256 << 20);
        mallopt(M_TRIM_THRESHOLD, 1 << 30);
    }
    benchmark::Initialize(&argc, argv);
    company();
    benchmark::RunSpecifiedBenchmarks();
    goals();
    benchmark::Shutdown();
    return 0;
}
