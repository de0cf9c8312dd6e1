// The item class Produtos: reads of one item with its price, VAT rate, other
// taxes and stock in the acting user's warehouse; creation from the template
// item, update and deletion; the item list and one customer's item list;
// pictures to and from files; equivalent items; the variant references with
// which an item was moved.
//
// Every method takes first the four connection strings Server, Login,
// Password and Database, sets the call up, opens its own connection(s), does
// its work, closes everything and answers. Nothing is raised to the caller:
// how the call ended is told by the error triple of the result (of the last
// element of a returned item list; of the collection itself for the
// equivalent items and the references), or by the text answered.
//
// The result classes (cItem, cItems, cItemReference, cItemReferences,
// cEquivalentItems, cEquivalentItemsCOL) are those of wcorvelin/model.hpp.
#pragma once

// Declarations of the published interface: exported from the shared library.
#pragma GCC visibility push(default)

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "wcorvelin/model.hpp"

namespace wcv {

class SQL;

class Produtos : public AutoObject {
public:
    Produtos();
    ~Produtos() override;

    // 1. The item whose name (Descricao) equals Item.ProductName exactly; of
    // several, the one whose code sorts first. ComImpostos asks for the
    // per-unit amount of the item's other taxes in Tax_Duties. Item is not
    // changed. -1 "Produto não encontrado." when there is none.
    std::shared_ptr<cItem> Items_getItemByName(const std::string& Server, const std::string& Login,
                                               const std::string& Password, const std::string& Database,
                                               const std::shared_ptr<cItem>& Item, bool ComImpostos);

    // 2. A new item copied from the template item of the service settings,
    // with Item's code (or the next numeric code, 15 characters), name,
    // notes, VAT code, unit, sale price and weight; an item of that name that
    // already exists is answered instead. Answers the item as read back.
    std::shared_ptr<cItem> Items_Create(const std::string& Server, const std::string& Login,
                                        const std::string& Password, const std::string& Database,
                                        const std::shared_ptr<cItem>& Item);

    // 3. The item of code ItemID (as Items_getItemByName).
    std::shared_ptr<cItem> Items_getItemByID(const std::string& Server, const std::string& Login,
                                             const std::string& Password, const std::string& Database,
                                             const std::string& ItemID, bool ComImpostos);

    // 4. Changes the notes, VAT code, unit, sale price and weight of the item
    // Item.Id (and its name while it has no movement lines); answers it as
    // read back.
    std::shared_ptr<cItem> Items_Update(const std::string& Server, const std::string& Login,
                                        const std::string& Password, const std::string& Database,
                                        const std::shared_ptr<cItem>& Item);

    // 5. Deletes an item that nothing uses, with its dependent rows, in one
    // transaction: "ok", "401Produto não encontrado!", "422Produto com
    // Movimento. Não pode Eliminar.", or the text of the failure.
    std::string Items_Delete(const std::string& Server, const std::string& Login, const std::string& Password,
                             const std::string& Database, const std::string& ItemID);

    // 6. The items that pass the filters, in code order, each with its stock;
    // a failure is the last element, carrying the error triple.
    std::shared_ptr<cItems> Items_ListAll(const std::string& Server, const std::string& Login,
                                          const std::string& Password, const std::string& Database,
                                          const std::string& Grupo, const std::string& Familia,
                                          const std::string& SubFamilia, bool SoComExist, bool ComImpostos,
                                          bool SoActivos, bool SoWebExporta, const std::string& DescricaoPro,
                                          std::int16_t FiltroRef);

    // 7. Stores the file ItemPicPath as the picture of item ItemID: "ok" or
    // the text of the failure.
    std::string Items_UpdatePic(const std::string& Server, const std::string& Login, const std::string& Password,
                                const std::string& Database, const std::string& ItemID,
                                const std::string& ItemPicPath);

    // 8. Writes the picture of item ItemID to a new file and answers its path
    // ("" when no item has that code).
    std::string Items_GetPic(const std::string& Server, const std::string& Login, const std::string& Password,
                             const std::string& Database, const std::string& ItemID);

    // 9. The base items that pass the filters, each with its equivalent
    // items in their order, keyed by the base item's code.
    std::shared_ptr<cEquivalentItemsCOL>
    Items_GetEquivalentItemsBase(const std::string& Server, const std::string& Login, const std::string& Password,
                                 const std::string& Database, const std::string& BaseItemID,
                                 const std::string& BaseItemName, const std::string& BaseItemDescription,
                                 const std::string& BaseItemGroup, const std::string& BaseItemFamily,
                                 const std::string& BaseItemSubFamily, bool SoActivos, bool SoWebExporta);

    // 10. The distinct variants (eight characteristics and key) with which
    // item ItemID was moved; 400 unknown item, 422 item without variants.
    std::shared_ptr<cItemReferences> Items_GetReferences(const std::string& Server, const std::string& Login,
                                                         const std::string& Password, const std::string& Database,
                                                         const std::string& ItemID);

    // 11. Items_ListAll as customer Cliente sees it: the customer's price,
    // combined discount (Pro_Discount) and promotion mark (Pro_Promotion
    // "S"); narrowed to one code, to the items of the customer's earlier
    // movement lines, or to promoted items. -200 without a customer.
    std::shared_ptr<cItems> Items_ListAllCustomer(const std::string& Server, const std::string& Login,
                                                  const std::string& Password, const std::string& Database,
                                                  const std::string& Grupo, const std::string& Familia,
                                                  const std::string& SubFamilia, bool SoComExist, bool ComImpostos,
                                                  bool SoActivos, bool SoWebExporta, const std::string& DescricaoPro,
                                                  std::int16_t FiltroRef, const std::string& Cliente,
                                                  bool SoFacturadosAntes, const std::string& CodigoPro,
                                                  bool SoPromo);

    static const ClassInfo& info();
    const ClassInfo& classInfo() const override { return info(); }

private:
    std::unique_ptr<SQL> sql_;
};

} // namespace wcv

#pragma GCC visibility pop
