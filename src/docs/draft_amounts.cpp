// Line and document arithmetic of draft documents.
#include "docs/draft_amounts.hpp"
#include "util/text_chars.hpp"

#include <algorithm>

#include "pricing/partner_rounding.hpp"

namespace wcv::docs {

namespace tv = pricing::tipovalor;

namespace {
} // namespace

Currency netOfVat(Currency price, Currency rate) {
    return Currency::fromDouble(price.toDouble() / (1.0 + rate.toDouble() / 100.0));
}

Currency percentOf(Currency percent, Currency base) { return base.times(percent.toDouble() / 100.0); }

Currency discountAmountAsPercent(Currency amount, Currency quantity, Currency unitPrice, Currency netUnitPrice,
                                 Currency rate, bool included, const Rounder& round) {
    // The gross value the amount is measured against is what the line is
    // charged at: with VAT only when the price includes it.
    Currency gross = quantity * netUnitPrice;
    if (included) gross = gross.times(1.0 + rate.toDouble() / 100.0);
    gross = round(gross, tv::MercadoriaLinha);
    return pricing::CalculaMargem(amount, quantity, unitPrice, gross);
}

CascadeValues cascade(Currency lineValue, Currency d1, Currency d2, Currency d3) {
    CascadeValues c;
    c.v1 = percentOf(d1, lineValue);
    c.v2 = percentOf(d2, lineValue - c.v1);
    c.v3 = percentOf(d3, lineValue - (c.v1 + c.v2));
    return c;
}

Currency retentionRate(Currency itemRate, Currency documentRate) {
    Currency r = itemRate == Currency() ? documentRate : itemRate;
    return std::clamp(r, Currency(), Currency::fromInt(100));
}

DraftGroups groupByVat(const std::vector<DraftLine>& lines) {
    DraftGroups g;
    g.groups.emplace_back();
    for (const DraftLine& l : lines) {
        auto it = std::find_if(g.groups.begin(), g.groups.end(),
                               [&](const VatGroup& v) { return v.code == l.ivaTabela; });
        if (it == g.groups.end()) {
            if (text::isBlank(g.groups.back().code)) it = g.groups.end() - 1;
            else it = g.groups.insert(g.groups.end(), VatGroup{});
        }
        it->code = l.ivaTabela;
        it->rate = l.ivaTaxa;
        it->value += l.valorIliq + l.outrosComIva;
        it->discount += l.totalDesconto;
        it->vat += l.valorIva + l.outrosValorIva;
        g.outrosSemIva += l.outrosSemIva;
        g.retencao += l.valorIRS;
        g.ivaLinhas += l.valorIva + l.outrosValorIva;
    }
    while (g.groups.size() < 4) g.groups.emplace_back();
    return g;
}

DraftTotals draftTotals(const DraftGroups& g, Currency formulaIva, const Rounder& round) {
    DraftTotals t;
    t.groups = g.groups;
    Currency valor, desconto, iva;
    for (VatGroup& v : t.groups) {
        v.value = round(v.value, tv::Valores);
        v.discount = round(v.discount, tv::Descontos);
        v.vat = round(v.vat, tv::Iva);
        valor += v.value;
        desconto += v.discount;
        iva += v.vat;
    }
    if (formulaIva == Currency::fromInt(1)) {
        valor = desconto = iva = Currency();
        for (VatGroup& v : t.groups) {
            v.vat = round(percentOf(v.rate, v.value - v.discount), tv::Iva);
            valor += v.value;
            desconto += v.discount;
            iva += v.vat;
        }
    }
    t.valor = round(valor, tv::MercadoriaTotal);
    t.desconto = round(desconto, tv::DescontoTotal);
    t.iva = formulaIva == Currency() ? round(g.ivaLinhas, tv::IvaTotal) : round(iva, tv::IvaTotal);
    t.total = round(t.valor + g.outrosSemIva - t.desconto + t.iva - g.retencao, tv::TotalGeral);
    t.retencao = g.retencao;
    return t;
}

} // namespace wcv::docs
