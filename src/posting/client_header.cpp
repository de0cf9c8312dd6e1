// The client-account header writer (GravaMovCliente) and the posting control
// record that follows every header it writes.
#include <array>
#include <utility>
#include <vector>

#include "authority/atcud.hpp"
#include "util/text_chars.hpp"
#include "fiscal/doc_number.hpp"
#include "fiscal/movement_rules.hpp"
#include "fiscal/seal.hpp"
#include "fiscal/signature.hpp"
#include "fiscal/tax_codes.hpp"
#include "frame/activity_log.hpp"
#include "frame/call_state.hpp"
#include "frame/numbering.hpp"
#include "frame/record_helpers.hpp"
#include "posting/posting.hpp"
#include "posting/posting_internal.hpp"
#include "pricing/conversion.hpp"
#include "pricing/financial_discount.hpp"
#include "util/rounding.hpp"
#include "taxes/impostos.hpp"
#include "util/ciphers.hpp"
#include "util/ediv.hpp"

namespace wcv::posting {

void TotaisDocumento::limpaPorDocumento() {
    Valor = Desconto = Iva = DescontoFinanceiroPerc = DescontoFinanceiro = TotalDocPrint = Currency();
    SerieRecuperado.clear();
    NumeroRecuperado.clear();
    DataPrint.clear();
}

namespace {

// A decimals-and-mode pair of the client's rounding settings.
struct Par {
    std::int32_t casas = 0, modo = 0;
    Currency operator()(Currency v) const { return util::Arredonda(v, casas, modo); }
};

Par parDe(const db::Recordset& rs, std::string_view dec, std::string_view arre) {
    return Par{rs.value(dec).toInt32(), rs.value(arre).toInt32()};
}

void recusa(std::string_view mensagem) { frame::callState().gMsgErro = std::string(mensagem); }

} // namespace

std::string GravaMovCliente(db::Connection& conn, MovClienteArgs& a, TotaisDocumento& Totais) {
    auto& cs = frame::callState();
    std::string result;

    // Signature control of the type.
    std::string anoVazio;
    if (!fiscal::ValidaControloHashTipoMov(conn, a.Tipo, anoVazio, 0)) return {};

    if (text::isBlank(a.Utilizador)) a.Utilizador = cs.gUtilizador;
    if (text::isBlank(a.Armazem)) a.Armazem = cs.gArmazem;
    if (text::isBlank(a.Numero)) a.Numero = frame::ProximoNumeroDocumento(conn, a.Tipo, a.Data);
    if (text::isBlank(a.Ano)) a.Ano = a.Data.substr(0, 4);

    if (!fiscal::ValidaClassificacaoSAFT(conn, a.Tipo, a.Data, 0)) return {};

    // Movement type.
    std::int32_t recibo = 0;
    std::string tipoMovClassifica, recClassificaAnt2018;
    {
        db::Recordset rs = conn.openRecordset(
            "Select Recibo, TipoMovClassifica, RecClassificaAnt2018 From TabTipoMov With (NoLock) Where Codigo = ?",
            {a.Tipo});
        if (!rs.eof()) {
            recibo = rs.value("Recibo").toInt32();
            tipoMovClassifica = rs.value("TipoMovClassifica").toString();
            recClassificaAnt2018 = rs.value("RecClassificaAnt2018").toString();
        }
    }

    // Client.
    db::Recordset cli = conn.openRecordset("Select * From Clientes With (NoLock) Where Codigo = ?", {a.Codigo});
    if (cli.eof()) {
        Totais.limpaPorDocumento();
        cs.gErroNumero = kErroClienteInexistente;
        cs.gErroDescricao = std::string(kTextoClienteInexistente);
        return {};
    }
    std::int16_t sujeitoPassivo = cli.value("SujeitoPassivo").toInt16();
    const std::int32_t formulaIVA = cli.value("FormulaIVA").toInt32();
    const Par pValor = parDe(cli, "decvalor", "arrevalor");
    const Par pDesc = parDe(cli, "decdesc", "arredesc");
    const Par pIva = parDe(cli, "deciva", "arreiva");
    const Par pMerGeral = parDe(cli, "decmergeral", "arremergeral");
    const Par pDescGeral = parDe(cli, "decdescgeral", "arredescgeral");
    const Par pIvaGeral = parDe(cli, "decivageral", "arreivageral");
    const Par pTotalGeral = parDe(cli, "dectotalgeral", "arretotalgeral");
    auto cliTexto = [&](std::string_view col) { return db::textOrEmpty(cli.value(col)); };
    if (text::isBlank(a.Vendedor)) a.Vendedor = cliTexto("Vendedor");
    if (text::isBlank(a.Vendedor)) a.Vendedor = "01";
    if (text::isBlank(a.PagaComo)) a.PagaComo = cliTexto("PagaComo");
    if (text::isBlank(a.Cobrador)) a.Cobrador = cliTexto("Cobrador");

    // Existence test: a header with the key is never written twice.
    {
        db::Recordset rs = conn.openRecordset(
            "Select NumRegisto From MovCliente Where Tipo = ? And Numero = ? And Ano = ?", {a.Tipo, a.Numero, a.Ano});
        if (!rs.eof()) {
            Totais.limpaPorDocumento();
            cs.gErroNumero = kErroCabecalhoExistente;
            cs.gErroDescricao = std::string(kTextoCabecalhoExistente);
            return {};
        }
    }

    Row row;
    row.set("Codigo", a.Codigo);
    if (text::isBlank(a.Descricao) && text::isBlank(a.Morada)) {
        row.set("Descricao", cliTexto("Descricao"));
        row.set("Contribuinte", cliTexto("Contribuinte"));
        row.set("Morada", cliTexto("Morada"));
        row.set("Local", cliTexto("Local"));
        row.set("CodPostal", cliTexto("CodPost"));
        row.set("Deferencia", cliTexto("Deferencia"));
    } else {
        row.set("Descricao", text::isBlank(a.Descricao) ? cliTexto("Descricao") : a.Descricao);
        row.set("Contribuinte", text::isBlank(a.Contribuinte) ? cliTexto("Contribuinte") : a.Contribuinte);
        row.set("Morada", a.Morada);
        row.set("Local", a.Local);
        row.set("CodPostal", a.CodPostal);
        row.set("Deferencia", a.Deferencia);
    }
    if (text::isBlank(a.CodigoMorada)) a.CodigoMorada = "000";
    row.set("CodigoMorada", a.CodigoMorada);
    row.set("Pais", text::isBlank(a.Pais) ? cliTexto("Pais") : a.Pais);

    const std::string tipo = text::trim(a.Tipo);
    row.set("Data", a.Data);
    row.set("Afecta", a.Afecta);
    row.set("Modulo", a.Modulo);
    row.set("Tipo", tipo);
    row.set("Numero", a.Numero);
    row.set("Ano", a.Ano);
    row.set("Vendedor", a.Vendedor);
    row.set("ComissaoPer", Currency());
    row.set("PagaComo", a.PagaComo);
    row.set("Cobrador", a.Cobrador);
    row.set("CondPag", a.CondPag);

    // Due date.
    if (a.DataVenc.empty())
        a.DataVenc = somaDias(a.Data, a.CondPag.toDouble());
    row.set("DataVenc", (a.Afecta == "S+" || a.Afecta == "S-") ? a.Data : a.DataVenc);

    // Other taxes of the document's lines, gathered per document.
    taxes::Impostos impostos;
    impostos.Calcula_Impostos_MovTerceiro(conn, "C", a.Codigo, a.Tipo, a.Numero, a.Ano, "", "", "");
    std::array<Currency, 4> valor{}, desconto{}, valiva{};
    Currency impostoBalde[4], ivaBalde[4];
    impostos.Get_Impostos_E_IVA_ImpostosMovTerceiro(conn, "C", a.Codigo, tipo, a.Numero, a.Ano, a.TabIva, impostoBalde,
                                                    ivaBalde);
    for (int n = 0; n < 4; ++n) {
        a.Valor[n] += impostoBalde[n];
        valor[n] = pValor(a.Valor[n]);
        desconto[n] = pDesc(a.Desconto[n]);
    }
    for (int n = 0; n < 4; ++n) {
        a.ValIva[n] += ivaBalde[n];
        if (formulaIVA == 1 && Totais.IvaFixo == 0)
            a.ValIva[n] = pIva(Currency::fromDouble((valor[n] - desconto[n]).toDouble() * (a.TaxIva[n].toDouble() / 100.0)));
        valiva[n] = pIva(a.ValIva[n]);
    }
    for (int n = 0; n < 4; ++n) {
        const std::string k = std::to_string(n + 1);
        row.set("Valor" + k, valor[n]);
        row.set("Desconto" + k, desconto[n]);
        row.set("ValIva" + k, valiva[n]);
    }
    for (int n = 0; n < 4; ++n) {
        const std::string k = std::to_string(n + 1);
        row.set("TabIva" + k, a.TabIva[n]);
        row.set("TaxIva" + k, a.TaxIva[n]);
    }
    pricing::LeTaxasInerentes(conn, a.TabIva);
    for (int n = 0; n < 4; ++n)
        row.set("IvaIntra" + std::to_string(n + 1),
                pricing::CalculaTaxaInerente(conn, a.TabIva[n], valor[n] - desconto[n], "C", a.Codigo));

    // Totals of the buckets.
    Currency tValor = pMerGeral(valor[0] + valor[1] + valor[2] + valor[3]);
    if (tValor > Currency() && Totais.Valor > Currency()) tValor = pMerGeral(Totais.Valor);
    Currency tDesconto = pDescGeral(desconto[0] + desconto[1] + desconto[2] + desconto[3]);
    if (tDesconto > Currency() && Totais.Desconto > Currency()) tDesconto = pDescGeral(Totais.Desconto);
    Currency tIva = pIvaGeral(valiva[0] + valiva[1] + valiva[2] + valiva[3]);
    if (tIva > Currency() && Totais.Iva > Currency()) tIva = pIvaGeral(Totais.Iva);

    row.set("DescFinVal", a.DescFinVal);
    row.set("DescFinPer", a.DescFinPer);
    row.set("DescontoFinanceiroPerc", Totais.DescontoFinanceiroPerc);
    row.set("DescontoFinanceiro", Totais.DescontoFinanceiro);

    // Document total.
    const Currency s = tValor - tDesconto + tIva;
    if (!(s.isZero() && a.TotalDoc > Currency())) a.TotalDoc = s - a.ValorIRS - Totais.DescontoFinanceiro;
    if (tValor.isZero()) tValor = a.TotalDoc;
    a.TotalDoc += impostos.Get_Imposto_ImpostosMovProduto(conn, "", "", "C", a.Codigo, tipo, a.Numero, a.Ano, false);
    a.TotalDoc = pTotalGeral(a.TotalDoc);
    row.set("Valor", tValor);
    row.set("Desconto", tDesconto);
    row.set("Iva", tIva);
    row.set("TotalDoc", a.TotalDoc);
    row.set("SaldoDoc", (a.Afecta == "S-" || a.Afecta == "S+") ? Currency() : a.TotalDoc);

    if (tValor < Currency() || tDesconto < Currency() || tIva < Currency() || a.TotalDoc < Currency()) {
        recusa("Não foi possível encerrar o Documento.\r\nTotais Negativos");
        return {};
    }

    // Withholding tax, texts, currency and the columns of other uses.
    row.set("IncidIRS", a.IncidIRS);
    row.set("ValorIRS", a.ValorIRS);
    const bool comRetencao = !a.ValorIRS.isZero();
    row.set("TipoRetencao", comRetencao ? cliTexto("TipoRetencao") : std::string());
    row.set("MotivoRetencao", comRetencao ? cliTexto("MotivoRetencao") : std::string());
    row.set("ObservaExt", a.ObservaExt);
    row.set("Observa", a.Observa);
    row.set("Armazem", a.Armazem);
    row.set("Integrou", "N");
    if (a.Cambio.empty()) a.Cambio = cs.gCambioDef;
    if (a.ValCambio.isZero()) a.ValCambio = Currency::fromInt(1);
    if (!text::isBlank(a.Cambio)) {
        row.set("Cambio", a.Cambio);
        row.set("ValCambio", a.ValCambio);
    } else {
        row.set("Cambio", cs.gCambioDef);
        row.set("ValCambio", Currency::fromInt(1));
    }
    row.set("OutrosArm", std::int16_t(0));
    row.set("Portes", Currency());
    row.set("Matricula", a.Matricula);
    row.set("Carga", utf8Prefix(a.Carga, 70));
    row.set("Descarga", utf8Prefix(a.Descarga, 70));
    for (const char* c : {"Expedicao", "NumeroTransfAuto", "DataVencComb", "ObsVencComb", "DataJuro",
                          "DocPublicidade", "DocAssinatura", "NumDocPsico"})
        row.set(c, std::string());
    row.set("Entregou", std::int16_t(0));
    row.set("ValorVencComb", Currency());
    row.set("Utilizador", a.Utilizador);
    row.set("Caixa", frame::ObtemCampo(conn, "UtilConfGeral", "Caixa", "Utilizador", a.Utilizador));
    row.set("Juro", a.Juro);
    row.set("ImpSelo", a.ImpSelo);
    row.set("TabIva1MotivoIse", Totais.TabIva1MotivoIse);
    row.set("TabIva2MotivoIse", Totais.TabIva2MotivoIse);
    row.set("TabIva3MotivoIse", Totais.TabIva3MotivoIse);
    row.set("TabIva4MotivoIse", Totais.TabIva4MotivoIse);
    row.set("DescontoPP", pricing::ObtemDescontoPP(conn, "C", a.Codigo, a.TotalDoc, tipo));
    const bool recuperado = !text::isBlank(Totais.SerieRecuperado) && !text::isBlank(Totais.NumeroRecuperado);
    row.set("SerieRecuperado", recuperado ? Totais.SerieRecuperado : std::string());
    row.set("NumeroRecuperado", recuperado ? Totais.NumeroRecuperado : std::string());

    // Simplified-invoice limits.
    cs.gMsgErro.clear();
    Currency ivaCheck = tIva;
    Currency totalCheck = a.TotalDoc;
    if (!fiscal::ValidaLimitesFaturaSimplificada(conn, a.Tipo, a.Codigo, totalCheck, ivaCheck, a.TabIva[0],
                                                 a.TabIva[1], a.TabIva[2], a.TabIva[3], sujeitoPassivo, 0,
                                                 cs.gMsgErro)) {
        cs.gErroNumero = -100;
        cs.gErroDescricao = "Limite para emissão de faturas simplificadas excedido!";
        return {};
    }
    row.set("SujeitoPassivo", sujeitoPassivo);
    row.set("Atribuicoes", std::string());
    row.set("IvaCaixa_DataVenc", fiscal::DataLiquidacaoIvaCaixa(conn, tipo, a.Data));

    // Time stamp and state.
    const Date dataSys = segundosInteiros(frame::DataHoraServidor(conn));
    row.set("DataSys", dataSys);
    a.DataSys = Variant(dataSys);
    row.set("Estado", "N");
    row.set("Estado_Motivo", std::string());
    row.set("Estado_DataSys", dataSys);
    row.set("Estado_Utilizador", a.Utilizador);

    // Print values of receipts and the signed date and total.
    std::string dataPrint = Totais.DataPrint;
    Currency totalDocPrint = Totais.TotalDocPrint;
    std::string dataAssina = a.Data;
    Currency totalAssina = a.TotalDoc;
    if (recibo == 1) {
        if (text::isBlank(dataPrint) && totalDocPrint.isZero()) {
            dataPrint = a.Data;
            totalDocPrint = a.TotalDoc;
        }
        dataAssina = dataPrint;
        totalAssina = totalDocPrint;
    }
    row.set("DataPrint", dataPrint);
    row.set("TotalDocPrint", totalDocPrint);
    row.set("ReferenciaMB", fiscal::GeraReferenciaMultibanco(conn, a.Numero, a.Ano, totalAssina));

    // A rate without its SAF-T type and code would be left out of the QR
    // code and refused by the tax authority's request: nothing is signed.
    if (std::string falta = fiscal::TaxaSemCodigoSaft(conn, a.TabIva); !falta.empty()) {
        cs.gErroNumero = -20;
        cs.gErroDescricao = falta;
        return {};
    }

    // Signature.
    std::string hash, nota;
    int hashControl = 0;
    std::string sysDate = frame::valueToText(Variant(dataSys));
    if (!fiscal::AssinaDocumento(conn, hash, hashControl, nota, conn, tipo, a.Numero, dataAssina, sysDate,
                                 totalAssina, "C", true, recuperado ? Totais.SerieRecuperado : std::string(),
                                 recuperado ? Totais.NumeroRecuperado : std::string(), Variant(a.ValorIRS))) {
        recusa("Não foi possível Gerar a Assinatura.\r\n" + nota);
        return {};
    }
    row.set("Hash", hash);
    row.set("HashControl", std::int16_t(hashControl));
    row.set("NotaCertificacao", nota);
    row.set("ATDocCodeID", std::string());
    row.set("CAEEmpresa", std::string());
    const std::string classe =
        (recibo == 1 && a.Data < std::string("2018-01-01")) ? recClassificaAnt2018 : tipoMovClassifica;
    row.set("TipoMovClassifica", classe);
    row.set("Saft_MovementComments", Totais.Saft_MovementComments);
    row.set("FormulaCalcCambioB", numeroDe(frame::ObtemCampo(conn, "ParamGeral", "FormulaCalcCambioB", "", "")));
    row.set("ObservaParaRecibo", std::string());
    row.set("NumDocAT", fiscal::ObtemNumDocAT(classe, tipo, a.Numero, a.Data));
    row.set("QrCode", std::string());
    row.set("ATCUD", authority::ObtemATCUD(conn, tipo, a.Numero, a.Data));

    const Variant id = row.insertIdentity(conn, "MovCliente");
    if (id.isNull() || id.isEmpty())
        throw AutomationError(err::InternalError, "O cabeçalho do documento gravado não foi encontrado.");

    // Control seal and registration signature of the saved row. A caller
    // that seals the finished document has it sealed then; without the
    // cipher key the seal is tried here all the same, so that the document
    // is refused at the same step and with the same error as always.
    if (!a.SelaDepois || !util::generalKeyAvailable()) {
        std::string t = tipo, num = a.Numero;
        fiscal::GeraSeloControloDocumento(true, conn, t, num, a.Ano, false);
    }
    std::string versao;
    fiscal::AssinaRegisto(true, conn, tipo, a.Numero, a.Ano, versao);
    result = a.Numero;

    frame::RegistaLogGeral(conn, a.Modulo, "N", a.Tipo, a.Numero, a.Ano, "", a.Codigo, a.Descricao, a.Origem,
                           a.TotalDoc, "", false, true);

    GravaControloMovCliente(conn, id.toInt32(), a.Tipo, a.Numero, dataAssina, totalAssina, dataSys);

    Totais.limpaPorDocumento();
    return result;
}

std::string TextoControloMovCliente(std::int32_t NumRegisto, std::string_view Tipo, std::string_view Numero,
                                    std::string_view Data, Currency Total, const Date& DataHora) {
    auto& e = wcv::gEDiv();
    const DateParts p = DataHora.parts();
    const std::string hora = std::to_string(p.year) + "-" + e.Zerar(std::to_string(p.month), 2) + "-" +
                             e.Zerar(std::to_string(p.day), 2) + "T" + e.Zerar(std::to_string(p.hour), 2) + ":" +
                             e.Zerar(std::to_string(p.minute), 2) + ":" + e.Zerar(std::to_string(p.second), 2);
    return std::to_string(NumRegisto) + ";" + std::string(Tipo) + ";" + std::string(Numero) + ";" +
           std::string(Data) + ";" + e.CurToSQL(Total) + ";" + hora;
}

void GravaControloMovCliente(db::Connection& conn, std::int32_t NumRegisto, std::string_view Tipo,
                             std::string_view Numero, std::string_view Data, Currency Total, const Date& DataHora) {
    const auto conf = util::encryptNovo(TextoControloMovCliente(NumRegisto, Tipo, Numero, Data, Total, DataHora));
    if (!conf || conf->empty())
        throw AutomationError(err::InternalError,
                              "Não foi possível cifrar o registo de controlo do documento: a chave geral de cifra "
                              "da instalação não está disponível.");
    conn.executeBehind("Insert Into ConfigCC (Conf) Values (?)", {*conf});
}

} // namespace wcv::posting
