// A fresh demo company database for the tests of the item class, with the
// four connection strings its methods take and helpers that add items and
// movement lines.
#pragma once

#include <string>

#include "support/company_db.hpp"
#include "wcorvelin/items.hpp"

namespace wcv::items::fixture {

// Runs item tests against the database that the base class provides: SQL helpers prepare and
// inspect rows over its connection, while byId and byName go through one Produtos object that
// receives the connection strings on each call. Rows written by addItem and move are therefore
// what the class under test reads back. The two free functions check the three error fields of a
// result.
class ItemsDb : public wcv::testing::CompanyDb {
protected:
    const std::string login = "sa";
    const std::string password = "secret";
    Produtos produtos;

    std::string db() const { return kDatabase; }
    void exec(const std::string& sql, const db::Params& params = {}) { conn.execute(sql, params); }
    std::int64_t rows(const std::string& table, const std::string& where = "1=1", const db::Params& params = {}) {
        return count("Select Count(*) From " + table + " Where " + where, params);
    }
    // Gives the first field of the first row, or a default Variant when the query finds no row.
    Variant value(const std::string& sql, const db::Params& params = {}) {
        db::Recordset rs = conn.openRecordset(sql, params);
        return rs.eof() ? Variant() : rs.field(0).value();
    }

    static std::string day(int offset) { return Date(Date::today().serial() + offset).isoDate(); }

    // An item with complete lookups (VAT 01 at 23%, group/family/sub-family
    // "1", situation "1").
    void addItem(const std::string& code, const std::string& name, const std::string& more = "",
                 const std::string& values = "") {
        // The extra columns and values are spliced in as SQL text, so each must start with a comma
        // and both must match in number, as in ", Web_Exporta" with ", 0".
        exec("Insert Into Produtos (Codigo, Descricao, DescricaoNorvik, Observa, Grupo, Familia, SubFamilia, "
             "UnidadeVenda, IvaTabVenda, IvaTaxaVenda, PrecoVenda1, PrecoVenda2, PrecoVenda3, Peso, Situacao, "
             "Referencia" + more + ") Values (?, ?, 'Segunda descrição', 'Notas', '1', '1', '1', 'UN', '01', 23, "
             "10, 20, 30, 1.5, '1', '0'" + values + ")",
             {Variant(code), Variant(name)});
    }
    // One movement line of an item.
    void move(const std::string& code, const std::string& afectaStk, double quantity, const std::string& date,
              const std::string& warehouse = "001") {
        // The quantity is given as positive and afectaStk sets its direction: "E+" with 5 lists as
        // stock 5, "S+" with 1 as -1.
        exec("Insert Into MovProduto (Codigo, AfectaStk, QuantNormal, Data, Armazem) Values (?, ?, ?, ?, ?)",
             {Variant(code), Variant(afectaStk), Variant(Currency::fromDouble(quantity)), Variant(date),
              Variant(warehouse)});
    }

    std::shared_ptr<cItem> byId(const std::string& code, bool taxes = false) {
        return produtos.Items_getItemByID(server(), login, password, db(), code, taxes);
    }
    // The name travels inside a cItem, since the method takes an item and not a string.
    std::shared_ptr<cItem> byName(const std::string& name) {
        auto arg = std::make_shared<cItem>();
        arg->ProductName = name;
        return produtos.Items_getItemByName(server(), login, password, db(), arg, false);
    }
};

inline void expectNoError(const cItem& i) {
    EXPECT_FALSE(i.int_Error) << i.int_ErrorCode << " " << i.int_ErrorDesc;
    EXPECT_EQ(i.int_ErrorCode, 0);
    EXPECT_EQ(i.int_ErrorDesc, "");
}

// A template, so it takes any result with these three fields; the text must match exactly.
template <class R> void expectError(const R& r, std::int32_t code, std::string_view text) {
    EXPECT_TRUE(r.int_Error);
    EXPECT_EQ(r.int_ErrorCode, code);
    EXPECT_EQ(r.int_ErrorDesc, text);
}

} // namespace wcv::items::fixture
