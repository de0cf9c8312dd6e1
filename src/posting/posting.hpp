// Posting of client documents: the client-account header (MovCliente) with
// its signature, fiscal identifiers, control seal and enciphered control
// record; the cash movement of a payment (MovCaixa); and the closing of a
// draft's open lines into a numbered document.
//
// Every routine works on the caller's writing connection inside the caller's
// transaction: none begins, commits or rolls back, and a failing statement is
// raised so that the caller rolls everything back. Refusals without an error
// are answered as the routine says, with the reason in the call state's
// failure slots (gMsgErro, gErroNumero, gErroDescricao).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/db/db.hpp"
#include "wcorvelin/automation.hpp"

namespace wcv::posting {

// Further totals and texts of a document handed to the header writer.
struct TotaisDocumento {
    Currency DescontoFinanceiroPerc;
    Currency DescontoFinanceiro;
    Currency Valor;
    Currency Desconto;
    Currency Iva;
    std::int16_t IvaFixo = 0;
    std::string SerieRecuperado;
    std::string NumeroRecuperado;
    std::string DataPrint;
    Currency TotalDocPrint;
    std::string TabIva1MotivoIse, TabIva2MotivoIse, TabIva3MotivoIse, TabIva4MotivoIse;
    std::string Saft_MovementComments;

