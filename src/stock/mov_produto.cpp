#include "stock/mov_produto.hpp"

#include <array>
#include <stdexcept>
#include <vector>

#include "util/text_chars.hpp"
#include "wcorvelin/collection.hpp"

namespace wcv::stock {
namespace {

using db::DataType;
constexpr auto W = DataType::VarWChar;
constexpr auto C = DataType::Currency;
constexpr auto N = DataType::Numeric;
constexpr auto S = DataType::SmallInt;
constexpr std::int64_t kLongText = 2147483647;

// The inputs of MeteNoMovPro, in the order the procedure declares them; they
// bind by position. @Cambio is sized for the three-letter currency codes of
// Cambios.
constexpr std::array<ParametroMovPro, 127> kParametros{{
    {"@Codigo", W, 15}, {"@Descricao", W, 50}, {"@Tipo", W, 3}, {"@Numero", W, 8}, {"@Ano", W, 4},
    {"@Data", W, 10}, {"@Preco", C, 0}, {"@QuantNormal", C, 0}, {"@QuantConvert", N, 0},
    {"@Cubicagem1", C, 0}, {"@Cubicagem2", C, 0}, {"@Cubicagem3", C, 0}, {"@QuantCubicagem", C, 0},
    {"@IvaTabela", W, 2}, {"@IvaTaxa", C, 0}, {"@ValorIva", C, 0}, {"@DescontoPer1", C, 0},
    {"@DescontoPer2", C, 0}, {"@DescontoPer3", C, 0}, {"@DescontoPerGeral", C, 0}, {"@ValDescontoGeral", C, 0},
    {"@ValDesconto1", C, 0}, {"@ValDesconto2", C, 0}, {"@ValDesconto3", C, 0}, {"@TotalDesconto", C, 0},
    {"@ValDespesa", C, 0}, {"@DespesaPer", C, 0}, {"@ValorIliq", C, 0}, {"@PVPAplicado", W, 1},
    {"@PrecoAplicado", C, 0}, {"@PMCusto", C, 0}, {"@UPCompra", C, 0}, {"@UPCusto", C, 0}, {"@Portes", C, 0},
    {"@Terceiro", W, 10}, {"@CliFor", W, 1}, {"@Unidade", W, 3}, {"@Vendedor", W, 2}, {"@ComissaoPer", C, 0},
    {"@Armazem", W, 3}, {"@ArmazemDest", W, 3}, {"@AfectaCli", W, 2}, {"@AfectaFor", W, 2}, {"@AfectaStk", W, 2},
    {"@Caixa", W, 2}, {"@Aplic", W, 2}, {"@TipoEncomenda", W, 3}, {"@NumEncomenda", W, 10},
    {"@RegiEncomenda", N, 0}, {"@TipoGuia", W, 3}, {"@NumGuia", W, 8}, {"@DataGuia", W, 10}, {"@Estacao", W, 1},
    {"@Sexo", W, 1}, {"@Referencia", W, 20}, {"@Modelo", W, 10}, {"@Cor", W, 10}, {"@Tamanho", W, 5},
    {"@Comprimento", W, 5}, {"@Fornece", W, 10}, {"@ObsLinha", DataType::VarChar, kLongText}, {"@Chave", W, 62},
    {"@ContaContab", W, 20}, {"@Fechado", W, 1}, {"@ProdDiversos", W, 1}, {"@Localizacao", W, 5},
    {"@OutUniCod", W, 3}, {"@OutUniQuant", C, 0}, {"@ImpTrans", W, 1}, {"@Cambio", W, 3}, {"@ValCambio", C, 0},
    {"@Sinal", S, 0}, {"@VendedorFixo", W, 2}, {"@Utilizador", W, 2}, {"@DataSys", DataType::DBTimeStamp, 0},
    {"@Lote", W, 10}, {"@DataValidade", W, 10}, {"@DataFabrico", W, 10}, {"@Integrou", W, 1},
    {"@TaxaIRS", C, 0}, {"@IncidIRS", C, 0}, {"@ValorIRS", C, 0}, {"@NumControlo", W, 8}, {"@Rotura", W, 4},
    {"@SelecFecha", S, 0}, {"@Ordem_EDI", S, 0}, {"@DataDevolucao", W, 10}, {"@Identifica", W, 50},
    {"@Paletes", C, 0}, {"@Pecas", C, 0}, {"@Bonus", S, 0}, {"@DocPublicidade", W, 10},
    {"@DocAssinatura", W, 10}, {"@NumOrdemPelvar", W, 5}, {"@WKalvo", W, 1}, {"@CalculoFacturaDesconto", S, 0},
    {"@Promocao", W, 2}, {"@ArmazemTemporario", W, 3}, {"@ArmazemTemporario_QtyChecked", C, 0},
    {"@Referencia_Troca", W, 20}, {"@Armazem_PMCusto", C, 0}, {"@Armazem_UPCompra", C, 0},
    {"@Armazem_UPCusto", C, 0}, {"@IvaCustos_Taxa", C, 0}, {"@IvaCustos_Valor", C, 0}, {"@MC_Arm_Perc", C, 0},
    {"@MC_Arm_Valor", C, 0}, {"@MC_Farm_Perc", C, 0}, {"@MC_Farm_Valor", C, 0}, {"@MC_Farm_Fee", C, 0},
    {"@MC_Farm_INF", C, 0}, {"@MC_Port1041", C, 0}, {"@MC_PrecoBase", C, 0}, {"@MC_ValorMargem", C, 0},
    {"@MC_Escalao", W, 2}, {"@MC_PVP", C, 0}, {"@MC_PVPMax", C, 0}, {"@MC_PVA", C, 0},
    {"@MC_IvaTaxaCompra", C, 0}, {"@DataDisposicao", W, 10}, {"@ChaveDevolucao", W, 15}, {"@MargemPerc", C, 0},
    {"@MargemVal", C, 0}, {"@NumeroGuiaInt", W, 10}, {"@ProdutoCarregado", W, 15},
    {"@IdentificaRelacionado", W, 50}, {"@FitoFarmaceutico_Aplicador", DataType::VarChar, kLongText},
}};

Variant valueOf(const std::string& v) { return Variant(v); }
Variant valueOf(Currency v) { return Variant(v); }
Variant valueOf(double v) { return Variant(v); }
Variant valueOf(std::int32_t v) { return Variant(v); }
Variant valueOf(std::int16_t v) { return Variant(v); }
Variant valueOf(Date v) { return Variant(v); }

// The values of the record in the order of the inputs (the record's fields
// matched to the inputs by name, case folded), with the fixed values of the
// inputs that have no field. An input left without a value is raised as the
// lookup by name raised it. Which input each field goes to is worked out
// once: every line of every document passes here.
int inputOf(std::string_view name) {
    for (std::size_t k = 0; k < kParametros.size(); ++k)
        if (equalsNoCase(kParametros[k].nome, name)) return static_cast<int>(k);
    return -1;
}

std::vector<Variant> valuesOf(const RegistoMovProduto& r) {
    std::vector<Variant> v(kParametros.size());
    std::array<bool, kParametros.size()> set{};
    auto put = [&](int at, Variant&& value) {
        if (at < 0) return;
        v[static_cast<std::size_t>(at)] = std::move(value);
        set[static_cast<std::size_t>(at)] = true;
    };
#define WCV_FIELD(kind, name)                                                                                          \
    {                                                                                                                  \
        static const int at = inputOf("@" #name);                                                                      \
        put(at, valueOf(r.name));                                                                                      \
    }
    WCV_MOVPRODUTO_FIELDS(WCV_FIELD)
#undef WCV_FIELD
    static const int tipo = inputOf("@Tipo"), comissao = inputOf("@ComissaoPer"), selec = inputOf("@SelecFecha"),
                     calculo = inputOf("@CalculoFacturaDesconto"),
                     checked = inputOf("@ArmazemTemporario_QtyChecked");
    put(tipo, Variant(text::trim(r.Tipo)));
    put(comissao, Variant(std::int16_t{0}));
    put(selec, Variant(std::int16_t{1}));
    put(calculo, Variant(std::int16_t{0}));
    put(checked, Variant(std::int16_t{0}));
    static const std::array<int, 5> blanks = {inputOf("@ArmazemTemporario"), inputOf("@Referencia_Troca"),
                                              inputOf("@NumeroGuiaInt"), inputOf("@ProdutoCarregado"),
                                              inputOf("@IdentificaRelacionado")};
    for (int at : blanks) put(at, Variant(std::string()));
    for (bool done : set)
        if (!done) throw std::out_of_range("map::at");
    return v;
}

} // namespace

std::span<const ParametroMovPro> parametrosMeteNoMovPro() { return kParametros; }

std::int32_t InsereMovProduto(const RegistoMovProduto& Linha, db::Connection& Conn, std::string* motivo) {
    try {
        if (!Conn.isOpen()) return 0;
        std::vector<Variant> values = valuesOf(Linha);
        db::Command cmd(Conn, "MeteNoMovPro", db::CommandType::StoredProc);
        std::vector<db::Parameter>& parametros = cmd.parameters();
        parametros.reserve(kParametros.size() + 1);
        cmd.createParameter("RETURN_VALUE", DataType::Integer, db::ParamDirection::ReturnValue);
        for (std::size_t k = 0; k < kParametros.size(); ++k) {
            const ParametroMovPro& p = kParametros[k];
            Variant& v = values[k];
            if (p.tipo == W) {
                // A text of no more bytes than the input's characters fits
                // (a character takes a byte at least): counted only beyond.
                const std::string* s = v.get<std::string>();
                std::size_t len = s ? s->size() : 0;
                if (!s) len = text::length(v.toString());
                else if (len > static_cast<std::size_t>(p.tamanho)) len = text::length(*s);
                if (len > static_cast<std::size_t>(p.tamanho)) {
                    if (motivo)
                        *motivo = "O texto de " + std::string(p.nome.substr(1)) + " da linha do artigo " +
                                  Linha.Codigo + " tem " + std::to_string(len) +
                                  " caracteres; o máximo é " + std::to_string(p.tamanho) + ".";
                    return 0;
                }
            }
            // Each value goes to its input once, moved (127 of them a line).
            parametros.emplace_back(std::string(p.nome), p.tipo, db::ParamDirection::Input, p.tamanho, std::move(v));
        }
        cmd.execute();
        return db::wholeOrZero(cmd.parameter(0).value);
    } catch (const std::exception& e) {
        if (motivo) *motivo = db::answerText(e);
        return 0;
    } catch (...) {
        return 0;
    }
}

} // namespace wcv::stock
