// The JSON bridge and calls by name, over a few test-only classes.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/automation/json.hpp"
#include "platform/settings/settings.hpp"
#include "support/regional.hpp"
#include "wcorvelin/collection.hpp"
#include "wcorvelin/dispatch.hpp"
#include "wcorvelin/wcorvelin.h"

using namespace wcv;
using wcv::json::Json;
using wcv::test::errorOf;

namespace {

// ---------------------------------------------------------------------------
// Test-only published classes
// ---------------------------------------------------------------------------

class TLine : public AutoObject {
public:
    std::string Code;
    Currency Qty;
    // Ties the published names to the members. The bridge sees nothing but this description, so a
    // member not named here would be neither written to JSON nor read from it.
    static ClassInfo makeInfo() { return ClassBuilder<TLine>("TestLine").prop("Code", &TLine::Code).prop("Qty", &TLine::Qty).build(); }
    // Built on the first call and kept for the life of the program, so the returned reference
    // stays valid. C++ makes the first initialisation of a local static safe when several threads
    // arrive together.
    const ClassInfo& classInfo() const override { static const ClassInfo i = makeInfo(); return i; }
};

// A published collection: one function lists its elements for writing and another adds an element
// when reading. The collection itself works on general object references and has to be cast back
// to its own element type.
class TLines : public AutoObject {
public:
    KeyedCollection<TLine> col;
    static ClassInfo makeInfo() {
        return ClassBuilder<TLines>("TestLines")
            .readonly("Count", ValueKind::Long, [](const TLines& c) { return Variant(c.col.Count()); })
            .collection(
                "TestLine",
                [](const TLines& c) {
                    // Copies the references in position order, which becomes the order of the JSON
                    // array; the elements themselves stay shared with the collection.
                    std::vector<ObjectRef> out;
                    for (const auto& e : c.col) out.push_back(e);
                    return out;
                },
                [](TLines& c, ObjectRef e) {
                    auto line = std::dynamic_pointer_cast<TLine>(e);
                    // The cast gives null for a null reference or an object of another class;
                    // raising here keeps null elements out of the collection, where the loops over
                    // it would dereference them.
                    if (!line) wcv::raise(err::TypeMismatch);
                    c.col.Add(line);
                })
            .build();
    }
    const ClassInfo& classInfo() const override { static const ClassInfo i = makeInfo(); return i; }
};

// Has one member of each scalar kind the bridge converts, plus a Variant and a nested collection,
// so a single object exercises the conversions in both directions.
class TOrder : public AutoObject {
public:
    std::string Client;
    Date When;
    bool Paid = false;
    std::int16_t Flags = 0;
    std::int32_t Number = 0;
    double Rate = 0;
    float Weight = 0;
    Currency Total;
    Variant Extra;
    // Made together with the order, since MakeOrder and the tests go through this pointer without
    // checking it.
    std::shared_ptr<TLines> Lines = std::make_shared<TLines>();
    std::string int_ErrorDesc;
    std::int32_t int_ErrorCode = 0;
    bool int_Error = false;
    // The order of these calls is the order of the keys in the JSON text, which
    // ObjectsSerialiseInPublishedOrderAndCollectionsAsArrays compares name by name.
    static ClassInfo makeInfo() {
        return ClassBuilder<TOrder>("TestOrder")
            .prop("Client", &TOrder::Client)
            .prop("When", &TOrder::When)
            .prop("Paid", &TOrder::Paid)
            .prop("Flags", &TOrder::Flags)
            .prop("Number", &TOrder::Number)
            .prop("Rate", &TOrder::Rate)
            .prop("Weight", &TOrder::Weight)
            .prop("Total", &TOrder::Total)
            .prop("Extra", &TOrder::Extra)
            .ref("Lines", &TOrder::Lines, "TestLines")
            .prop("int_ErrorDesc", &TOrder::int_ErrorDesc)
            .prop("int_ErrorCode", &TOrder::int_ErrorCode)
            .prop("int_Error", &TOrder::int_Error)
            .build();
    }
    const ClassInfo& classInfo() const override { static const ClassInfo i = makeInfo(); return i; }
};

// A collection that carries its own error triple.
class TResults : public AutoObject {
public:
    KeyedCollection<TLine> col;
    std::string int_ErrorDesc;
    std::int32_t int_ErrorCode = 0;
    bool int_Error = false;
    // Because this class publishes writable properties besides its elements, it is written as an
    // object with the elements under "Items". TLines, which has just the read-only Count besides
    // its elements, is written as a bare array.
    static ClassInfo makeInfo() {
        return ClassBuilder<TResults>("TestResults")
            .prop("int_ErrorDesc", &TResults::int_ErrorDesc)
            .prop("int_ErrorCode", &TResults::int_ErrorCode)
            .prop("int_Error", &TResults::int_Error)
            .readonly("Count", ValueKind::Long, [](const TResults& c) { return Variant(c.col.Count()); })
            .collection(
                "TestLine", [](const TResults& c) { return std::vector<ObjectRef>(c.col.begin(), c.col.end()); },
                [](TResults& c, ObjectRef e) { c.col.Add(std::dynamic_pointer_cast<TLine>(e)); })
            .build();
    }
    const ClassInfo& classInfo() const override { static const ClassInfo i = makeInfo(); return i; }
};

// A linked node, whose member can point to its own class and so allows an object graph without an
// end.
class TNode : public AutoObject {
public:
    std::string Name;
    std::shared_ptr<TNode> Next;
    static ClassInfo makeInfo() {
        // The class of Next is given by name, so the description can refer to its own class while
        // it is still being built.
        return ClassBuilder<TNode>("TestNode").prop("Name", &TNode::Name).ref("Next", &TNode::Next, "TestNode").build();
    }
    const ClassInfo& classInfo() const override { static const ClassInfo i = makeInfo(); return i; }
};

// The self-referencing nodes that Cycle made, so a test can break their cycles.
std::vector<std::shared_ptr<TNode>>& cycleNodes() {
    // Holds one more reference to each node. A node that points to itself would stay alive after
    // the last outside reference is gone, so a test that ran Cycle has to reset Next through this
    // list and then clear it.
    static std::vector<std::shared_ptr<TNode>> nodes;
    return nodes;
}

// Shortens the method tables: by default a parameter is passed by value, is required and names no
// class. The class name matters for object parameters, where it says what to build from the JSON.
ParamInfo param(std::string name, ValueKind kind, bool byRef = false, bool optional = false, std::string cls = {}) {
    return ParamInfo{std::move(name), kind, byRef, optional, std::move(cls)};
}

// Holds no members, so each call depends on its arguments alone. Its methods work on the argument
// vector, and what they leave in a by-reference slot is what the caller gets back.
class TCalc : public AutoObject {
public:
    static ClassInfo makeInfo() {
        using K = ValueKind;
        return ClassBuilder<TCalc>("TestCalc")
            .method("Echo", {param("Value", K::Variant)}, [](TCalc&, std::vector<Variant>& a) { return a[0]; })
            .method("Swap", {param("A", K::String, true), param("B", K::String, true)},
                    [](TCalc&, std::vector<Variant>& a) {
                        // Exchanges the slots in place. Both parameters are by reference, so the
                        // new contents appear under "byRef" with A holding the old B.
                        std::swap(a[0], a[1]);
                        return Variant(true);
                    })
            .method("AddUp", {param("Total", K::Currency, true), param("Amount", K::Currency)},
                    [](TCalc&, std::vector<Variant>& a) {
                        // The exact sum is stored in the slot and also returned, so result and
                        // Total must agree. An overflow raises 6 from the addition, before the
                        // slot is changed.
                        a[0] = Variant(a[0].toCurrency() + a[1].toCurrency());
                        return a[0];
                    })
            .method("Connect",
                    {param("Server", K::String, true), param("Login", K::String, true), param("Password", K::String, true),
                     param("Database", K::String, true)},
                    [](TCalc&, std::vector<Variant>& a) {
                        // Changes the by-reference password on purpose. If the bridge echoed that
                        // slot, the new text would turn up in the answer, where the test expects
                        // no Password at all.
                        a[2] = Variant("rewritten");
                        return Variant(a[0].toString() + "/" + a[3].toString());
                    })
            .method("MakeOrder", {param("Order", K::Object, false, false, "TestOrder")},
                    [](TCalc&, std::vector<Variant>& a) {
                        auto o = std::dynamic_pointer_cast<TOrder>(a[0].toObject());
                        // A null argument passes the conversion and arrives here as a null object,
                        // and this is where error 424 comes from.
                        if (!o) wcv::raise(err::ObjectRequired);
                        Currency sum;
                        // Starts from zero and adds amounts exactly, so an order without lines
                        // gets a Total of 0.
                        for (const auto& l : o->Lines->col) sum += l->Qty;
                        o->Total = sum;
                        // Returns the same object that was passed in, now with its Total set; the
                        // upcast gives the Variant the base reference it holds.
                        return Variant(std::static_pointer_cast<AutoObject>(o));
                    })
            .method("Fail", {param("Number", K::Long)},
                    [](TCalc&, std::vector<Variant>& a) -> Variant { wcv::raise(a[0].toInt32(), "failed on purpose"); })
            .method("Boom", {}, [](TCalc&, std::vector<Variant>&) -> Variant { throw std::out_of_range("boom"); })
            .method("Opt", {param("A", K::Long), param("B", K::Long, false, true)},
                    [](TCalc&, std::vector<Variant>& a) { return a[1].isEmpty() ? Variant(-1) : a[1]; })
            .method("Cycle", {},
                    [](TCalc&, std::vector<Variant>&) {
                        auto n = std::make_shared<TNode>();
                        // The node is its own successor, so a writer that followed Next without a
                        // depth limit would never finish.
                        n->Next = n; // never serialisable
                        cycleNodes().push_back(n);
                        return Variant(std::static_pointer_cast<AutoObject>(n));
                    })
            .method("Results", {},
                    [](TCalc&, std::vector<Variant>&) {
                        // Fills the error triple and adds one element whose Qty is left at zero,
                        // so the answer shows both parts of such a collection side by side.
                        auto r = std::make_shared<TResults>();
                        r->int_Error = true;
                        r->int_ErrorCode = -100;
                        r->int_ErrorDesc = "x";
                        auto l = std::make_shared<TLine>();
                        l->Code = "A";
                        r->col.Add(l);
                        return Variant(std::static_pointer_cast<AutoObject>(r));
                    })
            .build();
    }
    const ClassInfo& classInfo() const override { static const ClassInfo i = makeInfo(); return i; }
};

// Hidden class: registered but not creatable by a host.
class THidden : public AutoObject {
public:
    static ClassInfo makeInfo() {
        // The false flag keeps hosts from creating the class. Calls and JSON objects that name it
        // get error 429, though it is registered like the others.
        return ClassBuilder<THidden>("TestHidden", false)
            .method("Ping", {}, [](THidden&, std::vector<Variant>&) { return Variant(1); })
            .build();
    }
    const ClassInfo& classInfo() const override { static const ClassInfo i = makeInfo(); return i; }
};

// These objects register the classes while the program's statics are initialised, before a test
// runs. Classes refer to each other by name, as in "TestLines", so lookups can wait until a call
// needs them.
const Registrar regLine(&TLine::makeInfo);
const Registrar regLines(&TLines::makeInfo);
const Registrar regOrder(&TOrder::makeInfo);
const Registrar regResults(&TResults::makeInfo);
const Registrar regNode(&TNode::makeInfo);
const Registrar regCalc(&TCalc::makeInfo);
const Registrar regHidden(&THidden::makeInfo);

// Regional settings matter here too, as argument texts may be in the regional form and Variants
// turn numbers into text with a decimal comma.
class JsonBridge : public wcv::test::RegionalTest {};

// Uses the JSON library's plain parser, which throws on malformed text, so it suits well-formed
// literals; malformed requests are tested through callText.
Json J(const char* text) { return Json::parse(text); }

// Calls and answers the compact text of the answer.
std::string callDump(const char* cls, const char* method, const char* args) {
    // The arguments must be the text of a JSON array. The answer is compared as compact text,
    // which also fixes the order of its keys.
    return json::dump(json::call(cls, method, J(args)));
}

// Gives 0 when the answer has no error, so one comparison covers both outcomes in the tables.
int errorNumber(const Json& answer) { return answer.contains("error") ? answer["error"]["number"].get<int>() : 0; }

// The answer of the C entry to a request, as text.
std::string answer(const std::string& request) {
    // The returned text belongs to the caller and must go back through wcorvelin_free. It is
    // copied into a string first, because the pointer is dead after that call.
    char* out = wcorvelin_call(request.c_str());
    std::string text = out ? out : "";
    wcorvelin_free(out);
    return text;
}

} // namespace

