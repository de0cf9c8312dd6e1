// The query plans of every statement the library sent during the test run.
//
// Reads the statement record of the run (WCORVELIN_STATEMENT_LOG, see
// src/platform/db/statement_log.hpp), keeps the statements sent by the
// library's business code (src/, the data layer's own excepted), and asks the
// embedded database for the plan of each on a company database filled with
// enough documents, lines, clients and items for the planner's choices to be
// the ones a busy year gets: the documents of a hundred clients, nearly all
// of one country, and the planner's statistics the library ships with every
// company database (schema/180_planner_statistics.sql: this company's,
// sampled, which tell the planner as little of one client's or one
// country's rows as of one type's; the check fails when they are no longer
// this company's, and `plan_check --write-statistics <file>` writes them
// again). A statement fails when
// its plan
//   - scans a table that grows with the documents, the clients or the items
//     (a full scan, of the table or of an index), or
//   - searches such a table on its type or year alone (the whole range of a
//     type, of a type and year, or of a type and the years from one on),
//     where the statement looks up one document, one client's or one item's
//     rows, or a date range, or
//   - searches such a table on a client, type, year or state alone where
//     the statement bounds that table's date (a period must be read as a
//     range of the date, not as every row of the client),
// unless tests/sql/plan_allow.tsv names it with the reason (a list whose
// answer is the whole table, an aggregate the index answers at once). The
// check fails when it checked nothing.
//
// Usage: plan_check <statement record> <allow list>
//        plan_check --write-statistics schema/180_planner_statistics.sql
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <nlohmann/json.hpp>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "library/company_database.hpp"
#include "platform/db/db.hpp"
#include "platform/db/schema_files.hpp"
#include "support/temp_folder.hpp"

namespace {

using wcv::db::Connection;

struct Table {
    const char* name;
    int rows;
    int perDocument; // rows of one document (lines), 1 for headers and masters
};

// The tables that grow with the year, and the rows each gets.
const Table kTables[] = {
    {"Clientes", 2000, 1},         {"Produtos", 1000, 1},          {"MovCliente", 20000, 1},
    {"MovProduto", 100000, 10},     {"MovCaixa", 20000, 1},         {"ImpostosMovProduto", 10000, 1},
    {"MovProcessos", 5000, 1},     {"MovProcessosLinhas", 20000, 4}, {"CliMovEnc", 5000, 1},
    {"CliLinEnc", 20000, 4},       {"Atribui", 5000, 1},           {"LogGeral", 20000, 1},
    {"MovFornece", 5000, 1},       {"TabDescontos", 5000, 1},       {"ProdutosLocalizacoes", 2000, 1},
    {"MovLeituras", 20000, 1},     {"Clientes_Leituras", 2000, 1},
};

std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// The value of a column for row i (of document k): the key columns as the
// documents spread them (types, years, numbers, dates, clients, items),
// every other column a small spread of values of its type.
std::string valueOf(const std::string& table, const std::string& column, const std::string& type) {
    const std::string c = lower(column), t = lower(type);
    const std::string doc = "(i / " + std::string("P") + ")";
    if (c == "tipo" || c == "tipo0" || c == "tipo1" || c == "atribtipo")
        return "Case " + doc + " % 4 When 0 Then 'FA' When 1 Then 'FAR' When 2 Then 'NCA' Else 'RE' End";
    if (c == "numero" || c == "num0" || c == "num1" || c == "numenc" || c == "origemnumero")
        return "printf('%08d', " + doc + ")";
    if (c == "ano" || c == "ano0" || c == "ano1") return "Case When " + doc + " % 3 = 0 Then '2023' Else '2024' End";
    if (c == "data" || c == "datavenc" || c == "dataprint" || c == "datapedido" || c == "origemdata" ||
        c == "datainicial" || c == "datafinal")
        return "date('2023-01-01', '+' || (" + doc + " % 700) || ' days')";
    if (c == "codigo" && table == "Produtos") return "'P' || printf('%05d', i)";
    if (c == "codigo" && table == "Clientes") return "'C' || printf('%05d', i)";
    if ((c == "codigo" && (table == "MovProduto" || table == "CliLinEnc" || table == "MovProcessosLinhas")) ||
        c == "produto")
        return "'P' || printf('%05d', i % 1000)";
    // The documents of a busy year belong to a hundred clients of the two
    // thousand, and nearly all to one country: what the sampled statistics
    // then say of a client's or a country's rows is what they say of a type.
    if (c == "codigo" || c == "terceiro" || c == "cliente")
        return "'C' || printf('%05d', " + doc + " % 100)";
    if (c == "pais" && table != "Clientes") return "Case When " + doc + " % 1000 = 7 Then 'ES' Else 'PT' End";
    if (c == "docid") return "printf('%08d-0000-4000-8000-%012d', " + doc + ", " + doc + ")";
    if (c == "identifica" || c == "identificador") return "i";
    if (c == "numdocat") return "'FA FA2024/' || printf('%08d', " + doc + ")";
    if (c == "estado") return "'N'";
    if (c == "hashcontrol") return "1";
    if (c == "armazem") return "'1'";
    if (c == "afectastk") return "'S-'";
    if (c == "afecta") return "'D+'";
    if (c == "clifor") return "'C'";
    if (c == "login") return "'L' || i";
    if (c == "descricao") return "'Nome ' || i";
    if (t.find("char") != std::string::npos || t.find("text") != std::string::npos)
        return "'v' || (i % 37)";
    if (t.find("date") != std::string::npos) return "date('2023-01-01', '+' || (i % 700) || ' days')";
    return "i % 100";
}

void fill(Connection& c, const Table& t) {
    std::vector<std::string> columns, values;
    for (auto rs = c.openRecordset("Select name, type, pk From pragma_table_info(?)", {std::string(t.name)}); !rs.eof();
         rs.moveNext()) {
        if (rs.value("pk").toInt32() != 0) continue;
        const std::string name = rs.value("name").toString();
        std::string v = valueOf(t.name, name, rs.value("type").toString());
        for (std::size_t p; (p = v.find("(i / P)")) != std::string::npos;)
            v.replace(p, 7, "(i / " + std::to_string(t.perDocument) + ")");
        columns.push_back(name);
        values.push_back(v);
    }
    if (columns.empty()) throw std::runtime_error(std::string("no table ") + t.name);
    std::string sql = "With Recursive n(i) As (Select 1 Union All Select i + 1 From n Where i < " +
                      std::to_string(t.rows) + ") Insert Into " + t.name + " (";
    for (std::size_t k = 0; k < columns.size(); ++k) sql += (k ? ", " : "") + columns[k];
    sql += ") Select ";
    for (std::size_t k = 0; k < values.size(); ++k) sql += (k ? ", " : "") + values[k];
    sql += " From n";
    c.execute(sql);
}

struct Allowed {
    std::string text; // a piece of the statement
    std::string reason;
};

std::vector<Allowed> readAllowList(const std::string& path) {
    std::vector<Allowed> out;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#') continue;
        const auto tab = line.find('\t');
        if (tab == std::string::npos) continue;
        out.push_back({line.substr(0, tab), line.substr(tab + 1)});
    }
    return out;
}

