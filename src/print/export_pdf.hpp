// The PDF export form's roles on the service's road: converting a finished job
// into a PDF file (its PDF control) and signing that file in place when the
// company asks for it (SignPDF). The dialog itself (target choice, save-file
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
    // Writes the control's finished job as a PDF at `path`. Any file already
    // there is removed first, so that a file found afterwards is this job's.
    // False, with the reason in `error`, when no PDF was written.
    static bool VSPDF(const platform::print::PrintControl& control, const std::string& path, std::string& error);

    // Signs the PDF at FileName in place when the company's
    // ParamGeral.EMail_CertificaPDF is 1, with the company's certificate
    // (EMail_FicheiroCertificado, a PKCS#12 file, opened with the deciphered
    // EMail_CertificadoPassword; EMail_CertificadoRazao and
    // EMail_CertificadoLocalidade as reason and location). NotAsked when Server
    // is blank or the company does not ask for signing; Failed when signing
    // was asked for, or could not be ruled out (the settings could not be
    // read), and the file is not signed.
    static SignOutcome SignPDF(const std::string& FileName, const std::string& Server, const std::string& Login,
                               const std::string& Password, const std::string& Database);

    // Each of \ / : * ? " < > | becomes one space; nothing else changes.
    static std::string CleanFileName(std::string_view Texto);
};

} // namespace wcv::print
