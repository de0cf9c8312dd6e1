// The company database of the tests (support/company_db.hpp) for the
// other-tax engine, with helpers that write the rows the engine reads: partners with their allowed-tax lists,
// products' taxes, document lines and line taxes.
#pragma once

#include <gtest/gtest.h>
#include <string>

#include "frame/call_state.hpp"
#include "platform/db/db.hpp"
#include "support/company_db.hpp"
#include "taxes/impostos.hpp"

namespace wcv::taxes::testing {

inline Currency C(const char* text) { return *Currency::parse(text); }

// One product tax as configured (ProdutosImpostos); unset values are 0.
struct Taxa {
    std::string codigo = "";
    const char* valorUnitario = "0";
    const char* f1 = "0";
    const char* f2 = "0";
    const char* f3 = "0";
    int incidIliquido = 0;
    int incidDesconto = 0;
    int sujeitoIva = 0;
    int calculaPrecoZero = 1;
    const char* ultValorComIva = "0";
};

// One document line (MovProduto / HistoricoGuias) as the engine reads it.
struct Linha {
    std::string identifica = "L1";
    const char* quantidade = "1";
    const char* preco = "10";
    const char* valorIliq = "10";
    const char* totalDesconto = "0";
    std::string tabIva = "N";
    const char* taxaIva = "23";
    std::string produto = "P1";
    std::string terceiro = "C1";
    std::string cliFor = "C";
};

class ImpostosDb : public wcv::testing::CompanyDb {
protected:
    Impostos impostos;

    void SetUp() override {
        CompanyDb::SetUp();
        frame::callState().gCasaDec = 2;
        exec("Insert Into Produtos (Codigo, Descricao) Values ('P1', 'Item')");
    }

    void cliente(const std::string& codigo, const std::string& lista, int decIvaLin = 2, int arreIvaLin = 1,
                 int decIvaGeral = 2, int arreIvaGeral = 1) {
        exec("Insert Into Clientes (Codigo, Impostos, DecIvaLin, ArreIvaLin, DecIvaGeral, ArreIvaGeral) "
             "Values (?, ?, ?, ?, ?, ?)",
             {codigo, lista, decIvaLin, arreIvaLin, decIvaGeral, arreIvaGeral});
    }
    void fornecedor(const std::string& codigo, const std::string& lista, int decIvaLin = 2, int arreIvaLin = 1) {
        exec("Insert Into Fornece (Codigo, Impostos, DecIvaLin, ArreIvaLin) Values (?, ?, ?, ?)",
             {codigo, lista, decIvaLin, arreIvaLin});
    }
    void taxa(const Taxa& t, const std::string& produto = "P1") {
        exec("Insert Into ProdutosImpostos (Produto, Codigo, ValorUnitario, Factor1, Factor2, Factor3, "
             "Incid_Iliquido, Incid_Desconto, ValorResulSujeitoIVA, CalculaPrecoZero, UltValorComIVA) "
             "Values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
             {produto, t.codigo, C(t.valorUnitario), C(t.f1), C(t.f2), C(t.f3), t.incidIliquido, t.incidDesconto,
              t.sujeitoIva, t.calculaPrecoZero, C(t.ultValorComIva)});
    }
    // A line of document FT 00000001/2024 (or the given key); its NumRegisto.
    std::int32_t linha(const Linha& l, const std::string& tabela = "MovProduto", const std::string& tipo = "FT",
                       const std::string& numero = "00000001", const std::string& ano = "2024") {
        exec("Insert Into " + tabela +
                 " (Tipo, Numero, Ano, Codigo, Identifica, Terceiro, CliFor, QuantNormal, Preco, ValorIliq, "
                 "TotalDesconto, IvaTabela, IvaTaxa) Values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
             {tipo, numero, ano, l.produto, l.identifica, l.terceiro, l.cliFor, C(l.quantidade), C(l.preco),
              C(l.valorIliq), C(l.totalDesconto), l.tabIva, C(l.taxaIva)});
        return conn.lastIdentity().toInt32();
    }
    // Computes the taxes of a MovProduto line by its Identifica.
    void calcula(const Linha& l, const std::string& tipo = "FT", const std::string& numero = "00000001",
                 const std::string& ano = "2024") {
        impostos.CalculaImposto(conn, l.cliFor, l.terceiro, l.produto, "MovProduto", 0, l.identifica, tipo, numero,
                                ano);
    }

    // A stored line tax (ImpostosMovProduto), for the per-document steps and
    // the sums.
    struct LinhaImposto {
        std::string codigo;
        const char* imposto = "0";
        std::string tabIva = "";
        const char* taxaIva = "0";
        const char* valorIva = "0";
        const char* incidencia = "0";
        std::string identifica = "L1";
        std::string produto = "P1";
        std::string processa = "S";
        std::string actUpc = "N";
        std::string terceiro = "C1";
        std::string cliFor = "C";
        std::string tipo = "FT";
        std::string numero = "00000001";
        std::string ano = "2024";
    };
    void imposto(const LinhaImposto& r, const std::string& tabela = "ImpostosMovProduto") {
        exec("Insert Into " + tabela +
                 " (Tipo, Numero, Ano, CliFor, Terceiro, Produto, Identifica, CodigoImposto, Incidencia, Imposto, "
                 "ValorIVA, TaxaIVA, TabIVA, Processa, Act_UPC) Values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
             {r.tipo, r.numero, r.ano, r.cliFor, r.terceiro, r.produto, r.identifica, r.codigo, C(r.incidencia),
              C(r.imposto), C(r.valorIva), C(r.taxaIva), r.tabIva, r.processa, r.actUpc});
    }
};

} // namespace wcv::taxes::testing
