// The stock-movement record and its insert. Every document line is one row of
// MovProduto, made in one place only: InsereMovProduto, which runs the
// database procedure MeteNoMovPro with the values of one RegistoMovProduto.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/db/db.hpp"
#include "wcorvelin/automation.hpp"

namespace wcv::stock {

// The fields of RegistoMovProduto in their declared order, each with its kind:
// TXT text, CUR 4-decimal amount, DBL double, I32 / I16 integers, DTM date-time.
// Each field feeds the procedure input of the same name.
#define WCV_MOVPRODUTO_FIELDS(X)                                                                               \
    X(TXT, Codigo) X(TXT, Descricao) X(TXT, Tipo) X(TXT, Numero) X(TXT, Ano) X(TXT, Data) X(CUR, Preco)           \
    X(CUR, QuantNormal) X(DBL, QuantConvert) X(CUR, Cubicagem1) X(CUR, Cubicagem2) X(CUR, Cubicagem3)             \
    X(CUR, QuantCubicagem) X(TXT, IvaTabela) X(CUR, IvaTaxa) X(CUR, ValorIva) X(CUR, DescontoPer1)                \
    X(CUR, DescontoPer2) X(CUR, DescontoPer3) X(CUR, DescontoPerGeral) X(CUR, ValDesconto1) X(CUR, ValDesconto2) \
    X(CUR, ValDesconto3) X(CUR, ValDescontoGeral) X(CUR, TotalDesconto) X(CUR, ValDespesa) X(CUR, DespesaPer)    \
    X(CUR, ValorIliq) X(TXT, PVPAplicado) X(CUR, PrecoAplicado) X(CUR, PMCusto) X(CUR, UPCusto) X(CUR, UPCompra) \
    X(CUR, Portes) X(TXT, Terceiro) X(TXT, CliFor) X(TXT, Unidade) X(TXT, Vendedor) X(TXT, Armazem)               \
    X(TXT, ArmazemDest) X(TXT, AfectaCli) X(TXT, AfectaFor) X(TXT, AfectaStk) X(I16, Sinal) X(TXT, Caixa)         \
    X(TXT, Aplic) X(TXT, TipoEncomenda) X(TXT, NumEncomenda) X(I32, RegiEncomenda) X(TXT, TipoGuia)              \
    X(TXT, NumGuia) X(TXT, DataGuia) X(TXT, Estacao) X(TXT, Sexo) X(TXT, Referencia) X(TXT, Modelo) X(TXT, Cor)  \
    X(TXT, Tamanho) X(TXT, Comprimento) X(TXT, Fornece) X(TXT, ObsLinha) X(TXT, Chave) X(TXT, Utilizador)        \
    X(DTM, DataSys) X(TXT, Integrou) X(TXT, ContaContab) X(TXT, Fechado) X(TXT, ProdDiversos)                    \
    X(TXT, Localizacao) X(TXT, OutUniCod) X(CUR, OutUniQuant) X(TXT, ImpTrans) X(TXT, Cambio) X(CUR, ValCambio)  \
    X(TXT, VendedorFixo) X(TXT, Lote) X(TXT, DataValidade) X(TXT, DataFabrico) X(CUR, TaxaIRS) X(CUR, IncidIRS) \
    X(CUR, ValorIRS) X(TXT, NumControlo) X(TXT, Rotura) X(I16, Ordem_EDI) X(TXT, DataDevolucao)                  \
    X(TXT, Identifica) X(CUR, Paletes) X(CUR, Pecas) X(I16, Bonus) X(TXT, DocPublicidade) X(TXT, DocAssinatura)  \
    X(TXT, NumOrdemPelvar) X(TXT, WKalvo) X(TXT, Promocao) X(CUR, Armazem_PMCusto) X(CUR, Armazem_UPCompra)      \
    X(CUR, Armazem_UPCusto) X(CUR, IvaCustos_Taxa) X(CUR, IvaCustos_Valor) X(TXT, DataDisposicao)                \
    X(TXT, ChaveDevolucao) X(CUR, MargemPerc) X(CUR, MargemVal) X(TXT, FitoFarmaceutico_Aplicador)               \
    X(CUR, MC_Arm_Perc) X(CUR, MC_Arm_Valor) X(CUR, MC_Farm_Perc) X(CUR, MC_Farm_Valor) X(CUR, MC_Farm_Fee)      \
    X(CUR, MC_Farm_INF) X(CUR, MC_Port1041) X(CUR, MC_PrecoBase) X(CUR, MC_ValorMargem) X(TXT, MC_Escalao)       \
    X(CUR, MC_PVP) X(CUR, MC_PVPMax) X(CUR, MC_PVA) X(CUR, MC_IvaTaxaCompra)

namespace detail {
using TXT = std::string;
using CUR = Currency;
using DBL = double;
using I32 = std::int32_t;
using I16 = std::int16_t;
using DTM = Date;
} // namespace detail

// One line as the insert receives it. DataSys carries the server's date and
// time itself.
struct RegistoMovProduto {
#define WCV_FIELD(kind, name) detail::kind name{};
    WCV_MOVPRODUTO_FIELDS(WCV_FIELD)
#undef WCV_FIELD
};

// One input of MeteNoMovPro, in the procedure's order.
struct ParametroMovPro {
    std::string_view nome;   // "@Codigo"
    db::DataType tipo;
    std::int64_t tamanho;    // characters of a text; 0 otherwise
};
// The 127 inputs in order (the return value comes before them).
std::span<const ParametroMovPro> parametrosMeteNoMovPro();

// Runs MeteNoMovPro on `Conn` (inside the caller's transaction) and answers the
// NumRegisto it returns; 0 when no row number could be had. Never raises.
// A text longer than its input is refused before anything runs (the database
// would otherwise cut it without a word): the answer is then 0 and `motivo`,
// when given, receives the reason.
std::int32_t InsereMovProduto(const RegistoMovProduto& Linha, db::Connection& Conn, std::string* motivo = nullptr);

// Length of a UTF-8 text in characters.
std::size_t caracteres(std::string_view text) noexcept;

} // namespace wcv::stock
