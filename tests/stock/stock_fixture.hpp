// The company database of the tests (support/company_db.hpp) under a
// Portuguese account, for the stock tests; helpers to add items and movement
// lines.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "frame/call_state.hpp"
#include "platform/db/db.hpp"
#include "support/company_db.hpp"
#include "support/regional.hpp"

namespace wcv::stock::testing {

class StockDb : public wcv::testing::CompanyDbOn<wcv::test::RegionalTest> {
protected:
    void SetUp() override {
        CompanyDbOn::SetUp();
        frame::callState().gCambioDef = "EUR";
        frame::callState().gArmazem = "001";
        frame::callState().gCasaDec = 2;
        frame::callState().gCasaDecPreco = 3;
    }

    // An item; lote 1 for a lot item, referencia "1" for an item with
    // characteristics, ctrl "1" for stock control of its own.
    void item(const std::string& codigo, int lote = 0, const std::string& referencia = "",
              const std::string& ctrl = "0") {
        exec("Insert Into Produtos (Codigo, Descricao, UnidadeVenda, Lote, Referencia, CtrlExistencia) "
             "Values (?, ?, 'UN', ?, ?, ?)",
             {codigo, "Artigo " + codigo, lote, referencia, ctrl});
    }
    // A movement line written directly.
    void line(const std::string& codigo, const std::string& afecta, double quant, const std::string& armazem = "001",
              const std::string& localizacao = "0", const std::string& lote = "", const std::string& data = "2024-03-05",
              const std::string& estado = "N") {
        exec("Insert Into MovProduto (Codigo, Tipo, Ano, Data, AfectaStk, QuantNormal, Armazem, Localizacao, Lote, "
             "Estado) Values (?, 'FT', '2024', ?, ?, ?, ?, ?, ?, ?)",
             {codigo, data, afecta, Currency::fromDouble(quant), armazem, localizacao, lote, estado});
    }
};

} // namespace wcv::stock::testing
