// PDF conversion and signing of a finished print job.
#include "print/export_pdf.hpp"

#include "frame/sql_helper.hpp"
#include "platform/pdfsign/pdf_signer.hpp"
#include "util/ciphers.hpp"
#include "util/guarded_files.hpp"
#include "util/transfer.hpp"

namespace wcv::print {

// Takes the finished job from the control as bytes in memory and hands them to WritePDF, so
// nothing is written to disk here until the conversion has succeeded. On a failed conversion the
// error text is whatever the control put in it.
bool WVSExportPDF::VSPDF(const platform::print::PrintControl& control, const std::string& path,
                         std::string& error) {
    std::string pdf;
    if (!control.pdfBytes(pdf, error)) {
        util::deleteTempFile(path);
        return false;
    }
    return WritePDF(pdf, path, error);
}

// Splits the path once and does the replace check and the write through the one folder descriptor,
// so both act on the same folder even if the path changes meaning in between. An empty name, "."
// or ".." skips the block and ends as "cannot be written".
bool WVSExportPDF::WritePDF(const std::string& pdf, const std::string& path, std::string& error) {
    const auto [folderPart, name] = util::splitFolderAndName(path);
    const util::FolderFd folder(folderPart);
    bool written = false;
    if (folder.ok() && !name.empty() && name != "." && name != "..") {
        // A file of the installation (settings, key, certificate, company
        // database) is never replaced, under any name or link.
        if (!util::replaceableInFolder(folder.fd(), name)) {
            // Returns directly instead of falling through to the deleteTempFile call below, which
            // must not be applied to a file that was just refused.
            error = "The old file " + path + " cannot be replaced";
            return false;
        }
        util::NewFileInFolder out(folder.fd(), name, 0600);
        // The order matters: place() is reached only when write() took the whole content, because
        // && stops at the first failure.
        written = out.write(pdf) && out.place();
    }
    if (!written) {
        util::deleteTempFile(path);
        error = "The file " + path + " cannot be written";
    }
    return written;
}

// Signs a PDF already on disk by way of memory: read, SignPDFBytes, write back. The file is
// rewritten only when the outcome is Signed; a blank Server returns before the file is opened.
SignOutcome WVSExportPDF::SignPDF(const std::string& FileName, const std::string& Server, const std::string& Login,
                                  const std::string& Password, const std::string& Database) {
    SignOutcome out;
    if (Server.find_first_not_of(' ') == std::string::npos) return out;
    // Opened once, beneath its folder's descriptor and without a link, and
    // read through that descriptor.
    const auto [folderPart, name] = util::splitFolderAndName(FileName);
    const util::FolderFd folder(folderPart);
    std::string pdf;
    bool read = false;
    if (folder.ok() && !name.empty()) {
        util::CallerFileReader in(folder.fd(), name);
        read = in.ok() && in.readExactly(pdf, in.size());
    }
    if (!read) {
        out.kind = SignOutcome::Failed;
        out.message = "The PDF was not signed: the file " + FileName + " cannot be read";
        return out;
    }
    out = SignPDFBytes(pdf, Server, Login, Password, Database);
    if (out.kind == SignOutcome::Signed) {
        std::string error;
        if (!WritePDF(pdf, FileName, error)) {
            // The bytes were signed but did not reach the disk, so the outcome is turned from
            // Signed into Failed.
            out.kind = SignOutcome::Failed;
            out.message = "The PDF was not signed: " + error;
        }
    }
    return out;
}

// pdf is both input and result. The outcome stays as constructed when Server is blank (for example
// three spaces), or when the settings do not ask for signing.
SignOutcome WVSExportPDF::SignPDFBytes(std::string& pdf, const std::string& Server, const std::string& Login,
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
        // Stays 0, meaning no signing, when ParamGeral has no row or the field is null.
        std::int16_t certifica = 0;
        {
            // The inner block ends this recordset's life before the second query runs on the same
            // connection.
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
        // Only exactly 1 asks for a signature; 0, 2 or -1 leave pdf untouched.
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
                    // The certificate is binary, so it is taken as raw bytes, not through the text
                    // lambda; null leaves it empty.
                    if (!rs.field(0).isNull()) certificate = rs.field(0).bytes();
                    stored = text(1);
                    reason = text(2);
                    location = text(3);
                }
            }
            // The certificate's password is stored scrambled by the desktop ERP.
            const std::string error = platform::pdfsign::signPdf(pdf, certificate, util::scramble(stored),
                                                                 {reason, location, {}});
            // signPdf reports success by an empty error text.
            if (error.empty()) out.kind = SignOutcome::Signed;
            else {
                out.kind = SignOutcome::Failed;
                out.message = "The PDF was not signed: " + error;
            }
        }
    } catch (const std::exception& e) {
        // Exceptions from the queries or the signing end up here as a Failed outcome, and control
        // still reaches the close below.
        out.kind = SignOutcome::Failed;
        out.message = std::string("The PDF was not signed: ") + e.what();
    }
    conn.close();
    return out;
}

// Swaps each of nine characters that Windows forbids in file names for a space, one for one, so
// the length is kept: "FT 1/25" becomes "FT 1 25". Pass a bare name, since path separators are
// replaced too.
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
