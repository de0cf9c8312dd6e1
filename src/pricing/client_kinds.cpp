// Kinds of client a movement type accepts.
#include "pricing/client_kinds.hpp"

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

} // namespace wcv::pricing