// ---------------------------------------------------------------------------
// Values to JSON
// ---------------------------------------------------------------------------

TEST_F(JsonBridge, ScalarsAndArraysToJson) {
    // Empty, Null and a null object all become null. Amounts are written as numbers with all their
    // digits, even the 19 of 922337203685477.5807, which a double could not hold. A float is
    // written with its own short digits, so 0.1f gives 0.1 and not 0.10000000149.
    struct Case { Variant in; const char* text; } cases[] = {
        {Variant(), "null"},
        {Variant(Null), "null"},
        {Variant(true), "true"},
        {Variant(std::int16_t(-3)), "-3"},
        {Variant(70000), "70000"},
        {Variant(0.1f), "0.1"},
        {Variant(12.5), "12.5"},
        {Variant(*Currency::parse("922337203685477.5807")), "922337203685477.5807"},
        {Variant(*Currency::parse("-0.0001")), "-0.0001"},
        {Variant(*Currency::parse("123456789012.3456")), "123456789012.3456"},
        {Variant(*Date::fromParts(DateParts{2024, 1, 15, 10, 30, 0})), "\"2024-01-15T10:30:00\""},
        {Variant("a\"b"), "\"a\\\"b\""},
        {Variant(ObjectRef{}), "null"},
        {Variant(VariantArray{Variant(1), Variant(VariantArray{Variant("x")}), Variant()}), "[1,[\"x\"],null]"},
    };
    for (const auto& c : cases) EXPECT_EQ(json::dump(json::toJson(c.in)), c.text);
    // The exact amount survives a parse of the text by any JSON reader.
    auto back = Json::parse(json::dump(json::toJson(Variant(*Currency::parse("1234.5678")))));
    EXPECT_DOUBLE_EQ(back.get<double>(), 1234.5678);
}

