#include "stock/item_rows.hpp"

#include <optional>

#include "frame/call_memo.hpp"
#include "platform/db/code_list.hpp"

namespace wcv::stock {
namespace {

// What is kept for one item: on which connection, whether its lock is
// taken, and its row while the call has not changed it.
struct ArtigoGuardado {
    const db::Connection* conn = nullptr;
    bool bloqueado = false;
    bool comLinha = false;
    LinhaArtigo linha;
    bool comCustos = false;
    std::string custosArmazem, custosData;
    CustosArmazem custos;
};

std::string chave(const std::string& codigo) { return "stock.artigo|" + codigo; }

// What is kept for the item `codigo` on `conn`, in place (nullptr when
// none): for a look at it, which a copy of the item's row would only cost.
const ArtigoGuardado* guardadoEm(db::Connection& conn, const std::string& codigo) {
    frame::CallMemo* memo = frame::callMemo();
    if (!memo || !conn.inTransaction()) return nullptr;
    const ArtigoGuardado* a = memo->peek<ArtigoGuardado>(chave(codigo));
    return a && a->conn == &conn ? a : nullptr;
}

// The same, as a copy to change and keep again.
std::optional<ArtigoGuardado> guardado(db::Connection& conn, const std::string& codigo) {
    if (const ArtigoGuardado* a = guardadoEm(conn, codigo)) return *a;
    return std::nullopt;
}

} // namespace

const char* const kColunasArtigo =
    "codigo, vendedorhabitual, ctrlexistencia, servico, portes, precoMedioCusto, ultprecoCompra, "
    "ultprecoCompraCIva, ultprecoCusto, DataUltCompra, DiasDevolucao, UnidadeVenda, Lote, Referencia, "
    "PrecoVendaArmPVPMax, PrecoVendaArm, IvaTaxaCompra, ForneceExterno";

Variant LinhaArtigo::valor(std::string_view coluna) const {
    auto it = colunas.find(coluna);
    return it == colunas.end() ? Variant() : it->second;
}

void PreparaArtigosDasLinhas(db::Connection& conn, const std::vector<std::string>& codigos) {
    frame::CallMemo* memo = frame::callMemo();
    if (!memo || !conn.inTransaction()) return;
    std::vector<std::string> novos;
    for (const std::string& c : codigos)
        if (!guardadoEm(conn, c)) novos.push_back(c);
    const db::CodeList lista = db::codeList(novos);
    if (lista.empty()) return;
    const std::vector<std::string>& pedidos = lista.codes;
    // The items' locks first, all in one statement (in the order of the
    // index, the same for every document), then their rows as locked: the
    // lock is sent behind, in the read's round trip, and taken before it.
    conn.executeBehind("Update Produtos Set vendedorhabitual = vendedorhabitual Where codigo In (" + lista.marks + ")",
                       lista.params);
    db::Recordset rs = conn.openRecordset(
        std::string("Select ") + kColunasArtigo + " From Produtos Where codigo In (" + lista.marks + ")", lista.params);
    const std::vector<std::string> nomes = [] {
        std::vector<std::string> v;
        std::string t = kColunasArtigo;
        std::size_t i = 0;
        while (i < t.size()) {
            std::size_t j = t.find(',', i);
            if (j == std::string::npos) j = t.size();
            std::string n = t.substr(i, j - i);
            n.erase(0, n.find_first_not_of(' '));
            v.push_back(n);
            i = j + 1;
        }
        return v;
    }();
    for (; !rs.eof(); rs.moveNext()) {
        const Variant codigo = rs.value("codigo");
        if (codigo.isNull() || codigo.isEmpty()) continue;
        const std::string texto = codigo.toString();
        ArtigoGuardado a;
        a.conn = &conn;
        a.bloqueado = true;
        a.comLinha = true;
        for (std::size_t k = 0; k < nomes.size(); ++k) a.linha.colunas[nomes[k]] = rs.value(static_cast<int>(k));
        // Kept under each code of the lines that names it (codes are unique
        // as the database compares them).
        std::vector<const std::string*> seus;
        for (const std::string& c : pedidos)
            if (db::sameText(c, texto)) seus.push_back(&c);
        for (std::size_t m = 0; m < seus.size(); ++m) {
            const std::string& c = *seus[m];
            // What else was kept for the item stays.
            if (const ArtigoGuardado* antes = memo->peek<ArtigoGuardado>(chave(c)); antes && antes->conn == &conn) {
                a.comCustos = antes->comCustos;
                a.custosArmazem = antes->custosArmazem;
                a.custosData = antes->custosData;
                a.custos = antes->custos;
            }
            // The last code naming the item takes the row itself (usually the only one).
            if (m + 1 == seus.size()) memo->keep(chave(c), std::move(a));
            else memo->keep(chave(c), a);
        }
    }
}

void PreparaCustosArmazem(db::Connection& conn, const std::vector<std::string>& codigos, const std::string& armazem,
                          const std::string& data) {
    frame::CallMemo* memo = frame::callMemo();
    if (!memo || !conn.inTransaction()) return;
    std::vector<std::string> novos;
    for (const std::string& c : codigos)
        if (!custosPreparados(conn, c, armazem, data)) novos.push_back(c);
    const std::vector<std::string> pedidos = db::codeList(novos).codes;
    if (pedidos.empty()) return;
    // One search per item, through the index of its entries by date.
    std::string sql;
    db::Params params;
    for (std::size_t i = 0; i < pedidos.size(); ++i) {
        if (i) sql += " Union All ";
        sql += "Select * From (Select Top 1 Codigo, Armazem_UPCompra, Armazem_UPCusto, Armazem_PMCusto "
               "From MovProduto With (NoLock) Where Armazem = ? And Codigo = ? And Data <= ? And AfectaStk = 'E+' "
               "Order By Data Desc, NumRegisto Desc) As E" +
               std::to_string(i);
        params.emplace_back(armazem);
        params.emplace_back(pedidos[i]);
        params.emplace_back(data);
    }
    std::vector<std::pair<std::string, CustosArmazem>> achados;
    {
        db::Recordset rs = conn.openRecordset(sql, params);
        for (; !rs.eof(); rs.moveNext()) {
            const Variant codigo = rs.value("Codigo");
            CustosArmazem c;
            c.achados = true;
            c.upCompra = rs.value("Armazem_UPCompra");
            c.upCusto = rs.value("Armazem_UPCusto");
            c.pmCusto = rs.value("Armazem_PMCusto");
            achados.emplace_back(db::textOrEmpty(codigo), c);
        }
    }
    for (const std::string& c : pedidos) {
        ArtigoGuardado a;
        if (const ArtigoGuardado* antes = memo->peek<ArtigoGuardado>(chave(c)); antes && antes->conn == &conn)
            a = *antes;
        a.conn = &conn;
        a.comCustos = true;
        a.custosArmazem = armazem;
        a.custosData = data;
        a.custos = CustosArmazem{};
        for (const auto& [codigo, custos] : achados)
            if (db::sameText(codigo, c)) {
                a.custos = custos;
                break;
            }
        memo->keep(chave(c), std::move(a));
    }
}

const CustosArmazem* custosPreparados(db::Connection& conn, const std::string& codigo, const std::string& armazem,
                                      const std::string& data) {
    frame::CallMemo* memo = frame::callMemo();
    if (!memo || !conn.inTransaction()) return nullptr;
    const ArtigoGuardado* a = memo->peek<ArtigoGuardado>(chave(codigo));
    if (!a || a->conn != &conn || !a->comCustos || a->custosArmazem != armazem || a->custosData != data)
        return nullptr;
    return &a->custos;
}

const LinhaArtigo* artigoPreparado(db::Connection& conn, const std::string& codigo) {
    frame::CallMemo* memo = frame::callMemo();
    if (!memo || !conn.inTransaction()) return nullptr;
    const ArtigoGuardado* a = memo->peek<ArtigoGuardado>(chave(codigo));
    if (!a || a->conn != &conn || !a->comLinha) return nullptr;
    return &a->linha;
}

bool artigoBloqueado(db::Connection& conn, const std::string& codigo) {
    const ArtigoGuardado* a = guardadoEm(conn, codigo);
    return a && a->bloqueado;
}

void artigoAlterado(db::Connection& conn, const std::string& codigo) {
    frame::CallMemo* memo = frame::callMemo();
    if (!memo) return;
    auto a = guardado(conn, codigo);
    if (!a) return;
    a->comLinha = false;
    a->linha.colunas.clear();
    a->comCustos = false;
    memo->keep(chave(codigo), std::move(*a));
}

} // namespace wcv::stock
