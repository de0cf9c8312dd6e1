// The lookup-list class through its C++ interface: each list in code order,
// an empty table, a NULL amid a list, and the fixed list of group and family
// tables.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "frame/session.hpp"
#include "taxes/tables_op.hpp"
#include "taxes_fixture.hpp"

using namespace wcv;

namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

class TablesOPApi : public taxes::fixture::TaxesDb {
protected:
    TablesOP op;
    std::shared_ptr<cTables> groups(const std::string& table, const std::string& database = {}) {
        return op.Grupo_Fam_SubFam_ListAll(server(), login, password, database.empty() ? db() : database, table);
    }
};

// The rows of a list that carry no error, as (Code, Description).
Pairs rowsOf(const cTables& list) {
    Pairs out;
    for (const auto& e : list) {
        EXPECT_FALSE(e->int_Error) << e->int_ErrorDesc;
        EXPECT_EQ(e->int_ErrorCode, 0);
        out.emplace_back(e->Code, e->Description);
    }
    return out;
}

void expectOnlyError(const cTables& list, std::int32_t code, const std::string& text) {
    ASSERT_EQ(list.Count(), 1);
    const auto& e = *list.Item(1);
    EXPECT_TRUE(e.int_Error);
    EXPECT_EQ(e.int_ErrorCode, code);
    EXPECT_EQ(e.int_ErrorDesc, text);
    EXPECT_EQ(e.Code, "");
    EXPECT_EQ(e.Description, "");
}

} // namespace

TEST_F(TablesOPApi, ListsEachTableInCodeOrder) {
    EXPECT_EQ(rowsOf(*op.PagaComo_ListAll(server(), login, password, db())),
              (Pairs{{"CD", "Multibanco"}, {"CH", "Cheque"}, {"NU", "Numerário"}, {"TB", "Transferência bancária"}}));
    EXPECT_EQ(rowsOf(*op.Countries_ListAll(server(), login, password, db())),
              (Pairs{{"DE", "Alemanha"}, {"ES", "Espanha"}, {"FR", "França"}, {"GB", "Reino Unido"}, {"PT", "Portugal"}}));
    // The exemption reasons are described by their legal mention.
    auto reasons = rowsOf(*op.MotivosIseIva_ListAll(server(), login, password, db()));
    ASSERT_EQ(reasons.size(), 3u);
    EXPECT_EQ(reasons[1], (std::pair<std::string, std::string>{"M07", "Isento nos termos do artigo 9.º do CIVA"}));
    EXPECT_EQ(rowsOf(*groups("TabFamPro")), (Pairs{{"1", "Diversos"}, {"2", "Serviços"}}));
}

TEST_F(TablesOPApi, EverySixTableIsListedWhateverItsLetterCase) {
    exec("Insert Into TabSubFamCli (Codigo, Descricao) Values ('0', 'Primeira')");
    for (std::string table : {"TabGrupoCli", "tabfamcli", "TABSUBFAMCLI", "tabGrupoPro", "TabFamPro", "TabSubFamPro"}) {
        SCOPED_TRACE(table);
        auto list = rowsOf(*groups(table));
        ASSERT_FALSE(list.empty());
        if (table == "TABSUBFAMCLI") {
            EXPECT_EQ(list.front().second, "Primeira");
        }
    }
}

TEST_F(TablesOPApi, SameCodesStayApartAndAnEmptyTableGivesAnEmptyList) {
    exec("Insert Into PagaComo (Codigo, Descricao, ClassificaSaft) Values ('5', 'Vale', 'NU')");
    auto kinds = rowsOf(*op.PagaComo_ListAll(server(), login, password, db()));
    ASSERT_EQ(kinds.size(), 5u);
    EXPECT_EQ(kinds[2].first, "NU");
    EXPECT_EQ(kinds[3].first, "NU");

    exec("Delete From TabPais");
    auto countries = op.Countries_ListAll(server(), login, password, db());
    EXPECT_EQ(countries->Count(), 0);
}

TEST_F(TablesOPApi, ANullEndsTheListAfterTheRowsBeforeIt) {
    // Amid the list: the rows before it, then the error element.
    exec("Update TabPais Set Descricao=NULL Where Codigo='FR'");
    auto countries = op.Countries_ListAll(server(), login, password, db());
    ASSERT_EQ(countries->Count(), 3);
    EXPECT_EQ(countries->Item(1)->Code, "DE");
    EXPECT_EQ(countries->Item(2)->Code, "ES");
    EXPECT_TRUE(countries->Item(3)->int_Error);
    EXPECT_EQ(countries->Item(3)->int_ErrorCode, err::InvalidUseOfNull);
    EXPECT_EQ(countries->Item(3)->Code, "");

    // A NULL code (sorted first): only the error element.
    exec("Update PagaComo Set ClassificaSaft=NULL Where Codigo='2'");
    auto kinds = op.PagaComo_ListAll(server(), login, password, db());
    ASSERT_EQ(kinds->Count(), 1);
    EXPECT_TRUE(kinds->Item(1)->int_Error);
    EXPECT_EQ(kinds->Item(1)->int_ErrorCode, err::InvalidUseOfNull);
}

TEST_F(TablesOPApi, ATableOutsideTheSixIsRefusedBeforeAnythingRuns) {
    // On a database that does not exist the set-up would answer -100: the
    // refusal comes first, so nothing at all was run for these names.
    for (std::string table : {"TabPais", "", " TabGrupoCli", "TabGrupoCli ", "TabIva", "TabGrupoCli; Delete From TabIva",
                              "x' OR '1'='1", "TabGrupoCli With (NoLock)"}) {
        SCOPED_TRACE(table);
        expectOnlyError(*groups(table, "NOSUCHDB"), TablesOP::kInvalidTableCode, "Tabela inválida: " + table);
        expectOnlyError(*groups(table), TablesOP::kInvalidTableCode, "Tabela inválida: " + table);
    }
    EXPECT_EQ(rows("TabIva"), 5);
}

TEST_F(TablesOPApi, AFailedSetUpIsOneElementCarryingMinus100) {
    const std::string msg(frame::kSetUpFailureMessage);
    expectOnlyError(*op.PagaComo_ListAll(server(), login, password, "NOSUCHDB"), -100, msg);
    expectOnlyError(*op.Countries_ListAll(server(), login, password, "NOSUCHDB"), -100, msg);
    expectOnlyError(*op.MotivosIseIva_ListAll(server(), login, password, "NOSUCHDB"), -100, msg);
    expectOnlyError(*groups("TabGrupoPro", "NOSUCHDB"), -100, msg);
}
