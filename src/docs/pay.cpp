// Docs.Doc_Pay: a receipt against a finalized debit document, with its
// client-account header, cash movement, the lowered open amount and one
// allocation row, in one transaction.
#include "docs/pay_statements.hpp"
#include "frame/call_memo.hpp"
#include "frame/call_state.hpp"
#include "frame/entry_text.hpp"
#include "frame/numbering.hpp"
#include "frame/public_call.hpp"
#include "frame/record_helpers.hpp"
#include "frame/sql_helper.hpp"
#include "posting/posting.hpp"
#include "posting/posting_internal.hpp"
#include "pricing/default_price.hpp"
#include "util/ediv.hpp"
#include "wcorvelin/clients.hpp"
#include "wcorvelin/docs.hpp"

namespace wcv {

namespace {

struct RecusaPagamento {
    std::int32_t code;
    std::string text;
};


} // namespace

std::shared_ptr<cInvoice> Docs::Doc_Pay(const std::string& Server, const std::string& Login,
                                        const std::string& Password, const std::string& Database, std::string&,
                                        std::string& InvoiceID, Currency& Amount, std::string& PaymentMechanism,
                                        std::string& Observa) {
    auto result = std::make_shared<cInvoice>();
    std::string codigoCliente;
    frame::run(
        *sql_, {Server, Login, Password, Database},
        [&](frame::PublicCall& call) {
            frame::CallMemoScope memo; // settings rows read once in the call
            auto& cs = frame::callState();
            auto& ediv = gEDiv();
            db::Connection* writeP = nullptr;
            try {
                if (std::string fault = frame::entryTextFault({"Observa", Observa}); !fault.empty())
                    throw RecusaPagamento{frame::kEntryTextRefusedCode, fault};
                db::Connection& read = call.open();
                try {
                    writeP = &call.open();
                } catch (const frame::ConnectionRefused&) {
                    read.close();
                    throw;
                }
                db::Connection& write = *writeP;

                // The receipt type and the payment switch, of the settings row's
                // first row, in one read.
                std::string payment;
                Variant act;
                {
                    db::Recordset rs = read.openRecordset("Select Payment, PaymentAct From CorvelinWebS");
                    if (!rs.eof()) {
                        payment = db::textOrEmpty(rs.value("Payment"));
                        act = rs.value("PaymentAct");
                    }
                }
                if (payment.empty()) throw RecusaPagamento{-5, "Tipo de movimento para pagamentos não definido"};
                bool desligado = false;
                try {
                    desligado = !act.isNull() && !act.isEmpty() && act.toDouble() == 0;
                } catch (...) {
                }
                if (desligado)
                    throw RecusaPagamento{-100, "Não pode efetuar pagamentos!"};
                const std::string pagaComo = db::textOrEmpty(ediv.GetFieldValue(
                    read, "Select Codigo From PagaComo Where ClassificaSaft = ?", "Codigo", {PaymentMechanism}));
                if (pagaComo.empty()) throw RecusaPagamento{-1, "Forma de pagamento não encontrada."};

                // The paid document.
                std::string tipo, numero, ano, terceiro, estado, afecta, dataDoc;
                Currency saldo;
                bool temCabecalho = false;
                {
                    db::Recordset rs = read.openRecordset(
                        "Select Top 1 L.Tipo, L.Numero, L.Ano, L.Terceiro, L.Estado, C.SaldoDoc, C.Afecta, C.Data, "
                        "C.NumRegisto As Cabecalho From MovProduto As L Left Join MovCliente As C On C.Tipo = L.Tipo "
                        "And C.Numero = L.Numero And C.Ano = L.Ano Where L.DocID = ?",
                        {InvoiceID});
                    if (rs.eof()) throw RecusaPagamento{-3, "Documento em aberto. Não pode fazer pagamentos"};
                    tipo = db::textOrEmpty(rs.value("Tipo"));
                    numero = db::textOrEmpty(rs.value("Numero"));
                    ano = db::textOrEmpty(rs.value("Ano"));
                    terceiro = db::textOrEmpty(rs.value("Terceiro"));
                    estado = db::textOrEmpty(rs.value("Estado"));
                    temCabecalho = !rs.value("Cabecalho").isNull();
                    saldo = db::amountOrZero(rs.value("SaldoDoc"));
                    afecta = db::textOrEmpty(rs.value("Afecta"));
                    if (temCabecalho) dataDoc = ediv.pData(rs.value("Data"), false, false);
                }
                if (estado == "A") throw RecusaPagamento{-2, "Documento anulado. Não pode fazer pagamentos"};
                if (numero.empty()) throw RecusaPagamento{-3, "Documento em aberto. Não pode fazer pagamentos"};
                if (!temCabecalho)
                    throw RecusaPagamento{-3, "Documento sem lançamento na conta corrente. Não pode fazer pagamentos"};
                if (afecta.empty() || afecta[0] != 'D') throw RecusaPagamento{-4, "Só pode pagar documentos a débito"};
                if (Amount > saldo) throw RecusaPagamento{-6, "Valor superior ao saldo do documento"};
                if (Amount <= Currency()) throw RecusaPagamento{-6, "Valor igual ou inferior a zero"};

                // The receipt type.
                std::string descricaoTipo, modulo, afectaCli, afectaCaixa;
                std::int32_t movimenta = 0;
                {
                    db::Recordset rs = read.openRecordset(
                        "Select T.Descricao, T.Modulo, T.AfectaCli, T.AfectaCaixa, S.Movimenta From TabTipoMov As T "
                        "Inner Join TabSituacao As S On S.Codigo = T.Situacao Where T.Codigo = ?",
                        {payment});
                    if (rs.eof()) throw RecusaPagamento{-7, "Tipo de movimento não encontrado"};
                    descricaoTipo = db::textOrEmpty(rs.value("Descricao"));
                    modulo = db::textOrEmpty(rs.value("Modulo"));
                    afectaCli = db::textOrEmpty(rs.value("AfectaCli"));
                    afectaCaixa = db::textOrEmpty(rs.value("AfectaCaixa"));
                    movimenta = rs.value("Movimenta").isNull() ? 0 : rs.value("Movimenta").toInt32();
                }
                if (modulo != "CL") throw RecusaPagamento{-8, "Tipo de movimento inválido"};
                if (afectaCli != "C+") throw RecusaPagamento{-9, "Tipo de movimento inválido (afectação cliente)"};
                if (movimenta == 0) throw RecusaPagamento{-9, "Tipo de movimento inválido (bloqueado)"};

                std::string cliDescricao, cliMorada, cliLocal, cliCodPost, cliDeferencia, cliContribuinte, cliPais;
                {
                    // The client's whole row, as the header writer reads it: the
                    // call reads it once (the memo of settings rows).
                    db::Recordset rs =
                        read.openRecordset("Select * From Clientes With (NoLock) Where Codigo = ?", {terceiro});
                    if (rs.eof()) throw RecusaPagamento{-10, "Cliente não encontrado"};
                    cliDescricao = db::textOrEmpty(rs.value("Descricao"));
                    cliMorada = db::textOrEmpty(rs.value("Morada"));
                    cliLocal = db::textOrEmpty(rs.value("Local"));
                    cliCodPost = db::textOrEmpty(rs.value("CodPost"));
                    cliDeferencia = db::textOrEmpty(rs.value("Deferencia"));
                    cliContribuinte = db::textOrEmpty(rs.value("Contribuinte"));
                    cliPais = db::textOrEmpty(rs.value("Pais"));
                }
                codigoCliente = terceiro;
                const std::string dataRecibo = ediv.pData(Variant(frame::DataHoraServidor(read)), false, false);
                const std::string anoRecibo = dataRecibo.substr(0, 4);
                const std::string vendedor = pricing::ObtemVendedor(read, terceiro, "");

                write.beginTrans();
                // One payment of a document at a time, and one receipt of the
                // type at a time: both rows are taken by the transaction first,
                // then the open amount is read again and checked inside it.
                // The locks go in the read's round trip, ahead of it.
                write.executeBehind("Update MovCliente Set SaldoDoc = SaldoDoc Where Tipo = ? And Numero = ? And Ano = ?",
                                    {tipo, numero, ano});
                write.executeBehind("Update TabTipoMov Set UltNumero = UltNumero Where Codigo = ?", {payment});
                {
                    db::Recordset rs = write.openRecordset(
                        "Select SaldoDoc From MovCliente Where Tipo = ? And Numero = ? And Ano = ?", {tipo, numero, ano});
                    saldo = rs.eof() ? Currency() : db::amountOrZero(rs.value("SaldoDoc"));
                }
                if (Amount > saldo) {
                    write.rollbackTrans();
                    throw RecusaPagamento{-6, "Valor superior ao saldo do documento"};
                }

                posting::MovClienteArgs a;
                a.Origem = "WCorvelinWebService";
                a.Codigo = terceiro;
                a.Descricao = cliDescricao;
                a.Morada = cliMorada;
                a.Local = cliLocal;
                a.CodPostal = cliCodPost;
                a.Deferencia = cliDeferencia;
                a.Data = dataRecibo;
                a.Afecta = afectaCli;
                a.Modulo = modulo;
                a.Tipo = payment;
                a.Ano = anoRecibo;
                a.Vendedor = vendedor;
                a.PagaComo = pagaComo;
                a.DataVenc = dataRecibo;
                a.TotalDoc = Amount;
                a.Observa = Observa;
                a.Armazem = cs.gArmazem;
                a.Cambio = cs.gCambioDef;
                a.ValCambio = Currency::fromInt(1);
                a.CodigoMorada = "000";
                a.Contribuinte = cliContribuinte;
                a.Utilizador = cs.gUtilizador;
                a.Pais = cliPais;
                posting::TotaisDocumento totais;
                const std::string numRecibo = posting::GravaMovCliente(write, a, totais);
                if (numRecibo.empty()) {
                    write.rollbackTrans();
                    throw RecusaPagamento{-11, "Falha no Lançamento na Conta Corrente do Cliente"};
                }
                const Currency liquidado = a.TotalDoc;
                if (liquidado > saldo) {
                    write.rollbackTrans();
                    throw RecusaPagamento{-6, "Valor superior ao saldo do documento"};
                }
                // An amount below the client's rounding (0.0001 in two
                // decimals) settles as nothing: no receipt of 0.00 takes a
                // number of the series.
                if (liquidado <= Currency()) {
                    write.rollbackTrans();
                    throw RecusaPagamento{-6, "Valor igual ou inferior a zero"};
                }
                frame::ActualizaUltNumero(write, payment, numRecibo);

                // Only the exact code "NA" moves no cash. Any other spelling
                // ("na", " NA") reaches the cash writer, which refuses it,
                // and the payment with it: a type written that way is
                // mis-set, and the receipt must not pass as paid in cash
                // without its cash row.
                if (afectaCaixa != "NA") {
                    posting::MovCaixaArgs c;
                    c.Origem = "WCorvelinWebS";
                    c.Caixa = cs.gCaixa;
                    c.Data = dataRecibo;
                    c.Afecta = afectaCaixa;
                    c.Tipo = payment;
                    c.Numero = numRecibo;
                    c.PagaComo = pagaComo;
                    c.ValorTotal = liquidado;
                    c.Cambio = cs.gCambioDef;
                    c.Armazem = cs.gArmazem;
                    c.NomeEntidade = cliDescricao;
                    // The cash writer answers false when the cash settings'
                    // conversion or rounding changed the amount: the cash
                    // row would then disagree with the receipt and its
                    // allocation, so the payment is refused.
                    if (!posting::GravaMovCaixa(write, c)) {
                        write.rollbackTrans();
                        throw RecusaPagamento{-11, "Falha no Lançamento no Caixa"};
                    }
                }

                // The open amount is worked out in the currency type from the
                // value read inside the transaction (its row is held since)
                // and stored as a value: a subtraction in the database would
                // run in binary doubles on the embedded store and leave
                // leftovers such as -2.8e-17 behind a settled document.
                // Both open amounts in one statement: the paid document's
                // lowered, the receipt's settled.
                const Currency aberto = saldo - liquidado;
                write.executeBehind(docs::kSaldosDoPagamento, {tipo, numero, ano, aberto, tipo, numero, ano, payment,
                                                         numRecibo, anoRecibo});
                posting::Row at;
                at.set("Tipo0", payment);
                at.set("Num0", numRecibo);
                at.set("Ano0", anoRecibo);
                at.set("Data0", dataRecibo);
                at.set("Tipo1", tipo);
                at.set("Num1", numero);
                at.set("Ano1", dataDoc.substr(0, 4));
                at.set("Data1", dataDoc);
                at.set("AValor", liquidado);
                at.set("CliFor", "C");
                at.set("Terceiro", terceiro);
                at.set("Utilizador", cs.gUtilizador);
                at.set("DataSys", frame::DataHoraServidor(read));
                at.set("DocManual", std::int16_t(0));
                at.insertBehind(write, "Atribui");
                write.commitTrans();
                Amount = liquidado;

                result->Status = "final";
                result->archived = "false";
                result->Id = payment + numRecibo + anoRecibo;
                result->ManualSequenceNumber = result->Id;
                result->sequence_number = payment + " " + anoRecibo + "/" + numRecibo;
                result->typee = descricaoTipo;
                result->IDate = dataRecibo;
                result->DueDate = dataRecibo;
                result->Total = liquidado;
                result->before_taxes = liquidado;
                result->sum_valorIliq = liquidado;
                result->Observations = Observa;
                result->CambioCurrency = cs.gCambioDefISO4217;
                // The result's client, by the clients' own method: run inside
                // this call, it takes this call's set-up instead of making
                // its own again; its failure stays in its own error triple.
                result->Client = Clientes().getClientByID(Server, Login, Password, Database, codigoCliente, true);
            } catch (const RecusaPagamento& r) {
                if (writeP && writeP->isOpen()) {
                    try {
                        writeP->rollbackTrans();
                    } catch (...) {
                    }
                }
                auto fresh = std::make_shared<cInvoice>();
                frame::setError(*fresh, r.code, r.text);
                result = fresh;
            }
        },
        [&](std::int32_t number, const std::string& text) { frame::setError(*result, number, text); });
    return result;
}

} // namespace wcv
