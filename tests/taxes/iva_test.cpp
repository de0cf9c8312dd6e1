// The VAT-rate class through its C++ interface: reading one rate, listing
// them, and creating a rate by copying the last active sales rate.
#include <gtest/gtest.h>

#include <set>
#include <thread>
#include <vector>

#include "frame/session.hpp"
#include "platform/db/db.hpp"
#include "taxes/iva.hpp"
#include "taxes_fixture.hpp"

using namespace wcv;

namespace {

class IvaApi : public taxes::fixture::TaxesDb {
protected:
    Iva iva;
    std::shared_ptr<cTax> byName(const std::string& name) { return iva.getTaxByName(server(), login, password, db(), name); }
    std::shared_ptr<cTax> byCode(const std::string& code) { return iva.getTaxByCodigo(server(), login, password, db(), code); }
    std::shared_ptr<cTaxes> all() { return iva.getAllTaxes(server(), login, password, db()); }
    std::shared_ptr<cTax> create(const std::string& name, double rate, const std::string& region,
                                 const std::string& codigo = "") {
        auto t = std::make_shared<cTax>();
        t->TaxName = name;
        t->TaxValue = Currency::fromDouble(rate);
        t->TaxRegion = region;
        return iva.Tax_Create(server(), login, password, db(), codigo, t);
    }
};

void expectNoError(const cTax& t) {
    EXPECT_FALSE(t.int_Error) << t.int_ErrorCode << " " << t.int_ErrorDesc;
    EXPECT_EQ(t.int_ErrorCode, 0);
    EXPECT_EQ(t.int_ErrorDesc, "");
}

void expectError(const cTax& t, std::int32_t code, std::string_view text) {
    EXPECT_TRUE(t.int_Error);
    EXPECT_EQ(t.int_ErrorCode, code);
    EXPECT_EQ(t.int_ErrorDesc, text);
}

} // namespace

// ---------------------------------------------------------------------------
// One rate
// ---------------------------------------------------------------------------

TEST_F(IvaApi, FindsASalesRateByNameAndByCode) {
    exec("Update TabIva Set Incluido=1, IvaPortes=1, IvaServicos=-1 Where Codigo='02'");
    for (const auto& t : {byName("Taxa intermédia"), byCode("02")}) {
        expectNoError(*t);
        EXPECT_EQ(t->Id, "02");
        EXPECT_EQ(t->TaxName, "Taxa intermédia");
        EXPECT_EQ(t->TaxValue, Currency::fromInt(13));
        EXPECT_EQ(t->TaxRegion, "PT");
        EXPECT_EQ(t->int_Incluido, 1);
        EXPECT_EQ(t->int_Portes, 1);
        EXPECT_EQ(t->int_Servicos, -1);
        EXPECT_EQ(t->TaxDefault, ""); // "0" only in the list
    }
}

TEST_F(IvaApi, UnknownNamesCodesAndPurchaseRatesAreNotFound) {
    // The purchase rate 51 exists but is not a sales rate; the quoted texts
    // are only names and codes that no rate has.
    for (const auto& t : {byCode("51"), byName("Compras taxa normal"), byCode("99"), byName("x' OR '1'='1"),
                          byCode("x' OR '1'='1"), byName(""), byName("Taxa normal' --")}) {
        expectError(*t, -1, "Imposto não encontrado");
        EXPECT_EQ(t->Id, "");
        EXPECT_EQ(t->TaxName, "");
        EXPECT_EQ(t->TaxValue, Currency());
    }
}

TEST_F(IvaApi, AFailedSetUpOrReadIsToldInTheResult) {
    auto missing = iva.getTaxByName(server(), login, password, "NOSUCHDB", "Taxa normal");
    expectError(*missing, frame::kSetUpFailureCode, frame::kSetUpFailureMessage);
    auto list = iva.getAllTaxes(server(), login, password, "NOSUCHDB");
    ASSERT_EQ(list->Count(), 1);
    expectError(*list->Item(1), frame::kSetUpFailureCode, frame::kSetUpFailureMessage);

    // A NULL where a text is read is a failure of the call, not a crash.
    exec("Update TabIva Set Saft_TaxCountryRegion=NULL Where Codigo='01'");
    auto t = byCode("01");
    EXPECT_TRUE(t->int_Error);
    EXPECT_EQ(t->int_ErrorCode, err::InvalidUseOfNull);
    EXPECT_EQ(t->Id, "");
}

