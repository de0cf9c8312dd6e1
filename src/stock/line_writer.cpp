#include "stock/line_writer.hpp"

#include <cmath>

#include "frame/activity_log.hpp"
#include "frame/call_state.hpp"
#include "frame/record_helpers.hpp"
#include "frame/text_conv.hpp"
#include "stock/balances.hpp"
#include "stock/barcodes.hpp"
#include "stock/item_rows.hpp"
#include "stock/line_hours.hpp"
#include "stock/line_services.hpp"
#include "stock/mov_produto.hpp"
#include "stock/stock_control.hpp"
#include "util/text_chars.hpp"

namespace wcv::stock {
namespace {

using text::trim;
using text::upper;
bool startsWith(const std::string& s, char c) { return !s.empty() && s[0] == c; }
bool oneOf(const std::string& s, std::initializer_list<const char*> list) {
    for (auto* x : list)
        if (s == x) return true;
    return false;
}
// A quotient or a rate, in double precision, kept with 4 decimals (ties to even).
Currency fromDouble(double d) { return Currency::fromDouble(d); }

// The item row that the writer reads, as it stood before the line.
struct Artigo {
    bool existe = false;
    Currency precoMedioCusto, ultprecoCompra, ultprecoCusto, pvpMax, precoArm, ivaTaxaCompra;
    Variant dataUltCompra;
    std::int32_t diasDevolucao = 0;
    std::string unidadeVenda, forneceExterno;
    bool porReferencia = false, porLote = false;
};

template <class Valor> Artigo artigoDe(Valor&& valor) {
    Artigo a;
    a.existe = true;
    // Each column on its own: a value that cannot be read leaves its default.
    auto get = [&](const char* col, auto fn) {
        try {
            fn(valor(col));
        } catch (...) {
        }
    };
    get("precoMedioCusto", [&](const Variant& v) { a.precoMedioCusto = db::amountOrZero(v); });
    get("ultprecoCompra", [&](const Variant& v) { a.ultprecoCompra = db::amountOrZero(v); });
    get("ultprecoCusto", [&](const Variant& v) { a.ultprecoCusto = db::amountOrZero(v); });
    get("PrecoVendaArmPVPMax", [&](const Variant& v) { a.pvpMax = db::amountOrZero(v); });
    get("PrecoVendaArm", [&](const Variant& v) { a.precoArm = db::amountOrZero(v); });
    get("IvaTaxaCompra", [&](const Variant& v) { a.ivaTaxaCompra = db::amountOrZero(v); });
    get("DataUltCompra", [&](const Variant& v) { a.dataUltCompra = v; });
    get("DiasDevolucao", [&](const Variant& v) { a.diasDevolucao = db::wholeOrZero(v); });
    get("UnidadeVenda", [&](const Variant& v) { a.unidadeVenda = db::textOrEmpty(v); });
    get("ForneceExterno", [&](const Variant& v) { a.forneceExterno = db::textOrEmpty(v); });
    get("Referencia", [&](const Variant& v) { a.porReferencia = db::textOrEmpty(v) == "1"; });
    get("Lote", [&](const Variant& v) { a.porLote = !v.isNull() && !v.isEmpty() && v.toDouble() == 1.0; });
    return a;
}

// The item's row: as the document took it for its lines, else read here.
Artigo leArtigo(db::Connection& conn, const std::string& codigo) {
    if (const LinhaArtigo* l = artigoPreparado(conn, codigo))
        return artigoDe([&](const char* col) { return l->valor(col); });
    db::Recordset rs = conn.openRecordset(
        "Select Top 1 vendedorhabitual, ctrlexistencia, precoMedioCusto, ultprecoCompra, ultprecoCompraCIva, "
        "ultprecoCusto, DataUltCompra, DiasDevolucao, UnidadeVenda, Lote, Referencia, PrecoVendaArmPVPMax, "
        "PrecoVendaArm, IvaTaxaCompra, ForneceExterno From Produtos Where codigo = ?",
        {codigo});
    if (rs.eof()) return Artigo{};
    return artigoDe([&](const char* col) { return rs.value(col); });
}

class Falha : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// What a failure is told as (the database engine's own text never: an
// answer carries the line writer's message).
std::string describe(const std::exception& e) { return db::answerText(e); }

} // namespace

bool GravaLinhaMovProduto(LinhaDocumento& L, DadosLinhaMovProduto& D) {
    // 1-2. Start; a blank item refuses the line.
    D.NumRegisto = 0;
    D.MsgErro.clear();
    if (text::isBlank(L.Codigo)) {
        D.MsgErro = "A linha não tem artigo.";
        return false;
    }
    if (D.Conexao == nullptr || !D.Conexao->isOpen()) {
        D.MsgErro = "A linha do artigo " + L.Codigo + " não tem ligação à base de dados.";
        return false;
    }
    db::Connection& conn = *D.Conexao;
    auto& servicos = servicosLinha();
    const auto& st = frame::callState();
    const std::string origem = upper(L.Origem);
    const bool fechoAno = origem == "SALDOS INICIAIS(FECHO ANO)";
    const bool saldosIniciais = fechoAno || origem == "ENTRADA DE SALDOS INICIAIS";
    const std::string tipo = trim(L.Tipo);
    const std::string armazem = L.Armazem.substr(0, 3);
    const bool entrada = startsWith(L.AfectaStk, 'E');
    const bool saida = startsWith(L.AfectaStk, 'S');

    // Up to the insert a step that fails is passed over: its values stay as
    // they were.
    auto passo = [&](auto&& fn) {
        try {
            fn();
        } catch (...) {
        }
    };

    // 3. A lot counts only together with both of its dates.
    std::string lote = D.Lote, dataFabrico = D.DataFabrico, dataValidade = D.DataValidade;
    if (text::isBlank(lote) || text::isBlank(dataFabrico) || text::isBlank(dataValidade)) lote = dataFabrico = dataValidade = "";

    // 4-5. The item row; rewriting it takes its lock inside the caller's
    // transaction, so that documents writing the same item go one at a time.
    Artigo art;
    passo([&] { art = leArtigo(conn, L.Codigo); });
    if (art.existe && !artigoBloqueado(conn, L.Codigo))
        passo([&] {
            conn.executeBehind("Update Produtos Set vendedorhabitual = vendedorhabitual Where codigo = ?", {L.Codigo});
        });

    // 7. The supplier of the line: the item's external supplier on client
    // exits. It stays with this line only (the caller's array is not changed,
    // so it cannot carry over to the caller's next line).
    std::array<std::string, 9> carac = L.Caracteristicas;
    if (art.existe && !art.porReferencia && text::isBlank(carac[8]) && L.Aplic == "FC" && saida)
        carac[8] = art.forneceExterno;

    // 8. The item's cost before the line.
    Currency upCustoFicha;
    if (art.existe && L.AfectaStk == "E+") upCustoFicha = art.ultprecoCusto;

    // 9. Outgoing stock must be covered where stock is controlled.
    if (art.existe && (L.AfectaStk == "S+" || L.AfectaStk == "E-") && !oneOf(tipo, {"AC+", "AC-", "TL+", "TL-"})) {
        bool controla = true; // a rule that cannot be evaluated counts as met
        try {
            controla = ControlaExistencia(conn, L.Codigo, armazem);
        } catch (...) {
        }
        if (controla) {
            if (lote.empty() && art.porLote) {
                D.MsgErro = "O artigo " + L.Codigo + " é controlado por lote e a linha não indica o lote.";
                return false;
            }
            Currency saldo = ObtemSaldoProduto(conn, L.Codigo, armazem, L.Localizacao, lote, "", "", "", "", "", "",
                                               "", "", "", "", 0, 0);
            if (L.QuantNormal > Currency() && (saldo <= Currency() || saldo < L.QuantNormal) && !saldosIniciais) {
                D.MsgErro = "Stock insuficiente do artigo " + L.Codigo + " no armazém " + armazem + ": existem " +
                            saldo.toString() + " e a linha pede " + L.QuantNormal.toString() + ".";
                return false;
            }
        }
    }

    Currency pmCusto, upCompra, upCusto, ivaCustosTaxa, ivaCustosValor;
    // 10. Costs of exits (and of client lines that do not move stock).
    if (saida || (L.AfectaStk == "NA" && L.CliFor == "C")) {
        pmCusto = art.precoMedioCusto;
        upCompra = art.ultprecoCompra;
        upCusto = art.ultprecoCusto;
    }
    // 11. Costs of entries: the VAT part that counts as cost, the prices.
    if (entrada) {
        passo([&] {
            ivaCustosTaxa = frame::TextoParaMoeda(frame::ObtemCampo(conn, "TabIva", "TaxaCustos", "Codigo", L.IvaTabela));
        });
        if (ivaCustosTaxa > Currency()) {
            passo([&] {
                ivaCustosValor =
                    fromDouble((D.ValorIliq - L.TotalDesconto).toDouble() * ivaCustosTaxa.toDouble() / 100.0);
                L.DespesaPer += ivaCustosTaxa;
                L.ValDespesa += ivaCustosValor;
            });
        }
        if (saldosIniciais) {
            upCompra = upCusto = pmCusto = L.Preco;
        } else {
            upCompra = L.Preco;
            passo([&] {
                if (!L.QuantNormal.isZero())
                    upCusto = fromDouble(((L.Preco * L.QuantNormal) - L.TotalDesconto + L.ValDespesa).toDouble() /
                                         L.QuantNormal.toDouble());
            });
            passo([&] {
                pmCusto = servicos.CalculaPrecoMedioCusto(conn, L.Codigo, L.AfectaStk, upCusto, L.QuantNormal, L.Data,
                                                          0, L.Preco * L.QuantNormal, "", "", 0);
            });
        }
    }
    // 12. Transfers and adjustments may be costed at the average cost.
    if (oneOf(tipo, {"TRA", "AC+", "AC-", "TL+", "TL-"})) {
        std::string regra;
        passo([&] { regra = upper(frame::ObtemCampo(conn, "ParamGeral", "PrecoTranfAcertos", "", "")); });
        if (regra == "PRECOMEDIOCUSTO") {
            passo([&] {
                pmCusto = servicos.CalculaPrecoMedioCusto(conn, L.Codigo, L.AfectaStk, upCusto, L.QuantNormal, L.Data,
                                                          0, L.Preco * L.QuantNormal, "", "", 0);
            });
            passo([&] { upCompra = servicos.ObtemPreco(conn, L.Codigo, "Movproduto", "ultprecoCompra", L.Data, ""); });
            passo([&] { upCusto = servicos.ObtemPreco(conn, L.Codigo, "Movproduto", "ultprecoCusto", L.Data, ""); });
        }
    }

    RegistoMovProduto r;
    // 13-14. Destination warehouse and sign.
    if (trim(L.Armazem).size() > 3) r.ArmazemDest = L.Armazem.substr(3, 3);
    r.Sinal = L.AfectaStk.ends_with("-") ? -1 : (L.AfectaStk.ends_with("+") ? 1 : 0);
    // 15. Currency.
    if (L.Cambio.empty()) {
        L.Cambio = st.gCambioDef;
        L.ValCambio = Currency::fromInt(1);
    }
    // 16. Applied price.
    if (L.PrecoAplicado.isZero()) {
        if (entrada) L.PrecoAplicado = upCompra;
        else if (saida) L.PrecoAplicado = L.Preco;
    }

    // 17. The record.
    passo([&] {
        if (text::isBlank(L.Ano) && L.Data.size() >= 4) L.Ano = L.Data.substr(0, 4);
    });
    passo([&] {
        const Currency v = L.Preco * L.QuantNormal;
        L.ValDesconto1 = fromDouble(v.toDouble() * L.DescontoPer1.toDouble() / 100.0);
        L.ValDesconto2 = fromDouble((v - L.ValDesconto1).toDouble() * L.DescontoPer2.toDouble() / 100.0);
        L.ValDesconto3 =
            fromDouble((v - (L.ValDesconto1 + L.ValDesconto2)).toDouble() * L.DescontoPer3.toDouble() / 100.0);
    });
    if (text::isBlank(L.Unidade) && art.existe) L.Unidade = art.unidadeVenda;

    r.Codigo = L.Codigo;
    r.Descricao = L.Descricao;
    r.Tipo = tipo;
    r.Numero = L.Numero;
    r.Ano = L.Ano;
    r.Data = L.Data;
    r.Preco = L.Preco;
    r.QuantNormal = L.QuantNormal;
    r.QuantConvert = L.QuantConvert;
    r.Cubicagem1 = L.Cubicagem1;
    r.Cubicagem2 = L.Cubicagem2;
    r.Cubicagem3 = L.Cubicagem3;
    r.QuantCubicagem = L.QuantCubicagem;
    r.IvaTabela = L.IvaTabela;
    r.IvaTaxa = L.IvaTaxa;
    r.ValorIva = L.ValorIva;
    r.DescontoPer1 = L.DescontoPer1;
    r.DescontoPer2 = L.DescontoPer2;
    r.DescontoPer3 = L.DescontoPer3;
    r.DescontoPerGeral = Currency();
    r.ValDesconto1 = L.ValDesconto1;
    r.ValDesconto2 = L.ValDesconto2;
    r.ValDesconto3 = L.ValDesconto3;
    r.ValDescontoGeral = L.ValDescontoGeral;
    r.TotalDesconto = L.TotalDesconto;
    r.ValDespesa = L.ValDespesa;
    r.DespesaPer = L.DespesaPer;
    r.ValorIliq = D.ValorIliq;
    r.PVPAplicado = L.PVPAplicado;
    r.PrecoAplicado = L.PrecoAplicado;
    r.PMCusto = pmCusto;
    r.UPCusto = upCusto;
    r.UPCompra = upCompra;
    r.Portes = L.Portes;
    r.Terceiro = L.Terceiro;
    r.CliFor = L.CliFor;
    r.Unidade = L.Unidade;
    r.Vendedor = L.Vendedor;
    r.Armazem = armazem;
    r.AfectaCli = L.AfectaCli;
    r.AfectaFor = L.AfectaFor;
    r.AfectaStk = L.AfectaStk;
    r.Caixa = L.Caixa;
    r.Aplic = L.Aplic;
    r.TipoEncomenda = L.TipoEncomenda;
    r.NumEncomenda = L.NumEncomenda;
    passo([&] { r.RegiEncomenda = static_cast<std::int32_t>(std::nearbyint(L.RegiEncomenda.toDouble())); });
    r.TipoGuia = L.TipoGuia;
    r.NumGuia = L.NumGuia;
    r.DataGuia = L.DataGuia;
    r.Estacao = carac[1];
    r.Sexo = carac[2];
    r.Referencia = carac[3];
    r.Modelo = carac[4];
    r.Cor = carac[5];
    r.Tamanho = carac[6];
    r.Comprimento = carac[7];
    r.Fornece = carac[8];
    r.ObsLinha = L.ObsLinha;
    r.Chave = L.Chave;
    r.Utilizador = text::isBlank(D.Utilizador) ? st.gUtilizador : D.Utilizador;
    if (origem == "LANC. AUTO. DE PRODUTOS") dataFabrico = dataValidade = "";
    passo([&] { r.DataSys = frame::DataHoraServidor(conn); });
    r.Integrou = "N";
    r.ContaContab = D.ContaContab;
    D.ContaContab.clear();
    r.Fechado = L.Fechado;
    r.ProdDiversos = L.ProdDiversos;
    r.Localizacao = text::isBlank(L.Localizacao) ? std::string("0") : L.Localizacao;
    r.OutUniCod = L.OutUniCod;
    r.OutUniQuant = L.OutUniQuant;
    r.ImpTrans = L.ImpTrans;
    r.Cambio = L.Cambio;
    r.ValCambio = L.ValCambio;
    r.VendedorFixo = L.VendedorFixo;
    r.Lote = lote;
    r.DataValidade = dataValidade;
    r.DataFabrico = dataFabrico;
    r.TaxaIRS = D.TaxaIRS;
    r.IncidIRS = D.IncidIRS;
    r.ValorIRS = D.ValorIRS;
    r.NumControlo = D.NumControlo;
    r.Rotura = D.Rotura;
    r.Ordem_EDI = D.Ordem_EDI;
    if (art.diasDevolucao > 0)
        passo([&] {
            if (auto d = Date::parseIso(L.Data)) r.DataDevolucao = Date(d->serial() + art.diasDevolucao).isoDate();
        });
    const bool identificaNova = text::isBlank(D.Identifica);
    if (identificaNova) D.Identifica = frame::NovoGUID();
    r.Identifica = D.Identifica;
    r.Paletes = D.Paletes;
    r.Pecas = D.Pecas;
    r.Bonus = D.Bonus ? 1 : 0;
    r.DocPublicidade = D.DocPublicidade;
    r.DocAssinatura = D.DocAssinatura;
    r.Promocao = D.Promocao;
    r.IvaCustos_Taxa = ivaCustosTaxa;
    r.IvaCustos_Valor = ivaCustosValor;
    r.DataDisposicao = D.DataDisposicao;
    r.ChaveDevolucao = D.ChaveDevolucao;
    r.MargemPerc = D.MargemPerc;
    r.MargemVal = D.MargemVal;
    r.FitoFarmaceutico_Aplicador = D.FitoFarmaceutico_Aplicador;
    if (!D.MC_PrecoBase.isZero()) {
        r.MC_Arm_Perc = D.MC_Arm_Perc;
        r.MC_Arm_Valor = D.MC_Arm_Valor;
        r.MC_Farm_Perc = D.MC_Farm_Perc;
        r.MC_Farm_Valor = D.MC_Farm_Valor;
        r.MC_Farm_Fee = D.MC_Farm_Fee;
        r.MC_Farm_INF = D.MC_Farm_INF;
        r.MC_Port1041 = D.MC_Port1041;
        r.MC_PrecoBase = D.MC_PrecoBase;
        r.MC_ValorMargem = D.MC_ValorMargem;
        r.MC_Escalao = D.MC_Escalao;
        r.MC_PVP = D.MC_PVP;
        r.MC_PVPMax = art.pvpMax;
        r.MC_PVA = art.precoArm;
        r.MC_IvaTaxaCompra = art.ivaTaxaCompra;
    }

    // 18. Costs in the line's warehouse.
    if ((L.AfectaStk == "NA" && L.CliFor == "C") || saida) {
        passo([&] {
            if (const CustosArmazem* c = custosPreparados(conn, L.Codigo, armazem, L.Data)) {
                if (c->achados) {
                    r.Armazem_UPCompra = db::amountOrZero(c->upCompra);
                    r.Armazem_UPCusto = db::amountOrZero(c->upCusto);
                    r.Armazem_PMCusto = db::amountOrZero(c->pmCusto);
                }
                return;
            }
            db::Recordset rs = conn.openRecordset(
                "Select Top 1 Armazem_UPCompra, Armazem_UPCusto, Armazem_PMCusto From MovProduto With (NoLock) "
                "Where Armazem = ? And Codigo = ? And Data <= ? And AfectaStk = 'E+' Order By Data Desc, "
                "NumRegisto Desc",
                {armazem, L.Codigo, L.Data});
            if (!rs.eof()) {
                r.Armazem_UPCompra = db::amountOrZero(rs.value("Armazem_UPCompra"));
                r.Armazem_UPCusto = db::amountOrZero(rs.value("Armazem_UPCusto"));
                r.Armazem_PMCusto = db::amountOrZero(rs.value("Armazem_PMCusto"));
            }
        });
    } else if (entrada && oneOf(tipo, {"TRA", "AC+", "AC-", "TL+", "TL-"})) {
        passo([&] {
            r.Armazem_PMCusto = servicos.CalculaPrecoMedioCusto(conn, L.Codigo, L.AfectaStk, L.Preco, L.QuantNormal, "",
                                                                0, L.Preco * L.QuantNormal, armazem, "", 0);
        });
        passo([&] {
            r.Armazem_UPCompra = servicos.UltimoPrecoEntradaArmazem(conn, L.Codigo, armazem, L.Data, -1, 0, 0, 0);
        });
        passo([&] {
            r.Armazem_UPCusto = servicos.UltimoPrecoEntradaArmazem(conn, L.Codigo, armazem, L.Data, 0, -1, 0, 0);
        });
        if (r.Armazem_UPCompra.isZero()) r.Armazem_UPCompra = r.Armazem_PMCusto;
        if (r.Armazem_UPCusto.isZero()) r.Armazem_UPCusto = r.Armazem_PMCusto;
        double pmcArmazem = 0;
        passo([&] {
            pmcArmazem = frame::TextoParaMoeda(frame::ObtemCampo(conn, "ParamGeral", "PMCArmazem", "", "")).toDouble();
        });
        if (tipo == "TRA" && L.AfectaStk == "E+" && pmcArmazem == 1.0) {
            r.Armazem_UPCompra = upCompra;
            r.Armazem_UPCusto = upCusto;
            passo([&] {
                r.Armazem_PMCusto = servicos.CalculaPrecoMedioCusto(conn, L.Codigo, L.AfectaStk, upCusto,
                                                                    L.QuantNormal, "", 0, L.Preco * L.QuantNormal,
                                                                    armazem, "", 0);
            });
        }
    } else if (entrada) {
        r.Armazem_UPCompra = upCompra;
        r.Armazem_UPCusto = upCusto;
        passo([&] {
            r.Armazem_PMCusto = servicos.CalculaPrecoMedioCusto(conn, L.Codigo, L.AfectaStk, upCusto, L.QuantNormal,
                                                                "", 0, L.Preco * L.QuantNormal, armazem, "", 0);
        });
    }
    if (entrada && saldosIniciais) r.Armazem_UPCompra = r.Armazem_UPCusto = r.Armazem_PMCusto = L.Preco;

    auto limpaMargens = [&] {
        D.MC_PrecoBase = D.MC_Arm_Valor = D.MC_Arm_Perc = D.MC_Farm_Valor = D.MC_Farm_Perc = D.MC_Farm_Fee =
            D.MC_Farm_INF = D.MC_Port1041 = D.MC_ValorMargem = D.MC_PVP = Currency();
        D.MC_Escalao.clear();
    };
    // 19. Insert.
    std::string motivo;
    const std::int32_t numRegisto = InsereMovProduto(r, conn, &motivo);
    // 22. The margin fields are for one line only.
    limpaMargens();
    if (numRegisto <= 0) {
        D.MsgErro = motivo.empty() ? "Não foi possível gravar a linha do artigo " + L.Codigo + "." : motivo;
        return false;
    }
    // An entry changes the item's latest entry costs for the lines after it.
    if (L.AfectaStk == "E+") artigoAlterado(conn, L.Codigo);

    // From here on a step that fails fails the line, so that the caller rolls
    // the document back instead of committing a line without its barcode,
    // stamp, taxes, log entry or item update.
    try {
        // 20. Internal barcode of a lot or characteristics item.
        std::string codigoBarras;
        if (art.porReferencia || art.porLote) {
            try {
                VarianteLinha v{carac[1], carac[2], carac[3], carac[4], carac[5], carac[6], carac[7], carac[8],
                                lote, dataFabrico, dataValidade};
                codigoBarras = ObtemCodigoBarrasInterno(conn, L.Codigo, v, 0);
            } catch (const std::exception& e) {
                throw Falha("Não foi possível obter o código de barras da linha do artigo " + L.Codigo + ": " +
                            describe(e));
            }
        }
        // 21. Stamp of the new row, sent with the next statement: when it
        // fails there, the transaction fails whole with this text.
        try {
            std::string sql = "Update MovProduto Set CodigoBarras = ?, Hora = ?, UPCustoFicha = ?, Estado = 'N', "
                              "Estado_DataSys = DataSys, Estado_Motivo = '', Estado_Utilizador = Utilizador";
            db::Params p{codigoBarras, HoraDe(r.DataSys), upCustoFicha};
            for (const auto& [coluna, valor] : D.ColunasDaLinha) {
                if (!db::isPlainName(coluna)) throw Falha("Coluna inválida na linha do artigo " + L.Codigo + ".");
                sql += ", " + coluna + " = ?";
                p.emplace_back(valor);
            }
            p.emplace_back(numRegisto);
            conn.executeBehind(sql + " Where NumRegisto = ?", p,
                               "Não foi possível completar a linha do artigo " + L.Codigo);
        } catch (const std::exception& e) {
            throw Falha("Não foi possível completar a linha do artigo " + L.Codigo + ": " + describe(e));
        }
        // 24. Other taxes of the line. A line whose identifier the writer has
        // just made has no earlier taxes to replace: when its partner carries
        // no other taxes there is nothing to compute or remove.
        if (L.Aplic == "FC" || L.Aplic == "FF") {
            try {
                const std::string cliFor = L.Aplic == "FC" ? "C" : "F";
                if (!identificaNova || servicos.TerceiroTemImpostos(conn, cliFor, L.Terceiro))
                    servicos.CalculaImposto(conn, cliFor, L.Terceiro, L.Codigo, "MovProduto", 0, r.Identifica, tipo,
                                            L.Numero, L.Ano);
            } catch (const std::exception& e) {
                throw Falha("Não foi possível calcular os outros impostos da linha do artigo " + L.Codigo + ": " +
                            describe(e));
            }
        }
        // 25. Activity log, sent with the next statement (a failure there
        // fails the transaction whole).
        std::string observa = L.Descricao;
        if (tipo == "TRA") observa += " Arm. " + armazem + " Af. -> " + L.AfectaStk;
        if (!frame::RegistaLogGeral(conn, L.Aplic, "N", tipo, L.Numero, L.Ano, L.Codigo, L.Terceiro, observa, L.Origem,
                                    L.Preco, "", false, true))
            throw Falha("Não foi possível registar a linha do artigo " + L.Codigo + " no registo de actividade.");
        // 26. The item's cost columns.
        if (art.existe) {
            try {
                std::string sets;
                db::Params p;
                if (entrada && !fechoAno) {
                    sets += "precoMedioCusto = ?";
                    p.emplace_back(servicos.CalculaPrecoMedioCusto(conn, L.Codigo, "", Currency(), Currency(), "", 0,
                                                                   Currency(), "", "", 0));
                }
                if (L.AfectaStk == "E+" && !upCompra.isZero() && !oneOf(tipo, {"AC+", "AC-", "TRA", "TL+", "TL-"}) &&
                    !fechoAno) {
                    const std::string ultima = db::isoDateOrEmpty(art.dataUltCompra);
                    const bool actualiza = st.gActualizaUPC != 1 || (!ultima.empty() && ultima <= L.Data);
                    auto add = [&](const char* col, Variant v) {
                        if (!sets.empty()) sets += ", ";
                        sets += col;
                        sets += " = ?";
                        p.emplace_back(std::move(v));
                    };
                    if (actualiza) {
                        add("ultprecoCompra", upCompra);
                        add("ultprecoCusto", upCusto);
                        add("DataUltCompra", L.Data);
                    }
                    add("ultprecoCompraCIva", L.PrecoAplicado);
                }
                if (!sets.empty()) {
                    p.emplace_back(L.Codigo);
                    conn.execute("Update Produtos Set " + sets + " Where codigo = ?", p);
                    artigoAlterado(conn, L.Codigo);
                }
            } catch (const std::exception& e) {
                throw Falha("Não foi possível actualizar os custos do artigo " + L.Codigo + ": " + describe(e));
            }
        }
    } catch (const Falha& f) {
        D.MsgErro = f.what();
        return false;
    }

    D.NumRegisto = numRegisto;
    return true;
}

} // namespace wcv::stock
