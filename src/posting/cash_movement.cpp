// The cash movement of a document or receipt (MovCaixa).
#include "frame/activity_log.hpp"
#include "util/text_chars.hpp"
#include "frame/call_state.hpp"
#include "frame/record_helpers.hpp"
#include "frame/text_conv.hpp"
#include "posting/posting.hpp"
#include "posting/posting_internal.hpp"
#include "pricing/conversion.hpp"
#include "util/rounding.hpp"
#include "util/ediv.hpp"

namespace wcv::posting {

namespace {

// The conversion into the default currency; a conversion that cannot be made
// leaves the amount as it is (the cash movement is written all the same).
Currency converte(db::Connection& conn, Currency v, std::string& cambio) {
    try {
        return pricing::ConverteCambio(conn, v, cambio, "+");
    } catch (const std::exception&) {
        return v;
    }
}

} // namespace

bool GravaMovCaixa(db::Connection& conn, MovCaixaArgs& a) {
    auto& cs = frame::callState();
    if (upperAscii(text::trim(a.Afecta)) == "NA") return false;

    const std::string ano = a.Data.substr(0, 4);
    {
        db::Recordset rs = conn.openRecordset(
            "Select NumRegisto From MovCaixa Where Tipo = ? And Numero = ? And Ano = ? And PagaComo = ?",
            {a.Tipo, a.Numero, ano, a.PagaComo});
        if (!rs.eof()) return false;
    }

    Row row;
    row.set("Caixa", a.Caixa);
    row.set("Data", a.Data);
    row.set("Afecta", a.Afecta);
    if (numeroDe(frame::ObtemCampo(conn, "PagaComo", "Reembolso", "Codigo", a.PagaComo)) == 1) row.set("Afecta", "NA");
    row.set("Tipo", text::trim(a.Tipo));
    row.set("Numero", a.Numero);
    row.set("Ano", ano);
    row.set("PagaComo", a.PagaComo);
    if (text::isBlank(a.Armazem)) a.Armazem = cs.gArmazem;
    row.set("Armazem", a.Armazem);
    Currency valor[4], desconto[4];
    for (int k = 0; k < 4; ++k) {
        valor[k] = util::Arredonda(converte(conn, a.Valor[k], a.Cambio), cs.gCaiDecMerGeral, cs.gCaiArreMerGeral);
        row.set("Valor" + std::to_string(k + 1), valor[k]);
    }
    for (int k = 0; k < 4; ++k) {
        desconto[k] =
            util::Arredonda(converte(conn, a.Desconto[k], a.Cambio), cs.gCaiDecDescGeral, cs.gCaiArreDescGeral);
        row.set("Desconto" + std::to_string(k + 1), desconto[k]);
    }
    for (int k = 0; k < 4; ++k)
        row.set("ValIva" + std::to_string(k + 1),
                util::Arredonda(converte(conn, a.ValIva[k], a.Cambio), cs.gCaiDecIvaGeral, cs.gCaiArreIvaGeral));
    for (int k = 0; k < 4; ++k) row.set("TabIva" + std::to_string(k + 1), a.TabIva[k]);
    for (int k = 0; k < 4; ++k) row.set("TaxIva" + std::to_string(k + 1), a.TaxIva[k]);
    const Currency total =
        util::Arredonda(converte(conn, a.ValorTotal, a.Cambio), cs.gCaiDecTotalGeral, cs.gCaiArreTotalGeral);
    row.set("ValorTotal", total);
    pricing::LeTaxasInerentes(conn, a.TabIva);
    for (int k = 0; k < 4; ++k)
        row.set("IvaIntra" + std::to_string(k + 1),
                pricing::CalculaTaxaInerente(conn, a.TabIva[k], valor[k] - desconto[k], "CX", a.Caixa));
    if (text::isBlank(a.Cambio)) a.Cambio = cs.gCambioDef;
    row.set("Cambio", a.Cambio);
    row.set("ValCambio", frame::TextoParaMoeda(frame::ObtemCampo(conn, "Cambios", "Valor", "Codigo", a.Cambio)));
    row.set("Observa", a.Observa);
    row.set("NomeEntidade", a.NomeEntidade);
    row.set("Integrou", "N");
    row.set("Utilizador", cs.gUtilizador);
    const DateParts p = a.DataSys.parts();
    const Date dataSys = (p.year > 2000 && p.hour != 0 && p.minute != 0 && p.second != 0)
                             ? a.DataSys
                             : frame::DataHoraServidor(conn);
    row.set("DataSys", dataSys);
    row.set("Estado", "N");
    row.set("Estado_Motivo", std::string());
    row.set("Estado_DataSys", dataSys);
    row.set("Estado_Utilizador", cs.gUtilizador);
    const DateParts h = dataSys.parts();
    auto& e = wcv::gEDiv();
    row.set("Hora", e.Zerar(std::to_string(h.hour), 2) + ":" + e.Zerar(std::to_string(h.minute), 2));
    row.set("IdentificaMovBanco", a.IdentificaMovBanco);
    row.insertBehind(conn, "MovCaixa");

    frame::RegistaLogGeral(conn, "CA", "N", a.Tipo, a.Numero, ano, a.Caixa, "", "Forma Pag. -> " + a.PagaComo,
                           a.Origem, a.ValorTotal, "", false, true);
    return total == a.ValorTotal;
}

} // namespace wcv::posting
