// What the methods of the item class share: their refusal codes and texts,
// the product statement with its stock column, the item mapping from one row
// of it, and the small rules (item codes, unit codes, the price list, the
// combined discount, the reference flag).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>
#include <string_view>

#include "platform/db/db.hpp"
#include "wcorvelin/items.hpp"

namespace wcv::items {

// Reads.
inline constexpr std::int32_t kNotFoundCode = -1;
inline constexpr std::string_view kNotFoundText = "Produto não encontrado.";

// Creation and update.
inline constexpr std::int32_t kVatMismatchCode = -10;
inline constexpr std::int32_t kEmptyDescriptionCode = -11;
inline constexpr std::string_view kEmptyDescriptionText = "Descrição do produto vazia";
// No template item named by the service settings, or none of that code.
inline constexpr std::int32_t kNoTemplateCode = -12;
inline constexpr std::string_view kNoTemplateSetText = "Não está definido o produto template nas configurações do serviço";
inline constexpr std::string_view kTemplateMissingText = "Produto template não encontrado: ";
// A supplied code that an item already has or that does not fit the code
// column; no free numeric code left.
inline constexpr std::int32_t kCodeRefusedCode = -13;
inline constexpr std::string_view kCodeTakenText = "O código fornecido já existe";
inline constexpr std::string_view kCodeTooLongText = "O comprimento máximo do código (15 caracteres) foi excedido";
inline constexpr std::string_view kNoFreeCodeText =
    "Não há código livre para o novo produto: os códigos têm 15 caracteres e o último número foi usado";
// Update: the name asked for is held by another item.
inline constexpr std::int32_t kNameTakenCode = -14;
inline constexpr std::string_view kNameTakenText = "Já existe outro produto com o nome indicado";
inline constexpr std::int32_t kUpdateNotFoundCode = -2;
inline constexpr std::string_view kUpdateNotFoundText = "Produto não encontrado";
// Width of an item's name (Descricao) as stored, and of a new numeric code.
inline constexpr std::size_t kNameWidth = 50;
inline constexpr std::int16_t kCodeWidth = 15;

// Deletion answers.
inline constexpr std::string_view kDeleteOk = "ok";
inline constexpr std::string_view kDeleteNotFound = "401Produto não encontrado!";
inline constexpr std::string_view kDeleteInUse = "422Produto com Movimento. Não pode Eliminar.";
// A deletion whose activity-log entry could not be written (a run-time
// failure: the deletion is undone).
inline constexpr std::string_view kDeleteNotLogged =
    "Não foi possível registar a eliminação no registo de actividade: o produto não foi eliminado.";

// Customer list.
inline constexpr std::int32_t kNoCustomerCode = -200;
inline constexpr std::string_view kNoCustomerText = "Não indicou o cliente";

// Equivalent items.
inline constexpr std::int32_t kEquivalentsFailedCode = -1;
inline constexpr std::string_view kEquivalentsFailedText = "Falha ao obter dados";
inline constexpr std::int32_t kNoEquivalentsCode = -1;
inline constexpr std::string_view kNoEquivalentsText = "Não foram encontrados produtos";
inline constexpr std::int32_t kDuplicateBaseCode = -2;
inline constexpr std::string_view kDuplicateBaseText = "Produto base repetido na lista de equivalentes: ";
inline constexpr std::int32_t kNullEquivalentCode = -3;
inline constexpr std::string_view kNullEquivalentText = "Produto equivalente com dados em falta: ";

// References.
inline constexpr std::int32_t kRefNotFoundCode = 400;
inline constexpr std::string_view kRefNotFoundText = "Produto não encontrado";
inline constexpr std::int32_t kRefNoControlCode = 422;
inline constexpr std::string_view kRefNoControlText = "Produto sem controlo de referências";

// Pictures.
inline constexpr std::string_view kPicOk = "ok";
inline constexpr std::string_view kPicNoItemText = "Produto não encontrado";
inline constexpr std::string_view kPicNotStoredText = "Não foi possível gravar a imagem do produto";
inline constexpr std::string_view kPicFolderUnsetText =
    "Não está definida a pasta das imagens de produtos nas configurações da instalação";
inline constexpr std::string_view kPicOutsideText = "O ficheiro indicado não está na pasta das imagens de produtos";
inline constexpr std::string_view kPicNotFileText = "O ficheiro indicado não existe ou não é um ficheiro";
inline constexpr std::string_view kPicGuardedText =
    "O ficheiro indicado é um ficheiro reservado da instalação (configurações, chaves, certificados ou base de "
    "dados da empresa) e nunca é gravado";
inline constexpr std::string_view kPicTooBigText = "O ficheiro indicado excede o tamanho máximo das imagens de produtos";

// ---------------------------------------------------------------------------

// The product statement: the item's columns, its VAT code, group, family and
// sub-family descriptions and its stock in the acting user's warehouse up to
// today (host clock), joined to the four lookup tables (an item without any
// of those rows is not found). `extraJoin` is fixed join text of the caller;
// the caller appends " Where ..." with its own conditions and parameters to
// `sql` and `params` (the stock values come first). Without `withStock` the
// stock column is 0 and has no values: for a caller that never reads it.
struct ProductStatement {
    std::string sql;
    db::Params params;
};
ProductStatement productStatement(const db::Connection& conn, std::string_view extraJoin = {}, bool withStock = true);

// The item of a document line named by its name, as Items_getItemByName
// answers it without other taxes (a public call of its own, nested in the
// document call), except its stock figure: CurrentStock is 0, because a line
// never reads it and summing the item's whole stock history on every line
// would cost more than the rest of the lookup.
std::shared_ptr<cItem> itemByNameForLine(std::string_view Server, std::string_view Login, std::string_view Password,
                                         std::string_view Database, const std::string& name);

// The items of a document's lines named by their codes, in one public call
// and one statement, each as itemByID of the line would answer it (as
// Items_getItemByID without other taxes) except its stock figure, which a
// line never reads. Each code, as given, gets the one item "Codigo = code"
// finds; a code without exactly one such row, one whose row cannot be
// mapped, or a call that fails, is left out for the line's own lookup.
std::map<std::string, std::shared_ptr<cItem>> itemsByCodeForLines(std::string_view Server, std::string_view Login,
                                                                  std::string_view Password, std::string_view Database,
                                                                  const std::vector<std::string>& codes);

// The acting user's price list, "1" put into the call state when it is empty.
std::string priceList();

// Fills `item` from the current row of the product statement, in the order
// of the item mapping (a Null in a mapped column raises 94 with what was set
// before it kept). The price comes from the price list's column unless
// `listPrice` is false; Tax_Duties is computed on `taxConn` when
// `comImpostos`.
void mapItem(cItem& item, const db::Recordset& row, db::Connection& taxConn, bool comImpostos, bool listPrice = true);

// The per-unit amount of the item's other taxes for the acting user's price
// list (the whole number at the start of gPVP).
Currency otherTaxes(db::Connection& taxConn, const std::string& code, Currency unitPrice, const Variant& incluido);

// The reference flag of an item: the number at the start of the stored text
// (0 for none or Null), rounded to a whole number with halves to even.
std::int16_t referenceNumber(const Variant& stored);

// The combined percentage of three cascaded discounts: 0 unless they add up
// to more than 0; else 100 - T, where T starts at 100 and loses Dk% of itself
// for each discount in turn, each step rounded to 4 decimals (halves to even).
Currency combinedDiscount(Currency d1, Currency d2, Currency d3);

// The activity log's entries of item deletions (module "TB", action "E",
// the item's code in Produto), as a condition of a read of LogGeral.
inline constexpr const char* kDeletedItemsInLog = " and Modulo='TB' and Accao='E'";

// The next automatic item code: one above the highest code of digits among
// the items, the codes that document, working-document and order lines name,
// the last automatic code handed out (frame/issued_numbers.hpp) and the items
// the activity log records as deleted, filled on the left with "0" to 15
// characters. So the code of a deleted item, the newest one too, is never
// handed out again, whatever the activity log still holds: a signed line, a
// host that kept the code, or a deletion sent again, never reaches another
// item. "" when the next number has more than 15 digits (cut to 15 it would
// name an item that exists).
std::string nextItemCode(db::Connection& conn);

// The lines that name the item: document lines (MovProduto), the lines of
// working documents (MovProcessosLinhas, by Produto or Codigo) and order
// lines (CliLinEnc).
std::int32_t documentLinesOf(db::Connection& conn, const std::string& code);

// The code of the first item (by code) named `storedName` that the item read
// finds, that is with rows for its VAT code, group, family and sub-family;
// "" when there is none. Read on `conn` as it sees the table (inside the
// creation's transaction, after its lock).
std::string readableItemOfName(db::Connection& conn, const std::string& storedName);

// The code of the unit of measure that `unit` names by its code or else by
// its description ("" when none; never raises).
std::string unitCode(db::Connection& conn, const std::string& unit);

// Today's date on the host clock as "yyyy-mm-dd".
Date today();

// The customer item list's condition "items in a movement line of the
// customer" (the customer bound once): the codes of the customer's lines,
// read once through the index on the lines' third party, rather than a count
// of each item's lines of the customer, which read all of the customer's
// lines again for every item. Lines without an account effect stored count
// as lines of the customer; only those marked "NA" do not.
inline constexpr const char* kBoughtBefore =
    "Produtos.Codigo In (Select MovCli.Codigo From MovProduto MovCli Where MovCli.CliFor='C' And "
    "MovCli.Terceiro=? And IsNull(MovCli.Afecta, '')<>'NA')";

} // namespace wcv::items
