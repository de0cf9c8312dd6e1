#include "host/commands.hpp"
#include "host/demo_docs.hpp"
#include "host/demo_posting.hpp"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include <nlohmann/json.hpp>

#include "frame/call_state.hpp"
#include "frame/session.hpp"
#include "host/demo_clients.hpp"
#include "host/demo_mail.hpp"
#include "host/demo_items.hpp"
#include "host/demo_orders.hpp"
#include "host/demo_layout.hpp"
#include "host/demo_output.hpp"
#include "host/demo_qr.hpp"
#include "host/demo_readings.hpp"
#include "host/demo_transport.hpp"
#include "host/listing.hpp"
#include "library/company_database.hpp"
#include "output/receipt_layout.hpp"
#include "platform/automation/json.hpp"
#include "platform/db/db.hpp"
#include "platform/settings/settings.hpp"
#include "platform/signing/signer.hpp"
#include "print/layout/print_doc.hpp"
#include "wcorvelin/collection.hpp"
#include "wcorvelin/dispatch.hpp"
#include "wcorvelin/taxes.hpp"
#include "wcorvelin/wcorvelin.h"

namespace wcv::host {

namespace {

using Json = nlohmann::ordered_json;

struct Answer {
    std::unique_ptr<char, void (*)(char*)> text{nullptr, &wcorvelin_free};
};

// The first error triple with int_Error set in a result: the object itself,
// any element of an array or collection, or a collection's own triple.
const Json* failedTriple(const Json& result) {
    if (result.is_object()) {
        if (result.value("int_Error", false)) return &result;
        if (auto it = result.find("Items"); it != result.end()) return failedTriple(*it);
        return nullptr;
    }
    if (result.is_array())
        for (const auto& e : result)
            if (e.is_object())
                if (const Json* t = failedTriple(e)) return t;
    return nullptr;
}

// One demo step: its line of output, and whether it did what it should.
class DemoSteps {
public:
    explicit DemoSteps(std::ostream& out) : out_(out) {}
    // A step that did what it should while its result is an error was a
    // refusal it provoked on purpose: it is marked as expected.
    void step(bool ok, const std::string& what, const std::string& result) {
        const bool refused = ok && result.rfind("error", 0) == 0 && result.find("(expected refusal)") == std::string::npos;
        out_ << "wcorvelin demo: " << what << ": " << result
             << (ok ? (refused ? "  (expected refusal)" : "") : "  <-- NOT AS EXPECTED") << "\n";
        ++steps_;
        if (!ok) ++failed_;
    }
    // A step whose refusal is what it should do: `ok` when it was refused as expected.
    void refusal(bool ok, const std::string& what, const std::string& result) {
        step(ok, what, result + (ok ? "  (expected refusal)" : ""));
    }
    bool failed() const { return failed_ > 0; }
    int failures() const { return failed_; }
    int steps() const { return steps_; }

private:
    std::ostream& out_;
    int steps_ = 0;
    int failed_ = 0;
};

std::string describe(const cTax& t) {
    if (t.int_Error) return "error " + std::to_string(t.int_ErrorCode) + ": " + t.int_ErrorDesc;
    return t.Id + " \"" + t.TaxName + "\" " + t.TaxValue.toString() + "% region \"" + t.TaxRegion + "\"";
}

// A list of code/description pairs on one line; false when an element carries an error.
bool describeList(const cTables& list, std::string& text) {
    bool ok = true;
    text = std::to_string(list.Count()) + " row(s)";
    for (const auto& e : list) {
        if (e->int_Error) {
            ok = false;
            text += "; error " + std::to_string(e->int_ErrorCode) + ": " + e->int_ErrorDesc;
        } else {
            text += "; " + e->Code + " " + e->Description;
        }
    }
    return ok;
}

// VAT rates and lookup lists on the demo database: a new rate is created, read
// back by name and by code and found in the list of all rates; every lookup
// list is read; a table outside the lookup tables is refused.
void runTaxesDemo(const std::string& server, const std::string& login, const std::string& password,
                  const std::string& database, DemoSteps& steps) {
    Iva iva;
    auto arg = std::make_shared<cTax>();
    arg->TaxName = "Taxa de demonstração";
    // A 0 % rate of the region: exempt ("ISE"), so the QR code and the tax
    // authority take documents of it (a rate of no legal value of its
    // region could not be signed).
    arg->TaxValue = Currency();
    arg->TaxRegion = "PT";
    auto made = iva.Tax_Create(server, login, password, database, "", arg);
    steps.step(!made->int_Error && !made->Id.empty() && made->TaxValue == arg->TaxValue, "Iva.Tax_Create", describe(*made));

    auto byName = iva.getTaxByName(server, login, password, database, arg->TaxName);
    steps.step(!byName->int_Error && byName->Id == made->Id, "Iva.getTaxByName", describe(*byName));
    auto byCode = iva.getTaxByCodigo(server, login, password, database, made->Id);
    steps.step(!byCode->int_Error && byCode->TaxName == arg->TaxName, "Iva.getTaxByCodigo", describe(*byCode));
    auto again = iva.Tax_Create(server, login, password, database, "", arg);
    steps.step(!again->int_Error && again->Id == made->Id, "Iva.Tax_Create of an existing name", describe(*again));

    auto all = iva.getAllTaxes(server, login, password, database);
    bool listed = false, clean = all->Count() > 0;
    std::string text = std::to_string(all->Count()) + " rate(s)";
    for (const auto& t : *all) {
        clean = clean && !t->int_Error;
        listed = listed || t->Id == made->Id;
        text += "; " + describe(*t);
    }
    steps.step(clean && listed, "Iva.getAllTaxes", text);

    TablesOP op;
    auto listStep = [&](const std::string& what, const std::shared_ptr<cTables>& list) {
        std::string t;
        bool ok = describeList(*list, t);
        steps.step(ok && list->Count() > 0, "TablesOP." + what, t);
    };
    listStep("PagaComo_ListAll", op.PagaComo_ListAll(server, login, password, database));
    listStep("Countries_ListAll", op.Countries_ListAll(server, login, password, database));
    listStep("MotivosIseIva_ListAll", op.MotivosIseIva_ListAll(server, login, password, database));
    for (const char* table : {"TabGrupoCli", "TabFamCli", "TabSubFamCli", "TabGrupoPro", "TabFamPro", "TabSubFamPro"})
        listStep(std::string("Grupo_Fam_SubFam_ListAll ") + table,
                 op.Grupo_Fam_SubFam_ListAll(server, login, password, database, table));
    auto refused = op.Grupo_Fam_SubFam_ListAll(server, login, password, database, "TabIva");
    std::string t;
    describeList(*refused, t);
    steps.refusal(refused->Count() == 1 && refused->Item(1)->int_ErrorCode == TablesOP::kInvalidTableCode,
                  "TablesOP.Grupo_Fam_SubFam_ListAll TabIva", t);
}

// How many values a JSON array holds at its top level (read as it streams
// by: a deeply nested argument meets no recursion here).
class TopLevelCount : public nlohmann::json_sax<Json> {
public:
    std::size_t count = 0;
    bool null() override { return value(); }
    bool boolean(bool) override { return value(); }
    bool number_integer(number_integer_t) override { return value(); }
    bool number_unsigned(number_unsigned_t) override { return value(); }
    bool number_float(number_float_t, const string_t&) override { return value(); }
    bool string(string_t&) override { return value(); }
    bool binary(binary_t&) override { return value(); }
    bool start_object(std::size_t) override { return open(); }
    bool key(string_t&) override { return true; }
    bool end_object() override { return close(); }
    bool start_array(std::size_t) override { return open(); }
    bool end_array() override { return close(); }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

private:
    int depth_ = 0;
    bool value() {
        if (depth_ == 1) ++count;
        return true;
    }
    bool open() {
        value();
        ++depth_;
        return true;
    }
    bool close() {
        --depth_;
        return true;
    }
};

// The method `target` (Class.Method) as the registry knows it; null when it
// names no registered class or method.
const MethodInfo* registeredMethod(std::string_view target, std::string* full = nullptr) {
    // The library's name may stand in front, as the C entry allows.
    constexpr std::string_view library = "WCorvelinService.";
    if (target.size() > library.size() && equalsNoCase(target.substr(0, library.size()), library))
        target.remove_prefix(library.size());
    const auto dot = target.find('.');
    if (dot == std::string_view::npos) return nullptr;
    const ClassInfo* ci = ClassRegistry::instance().find(target.substr(0, dot));
    if (!ci) return nullptr;
    const MethodInfo* m = ci->findMethod(target.substr(dot + 1));
    if (m && full) *full = ci->name + "." + m->name;
    return m;
}

// The public methods nearest to `method` in any public class, each as
// Class.Method, best first: a method given without its class, or with
// another class than its own, is found where it is.
std::vector<std::string> nearestAcrossClasses(std::string_view method) {
    std::vector<std::string> names;
    std::vector<std::pair<std::string, std::string>> owners; // method, class
    for (const std::string& cls : publicClassNames()) {
        const ClassInfo* ci = ClassRegistry::instance().find(cls);
        if (!ci) continue;
        for (const MethodInfo& m : ci->methods) {
            if (std::find(names.begin(), names.end(), m.name) == names.end()) names.push_back(m.name);
            owners.emplace_back(m.name, ci->name);
        }
    }
    std::vector<std::string> out;
    for (const std::string& near : nearestNames(method, names))
        for (const auto& [m, cls] : owners)
            if (m == near && out.size() < 3) out.push_back(cls + "." + m);
    return out;
}

// "; did you mean A, B or C?" of a list of names.
std::string didYouMean(const std::vector<std::string>& names) {
    std::string text = "; did you mean ";
    for (std::size_t i = 0; i < names.size(); ++i)
        text += (i == 0 ? "" : i + 1 == names.size() ? " or " : ", ") + names[i];
    return text + "?";
}

// What the caller may have meant by a target that names no registered class
// or method: the nearest class names, the nearest methods of the class, or
// the nearest methods of every public class when the name is a method's.
std::string nearestOfTarget(std::string_view target) {
    constexpr std::string_view library = "WCorvelinService.";
    if (target.size() > library.size() && equalsNoCase(target.substr(0, library.size()), library))
        target.remove_prefix(library.size());
    const auto dot = target.find('.');
    const std::string_view cls = target.substr(0, dot);
    const std::string_view method = dot == std::string_view::npos ? std::string_view{} : target.substr(dot + 1);
    const ClassInfo* ci = ClassRegistry::instance().find(cls);
    if (!ci) {
        // A method's name alone ("getTaxByCodigo"), or under a class that is
        // not its own: the methods of that name in every class.
        const auto across = nearestAcrossClasses(dot == std::string_view::npos ? cls : method);
        const auto nearClasses = nearestNames(cls, publicClassNames());
        if (!across.empty() && (dot == std::string_view::npos || nearClasses.empty()))
            return (dot == std::string_view::npos ? "\"" + std::string(cls) + "\" names no class and method"
                                                  : "the class \"" + std::string(cls) + "\" is not known") +
                   didYouMean(across) + " (wcorvelin list names every method)";
        return unknownNameMessage("the class", cls, publicClassNames()) + " (wcorvelin list names the classes)";
    }
    if (dot == std::string_view::npos)
        return "give a method of " + ci->name + " after a dot (wcorvelin list " + ci->name + " names them)";
    std::vector<std::string> methods;
    for (const MethodInfo& m : ci->methods) methods.push_back(m.name);
    // The method of that name in another class is named too; alone when the
    // class has none near it.
    std::vector<std::string> elsewhere;
    for (const std::string& full : nearestAcrossClasses(method))
        if (full.rfind(ci->name + ".", 0) != 0) elsewhere.push_back(full);
    const std::string listed = " (wcorvelin list " + ci->name + " names them with their arguments)";
    if (!elsewhere.empty() && nearestNames(method, methods).empty())
        return "the method \"" + ci->name + "." + std::string(method) + "\" is not known" + didYouMean(elsewhere) +
               listed;
    std::string text = unknownNameMessage("the method", method, methods, ci->name + ".");
    if (!elsewhere.empty()) {
        text += "; in another class: ";
        for (std::size_t i = 0; i < elsewhere.size(); ++i) text += (i ? ", " : "") + elsewhere[i];
    }
    return text + listed;
}

// The four connection strings that every public method takes first.
constexpr std::size_t kConnectionStrings = 4;

// `text` without the white space JSON allows around a value.
std::string_view trimJson(std::string_view text) {
    constexpr std::string_view ws = " \t\r\n";
    const auto b = text.find_first_not_of(ws);
    if (b == std::string_view::npos) return {};
    return text.substr(b, text.find_last_not_of(ws) - b + 1);
}

} // namespace

std::optional<std::pair<int, std::string>> firstFailure(std::string_view resultJson) {
    Json parsed = Json::parse(resultJson, nullptr, false);
    if (parsed.is_discarded()) return std::nullopt;
    const Json* t = failedTriple(parsed);
    if (!t) return std::nullopt;
    return std::make_pair(t->value("int_ErrorCode", 0), t->value("int_ErrorDesc", std::string()));
}

const char* exitStatusHelp() {
    return "Exit status: 0 done (the answer carries no failure); 1 the call was made and refused or failed (an "
           "error triple in the answer, a text the method answers for a failure, an error it raised), or the "
           "command could not do its work; 2 wrong command line or arguments (the call could not be made); 3 the "
           "company database could not be opened; 4 the demo has already run on that database; 5 the settings file "
           "cannot be used (named but unreadable, or a value of the wrong form).";
}

bool failureText(std::string_view method, std::string_view text) {
    auto is = [&](std::string_view name) { return equalsNoCase(method, name); };
    if (is("Items_Delete") || is("Items_UpdatePic")) return text != "ok";
    if (is("Items_GetPic") || is("CreatePDF") || is("OrderCreatePDF")) {
        std::error_code ec;
        return text.empty() || !std::filesystem::is_regular_file(std::filesystem::path(std::string(text)), ec);
    }
    return false;
}

std::string passwordFromEnvironment() {
    const char* p = std::getenv(PasswordVariable);
    return p ? std::string(p) : std::string();
}

static bool readBounded(std::istream& in, std::size_t limit, std::string& text) {
    text.clear();
    char buf[65536];
    while (in.read(buf, sizeof buf) || in.gcount() > 0) {
        text.append(buf, static_cast<std::size_t>(in.gcount()));
        if (text.size() > limit) return false;
    }
    return true;
}

int runCall(const Connection& conn, const std::string& target, const std::string& argsJson, std::ostream& out,
            std::ostream& err) {
    const std::size_t limit = settings::Settings::current()->maxRequestBytes();
    std::string text = argsJson;
    // Read no further than the limit: a larger request is refused unparsed.
    if (text == "-" && !readBounded(std::cin, limit, text)) {
        err << "wcorvelin: the arguments are larger than the limit of " << limit
            << " bytes ([limits] MaxRequestBytes of the settings)\n";
        return ExitUsage;
    }
    if (text.size() > limit) {
        err << "wcorvelin: the arguments are larger than the limit of " << limit
            << " bytes ([limits] MaxRequestBytes of the settings)\n";
        return ExitUsage;
    }
    // The arguments are checked, not rebuilt: their text goes to the library
    // as it stands, so that amounts keep every digit (no trip through a
    // binary double) and a deeply nested text meets the library's own limit
    // instead of a recursive copy here.
    std::string_view args = trimJson(text);
    if (args.empty() || args.front() != '[') {
        err << "wcorvelin: the arguments must be one JSON array, for example '[\"C001\", 2]'\n";
        return ExitUsage;
    }
    // Where the text stops being JSON is told.
    if (const std::string where = json::whereInvalid(args); !where.empty()) {
        err << "wcorvelin: the arguments are not valid JSON " << where
            << "; they must be one JSON array, for example '[\"C001\", 2]'\n";
        return ExitUsage;
    }
    std::string_view own = trimJson(args.substr(1, args.size() - 2));

    // Too many arguments are counted as the caller gave them: the method's
    // own, without the four connection strings put in front here.
    std::string full;
    const MethodInfo* method = registeredMethod(target, &full);
    if (method && method->params.size() >= kConnectionStrings) {
        TopLevelCount counted;
        Json::sax_parse(args, &counted);
        const std::size_t takes = method->params.size() - kConnectionStrings;
        if (counted.count > takes) {
            err << "wcorvelin: " << full << " takes " << takes << " argument" << (takes == 1 ? "" : "s")
                << " of its own after the four connection strings";
            for (std::size_t i = 0; i < takes; ++i)
                err << (i ? ", " : " (") << method->params[kConnectionStrings + i].name << (i + 1 == takes ? ")" : "");
            err << ", " << counted.count << " given\n";
            return ExitUsage;
        }
    }

    // The method and the four connection strings as JSON strings in front of
    // the method's own arguments. A text that is not UTF-8 is refused by name
    // only: its value is not repeated, for it may be the password.
    const std::pair<const char*, const std::string*> texts[] = {{"the method name", &target},
                                                                {"--server", &conn.server},
                                                                {"--login", &conn.login},
                                                                {PasswordVariable, &conn.password},
                                                                {"--database", &conn.database}};
    std::string requestText = "{\"call\":";
    for (std::size_t i = 0; i < std::size(texts); ++i) {
        try {
            requestText += Json(*texts[i].second).dump();
        } catch (const Json::exception&) {
            std::fill(requestText.begin(), requestText.end(), '\0');
            err << "wcorvelin: " << texts[i].first << " is not valid UTF-8 text\n";
            return ExitUsage;
        }
        requestText += i == 0 ? ",\"args\":[" : (i + 1 < std::size(texts) ? "," : "");
    }
    if (!own.empty()) requestText.append(",").append(own);
    requestText += "]}";

    Answer answer;
    // The request holds the password: keep its text no longer than needed.
    answer.text.reset(wcorvelin_call(requestText.c_str()));
    std::fill(requestText.begin(), requestText.end(), '\0');
    if (!answer.text) {
        err << "wcorvelin: out of memory\n";
        return ExitRefused;
    }
    Json parsed = Json::parse(answer.text.get(), nullptr, false);
    if (parsed.is_object() && parsed.contains("error")) {
        const Json& e = parsed["error"];
        const std::string description = e.value("description", std::string());
        err << "wcorvelin: error " << e.value("number", 0) << ": " << description << "\n";
        if (!method) err << "wcorvelin: " << nearestOfTarget(target) << "\n";
        // A call that could not be made as asked (no such class or method, an
        // argument missing or of the wrong kind, a request the library will
        // not read) is the caller's; an error the method raised is a failure.
        const bool asked = !method || description.rfind(full + ": argument ", 0) == 0 ||
                           description.rfind("The request ", 0) == 0;
        return asked ? ExitUsage : ExitRefused;
    }
    // The answer's own text keeps amounts with all their decimals.
    out << answer.text.get() << "\n";
    out.flush();
    int rc = ExitDone;
    if (!out) {
        err << "wcorvelin: the answer could not be written to standard output\n";
        rc = ExitRefused;
    }
    // The result keeps the fixed set-up text; here is why.
    auto setUpFailure = [&] {
        if (frame::SetUpProblem().empty()) return ExitRefused;
        err << "wcorvelin: the call set-up failed: " << frame::SetUpProblem() << "\n";
        return frame::SetUpCouldNotConnect() ? ExitCannotConnect : ExitRefused;
    };
    if (parsed.is_object()) {
        const Json& result = parsed["result"];
        if (const Json* t = failedTriple(result)) {
            const int code = t->value("int_ErrorCode", 0);
            err << "wcorvelin: " << target << " failed: error " << code << ": "
                << t->value("int_ErrorDesc", std::string()) << "\n";
            rc = code == frame::kSetUpFailureCode ? setUpFailure() : ExitRefused;
        } else if (result.is_string() && method && failureText(method->name, result.get<std::string>())) {
            const std::string text = result.get<std::string>();
            err << "wcorvelin: " << target << " failed: "
                << (text.empty() ? std::string("it answered an empty text") : "it answered \"" + text + "\"") << "\n";
            rc = text == frame::kSetUpFailureMessage ? setUpFailure() : ExitRefused;
        }
        // Why the answer is what it is, when the result cannot say it (an
        // empty text, nothing): a failure, told once.
        if (auto reason = parsed.find("reason"); reason != parsed.end() && reason->is_string()) {
            if (rc == ExitDone) {
                err << "wcorvelin: " << target << " failed: " << reason->get<std::string>() << "\n";
                rc = ExitRefused;
            } else if (rc == ExitRefused && frame::SetUpProblem().empty()) {
                err << "wcorvelin: why: " << reason->get<std::string>() << "\n";
            }
        }
    }
    return rc;
}

std::string makeCompany(const std::string& folder, const std::string& database, std::string& layoutProblem) {
    std::string path = db::createCompanyDatabase(folder, database, false, true, true);
    db::Connection c;
    c.open("sqlite:" + folder, "", "", database);
    output::InstalaLayoutRecibo(c);
    output::InstalaLayoutDocTrabalho(c);
    layoutProblem.clear();
    try {
        print::layout::GuardaControloLayouts(c);
    } catch (const AutomationError& e) {
        layoutProblem = e.description();
    }
    return path;
}

namespace {

// What `init` made, read back from the new database: the company, its signed
// document types with their series, VAT rates, the templates and the layouts.
void tellWhatInitMade(const std::string& server, const std::string& database, bool checksumsStored,
                      std::ostream& out) {
    try {
        db::Connection c;
        c.open(server, "", "", database);
        auto column = [&](const std::string& sql, const std::function<std::string(const db::Recordset&)>& one) {
            std::string text;
            db::Recordset rs = c.openRecordset(sql);
            for (; !rs.eof(); rs.moveNext()) text += (text.empty() ? "" : ", ") + one(rs);
            return text;
        };
        auto field = [](const db::Recordset& rs, const char* name) { return db::textOrEmpty(rs.value(name)); };
        out << "  company: " << column("Select NomeEmpresa From ParamGeral", [&](const db::Recordset& rs) {
            return field(rs, "NomeEmpresa");
        }) << "\n";
        out << "  document types and their series (validation codes of the demo: replace them with the tax "
               "authority's before issuing real documents): "
            << column("Select S.Tipo, S.Ano, S.CodigoValidaAT From TabTipoMovSeriesAT As S Order By S.Ano, S.Tipo",
                      [&](const db::Recordset& rs) {
                          return field(rs, "Tipo") + " " + field(rs, "Ano") + " " + field(rs, "CodigoValidaAT");
                      })
            << "\n";
        out << "  VAT rates: " << column("Select Codigo, Taxa From TabIva Order By Codigo", [&](const db::Recordset& rs) {
            return field(rs, "Codigo") + " " + db::amountOrZero(rs.value("Taxa")).toString() + "%";
        }) << "\n";
        out << "  template client and item (CorvelinWebS): "
            << column("Select ClienteTemplate, ProdutoTemplate From CorvelinWebS", [&](const db::Recordset& rs) {
                   return field(rs, "ClienteTemplate") + " and " + field(rs, "ProdutoTemplate");
               })
            << "\n";
        out << "  print layouts: "
            << column("Select Codigo From PDocumentos Order By Codigo",
                      [&](const db::Recordset& rs) { return field(rs, "Codigo"); })
            << (checksumsStored ? " (checksums stored)" : " (checksums not stored: see below)") << "\n";
        out << "wcorvelin init: try it: wcorvelin call --server " << server << " --database " << database
            << " Iva.getAllTaxes; wcorvelin list names every method\n";
    } catch (const AutomationError& e) {
        out << "  (what it holds could not be read back: " << e.description() << ")\n";
    }
}

} // namespace

std::string settingsFix(const std::string& what) {
    auto current = settings::Settings::current();
    const std::string path = current->path();
    if (path.empty())
        return "there is no settings file: make one with its keys (wcorvelin settings new ~/.config/wcorvelin.conf) "
               "and point WCORVELIN_CONFIG at it";
    // The refusal's own text: the hint on the way out sees it told.
    if (!current->privateFile()) return current->secretRefusal();
    return "put " + what + " in the settings file " + path +
           " (wcorvelin settings new FILE makes a file with new keys to take them from)";
}

// Why documents could not be signed with the installation's key, or empty
// when a test text signs.
std::string signingProblem() {
    try {
        (void)platform::signing::signWithInstallationKey("wcorvelin init");
        return {};
    } catch (const AutomationError& e) {
        return e.description();
    }
}

int runInit(const Connection& conn, std::ostream& out, std::ostream& err) {
    // Embedded databases only: a SQL Server company database belongs to the ERP.
    constexpr std::string_view prefix = "sqlite:";
    if (conn.server.rfind(prefix, 0) != 0) {
        err << "wcorvelin init: only embedded company databases are created here (--server sqlite:DIR)\n";
        return ExitRefused;
    }
    // A company that cannot sign cannot finalize a document: nothing is made.
    if (const std::string problem = signingProblem(); !problem.empty()) {
        err << "wcorvelin init: the company would not sign its documents: " << problem << "\n";
        // A key refused for the file's mode is there: the refusal said how to
        // mend it, and no key is asked for.
        if (settings::Settings::current()->privateFile())
            err << "wcorvelin init: fix: "
                << settingsFix("the installation's signing key ([signing] Modulus, Exponent, P, Q, DP, DQ, InverseQ, "
                               "D)")
                << ", then run init again; nothing was created\n";
        else
            err << "wcorvelin init: nothing was created; run init again once the file is private\n";
        return ExitRefused;
    }
    const std::string folder = conn.server.substr(prefix.size());
    try {
        // Making the tables and the company takes a few seconds: it is said first.
        out << "wcorvelin init: making the company database " << conn.database << " in " << folder
            << " (its tables, the demo company, print layouts)...\n";
        out.flush();
        std::string layoutProblem;
        const std::string path = makeCompany(folder, conn.database, layoutProblem);
        if (layoutProblem.empty()) {
            out << "wcorvelin init: created " << path << "\n";
            out << "wcorvelin init: its signed types (FA, FAR, FS, NCA, RC) have series for this year and the next "
                   "with the demo's validation codes (DEMO...): a real company puts the codes the tax authority gives "
                   "its series in their place (TabTipoMovSeriesAT), and adds each new year's series before it begins\n";
            tellWhatInitMade(conn.server, conn.database, true, out);
            return ExitDone;
        }
        // Without their checksums the layouts print nothing: the company is
        // removed again, so that init can run once the settings are mended.
        db::dropCompanyDatabase(path);
        err << "wcorvelin init: the company would not print its documents: the print layouts' checksums could not "
               "be stored: "
            << layoutProblem
            << "\nwcorvelin init: fix: " << settingsFix("the installation's general cipher key ([keys] ChaveCifraGeral)")
            << ", then run init again; nothing was created\n";
        return ExitRefused;
    } catch (const AutomationError& e) {
        err << "wcorvelin init: " << e.description() << "\n";
        return ExitRefused;
    }
}

namespace {

// The layouts' checksums, stored with the keys the demo runs with (the
// installation's, or the demo's throwaway ones when it has none).
void storeLayoutChecksums(const std::string& server, const std::string& database, const DemoStep& step) {
    try {
        db::Connection c;
        c.open(server, "", "", database);
        print::layout::GuardaControloLayouts(c);
        step(true, "Print layouts' checksums", "stored");
    } catch (const AutomationError& e) {
        step(false, "Print layouts' checksums", e.description());
    }
}

} // namespace

int runDemo(const Connection& conn, std::ostream& out, std::ostream& err, const DemoOptions& options) {
    if (conn.server.empty() != conn.database.empty()) {
        err << "wcorvelin demo: give both --server and --database, or neither for a fresh temporary database\n";
        return ExitUsage;
    }
    // The first line says what the tour shows.
    out << "wcorvelin demo: a tour of the library's main road on one company database: the call set-up, VAT rates "
           "and lookup lists, a client and items, an invoice drafted, finalized (signed, numbered, with its ATCUD "
           "and QR code), printed to PDF and paid, a customer order, meter readings and mail; each step says what "
           "it did\n";
    {
        const auto publicClasses = publicClassNames();
        out << "wcorvelin demo: the public classes";
        for (std::size_t i = 0; i < publicClasses.size(); ++i) out << (i ? ", " : " ") << publicClasses[i];
        out << " and " << ClassRegistry::instance().names().size() - publicClasses.size()
            << " data classes are registered (wcorvelin list names their methods, wcorvelin call CLASS.METHOD "
               "calls one)\n";
    }

    namespace fs = std::filesystem;
    std::string server = conn.server, database = conn.database;
    // A private folder for the demo's files (and its database when none is
    // given), removed at the end.
    const std::string tmp = settings::Settings::current()->tempFolder();
    std::error_code tmpError;
    if (!fs::is_directory(tmp, tmpError)) {
        err << "wcorvelin demo: the temporary folder \"" << tmp
            << "\" (TMPDIR, or [paths] temp of the settings) is not a folder\n";
        return ExitRefused;
    }
    std::string tmpl = (fs::path(tmp) / "wcvdemoXXXXXX").string();
    if (!mkdtemp(tmpl.data())) {
        err << "wcorvelin demo: cannot make a folder in \"" << tmp << "\"\n";
        return ExitRefused;
    }
    const fs::path work = tmpl;
    // The demo's PDF files stay after the demo, in a new folder of their own.
    std::string pdfTmpl = (fs::path(tmp) / "wcorvelin-demo-pdf-XXXXXX").string();
    if (!mkdtemp(pdfTmpl.data())) {
        err << "wcorvelin demo: cannot make a folder in \"" << tmp << "\"\n";
        std::error_code ec;
        fs::remove_all(work, ec);
        return ExitRefused;
    }
    const fs::path pdfFolder = pdfTmpl;
    out << "wcorvelin demo: PDF files go to " << pdfFolder.string() << " (kept after the demo)\n";
    constexpr std::string_view prefix = "sqlite:";
    try {
        if (server.empty()) {
            database = "DEMO";
            server = "sqlite:" + work.string();
            std::string layoutProblem;
            const std::string made = makeCompany(work.string(), database, layoutProblem);
            out << "wcorvelin demo: database " << made << " (temporary, removed at the end)\n";
        } else if (server.rfind(prefix, 0) == 0) {
            const fs::path folder = server.substr(prefix.size());
            const fs::path file = folder / (database + ".sqlite");
            std::error_code ec;
            if (fs::exists(file, ec)) {
                out << "wcorvelin demo: database " << file.string() << "\n";
                // The demo makes its own client, items and types: a database
                // it has run on already would refuse them.
                db::Connection probe;
                probe.open(server, conn.login, conn.password, database);
                db::Recordset rs = probe.openRecordset(
                    "Select Count(*) As Contagem From Clientes With (NoLock) Where Login Like ?", {std::string("demo.portal")});
                const bool ranBefore = !rs.eof() && rs.value("Contagem").toInt32() > 0;
                rs.close();
                probe.close();
                if (ranBefore) {
                    err << "wcorvelin demo: the demo has already run on " << file.string()
                        << ": give a new --database (it is created with the demo company), or none for a fresh "
                           "temporary one\n";
                    fs::remove_all(work, ec);
                    fs::remove_all(pdfFolder, ec);
                    return ExitDemoRanBefore;
                }
            } else {
                // The path is made before the line is begun: a database that
                // cannot be made leaves no half line behind.
                std::string layoutProblem;
                const std::string made = makeCompany(folder.string(), database, layoutProblem);
                out << "wcorvelin demo: database " << made << " (created as `wcorvelin init` makes it)\n";
            }
        } else {
            out << "wcorvelin demo: database " << database << " on " << server << "\n";
        }
    } catch (const AutomationError& e) {
        // The database given could not be opened or made.
        err << "wcorvelin demo: " << e.description() << "\n";
        std::error_code ec;
        fs::remove_all(work, ec);
        fs::remove_all(pdfFolder, ec);
        return conn.server.empty() ? ExitRefused : ExitCannotConnect;
    }

    DemoSteps steps(out);
    try {
        bool ok = frame::IniciaSessao(server, conn.login, conn.password, database);
        std::string what = ok ? "ok (user " + frame::callState().gUtilizador + ", company " +
                                    frame::callState().gNomeEmpresa + ")"
                              : "failed: " + frame::SetUpProblem();
        steps.step(ok, "call set-up on " + database, what);
        if (!ok && frame::SetUpCouldNotConnect()) {
            out << "wcorvelin demo: stopped: the database cannot be opened\n";
            std::error_code ec;
            fs::remove_all(work, ec);
            return ExitCannotConnect;
        }

        // A database that does not exist: the set-up refuses with -100.
        struct { bool int_Error = false; std::int32_t int_ErrorCode = 0; std::string int_ErrorDesc; } missing;
        const std::string missingName = "WCV_MISSING_DEMO";
        frame::setUpOrFail(missing, server, conn.login, conn.password, missingName);
        steps.refusal(missing.int_ErrorCode == frame::kSetUpFailureCode,
                      "call set-up on " + missingName + " (no such database)",
                      "error " + std::to_string(missing.int_ErrorCode) + ": " + missing.int_ErrorDesc);

        runTaxesDemo(server, conn.login, conn.password, database, steps);
        auto step = [&](bool ok, const std::string& w, const std::string& r) { steps.step(ok, w, r); };
        runClientsDemo(server, database, step);
        runItemsDemo(server, database, work, step);
        DemoStandIns standIns(options, work, step);
        std::string invoicePdf;
        {
            auto keys = demoKeys(step, standIns.settingsText());
            storeLayoutChecksums(server, database, step);
            const std::string draftId = runDocsDemo(server, database, step);
            runOrdersDemo(server, database, step);
            runOrderOutputDemo(server, database, pdfFolder, step);
            // A document from the desktop program's unsigned years, printed
            // through its layout before the type starts signing.
            runLayoutDemo(server, database, pdfFolder, step);
            runPostingDemo(server, database, step, draftId);
            runTransportDemo(server, database, standIns.authority(), step);
            runQrDemo(server, database, step);
            invoicePdf = runOutputDemo(server, database, pdfFolder, step);
            // An exempt line and a credit note naming the invoice it corrects,
            // printed and read back.
            runCorrectionDemo(server, database, pdfFolder, step);
        }
        runReadingsDemo(server, database, step);
        {
            const char* smtp = std::getenv("WCORVELIN_DEMO_SMTP");
            std::string attachment = invoicePdf;
            if (attachment.empty()) {
                attachment = (work / "demo-anexo.txt").string();
                std::ofstream(attachment) << "Documento de demonstração\n";
            }
            runMailDemo(server, database, standIns.sink() ? standIns.sink()->address() : (smtp ? smtp : ""),
                        attachment, step, standIns.sink());
        }
    } catch (const AutomationError& e) {
        steps.step(false, "demo", e.description());
    } catch (const std::exception& e) {
        steps.step(false, "demo", e.what());
    }
    std::error_code ec;
    fs::remove_all(work, ec);

    if (!steps.failed())
        out << "wcorvelin demo: all " << steps.steps() << " steps did what they should\n";
    else
        out << "wcorvelin demo: " << steps.failures() << " of " << steps.steps()
            << " steps did NOT do what they should\n";
    out.flush();
    if (!out) {
        err << "wcorvelin demo: the output could not be written\n";
        return ExitRefused;
    }
    return steps.failed() ? ExitRefused : ExitDone;
}

} // namespace wcv::host
