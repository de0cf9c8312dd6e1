/*
 * Composes a settings file with newly made keys and writes it under a name that does not exist
 * yet. runSettingsNew checks the name, makes the folders that are missing, has newSettingsText
 * compose the whole text in memory and only then creates the file. A failure while making the keys
 * therefore leaves no file behind, and a failure while writing removes the one just created.
 */
#include "host/settings_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <vector>

#include "host/commands.hpp"
#include "platform/signing/signer.hpp"
#include "wcorvelin/automation.hpp"

namespace wcv::host {

// Each character stands for one random byte and carries five bits, so the 16 characters of the
// general key hold 80 bits and the 43 of the password key 215. Raises an error instead of falling
// back on a weaker source.
std::string randomKeyText(std::size_t length) {
    // 32 characters: a random byte picks one without bias.
    static const char letters[] = "abcdefghijkmnpqrstuvwxyz23456789";
    // The remainder below is even only because 256 / 32 = 8 byte values fall on each letter. With
    // 33 letters the first ones would come up more often. The 1 taken off is the literal's ending
    // NUL.
    static_assert(sizeof letters - 1 == 32);
    std::ifstream rnd("/dev/urandom", std::ios::binary);
    std::string bytes(length, '\0');
    if (!rnd.read(bytes.data(), static_cast<std::streamsize>(length)))
        raise(75, "the system's random source (/dev/urandom) cannot be read");
    std::string key;
    for (unsigned char c : bytes) key += letters[c % 32];
    return key;
}

std::string newSettingsText() {
    // The signing text is put in after the [keys] lines without a heading, so it has to bring its
    // own section line; otherwise its entries would be read as part of [keys].
    const std::string signing = platform::signing::settingsSection(platform::signing::newKey());
    // Each randomKeyText call draws a new key, so no two texts share one. The two size limits are
    // whole mebibytes: 16777216 is 16 * 1048576 and 20971520 is 20 * 1048576.
    return "; Settings of a WCorvelinService installation (docs/settings.md says what each key means).\n"
           "; Readable by its owner alone (chmod 600): otherwise its keys are refused.\n"
           "; A line beginning with ; is a comment; a key left as a comment keeps its default.\n"
           "\n"
           "[keys]\n"
           "; The general cipher's key: control seals, layout checksums, tax-authority passwords. A company\n"
           "; the desktop ERP also uses needs the ERP's own key here instead of this new one.\n"
           "ChaveCifraGeral=" +
           randomKeyText(16) +
           "\n"
           "; The password cipher's key (portal, SMTP and certificate passwords): any long random text,\n"
           "; never changed once passwords are stored under it (they could no longer be read).\n"
           "ChaveCifraCSSL=" +
           randomKeyText(43) +
           "\n"
           "\n"
           "; The installation's document-signing key (1024-bit RSA, Base64 big-endian integers). A new one;\n"
           "; a company that signed before keeps signing with its own.\n" +
           signing +
           "\n"
           "[regional]\n"
           "AnsiCodePage=1252\n"
           "sDecimal=,\n"
           "sThousand=.\n"
           "sShortDate=dd-MM-yyyy\n"
           "sGrouping=3;0\n"
           "sNegativeSign=-\n"
           "sDate=-\n"
           "sTime=:\n"
           "sTimeFormat=HH:mm:ss\n"
           "s1159=\n"
           "s2359=\n"
           "\n"
           "[database]\n"
           "OdbcDriver=FreeTDS\n"
           "; extra ODBC attributes of a SQL Server, such as TDS_Version=7.4\n"
           ";OdbcOptions=\n"
           "; the most one page cache of an embedded database holds, in MiB (one per company file and per thread\n"
           "; working at once)\n"
           "CacheMiB=64\n"
           "\n"
           "[taxauthority]\n"
           "; the tax authority's public key certificate (needed to communicate documents) and its serial\n"
           ";ChavePublicaAT=\n"
           ";ChavePublicaATSerie=\n"
           "; the company's client certificate (.p12/.pfx, or PEM with its key file), serial and password\n"
           ";CertificadoCliente=\n"
           ";CertificadoClienteChave=\n"
           ";CertificadoClienteSerie=\n"
           ";CertificadoClienteSenha=\n"
           "; the same for the test services\n"
           ";CertificadoClienteTeste=\n"
           ";CertificadoClienteTesteChave=\n"
           ";CertificadoClienteTesteSerie=\n"
           ";CertificadoClienteTesteSenha=\n"
           "; certificate authorities trusted for the services' HTTPS (else the system's), and a proxy\n"
           ";AutoridadesConfianca=\n"
           ";Proxy=\n"
           "PausaNovaTentativa=2000\n"
           "TempoMaximoDocumento=60000\n"
           "; the services' addresses (else the authority's published ones)\n"
           ";FaturasEndpoint=\n"
           ";FaturasEndpointTeste=\n"
           ";TransporteEndpoint=\n"
           ";TransporteEndpointTeste=\n"
           "\n"
           "[paths]\n"
           "; temporary folder (else TMPDIR, else /tmp)\n"
           ";temp=\n"
           "; where the host has its PDF files written, and an octal mode narrowing theirs (such as 0640)\n"
           ";pdf=\n"
           ";pdf_mode=\n"
           "; the only folder item pictures are stored from (none stored while unset), and their largest size\n"
           ";pictures=\n"
           "pictures_max_bytes=16777216\n"
           "\n"
           "[mail]\n"
           "; folders (separated by ;) a mailed file must lie in (else [paths] pdf and the print jobs' folder)\n"
           ";AttachmentFolders=\n"
           "; the largest file mailed as an attachment\n"
           "AttachmentMaxBytes=20971520\n"
           "\n"
           "[portal]\n"
           "; 1 lets MudaPassword give a first password to a client without one (docs/secrets.md: the risk)\n"
           "AllowFirstPassword=0\n"
           "\n"
           "[limits]\n"
           "MaxRequestBytes=16777216\n";
}

int runSettingsNew(const std::string& file, std::ostream& out, std::ostream& err) {
    namespace fs = std::filesystem;
    const std::string tell = "wcorvelin settings: ";
    if (file.empty()) {
        err << tell << "give the file to make, for example ~/.config/wcorvelin.conf\n";
        return ExitUsage;
    }
    const fs::path path(file);
    std::error_code ec;
    // symlink_status looks at the name itself and not at what a link points to, so a link to
    // nowhere also counts as existing. A name that cannot be examined gives another type than
    // not_found and is refused too.
    if (fs::symlink_status(path, ec).type() != fs::file_type::not_found) {
        err << tell << file << " exists already; it is left as it is (give a new name, or remove it first)\n";
        return ExitRefused;
    }
    // The folders made here are the owner's alone.
    const fs::path folder = path.parent_path();
    // A bare file name has an empty parent path and needs no folder.
    if (!folder.empty() && !fs::is_directory(folder, ec)) {
        std::vector<fs::path> missing;
        // Climbs from the wanted folder to the first one that exists. For "a/b/new.conf" with
        // neither folder there, the list becomes "a/b", "a". The break stops the climb at the
        // root, which is its own parent.
        for (fs::path f = folder; !f.empty() && !fs::exists(f, ec); f = f.parent_path()) {
            missing.push_back(f);
            if (f == f.parent_path()) break;
        }
        // Walked backwards, so that each parent is there before its child. mkdir is used for its
        // mode: create_directories would open the folders as far as the umask allows.
        for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
            // EEXIST is no failure, as another process may have made the folder meanwhile. Whether
            // it really is a folder is tested after the loop.
            if (::mkdir(it->c_str(), 0700) != 0 && errno != EEXIST) {
                err << tell << "cannot make the folder " << it->string() << ": " << std::strerror(errno) << "\n";
                return ExitRefused;
            }
        }
        if (!fs::is_directory(folder, ec)) {
            err << tell << folder.string() << " is not a folder\n";
            return ExitRefused;
        }
    }
    std::string text;
    try {
        text = newSettingsText();
    } catch (const AutomationError& e) {
        err << tell << "the keys could not be made: " << e.description() << "\n";
        return ExitRefused;
    }
    // O_EXCL makes the check for an existing file and its creation one step. Between the earlier
    // test and this call another process could have made the name, and the file must not be
    // written over then.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        err << tell << "cannot make " << file << ": " << std::strerror(errno) << "\n";
        return ExitRefused;
    }
    // The mode is the file's whatever the umask.
    bool ok = ::fchmod(fd, 0600) == 0;
    // write may take only part of the text, so the loop goes on from `done`. An interrupted call
    // is repeated; a result of 0 counts as failure, since repeating it might never end.
    for (std::size_t done = 0; ok && done < text.size();) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) ok = false;
        else done += static_cast<std::size_t>(n);
    }
    // fsync stands first in the expression so that it runs even after a failed write. close is
    // checked as well, because some file systems report a write error only there.
    ok = ::fsync(fd) == 0 && ok;
    if (::close(fd) != 0) ok = false;
    // The text holds the new keys in the clear; it is overwritten before the outcome is looked at,
    // and so on both paths.
    std::fill(text.begin(), text.end(), '\0');
    if (!ok) {
        // Removing by name is right here because O_EXCL made sure that this call created the file.
        fs::remove(path, ec);
        err << tell << "cannot write " << file << "; nothing was left\n";
        return ExitRefused;
    }
    out << tell << "wrote " << file
        << " (readable by its owner only) with new keys: a signing key, the general cipher key and the password "
           "cipher key, and every other setting at its default\n"
        << tell << "use it: export WCORVELIN_CONFIG=" << file << "\n";
    return ExitDone;
}

} // namespace wcv::host
