// PDF signing through PoDoFo (incremental update, signature field) and
// OpenSSL (PKCS#12 and the detached PKCS#7 signature).
#include "platform/pdfsign/pdf_signer.hpp"

#include <sys/mman.h>
#include <unistd.h>

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/pkcs12.h>
#include <openssl/pkcs7.h>
#include <openssl/x509.h>
#include <podofo.h>

#include <cerrno>
#include <limits>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <vector>

namespace wcv::platform::pdfsign {

namespace {

// These deleters let unique_ptr release the OpenSSL objects, so the early returns and throws in
// signPdf need no cleanup of their own.
struct BioFree {
    void operator()(BIO* b) const { BIO_free(b); }
};
struct P12Free {
    void operator()(PKCS12* p) const { PKCS12_free(p); }
};
struct KeyFree {
    void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct CertFree {
    void operator()(X509* c) const { X509_free(c); }
};
// The chain owns its certificates: sk_X509_pop_free releases each one and then the stack, where
// freeing the stack alone would leak them.
struct ChainFree {
    void operator()(STACK_OF(X509) * s) const { sk_X509_pop_free(s, X509_free); }
};
struct P7Free {
    void operator()(PKCS7* p) const { PKCS7_free(p); }
};

// Joins `what` with the oldest error in OpenSSL's queue for this thread, usually the one nearest
// the cause, then empties the queue so that a later failure does not report a leftover. With an
// empty queue the text is `what` alone.
std::string opensslError(const std::string& what) {
    const unsigned long code = ERR_get_error();
    ERR_clear_error();
    if (code == 0) return what;
    char buf[256];
    ERR_error_string_n(code, buf, sizeof buf);
    return what + " (" + buf + ")";
}

// PoDoFo keeps its logging switches globally.
void quietPodofo() {
    // Threads that sign at the same time set these process-wide switches once, without racing on
    // them.
    static std::once_flag once;
    std::call_once(once, [] {
        PoDoFo::PdfError::EnableDebug(false);
        PoDoFo::PdfError::EnableLogging(false);
    });
}

// The cast picks the UTF-8 constructor of PdfString; a plain char pointer would be read in PDF's
// own 8-bit encoding and garble accented letters. The text ends at its first NUL, since only
// c_str() is passed.
PoDoFo::PdfString utf8String(const std::string& text) {
    return PoDoFo::PdfString(reinterpret_cast<const PoDoFo::pdf_utf8*>(text.c_str()));
}

// Finds the first common name in the certificate's subject and converts it to UTF-8, whatever
// string type the certificate stores. Without a common name, or when it cannot be converted, the
// result is empty and signPdf writes no /Name.
std::string subjectName(X509* cert) {
    X509_NAME* subject = X509_get_subject_name(cert);
    const int idx = X509_NAME_get_index_by_NID(subject, NID_commonName, -1);
    if (idx < 0) return {};
    ASN1_STRING* data = X509_NAME_ENTRY_get_data(X509_NAME_get_entry(subject, idx));
    unsigned char* utf8 = nullptr;
    const int len = ASN1_STRING_to_UTF8(&utf8, data);
    if (len < 0) return {};
    std::string out(reinterpret_cast<char*>(utf8), static_cast<std::size_t>(len));
    OPENSSL_free(utf8);
    return out;
}

// An anonymous file in memory, closed when the signing is over.
struct MemoryFile {
    // Stays -1 until memfd_create succeeds, so the destructor closes only a descriptor that was
    // obtained.
    int fd = -1;
    ~MemoryFile() {
        if (fd >= 0) ::close(fd);
    }
    // Reads from offset 0 to the end with pread, so the result does not depend on any file
    // position. A read interrupted by a signal is repeated at the same offset.
    std::string contents() const {
        std::string out;
        char buf[65536];
        for (off_t at = 0;;) {
            const ssize_t n = ::pread(fd, buf, sizeof buf, at);
            if (n < 0) {
                if (errno == EINTR) continue;
                throw std::runtime_error("The signed PDF could not be read back");
            }
            if (n == 0) break;
            out.append(buf, static_cast<std::size_t>(n));
            at += n;
        }
        return out;
    }
};

} // namespace

// Opens the PKCS#12 first, so a bad certificate or password is reported before the PDF is parsed.
// PoDoFo then writes the update with an empty hole for the signature, the bytes around the hole
// are signed, and the result fills it. `pdf` is assigned only at the end, which leaves it
// unchanged on failure.
std::string signPdf(std::string& pdf, std::string_view pkcs12, const std::string& password,
                    const SignatureInfo& info) {
    // opensslError reports the oldest queued error, so leftovers from earlier OpenSSL calls on
    // this thread must go first.
    ERR_clear_error();
    if (pkcs12.empty()) return "The company has no signing certificate";

    // Certificate and key.
    std::unique_ptr<BIO, BioFree> in(BIO_new_mem_buf(pkcs12.data(), static_cast<int>(pkcs12.size())));
    std::unique_ptr<PKCS12, P12Free> p12(in ? d2i_PKCS12_bio(in.get(), nullptr) : nullptr);
    if (!p12) return opensslError("The signing certificate is not a PKCS#12 file");
    EVP_PKEY* rawKey = nullptr;
    X509* rawCert = nullptr;
    STACK_OF(X509)* rawChain = nullptr;
    if (PKCS12_parse(p12.get(), password.c_str(), &rawKey, &rawCert, &rawChain) != 1)
        return opensslError("The signing certificate cannot be opened (wrong password or damaged file)");
    std::unique_ptr<EVP_PKEY, KeyFree> key(rawKey);
    std::unique_ptr<X509, CertFree> cert(rawCert);
    std::unique_ptr<STACK_OF(X509), ChainFree> chain(rawChain);
    // PKCS12_parse can succeed on a file that lacks the key or its certificate, and signing needs
    // both.
    if (!key || !cert) return "The signing certificate holds no certificate with its private key";

    // Room for the signature: the certificates and a margin for the rest.
    std::size_t room = 8192 + static_cast<std::size_t>(std::max(0, i2d_X509(cert.get(), nullptr)));
    // The signature embeds the chain too, so each certificate adds its DER length. A 1500-byte
    // certificate with chain certificates of 1200 and 1800 bytes gives 8192 + 1500 + 3000 = 12692.
    if (chain)
        for (int i = 0; i < sk_X509_num(chain.get()); ++i)
            room += static_cast<std::size_t>(std::max(0, i2d_X509(sk_X509_value(chain.get(), i), nullptr)));

    quietPodofo();
    std::string failure;
    std::string signedPdf;
    MemoryFile memory;
    try {
        if (pdf.size() > static_cast<std::size_t>(std::numeric_limits<long>::max()))
            throw std::runtime_error("The PDF is too large to sign");
        PoDoFo::PdfMemDocument document;
        document.LoadFromBuffer(pdf.data(), static_cast<long>(pdf.size()), true);
        if (document.GetPageCount() < 1) throw std::runtime_error("The PDF has no page to sign");
        PoDoFo::PdfAcroForm* form = document.GetAcroForm(true);
        if (!form) throw std::runtime_error("The PDF form cannot be made");
        PoDoFo::PdfDictionary& formDict = form->GetObject()->GetDictionary();
        // An earlier signature may have left its own value, which is replaced. In the PDF
        // standard, 3 sets both bits: signatures exist, and the file may only be appended to.
        if (formDict.HasKey(PoDoFo::PdfName("SigFlags"))) formDict.RemoveKey(PoDoFo::PdfName("SigFlags"));
        formDict.AddKey(PoDoFo::PdfName("SigFlags"), PoDoFo::PdfObject(static_cast<PoDoFo::pdf_int64>(3)));
        // A viewer told to rebuild appearances would alter the document after it was signed.
        if (form->GetNeedAppearances()) form->SetNeedAppearances(false);

        {
            // The signed file is made in memory: an anonymous memory file of
            // this process (reached through its own descriptor, no name in any
            // folder) that the device writes and reads back to sign it.
            memory.fd = ::memfd_create("wcorvelin-signed-pdf", MFD_CLOEXEC);
            if (memory.fd < 0) throw std::runtime_error("The signed PDF could not be made in memory");
            // The device takes a file name, so it opens the memory file a second time through
            // /proc; both descriptors reach the same bytes.
            PoDoFo::PdfOutputDevice output(("/proc/self/fd/" + std::to_string(memory.fd)).c_str(), true);
            PoDoFo::PdfSignOutputDevice signer(&output);
            signer.SetSignatureSize(room);

            PoDoFo::PdfPage* page = document.GetPage(0);
            // A signature field hangs on a page annotation, hence the check for at least one page
            // above. The empty rectangle and the two flags keep it from showing.
            PoDoFo::PdfAnnotation* widget =
                page->CreateAnnotation(PoDoFo::ePdfAnnotation_Widget, PoDoFo::PdfRect(0, 0, 0, 0));
            widget->SetFlags(PoDoFo::ePdfAnnotationFlags_Invisible | PoDoFo::ePdfAnnotationFlags_Hidden);
            PoDoFo::PdfSignatureField field(widget, form, &document);
            // The object count makes the name differ between signings, as each one adds objects: a
            // count of 120 gives "Assinatura120".
            field.SetFieldName(PoDoFo::PdfString(
                "Assinatura" + std::to_string(document.GetObjects().GetObjectCount())));
            if (!info.reason.empty()) field.SetSignatureReason(utf8String(info.reason));
            if (!info.location.empty()) field.SetSignatureLocation(utf8String(info.location));
            field.SetSignatureDate(PoDoFo::PdfDate());
            const std::string signerName = info.name.empty() ? subjectName(cert.get()) : info.name;
            if (!signerName.empty() && field.GetSignatureObject())
                field.GetSignatureObject()->GetDictionary().AddKey(PoDoFo::PdfName("Name"), utf8String(signerName));
            // The beacon marks the place of the signature: the signer looks for it in the output
            // while WriteUpdate runs, so it must be set before.
            field.SetSignature(*signer.GetSignatureBeacon());

            document.WriteUpdate(&signer, true);
            if (!signer.HasSignaturePosition())
                throw std::runtime_error("The signature could not be placed in the PDF");
            // The byte range is itself part of the signed bytes, so it must hold its final values
            // before anything is read for the digest.
            signer.AdjustByteRange();
            signer.Seek(0);

            std::unique_ptr<BIO, BioFree> data(BIO_new(BIO_s_mem()));
            std::vector<char> buffer(65536);
            std::size_t len;
            while ((len = signer.ReadForSignature(buffer.data(), buffer.size())) > 0)
                if (BIO_write(data.get(), buffer.data(), static_cast<int>(len)) != static_cast<int>(len))
                    throw std::runtime_error("The PDF could not be read for signing");
            // Detached keeps the PDF bytes out of the signature. Binary stops OpenSSL from
            // converting line ends, which would make the digest differ from the bytes in the file.
            std::unique_ptr<PKCS7, P7Free> p7(
                PKCS7_sign(cert.get(), key.get(), chain.get(), data.get(), PKCS7_DETACHED | PKCS7_BINARY));
            if (!p7) throw std::runtime_error(opensslError("The signature could not be made"));
            unsigned char* der = nullptr;
            const int derLen = i2d_PKCS7(p7.get(), &der);
            if (derLen <= 0) throw std::runtime_error(opensslError("The signature could not be encoded"));
            std::string signature(reinterpret_cast<char*>(der), static_cast<std::size_t>(derLen));
            OPENSSL_free(der);
            // The hole cannot grow any more: its position and size are fixed in the byte range
            // that was just signed.
            if (signature.size() > signer.GetSignatureSize())
                throw std::runtime_error("The signature does not fit the room kept for it");
            signer.SetSignature(PoDoFo::PdfData(signature.data(), signature.size()));
            signer.Flush();
        }
        // The block above has ended, so the output device is closed and its data has reached the
        // memory file.
        signedPdf = memory.contents();
    } catch (const PoDoFo::PdfError& e) {
        const char *what = PoDoFo::PdfError::ErrorMessage(e.GetError());
        failure = std::string("The PDF could not be signed: ") + (what ? what : "PDF error " + std::to_string(e.GetError()));
    } catch (const std::exception& e) {
        failure = e.what();
    }
    // An incremental update only appends, so a result no longer than the input means that nothing
    // was added.
    if (failure.empty() && signedPdf.size() <= pdf.size()) failure = "The signed PDF could not be made";
    if (failure.empty()) pdf = std::move(signedPdf);
    return failure;
}

} // namespace wcv::platform::pdfsign
