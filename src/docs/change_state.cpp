// Docs.Doc_ChangeState: a draft is finalized (closed into a numbered, signed
// document in one transaction) or deleted.
#include "fiscal/movement_rules.hpp"
#include "frame/activity_log.hpp"
#include "frame/call_memo.hpp"
#include "frame/call_state.hpp"
#include "frame/public_call.hpp"
#include "frame/record_helpers.hpp"
#include "frame/sql_helper.hpp"
#include "platform/db/statement_trace.hpp"
#include "platform/taxauthority/component.hpp"
#include "posting/posting.hpp"
#include "posting/posting_internal.hpp"
#include "util/ediv.hpp"
#include "util/text_chars.hpp"
#include "wcorvelin/docs.hpp"

namespace wcv {

namespace {

struct Recusa {
    std::int32_t code;
    std::string text;
};

constexpr std::string_view kEstadoInvalido =
    "Só pode mudar o estado dos documentos de 'draft' para 'finalized' ou de 'draft' para 'deleted'. As restantes "
    "operações têm que ser executadas no WCorvelin!";

std::string dataServidor(db::Connection& conn) {
    return wcv::gEDiv().pData(Variant(frame::DataHoraServidor(conn)), false, false);
}

} // namespace

std::shared_ptr<cInvoice> Docs::Doc_ChangeState(const std::string& Server, const std::string& Login,
                                                const std::string& Password, const std::string& Database,
                                                std::string& TipoDoc, std::string& InvoiceID, std::string& NewState,
                                                std::string& PagaComo) {
    auto result = std::make_shared<cInvoice>();
    frame::run(
        *sql_, {Server, Login, Password, Database},
        [&](frame::PublicCall& call) {
            frame::CallMemoScope memo; // settings rows read once in the call
            auto& cs = frame::callState();
            auto& ediv = wcv::gEDiv();
            try {
                if (text::isBlank(InvoiceID)) throw Recusa{-100, "Documento não encontrado."};
                db::Connection& read = call.open();
                db::Connection* writeP = nullptr;
                try {
                    writeP = &call.open();
                } catch (const frame::ConnectionRefused&) {
                    read.close();
                    throw;
                }
                db::Connection& write = *writeP;

                // Payment way asked for: a SAF-T mechanism (2 characters) or
                // an ERP code.
                std::string pagaComo;
                if (!text::isBlank(PagaComo)) {
                    const Variant v =
                        PagaComo.size() == 2
                            ? ediv.GetFieldValue(read, "Select Codigo From PagaComo Where ClassificaSaft = ?", "Codigo",
                                                 {PagaComo})
                            : ediv.GetFieldValue(read, "Select Codigo From PagaComo Where Codigo = ?", "Codigo",
                                                 {PagaComo});
                    pagaComo = db::textOrEmpty(v);
                }

                // The draft.
                std::string terceiro, tipo, webSVar;
                bool numerado = false;
                {
                    db::Recordset rs = read.openRecordset(
                        "Select Top 1 MovProduto.Terceiro, MovProduto.Tipo, MovProduto.Numero, MovProduto.WebSVar From "
                        "MovProduto With (NoLock) Inner Join Clientes With (NoLock) On Clientes.Codigo = "
                        "MovProduto.Terceiro Where MovProduto.DocID = ?",
                        {InvoiceID});
                    if (rs.eof()) throw Recusa{-10, "Documento não encontrado"};
                    terceiro = rs.value("Terceiro").toString();
                    tipo = rs.value("Tipo").toString();
                    numerado = !db::textOrEmpty(rs.value("Numero")).empty();
                    webSVar = db::textOrEmpty(rs.value("WebSVar"));
                }
                std::string afectaCli, afectaCaixa;
                {
                    db::Recordset rs = read.openRecordset(
                        "Select AfectaCli, AfectaCaixa From TabTipoMov With (NoLock) Where Codigo = ?", {tipo});
                    if (rs.eof()) throw Recusa{-10, "Falha ao ler configurações do tipo de movimento"};
                    afectaCli = rs.value("AfectaCli").toString();
                    afectaCaixa = rs.value("AfectaCaixa").toString();
                }
                if (pagaComo.empty()) {
                    pagaComo = db::textOrEmpty(ediv.GetFieldValue(
                        read, "Select PagaComo From Clientes Where Codigo = ?", "PagaComo", {terceiro}));
                    const bool exige = afectaCaixa != "NA" || (!afectaCli.empty() && afectaCli[0] == 'S');
                    if (NewState != "deleted" && text::isBlank(pagaComo) && exige)
                        throw Recusa{-10, "Forma de pagamento não definida"};
                }
                if (!fiscal::ValidaClassificacaoSAFT(read, tipo, dataServidor(read), 0))
                    throw Recusa{-20, cs.gMsgErro};
                if (!fiscal::ValidaSerieAT(read, tipo, dataServidor(read), 0)) throw Recusa{-20, cs.gMsgErro};
                const InfoAddValues info = InfoAdd_Parse(webSVar);
                if (numerado) throw Recusa{-10, "Documento já encerrado"};

                if (NewState == "finalized") {
                    write.beginTrans();
                    posting::DocumentoAberto d;
                    d.Terceiro = terceiro;
                    d.Tipo = tipo;
                    d.DocID = InvoiceID;
                    d.Data = dataServidor(read);
                    d.PagaComo = pagaComo;
                    d.Observa = info.Obs;
                    d.MotivoIsencao = info.IseIva;
                    d.DataVenc = info.DataVenc;
                    d.CliNome = info.CliNome;
                    d.CliContrib = info.CliContrib;
                    d.CliMorada = info.CliMorada;
                    d.CliCodPost = info.CliCodPost;
                    d.CliLocal = info.CliLocal;
                    d.CliPais = info.CliPais;
                    const std::size_t pedidos = taxauthority::PedidosEnviadosAT();
                    const std::string numero = posting::FechaDocumentoAberto(read, write, d);
                    // Whether the closing's hand-over sent the document to
                    // the tax authority (which may then hold it).
                    const bool entregue = taxauthority::PedidosEnviadosAT() != pedidos;
                    if (numero.empty() || numero.size() != 8) {
                        write.rollbackTrans();
                        if (!cs.gErroDescricao.empty()) throw Recusa{cs.gErroNumero, cs.gErroDescricao};
                        throw Recusa{0, numero.empty() ? cs.gMsgErro : numero};
                    }
                    try {
                        write.commitTrans();
                    } catch (const std::exception&) {
                        // The failure in our words (the server's reason when
                        // it gave the commit up).
                        frame::Failure falha = frame::failureOf(std::current_exception());
                        if (auto servidor = db::serverGiveUp()) falha.text = *servidor;
                        try {
                            write.rollbackTrans();
                        } catch (...) {
                        }
                        // When nothing was sent, nothing is left of the
                        // refused finalization.
                        if (!entregue) throw;
                        // When the document was sent, the tax authority may
                        // hold it under a number that is not stored (the
                        // next finalize gives the document that number again
                        // and sends it again): the failed commit is put in
                        // the activity log, on the reading connection,
                        // outside the lost transaction, and the answer says
                        // so.
                        const std::string ano = d.Data.substr(0, 4);
                        frame::RegistaLogGeral(read, "FC", "E", tipo, numero, ano, "", terceiro,
                                               "Documento entregue à AT e não gravado: " + falha.text,
                                               "Falha na gravação após comunicação à AT", Currency(), "", true);
                        db::resetServerGiveUp();
                        throw Recusa{falha.number, "O documento " + tipo + " " + ano + "/" + numero +
                                                       " foi entregue à AT mas não ficou gravado: " + falha.text};
                    }
                    // The document is finalized and committed; the answer is
                    // the document as the query reads it back. When that read
                    // fails (a kind that is not the draft's, a lost
                    // connection) the answer carries the read's own error,
                    // never a success without totals: the host then reads the
                    // document again by its DocID.
                    std::shared_ptr<cInvoice> lido;
                    try {
                        std::string w1, w2, w3, w4, w5, w6, w7, w8, w9, w10, w11, w12;
                        bool b1 = false, b2 = false;
                        auto lista = Docs_Get(Server, Login, Password, Database, TipoDoc, InvoiceID, w1, w2, w3, w4,
                                              w5, w6, w7, w8, b1, w9, b2, w10, w11);
                        if (!lista) raise(err::ObjectRequired);
                        lido = lista->Item(Variant(std::int32_t{1}));
                    } catch (...) {
                        const frame::Failure e = frame::failureOf(std::current_exception());
                        lido = std::make_shared<cInvoice>();
                        frame::setError(*lido, e.number, e.text);
                    }
                    result = lido;
                    return;
                }
                if (NewState == "deleted") {
                    write.beginTrans();
                    // The lines are read inside the transaction: a
                    // finalization that ran since the draft was read has
                    // closed it, and its lines now belong to a signed
                    // document.
                    std::vector<std::pair<std::int32_t, std::string>> linhas;
                    bool fechado = false;
                    {
                        db::Recordset rs = write.openRecordset(
                            "Select NumRegisto, Identifica, Numero From MovProduto Where DocID = ?", {InvoiceID});
                        for (; !rs.eof(); rs.moveNext()) {
                            fechado = fechado || !db::textOrEmpty(rs.value("Numero")).empty();
                            linhas.emplace_back(rs.value("NumRegisto").toInt32(),
                                                db::textOrEmpty(rs.value("Identifica")));
                        }
                    }
                    if (fechado) {
                        write.rollbackTrans();
                        throw Recusa{-10, "Documento já encerrado"};
                    }
                    // Only open lines go, each with its other taxes.
                    for (const auto& [numRegisto, identifica] : linhas) {
                        const std::int64_t gone = write.execute(
                            "Delete From MovProduto Where NumRegisto = ? And IsNull(Numero, '') = ''", {numRegisto});
                        if (gone == 0) {
                            write.rollbackTrans();
                            throw Recusa{-10, "Documento já encerrado"};
                        }
                        write.execute("Delete From ImpostosMovProduto Where Identifica = ?", {identifica});
                    }
                    write.commitTrans();
                    result = std::make_shared<cInvoice>();
                    return;
                }
                throw Recusa{0, std::string(kEstadoInvalido)};
            } catch (const Recusa& r) {
                auto fresh = std::make_shared<cInvoice>();
                frame::setError(*fresh, r.code, r.text);
                result = fresh;
            }
        },
        [&](std::int32_t number, const std::string& text) {
            auto fresh = std::make_shared<cInvoice>();
            frame::setError(*fresh, number, text);
            result = fresh;
        });
    return result;
}

} // namespace wcv