// ---------------------------------------------------------------------------
// The list
// ---------------------------------------------------------------------------

TEST_F(IvaApi, ListsEverySalesRateByCode) {
    exec("Insert Into TabIva (Codigo, Descricao, Taxa, CompraVenda, Situacao, IvaPortes, IvaServicos) "
         "Values ('00', 'Portes', 23, 'V', '1', 1, 1)");
    auto list = all();
    ASSERT_EQ(list->Count(), 5);
    std::vector<std::string> codes;
    for (const auto& t : *list) {
        expectNoError(*t);
        EXPECT_EQ(t->TaxDefault, "0");
        codes.push_back(t->Id);
    }
    EXPECT_EQ(codes, (std::vector<std::string>{"00", "01", "02", "03", "04"}));
    EXPECT_EQ(list->Item(1)->int_Portes, 1);
    EXPECT_EQ(list->Item(1)->int_Servicos, 1);
    EXPECT_EQ(list->Item(2)->TaxName, "Taxa normal");
    EXPECT_EQ(list->Item(2)->TaxValue, Currency::fromInt(23));
}

TEST_F(IvaApi, AnEmptyListIsOneElementCarryingMinus3) {
    exec("Delete From TabIva Where CompraVenda='V'");
    auto list = all();
    ASSERT_EQ(list->Count(), 1);
    const auto& e = *list->Item(1);
    expectError(e, -3, "Não foram encontrados impostos.");
    EXPECT_EQ(e.Id, "");
    EXPECT_EQ(e.TaxName, "");
    EXPECT_EQ(e.TaxDefault, "");
}

TEST_F(IvaApi, AFailureAmidTheListKeepsTheRatesBeforeIt) {
    exec("Update TabIva Set Taxa=NULL Where Codigo='03'");
    auto list = all();
    ASSERT_EQ(list->Count(), 3);
    EXPECT_EQ(list->Item(1)->Id, "01");
    EXPECT_EQ(list->Item(2)->Id, "02");
    EXPECT_TRUE(list->Item(3)->int_Error);
    EXPECT_EQ(list->Item(3)->int_ErrorCode, err::InvalidUseOfNull);
    EXPECT_EQ(list->Item(3)->Id, "");
}

// ---------------------------------------------------------------------------
// Creation
// ---------------------------------------------------------------------------

TEST_F(IvaApi, CreatesARateCopiedFromTheLastActiveSalesRateOfItsRegion) {
    exec("Update TabIva Set Incluido=1, IvaServicos=1 Where Codigo='04'");
    // Inactive: never a template, although its code sorts last.
    exec("Insert Into TabIva (Codigo, Descricao, Taxa, CompraVenda, Situacao, Saft_TaxCountryRegion) "
         "Values ('09', 'Antiga', 5, 'V', '2', 'PT')");
    auto t = create("Taxa especial", 21.5, "PT", "IGNORED");
    expectNoError(*t);
    // One more than the highest numeric code of all rows (the purchase rate 51).
    EXPECT_EQ(t->Id, "52");
    EXPECT_EQ(t->TaxName, "Taxa especial");
    EXPECT_EQ(t->TaxValue, Currency::fromRaw(215000));
    EXPECT_EQ(t->TaxRegion, "PT");
    EXPECT_EQ(t->int_Incluido, 1); // flags from the template "04"
    EXPECT_EQ(t->int_Servicos, 1);

    db::Recordset rs = conn.openRecordset(
        "Select CompraVenda, Situacao, MotivoIseIva, Saft_TaxCode, Saft_TaxType, TaxaInerente, Utilizador, DataSys "
        "From TabIva Where Codigo='52'");
    ASSERT_FALSE(rs.eof());
    EXPECT_EQ(rs.value("CompraVenda").toString(), "V");
    EXPECT_EQ(rs.value("Situacao").toString(), "1");
    EXPECT_EQ(rs.value("MotivoIseIva").toString(), ""); // "M07" of the template is blanked
    EXPECT_EQ(rs.value("Saft_TaxCode").toString(), "");
    EXPECT_EQ(rs.value("Saft_TaxType").toString(), "");
    EXPECT_EQ(rs.value("TaxaInerente").toCurrency(), Currency());
    EXPECT_FALSE(rs.value("DataSys").isNull());
}

