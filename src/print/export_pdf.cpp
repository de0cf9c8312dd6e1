// PDF conversion and signing of a finished print job.
#include "print/export_pdf.hpp"

#include <filesystem>

#include "frame/sql_helper.hpp"
#include "platform/pdfsign/pdf_signer.hpp"
#include "util/ciphers.hpp"

namespace wcv::print {

bool WVSExportPDF::VSPDF(const platform::print::PrintControl& control, const std::string& path,
                         std::string& error) {
    std::error_code ec;
    std::filesystem::remove(path, ec);
    if (ec) {
        error = "The old file " + path + " cannot be replaced";
        return false;
    }
    return control.writePdf(path, error);
}

SignOutcome WVSExportPDF::SignPDF(const std::string& FileName, const std::string& Server, const std::string& Login,
                                  const std::string& Password, const std::string& Database) {
    SignOutcome out;
    if (Server.find_first_not_of(' ') == std::string::npos) return out;
    SQL helper;
    db::Connection conn;
    if (!helper.OpenConnection(conn, Server, Login, Password, Database)) {
        out.kind = SignOutcome::Failed;
        out.message = "The PDF was not signed: the company settings could not be read (" + helper.LastErrD + ")";
        return out;
    }
    try {
        std::int16_t certifica = 0;
        {
            db::Recordset rs = conn.openRecordset("Select EMail_CertificaPDF From ParamGeral With (NoLock)");
            if (!rs.eof()) {
                try {
                    const Variant v = rs.field(0).value();
                    if (!v.isNull() && !v.isEmpty()) certifica = v.toInt16();
                } catch (const std::exception&) {
                    certifica = 0; // a value that does not convert asks for nothing
                }
            }
        }
        if (certifica == 1) {
            std::string certificate, stored, reason, location;
            {
                db::Recordset rs = conn.openRecordset(
                    "Select EMail_FicheiroCertificado, EMail_CertificadoPassword, EMail_CertificadoRazao, "
                    "EMail_CertificadoLocalidade From ParamGeral With (NoLock)");
                auto text = [&](int i) {
                    db::Field f = rs.field(i);
                    return f.isNull() ? std::string() : f.value().toString();
                };
                if (!rs.eof()) {
                    if (!rs.field(0).isNull()) certificate = rs.field(0).bytes();
                    stored = text(1);
                    reason = text(2);
                    location = text(3);
                }
            }
            // The certificate's password is stored scrambled by the desktop ERP.
            const std::string error = platform::pdfsign::signPdf(FileName, certificate, util::scramble(stored),
                                                                 {reason, location, {}});
            if (error.empty()) out.kind = SignOutcome::Signed;
            else {
                out.kind = SignOutcome::Failed;
                out.message = "The PDF was not signed: " + error;
            }
        }
    } catch (const std::exception& e) {
        out.kind = SignOutcome::Failed;
        out.message = std::string("The PDF was not signed: ") + e.what();
    }
    conn.close();
    return out;
}

std::string WVSExportPDF::CleanFileName(std::string_view Texto) {
    std::string out(Texto);
    for (char& ch : out)
        switch (ch) {
        case '\\':
        case '/':
        case ':':
        case '*':
        case '?':
        case '"':
        case '<':
        case '>':
        case '|':
            ch = ' ';
            break;
        default:
            break;
        }
    return out;
}

} // namespace wcv::print
