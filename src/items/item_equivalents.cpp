// Equivalent items (Items_GetEquivalentItemsBase) and the variant references
// with which an item was moved (Items_GetReferences). Both read only; both
// answer a collection that carries its own error triple.
#include "frame/call_state.hpp"
#include "frame/public_call.hpp"
#include "items/items_internal.hpp"
#include "stock/stock_rule.hpp"
#include "util/text_chars.hpp"

namespace wcv {

using frame::PublicCall;
using frame::setError;

// ---------------------------------------------------------------------------
// Equivalent items
// ---------------------------------------------------------------------------

namespace {

// Answers two read-only questions about items: which items are equivalent to a base item, and with
// which variant references an item was moved. For the first, the filters become one parameterised
// statement whose sorted rows are folded into one element per base item, each with its list of
// equivalents. For the second, the distinct variants come from the movements, and a further query
// explains an empty answer. Both work inside frame::run, and their failures end up in the error
// members of the collection they return.
struct EquivalentFilters {
    const std::string& BaseItemID;
    const std::string& BaseItemName;
    const std::string& BaseItemDescription;
    const std::string& BaseItemGroup;
    const std::string& BaseItemFamily;
    const std::string& BaseItemSubFamily;
    bool SoActivos, SoWebExporta;
};

// Builds the text and its parameters side by side. The markers are matched by position, so each
// piece of text that holds a marker needs its value added in the same order.
items::ProductStatement equivalentsStatement(const db::Connection& conn, const EquivalentFilters& f) {
    items::ProductStatement st;
    // Asked once and passed to both the stock expressions and their parameters, which must agree
    // on it.
    const bool kept = stock::balancesKept(conn);
    // The closing condition on NumRegisto gives the statement its Where, so that each filter added
    // later can simply begin with And.
    st.sql = "Select ProdutosEquivalentes.ProdutoBase, ProdBase.Descricao As ProdutoBaseDesc, "
             "ProdBase.DescricaoNorvik As ProdutoBaseDescricaoNorvik, "
             "ProdutosEquivalentes.ProdutoEquivalente As ProdEquiv, ProdEquiv.Descricao As ProdEquivDesc, "
             "ProdEquiv.DescricaoNorvik As ProdutoEquivDescricaoNorvik, ProdutosEquivalentes.Interactividade, "
             "ProdutosEquivalentes.Ordem, ProdBase.Observa As ProdutoBaseObserva, "
             "ProdEquiv.Observa As ProdEquivObserva, ProdBase.Peso As ProdutoBasePeso, "
             "ProdEquiv.Peso As ProdEquivPeso, IsNull(ProdEquiv.Referencia, 0) As Referencia, " +
             stock::existenciaExpr("ProdBase.Codigo", kept) + " As ProdBaseExist, " +
             stock::existenciaExpr("ProdEquiv.Codigo", kept) +
             " As ProdEquivExist "
             "From ProdutosEquivalentes With (NoLock) "
             "Inner Join Produtos ProdBase On ProdBase.Codigo=ProdutosEquivalentes.ProdutoBase "
             "Inner Join Produtos ProdEquiv On ProdEquiv.Codigo=ProdutosEquivalentes.ProdutoEquivalente "
             "Inner Join TabSituacao SitBase On SitBase.Codigo=ProdBase.Situacao "
             "Inner Join TabSituacao SitEquiv On SitEquiv.Codigo=ProdEquiv.Situacao "
             "Where ProdutosEquivalentes.NumRegisto>=0";
    const auto& armazem = frame::callState().gArmazem;
    const Date day = items::today();
    // The stock expression stands twice in the select list, for the base and for the equivalent,
    // so its parameters go in twice. They come before the filter values because the select list
    // precedes the Where conditions.
    st.params = stock::existenciaParams(armazem, day, kept);
    for (auto& p : stock::existenciaParams(armazem, day, kept)) st.params.push_back(p);

    // The condition is fixed text and user input travels only in the values; a condition needs as
    // many markers as it has values, none for the two flags.
    auto add = [&](std::string condition, std::initializer_list<std::string> values) {
        st.sql += " And " + condition;
        for (const auto& v : values) st.params.emplace_back(v);
    };
    if (!f.BaseItemID.empty()) add("ProdutosEquivalentes.ProdutoBase=?", {f.BaseItemID});
    // Different texts are separate conditions that must both hold, and an empty one is left out:
    // name "oil" with an empty description searches Descricao alone for "%oil%". The same text in
    // both means one search in either column: "oil" twice gives the Or condition with "%oil%"
    // bound twice. Two equal texts that are empty or blank add no condition.
    if (f.BaseItemName != f.BaseItemDescription) {
        if (!f.BaseItemName.empty()) add("ProdBase.Descricao Like ?", {"%" + f.BaseItemName + "%"});
        if (!f.BaseItemDescription.empty())
            add("ProdBase.DescricaoNorvik Like ?", {"%" + f.BaseItemDescription + "%"});
    } else if (!text::trim(f.BaseItemName).empty()) {
        const std::string pattern = "%" + f.BaseItemName + "%";
        add("(ProdBase.Descricao Like ? Or ProdBase.DescricaoNorvik Like ?)", {pattern, pattern});
    }
    if (!f.BaseItemGroup.empty()) add("ProdBase.Grupo=?", {f.BaseItemGroup});
    if (!f.BaseItemFamily.empty()) add("ProdBase.Familia=?", {f.BaseItemFamily});
    if (!f.BaseItemSubFamily.empty()) add("ProdBase.SubFamilia=?", {f.BaseItemSubFamily});
    // Both sides of the pair are tested, so an active base item loses those equivalents that are
    // not active, and disappears when none is left.
    if (f.SoActivos) add("SitBase.Movimenta=1 And SitEquiv.Movimenta=1", {});
    if (f.SoWebExporta) add("ProdBase.Web_Exporta=1 And ProdEquiv.Web_Exporta=1", {});
    // The reader groups neighbouring rows by base code and depends on this order. Unsorted, a base
    // item could come up a second time and be refused as a duplicate.
    st.sql += " Order By ProdutosEquivalentes.ProdutoBase, ProdutosEquivalentes.Ordem";
    return st;
}

// Sets one member of a base item from the row; a value that cannot be read
// (a Null) leaves the member as a new item has it.
template <class Set> void setMember(Set&& set) {
    // Each member gets its own try, so one unreadable column does not cost the others. The
    // conversion throws before the assignment happens, and exceptions of other types still pass
    // through.
    try {
        set();
    } catch (const AutomationError&) {
    }
}

// An equivalent whose code, texts or weight are missing: named in the refusal.
bool equivalentComplete(const db::Recordset& rs) {
    // Ordem is not in this list because a Null there is accepted, and Referencia is not because
    // the statement already turns its Null into 0.
    for (const char* c : {"ProdEquiv", "ProdEquivDesc", "ProdutoEquivDescricaoNorvik", "ProdEquivObserva",
                          "ProdEquivPeso"})
        if (rs.value(c).isNull()) return false;
    return true;
}

} // namespace

// Reads the pairs in one pass with two nested loops, the outer one per base item and the inner one
// per equivalent. Every refusal sets the error on the collection and leaves the body at once.
std::shared_ptr<cEquivalentItemsCOL> Produtos::Items_GetEquivalentItemsBase(
    const std::string& Server, const std::string& Login, const std::string& Password, const std::string& Database,
    const std::string& BaseItemID, const std::string& BaseItemName, const std::string& BaseItemDescription,
    const std::string& BaseItemGroup, const std::string& BaseItemFamily, const std::string& BaseItemSubFamily,
    bool SoActivos, bool SoWebExporta) {
    auto result = std::make_shared<cEquivalentItemsCOL>();
    // Holds references to this method's arguments, so it must not outlive the call.
    const EquivalentFilters f{BaseItemID,     BaseItemName,      BaseItemDescription, BaseItemGroup,
                              BaseItemFamily, BaseItemSubFamily, SoActivos,           SoWebExporta};
    frame::run(
        *sql_, {Server, Login, Password, Database},
        [&](PublicCall& call) {
            // Opened outside the try below, so a failed connection is not reported under the code
            // meant for a failed query.
            db::Connection& conn = call.open();
            db::Recordset rs;
            try {
                const auto st = equivalentsStatement(conn, f);
                rs = conn.openRecordset(st.sql, st.params);
            } catch (const AutomationError&) {
                setError(*result, items::kEquivalentsFailedCode, items::kEquivalentsFailedText);
                return;
            }
            // No match is answered as an error, not as an empty collection.
            if (rs.eof()) {
                setError(*result, items::kNoEquivalentsCode, items::kNoEquivalentsText);
                return;
            }
            // Only the inner loop moves the recordset. It takes at least the current row, since
            // the base code was just read from it, so the outer loop always advances. Rows A/X,
            // A/Y, B/Z give element A with two equivalents and element B with one.
            while (!rs.eof()) {
                const std::string baseCode = rs.value("ProdutoBase").toString();
                auto base = std::make_shared<cItem>();
                setMember([&] { base->Id = baseCode; });
                setMember([&] { base->ProductName = rs.value("ProdutoBaseDesc").toString(); });
                setMember([&] { base->ProductDescription = rs.value("ProdutoBaseDescricaoNorvik").toString(); });
                setMember([&] { base->CurrentStock = rs.value("ProdBaseExist").toCurrency(); });
                // Interactividade belongs to the pair, not to the base item, so the base takes the
                // value of the first row of its group, the one that sorts first by Ordem.
                setMember([&] { base->Interact = rs.value("Interactividade").toInt16(); });
                setMember([&] { base->ProductNotes = rs.value("ProdutoBaseObserva").toString(); });
                setMember([&] { base->Weight = rs.value("ProdutoBasePeso").toCurrency(); });
                // Base codes that differ only in letter case or trailing
                // blanks would share one key: refused rather than merged.
                std::shared_ptr<cEquivalentItems> element;
                try {
                    element = result->Add(base, baseCode);
                } catch (const AutomationError&) {
                    setError(*result, items::kDuplicateBaseCode, std::string(items::kDuplicateBaseText) + baseCode);
                    return;
                }
                // The comparison is exact, while the collection's keys ignore letter case and
                // trailing blanks. A change from "ab1" to "AB1" therefore ends the group, and the
                // next Add refuses the second code.
                for (; !rs.eof() && rs.value("ProdutoBase").toString() == baseCode; rs.moveNext()) {
                    if (!equivalentComplete(rs)) {
                        // The text names the pair, as in "A1 / X9"; when the equivalent's own code
                        // is Null, the part after the slash stays empty.
                        const Variant code = rs.value("ProdEquiv");
                        setError(*result, items::kNullEquivalentCode,
                                 std::string(items::kNullEquivalentText) + baseCode + " / " +
                                     (code.isNull() ? std::string() : code.toString()));
                        return;
                    }
                    // The arguments are positional; the empty, zero and null ones fill places for
                    // which the query reads no column. A conversion that fails here is not caught
                    // locally and ends the whole body.
                    auto equivalent = element->EquivalentItems->Add(
                        rs.value("ProdEquiv").toString(), rs.value("ProdEquivDesc").toString(),
                        rs.value("ProdutoEquivDescricaoNorvik").toString(), Currency(), Currency(), "", Currency(),
                        nullptr, rs.value("ProdEquivExist").toCurrency(), Currency(),
                        rs.value("ProdEquivObserva").toString(), rs.value("ProdEquivPeso").toCurrency(),
                        items::referenceNumber(rs.value("Referencia")), nullptr, "", false, 0, "");
                    const Variant ordem = rs.value("Ordem");
                    // A Null order leaves the member as Add set it.
                    if (!ordem.isNull()) equivalent->Ordem = ordem.toInt16();
                }
            }
            rs.close();
        },
        [&](std::int32_t number, const std::string& text) { setError(*result, number, text); });
    // Elements added before an error stay in the collection, so a caller has to look at the error
    // before using them.
    return result;
}

// ---------------------------------------------------------------------------
// Variant references
// ---------------------------------------------------------------------------

std::shared_ptr<cItemReferences> Produtos::Items_GetReferences(const std::string& Server, const std::string& Login,
                                                               const std::string& Password,
                                                               const std::string& Database,
                                                               const std::string& ItemID) {
    auto result = std::make_shared<cItemReferences>();
    frame::run(
        *sql_, {Server, Login, Password, Database},
        [&](PublicCall& call) {
            db::Connection& conn = call.open();
            // Distinct folds repeated movements of the same variant into one row. The inner joins
            // drop a movement whose code is absent from any of the joined tables, and Chave is
            // compared and answered up to 8000 characters.
            db::Recordset rs = conn.openRecordset(
                "Select Distinct MovProduto.Estacao As Estacao, TabEstacao.Descricao As Estacao_Desc, "
                "MovProduto.Sexo As Sexo, TabSexo.Descricao As Sexo_Desc, MovProduto.Referencia, "
                "Referencias.Descricao As Referencia_Desc, MovProduto.Modelo, Modelos.Descricao As Modelo_Desc, "
                "MovProduto.Cor, Cores.Descricao As Cor_Desc, MovProduto.Tamanho, Tamanhos.Descricao As Tamanho_Desc, "
                "MovProduto.Comprimento, Comprimentos.Descricao As Comprimento_Desc, MovProduto.Fornece, "
                "Fornece.Descricao As Fornece_Desc, Cast(MovProduto.Chave As VarChar(8000)) As Chave "
                "From MovProduto With (NoLock) "
                "Inner Join TabEstacao On TabEstacao.Codigo=MovProduto.Estacao "
                "Inner Join TabSexo On TabSexo.Codigo=MovProduto.Sexo "
                "Inner Join Referencias On Referencias.Codigo=MovProduto.Referencia "
                "Inner Join Modelos On Modelos.Codigo=MovProduto.Modelo "
                "Inner Join Cores On Cores.Codigo=MovProduto.Cor "
                "Inner Join Tamanhos On Tamanhos.Codigo=MovProduto.Tamanho "
                "Inner Join Comprimentos On Comprimentos.Codigo=MovProduto.Comprimento "
                "Inner Join Fornece On Fornece.Codigo=MovProduto.Fornece "
                "Where MovProduto.Codigo=?",
                {Variant(ItemID)});
            // Any row settles the answer, and the item itself is then not looked up.
            if (!rs.eof()) {
                auto t = [&](const char* column) { return rs.value(column).toString(); };
                for (; !rs.eof(); rs.moveNext())
                    result->Add(t("Estacao"), t("Estacao_Desc"), t("Sexo"), t("Sexo_Desc"), t("Referencia"),
                                t("Referencia_Desc"), t("Modelo"), t("Modelo_Desc"), t("Cor"), t("Cor_Desc"),
                                t("Tamanho"), t("Tamanho_Desc"), t("Comprimento"), t("Comprimento_Desc"), t("Fornece"),
                                t("Fornece_Desc"), t("Chave"));
                rs.close();
                return;
            }
            rs.close();
            // No variants were found, so the item's own record tells why. A missing item and one
            // without reference control each get their own error; an item with a non-zero
            // Referencia is answered as an empty collection without error.
            db::Recordset item = conn.openRecordset("Select Referencia From Produtos With (NoLock) Where Codigo=?",
                                                    {Variant(ItemID)});
            if (item.eof()) {
                setError(*result, items::kRefNotFoundCode, items::kRefNotFoundText);
            } else {
                const Variant flag = item.value("Referencia");
                // Here a Null is a failure and leaves through the failure callback, unlike in the
                // equivalents query, where it counts as 0.
                if (flag.isNull()) raise(err::InvalidUseOfNull);
                if (items::referenceNumber(flag) == 0)
                    setError(*result, items::kRefNoControlCode, items::kRefNoControlText);
            }
            item.close();
        },
        [&](std::int32_t number, const std::string& text) {
            // What was gathered is dropped: the failure alone is answered.
            result = std::make_shared<cItemReferences>();
            setError(*result, number, text);
        });
    // Read only after the run, because the failure callback may have put a new collection in its
    // place.
    return result;
}

} // namespace wcv
