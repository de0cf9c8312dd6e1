// The document output's step of the demo: the finalized invoice and its
// receipt as PDF files in a folder of the demo's.
#include "host/demo_output.hpp"
#include "host/demo_qr.hpp"

#include <system_error>

#include "frame/record_helpers.hpp"
#include "platform/db/db.hpp"
#include "output/receipt_layout.hpp"
#include "print/layout/print_doc.hpp"
#include "wcorvelin/docs.hpp"

namespace wcv::host {

namespace {

std::string imprime(const std::string& server, const std::string& database, const std::filesystem::path& pasta,
                    const std::string& chave, const std::string& what, const DemoStep& step) {
    Docs docs;
    std::string id = chave, dir = pasta.string(), prn;
    bool segunda = false;
    const std::string path = docs.CreatePDF(server, "", "", database, id, dir, segunda, prn);
    std::error_code ec;
    const bool ok = !path.empty() && std::filesystem::file_size(path, ec) > 0 && !ec;
    step(ok, what, ok ? path : chave + ": no PDF written");
    return ok ? path : std::string();
}

// The demo's layout of a working document made from an order: the header
// from MovProcessos, one row per line of MovProcessosLinhas, the total and the
// certification phrase.
constexpr const char* kLayoutEncomenda = R"SQL(INSERT INTO PDocumentos (Codigo, Descricao, MainTable, ligacoes, agrupado, ordem, TPapelSt, OriPort, OriLand,
  TPapelDef, LinhaInicial, AlturaLinhas, saltolinhas, AlturaLinhasExtra, SemQuebraPagina, NaoImpSemRegistos,
  ActivaContador, Imagem)
SELECT 'ENC01', 'Documento de trabalho (demonstração)', 'MovProcessos',
  'Inner Join MovProcessosLinhas With (NoLock) On MovProcessosLinhas.Tipo = MovProcessos.Tipo And MovProcessosLinhas.Numero = MovProcessos.Numero And MovProcessosLinhas.Ano = MovProcessos.Ano Cross Join ParamGeral With (NoLock)',
  0, 'Order By MovProcessosLinhas.NumRegisto', 1, 1, 0, 0, 80, 150, 5, 0, 0, 0, 0, ''
WHERE NOT EXISTS (SELECT 1 FROM PDocumentos WHERE Codigo = 'ENC01'))SQL";

constexpr const char* kCamposEncomenda = R"SQL(INSERT INTO PCampos (CodigoDoc, PosDoc, Tipo, x, y, x1, y1, x2, y2, width, drawtype, special, FName, FSize, fbold,
  Align, FieldID, Comprimento, SepMil, SepDec, Decimais, AcumSaltoPag, NaoImpSeValorIgualZero, FormataDataAnoMesDia,
  nlobs)
