// Other taxes per document: the line taxes of a document condensed into one
// ImpostosMovTerceiro row per tax code, with their VAT kept apart per VAT code
// (at most four), and the sums the client-account header reads back.
#include <array>
#include <string>
#include <vector>

#include "frame/call_state.hpp"
#include "frame/record_helpers.hpp"
#include "platform/db/code_list.hpp"
#include "pricing/partner_rounding.hpp"
#include "pricing/reading.hpp"
#include "util/rounding.hpp"
#include "taxes/impostos.hpp"
#include "taxes/impostos_internal.hpp"
#include "util/text_chars.hpp"

namespace wcv::taxes {

using namespace detail;

namespace {

struct BaldeIva {
    std::string tabIva;
    Currency taxaIva, incidencia, valorIva;
};

struct Grupo {
    std::string codigo;
    Currency incidencia, imposto, valorIva;
    std::array<BaldeIva, MaxTaxasIvaPorImposto> baldes;
};

// Rows of ImpostosMovTerceiro of one document and partner, with the caller's
// further condition.
db::Recordset linhasDoDocumento(db::Connection& conn, const char* colunas, std::string_view cliFor,
                                std::string_view terceiro, std::string_view tipo, std::string_view numero,
                                std::string_view ano, const CondicaoExtra& extra) {
    std::string sql = std::string("Select ") + colunas +
                      " From ImpostosMovTerceiro With (NoLock) Where Tipo = ? And Numero = ? And Ano = ? And "
                      "CliFor = ? And Terceiro = ?";
    db::Params params{std::string(tipo), std::string(numero), std::string(ano), std::string(cliFor),
                      std::string(terceiro)};
    if (!extra.sql.empty()) {
        sql += " " + extra.sql;
        params.insert(params.end(), extra.params.begin(), extra.params.end());
    }
    return conn.openRecordset(sql, params);
}

Currency soma(db::Recordset rs, const char* coluna) {
    Currency total;
    for (; !rs.eof(); rs.moveNext()) total += valor(rs.value(coluna));
    return total;
}

// The three cases of the per-document sums: the whole column, nothing, or the
// VAT code's amounts in whichever bucket column they sit.
Currency somaPorDocumento(db::Connection& conn, std::string_view cliFor, std::string_view terceiro,
                          std::string_view tipo, std::string_view numero, std::string_view ano,
                          std::string_view tabIva, std::int16_t coluna, const CondicaoExtra& extra,
                          const char* colunaTotal, const char* prefixoBalde) {
    const bool semCodigo = text::trim(tabIva).empty();
    if (coluna == 0 && semCodigo)
        return soma(linhasDoDocumento(conn, colunaTotal, cliFor, terceiro, tipo, numero, ano, extra), colunaTotal);
    if (coluna <= MaxTaxasIvaPorImposto && semCodigo) return Currency{};
    // Every bucket of the document's rows in one statement; a bucket counts
    // when its VAT code is the one asked for, compared as the database
    // compares the column.
    std::string colunas;
    for (int k = 1; k <= MaxTaxasIvaPorImposto; ++k) {
        if (k > 1) colunas += ", ";
        colunas += "TabIVA" + std::to_string(k) + ", " + prefixoBalde + std::to_string(k);
    }
    Currency total;
    db::Recordset rs = linhasDoDocumento(conn, colunas.c_str(), cliFor, terceiro, tipo, numero, ano, extra);
    for (; !rs.eof(); rs.moveNext())
        for (int k = 1; k <= MaxTaxasIvaPorImposto; ++k) {
            const Variant codigo = rs.value("TabIVA" + std::to_string(k));
            if (codigo.isNull() || codigo.isEmpty() || !db::sameText(codigo.toString(), tabIva)) continue;
            total += valor(rs.value(prefixoBalde + std::to_string(k)));
        }
    return total;
}

} // namespace

void Impostos::Calcula_Impostos_MovTerceiro(db::Connection& connLanc, std::string_view strCliFor,
                                            std::string_view strTerceiro, std::string_view strTipo,
                                            std::string_view strNumero, std::string_view strAno,
                                            std::string_view strTipoGuia, std::string_view strNumGuia,
                                            std::string_view strAnoGuia) {
    const Parte parte = parteDe(strCliFor);
    const bool daGuia = !text::trim(strTipoGuia).empty();

    // 1. The partner's line taxes that count, of the document or of its
    //    delivery note, grouped by tax code.
    db::Recordset rs = connLanc.openRecordset(
        "Select CodigoImposto, TabIVA, TaxaIVA, Incidencia, Imposto, ValorIVA From ImpostosMovProduto With (NoLock) "
        "Where Processa = 'S' And Tipo = ? And Numero = ? And Ano = ? And CliFor = ? And Terceiro = ? "
        "Order By CodigoImposto, NumRegisto",
        {std::string(daGuia ? strTipoGuia : strTipo), std::string(daGuia ? strNumGuia : strNumero),
         std::string(daGuia ? strAnoGuia : strAno), std::string(strCliFor), std::string(strTerceiro)});
    std::vector<Grupo> grupos(1); // slot 0: rows without a code, never stored
    std::size_t actual = 0;
    for (; !rs.eof(); rs.moveNext()) {
        const std::string codigo = text::trim(db::textOrEmpty(rs.value("CodigoImposto")));
        if (text::upper(codigo) != text::upper(grupos[actual].codigo)) {
            // A code met again after others (a leading blank sorts it apart)
            // joins its own group: one row per tax code of the document.
            actual = 0;
            for (std::size_t i = 1; i < grupos.size(); ++i)
                if (text::upper(grupos[i].codigo) == text::upper(codigo)) actual = i;
            if (actual == 0) {
                if (static_cast<int>(grupos.size()) > MaxGruposImpostos)
                    raise(ErroImpostos, "The document " + std::string(strTipo) + " " + std::string(strNumero) +
                                            "/" + std::string(strAno) + " carries more than " +
                                            std::to_string(MaxGruposImpostos) + " other taxes.");
                grupos.emplace_back();
                grupos.back().codigo = codigo;
                actual = grupos.size() - 1;
            }
        }
        Grupo& g = grupos[actual];
        const Currency incidencia = valor(rs.value("Incidencia"));
        const Currency imposto = valor(rs.value("Imposto"));
        const Currency valorIva = valor(rs.value("ValorIVA"));
        const std::string tabIva = db::textOrEmpty(rs.value("TabIVA"));
        if (!text::trim(tabIva).empty()) {
            for (auto& b : g.baldes) {
                if (!text::trim(b.tabIva).empty() && b.tabIva != tabIva) continue;
                b.tabIva = tabIva;
                b.taxaIva = pricing::detail::amountOf(rs.value("TaxaIVA"));
                b.incidencia += imposto;
                b.valorIva += valorIva;
                break;
            }
        }
        g.incidencia += incidencia;
        g.imposto += imposto;
        g.valorIva += valorIva;
    }
    rs.close();

    // 2. The partner's rounding of general VAT amounts ((0, 0) without a row).
    const pricing::RoundingPair par =
        pricing::parDoTerceiro(connLanc, letraDe(parte), strTerceiro, pricing::tipovalor::IvaTotal);

    // 3. The document's rows are replaced as a whole, so that a second run
    //    reflects the line taxes as they are now.
    Delete_Produto_ImpostosMovTerceiro(connLanc, strCliFor, strTerceiro, strTipo, strNumero, strAno);
    const std::string& utilizador = frame::callState().gUtilizador;
    for (std::size_t i = 1; i < grupos.size(); ++i) {
        const Grupo& g = grupos[i];
        if (g.codigo.empty()) continue;
        db::Params p{std::string(strTipo), std::string(strNumero), std::string(strAno), std::string(strCliFor),
                     std::string(strTerceiro), g.codigo, g.incidencia,
                     util::Arredonda(g.imposto, par.casas, par.tipo)};
        for (const auto& b : g.baldes) {
            p.emplace_back(b.tabIva);
            p.emplace_back(b.taxaIva);
            p.emplace_back(b.incidencia);
            p.emplace_back(b.valorIva);
        }
        p.emplace_back(g.valorIva);
        p.emplace_back(utilizador);
        p.emplace_back(frame::DataHoraServidor(connLanc));
        connLanc.execute("Insert Into ImpostosMovTerceiro (Tipo, Numero, Ano, CliFor, Terceiro, CodigoImposto, "
                         "Incidencia, Imposto, TabIVA1, TaxaIVA1, IncidIVA1, ValIVA1, TabIVA2, TaxaIVA2, IncidIVA2, "
                         "ValIVA2, TabIVA3, TaxaIVA3, IncidIVA3, ValIVA3, TabIVA4, TaxaIVA4, IncidIVA4, ValIVA4, "
                         "ValorIVA, Utilizador, DataSys) Values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
                         "?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                         p);
    }
}

Currency Impostos::Get_Imposto_ImpostosMovTerceiro(db::Connection& connImpostos, std::string_view strCliFor,
                                                   std::string_view strTerceiro, std::string_view strTipo,
                                                   std::string_view strNumero, std::string_view strAno,
                                                   std::string_view strTabIva, std::int16_t intColuna,
                                                   const CondicaoExtra& strSQL_Extra) {
    return somaPorDocumento(connImpostos, strCliFor, strTerceiro, strTipo, strNumero, strAno, strTabIva, intColuna,
                            strSQL_Extra, "Imposto", "IncidIVA");
}

void Impostos::Get_Impostos_E_IVA_ImpostosMovTerceiro(db::Connection& connImpostos, std::string_view strCliFor,
                                                      std::string_view strTerceiro, std::string_view strTipo,
                                                      std::string_view strNumero, std::string_view strAno,
                                                      const std::string (&strTabIva)[MaxTaxasIvaPorImposto],
                                                      Currency (&imposto)[MaxTaxasIvaPorImposto],
                                                      Currency (&iva)[MaxTaxasIvaPorImposto]) {
    bool algum = false;
    for (int n = 0; n < MaxTaxasIvaPorImposto; ++n) {
        imposto[n] = Currency{};
        iva[n] = Currency{};
        algum = algum || !text::trim(strTabIva[n]).empty();
    }
    if (!algum) return;
    std::string colunas;
    for (int k = 1; k <= MaxTaxasIvaPorImposto; ++k) {
        if (k > 1) colunas += ", ";
        const std::string c = std::to_string(k);
        colunas += "TabIVA" + c + ", IncidIVA" + c + ", ValIVA" + c;
    }
    db::Recordset rs =
        linhasDoDocumento(connImpostos, colunas.c_str(), strCliFor, strTerceiro, strTipo, strNumero, strAno, {});
    for (; !rs.eof(); rs.moveNext())
        for (int k = 1; k <= MaxTaxasIvaPorImposto; ++k) {
            const Variant codigo = rs.value("TabIVA" + std::to_string(k));
            if (codigo.isNull() || codigo.isEmpty()) continue;
            for (int n = 0; n < MaxTaxasIvaPorImposto; ++n) {
                // A bucket without VAT code sums nothing.
                if (text::trim(strTabIva[n]).empty() || !db::sameText(codigo.toString(), strTabIva[n])) continue;
                imposto[n] += valor(rs.value("IncidIVA" + std::to_string(k)));
                iva[n] += valor(rs.value("ValIVA" + std::to_string(k)));
            }
        }
}

Currency Impostos::Get_IVA_ImpostosMovTerceiro(db::Connection& connImpostos, std::string_view strCliFor,
                                               std::string_view strTerceiro, std::string_view strTipo,
                                               std::string_view strNumero, std::string_view strAno,
                                               std::string_view strTabIva, std::int16_t intColuna) {
    return somaPorDocumento(connImpostos, strCliFor, strTerceiro, strTipo, strNumero, strAno, strTabIva, intColuna,
                            CondicaoExtra{}, "ValorIVA", "ValIVA");
}

void Impostos::Delete_Produto_ImpostosMovTerceiro(db::Connection& connLiga, std::string_view strCliFor,
                                                  std::string_view strTerceiro, std::string_view strTipo,
                                                  std::string_view strNumero, std::string_view strAno) {
    connLiga.executeBehind(
        "Delete From ImpostosMovTerceiro Where CliFor = ? And Terceiro = ? And Tipo = ? And Numero = ? And Ano = ?",
        {std::string(strCliFor), std::string(strTerceiro), std::string(strTipo), std::string(strNumero),
         std::string(strAno)});
}

} // namespace wcv::taxes
