// Docs.CreatePDF and Docs.OrderCreatePDF: a finished document, or the working
// document made from a customer order, printed through its layout into a PDF
// file that is then placed in the host's folder.
//
// The host's folder is opened once, and everything in it is done through
// that descriptor: the document is printed into a folder of the print's own
// (closed to other accounts), read back through one descriptor, and written
// through the descriptor of a new hidden file created in the host's folder
// (never through a link nor into a file that is there), flushed to the disk
// and renamed over the final name, so that an existing file is replaced only
// by a complete new one and no link or folder swapped in leads the write
// elsewhere. The path is answered only for a file this call wrote; any
// failure answers the empty text and leaves no temporary file behind.
//
// The host's file gets the permissions of an ordinary new file of the
// process (0666 less the umask), so that the account that serves the files
// can read them; `[paths] pdf_mode` (octal, such as 0640) narrows them.
#include <sys/stat.h>

#include <filesystem>
#include <system_error>

#include "docs/docs_query.hpp"
#include "frame/activity_log.hpp"
#include "frame/call_state.hpp"
#include "frame/public_call.hpp"
#include "frame/sql_helper.hpp"
#include "output/document_print.hpp"
#include "platform/settings/settings.hpp"
#include "print/layout/layout_values.hpp"
#include "print/layout/print_doc.hpp"
#include "util/guarded_files.hpp"
#include "wcorvelin/docs.hpp"

