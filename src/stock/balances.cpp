#include "stock/balances.hpp"

#include <utility>
#include <vector>

namespace wcv::stock {
namespace {

bool filled(const std::string& s) { return s.find_first_not_of(' ') != std::string::npos; }

} // namespace

std::string ProcedimentoSaldo(const FiltrosSaldo& f) {
    if (f.Todos == -1) return "SaldoProduto";
    std::string joined = f.Estacao + f.Sexo + f.Referencia + f.Modelo + f.Cor + f.Tamanho + f.Comprimento + f.Fornece;
    if (filled(joined)) return "SaldoProduto";
    const bool arm = filled(f.Armazem), loc = filled(f.Localizacao), lote = filled(f.Lote);
    std::string p;
    if (arm) p = "SaldoProduto_ProArm";
    if (arm && loc) p = "SaldoProduto_ProArmLoc";
    if (arm && loc && lote) p = "SaldoProduto_ProArmLocLote";
    if (lote && !arm && !loc) p = "SaldoProduto_ProLote";
    if (arm && loc && lote && filled(f.DataFabrico) && filled(f.DataValidade))
        p = "SaldoProduto_ProArmLocLote_DtFabricoValidade";
    if (!arm && !loc && !lote) p = "SaldoProduto_Pro";
    if (p.empty()) p = "SaldoProduto";
    return p;
}

Currency ObtemSaldoProduto(db::Connection& conn, const FiltrosSaldo& f) {
    try {
        using db::DataType;
        using db::ParamDirection;
        const std::string proc = ProcedimentoSaldo(f);
        db::Command cmd(conn, proc, db::CommandType::StoredProc);
        cmd.createParameter("RETURN_VALUE", DataType::Integer, ParamDirection::ReturnValue);
        auto in = [&](const char* name, std::int64_t size, const std::string& v) {
            cmd.createParameter(name, DataType::VarWChar, ParamDirection::Input, size, Variant(v));
        };
        if (proc == "SaldoProduto") {
            auto orAny = [](const std::string& v) { return filled(v) ? v : std::string("%"); };
            // An empty characteristic: "%" (any) unless the flags ask for "none".
            auto carac = [&](const std::string& v, bool fornece) -> std::string {
                if (filled(v)) return v;
                if (f.Todos == -1) return fornece ? "%" : "";
                if (f.ComCaracteristicas == -1) return "";
                return "%";
            };
            in("@Produto", 15, f.Produto);
            in("@Armazem", 3, orAny(f.Armazem));
            in("@Localizacao", 5, orAny(f.Localizacao));
            in("@Lote", 10, orAny(f.Lote));
            in("@Estacao", 1, carac(f.Estacao, false));
            in("@Sexo", 1, carac(f.Sexo, false));
            in("@Referencia", 20, carac(f.Referencia, false));
            in("@Modelo", 10, carac(f.Modelo, false));
            in("@Cor", 10, carac(f.Cor, false));
            in("@Tamanho", 5, carac(f.Tamanho, false));
            in("@Comprimento", 5, carac(f.Comprimento, false));
            in("@Fornece", 10, carac(f.Fornece, true));
        } else {
            in("@Produto", 15, f.Produto);
            if (proc == "SaldoProduto_ProLote") in("@Lote", 10, f.Lote);
            if (proc.starts_with("SaldoProduto_ProArm")) in("@Armazem", 3, f.Armazem);
            if (proc.starts_with("SaldoProduto_ProArmLoc")) in("@Localizacao", 5, f.Localizacao);
            if (proc.starts_with("SaldoProduto_ProArmLocLote")) in("@Lote", 10, f.Lote);
            if (proc == "SaldoProduto_ProArmLocLote_DtFabricoValidade") {
                in("@DataFabrico", 10, f.DataFabrico);
                in("@DataValidade", 10, f.DataValidade);
            }
        }
        cmd.createParameter("@Existencia", DataType::Currency, ParamDirection::InputOutput, 0, Variant(Currency()));
        cmd.execute();
        const Variant& v = cmd.parameter("@Existencia").value;
        return db::amountOrZero(v);
    } catch (...) {
        return Currency();
    }
}

Currency ObtemSaldoProduto(db::Connection& conn, const std::string& Produto, const std::string& Armazem,
                           const std::string& Localizacao, const std::string& Lote, const std::string& Estacao,
                           const std::string& Sexo, const std::string& Referencia, const std::string& Modelo,
                           const std::string& Cor, const std::string& Tamanho, const std::string& Comprimento,
                           const std::string& Fornece, const std::string& DataFabrico,
                           const std::string& DataValidade, std::int16_t ComCaracteristicas, std::int16_t Todos) {
    FiltrosSaldo f{Produto, Armazem, Localizacao, Lote, Estacao, Sexo, Referencia, Modelo, Cor, Tamanho,
                   Comprimento, Fornece, DataFabrico, DataValidade, ComCaracteristicas, Todos};
    return ObtemSaldoProduto(conn, f);
}

} // namespace wcv::stock
