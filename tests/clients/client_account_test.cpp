// A client's balance and statement: the sign rule of the account documents,
// the documents that count, the opening balance and the period's lines.
#include <gtest/gtest.h>

#include "clients/clientes_internal.hpp"
#include "clients_fixture.hpp"

using namespace wcv;
using namespace wcv::clients::fixture;
namespace c = wcv::clients;

namespace {

class ClientAccount : public ClientsDb {
protected:
    void SetUp() override {
        ClientsDb::SetUp();
        addClient("C1", "Ana");
        exec("Insert Into TabTipoMov (Codigo, Descricao, Modulo) Values ('FT', 'Factura', 'CL')");
        exec("Insert Into TabTipoMov (Codigo, Descricao, Modulo) Values ('NC', 'Nota de crédito', 'CL')");
        exec("Insert Into TabTipoMov (Codigo, Descricao, Modulo) Values ('RE', 'Recibo', 'CL')");
    }
    std::shared_ptr<cSaldoCliente> saldo(const std::string& code = "C1") {
        return api.getSaldoCliente(server(), login, password, db(), code);
    }
    std::shared_ptr<cExtracto> extracto(const std::string& ini, const std::string& fim,
                                        const std::string& code = "C1") {
        return api.getExtractoCliente(server(), login, password, db(), code, ini, fim);
    }
};

Currency money(double v) { return Currency::fromDouble(v); }

} // namespace

TEST(ClientAccountRule, DebitsAddAndCreditsTakeOff) {
    struct { const char* afecta; double expected; } cases[] = {
        {"D+", 10}, {"C-", 10}, {"C+", -10}, {"D-", -10}, {"NA", 0}, {"XX", 0}, {"d+", 0}, {"D+ ", 0}, {"", 0},
    };
    for (const auto& k : cases) EXPECT_EQ(c::signedAmount(k.afecta, money(10)), money(k.expected)) << k.afecta;
}

TEST_F(ClientAccount, BalanceAndStatementCountTheSameDocuments) {
    addDocument("C1", "FT", "1", "2023-12-20", "D+", 100);          // before the period
    addDocument("C1", "NC", "1", "2023-12-21", "C+", 30);           // before the period
    addDocument("C1", "FT", "2", "2024-01-10", "D+", 200, "N", 150); // in the period
    addDocument("C1", "RE", "1", "2024-01-15", "C+", 50);
    addDocument("C1", "FT", "3", "2024-01-20", "C-", 5);
    addDocument("C1", "FT", "4", "2024-01-21", "D-", 1.5);
    addDocument("C1", "FT", "5", "2024-01-22", "ZZ", 999);           // listed, moves nothing
    addDocument("C1", "FT", "6", "2024-01-23", "NA", 999);           // never counted
    addDocument("C1", "FT", "7", "2024-01-24", "D+", 0);             // never counted
    addDocument("C1", "FT", "8", "2024-01-25", "D+", 1000, "A");     // annulled: in the balance, not listed
    addDocument("C1", "XX", "1", "2024-01-26", "D+", 1000);          // unknown type: in the balance, not listed
    addDocument("C1", "FT", "9", "2019-05-05", "D+", 1000);          // before the first year counted
    addDocument("C2", "FT", "1", "2024-01-10", "D+", 1000);          // another client
    addDocument("C1", "FT", "10", "2024-02-01", "D+", 7);            // after the period

    auto s = saldo();
    expectOk(*s);
    EXPECT_EQ(s->Codigo, "C1");
    EXPECT_EQ(s->Descricao, "Ana");
    EXPECT_FALSE(s->DataSaldo.empty());
    // Every state and every type counts in the balance, as the desktop ERP
    // counts them (it takes an annulled document's totals off its row).
    EXPECT_EQ(s->Saldo, money(100 - 30 + 200 - 50 + 5 - 1.5 + 7 + 1000 + 1000));

    auto e = extracto("2024-01-01", "2024-01-31");
    expectOk(*e);
    EXPECT_EQ(e->Codigo, "C1");
    EXPECT_EQ(e->Descricao, "Ana");
    EXPECT_EQ(e->SaldoIni, money(70));
    EXPECT_EQ(e->Saldo, money(70 + 200 - 50 + 5 - 1.5));
    EXPECT_FALSE(e->DataSaldo.empty());
    ASSERT_TRUE(e->Detalhe);
    ASSERT_EQ(e->Detalhe->Count(), 5);
    auto first = e->Detalhe->Item(1);
    EXPECT_EQ(first->Data, "2024-01-10");
    EXPECT_EQ(first->Tipo, "FT");
    EXPECT_EQ(first->TipoDesc, "Factura");
    EXPECT_EQ(first->Numero, "2");
    EXPECT_EQ(first->DocID, "FT A/2");
    EXPECT_EQ(first->Afecta, "D+");
    EXPECT_EQ(first->TotalDoc, money(200));
    EXPECT_EQ(first->SaldoDoc, money(150)); // the document's own open amount
    EXPECT_EQ(e->Detalhe->Item(5)->Afecta, "ZZ");

    // With the period open at its end, the closing balance is the balance
    // but for the documents the lines leave out (the annulled one still
    // holding its total, and the one of an unknown type).
    auto open = extracto("2024-01-01", "");
    EXPECT_EQ(open->Detalhe->Count(), 6);
    EXPECT_EQ(open->Saldo, s->Saldo - money(2000));
    // The opening balance counts them too.
    auto later = extracto("2024-02-01", "");
    EXPECT_EQ(later->SaldoIni, s->Saldo - money(7));
}

