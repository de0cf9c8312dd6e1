// The frame every public method runs in: how each kind of failure reaches the
// error triple, that the connections of a call are closed (an open
// transaction rolled back) whatever happens, that a public method run inside
// another reuses its caller's set-up, and the typed binding of methods.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "support/company_db.hpp"
#include "frame/public_call.hpp"
#include "platform/settings/settings.hpp"
#include "platform/automation/json.hpp"
#include "wcorvelin/model.hpp"

using namespace wcv;

namespace {

// Every test gets a fresh database from the base class; the calls under test open their own
// connections to it, while conn and count() look at the outcome from outside those calls.
class PublicCallFrame : public wcv::testing::CompanyDb {
protected:
    SQL sql;
    std::string serverText;
    void SetUp() override {
        // The base set-up runs first because server() is asked right after it.
        CompanyDb::SetUp();
        serverText = server();
    }
    // Two calls given these arguments name the same server, user and database, which is the
    // condition under which a nested call may reuse its caller's set-up.
    frame::ConnectArgs args() const { return {serverText, "sa", "secret", kDatabase}; }
};

TEST_F(PublicCallFrame, EachFailureReachesTheTripleOnce) {
    struct Case {
        const char* what;
        std::function<void(frame::PublicCall&)> work;
        std::int32_t code;
        std::string textStart;
    };
    // A code of 0 means that the number is left open: the failed statement must give some error
    // number, whichever the database reports. An empty textStart accepts any description.
    const std::vector<Case> cases = {
        {"automation error", [](frame::PublicCall&) { raise(err::Overflow, "too big"); }, err::Overflow, "too big"},
        {"out of memory", [](frame::PublicCall&) { throw std::bad_alloc(); }, err::OutOfMemory, ""},
        {"anything else", [](frame::PublicCall&) { throw std::runtime_error("boom"); }, err::InternalError,
         "Internal error: boom"},
        {"failed statement",
         [](frame::PublicCall& c) { c.open().execute("Select * From NoSuchTable"); }, 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The work fills in TaxName and only then fails, so the object handed back shows whether a
        // half-filled result leaks out.
        auto r = frame::objectCall<cTax>(sql, args(), [&](frame::PublicCall& call, cTax& t) {
            t.TaxName = "half-filled";
            c.work(call);
        });
        EXPECT_TRUE(r->int_Error);
        if (c.code != 0) EXPECT_EQ(r->int_ErrorCode, c.code);
        else EXPECT_NE(r->int_ErrorCode, 0);
        // Searching backwards from position 0 can match only at the start, so this is a "begins
        // with" check; an empty start gives 0 as well.
        EXPECT_EQ(r->int_ErrorDesc.rfind(c.textStart, 0), 0u) << r->int_ErrorDesc;
        EXPECT_EQ(r->TaxName, "") << "the values put in before the failure are dropped";
    }
}

TEST_F(PublicCallFrame, ASetUpOrConnectionFailureIsToldWithoutRunningTheWork) {
    bool ran = false;
    // Nothing in this test makes the folder "nowhere", so the database cannot be opened and the
    // call fails before its work.
    const std::string missing = "sqlite:" + (folder / "nowhere").string();
    auto r = frame::objectCall<cTax>(sql, {missing, "", "", kDatabase},
                                     [&](frame::PublicCall&, cTax&) { ran = true; });
    EXPECT_FALSE(ran);
    // The caller gets the fixed set-up code and message here, not the text of the underlying
    // error.
    EXPECT_EQ(r->int_ErrorCode, frame::kSetUpFailureCode);
    EXPECT_EQ(r->int_ErrorDesc, frame::kSetUpFailureMessage);
}

TEST_F(PublicCallFrame, AnOpenTransactionIsRolledBackWhenTheWorkFails) {
    auto r = frame::objectCall<cTax>(sql, args(), [&](frame::PublicCall& call, cTax&) {
        // The work leaves by an exception with neither commit nor rollback, so undoing the insert
        // falls to the closing of the call's connection.
        db::Connection& w = call.open();
        w.beginTrans();
        w.execute("Insert Into TabPais (Codigo, Descricao) Values ('ZZ', 'Nenhures')");
        raise(err::InvalidCall, "refused");
    });
    EXPECT_TRUE(r->int_Error);
    EXPECT_EQ(count("Select Count(*) From TabPais Where Codigo='ZZ'"), 0);
    // Nothing is left locked: the table can be written at once.
    conn.execute("Insert Into TabPais (Codigo, Descricao) Values ('ZY', 'Algures')");
}

TEST_F(PublicCallFrame, ANestedCallOnTheSameDatabaseReusesItsCallersSetUp) {
    // Stays 0 if the nested work never runs, becomes 1 if it sees the old user and 2 if it sees
    // the changed one. Only 1 proves both that it ran and that the set-up was reused.
    int outerUser = 0;
    frame::objectCall<cTax>(sql, args(), [&](frame::PublicCall&, cTax&) {
        // The settings are changed under the outer call: a nested call that ran
        // the set-up again would see the new user.
        conn.execute("Update CorvelinWebS Set UtilConfig='XY'");
        // The nested call has an SQL object of its own, so the reuse cannot depend on both calls
        // sharing one.
        SQL inner;
        frame::objectCall<cTax>(inner, args(), [&](frame::PublicCall&, cTax&) {
            outerUser = frame::callState().gUtilizador == "XY" ? 2 : 1;
        });
    });
    EXPECT_EQ(outerUser, 1);
    // A call of its own runs the set-up afresh.
    frame::objectCall<cTax>(sql, args(), [&](frame::PublicCall&, cTax&) {
        EXPECT_EQ(frame::callState().gUtilizador, "XY");
    });
}

// A published class of the test's own, bound through its C++ signature.
class TBound : public AutoObject {
public:
    // The three parameters cover a plain input, a reference that is handed back, and an object
    // that may be null when left out.
    std::string Echo(const std::string& a, std::int32_t& n, const std::shared_ptr<cTax>& t) {
        n += 1;
        return a + ":" + (t ? t->TaxName : std::string("-"));
    }
    void Touch(std::string& text) { text = "touched"; }
    // Built once, on first use, and then shared, so the registrar, classInfo() and the tests all
    // see the same description.
    static const ClassInfo& info() {
        static const ClassInfo ci = [] {
            ClassBuilder<TBound> b("TBound");
            // Names follow the order of the C++ parameters. Marking t as optional lets Echo be
            // called with two arguments.
            b.method("Echo", &TBound::Echo, {"a", "n", optionalArg("t")});
            b.method("Touch", &TBound::Touch, {"text"});
            return b.build();
        }();
        return ci;
    }
    const ClassInfo& classInfo() const override { return info(); }
};
// The plus sign turns the lambda into a plain function pointer. The object is constructed during
// start-up, so json::call can find the class by its name in the tests.
const Registrar regBound(+[] { return TBound::info(); });

TEST(TypedBinding, KindsComeFromTheSignatureAndReferencesAreHandedBack) {
    const ClassInfo& ci = TBound::info();
    const MethodInfo* echo = ci.findMethod("Echo");
    ASSERT_NE(echo, nullptr);
    ASSERT_EQ(echo->params.size(), 3u);
    EXPECT_EQ(echo->params[0].kind, ValueKind::String);
    EXPECT_EQ(echo->params[1].kind, ValueKind::Long);
    EXPECT_EQ(echo->params[2].kind, ValueKind::Object);
    // The binding gave only the name "t"; the class comes from the shared_ptr<cTax> in the
    // signature.
    EXPECT_EQ(echo->params[2].objectClass, "cTax");
    EXPECT_TRUE(echo->params[2].optional);

    // The text "41" is converted to a number, Echo adds 1, and 42 comes back under byRef. The
    // omitted t arrives as null, hence the "-" in the result.
    auto answer = json::call("TBound", "Echo", json::Json::parse(R"(["x", "41"])"));
    ASSERT_FALSE(answer.contains("error")) << answer.dump();
    EXPECT_EQ(answer["result"], "x:-");
    EXPECT_EQ(answer["byRef"]["n"], 42);

    auto touched = json::call("TBound", "Touch", json::Json::parse(R"(["old"])"));
    EXPECT_EQ(touched["byRef"]["text"], "touched");
}

TEST(TypedBinding, WrongCountsAndTypesAreRefusedWithTheirNumbers) {
    struct Case {
        const char* args;
        int number;
    };
    // One argument lacks n, four are more than the three declared, and "abc" is no number. The
    // last case has number 0, meaning no error: the 3 is accepted for the text property TaxName.
    for (const Case& c : {Case{R"(["x"])", err::ArgumentNotOptional}, Case{R"(["x", 1, null, 4])", err::WrongArguments},
                          Case{R"(["x", "abc"])", err::TypeMismatch}, Case{R"(["x", 1, {"TaxName": 3}])", 0}}) {
        SCOPED_TRACE(c.args);
        auto answer = json::call("TBound", "Echo", json::Json::parse(c.args));
        if (c.number == 0) {
            EXPECT_FALSE(answer.contains("error")) << answer.dump();
        } else {
            ASSERT_TRUE(answer.contains("error")) << answer.dump();
            EXPECT_EQ(answer["error"]["number"], c.number);
        }
    }
}

TEST(Registration, EveryPublishedClassIsThereWithoutStaticRegistrars) {
    for (const char* name : {"Iva", "TablesOP", "cTax", "cTaxes", "cInvoice", "cClient", "cItem", "cTables"})
        EXPECT_NE(ClassRegistry::instance().find(name), nullptr) << name;
}

} // namespace

// A call and the calls nested in it see the settings file as it was when the
// outermost call began; the next call sees it as it is then.
TEST_F(PublicCallFrame, OneCallSeesOneStateOfTheSettingsFile) {
    const auto path = folder / "call.conf";
    // The temporary stream is closed at the end of the statement, so the whole text is on disk
    // before a call reads it.
    std::ofstream(path) << "[paths]\ntemp=/tmp/one\n";
    const char* had = std::getenv("WCORVELIN_CONFIG");
    // Copied before setenv, which may invalidate the pointer getenv returned; afterwards that
    // pointer is only tested for null.
    const std::string saved = had ? had : "";
    ::setenv("WCORVELIN_CONFIG", path.c_str(), 1);
    {
        frame::PublicCall call(sql, args());
        EXPECT_EQ(settings::Settings::current()->get("paths", "temp"), "/tmp/one");
        std::ofstream(path) << "[paths]\ntemp=/tmp/the-second-state\n";
        // The outer call is still alive here, so the rewritten file must stay unseen until both
        // objects are destroyed at the closing brace.
        frame::PublicCall nested(sql, args());
        EXPECT_EQ(settings::Settings::current()->get("paths", "temp"), "/tmp/one");
    }
    {
        frame::PublicCall call(sql, args());
        EXPECT_EQ(settings::Settings::current()->get("paths", "temp"), "/tmp/the-second-state");
    }
    // A variable that was unset is removed again rather than set to empty text, since the two are
    // different states for later tests.
    if (had) ::setenv("WCORVELIN_CONFIG", saved.c_str(), 1);
    else ::unsetenv("WCORVELIN_CONFIG");
}
