// Order numbers, order headers and order lines.
#include "orders/order_records.hpp"

#include <algorithm>
#include <iterator>

#include "frame/call_state.hpp"
#include "frame/issued_numbers.hpp"
#include "frame/record_helpers.hpp"
#include "pricing/partner_rounding.hpp"
#include "util/rounding.hpp"
#include "taxes/impostos.hpp"
#include "util/ediv.hpp"
#include "util/text_chars.hpp"

namespace wcv::orders {

namespace {

std::string zeroFilled(const std::string& digits, std::int16_t width) {
    std::string fill;
    return gEDiv().Zerar(digits, width, fill, true);
}

} // namespace

void TomaBloqueioProcessos(db::Connection& connTrans) {
    // Sent behind, with the transaction's next statement (the read the lock
    // protects): the update locks the row; with no row yet the first one is
    // made inside this transaction and locked by the second update (a second
    // transaction meets it, or its own insert, and waits on the update).
    // With the row there the insert adds nothing and the second update
    // changes nothing: the lock is the first update's.
    static constexpr std::string_view kContexto = "Não foi possível tomar o bloqueio das encomendas";
    connTrans.executeBehind("Update LockMovProcessos Set Tmp = 1", {}, kContexto);
    connTrans.executeBehind("Insert Into LockMovProcessos (Tmp) Select 1 Where Not Exists "
                            "(Select NumRegisto From LockMovProcessos With (UpdLock, HoldLock))",
                            {}, kContexto);
    connTrans.executeBehind("Update LockMovProcessos Set Tmp = 1", {}, kContexto);
}

std::string MaiorNumero(const std::string& a, const std::string& b) {
    if (b.size() > a.size() || (b.size() == a.size() && b > a)) return b;
    return a;
}

namespace {

constexpr std::size_t kLarguraNumero = 10;

bool dezAlgarismos(const std::string& s) {
    return s.size() == kLarguraNumero && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// One more than the highest numeric code of `numero` (a 10-digit text
// above the last number handed out, or a Null when no row stands above
// it): nullopt when the highest text above the mark is no code of exactly
// ten digits, so that the caller searches that table in full. A code of
// ten digits that stands highest in text order is also the highest number
// of the codes of up to ten characters: a code of fewer characters whose
// number is higher is higher in text order too (left-filling it with zeros
// only lowers it in text order).
std::optional<std::string> seguinteAcima(const Variant& numero) {
    if (numero.isNull() || numero.isEmpty()) return std::string("1");
    const std::string text = numero.toString();
    if (!dezAlgarismos(text)) return std::nullopt;
    const std::size_t first = text.find_first_not_of('0');
    return frame::NumeroSeguinte(first == std::string::npos ? std::string("0") : text.substr(first));
}

} // namespace

std::string ProximoNumeroEncomenda(db::Connection& conn) {
    // The number stays above every order header, every order line and
    // every working document made from an order, and above the last number
    // handed out (the kept mark). The rows above the mark are those written
    // since by others (the desktop ERP) or left by an earlier build: one
    // statement finds the mark and, through each table's index on the
    // number, the highest text above it, an empty range when nothing stands
    // above it, so that the cost does not grow with the orders and working
    // documents there are. Codes of digits compare as numbers in text order
    // when both are ten characters wide (the mark always is).
    const bool marks = frame::HaNumerosEmitidos(conn);
    const std::string mark = marks ? "E.Ultimo" : "''";
    const std::string sql =
        "Select " + mark + " As Ultimo, "
        "(Select Top 1 NumEnc From CliMovEnc With (NoLock) Where NumEnc > " + mark +
        " Order By NumEnc Desc) As Cabecalho, "
        "(Select Top 1 NumEnc From CliLinEnc With (NoLock) Where NumEnc > " + mark +
        " Order By NumEnc Desc) As Linha, "
        "(Select Top 1 OrigemNumero From MovProcessos With (NoLock) Where OrigemNumero > " + mark +
        " And (Tipo like 'ENCOM%' or Tipo like 'WENCOM%') Order By OrigemNumero Desc) As Origem" +
        (marks ? " From (Select IsNull(Max(Ultimo), '') As Ultimo From WcvNumerosEmitidos Where Serie = ?) E" : "");
    Variant ultimo, cabecalho, linha, origem;
    try {
        db::Recordset rs = conn.openRecordset(
            sql, marks ? db::Params{Variant(std::string(frame::kSerieNumerosEncomendas))} : db::Params{});
        if (!rs.eof()) {
            ultimo = rs.field(0).value();
            cabecalho = rs.field(1).value();
            linha = rs.field(2).value();
            origem = rs.field(3).value();
        }
        rs.close();
    } catch (const AutomationError& e) {
        raise(e.number(), "Não foi possível obter o próximo código de CliMovEnc: " + db::answerText(e));
    }
    const std::string kept = ultimo.isNull() ? std::string() : ultimo.toString();
    // A table whose highest text above the mark is no 10-digit code
    // (letters, another width), or every table when the mark itself has
    // another width, is searched in full.
    const bool emTudo = !kept.empty() && !dezAlgarismos(kept);
    const auto ou = [emTudo](const Variant& acima, const auto& full) {
        const std::optional<std::string> found = emTudo ? std::nullopt : seguinteAcima(acima);
        return found ? *found : full();
    };
    const std::string a = ou(cabecalho, [&] { return frame::ProximoCodigoNumerico(conn, "CliMovEnc", "NumEnc"); });
    const std::string b = ou(origem, [&] {
        return frame::ProximoCodigoNumerico(conn, "MovProcessos", "OrigemNumero",
                                            " and (Tipo like 'ENCOM%' or Tipo like 'WENCOM%') ");
    });
    // Nor a number that order lines still carry (lines left without their
    // header).
    const std::string c = ou(linha, [&] { return frame::ProximoCodigoNumerico(conn, "CliLinEnc", "NumEnc"); });
    std::string n = MaiorNumero(MaiorNumero(a, b), c);
    // Nor a number handed out before whose order was deleted since (the
    // library's own mark, which the desktop ERP ignores).
    if (emTudo) n = MaiorNumero(n, frame::SeguinteAoEmitido(conn, frame::kSerieNumerosEncomendas));
    else if (!kept.empty()) n = MaiorNumero(n, *seguinteAcima(ultimo));
    if (n.find_first_not_of('0') == std::string::npos) n = "1";
    if (n.size() > 10) raise(err::Overflow, "Não há mais números de encomenda disponíveis.");
    return zeroFilled(n, 10);
}

std::array<std::string, 7> NomesCaracteristicas(db::Connection& conn) {
    std::array<std::string, 7> nomes;
    static constexpr std::array<const char*, 7> colunas{"NomeEstacao", "NomeSexo", "NomeReferencia", "NomeModelo",
                                                        "NomeCor",     "NomeTamanho", "NomeComprimento"};
    try {
        db::Recordset rs = conn.openRecordset("Select NomeEstacao, NomeSexo, NomeReferencia, NomeModelo, NomeCor, "
                                              "NomeTamanho, NomeComprimento From ParamGeral With (NoLock)");
        if (!rs.eof())
            for (std::size_t i = 0; i < colunas.size(); ++i) {
                const std::string n = db::textOrEmpty(rs.value(colunas[i]));
                nomes[i] = text::isBlank(n) ? std::string() : text::replaceAll(n, "/", "\\");
            }
    } catch (const AutomationError&) {
        // Without the company's names the key carries the values alone.
    }
    return nomes;
}

std::string ChaveCaracteristicas(const std::array<std::string, 7>& nomes, const std::array<std::string, 7>& valores,
                                 const std::string& fornece) {
    std::string chave;
    for (std::size_t i = 0; i < valores.size(); ++i) {
        if (text::isBlank(valores[i])) continue;
        chave += text::left(nomes[i], 3) + " " + valores[i] + "  ";
    }
    if (!text::isBlank(fornece)) chave += " For " + fornece;
    return chave;
}

OrderLineTotals TotaisLinhaEncomenda(Currency quantidade, Currency preco, Currency desc1, Currency taxaIva,
                                     const std::function<Currency(Currency, std::int32_t)>& round) {
    OrderLineTotals t;
    t.iliquido = round(quantidade * preco, 4);
    Currency base = t.iliquido; // the cascade rounds its own copy
    t.desconto = round(pricing::CalculaDescontoCascata(base, desc1, Currency(), Currency(), 4), 5);
    t.iva = round(Currency::fromDouble(taxaIva.toDouble() / 100.0 * (t.iliquido - t.desconto).toDouble()), 6);
    return t;
}

Currency PrecoLiquido(Currency preco, Currency taxa, bool incluido, std::int32_t decimals) {
    Currency net = preco;
    if (incluido) net = Currency::fromDouble(preco.toDouble() / (1.0 + taxa.toDouble() / 100.0));
    return util::Arredonda(net, decimals, 1);
}

std::int32_t GravaCabecalhoEncomenda(db::Connection& conn, const OrderHeader& h, const cClient& c) {
    try {
        const Variant id = conn.insertIdentity(
            "Insert Into CliMovEnc (NumEnc, Serie, Tipo, Maquina, CodCliente, Descricao, Deferencia, Morada, Local, "
            "CodPostal, Contribuinte, DataPedido, DataPrevista, Situacao, Armazem, Observa, NumEncCliente_EDI, "
            "CodigoFornecedor_EDI, EAN_Facturar_EDI, Vendedor, Origem, OrigemNumero, OrigemData, Utilizador, DataSys, "
            "WebSVar, RefInterna) Values (?, ?, 'ENCOM', ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, '', ?, ?, '', '', '', ?, '', '', "
            "'', ?, ?, ?, '')",
            {h.NumEnc, h.Serie, h.Maquina, c.Code, c.ClientName, h.Deferencia, c.Address, c.City, c.Postal_Code,
             c.FiscalID, h.DataPedido, h.DataPrevista, h.Armazem, h.Observa, h.Vendedor, h.Utilizador,
             frame::DataHoraServidor(conn), h.WebSVar});
        return id.isNull() ? -1 : id.toInt32();
    } catch (const AutomationError&) {
        return -1;
    }
}

std::int32_t GravaLinhaEncomenda(db::Connection& conn, const OrderLine& l, const cItem& item) {
    try {
        OrderLineCosts custos;
        if (l.Custos) {
            custos = *l.Custos;
        } else {
            db::Recordset p = conn.openRecordset("Select UltPrecoCusto, PrecoMedioCusto, IvaTabCompra, IvaTaxaCompra "
                                                 "From Produtos With (NoLock) Where Codigo = ?",
                                                 {item.Id});
            if (p.eof()) return -1;
            custos.UltPrecoCusto = db::amountOrZero(p.value("UltPrecoCusto"));
            custos.PrecoMedioCusto = db::amountOrZero(p.value("PrecoMedioCusto"));
            custos.IvaTabCompra = db::textOrEmpty(p.value("IvaTabCompra"));
            custos.IvaTaxaCompra = db::amountOrZero(p.value("IvaTaxaCompra"));
        }
        const Currency upcusto = custos.UltPrecoCusto;
        const Currency pmc = custos.PrecoMedioCusto;
        const std::string ivaCompra = custos.IvaTabCompra;
        const Currency taxaCompra = custos.IvaTaxaCompra;

        const cTax& tax = *item.Tax;
        static const cItemReference none;
        const cItemReference& r = item.Reference_Mov ? *item.Reference_Mov : none;
        const std::string chave = ChaveCaracteristicas(NomesCaracteristicas(conn),
                                                       {r.Season, r.Gender, r.Reference, r.Model, r.Color, r.Size,
                                                        r.Length},
                                                       r.Supplier);
        const auto round = [&](Currency v, std::int32_t kind) {
            return pricing::ArredondaTerceiro(conn, "C", l.CodCliente, v, kind, -1);
        };
        const OrderLineTotals t = TotaisLinhaEncomenda(item.Quantity, item.UnitPrice, item.Discount, tax.TaxValue, round);

        Currency comIva, ivaOutros, semIva;
        taxes::Impostos().CalculaImposto_Virtual(conn, "C", l.CodCliente, item.Id, item.Quantity, t.iliquido,
                                                 t.desconto, tax.TaxValue, comIva, ivaOutros, semIva);
        if (!semIva.isZero()) return -2;

        const Variant id = conn.insertIdentity(
            "Insert Into CliLinEnc (NumEnc, Armazem, NumOrdem, CodProduto, Descricao, PrecoVenda, PrecoFixo, Upcusto, "
            "PMC, PrecoAplic, Desc1, Desc2, Desc3, IvaTabVenda, IvaTaxaVenda, IvaTabCompra, IvaTaxaCompra, "
            "Quantidade, TipoMov, DataMov, UnidadeVenda, Estacao, Sexo, Referencia, Modelo, Cor, Tamanho, "
            "Comprimento, Fornece, Chave, NumEncFor, Vendedor, ObsLinha, QuantCubicagem, Cubicagem1, Cubicagem2, "
            "Cubicagem3, QuantConvert, Paletes, Pecas, DataParaEntrega, NumControlo, Rotura, Promocao, TipoFac, "
            "NumRegi, Forcada, Ordem_EDI, QuantidadeEmbalagem, TipoEmbalagem, Preco_EDI, DescontoP1_EDI, "
            "DescontoP2_EDI, DescontoP3_EDI, Estado_PDA, OutUniCod, OutUniQuant, QtyPacks, Departamento, NumObra, "
            "QtyBonus_WEB, SelecFecha, QuantidadeProcessar, FornecedorForcado, TotalIliquido, TotalDesconto, "
            "TotalIva, MC_Arm_Perc, MC_Arm_Valor, MC_Farm_Perc, MC_Farm_Valor, MC_Farm_Fee, MC_Farm_INF, "
            "MC_Port1041, MC_ValorMargem, MC_PrecoBase, MC_Escalao, MC_PVP, OutrosImpostos, OutrosImpostos_IVA, "
            "OutrosImpostos_SemIVA, Utilizador, DataSys) Values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 0, 0, ?, ?, ?, ?, "
            "?, 'P', ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, '', ?, ?, 0, 0, 0, 0, 0, 0, 0, ?, '', '', ?, '', 0, 0, 0, 0, "
            "'', 0, 0, 0, 0, 0, '', 0, 0, 0, '', 0, '', 0, '', ?, ?, ?, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, ?, ?, ?, ?, "
            "?)",
            {l.NumEnc, l.Armazem, l.NumOrdem, item.Id, item.ProductDescription, item.UnitPrice, l.PrecoFixo, upcusto,
             pmc, l.PrecoAplic, item.Discount, tax.Id, tax.TaxValue, ivaCompra, taxaCompra, item.Quantity, l.DataMov,
             item.Unit, r.Season, r.Gender, r.Reference, r.Model, r.Color, r.Size, r.Length, r.Supplier, chave,
             l.Vendedor, l.ObsLinha, l.DataParaEntrega, l.Promocao, t.iliquido, t.desconto, t.iva, comIva, ivaOutros,
             semIva, l.Utilizador, frame::DataHoraServidor(conn)});
        return id.isNull() ? -1 : id.toInt32();
    } catch (const AutomationError&) {
        return -1;
    }
}

namespace {

// One part of the products' read, after "Select <part's number> As Parte, ":
// a product by its code, tagged so that each row answers the code it was
// read for.
const char* const kParteProduto =
    "Produtos.Descricao As Descricao, Produtos.UnidadeVenda As UnidadeVenda, "
    "Produtos.Referencia As Referencia, Produtos.FitoFarmaceutico As FitoFarmaceutico, "
    "Produtos.IvaTabVenda As TabIva, TabIva.Taxa As Taxa, TabIva.Incluido As Incluido, "
    "IsNull(ClientesTabIVA.TabIvaEquivalente, '') As TabIvaEquiv, IsNull(TabIvaEquiv.Taxa, 0) As TaxaEquiv, "
    "IsNull(TabIvaEquiv.Incluido, 0) As IncluidoEquiv, Produtos.UltPrecoCusto As UltPrecoCusto, "
    "Produtos.PrecoMedioCusto As PrecoMedioCusto, Produtos.IvaTabCompra As IvaTabCompra, "
    "Produtos.IvaTaxaCompra As IvaTaxaCompra "
    "From Produtos With (NoLock) Inner Join TabIva With (NoLock) On TabIva.Codigo = Produtos.IvaTabVenda "
    "Left Outer Join ClientesTabIVA With (NoLock) On ClientesTabIVA.Cliente = ? "
    "And ClientesTabIVA.TabIva = Produtos.IvaTabVenda "
    "Left Outer Join TabIva As TabIvaEquiv With (NoLock) On TabIvaEquiv.Codigo = ClientesTabIVA.TabIvaEquivalente "
    "Where Produtos.Codigo = ?";

// Parts per statement: the codes of a statement are padded (the last one
// repeated) to the next of these counts, so that a few statement texts serve
// every order.
constexpr std::size_t kPartes[] = {1, 2, 4, 8, 16, 32};

} // namespace

std::vector<std::optional<OrderProduct>> ProdutosDaEncomenda(db::Connection& conn, const std::string& cliente,
                                                             const std::vector<std::string>& codigos) {
    // Each distinct code once, exactly as given.
    std::vector<std::string> distintos;
    std::vector<std::size_t> deLinha(codigos.size());
    for (std::size_t i = 0; i < codigos.size(); ++i) {
        std::size_t k = 0;
        while (k < distintos.size() && distintos[k] != codigos[i]) ++k;
        if (k == distintos.size()) distintos.push_back(codigos[i]);
        deLinha[i] = k;
    }
    std::vector<std::optional<OrderProduct>> porCodigo(distintos.size());
    const std::size_t maximo = std::size(kPartes) ? kPartes[std::size(kPartes) - 1] : 1;
    for (std::size_t inicio = 0; inicio < distintos.size(); inicio += maximo) {
        const std::size_t n = std::min(maximo, distintos.size() - inicio);
        std::size_t partes = maximo;
        for (std::size_t c : kPartes)
            if (c >= n) {
                partes = c;
                break;
            }
        std::string sql;
        db::Params params;
        for (std::size_t j = 0; j < partes; ++j) {
            if (j) sql += " Union All ";
            sql += "Select " + std::to_string(std::min(j, n - 1)) + " As Parte, ";
            sql += kParteProduto;
            const std::size_t k = inicio + std::min(j, n - 1);
            params.emplace_back(Variant(cliente));
            params.emplace_back(Variant(distintos[k]));
        }
        db::Recordset rs = conn.openRecordset(sql, params);
        for (; !rs.eof(); rs.moveNext()) {
            const std::size_t k = inicio + static_cast<std::size_t>(rs.value("Parte").toInt32());
            if (k >= porCodigo.size() || porCodigo[k]) continue; // a padded repeat, or a further row
            OrderProduct row;
            for (int c = 1; c < rs.fieldCount(); ++c) row.emplace(rs.field(c).name(), rs.value(c));
            porCodigo[k] = std::move(row);
        }
    }
    std::vector<std::optional<OrderProduct>> out(codigos.size());
    for (std::size_t i = 0; i < codigos.size(); ++i) out[i] = porCodigo[deLinha[i]];
    return out;
}

} // namespace wcv::orders
