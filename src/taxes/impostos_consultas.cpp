// Small questions about a product's taxes and a document's line taxes: the tax
// codes of a product, whether a document has line taxes, and the three
// other-tax amounts of one line through the database procedure
// GetOutrosImpostosMovPro_Grelha (with its stand-in on the embedded database).
#include <string>

#include "pricing/reading.hpp"
#include "taxes/impostos.hpp"
#include "taxes/impostos_internal.hpp"
#include "util/text_chars.hpp"

namespace wcv::taxes {

using namespace detail;

std::string Impostos::Produto_Descricoes_Impostos_str(db::Connection& connImpostos, std::string_view strProduto) {
    if (text::trim(strProduto).empty()) return {};
    {
        db::Recordset p = connImpostos.openRecordset("Select Codigo From Produtos With (NoLock) Where Codigo = ?",
                                                     {std::string(strProduto)});
        if (p.eof()) return {};
    }
    db::Recordset rs = connImpostos.openRecordset(
        "Select Codigo, ValorUnitario, Factor1, Factor2, Factor3 From ProdutosImpostos With (NoLock) Where Produto = ?",
        {std::string(strProduto)});
    std::string out;
    for (; !rs.eof(); rs.moveNext()) {
        const Variant vu = rs.value("ValorUnitario"), f1 = rs.value("Factor1"), f2 = rs.value("Factor2"),
                      f3 = rs.value("Factor3");
        if (vu.isNull() || f1.isNull() || f2.isNull() || f3.isNull()) continue;
        if (valor(vu) + valor(f1) + valor(f2) + valor(f3) <= Currency{}) continue;
        const Variant codigo = rs.value("Codigo");
        if (text::trim(out).empty()) {
            if (codigo.isNull()) raise(err::InvalidUseOfNull);
            out = db::textOrEmpty(codigo);
        } else {
            out += "/" + db::textOrEmpty(codigo);
        }
    }
    return out;
}

bool Impostos::Ver_Se_Tem_Impostos_Lancados(db::Connection& connLanc, std::string_view strProduto,
                                            std::string_view strIdentifica, std::string_view strCliFor,
                                            std::string_view strTerceiro, std::string_view strTipo,
                                            std::string_view strNumero, std::string_view strAno,
                                            const CondicaoExtra& strSQL_Extra) {
    std::string sql = "Select Count(NumRegisto) As Total From ImpostosMovProduto With (NoLock) "
                      "Where Tipo = ? And Numero = ? And Ano = ? And CliFor = ? And Terceiro = ?";
    db::Params params{std::string(strTipo), std::string(strNumero), std::string(strAno), std::string(strCliFor),
                      std::string(strTerceiro)};
    if (!text::trim(strIdentifica).empty()) {
        sql += " And Identifica = ?";
        params.emplace_back(std::string(strIdentifica));
    }
    if (strCliFor == "F") sql += " And Processa = 'S'";
    if (!text::trim(strProduto).empty()) {
        sql += " And Produto = ?";
        params.emplace_back(std::string(strProduto));
    }
    if (!strSQL_Extra.sql.empty()) {
        sql += " " + strSQL_Extra.sql;
        params.insert(params.end(), strSQL_Extra.params.begin(), strSQL_Extra.params.end());
    }
    // A count that cannot be read is the caller's failure to handle, never a
    // made-up answer.
    db::Recordset rs = connLanc.openRecordset(sql, params);
    if (rs.eof()) return false;
    const Variant total = rs.value("Total");
    return !total.isNull() && total.toDouble() > 0;
}

void Impostos::OutrosImpostosMovPro_GetValoresGrelha(db::Connection& Conn, std::string_view Identifica,
                                                     Currency& ByRefImpostosComIva, Currency& ByRefValorIva,
                                                     Currency& ByRefImpostosSemIva) {
    ByRefImpostosComIva = Currency{};
    ByRefValorIva = Currency{};
    ByRefImpostosSemIva = Currency{};
    // The grid shows what it can: a missing or failing procedure leaves 0.
    try {
        db::Command cmd(Conn, "GetOutrosImpostosMovPro_Grelha", db::CommandType::StoredProc);
        cmd.createParameter("@RETURN_VALUE", db::DataType::Integer, db::ParamDirection::ReturnValue);
        cmd.createParameter("@Identifica", db::DataType::VarChar, db::ParamDirection::Input, 50,
                            std::string(Identifica));
        cmd.createParameter("@OutrosImpostos_ComIva", db::DataType::Currency, db::ParamDirection::Output);
        cmd.createParameter("@OutrosImpostos_ValIva", db::DataType::Currency, db::ParamDirection::Output);
        cmd.createParameter("@OutrosImpostos_SemIva", db::DataType::Currency, db::ParamDirection::Output);
        cmd.execute();
        auto copia = [&](const char* nome, Currency& destino) {
            try {
                const Variant v = cmd.parameter(nome).value;
                if (!v.isNull() && !v.isEmpty()) destino = v.toCurrency();
            } catch (const std::exception&) {
            }
        };
        copia("@OutrosImpostos_ComIva", ByRefImpostosComIva);
        copia("@OutrosImpostos_ValIva", ByRefValorIva);
        copia("@OutrosImpostos_SemIva", ByRefImpostosSemIva);
    } catch (const std::exception&) {
    }
}

namespace {

// Stand-in of GetOutrosImpostosMovPro_Grelha on the embedded database: for
// the line @Identifica, the taxes subject to VAT, the VAT on them and the
// taxes not subject to VAT, summed exactly over its ImpostosMovProduto rows.
void getOutrosImpostosMovProGrelha(db::ProcedureCall& call) {
    const Variant identifica = call.arg(0);
    db::Recordset rs = call.connection.openRecordset(
        "Select TabIVA, Imposto, ValorIVA From ImpostosMovProduto With (NoLock) Where Identifica = ?",
        {identifica.isEmpty() ? Variant(std::string()) : identifica});
    Currency comIva, valIva, semIva;
    for (; !rs.eof(); rs.moveNext()) {
        const Currency imposto = pricing::detail::amountOf(rs.value("Imposto"));
        valIva += pricing::detail::amountOf(rs.value("ValorIVA"));
        if (text::trim(db::textOrEmpty(rs.value("TabIVA"))).empty())
            semIva += imposto;
        else
            comIva += imposto;
    }
    int saida = 0;
    for (auto& p : call.parameters) {
        if (p.direction != db::ParamDirection::Output && p.direction != db::ParamDirection::InputOutput) continue;
        p.value = saida == 0 ? comIva : saida == 1 ? valIva : semIva;
        ++saida;
    }
    call.setReturnValue(Variant(static_cast<std::int32_t>(0)));
}

db::ProcedureRegistrar regGrelha("GetOutrosImpostosMovPro_Grelha", &getOutrosImpostosMovProGrelha);

} // namespace

} // namespace wcv::taxes
