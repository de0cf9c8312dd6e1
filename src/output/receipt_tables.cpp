// The receipt work tables that receipt layouts read while they print:
// TransaAtrib (the documents linked to the printed one) and recibos (its
// header). Each print writes only the rows of its own document, so prints of
// different documents never remove or mix each other's rows.
#include <cstdlib>
#include <optional>

#include "fiscal/doc_number.hpp"
#include "frame/call_state.hpp"
#include "output/document_print.hpp"
#include "print/layout/layout_values.hpp"

namespace wcv::output {

using print::layout::isBlank;
using print::layout::texto;
using print::layout::trim;

namespace {

// Gives an empty module when the type is unknown or the query fails. LetraTerceiro turns that into
// an empty letter, which makes both prepare functions return early.
std::string moduloDoTipo(db::Connection& conn, const std::string& Tipo) {
    try {
        db::Recordset rs =
            conn.openRecordset("Select Modulo From TabTipoMov With (NoLock) Where Codigo = ?", {Tipo});
        if (!rs.eof()) return texto(rs.value("Modulo"));
    } catch (const std::exception&) {
    }
    return {};
}

// The value of a column of the current row; Null when the row has no such
// column.
Variant col(const db::Recordset& rs, std::string_view name) {
    // The rows come from "Select *" on different tables, so a column may be missing from some of
    // them. A missing column and a failed read both come out as Null.
    try {
        if (rs.hasField(name)) return rs.value(name);
    } catch (const std::exception&) {
    }
    return Variant(Null);
}

// Null and unconvertible values count as zero, so one bad column does not stop a sum. A caller
// that must tell Null from zero has to test for it first, as baixa does.
Currency moedaDe(const Variant& v) {
    if (v.isNull()) return Currency{};
    try {
        return v.toCurrency();
    } catch (const std::exception&) {
        return Currency{};
    }
}

// A date as the text yyyy-mm-dd; empty for a blank value.
std::string dataTexto(const Variant& v) {
    // Relies on the text starting with the date: "2024-03-15 10:30:00" is cut to "2024-03-15".
    // Text of ten characters or fewer is kept whole.
    std::string t = trim(texto(v));
    return t.size() > 10 ? t.substr(0, 10) : t;
}

const std::string& utilizador() { return frame::callState().gUtilizador; }

// Binding is by position, so valores must hold sixteen values in exactly the order of the column
// list. Both callers build that list by hand, so a change to the columns has to be made in all
// three places.
void insereTransaAtrib(db::Connection& save, const db::Params& valores) {
    try {
        save.execute("Insert Into TransaAtrib (clifor, anorec, tiporec, numrec, DescTipo, data, tipo, numero, datafor, "
                     "numerofor, NumDocAT, ATCUD, TotalDoc, SaldoDoc, ValAtrib, utilizador) Values (?, ?, ?, ?, ?, ?, ?, "
                     "?, ?, ?, ?, ?, ?, ?, ?, ?)",
                     valores);
    } catch (const std::exception&) {
        // A row that cannot be stored is lost; the next one is tried.
    }
}

} // namespace

// The letter selects MovCliente or MovFornece in the prepare functions and is also stored in
// clifor. Any other module gives an empty letter, and nothing is prepared for it.
std::string LetraTerceiro(const std::string& Modulo) {
    if (Modulo == "CL" || Modulo == "FC") return "C";
    if (Modulo == "FO" || Modulo == "FF") return "F";
    return {};
}

// Each delete has its own try, so a failure in the first table does not keep the second from being
// cleared. The type is trimmed only for recibos, because its rows are stored with a trimmed type
// while TransaAtrib keeps tiporec as given.
void LimpaTabelasRecibos(db::Connection& save, const std::string& Tipo, const std::string& Numero,
                         const std::string& Ano) noexcept {
    try {
        save.execute("Delete From TransaAtrib Where tiporec = ? And numrec = ? And anorec = ?", {Tipo, Numero, Ano});
    } catch (const std::exception&) {
    }
    try {
        save.execute("Delete From recibos Where tipo = ? And numero = ? And ano = ?", {trim(Tipo), Numero, Ano});
    } catch (const std::exception&) {
    }
}

// Rebuilds the linked-document rows of one receipt. The lines in LinRec are used when there are
// any; otherwise the rows come from the allocations in Atribui. Queries go through read and
// changes through save, and database errors inside the steps are swallowed, so the caller gets no
// sign of an incomplete result.
void PreparaTransaAtrib(db::Connection& read, db::Connection& save, const std::string& Tipo,
                        const std::string& Numero, const std::string& Ano) {
    const std::string letra = LetraTerceiro(moduloDoTipo(read, Tipo));
    if (letra.empty()) return;
    const std::string cabecalhos = letra == "C" ? "MovCliente" : "MovFornece";

    // A failed count leaves this at zero, which sends the work to the allocations below.
    std::int64_t linhas = 0;
    try {
        db::Recordset rs = read.openRecordset("Select Count(*) As N From LinRec With (NoLock) Where tiporec = ? And "
                                              "numrec = ? And anorec = ?",
                                              {Tipo, Numero, Ano});
        if (!rs.eof()) linhas = static_cast<std::int64_t>(rs.value("N").toDouble());
    } catch (const std::exception&) {
    }

    // Clears the rows of an earlier print of the same document, so that printing again does not
    // duplicate them.
    try {
        save.execute("Delete From TransaAtrib Where tiporec = ? And numrec = ? And anorec = ?", {Tipo, Numero, Ano});
    } catch (const std::exception&) {
    }

    if (linhas > 0) {
        // Whether a supplier receipt already has its header.
        bool reciboLancado = false;
        // Decides below whether supplier balances are reduced. A failed query leaves the flag
        // false, so the receipt is then treated as having no header.
        if (letra == "F") {
            try {
                db::Recordset rs = read.openRecordset(
                    "Select Tipo From MovFornece With (NoLock) Where Tipo = ? And Numero = ? And Ano = ?",
                    {Tipo, Numero, Ano});
                reciboLancado = !rs.eof();
            } catch (const std::exception&) {
            }
        }
        try {
            // The inner join drops lines whose type is not in TabTipoMov. The sort order is also
            // the order in which the rows are inserted.
            db::Recordset rs = read.openRecordset(
                "Select L.*, IsNull(T.Descricao, '') As MTipoDescricao, IsNull(T.TipoMovClassifica, '') As "
                "MTipoTipoMovClassifica From LinRec L With (NoLock) Inner Join TabTipoMov T With (NoLock) On "
                "T.Codigo = L.tipo Where L.tiporec = ? And L.numrec = ? And L.anorec = ? Order By L.data, L.tipo, "
                "L.Num",
                {Tipo, Numero, Ano});
            while (!rs.eof()) {
                const std::string ltipo = texto(col(rs, "tipo")), lnum = texto(col(rs, "Num")),
                                  lano = texto(col(rs, "Ano"));
                const Variant valor = col(rs, "valor");
                // These start as Null so that a line whose header is missing or unreadable is
                // still inserted, just without totals. The allocation passes further down differ:
                // they skip such documents.
                Variant numDocAT(Null), atcud(Null), total(Null), saldo(Null);
                try {
                    // Opened on the same connection while rs is still being read, so the
                    // connection has to allow nested recordsets.
                    db::Recordset h = read.openRecordset("Select * From " + cabecalhos +
                                                             " With (NoLock) Where Tipo = ? And Numero = ? And Ano = ?",
                                                         {ltipo, lnum, lano});
                    if (!h.eof()) {
                        numDocAT = col(h, "NumDocAT");
                        atcud = col(h, "ATCUD");
                        total = col(h, "TotalDoc");
                        saldo = col(h, "SaldoDoc");
                        // Takes the amount of this line off the stored balance: 100.00 with a line
                        // of 30.00 gives 70.00. If either value is Null the result is Null, not a
                        // figure computed from zero.
                        auto baixa = [&] {
                            saldo = saldo.isNull() || valor.isNull()
                                        ? Variant(Null)
                                        : Variant(moedaDe(saldo) - moedaDe(valor));
                        };
                        // A customer line reduces the balance only while its Processado is "N". A
                        // supplier line does so only while the receipt has no header; otherwise
                        // the stored balance is taken as it is.
                        if (letra == "C") {
                            if (texto(col(rs, "Processado")) == "N") baixa();
                        } else if (!reciboLancado) {
                            baixa();
                            // Only a blank text is replaced by a computed number; a Null stays
                            // Null.
                            if (!numDocAT.isNull() && isBlank(texto(numDocAT)))
                                numDocAT = Variant(fiscal::ObtemNumDocAT(
                                    texto(col(rs, "MTipoTipoMovClassifica")), ltipo, lnum, lano));
                        }
                    }
                } catch (const std::exception&) {
                }
                // Stands outside the inner try, so a failed header lookup still yields a row. Here
                // clifor comes from the line itself, while the allocation passes store the letter.
                // Tipo stays untrimmed because the deletes on tiporec compare with that same form.
                insereTransaAtrib(save, {texto(col(rs, "clifor")), Ano, Tipo, Numero,
                                         texto(col(rs, "MTipoDescricao")), col(rs, "data"), trim(ltipo), lnum,
                                         col(rs, "datafor"), col(rs, "numerofor"), numDocAT, atcud, total, saldo,
                                         valor, utilizador()});
                // Must run whatever happened to the header lookup, otherwise the loop would stay
                // on the same line.
                rs.moveNext();
            }
        } catch (const std::exception&) {
        }
        // Once lines were counted the allocations are not read, even if the query above failed, so
        // a document is not listed from both sources.
        return;
    }

    // From the allocations: pass 1 (the document on side 0), pass 2 (side 1).
    for (int passo = 1; passo <= 2; ++passo) {
        // An Atribui row joins two documents through columns ending in 0 and 1. In pass 1 the
        // printed document is matched on tipo0, num0 and ano0 and the linked one is read from
        // tipo1, num1 and ano1; pass 2 swaps them. Only these fixed digits are joined into the SQL
        // text; the key values are bound.
        const std::string eu = passo == 1 ? "0" : "1", outro = passo == 1 ? "1" : "0";
        try {
            db::Recordset rs = read.openRecordset(
                "Select A.*, IsNull(T.Descricao, '') As MTipoDescricao From Atribui A With (NoLock) Inner Join "
                "TabTipoMov T With (NoLock) On T.Codigo = A.tipo" +
                    outro + " Where A.tipo" + eu + " = ? And A.num" + eu + " = ? And A.ano" + eu +
                    " = ? Order By A.data" + outro + ", A.tipo" + outro + ", A.num" + outro,
                {Tipo, Numero, Ano});
            while (!rs.eof()) {
                const std::string ltipo = texto(col(rs, "tipo" + outro)), lnum = texto(col(rs, "num" + outro)),
                                  lano = texto(col(rs, "ano" + outro));
                try {
                    db::Recordset h = read.openRecordset("Select * From " + cabecalhos +
                                                             " With (NoLock) Where Tipo = ? And Numero = ? And Ano = ?",
                                                         {ltipo, lnum, lano});
                    if (!h.eof()) {
                        // Customers get an empty text here, not Null, and their headers are not
                        // asked for these columns.
                        const Variant numeroFor = letra == "F" ? col(h, "NumeroFor") : Variant(std::string());
                        const Variant dataFor = letra == "F" ? col(h, "DataFor") : Variant(std::string());
                        // The balance is stored as the header has it, with no reduction by avalor,
                        // unlike the path through the lines.
                        insereTransaAtrib(save, {letra, Ano, Tipo, Numero, texto(col(rs, "MTipoDescricao")),
                                                 col(rs, "data" + outro), trim(ltipo), lnum, dataFor, numeroFor,
                                                 col(h, "NumDocAT"), col(h, "ATCUD"), col(h, "TotalDoc"),
                                                 col(h, "SaldoDoc"), col(rs, "avalor"), utilizador()});
                    }
                } catch (const std::exception&) {
                }
                rs.moveNext();
            }
        } catch (const std::exception&) {
        }
    }
}

// Writes the single recibos row of a document. Values come from its header, or for a supplier
// receipt without one from its lines and the supplier record; a customer receipt without a header
// gets only its key and defaults. Since failed reads are swallowed, the insert is attempted
// whenever the type has a letter.
void PreparaTabelaRecibos(db::Connection& read, db::Connection& save, const std::string& TipoRec,
                          const std::string& Numero, const std::string& Ano) {
    const std::string letra = LetraTerceiro(moduloDoTipo(read, TipoRec));
    if (letra.empty()) return;
    const frame::CallState& cs = frame::callState();

    // A header in state "A" is read from the table of the same name prefixed with LOG_, so
    // MovCliente becomes LOG_MovCliente. If the state cannot be read, the plain table is kept.
    std::string tabela = letra == "C" ? "MovCliente" : "MovFornece";
    try {
        db::Recordset rs = read.openRecordset("Select Estado From " + tabela +
                                                  " With (NoLock) Where tipo = ? And numero = ? And ano = ?",
                                              {TipoRec, Numero, Ano});
        if (!rs.eof() && texto(rs.value("Estado")) == "A") tabela = "LOG_" + tabela;
    } catch (const std::exception&) {
    }

    std::string terceiro, deferencia, nome, morada, local, codpostal, contribuinte, pais, armazem, observa, data,
        utilizadorDoc, dataPrint, numDocAT, qrCode, atcud;
    Currency liquido, desconto, iva, total, totalPrint;
    bool encontrado = false;
    // Sum gives Null when no line matches, and moedaDe turns that into zero.
    auto somaDescontoPP = [&]() {
        Currency soma;
        try {
            db::Recordset rs = read.openRecordset("Select Sum(DescontoPP) As S From LinRec With (NoLock) Where "
                                                  "tiporec = ? And numrec = ? And anorec = ?",
                                                  {TipoRec, Numero, Ano});
            if (!rs.eof()) soma = moedaDe(rs.value("S"));
        } catch (const std::exception&) {
        }
        return soma;
    };
    try {
        db::Recordset h = read.openRecordset("Select * From " + tabela +
                                                 " With (NoLock) Where tipo = ? And numero = ? And ano = ?",
                                             {TipoRec, Numero, Ano});
        if (!h.eof()) {
            // Set before the columns are read, so a header that exists is never replaced by values
            // built from the lines.
            encontrado = true;
            terceiro = texto(col(h, "codigo"));
            deferencia = texto(col(h, "deferencia"));
            nome = texto(col(h, "descricao"));
            morada = texto(col(h, "morada"));
            local = texto(col(h, "local"));
            codpostal = texto(col(h, "codpostal"));
            contribuinte = texto(col(h, "contribuinte"));
            pais = texto(col(h, "Pais"));
            armazem = texto(col(h, "armazem"));
            observa = texto(col(h, "observa"));
            data = dataTexto(col(h, "data"));
            liquido = moedaDe(col(h, "valor"));
            desconto = moedaDe(col(h, "desconto"));
            iva = moedaDe(col(h, "iva"));
            total = moedaDe(col(h, "totaldoc"));
            utilizadorDoc = texto(col(h, "Utilizador"));
            numDocAT = texto(col(h, "NumDocAT"));
            qrCode = texto(col(h, "QRCode"));
            atcud = texto(col(h, "ATCUD"));
            // Only customer headers supply their own print date and print total; for suppliers
            // both are derived further down.
            if (letra == "C") {
                dataPrint = dataTexto(col(h, "DataPrint"));
                totalPrint = moedaDe(col(h, "TotalDocPrint"));
            }
        }
    } catch (const std::exception&) {
    }
    // A discount in the header wins. When it is zero the line discounts are summed instead, so
    // lines of 5.00 and 3.00 give 8.00.
    if (encontrado && desconto == Currency{}) desconto = somaDescontoPP();

    if (!encontrado && letra == "F") {
        Currency s1, d1, s2, d2;
        try {
            db::Recordset rs = read.openRecordset(
                "Select * From LinRec With (NoLock) Where tiporec = ? And numrec = ? And anorec = ?",
                {TipoRec, Numero, Ano});
            bool primeira = true;
            std::optional<std::array<Variant, 7>> enderecoLinha;
            while (!rs.eof()) {
                const std::string afecta = texto(col(rs, "afecta"));
                // Splits the lines into two opposing sides: D+ and C- add to s1 and d1, D- and C+
                // to s2 and d2. Lines with another afecta count on neither side.
                if (afecta == "D+" || afecta == "C-") {
                    s1 += moedaDe(col(rs, "Valor"));
                    d1 += moedaDe(col(rs, "DescontoPP"));
                } else if (afecta == "D-" || afecta == "C+") {
                    s2 += moedaDe(col(rs, "Valor"));
                    d2 += moedaDe(col(rs, "DescontoPP"));
                }
                // The values that belong to the whole receipt are taken from the first row only.
                // The query names no order, so the lines of one receipt have to agree on them.
                if (primeira) {
                    primeira = false;
                    terceiro = texto(col(rs, "terceiro"));
                    data = dataTexto(col(rs, "datarec"));
                    observa = texto(col(rs, "obsgerais"));
                    armazem = texto(col(rs, "armazem"));
                    utilizadorDoc = texto(col(rs, "Utilizador"));
                    // Kept aside because the supplier record is read first and must not overwrite
                    // the address of the line.
                    enderecoLinha = std::array<Variant, 7>{col(rs, "deferencia"),   col(rs, "MORADA"),
                                                           col(rs, "local"),        col(rs, "nometerceiro"),
                                                           col(rs, "codpostal"),    col(rs, "Contribuinte"),
                                                           col(rs, "Pais")};
                }
                rs.moveNext();
            }
            // Needs terceiro from the loop above. It has its own try so that the line address is
            // still applied when this lookup fails.
            try {
                db::Recordset f = read.openRecordset("Select * From Fornece With (NoLock) Where codigo = ?", {terceiro});
                if (!f.eof()) {
                    deferencia = texto(col(f, "deferencia"));
                    nome = texto(col(f, "descricao"));
                    morada = texto(col(f, "morada"));
                    local = texto(col(f, "Local"));
                    codpostal = texto(col(f, "codpost"));
                    contribuinte = texto(col(f, "contribuinte"));
                    pais = texto(col(f, "Pais"));
                }
            } catch (const std::exception&) {
            }
            if (enderecoLinha) {
                const auto& e = *enderecoLinha;
                // The line address counts only if one of its first three fields has text. Then all
                // seven are considered: a Null keeps the supplier's value, but an empty text
                // replaces it. With local "Porto", an empty codpostal and a Null Pais, the town
                // changes, the postal code is cleared and the country stays.
                if (!texto(e[0]).empty() || !texto(e[1]).empty() || !texto(e[2]).empty()) {
                    // The order must match that of the array filled from the first line, since the
                    // two are paired by index.
                    std::string* destino[7] = {&deferencia, &morada, &local, &nome, &codpostal, &contribuinte, &pais};
                    for (int i = 0; i < 7; ++i)
                        if (!e[i].isNull()) *destino[i] = texto(e[i]);
                }
            }
        } catch (const std::exception&) {
        }
        // The total is stored without sign: 100.00 on D+ against 130.00 on C+ gives -30.00, kept
        // as 30.00.
        Currency dif = s1 - s2;
        total = dif < Currency{} ? -dif : dif;
        desconto = d1 - d2;
        numDocAT = fiscal::ObtemNumDocAT("", TipoRec, Numero, Ano);
    }
    if (!encontrado && letra == "C") {
        // Only the key, the party and the defaults.
    }
    // Has to come after both sources, header and lines, have had their chance to set data and
    // total.
    if (letra == "F") {
        dataPrint = data;
        totalPrint = total;
    }
    // The defaults from the call state fill only what no source supplied.
    if (armazem.empty()) armazem = cs.gArmazem;
    if (isBlank(utilizadorDoc)) utilizadorDoc = cs.gUtilizador;

    // Removes the row of an earlier print so that the insert replaces it. The type is trimmed to
    // match the form in which it is stored.
    try {
        save.execute("Delete From recibos Where tipo = ? And numero = ? And ano = ?", {trim(TipoRec), Numero, Ano});
    } catch (const std::exception&) {
    }
    // The twenty-six values are bound by position and must follow the column list. Here totaldesp
    // always gets an empty Currency, and liquido and iva keep their initial value unless a header
    // was read.
    try {
        save.execute("Insert Into recibos (terceiro, deferencia, nometerceiro, morada, local, codigopostal, "
                     "Contribuinte, Pais, Armazem, Observa, clifor, Data, tipo, numero, ano, totaliliq, totaldesc, "
                     "totaliva, totaldesp, totalgeral, utilizador, DataPrint, TotalGeralPrint, NumDocAT, QRCode, ATCUD) "
                     "Values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                     {terceiro, deferencia, nome, morada, local, codpostal, contribuinte, pais, armazem, observa,
                      letra, data, trim(TipoRec), Numero, Ano, liquido, desconto, iva, Currency{}, total,
                      utilizadorDoc, dataPrint, totalPrint, numDocAT, qrCode, atcud});
    } catch (const std::exception&) {
    }
}

} // namespace wcv::output