TEST_F(IvaApi, CreationZeroFillsTheNextCodeAndAllowsAnEmptyRegion) {
    exec("Delete From TabIva Where Codigo='51'");
    exec("Update TabIva Set Saft_TaxCountryRegion='PT-AC' Where Codigo='04'");
    auto t = create("Sem região", 10, "");
    expectNoError(*t);
    EXPECT_EQ(t->Id, "05");
    EXPECT_EQ(t->TaxRegion, "");
    // A name of blanks is a name.
    auto blanks = create("   ", 1, "");
    expectNoError(*blanks);
    EXPECT_EQ(blanks->Id, "06");
    EXPECT_EQ(blanks->TaxName, "   ");
}

TEST_F(IvaApi, AnExistingNameIsAnsweredAsStoredAndNothingIsWritten) {
    const auto before = rows("TabIva");
    auto arg = std::make_shared<cTax>();
    arg->TaxName = "Taxa reduzida";
    arg->TaxValue = Currency::fromInt(99);
    arg->TaxRegion = "ES";
    auto t = iva.Tax_Create(server(), login, password, db(), "", arg);
    expectNoError(*t);
    EXPECT_EQ(t->Id, "03");
    EXPECT_EQ(t->TaxValue, Currency::fromInt(6));
    EXPECT_EQ(t->TaxRegion, "PT");
    EXPECT_EQ(rows("TabIva"), before);
    EXPECT_EQ(arg->TaxValue, Currency::fromInt(99)); // the argument is not changed
    EXPECT_EQ(arg->Id, "");
}

TEST_F(IvaApi, CreationRefusals) {
    const auto before = rows("TabIva");
    const std::string longName(31, 'n');
    const std::string name30 = "Descrição com trinta caracter!"; // 30 characters, 32 bytes
    ASSERT_EQ(name30.size(), 32u);
    struct Case {
        std::string name, region;
        std::int32_t code;
        std::string text;
    } cases[] = {
        {"", "PT", -1, "Descrição não pode ser vazia"},
        {"Taxa espanhola", "ES", -10, "Não foi encontrada nenhuma taxa para copiar."},
        {longName, "PT", db::hr::MultipleStep, "Comprimento da descrição excedido (30 chrs)."},
        // A region longer than its column has no rate to copy: that is the
        // answer, as it is for a long name without one.
        {"Taxa nova", "PTPTPT", -10, "Não foi encontrada nenhuma taxa para copiar."},
        {longName, "ES", -10, "Não foi encontrada nenhuma taxa para copiar."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name + "/" + c.region);
        expectError(*create(c.name, 10, c.region), c.code, c.text);
    }
    EXPECT_EQ(rows("TabIva"), before);

    // A stored rate whose region is longer than the column allows may be the
    // template; the new rate's region is still refused as too long.
    exec("Insert Into TabIva (Codigo, Descricao, Taxa, CompraVenda, Situacao, Saft_TaxCountryRegion) "
         "Values ('50', 'Região longa', 5, 'V', '1', 'PTPTPT')");
    expectError(*create("Taxa nova", 10, "PTPTPT"), db::hr::MultipleStep, "Comprimento da região excedido (5 chrs).");
    EXPECT_EQ(rows("TabIva"), before + 1);
    exec("Delete From TabIva Where Codigo='50'");

    // Texts that fit are stored, counted in characters.
    auto fits = create(name30, 10, "PT");
    expectNoError(*fits);
    EXPECT_EQ(fits->TaxName, name30);
    EXPECT_EQ(rows("TabIva"), before + 1);
}

TEST_F(IvaApi, AFailureOtherThanALengthKeepsItsOwnDescription) {
    exec("Drop Table TabSituacao");
    auto t = create("Taxa nova", 10, "PT");
    EXPECT_TRUE(t->int_Error);
    EXPECT_NE(t->int_ErrorCode, 0);
    ASSERT_FALSE(t->int_ErrorDesc.empty());
    EXPECT_EQ(t->int_ErrorDesc.back(), '\r');
    EXPECT_EQ(t->int_ErrorDesc.find("Comprimento"), std::string::npos) << t->int_ErrorDesc;
}

