#include "stock/location.hpp"

#include <algorithm>

#include "frame/call_state.hpp"
#include "frame/record_helpers.hpp"
#include "platform/db/code_list.hpp"
#include "platform/db/units.hpp"
#include "stock/balances.hpp"
#include "stock/stock_procedures.hpp"

namespace wcv::stock {
namespace {

bool filled(const std::string& s) { return s.find_first_not_of(' ') != std::string::npos; }
// A location the balance procedures take for every location: blank, or
// their wildcard.
bool anyLocation(const std::string& l) { return !filled(l) || l == "%"; }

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
        return rs.eof() ? std::string() : db::textOrEmpty(rs.value("Localizacao"));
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
                "Select Localizacao From ProdutosLocalizacoes With (NoLock) Where Produto = ? And Armazem = ? "
                "Order By NumRegisto",
                {Produto, Armazem});
            if (!rs.eof()) {
                std::string afecta = frame::ObtemCampo(conn, "TabTipoMov", "AfectaStk", "Codigo", TipoMov);
                // The default location stands as it is, even when empty.
                if (afecta == "E+" || afecta == "TR") return db::textOrEmpty(rs.value("Localizacao"));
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
            for (; !rs.eof(); rs.moveNext()) locations.push_back(db::textOrEmpty(rs.value("Localizacao")));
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

std::map<std::string, std::string> LocalizacoesPorSaldo(db::Connection& conn, const std::vector<std::string>& Produtos,
                                                        const std::string& Armazem, const std::string& TipoMov) {
    std::map<std::string, std::string> answers;
    const db::CodeList list = db::codeList(Produtos);
    const std::vector<std::string>& codes = list.codes;
    if (codes.empty()) return answers;
    const bool inWarehouse = filled(Armazem);
    const bool withDefault = filled(TipoMov);
    // On SQL Server every balance is the ERP's procedure's answer, asked as
    // ObtemLocalizacao asks it; the embedded database reads them all in one
    // or two statements of our own forms of the procedures.
    const bool ownForms = usesOwnBalanceForms(conn);
    try {
        // One statement: each location of the items' lines in the warehouse
        // (the distinct values, annulled lines included) and, with our own
        // forms, its balance there as the balance procedure gives it
        // (annulled lines left out); with a movement
        // type, the items' default locations in the warehouse and the type's
        // stock effect as well.
        db::Params p = list.params;
        p.emplace_back(Armazem);
        std::string sql = ownForms ? "Select 'M' As Origem, Codigo, Localizacao, Null As Ordem, ExistenciaInteira, "
                                     "ExistenciaResto From (" +
                                         saldosPorLocalizacaoSql(list.marks) + ") As M"
                                   : "Select Distinct 'M' As Origem, Codigo, Localizacao, Null As Ordem, Null As "
                                     "ExistenciaInteira, Null As ExistenciaResto From MovProduto With (NoLock) Where "
                                     "Codigo In (" +
                                         list.marks + ") And Armazem = ?";
        if (withDefault) {
            sql += " Union All Select 'P' As Origem, Produto, Localizacao, NumRegisto, Null, Null From "
                   "ProdutosLocalizacoes With (NoLock) Where Produto In (" +
                   list.marks +
                   ") And Armazem = ? Union All Select 'T' As Origem, Null, AfectaStk, NumRegisto, Null, Null From "
                   "TabTipoMov With (NoLock) Where Codigo = ?";
            p.insert(p.end(), list.params.begin(), list.params.end());
            p.emplace_back(Armazem);
            p.emplace_back(TipoMov);
        }
        sql += " Order By Origem, Codigo, Ordem, Localizacao Desc";
        db::Recordset rs = conn.openRecordset(sql, p);
        struct Location {
            std::string codigo, localizacao;
            Currency saldo;
        };
        std::vector<Location> found;                                // in descending order per item
        std::vector<std::pair<std::string, std::string>> defaults; // item, location: by record number
        std::string afecta;                                         // the type's first row, as ObtemCampo reads it
        bool typeRead = false;
        for (; !rs.eof(); rs.moveNext()) {
            const std::string origem = db::textOrEmpty(rs.value("Origem"));
            if (origem == "M") {
                found.push_back({db::textOrEmpty(rs.value("Codigo")), db::textOrEmpty(rs.value("Localizacao")),
                                 db::amountOfUnits(rs, "Existencia")});
            } else if (origem == "P") {
                defaults.emplace_back(db::textOrEmpty(rs.value("Codigo")), db::textOrEmpty(rs.value("Localizacao")));
            } else if (origem == "T" && !typeRead) {
                afecta = db::textOrEmpty(rs.value("Localizacao"));
                typeRead = true;
            }
        }
        rs.close();
        const bool defaultApplies = withDefault && (afecta == "E+" || afecta == "TR");
        auto answeredByDefault = [&](const std::string& c) {
            return defaultApplies &&
                   std::any_of(defaults.begin(), defaults.end(), [&](const auto& d) { return db::sameText(d.first, c); });
        };

        if (!ownForms) {
            // The procedure's balance of each location found (of the
            // warehouse's every location for a blank or "%" one), one call
            // each, as ObtemLocalizacao asks it.
            for (Location& l : found) {
                if (answeredByDefault(l.codigo)) continue;
                FiltrosSaldo f;
                f.Produto = l.codigo;
                f.Armazem = Armazem;
                f.Localizacao = l.localizacao;
                l.saldo = ObtemSaldoProduto(conn, f);
            }
        } else if (!inWarehouse) {
            // Outside a named warehouse the balance procedure asks every
            // warehouse: the balance of each location found is read for it
            // among all the item's lines (of every location when the location
            // is blank), in one more statement.
            std::vector<LocalizacoesDoProduto> pedidos;
            for (const std::string& c : codes) {
                if (answeredByDefault(c)) continue;
                LocalizacoesDoProduto pedido{c, false, {}};
                for (const Location& l : found) {
                    if (!db::sameText(l.codigo, c)) continue;
                    if (anyLocation(l.localizacao)) pedido.todas = true;
                    else pedido.localizacoes.push_back(l.localizacao);
                }
                pedidos.push_back(std::move(pedido));
            }
            const std::vector<SaldoLocalizado> sums = saldosTodosArmazens(conn, pedidos);
            for (Location& l : found) {
                Currency s;
                for (const SaldoLocalizado& m : sums)
                    if (db::sameText(m.codigo, l.codigo) &&
                        (anyLocation(l.localizacao) || db::sameText(m.localizacao, l.localizacao)))
                        s += m.saldo;
                l.saldo = s;
            }
        }

        std::vector<std::string> latest; // codes whose lines hold no positive stock
        for (const std::string& c : codes) {
            if (defaultApplies) {
                auto d = std::find_if(defaults.begin(), defaults.end(),
                                      [&](const auto& x) { return db::sameText(x.first, c); });
                if (d != defaults.end()) {
                    answers[c] = d->second; // the default location stands as it is, even when empty
                    continue;
                }
            }
            std::vector<const Location*> mine;
            Currency everywhere; // a blank location asks the balance of every location
            for (const Location& l : found)
                if (db::sameText(l.codigo, c)) {
                    mine.push_back(&l);
                    everywhere += l.saldo;
                }
            Currency best = Currency::fromInt(-999999999);
            bool kept = false;
            std::string answer;
            for (const Location* l : mine) {
                const Currency s = !ownForms || !inWarehouse || !anyLocation(l->localizacao) ? l->saldo : everywhere;
                if (s > Currency() && s > best) {
                    best = s;
                    answer = l->localizacao;
                    kept = true;
                }
            }
            if (kept) answers[c] = filled(answer) ? answer : "0";
            else if (mine.empty()) answers[c] = "0"; // no line of the item in the warehouse
            else latest.push_back(c);
        }
        if (latest.empty()) return answers;

        // The latest line of each item still without an answer. The item's
        // lines are in the index by stock effect and then by date and
        // number: the latest line of each effect is the last of its run, and
        // the latest of those is the item's latest line, found without
        // sorting the item's lines. First the effects each item has (the
        // index's distinct values), then one search per item and effect, all
        // in one statement.
        const db::CodeList pending = db::codeList(latest);
        std::vector<std::pair<std::string, Variant>> effects; // item, effect (Null included)
        {
            db::Params p = pending.params;
            p.emplace_back(Armazem);
            db::Recordset e = conn.openRecordset("Select Distinct Codigo, AfectaStk From MovProduto With (NoLock) "
                                                 "Where Codigo In (" +
                                                     pending.marks + ") And Armazem = ?",
                                                 p);
            for (; !e.eof(); e.moveNext()) effects.emplace_back(db::textOrEmpty(e.value("Codigo")), e.value("AfectaStk"));
        }
        std::string latestSql;
        db::Params q;
        std::size_t part = 0;
        for (std::size_t i = 0; i < latest.size(); ++i) {
            std::string branches;
            for (const auto& [codigo, afecta] : effects) {
                if (!db::sameText(codigo, latest[i])) continue;
                if (!branches.empty()) branches += " Union All ";
                branches += "Select * From (Select Top 1 Codigo, Localizacao, Data, NumRegisto From MovProduto With "
                            "(NoLock) Where Codigo = ? And Armazem = ? And ";
                branches += afecta.isNull() ? "AfectaStk Is Null" : "AfectaStk = ?";
                branches += " Order By Data Desc, NumRegisto Desc) As E" + std::to_string(part++);
                q.emplace_back(latest[i]);
                q.emplace_back(Armazem);
                if (!afecta.isNull()) q.emplace_back(afecta);
            }
            if (branches.empty()) continue; // its lines are gone since: none
            if (!latestSql.empty()) latestSql += " Union All ";
            latestSql += "Select * From (Select Top 1 Codigo, Localizacao From (" + branches +
                   ") As A" + std::to_string(i) + " Order By Data Desc, NumRegisto Desc) As U" + std::to_string(i);
        }
        std::vector<std::pair<std::string, std::string>> lines;
        if (!latestSql.empty()) {
            db::Recordset u = conn.openRecordset(latestSql, q);
            for (; !u.eof(); u.moveNext()) lines.emplace_back(db::textOrEmpty(u.value("Codigo")), db::textOrEmpty(u.value("Localizacao")));
        }
        for (const std::string& c : latest) {
            std::string answer;
            for (const auto& [codigo, localizacao] : lines)
                if (db::sameText(codigo, c)) {
                    answer = localizacao;
                    break;
                }
            answers[c] = filled(answer) ? answer : "0";
        }
    } catch (...) {
        answers.clear(); // each line looks its location up itself
    }
    return answers;
}

bool EProdutoDiversos(const std::string& Produto) {
    const auto& st = frame::callState();
    return Produto == st.gProdDiversos || Produto == st.gProdDiversos2;
}

} // namespace wcv::stock
