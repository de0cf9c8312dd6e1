// The attribution text of a client document (MovCliente.Atribuicoes): the
// documents linked to it, written once at its first print.
#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "frame/activity_log.hpp"
#include "output/document_print.hpp"
#include "print/layout/layout_values.hpp"
#include "util/text_chars.hpp"

namespace wcv::output {

using print::layout::isBlank;
using print::layout::texto;

namespace {

// Width of MovCliente.Atribuicoes when the database does not tell it.
constexpr std::size_t kLarguraAtribuicoes = 255;

// One entry: the ordinary form, or the re-entry form of a document first
// issued outside the system.
std::string entrada(const Variant& copia, const Variant& manual, const Variant& classe, const Variant& serie,
                    const Variant& numeroRec, const std::string& tipo, const std::string& ano,
                    const std::string& numero) {
    if (!copia.isNull() && print::layout::i32(copia) == 0) return tipo + " " + ano + "/" + numero;
    std::string s;
    if (!classe.isNull()) s = texto(classe) + (!manual.isNull() && print::layout::i32(manual) == 1 ? "M " : "D ");
    return s + texto(serie) + "/" + texto(numeroRec);
}

std::size_t caracteres(const std::string& s) {
    std::size_t n = 0;
    for (unsigned char c : s)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}

// Byte length of the first `n` characters.
std::size_t bytesDe(const std::string& s, std::size_t n) {
    std::size_t i = 0, k = 0;
    while (i < s.size()) {
        if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) {
            if (k == n) break;
            ++k;
        }
        ++i;
    }
    return i;
}

std::size_t larguraColuna(db::Connection& conn) {
    try {
        db::Recordset rs = conn.openRecordset("Select Atribuicoes From MovCliente With (NoLock) Where 1 = 0");
        const std::int64_t n = rs.field("Atribuicoes").definedSize();
        if (n > 0 && n < 1 << 20) return static_cast<std::size_t>(n);
    } catch (const std::exception&) {
    }
    return kLarguraAtribuicoes;
}

} // namespace

std::string CortaAtribuicoes(const std::string& t, std::size_t largura) {
    if (caracteres(t) <= largura) return t;
    const std::string corte = t.substr(0, bytesDe(t, largura));
    // The cut text ends at a whole entry when the next one begins right after.
    if (t.compare(corte.size(), 2, "; ") == 0 || t.compare(corte.size(), 1, ";") == 0) return corte;
    const std::size_t p = corte.rfind("; ");
    if (p != std::string::npos && p > 0) return corte.substr(0, p);
    return corte;
}

std::string ObtemTextoDevolucoes(db::Connection& conn, const std::string& Tipo, const std::string& Numero,
                                 const std::string& Ano, const std::string& Estado) {
    std::string out;
    std::vector<std::string> chaves;
    try {
        const std::string tabela = Estado == "A" ? "LOG_MovProduto" : "MovProduto";
        db::Recordset rs = conn.openRecordset("Select Distinct ChaveDevolucao From " + tabela +
                                                  " With (NoLock) Where Tipo = ? And Numero = ? And Ano = ? And "
                                                  "IsNull(ChaveDevolucao, '') <> ''",
                                              {Tipo, Numero, Ano});
        while (!rs.eof()) {
            chaves.push_back(texto(rs.value("ChaveDevolucao")));
            rs.moveNext();
        }
    } catch (const std::exception&) {
    }
    for (const std::string& chave : chaves) {
        const std::string ano = chave.substr(0, std::min<std::size_t>(4, chave.size()));
        const std::string numero = chave.size() > 4 ? chave.substr(4, 8) : std::string();
        const std::string tipo = chave.size() > 12 ? chave.substr(12) : std::string();
        std::string e = tipo + " " + ano + "/" + numero;
        try {
            db::Recordset rs = conn.openRecordset(
                "Select T.CopiaDocumentoOriginal, T.CopiaDocumentoOriginal_Manual, T.TipoMovClassifica, "
                "M.SerieRecuperado, M.NumeroRecuperado From MovCliente M With (NoLock) Inner Join TabTipoMov T With "
                "(NoLock) On T.Codigo = M.Tipo Where M.Tipo = ? And M.Numero = ? And M.Ano = ?",
                {tipo, numero, ano});
            if (!rs.eof() && !(rs.value("CopiaDocumentoOriginal").isNull() == false &&
                               print::layout::i32(rs.value("CopiaDocumentoOriginal")) == 0))
                e = entrada(rs.value("CopiaDocumentoOriginal"), rs.value("CopiaDocumentoOriginal_Manual"),
                            rs.value("TipoMovClassifica"), rs.value("SerieRecuperado"), rs.value("NumeroRecuperado"),
                            tipo, ano, numero);
        } catch (const std::exception&) {
        }
        out += e + "; ";
    }
    return out;
}

