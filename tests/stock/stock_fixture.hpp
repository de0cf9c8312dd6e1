// A fresh embedded company database (schema and demo rows) with an open
// connection, for the stock tests; helpers to add items and movement lines.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "frame/call_state.hpp"
#include "platform/automation/regional_fixture.hpp"
#include "library/company_database.hpp"
#include "platform/db/db.hpp"

namespace wcv::stock::testing {

class StockDb : public wcv::test::RegionalTest {
protected:
    void SetUp() override {
        wcv::test::RegionalTest::SetUp();
        char tmpl[] = "/tmp/wcv-stock-XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        db::createCompanyDatabase(dir_, "Empresa");
        conn.open("sqlite:" + dir_, "", "", "Empresa");
        frame::callState().clearSettings();
        frame::callState().gUtilizador = "WS";
        frame::callState().gCambioDef = "EUR";
        frame::callState().gArmazem = "001";
        frame::callState().gCasaDec = 2;
        frame::callState().gCasaDecPreco = 3;
    }
    void TearDown() override {
        if (conn.isOpen()) conn.close();
        frame::callState() = frame::CallState{};
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
        wcv::test::RegionalTest::TearDown();
    }
    void exec(const std::string& sql, const db::Params& p = {}) { conn.execute(sql, p); }
    Variant value(const std::string& sql, const db::Params& p = {}) {
        db::Recordset rs = conn.openRecordset(sql, p);
        return rs.eof() ? Variant() : rs.field(0).value();
    }
    std::string text(const std::string& sql, const db::Params& p = {}) {
        Variant v = value(sql, p);
        return v.isNull() || v.isEmpty() ? std::string() : v.toString();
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

    db::Connection conn;

private:
    std::string dir_;
};

} // namespace wcv::stock::testing