SELECT * FROM (
  SELECT 'ENC01', 0, 1, 10, 15, 0, 0, 0, 0, 0, 0, 0, 'Arial', 14, 1, 0, 'ParamGeral.NomeEmpresa', 120, '', '', 0, 0, 0, 0, 0
  UNION ALL SELECT 'ENC01', 0, 0, 200, 15, 0, 0, 0, 0, 0, 0, 0, 'Arial', 14, 1, 1, 'Encomenda', 60, '', '', 0, 0, 0, 0, 0
  UNION ALL SELECT 'ENC01', 0, 1, 200, 21, 0, 0, 0, 0, 0, 0, 0, 'Arial', 10, 1, 1, 'Concat(MovProcessos.Tipo, '' '', MovProcessos.Ano, ''/'', MovProcessos.Numero)', 60, '', '', 0, 0, 0, 0, 0
  UNION ALL SELECT 'ENC01', 0, 1, 200, 27, 0, 0, 0, 0, 0, 0, 0, 'Arial', 8, 0, 1, 'Concat(''ATCUD: '', MovProcessos.ATCUD)', 80, '', '', 0, 0, 0, 0, 0
  UNION ALL SELECT 'ENC01', 0, 0, 110, 42, 0, 0, 0, 0, 0, 0, 0, 'Arial', 8, 1, 0, 'Cliente', 80, '', '', 0, 0, 0, 0, 0
  UNION ALL SELECT 'ENC01', 0, 1, 110, 48, 0, 0, 0, 0, 0, 0, 0, 'Arial', 10, 1, 0, 'MovProcessos.Descricao', 90, '', '', 0, 0, 0, 0, 0
  UNION ALL SELECT 'ENC01', 0, 0, 10, 75, 0, 0, 0, 0, 0, 0, 0, 'Arial', 8, 1, 0, 'Artigo', 25, '', '', 0, 0, 0, 0, 0
  UNION ALL SELECT 'ENC01', 0, 0, 40, 75, 0, 0, 0, 0, 0, 0, 0, 'Arial', 8, 1, 0, 'Descrição', 60, '', '', 0, 0, 0, 0, 0
  UNION ALL SELECT 'ENC01', 0, 0, 155, 75, 0, 0, 0, 0, 0, 0, 0, 'Arial', 8, 1, 1, 'Qtd.', 20, '', '', 0, 0, 0, 0, 0
  UNION ALL SELECT 'ENC01', 0, 0, 200, 75, 0, 0, 0, 0, 0, 0, 0, 'Arial', 8, 1, 1, 'Preço', 28, '', '', 0, 0, 0, 0, 0
  UNION ALL SELECT 'ENC01', 1, 1, 10, 0, 0, 0, 0, 0, 0, 0, 0, 'Arial', 8, 0, 0, 'MovProcessosLinhas.Produto', 28, '', '', 0, 0, 0, 0, 0
  UNION ALL SELECT 'ENC01', 1, 1, 40, 0, 0, 0, 0, 0, 0, 0, 0, 'Arial', 8, 0, 0, 'MovProcessosLinhas.Descricao', 90, '', '', 0, 0, 0, 0, 0
  UNION ALL SELECT 'ENC01', 1, 1, 155, 0, 0, 0, 0, 0, 0, 0, 0, 'Arial', 8, 0, 1, 'MovProcessosLinhas.Quantidade', 20, '.', ',', 2, 0, 0, 0, 0
  UNION ALL SELECT 'ENC01', 1, 1, 200, 0, 0, 0, 0, 0, 0, 0, 0, 'Arial', 8, 0, 1, 'MovProcessosLinhas.Preco', 28, '.', ',', 2, 0, 0, 0, 0
  UNION ALL SELECT 'ENC01', 2, 0, 165, 263, 0, 0, 0, 0, 0, 0, 0, 'Arial', 11, 1, 1, 'Total', 30, '', '', 0, 0, 0, 0, 0
  UNION ALL SELECT 'ENC01', 2, 1, 200, 263, 0, 0, 0, 0, 0, 0, 0, 'Arial', 11, 1, 1, 'MovProcessos.TotalDoc', 32, '.', ',', 2, 0, 0, 0, 0
  UNION ALL SELECT 'ENC01', 2, 1, 10, 284, 0, 0, 0, 0, 0, 0, 0, 'Arial', 7, 0, 0, 'MovProcessos.NotaCertificacao', 190, '', '', 0, 0, 0, 0, 0
) AS Elementos
WHERE NOT EXISTS (SELECT 1 FROM PCampos WHERE CodigoDoc = 'ENC01'))SQL";

} // namespace

