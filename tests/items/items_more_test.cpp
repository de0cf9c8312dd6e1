// Item pictures, equivalent items and variant references.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "items_fixture.hpp"
#include "util/scoped_settings.hpp"

using namespace wcv;
using items::fixture::expectError;

namespace fs = std::filesystem;

namespace {

// Three sibling folders are set up, but the settings name just pictures and temp; outside holds
// files that must stay out of reach. F1 starts without a picture, so a null Foto at the end of a
// test shows that no call stored one.
class ItemPictures : public items::fixture::ItemsDb {
protected:
    fs::path pictures, temp, outside;
    // Built in SetUp, because its text needs the folder paths, which are known only once the base
    // set-up has run.
    std::unique_ptr<test::ScopedSettings> settings;

    void SetUp() override {
        ItemsDb::SetUp();
        pictures = folder / "pictures";
        temp = folder / "temp";
        outside = folder / "outside";
        for (const auto& p : {pictures, temp, outside}) fs::create_directories(p);
        // The cap of 100000 bytes lies between the two sizes the tests use: 40000 bytes must be
        // stored and 100001 refused.
        settings = std::make_unique<test::ScopedSettings>("[paths]\npictures=" + pictures.string() +
                                                          "\ntemp=" + temp.string() + "\npictures_max_bytes=100000\n");
        addItem("F1", "Com foto");
    }
    void TearDown() override {
        // Released before the base tear-down, the reverse of the order in SetUp.
        settings.reset();
        ItemsDb::TearDown();
    }
    // The stream is a temporary, so the file is flushed and closed by the end of the statement and
    // the next call reads it whole.
    static void write(const fs::path& p, const std::string& bytes) {
        std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
    }
    // A file that cannot be opened also reads as an empty string, so an empty result does not
    // prove that the file exists.
    static std::string read(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // Returns the service's answer as text: "ok" or the message of the refusal. The path may be
    // absolute or relative to the pictures folder.
    std::string store(const std::string& code, const std::string& path) {
        return produtos.Items_UpdatePic(server(), login, password, db(), code, path);
    }
    // Returns the path of a file holding the picture, not its bytes. An unknown item gives an
    // empty string, and a failed set-up gives its error text in the same place.
    std::string fetch(const std::string& code) { return produtos.Items_GetPic(server(), login, password, db(), code); }
};

// B1 has two active equivalents, while B2 has an inactive one and a code without an item. The
// tests' expected counts rest on these four pairs, so a pair added here changes several of them.
class ItemEquivalents : public items::fixture::ItemsDb {
protected:
    void SetUp() override {
        ItemsDb::SetUp();
        addItem("B1", "Base um");
        addItem("B2", "Base dois");
        addItem("E1", "Equivalente um");
        addItem("E2", "Equivalente dois");
        addItem("E3", "Equivalente inactivo");
        exec("Update Produtos Set Situacao='2' Where Codigo='E3'");
        exec("Update Produtos Set Referencia='1' Where Codigo='E2'");
        // The pair in position 2 goes in before the pair in position 1, so a listing in order of
        // insertion would fail the order test.
        pair("B1", "E2", 2, 5);
        pair("B1", "E1", 1, 7);
        pair("B2", "E3", 1, 0);
        pair("B2", "NAOHA", 2, 0); // no such item: not listed
        // These give B1 a stock of 3 and E2 a stock of 2; the tests compare both.
        move("B1", "E+", 3, day(-1));
        move("E2", "E+", 2, day(-1));
    }
    void pair(const std::string& base, const std::string& equivalent, int ordem, int interact) {
        exec("Insert Into ProdutosEquivalentes (ProdutoBase, ProdutoEquivalente, Ordem, Interactividade) "
             "Values (?, ?, ?, ?)",
             {Variant(base), Variant(equivalent), Variant(std::int16_t(ordem)), Variant(std::int16_t(interact))});
    }
    // Without arguments nothing is filtered. The filters after the description stay empty, and the
    // final flag stays false.
    std::shared_ptr<cEquivalentItemsCOL> get(const std::string& id = "", const std::string& name = "",
                                             const std::string& description = "", bool soActivos = false) {
        return produtos.Items_GetEquivalentItemsBase(server(), login, password, db(), id, name, description, "", "",
                                                     "", soActivos, false);
    }
};

// R1 carries the reference flag, without which the listing is refused with 422. The supplier row
// exists because each variant names F1 and the result shows its description.
class ItemReferences : public items::fixture::ItemsDb {
protected:
    void SetUp() override {
        ItemsDb::SetUp();
        exec("Insert Into Fornece (Codigo, Descricao) Values ('F1', 'Fornecedor um')");
        addItem("R1", "Com variantes");
        exec("Update Produtos Set Referencia='1' Where Codigo='R1'");
    }
    // Variants differ only in item code, colour and key; the other columns are fixed. Two calls
    // with the same arguments therefore store exact duplicates.
    void variant(const std::string& code, const std::string& cor, const std::string& chave) {
        exec("Insert Into MovProduto (Codigo, Estacao, Sexo, Referencia, Modelo, Cor, Tamanho, Comprimento, Fornece, "
             "Chave) Values (?, 'V', 'M', 'R1', 'M1', ?, 'M', 'N', 'F1', ?)",
             {Variant(code), Variant(cor), Variant(chave)});
    }
    std::shared_ptr<cItemReferences> get(const std::string& code) {
        return produtos.Items_GetReferences(server(), login, password, db(), code);
    }
};

} // namespace

// ---------------------------------------------------------------------------
// Pictures
// ---------------------------------------------------------------------------

TEST_F(ItemPictures, APictureTravelsByteForByteIntoNewPrivateFiles) {
    std::string bytes(40000, '\0');
    // The step of 7 is odd, so the low byte runs through all 256 values. Byte 1 is a line feed
    // (10) and byte 219 is zero (1536 = 6 * 256), so text conversion or a cut at a zero byte would
    // show.
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7 + 3);
    write(pictures / "foto.png", bytes);
    EXPECT_EQ(store("F1", (pictures / "foto.png").string()), "ok");
    EXPECT_EQ(store("F1", "foto.png"), "ok"); // relative to the pictures folder
    const std::string first = fetch("F1"), second = fetch("F1");
    ASSERT_FALSE(first.empty());
    // Each fetch writes a file of its own, even for the same item, so one caller can remove or
    // change its copy without touching another's.
    EXPECT_NE(first, second);
    EXPECT_EQ(read(first), bytes);
    EXPECT_EQ(read(second), bytes);
    EXPECT_TRUE(first.starts_with(temp.string()));
    struct stat st {};
    ASSERT_EQ(::stat(fs::path(first).parent_path().c_str(), &st), 0);
    // The mask drops the file type bits. What remains must be access for the owner alone, on the
    // folder that holds the fetched file.
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // An empty file leaves the picture; an item without one gives an empty file.
    write(pictures / "vazio.png", "");
    // The answer is "ok" although nothing changes: an empty file does not clear the picture, as
    // the next fetch shows.
    EXPECT_EQ(store("F1", (pictures / "vazio.png").string()), "ok");
    EXPECT_EQ(read(fetch("F1")), bytes);
    addItem("F2", "Sem foto");
    const std::string empty = fetch("F2");
    ASSERT_FALSE(empty.empty());
    // The size is asked of the file system, which throws if the file is missing, whereas read()
    // would give an empty string either way.
    EXPECT_EQ(fs::file_size(empty), 0u);
    // An unknown item gives no path at all, unlike a known item without a picture, which gives the
    // path of an empty file.
    EXPECT_EQ(fetch("NAOHA"), "");
}

