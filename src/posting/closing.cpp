// The closing of a draft (FechaDocumentoAberto): the draft's open lines become
// a numbered document with its client-account header, transport data,
// control seal, cash movement and hand-over to the tax authority.
#include <array>
#include <vector>

#include "authority/transport.hpp"
#include "util/text_chars.hpp"
#include "fiscal/seal.hpp"
#include "frame/call_state.hpp"
#include "frame/numbering.hpp"
#include "frame/record_helpers.hpp"
#include "frame/row_copy.hpp"
#include "posting/posting.hpp"
#include "posting/posting_internal.hpp"
#include "pricing/financial_discount.hpp"
#include "pricing/partner_rounding.hpp"
#include "stock/line_hours.hpp"
#include "util/ediv.hpp"

namespace wcv::posting {

namespace {

// Rounds of the number loop before it gives up: far more than any series of
// taken numbers a type can hold in practice.
constexpr int kMaxRondasNumero = 10000;

struct Linha {
    std::int32_t numRegisto = 0;
    std::string ivaTabela;
    Currency ivaTaxa, valor, desconto, iva, incidIRS, valorIRS, quantNormal;
};

struct Balde {
    bool usado = false;
    std::string codigo;
    Currency taxa, valor, desconto, iva;
    std::string motivo;
};

std::string valorTexto(const db::Recordset& rs, std::string_view col) { return db::textOrEmpty(rs.value(col)); }

} // namespace

bool VerificaQuantidadesNegativas(db::Connection& conn, std::string_view Tipo, std::string_view Utilizador,
                                  std::string_view CliFor, std::string_view Terceiro, std::string_view DocID,
                                  std::int16_t SoSeleccionadas, std::string& Codigo) {
    std::string sql =
        "Select Codigo, Sum(QuantNormal) As Quantidade From MovProduto With (NoLock) Where Terceiro = ? And CliFor "
        "= ? And Tipo = ? And IsNull(Numero, '') = '' And Utilizador = ? And IsNull(Fechado, '') <> 'S' And DocID = ?";
    if (SoSeleccionadas != 0) sql += " And SelecFecha = 1";
    sql += " Group By Codigo Having Sum(QuantNormal) < 0";
    db::Recordset rs = conn.openRecordset(
        sql, {std::string(Terceiro), std::string(CliFor), std::string(Tipo), std::string(Utilizador), std::string(DocID)});
    if (rs.eof()) return true;
    Codigo = db::textOrEmpty(rs.value("Codigo"));
    return false;
}

void EntregaDocumentoAT(db::Connection& conn, db::Connection& conn2, std::string_view Tipo, std::string_view Numero,
                        std::string_view Ano, std::string& MsgRetorno) {
    try {
        const double modo = numeroDe(frame::ObtemCampo(conn, "ParamGeral", "ModoEnvioAT", "", ""));
        const double transp = numeroDe(frame::ObtemCampo(conn, "ParamGeral", "Transp_ModoReporte", "", ""));
        if (modo != 1 && transp != 2) {
            MsgRetorno = std::string(kComunicacaoDesligada);
            return;
        }
        authority::ComunicaDocumentoAT(conn, conn2, Tipo, Numero, Ano, MsgRetorno);
    } catch (const std::exception& e) {
        MsgRetorno = e.what();
    }
}

std::string FechaDocumentoAberto(db::Connection& conn, db::Connection& conn2, DocumentoAberto& d) {
    auto& cs = frame::callState();
    auto& ediv = wcv::gEDiv();
    cs.gErroNumero = 0;
    cs.gErroDescricao.clear();

    const Date agora = frame::DataHoraServidor(conn);
    std::array<std::string, 7> armazem{}; // Policia, Rua, Morada, CodPostal, Localidade, Distrito, Pais
    {
        db::Recordset rs = conn.openRecordset(
            "Select Carga_Policia, Carga_Rua, Carga_Morada, Carga_CodPostal, Carga_Localidade, Carga_Distrito, "
            "Carga_Pais From Armazens With (NoLock) Where Codigo = ?",
            {cs.gArmazem});
        if (!rs.eof())
            for (int i = 0; i < 7; ++i) armazem[static_cast<std::size_t>(i)] = db::textOrEmpty(rs.field(i).value());
    }
    if (text::isBlank(d.Data)) d.Data = ediv.pData(Variant(agora), false, false);
    const std::string ano = d.Data.substr(0, 4);

    // One closing of a movement type at a time: the writing transaction takes
    // the type's row first and holds it until it ends, so that no two
    // documents of the type choose the same number.
    conn2.execute("Update TabTipoMov Set UltNumero = UltNumero Where Codigo = ?", {d.Tipo});

    std::string codigoNegativo;
    if (!VerificaQuantidadesNegativas(conn, d.Tipo, cs.gUtilizador, "C", d.Terceiro, d.DocID, -1, codigoNegativo))
        return std::string(textos::kQuantidadesNegativas);

    std::string afectaCli, afectaCaixa;
    bool guiaTransp = false;
    {
        db::Recordset rs = conn.openRecordset(
            "Select AfectaCli, AfectaCaixa, GuiaTransp From TabTipoMov With (NoLock) Where Codigo = ?", {d.Tipo});
        if (!rs.eof()) {
            afectaCli = valorTexto(rs, "AfectaCli");
            afectaCaixa = valorTexto(rs, "AfectaCaixa");
            guiaTransp = numeroDe(valorTexto(rs, "GuiaTransp")) == 1;
        }
    }
    std::int32_t formulaIVA = 0;
    {
        const Variant v = ediv.GetFieldValue(conn, "Select FormulaIVA From Clientes With (NoLock) Where Codigo = ?",
                                             "FormulaIVA", {d.Terceiro});
        if (!v.isNull() && !v.isEmpty()) formulaIVA = v.toInt32();
    }

    // The draft's lines, read on the writing connection.
    std::vector<Linha> linhas;
    {
        db::Recordset rs = conn2.openRecordset(
            "Select MovProduto.NumRegisto, MovProduto.IvaTabela, MovProduto.IvaTaxa, MovProduto.ValorIliq, "
            "MovProduto.TotalDesconto, MovProduto.ValorIva, MovProduto.IncidIRS, MovProduto.ValorIRS, "
            "MovProduto.QuantNormal From MovProduto Inner Join TabIva On TabIva.Codigo = MovProduto.IvaTabela "
            "Where MovProduto.Terceiro = ? And MovProduto.CliFor = 'C' And MovProduto.Tipo = ? And "
            "MovProduto.Fechado = 'N' And MovProduto.DocID = ? Order By MovProduto.NumRegisto",
            {d.Terceiro, d.Tipo, d.DocID});
        for (; !rs.eof(); rs.moveNext()) {
            Linha l;
            l.numRegisto = rs.value("NumRegisto").toInt32();
            l.ivaTabela = rs.value("IvaTabela").toString();
            l.ivaTaxa = rs.value("IvaTaxa").toCurrency();
            l.valor = rs.value("ValorIliq").toCurrency();
            l.desconto = rs.value("TotalDesconto").toCurrency();
            l.iva = rs.value("ValorIva").toCurrency();
            l.incidIRS = db::amountOrZero(rs.value("IncidIRS"));
            l.valorIRS = db::amountOrZero(rs.value("ValorIRS"));
            l.quantNormal = db::amountOrZero(rs.value("QuantNormal"));
            linhas.push_back(std::move(l));
        }
    }
    if (linhas.empty()) {
        cs.gErroNumero = -10;
        cs.gErroDescricao = std::string(textos::kDocumentoNaoEncontrado);
        return {};
    }

    std::array<Balde, 5> baldes{};
    Currency incidIRS, valorIRS;
    int posicao = 0;
    for (const Linha& l : linhas) {
        const Currency v = pricing::ArredondaTerceiro(conn, "C", d.Terceiro, l.valor, 1, -1);
        const Currency ds = pricing::ArredondaTerceiro(conn, "C", d.Terceiro, l.desconto, 2, -1);
        const Currency iv = pricing::ArredondaTerceiro(conn, "C", d.Terceiro, l.iva, 3, -1);
        std::size_t b = 0;
        for (; b < baldes.size(); ++b) {
            if (baldes[b].usado && baldes[b].codigo == l.ivaTabela) {
                baldes[b].valor += v;
                baldes[b].desconto += ds;
                baldes[b].iva += iv;
                break;
            }
            if (!baldes[b].usado) {
                baldes[b] = Balde{true, l.ivaTabela, l.ivaTaxa, v, ds, iv, {}};
                if (l.ivaTaxa.isZero())
                    baldes[b].motivo = !d.MotivoIsencao.empty()
                                           ? d.MotivoIsencao
                                           : db::textOrEmpty(ediv.GetFieldValue(
                                                 conn, "Select MotivoIseIva From TabIva Where Codigo = ?",
                                                 "MotivoIseIva", {l.ivaTabela}));
                break;
            }
        }
        if (baldes[4].usado) return std::string(textos::kMaisDeQuatroIva);
        incidIRS += l.incidIRS;
        valorIRS += l.valorIRS;
        if (guiaTransp) {
            ++posicao;
            conn2.execute("Update MovProduto Set NumOrdemGuias = ?, QtyBase = ? Where NumRegisto = ?",
                          {ediv.Zerar(std::to_string(posicao), 8), l.quantNormal, l.numRegisto});
            frame::DuplicaRegisto(conn2, "MovProduto", l.numRegisto, "", "HistoricoGuias");
        }
    }
    Currency tValor, tDesconto, tIva;
    for (int b = 0; b < 4; ++b) {
        tValor += baldes[b].valor;
        tDesconto += baldes[b].desconto;
        tIva += baldes[b].iva;
    }
    Currency total = tValor - tDesconto + tIva - valorIRS;

    // The client.
    std::string cliCodigo, cliPagaComo, cliDeferencia, cliVendedor, cliContribuinte;
    Currency cliCondPag;
    {
        db::Recordset rs = conn.openRecordset(
            "Select Codigo, PagaComo, Deferencia, Vendedor, CondPag, Contribuinte From Clientes With (NoLock) Where "
            "Codigo = ?",
            {d.Terceiro});
        if (rs.eof()) {
            cs.gErroNumero = kErroClienteInexistente;
            cs.gErroDescricao = std::string(kTextoClienteInexistente);
            return {};
        }
        cliCodigo = valorTexto(rs, "Codigo");
        cliPagaComo = valorTexto(rs, "PagaComo");
        cliDeferencia = valorTexto(rs, "Deferencia");
        cliVendedor = valorTexto(rs, "Vendedor");
        cliCondPag = db::amountOrZero(rs.value("CondPag"));
        cliContribuinte = valorTexto(rs, "Contribuinte");
    }
    if (formulaIVA == 1)
        for (int b = 0; b < 4; ++b)
            baldes[b].iva =
                Currency::fromDouble(baldes[b].taxa.toDouble() / 100.0 * (baldes[b].valor - baldes[b].desconto).toDouble());
    total = pricing::ArredondaTerceiro(conn, "C", d.Terceiro, total, 10, -1);

    // Numbering: the first number the type proposes that no header holds. A
    // taken number raises the type's last number (inside the transaction) and
    // the type proposes again; a proposal that does not move on ends the loop.
    std::string n, anterior;
    for (int ronda = 0;; ++ronda) {
        n = frame::ProximoNumeroDocumento(conn, d.Tipo, d.Data);
        if (n.empty()) return std::string(textos::kSemNumeroLivre);
        db::Recordset rs = conn.openRecordset(
            "Select Numero From MovCliente With (NoLock) Where Tipo = ? And Numero = ? And Ano = ?", {d.Tipo, n, ano});
        if (rs.eof()) break;
        if (n == anterior || ronda >= kMaxRondasNumero) return std::string(textos::kSemNumeroLivre);
        anterior = n;
        frame::ActualizaUltNumero(conn2, d.Tipo, n);
    }

    // Exemption reasons of the zero-rate buckets.
    for (int b = 0; b < 4; ++b) {
        if (baldes[b].codigo.empty() || !baldes[b].taxa.isZero()) continue;
        if (baldes[b].motivo.empty()) return std::string(textos::kMotivosIsencao);
        const Variant oficial = ediv.GetFieldValue(
            conn, "Select MotivoOficial From TabMotivosIseIva Where Codigo = ?", "MotivoOficial", {baldes[b].motivo});
        if (db::textOrEmpty(oficial) == "M08" && d.Data >= std::string("2023-01-01"))
            return std::string(textos::kMotivoM08);
    }

    // Closing the lines, their transport copies and their other taxes: only
    // the draft's own rows (sent behind, with the next statement).
    conn2.executeBehind("Update MovProduto Set Numero = ?, Ano = ?, Data = ?, Fechado = 'S' Where Terceiro = ? And "
                        "CliFor = 'C' And Tipo = ? And Fechado = 'N' And DocID = ?",
                        {n, ano, d.Data, d.Terceiro, d.Tipo, d.DocID});
    if (guiaTransp)
        conn2.executeBehind("Update HistoricoGuias Set Numero = ?, Ano = ?, Data = ?, Fechado = 'S' Where Terceiro = ? "
                            "And CliFor = 'C' And Tipo = ? And Fechado = 'N' And DocID = ?",
                            {n, ano, d.Data, d.Terceiro, d.Tipo, d.DocID});
    conn2.executeBehind("Update ImpostosMovProduto Set Numero = ? Where Tipo = ? And IsNull(Numero, '') = '' And Ano = ? "
                        "And CliFor = 'C' And Terceiro = ? And Identifica In (Select Identifica From MovProduto Where "
                        "Tipo = ? And Numero = ? And Ano = ? And Terceiro = ? And DocID = ?)",
                        {n, d.Tipo, ano, d.Terceiro, d.Tipo, n, ano, d.Terceiro, d.DocID});

    // Financial discount of the closed lines.
    TotaisDocumento totais;
    {
        Currency perc, valor;
        pricing::CalculaDescontoFinanceiro(conn, cliCodigo, d.Tipo, n, ano, perc, valor, tValor - tDesconto);
        totais.DescontoFinanceiroPerc = perc;
        totais.DescontoFinanceiro = valor;
    }

    // Payment method and due date.
    if (text::isBlank(d.PagaComo)) d.PagaComo = cliPagaComo;
    if (!afectaCli.empty() && (afectaCli[0] == 'D' || afectaCli[0] == 'C')) d.PagaComo.clear();
    if (d.DataVenc < d.Data) d.DataVenc = somaDias(d.Data, cliCondPag.toDouble());

    // The header.
    MovClienteArgs a;
    a.Origem = "WCorvelinWebS";
    a.Codigo = cliCodigo;
    a.Descricao = d.CliNome;
    a.Morada = d.CliMorada;
    a.Local = d.CliLocal;
    a.CodPostal = d.CliCodPost;
    a.Deferencia = cliDeferencia;
    a.Data = d.Data;
    a.Afecta = afectaCli;
    a.Modulo = "FC";
    a.Tipo = d.Tipo;
    a.Numero = n;
    a.Ano = ano;
    a.Vendedor = cliVendedor;
    a.PagaComo = d.PagaComo;
    a.CondPag = cliCondPag;
    a.DataVenc = d.DataVenc;
    for (int b = 0; b < 4; ++b) {
        a.Valor[b] = baldes[b].valor;
        a.Desconto[b] = baldes[b].desconto;
        a.ValIva[b] = baldes[b].iva;
        a.TabIva[b] = baldes[b].codigo;
        a.TaxIva[b] = baldes[b].taxa;
    }
    a.TotalDoc = total;
    a.Observa = d.Observa;
    a.Armazem = cs.gArmazem;
    a.Cambio = cs.gCambioDef;
    a.ValCambio = Currency::fromInt(1);
    a.CodigoMorada = "000";
    a.Contribuinte = cliContribuinte;
    a.IncidIRS = incidIRS;
    a.ValorIRS = valorIRS;
    a.Utilizador = cs.gUtilizador;
    a.SelaDepois = true; // sealed below, once the transport row is written
    // The exemption reasons of the rates at zero go into the header as it is
    // written (nothing reads them between its insert and the seal).
    totais.TabIva1MotivoIse = baldes[0].taxa.isZero() ? baldes[0].motivo : std::string();
    totais.TabIva2MotivoIse = baldes[1].taxa.isZero() ? baldes[1].motivo : std::string();
    totais.TabIva3MotivoIse = baldes[2].taxa.isZero() ? baldes[2].motivo : std::string();
    totais.TabIva4MotivoIse = baldes[3].taxa.isZero() ? baldes[3].motivo : std::string();
    const std::string numero = GravaMovCliente(conn2, a, totais);
    // The call state's own variables were handed over: they keep what the
    // header writer wrote back into them.
    cs.gArmazem = a.Armazem;
    cs.gCambioDef = a.Cambio;
    cs.gUtilizador = a.Utilizador;
    if (numero.empty()) return {};

    // The lines take the header's time, as the header writer stored it.
    {
        const Variant ds = a.DataSys;
        if (ds.isNull() || ds.isEmpty())
            throw AutomationError(err::InvalidUseOfNull, "O cabeçalho do documento não tem data de sistema.");
        std::string hora = ediv.PHora(ds, true, false);
        stock::ActualizaHoraMovProduto(conn, conn2, "C", 0, text::trim(d.Tipo), n, ano, hora);
    }
    frame::ActualizaUltNumero(conn2, d.Tipo, n);

    // Transport data of the document.
    {
        std::string horaInicio, morada, codPostal, pais, postalDesc, rua, policia, distrito;
        db::Recordset rs = conn2.openRecordset(
            "Select MovCliente.DataSys, MovCliente.Morada, MovCliente.CodPostal, MovCliente.Pais, v_TabPostal.Descricao "
            "As PostalDescricao, Clientes.Rua, Clientes.Policia, Clientes.Distrito From MovCliente Inner Join "
            "TabTipoMov On TabTipoMov.Codigo = MovCliente.Tipo Inner Join Clientes On Clientes.Codigo = "
            "MovCliente.Codigo Left Join v_TabPostal On v_TabPostal.Codigo = MovCliente.CodPostal Where "
            "MovCliente.Tipo = ? And MovCliente.Numero = ? And MovCliente.Ano = ?",
            {d.Tipo, n, ano});
        Date stamp = agora;
        if (!rs.eof()) {
            stamp = rs.value("DataSys").toDate();
            morada = db::textOrEmpty(rs.value("Morada"));
            codPostal = db::textOrEmpty(rs.value("CodPostal"));
            pais = db::textOrEmpty(rs.value("Pais"));
            postalDesc = db::textOrEmpty(rs.value("PostalDescricao"));
            rua = db::textOrEmpty(rs.value("Rua"));
            policia = db::textOrEmpty(rs.value("Policia"));
            distrito = db::textOrEmpty(rs.value("Distrito"));
        }
        rs.close();
        const DateParts p = stamp.parts();
        horaInicio = ediv.Zerar(std::to_string(p.hour), 2) + ":" + ediv.Zerar(std::to_string(p.minute), 2);
        auto ou = [](const std::string& v, const char* def) { return text::isBlank(v) ? std::string(def) : v; };
        Row t;
        t.set("Tipo", d.Tipo);
        t.set("Numero", n);
        t.set("Ano", ano);
        t.set("Terceiro", d.Terceiro);
        t.set("CliFor", "C");
        t.set("Hora_Inicio", horaInicio);
        t.set("Data_Inicio", d.Data);
        for (const char* c : {"Data_Fim", "Hora_Fim", "Data_Recepcao", "Data_Entrega", "Carga_EntregaID",
                              "Carga_ArmazemDescricao", "Carga_Localizacao"})
            t.set(c, std::string());
        t.set("Carga_CodPostal", ou(armazem[3], "0000000000"));
        t.set("Carga_Rua", armazem[1]);
        t.set("Carga_Policia", utf8Prefix(armazem[0], 10));
        t.set("Carga_Morada", ou(armazem[2], "Desconhecido"));
        t.set("Carga_Localidade", ou(armazem[4], "Desconhecido"));
        t.set("Carga_Distrito", armazem[5]);
        t.set("Carga_Pais", ou(armazem[6], "PT"));
        for (const char* c : {"Descarga_EntregaID", "Descarga_ArmazemDescricao", "Descarga_Localizacao"})
            t.set(c, std::string());
        t.set("Descarga_CodPostal", ou(codPostal, "0000000000"));
        t.set("Descarga_Rua", rua);
        t.set("Descarga_Policia", utf8Prefix(policia, 10));
        t.set("Descarga_Morada", ou(morada, "Desconhecido"));
        t.set("Descarga_Localidade", ou(postalDesc, "Desconhecido"));
        t.set("Descarga_Distrito", distrito);
        t.set("Descarga_Pais", ou(pais, "PT"));
        t.insert(conn2, "DadosTransporte");
    }

    // Control seal of the document as it now stands.
    {
        std::string t = d.Tipo, num = n;
        fiscal::GeraSeloControloDocumento(true, conn2, t, num, ano, false);
    }

    // Cash movement.
    if (afectaCaixa != "NA") {
        db::Recordset rs = conn.openRecordset(
            "Select TotalDoc, PagaComo, Descricao From MovCliente With (NoLock) Where Tipo = ? And Numero = ? And Ano = ?",
            {d.Tipo, n, ano});
        if (!rs.eof()) {
            MovCaixaArgs c;
            c.Origem = "RoduvEdiV";
            c.Caixa = cs.gCaixa;
            c.Data = d.Data;
            c.Afecta = afectaCaixa;
            c.Tipo = d.Tipo;
            c.Numero = n;
            c.PagaComo = db::textOrEmpty(rs.value("PagaComo"));
            c.ValorTotal = db::amountOrZero(rs.value("TotalDoc"));
            c.Cambio = cs.gCambioDef;
            c.Armazem = cs.gArmazem;
            c.NomeEntidade = db::textOrEmpty(rs.value("Descricao"));
            rs.close();
            GravaMovCaixa(conn2, c);
        }
    }

    std::string msg;
    EntregaDocumentoAT(conn, conn2, d.Tipo, n, ano, msg);
    return n;
}

} // namespace wcv::posting
