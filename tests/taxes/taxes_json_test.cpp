// The VAT-rate and lookup-list classes through the calls by name that hosts
// make: wcv::json::call and the C entry point.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include <unistd.h>

#include "../support/bounded_command.hpp"
#include "platform/automation/json.hpp"
#include "taxes_fixture.hpp"
#include "wcorvelin/taxes.hpp"
#include "wcorvelin/wcorvelin.h"

using namespace wcv;
using json::Json;

namespace {

// Builds argument lists for the two ways in, json::call with class and method apart and
// wcorvelin_call with one JSON request text. Both answer with an object whose "result" and "byRef"
// members the tests read.
class TaxesByName : public taxes::fixture::TaxesDb {
protected:
    // The four connection strings followed by the method's own arguments.
    Json args(std::initializer_list<Json> own = {}) {
        Json a = Json::array({server(), login, password, db()});
        for (const auto& o : own) a.push_back(o);
        return a;
    }
    // A failure reported by the method itself is part of "result", as the int_Error members. A
    // top-level "error" is something else, and no test here expects one.
    Json call(const std::string& cls, const std::string& method, std::initializer_list<Json> own = {}) {
        Json answer = json::call(cls, method, args(own));
        EXPECT_FALSE(answer.contains("error")) << answer.dump();
        return answer;
    }
    // Through the C entry point, as a host in another language calls.
    Json callC(const std::string& target, std::initializer_list<Json> own = {}) {
        Json req = {{"call", target}, {"args", args(own)}};
        // The answer is a buffer of the library and goes back through wcorvelin_free, which the
        // unique_ptr calls even if parsing throws.
        std::unique_ptr<char, void (*)(char*)> out(wcorvelin_call(req.dump().c_str()), &wcorvelin_free);
        EXPECT_TRUE(out);
        return Json::parse(out.get());
    }
};

} // namespace

// Comparing the dumped text of TaxValue, not its number, also fixes how it is written: 23, without
// decimals or quotes.
TEST_F(TaxesByName, ReadsARateByNameAndByCode) {
    Json r = call("Iva", "getTaxByName", {"Taxa normal"})["result"];
    EXPECT_EQ(r["Id"], "01");
    EXPECT_EQ(r["TaxRegion"], "PT");
    EXPECT_EQ(json::dump(r["TaxValue"]), "23");
    EXPECT_EQ(r["int_Error"], false);

    // The class may carry the WCorvelinService prefix or stand alone, as in the later calls. byRef
    // returns the arguments by parameter name, but the password is left out of it.
    Json byCode = callC("WCorvelinService.Iva.getTaxByCodigo", {"03"});
    EXPECT_EQ(byCode["result"]["TaxName"], "Taxa reduzida");
    EXPECT_FALSE(byCode["byRef"].contains("Password"));
    EXPECT_EQ(byCode["byRef"]["Codigo"], "03");
}

// Code 51 has a row of its own kind in the table, yet it is answered just like a name that matches
// nothing: the error members are set and Id stays empty.
TEST_F(TaxesByName, NotFoundAndPurchaseRatesAnswerMinus1) {
    for (const auto& [method, key] : {std::pair{"getTaxByName", "x' OR '1'='1"}, std::pair{"getTaxByCodigo", "51"}}) {
        Json r = call("Iva", method, {key})["result"];
        EXPECT_EQ(r["int_Error"], true);
        EXPECT_EQ(r["int_ErrorCode"], -1);
        EXPECT_EQ(r["int_ErrorDesc"], "Imposto não encontrado");
        EXPECT_EQ(r["Id"], "");
    }
}

TEST_F(TaxesByName, ListsAllRatesAndAnswersMinus3WhenThereIsNone) {
    Json list = call("Iva", "getAllTaxes")["result"];
    ASSERT_TRUE(list.is_array());
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(list[3]["Id"], "04");
    EXPECT_EQ(list[3]["TaxDefault"], "0");

    // With no rate left the list still has one element, which carries the error. This differs from
    // the lookup lists, where an empty table gives an empty list, so a host must look at
    // int_ErrorCode before it counts rates.
    exec("Delete From TabIva");
    Json empty = callC("Iva.getAllTaxes")["result"];
    ASSERT_EQ(empty.size(), 1u);
    EXPECT_EQ(empty[0]["int_ErrorCode"], -3);
    EXPECT_EQ(empty[0]["int_ErrorDesc"], "Não foram encontrados impostos.");
}

