// Finalizing, deleting and paying drafts in the demo.
#include "host/demo_posting.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <vector>

#include "host/demo_authority.hpp"
#include "host/settings_file.hpp"
#include "platform/db/db.hpp"
#include "platform/settings/settings.hpp"
#include "platform/signing/signer.hpp"
#include "util/ciphers.hpp"
#include "wcorvelin/docs.hpp"

namespace wcv::host {

namespace {

// The [signing] section of a new key, or "" when none can be made.
std::string throwawaySigningSection() {
    try {
        return platform::signing::settingsSection(platform::signing::newKey());
    } catch (const std::exception&) {
        return {};
    }
}

// A random general cipher key of 16 letters and digits.
std::string throwawayGeneralKey() { return randomKeyText(16); }

// While the installation settings hold no signing key or no general cipher
// key, or the demo has settings of its own to add (`extra`, which wins over
// the installation's), points the settings at a private copy (mode 0600)
// that adds throwaway keys and `extra`, for the demo alone; restores the
// settings when it ends.
class DemoKeys {
public:
    explicit DemoKeys(const std::string& extra = "") {
        bool signing = false, general = false;
        try {
            signing = !platform::signing::loadKey().empty();
        } catch (const std::exception&) {
        }
        general = util::encryptNovo("demo").has_value();
        if (signing && general && extra.empty()) return;
        std::string text;
        if (const char* old = std::getenv("WCORVELIN_CONFIG")) {
            std::ifstream in(old);
            std::stringstream ss;
            ss << in.rdbuf();
            text = ss.str();
        }
        if (!text.empty() && text.back() != '\n') text += "\n";
        if (!signing) text += throwawaySigningSection();
        if (!general) text += "[keys]\nChaveCifraGeral=" + throwawayGeneralKey() + "\n";
        text += extra;
        file_.emplace(text);
        if (!file_->made()) {
            file_.reset();
            return;
        }
        made_ = std::string(!signing ? "signing key" : "") + (!signing && !general ? " and " : "") +
                (!general ? "general cipher key" : "");
    }
    DemoKeys(const DemoKeys&) = delete;
    DemoKeys& operator=(const DemoKeys&) = delete;
    const std::string& made() const { return made_; }

private:
    std::optional<settings::ScopedFile> file_;
    std::string made_;
};

std::string erro(const cInvoice& d) { return "error " + std::to_string(d.int_ErrorCode) + ": " + d.int_ErrorDesc; }

std::shared_ptr<cInvoice> draft(Docs& docs, const std::string& server, const std::string& database,
                                const std::string& client, double price, std::string& id) {
    auto inv = std::make_shared<cInvoice>();
    inv->Client->Code = client;
    inv->Client->ClientName = "Cliente de lançamentos";
    inv->Client->FiscalID = "987654321";
    inv->Client->Country = "PT";
    inv->Client->Address = "Rua dos Lançamentos, 2";
    inv->Client->Postal_Code = "4000-001";
    inv->Client->City = "Porto";
    auto l = std::make_shared<cItem>();
    l->ProductName = "Artigo de lançamento";
    l->ProductDescription = l->ProductName;
    l->Quantity = Currency::fromInt(2);
    l->UnitPrice = Currency::fromDouble(price);
    l->Tax->Id = "01";
    inv->Items->AddObject(l);
    id.clear();
    std::string kind = "Invoice";
    return docs.Doc_Create_Update(server, "", "", database, id, kind, inv);
}

} // namespace

std::shared_ptr<void> demoKeys(const DemoStep& step, const std::string& extraSettings) {
    // Keys of a settings file that other users can read are refused: that is
    // said, with how to mend it, rather than "none configured".
    auto keys = std::make_shared<DemoKeys>(extraSettings);
    const std::string refused = settings::Settings::refusedSecrets();
    step(true, "Signing and cipher keys",
         keys->made().empty()
             ? std::string("the installation's signing and cipher keys")
             : (refused.empty() ? std::string("none configured") : "refused (" + refused + ")") +
                   ": throwaway keys (" + keys->made() +
                   ") were made for the demo database only (documents signed with them are not valid)");
    return keys;
}

void withDemoKeys(const std::function<void(const std::string& made)>& work) {
    DemoKeys keys;
    work(keys.made());
}

void runPostingDemo(const std::string& server, const std::string& database, const DemoStep& step,
                    const std::string& draftId) {

    // The company `init` makes signs its invoices and receipts in series of
    // this year and pays with receipts of type RC.
    const std::string year = std::to_string(Date::now().year());
    Docs docs;
    // The draft the tour showed is the one it finalizes (read back for its
    // client); a new one only when there is none.
    std::string id = draftId;
    std::shared_ptr<cInvoice> made;
    if (!id.empty()) {
        std::string kind = "Invoice", f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11;
        bool b1 = false, b2 = false;
        auto found = docs.Docs_Get(server, "", "", database, kind, id, f1, f2, f3, f4, f5, f6, f7, f8, b1, f9, b2, f10, f11);
        if (found->Count() == 1 && !found->Item(std::int32_t{1})->int_Error) made = found->Item(std::int32_t{1});
        else id.clear();
    }
    if (!made) made = draft(docs, server, database, "", 25, id);
    if (made->int_Error) {
        step(false, "Docs.Doc_Create_Update (draft to finalize)", erro(*made));
        return;
    }
    const std::string client = made->Client->Code;
    std::string kind = "Invoice", state = "finalized", pagaComo;
    // Registered with the tax authority inside the finalize, when the
    // settings name a local stand-in (never the real one).
    prepareAuthorityDemo(server, database);
    auto fin = docs.Doc_ChangeState(server, "", "", database, kind, id, state, pagaComo);
    const std::string numero =
        fin->sequence_number.size() > 8 ? fin->sequence_number.substr(fin->sequence_number.size() - 8) : "";
    std::string atcud, frase;
    try {
        db::Connection c;
        c.open(server, "", "", database);
        db::Recordset rs = c.openRecordset(
            "Select ATCUD, NotaCertificacao From MovCliente Where Tipo = 'FA' And Numero = ? And Ano = ?",
            {numero, year});
        if (!rs.eof()) {
            atcud = rs.value("ATCUD").toString();
            frase = rs.value("NotaCertificacao").toString();
        }
    } catch (const std::exception&) {
    }
    const bool finOk = !fin->int_Error && fin->Status == "final" && fin->Id == id && !atcud.empty() &&
                       frase.find("Processado por Programa Certificado") != std::string::npos;
    step(finOk, "Docs.Doc_ChangeState (finalized)",
         fin->int_Error ? erro(*fin)
                        : "draft " + id + " is now " + fin->sequence_number + ", ATCUD " + atcud + ", \"" + frase + "\", merchandise " +
                              fin->sum_valorIliq.toString() + ", VAT " + fin->taxes.toString() + ", total " +
                              fin->Total.toString());
    if (!fin->int_Error) runAuthorityDemo(server, database, "FA", numero, year, step);

    // A second draft, deleted.
    std::string id2;
    auto second = draft(docs, server, database, client, 7.5, id2);
    std::string deleted = "deleted";
    auto del = second->int_Error ? second : docs.Doc_ChangeState(server, "", "", database, kind, id2, deleted, pagaComo);
    std::string f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11;
    bool b1 = false, b2 = false;
    auto after = docs.Docs_Get(server, "", "", database, kind, id2, f1, f2, f3, f4, f5, f6, f7, f8, b1, f9, b2, f10, f11);
    const bool gone = after->Count() == 0 || (after->Count() == 1 && after->Item(std::int32_t{1})->Id.empty());
    step(!del->int_Error && gone, "Docs.Doc_ChangeState (deleted)",
         del->int_Error ? erro(*del) : "draft " + id2 + " removed");

    // The finalized invoice paid in two parts.
    if (!finOk) return;
    const Currency total = fin->Total;
    Currency half = Currency::fromDouble(std::floor(total.toDouble() / 2 * 100) / 100);
    Currency rest = total - half;
    std::string mech = "NU", obs = "Pagamento de demonstração";
    auto r1 = docs.Doc_Pay(server, "", "", database, kind, id, half, mech, obs);
    step(!r1->int_Error && r1->Total == half, "Docs.Doc_Pay (first part)",
         r1->int_Error ? erro(*r1) : r1->sequence_number + " of " + r1->Total.toString());
    auto r2 = docs.Doc_Pay(server, "", "", database, kind, id, rest, mech, obs);
    Currency extra = Currency::fromDouble(0.01);
    auto r3 = docs.Doc_Pay(server, "", "", database, kind, id, extra, mech, obs);
    step(!r2->int_Error && r2->Id != r1->Id && r3->int_Error && r3->int_ErrorCode == -6,
         "Docs.Doc_Pay (second part, then nothing left to pay)",
         r2->int_Error ? erro(*r2)
                       : r2->sequence_number + " of " + r2->Total.toString() + "; one more cent: " + erro(*r3));
}

} // namespace wcv::host
