// Docs.Order_ChangeState: an order deleted, or finalized into a working
// document.
#include "fiscal/movement_rules.hpp"
#include "frame/call_state.hpp"
#include "frame/public_call.hpp"
#include "frame/record_helpers.hpp"
#include "orders/conversion.hpp"
#include "orders/order_create.hpp"
#include "util/ediv.hpp"
#include "util/text_chars.hpp"
#include "wcorvelin/docs.hpp"

namespace wcv {

namespace {

// The words of a deletion's write that fails when it goes.
constexpr std::string_view kNaoApagada = "Não foi possível apagar a encomenda";

struct Answer {
    std::int32_t code;
    std::string text;
};

} // namespace

std::shared_ptr<cInvoice> Docs::Order_ChangeState(const std::string& Server, const std::string& Login,
                                                  const std::string& Password, const std::string& Database,
                                                  std::string& OrderID, std::string& NewState) {
    NewState = text::lower(NewState);
    auto result = std::make_shared<cInvoice>();
    frame::run(
        *sql_, {Server, Login, Password, Database},
        [&](frame::PublicCall& call) {
            if (text::trim(OrderID).empty()) {
                frame::setError(*result, -100, "Documento não encontrado.");
                return;
            }
            db::Connection& conn = call.open();
            db::Connection& connTrans = call.open();

            std::string webSVar;
            bool converted = false;
            {
                db::Recordset rs = conn.openRecordset(
                    "Select IsNull(M.Numero, '') As Numero, IsNull(CliMovEnc.WebSVar, '') As WebSVar "
                    "From CliMovEnc With (NoLock) Left Outer Join MovProcessos M With (NoLock) On M.Tipo = "
                    "CliMovEnc.Tipo And M.OrigemNumero = CliMovEnc.NumEnc Where CliMovEnc.NumEnc = ?",
                    {OrderID});
                if (rs.eof()) {
                    frame::setError(*result, -10, "Documento não encontrado");
                    return;
                }
                converted = !rs.value("Numero").toString().empty();
                webSVar = rs.value("WebSVar").toString();
            }
            if (NewState != "deleted" && NewState != "finalized" && NewState != "final") {
                frame::setError(*result, -10, "As operações permitidas são deleted e finalized");
                return;
            }
            if ((NewState == "finalized" || NewState == "final") && converted) {
                frame::setError(*result, -10, "Documento já encerrado");
                return;
            }
            const std::string data = gEDiv().pData(Variant(frame::DataHoraServidor(conn)), false, false);
            if (!fiscal::ValidaSerieAT(conn, orders::TipoEncomenda(data), data, 0)) {
                frame::setError(*result, -20, frame::callState().gMsgErro);
                return;
            }

            if (NewState == "finalized") {
                const std::string motivo = InfoAdd_Parse(webSVar).IseIva;
                std::string msg;
                if (!orders::ConverteEncomendaEmProcesso(conn, connTrans, OrderID, true, msg, motivo)) {
                    frame::setError(*result, -100, msg);
                    return;
                }
                db::Recordset rs = conn.openRecordset(
                    "Select M.Numero As Numero, M.Tipo As Tipo, M.Ano As Ano, M.Data As Data From MovProcessos M "
                    "With (NoLock) Inner Join CliMovEnc With (NoLock) On CliMovEnc.Tipo = M.Tipo Where "
                    "CliMovEnc.NumEnc = ? And M.OrigemNumero = ?",
                    {OrderID, OrderID});
                if (rs.eof()) {
                    frame::setError(*result, -10, "Documento não encontrado");
                    return;
                }
                result->typee = rs.value("Tipo").toString();
                result->IDate = db::isoDateOrEmpty(rs.value("Data"));
                result->sequence_number =
                    result->typee + " " + rs.value("Ano").toString() + "/" + rs.value("Numero").toString();
            } else if (NewState == "deleted") {
                connTrans.beginTrans();
                // Both go in one round trip before the commit.
                connTrans.executeBehind("Delete From CliMovEnc Where NumEnc = ?", {OrderID}, kNaoApagada);
                connTrans.executeBehind("Delete From CliLinEnc Where NumEnc = ?", {OrderID}, kNaoApagada);
                connTrans.commitTrans();
            } else {
                // "final" on an open order: told as a refusal with a code of
                // its own, so that it never reads as success.
                frame::setError(*result, -10,
                                "Só pode mudar o estado dos documentos de 'draft' para 'finalized' ou de 'draft' "
                                "para 'deleted'. As restantes operações têm que ser executadas no WCorvelin!");
            }
        },
        [&](std::int32_t code, const std::string& text) {
            result->int_Error = true;
            result->int_ErrorCode = code;
            result->int_ErrorDesc = text;
        });
    return result;
}

} // namespace wcv