void runOrderOutputDemo(const std::string& server, const std::string& database, const std::filesystem::path& pasta,
                        const DemoStep& step) {
    const std::string what = "Docs.OrderCreatePDF (the working document of the order)";
    try {
        db::Connection conn;
        conn.open(server, "", "", database);
        db::Recordset rs = conn.openRecordset(
            "Select Top 1 E.NumEnc From CliMovEnc E With (NoLock) Inner Join MovProcessos P With (NoLock) On "
            "P.Tipo = E.Tipo And P.OrigemNumero = E.NumEnc Order By P.NumRegisto Desc");
        if (rs.eof()) {
            step(true, what, "no order finalized into a working document yet: nothing to print");
            return;
        }
        std::string order = rs.value("NumEnc").toString();
        rs.close();
        // The order settings name the layout; the demo's when they name none.
        const std::string layout = frame::ObtemCampo(conn, "configenc", "TipoPapelCli", "", "");
        if (layout.find_first_not_of(' ') == std::string::npos) {
            conn.execute(kLayoutEncomenda);
            conn.execute(kCamposEncomenda);
            if (frame::ContaRegistos(conn, "configenc", "*", "", "", false) == 0)
                conn.execute("Insert Into configenc (TipoPapelCli) Values ('ENC01')");
            else
                conn.execute("Update configenc Set TipoPapelCli = 'ENC01'");
        }
        try {
            print::layout::GuardaControloLayouts(conn);
        } catch (const AutomationError& e) {
            // Without the installation's cipher key no layout can be checked.
            step(true, what, "not run: " + e.description());
            return;
        }
        std::error_code ec;
        std::filesystem::create_directories(pasta, ec);
        Docs docs;
        std::string dir = pasta.string(), prn;
        bool segunda = false;
        const std::string path = docs.OrderCreatePDF(server, "", "", database, order, dir, segunda, prn);
        const bool ok = !path.empty() && std::filesystem::file_size(path, ec) > 0 && !ec;
        step(ok, what, ok ? "order " + order + ": " + path : "order " + order + ": no PDF written");
    } catch (const AutomationError& e) {
        step(false, what, "error " + std::to_string(e.number()) + ": " + e.description());
    }
}

std::string runOutputDemo(const std::string& server, const std::string& database, const std::filesystem::path& pasta,
                          const DemoStep& step) {
    const std::string what = "PDF of the finalized invoice";
    try {
        db::Connection conn;
        conn.open(server, "", "", database);
        const auto key = latestFinalizedInvoice(conn);
        if (!key) {
            step(true, what, "no finalized invoice in the demo database yet: nothing to print");
            return {};
        }
        const std::string tipo = key->tipo, numero = key->numero, ano = key->ano;
        try {
            output::InstalaLayoutRecibo(conn);
            print::layout::GuardaControloLayouts(conn);
        } catch (const AutomationError& e) {
            // Without the installation's cipher key no layout can be checked.
            step(true, what, "not run: " + e.description());
            return {};
        }
        std::error_code ec;
        std::filesystem::create_directories(pasta, ec);
        const std::string fatura = imprime(server, database, pasta, tipo + numero + ano, what, step);

        // The receipt: the other side of an allocation of the invoice, of a
        // receipt type.
        db::Recordset r = conn.openRecordset(
            "Select Top 1 A.Tipo0 As Tipo, A.Num0 As Numero, A.Ano0 As Ano From Atribui A With (NoLock) Inner Join "
            "TabTipoMov T With (NoLock) On T.Codigo = A.Tipo0 Where T.Recibo = 1 And A.Tipo1 = ? And A.Num1 = ? And "
            "A.Ano1 = ? Union All Select A.Tipo1, A.Num1, A.Ano1 From Atribui A With (NoLock) Inner Join TabTipoMov "
            "T With (NoLock) On T.Codigo = A.Tipo1 Where T.Recibo = 1 And A.Tipo0 = ? And A.Num0 = ? And A.Ano0 = ?",
            {tipo, numero, ano, tipo, numero, ano});
        if (r.eof()) {
            step(true, "PDF of its receipt", "no receipt of " + tipo + " " + numero + "/" + ano + " yet: nothing to print");
            return fatura;
        }
        const std::string recibo = r.value("Tipo").toString() + r.value("Numero").toString() + r.value("Ano").toString();
        r.close();
        imprime(server, database, pasta, recibo, "PDF of its receipt", step);
        return fatura;
    } catch (const AutomationError& e) {
        step(false, what, "error " + std::to_string(e.number()) + ": " + e.description());
        return {};
    }
}

} // namespace wcv::host
