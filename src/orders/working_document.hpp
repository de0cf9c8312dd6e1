// A working document made from an order: its lines (MovProcessosLinhas), its
// header (MovProcessos) signed in the chain of its type and year, stamped with
// its class, tax-authority number and ATCUD, completed with its VAT-exemption
// reasons and sealed with its control seal.
//
// Every write goes through `connTrans`, which holds the caller's open
// transaction; the reads that must see those uncommitted rows (the header's
// existence check, the control seal's reads of header and lines) run on the
// reading connection `conn` With (NoLock). The routines trap no error: a
// database failure reaches the caller, which rolls its transaction back.
// The writes are sent behind (db::Connection::executeBehind): inside the
// transaction they go with the next statement, and one that fails then fails
// the whole transaction with the words of what it was writing.
#pragma once

#include <array>
#include <string>

#include "platform/db/db.hpp"
#include "wcorvelin/automation.hpp"

namespace wcv::orders {

struct ProcessLine {
    std::string Tipo, Numero, Ano, Identifica, Produto, Descricao;
    Currency Preco, Quantidade, ValorIliquido, ValorIva, ValorDesconto;
    std::string TabIva;
    Currency TaxaIva, DescontoPer1, DescontoPer2, DescontoPer3, ValDesconto1, ValDesconto2, ValDesconto3, TaxaIRS,
        IncidIRS, ValorIRS;
    std::string Unidade, ObsLinha, OrigemData, OrigemSeccao, Referencias;
    Currency ImpostoSujeitoIVA, ImpostoNaoSujeitoIVA, ImpostoIVA;
    std::string CampoAuxiliar1, CampoAuxiliar2, CampoAuxiliar3;
};

// Adds one line; a blank Identifica is given a new GUID (written back);
// Descricao is cut to its first 50 characters. True once saved.
bool GravaLinhaProcesso(db::Connection& conn, db::Connection& connTrans, ProcessLine& l);

struct ProcessHeader {
    std::string Tipo, Numero, Data, OrigemNumero, OrigemData, OrigemAuto, Entidade, Descricao, Morada, Localidade,
        CodPostal, Pais, Deferencia, Contribuinte;
    Currency Valor, IVA, Desconto, TotalDoc;
    std::array<Currency, 4> ValorN, DescontoN, ValIvaN, TaxIvaN;
    std::array<std::string, 4> TabIvaN, MotivoN;
    std::string ObservaExt, Observa, Utilizador, Armazem;
    Currency IncidIRS, ValorIRS;
    std::int16_t SujeitoPassivo = 0;
    std::string TipoRetencao, MotivoRetencao;
    std::int16_t Adjudicado = 0;
    std::string Vendedor;
};

// Writes, signs, stamps, completes and seals the header. False, with the
// reason in the call state's gMsgErro, when a header of that key exists, the
// signing refuses, or the seal comes out empty.
bool GravaCabecalhoProcesso(db::Connection& conn, db::Connection& connTrans, const ProcessHeader& h);

// Fills the missing VAT-exemption reasons of the header's slots.
void PreencheMotivosIsencaoProcesso(db::Connection& conn, db::Connection& connTrans, const std::string& Tipo,
                                    const std::string& Numero, const std::string& Ano);

// The plain text of the control seal of a working document as its rows read
// on `conn` now.
std::string TextoSeloProcesso(db::Connection& conn, const std::string& Tipo, const std::string& Numero,
                              const std::string& Ano);

// The enciphered control seal ("" when the plain text is blank); stored in
// Hash_Varno through `connTrans` when `Grava`.
std::string GeraSeloControloProcesso(db::Connection& conn, db::Connection& connTrans, const std::string& Tipo,
                                     const std::string& Numero, const std::string& Ano, bool Grava);

// Value forms of the seal.
namespace selo {
std::string money(Currency c); // "1234.5", "-0.1", "0"
std::string stamp(const Date& d); // "yyyy-mm-ddTHH:mm:ss"
std::string framed(std::string_view value); // "[value]§"
} // namespace selo

} // namespace wcv::orders
