// Answer record and request log of the tax-authority communications.
#include "authority/answer_record.hpp"

#include <cstdio>

#include "frame/record_helpers.hpp"
#include "platform/db/deferred.hpp"

namespace wcv::authority {
namespace {

// Copies byte by byte and puts por in place of each apostrophe. UTF-8 text stays intact, because
// the apostrophe byte never occurs inside a multi-byte character.
std::string troca(std::string_view texto, std::string_view por) {
    std::string out;
    out.reserve(texto.size());
    for (char c : texto) {
        if (c == '\'') out += por;
        else out += c;
    }
    return out;
}

std::string formata(const Date& d, bool hora) {
    auto p = d.parts();
    char buf[96];
    if (hora)
        std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", p.year, p.month, p.day, p.hour, p.minute,
                      p.second);
    else
        std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", p.year, p.month, p.day);
    return buf;
}

} // namespace

// The replacement is the acute accent U+00B4, two bytes in UTF-8, so the text grows by one byte
// per apostrophe: "D'Ouro" goes from 6 bytes to 7. TextoLogAT puts in a double quote and keeps the
// length.
std::string TextoMensagemAT(std::string_view texto) { return troca(texto, "\xC2\xB4"); }
std::string TextoLogAT(std::string_view texto) { return troca(texto, "\""); }

// With enviado false, numero -100, descricao "x" and nothing received, the text is "Não comunicado
// à AT (-100): x". The "Recebido" line is added only when recebido has content.
std::string TextoSemRespostaAT(bool enviado, std::int32_t numero, std::string_view descricao,
                               std::string_view recebido) {
    std::string t = enviado ? "Sem resposta da AT (" : "Não comunicado à AT (";
    t += std::to_string(numero) + "): ";
    t += descricao;
    if (!recebido.empty()) {
        t += "\nRecebido: ";
        t += recebido;
    }
    return t;
}

std::string DataHoraTexto(const Variant& v) {
    if (const Date* d = v.get<Date>()) return formata(*d, true);
    if (const std::string* s = v.get<std::string>()) return *s;
    return {};
}

// Only a Date is cut to its day. A string passes through unchanged, so one holding a time keeps
// it; any other kind of value gives "".
std::string DataTexto(const Variant& v) {
    if (const Date* d = v.get<Date>()) return formata(*d, false);
    if (const std::string* s = v.get<std::string>()) return *s;
    return {};
}

// Null, empty and failed reads all give "", so a caller cannot tell them apart.
std::string CampoTexto(const db::Recordset& rs, std::string_view campo) {
    try {
        Variant v = rs.value(campo);
        if (v.isNull() || v.isEmpty()) return {};
        // Dates are taken out before toString so that their text has the fixed "yyyy-mm-dd
        // hh:mm:ss" form.
        if (v.get<Date>()) return DataHoraTexto(v);
        return v.toString();
    } catch (...) {
        return {};
    }
}

// omissao stands for null, empty, unreadable and unconvertible values alike; a stored 0 comes back
// as 0.
std::int32_t CampoInteiro(const db::Recordset& rs, std::string_view campo, std::int32_t omissao) {
    try {
        Variant v = rs.value(campo);
        if (v.isNull() || v.isEmpty()) return omissao;
        return v.toInt32();
    } catch (...) {
        return omissao;
    }
}

// A failure gives "", which GravaRespostaAT stores as NULL when it is passed on as dataEnvio.
std::string DataEnvioAT(db::Connection& conn) {
    try {
        return formata(frame::DataHoraServidor(conn), true);
    } catch (...) {
        return {};
    }
}

void RegistaLogAT(db::Connection& conn, std::string_view Tipo, std::string_view Numero, std::string_view Ano,
                  std::string_view Enviado, std::string_view Recebido) {
    Variant quando;
    try {
        quando = frame::DataHoraServidor(conn);
    } catch (...) {
        // Without the server's time the row is still written, dated by this machine's clock.
        quando = Date::now();
    }
    // Owned copies: the views need not end in a null byte, which c_str() supplies for "%s", and
    // the callback captures its own strings instead of referring to the caller's.
    std::string tipo(Tipo), numero(Numero), ano(Ano);
    auto erro = db::executeOutsideTransaction(
        conn, "Insert Into WebsAT_Log (DataSys, Tipo, Numero, Ano, Enviado, Recebido) Values (?, ?, ?, ?, ?, ?)",
        {quando, tipo, numero, ano, TextoLogAT(Enviado), TextoLogAT(Recebido)},
        [tipo, numero, ano](const std::string& e) {
            std::fprintf(stderr, "wcorvelin: the tax-authority log row of %s %s/%s was not written: %s\n",
                         tipo.c_str(), ano.c_str(), numero.c_str(), e.c_str());
        });
    // A failure to write the log goes to stderr, whether returned here or handed to the callback;
    // the caller gets no result to check.
    if (erro)
        std::fprintf(stderr, "wcorvelin: the tax-authority log row of %s %s/%s was not written: %s\n", tipo.c_str(),
                     ano.c_str(), numero.c_str(), erro->c_str());
}

// Returns nullopt once the statement has run, otherwise the error text. The number of rows updated
// is not examined.
std::optional<std::string> GravaRespostaAT(db::Connection& conn, std::string_view tabela, std::string_view Tipo,
                                           std::string_view Numero, std::string_view Ano, bool aceite,
                                           std::int32_t codigo, std::string_view mensagem,
                                           std::string_view dataEnvio) {
    try {
        // A table name cannot be bound to a "?", so it is joined into the statement and has to go
        // through checkName with the permitted names first.
        std::string t = db::checkName(tabela, {"MovCliente", "Log_MovCliente", "MovProcessos"});
        Variant data = dataEnvio.empty() ? Variant(NullValue{}) : Variant(std::string(dataEnvio));
        // An accepted answer stores code 0 whatever codigo holds: codigo 5 gives Saft_Envio 1 and
        // code 0 when accepted, but 0 and 5 when refused. The message is stored in both cases.
        conn.execute("Update " + t +
                         " Set Saft_Envio = ?, Saft_DataEnvio = ?, Saft_RetornoAT_Cod = ?, Saft_RetornoAT_Desc = ? "
                         "Where Tipo = ? And Numero = ? And Ano = ?",
                     {static_cast<std::int16_t>(aceite ? 1 : 0), data, aceite ? 0 : codigo,
                      TextoMensagemAT(mensagem), std::string(Tipo), std::string(Numero), std::string(Ano)});
        return std::nullopt;
    } catch (const AutomationError& e) {
        return e.description();
    } catch (const std::exception& e) {
        return std::string(e.what());
    }
}

void GuardaRespostaAT(db::Connection& conn, bool ladoCliente, std::string_view Tipo, std::string_view Numero,
                      std::string_view Ano, bool aceite, std::int32_t codigo, std::string_view mensagem,
                      std::string_view dataEnvio) {
    // The client side has two tables to keep in step, the other side one; the null second slot is
    // skipped in the loop.
    const char* tabelas[2] = {ladoCliente ? "MovCliente" : "MovProcessos", ladoCliente ? "Log_MovCliente" : nullptr};
    for (const char* t : tabelas) {
        if (!t) continue;
        // A failed table does not stop the next one. Its error goes into the log row's Recebido,
        // with Enviado left empty.
        if (auto e = GravaRespostaAT(conn, t, Tipo, Numero, Ano, aceite, codigo, mensagem, dataEnvio))
            RegistaLogAT(conn, Tipo, Numero, Ano, "",
                         "A resposta da AT não foi gravada em " + std::string(t) + ": " + *e);
    }
}

} // namespace wcv::authority
