// The product statement, the item mapping and the small rules that the item
// methods share.
#include <cmath>
#include <limits>

#include "frame/call_state.hpp"
#include "frame/record_helpers.hpp"
#include "frame/issued_numbers.hpp"
#include "items/items_internal.hpp"
#include "stock/stock_rule.hpp"
#include "taxes/impostos.hpp"
#include "util/ediv.hpp"

namespace wcv::items {

// The text and its bound values are built together: `kept` is read once and shapes both the stock
// expression and its parameters, so the placeholders and values stay in step. The caller appends
// its own Where text and values, and mapItem later reads the rows by the column names and aliases
// selected here, so renaming one means changing both.
ProductStatement productStatement(const db::Connection& conn, std::string_view extraJoin, bool withStock) {
    ProductStatement st;
    const bool kept = stock::balancesKept(conn);
    st.sql = "Select Produtos.Codigo, Produtos.Descricao, Produtos.DescricaoNorvik, Produtos.UnidadeVenda, "
             "Produtos.PrecoVenda1, Produtos.PrecoVenda2, Produtos.PrecoVenda3, Produtos.PrecoVenda4, "
             "Produtos.PrecoVenda5, Produtos.PrecoVenda6, Produtos.PrecoVenda7, Produtos.IvaTabVenda, "
             "Produtos.IvaTaxaVenda, TabIva.Descricao As IvaDesc, TabIva.Saft_TaxCountryRegion, Produtos.Portes, "
             "Produtos.Servico, Produtos.Observa, Produtos.Peso, TabIva.IvaPortes, TabIva.IvaServicos, "
             "TabIva.Incluido, IsNull(Produtos.Referencia, 0) As Referencia, " +
             (withStock ? stock::existenciaExpr("Produtos.Codigo", kept) : std::string("0")) +
             " As CurrentStock, Produtos.Grupo, TabGrupoPro.Descricao As GrupoDesc, Produtos.Familia, "
             "TabFamPro.Descricao As FamiliaDesc, Produtos.SubFamilia, TabSubFamPro.Descricao As SubFamiliaDesc "
             "From Produtos With (NoLock) "
             "Inner Join TabIva On TabIva.Codigo=Produtos.IvaTabVenda "
             "Inner Join TabGrupoPro On TabGrupoPro.Codigo=Produtos.Grupo "
             "Inner Join TabFamPro On TabFamPro.Codigo=Produtos.Familia "
             "Inner Join TabSubFamPro On TabSubFamPro.Codigo=Produtos.SubFamilia";
    if (!extraJoin.empty()) st.sql += " " + std::string(extraJoin);
    // The stock placeholders stand in the select list, ahead of any Where, so their values must
    // come first. Without stock the column is the literal 0 and the caller's values start the
    // list.
    if (withStock) st.params = stock::existenciaParams(frame::callState().gArmazem, today(), kept);
    return st;
}

// `pvp` is a reference into the call state, so the default "1" stays there for later readers such
// as otherTaxes, which reads gPVP itself.
std::string priceList() {
    auto& pvp = frame::callState().gPVP;
    if (pvp.empty()) pvp = "1";
    return pvp;
}

Currency otherTaxes(db::Connection& taxConn, const std::string& code, Currency unitPrice, const Variant& incluido) {
    const double list = conv::leadingNumber(frame::callState().gPVP);
    // A cast from an out-of-range double is undefined, so a non-finite number or one of magnitude
    // 32768 or more becomes list 0. Fractions are cut, not rounded: 2.9 gives 2.
    const auto listNumber = static_cast<std::int16_t>(
        std::isfinite(list) && std::fabs(list) < 32768 ? std::trunc(list) : 0);
    taxes::Impostos impostos;
    return impostos.Produto_Valor_Imposto_cur(taxConn, code, unitPrice, listNumber,
                                              gEDiv().IntToBool(incluido.toInt16()));
}

void mapItem(cItem& item, const db::Recordset& row, db::Connection& taxConn, bool comImpostos, bool listPrice) {
    item.Id = row.value("Codigo").toString();
    item.ProductDescription = row.value("DescricaoNorvik").toString();
    item.ProductName = row.value("Descricao").toString();
    item.Unit = row.value("UnidadeVenda").toString();
    // Called even when `listPrice` is false, because the default it may store is also what
    // otherTaxes reads, here or in the customer list after this mapping.
    const std::string pvp = priceList();
    // Price list "3" reads PrecoVenda3; the statement selects only PrecoVenda1 to PrecoVenda7.
    // With `listPrice` false UnitPrice is left alone for the caller to fill.
    if (listPrice) item.UnitPrice = row.value("PrecoVenda" + pvp).toCurrency();
    item.int_Portes = row.value("Portes").toInt16();
    item.int_Servicos = row.value("Servico").toInt16();
    item.CurrentStock = row.value("CurrentStock").toCurrency();
    // The tax is worked out from UnitPrice, so this must follow the price. The customer list
    // passes false here and computes the tax once the customer's price is known.
    if (comImpostos)
        item.Tax_Duties = otherTaxes(taxConn, item.Id, item.UnitPrice, row.value("Incluido"));
    auto tax = std::make_shared<cTax>();
    // Attached before it is filled, so an item whose mapping raises further down still holds the
    // tax fields read so far.
    item.Tax = tax;
    tax->Id = row.value("IvaTabVenda").toString();
    tax->TaxName = row.value("IvaDesc").toString();
    tax->TaxRegion = row.value("Saft_TaxCountryRegion").toString();
    tax->TaxValue = row.value("IvaTaxaVenda").toCurrency();
    tax->int_Incluido = row.value("Incluido").toInt16();
    tax->int_Portes = row.value("IvaPortes").toInt16();
    tax->int_Servicos = row.value("IvaServicos").toInt16();
    item.Grupo = row.value("Grupo").toString();
    item.GrupoDesc = row.value("GrupoDesc").toString();
    item.Familia = row.value("Familia").toString();
    item.FamiliaDesc = row.value("FamiliaDesc").toString();
    item.SubFamilia = row.value("SubFamilia").toString();
    item.SubFamiliaDesc = row.value("SubFamiliaDesc").toString();
    item.ProductNotes = row.value("Observa").toString();
    item.Weight = row.value("Peso").toCurrency();
    item.Reference = referenceNumber(row.value("Referencia"));
}

// A stored "2.5" gives 2 and "3.5" gives 4.
std::int16_t referenceNumber(const Variant& stored) {
    if (stored.isNull() || stored.isEmpty()) return 0;
    const double n = stored.isString() ? conv::leadingNumber(stored.toString()) : stored.toDouble();
    const double whole = conv::roundHalfEven(n);
    // Written as a negated range test so that NaN, which fails every comparison, also raises
    // Overflow instead of reaching the cast.
    if (!(whole >= std::numeric_limits<std::int16_t>::min() && whole <= std::numeric_limits<std::int16_t>::max()))
        raise(err::Overflow);
    return static_cast<std::int16_t>(whole);
}

// Discounts of 10, 5 and 0 take T from 100 to 90 and then to 85.5, so the answer is 14.5 and not
// 15. Only the sum is tested: 10, -5 and 0 still cascade, to 5.5.
Currency combinedDiscount(Currency d1, Currency d2, Currency d3) {
    if (!(d1 + d2 + d3 > Currency())) return Currency();
    const Currency hundred = Currency::fromInt(100);
    Currency t = hundred;
    for (Currency d : {d1, d2, d3}) t -= Currency::fromDouble(d.toDouble() / 100.0 * t.toDouble());
    return hundred - t;
}

std::string nextItemCode(db::Connection& conn) {
    std::string next = frame::ProximoCodigoNumerico(conn, "Produtos", "Codigo");
    // Orders digit texts without converting them, so long codes cannot overflow: the longer is
    // higher ("10" over "9"), and equal lengths compare as text. This matches numeric order only
    // without leading zeros, which is why padding waits until the end.
    auto above = [&next](const std::string& candidate) {
        if (candidate.size() > next.size() || (candidate.size() == next.size() && candidate > next)) next = candidate;
    };
    // Above every code that a stored line still names, whatever the activity
    // log holds: document lines, working-document lines and order lines
    // (each column through its index).
    above(frame::ProximoCodigoNumerico(conn, "MovProduto", "Codigo"));
    above(frame::ProximoCodigoNumerico(conn, "MovProcessosLinhas", "Produto"));
    above(frame::ProximoCodigoNumerico(conn, "CliLinEnc", "CodProduto"));
    // Above every automatic code handed out before (the library's own mark),
    // and every item code that a deletion put in the activity log (the index
    // of the log's module and action finds those few rows).
    above(frame::SeguinteAoEmitido(conn, frame::kSerieCodigosProdutos));
    above(frame::ProximoCodigoNumerico(conn, "LogGeral", "Produto", kDeletedItemsInLog, {}, false));
    // Tested before padding: 999999999999999 still fits, while the number after it has 16 digits
    // and gives "".
    if (next.size() > static_cast<std::size_t>(kCodeWidth)) return {};
    return gEDiv().Zerar(next, kCodeWidth, "0", true);
}

// Adds three counts in one statement, binding the code once for each placeholder. Lines are
// counted, not documents: two document lines and one order line give 3.
std::int32_t documentLinesOf(db::Connection& conn, const std::string& code) {
    db::Recordset rs = conn.openRecordset(
        "Select (Select Count(NumRegisto) From MovProduto Where Codigo=?) + "
        "(Select Count(NumRegisto) From MovProcessosLinhas Where Produto=?) + "
        "(Select Count(NumRegisto) From CliLinEnc Where CodProduto=?)",
        {Variant(code), Variant(code), Variant(code)});
    const std::int32_t n = rs.eof() ? 0 : rs.field(0).value().toInt32();
    rs.close();
    return n;
}

// Uses the same four inner joins as productStatement, so a code returned here is one that
// statement can also find; keep the two in step. Unlike it, this read has no NoLock hint. Ordering
// by code makes the choice among items of equal name repeatable.
std::string readableItemOfName(db::Connection& conn, const std::string& storedName) {
    db::Recordset rs = conn.openRecordset(
        "Select Top 1 Produtos.Codigo As Codigo From Produtos "
        "Inner Join TabIva On TabIva.Codigo=Produtos.IvaTabVenda "
        "Inner Join TabGrupoPro On TabGrupoPro.Codigo=Produtos.Grupo "
        "Inner Join TabFamPro On TabFamPro.Codigo=Produtos.Familia "
        "Inner Join TabSubFamPro On TabSubFamPro.Codigo=Produtos.SubFamilia "
        "Where Produtos.Descricao=? Order By Produtos.Codigo",
        {Variant(storedName)});
    std::string code = rs.eof() ? std::string() : rs.value("Codigo").toString();
    rs.close();
    return code;
}

std::string unitCode(db::Connection& conn, const std::string& unit) {
    // The order decides: a unit whose code matches wins over another whose description is the same
    // text. The column names come from this fixed list, and only the value is bound.
    for (const char* column : {"Codigo", "Descricao"}) {
        try {
            db::Recordset rs = conn.openRecordset(
                std::string("Select Codigo From TabUnidades With (NoLock) Where ") + column + "=?", {Variant(unit)});
            if (!rs.eof()) {
                const Variant code = rs.value("Codigo");
                rs.close();
                // A row with a Null code does not end the search; the next column is tried.
                if (!code.isNull()) return code.toString();
                continue;
            }
            rs.close();
        } catch (const std::exception&) {
            // A failed read ends the search at once, so an error while looking by code also skips
            // the description.
            return {};
        }
    }
    return {};
}

// This is the cut-off date for stock in productStatement. The customer list dates its promotions
// by the database server's clock instead, so the two can differ around midnight.
Date today() { return Date::today(); }

} // namespace wcv::items
