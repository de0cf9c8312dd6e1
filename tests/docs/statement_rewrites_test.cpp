// Statements written so that an index finds their rows give the same rows,
// in the same order, as the plain forms they replace: each pair is run on one
// database of awkward rows (case, accents, trailing blanks, empty and missing
// values, neighbouring types, years and numbers) for every argument of a
// table, and the rows must match.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "docs/docs_query.hpp"
#include "fiscal/movement_rules.hpp"
#include "fiscal/signature.hpp"
#include "frame/call_state.hpp"
#include "items/items_internal.hpp"
#include "stock/stock_rule.hpp"
#include "support/company_db.hpp"

namespace {

using wcv::Null;
using wcv::Variant;
namespace db = wcv::db;

class StatementRewrites : public wcv::testing::CompanyDb {
protected:
    void SetUp() override {
        CompanyDb::SetUp();
        struct ClientRow {
            Variant codigo, pais, contribuinte;
        };
        const ClientRow clients[] = {
            {"C1", "PT", "500000000"}, {"C2", "PT", "500000000"}, {"C3", "ES", "B1234567"},
            {"C4", Variant(Null), "PT123"}, {"C5", "PT ", "999"},   {"C6", "pt", "500000001 "},
            {"C7", "PT9", ""},          {"C8", "P", Variant(Null)}, {"C9", "FÇ", "1"},
        };
        for (const ClientRow& c : clients)
            exec("Insert Into Clientes (Codigo, Descricao, Pais, Contribuinte, Situacao, TipoCli) "
                 "Values (?, 'Cliente Ção', ?, ?, '1', '1')",
                 {c.codigo, c.pais, c.contribuinte});
        for (const char* t : {"FT", "FTX", "FÇ", "F"})
            exec("Insert Into TabTipoMov (Codigo, Descricao, Modulo) Values (?, 'Fatura', 'FC')", {std::string(t)});
        struct Header {
            Variant tipo, numero, ano, codigo, hash, numDocAT, estado;
        };
        const Header headers[] = {
            {"FT", "00000001", "2024", "C1", 1, "FT 2024/00000001", "N"},
            {"ft", "00000002", "2024", "C1", 1, "ft 2024/00000002", "N"},
            {"FT", "00000003", "2024", "C2", 1, "FT 2024/00000003  ", "A"},
            {"FT", "00000004", "2024", "C2", 1, "FT FT2024/00000004", "N"},
            {"FT", "00000005", "2024", "C1", 0, "FT 2024/00000009", "N"},
            {"FT", "00000006", "2024", "C3", Variant(Null), Variant(Null), "N"},
            {"FT", "", "2024", "C1", 2, "FT 2024/", "N"},
            {"FTX", "00000001", "2024", "C1", 0, "FTX 2024/00000001", "N"},
            {"FT", "00000001", "2023", "C1", Variant(Null), "FT 2023/00000001", "N"},
            {"FT", "00000007", "2024", Variant(Null), -1, "FT 2024/0000000", "N"},
            {"FÇ", "00000001", "2024", "C2", 1, "fç 2024/00000001", "N"},
            {"FT", "00000008", "2024", "c1", 1, "FT 2024/00000008", Variant(Null)},
            {"F", "T00000001", "2024", "C1", 1, "F 2024/T00000001", "N"},
            {"FT", Variant(Null), "2024", "C3", 1, "FT 2024/", "N"},
            {Variant(Null), "1", "2024", "C2", 1, Variant(Null), "N"},
            {"FT ", "00000009", "2024", "C2", 1, Variant(Null), "N"},
            {"", "", "", "C2", 1, Variant(Null), "N"},
        };
        for (const Header& h : headers)
            exec("Insert Into MovCliente (Tipo, Numero, Ano, Codigo, HashControl, NumDocAT, Estado, Data, SaldoDoc) "
                 "Values (?, ?, ?, ?, ?, ?, ?, '2024-02-01', 0)",
                 {h.tipo, h.numero, h.ano, h.codigo, h.hash, h.numDocAT, h.estado});
        struct LineRow {
            Variant tipo, numero, ano, terceiro;
        };
        const LineRow lines[] = {
            {"FT", "00000001", "2024", "C1"}, {"FT", "00000001", "2024", "C2"}, {"FT", "00000004", "2024", "C1"},
            {"FT", "00000004", "2024", "c1"}, {"FT", "00000006", "2024", "C3"}, {"FT", "00000006", "2024", "C1"},
            {"FT", "00000008", "2024", "C2"}, {"FTX", "00000001", "2024", "C3"}, {"FT", "00000001", "2023", "C1"},
            {"FT", "", "2024", "C1"},         {"FT", Variant(Null), "2024", "C1"}, {"FT", "  ", "2024", "C2"},
            {"FT", "00000007", "2024", "C1"}, {"FÇ", "00000001", "2024", "C1"}, {"ft", Variant(Null), "2024", "C3"},
        };
        for (const LineRow& l : lines)
            exec("Insert Into MovProduto (Codigo, Descricao, Tipo, Numero, Ano, Data, Terceiro, CliFor, Estado) "
                 "Values ('P1', 'Artigo', ?, ?, ?, '2024-02-01', ?, 'C', 'N')",
                 {l.tipo, l.numero, l.ano, l.terceiro});
        struct Link {
            Variant tipo0, num0, ano0, tipo1, num1, ano1;
        };
        const Link links[] = {
            {"RC", "00000001", "2024", "FT", "00000001", "2024"}, {"RC", "00000001", "2024", "ft", "00000002", "2024"},
            {"RC", "00000001", "2024", "FT", "00000001", "2024"}, {"FT", "00000004", "2024", "RC", "00000002", "2024"},
            {"rc", "00000002", "2024", "FT", "00000005", "2024"}, {"RC", "00000003", "2024", "FT", "00000001", "2023"},
            {"RC", "00000003", "2024", Variant(Null), "00000001", "2024"},
            {"RC", "00000004", "2024", "FT", "", "2024"},
        };
        for (const Link& l : links)
            exec("Insert Into Atribui (Tipo0, Num0, Ano0, Tipo1, Num1, Ano1, CliFor, Terceiro) Values (?, ?, ?, ?, ?, ?, "
                 "'C', 'C1')",
                 {l.tipo0, l.num0, l.ano0, l.tipo1, l.num1, l.ano1});
        for (const char* n : {"00000001", "00000002", "00000003"})
            exec("Insert Into MovCliente (Tipo, Numero, Ano, Codigo, HashControl, Estado, Data, SaldoDoc) "
                 "Values ('RC', ?, '2024', 'C1', 1, 'N', '2024-02-02', 0)",
                 {std::string(n)});
        // Countries of the headers, and a rate and a date of the lines, each
        // spread over awkward values (case, trailing blanks, accents, empty
        // and missing, the first and last day of a year, a time of day).
        exec("Update MovCliente Set Pais = Case NumRegisto % 7 When 0 Then 'PT' When 1 Then 'pt' When 2 Then 'PT ' "
             "When 3 Then Null When 4 Then 'ES' When 5 Then 'FÇ' Else '' End");
        exec("Update MovProduto Set IvaTabela = (Select Min(Codigo) From TabIva), Data = Case NumRegisto % 4 When 0 "
             "Then '2024-01-01' When 1 Then '2024-12-31' When 2 Then '2024-02-01 23:59:59' Else '2023-12-31' End");
        // The view of the allocations that every call's set-up makes.
        exec("Create View v_Atribui as Select NumRegisto, CliFor, Terceiro, Tipo0 as Tipo, Num0 as Numero, Ano0 As Ano, "
             "Tipo1 as AtribTipo, Num1 as AtribNum, Ano1 as AtribAno, AValor As Valor, Utilizador, DataSys From Atribui "
             "Union Select NumRegisto, CliFor, Terceiro, Tipo1 as Tipo, Num1 as Numero, Ano1 As Ano, Tipo0 as "
             "AtribTipo, Num0 as AtribNum, Ano0 as AtribAno, AValor As Valor, Utilizador, DataSys From Atribui");
        wcv::frame::callState().gAnoCalculo = "2024";
    }

