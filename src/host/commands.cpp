#include "host/commands.hpp"
#include "host/demo_docs.hpp"
#include "host/demo_posting.hpp"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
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
#include "host/demo_qr.hpp"
#include "host/demo_readings.hpp"
#include "platform/db/db.hpp"
#include "wcorvelin/dispatch.hpp"
#include "wcorvelin/taxes.hpp"
#include "wcorvelin/wcorvelin.h"

namespace wcv::host {

namespace {

using Json = nlohmann::ordered_json;

struct Answer {
    std::unique_ptr<char, void (*)(char*)> text{nullptr, &wcorvelin_free};
};

// The error triple of a result: the object itself, the first element of an
// array or collection, or a collection's own triple.
const Json* errorTriple(const Json& result) {
    if (result.is_object()) {
        if (result.contains("int_Error")) return &result;
        if (auto it = result.find("Items"); it != result.end() && it->is_array() && !it->empty())
            return errorTriple((*it)[0]);
        return nullptr;
    }
    if (result.is_array() && !result.empty() && result[0].is_object()) return errorTriple(result[0]);
    return nullptr;
}

// One demo step: its line of output, and whether it did what it should.
class DemoSteps {
public:
    explicit DemoSteps(std::ostream& out) : out_(out) {}
    void step(bool ok, const std::string& what, const std::string& result) {
        out_ << "wcorvelin demo: " << what << ": " << result << (ok ? "" : "  <-- NOT AS EXPECTED") << "\n";
        if (!ok) failed_ = true;
    }
    bool failed() const { return failed_; }

private:
    std::ostream& out_;
    bool failed_ = false;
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
void runTaxesDemo(const std::string& server, const std::string& database, DemoSteps& steps) {
    const std::string login, password;
    Iva iva;
    auto arg = std::make_shared<cTax>();
    arg->TaxName = "Taxa de demonstração";
    arg->TaxValue = Currency::fromDouble(21.5);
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
    steps.step(refused->Count() == 1 && refused->Item(1)->int_ErrorCode == TablesOP::kInvalidTableCode,
               "TablesOP.Grupo_Fam_SubFam_ListAll TabIva (refused)", t);
}

// `text` without the white space JSON allows around a value.
std::string_view trimJson(std::string_view text) {
    constexpr std::string_view ws = " \t\r\n";
    const auto b = text.find_first_not_of(ws);
    if (b == std::string_view::npos) return {};
    return text.substr(b, text.find_last_not_of(ws) - b + 1);
}

} // namespace

std::string passwordFromEnvironment() {
    const char* p = std::getenv(PasswordVariable);
    return p ? std::string(p) : std::string();
}

int runCall(const Connection& conn, const std::string& target, const std::string& argsJson, std::ostream& out,
            std::ostream& err) {
    std::string text = argsJson;
    if (text == "-") text.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
    // The arguments are checked, not rebuilt: their text goes to the library
    // as it stands, so that amounts keep every digit (no trip through a
    // binary double) and a deeply nested text meets the library's own limit
    // instead of a recursive copy here.
    std::string_view args = trimJson(text);
    if (args.empty() || args.front() != '[' || !Json::accept(args)) {
        err << "wcorvelin: the arguments must be one JSON array, for example '[\"C001\", 2]'\n";
        return 2;
    }
    std::string_view own = trimJson(args.substr(1, args.size() - 2));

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
            return 2;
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
        return 1;
    }
    Json parsed = Json::parse(answer.text.get(), nullptr, false);
    if (parsed.is_object() && parsed.contains("error")) {
        const Json& e = parsed["error"];
        err << "wcorvelin: error " << e.value("number", 0) << ": " << e.value("description", std::string()) << "\n";
        return 1;
    }
    // The answer's own text keeps amounts with all their decimals.
    out << answer.text.get() << "\n";
    if (parsed.is_object()) {
        if (const Json* t = errorTriple(parsed["result"]); t && t->value("int_Error", false)) {
            err << "wcorvelin: " << target << " failed: error " << t->value("int_ErrorCode", 0) << ": "
                << t->value("int_ErrorDesc", std::string()) << "\n";
            return 1;
        }
    }
    return 0;
}

int runInit(const Connection& conn, std::ostream& out, std::ostream& err) {
    // Embedded databases only: a SQL Server company database belongs to the ERP.
    constexpr std::string_view prefix = "sqlite:";
    if (conn.server.rfind(prefix, 0) != 0) {
        err << "wcorvelin init: only embedded company databases are created here (--server sqlite:DIR)\n";
        return 1;
    }
    try {
        std::string path = db::createCompanyDatabase(conn.server.substr(prefix.size()), conn.database);
        out << "wcorvelin init: created " << path << "\n";
        return 0;
    } catch (const AutomationError& e) {
        err << "wcorvelin init: " << e.description() << "\n";
        return 1;
    }
}

int runDemo(const Connection&, std::ostream& out, std::ostream&) {
    // The main road so far: the call set-up, VAT rates and lookup lists (the
    // client, item, invoice, payment, PDF and mail steps join as they come).
    auto names = ClassRegistry::instance().names();
    out << "wcorvelin demo: " << names.size() << " public class(es) registered";
    for (std::size_t i = 0; i < names.size(); ++i) out << (i ? ", " : ": ") << names[i];
    out << "\n";

    // The call set-up against a fresh company database, and against one that
    // does not exist.
    std::string tmpl = (std::filesystem::temp_directory_path() / "wcvdemoXXXXXX").string();
    if (!mkdtemp(tmpl.data())) {
        out << "wcorvelin demo: no temporary folder for the demo database\n";
        return 1;
    }
    const std::filesystem::path folder = tmpl;
    const std::string server = "sqlite:" + folder.string();
    int rc = 0;
    try {
        db::createCompanyDatabase(folder.string(), "DEMO");
        bool ok = frame::IniciaSessao(server, "", "", "DEMO");
        out << "wcorvelin demo: call set-up on DEMO: " << (ok ? "ok" : "failed");
        if (ok) out << " (user " << frame::callState().gUtilizador << ", company " << frame::callState().gNomeEmpresa << ")";
        out << "\n";
        if (!ok) rc = 1;
        struct { bool int_Error = false; std::int32_t int_ErrorCode = 0; std::string int_ErrorDesc; } missing;
        frame::setUpOrFail(missing, server, "", "", "MISSING");
        out << "wcorvelin demo: call set-up on MISSING: error " << missing.int_ErrorCode << ": " << missing.int_ErrorDesc
            << "\n";
        if (missing.int_ErrorCode != frame::kSetUpFailureCode) rc = 1;

        DemoSteps steps(out);
        runTaxesDemo(server, "DEMO", steps);
        runClientsDemo(server, "DEMO", [&](bool ok, const std::string& w, const std::string& r) { steps.step(ok, w, r); });
        runItemsDemo(server, "DEMO", folder, [&](bool ok, const std::string& w, const std::string& r) { steps.step(ok, w, r); });
        runDocsDemo(server, "DEMO", [&](bool ok, const std::string& w, const std::string& r) { steps.step(ok, w, r); });
        runOrdersDemo(server, "DEMO", [&](bool ok, const std::string& w, const std::string& r) { steps.step(ok, w, r); });
        runQrDemo(server, "DEMO", [&](bool ok, const std::string& w, const std::string& r) { steps.step(ok, w, r); });
        runPostingDemo(server, "DEMO", [&](bool ok, const std::string& w, const std::string& r) { steps.step(ok, w, r); });
        runReadingsDemo(server, "DEMO", [&](bool ok, const std::string& w, const std::string& r) { steps.step(ok, w, r); });
        {
            const char* smtp = std::getenv("WCORVELIN_DEMO_SMTP");
            const std::string attachment = (folder / "demo-anexo.txt").string();
            std::ofstream(attachment) << "Documento de demonstração\n";
            runMailDemo(server, "DEMO", smtp ? smtp : "", attachment,
                        [&](bool ok, const std::string& w, const std::string& r) { steps.step(ok, w, r); });
        }
        if (steps.failed()) rc = 1;
    } catch (const AutomationError& e) {
        out << "wcorvelin demo: " << e.description() << "\n";
        rc = 1;
    }
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
    return rc;
}

} // namespace wcv::host