TEST_F(ClientAccount, PeriodBoundsAndEmptyAccounts) {
    addDocument("C1", "FT", "1", "2024-01-10", "D+", 10);
    addDocument("C1", "FT", "2", "2024-01-20", "D+", 20);

    auto exact = extracto("2024-01-10", "2024-01-20"); // both ends included
    EXPECT_EQ(exact->SaldoIni, money(0));
    EXPECT_EQ(exact->Detalhe->Count(), 2);
    EXPECT_EQ(exact->Saldo, money(30));

    auto none = extracto("", "");
    EXPECT_EQ(none->SaldoIni, money(0));
    EXPECT_EQ(none->Detalhe->Count(), 2);

    auto reversed = extracto("2024-02-01", "2024-01-01");
    expectOk(*reversed);
    EXPECT_EQ(reversed->Detalhe->Count(), 0);
    EXPECT_EQ(reversed->SaldoIni, money(30));
    EXPECT_EQ(reversed->Saldo, money(30));

    addClient("C2", "Sem movimentos");
    auto s = saldo("C2");
    expectOk(*s);
    EXPECT_EQ(s->Saldo, money(0));
    auto e = extracto("2024-01-01", "", "C2");
    expectOk(*e);
    EXPECT_EQ(e->Detalhe->Count(), 0);
    EXPECT_EQ(e->Saldo, money(0));
}

TEST_F(ClientAccount, UnknownClientPermissionAndSetUp) {
    addDocument("NOPE", "FT", "1", "2024-01-10", "D+", 10);
    expectError(*saldo("NOPE"), c::kNotFoundCode, c::kNotFoundText);
    auto e = extracto("", "", "NOPE");
    expectError(*e, c::kNotFoundCode, c::kNotFoundText);

    exec("Update CorvelinWebS Set ConsultaCli=0");
    expectError(*saldo(), c::kNoPermissionCode, c::kNoReadPermissionText);
    auto refused = extracto("", "");
    expectError(*refused, c::kNoPermissionCode, c::kNoReadPermissionText);
    EXPECT_FALSE(refused->Detalhe);

    auto failed = api.getSaldoCliente(server(), login, password, "NOSUCHDB", "C1");
    EXPECT_EQ(failed->int_ErrorCode, -100);
}

TEST(ClientStatementLines, AddItemRemoveAndKeys) {
    cItemExtractoCOL lines;
    auto a = lines.Add("2024-01-01", "FT", "Factura", "1", "FT A/1", Currency::fromInt(10), "D+", Currency(), "a");
    lines.Add("2024-01-02", "RE", "Recibo", "1", "RE A/1", Currency::fromInt(10), "C+", Currency());
    EXPECT_EQ(lines.Count(), 2);
    EXPECT_EQ(lines.Item(1), a);
    EXPECT_EQ(lines.Item("A"), a);
    EXPECT_THROW(lines.Add("", "", "", "", "", Currency(), "", Currency(), "a"), AutomationError);
    EXPECT_THROW(lines.Item(3), AutomationError);
    lines.Remove(Variant("a"));
    EXPECT_EQ(lines.Count(), 1);
    EXPECT_EQ(lines.Item(1)->Tipo, "RE");
}
