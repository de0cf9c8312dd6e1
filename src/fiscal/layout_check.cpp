#include "fiscal/layout_check.hpp"
#include "util/text_chars.hpp"

#include "fiscal/db_read.hpp"
#include "fiscal/fiscal_util.hpp"
#include "fiscal/rules.hpp"
#include "util/ciphers.hpp"
#include "util/codepage.hpp"

namespace wcv::fiscal {

using detail::textOf;

namespace {

// Length of a text as the server's Len counts it: characters, trailing blanks
// not counted.
double serverLength(const Variant& v) {
    if (v.isNull() || v.isEmpty()) return 0;
    std::string s = v.toString();
    while (!s.empty() && s.back() == ' ') s.pop_back();
    double n = 0;
    for (unsigned char c : s)
        if ((c & 0xC0) != 0x80) ++n; // UTF-8: count the first byte of each character
    return n;
}

} // namespace

std::string ChecksumLayout(db::Connection& conn, std::string_view codigoLayout) {
    db::Recordset rs = conn.openRecordset(
        "Select CodigoDoc, FieldID, Command, FName, FSize, X, Y, X1, Y1, X2, Y2, Comprimento, Enabled, Decimais "
        "From PCampos With (NoLock) Where CodigoDoc = ?",
        {std::string(codigoLayout)});
    if (rs.eof()) return {};
    std::string codigo = textOf(rs.value("CodigoDoc"));
    LayoutSums sums{};
    const char* const numeric[] = {"FSize", "X", "Y", "X1", "Y1", "X2", "Y2", "Comprimento", "Enabled", "Decimais"};
    for (; !rs.eof(); rs.moveNext()) {
        sums[0] += serverLength(rs.value("FieldID"));
        sums[1] += serverLength(rs.value("Command"));
        sums[2] += serverLength(rs.value("FName"));
        for (std::size_t i = 0; i < 10; ++i) {
            Variant v = rs.value(numeric[i]);
            // A Boolean column sums as 1 per enabled element.
            if (auto b = v.get<bool>()) sums[3 + i] += *b ? 1 : 0;
            else sums[3 + i] += db::numberOrZero(v);
        }
    }
    return LayoutChecksumText(codigo, sums);
}

bool ValidaLayoutImpressao(db::Connection& conn, std::string_view codigoLayout, bool soVerifica) {
    if (text::isBlank(codigoLayout)) return true;
    std::string calculado = ChecksumLayout(conn, codigoLayout);
    std::string guardado;
    if (auto v = detail::firstValue(conn, "Select Imagem From PDocumentos With (NoLock) Where Codigo = ?",
                                    {std::string(codigoLayout)})) {
        auto plain = util::decryptNovo(textOf(*v));
        if (!plain) {
            if (soVerifica) return false; // not a checksum made with the installation key
        } else {
            guardado = *plain;
        }
    }
    // Compared in the code page's bytes, as the checksum was enciphered.
    if (soVerifica) return text::toAnsi(guardado) == text::toAnsi(calculado);
    auto cifrado = util::encryptNovo(calculado);
    if (!cifrado)
        raise(err::InvalidCall, "O controlo do formato de impressão não pode ser cifrado: a chave de cifra geral não "
                                "está disponível nas definições da instalação.");
    conn.execute("Update PDocumentos Set Imagem = ? Where Codigo = ?", {*cifrado, std::string(codigoLayout)});
    return true;
}

bool DocumentoImprimivel(db::Connection& conn, std::string_view tipo, std::string_view numero, std::string_view ano) {
    db::Recordset rs = conn.openRecordset(
        "Select M.Modulo, M.TipoMovClassifica, M.VersaoApp, T.Recibo From MovCliente M With (NoLock) Inner Join "
        "TabTipoMov T With (NoLock) On T.Codigo = M.Tipo Where M.Tipo = ? And M.Numero = ? And M.Ano = ?",
        {std::string(tipo), std::string(numero), std::string(ano)});
    if (rs.eof()) return true;
    // Null values cannot be judged: raised (toString and toInt16 refuse Null).
    std::string modulo = rs.value("Modulo").toString();
    std::string classe = rs.value("TipoMovClassifica").toString();
    std::string versao = rs.value("VersaoApp").toString();
    int recibo = rs.value("Recibo").toInt16();
    return DocumentoImprimivelRegra(modulo, classe, versao, recibo);
}

} // namespace wcv::fiscal