// A plan line that reads a growing table whole, or the whole range of a type
// or a type and year, or all the rows of a client or type where the
// statement bounds the table's date (a period: the search must take the date
// range); empty when the line is fine.
std::string fault(const std::string& detail, const std::set<std::string>& big, const std::string& sql) {
    static const std::regex scan(R"(^(SCAN) (\w+))");
    static const std::regex search(R"(^SEARCH (\w+)(?: AS \w+)? USING (?:COVERING )?INDEX \w+ \(([^)]*)\))");
    std::smatch m;
    if (std::regex_search(detail, m, scan) && big.count(lower(m[2].str()))) return "full scan";
    if (std::regex_search(detail, m, search) && big.count(lower(m[1].str()))) {
        std::string cons = m[2].str();
        // Only type and year constraints: the whole range of the type or year.
        static const std::regex onlyTypeYear(R"(^(?:(?:Tipo|Ano)\w*[=<>]\?(?: AND )?)+$)");
        if (std::regex_match(cons, onlyTypeYear)) return "reads the whole range of a type or year (" + cons + ")";
        static const std::regex whoOnly(R"(^(?:(?:Codigo|Terceiro|Tipo|Ano|Estado)\w*[=<>]\?(?: AND )?)+$)");
        const std::regex period("\\b" + m[1].str() + R"(\.Data\s*(?:<|<=|>|>=)\s*\?)", std::regex::icase);
        if (std::regex_match(cons, whoOnly) && std::regex_search(sql, period))
            return "reads every row of the client or type, where the statement asks for a period (" + cons + ")";
    }
    return {};
}

// A value for each parameter of the statement (the plan is made before any
// value counts: the database keeps no value histograms).
wcv::db::Params placeholders(const std::string& sql) {
    wcv::db::Params out;
    char quote = 0;
    for (char ch : sql) {
        if (quote) {
            if (ch == quote) quote = 0;
        } else if (ch == '\'' || ch == '"' || ch == '[') {
            quote = ch == '[' ? ']' : ch;
        } else if (ch == '?') {
            out.emplace_back(std::string("1"));
        }
    }
    return out;
}

