// The PDF export form's roles on the service's road: converting a finished job
// into a PDF file (its PDF control) and signing it when the company asks for
// it (SignPDF). The dialog itself (target choice, save-file
// dialog, messages) belongs to the desktop and is not here.
#pragma once

#include <string>
#include <string_view>

#include "platform/print/print_control.hpp"

namespace wcv::print {

struct SignOutcome {
    enum Kind { NotAsked, Signed, Failed };
    Kind kind = NotAsked;
    std::string message; // why it failed
};

class WVSExportPDF {
public:
    // Writes the control's finished job as a PDF at `path`: made in memory,
    // then written through the descriptor of a new file in the folder (opened
    // once; never through a link) and renamed over the name when whole, with
    // the print's own private permissions (0600). On any failure no file of
    // that name is left, so that a file found afterwards is this job's.
    // False, with the reason in `error`, when no PDF was written.
    static bool VSPDF(const platform::print::PrintControl& control, const std::string& path, std::string& error);

    // Writes the bytes `pdf` at `path` as VSPDF does.
    static bool WritePDF(const std::string& pdf, const std::string& path, std::string& error);

    // Signs the PDF at FileName when the company's ParamGeral.EMail_CertificaPDF
    // is 1, with the company's certificate (EMail_FicheiroCertificado, a
    // PKCS#12 file, opened with the deciphered EMail_CertificadoPassword;
    // EMail_CertificadoRazao and EMail_CertificadoLocalidade as reason and
    // location). The file is opened once, without following a link, read
    // through that descriptor, signed in memory and written back as VSPDF
    // writes. NotAsked when Server is blank or the company does not ask for
    // signing; Failed when signing was asked for, or could not be ruled out
    // (the settings could not be read), and the file is not signed.
    static SignOutcome SignPDF(const std::string& FileName, const std::string& Server, const std::string& Login,
                               const std::string& Password, const std::string& Database);

    // The same over the bytes of a PDF in memory: `pdf` becomes the signed
    // file when the outcome is Signed, and is left as it was otherwise.
    static SignOutcome SignPDFBytes(std::string& pdf, const std::string& Server, const std::string& Login,
                                    const std::string& Password, const std::string& Database);

    // Each of \ / : * ? " < > | becomes one space; nothing else changes.
    static std::string CleanFileName(std::string_view Texto);
};

} // namespace wcv::print