TEST_F(IvaApi, ACodePast99IsRefusedInsteadOfCutToADuplicate) {
    exec("Insert Into TabIva (Codigo, Descricao, Taxa, CompraVenda, Situacao) Values ('99', 'Última', 0, 'C', '1')");
    const auto before = rows("TabIva");
    auto t = create("Mais uma", 10, "PT");
    EXPECT_TRUE(t->int_Error);
    EXPECT_EQ(t->int_ErrorCode, -11);
    EXPECT_NE(t->int_ErrorDesc.find("100"), std::string::npos) << t->int_ErrorDesc;
    EXPECT_EQ(rows("TabIva"), before);
    EXPECT_EQ(count("Select Count(*) From TabIva Where Codigo='10'"), 0);
    // The refusal left nothing locked: the table can still be written.
    exec("Delete From TabIva Where Codigo='99'");
    expectNoError(*create("Mais uma", 10, "PT"));
}

TEST_F(IvaApi, SimultaneousCreationsNeverShareACode) {
    constexpr int kThreads = 3, kEach = 4;
    std::vector<std::thread> threads;
    std::vector<std::vector<std::shared_ptr<cTax>>> made(kThreads);
    for (int i = 0; i < kThreads; ++i) {
        threads.emplace_back([&, i] {
            Iva own;
            for (int k = 0; k < kEach; ++k) {
                auto t = std::make_shared<cTax>();
                t->TaxName = "Taxa " + std::to_string(i) + "." + std::to_string(k);
                t->TaxValue = Currency::fromInt(i + k);
                t->TaxRegion = "PT";
                made[i].push_back(own.Tax_Create(server(), login, password, db(), "", t));
            }
        });
    }
    for (auto& th : threads) th.join();
    std::set<std::string> codes;
    for (const auto& list : made)
        for (const auto& t : list) {
            expectNoError(*t);
            codes.insert(t->Id);
        }
    EXPECT_EQ(codes.size(), static_cast<std::size_t>(kThreads * kEach));
    EXPECT_EQ(count("Select Count(*) From (Select Codigo From TabIva Group By Codigo Having Count(*) > 1) As d"), 0);
}

TEST_F(IvaApi, SimultaneousCreationsOfOneNameLeaveOneRate) {
    constexpr int kThreads = 8;
    std::vector<std::thread> threads;
    std::vector<std::shared_ptr<cTax>> made(kThreads);
    for (int i = 0; i < kThreads; ++i) {
        threads.emplace_back([&, i] {
            Iva own;
            auto t = std::make_shared<cTax>();
            t->TaxName = "Taxa partilhada";
            t->TaxValue = Currency::fromInt(7);
            t->TaxRegion = "PT";
            made[i] = own.Tax_Create(server(), login, password, db(), "", t);
        });
    }
    for (auto& th : threads) th.join();
    for (const auto& t : made) {
        expectNoError(*t);
        EXPECT_EQ(t->Id, made[0]->Id);
    }
    EXPECT_EQ(count("Select Count(*) From TabIva Where Descricao=?", {Variant(std::string("Taxa partilhada"))}), 1);
}

// ---------------------------------------------------------------------------
// cTaxes
// ---------------------------------------------------------------------------

TEST(cTaxesCollection, AddsKeyedAndUnkeyedElementsAndRefusesDuplicateKeys) {
    cTaxes c;
    auto a = c.Add("01", "Normal", Currency::fromInt(23), "PT", "0", false, 0, "", 1, "Normal");
    auto b = c.Add("02", "Reduzida", Currency::fromInt(6), "PT", "0", false, 0, "", 0);
    EXPECT_EQ(a->int_Incluido, 1);
    EXPECT_EQ(a->int_Portes, 0);
    EXPECT_EQ(c.Item(1), a);
    EXPECT_EQ(c.Item("nORMAL"), a);
    c.AddObject(b); // the same object twice
    EXPECT_EQ(c.Count(), 3);
    EXPECT_EQ(c.Item(3), b);
    EXPECT_THROW(c.AddObject(b, "normal"), AutomationError);
    EXPECT_THROW(c.Item(4), AutomationError);
    EXPECT_EQ(c.Count(), 3);
    c.Remove(Variant("Normal"));
    EXPECT_EQ(c.Item(1), b);
}