TEST_F(JsonBridge, ObjectsSerialiseInPublishedOrderAndCollectionsAsArrays) {
    auto o = std::make_shared<TOrder>();
    o->Client = "C1";
    o->Total = *Currency::parse("10.5");
    auto l = std::make_shared<TLine>();
    l->Code = "L1";
    l->Qty = Currency::fromInt(2);
    o->Lines->col.Add(l);
    Json j = json::objectToJson(*o);
    // Walks the object's keys as they stand, which works because this Json type keeps insertion
    // order; sorted keys would put Extra and Flags right after Client.
    std::vector<std::string> keys;
    for (auto it = j.begin(); it != j.end(); ++it) keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"Client", "When", "Paid", "Flags", "Number", "Rate", "Weight", "Total",
                                              "Extra", "Lines", "int_ErrorDesc", "int_ErrorCode", "int_Error"}));
    // The collection is a bare array, its read-only Count is absent, and a whole amount is written
    // without decimals.
    EXPECT_EQ(json::dump(j["Lines"]), R"([{"Code":"L1","Qty":2}])");
    // When was never set, so it holds the zero date; default values are written and not skipped.
    EXPECT_EQ(json::dump(j["When"]), "\"1899-12-30T00:00:00\"");
    EXPECT_EQ(json::dump(j["Total"]), "10.5");
    // A collection with its own error triple keeps it beside its elements.
    auto answer = json::call("TestCalc", "Results", Json::array());
    EXPECT_EQ(json::dump(answer["result"]),
              R"({"int_ErrorDesc":"x","int_ErrorCode":-100,"int_Error":true,"Items":[{"Code":"A","Qty":0}]})");
}

// ---------------------------------------------------------------------------
// JSON to values
// ---------------------------------------------------------------------------

TEST_F(JsonBridge, ArgumentValuesFromJsonByKind) {
    using K = ValueKind;
    // An err of 0 means success, and asText is then the Variant's regional text, hence the commas.
    // JSON-style text is tried before the regional form, so "12.5" is 12.5 and not 125. true
    // becomes -1 as a Long, 2.5 rounds to the even 2, and 40000 exceeds the 32767 of a 16-bit
    // Integer. Values out of range give 6, and values of the wrong form give 13.
    struct Case { const char* json; K kind; const char* asText; int err; } cases[] = {
        {"\"1234.5678\"", K::Currency, "1234,5678", 0},
        {"\"922337203685477.5807\"", K::Currency, "922337203685477,5807", 0},
        {"123456789012.3456", K::Currency, "123456789012,3456", 0},
        {"\"1.234,5\"", K::Currency, "1234,5", 0}, // regional text
        {"7", K::Currency, "7", 0},
        {"null", K::Currency, "0", 0},
        {"1e20", K::Currency, "", 6},
        {"\"abc\"", K::Currency, "", 13},
        {"\"2024-01-15\"", K::Date, "15-01-2024", 0},
        {"\"2024-01-15T10:30:00\"", K::Date, "15-01-2024 10:30:00", 0},
        {"\"15-01-2024 10:30\"", K::Date, "15-01-2024 10:30:00", 0},
        {"45306", K::Date, "15-01-2024", 0},
        {"\"31-02-2024\"", K::Date, "", 13},
        {"1e10", K::Date, "", 6},
        {"true", K::Long, "-1", 0},
        {"2.5", K::Integer, "2", 0},
        {"40000", K::Integer, "", 6},
        {"\"x\"", K::Long, "", 13},
        {"\"12.5\"", K::Double, "12,5", 0},    // JSON-style text, whatever the regional settings
        {"\"1.234,5\"", K::Double, "1234,5", 0}, // regional text
        {"\"-1e3\"", K::Long, "-1000", 0},
        {"\"1e400\"", K::Double, "", 6},
        {"\"1.5\"", K::String, "1.5", 0},
        {"{}", K::Long, "", 13},
        {"[1]", K::String, "", 13},
        {"null", K::String, "", 0},
        {"12.5", K::String, "12,5", 0},
        {"\"yes\"", K::Boolean, "", 13},
        {"1", K::Boolean, "True", 0},
        {"0.1", K::Single, "0,1", 0},
        {"\"a\"", K::Object, "", 13},
        {"{}", K::Variant, "", 13},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        if (c.err) {
            // The class name matters for the Object case alone, where a text must be refused even
            // though the class exists.
            EXPECT_EQ(errorOf([&] { (void)json::fromJson(J(c.json), c.kind, "TestOrder"); }), c.err);
        } else {
            EXPECT_EQ(json::fromJson(J(c.json), c.kind).toString(), c.asText);
        }
    }
    // Variant arguments keep the JSON type.
    EXPECT_EQ(json::fromJson(J("null"), K::Variant).type(), VarType::Null);
    EXPECT_EQ(json::fromJson(J("3"), K::Variant).type(), VarType::Long);
    // 3000000000 is above 2147483647, the largest Long, so the type widens to Double and no
    // overflow is raised.
    EXPECT_EQ(json::fromJson(J("3000000000"), K::Variant).type(), VarType::Double);
    EXPECT_EQ(json::fromJson(J("[1,\"a\"]"), K::Variant).toArray().size(), 2u);
}