// The name decides whether a rate is new: the first call creates 52, and the second finds that
// name and returns the stored rate, so its TaxValue of 1 is ignored and 17.25 comes back.
TEST_F(TaxesByName, CreatesARateFromAJsonObject) {
    Json tax = {{"TaxName", "Taxa de teste"}, {"TaxValue", "17.25"}, {"TaxRegion", "PT"}};
    Json answer = call("Iva", "Tax_Create", {"", tax});
    EXPECT_EQ(answer["result"]["Id"], "52");
    EXPECT_EQ(json::dump(answer["result"]["TaxValue"]), "17.25");
    EXPECT_EQ(answer["byRef"]["Tax"]["Id"], ""); // the argument comes back unchanged

    // Again: the stored rate, nothing new.
    Json again = callC("Iva.Tax_Create", {"", {{"TaxName", "Taxa de teste"}, {"TaxValue", 1}}});
    EXPECT_EQ(again["result"]["Id"], "52");
    EXPECT_EQ(json::dump(again["result"]["TaxValue"]), "17.25");

    // An empty name gives -1, the same number the getters use for a rate not found, so the code
    // has a meaning only together with the method called. A name that is filled in but has region
    // PT-AC gets as far as -10.
    Json refused = call("Iva", "Tax_Create", {"", {{"TaxName", ""}}})["result"];
    EXPECT_EQ(refused["int_ErrorCode"], -1);
    EXPECT_EQ(refused["int_ErrorDesc"], "Descrição não pode ser vazia");
    Json noTemplate = call("Iva", "Tax_Create", {"", {{"TaxName", "Taxa Açores"}, {"TaxRegion", "PT-AC"}}})["result"];
    EXPECT_EQ(noTemplate["int_ErrorCode"], -10);
}

// The table name is accepted in lower case, while a table outside the fixed list gives a single
// error element in place of rows. TabIva exists in this database, so the refusal is about the list
// and not about a table that cannot be found.
TEST_F(TaxesByName, ListsTheLookupTablesAndRefusesOtherTables) {
    Json kinds = callC("TablesOP.PagaComo_ListAll")["result"];
    ASSERT_EQ(kinds.size(), 4u);
    EXPECT_EQ(kinds[0]["Code"], "CD");
    EXPECT_EQ(call("TablesOP", "Countries_ListAll")["result"].size(), 5u);
    EXPECT_EQ(call("TablesOP", "MotivosIseIva_ListAll")["result"][0]["Code"], "M01");
    Json groups = call("TablesOP", "Grupo_Fam_SubFam_ListAll", {"tabgrupocli"})["result"];
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(groups[0]["Description"], "Clientes nacionais");

    Json refused = callC("TablesOP.Grupo_Fam_SubFam_ListAll", {"TabIva"})["result"];
    ASSERT_EQ(refused.size(), 1u);
    EXPECT_EQ(refused[0]["int_Error"], true);
    EXPECT_EQ(refused[0]["int_ErrorCode"], -2);
    EXPECT_EQ(refused[0]["int_ErrorDesc"], "Tabela inválida: TabIva");
}

TEST(TaxesRegistry, TheClassesArePublishedWithTheirMembersInOrder) {
    // The lookup by "iva" finds the class that hosts call as Iva, so letter case does not matter
    // here.
    const ClassInfo* iva = ClassRegistry::instance().find("iva");
    ASSERT_TRUE(iva);
    // Members are checked by position, so adding or reordering methods in the registration fails
    // here even if calls by name still work.
    ASSERT_EQ(iva->methods.size(), 4u);
    EXPECT_EQ(iva->methods[0].name, "getTaxByName");
    EXPECT_EQ(iva->methods[3].name, "getAllTaxes");
    for (const auto& m : iva->methods) {
        // The size is asserted first because the next checks index parameters 0 and 3, the first
        // and last of the connection strings.
        ASSERT_GE(m.params.size(), 4u);
        EXPECT_EQ(m.params[0].name, "Server");
        EXPECT_EQ(m.params[3].name, "Database");
        for (const auto& p : m.params) EXPECT_TRUE(p.byRef) << m.name << "." << p.name;
    }
    const ClassInfo* op = ClassRegistry::instance().find("TablesOP");
    ASSERT_TRUE(op);
    ASSERT_EQ(op->methods.size(), 4u);
    EXPECT_EQ(op->methods[3].name, "Grupo_Fam_SubFam_ListAll");
    const ClassInfo* col = ClassRegistry::instance().find("cTaxes");
    ASSERT_TRUE(col);
    // elementClass tells the JSON conversion what to build from each array element, as the next
    // test does with cTaxes.
    EXPECT_EQ(col->elementClass, "cTax");
    EXPECT_EQ(col->methods[0].name, "Add");
    EXPECT_EQ(col->methods[0].params.size(), 10u);
}

