// The item lists of Produtos: Items_ListAll (the catalogue with the acting
// user's prices) and Items_ListAllCustomer (the catalogue as one customer sees
// it: the customer's price, combined discount and promotion mark).
//
// One statement reads every item that passes the filters, with its stock,
// ordered by code; each kept row becomes one element. A failure is told by
// one further element, always the last, carrying the error triple.
#include "frame/call_state.hpp"
#include "frame/record_helpers.hpp"
#include "frame/public_call.hpp"
#include "items/items_internal.hpp"
#include "pricing/default_discounts.hpp"
#include "pricing/default_price.hpp"
#include "pricing/promotions.hpp"
#include "stock/price_balance.hpp"
#include "util/text_chars.hpp"

namespace wcv {

using frame::PublicCall;

namespace {

struct ListFilters {
    const std::string& Grupo;
    const std::string& Familia;
    const std::string& SubFamilia;
    bool SoComExist, ComImpostos, SoActivos, SoWebExporta;
    const std::string& DescricaoPro;
    std::int16_t FiltroRef;
};

// The customer's part of Items_ListAllCustomer.
struct CustomerFilters {
    const std::string& Cliente;
    bool SoFacturadosAntes;
    const std::string& CodigoPro;
    bool SoPromo;
};

// The list statement: the product statement joined to the item's situation,
// narrowed by the filters in their order.
items::ProductStatement listStatement(const db::Connection& conn, const ListFilters& f, const CustomerFilters* c) {
    auto st = items::productStatement(conn, "Inner Join TabSituacao On TabSituacao.Codigo=Produtos.Situacao");
    st.sql += " Where Produtos.NumRegisto>0";
    auto equal = [&](const char* column, const std::string& value) {
        if (value.empty()) return;
        st.sql += std::string(" And ") + column + "=?";
        st.params.emplace_back(value);
    };
    if (c) equal("Produtos.Codigo", c->CodigoPro);
    equal("Produtos.Grupo", f.Grupo);
    equal("Produtos.Familia", f.Familia);
    equal("Produtos.SubFamilia", f.SubFamilia);
    if (f.SoActivos) st.sql += " And TabSituacao.Movimenta=1";
    if (f.SoWebExporta) st.sql += " And Produtos.Web_Exporta=1";
    if (!f.DescricaoPro.empty()) {
        st.sql += " And Produtos.Descricao Like ?";
        st.params.emplace_back("%" + f.DescricaoPro + "%");
    }
    if (f.FiltroRef == 0 || f.FiltroRef == 1) {
        // The flag is stored as text; compared as the text of the number.
        st.sql += " And Produtos.Referencia=?";
        st.params.emplace_back(std::to_string(f.FiltroRef));
    }
    if (c && c->SoFacturadosAntes) {
        st.sql += " And " + std::string(items::kBoughtBefore);
        st.params.emplace_back(c->Cliente);
    }
    st.sql += " Order By Produtos.Codigo";
    return st;
}

// An element that carries only the error triple.
void appendError(cItems& list, std::int32_t number, const std::string& text) {
    auto e = std::make_shared<cItem>();
    e->int_Error = true;
    e->int_ErrorCode = number;
    e->int_ErrorDesc = text;
    list.AddObject(std::move(e));
}

// The customer's price, discounts and promotion of one item.
void priceForCustomer(cItem& item, db::Connection& conn, const std::string& cliente, const std::string& promoDate,
                      const std::string& promoTime) {
    std::int16_t listUsed = 0;
    item.UnitPrice = pricing::ObtemPrecoDefeito(conn, "C", cliente, item.Id, listUsed);
    Currency d1, d2, d3;
    pricing::ObtemDescontosDefeito("C", cliente, item.Id, "", item.UnitPrice, d1, d2, d3, conn);

    std::string flag = "N", kind, pvpApplied;
    Currency promoPrice, p1, p2, p3;
    std::int16_t amountDiscount = 0;
    pricing::ObtemPrecoTabelaDescontos(conn, cliente, item.Id, frame::callState().gArmazem, promoDate, flag,
                                       promoPrice, p1, p2, p3, kind, pvpApplied, "", promoTime, amountDiscount,
                                       stock::saldoProdutoArmazem);
    if (flag.starts_with("S")) {
        if (kind == "P" || kind == "T") {
            item.UnitPrice = promoPrice;
            item.Pro_Promotion = "S";
        }
        if (kind == "D" || kind == "T") {
            d1 = p1;
            d2 = p2;
            d3 = p3;
            item.Pro_Promotion = "S";
        }
    }
    item.Pro_Discount = items::combinedDiscount(d1, d2, d3);
}

std::shared_ptr<cItems> listItems(SQL& sql, const frame::ConnectArgs& args, const ListFilters& f,
                                  const CustomerFilters* c) {
    auto list = std::make_shared<cItems>();
    frame::run(
        sql, args,
        [&](PublicCall& call) {
            if (c && text::trim(c->Cliente).empty()) {
                appendError(*list, items::kNoCustomerCode, std::string(items::kNoCustomerText));
                return;
            }
            db::Connection& reads = call.open();
            // The promotions of the customer list are looked up at the date and
            // time of one clock, the database server's, taken once per call.
            std::string promoDate, promoTime;
            if (c) {
                const Date now = frame::DataHoraServidor(reads);
                promoDate = now.isoDate();
                promoTime = now.isoTime().substr(0, 5);
            }
            db::Connection& taxConn = call.open();
            const auto st = listStatement(reads, f, c);
            db::Recordset rs = reads.openRecordset(st.sql, st.params);
            for (; !rs.eof(); rs.moveNext()) {
                if (f.SoComExist && rs.value("CurrentStock").toCurrency() <= Currency()) continue;
                auto item = std::make_shared<cItem>();
                if (!c) {
                    items::mapItem(*item, rs, taxConn, f.ComImpostos);
                } else {
                    items::mapItem(*item, rs, taxConn, false, false);
                    priceForCustomer(*item, taxConn, c->Cliente, promoDate, promoTime);
                    if (f.ComImpostos)
                        item->Tax_Duties = items::otherTaxes(taxConn, item->Id, item->UnitPrice, rs.value("Incluido"));
                    if (c->SoPromo && text::trim(item->Pro_Promotion).empty()) continue;
                }
                list->AddObject(std::move(item));
            }
            rs.close();
        },
        [&](std::int32_t number, const std::string& text) { appendError(*list, number, text); });
    return list;
}

} // namespace

std::shared_ptr<cItems> Produtos::Items_ListAll(const std::string& Server, const std::string& Login,
                                                const std::string& Password, const std::string& Database,
                                                const std::string& Grupo, const std::string& Familia,
                                                const std::string& SubFamilia, bool SoComExist, bool ComImpostos,
                                                bool SoActivos, bool SoWebExporta, const std::string& DescricaoPro,
                                                std::int16_t FiltroRef) {
    const ListFilters f{Grupo, Familia, SubFamilia, SoComExist, ComImpostos, SoActivos, SoWebExporta, DescricaoPro,
                        FiltroRef};
    return listItems(*sql_, {Server, Login, Password, Database}, f, nullptr);
}

std::shared_ptr<cItems> Produtos::Items_ListAllCustomer(
    const std::string& Server, const std::string& Login, const std::string& Password, const std::string& Database,
    const std::string& Grupo, const std::string& Familia, const std::string& SubFamilia, bool SoComExist,
    bool ComImpostos, bool SoActivos, bool SoWebExporta, const std::string& DescricaoPro, std::int16_t FiltroRef,
    const std::string& Cliente, bool SoFacturadosAntes, const std::string& CodigoPro, bool SoPromo) {
    const ListFilters f{Grupo, Familia, SubFamilia, SoComExist, ComImpostos, SoActivos, SoWebExporta, DescricaoPro,
                        FiltroRef};
    const CustomerFilters c{Cliente, SoFacturadosAntes, CodigoPro, SoPromo};
    return listItems(*sql_, {Server, Login, Password, Database}, f, &c);
}

} // namespace wcv
