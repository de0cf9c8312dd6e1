// A document printed through its print layout into a PDF file of a temporary
// folder of the print's own, and the print context of the thread.
#include "output/document_print.hpp"

#include <cstdlib>
#include <mutex>
#include <system_error>

#include "print/layout/layout_values.hpp"
#include "print/layout/print_doc.hpp"
#include "util/transfer.hpp"

namespace wcv::output {

using print::layout::i32;
using print::layout::isBlank;
using print::layout::texto;
using print::layout::toUpper;
using print::layout::trim;

namespace {

constexpr const char* kTituloRecibos = "CONTROLO DE IMPRESSÃO DE RECIBOS";

// Prints that fill the receipt work tables run one at a time in this process.
std::mutex& mutexTabelasRecibos() {
    static std::mutex m;
    return m;
}

thread_local ContextoImpressao tContexto;

} // namespace

std::string RecusaReciboNaoDefinido(const std::string& Layout) {
    return std::string(kTituloRecibos) + ": O Documento de impressão [" + Layout +
           "] não está definido como Recibo.\r\nFavor de contactar o Supervisor ou o fornecedor do programa.";
}

std::string RecusaReciboSemDataPrint(const std::string& Layout) {
    return std::string(kTituloRecibos) + ": O Documento de impressão [" + Layout +
           "] não está com a definição DataPrint/TotalDocPrint.\r\nFavor de contactar o Supervisor ou o fornecedor "
           "do programa.";
}

std::filesystem::path PrintJobsFolder() { return util::ownTempFolder("wcorvelin-print"); }

std::filesystem::path PastaTemporariaImpressao() {
    std::string modelo = (PrintJobsFolder() / "wcvpdfXXXXXX").string();
    if (!::mkdtemp(modelo.data()))
        throw AutomationError(err::InternalError, "A pasta temporária da impressão não pôde ser criada.");
    return modelo;
}

ImpressaoPDF ImprimeDocumentoPDF(db::Connection& connRead, db::Connection& connSave, const std::string& Layout,
                                 const std::string& Tipo, const std::string& Numero, const std::string& Ano,
                                 const std::string& DataDoc, const std::string& Entidade, const std::string& Cambio,
                                 const std::string& PrinterName, const std::string& Server, const std::string& Login,
                                 const std::string& Password, const std::string& Database,
                                 const std::filesystem::path& Ficheiro) {
    ImpressaoPDF out;
    std::string modulo;
    int reciboTipo = 0;
    {
        db::Recordset rs = connRead.openRecordset(
            "Select Modulo, Recibo From TabTipoMov With (NoLock) Where Codigo = ?", {Tipo});
        if (!rs.eof()) {
            modulo = texto(rs.value("Modulo"));
            reciboTipo = i32(rs.value("Recibo"));
        }
    }
    std::string mainTable, ordem;
    bool temLayout = false;
    int reciboLayout = 0;
    {
        db::Recordset rs = connRead.openRecordset(
            "Select MainTable, ordem, Recibo From PDocumentos With (NoLock) Where Codigo = ?", {Layout});
        if (!rs.eof()) {
            temLayout = true;
            mainTable = texto(rs.value("MainTable"));
            ordem = texto(rs.value("ordem"));
            reciboLayout = i32(rs.value("Recibo"));
        }
    }
    if (temLayout && modulo == "CL" && reciboTipo == 1) {
        if (reciboLayout != 1) {
            out.motivo = RecusaReciboNaoDefinido(Layout);
            return out;
        }
        db::Recordset rs = connRead.openRecordset(
            // FieldID is a long text column: SQL Server compares it with Like only.
            "Select Count(*) As N From PCampos With (NoLock) Where CodigoDoc = ? And (FieldID Like "
            "'MovCliente.DataPrint' Or FieldID Like 'MovCliente.TotalDocPrint' Or FieldID Like 'Recibos.DataPrint' "
            "Or FieldID Like 'Recibos.TotalGeralPrint')",
            {Layout});
        if (rs.eof() || rs.value("N").toDouble() <= 0) {
            out.motivo = RecusaReciboSemDataPrint(Layout);
            return out;
        }
    }
    if (isBlank(ordem)) ordem = " order by " + mainTable + ".NumRegisto";

    const std::string principal = toUpper(trim(mainTable));
    const bool tabelasRecibos = reciboTipo == 1 || principal == "RECIBOS" || principal == "TRANSAATRIB";
    std::unique_lock<std::mutex> vez(mutexTabelasRecibos(), std::defer_lock);
    if (tabelasRecibos) {
        vez.lock();
        PreparaTransaAtrib(connRead, connSave, Tipo, Numero, Ano);
        PreparaTabelaRecibos(connRead, connSave, Tipo, Numero, Ano);
    }

    const std::filesystem::path& ficheiro = Ficheiro;
    auto apaga = [&] {
        std::error_code ec;
        std::filesystem::remove(ficheiro, ec);
    };

    // The key is bound: one statement text for every document. (The layout's
    // order may follow without a space, as it did a quoted value.)
    std::string sWhere = mainTable + ".tipo=? and " + mainTable + ".numero=? and " + mainTable + ".ano=? " + ordem;
    bool impresso = false;
    try {
        print::layout::PrintDoc_2004 doc;
        doc.setConn(connRead, connSave);
        doc.setWhereValues({Tipo, Numero, Ano});
        std::string config = Layout, cambio = Cambio, main = mainTable, vazio1, entidade = Entidade, vazio2,
                    tipo = Tipo, numero = Numero, ano = Ano, data = DataDoc, nome = ficheiro.string(), email,
                    prn = PrinterName;
        impresso = doc.Imprime(config, sWhere, false, cambio, main, vazio1, entidade, vazio2, tipo, numero, ano, data,
                               nome, email, false, false, false, prn, Server, Login, Password, Database);
        if (!impresso) out.motivo = doc.LastError();
    } catch (...) {
        if (tabelasRecibos) LimpaTabelasRecibos(connSave, Tipo, Numero, Ano);
        apaga();
        throw;
    }
    if (tabelasRecibos) LimpaTabelasRecibos(connSave, Tipo, Numero, Ano);

    std::error_code ec;
    if (impresso && std::filesystem::is_regular_file(ficheiro, ec) && std::filesystem::file_size(ficheiro, ec) > 0) {
        out.ficheiro = ficheiro;
    } else {
        if (out.motivo.empty()) out.motivo = "A impressão não escreveu o ficheiro PDF.";
        apaga();
    }
    return out;
}

void DefineContextoImpressao(const std::string& Classe, const std::string& Vazio1, const std::string& NumDocAT,
                             const std::string& Tipo, const std::string& Numero, const std::string& Data,
                             const std::string& Entidade, const std::string& Nome, const std::string& TipoEntidade,
                             const std::string& Vazio2) {
    tContexto = {Classe, Vazio1, NumDocAT, Tipo, Numero, Data, Entidade, Nome, TipoEntidade, Vazio2};
}

const ContextoImpressao& contextoImpressao() { return tContexto; }

void DefineContextoDocumento(db::Connection& conn, const std::string& Tipo, const std::string& Numero,
                             const std::string& Ano) {
    try {
        std::string classe, modulo;
        {
            db::Recordset rs = conn.openRecordset(
                "Select TipoMovClassifica, Modulo From TabTipoMov With (NoLock) Where Codigo = ?", {Tipo});
            if (!rs.eof()) {
                classe = trim(texto(rs.value("TipoMovClassifica")));
                modulo = texto(rs.value("Modulo"));
            }
        }
        const std::string letra = LetraTerceiro(modulo);
        if (classe.empty() || classe == "@@@") classe = modulo;
        std::string numDocAT, data, entidade, nome;
        if (!letra.empty()) {
            db::Recordset rs = conn.openRecordset(
                std::string("Select NumDocAT, Data, Codigo, Descricao From ") +
                    (letra == "C" ? "MovCliente" : "MovFornece") +
                    " With (NoLock) Where Tipo = ? And Numero = ? And Ano = ?",
                {Tipo, Numero, Ano});
            if (!rs.eof()) {
                numDocAT = texto(rs.value("NumDocAT"));
                data = texto(rs.value("Data")).substr(0, 10);
                entidade = texto(rs.value("Codigo"));
                nome = texto(rs.value("Descricao"));
            }
        }
        DefineContextoImpressao(classe, "", numDocAT, Tipo, Numero, data, entidade, nome, letra, "");
    } catch (const std::exception&) {
        DefineContextoImpressao("", "", "", Tipo, Numero, "", "", "", "", "");
    }
}

} // namespace wcv::output