TEST_F(JsonBridge, ObjectsAndCollectionsFromJson) {
    // Scalars may come as JSON values or as text, and Lines is filled element by element from its
    // array. Members that are not mentioned keep their defaults.
    auto obj = json::objectFromJson(
        J(R"({"client":"C9","Paid":true,"Total":"1.5","When":"2024-02-01","Lines":[{"Code":"A","Qty":2},{"Code":"B","Qty":"0.25"}]})"),
        "TestOrder");
    auto o = std::dynamic_pointer_cast<TOrder>(obj);
    // The cast gives null for an object of the wrong class, so the test has to stop before the
    // members are read.
    ASSERT_TRUE(o);
    EXPECT_EQ(o->Client, "C9"); // member names ignore case
    EXPECT_TRUE(o->Paid);
    EXPECT_EQ(o->Total.toString(), "1.5");
    EXPECT_EQ(o->When.isoDate(), "2024-02-01");
    ASSERT_EQ(o->Lines->col.Count(), 2);
    EXPECT_EQ(o->Lines->col.Item(2)->Qty.toString(), "0.25");
    // What was serialised reads back (read-only Count and all).
    auto again = json::objectFromJson(Json::parse(json::dump(json::objectToJson(*o))), "TestOrder");
    // Compared as text because these are two separate objects; equal text means that each
    // published value survived the way out and back.
    EXPECT_EQ(json::dump(json::objectToJson(*again)), json::dump(json::objectToJson(*o)));

    // The error names the innermost member that failed, so a bad Qty inside Lines is reported as
    // TestLine.Qty. An object given for a collection is read member by member and fails with 438
    // at "Code", which TestLines does not publish. An unknown class and a hidden one both give
    // 429.
    struct Bad { const char* json; const char* cls; int err; const char* mentions; } bad[] = {
        {R"({"Nope":1})", "TestOrder", 438, "Nope"},
        {R"({"Number":"x"})", "TestOrder", 13, "TestOrder.Number"},
        {R"({"Lines":[{"Qty":"many"}]})", "TestOrder", 13, "TestLine.Qty"},
        {R"({"Lines":[null]})", "TestOrder", 13, "null"},
        {R"({"Lines":{"Code":"A"}})", "TestOrder", 438, "Code"},
        {R"([{"Code":"A"}])", "TestOrder", 13, "not a collection"},
        {R"({})", "NoSuchClass", 429, "NoSuchClass"},
        {R"({})", "TestHidden", 429, "TestHidden"},
        {R"(5)", "TestOrder", 13, "TestOrder"},
    };
    for (const auto& b : bad) {
        SCOPED_TRACE(b.json);
        // Caught by hand instead of through errorOf, since the description is checked as well as
        // the number.
        try {
            (void)json::objectFromJson(J(b.json), b.cls);
            // Records the failure and lets the loop go on to the other cases.
            ADD_FAILURE() << "no error";
        } catch (const AutomationError& e) {
            EXPECT_EQ(e.number(), b.err);
            EXPECT_NE(e.description().find(b.mentions), std::string::npos) << e.description();
        }
    }
    // A deeply nested value is refused, not a stack overflow.
    std::string deep(1000, '[');
    deep += std::string(1000, ']');
    // The parser takes the thousand levels; it is the conversion to a Variant that must count its
    // depth and stop with error 5.
    EXPECT_EQ(errorOf([&] { (void)json::fromJson(Json::parse(deep), ValueKind::Variant); }), 5);
}

// ---------------------------------------------------------------------------
// Calls by name
// ---------------------------------------------------------------------------

