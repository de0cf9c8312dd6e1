#include "stock/location.hpp"

#include "frame/call_state.hpp"
#include "frame/record_helpers.hpp"
#include "stock/balances.hpp"

namespace wcv::stock {
namespace {

bool filled(const std::string& s) { return s.find_first_not_of(' ') != std::string::npos; }
std::string textOf(const Variant& v) { return v.isNull() || v.isEmpty() ? std::string() : v.toString(); }

// The location of the latest line of the item in the warehouse (and lot).
std::string ultimaLocalizacao(db::Connection& conn, const std::string& produto, const std::string& armazem,
                              const std::string& lote) {
    try {
        std::string sql = "Select Top 1 Localizacao From MovProduto With (NoLock) Where Codigo = ? And Armazem = ?";
        db::Params p{produto, armazem};
        if (filled(lote)) {
            sql += " And Lote = ?";
            p.emplace_back(lote);
        }
        sql += " Order By Data Desc, NumRegisto Desc";
        db::Recordset rs = conn.openRecordset(sql, p);
        return rs.eof() ? std::string() : textOf(rs.value("Localizacao"));
    } catch (...) {
        return {};
    }
}

} // namespace

std::string ObtemLocalizacao(db::Connection& conn, const std::string& Produto, const std::string& Armazem,
                             const std::string& TipoMov, std::int16_t PorSaldo, std::int16_t UsaUltima,
                             const std::string& Lote) {
    if (filled(TipoMov)) {
        try {
            db::Recordset rs = conn.openRecordset(
                "Select Localizacao From ProdutosLocalizacoes With (NoLock) Where Produto = ? And Armazem = ?",
                {Produto, Armazem});
            if (!rs.eof()) {
                std::string afecta = frame::ObtemCampo(conn, "TabTipoMov", "AfectaStk", "Codigo", TipoMov);
                // The default location stands as it is, even when empty.
                if (afecta == "E+" || afecta == "TR") return textOf(rs.value("Localizacao"));
            }
        } catch (...) {
        }
    }
    std::string answer;
    if (PorSaldo == 0) {
        answer = ultimaLocalizacao(conn, Produto, Armazem, Lote);
    } else if (PorSaldo == -1) {
        std::vector<std::string> locations;
        try {
            std::string sql =
                "Select Distinct Localizacao From MovProduto With (NoLock) Where Codigo = ? And Armazem = ?";
            db::Params p{Produto, Armazem};
            if (filled(Lote)) {
                sql += " And Lote = ?";
                p.emplace_back(Lote);
            }
            sql += " Order By Localizacao Desc";
            db::Recordset rs = conn.openRecordset(sql, p);
            for (; !rs.eof(); rs.moveNext()) locations.push_back(textOf(rs.value("Localizacao")));
        } catch (...) {
        }
        Currency best = Currency::fromInt(-999999999);
        bool found = false;
        for (const auto& loc : locations) {
            FiltrosSaldo f;
            f.Produto = Produto;
            f.Armazem = Armazem;
            f.Localizacao = loc;
            if (filled(Lote)) f.Lote = Lote;
            Currency s = ObtemSaldoProduto(conn, f);
            if (s > Currency() && s > best) {
                best = s;
                answer = loc;
                found = true;
            }
        }
        if (!found && UsaUltima == -1) answer = ultimaLocalizacao(conn, Produto, Armazem, Lote);
    }
    if (!filled(answer)) answer = "0";
    return answer;
}

bool EProdutoDiversos(const std::string& Produto) {
    const auto& st = frame::callState();
    return Produto == st.gProdDiversos || Produto == st.gProdDiversos2;
}

} // namespace wcv::stock
