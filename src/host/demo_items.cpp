#include "host/demo_items.hpp"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>

#include "platform/db/db.hpp"
#include "platform/settings/settings.hpp"
#include "wcorvelin/items.hpp"

namespace wcv::host {

namespace {

std::string describe(const cItem& i) {
    if (i.int_Error) return "error " + std::to_string(i.int_ErrorCode) + ": " + i.int_ErrorDesc;
    return i.Id + " \"" + i.ProductName + "\" price " + i.UnitPrice.toString() + " VAT " +
           (i.Tax ? i.Tax->Id : std::string("-")) + " stock " + i.CurrentStock.toString();
}

std::string readFile(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

} // namespace

void runItemsDemo(const std::string& server, const std::string& database, const std::filesystem::path& work,
                  const DemoStep& step) {
    const std::string login, password;
    Produtos produtos;
    // Demo data that no public method writes: movement lines, a promotion, a
    // pairing of equivalent items, a supplier, and the user's pricing modes.
    db::Connection conn;
    conn.open(server, login, password, database);
    conn.execute("Update UtilConfGeral Set Precario='P', Descontos='P'");

    auto arg = std::make_shared<cItem>();
    arg->ProductName = "Artigo de demonstração";
    arg->ProductDescription = "Criado pela demonstração";
    arg->Tax->Id = "02";
    arg->UnitPrice = Currency::fromDouble(12.5);
    arg->Unit = "UN";
    arg->Weight = Currency::fromDouble(0.75);
    auto made = produtos.Items_Create(server, login, password, database, arg);
    step(!made->int_Error && !made->Id.empty() && made->UnitPrice == arg->UnitPrice && made->Tax->Id == "02",
         "Produtos.Items_Create", describe(*made));
    auto again = produtos.Items_Create(server, login, password, database, arg);
    step(!again->int_Error && again->Id == made->Id, "Produtos.Items_Create of an existing name", describe(*again));

    const std::string today = Date::today().isoDate();
    for (const auto& [effect, quantity] : {std::pair{"E+", 10}, std::pair{"S+", 3}})
        conn.execute("Insert Into MovProduto (Codigo, AfectaStk, QuantNormal, Data, Armazem) Values (?, ?, ?, ?, '001')",
                     {Variant(made->Id), Variant(effect), Variant(Currency::fromInt(quantity)), Variant(today)});
    auto read = produtos.Items_getItemByID(server, login, password, database, made->Id, true);
    step(!read->int_Error && read->CurrentStock == Currency::fromInt(7), "Produtos.Items_getItemByID with stock",
         describe(*read));
    auto byName = produtos.Items_getItemByName(server, login, password, database, arg, false);
    step(!byName->int_Error && byName->Id == made->Id, "Produtos.Items_getItemByName", describe(*byName));

    auto upd = std::make_shared<cItem>(*made);
    upd->ProductDescription = "Alterado pela demonstração";
    upd->UnitPrice = Currency::fromInt(15);
    upd->Tax = std::make_shared<cTax>();
    upd->Tax->Id = "02";
    auto changed = produtos.Items_Update(server, login, password, database, upd);
    step(!changed->int_Error && changed->UnitPrice == Currency::fromInt(15) &&
             changed->ProductNotes == upd->ProductDescription,
         "Produtos.Items_Update", describe(*changed));

    auto all = produtos.Items_ListAll(server, login, password, database, "", "", "", true, false, true, false, "demonstr",
                                      -1);
    bool listed = false, clean = true;
    for (const auto& i : *all) {
        clean = clean && !i->int_Error;
        listed = listed || i->Id == made->Id;
    }
    step(clean && listed, "Produtos.Items_ListAll (in stock, active, \"demonstr\")",
         std::to_string(all->Count()) + " item(s)");

    conn.execute("Insert Into TabDescontos (Cliente, Produto, Armazem, Tipo, DataInicial, DataFinal, HoraIni, HoraFim, "
                 "PrecoDesc, Desc1Digit, Desc2Digit) Values ('MODELO', ?, '001;', '', ?, ?, '00:00', '00:00', 'D', 10, 5)",
                 {Variant(made->Id), Variant(today), Variant(today)});
    auto mine = produtos.Items_ListAllCustomer(server, login, password, database, "", "", "", false, false, false,
                                               false, "", -1, "MODELO", false, made->Id, false);
    const bool one = mine->Count() == 1 && !mine->Item(1)->int_Error;
    step(one && mine->Item(1)->UnitPrice == Currency::fromInt(15) && mine->Item(1)->Pro_Promotion == "S" &&
             mine->Item(1)->Pro_Discount == Currency::fromDouble(14.5),
         "Produtos.Items_ListAllCustomer (customer MODELO, promotion 10% + 5%)",
         one ? "price " + mine->Item(1)->UnitPrice.toString() + ", discount " + mine->Item(1)->Pro_Discount.toString() +
                   "%, promotion " + mine->Item(1)->Pro_Promotion
             : std::to_string(mine->Count()) + " element(s)");
    auto refused = produtos.Items_ListAllCustomer(server, login, password, database, "", "", "", false, false, false,
                                                  false, "", -1, " ", false, "", false);
    step(refused->Count() == 1 && refused->Item(1)->int_ErrorCode == -200,
         "Produtos.Items_ListAllCustomer without a customer",
         refused->Count() ? "error " + std::to_string(refused->Item(1)->int_ErrorCode) + ": " +
                                refused->Item(1)->int_ErrorDesc
                          : std::string("no answer"));

    {
        const auto pictures = work / "pictures";
        std::filesystem::create_directories(pictures);
        // The installation settings with the demo's own pictures folder added.
        const std::string current = settings::settingsPath();
        settings::ScopedFile setting((current.empty() ? std::string() : readFile(current)) + "\n[paths]\npictures=" +
                                     pictures.string() + "\n");
        std::string bytes;
        for (int i = 0; i < 50000; ++i) bytes += static_cast<char>(i % 251);
        std::ofstream(pictures / "demo.png", std::ios::binary) << bytes;
        const std::string stored =
            produtos.Items_UpdatePic(server, login, password, database, made->Id, (pictures / "demo.png").string());
        step(stored == "ok", "Produtos.Items_UpdatePic", stored);
        const std::string outside = produtos.Items_UpdatePic(server, login, password, database, made->Id, "/etc/passwd");
        step(outside != "ok", "Produtos.Items_UpdatePic of a file outside the pictures folder", "error: " + outside);
        std::string path;
        try {
            path = produtos.Items_GetPic(server, login, password, database, made->Id);
        } catch (const AutomationError& e) {
            path = e.description();
        }
        const bool same = !path.empty() && readFile(path) == bytes;
        step(same, "Produtos.Items_GetPic", same ? std::to_string(bytes.size()) + " bytes back" : path);
        if (!path.empty()) {
            std::error_code ec;
            std::filesystem::remove(path, ec);
        }
    }

    auto eqArg = std::make_shared<cItem>();
    eqArg->ProductName = "Artigo equivalente";
    eqArg->ProductDescription = "Pode substituir o artigo de demonstração";
    auto equivalent = produtos.Items_Create(server, login, password, database, eqArg);
    conn.execute("Insert Into ProdutosEquivalentes (ProdutoBase, ProdutoEquivalente, Ordem, Interactividade) "
                 "Values (?, ?, 1, 0)",
                 {Variant(made->Id), Variant(equivalent->Id)});
    auto eq = produtos.Items_GetEquivalentItemsBase(server, login, password, database, made->Id, "", "", "", "", "",
                                                    false, false);
    const bool eqOk = !eq->int_Error && eq->Count() == 1 && eq->Item(1)->EquivalentItems->Count() == 1 &&
                      eq->Item(1)->EquivalentItems->Item(1)->Id == equivalent->Id;
    step(eqOk, "Produtos.Items_GetEquivalentItemsBase",
         eq->int_Error ? "error " + std::to_string(eq->int_ErrorCode) + ": " + eq->int_ErrorDesc
                       : std::to_string(eq->Count()) + " base item(s), stock " +
                             eq->Item(1)->BaseItem->CurrentStock.toString());

    auto varArg = std::make_shared<cItem>();
    varArg->ProductName = "Artigo com variantes";
    varArg->ProductDescription = "Cores e tamanhos";
    auto variant = produtos.Items_Create(server, login, password, database, varArg);
    conn.execute("Update Produtos Set Referencia='1' Where Codigo=?", {Variant(variant->Id)});
    conn.execute("Insert Into Fornece (Codigo, Descricao) Values ('DEMO', 'Fornecedor de demonstração')");
    for (const char* colour : {"AZ", "VM"})
        conn.execute("Insert Into MovProduto (Codigo, Estacao, Sexo, Referencia, Modelo, Cor, Tamanho, Comprimento, "
                     "Fornece, Chave, AfectaStk, QuantNormal, Data, Armazem) Values (?, 'V', 'F', 'R1', 'M1', ?, 'M', "
                     "'N', 'DEMO', ?, 'E+', 1, ?, '001')",
                     {Variant(variant->Id), Variant(colour), Variant(std::string("V-F-R1-M1-") + colour),
                      Variant(today)});
    auto refs = produtos.Items_GetReferences(server, login, password, database, variant->Id);
    std::string refText = std::to_string(refs->Count()) + " variant(s)";
    for (const auto& r : *refs) refText += "; " + r->Color_Desc + " " + r->Size_Desc;
    step(!refs->int_Error && refs->Count() == 2, "Produtos.Items_GetReferences", refText);
    auto noRefs = produtos.Items_GetReferences(server, login, password, database, equivalent->Id);
    step(noRefs->int_ErrorCode == 422, "Produtos.Items_GetReferences of an item without variants",
         "error " + std::to_string(noRefs->int_ErrorCode) + ": " + noRefs->int_ErrorDesc);

    const std::string inUse = produtos.Items_Delete(server, login, password, database, made->Id);
    // The answer is the code followed by its text ("422Produto com Movimento...").
    step(inUse.starts_with("422"), "Produtos.Items_Delete of a moved item",
         inUse.starts_with("422") ? "error 422: " + inUse.substr(3) : inUse);
    const std::string gone = produtos.Items_Delete(server, login, password, database, equivalent->Id);
    auto after = produtos.Items_GetEquivalentItemsBase(server, login, password, database, made->Id, "", "", "", "", "",
                                                       false, false);
    step(gone == "ok" && after->int_ErrorCode == -1, "Produtos.Items_Delete with its equivalences", gone);
    conn.close();
}

} // namespace wcv::host
