// Kinds of client a movement type accepts.
#include "pricing/client_kinds.hpp"
#include "util/text_chars.hpp"

#include "platform/db/db.hpp"
#include "pricing/reading.hpp"

namespace wcv::pricing {

namespace {
void replaceAll(std::string& s, std::string_view from, std::string_view to) {
    for (std::size_t pos = s.find(from); pos != std::string::npos; pos = s.find(from, pos + to.size()))
        s.replace(pos, from.size(), to);
}
} // namespace

std::string motivoRecusaEntidade(const EntidadeTipoMov& e) {
    const bool diversos = e.codigo == e.codigoDiversos || e.diversos == 1;
    const bool credito = e.efeito == "D-" || e.efeito == "D+" || e.efeito == "C+" || e.efeito == "C-";
    const bool guia = e.guiaTransp == 1;
    std::string msg;
    if (credito || guia) {
        if (diversos)
            msg = guia ? "Não pode utilizar um cliente diversos para um tipo com tratamento de guias!"
                       : "Não pode utilizar um cliente diversos para um tipo de movimento a crédito!";
        if (e.tipoEntidade == "D")
            msg = guia ? "Não pode utilizar um cliente a pronto para um tipo com tratamento de guias!"
                       : "Não pode utilizar um cliente a pronto para um tipo de movimento a crédito!";
    } else if (e.efeito == "S-" || e.efeito == "S+") {
        if (e.tipoEntidade == "X")
            msg = "Não pode utilizar um cliente que apenas pode movimentar documentos a crédito para um tipo de "
                  "movimento a pronto!";
    }
    if (!msg.empty() && e.fornecedor) replaceAll(msg, "cliente", "fornecedor");
    return msg;
}

bool ValidaTipoEntidadeDocumento(db::Connection& conn, std::string_view CliFor, std::string_view Codigo,
                                 std::string_view Tipo, std::string& Msg) {
    Msg.clear();
    if (text::isBlank(Codigo) || text::isBlank(Tipo) || text::isBlank(CliFor)) return true;
    EntidadeTipoMov e;
    if (CliFor == "F") e.fornecedor = true;
    else if (CliFor != "C") return true;
    e.codigo = std::string(Codigo);

    db::Recordset rs = conn.openRecordset(
        e.fornecedor ? "Select 0 As Diversos, f.TipoFor As TipoEnt, t.AfectaFor As Efeito, t.GuiaTransp As Guia"
                       " From Fornece f With (NoLock) Left Join TabTipoMov t With (NoLock) On t.Codigo = ?"
                       " Where f.Codigo = ?"
                     : "Select c.Diversos As Diversos, c.TipoCli As TipoEnt, t.AfectaCli As Efeito,"
                       " t.GuiaTransp As Guia"
                       " From Clientes c With (NoLock) Left Join TabTipoMov t With (NoLock) On t.Codigo = ?"
                       " Where c.Codigo = ?",
        {std::string(Tipo), e.codigo});
    if (rs.eof()) return true;
    // Only a stored 1 flags a miscellaneous client; the entity's type must be there.
    e.diversos = detail::settingOf(rs.value("Diversos"));
    const Variant tipoEnt = rs.value("TipoEnt");
    if (tipoEnt.isNull()) raise(err::InvalidUseOfNull);
    e.tipoEntidade = tipoEnt.toString();
    e.efeito = db::textOrEmpty(rs.value("Efeito"));
    e.guiaTransp = detail::settingOf(rs.value("Guia"));
    rs.close();

    db::Recordset par = conn.openRecordset(e.fornecedor
                                               ? "Select Top 1 FornDiversos As Diversos From ParamGeral With (NoLock)"
                                               : "Select Top 1 CliDiversos As Diversos From ParamGeral With (NoLock)");
    // A company without a miscellaneous code (Null) simply has none.
    if (!par.eof()) e.codigoDiversos = db::textOrEmpty(par.value("Diversos"));
    par.close();

    Msg = motivoRecusaEntidade(e);
    return Msg.empty();
}

} // namespace wcv::pricing