TEST_F(JsonBridge, ByReferenceArgumentsComeBack) {
    EXPECT_EQ(callDump("TestCalc", "Swap", R"(["left","right"])"),
              R"({"result":true,"byRef":{"A":"right","B":"left"}})");
    // Class and method names ignore case, while the answer uses the published name Total. The sum
    // is exactly 0.3, where doubles would give 0.30000000000000004.
    EXPECT_EQ(callDump("testcalc", "addup", R"(["0.1", 0.2])"), R"({"result":0.3,"byRef":{"Total":0.3}})");
    EXPECT_EQ(callDump("TestCalc", "AddUp", R"(["922337203685477.5806", "0.0001"])"),
              R"({"result":922337203685477.5807,"byRef":{"Total":922337203685477.5807}})");
    // A password given by reference is never echoed back.
    EXPECT_EQ(callDump("TestCalc", "Connect", R"(["srv","usr","secret","db"])"),
              R"({"result":"srv/db","byRef":{"Server":"srv","Login":"usr","Database":"db"}})");
    // Position 1 is right after the opening brace, so the answer starts with the error. A Variant
    // parameter names no class, so there is nothing an object could be turned into.
    EXPECT_EQ(callDump("TestCalc", "Echo", R"([{"x":1}])").find("\"error\""), 1u);
    // The optional B arrives as an Empty Variant, which the method answers with -1. "byRef" is
    // present even when no parameter is by reference.
    EXPECT_EQ(callDump("TestCalc", "Opt", "[1]"), R"({"result":-1,"byRef":{}})");
    EXPECT_EQ(callDump("TestCalc", "Opt", "[1, 5]"), R"({"result":5,"byRef":{}})");
    // The order is built from JSON, handed to the method, and written back with its new Total of
    // 1.25 + 2 = 3.25.
    auto made = json::call("TestCalc", "MakeOrder", J(R"([{"Client":"C","Lines":[{"Qty":1.25},{"Qty":2}]}])"));
    EXPECT_EQ(json::dump(made["result"]["Total"]), "3.25");
    EXPECT_EQ(made["result"]["Lines"].size(), 2u);
}

TEST_F(JsonBridge, BadCallsAnswerClearErrors) {
    // Too few arguments give 449 and name the missing parameter; too many give 450 with both
    // counts. Conversion errors name the argument and occur before the method runs, while the
    // Overflow case fails inside AddUp itself. A C++ exception from outside the library, as in
    // Boom, becomes 51 and keeps its text.
    struct Case { const char* cls; const char* method; const char* args; int err; const char* mentions; } cases[] = {
        {"NoSuchClass", "X", "[]", 429, "NoSuchClass"},
        {"TestCalc", "NoSuchMethod", "[]", 438, "NoSuchMethod"},
        {"TestCalc", "Swap", "[\"a\"]", 449, "B"},
        {"TestCalc", "Swap", "[\"a\",\"b\",\"c\"]", 450, "2 arguments, 3 given"},
        {"TestCalc", "AddUp", "[\"x\", 1]", 13, "argument Total"},
        {"TestCalc", "AddUp", "[1e300, 1]", 6, "Total"},
        {"TestCalc", "AddUp", "[\"922337203685477.5807\", 1]", 6, "Overflow"},
        {"TestCalc", "MakeOrder", "[\"not an object\"]", 13, "Order"},
        {"TestCalc", "MakeOrder", "[null]", 424, "Object required"},
        {"TestCalc", "Fail", "[1234]", 1234, "failed on purpose"},
        {"TestCalc", "Boom", "[]", 51, "boom"},
        {"TestCalc", "Cycle", "[]", 5, "nested"},
        {"TestCalc", "Swap", "{\"A\":1}", 5, "array"},
        {"TestHidden", "Ping", "[]", 429, "cannot be created"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.cls) + "." + c.method + " " + c.args);
        // call() turns every failure in this table into an answer with an "error" entry, so
        // nothing has to be caught here.
        Json answer = json::call(c.cls, c.method, J(c.args));
        ASSERT_TRUE(answer.contains("error")) << json::dump(answer);
        EXPECT_EQ(answer["error"]["number"].get<int>(), c.err);
        EXPECT_NE(answer["error"]["description"].get<std::string>().find(c.mentions), std::string::npos)
            << json::dump(answer);
        // An answer holds either an error or a result, so a failed call must not show a half-made
        // result.
        EXPECT_FALSE(answer.contains("result"));
    }
    // Next has to be reset before the list is cleared; afterwards no reference to the nodes would
    // be left to break their cycles with.
    for (auto& n : cycleNodes()) n->Next.reset();
    cycleNodes().clear();
}

TEST_F(JsonBridge, RequestTexts) {
    // A missing or null "args" counts as an empty list, so Boom runs and gives 51, while Opt lacks
    // its first argument and gives 449. "call" must be a text with both a class and a method
    // around the point. Malformed JSON, an empty request and bytes that are not UTF-8 all give 5.
    struct Case { const char* request; int err; } cases[] = {
        {R"({"call":"TestCalc.Opt","args":[2,3]})", 0},
        {R"({"call":"TestCalc.Opt","args":[2]})", 0},
        {R"({"call":"TestCalc.Boom"})", 51},
        {R"({"call":"TestCalc.Opt","args":null})", 449},
        {R"({"call":"TestCalc","args":[]})", 5},
        {R"({"call":".Opt"})", 5},
        {R"({"call":"TestCalc."})", 5},
        {R"({"call":5})", 5},
        {R"({"args":[]})", 5},
        {R"([1,2])", 5},
        {R"({"call":"TestCalc.Opt","args":[2,)", 5},
        {"", 5},
        {"\xff\xfe", 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.request);
        // The answer must itself be valid JSON even when the request is not, or this parse would
        // throw and fail the test.
        Json answer = Json::parse(json::callText(c.request));
        EXPECT_EQ(errorNumber(answer), c.err) << answer.dump();
    }
    EXPECT_EQ(json::callText(R"({"call":"TestCalc.Opt","args":[2,3]})"), R"({"result":3,"byRef":{}})");
    // The library's own prefix before the class name is accepted and ignored.
    EXPECT_EQ(json::callText(R"({"call":"WCorvelinService.TestCalc.Opt","args":[2,3]})"), R"({"result":3,"byRef":{}})");
    // Amounts given as JSON numbers keep every digit as written.
    EXPECT_EQ(json::callText(R"({"call":"TestCalc.AddUp","args":[922337203685477.5806, 0.0001]})"),
              R"({"result":922337203685477.5807,"byRef":{"Total":922337203685477.5807}})");
    // The first amount rounds from .34567 to .3457 at four decimals, and adding 1e-4 gives .3458.
    EXPECT_EQ(json::callText(R"({"call":"TestCalc.AddUp","args":[123456789012.34567, 1e-4]})"),
              R"({"result":123456789012.3458,"byRef":{"Total":123456789012.3458}})");
    EXPECT_EQ(errorNumber(Json::parse(json::callText(R"({"call":"TestCalc.AddUp","args":[1e300, 1]})"))), 6);
    // Other kinds read such numbers as doubles.
    EXPECT_EQ(json::callText(R"({"call":"TestCalc.Echo","args":[0.1]})"), R"({"result":0.1,"byRef":{}})");
    // Position 2 is the first letter of the leading "error" key. An object is refused for a
    // Variant even when it lies deep inside arrays.
    EXPECT_EQ(json::callText(R"({"call":"TestCalc.Echo","args":[[1.5,{"a":[2.5]}]]})").find("error"), 2u);
    // -2.5e1 becomes a Double and is written as -25.0, with the ".0" that marks it as no integer.
    EXPECT_EQ(json::callText(R"({"call":"TestCalc.Echo","args":[[1.5,[-2.5e1]]]})"),
              R"({"result":[1.5,[-25.0]],"byRef":{}})");
    auto made = Json::parse(json::callText(
        R"({"call":"TestCalc.MakeOrder","args":[{"Rate":0.25,"Lines":[{"Qty":0.5},{"Qty":2.25}],"Client":"Z"}]})"));
    EXPECT_EQ(made["result"]["Total"].get<double>(), 2.75);
    EXPECT_EQ(made["result"]["Rate"].get<double>(), 0.25);
    // Ten thousand levels in the text of a request: reading and conversion must stop with an error
    // before the call stack runs out.
    std::string deep = R"({"call":"TestCalc.Echo","args":[)" + std::string(10000, '[') + std::string(10000, ']') + "]}";
    EXPECT_EQ(errorNumber(Json::parse(json::callText(deep))), 5);
}