    // Every column of every row, in the order the statement gives them;
    // `columns` names the columns compared (all when empty).
    std::vector<std::string> rows(const std::string& sql, const db::Params& params,
                                  const std::vector<std::string>& columns = {}) {
        std::vector<std::string> out;
        for (db::Recordset rs = conn.openRecordset(sql, params); !rs.eof(); rs.moveNext()) {
            std::string row;
            if (columns.empty()) {
                for (int i = 0; i < rs.fieldCount(); ++i) row += rs.field(i).value().toString() + "|";
            } else {
                for (const std::string& c : columns) row += rs.value(c).toString() + "|";
            }
            out.push_back(row);
        }
        return out;
    }
};

const std::vector<std::pair<std::string, std::string>> kTypesAndYears = {
    {"FT", "2024"}, {"ft", "2024"}, {"FTX", "2024"}, {"FT", "2023"}, {"fç", "2024"}, {"FT  ", "2024"},
    {"F", "2024"},  {"", ""},       {"FT", "2025"},  {"FÇ", "2024 "},
};

// Unsigned documents of a type and year: a control of 0 or none, looked up
// as two index seeks, sent as two statements or as one.
TEST_F(StatementRewrites, UnsignedDocumentsOfTheYear) {
    int found = 0;
    for (const auto& [tipo, ano] : kTypesAndYears) {
        SCOPED_TRACE(tipo + "/" + ano);
        const db::Params key{tipo, ano};
        const bool plain = !rows("Select Tipo From MovCliente Where Tipo = ? And Ano = ? And "
                                 "(HashControl = 0 Or HashControl Is Null)",
                                 key)
                                .empty();
        const bool seeks =
            !rows("Select Top 1 Tipo From MovCliente With (NoLock) Where Tipo = ? And Ano = ? And HashControl = 0",
                  key)
                 .empty() ||
            !rows("Select Top 1 Tipo From MovCliente With (NoLock) Where Tipo = ? And Ano = ? And HashControl Is Null",
                  key)
                 .empty();
        EXPECT_EQ(plain, seeks);
        const auto one = rows(wcv::fiscal::kDocumentosPorAssinar, {tipo, ano, tipo, ano});
        EXPECT_EQ(plain, !one.empty());
        EXPECT_LE(one.size(), 2u);
        found += plain;
    }
    EXPECT_GE(found, 3); // the table has types with and without unsigned documents
}

// The sequence check and the previous signature of the chain, read in one
// statement, against the three reads they replace: for every type and year
// of the table, numbers and dates below, among and above the stored ones, on
// headers whose dates, print dates and signatures are spread over awkward
// values (Null, empty, a time of day, the year's first and last day).
TEST_F(StatementRewrites, SequenceAndPreviousSignatureInOneStatement) {
    exec("Update MovCliente Set Hash = Case NumRegisto % 4 When 0 Then Null When 1 Then '' When 2 Then "
         "Concat('Assinatura ', NumRegisto) Else 'a ' End, Data = Case NumRegisto % 5 When 0 Then '2024-01-01' When "
         "1 Then '2024-12-31' When 2 Then '2024-02-01 23:59:59' When 3 Then Null Else '2024-02-01' End, DataPrint = "
         "Case NumRegisto % 3 When 0 Then Null When 1 Then '2024-03-01' Else '2024-02-01 10:00:00' End");
    // Each value of the first row ("(null)" for Null; nothing for no row).
    auto first = [&](const std::string& sql, const db::Params& params) {
        std::vector<std::string> out;
        db::Recordset rs = conn.openRecordset(sql, params);
        if (rs.eof()) return out;
        for (int i = 0; i < rs.fieldCount(); ++i) {
            const Variant v = rs.field(i).value();
            out.push_back(v.isNull() ? std::string("(null)") : v.toString());
        }
        return out;
    };
    const char* numbers[] = {"00000001", "00000004", "00000006", "00000099", "", "0000001"};
    const char* dates[] = {"2024-02-01", "2024-01-01", "2024-12-31", "2023-06-30"};
    int later = 0, higher = 0, previous = 0;
    for (const auto& [tipo, ano] : kTypesAndYears)
        for (const char* numero : numbers)
            for (const char* data : dates)
                for (const char* coluna : {"Data", "DataPrint"}) {
                    SCOPED_TRACE(tipo + "/" + ano + " " + numero + " " + data + " " + coluna);
                    const std::string c(coluna);
                    const auto ultima = first("Select Max(" + c + ") As Ultima From MovCliente With (NoLock) Where "
                                              "Tipo = ? And Ano = ? And " + c + " > ?",
                                              {tipo, ano, std::string(data)});
                    const auto maior = first("Select Max(Numero) As Maior From MovCliente With (NoLock) Where Tipo "
                                             "= ? And Ano = ? And Numero > ?",
                                             {tipo, ano, std::string(numero)});
                    // The previous signature as the signing reads it: Null and no row alike.
                    const auto anterior = first("Select Top 1 Hash From MovCliente Where Tipo = ? And Ano = ? And "
                                                "Numero < ? Order By Numero Desc",
                                                {tipo, ano, std::string(numero)});
                    std::vector<std::string> expected = {ultima.at(0), maior.at(0)};
                    for (bool comAnterior : {false, true}) {
                        db::Params p = {tipo, ano, std::string(data), tipo, ano, std::string(numero)};
                        if (comAnterior) {
                            p.insert(p.end(), {tipo, ano, std::string(numero)});
                            expected.push_back(anterior.empty() ? std::string("(null)") : anterior.at(0));
                        }
                        EXPECT_EQ(first(wcv::fiscal::TextoSequencia("MovCliente", coluna, comAnterior), p), expected);
                    }
                    later += ultima.at(0) != "(null)";
                    higher += maior.at(0) != "(null)";
                    previous += !anterior.empty() && anterior.at(0) != "(null)" && !anterior.at(0).empty();
                }
    // The table has each answer both ways.
    EXPECT_GT(later, 20);
    EXPECT_GT(higher, 20);
    EXPECT_GT(previous, 20);
}

// Documents numbered in the form used before 2022: the range of the number
// that the form begins with, then the form itself.
TEST_F(StatementRewrites, SeriesUsedBeforeTheUpdate) {
    long total = 0;
    for (const auto& [tipo, ano] : kTypesAndYears) {
        SCOPED_TRACE(tipo + "/" + ano);
        auto trimmed = [](std::string t) {
            while (!t.empty() && t.back() == ' ') t.pop_back();
            return t;
        };
        const std::string form = trimmed(tipo) + " " + trimmed(ano);
        const auto plain = rows("Select Count(*) As Contagem From MovCliente Where Tipo = ? And Ano = ? And "
                                "NumDocAT = Concat(Tipo, ' ', Ano, '/', Numero)",
                                {tipo, ano});
        const auto range = rows("Select Count(*) As Contagem From MovCliente With (NoLock) Where Tipo = ? And Ano = ? "
                                "And NumDocAT >= ? And NumDocAT < ? And NumDocAT = Concat(Tipo, ' ', Ano, '/', Numero)",
                                {tipo, ano, form + "/", form + "0"});
        EXPECT_EQ(plain, range);
        total += std::stol(plain.at(0));
    }
    EXPECT_GE(total, 8);
}

// Lines without a number: empty (blanks) or none. The plain form is
// compared as SQL Server compares it, under the column's collation (the
// embedded database's IsNull gives a value without one, so there a number
// of blanks was not empty).
TEST_F(StatementRewrites, LinesWithoutNumber) {
    std::size_t total = 0;
    for (const char* tipo : {"FT", "ft", "FTX", "X"}) {
        SCOPED_TRACE(tipo);
        const auto plain = rows("Select NumRegisto From MovProduto Where Tipo = ? And IsNull(Numero, '') = '' "
                                "Collate CI_AS Order By NumRegisto",
                                {std::string(tipo)});
        const auto either = rows("Select NumRegisto From MovProduto Where Tipo = ? And (Numero = '' Or Numero Is "
                                 "Null) Order By NumRegisto",
                                 {std::string(tipo)});
        EXPECT_EQ(plain, either);
        total += plain.size();
    }
    EXPECT_EQ(total, 8u);
}

// The client's documents: the header or the line is the client's (one Or
// across both tables) against the union of the client's headers and the
// client's lines under other headers, for every client, kind and state.
TEST_F(StatementRewrites, ClientDocuments) {
    const std::vector<std::string> columns = {"Tipo", "Numero", "Ano", "Cliente", "Produto", "Estado", "ClienteDesc"};
    std::size_t total = 0;
    for (const char* client : {"C1", "c1", "C2", "C3", "", "CX"})
        for (const char* tipo : {"", "FT", "ft", "FTX"})
            for (const char* status : {"", "draft", "final", "canceled", "settled", "other"}) {
                SCOPED_TRACE(std::string(client) + "/" + tipo + "/" + status);
                wcv::docs::QueryFilters f;
                f.wCustomerID = client;
                f.wStatus = status;
                std::string sql = wcv::docs::headerSelectFrom() + "Where 1 = 1 And (MovCliente.Codigo = ? Or "
                                                                  "MovProduto.Terceiro = ?)";
                db::Params params{std::string(client), std::string(client)};
                if (*tipo) {
                    // Compared under the columns' collation, as on SQL Server.
                    sql += " And (IsNull(MovProduto.Tipo, '') = ? Collate CI_AS Or IsNull(MovCliente.Tipo, '') = ? "
                           "Collate CI_AS)";
                    params.insert(params.end(), {std::string(tipo), std::string(tipo)});
                }
                const std::string st(status);
                if (st == "draft") sql += " And IsNull(MovCliente.Numero, '') = ''";
                if (st == "final") sql += " And IsNull(MovCliente.Numero, '') <> '' And IsNull(MovCliente.Estado, '') <> 'A'";
                if (st == "canceled") sql += " And IsNull(MovCliente.Numero, '') <> '' And IsNull(MovCliente.Estado, '') = 'A'";
                if (st == "settled")
                    sql += " And IsNull(MovCliente.Numero, '') <> '' And IsNull(MovCliente.Estado, '') <> 'A' And "
                           "IsNull(MovCliente.SaldoDoc, 0) = 0";
                sql += " And MovCliente.Ano >= ?";
                params.emplace_back(std::string("2024"));
                sql += " Order By Concat(MovCliente.Ano, MovCliente.Tipo, MovCliente.Numero), MovProduto.NumRegisto";
                const auto plain = rows(sql, params, columns);
                const auto statement = wcv::docs::customerHeaderStatement(f, tipo);
                const auto unioned = rows(statement.sql, statement.params, columns);
                EXPECT_EQ(plain, unioned);
                total += plain.size();
            }
    EXPECT_GE(total, 40u);
}

// The document list by country: the statement that reads the headers of the
// country (and of the kind's type) first, as record numbers, against the
// plain statement, for every kind, country, state and further filter.
TEST_F(StatementRewrites, DocumentListByCountry) {
    const std::vector<std::string> columns = {"Tipo", "Numero", "Ano", "Cliente", "Produto", "Pais", "Estado", "Data"};
    std::size_t total = 0, led = 0;
    for (const char* tipo : {"", "FT", "ft", "FTX", "FÇ"})
        for (const char* country : {"PT", "pt", "PT ", " ", "ES", "fç", "XX"})
            for (const char* status : {"", "final", "settled", "canceled", "draft"})
                for (const char* fiscal : {"", "%0%"})
                    for (const char* from : {"", "2024-01-01"}) {
                        SCOPED_TRACE(std::string(tipo) + "/" + country + "/" + status + "/" + fiscal + "/" + from);
                        wcv::docs::QueryFilters f;
                        f.wCustomerCountry = country;
                        f.wStatus = status;
                        f.wCustomerFiscalIDLike = fiscal;
                        f.wDateFrom = from;
                        const auto plain = wcv::docs::listModeStatement(f, tipo, false);
                        const auto led_ = wcv::docs::listModeStatement(f, tipo, true);
                        led += led_.sql != plain.sql;
                        const auto expected = rows(plain.sql, plain.params, columns);
                        EXPECT_EQ(expected, rows(led_.sql, led_.params, columns));
                        total += expected.size();
                    }
    EXPECT_GE(led, 100u); // the headers of the country lead where no range is given
    EXPECT_GE(total, 60u);
}

// The stock of an item in a warehouse up to a day: the lines that add and
// those that take off, each read as a range of the stock index, against the
// sign of the rule taken line by line, for items whose lines have every
// effect (in other cases, with blanks, none), decimal and missing
// quantities, dates on and around the day's end, and neighbouring
// warehouses.
TEST_F(StatementRewrites, StockOfAnItem) {
    const Variant effects[] = {"E+", "e+", "S-", "E-", "S+", "s+ ", "NA", Variant(Null), ""};
    const Variant quantities[] = {wcv::Currency::fromDouble(0.1), wcv::Currency::fromDouble(0.2),
                                  wcv::Currency::fromDouble(1.0001), wcv::Currency::fromInt(-3), Variant(Null),
                                  wcv::Currency::fromDouble(1000000000.5), wcv::Currency::fromDouble(6.39)};
    const Variant dates[] = {"2024-12-31", "2024-12-31 23:59:59", "2025-01-01", Variant(Null), "2023-01-01"};
    const Variant items[] = {"S1", "s1", "S2", "SÇ"};
    const Variant warehouses[] = {"001", "001 ", "002"};
    for (int n = 0; n < 315; ++n)
        exec("Insert Into MovProduto (Codigo, Descricao, Armazem, AfectaStk, QuantNormal, Data, Tipo, CliFor) "
             "Values (?, 'Artigo', ?, ?, ?, ?, 'FT', 'C')",
             {items[n % 4], warehouses[n % 3], effects[n % 9], quantities[n % 7], dates[n % 5]});
    // An item whose lines have only effects that do not count.
    exec("Insert Into MovProduto (Codigo, Armazem, AfectaStk, QuantNormal, Data) Values ('S3', '001', 'NA', 5, "
         "'2024-01-01')");
    const std::string itemCodes = "(Select Distinct Codigo From MovProduto Where Codigo <> 'P1') As Item";
    std::size_t nonZero = 0;
    for (const char* warehouse : {"001", "002", "003"})
        for (int day : {20241230, 20241231, 20250101}) {
            SCOPED_TRACE(std::string(warehouse) + "/" + std::to_string(day));
            const auto ateDia = *wcv::Date::fromParts(day / 10000, day / 100 % 100, day % 100);
            const auto params = wcv::stock::existenciaParams(warehouse, ateDia, false);
            const auto plain = rows(
                "Select Item.Codigo, IsNull((Select Sum(Case When MovExist.AfectaStk In ('E+', 'S-') Then "
                "MovExist.QuantNormal When MovExist.AfectaStk In ('E-', 'S+') Then -MovExist.QuantNormal Else 0 End) "
                "From MovProduto MovExist With (NoLock) Where MovExist.Codigo=Item.Codigo And MovExist.Armazem=? And "
                "MovExist.Data<?), 0) As Stock From " + itemCodes + " Order By Item.Codigo",
                {params.at(0), params.at(1)});
            const auto ranges = rows("Select Item.Codigo, " + wcv::stock::existenciaExpr("Item.Codigo", false) +
                                         " As Stock From " + itemCodes + " Order By Item.Codigo",
                                     params);
            EXPECT_EQ(plain, ranges);
            // The form of the embedded database, from the balances it keeps.
            const auto kept = rows("Select Item.Codigo, " + wcv::stock::existenciaExpr("Item.Codigo", true) +
                                       " As Stock From " + itemCodes + " Order By Item.Codigo",
                                   wcv::stock::existenciaParams(warehouse, ateDia, true));
            EXPECT_EQ(plain, kept);
            for (const std::string& r : plain) nonZero += r.find("|0|") == std::string::npos;
        }
    EXPECT_GE(nonZero, 10u);
}

// The items of a customer's earlier movement lines: the codes of the
// customer's lines read once against a count of each item's lines of the
// customer, for customers whose lines are of clients and suppliers, with
// every account effect, and items named in other cases and with blanks.
TEST_F(StatementRewrites, ItemsBoughtBefore) {
    for (const char* code : {"A1", "A2", "AÇ", "A3", "A4"})
        exec("Insert Into Produtos (Codigo, Descricao, DescricaoNorvik, Observa, Grupo, Familia, SubFamilia, "
             "UnidadeVenda, IvaTabVenda, IvaTaxaVenda, PrecoVenda1, Situacao) Select ?, Descricao, DescricaoNorvik, "
             "Observa, Grupo, Familia, SubFamilia, UnidadeVenda, IvaTabVenda, IvaTaxaVenda, PrecoVenda1, Situacao From "
             "Produtos Where Codigo = 'MODELO'",
             {std::string(code)});
    struct Line {
        Variant codigo, cliFor, terceiro, afecta;
    };
    const Line lines[] = {
        {"A1", "C", "C1", "D+"},  {"a2", "C", "C1", Variant(Null)}, {"A3 ", "C", "c1", ""},
        {"AÇ", "F", "C1", "D+"},  {"A4", "C", "C1", "NA"},          {"A4", "c", "C2", "na"},
        {"A2", Variant(Null), "C3", "D+"}, {"A1", "C", "C3 ", "C-"}, {Variant(Null), "C", "C2", "D+"},
        {"aç", "C", "C2", "D+"},  {"A3", "C", Variant(Null), "D+"},
    };
    for (const Line& l : lines)
        exec("Insert Into MovProduto (Codigo, CliFor, Terceiro, Afecta, Tipo, Data) Values (?, ?, ?, ?, 'FT', "
             "'2024-02-01')",
             {l.codigo, l.cliFor, l.terceiro, l.afecta});
    std::size_t total = 0;
    for (const char* client : {"C1", "c1", "C2", "C3", "C4", "", " "}) {
        SCOPED_TRACE(client);
        const auto plain = rows("Select Codigo From Produtos Where NumRegisto > 0 And (Select Count(MovCli.NumRegisto) "
                                "From MovProduto MovCli Where MovCli.Codigo=Produtos.Codigo And MovCli.CliFor='C' And "
                                "MovCli.Terceiro=? And IsNull(MovCli.Afecta, '')<>'NA')>0 Order By Codigo",
                                {std::string(client)});
        const auto once = rows("Select Codigo From Produtos Where NumRegisto > 0 And " +
                                   std::string(wcv::items::kBoughtBefore) + " Order By Codigo",
                               {std::string(client)});
        EXPECT_EQ(plain, once);
        total += plain.size();
    }
    EXPECT_GE(total, 6u);
}

// A header by its key run together, split in any way: the plain comparison
// of the whole table (of the headers whose type, number and year are not
// Null: no key names the others) against the seeks of every split.
TEST_F(StatementRewrites, HeaderByKeyText) {
    std::size_t total = 0;
    for (const char* id : {"FT000000012024", "ft000000022024", "FT2024", "fç000000012024", "FTX000000012024",
                           "12024", "FT 000000092024", "FT000000092024", "", " ", "F", "FT00000006", "FT000000012023 ",
                           "FT0000000120241234567890123456789ab", "FT000000012024  "}) {
        SCOPED_TRACE(id);
        const std::string key(id);
        const auto plain = rows("Select NumRegisto From MovCliente Where Concat(Tipo, Numero, Ano) = ? And Tipo Is Not "
                                "Null And Numero Is Not Null And Ano Is Not Null Order By NumRegisto",
                                {key});
        std::vector<std::string> seeks;
        const auto splits = wcv::docs::keySplits(key);
        if (!splits.empty()) {
            ASSERT_LE(splits.size(), wcv::docs::kKeySplits);
            db::Params params;
            for (std::size_t n = 0; n < wcv::docs::kKeySplits; ++n) {
                const auto& p = splits[std::min(n, splits.size() - 1)];
                params.insert(params.end(), {Variant(p.tipo), Variant(p.numero), Variant(p.ano)});
            }
            params.emplace_back(key);
            std::string sql = wcv::docs::keySplitsStatement();
            const std::string head = "Select Top 1 Tipo, Numero, Ano";
            ASSERT_EQ(sql.rfind(head, 0), 0u);
            sql = "Select NumRegisto" + sql.substr(head.size()) + " Order By NumRegisto";
            seeks = rows(sql, params);
        }
        EXPECT_EQ(plain, seeks);
        total += plain.size();
    }
    EXPECT_GE(total, 6u);
}

// A client by country and tax number run together: the ends of the text as
// the tax number, then a client without one whose country is the whole text.
TEST_F(StatementRewrites, ClientByCountryAndTaxNumber) {
    std::size_t total = 0;
    for (const char* key : {"PT500000000", "pt500000000", "ESB1234567", "PT123", "PT 999", "PT500000001", "PT9", "P",
                            "FÇ1", "PT", "", "XX1", "500000000"}) {
        SCOPED_TRACE(key);
        const std::string k(key);
        db::Params ends;
        for (std::size_t n = 0; n <= 12; ++n) ends.emplace_back(k.substr(n < k.size() ? n : 0));
        ends.emplace_back(k);
        const auto plain =
            rows("Select Codigo From Clientes Where Concat(Pais, Contribuinte) = ? Order By Codigo", {k});
        auto seeks = rows("Select Codigo From Clientes With (NoLock) Where Contribuinte In (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
                          "?, ?, ?) And Concat(Pais, Contribuinte) = ? Order By Codigo",
                          ends);
        const auto blank = rows("Select Codigo From Clientes With (NoLock) Where Pais = ? And (Contribuinte = '' Or "
                                "Contribuinte Is Null) And Concat(Pais, Contribuinte) = ? Order By Codigo",
                                {k, k});
        seeks.insert(seeks.end(), blank.begin(), blank.end());
        std::sort(seeks.begin(), seeks.end());
        EXPECT_EQ(plain, seeks);
        total += plain.size();
    }
    EXPECT_GE(total, 8u);
}

// The headers linked to a document through the allocations: the view read
// from both sides against Atribui read side by side.
TEST_F(StatementRewrites, LinkedHeaders) {
    std::size_t total = 0;
    const char* keys[][3] = {{"RC", "00000001", "2024"}, {"rc", "00000001", "2024"}, {"FT", "00000001", "2024"},
                             {"FT", "00000004", "2024"}, {"RC", "00000002", "2024"}, {"FT", "00000005", "2024"},
                             {"RC", "00000003", "2024"}, {"RC", "00000004", "2024"}, {"", "", ""},
                             {"FT", "00000001", "2023"}};
    for (const auto& k : keys) {
        SCOPED_TRACE(std::string(k[0]) + k[1] + k[2]);
        const db::Params key{std::string(k[0]), std::string(k[1]), std::string(k[2])};
        const auto plain = rows("Select NumRegisto From MovCliente Where Exists (Select 1 From v_Atribui As A Where "
                                "A.AtribTipo = MovCliente.Tipo And A.AtribNum = MovCliente.Numero And A.AtribAno = "
                                "MovCliente.Ano And A.Tipo = ? And A.Numero = ? And A.Ano = ?) Order By NumRegisto",
                                key);
        db::Params both = key;
        both.insert(both.end(), key.begin(), key.end());
        const auto sides = rows(
            "Select NumRegisto From MovCliente Where " + wcv::docs::linkedHeadersCondition() + " Order By NumRegisto",
            both);
        EXPECT_EQ(plain, sides);
        total += plain.size();
    }
    EXPECT_GE(total, 8u);
}

} // namespace
