// Statements written so that an index finds their rows give the same rows,
// in the same order, as the plain forms they replace: each pair is run on one
// database of awkward rows (case, accents, trailing blanks, empty and missing
// values, neighbouring types, years and numbers) for every argument of a
// table, and the rows must match.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "docs/docs_query.hpp"
#include "frame/call_state.hpp"
#include "support/company_db.hpp"

namespace {

using wcv::Null;
using wcv::Variant;
namespace db = wcv::db;

class StatementRewrites : public wcv::testing::CompanyDb {
protected:
    void SetUp() override {
        CompanyDb::SetUp();
        for (const char* c : {"C1", "C2", "C3"})
            exec("Insert Into Clientes (Codigo, Descricao, Pais, Contribuinte, Situacao, TipoCli) "
                 "Values (?, 'Cliente Ção', 'PT', '500000000', '1', '1')",
                 {std::string(c)});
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
// as two index seeks.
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
        found += plain;
    }
    EXPECT_GE(found, 3); // the table has types with and without unsigned documents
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

} // namespace