// A round trip from text to objects and back. Whole texts are compared at the end, so a lost or
// added member, or a number written in another form, makes the test fail.
TEST(TaxesRegistry, AcTaxesIsMadeFromAJsonArrayAndReadBackUnchanged) {
    Json a = {{"int_Portes", 1},       {"int_Servicos", 0},   {"int_Incluido", 1},  {"int_ErrorDesc", ""},
              {"int_ErrorCode", 0},    {"int_Error", false},  {"TaxDefault", "0"},  {"TaxRegion", "PT"},
              {"TaxValue", 23},        {"TaxName", "Normal"}, {"Id", "01"}};
    Json b = a;
    b["Id"] = "02";
    // The raw value ends in a single lowest unit, so rounding anywhere on the way would change it.
    // The second element differs from the first in both Id and value, which also shows elements
    // that are swapped or repeated.
    b["TaxValue"] = json::toJson(Variant(Currency::fromRaw(65001)));
    const std::string text = json::dump(Json::array({a, b}));
    // A JSON array does not name its class, so the caller passes it. The cast below gives null if
    // another type was built.
    ObjectRef o = json::objectFromJson(Json::parse(text), "cTaxes");
    auto list = std::dynamic_pointer_cast<cTaxes>(o);
    ASSERT_TRUE(list);
    ASSERT_EQ(list->Count(), 2);
    EXPECT_EQ(list->Item(2)->TaxValue, Currency::fromRaw(65001));
    EXPECT_EQ(json::dump(json::objectToJson(*list)), text);
}

// A host may run under a numeric locale whose decimal point is a comma
// (setlocale(LC_ALL, "") on a Portuguese system): requests and answers still
// write their numbers the JSON way, with a point. The locale is made for the
// test in its temporary folder.
TEST_F(TaxesByName, NumbersKeepTheirPointUnderACommaLocale) {
    namespace fs = std::filesystem;
    // The process id keeps test processes running at the same time out of each other's folder.
    const fs::path folder = fs::temp_directory_path() / ("wcv-locale-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    const std::string made = (folder / "pt_PT.UTF-8").string();
    // Only a stuck command is judged by its status: localedef can exit with 1 for mere warnings
    // after writing the locale. Whether the locale is usable is decided by setlocale.
    const int status = std::system(wcv::testing::bounded("localedef -i pt_PT -f UTF-8 " + made + " >/dev/null 2>&1").c_str());
    wcv::testing::failIfStuck(status, "localedef");
    ::setenv("LOCPATH", folder.c_str(), 1);
    // The C library looks for locales in LOCPATH, so that has to be set before this call. Only the
    // numeric category changes.
    ASSERT_NE(std::setlocale(LC_NUMERIC, "pt_PT.UTF-8"), nullptr) << "localedef made no locale in " << made;
    // The locale belongs to the whole process and a failed ASSERT leaves the test at once, so a
    // destructor puts back the "C" locale and removes the folder on each way out from here.
    struct Back {
        fs::path folder;
        ~Back() {
            std::setlocale(LC_NUMERIC, "C");
            ::unsetenv("LOCPATH");
            std::error_code ec;
            fs::remove_all(folder, ec);
        }
    } back{folder};
    // Proves that the comma is really in force; without it the checks below could pass under a
    // point locale and show nothing.
    ASSERT_STREQ(std::localeconv()->decimal_point, ",");

    // A fraction as a JSON number and as a JSON text, read and answered with a point.
    for (const char* value : {"17.25", "\"12.5\""}) {
        SCOPED_TRACE(value);
        // Each case needs its own name, because a name already stored would return the first rate
        // and its 17.25 without the new value being used.
        const std::string name = std::string("Taxa ") + (value[0] == '"' ? "texto" : "numero");
        // The request is put together as text so that the value reaches the parser exactly as
        // spelled. substr drops the outer brackets of the dumped array, ["a","b"] becoming
        // "a","b", so that two more arguments can follow.
        const std::string request = "{\"call\":\"Iva.Tax_Create\",\"args\":[" + args().dump().substr(1, args().dump().size() - 2) +
                                    ",\"\",{\"TaxName\":\"" + name + "\",\"TaxValue\":" + value + ",\"TaxRegion\":\"PT\"}]}";
        std::unique_ptr<char, void (*)(char*)> out(wcorvelin_call(request.c_str()), &wcorvelin_free);
        ASSERT_TRUE(out);
        const std::string answer = out.get();
        Json a = Json::parse(answer);
        EXPECT_EQ(a["result"]["int_ErrorCode"], 0) << answer;
        // Both spellings are answered as a bare JSON number, so the quotes of "12.5" are gone in
        // the expected text.
        const std::string expected = value[0] == '"' ? "12.5" : "17.25";
        EXPECT_NE(answer.find("\"TaxValue\":" + expected), std::string::npos) << answer;
    }
}