TEST_F(JsonBridge, AnswerTextsAreTheAnswerValuesDumped) {
    // callText() reads the request with the direct reader and writes the
    // answer straight from the values; call() takes the arguments as the JSON
    // library's parser reads them and builds the answer as a JSON value. Both
    // give the same text, byte for byte.
    struct Case {
        const char* cls;
        const char* method;
        std::string args;
    };
    // The cases pick places where two writers could differ: each kind of escape, text of several
    // bytes per character, long text with escapes in the middle, negative zero, an integer just
    // past 64 bits, and errors of each stage, from an unknown class to a failure while the result
    // is written.
    const std::vector<Case> cases = {
        {"TestCalc", "Echo", R"(["plain"])"},
        {"TestCalc", "Echo",
         R"(["quote \" backslash \\ slash \/ controls \b\f\n\r\t \u0001\u001F\u007F \u00e1 \u20AC \ud83d\ude00 )"
         "\xC3\xA1 \xF0\x9F\x98\x80\"]"},
        {"TestCalc", "Echo", "[\"" + std::string(600, 'x') + "\\n\\u0002\xE2\x82\xAC" + std::string(300, 'y') + "\\\"\"]"},
        {"TestCalc", "Echo", R"([[1, -2, 2.5, -0.0, 1e300, 123456789012, 18446744073709551616, true, null, "x", [[]]]])"},
        {"TestCalc", "Swap", R"(["left \"one\"", "right\n"])"},
        {"TestCalc", "AddUp", R"(["922337203685477.5806", 0.0001])"},
        {"TestCalc", "AddUp", R"([123456789012.34567, 1e-4])"},
        {"TestCalc", "Connect", R"(["srv","usr","secret","db"])"},
        {"TestCalc", "MakeOrder",
         R"([{"Client":"C \"q\" \u00e1","When":"2024-02-29T13:14:15","Paid":true,"Flags":-3,"Number":2147483647,)"
         R"("Rate":0.1,"Weight":0.1,"Extra":"e","Lines":[{"Code":"L1","Qty":1.25},{"Code":"L\n2","Qty":2}]}])"},
        {"TestCalc", "Results", "[]"},
        {"TestCalc", "Opt", "[1]"},
        {"TestCalc", "Opt", "[1, 5]"},
        {"TestCalc", "Fail", "[1234]"},
        {"TestCalc", "Boom", "[]"},
        {"TestCalc", "Swap", R"(["a"])"},
        {"TestCalc", "Swap", R"(["a","b","c"])"},
        {"TestCalc", "AddUp", R"(["x", 1])"},
        {"TestCalc", "MakeOrder", R"([{"Lines":[{"Qty":"many"}]}])"},
        {"TestCalc", "Cycle", "[]"},
        {"TestCalc", "NoSuchMethod", "[]"},
        {"NoSuchClass", "X", "[]"},
    };
    for (const Case& c : cases) {
        const std::string request = std::string(R"({"call":")") + c.cls + "." + c.method + R"(","args":)" + c.args + "}";
        // Cut short because one argument is more than 900 characters long.
        SCOPED_TRACE(request.substr(0, 160));
        // Both sides start from the same argument characters, so a difference can come only from
        // the reading or the writing.
        EXPECT_EQ(json::callText(request), json::dump(json::call(c.cls, c.method, json::parseExactByLibrary(c.args))));
    }
    // Cycle ran once on each side of the comparison, so two nodes wait here to be released.
    for (auto& n : cycleNodes()) n->Next.reset();
    cycleNodes().clear();

    // The name of the method in the texts of argument errors.
    EXPECT_EQ(json::callText(R"({"call":"testcalc.swap","args":["a"]})"),
              R"({"error":{"number":449,"description":"TestCalc.Swap: argument B is not optional"}})");
    // Argument errors use the published spelling of class and method; the unnumbered case above
    // writes them in lower case in its request and still gets TestCalc.Swap back.
    EXPECT_EQ(json::callText(R"({"call":"TestCalc.Swap","args":["a","b","c"]})"),
              R"({"error":{"number":450,"description":"TestCalc.Swap takes 2 arguments, 3 given"}})");
    // rfind with position 0 can match only at the start, so this checks the beginning of the
    // description and leaves the rest of its wording open.
    EXPECT_EQ(json::callText(R"({"call":"TestCalc.MakeOrder","args":[[1]]})").rfind(
                  R"({"error":{"number":13,"description":"TestCalc.MakeOrder: argument Order: )", 0),
              0u);
}

