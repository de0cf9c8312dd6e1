#include "fiscal/rules.hpp"
#include "util/text_chars.hpp"

#include "fiscal/fiscal_util.hpp"
#include "util/ediv.hpp"

namespace wcv::fiscal {

// --- Print-layout checksum ---------------------------------------------------

std::string LayoutChecksumText(std::string_view codigoDoc, const LayoutSums& sums) {
    std::string out(codigoDoc);
    for (double s : sums) {
        // Regional text, read back with "." as the decimal point, written again:
        // the number form the stored checksums were made with.
        double back = conv::leadingNumber(conv::formatDouble(s));
        out += conv::formatDouble(back);
    }
    return out;
}

bool DocumentoImprimivelRegra(std::string_view modulo, std::string_view classe, std::string_view versaoApp,
                              int recibo) {
    bool semClasse = classe.empty() || classe == "@@@";
    bool cliente = modulo == "FC" || modulo == "CL";
    return !(semClasse && cliente && versaoApp >= "000400000394" && recibo == 0);
}

// --- Movement-type and SAF-T class rules --------------------------------------

std::string TextoTipoSemAssinatura(std::string_view tipo) {
    std::string t = "O Tipo de Movimento ";
    t.append(tipo).append(" não está a Gerar Assinatura.").append(kCrLf);
    t += "Deve criar uma nova série deste Tipo de Movimento.";
    return t;
}

std::string TextoMovimentosSemAssinatura(std::string_view tipo, std::string_view ano) {
    std::string t = "O tipo de Movimento ";
    t.append(tipo).append(" não pode ser movimentado.").append(kCrLf);
    t.append("Foram detectados Movimentos sem assinatura para o ano de ").append(ano).append(kCrLf);
    t += "Deve criar uma nova série.";
    return t;
}

std::string TextoSemClassificacaoSAFT() {
    return std::string("Não definiu a Classificação do Movimento para SAF-T PT!") + std::string(kCrLf) +
           "(Tabela de Tipos de Movimento)!";
}

std::optional<std::string> RegraDataClassificacaoSAFT(std::string_view classe, std::string_view data) {
    auto in = [&](std::initializer_list<std::string_view> list) {
        for (auto c : list)
            if (classe == c) return true;
        return false;
    };
    if (classe == "FS") {
        if (data < "2013-01-01")
            return "Os documentos classificados como Fatura Simplificada apenas podem ser movimentados a partir de "
                   "01-01-2013!";
    } else if (in({"TD", "VD", "TV", "AA", "DA"})) {
        if (data >= "2013-01-01")
            return "Os documentos classificados como " + std::string(classe) +
                   " apenas podem ser movimentados até 31-12-2012!";
    } else if (classe == "DC") {
        if (data >= "2017-07-01")
            return "Os documentos classificados como Documentos de Conferência (DC) apenas podem ser movimentados "
                   "até 30-06-2017!";
    } else if (in({"CC", "CM", "FO", "NE", "OR", "PF", "OU"})) {
        if (data < "2017-07-01")
            return "Os documentos classificados como Documentos de Conferência apenas podem ser movimentados a "
                   "partir de 01-07-2017!";
    }
    return std::nullopt;
}

// --- Series validation --------------------------------------------------------

std::string TextoSerieAnulada() {
    return "Série foi anulada.\rNão pode emitir documentos desta série neste ano.";
}

std::string TextoSerieFinalizada() {
    return "Série foi finalizada.\rNão pode emitir documentos desta série neste ano.";
}

std::string TextoSerieUsadaAntesAtualizacao() {
    return "A série foi utilizada antes da atualização obrigatória do programa que deveria ter acontecido até "
           "31/12/2021. \r\nNão é possível utiliza-la neste ano!";
}

std::string TextoSerieContagemFalhou() {
    return "Não foi possível verificar se a série foi utilizada antes da atualização obrigatória do programa.";
}

std::string MensagemSerieAT(std::string_view texto, std::string_view tipo, std::string_view ano) {
    std::string t(texto);
    t.append("\rTipo: ").append(tipo).append(" do ano ").append(ano);
    return t;
}

// --- Simplified-invoice limits ------------------------------------------------

std::optional<std::string> AvaliaLimiteFaturaSimplificada(const LimitesFaturaSimplificada& cfg, Currency totalDoc,
                                                          Currency ivaDoc, bool temServicos, bool sujeitoPassivo,
                                                          std::string_view nomeCliente,
                                                          std::string_view codigoCliente, int casasDec) {
    Currency limite = cfg.limiteBensServicos;
    bool comIva = cfg.limiteBensServicosComIva;
    std::string inicio = "O Limite máximo para a Emissão de Faturas Simplificadas é de ";
    bool exclamacao = true;
    if (cfg.retalhista) {
        if (temServicos) {
            inicio = "O Limite máximo para a Emissão de Faturas Simplificadas com Bens / Serviços é de ";
        } else if (!sujeitoPassivo) {
            limite = cfg.limiteBens;
            comIva = cfg.limitesComIva;
            inicio = "O Limite máximo para a Emissão de Faturas Simplificadas de Bens a Sujeitos não passivos é de ";
            exclamacao = false;
        } else {
            exclamacao = false;
        }
    }
    Currency comparado = comIva ? totalDoc : totalDoc - ivaDoc;
    if (comparado <= limite) return std::nullopt;
    std::string valor = gEDiv().FDNum(limite, static_cast<std::int16_t>(casasDec));
    valor.erase(0, valor.find_first_not_of(' '));
    valor.erase(valor.find_last_not_of(' ') + 1);
    std::string t = inicio + valor;
    if (exclamacao) t += "!";
    t.append(kCrLf).append("Cliente: ").append(nomeCliente).append(" (").append(codigoCliente).append(")");
    return t;
}

std::string TextoClienteInexistente(std::string_view codigoCliente) {
    std::string t = "O Cliente ";
    t.append(codigoCliente).append(" não existe.");
    return t;
}

// --- Cash-accounting VAT -------------------------------------------------------

namespace {
constexpr int kMesesMaximo = 12 * 10000;
} // namespace

std::string SomaMeses(std::string_view data, int meses) {
    auto d = Date::parseIso(data);
    if (!d || data.size() != 10) raise(err::TypeMismatch, "Data inválida: " + std::string(data));
    // Beyond ten thousand years no date can be reached (and the month sum
    // below must not overflow).
    if (meses > kMesesMaximo || meses < -kMesesMaximo) raise(err::Overflow);
    DateParts p = d->parts();
    // Last day of the target month: day 0 of the month after it.
    auto ultimo = Date::fromParts(p.year, p.month + meses + 1, 0);
    if (!ultimo) raise(err::Overflow);
    int dia = std::min(p.day, ultimo->day());
    auto r = Date::fromParts(p.year, p.month + meses, dia);
    if (!r) raise(err::Overflow);
    return r->isoDate();
}

std::string DataLiquidacaoIvaCaixaRegra(const std::vector<PeriodoIvaCaixa>& periodos, std::string_view data) {
    const PeriodoIvaCaixa* escolhido = nullptr;
    for (const auto& p : periodos) {
        if (!(p.dataInicial <= data)) continue;
        if (!p.dataFinal.empty() && data > p.dataFinal) continue;
        if (!escolhido || p.dataInicial > escolhido->dataInicial) escolhido = &p;
    }
    if (!escolhido || escolhido->numMesesLiquidacao <= 0) return {};
    return SomaMeses(data, escolhido->numMesesLiquidacao);
}

// --- Multibanco reference ------------------------------------------------------

const std::array<int, 22> kPesosMultibanco = {51, 73, 17, 89, 38, 62, 45, 53, 15, 50, 5,
                                              49, 34, 81, 76, 27, 90, 9,  30, 3,  10, 1};

std::optional<std::string> CampoValorMultibanco(Currency valor) {
    std::int64_t raw = valor.raw();
    if (raw < 0) return std::nullopt;
    std::int64_t inteiro = raw / Currency::Scale;
    if (inteiro >= 1000000) return std::nullopt;
    std::int64_t centimos = raw % Currency::Scale / 100;
    std::string s = std::to_string(inteiro);
    s.insert(0, 6 - s.size(), '0');
    s += static_cast<char>('0' + centimos / 10);
    s += static_cast<char>('0' + centimos % 10);
    return s;
}

namespace {
std::string_view ultimos(std::string_view s, std::optional<int> n) {
    if (!n) return s;
    std::size_t k = *n < 0 ? 0 : static_cast<std::size_t>(*n);
    return k >= s.size() ? s : s.substr(s.size() - k);
}
} // namespace

std::string ReferenciaMultibanco(const ConfigSIBS& cfg, std::string_view numero, std::string_view ano, Currency valor,
                                 std::string* motivo) {
    if (text::isBlank(cfg.entidade)) return {};
    std::string identificador(ultimos(ano, cfg.cortaAno));
    identificador += ultimos(numero, cfg.cortaNumero);
    auto campo = CampoValorMultibanco(valor);
    if (!campo) {
        // The amount field holds 6 integer digits: a larger or negative amount
        // would give check digits over another amount, so no reference is made.
        if (motivo)
            *motivo = "O valor " + valor.toString() +
                      " não pode ser pago por referência Multibanco (máximo 999999.99).";
        return {};
    }
    std::string s = cfg.entidade + cfg.subEntidade + identificador + *campo;
    long soma = 0;
    for (std::size_t i = 0; i < kPesosMultibanco.size() && i < s.size(); ++i)
        if (s[i] >= '0' && s[i] <= '9') soma += (s[i] - '0') * kPesosMultibanco[i];
    int check = 98 - static_cast<int>(soma % 97);
    std::string digits = (check < 10 ? "0" : "") + std::to_string(check);
    return cfg.subEntidade + identificador + digits;
}

} // namespace wcv::fiscal
