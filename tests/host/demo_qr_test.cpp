/*
 * Runs the QR step of the demo against a SQLite database in the fixture's folder and checks what
 * it reports as that database changes. run() collects each callback as a tuple of outcome, step
 * and text. The one test goes through three states in order, each building on the last: no
 * invoice, a sealed invoice whose stored code is shown, and the same invoice altered after
 * sealing.
 */
#include "host/demo_qr.hpp"

#include <gtest/gtest.h>

#include "authority/qr_fixture.hpp"
#include "fiscal/seal.hpp"

using namespace wcv;

namespace {

class QrDemo : public wcv::testing::QrDb {
protected:
    std::vector<std::tuple<bool, std::string, std::string>> run() {
        std::vector<std::tuple<bool, std::string, std::string>> steps;
        host::runQrDemo("sqlite:" + folder(), "Empresa", [&](bool ok, const std::string& w, const std::string& r) {
            steps.emplace_back(ok, w, r);
        });
        return steps;
    }
};

TEST_F(QrDemo, ShowsTheStoredCodeOfTheLatestFinalizedInvoice) {
    auto none = run();
    ASSERT_EQ(none.size(), 1u);
    // Having nothing to show counts as success; only the text tells this case from a shown code.
    EXPECT_TRUE(std::get<0>(none[0]));
    EXPECT_NE(std::get<2>(none[0]).find("no finalized invoice"), std::string::npos);

    insert("MovCliente", with(invoice(), {{"Data", *Date::parseIso("2023-05-10")},
                                          {"DataSys", *Date::parseIso("2023-05-10 10:11:12")}}));
    std::string t = "FT", n = "00000012";
    fiscal::GeraSeloControloDocumento(true, conn, t, n, "2023", false);
    auto shown = run();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_TRUE(std::get<0>(shown[0])) << std::get<2>(shown[0]);
    EXPECT_EQ(std::get<2>(shown[0]), "FT 00000012/2023: " + stored());
    EXPECT_NE(stored().find("*R:9173"), std::string::npos);

    // A document the checks refuse is reported as such.
    exec("Update MovCliente Set Descricao = 'changed after sealing'");
    auto refused = run();
    EXPECT_FALSE(std::get<0>(refused[0]));
    EXPECT_NE(std::get<2>(refused[0]).find("refused for printing by check 6"), std::string::npos) << std::get<2>(refused[0]);
}

} // namespace