std::string ObtemTextoAtribuicoes(db::Connection& conn, const std::string& Tipo, const std::string& Numero,
                                  const std::string& Ano, const std::string& Estado, const std::string& Modulo) {
    if (Modulo == "FC") {
        std::string dev = ObtemTextoDevolucoes(conn, Tipo, Numero, Ano, Estado);
        if (!isBlank(dev)) return dev;
    }
    const bool anulado = Estado == "A";
    const std::string atribui = anulado ? "LOG_Atribui" : "Atribui";
    const std::string mov = anulado ? "LOG_MovCliente" : "MovCliente";
    std::vector<std::pair<std::int64_t, std::string>> lista;
    auto le = [&](const std::string& sql, const char* lado) {
        try {
            db::Recordset rs = conn.openRecordset(sql, {Tipo, Numero, Ano});
            while (!rs.eof()) {
                const std::string s(lado);
                lista.emplace_back(
                    static_cast<std::int64_t>(rs.value("NumRegisto").toDouble()),
                    entrada(rs.value("CopiaDocumentoOriginal"), rs.value("CopiaDocumentoOriginal_Manual"),
                            rs.value("TipoMovClassifica"), rs.value("SerieRecuperado"), rs.value("NumeroRecuperado"),
                            texto(rs.value("Tipo" + s)), texto(rs.value("Ano" + s)), texto(rs.value("Num" + s))));
                rs.moveNext();
            }
        } catch (const std::exception&) {
        }
    };
    const std::string colunas = "Select A.NumRegisto, A.Tipo0, A.Num0, A.Ano0, A.Tipo1, A.Num1, A.Ano1, "
                                "M.SerieRecuperado, M.NumeroRecuperado, T.CopiaDocumentoOriginal, "
                                "T.TipoMovClassifica, T.CopiaDocumentoOriginal_Manual From " +
                                atribui + " A With (NoLock) ";
    le(colunas + "Inner Join " + mov +
           " M With (NoLock) On M.Tipo = A.Tipo1 And M.Numero = A.Num1 And M.Ano = A.Ano1 Inner Join TabTipoMov T "
           "With (NoLock) On T.Codigo = A.Tipo1 Where A.Tipo0 = ? And A.Num0 = ? And A.Ano0 = ?",
       "1");
    le(colunas + "Left Join " + mov +
           " M With (NoLock) On M.Tipo = A.Tipo0 And M.Numero = A.Num0 And M.Ano = A.Ano0 Left Join TabTipoMov T "
           "With (NoLock) On T.Codigo = A.Tipo0 Where A.Tipo1 = ? And A.Num1 = ? And A.Ano1 = ?",
       "0");
    std::stable_sort(lista.begin(), lista.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::string out;
    for (const auto& [n, e] : lista) out += (out.empty() ? "" : "; ") + e;
    return out;
}

void ActualizaAtribuicoesDocumento(db::Connection& conn, const std::string& Tipo, const std::string& Numero,
                                   const std::string& Ano, const std::string& TextoExtra) {
    if (isBlank(Tipo) || isBlank(Numero) || isBlank(Ano)) return;
    std::string atual, afecta, estado, modulo;
    {
        db::Recordset rs = conn.openRecordset("Select Atribuicoes, Afecta, Estado, Modulo From MovCliente With "
                                              "(NoLock) Where Tipo = ? And Numero = ? And Ano = ?",
                                              {Tipo, Numero, Ano});
        if (rs.eof()) return;
        atual = texto(rs.value("Atribuicoes"));
        afecta = texto(rs.value("Afecta"));
        estado = rs.value("Estado").isNull() ? "N" : texto(rs.value("Estado"));
        modulo = texto(rs.value("Modulo"));
    }
    if (afecta == "D+" || afecta == "S+" || !atual.empty()) return;
    std::string t = ObtemTextoAtribuicoes(conn, Tipo, Numero, Ano, estado, modulo);
    if (!isBlank(t)) {
        t = text::trim(t);
        if (!t.empty() && t.back() == ';') t.pop_back();
    }
    if (!isBlank(TextoExtra)) t = t.empty() ? TextoExtra : t + "; " + TextoExtra;
    const std::size_t largura = larguraColuna(conn);
    if (caracteres(t) > largura) {
        const std::string completo = t;
        t = CortaAtribuicoes(t, largura);
        frame::RegistaLogGeral(conn, "IMP", "A", Tipo, Numero, Ano, "", "",
                               "Texto das atribuições cortado a " + std::to_string(largura) +
                                   " caracteres. Texto completo: " + completo,
                               "Atribuições do documento cortadas", Currency{}, "", true);
    }
    conn.execute("Update MovCliente Set Atribuicoes = ? Where Tipo = ? And Numero = ? And Ano = ?",
                 {t, Tipo, Numero, Ano});
}

} // namespace wcv::output