    // The per-document members cleared once a header has been dealt with.
    void limpaPorDocumento();
};

// The arguments of the header writer, by name. Members marked "written back"
// receive the defaults and computed values, as the caller's variables would.
struct MovClienteArgs {
    std::string Origem;
    std::string Codigo;
    std::string Descricao, Morada, Local, CodPostal, Deferencia;
    std::string Data;
    std::string Afecta;
    std::string Modulo;
    std::string Tipo;
    std::string Numero;   // written back when blank
    std::string Ano;      // written back when blank
    std::string Vendedor; // written back when blank
    std::string PagaComo; // written back when blank
    Currency CondPag;
    std::string DataVenc; // written back when empty
    Currency Valor[4];    // written back (other taxes added)
    Currency Desconto[4];
    Currency ValIva[4]; // written back
    std::string TabIva[4];
    Currency TaxIva[4];
    Currency DescFinVal, DescFinPer;
    Currency TotalDoc; // written back
    std::string ObservaExt, Observa;
    std::string Armazem; // written back when blank
    std::string Cambio;  // written back when empty
    Currency ValCambio;  // written back when 0
    std::string CodigoMorada; // written back when blank
    std::string Contribuinte;
    Currency IncidIRS, ValorIRS;
    std::string Utilizador; // written back when blank
    std::string Carga, Descarga, Matricula;
    std::string Cobrador; // written back when blank
    Currency Juro, ImpSelo;
    std::string Pais;
    // The caller seals the document itself once it has written the rest of
    // it in the same transaction: the header writer does not seal a header
    // that is about to change.
    bool SelaDepois = false;
    // Written back: the system time the header was stored with (DataSys).
    Variant DataSys;
};

// Codes and texts of the header refusals that the fiscal checks do not
// describe themselves.
inline constexpr std::int32_t kErroClienteInexistente = -10;
inline constexpr std::string_view kTextoClienteInexistente = "Cliente não encontrado";
inline constexpr std::int32_t kErroCabecalhoExistente = -12;
inline constexpr std::string_view kTextoCabecalhoExistente = "Já existe um documento com este tipo, número e ano";

// Writes the client-account header of one document. Answers the document
// number when the header was written; the empty text when a check refuses,
// the client does not exist or a header with the key exists (the reason is
// in the failure slots). Errors reach the caller.
std::string GravaMovCliente(db::Connection& conn, MovClienteArgs& a, TotaisDocumento& Totais);

// The posting control record: the six-field control text of a header.
std::string TextoControloMovCliente(std::int32_t NumRegisto, std::string_view Tipo, std::string_view Numero,
                                    std::string_view Data, Currency Total, const Date& DataHora);

// Enciphers the control text with the installation's general key and inserts
// it into ConfigCC on `conn`. Raises when the record cannot be made or
// stored, so that the document is never posted without its control record.
void GravaControloMovCliente(db::Connection& conn, std::int32_t NumRegisto, std::string_view Tipo,
                             std::string_view Numero, std::string_view Data, Currency Total, const Date& DataHora);

// The arguments of the cash-movement writer.
struct MovCaixaArgs {
    std::string Origem;
    std::string Caixa;
    std::string Data;
    std::string Afecta;
    std::string Tipo, Numero;
    std::string PagaComo;
    Currency Valor[4], Desconto[4], ValIva[4];
    std::string TabIva[4];
    Currency TaxIva[4];
    Currency ValorTotal;
    std::string Observa;
    std::string Cambio;  // written back when blank
    std::string Armazem; // written back when blank
    std::string NomeEntidade;
    Date DataSys; // the zero date asks for the server's clock
    std::string IdentificaMovBanco;
};

// Writes the cash movement of a document for one payment kind. True only
// when a row was written and its stored total equals ValorTotal; False for a
// type that moves no cash ("NA" in any letter case, spaces around), for an
// existing movement of the same key, or for a total that the conversion or
// the cash rounding changed (the row is then written). Errors reach the
// caller.
bool GravaMovCaixa(db::Connection& conn, MovCaixaArgs& a);

// True when no item of the draft's own open lines (client, type, user,
// DocID) sums to a negative quantity; `Codigo` receives the first offending
// item. A query that fails is raised, never read as a refusal.
bool VerificaQuantidadesNegativas(db::Connection& conn, std::string_view Tipo, std::string_view Utilizador,
                                  std::string_view CliFor, std::string_view Terceiro, std::string_view DocID,
                                  std::int16_t SoSeleccionadas, std::string& Codigo);

// The texts of a draft being closed.
struct DocumentoAberto {
    std::string Terceiro;
    std::string Tipo;
    std::string DocID;
    std::string Data; // written back when blank
    std::string PagaComo; // written back
    std::string Observa;
    std::string MotivoIsencao;
    std::string DataVenc; // written back
    std::string CliNome, CliContrib, CliMorada, CliCodPost, CliLocal, CliPais;
};

// The texts of the closing's own refusals (the "ex_" results).
namespace textos {
inline constexpr std::string_view kQuantidadesNegativas =
    "ex_O total da quantidade de cada um dos produtos faturados não pode ser menor que zero!";
inline constexpr std::string_view kMaisDeQuatroIva =
    "ex_Não é possível encerrar este documento porque o mesmo contém mais do que quatro códigos do IVA.";
inline constexpr std::string_view kMotivosIsencao = "ex_Motivos de Isenção não preenchidos!";
inline constexpr std::string_view kMotivoM08 =
    "ex_O motivo de isenção M08 não pode ser utilizado a partir de 01/01/2023";
inline constexpr std::string_view kSemNumeroLivre =
    "ex_Não foi possível obter um número livre para o documento deste tipo.";
inline constexpr std::string_view kDocumentoNaoEncontrado = "Documento não encontrado";
} // namespace textos

// Closes the draft's open lines into a numbered document on `conn2` (the
// writing connection, inside the caller's transaction), reading on `conn`.
// Answers the 8-digit number on success, a text beginning "ex_" for its own
// refusals, or the empty text with the reason in the failure slots.
std::string FechaDocumentoAberto(db::Connection& conn, db::Connection& conn2, DocumentoAberto& d);

// The hand-over of a numbered document to the tax authority's real-time
// communication. Sends nothing when the company settings switch it off, and
// says so in `MsgRetorno`. Never raises.
void EntregaDocumentoAT(db::Connection& conn, db::Connection& conn2, std::string_view Tipo,
                        std::string_view Numero, std::string_view Ano, std::string& MsgRetorno);

// Text of a hand-over that did not take place because the company settings
// switch real-time communication off.
inline constexpr std::string_view kComunicacaoDesligada = "Comunicação em tempo real com a AT desligada.";

} // namespace wcv::posting
