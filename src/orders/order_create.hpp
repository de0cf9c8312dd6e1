// Docs.Order_Create_Update: the checks of an order the host sends, and its
// writing in one transaction, answered with the order as the query reads it.
#pragma once

#include <memory>
#include <string>

#include "docs/partners.hpp"
#include "wcorvelin/model.hpp"

namespace wcv {
class SQL;
}

namespace wcv::orders {

// Texts of the order refusals.
namespace texts {
inline const std::string ClienteNaoDefinido = "Cliente não definido!";
inline const std::string SemProdutos = "Documento sem produtos!";
inline const std::string ClienteNaoEncontrado = "O cliente indicado não foi encontrado";
inline const std::string Encerrado = "Não é possível fazer alterações a documentos encerrados!";
inline const std::string FormatoData = "Data (date) deve respeitar o formato dd/MM/yyyy";
inline const std::string DocumentoNaoEncontrado = "Documento não encontrado.";
inline const std::string Cabecalho = "Não foi possível gravar o cabeçalho da encomenda!";
inline const std::string QuatroTaxas = "Existem mais do que quatro taxas do IVA no documento";
inline const std::string ReferenciaEmFalta =
    "Não pode movimentar produtos com controlo de referências sem indicar a mesma.";
inline const std::string Fito = "Não pode movimentar produtos fito-farmacêuticos.";
} // namespace texts

// The order type of an order dated `data` ("yyyy-mm-dd"): "WENCOM" from 2022
// on, "ENCOM" before (and for an empty date).
std::string TipoEncomenda(const std::string& data);

std::shared_ptr<cInvoice> CriaActualizaEncomenda(SQL& sql, docs::Partners& partners, const docs::ConnectionArgs& a,
                                                 std::string& OrderID, std::shared_ptr<cInvoice>& order);

} // namespace wcv::orders
