// Test support for the fiscal QR code and the pre-print checks: a company
// database with VAT rates of several regions and kinds, exemption reasons, an
// invoice type with its series, and a finalized invoice header written
// straight into MovCliente (its values overridable per case).
#pragma once

#include <map>
#include <string>
#include <vector>

#include "fiscal/fiscal_db_fixture.hpp"
#include "frame/call_state.hpp"

namespace wcv::testing {

using Columns = std::vector<std::pair<std::string, Variant>>;

// Each test gets the tables as SetUp leaves them and adds its own headers; the helpers below write
// rows directly, without the program's own save logic.
class QrDb : public FiscalDb {
protected:
    void SetUp() override {
        FiscalDb::SetUp();
        // The call state outlives a test, so a message left by an earlier one would be taken for
        // this one's.
        frame::callState().gMsgErro.clear();
        exec("Update ParamGeral Set ContribuinteEmpresa = '500000000', AnoCalculo = '2020'");
        // Codes start in 2021 and validated series in 2022, so the documents of 2023 fall under
        // both rules until a test moves a year.
        exec("Update ParamGeral_OutrosDados Set QRCode_AnoIniQRCode = '2021', QRCode_AnoIniValidaSeries = '2022'");
        // Code, type, region, tax code, rate, counts as not subject.
        rate("N", "IVA", "PT", "NOR", 23);
        rate("R", "IVA", "PT", "RED", 6);
        rate("I", "IVA", "PT", "INT", 13);
        rate("AC", "IVA", "PT-AC", "NOR", 18);
        rate("MA", "IVA", "PT-MA", "NOR", 22);
        rate("ES", "IVA", "ES", "NOR", 21);
        rate("E", "IVA", "PT", "ISE", 0);
        rate("IS", "IS", "PT", "", 0);
        rate("NS", "NS", "PT", "", 0);
        rate("O", "IVA", "PT", "OUT", 0);
        // The same type, region, tax code and rate as N; just the last flag differs, so a test can
        // tell that the flag and not the rate decides.
        rate("Q", "IVA", "PT", "NOR", 23, 1);
        // The table is emptied first so that these two reasons are the only ones known, which lets
        // a test use a code outside them.
        exec("Delete From TabMotivosIseIVA");
        exec("Insert Into TabMotivosIseIVA (Codigo, Mencao, MotivoOficial) Values ('M07', 'Artigo 9.º', 'M07'), "
             "('M99', 'Não sujeito', 'M99')");
        exec("Delete From Armazens");
        exec("Insert Into Armazens (Codigo, ClassificacaoIvaIsento) Values ('001', 'PT')");
        tipoMov("FT", "FC", 0, "FT");
        tipoMov("RG", "CL", 0, "RG", 1);
        tipoMov("RC", "CL", 0, "RC", 1);
        // The code is the part before the hyphen in the ATCUD of invoice().
        series("FT", "2023", "AB12CD34");
        series("RG", "2023", "RG000001");
        series("RC", "2023", "RC000001");
    }

public:
    // Public, like the helpers after it, because test cases call them through a QrDb reference
    // from code outside the class.
    void rate(const std::string& codigo, const std::string& type, const std::string& region, const std::string& code,
              double taxa, int naoSujeito = 0) {
        exec("Insert Into TabIva (Codigo, Descricao, Taxa, CompraVenda, Saft_TaxType, Saft_TaxCountryRegion, "
             "Saft_TaxCode, QRCode_EnquadraIvaNaoSuj) Values (?, ?, ?, 'V', ?, ?, ?, ?)",
             {codigo, "Taxa " + codigo, Currency::fromDouble(taxa), type, region, code, naoSujeito});
    }
    // The code is a Variant so that a Null can be stored as well as a text.
    void series(const std::string& tipo, const std::string& ano, const Variant& codigo) {
        exec("Insert Into TabTipoMovSeriesAT (Tipo, Ano, CodigoValidaAT) Values (?, ?, ?)", {tipo, ano, codigo});
    }

    // The columns of the ordinary invoice FT 00000012 of 2023: one slot at
    // the normal rate in PT, base 100, VAT 23.
    static Columns invoice() {
        // The amounts agree with each other, 100 + 23 = 123, so a case that changes one slot has
        // to change Iva and TotalDoc as well if the sums should still hold.
        return {{"Tipo", "FT"},
                {"Numero", "00000012"},
                {"Ano", "2023"},
                {"Data", "2023-05-10"},
                {"DataSys", "2023-05-10 10:11:12"},
                {"Modulo", "FC"},
                {"Codigo", "C1"},
                {"Contribuinte", "123456789"},
                {"Pais", "PT"},
                {"Armazem", "001"},
                {"TipoMovClassifica", "FT"},
                {"Estado", "N"},
                {"Utilizador", "WS"},
                {"VersaoApp", "000400000500"},
                {"NumDocAT", "FT FA2023/00000012"},
                {"ATCUD", "AB12CD34-00000012"},
                {"Hash", "abcdefghij0123456789ABCDEFGHIJklmnopqrstuvwxyz"},
                {"HashControl", 1},
                {"TabIva1", "N"},
                {"TaxIva1", Currency::fromInt(23)},
                {"Valor1", Currency::fromInt(100)},
                {"Desconto1", Currency()},
                {"ValIva1", Currency::fromInt(23)},
                {"Iva", Currency::fromInt(23)},
                {"Valor", Currency::fromInt(100)},
                {"Desconto", Currency()},
                {"TotalDoc", Currency::fromInt(123)},
                {"ValorIRS", Currency()},
                {"ImpSelo", Currency()},
                {"DescontoFinanceiroPerc", Currency()}};
    }
    // Overrides (or adds) columns of a row; a Null value stays Null.
    static Columns with(Columns base, const Columns& changes) {
        // The base is taken by value, so the caller's row stays as it was. Names are compared
        // exactly: another spelling of a column would be added as a second one instead of
        // replacing the first.
        for (const auto& [name, value] : changes) {
            bool found = false;
            for (auto& c : base)
                if (c.first == name) {
                    c.second = value;
                    found = true;
                }
            // A name not in the row goes to the end, after the columns that were there.
            if (!found) base.emplace_back(name, value);
        }
        return base;
    }
    // Names and marks grow in step with the parameters, so the n-th value belongs to the n-th
    // column. Tipo and Numero, for example, give "Tipo, Numero" and "?, ?". Names go into the
    // statement as text, values as parameters.
    void insert(const std::string& table, const Columns& cols) {
        std::string names, marks;
        db::Params params;
        for (const auto& [name, value] : cols) {
            names += (names.empty() ? "" : ", ") + name;
            marks += marks.empty() ? "?" : ", ?";
            params.push_back(value);
        }
        exec("Insert Into " + table + " (" + names + ") Values (" + marks + ")", params);
    }
    // Looks the row up by type and number without the year, so a test should keep one year per
    // number.
    std::string stored(const std::string& table = "MovCliente", const std::string& tipo = "FT",
                       const std::string& numero = "00000012") {
        db::Recordset rs =
            conn.openRecordset("Select QRCode From " + table + " Where Tipo = ? And Numero = ?", {tipo, numero});
        // No row, a Null and an empty text give three different results, because the tests tell
        // "not stored" from "stored empty".
        if (rs.eof()) return "<no row>";
        Variant v = rs.value("QRCode");
        return v.isNull() ? "<null>" : v.toString();
    }
};

} // namespace wcv::testing
