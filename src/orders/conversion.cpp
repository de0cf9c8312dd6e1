// Conversion of an order into a working document.
#include "orders/conversion.hpp"
#include "util/text_chars.hpp"

#include "authority/transport.hpp"
#include "frame/call_state.hpp"
#include "frame/record_helpers.hpp"
#include "orders/order_records.hpp"
#include "orders/working_document.hpp"
#include "pricing/partner_rounding.hpp"
#include "util/ediv.hpp"

namespace wcv::orders {

namespace {

std::string serverDate(db::Connection& conn) {
    return gEDiv().pData(Variant(frame::DataHoraServidor(conn)), false, false);
}

// A refusal of the conversion: its text goes to MsgErro.
struct Recusa {
    std::string text;
};

} // namespace

std::string ProximoNumeroProcesso(db::Connection& conn, const std::string& Tipo, const std::string& Ano) {
    std::string r = "0";
    try {
        r = frame::ProximoCodigoNumerico(conn, "MovProcessos", "Numero", " and Tipo = ? and Ano = ?", {Tipo, Ano});
    } catch (...) {
        r = "1";
    }
    std::string fill;
    return gEDiv().Zerar(r, 10, fill, true);
}

bool VatSlots::add(const std::string& code, Currency rate, Currency valor, Currency desconto, Currency iva) {
    for (auto& s : slot) {
        if (text::isBlank(s.code) && s.code != code) {
            s.code = code;
            s.rate = rate;
        }
        if (s.code == code) {
            s.valor += valor;
            s.desconto += desconto;
            s.iva += iva;
            return true;
        }
    }
    return false;
}

std::array<Currency, 3> DescontosCascata(Currency valor, Currency d1, Currency d2, Currency d3) {
    std::array<Currency, 3> v{};
    const double base = valor.toDouble();
    double a = 0, b = 0, c = 0;
    if (d1 > Currency()) a = base * d1.toDouble() / 100.0;
    if (d2 > Currency()) b = (base - a) * d2.toDouble() / 100.0;
    if (d3 > Currency()) c = (base - (a + b)) * d3.toDouble() / 100.0;
    v[0] = Currency::fromDouble(a);
    v[1] = Currency::fromDouble(b);
    v[2] = Currency::fromDouble(c);
    return v;
}

bool MotivoM08Recusado(const std::string& data, const std::string& motivoOficial) {
    return !(data < "2023-01-01") && motivoOficial == "M08";
}

bool ConverteEncomendaEmProcesso(db::Connection& conn, db::Connection& connTrans, const std::string& NumEnc,
                                 bool UsaTransaccao, std::string& MsgErro, const std::string& MotivoIsencao) {
    MsgErro.clear();
    frame::CallState& cs = frame::callState();
    bool began = false;
    std::string tipo, numero, ano;
    try {
        if (UsaTransaccao) {
            connTrans.beginTrans();
            began = true;
        }
        // The lock first: a second conversion waits here until this one ends.
        TomaBloqueioProcessos(connTrans);

        db::Recordset o = conn.openRecordset(
            "Select IsNull(Tipo, '') As Tipo, DataPedido, CodCliente, Descricao, Morada, Local, CodPostal, Deferencia, "
            "Contribuinte, Observa, Armazem, Situacao From CliMovEnc With (NoLock) Where NumEnc = ?",
            {NumEnc});
        if (o.eof()) throw Recusa{"Não foi possível encontrar a encomenda nº " + NumEnc};
        tipo = text::trim(o.value("Tipo").toString());
        const std::string dataPedido = db::isoDateOrEmpty(o.value("DataPedido"));
        const std::string cliente = db::textOrEmpty(o.value("CodCliente"));
        const std::string situacao = db::textOrEmpty(o.value("Situacao"));

        if (!(serverDate(conn) < "2022") && tipo != "WENCOM") {
            tipo = "WENCOM";
            connTrans.executeBehind("Update CliMovEnc Set Tipo = 'WENCOM' Where NumEnc = ?", {NumEnc},
                                    "Não foi possível mudar o tipo da encomenda nº " + NumEnc);
        }
        if (text::isBlank(tipo)) throw Recusa{"Encomenda sem o tipo definido!"};

        // Read under the lock, so that a conversion committed meanwhile is
        // seen; a count that cannot be read refuses rather than passes.
        const Variant n = gEDiv().GetFieldValue(
            conn,
            "Select Count(NumRegisto) As Contagem From MovProcessos Where Tipo = ? And OrigemNumero = ? And "
            "OrigemData = ?",
            "Contagem", {Variant(tipo), Variant(NumEnc), Variant(dataPedido)});
        if (n.isNull()) throw Recusa{"Não foi possível verificar se a encomenda já foi convertida!"};
        if (!n.isEmpty() && n.toDouble() > 0) throw Recusa{"Encomenda já existente no processo de conferência!"};

        std::string pais, tipoRet, motivoRet;
        std::int16_t sujeito = 0;
        {
            db::Recordset c = conn.openRecordset("Select Pais, TipoRetencao, MotivoRetencao, SujeitoPassivo From "
                                                 "Clientes With (NoLock) Where Codigo = ?",
                                                 {cliente});
            if (!c.eof()) {
                pais = db::textOrEmpty(c.value("Pais"));
                tipoRet = db::textOrEmpty(c.value("TipoRetencao"));
                motivoRet = db::textOrEmpty(c.value("MotivoRetencao"));
                sujeito = c.value("SujeitoPassivo").toInt16();
            }
        }

        const std::string data = serverDate(conn);
        ano = data.substr(0, 4);
        numero = ProximoNumeroProcesso(conn, tipo, ano);

        VatSlots slots;
        Currency valor, desconto, iva, incidIRS, valorIRS, semIva;
        {
            db::Recordset l = conn.openRecordset(
                "Select CodProduto, Descricao, PrecoVenda, Quantidade, TotalIliquido, OutrosImpostos, TotalIva, "
                "OutrosImpostos_IVA, OutrosImpostos_SemIVA, TotalDesconto, IvaTabVenda, IvaTaxaVenda, Desc1, Desc2, "
                "Desc3, UnidadeVenda, ObsLinha From CliLinEnc With (NoLock) Where NumEnc = ? And TipoMov = 'P' "
                "Order By NumRegisto",
                {NumEnc});
            for (; !l.eof(); l.moveNext()) {
                const Currency iliq = db::amountOrZero(l.value("TotalIliquido")) + db::amountOrZero(l.value("OutrosImpostos"));
                const Currency dsc = db::amountOrZero(l.value("TotalDesconto"));
                const Currency ivaL = db::amountOrZero(l.value("TotalIva")) + db::amountOrZero(l.value("OutrosImpostos_IVA"));
                const std::string code = db::textOrEmpty(l.value("IvaTabVenda"));
                const Currency rate = db::amountOrZero(l.value("IvaTaxaVenda"));
                // A fifth VAT code would be counted in the totals but in no
                // slot: the document is refused.
                if (!slots.add(code, rate, iliq, dsc, ivaL))
                    throw Recusa{"Existem mais do que quatro taxas do IVA no documento"};
                valor += iliq;
                desconto += dsc;
                iva += ivaL;
                semIva += db::amountOrZero(l.value("OutrosImpostos_SemIVA"));
                const Currency d1 = db::amountOrZero(l.value("Desc1")), d2 = db::amountOrZero(l.value("Desc2")),
                               d3 = db::amountOrZero(l.value("Desc3"));
                const auto cascade = DescontosCascata(db::amountOrZero(l.value("TotalIliquido")), d1, d2, d3);

                ProcessLine pl;
                pl.Tipo = tipo;
                pl.Numero = numero;
                pl.Ano = ano;
                pl.Identifica = frame::NovoGUID();
                pl.Produto = db::textOrEmpty(l.value("CodProduto"));
                pl.Descricao = db::textOrEmpty(l.value("Descricao"));
                pl.Preco = db::amountOrZero(l.value("PrecoVenda"));
                pl.Quantidade = db::amountOrZero(l.value("Quantidade"));
                pl.ValorIliquido = iliq;
                pl.ValorIva = ivaL;
                pl.ValorDesconto = dsc;
                pl.TabIva = code;
                pl.TaxaIva = rate;
                pl.DescontoPer1 = d1;
                pl.DescontoPer2 = d2;
                pl.DescontoPer3 = d3;
                pl.ValDesconto1 = cascade[0];
                pl.ValDesconto2 = cascade[1];
                pl.ValDesconto3 = cascade[2];
                pl.Unidade = db::textOrEmpty(l.value("UnidadeVenda"));
                pl.ObsLinha = db::textOrEmpty(l.value("ObsLinha"));
                if (!GravaLinhaProcesso(conn, connTrans, pl))
                    throw Recusa{"Não foi possível registar o produto " + pl.Descricao};
            }
        }

        auto round = [&](Currency v, std::int32_t kind) {
            return pricing::ArredondaTerceiro(conn, "C", cliente, v, kind, -1);
        };
        for (auto& s : slots.slot) {
            s.valor = round(s.valor, 1);
            s.desconto = round(s.desconto, 2);
            s.iva = round(s.iva, 3);
        }
        valor = round(valor, 7);
        desconto = round(desconto, 8);
        iva = round(iva, 9);
        incidIRS = round(incidIRS, 1);
        valorIRS = round(valorIRS, 3);
        const Currency total = round(valor - desconto + iva - valorIRS + semIva, 10);

        for (auto& s : slots.slot) {
            if (s.code.empty() || !s.rate.isZero()) continue;
            std::string motivo = MotivoIsencao;
            if (motivo.empty()) {
                const Variant m = gEDiv().GetFieldValue(conn, "Select MotivoIseIva From TabIva Where Codigo = ?",
                                                        "MotivoIseIva", {Variant(s.code)});
                if (m.isNull()) raise(err::InvalidUseOfNull);
                motivo = db::textOrEmpty(m);
            }
            if (motivo.empty()) throw Recusa{"ex_Motivos de Isenção não preenchidos!"};
            const Variant oficial = gEDiv().GetFieldValue(
                conn, "Select MotivoOficial From TabMotivosIseIva Where Codigo = ?", "MotivoOficial", {Variant(motivo)});
            if (MotivoM08Recusado(data, db::textOrEmpty(oficial)))
                throw Recusa{"ex_O motivo de isenção M08 não pode ser utilizado a partir de 01/01/2023"};
            s.motivo = motivo;
        }

        ProcessHeader h;
        h.Tipo = tipo;
        h.Numero = numero;
        h.Data = data;
        h.OrigemNumero = NumEnc;
        h.OrigemData = dataPedido;
        h.Entidade = cliente;
        h.Descricao = db::textOrEmpty(o.value("Descricao"));
        h.Morada = db::textOrEmpty(o.value("Morada"));
        h.Localidade = db::textOrEmpty(o.value("Local"));
        h.CodPostal = db::textOrEmpty(o.value("CodPostal"));
        h.Pais = pais;
        h.Deferencia = db::textOrEmpty(o.value("Deferencia"));
        h.Contribuinte = db::textOrEmpty(o.value("Contribuinte"));
        h.Valor = valor;
        h.IVA = iva;
        h.Desconto = desconto;
        h.TotalDoc = total;
        for (int i = 0; i < 4; ++i) {
            h.ValorN[i] = slots.slot[i].valor;
            h.DescontoN[i] = slots.slot[i].desconto;
            h.ValIvaN[i] = slots.slot[i].iva;
            h.TaxIvaN[i] = slots.slot[i].rate;
            h.TabIvaN[i] = slots.slot[i].code;
            h.MotivoN[i] = slots.slot[i].motivo;
        }
        h.Observa = db::textOrEmpty(o.value("Observa"));
        h.Utilizador = cs.gUtilizador;
        h.Armazem = db::textOrEmpty(o.value("Armazem"));
        h.IncidIRS = incidIRS;
        h.ValorIRS = valorIRS;
        h.SujeitoPassivo = sujeito;
        h.TipoRetencao = tipoRet;
        h.MotivoRetencao = motivoRet;
        o.close();
        if (!GravaCabecalhoProcesso(conn, connTrans, h)) {
            if (UsaTransaccao && !text::isBlank(cs.gMsgErro)) throw Recusa{cs.gMsgErro};
            throw Recusa{"Não foi possível registar o documento " + tipo + " nº " + numero + " em " + data};
        }

        // Sent behind: it goes with the seal's update in one round trip
        // before the commit.
        if (text::isBlank(situacao))
            connTrans.executeBehind("Update CliMovEnc Set Situacao = 'A' Where NumEnc = ?", {NumEnc},
                                    "Não foi possível encerrar a encomenda nº " + NumEnc);
        if (UsaTransaccao) {
            connTrans.commitTrans();
            began = false;
        }
    } catch (const Recusa& r) {
        MsgErro = r.text;
    } catch (const std::exception& e) {
        MsgErro = db::answerText(e); // never the database engine's own text
    }
    if (!MsgErro.empty()) {
        if (began) {
            try {
                connTrans.rollbackTrans();
            } catch (...) {
            }
        }
        return false;
    }
    std::string msg;
    authority::ComunicaDocumentoAT(conn, connTrans, tipo, numero, ano, msg);
    return true;
}

} // namespace wcv::orders
