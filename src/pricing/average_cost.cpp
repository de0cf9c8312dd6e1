// Weighted average cost of an item's stock entries.
#include "pricing/average_cost.hpp"
#include "util/text_chars.hpp"

#include <cmath>
#include <string>

#include "frame/call_state.hpp"
#include "pricing/reading.hpp"
#include "util/rounding.hpp"

namespace wcv::pricing {

using util::Arredonda;
namespace mode = util::mode;

using detail::amountOf;

namespace {

[[noreturn]] void falha(const std::string& produto, const std::exception& e) {
    raise(err::InvalidCall, "The average cost of item " + produto + " cannot be worked out: " + db::answerText(e));
}

// The conditions that pick the item's lines (alias m), with their values.
struct Condicoes {
    std::string sql;
    db::Params params;
    void add(std::string texto, db::Params valores = {}) {
        sql += texto;
        params.insert(params.end(), valores.begin(), valores.end());
    }
};

Condicoes condicoesDasLinhas(std::string_view Produto, std::string_view Data, std::int32_t NumRegisto,
                             std::string_view Armazem, std::string_view FiltroExtra, std::int16_t PorDataRegisto,
                             const db::Params& extraParams) {
    Condicoes c;
    c.add(" Where m.Codigo = ?", {std::string(Produto)});
    if (!text::isBlank(Data)) c.add(" And m.Data <= ?", {std::string(Data)});
    if (NumRegisto > 0) {
        if (PorDataRegisto == -1)
            c.add(" And (m.Data < ? Or (m.Data = ? And m.NumRegisto <= ?))",
                  {std::string(Data), std::string(Data), NumRegisto});
        else
            c.add(" And m.NumRegisto <= ?", {NumRegisto});
    }
    if (!text::isBlank(Armazem)) c.add(" And m.Armazem = ?", {std::string(Armazem)});
    if (!text::isBlank(FiltroExtra)) c.add(" And (" + std::string(FiltroExtra) + ")", extraParams);
    // Annulled lines brought nothing into stock.
    c.add(" And Coalesce(m.Estado, '') <> 'A'");
    return c;
}

// The values of one line.
struct Linha {
    std::string efeito;
    Currency quant, preco, desconto, despesa, descontoDoc;
    bool manual = false;
    Currency bruto() const { return quant * preco; }
    Currency liquido() const { return bruto() - desconto + despesa - descontoDoc; }
};

Linha leLinha(const db::Recordset& rs) {
    Linha l;
    l.efeito = db::textOrEmpty(rs.value("AfectaStk"));
    l.quant = amountOf(rs.value("QuantNormal"));
    l.preco = amountOf(rs.value("Preco"));
    l.desconto = amountOf(rs.value("TotalDesconto"));
    l.despesa = amountOf(rs.value("ValDespesa"));
    l.descontoDoc = amountOf(rs.value("CalculoFacturaDesconto"));
    if (rs.hasField("Manual")) l.manual = rs.value("Manual").toDouble() != 0;
    return l;
}

// The formula setting: 0, blank or no row count as 1.
std::int32_t formula(db::Connection& conn) {
    db::Recordset rs = conn.openRecordset("Select Top 1 FormulaPrecoMedioCusto From ParamGeral With (NoLock)");
    if (rs.eof()) return 1;
    const std::string texto = db::textOrEmpty(rs.field(0).value());
    const double n = conv::roundHalfEven(conv::leadingNumber(texto));
    if (!std::isfinite(n) || std::fabs(n) > 1e6) return -1;
    const auto f = static_cast<std::int32_t>(n);
    return f == 0 ? 1 : f;
}

Currency custoGuardado(db::Connection& conn, std::string_view Produto) {
    db::Recordset rs = conn.openRecordset("Select PrecoMedioCusto From Produtos With (NoLock) Where Codigo = ?",
                                          {std::string(Produto)});
    return rs.eof() ? Currency{} : amountOf(rs.field(0).value());
}

Currency formula1(db::Connection& conn, Condicoes cond, std::string_view Produto, std::string_view AfectaStk,
                  Currency Preco, Currency Quantidade, std::string_view Data) {
    // Restart point: the latest manual change and the line that recorded it.
    {
        Condicoes alt;
        alt.add(" Where Produto = ?", {std::string(Produto)});
        if (!text::isBlank(Data)) alt.add(" And Data <= ?", {std::string(Data)});
        db::Recordset rs = conn.openRecordset("Select Top 1 Data, IdentificaMP From MovProdutoAlteraPMC With (NoLock)" +
                                                  alt.sql + " Order By Data Desc, NumRegisto Desc",
                                              alt.params);
        if (!rs.eof()) {
            const std::string data = db::textOrEmpty(rs.value("Data"));
            const std::string identifica = db::textOrEmpty(rs.value("IdentificaMP"));
            rs.close();
            db::Recordset linha = conn.openRecordset(
                "Select Top 1 NumRegisto From MovProduto With (NoLock) Where Codigo = ? And Identifica = ?"
                " Order By NumRegisto",
                {std::string(Produto), identifica});
            if (!linha.eof()) {
                const Variant num = linha.field(0).value();
                cond.add(" And m.Data >= ? And m.NumRegisto >= ?", {data, num});
            } else {
                cond.add(" And m.NumRegisto < 0");
            }
        }
    }
    Currency quant, valor;
    db::Recordset rs = conn.openRecordset(
        "Select m.AfectaStk, m.QuantNormal, m.Preco, m.TotalDesconto, m.ValDespesa, m.CalculoFacturaDesconto"
        " From MovProduto m With (NoLock)" +
            cond.sql + " And m.AfectaStk In ('E+', 'E-')",
        cond.params);
    for (; !rs.eof(); rs.moveNext()) {
        const Linha l = leLinha(rs);
        if (l.efeito == "E+") {
            quant += l.quant;
            valor += l.liquido();
        } else if (l.efeito == "E-") {
            quant -= l.quant;
            valor -= l.liquido();
        }
    }
    rs.close();
    if (AfectaStk == "E+") {
        quant += Quantidade;
        valor += Quantidade * Preco;
    } else if (AfectaStk == "E-") {
        quant -= Quantidade;
        valor -= Quantidade * Preco;
    }
    if (quant <= Currency{}) return custoGuardado(conn, Produto);
    return valor.dividedBy(quant);
}

db::Recordset linhasPorOrdem(db::Connection& conn, const Condicoes& cond) {
    return conn.openRecordset(
        "Select m.AfectaStk, m.QuantNormal, m.Preco, m.TotalDesconto, m.ValDespesa, m.CalculoFacturaDesconto,"
        " Case When Exists (Select 1 From MovProdutoAlteraPMC a With (NoLock) Where a.Produto = m.Codigo"
        " And a.Data = m.Data And a.IdentificaMP = m.Identifica) Then 1 Else 0 End As Manual"
        " From MovProduto m With (NoLock)" +
            cond.sql + " And m.AfectaStk In ('E+', 'E-', 'S+', 'S-') Order By m.Data, m.NumRegisto",
        cond.params);
}

Currency formula2(db::Connection& conn, const Condicoes& cond, std::string_view AfectaStk, Currency Preco,
                  Currency Quantidade) {
    Currency stock, media, valor;
    // The average over a stock that is not above 0 keeps its value.
    auto calcula = [&](Currency valorLinha) {
        if (stock > Currency{}) media = (valor + valorLinha).dividedBy(stock);
    };
    db::Recordset rs = linhasPorOrdem(conn, cond);
    for (; !rs.eof(); rs.moveNext()) {
        const Linha l = leLinha(rs);
        if (l.efeito == "S+") {
            stock -= l.quant;
        } else if (l.efeito == "S-") {
            stock += l.quant;
        } else if (l.efeito == "E+") {
            if (l.manual) {
                valor = Currency{};
                stock = l.quant;
            } else {
                valor = media * stock;
                stock += l.quant;
            }
            calcula(l.liquido());
        } else if (l.efeito == "E-") {
            valor = media * stock;
            stock -= l.quant;
            calcula(-l.liquido());
        }
    }
    rs.close();
    if (AfectaStk == "E+") {
        valor = media * stock;
        stock += Quantidade;
        calcula(Quantidade * Preco);
    } else if (AfectaStk == "E-") {
        valor = media * stock;
        stock -= Quantidade;
        calcula(-(Quantidade * Preco));
    }
    return media;
}

Currency formula3(db::Connection& conn, const Condicoes& cond, std::string_view AfectaStk, Currency Preco,
                  Currency Quantidade, Currency ValorLinha) {
    Currency stock, real, media, valor;
    const Currency zero;
    auto limita = [&] {
        if (stock < zero) stock = zero;
        if (real <= zero) stock = zero;
    };
    auto calcula = [&](Currency valorLinha) {
        if (stock < zero) stock = zero;
        if (stock > zero) media = (valor + valorLinha).dividedBy(stock);
    };
    db::Recordset rs = linhasPorOrdem(conn, cond);
    for (; !rs.eof(); rs.moveNext()) {
        const Linha l = leLinha(rs);
        if (l.efeito == "S+") {
            stock -= l.quant;
            real -= l.quant;
            limita();
        } else if (l.efeito == "S-") {
            stock += l.quant;
            real += l.quant;
            limita();
        } else if (l.efeito == "E+") {
            if (real <= zero) stock = zero;
            real += l.quant;
            if (l.manual) {
                valor = zero;
                stock = l.quant;
            } else {
                valor = media * stock;
                stock += l.quant;
            }
            calcula(l.liquido());
        } else if (l.efeito == "E-") {
            if (real <= zero) stock = zero;
            real -= l.quant;
            valor = media * stock;
            stock -= l.quant;
            calcula(-l.liquido());
        }
    }
    rs.close();
    const Currency valorDaLinha = Quantidade.isZero() ? ValorLinha : Quantidade * Preco;
    if (AfectaStk == "E+") {
        if (real <= zero) stock = zero;
        valor = media * stock;
        stock += Quantidade;
        if (stock > zero) media = (valor + valorDaLinha).dividedBy(stock);
    } else if (AfectaStk == "E-") {
        valor = media * stock;
        stock -= Quantidade;
        if (stock > zero) media = (valor - valorDaLinha).dividedBy(stock);
    }
    return media;
}

} // namespace

Currency CalculaPrecoMedioCusto(db::Connection& conn, std::string_view Produto, std::string_view AfectaStk,
                                Currency Preco, Currency Quantidade, std::string_view Data, std::int32_t NumRegisto,
                                Currency ValorLinha, std::string_view Armazem, std::string_view FiltroExtra,
                                std::int16_t PorDataRegisto, const db::Params& extraParams) {
    const std::string produto(Produto);
    Currency media;
    try {
        const Condicoes cond =
            condicoesDasLinhas(Produto, Data, NumRegisto, Armazem, FiltroExtra, PorDataRegisto, extraParams);
        switch (formula(conn)) {
        case 1: media = formula1(conn, cond, Produto, AfectaStk, Preco, Quantidade, Data); break;
        case 2: media = formula2(conn, cond, AfectaStk, Preco, Quantidade); break;
        case 3: media = formula3(conn, cond, AfectaStk, Preco, Quantidade, ValorLinha); break;
        default:
            raise(err::InvalidCall, "The average cost formula of the company parameters is not 1, 2 or 3.");
        }
        return Arredonda(media, frame::callState().gCasaDecPreco, mode::HalfAwayFromZero);
    } catch (const AutomationError&) {
        throw;
    } catch (const std::exception& e) {
        falha(produto, e);
    }
}

} // namespace wcv::pricing