TEST_F(JsonBridge, RequestsReadFlatAnswerAsWhenReadWhole) {
    // A request of the usual shape is read without making its JSON value;
    // every other request is read whole. Both ways give the same answer, and
    // each text below is taken the way it says (so that the comparison is not
    // of one reader with itself).
    struct Case {
        std::string request;
        bool flat;
    };
    // The flat reader takes an object with just "call" and "args", in either order, whose
    // arguments are plain scalars. It judges the shape alone, so unknown classes, missing methods
    // and wrong argument counts still read flat. An escape in a text, a nested value, an extra,
    // repeated or missing key, or anything malformed sends the request to the whole reading.
    const std::vector<Case> cases = {
        {R"({"call":"TestCalc.Opt","args":["2","3"]})", true},
        {R"({"args":[2, 3], "call":"TestCalc.Opt"})", true},
        {" \n{ \"call\" : \"TestCalc.Opt\" ,\r\"args\" : [ 2 , null ] }\t", true},
        {R"({"call":"TestCalc.Opt","args":[]})", true},
        {R"({"call":"TestCalc.Opt","args":[2147483648, 1]})", true},
        {R"({"call":"TestCalc.AddUp","args":["922337203685477.5806", 0.0001]})", true},
        {R"({"call":"TestCalc.AddUp","args":["1,5", "2.25"]})", true},
        {R"({"call":"TestCalc.AddUp","args":["x", 1]})", true},
        {R"({"call":"TestCalc.Echo","args":[true]})", true},
        {R"({"call":"TestCalc.Echo","args":[false]})", true},
        {R"({"call":"TestCalc.Echo","args":[null]})", true},
        {R"({"call":"TestCalc.Echo","args":[-0.0]})", true},
        {R"({"call":"TestCalc.Echo","args":[1e300]})", true},
        {R"({"call":"TestCalc.Echo","args":[18446744073709551616]})", true},
        {R"({"call":"TestCalc.Echo","args":[-9223372036854775808]})", true},
        {R"({"call":"TestCalc.Echo","args":[""]})", true},
        {"{\"call\":\"TestCalc.Echo\",\"args\":[\"Ol\xC3\xA1 \xE2\x82\xAC\"]}", true},
        {R"({"call":"TestCalc.Swap","args":["a"]})", true},
        {R"({"call":"TestCalc.Swap","args":["a","b","c"]})", true},
        {R"({"call":"testcalc.swap","args":["a","b"]})", true},
        {R"({"call":"WCorvelinService.TestCalc.Opt","args":[1,2]})", true},
        {R"({"call":"TestCalc.","args":[]})", true},
        {R"({"call":"NoSuchClass.X","args":[]})", true},
        {R"({"call":"TestHidden.Ping","args":[]})", true},
        {R"({"call":"TestCalc.Connect","args":["s","u","p","d"]})", true},
        {R"({"call":"TestCalc.Fail","args":[1234]})", true},
        {R"({"call":"TestCalc.MakeOrder","args":[null]})", true},
        {R"({"call":"TestCalc.MakeOrder","args":["x"]})", true},
        // Read whole.
        {R"({"call":"TestCalc.Echo","args":["a\"b"]})", false},
        {R"({"call":"TestCalc\u002eOpt","args":[1,2]})", false},
        {R"({"call":"TestCalc.Echo","args":[[1]]})", false},
        {R"({"call":"TestCalc.MakeOrder","args":[{"Client":"C"}]})", false},
        {R"({"call":"TestCalc.Opt","args":[1],"id":7})", false},
        {R"({"call":"TestCalc.Opt","call":"TestCalc.Echo","args":[1]})", false},
        {R"({"call":"TestCalc.Opt","args":[1],"args":[1,2]})", false},
        {R"({"call":"TestCalc.Boom"})", false},
        {R"({"call":"TestCalc.Boom","args":null})", false},
        {R"({"call":"TestCalc.Opt","args":1})", false},
        {R"({"call":5,"args":[]})", false},
        {R"({"call":"TestCalc.Opt","args":[1,]})", false},
        {R"({"call":"TestCalc.Opt","args":[1]} x)", false},
        {"\xEF\xBB\xBF{\"call\":\"TestCalc.Opt\",\"args\":[1]}", false},
        {"{\"call\":\"TestCalc.Echo\",\"args\":[\"\xFF\"]}", false},
        {"{\"call\":\"TestCalc.Echo\",\"args\":[\"a\tb\"]}", false},
        {R"([{"call":"TestCalc.Opt","args":[1]}])", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.request);
        // New for each case, so nothing from an earlier request can remain in it.
        json::FlatRequest flat;
        // Checked first, because the comparison below proves something only when the request takes
        // the path its case claims.
        EXPECT_EQ(json::readFlatRequest(c.request, flat), c.flat);
        // callText chooses its own path and callTextThroughValue goes through the JSON value, so
        // equal texts mean that the short path changes nothing a host can see, error texts
        // included.
        EXPECT_EQ(json::callText(c.request), json::callTextThroughValue(c.request));
    }
    // What a flat reading holds.
    json::FlatRequest flat;
    // The arguments come before the call here, so the reader must not depend on the usual order of
    // the keys.
    ASSERT_TRUE(json::readFlatRequest(R"({"args":["x", 2.50, true], "call":"A.B"})", flat));
    EXPECT_EQ(flat.call, "A.B");
    ASSERT_EQ(flat.args.size(), 3u);
    // A text is kept in "text" with isString set; numbers and literals are kept in "value", as the
    // checks on the other two arguments show.
    EXPECT_TRUE(flat.args[0].isString);
    EXPECT_EQ(flat.args[0].text, "x");
    EXPECT_FALSE(flat.args[1].isString);
    // The number is read back through the normal conversion, so 2.50 arrives as the amount 2.5.
    EXPECT_EQ(json::fromJson(flat.args[1].value, ValueKind::Currency).toCurrency().toString(), "2.5");
    EXPECT_EQ(flat.args[2].value, Json(true));
}