// The company the plans are checked on: the growing tables filled as above.
void fillCompany(Connection& c, std::set<std::string>& big) {
    // The rows are made for this check alone: nothing needs to reach the disk.
    c.execute("Pragma synchronous = Off");
    c.beginTrans();
    for (const Table& t : kTables) {
        fill(c, t);
        big.insert(lower(t.name));
    }
    c.commitTrans();
}

// The statistics this company gets when analyzed as the planner's
// statistics are shipped: sampled (a bounded number of rows of each index),
// so that they say as little of one client's or one country's rows as of one
// type's. One "('tbl', 'idx', 'stat')" line a row, in order.
std::vector<std::string> analyzedStatistics(Connection& c) {
    c.execute("Pragma analysis_limit = 1000");
    c.execute("Analyze");
    std::vector<std::string> rows;
    for (auto rs = c.openRecordset("Select tbl, idx, stat From sqlite_stat1 Order By tbl, idx"); !rs.eof();
         rs.moveNext()) {
        const wcv::Variant idx = rs.value("idx");
        rows.push_back("('" + rs.value("tbl").toString() + "', " +
                       (idx.isNull() ? std::string("NULL") : "'" + idx.toString() + "'") + ", '" +
                       rs.value("stat").toString() + "')");
    }
    return rows;
}

// The rows of the shipped statistics file, as analyzedStatistics writes them.
std::vector<std::string> shippedStatistics() {
    std::vector<std::string> rows;
    for (std::size_t i = 0; i < wcv::db::schema::fileCount; ++i) {
        if (!std::string_view(wcv::db::schema::files[i].name).ends_with("_planner_statistics.sql")) continue;
        std::istringstream in(wcv::db::schema::files[i].text);
        for (std::string line; std::getline(in, line);)
            if (line.rfind("('", 0) == 0) rows.push_back(line.substr(0, line.find_last_of(')') + 1));
    }
    return rows;
}

const char* const kStatisticsFile = "schema/180_planner_statistics.sql";

// The plan check's company, made in `folder`, filled and open on `c`.
void openFilledCompany(const wcv::testing::TempFolder& folder, Connection& c, std::set<std::string>& big) {
    wcv::db::createCompanyDatabase(folder.string(), "PLANS");
    c.open(folder.server(), "", "", "PLANS");
    fillCompany(c, big);
}

