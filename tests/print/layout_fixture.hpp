// Test support of the layout printing: a company database with the cipher
// key, a layout written straight into PDocumentos/PCampos, and a layout
// printer on a recording engine.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "../fiscal/fiscal_db_fixture.hpp"
#include "print/layout/print_doc.hpp"
#include "print/recording_printer.hpp"

namespace wcv::print::layout::testing {

class LayoutDb : public wcv::testing::FiscalDb {
protected:
    // A layout row; the geometry of the lines area and any other columns.
    void layout(const std::string& codigo, std::map<std::string, Variant> cols = {}) {
        cols["Codigo"] = Variant(codigo);
        insert("PDocumentos", cols);
    }
    // One element of a layout.
    std::int32_t elemento(const std::string& codigo, std::map<std::string, Variant> cols) {
        cols["CodigoDoc"] = Variant(codigo);
        if (!cols.count("Enabled")) cols["Enabled"] = Variant(std::int32_t(1));
        if (!cols.count("ColorDesenho")) cols["ColorDesenho"] = Variant(std::string("16777215"));
        insert("PCampos", cols);
        return conn.lastIdentity().toInt32();
    }
    void insert(const std::string& table, const std::map<std::string, Variant>& cols) {
        std::string names, marks;
        db::Params params;
        for (const auto& [k, v] : cols) {
            names += (names.empty() ? "" : ", ") + k;
            marks += marks.empty() ? "?" : ", ?";
            params.emplace_back(v);
        }
        exec("Insert Into " + table + " (" + names + ") Values (" + marks + ")", params);
    }
    // A printer of the layout on this database, drawing on `rec`.
    std::unique_ptr<PrintDoc_2004> printer(const std::string& codigo, std::shared_ptr<RecordingPrinter> rec = {}) {
        auto doc = std::make_unique<PrintDoc_2004>();
        doc->setConn(conn, conn);
        doc->strConfig = codigo;
        if (rec) doc->makePrinter = [rec] { return rec; };
        return doc;
    }
    static std::shared_ptr<RecordingPrinter> recorder() {
        auto rec = std::make_shared<RecordingPrinter>();
        std::string prt = "P";
        rec->init(nullptr, "t", 1, prt);
        return rec;
    }
    // Lines of the recording with their text, line and page.
    struct Texto {
        std::string text;
        double linha;
        int page;
    };
    static std::vector<Texto> textos(const RecordingPrinter& rec) {
        std::vector<Texto> out;
        for (const auto& c : rec.calls)
            if (c.member == "L" || c.member == "r" || c.member == "c")
                out.push_back({c.args.at(0), std::stod(c.args.at(1)), c.page});
        return out;
    }
};

} // namespace wcv::print::layout::testing