TEST_F(ItemPictures, OnlyRegularFilesOfThePicturesFolderWithinTheCapAreStored) {
    write(outside / "segredo.txt", "secret");
    // One byte over the cap, the smallest size that must be refused.
    write(pictures / "grande.png", std::string(100001, 'x'));
    write(pictures / "ok.png", "png");
    fs::create_directories(pictures / "sub");
    // The link lies inside the folder but its target does not. It gets the same answer as a path
    // outside, so the target decides, not the place of the link.
    fs::create_symlink(outside / "segredo.txt", pictures / "ligacao.png");
    // Paths that lead outside are refused whether they are absolute, relative or climb with "..".
    // The folder itself counts as not being inside it, while a subfolder is inside but is no file.
    // The empty path is told as a missing file.
    const struct {
        std::string path, answer;
    } cases[] = {
        {(outside / "segredo.txt").string(), "O ficheiro indicado não está na pasta das imagens de produtos"},
        {(pictures / ".." / "outside" / "segredo.txt").string(),
         "O ficheiro indicado não está na pasta das imagens de produtos"},
        {"../outside/segredo.txt", "O ficheiro indicado não está na pasta das imagens de produtos"},
        {(pictures / "ligacao.png").string(), "O ficheiro indicado não está na pasta das imagens de produtos"},
        {"/etc/passwd", "O ficheiro indicado não está na pasta das imagens de produtos"},
        {(pictures / "naoha.png").string(), "O ficheiro indicado não existe ou não é um ficheiro"},
        {(pictures / "sub").string(), "O ficheiro indicado não existe ou não é um ficheiro"},
        {pictures.string(), "O ficheiro indicado não está na pasta das imagens de produtos"},
        {"", "O ficheiro indicado não existe ou não é um ficheiro"},
        {(pictures / "grande.png").string(), "O ficheiro indicado excede o tamanho máximo das imagens de produtos"},
    };
    for (const auto& c : cases) EXPECT_EQ(store("F1", c.path), c.answer) << c.path;
    // Checked after all the refusals, so a single one that had stored something would show here.
    EXPECT_TRUE(value("Select Foto From Produtos Where Codigo='F1'").isNull());
    // Nothing stored is told as such.
    EXPECT_EQ(store("NAOHA", (pictures / "ok.png").string()), "Produto não encontrado");
    if (::geteuid() != 0) { // the superuser reads any file
        write(pictures / "fechado.png", "png");
        // The file exists, lies in the folder and is within the cap, so it gets past the earlier
        // answers and fails only when it is read.
        fs::permissions(pictures / "fechado.png", fs::perms::none);
        EXPECT_EQ(store("F1", (pictures / "fechado.png").string()), "Não foi possível gravar a imagem do produto");
    }
}

