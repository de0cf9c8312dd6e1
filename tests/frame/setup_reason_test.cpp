// Why a call set-up was refused reaches the host through the C entry: the
// result keeps the fixed -100 text and the answer carries the reason beside it.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "frame/session.hpp"
#include "platform/settings/settings.hpp"
#include "support/company_db.hpp"
#include "wcorvelin/wcorvelin.h"

using namespace wcv;
using Json = nlohmann::json;

namespace {

class SetUpReason : public wcv::testing::CompanyDb {
protected:
    Json callC(const std::string& target, const std::string& server, const std::string& database, Json own) {
        Json args = Json::array({server, "", "", database});
        for (auto& o : own) args.push_back(o);
        const Json request = {{"call", target}, {"args", args}};
        std::unique_ptr<char, void (*)(char*)> out(wcorvelin_call(request.dump().c_str()), &wcorvelin_free);
        EXPECT_TRUE(out);
        return Json::parse(out.get());
    }
};

// Points WCORVELIN_CONFIG at a path while it lives (the file need not exist).
class ConfigPath {
public:
    explicit ConfigPath(const std::string& path) {
        if (const char* had = std::getenv("WCORVELIN_CONFIG")) old_ = had;
        ::setenv("WCORVELIN_CONFIG", path.c_str(), 1);
    }
    ~ConfigPath() {
        if (old_) ::setenv("WCORVELIN_CONFIG", old_->c_str(), 1);
        else ::unsetenv("WCORVELIN_CONFIG");
    }

private:
    std::optional<std::string> old_;
};

TEST_F(SetUpReason, EachRefusedSetUpSaysWhy) {
    struct Case {
        const char* what;
        // Makes the failure; what it returns lives while the call is made.
        std::function<std::shared_ptr<void>(std::string& server, std::string& database)> make;
        std::string reason; // a part of the reason
        bool needsNonRoot = false;
    };
    const std::string folderText = folder.string();
    const Case cases[] = {
        {"missing database file",
         [](std::string&, std::string& database) {
             database = "ABSENT";
             return nullptr;
         },
         "ABSENT.sqlite does not exist"},
        {"read-only folder",
         [&](std::string&, std::string&) {
             ::chmod(folderText.c_str(), 0555);
             return std::shared_ptr<void>(nullptr, [folderText](void*) { ::chmod(folderText.c_str(), 0700); });
         },
         "is read-only", true},
        {"settings file missing",
         [&](std::string&, std::string&) {
             return std::make_shared<ConfigPath>((folder / "missing.conf").string());
         },
         "settings file not found: " + (folder / "missing.conf").string()},
        {"settings file unreadable",
         [&](std::string&, std::string&) {
             return std::make_shared<ConfigPath>(folder.string()); // a folder, not a file
         },
         "settings file cannot be read: " + folder.string()},
        {"settings value of the wrong form",
         [](std::string&, std::string&) {
             return std::make_shared<settings::ScopedFile>("[regional]\nsDecimal=,\n[limits]\nMaxRequestBytes=abc\n");
         },
         "line 4: [limits] MaxRequestBytes=abc is not a whole number above 0"},
        {"regional settings not usable",
         [](std::string&, std::string&) { return std::make_shared<settings::ScopedFile>("[regional]\nsDecimal=,,\n"); },
         "sDecimal"},
        {"server that cannot be reached",
         [](std::string& server, std::string&) {
             server = "127.0.0.1,1"; // a SQL Server through ODBC, on a port where nothing listens
             return nullptr;
         },
         "the company database cannot be opened"},
        {"no service settings",
         [this](std::string&, std::string&) {
             exec("Delete From CorvelinWebS");
             return nullptr;
         },
         "CorvelinWebS"},
        {"no company parameters",
         [this](std::string&, std::string&) {
             exec("Delete From ParamGeral");
             return nullptr;
         },
         "ParamGeral"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.needsNonRoot && ::geteuid() == 0) continue; // the superuser writes any folder
        // A database of its own for each case: some cases empty its tables.
        TearDown();
        SetUp();
        std::string server = this->server(), database = db();
        {
            const Json fine = callC("Iva.getTaxByCodigo", server, database, {"01"});
            EXPECT_FALSE(fine.contains("reason")) << fine.dump();
        }
        const auto made = c.make(server, database);
        for (const char* target : {"Iva.getTaxByCodigo", "Produtos.Items_Delete"}) {
            SCOPED_TRACE(target);
            const Json answer = callC(target, server, database, {"01"});
            ASSERT_TRUE(answer.contains("result")) << answer.dump();
            const Json& result = answer["result"];
            // The result as it always was.
            if (result.is_object()) {
                EXPECT_EQ(result["int_ErrorCode"], frame::kSetUpFailureCode);
                EXPECT_EQ(result["int_ErrorDesc"], std::string(frame::kSetUpFailureMessage));
            } else {
                EXPECT_EQ(result, std::string(frame::kSetUpFailureMessage));
            }
            EXPECT_NE(answer.value("reason", std::string()).find(c.reason), std::string::npos) << answer.dump();
        }
    }
}

// A reason belongs to its call: the next call that succeeds carries none.
TEST_F(SetUpReason, TheNextCallCarriesNoReason) {
    EXPECT_TRUE(callC("Iva.getTaxByCodigo", server(), "ABSENT", {"01"}).contains("reason"));
    const Json fine = callC("Iva.getTaxByCodigo", server(), db(), {"01"});
    EXPECT_EQ(fine["result"]["TaxName"], "Taxa normal");
    EXPECT_FALSE(fine.contains("reason")) << fine.dump();
}

} // namespace
