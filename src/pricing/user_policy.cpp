#include "pricing/user_policy.hpp"

#include "frame/call_state.hpp"
#include "platform/db/db.hpp"
#include "pricing/reading.hpp"

namespace wcv::pricing::detail {

std::string definicaoUtilizador(db::Connection& conn, std::string_view Coluna) {
    // The salesman policy is read once by the call's set-up.
    if (const auto& loaded = frame::callState().gVendDef; loaded && Coluna == "VendDef") return *loaded;
    try {
        const std::string coluna = db::checkName(Coluna, {"Precario", "PVP", "VendDef", "VendedorUtil", "Descontos",
                                                          "Desconto1", "Desconto2", "Desconto3", "DescFFpro"});
        db::Recordset rs = conn.openRecordset("Select " + coluna + " From UtilConfGeral With (NoLock) Where Utilizador = ?",
                                              {frame::callState().gUtilizador});
        return rs.eof() ? std::string() : db::textOrEmpty(rs.field(0).value());
    } catch (const std::exception&) {
        return {};
    }
}

Variant colunaDe(db::Connection& conn, std::string_view Tabela, std::string_view Coluna, std::string_view Codigo) {
    if (!db::isPlainName(Tabela) || !db::isPlainName(Coluna)) raise(err::InvalidCall);
    db::Recordset rs = conn.openRecordset("Select " + std::string(Coluna) + " From " + std::string(Tabela) +
                                              " With (NoLock) Where Codigo = ?",
                                          {std::string(Codigo)});
    if (rs.eof()) return Variant();
    return rs.field(0).value();
}

const char* colunaPrecoVenda(long n) noexcept {
    static const char* const nomes[] = {"PrecoVenda1", "PrecoVenda2", "PrecoVenda3", "PrecoVenda4",
                                        "PrecoVenda5", "PrecoVenda6", "PrecoVenda7"};
    return n >= 1 && n <= 7 ? nomes[n - 1] : nullptr;
}

} // namespace wcv::pricing::detail