TEST_F(ItemPictures, WithoutAPicturesFolderNothingIsStored) {
    // Overrides the fixture's settings for the test body. As a local it is destroyed before
    // TearDown releases the outer one, so the two end in reverse order.
    test::ScopedSettings none("[paths]\ntemp=" + temp.string() + "\n");
    write(pictures / "ok.png", "png");
    EXPECT_EQ(store("F1", (pictures / "ok.png").string()),
              "Não está definida a pasta das imagens de produtos nas configurações da instalação");
    // The path "x" does not matter: an unknown database is answered before the file is looked at.
    EXPECT_EQ(produtos.Items_UpdatePic(server(), login, password, "NOSUCHDB", "F1", "x"),
              "Erro ao ler a configuração do serviço.");
    EXPECT_EQ(produtos.Items_GetPic(server(), login, password, "NOSUCHDB", "F1"),
              "Erro ao ler a configuração do serviço.");
}

// ---------------------------------------------------------------------------
// Equivalent items
// ---------------------------------------------------------------------------

TEST_F(ItemEquivalents, GroupsEquivalentsUnderTheirBaseInOrderWithStock) {
    auto col = get();
    EXPECT_FALSE(col->int_Error) << col->int_ErrorDesc;
    ASSERT_EQ(col->Count(), 2);
    // A string looks a group up by its base code, while the number used for the equivalents below
    // is a position counted from 1.
    auto b1 = col->Item("B1");
    EXPECT_EQ(b1->BaseItem->Id, "B1");
    EXPECT_EQ(b1->BaseItem->ProductName, "Base um");
    EXPECT_EQ(b1->BaseItem->ProductDescription, "Segunda descrição");
    EXPECT_EQ(b1->BaseItem->CurrentStock, Currency::fromInt(3));
    // E1 is in position 1 and was paired with 7; E2, stored first, carries 5.
    EXPECT_EQ(b1->BaseItem->Interact, 7); // of the lowest position
    EXPECT_TRUE(b1->BaseItem->Tax);
    ASSERT_EQ(b1->EquivalentItems->Count(), 2);
    auto e1 = b1->EquivalentItems->Item(1), e2 = b1->EquivalentItems->Item(2);
    EXPECT_EQ(e1->Id, "E1");
    EXPECT_EQ(e1->Ordem, 1);
    EXPECT_EQ(e2->Id, "E2");
    EXPECT_EQ(e2->Ordem, 2);
    EXPECT_EQ(e2->CurrentStock, Currency::fromInt(2));
    EXPECT_EQ(e2->Reference, 1);
    EXPECT_EQ(e2->Weight, Currency::fromDouble(1.5));
    // The base item carries a tax object, but an equivalent has neither that nor a Reference_Mov,
    // so code that walks the list must test both before use.
    EXPECT_FALSE(e2->Tax);
    EXPECT_FALSE(e2->Reference_Mov);
    // E3 is inactive but still listed, since active items alone were not asked for; the pair with
    // NAOHA is the one left out.
    EXPECT_EQ(col->Item("B2")->EquivalentItems->Count(), 1);
}

