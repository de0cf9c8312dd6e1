// Signing a finished PDF: an incremental update that adds an
// invisible signature field holding a detached PKCS#7 signature
// (adbe.pkcs7.detached) over the whole file but the signature itself, made
// with the certificate and private key of a PKCS#12 file. Built on PoDoFo and
// OpenSSL.
#pragma once

#include <string>
#include <string_view>

namespace wcv::platform::pdfsign {

struct SignatureInfo {
    std::string reason;   // /Reason of the signature
    std::string location; // /Location
    std::string name;     // /Name (the signer); the certificate's subject when empty
};

// Signs the PDF `pdf` (its bytes, in memory) with the certificate of
// `pkcs12` (the bytes of a PKCS#12 file) opened with `password`. On success
// `pdf` becomes the signed file (the original bytes followed by the
// incremental update); otherwise it is left as it was. No file is opened:
// the caller reads and writes the file through descriptors of its own.
// Answers "" on success, else why the file could not be signed (never the
// password).
std::string signPdf(std::string& pdf, std::string_view pkcs12, const std::string& password,
                    const SignatureInfo& info);

} // namespace wcv::platform::pdfsign
