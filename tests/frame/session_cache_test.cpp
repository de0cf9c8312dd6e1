// The call set-up keeps what it read while the database and the settings file
// stay as they were, and reads again as soon as either may have changed.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <thread>

#include "frame/call_state.hpp"
#include "frame/session.hpp"
#include "support/company_db.hpp"

using namespace wcv;
using namespace wcv::frame;

namespace {

class SetUpCache : public wcv::testing::CompanyDb {
protected:
    bool setUp() { return IniciaSessao(server(), "", "", kDatabase); }
};

TEST_F(SetUpCache, ReadsAgainAfterACommitOfAnotherConnection) {
    ASSERT_TRUE(setUp());
    const std::string before = callState().gNomeEmpresa;
    ASSERT_TRUE(setUp()); // from what was kept
    EXPECT_EQ(callState().gNomeEmpresa, before);

    conn.execute("Update ParamGeral Set NomeEmpresa=?", {std::string("Outra Empresa, Lda")});
    ASSERT_TRUE(setUp());
    EXPECT_EQ(callState().gNomeEmpresa, "Outra Empresa, Lda");

    // Committed by a connection of its own in another thread, as another
    // worker of the host would.
    std::thread([&] {
        db::Connection other = another();
        other.beginTrans();
        other.execute("Update ParamGeral Set NomeEmpresa=?", {std::string("Terceira")});
        other.commitTrans();
    }).join();
    ASSERT_TRUE(setUp());
    EXPECT_EQ(callState().gNomeEmpresa, "Terceira");
}

TEST_F(SetUpCache, KeptRowsNeverOutliveAFailure) {
    ASSERT_TRUE(setUp());
    conn.execute("Delete From ParamGeral");
    EXPECT_FALSE(setUp());
    EXPECT_NE(SetUpProblem().find("ParamGeral"), std::string::npos) << SetUpProblem();
    EXPECT_TRUE(callState().gNomeEmpresa.empty());
}

// A database whose company parameters lack one the set-up reads (an older
// row) still sets up: the rest are read, the missing one keeps its default.
TEST_F(SetUpCache, CompanyParametersWithAColumnMissingAreStillRead) {
    conn.execute("Update ParamGeral Set NomeEmpresa=?, ActualizaUPC=1", {std::string("Antiga, Lda")});
    ASSERT_TRUE(setUp());
    EXPECT_EQ(callState().gActualizaUPC, 1);
    conn.execute("Alter Table ParamGeral Drop Column ActualizaUPC");
    ASSERT_TRUE(setUp()) << SetUpProblem();
    EXPECT_EQ(callState().gNomeEmpresa, "Antiga, Lda");
    EXPECT_EQ(callState().gActualizaUPC, 0);
}

TEST_F(SetUpCache, ReadsAgainWhenTheSettingsFileChanges) {
    ASSERT_TRUE(setUp());
    const auto path = folder / "wcorvelin.conf";
    std::ofstream(path) << "[regional]\nsDecimal=,\n";
    const char* had = std::getenv("WCORVELIN_CONFIG");
    std::string saved = had ? had : "";
    ::setenv("WCORVELIN_CONFIG", path.c_str(), 1);
    EXPECT_TRUE(setUp());
    // Unusable now: the set-up fails and says which setting.
    std::ofstream(path) << "[regional]\nsDecimal=,,\n";
    EXPECT_FALSE(setUp());
    EXPECT_NE(SetUpProblem().find("sDecimal"), std::string::npos) << SetUpProblem();
    // A named file that is missing is not passed over.
    ::setenv("WCORVELIN_CONFIG", (folder / "missing.conf").c_str(), 1);
    EXPECT_FALSE(setUp());
    EXPECT_NE(SetUpProblem().find("missing.conf"), std::string::npos) << SetUpProblem();
    if (had) ::setenv("WCORVELIN_CONFIG", saved.c_str(), 1);
    else ::unsetenv("WCORVELIN_CONFIG");
    EXPECT_TRUE(setUp());
}

TEST_F(SetUpCache, UncommittedChangesAreNotKept) {
    // A write open on another connection is visible to the set-up, but what
    // it reads then is not kept past the rollback. (A first set-up makes the
    // view, which waits for no one then.)
    ASSERT_TRUE(setUp());
    db::Connection writer = another();
    writer.beginTrans();
    writer.execute("Update ParamGeral Set NomeEmpresa=?", {std::string("Provisória")});
    std::thread([&] { EXPECT_TRUE(setUp()); }).join();
    writer.rollbackTrans();
    ASSERT_TRUE(setUp());
    EXPECT_NE(callState().gNomeEmpresa, "Provisória");
}

} // namespace