TEST_F(ItemEquivalents, FiltersNarrowTheBaseItems) {
    EXPECT_EQ(get("B2")->Count(), 1);
    // Part of the name is enough: "um" is found in "Base um" but not in "Base dois".
    EXPECT_EQ(get("", "um")->Count(), 1);
    EXPECT_EQ(get("", "Base", "Base")->Count(), 2);          // either description
    EXPECT_EQ(get("", "Base", "Segunda")->Count(), 2);       // both, each required
    EXPECT_EQ(get("", "", "nenhuma")->Count(), 0);
    EXPECT_EQ(get("", "", "", true)->Count(), 1);            // B2's only equivalent is inactive
    // E1 is an item but the base of no pair. Finding nothing sets an error on the collection.
    expectError(*get("E1"), -1, "Não foram encontrados produtos");
}

// E1 is complete, yet the whole answer is an error. Its text names the base and the equivalent, so
// the faulty row can be found.
TEST_F(ItemEquivalents, AnEquivalentWithMissingDataIsAnErrorNotADroppedRow) {
    exec("Update Produtos Set Observa=Null Where Codigo='E2'");
    auto col = get("B1");
    expectError(*col, -3, "Produto equivalente com dados em falta: B1 / E2");
}

TEST_F(ItemEquivalents, BaseCodesThatShareAKeyAreAnErrorNotMerged) {
    // The pairing table names the base item in other letter case.
    pair("b1", "E3", 3, 0);
    auto col = get();
    EXPECT_TRUE(col->int_Error);
    EXPECT_EQ(col->int_ErrorCode, -2);
    // The group read under "B1" keeps its own two equivalents; E3, paired under "b1", is not added
    // to it. The collection comes back with its error set, so callers must test that first.
    EXPECT_EQ(col->Item("B1")->EquivalentItems->Count(), 2);
}

// ---------------------------------------------------------------------------
// References
// ---------------------------------------------------------------------------

TEST_F(ItemReferences, ListsTheDistinctVariantsWithTheirDescriptions) {
    variant("R1", "AZ", "K1");
    variant("R1", "AZ", "K1"); // the same variant again
    variant("R1", "VM", "K2");
    variant("R1", "XX", "K3"); // a colour without a row: not listed
    auto refs = get("R1");
    EXPECT_FALSE(refs->int_Error) << refs->int_ErrorDesc;
    // Four rows give two results: the repeated K1 row collapses into one, and XX has no colour
    // row.
    ASSERT_EQ(refs->Count(), 2);
    // The loop assumes no order. The flag proves that AZ came up, as otherwise the checks inside
    // the branch would be skipped unnoticed.
    bool blue = false;
    for (const auto& r : *refs) {
        EXPECT_EQ(r->Season, "V");
        EXPECT_EQ(r->Season_Desc, "Verão");
        EXPECT_EQ(r->Supplier_Desc, "Fornecedor um");
        EXPECT_EQ(r->Length_Desc, "Normal");
        if (r->Color == "AZ") {
            blue = true;
            EXPECT_EQ(r->Color_Desc, "Azul");
            EXPECT_EQ(r->ReferenceKey, "K1");
        }
    }
    EXPECT_TRUE(blue);
}

// An empty listing has different meanings: R1 has the flag but no variants yet, which is no error;
// an unknown item gives 400; an item without the flag gives 422.
TEST_F(ItemReferences, WithoutVariantsTheItemIsChecked) {
    EXPECT_EQ(get("R1")->Count(), 0);
    EXPECT_FALSE(get("R1")->int_Error);
    expectError(*get("NAOHA"), 400, "Produto não encontrado");
    addItem("R0", "Sem controlo");
    expectError(*get("R0"), 422, "Produto sem controlo de referências");
    // A colour row with a null description is a failure, unlike a colour without a row, whose
    // variant is left out of the listing.
    exec("Update Cores Set Descricao=Null Where Codigo='AZ'");
    variant("R1", "AZ", "K1");
    auto failed = get("R1");
    EXPECT_TRUE(failed->int_Error);
    EXPECT_EQ(failed->Count(), 0);
}
