// The checker of the road tests sees what it must: on a database with a few
// paid invoices and an open draft, each damage (made inside a transaction
// and rolled back) is reported by the part of the check that owns it.
#include <gtest/gtest.h>

#include "road_faults/road_db.hpp"
#include "road_faults/road_invariants.hpp"

namespace wcv::testing::road {
namespace {

class RoadChecker : public RoadDb {};

// Works in three stages: build a known database, assert that the checker finds it whole, then
// apply the damages one at a time and look for the expected text among the breaches. The stages
// build on each other, so the setup uses ASSERT and stops at the first failure.
TEST_F(RoadChecker, EachDamageIsReported) {
    RoadDriver driver(target(), 7);
    // A trip returns an empty text when it succeeds; anything else ends the test here and is
    // printed.
    for (int i = 0; i < 3; ++i) ASSERT_EQ(driver.trip(), "");
    // An open draft of two lines.
    std::string draftId, kind = "Invoice";
    {
        auto inv = std::make_shared<cInvoice>();
        inv->Client->Code = "C1";
        inv->Client->ClientName = "Cliente Um";
        // Two lines are needed: the half closed damage closes just the one with the lowest
        // NumRegisto, and the other must stay open for the draft to be half closed.
        for (const char* name : {"Artigo A", "Artigo B"}) {
            auto l = std::make_shared<cItem>();
            l->ProductName = name;
            l->ProductDescription = name;
            l->Quantity = Currency::fromInt(1);
            l->UnitPrice = Currency::fromInt(5);
            l->Tax->Id = "01";
            inv->Items->AddObject(l);
        }
        // draftId goes in empty and must come back filled, because the half closed damage finds
        // the draft's lines by it.
        auto r = docs.Doc_Create_Update(server(), login, password, db(), draftId, kind, inv);
        ASSERT_FALSE(r->int_Error) << r->int_ErrorDesc;
    }
    {
        // The baseline has to be free of breaches, or one found later could not be put down to the
        // damage.
        RoadInvariants check(conn);
        const auto breaches = check.check();
        ASSERT_TRUE(breaches.empty()) << RoadInvariants::join(breaches);
        // Exactly three, since the damages address FA 00000001 to 00000003 by number and treat
        // 00000003 as the last.
        ASSERT_EQ(check.counts().headers.at("FA"), 3);
        ASSERT_GE(check.counts().headers.at("RC"), 3);
        ASSERT_EQ(check.counts().drafts, 1);
    }
    // Ends open, so that a quoted number completes it: fa + "'00000002'" selects one header in
    // MovCliente, or that document's lines in MovProduto.
    const std::string fa = "Tipo = 'FA' And Ano = '" + year + "' And Numero = ";
    struct Damage {
        std::string what;
        // Run in order within one transaction. A second statement keeps the rest consistent: after
        // 00000003 is renumbered or deleted, UltNumero drops to 00000002 to match the highest
        // number left.
        std::vector<std::string> sql;
        std::string reported; // a text of the breach
    };
    // The breach may name another document than the one changed: altering the Hash of 00000001 is
    // expected to show at 00000002, whose signature builds on it. The signed total moves together
    // with SaldoDoc, so that the open amount still follows from the total.
    const std::vector<Damage> damages = {
        {"a header in the middle gone", {"Delete From MovCliente Where " + fa + "'00000002'"}, "numbering FA " + year},
        {"a number twice",
         {"Update MovCliente Set Numero = '00000002' Where " + fa + "'00000003'",
          "Update TabTipoMov Set UltNumero = '00000002' Where Codigo = 'FA'"},
         "twice"},
        {"the type's last number behind", {"Update TabTipoMov Set UltNumero = '00000002' Where Codigo = 'FA'"},
         "the type's last number is 00000002"},
        {"a signed total changed", {"Update MovCliente Set TotalDoc = TotalDoc + 1, SaldoDoc = SaldoDoc + 1 Where " + fa + "'00000001'"},
         "signature FA " + year + "/00000001: does not verify"},
        {"a signature of the chain changed", {"Update MovCliente Set Hash = Concat('x', Hash) Where " + fa + "'00000001'"},
         "signature FA " + year + "/00000002: does not verify"},
        {"a date going back",
         {"Update MovCliente Set Data = '" + std::to_string(std::stoi(year) - 1) + "-12-31' Where " + fa + "'00000003'"},
         "dated"},
        {"a line's value changed", {"Update MovProduto Set ValorIliq = ValorIliq + 1 Where " + fa + "'00000001'"},
         "seal FA " + year + "/00000001"},
        {"a line added to a closed document",
         {"Insert Into MovProduto (Codigo, Descricao, Tipo, Numero, Ano, Terceiro, CliFor, ValorIliq, Fechado) "
          "Values ('X', 'X', 'FA', '00000002', '" + year + "', 'C1', 'C', 10, 'S')"},
         "amounts FA " + year + "/00000002: merchandise"},
        {"a header without lines", {"Delete From MovProduto Where " + fa + "'00000003'"},
         "FA " + year + "/00000003: a header without its lines"},
        {"lines without a header",
         {"Delete From MovCliente Where " + fa + "'00000003'",
          "Update TabTipoMov Set UltNumero = '00000002' Where Codigo = 'FA'"},
         "numbered line(s) without a header"},
        {"a draft half closed",
         {"Update MovProduto Set Numero = '00000004', Fechado = 'S' Where NumRegisto = (Select Min(NumRegisto) "
          "From MovProduto Where DocID = '" + draftId + "')"},
         "draft " + draftId + ": half closed"},
        {"a receipt without its allocation", {"Delete From Atribui Where Tipo0 = 'RC' And Num0 = '00000001'"},
         "receipt RC " + year + "/00000001: no allocation"},
        {"an allocation to a missing document",
         {"Update Atribui Set Num1 = '00000099' Where Tipo0 = 'RC' And Num0 = '00000001'"},
         "which does not exist"},
        {"an open amount that does not follow the payments",
         {"Update MovCliente Set SaldoDoc = SaldoDoc + 1 Where " + fa + "'00000002'"},
         "open amount FA " + year + "/00000002"},
        {"a header without its control record",
         {"Delete From ConfigCC Where NumRegisto = (Select Max(NumRegisto) From ConfigCC)"}, "control record "},
        {"a receipt without its cash movement", {"Delete From MovCaixa Where Tipo = 'RC' And Numero = '00000001'"},
         "cash RC " + year + "/00000001: no cash movement"},
    };
    for (const Damage& d : damages) {
        SCOPED_TRACE(d.what);
        conn.beginTrans();
        for (const std::string& sql : d.sql) exec(sql);
        // The check runs on the connection that holds the open transaction, so it sees the
        // uncommitted damage.
        RoadInvariants check(conn);
        const auto breaches = check.check();
        // Rolled back before the result is judged, so the next damage starts from the whole
        // database whatever the outcome.
        conn.rollbackTrans();
        bool seen = false;
        // One matching breach is enough; a damage may cause others too, and they are not held
        // against it.
        for (const auto& b : breaches) seen = seen || b.find(d.reported) != std::string::npos;
        // EXPECT lets the remaining damages run after a miss.
        EXPECT_TRUE(seen) << "not reported: \"" << d.reported << "\"; reported:\n" << RoadInvariants::join(breaches);
    }
    // Confirms that the rollbacks left nothing behind which a later damage's result could have
    // rested on.
    RoadInvariants again(conn);
    EXPECT_TRUE(again.check().empty());
}

} // namespace
} // namespace wcv::testing::road