TEST_F(JsonBridge, CEntryRefusesAnEscapedNulWhereverItStands) {
    // In this raw string the doubled backslash is JSON's own escape, so the description a reader
    // sees names the character with a single one.
    const std::string refused =
        R"({"error":{"number":5,"description":"A text of the request holds a NUL character (\\u0000), which no text may hold"}})";
    // The scan must follow escapes in pairs: after an escaped backslash or an escaped quote the
    // next escape is still a NUL. In the last text the four zeros are complete and the 1 is an
    // ordinary character after them.
    for (const char* arg : {R"("\u0000")", R"("a\u0000")", R"("\\\u0000")", R"("x\"\u0000")", R"("\u00001")"}) {
        SCOPED_TRACE(arg);
        EXPECT_EQ(answer(std::string(R"({"call":"TestCalc.Echo","args":[)") + arg + "]}"), refused);
    }
    EXPECT_EQ(answer(R"({"call":"TestCalc.Echo","args":["\u0000"]})"), refused);
    // A backslash escaped before "u0000" is no NUL; nor is a shorter escape.
    EXPECT_EQ(answer(R"({"call":"TestCalc.Echo","args":["\\u0000"]})"), R"({"result":"\\u0000","byRef":{}})");
    // Other control characters pass and come back escaped; NUL alone would end the C text early.
    EXPECT_EQ(answer(R"({"call":"TestCalc.Echo","args":["\u0001"]})"), R"({"result":"\u0001","byRef":{}})");
    // The request ends inside the escape, and below right after a backslash. Both must end as a
    // plain parse error, without reading past the end of the text.
    EXPECT_EQ(errorNumber(Json::parse(answer(R"({"call":"TestCalc.Echo","args":["\u000)"))), 5);
    EXPECT_EQ(errorNumber(Json::parse(answer(R"({"call":"TestCalc.Echo","args":["\)"))), 5);
}

// The C entry's limit of a request's size, as the settings file in force
// gives it: a request of exactly the limit is taken, one byte more refused;
// a setting that is no positive number leaves the default of 16 MiB; the
// next call after another settings file is put in force takes its limit.
TEST_F(JsonBridge, CEntryRefusesARequestLargerThanTheSettingsLimit) {
    // A request of `size` bytes echoing a text.
    const auto request = [](std::size_t size) {
        const std::string head = R"({"call":"TestCalc.Echo","args":[")", tail = R"("]})";
        // Pads with "x" so that the whole request has exactly the given size. The frame takes 36
        // bytes, and a smaller size would wrap the unsigned subtraction; the smallest used is 300,
        // which leaves 264 letters.
        return head + std::string(size - head.size() - tail.size(), 'x') + tail;
    };
    struct Case {
        const char* setting;
        std::size_t limit;
    };
    // Blanks around the number are ignored. 16u << 20 is 16777216, the default that zero, negative
    // and unreadable settings fall back to.
    const Case cases[] = {{"4096", 4096}, {" 300 ", 300}, {"0", 16u << 20}, {"-5", 16u << 20}, {"abc", 16u << 20}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setting);
        // Lives for one turn of the loop, so each case runs under its own settings file and the
        // next one brings a new limit.
        settings::ScopedFile file(std::string("[limits]\nMaxRequestBytes=") + c.setting + "\n");
        ASSERT_TRUE(file.made());
        // For the limits 4096 and 300 the probe is exactly the limit. Under the 16 MiB default
        // 8192 bytes are enough to show that the odd setting did not become a tiny limit.
        const std::size_t probe = std::min<std::size_t>(c.limit, 8192);
        EXPECT_EQ(answer(request(probe)).find("\"error\""), std::string::npos);
        // One byte over, so a comparison that is off by one would be noticed; under the default
        // this builds a request of 16777217 bytes.
        const std::string over = answer(request(c.limit + 1));
        EXPECT_EQ(errorNumber(Json::parse(over)), 5) << over.substr(0, 200);
        // The message must give the limit in force, which proves that the number came from this
        // case's setting and not from the file before it.
        EXPECT_NE(over.find("limit of " + std::to_string(c.limit) + " bytes"), std::string::npos) << over.substr(0, 200);
    }
}

TEST_F(JsonBridge, CEntryPointIsSafeFromManyThreads) {
    // A null request still gets a JSON answer that has to be freed, and freeing null must do
    // nothing.
    char* a = wcorvelin_call(nullptr);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(errorNumber(Json::parse(a)), 5);
    wcorvelin_free(a);
    wcorvelin_free(nullptr);

    std::vector<std::thread> threads;
    // One counter for each thread: no two threads write the same element, so no lock is needed,
    // and they are read only after the joins.
    std::vector<int> failures(8, 0);
    for (int t = 0; t < 8; ++t) {
        // t is taken by value because the loop changes it while the threads run; failures may be
        // taken by reference because it outlives them.
        threads.emplace_back([t, &failures] {
            for (int i = 0; i < 200; ++i) {
                // Each request has its own sum, so an answer that reached the wrong thread shows
                // up: t = 3 and i = 7 send "3.5" and 7 and expect 10.5.
                std::string req = R"({"call":"TestCalc.AddUp","args":[")" + std::to_string(t) + R"(.5", )" +
                                  std::to_string(i) + "]}";
                char* out = wcorvelin_call(req.c_str());
                std::string expected = std::to_string(t + i) + ".5";
                // A null answer is tested first, since the parse would otherwise read through it.
                if (!out || Json::parse(out)["byRef"]["Total"].dump() != expected) ++failures[t];
                wcorvelin_free(out);
                // Bad requests on the same threads must not disturb the others.
                char* bad = wcorvelin_call("{");
                if (!bad || errorNumber(Json::parse(bad)) != 5) ++failures[t];
                wcorvelin_free(bad);
            }
        });
    }
    // All threads must have ended before the counters are read, and a joinable std::thread must
    // not be destroyed.
    for (auto& th : threads) th.join();
    for (int t = 0; t < 8; ++t) EXPECT_EQ(failures[t], 0) << "thread " << t;
}
