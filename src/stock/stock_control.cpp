#include "stock/stock_control.hpp"

#include "frame/record_helpers.hpp"
#include "stock/item_rows.hpp"

namespace wcv::stock {
namespace {

bool isNumberOne(const Variant& v) {
    if (v.isNull() || v.isEmpty()) return false;
    try {
        return v.toDouble() == 1.0;
    } catch (...) {
        return false;
    }
}
bool isTextOne(const Variant& v) { return !v.isNull() && !v.isEmpty() && v.toString() == "1"; }

double numberOf(const std::string& text) {
    try {
        std::size_t used = 0;
        double d = std::stod(text, &used);
        return used == text.size() ? d : 0.0;
    } catch (...) {
        return 0.0;
    }
}

} // namespace

bool ControlaExistencia(db::Connection& conn, const std::string& Produto, const std::string& Armazem) {
    // The item's flags: as the document took its items' rows, else read here.
    LinhaArtigo lida;
    const LinhaArtigo* preparado = artigoPreparado(conn, Produto);
    if (!preparado) {
        db::Recordset rs = conn.openRecordset(
            "Select Top 1 codigo, ctrlexistencia, servico, portes, Lote From Produtos With (NoLock) Where codigo = ?",
            {Produto});
        if (rs.eof()) return false;
        for (const char* c : {"ctrlexistencia", "servico", "portes", "Lote"}) lida.colunas[c] = rs.value(c);
        preparado = &lida;
    }
    const LinhaArtigo& item = *preparado;
    if (isNumberOne(item.valor("Lote"))) return true;
    if (numberOf(frame::ObtemCampo(conn, "Armazens", "IgnoraCtrlExistencia", "Codigo", Armazem)) == 1.0)
        return false;
    db::Recordset par = conn.openRecordset(
        "Select Top 1 proddiversos, proddiversos2, ControlaQuant, controlaQuant_Diversos, controlaQuant_Servicos, "
        "controlaQuant_Portes From ParamGeral With (NoLock)");
    if (par.eof()) return false;
    if (isTextOne(item.valor("ctrlexistencia"))) return true;
    if (!isTextOne(par.value("ControlaQuant"))) return false;

    // Company-wide control: an ordinary item is controlled; an item of one of
    // the three kinds when the flag of one of its kinds is set.
    bool controla = true;
    auto sameCode = [&](const char* column) {
        Variant v = par.value(column);
        return !v.isNull() && !v.isEmpty() && v.toString() == Produto;
    };
    if (sameCode("proddiversos") || sameCode("proddiversos2")) {
        if (isNumberOne(par.value("controlaQuant_Diversos"))) return true;
        controla = false;
    }
    if (isTextOne(item.valor("servico"))) {
        if (isNumberOne(par.value("controlaQuant_Servicos"))) return true;
        controla = false;
    }
    if (isTextOne(item.valor("portes"))) {
        if (isNumberOne(par.value("controlaQuant_Portes"))) return true;
        controla = false;
    }
    return controla;
}

} // namespace wcv::stock