int writeStatistics(const std::string& path) {
    wcv::testing::TempFolder folder("wcv-plans");
    Connection c;
    std::set<std::string> big;
    openFilledCompany(folder, c, big);
    const std::vector<std::string> rows = analyzedStatistics(c);
    std::ofstream out(path);
    out << "-- The planner's statistics (SQLite's sqlite_stat1) that every company database\n"
           "-- carries: those of a company filled as a busy year fills it (the plan check's\n"
           "-- company, tests/plans/plan_check.cpp), sampled. Plans then do not depend on\n"
           "-- the size of the company nor on when its connections were opened. Written by\n"
           "--   plan_check --write-statistics "
        << kStatisticsFile
        << "\n"
           "-- (the plan check fails when they are no longer those of its company).\n"
           "ANALYZE sqlite_schema;\n"
           "DELETE FROM sqlite_stat1;\n"
           "INSERT INTO sqlite_stat1 (tbl, idx, stat) VALUES\n";
    for (std::size_t i = 0; i < rows.size(); ++i) out << rows[i] << (i + 1 < rows.size() ? ",\n" : ";\n");
    out << "ANALYZE sqlite_schema;\n";
    std::cout << "plan_check: " << rows.size() << " rows of statistics written to " << path << "\n";
    return out ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "--write-statistics") return writeStatistics(argv[2]);
    if (argc < 3) {
        std::cerr << "usage: plan_check <statement record> <allow list>\n";
        return 2;
    }
    const auto started = std::chrono::steady_clock::now();
    std::ifstream record(argv[1]);
    if (!record) {
        std::cerr << "plan_check: no statement record at " << argv[1] << " (run the whole test suite first)\n";
        return 1;
    }
    std::map<std::string, std::string> statements; // text -> the line that sent it
    for (std::string line; std::getline(record, line);) {
        nlohmann::json j = nlohmann::json::parse(line, nullptr, false);
        if (j.is_discarded() || !j.contains("sql") || !j.contains("from")) continue;
        const std::string from = j["from"].get<std::string>();
        // The library's own statements: not the data layer's, nor the
        // command-line host's.
        if (from.rfind("src/", 0) != 0 || from.rfind("src/platform/", 0) == 0 || from.rfind("src/host/", 0) == 0)
            continue;
        const std::string sql = j["sql"].get<std::string>();
        const std::string head = lower(sql.substr(0, 12));
        if (head.rfind("select", 0) != 0 && head.rfind("update", 0) != 0 && head.rfind("delete", 0) != 0 &&
            head.rfind("insert", 0) != 0 && head.rfind("with", 0) != 0)
            continue;
        statements.emplace(sql, from);
    }
    const auto allowed = readAllowList(argv[2]);

    wcv::testing::TempFolder folder("wcv-plans");
    Connection c;
    std::set<std::string> big;
    openFilledCompany(folder, c, big);
    // The view that every call's set-up makes, as the desktop ERP knows it.
    c.execute("Create View v_Atribui as Select NumRegisto, CliFor, Terceiro, Tipo0 as Tipo, Num0 as Numero, Ano0 As "
              "Ano, Tipo1 as AtribTipo, Num1 as AtribNum, Ano1 as AtribAno, AValor As Valor, Utilizador, DataSys From "
              "Atribui Union Select NumRegisto, CliFor, Terceiro, Tipo1 as Tipo, Num1 as Numero, Ano1 As Ano, Tipo0 as "
              "AtribTipo, Num0 as AtribNum, Ano0 as AtribAno, AValor As Valor, Utilizador, DataSys From Atribui");
    // The plans are those of the statistics the library ships (every company
    // database has them from its making and takes them again when opened).

    int checked = 0, unpreparable = 0, allowedCount = 0;
    std::vector<std::string> failures;
    std::set<std::string> allowUsed;
    for (const auto& [sql, from] : statements) {
        std::vector<std::string> details;
        try {
            for (auto rs = c.openRecordset("Explain Query Plan " + sql, placeholders(sql)); !rs.eof(); rs.moveNext())
                details.push_back(rs.value("detail").toString());
        } catch (const std::exception& e) {
            // Statements over tables or columns that a test made for itself.
            ++unpreparable;
            if (std::getenv("PLAN_CHECK_VERBOSE")) std::cout << "not preparable: " << e.what() << "\n  " << sql << "\n";
            continue;
        }
        ++checked;
        if (std::getenv("PLAN_CHECK_PLANS")) {
            std::cout << "plan of " << from << ":\n  " << sql << "\n";
            for (const std::string& d : details) std::cout << "    " << d << "\n";
        }
        std::string problems;
        for (const std::string& d : details)
            if (auto f = fault(d, big, sql); !f.empty()) problems += "    " + d + ": " + f + "\n";
        if (problems.empty()) continue;
        bool ok = false;
        for (const Allowed& a : allowed)
            if (sql.find(a.text) != std::string::npos) {
                ok = true;
                allowUsed.insert(a.text);
            }
        if (ok) {
            ++allowedCount;
            continue;
        }
        failures.push_back(from + "\n  " + sql + "\n" + problems);
    }
    // The shipped statistics of the growing tables must be those of this
    // company: an index added since, or a change of the rows it fills, asks
    // for them to be written again. (The settings tables' rows, a few of the
    // seed's, are kept as written: a seed that changes leaves their
    // estimates as good as they were.)
    auto growing = [&](std::vector<std::string> rows) {
        std::erase_if(rows, [&](const std::string& r) {
            const std::size_t q = r.find('\'', 2);
            return !big.count(lower(r.substr(2, q == std::string::npos ? 0 : q - 2)));
        });
        return rows;
    };
    const std::vector<std::string> analyzed = growing(analyzedStatistics(c)), shipped = growing(shippedStatistics());
    if (analyzed != shipped) {
        std::size_t same = 0;
        while (same < analyzed.size() && same < shipped.size() && analyzed[same] == shipped[same]) ++same;
        failures.push_back(std::string("the shipped planner's statistics are not those of this company (first "
                                       "difference: ") +
                           (same < analyzed.size() ? analyzed[same] : "none") + " against " +
                           (same < shipped.size() ? shipped[same] : "none") +
                           "); write them again: plan_check --write-statistics " + kStatisticsFile + "\n");
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    for (const std::string& f : failures) std::cout << "FAIL " << f << "\n";
    for (const Allowed& a : allowed)
        if (!allowUsed.count(a.text)) std::cout << "note: allowed statement not met: " << a.text << "\n";
    std::printf("plan_check: %d statements checked (%d allowed, %d not preparable here), %zu failing, %.1f s\n",
                checked, allowedCount, unpreparable, failures.size(), seconds);
    if (checked == 0) {
        std::cout << "plan_check: nothing was checked\n";
        return 1;
    }
    return failures.empty() ? 0 : 1;
}
