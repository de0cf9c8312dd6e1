#include <gtest/gtest.h>

#include "frame/numbering.hpp"
#include "support/company_db.hpp"

using namespace wcv;
using namespace wcv::frame;

namespace {

class Numbering : public wcv::testing::CompanyDb {
protected:
    void SetUp() override {
        CompanyDb::SetUp();
        for (const char* t : {"MovCliente", "MovProduto"})
            conn.execute(std::string("Create Table If Not Exists ") + t +
                         " (NumRegisto INTEGER PRIMARY KEY AUTOINCREMENT, Tipo nvarchar(3), Numero nvarchar(8), "
                         "Ano nvarchar(4), Data nvarchar(10))");
    }
    void addType(const char* codigo, const char* modulo, const char* ult, int mensal = 0, int hash = 0, int copia = 0) {
        conn.execute("Insert Into TabTipoMov (Codigo, Modulo, UltNumero, IncrementaMes, ControloHash, "
                     "CopiaDocumentoOriginal) Values (?, ?, ?, ?, ?, ?)",
                     {codigo, modulo, ult, mensal, hash, copia});
    }
    void addDocument(const char* table, const char* tipo, const char* numero, const char* data) {
        conn.execute(std::string("Insert Into ") + table + " (Tipo, Numero, Ano, Data) Values (?, ?, ?, ?)",
                     {tipo, numero, std::string(data).substr(0, 4), data});
    }
    void yearRuleOn() { conn.execute("Update ParamGeral_OutrosDados Set D8632_NaoAltNumerador=1"); }
    std::string next(const char* tipo, const char* data = "2024-03-15") {
        return ProximoNumeroDocumento(conn, tipo, data);
    }
};

} // namespace

TEST_F(Numbering, PlainRule) {
    addType("FT", "FC", "00000041");
    addType("XX", "ZZ", "00000009", 1); // monthly, but its module has no movement table
    addType("GM", "ST", "00000005", 1);
    EXPECT_EQ(next("FT"), "00000042");
    EXPECT_EQ(next("XX"), "00000010");
    EXPECT_EQ(next("GM", "  "), "00000006"); // monthly without a date
    EXPECT_EQ(next("NO"), "");
}

TEST_F(Numbering, NumbersUsedUpAreRefused) {
    addType("FT", "FC", "99999999");
    try {
        next("FT");
        FAIL() << "wrapped round to a taken number";
    } catch (const AutomationError& e) {
        EXPECT_NE(e.description().find("FT"), std::string::npos) << e.description();
    }
    // The 999999th document of a month has no successor in that month.
    addType("GM", "ST", "00000000", 1);
    addDocument("MovProduto", "GM", "03999999", "2024-03-02");
    EXPECT_THROW(next("GM"), AutomationError);
}

TEST_F(Numbering, MonthlyRule) {
    addType("GM", "ST", "00000099", 1);
    EXPECT_EQ(next("GM"), "03000001");
    addDocument("MovProduto", "GM", "03000007", "2024-03-02");
    addDocument("MovProduto", "GM", "02000011", "2024-02-20");
    addDocument("MovProduto", "GM", "03000009", "2023-03-20"); // another year
    EXPECT_EQ(next("GM"), "03000008");
    EXPECT_EQ(next("GM", "2024-01-05"), "01000001");
    addDocument("MovProduto", "GM", "01000123", "2024-01-07");
    EXPECT_EQ(next("GM", "2024-01-31"), "01000124");
    // Signed types never number by month.
    addType("FS", "ST", "00000004", 1, 1);
    EXPECT_EQ(next("FS"), "00000005");
}

TEST_F(Numbering, YearRule) {
    addType("FT", "FC", "00000500", 0, 1);
    EXPECT_EQ(next("FT"), "00000501"); // switch off: plain rule
    yearRuleOn();
    EXPECT_EQ(next("FT"), "00000001"); // no document in the year
    for (int i = 1; i <= 17; ++i) {
        char n[9];
        std::snprintf(n, sizeof n, "%08d", i);
        addDocument("MovCliente", "FT", n, "2024-02-01");
    }
    addDocument("MovCliente", "FT", "00000090", "2023-12-31");
    EXPECT_EQ(next("FT"), "00000018");
    // The highest as a number: a number written without its zero fill does
    // not outrank 00000017 in text order.
    addDocument("MovCliente", "FT", "9", "2024-05-01");
    EXPECT_EQ(next("FT"), "00000018");
    // Copies of original documents follow it even when numbered by month.
    addType("CP", "FC", "00000300", 1, 0, 1);
    EXPECT_EQ(next("CP"), "00000001");
    // UltNumero plays no part in it, used up or not.
    addType("FR", "FC", "99999999", 0, 1);
    EXPECT_EQ(next("FR"), "00000001");
}

TEST_F(Numbering, YearRuleWithoutMovementTableIsRefused) {
    // It would answer 00000001 for ever and the closing would loop on it.
    addType("ZZ", "XY", "00000010", 0, 1);
    yearRuleOn();
    EXPECT_THROW(next("ZZ"), AutomationError);
}

TEST_F(Numbering, NullInTheTypeRowReachesTheCaller) {
    addType("FT", "FC", "00000001");
    conn.execute("Update TabTipoMov Set UltNumero=Null");
    EXPECT_THROW(next("FT"), AutomationError);
}

TEST_F(Numbering, ActualizaUltNumeroNeverMovesBack) {
    addType("FT", "FC", "00000041");
    ActualizaUltNumero(conn, "FT", "00000040");
    EXPECT_EQ(next("FT"), "00000042");
    ActualizaUltNumero(conn, "FT", "00000050");
    EXPECT_EQ(next("FT"), "00000051");
    ActualizaUltNumero(conn, "FT' or '1'='1", "00000099");
    EXPECT_EQ(next("FT"), "00000051");
}

TEST_F(Numbering, ReadingConnectionSeesTheWritersUncommittedNumber) {
    addType("FT", "FC", "00000041");
    db::Connection writer = another();
    writer.beginTrans();
    ActualizaUltNumero(writer, "FT", "00000042");
    // The closing's loop: the candidate taken on the reading connection moves on.
    EXPECT_EQ(ProximoNumeroDocumento(conn, "FT", "2024-03-15"), "00000043");
    writer.rollbackTrans();
    EXPECT_EQ(ProximoNumeroDocumento(conn, "FT", "2024-03-15"), "00000042");
}
