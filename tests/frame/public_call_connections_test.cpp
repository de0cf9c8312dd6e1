// The connections a public method opens through its call: the first is the
// one the set-up opened (kept open for it), every further one is new, and
// what the method reads is the database as it stands when it reads, not as
// the set-up saw it.
#include <gtest/gtest.h>

#include <thread>

#include "frame/public_call.hpp"
#include "support/company_db.hpp"
#include "wcorvelin/model.hpp"

using namespace wcv;

namespace {

class CallConnections : public wcv::testing::CompanyDb {
protected:
    SQL sql;
    std::string serverText;
    void SetUp() override {
        CompanyDb::SetUp();
        serverText = server();
    }
    frame::ConnectArgs args() const { return {serverText, "", "", kDatabase}; }
};

TEST_F(CallConnections, TheMethodReadsWhatWasCommittedAfterTheSetUp) {
    // The set-up reads its rows first (and keeps them); the commit made by
    // another worker after that is seen by the method's first connection.
    auto r = frame::objectCall<cTax>(sql, args(), [&](frame::PublicCall& call, cTax& t) {
        std::thread([&] {
            db::Connection other = another();
            other.execute("Update TabIva Set Descricao=? Where Codigo='01' And CompraVenda='V'",
                          {std::string("Taxa mudada")});
        }).join();
        db::Recordset rs =
            call.open().openRecordset("Select Descricao From TabIva Where Codigo='01' And CompraVenda='V'");
        ASSERT_FALSE(rs.eof());
        t.TaxName = rs.value("Descricao").toString();
    });
    EXPECT_FALSE(r->int_Error) << r->int_ErrorDesc;
    EXPECT_EQ(r->TaxName, "Taxa mudada");
}

TEST_F(CallConnections, EachOpeningGivesAConnectionOfItsOwn) {
    auto r = frame::objectCall<cTax>(sql, args(), [&](frame::PublicCall& call, cTax& t) {
        db::Connection& first = call.open();
        db::Connection& second = call.open();
        EXPECT_NE(&first, &second);
        // A write pending on one is rolled back by its own transaction alone.
        first.beginTrans();
        first.execute("Insert Into TabPais (Codigo, Descricao) Values ('ZZ', 'Nenhures')");
        EXPECT_FALSE(second.inTransaction());
        first.rollbackTrans();
        t.TaxName = "done";
    });
    EXPECT_FALSE(r->int_Error) << r->int_ErrorDesc;
    EXPECT_EQ(r->TaxName, "done");
    EXPECT_EQ(count("Select Count(*) From TabPais Where Codigo='ZZ'"), 0);
}

TEST_F(CallConnections, AMethodThatOpensNothingLeavesTheDatabaseFree) {
    // The set-up's connection, not taken by the method, is closed with the
    // call: the database can be written at once and in a transaction.
    auto r = frame::objectCall<cTax>(sql, args(), [&](frame::PublicCall&, cTax& t) { t.TaxName = "none"; });
    EXPECT_FALSE(r->int_Error) << r->int_ErrorDesc;
    conn.beginTrans();
    conn.execute("Insert Into TabPais (Codigo, Descricao) Values ('ZY', 'Algures')");
    conn.commitTrans();
    EXPECT_EQ(count("Select Count(*) From TabPais Where Codigo='ZY'"), 1);
}

} // namespace
