// Lines, header, exemption reasons and control seal of a working document.
#include "orders/working_document.hpp"

#include "authority/atcud.hpp"
#include "authority/atcud.hpp"
#include "fiscal/doc_number.hpp"
#include "fiscal/process_class.hpp"
#include "fiscal/signature.hpp"
#include "fiscal/tax_codes.hpp"
#include "fiscal/signature_text.hpp"
#include "frame/call_state.hpp"
#include "frame/record_helpers.hpp"
#include "util/ediv.hpp"
#include "util/text_chars.hpp"

namespace wcv::orders {

namespace {

// A text column of the seal: as stored, Null as the empty text; a date
// column in its stored "yyyy-mm-dd" form.
std::string textValue(const Variant& v) {
    if (v.isNull() || v.isEmpty()) return {};
    if (v.type() == VarType::Date) {
        const Date d = v.toDate();
        // A date at midnight gives the same text as a text column holding "2024-03-05", so the
        // sealed text does not depend on which of the two types the column has.
        return d.isoTime() == "00:00:00" ? d.isoDate() : d.isoDate() + " " + d.isoTime();
    }
    return v.toString();
}

// Ends the header part and each line part of the seal text: a document with two lines holds it
// three times.
const char* const kSep = "#§§§§§#";

} // namespace

namespace selo {
std::string money(Currency c) { return text::trim(gEDiv().CurToSQL(c)); }
std::string stamp(const Date& d) { return d.isoDateTime(); }
// "ABC" gives "[ABC]§" and an empty value "[]§", so an empty field still marks its place in the
// seal text.
std::string framed(std::string_view value) { return "[" + std::string(value) + "]§"; }
} // namespace selo

// Queues one line's insert on the transaction. The caller's record is changed: a blank Identifica
// gets a new GUID, which stays in it afterwards. Descricao is cut to 50 characters in the row
// only; the error text uses the full one.
bool GravaLinhaProcesso(db::Connection&, db::Connection& connTrans, ProcessLine& l) {
    if (text::isBlank(l.Identifica)) l.Identifica = frame::NovoGUID();
    // Sent behind: the lines of a document go together, with the
    // transaction's next statement; one that fails then fails the whole.
    connTrans.executeBehind(
        "Insert Into MovProcessosLinhas (Tipo, Numero, Ano, Identifica, Produto, Descricao, Preco, Quantidade, "
        "ValorIliquido, ValorIva, ValorDesconto, TabIva, TaxaIva, DescontoPer1, DescontoPer2, DescontoPer3, "
        "ValDesconto1, ValDesconto2, ValDesconto3, TaxaIRS, IncidIRS, ValorIRS, Unidade, ObsLinha, OrigemData, "
        "OrigemSeccao, Referencias, CampoAuxiliar1, CampoAuxiliar2, CampoAuxiliar3, ImpostoSujeitoIVA, ImpostoIVA, "
        "ImpostoNaoSujeitoIVA) Values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
        "?, ?, ?, ?, ?, ?, ?)",
        {l.Tipo, l.Numero, l.Ano, l.Identifica, l.Produto, text::left(l.Descricao, 50), l.Preco, l.Quantidade,
         l.ValorIliquido, l.ValorIva, l.ValorDesconto, l.TabIva, l.TaxaIva, l.DescontoPer1, l.DescontoPer2,
         l.DescontoPer3, l.ValDesconto1, l.ValDesconto2, l.ValDesconto3, l.TaxaIRS, l.IncidIRS, l.ValorIRS, l.Unidade,
         l.ObsLinha, l.OrigemData, l.OrigemSeccao, l.Referencias, l.CampoAuxiliar1, l.CampoAuxiliar2,
         l.CampoAuxiliar3, l.ImpostoSujeitoIVA, l.ImpostoIVA, l.ImpostoNaoSujeitoIVA},
        "Não foi possível registar o produto " + l.Descricao);
    // True says that the insert was queued, not that the row was accepted; a failure comes up with
    // a later statement on connTrans.
    return true;
}

// Checks, signs, inserts and seals a document's header, in this order. The seal counts and reads
// the document's lines, so they have to be written before this call to be covered by it. A refusal
// returns false with its message in gMsgErro. Data must begin with the four-digit year, as ano is
// cut from it.
bool GravaCabecalhoProcesso(db::Connection& conn, db::Connection& connTrans, const ProcessHeader& h) {
    frame::CallState& cs = frame::callState();
    const std::string ano = h.Data.substr(0, 4);
    {
        db::Recordset rs = conn.openRecordset(
            "Select NumRegisto From MovProcessos With (NoLock) Where Tipo = ? And Numero = ? And Ano = ?",
            {h.Tipo, h.Numero, ano});
        if (!rs.eof()) {
            cs.gMsgErro = "Documento já existente!\r\nTipo: " + h.Tipo + "\r\n Número: " + h.Numero + "\r\nAno: " + ano;
            return false;
        }
    }

    const Variant cae = gEDiv().GetFieldValue(conn, "Select CAEEmpresa from ParamGeral", "CAEEmpresa");
    // One server time serves the signature, DataSys and Estado_DataSys, so that the three agree;
    // separate readings could differ.
    const Date dataSys = frame::DataHoraServidor(conn);

    // A rate without its SAF-T type and code would be left out of the QR
    // code: nothing is signed.
    if (std::string falta = fiscal::TaxaSemCodigoSaft(conn, h.TabIvaN); !falta.empty()) {
        cs.gMsgErro = falta;
        return false;
    }

    std::string hash, nota;
    int hashControl = 0;
    std::string sysText = conv::formatDate(dataSys);
    // The outputs hash, hashControl and nota go into the row below. On failure nota is appended to
    // the message and the insert is never reached.
    const bool signedOk = fiscal::AssinaDocumentoProcessos(hash, hashControl, nota, connTrans, h.Tipo, h.Numero,
                                                           h.Data, sysText, h.TotalDoc, true, Variant(h.ValorIRS));
    if (!signedOk) {
        cs.gMsgErro = "Não foi possível Gerar a Assinatura.\r\n" + nota;
        return false;
    }
    // Stored as VersaoApp, which TextoSeloProcesso reads back to decide whether the seal covers
    // NumDocAT.
    const std::string versao = frame::ObtemCampo(conn, "Actualiza", "Versao", "", "");
    const std::string classe = fiscal::ClassificaTipoProcesso(h.Tipo);
    const std::string numDocAT = fiscal::ObtemNumDocAT(classe, h.Tipo, h.Numero, h.Data);
    const std::string atcud = authority::ObtemATCUD(conn, h.Tipo, h.Numero, h.Data, false);

    // Sent behind: it goes with the exemption reasons' read of the new row.
    connTrans.executeBehind(
        "Insert Into MovProcessos (Tipo, Numero, Data, Ano, OrigemNumero, OrigemAuto, OrigemData, Entidade, Descricao, "
        "Morada, Localidade, CodPostal, Pais, Deferencia, Contribuinte, Vendedor, Valor, IVA, Desconto, TotalDoc, "
        "Valor1, Valor2, Valor3, Valor4, Desconto1, Desconto2, Desconto3, Desconto4, ValIva1, ValIva2, ValIva3, "
        "ValIva4, TaxIva1, TaxIva2, TaxIva3, TaxIva4, TabIva1, TabIva2, TabIva3, TabIva4, ObservaExt, Observa, "
        "Armazem, IncidIRS, ValorIRS, TabIva1MotivoIse, TabIva2MotivoIse, TabIva3MotivoIse, TabIva4MotivoIse, "
        "Adjudicado, SujeitoPassivo, TipoRetencao, MotivoRetencao, CAEEmpresa, CtrlTFS, Utilizador, DataSys, Estado, "
        "Estado_DataSys, Estado_Motivo, Estado_Utilizador, Hash, HashControl, NotaCertificacao, VersaoApp, "
        "Hash_Varno, TipoMovClassifica, NumDocAT, QRCode, ATCUD) Values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
        "?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
        "?, ?, ?, ?, 0, ?, ?, 'N', ?, '', ?, ?, ?, ?, ?, '', ?, ?, '', ?)",
        {h.Tipo,        h.Numero,       h.Data,         ano,           h.OrigemNumero, h.OrigemAuto,
         h.OrigemData,  h.Entidade,     h.Descricao,    h.Morada,      h.Localidade,   h.CodPostal,
         h.Pais,        h.Deferencia,   h.Contribuinte, h.Vendedor,    h.Valor,        h.IVA,
         h.Desconto,    h.TotalDoc,     h.ValorN[0],    h.ValorN[1],   h.ValorN[2],    h.ValorN[3],
         h.DescontoN[0], h.DescontoN[1], h.DescontoN[2], h.DescontoN[3], h.ValIvaN[0],  h.ValIvaN[1],
         h.ValIvaN[2],  h.ValIvaN[3],   h.TaxIvaN[0],   h.TaxIvaN[1],  h.TaxIvaN[2],   h.TaxIvaN[3],
         h.TabIvaN[0],  h.TabIvaN[1],   h.TabIvaN[2],   h.TabIvaN[3],  h.ObservaExt,   h.Observa,
         h.Armazem,     h.IncidIRS,     h.ValorIRS,     h.MotivoN[0],  h.MotivoN[1],   h.MotivoN[2],
         h.MotivoN[3],  h.Adjudicado,   h.SujeitoPassivo, h.TipoRetencao, h.MotivoRetencao,
         cae.isEmpty() ? Variant(Null) : cae, h.Utilizador, dataSys, dataSys, h.Utilizador, hash,
         static_cast<std::int32_t>(hashControl), nota, versao, classe, numDocAT, atcud},
        "Não foi possível registar o documento " + h.Tipo + " nº " + h.Numero + " em " + h.Data);

    // The row starts with an empty Hash_Varno, which the seal step fills. This step and the next
    // both read the row back, so neither can come before the insert.
    PreencheMotivosIsencaoProcesso(conn, connTrans, h.Tipo, h.Numero, ano);
    const std::string seal = GeraSeloControloProcesso(conn, connTrans, h.Tipo, h.Numero, ano, true);
    // By now the insert has gone out on connTrans, unlike in the refusals above. After this false
    // the transaction has to be rolled back if no unsealed document is to remain.
    if (text::isBlank(seal)) {
        cs.gMsgErro = "Não foi possível Gerar a Assinatura [Varno].";
        return false;
    }
    return true;
}

// Fills missing exemption reasons in a row that already exists, and returns silently when there is
// none. The reasons come either from the document type or from the VAT codes, never from both.
void PreencheMotivosIsencaoProcesso(db::Connection& conn, db::Connection& connTrans, const std::string& Tipo,
                                    const std::string& Numero, const std::string& Ano) {
    std::array<std::string, 4> codes, reasons, found;
    {
        // Read on connTrans, because the new row belongs to that transaction and this statement
        // also pushes out the queued insert. The block closes the recordset before the update is
        // queued on the same connection.
        db::Recordset rs = connTrans.openRecordset(
            "Select TabIva1, TabIva2, TabIva3, TabIva4, TabIva1MotivoIse, TabIva2MotivoIse, TabIva3MotivoIse, "
            "TabIva4MotivoIse From MovProcessos Where Tipo = ? And Numero = ? And Ano = ?",
            {Tipo, Numero, Ano});
        if (rs.eof()) return;
        for (int i = 0; i < 4; ++i) {
            codes[i] = textValue(rs.value("TabIva" + std::to_string(i + 1)));
            reasons[i] = textValue(rs.value("TabIva" + std::to_string(i + 1) + "MotivoIse"));
        }
    }
    bool allBlank = true;
    for (const auto& c : codes) allBlank = allBlank && text::isBlank(c);
    // A document without any VAT code has no slot to look up, so its type gives the reason, which
    // goes into the first slot and replaces what stood there.
    if (allBlank) {
        found[0] = frame::ObtemCampo(conn, "TabTipoMov", "MotivoIseIVA", "Codigo", Tipo);
    } else {
        // Only a slot with a code and no reason is looked up, and only a zero rate can yield one.
        // With codes "1", "", "4" and "" and a reason already in the third slot, only "1" is
        // looked up.
        for (int i = 0; i < 4; ++i)
            if (!text::isBlank(codes[i]) && text::isBlank(reasons[i]))
                found[i] = frame::ObtemCampo(conn, "TabIva", "MotivoIseIva", "Codigo", codes[i], " and Taxa = 0");
    }
    if (text::isBlank(found[0] + found[1] + found[2] + found[3])) return;
    // The update writes all four columns at once, so a slot with nothing found must carry its old
    // reason along.
    for (int i = 0; i < 4; ++i)
        if (!found[i].empty()) reasons[i] = found[i];
    connTrans.executeBehind("Update MovProcessos Set TabIva1MotivoIse = ?, TabIva2MotivoIse = ?, "
                            "TabIva3MotivoIse = ?, TabIva4MotivoIse = ? Where Tipo = ? And Numero = ? And Ano = ?",
                            {reasons[0], reasons[1], reasons[2], reasons[3], Tipo, Numero, Ano},
                            "Não foi possível registar os motivos de isenção do documento " + Tipo + " nº " + Numero);
}

// Builds the plain text a seal is made from, reading the header and then the lines. The choice,
// order and format of the fields are fixed: a change here gives another text for documents already
// sealed. Hash_Varno is left out, so storing the seal does not alter the text. With no header and
// no lines the result is empty.
std::string TextoSeloProcesso(db::Connection& conn, const std::string& Tipo, const std::string& Numero,
                              const std::string& Ano) {
    std::string s;
    auto text = [&](const Variant& v) { s += selo::framed(textValue(v)); };
    auto money = [&](const Variant& v) { s += selo::framed(selo::money(v.toCurrency())); };
    auto number = [&](const Variant& v) { s += selo::framed(std::to_string(v.toInt32())); };
    auto stamp = [&](const Variant& v) { s += selo::framed(selo::stamp(v.toDate())); };
    {
        // The header, and the count of its lines in the header's statement.
        db::Recordset h = conn.openRecordset(
            "Select H.*, (Select Count(L.NumRegisto) From MovProcessosLinhas L With (NoLock) Where L.NumRegisto > 0 "
            "And L.Tipo = ? And L.Numero = ? And L.Ano = ?) As MContaLinhas From MovProcessos H With (NoLock) "
            "Where H.Tipo = ? And H.Numero = ? And H.Ano = ?",
            {Tipo, Numero, Ano, Tipo, Numero, Ano});
        if (!h.eof()) {
            const Variant contadas = h.value("MContaLinhas");
            const std::int32_t linhas = contadas.isNull() ? 0 : contadas.toInt32();
            for (const char* c : {"Tipo", "Numero", "Data", "Entidade", "Descricao", "Morada", "Localidade",
                                  "CodPostal", "Pais", "Deferencia", "Contribuinte"})
                text(h.value(c));
            for (const char* c : {"Valor", "IVA", "Desconto", "TotalDoc", "Valor1", "Valor2", "Valor3", "Valor4",
                                  "Desconto1", "Desconto2", "Desconto3", "Desconto4", "ValIva1", "ValIva2",
                                  "ValIva3", "ValIva4", "TaxIva1", "TaxIva2", "TaxIva3", "TaxIva4"})
                money(h.value(c));
            for (const char* c : {"TabIva1", "TabIva2", "TabIva3", "TabIva4", "ObservaExt", "Observa", "Armazem"})
                text(h.value(c));
            money(h.value("IncidIRS"));
            money(h.value("ValorIRS"));
            for (const char* c : {"TabIva1MotivoIse", "TabIva2MotivoIse", "TabIva3MotivoIse", "TabIva4MotivoIse"})
                text(h.value(c));
            number(h.value("SujeitoPassivo"));
            for (const char* c : {"TipoRetencao", "MotivoRetencao", "CAEEmpresa", "Utilizador"}) text(h.value(c));
            stamp(h.value("DataSys"));
            // The state columns are part of the text, so a document whose Estado changes needs its
            // seal generated again to match.
            text(h.value("Estado"));
            stamp(h.value("Estado_DataSys"));
            text(h.value("Estado_Motivo"));
            text(h.value("Estado_Utilizador"));
            number(h.value("HashControl"));
            text(h.value("NotaCertificacao"));
            const Variant versao = h.value("VersaoApp");
            text(versao);
            // The test uses the version stored with the document, not the running one, so a
            // document stored under a lower version keeps a text without NumDocAT.
            if (fiscal::VersaoValor(versao.toString()) >= 400000475LL) text(h.value("NumDocAT"));
            s += selo::framed(std::to_string(linhas));
            s += kSep;
        }
    }
    // Sorting by NumRegisto makes the text repeatable; without it the server may return the same
    // lines in another order and the text would differ.
    db::Recordset l = conn.openRecordset("Select * From MovProcessosLinhas With (NoLock) Where Tipo = ? And Numero = ? "
                                         "And Ano = ? Order By NumRegisto",
                                         {Tipo, Numero, Ano});
    for (; !l.eof(); l.moveNext()) {
        for (const char* c : {"Produto", "Descricao", "Unidade", "ObsLinha"}) text(l.value(c));
        for (const char* c : {"Preco", "Quantidade", "ValorIliquido", "ValorDesconto", "ValorIva"}) money(l.value(c));
        text(l.value("TabIva"));
        for (const char* c : {"TaxaIva", "DescontoPer1", "DescontoPer2", "DescontoPer3", "ValDesconto1",
                              "ValDesconto2", "ValDesconto3", "TaxaIRS", "IncidIRS", "ValorIRS"})
            money(l.value(c));
        s += kSep;
    }
    return s;
}

// Makes the seal from the stored rows and returns it. With Grava false nothing is written, so a
// seal can be worked out again without touching the document.
std::string GeraSeloControloProcesso(db::Connection& conn, db::Connection& connTrans, const std::string& Tipo,
                                     const std::string& Numero, const std::string& Ano, bool Grava) {
    // The read goes through conn, and With (NoLock) lets it see rows that connTrans has sent but
    // not yet committed.
    const std::string plain = TextoSeloProcesso(conn, Tipo, Numero, Ano);
    std::string seal;
    if (!text::isBlank(plain)) {
        auto c = gEDiv().Encrypt_Novo(plain);
        // A missing result from the cipher raises before the update, so no empty seal is stored in
        // its place.
        if (!c) raise(err::InternalError, "Não foi possível cifrar o selo de controlo: a chave de cifra não está definida.");
        seal = *c;
    }
    // Queued like the inserts, so the caller can have the seal before the row holds it.
    if (Grava)
        connTrans.executeBehind("Update MovProcessos Set Hash_Varno = ? Where Tipo = ? And Numero = ? And Ano = ?",
                                {seal, Tipo, Numero, Ano},
                                "Não foi possível gravar o selo de controlo do documento " + Tipo + " nº " + Numero);
    return seal;
}

} // namespace wcv::orders