namespace wcv {

namespace {

namespace fs = std::filesystem;
using print::layout::isBlank;
using print::layout::texto;
using print::layout::trim;

// A key part that can stand in a file name (no folder separators or parent
// references).
bool parteSegura(const std::string& s) {
    return !s.empty() && s.find_first_of("/\\") == std::string::npos && s != "." && s != ".." &&
           s.find('\0') == std::string::npos;
}

// The host's file for the document: the folder joined with the name; empty
// when the folder does not exist or the key cannot make a file name.
fs::path destino(const std::string& DestinDir, const std::string& Tipo, const std::string& Numero,
                 const std::string& Ano, bool SegundaVia) {
    if (isBlank(DestinDir) || !parteSegura(Tipo) || !parteSegura(Numero) || !parteSegura(Ano)) return {};
    std::error_code ec;
    const fs::path pasta(DestinDir);
    if (!fs::is_directory(pasta, ec)) return {};
    return pasta / (Tipo + "_" + Numero + "_" + Ano + (SegundaVia ? "_2v" : "") + ".pdf");
}

// The permissions asked of a new PDF file before the umask: 0666, narrowed
// by `[paths] pdf_mode` when it is an octal mode (anything else is ignored).
mode_t modoPdf() {
    mode_t modo = 0666;
    const std::string texto = settings::Settings::current()->get("paths", "pdf_mode");
    if (!texto.empty() && texto.size() <= 4 && texto.find_first_not_of("01234567") == std::string::npos)
        modo &= static_cast<mode_t>(std::stoul(texto, nullptr, 8));
    return modo;
}

// A folder of one print, closed to other accounts, removed with what is in
// it when the call is over.
class PastaDaImpressao {
public:
    PastaDaImpressao() : caminho_(output::PastaTemporariaImpressao()) {}
    ~PastaDaImpressao() {
        std::error_code ec;
        fs::remove_all(caminho_, ec);
    }
    PastaDaImpressao(const PastaDaImpressao&) = delete;
    PastaDaImpressao& operator=(const PastaDaImpressao&) = delete;
    fs::path ficheiro() const { return caminho_ / "documento.pdf"; }

private:
    fs::path caminho_;
};

// Places the printed file `impresso` (in the print's own folder) in the host's
// folder `pasta` under the final name: read through one descriptor (never a
// link), written through the descriptor of a new hidden file of the host's
// folder with the permissions of an ordinary new file, flushed and renamed
// over the final name. False on failure, and then the final name is as it
// was.
bool colocaFicheiro(const fs::path& impresso, const util::FolderFd& pasta, const fs::path& final) {
    std::string bytes;
    {
        const util::FolderFd origem(impresso.parent_path().string());
        if (!origem.ok()) return false;
        util::CallerFileReader in(origem.fd(), impresso.filename().string());
        if (!in.ok() || in.size() <= 0 || !in.readExactly(bytes, in.size())) return false;
    }
    util::NewFileInFolder out(pasta.fd(), final.filename().string(), 0600);
    return out.write(bytes) && out.place(modoPdf() & ~util::processUmask());
}

// Why nothing was printed, for the host (the answer is an empty text).
std::string semDocumento(const std::string& que, const std::string& id) {
    return "there is no " + que + " \"" + id + "\" to print";
}
std::string naoColocado(const fs::path& final) {
    return "the printed PDF file could not be put in place as " + final.string();
}

void regista(db::Connection* conn, const std::string& tipo, const std::string& numero, const std::string& ano,
             const std::string& texto, const std::string& descricao) {
    // The answer is an empty text: the host learns why beside it.
    frame::noteReason(texto);
    if (!conn || !conn->isOpen()) return;
    frame::RegistaLogGeral(*conn, "IMP", "N", tipo, numero, ano, "", "", texto, descricao, Currency{}, "", false);
}

// True, with the refusal in the activity log, when the host's file is the
// settings, a key or certificate, or a company database file of the
// installation (under any name or link): such a file is never replaced.
bool ficheiroReservado(db::Connection* conn, const std::string& tipo, const std::string& numero,
                       const std::string& ano, const util::FolderFd& pasta, const fs::path& final) {
    const util::GuardedFile kind = util::guardedFileIn(pasta.fd(), final.filename().string());
    if (kind == util::GuardedFile::None) return false;
    regista(conn, tipo, numero, ano,
            std::string(util::guardedFileName(kind)) + " is never written: " + final.string(),
            "Documento em PDF não criado");
    return true;
}

} // namespace

std::string Docs::CreatePDF(const std::string& Server, const std::string& Login, const std::string& Password,
                            const std::string& Database, std::string& InvoiceID, std::string& DestinDir,
                            bool& SegundaVia, std::string& PrinterName) {
    std::string resultado;
    frame::run(
        *sql_, {Server, Login, Password, Database},
        [&](frame::PublicCall& call) {
            db::Connection& read = call.open();
            db::Connection& save = call.open();
            std::string tipo, numero, ano, data, entidade, impDoc, impDoc2;
            auto toma = [&](db::Recordset& rs) {
                tipo = texto(rs.value("Tipo"));
                numero = texto(rs.value("Numero"));
                ano = texto(rs.value("Ano"));
                data = texto(rs.value("Data")).substr(0, 10);
                entidade = texto(rs.value("Codigo"));
                impDoc = texto(rs.value("ImpDoc"));
                impDoc2 = texto(rs.value("ImpDoc2Via"));
            };
            {
                db::Recordset rs = read.openRecordset(
                    "Select Top 1 P.Tipo, P.Numero, P.Ano, P.Data, M.Codigo, M.Descricao, T.ImpDoc, T.ImpDoc2Via From "
                    "MovProduto P With (NoLock) Inner Join MovCliente M With (NoLock) On M.Tipo = P.Tipo And M.Numero "
                    "= P.Numero And M.Ano = P.Ano Inner Join TabTipoMov T With (NoLock) On T.Codigo = P.Tipo Where "
                    "P.DocID = ?",
                    {InvoiceID});
                if (!rs.eof()) toma(rs);
            }
            // A key text: through the key's index first (see
            // docs::standardKeyParts), else against the key run together.
            const std::string porChave =
                "Select Top 1 M.Tipo, M.Numero, M.Ano, M.Data, M.Codigo, M.Descricao, T.ImpDoc, T.ImpDoc2Via "
                "From MovCliente M With (NoLock) Inner Join TabTipoMov T With (NoLock) On T.Codigo = M.Tipo Where ";
            if (tipo.empty()) {
                if (auto partes = docs::standardKeyParts(InvoiceID)) {
                    db::Recordset rs = read.openRecordset(
                        porChave + "M.Tipo = ? And M.Numero = ? And M.Ano = ? And Concat(M.Tipo, M.Numero, M.Ano) = ?",
                        {partes->tipo, partes->numero, partes->ano, InvoiceID});
                    if (!rs.eof()) toma(rs);
                }
            }
            if (tipo.empty()) {
                db::Recordset rs = read.openRecordset(porChave + "Concat(M.Tipo, M.Numero, M.Ano) = ?", {InvoiceID});
                if (!rs.eof()) toma(rs);
            }
            std::string layout = SegundaVia ? impDoc2 : impDoc;
            if (isBlank(layout)) layout = impDoc;
            if (tipo.empty() || numero.empty() || ano.empty())
                return frame::noteReason(semDocumento("document", InvoiceID));
            const fs::path final = destino(DestinDir, tipo, numero, ano, SegundaVia);
            const util::FolderFd pasta(final.empty() ? std::string() : final.parent_path().string());
            if (final.empty() || !pasta.ok()) {
                regista(&read, tipo, numero, ano, "A pasta de destino não existe: " + DestinDir,
                        "Documento em PDF não criado");
                return;
            }
            if (ficheiroReservado(&read, tipo, numero, ano, pasta, final)) return;
            const PastaDaImpressao propria;
            const output::ImpressaoPDF pdf = output::ImprimeDocumentoPDF(
                read, save, trim(layout), tipo, numero, ano, data, entidade, frame::callState().gCambioDef,
                PrinterName, Server, Login, Password, Database, propria.ficheiro());
            if (!pdf.ok()) {
                regista(&read, tipo, numero, ano, pdf.motivo, "Documento em PDF não criado");
                return;
            }
            if (colocaFicheiro(pdf.ficheiro, pasta, final)) resultado = final.string();
            else frame::noteReason(naoColocado(final));
        },
        [&](std::int32_t number, const std::string& text) {
            resultado = number == frame::kSetUpFailureCode ? text : std::string();
            frame::noteReason("error " + std::to_string(number) + ": " + text);
        });
    return resultado;
}

std::string Docs::OrderCreatePDF(const std::string& Server, const std::string& Login, const std::string& Password,
                                 const std::string& Database, std::string& OrderID, std::string& DestinDir,
                                 bool& SegundaVia, std::string& PrinterName) {
    std::string resultado;
    frame::run(
        *sql_, {Server, Login, Password, Database},
        [&](frame::PublicCall& call) {
            db::Connection& read = call.open();
            db::Connection& save = call.open();
            std::string tipo, numero, ano, layout;
            {
                db::Recordset rs = read.openRecordset(
                    "Select Top 1 P.Tipo, P.Numero, P.Ano From MovProcessos P With (NoLock) Inner Join CliMovEnc E "
                    "With (NoLock) On P.Tipo = E.Tipo And P.OrigemNumero = E.NumEnc And Substring(P.OrigemData, 1, 4) "
                    "= Substring(E.DataPedido, 1, 4) Where E.NumEnc = ?",
                    {OrderID});
                if (!rs.eof()) {
                    tipo = texto(rs.value("Tipo"));
                    numero = texto(rs.value("Numero"));
                    ano = texto(rs.value("Ano"));
                }
            }
            {
                db::Recordset rs = read.openRecordset("Select Top 1 TipoPapelCli From configenc With (NoLock)");
                if (!rs.eof()) layout = trim(texto(rs.value("TipoPapelCli")));
            }
            if (tipo.empty() || numero.empty() || ano.empty())
                return frame::noteReason(semDocumento("order with a working document", OrderID));
            const fs::path final = destino(DestinDir, tipo, numero, ano, SegundaVia);
            const util::FolderFd pasta(final.empty() ? std::string() : final.parent_path().string());
            if (final.empty() || !pasta.ok()) {
                regista(&read, tipo, numero, ano, "A pasta de destino não existe: " + DestinDir,
                        "Documento em PDF não criado");
                return;
            }
            if (ficheiroReservado(&read, tipo, numero, ano, pasta, final)) return;
            std::string mainTable;
            {
                db::Recordset rs =
                    read.openRecordset("Select MainTable From PDocumentos With (NoLock) Where Codigo = ?", {layout});
                if (!rs.eof()) mainTable = texto(rs.value("MainTable"));
            }
            const PastaDaImpressao propria;
            const fs::path ficheiro = propria.ficheiro();
            bool impresso = false;
            std::string motivo;
            try {
                print::layout::PrintDoc_2004 doc;
                doc.setConn(read, save);
                doc.setWhereValues({tipo, numero, ano});
                std::string sWhere = "MovProcessos.Tipo=? and MovProcessos.Numero=? and MovProcessos.Ano=?";
                std::string config = layout, cambio = frame::callState().gCambioDef, vazio1, vazio2, vazio3, t = tipo,
                            n = numero, a = ano, data, nome = ficheiro.string(), email, prn = PrinterName;
                impresso = doc.Imprime(config, sWhere, false, cambio, mainTable, vazio1, vazio2, vazio3, t, n, a, data,
                                       nome, email, false, false, false, prn, Server, Login, Password, Database);
                if (!impresso) motivo = doc.LastError();
            } catch (...) {
                std::error_code ec;
                fs::remove(ficheiro, ec);
                throw;
            }
            std::error_code ec;
            bool colocado = false;
            if (impresso && fs::is_regular_file(ficheiro, ec) && fs::file_size(ficheiro, ec) > 0) {
                colocado = colocaFicheiro(ficheiro, pasta, final);
            } else {
                fs::remove(ficheiro, ec);
                regista(&read, tipo, numero, ano, motivo.empty() ? "A impressão não escreveu o ficheiro PDF." : motivo,
                        "Documento em PDF não criado");
            }
            if (colocado) resultado = final.string();
            else if (impresso) frame::noteReason(naoColocado(final));
        },
        [&](std::int32_t number, const std::string& text) {
            resultado = number == frame::kSetUpFailureCode ? text : std::string();
            frame::noteReason("error " + std::to_string(number) + ": " + text);
        });
    return resultado;
}

} // namespace wcv
