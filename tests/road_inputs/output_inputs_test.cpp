// Docs.CreatePDF, Docs.OrderCreatePDF and Docs.SendByEmail given hostile
// texts in each text argument: no file is written anywhere but into the
// host's folder under the document's own name, a failure answers the empty
// path (the mail ends silently), and nothing but the activity log changes.
#include <gtest/gtest.h>

#include <filesystem>

#include "output/output_fixture.hpp"
#include "road_inputs/hostile.hpp"

namespace wcv::output::testing {
namespace {

namespace fs = std::filesystem;
using namespace wcv::road_inputs;

class OutputInputs : public OutputDb {
protected:
    // The tables a call changed, but for the activity log, which records
    // why a file or a mail failed.
    std::string changedBesidesTheLog(const std::map<std::string, std::size_t>& before) {
        const auto after = tables(conn);
        std::string changed;
        for (const auto& [name, print] : before)
            if (name != "LogGeral" && after.at(name) != print) changed += name + " ";
        return changed;
    }
    static std::vector<std::string> filesIn(const fs::path& dir) {
        std::vector<std::string> out;
        for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
        return out;
    }
};

} // namespace

TEST_F(OutputInputs, PdfArgumentsNeverNameAnotherFile) {
    fatura("00000012", 1, "6F9619FF-8B86-D011-B42D-00C04FC964FF");
    print::testing::TempDir dir;
    struct Case {
        const char* argument;
        bool order;
        // The argument set from the text, the others valid.
        std::function<void(std::string& id, std::string& folder, std::string& printer, const std::string&)> put;
        bool mayPrint; // whether the document may still be printed
    };
    const std::vector<Case> cases{
        {"InvoiceID", false, [](std::string& id, std::string&, std::string&, const std::string& v) { id = v; }, false},
        {"DestinDir", false, [](std::string&, std::string& f, std::string&, const std::string& v) { f = v; }, false},
        {"DestinDir below the folder", false,
         [](std::string&, std::string& f, std::string&, const std::string& v) { f += "/" + v; }, false},
        {"PrinterName", false, [](std::string&, std::string&, std::string& p, const std::string& v) { p = v; }, true},
        {"OrderID", true, [](std::string& id, std::string&, std::string&, const std::string& v) { id = v; }, false},
        {"OrderCreatePDF DestinDir", true,
         [](std::string&, std::string& f, std::string&, const std::string& v) { f = v; }, false},
    };
    const std::string expected = (fs::path(dir.file("")) / "FA_00000012_2024.pdf").string();
    for (const Case& c : cases) {
        for (const Hostile& h : hostileTexts()) {
            SCOPED_TRACE(std::string(c.argument) + " <- " + h.name);
            std::string id = c.order ? "0000000001" : "FA000000122024", folder = dir.file(""), printer = "qualquer";
            c.put(id, folder, printer, h.text);
            bool second = false;
            const auto before = tables(conn);
            const std::string path = c.order ? docs.OrderCreatePDF(server(), "sa", "secret", kDatabase, id, folder,
                                                                   second, printer)
                                             : docs.CreatePDF(server(), "sa", "secret", kDatabase, id, folder, second,
                                                              printer);
            if (c.mayPrint && !path.empty()) {
                // Printed: under its own name, counted as printed.
                EXPECT_EQ(path, expected);
                fs::remove(path);
            } else {
                EXPECT_EQ(path, "");
                EXPECT_EQ(changedBesidesTheLog(before), "");
            }
            EXPECT_EQ(filesIn(dir.path), std::vector<std::string>{});
        }
    }
}

TEST_F(OutputInputs, MailArgumentsEndSilently) {
    print::testing::TempDir dir;
    const std::string file = dir.file("doc.pdf");
    { std::ofstream(file) << "%PDF-1.4\n"; }
    struct Case {
        const char* argument;
        int position; // of FileName, sTo, sCC, sBcc, sSubject, sBody
    };
    const std::vector<Case> cases{{"FileName", 0}, {"sTo", 1}, {"sCC", 2}, {"sBcc", 3}, {"sSubject", 4}, {"sBody", 5}};
    for (const Case& c : cases) {
        for (const Hostile& h : hostileTexts()) {
            SCOPED_TRACE(std::string(c.argument) + " <- " + h.name);
            std::string a[6] = {file, "a@example.com", "", "", "Assunto", "Corpo"};
            a[c.position] = h.text;
            const auto before = tables(conn);
            docs.SendByEmail(server(), "sa", "secret", kDatabase, a[0], a[1], a[2], a[3], a[4], a[5]);
            EXPECT_EQ(changedBesidesTheLog(before), "");
        }
    }
    EXPECT_EQ(filesIn(dir.path), std::vector<std::string>{"doc.pdf"});
}

} // namespace wcv::output::testing
