// Registration of invoices, receipts and working documents (see
// invoice_registration.hpp).
#include "authority/invoice_registration.hpp"

#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

#include "authority/answer_record.hpp"
#include "authority/status_change.hpp"
#include "fiscal/tax_codes.hpp"
#include "frame/record_helpers.hpp"
#include "platform/taxauthority/component.hpp"
#include "util/rounding.hpp"
#include "util/ciphers.hpp"
#include "util/ediv.hpp"
#include "util/text_chars.hpp"

namespace wcv::authority {
namespace {

using taxauthority::ATComunicacaoFatura;
using taxauthority::ATComunicacaoUtil;
using taxauthority::ATLinhaImposto;

// A registration that cannot be built: its text is recorded, nothing is sent.
struct FalhaRegisto : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Used mostly to ask whether a text is blank: a column holding only blanks counts as empty
// wherever the test is apara(x).empty(), while the value handed on is usually the untrimmed one.
std::string apara(std::string_view s) { return text::trim(s); }

// A column that is Null or cannot be read gives "", so callers can test emptiness alone. Columns
// that must hold a value go through textoObrigatorio instead.
std::string texto(const db::Recordset& rs, std::string_view campo) { return CampoTexto(rs, campo); }

// A date column as "yyyy-mm-dd" ("" for Null).
std::string data(const db::Recordset& rs, std::string_view campo) {
    // Any failure of the read ends as "", the same as Null, so an unreadable date never stops a
    // registration; the line builders then fall back to the header date.
    try {
        Variant v = rs.value(campo);
        if (v.isNull() || v.isEmpty()) return {};
        std::string t = DataTexto(v);
        // A date written with a time of midnight reads as the date alone.
        if (t.size() == 19 && t.compare(10, 9, " 00:00:00") == 0) t.resize(10);
        return t;
    } catch (...) {
        return {};
    }
}

// An amount column (Null counts 0).
Currency moeda(const db::Recordset& rs, std::string_view campo) {
    // There is no catch here, unlike in texto and data: an error raised by the read ends the
    // registration instead of passing as an amount of 0.
    return db::amountOrZero(rs.value(campo));
}

std::int32_t inteiro(const db::Recordset& rs, std::string_view campo) { return CampoInteiro(rs, campo, 0); }

// A text column that must hold a value (a filled VAT slot's SAF-T codes).
std::string textoObrigatorio(const db::Recordset& rs, std::string_view campo, const std::string& explicacao) {
    // The header query turns a blank tax type or tax code into Null, so those two are refused here
    // as well as missing ones. The exception carries the caller's explanation, which ends up on
    // the document header and in the log.
    Variant v = rs.value(campo);
    if (v.isNull() || v.isEmpty()) throw FalhaRegisto(explicacao);
    return v.toString();
}

Currency absoluto(Currency c) { return c < Currency{} ? -c : c; }
// Adds in Currency rather than in binary doubles, so that an entry whose amounts are taken away
// piece by piece reaches exactly 0. In plain doubles 0.8 - 0.7 - 0.1 leaves about 8e-17, and
// limpeza, which tests Incidencia <= 0, would keep an entry that is really spent.
double soma(double atual, Currency mais) { return (Currency::fromDouble(atual) + mais).toDouble(); }

// The number and date of a working document as leRelacionados found it; an empty numDocAT means
// there is none to attach.
struct Documento {
    std::string numDocAT;
    std::string data;
};

// Decides in anexa which of the two lists of a tax entry receives the document: Origem goes to
// AdicionaOrigem, Referencia to AdicionaReferencia.
enum class Tipoligacao { Origem, Referencia };

// A document that a tax entry is tied to. An empty numero means that there is none, which is how
// the lookups below report that nothing was found; anexa then leaves the entry as it is.
struct Ligacao {
    std::string numero;
    std::string data;
    Tipoligacao tipo = Tipoligacao::Origem;
};

// Callers may pass a link without checking it first, since one with a blank number is ignored.
void anexa(ATLinhaImposto& l, const Ligacao& r) {
    if (apara(r.numero).empty()) return;
    if (r.tipo == Tipoligacao::Origem) l.AdicionaOrigem(r.numero, r.data);
    else l.AdicionaReferencia(r.numero, r.data);
}

// One of the four VAT positions of a header. An empty tabIva marks the position as unused, and its
// SAF-T texts are then not filled; code that walks the slots must test tabIva before using them.
struct Slot {
    std::string tabIva;
    Currency incidencia, valor, taxa;
    std::string taxType, region, taxCode, motivo;
};

// The header row copied out of its recordset, with the same fields for client-side documents and
// for MovProcessos; for the latter the query supplies constants where the table has no such data.
// slots[0] to slots[3] hold the columns numbered 1 to 4.
struct Cabecalho {
    std::string numDocAT, atcud, data, classe, armazem, contribuinte, pais, estado, estadoData, hash, dataSys;
    std::string tipoRetencao, cae, webSub, webPassword, autoFactCliente, cliente;
    std::int32_t autoFacturacao = 0, ivaCaixa = 0;
    Currency iva, valorLiq, totalDoc, valorIRS;
    Slot slots[4];
};

// The state of one registration.
struct Registo {
    db::Connection& conn;  // reads of the entries
    db::Connection& trans; // header, answer record
    std::string tipo, numero, ano, modulo;
    Cabecalho cab;
    // sentido is the direction of the document as a whole, "C" or "D". Lines and taxes with a
    // negative sign use the opposite one in a local copy, so this value must not be changed while
    // entries are built. regiao comes from the warehouse and serves entries that have no region of
    // their own.
    std::string sentido, regiao;
    std::vector<std::pair<std::string, Documento>> relacionados; // key text, document
    // Running totals that start from the header and are then corrected by the entry builders:
    // entradasSelo moves stamp duty out of liquido into seloTotal, colocaNS adds other taxes to
    // liquido, and entradasIvaCaixa replaces ivaTotal and retencao. They are rounded only after
    // the builders are done.
    Currency ivaTotal, seloTotal, liquido, bruto, retencao;
    std::string tipoRetencao;
    // Becomes true once an entry has been added from a line or from another tax. While it is false
    // the header entries are the only content of the request and limpeza leaves them alone.
    bool linhas = false;
    // Null until regista creates it, so procura and the entry builders may run only after that.
    std::shared_ptr<ATComunicacaoFatura> com;

    Registo(db::Connection& c, db::Connection& t) : conn(c), trans(t) {}

    // The list is sorted by descending tax-authority number, so the first one is the highest in
    // text order. With no related documents the result has an empty number.
    Documento primeiroRelacionado() const {
        return relacionados.empty() ? Documento{} : relacionados.front().second;
    }
    // Does nothing unless leRelacionados has filled the list, which regista asks for only in
    // module FC.
    void anexaRelacionado(ATLinhaImposto& l) const {
        Documento d = primeiroRelacionado();
        if (!d.numDocAT.empty()) l.AdicionaOrigem(d.numDocAT, d.data);
    }
    // Index of the first entry with key `chave`, -1 when none.
    std::int32_t procura(const std::string& chave) const {
        // The keys are compared as whole texts, so two amounts share an entry only when every part
        // that ChaveLinhaImposto joins is equal. The index returned no longer holds once an entry
        // before it is removed.
        for (std::int32_t i = 0; i < com->NumImpostos(); ++i)
            if (com->Imposto(i).Chave == chave) return i;
        return -1;
    }
};

// ---------------------------------------------------------------------------
// Reads
// ---------------------------------------------------------------------------

std::string instrucaoCabecalho(bool ladoCliente, bool doLog) {
    // Builds one statement whose column names are the same for all sources, so leCabecalho needs
    // no knowledge of the table read. The only texts spliced in are fixed names and the digits 1
    // to 4; the document's key is passed as parameters.
    std::string s = "Select H.NumDocAt As NumDocAt, Cast(H.ATCUD As nvarchar(1000)) As ATCud, H.Data As Data, "
                    "H.TipoMovClassifica As TipoMovClassifica, H.Armazem As Armazem, H.Contribuinte As Contribuinte, "
                    "H.Pais As Pais, H.Estado As Estado, H.Estado_DataSys As Estado_DataSys, "
                    "Cast(H.Hash As nvarchar(100)) As Hash, H.DataSys As DataSys, H.Iva As Iva, "
                    "H.Valor - H.Desconto As ValorLiq, H.TotalDoc As TotalDoc, H.TipoRetencao As TipoRetencao, "
                    "H.ValorIRS As ValorIRS";
    // Repeats the columns of one VAT position under the names Iva1_..., Iva2_... and so on.
    // leCabecalho builds the same names to read them; since texto gives "" for a column it cannot
    // read, a renamed text column would go unnoticed there.
    for (int k = 1; k <= 4; ++k) {
        std::string n = std::to_string(k);
        // A rate's SAF-T type and code as the QR code reads them (Null when
        // unknown: the registration is then not built).
        s += ", H.TabIva" + n + " As TabIva" + n + ", H.Valor" + n + " - H.Desconto" + n + " As Iva" + n +
             "_Incidencia, H.ValIva" + n + " As Iva" + n + "_Valor, NullIf(" + fiscal::saftTaxTypeSql("TabIva_" + n) +
             ", '') As Iva" + n + "_TaxType, TabIva_" + n + ".Saft_TaxCountryRegion As Iva" + n +
             "_TaxCountryRegion, NullIf(" + fiscal::saftTaxCodeSql("TabIva_" + n) + ", '') As Iva" + n +
             "_TaxCode, H.TaxIva" + n + " As Iva" + n + "_Taxa, IsNull(MotivoIse_" + n + ".MotivoOficial, '') As Iva" +
             n + "_MotivoIse";
    }
    // The joins to TabTipoMov and Clientes are inner ones: a document whose type or customer has
    // no row gives no header at all, which regista treats like a missing document.
    if (ladoCliente)
        s += ", TabTipoMov.AutoFacturacao As AutoFacturacao, TabTipoMov.IVACaixa As IVACaixa, H.CAEEmpresa As "
             "CAEEmpresa, Clientes.WebSSubUtilizador As WebSSubUtilizador, Clientes.WebSPassword As WebSPassword, "
             "TabTipoMov.AutoFacturacaoCliente As AutoFacturacaoCliente, H.Codigo As Cliente From " +
             std::string(doLog ? "Log_MovCliente" : "MovCliente") +
             " As H With (NoLock) Inner Join TabTipoMov On TabTipoMov.Codigo = H.Tipo Inner Join Clientes On "
             "Clientes.Codigo = H.Codigo";
    else
        s += ", 0 As AutoFacturacao, 0 As IVACaixa, '00000' As CAEEmpresa, '' As WebSSubUtilizador, '' As "
             "WebSPassword, '' As AutoFacturacaoCliente, H.Entidade As Cliente From MovProcessos As H With (NoLock)";
    // Left joins, because most documents leave some of the four positions empty and an inner join
    // would then drop the whole header. A code without its row in TabIva gives Null columns, which
    // leCabecalho turns into an explained failure.
    for (int k = 1; k <= 4; ++k) {
        std::string n = std::to_string(k);
        s += " Left Join TabIva As TabIva_" + n + " On TabIva_" + n + ".Codigo = H.TabIva" + n +
             " Left Join TabMotivosIseIVA As MotivoIse_" + n + " On MotivoIse_" + n + ".Codigo = H.TabIva" + n +
             "MotivoIse";
    }
    s += " Where H.Tipo = ? And H.Numero = ? And H.Ano = ?";
    return s;
}

// The header row; nullopt when there is none.
std::optional<Cabecalho> leCabecalho(Registo& r, bool doLog) {
    // Chooses the table and its joins; doLog matters only on the client side, where it selects
    // Log_MovCliente. The row is read through the caller's connection, so what the caller has
    // already changed in its open transaction is seen.
    bool ladoCliente = r.modulo == "FC" || r.modulo == "CL";
    auto rs = r.trans.openRecordset(instrucaoCabecalho(ladoCliente, doLog), {r.tipo, r.numero, r.ano});
    if (rs.eof()) return std::nullopt;
    Cabecalho c;
    c.numDocAT = texto(rs, "NumDocAt");
    c.atcud = texto(rs, "ATCud");
    c.data = data(rs, "Data");
    c.classe = texto(rs, "TipoMovClassifica");
    c.armazem = texto(rs, "Armazem");
    c.contribuinte = texto(rs, "Contribuinte");
    c.pais = texto(rs, "Pais");
    c.estado = texto(rs, "Estado");
    c.estadoData = DataHoraTexto(rs.value("Estado_DataSys"));
    c.hash = texto(rs, "Hash");
    c.dataSys = DataHoraTexto(rs.value("DataSys"));
    c.iva = moeda(rs, "Iva");
    c.valorLiq = moeda(rs, "ValorLiq");
    c.totalDoc = moeda(rs, "TotalDoc");
    c.tipoRetencao = texto(rs, "TipoRetencao");
    c.valorIRS = moeda(rs, "ValorIRS");
    c.autoFacturacao = inteiro(rs, "AutoFacturacao");
    c.ivaCaixa = inteiro(rs, "IVACaixa");
    c.cae = texto(rs, "CAEEmpresa");
    c.webSub = texto(rs, "WebSSubUtilizador");
    c.webPassword = texto(rs, "WebSPassword");
    c.autoFactCliente = texto(rs, "AutoFacturacaoCliente");
    c.cliente = texto(rs, "Cliente");
    // k counts from 0 and the columns from 1: slots[0] is filled from TabIva1 and the Iva1_
    // columns.
    for (int k = 0; k < 4; ++k) {
        std::string n = "Iva" + std::to_string(k + 1) + "_";
        Slot& s = c.slots[k];
        s.tabIva = texto(rs, "TabIva" + std::to_string(k + 1));
        s.incidencia = moeda(rs, n + "Incidencia");
        s.valor = moeda(rs, n + "Valor");
        s.taxa = moeda(rs, n + "Taxa");
        s.motivo = texto(rs, n + "MotivoIse");
        // Only a position in use must have its SAF-T codes. The exception leaves regista, because
        // the header is read before its own try block, and is recorded by ComunicaFaturaAT.
        if (!s.tabIva.empty()) {
            std::string expl = "A taxa de IVA \"" + s.tabIva +
                               "\" do documento não existe ou não tem o tipo, a região e o código SAF-T preenchidos.";
            s.taxType = textoObrigatorio(rs, n + "TaxType", expl);
            s.region = textoObrigatorio(rs, n + "TaxCountryRegion", expl);
            s.taxCode = textoObrigatorio(rs, n + "TaxCode", expl);
        }
    }
    return c;
}

// Exemption reasons of other taxes that have none, from the item's tax
// definition (written through the caller's connection, inside its transaction).
void preencheMotivos(Registo& r) {
    // Touches only rows with no reason yet and no VAT code, so reasons already stored are kept and
    // running it twice does no harm. Max picks one reason when the item has several definitions of
    // the same tax. It has to come before the tax entries are built, since these carry the reason
    // found on the row.
    r.trans.execute(
        "Update ImpostosMovProduto Set MotivoIseIva = (Select Max(ProdutosImpostos.MotivoIseIva) From "
        "ProdutosImpostos Where ProdutosImpostos.Produto = ImpostosMovProduto.Produto And ProdutosImpostos.Codigo = "
        "ImpostosMovProduto.CodigoImposto) Where Tipo = ? And Numero = ? And Ano = ? And IsNull(MotivoIseIva, '') = "
        "'' And IsNull(TabIVA, '') = ''",
        {r.tipo, r.numero, r.ano});
    // The same for working documents. Their tax rows are matched to the item through the line with
    // the same Identifica; where no reason is found an empty text is stored instead of Null.
    r.trans.execute(
        "Update MovProcessosImpostos Set MotivoIseIva = IsNull((Select Max(ProdutosImpostos.MotivoIseIva) From "
        "ProdutosImpostos Inner Join MovProcessosLinhas On ProdutosImpostos.Produto = MovProcessosLinhas.Produto Where "
        "MovProcessosLinhas.Tipo = MovProcessosImpostos.Tipo And MovProcessosLinhas.Numero = "
        "MovProcessosImpostos.Numero And MovProcessosLinhas.Ano = MovProcessosImpostos.Ano And "
        "MovProcessosLinhas.Identifica = MovProcessosImpostos.Identifica And ProdutosImpostos.Codigo = "
        "MovProcessosImpostos.CodigoImposto), '') Where Tipo = ? And Numero = ? And Ano = ? And "
        "IsNull(MotivoIseIva, '') = '' And IsNull(TabIVA, '') = ''",
        {r.tipo, r.numero, r.ano});
}

// Working documents whose lines come from this document's lines, the latest
// tax-authority number first.
void leRelacionados(Registo& r) {
    // Follows MovProduto.Identifica to the lines that name it in IdentificaRelacionado, then to
    // the header of those lines. Distinct keeps a document with several such lines from appearing
    // more than once, and annulled documents (Estado 'A') are left out.
    auto rs = r.conn.openRecordset(
        "Select Distinct MovCliente.Tipo As Tipo, MovCliente.Numero As Numero, MovCliente.Ano As Ano, "
        "MovCliente.NumDocAt As NumDocAt, MovCliente.Data As Data, MovCliente.TipoMovClassifica As "
        "TipoMovClassifica From MovProduto With (NoLock) Left Join MovProduto As MProRelacionado With (NoLock) On "
        "MProRelacionado.IdentificaRelacionado = MovProduto.Identifica Left Join MovCliente With (NoLock) On "
        "MovCliente.Tipo = MProRelacionado.Tipo And MovCliente.Numero = MProRelacionado.Numero And MovCliente.Ano = "
        "MProRelacionado.Ano Where MovProduto.Tipo = ? And MovProduto.Numero = ? And MovProduto.Ano = ? And "
        "IsNull(MovCliente.Estado, '') <> 'A' Order By MovCliente.NumDocAt Desc",
        {r.tipo, r.numero, r.ano});
    // Only classes in the list of working documents are kept, and "CC" is left out even if the
    // list holds it. The lists are texts of classes, so the test goes through ClasseNaLista.
    const std::string conferencia = ListaTiposConferencia();
    for (; !rs.eof(); rs.moveNext()) {
        std::string classe = texto(rs, "TipoMovClassifica");
        if (classe == "CC" || !ClasseNaLista(classe, conferencia)) continue;
        // The key is Tipo, Numero and Ano joined without separators. regista cuts it up again from
        // the right, so the order and the widths of Numero and Ano must stay as they are.
        r.relacionados.push_back({texto(rs, "Tipo") + texto(rs, "Numero") + texto(rs, "Ano"),
                                  Documento{texto(rs, "NumDocAt"), data(rs, "Data")}});
    }
}

// ---------------------------------------------------------------------------
// Header entries, stamp duty, clean-up
// ---------------------------------------------------------------------------

std::string chaveCabecalho(const Registo& r, const Slot& s) {
    // The key of a header entry carries the header's date and no reference. A line group with that
    // date, the header's direction and no referenced document gets exactly this key, which is how
    // entradasLinhas recognises that its amounts are already counted.
    return ChaveLinhaImposto(s.taxType, s.region, s.taxCode, s.motivo, r.sentido, s.taxa, r.cab.data, "");
}

// Serves documents whose header has no VAT rate. The duty is summed per charged document, rate and
// item of the duty table, then gathered into one entry per item and rate, since the key leaves out
// the charged document.
void entradasSelo(Registo& r) {
    auto rs = r.conn.openRecordset(
        "Select Distinct MovJuros_Taxas.TaxaIS As TaxaIS, MovJuros_Taxas.VerbaCodigo As VerbaCodigo, "
        "Sum(MovJuros_Taxas.IncidenciaIS) As Incidencia, Sum(MovJuros_Taxas.ValorIS) As ValorImposto, "
        "MovCliente.NumDocAt As NumAtrib, MovCliente.Data As DataAtrib From MovJuros_Taxas With (NoLock) Inner Join "
        "MovCliente With (NoLock) On MovCliente.Tipo = MovJuros_Taxas.Tipo And MovCliente.Numero = "
        "MovJuros_Taxas.Num And MovCliente.Ano = MovJuros_Taxas.Ano Where MovJuros_Taxas.TipoJur = ? And "
        "MovJuros_Taxas.NumJur = ? And MovJuros_Taxas.AnoJur = ? Group By MovCliente.NumDocAt, MovCliente.Data, "
        "MovJuros_Taxas.TaxaIS, MovJuros_Taxas.VerbaCodigo Order By MovJuros_Taxas.VerbaCodigo, "
        "MovJuros_Taxas.TaxaIS",
        {r.tipo, r.numero, r.ano});
    for (; !rs.eof(); rs.moveNext()) {
        Currency valor = moeda(rs, "ValorImposto"), base = moeda(rs, "Incidencia"), taxa = moeda(rs, "TaxaIS");
        std::string verba = texto(rs, "VerbaCodigo");
        // Every row counts in the totals, even one that is skipped below for having no positive
        // base. A duty of 4.00 on a net value of 104.00 gives seloTotal 4.00 and liquido 100.00;
        // regista later adds seloTotal to the VAT to get the tax payable.
        r.seloTotal += valor;
        r.liquido -= valor;
        if (base <= Currency{}) continue;
        std::string chave = ChaveLinhaImposto("IS", r.regiao, verba, "", r.sentido, taxa, "", "");
        std::int32_t i = r.procura(chave);
        if (i >= 0) {
            auto& l = r.com->Imposto(i);
            l.Incidencia += base.toDouble();
            l.Valor += valor.toDouble();
        } else {
            r.com->AdicionaImposto(chave, base.toDouble(), valor.toDouble(), "IS", r.regiao, verba, taxa.toDouble(),
                                   "", r.sentido, "", 0);
        }
    }
    // Without any stamp duty entry the document still needs something to declare: its whole net
    // value goes as one exempt VAT entry with the reason of the first slot. The empty key keeps
    // later amounts from being merged into it, as the keys built by ChaveLinhaImposto always hold
    // at least a direction.
    if (r.com->NumImpostos() == 0) {
        std::int32_t i = r.com->AdicionaImposto("", r.cab.valorLiq.toDouble(), 0, "IVA", r.regiao, "ISE", 0,
                                                r.cab.slots[0].motivo, r.sentido, "", 0);
        r.com->Imposto(i).DoCabecalho = true;
    }
}

// Must run before the line builders: these take their amounts out of the entries made here, so
// that each amount is declared once.
void entradasCabecalho(Registo& r) {
    bool semTaxas = true;
    for (const auto& s : r.cab.slots) semTaxas = semTaxas && s.tabIva.empty();
    if (semTaxas) {
        // A receipt ("RC") without rates gets no entry here; for module CL its entries come from
        // entradasIvaCaixa.
        if (r.cab.classe != "RC") entradasSelo(r);
        return;
    }
    for (const auto& s : r.cab.slots) {
        if (s.tabIva.empty()) continue;
        std::string chave = chaveCabecalho(r, s);
        // Two slots with different codes can still share type, region, tax code, reason and rate.
        // They then form one entry: bases of 100.00 and 50.00 become a single 150.00.
        std::int32_t i = r.procura(chave);
        if (i >= 0) {
            auto& l = r.com->Imposto(i);
            l.Incidencia += s.incidencia.toDouble();
            l.Valor += s.valor.toDouble();
        } else {
            i = r.com->AdicionaImposto(chave, s.incidencia.toDouble(), s.valor.toDouble(), s.taxType, s.region,
                                       s.taxCode, s.taxa.toDouble(), s.motivo, r.sentido, r.cab.data, 0);
            // Marks the entry as one that lines may empty and that limpeza may then remove.
            r.com->Imposto(i).DoCabecalho = true;
        }
    }
}

// Runs last, after the lines and other taxes have taken their share out of the header entries.
// What is left at 0 or below was fully explained by lines; a positive rest stays in the request.
void limpeza(Registo& r) {
    if (!r.linhas) return;
    // Goes backwards because a removal moves the later entries down by one; going forwards, the
    // entry after a removed one would be skipped.
    for (std::int32_t i = r.com->NumImpostos() - 1; i >= 0; --i) {
        const auto& l = r.com->Imposto(i);
        if (l.Incidencia <= 0 && l.DoCabecalho) r.com->RemoveImposto(i);
    }
}

// ---------------------------------------------------------------------------
// Documents that lines come from or refer to
// ---------------------------------------------------------------------------

// The columns of a line's referenced documents (alias MovProduto).
const char* kColunasReferencias =
    "IsNull((Select Max(MCli.NumDocAT) From MovCliente As MCli With (NoLock) Where Concat(MCli.Ano, MCli.Numero, "
    "MCli.Tipo) = MovProduto.ChaveDevolucao), '') As Dev_NumDocAT, (Select Max(MCli.Data) From MovCliente As MCli "
    "With (NoLock) Where Concat(MCli.Ano, MCli.Numero, MCli.Tipo) = MovProduto.ChaveDevolucao) As Dev_Data, "
    "IsNull((Select Max(MCli.NumDocAT) From MovCliente As MCli With (NoLock) Where MCli.Tipo = MovProduto.TipoGuia "
    "And MCli.Numero = MovProduto.NumGuia And MCli.Data = MovProduto.DataGuia), '') As Guia_NumDocAT, "
    "MovProduto.DataGuia As Guia_Data, IsNull((Select Max(MovProcessos.NumDocAT) From CliMovEnc With (NoLock) "
    "Inner Join MovProcessos With (NoLock) On MovProcessos.Tipo = CliMovEnc.Tipo And MovProcessos.OrigemNumero = "
    "MovProduto.NumEncomenda Where CliMovEnc.NumEnc = MovProduto.NumEncomenda), '') As Enc_NumDocAt, (Select "
    "Max(MovProcessos.Data) From CliMovEnc With (NoLock) Inner Join MovProcessos With (NoLock) On "
    "MovProcessos.Tipo = CliMovEnc.Tipo And MovProcessos.OrigemNumero = MovProduto.NumEncomenda Where "
    "CliMovEnc.NumEnc = MovProduto.NumEncomenda) As Enc_Data, IsNull(Adiantamentos.IdentificaMP, '') As "
    "AdiantamentosIdentifica";

// The advance-payment invoice that a line deducts.
Ligacao adiantamento(Registo& r, const std::string& identificaMP) {
    // The line's Identifica leads to its row in Adiantamentos, and Tipo, Numero and Data of that
    // row lead to the invoice of the advance.
    auto rs = r.conn.openRecordset(
        "Select Top 1 MovCliente.NumDocAT As NumDocAT, MovCliente.Data As Data From MovCliente With (NoLock) Inner "
        "Join Adiantamentos With (NoLock) On Adiantamentos.Tipo = MovCliente.Tipo And Adiantamentos.Numero = "
        "MovCliente.Numero And Adiantamentos.Data = MovCliente.Data Where Adiantamentos.IdentificaMP = ?",
        {identificaMP});
    // An empty number tells anexa that there is nothing to attach; the group is still declared,
    // only without a reference.
    if (rs.eof()) return {"", "", Tipoligacao::Referencia};
    return {texto(rs, "NumDocAT"), data(rs, "Data"), Tipoligacao::Referencia};
}

// The latest other document (neither an invoice nor a simplified invoice) with
// a line sharing this line's origin.
Ligacao outroDocumento(Registo& r, const std::string& identificaRelacionado, const std::string& identifica) {
    // Only documents dated no later than the line itself qualify, comparing date and time as one
    // joined text. The document being registered is excluded by its own key, passed as the third
    // parameter, and Top 1 over the descending order takes the most recent.
    auto rs = r.conn.openRecordset(
        "Select Top 1 IsNull(MovClienteOutrosDoc.NumDocAT, '') As Outro_NumDocAT, MovClienteOutrosDoc.Data As "
        "Outro_Data From MovProduto With (NoLock) Left Outer Join MovProduto As OutrosDoc With (NoLock) On "
        "OutrosDoc.IdentificaRelacionado = MovProduto.IdentificaRelacionado Left Outer Join MovCliente As "
        "MovClienteOutrosDoc With (NoLock) On MovClienteOutrosDoc.Tipo = OutrosDoc.Tipo And "
        "MovClienteOutrosDoc.Numero = OutrosDoc.Numero And MovClienteOutrosDoc.Ano = OutrosDoc.Ano Left Outer Join "
        "MovCliente With (NoLock) On MovCliente.Tipo = OutrosDoc.Tipo And MovCliente.Numero = OutrosDoc.Numero And "
        "MovCliente.Ano = OutrosDoc.Ano Where MovProduto.IdentificaRelacionado = ? And MovProduto.Identifica = ? "
        "And IsNull(OutrosDoc.Tipo, '') <> '' And IsNull(OutrosDoc.Numero, '') <> '' And IsNull(OutrosDoc.Ano, '') "
        "<> '' And Concat(OutrosDoc.Tipo, OutrosDoc.Numero, OutrosDoc.Ano) <> Concat(MovProduto.Tipo, "
        "MovProduto.Numero, MovProduto.Ano) And Concat(OutrosDoc.Tipo, OutrosDoc.Numero, OutrosDoc.Ano) <> ? And "
        "Concat(MovProduto.Data, MovProduto.Hora) >= Concat(OutrosDoc.Data, OutrosDoc.Hora) And "
        "MovProduto.Identifica <> OutrosDoc.Identifica And CharIndex(MovCliente.TipoMovClassifica, 'FS;FT;') = 0 "
        "Order By Concat(OutrosDoc.Data, OutrosDoc.Hora) Desc",
        {identificaRelacionado, identifica, r.tipo + r.numero + r.ano});
    if (rs.eof()) return {};
    return {texto(rs, "Outro_NumDocAT"), data(rs, "Outro_Data"), Tipoligacao::Origem};
}

// The candidates for a line's referenced document, read together with the line. The first three
// pairs are ready-made numbers and dates; adiant is only the identifier of the line in
// Adiantamentos, from which adiantamento looks up the document when it is needed.
struct Referencias {
    std::string devNum, devData, guiaNum, guiaData, encNum, encData, adiant;
};

// The values are matched to the fields of Referencias by position alone, and all of them are
// texts: a changed order in either place would compile and mix up the documents.
Referencias leReferencias(const db::Recordset& rs) {
    return {texto(rs, "Dev_NumDocAT"),  data(rs, "Dev_Data"),  texto(rs, "Guia_NumDocAT"),
            data(rs, "Guia_Data"),      texto(rs, "Enc_NumDocAt"), data(rs, "Enc_Data"),
            texto(rs, "AdiantamentosIdentifica")};
}

// The document an entry is attached to: the first rule that applies ends the
// choice, even when its document is not found.
Ligacao escolheReferencia(Registo& r, const Referencias& f, const std::string& idRelacionado,
                          const std::string& identifica) {
    // The order of these tests is the order of precedence: delivery note, order, returned
    // document, advance payment, other document. A line with both a delivery note and a returned
    // document is therefore tied to the delivery note alone.
    if (!f.guiaNum.empty()) return {f.guiaNum, f.guiaData, Tipoligacao::Origem};
    if (!f.encNum.empty()) return {f.encNum, f.encData, Tipoligacao::Origem};
    if (!f.devNum.empty()) return {f.devNum, f.devData, Tipoligacao::Referencia};
    if (!f.adiant.empty()) return adiantamento(r, f.adiant);
    // Both identifiers are needed for the lookup. entradasLinhas passes them only for classes of
    // working documents, entradasOutrosImpostos whenever the line has a related identifier.
    if (!idRelacionado.empty() && !identifica.empty()) return outroDocumento(r, idRelacionado, identifica);
    return {};
}

// ---------------------------------------------------------------------------
// VAT per line group (invoicing documents)
// ---------------------------------------------------------------------------

struct GrupoLinhas {
    // Lines that are declared together. idRelacionado and idRecAct stay empty unless the document
    // is a working document; base and iva keep their sign here, and the sign of base later decides
    // the direction of the entry.
    std::string chaveGrupo;
    std::string idRelacionado, idRecAct, ivaTabela, taxPointDate;
    Referencias ref;
    Currency base, iva;
};

// Splits the header's VAT by line group: the lines are first summed in memory, then each group
// gets or joins an entry with its own date, direction and reference, while the same amounts are
// taken out of the header entry of that rate. The total declared thus stays that of the header.
void entradasLinhas(Registo& r) {
    const bool conferencia = ClasseNaLista(r.cab.classe, ListaTiposConferencia());
    bool comImpostos = false;
    {
        auto rs = r.conn.openRecordset("Select Count(*) As N From ImpostosMovProduto With (NoLock) Where Tipo = ? "
                                       "And Numero = ? And Ano = ?",
                                       {r.tipo, r.numero, r.ano});
        // With other taxes present, the line's Identifica enters the group key, so lines with
        // different identifiers are no longer summed together, and the taxes that bear VAT are
        // added to each line's base and VAT.
        comImpostos = !rs.eof() && inteiro(rs, "N") > 0;
    }
    // Every line once, with the columns that separate its group and its amounts
    // (a line's other taxes that bear VAT count in its base and VAT).
    auto rs = r.conn.openRecordset(
        std::string("Select MovProduto.Identifica As Identifica, IsNull(MovProduto.IdentificaRelacionado, '') As "
                    "IdentificaRelacionado, IsNull(MovProduto.IvaTabela, '') As IvaTabela, "
                    "IsNull(MovProduto.ChaveDevolucao, '') As ChaveDevolucao, MovProduto.DataDisposicao As "
                    "TaxPointDate, ") +
            kColunasReferencias +
            ", IsNull(MovProduto.ValorIliq, 0) - IsNull(MovProduto.TotalDesconto, 0) As Base, "
            "IsNull(MovProduto.ValorIva, 0) As ValorIva, IsNull((Select Sum(I.Imposto) From ImpostosMovProduto As I "
            "With (NoLock) Where I.Tipo = MovProduto.Tipo And I.Numero = MovProduto.Numero And I.Ano = "
            "MovProduto.Ano And I.Identifica = MovProduto.Identifica And IsNull(I.TabIVA, '') <> ''), 0) As "
            "OutBase, IsNull((Select Sum(I.ValorIVA) From ImpostosMovProduto As I With (NoLock) Where I.Tipo = "
            "MovProduto.Tipo And I.Numero = MovProduto.Numero And I.Ano = MovProduto.Ano And I.Identifica = "
            "MovProduto.Identifica And IsNull(I.TabIVA, '') <> ''), 0) As OutIva From MovProduto With (NoLock) Left "
            "Outer Join Adiantamentos With (NoLock) On Adiantamentos.IdentificaMP = MovProduto.Identifica Where "
            "MovProduto.Tipo = ? And MovProduto.Numero = ? And MovProduto.Ano = ? Order By IvaTabela, "
            "ChaveDevolucao, AdiantamentosIdentifica, MovProduto.NumRegisto",
        {r.tipo, r.numero, r.ano});
    // The vector keeps the groups in the order in which the lines first showed them, which is the
    // order the entries are made in; the map only finds a group's position by its key.
    std::vector<GrupoLinhas> grupos;
    std::map<std::string, std::size_t> indice;
    for (; !rs.eof(); rs.moveNext()) {
        GrupoLinhas g;
        std::string identifica = texto(rs, "Identifica");
        std::string idRel = texto(rs, "IdentificaRelacionado");
        g.idRelacionado = conferencia ? idRel : "";
        g.idRecAct = conferencia && !idRel.empty() ? identifica : "";
        g.ivaTabela = texto(rs, "IvaTabela");
        g.taxPointDate = data(rs, "TaxPointDate"); // a Null tax point date reads as empty
        g.ref = leReferencias(rs);
        // A character that ordinary codes do not hold. Without it "A" and "BC" would give the same
        // key as "AB" and "C", and unrelated lines would be summed.
        const char sep = '\x1f';
        g.chaveGrupo = (comImpostos ? identifica : std::string()) + sep + g.idRelacionado + sep + g.idRecAct + sep +
                       g.ivaTabela + sep + texto(rs, "ChaveDevolucao") + sep + g.taxPointDate + sep + g.ref.devNum +
                       sep + g.ref.devData + sep + g.ref.guiaNum + sep + g.ref.guiaData + sep + g.ref.encNum + sep +
                       g.ref.encData + sep + g.ref.adiant;
        Currency base = moeda(rs, "Base"), iva = moeda(rs, "ValorIva");
        if (comImpostos) {
            base += moeda(rs, "OutBase");
            iva += moeda(rs, "OutIva");
        }
        // Two lines of 60.00 and 40.00 with equal keys make one group of 100.00. The first line
        // supplies the group's texts; the others only add amounts, which loses nothing because the
        // texts used later are part of the key.
        auto it = indice.find(g.chaveGrupo);
        if (it == indice.end()) {
            indice.emplace(g.chaveGrupo, grupos.size());
            g.base = base;
            g.iva = iva;
            grupos.push_back(std::move(g));
        } else {
            grupos[it->second].base += base;
            grupos[it->second].iva += iva;
        }
    }
    // Reading ends here, before escolheReferencia opens further recordsets on the same connection.
    rs.close();

    for (const auto& g : grupos) {
        // A line without its own tax point date counts on the document's date. This also lets its
        // key match that of the header entry.
        std::string dataImposto = apara(g.taxPointDate).empty() ? r.cab.data : g.taxPointDate;
        std::string sentido = r.sentido;
        // A group with a negative base is declared as a positive amount in the opposite direction:
        // -50.00 in a "C" document becomes 50.00 with "D".
        if (g.base < Currency{}) sentido = r.sentido == "D" ? "C" : "D";
        Ligacao ref = escolheReferencia(r, g.ref, g.idRelacionado, g.idRecAct);

        // The line's rate is found by its code in TabIva, and the SAF-T texts and the percentage
        // come from the header slot. The first slot with that code is taken.
        const Slot* slot = nullptr;
        for (const auto& s : r.cab.slots)
            if (!s.tabIva.empty() && s.tabIva == g.ivaTabela) {
                slot = &s;
                break;
            }
        // Stops the whole registration rather than leaving the group out, since a request without
        // it would not agree with the document's totals.
        if (!slot)
            throw FalhaRegisto("Há linhas do documento com a taxa de IVA \"" + g.ivaTabela +
                               "\", que não é nenhuma das taxas do cabeçalho; o documento não foi comunicado.");

        std::string chave = ChaveLinhaImposto(slot->taxType, slot->region, slot->taxCode, slot->motivo, sentido,
                                              slot->taxa, dataImposto, ref.numero);
        // Both keys are looked up before anything is added. They are equal when the group has the
        // header's date and direction and no reference, and the two indices then point to the same
        // entry.
        std::string chaveCab = chaveCabecalho(r, *slot);
        std::int32_t i = r.procura(chave);
        std::int32_t iCab = r.procura(chaveCab);
        // Takes the signed amounts out, so a negative group raises the header entry. With lines of
        // 150.00 and -50.00, each with its own reference, the header starts at 100.00, goes to
        // -50.00 and back to 0, and limpeza removes it, leaving entries of 150.00 and 50.00 in
        // opposite directions.
        auto tiraDoCabecalho = [&] {
            if (iCab < 0) return;
            auto& c = r.com->Imposto(iCab);
            c.Incidencia = soma(c.Incidencia, -g.base);
            c.Valor = soma(c.Valor, -g.iva);
        };
        if (i >= 0) {
            auto& l = r.com->Imposto(i);
            anexa(l, ref);
            // When the keys are equal the entry found is the header's own and already holds this
            // group's amounts; adding them again would count them twice. Only the references are
            // attached in that case.
            if (chave != chaveCab) {
                l.Incidencia = soma(l.Incidencia, absoluto(g.base));
                l.Valor = soma(l.Valor, absoluto(g.iva));
                tiraDoCabecalho();
            }
            r.anexaRelacionado(r.com->Imposto(i));
        } else {
            // A new entry is about to take these amounts over, so they leave the header entry
            // first. If the header entry survives with a rest, it too carries the related working
            // document.
            tiraDoCabecalho();
            if (iCab >= 0) r.anexaRelacionado(r.com->Imposto(iCab));
            std::int32_t n = r.com->AdicionaImposto(chave, absoluto(g.base).toDouble(), absoluto(g.iva).toDouble(),
                                                    slot->taxType, slot->region, slot->taxCode, slot->taxa.toDouble(),
                                                    slot->motivo, sentido, dataImposto, 0);
            r.linhas = true;
            // The related working document is added to a new entry only beside a reference of its
            // own.
            if (!apara(ref.numero).empty()) {
                anexa(r.com->Imposto(n), ref);
                r.anexaRelacionado(r.com->Imposto(n));
            }
        }
    }
}

// ---------------------------------------------------------------------------
// Other taxes not subject to VAT
// ---------------------------------------------------------------------------

void colocaNS(Registo& r, Currency valImposto, int sinal, const std::string& regiao, const std::string& motivo,
              const std::string& dataImposto, const Ligacao* ref) {
    // Adds one tax that bears no VAT, with rate 0 and the tax as base. An existing entry with the
    // same key takes the amount and the reference; ref may be null, and the entry then has no
    // document attached.
    std::string sentido = r.sentido;
    // The tax is part of the net value but not of the header's ValorLiq, so it is added here. An
    // amount of 5.00 with sinal -1 lowers liquido by 5.00 and is declared as 5.00 in the opposite
    // direction.
    r.liquido += sinal < 0 ? -valImposto : valImposto;
    if (sinal < 0) sentido = r.sentido == "D" ? "C" : "D";
    std::string referencia = ref ? ref->numero : "";
    std::string chave = ChaveLinhaImposto("NS", regiao, "NS", motivo, sentido, Currency{}, dataImposto, referencia);
    std::int32_t i = r.procura(chave);
    if (i >= 0) {
        auto& l = r.com->Imposto(i);
        if (ref) {
            anexa(l, *ref);
            r.anexaRelacionado(l);
        }
        l.Incidencia = soma(l.Incidencia, absoluto(valImposto));
    } else {
        i = r.com->AdicionaImposto(chave, absoluto(valImposto).toDouble(), 0, "NS", regiao, "NS", 0, motivo, sentido,
                                   dataImposto, 0);
        // Lets limpeza run even when no line produced an entry of its own.
        r.linhas = true;
        if (ref) {
            anexa(r.com->Imposto(i), *ref);
            r.anexaRelacionado(r.com->Imposto(i));
        }
    }
}

// Other-tax rows that belong together. sinal follows the sign of the line's quantity, not that of
// the amount, and is -1 or 1 only.
struct GrupoImposto {
    std::string identifica, idRelacionado, motivo, regiao, taxPointDate;
    int sinal = 1;
    Referencias ref;
    Currency valor;
};

// Gathers the rows in memory by their full key, then hands each group to colocaNS. The exemption
// reason is sent by its official code, while the region comes from the VAT rate of the line that
// bears the tax.
void entradasOutrosImpostos(Registo& r) {
    auto rs = r.conn.openRecordset(
        std::string("Select ImpostosMovProduto.Identifica As Identifica, IsNull(MovProduto.IdentificaRelacionado, "
                    "'') As IdentificaRelacionado, IsNull(ImpostosMovProduto.MotivoIseIva, '') As MotivoIseIva, "
                    "IsNull(TabMotivosIseIVA.MotivoOficial, '') As MotivoOficial, IsNull(TabIva.Saft_TaxCountryRegion, "
                    "'') As Saft_TaxCountryRegion, Case When MovProduto.QuantNormal < 0 Then -1 Else 1 End As "
                    "SinalImposto, IsNull(MovProduto.ChaveDevolucao, '') As ChaveDevolucao, "
                    "IsNull(MovProduto.TipoGuia, '') As TipoGuia, IsNull(MovProduto.NumGuia, '') As NumGuia, "
                    "IsNull(MovProduto.NumEncomenda, '') As NumEncomenda, MovProduto.DataDisposicao As TaxPointDate, ") +
            kColunasReferencias +
            ", IsNull(ImpostosMovProduto.Imposto, 0) As ValImposto From ImpostosMovProduto With (NoLock) Inner Join "
            "MovProduto With (NoLock) On MovProduto.Tipo = ImpostosMovProduto.Tipo And MovProduto.Numero = "
            "ImpostosMovProduto.Numero And MovProduto.Ano = ImpostosMovProduto.Ano And MovProduto.Identifica = "
            "ImpostosMovProduto.Identifica Left Outer Join Adiantamentos On Adiantamentos.IdentificaMP = "
            "MovProduto.Identifica Left Outer Join TabMotivosIseIVA With (NoLock) On TabMotivosIseIVA.Codigo = "
            "ImpostosMovProduto.MotivoIseIva Inner Join TabIva On TabIva.Codigo = MovProduto.IvaTabela Where "
            "ImpostosMovProduto.Tipo = ? And ImpostosMovProduto.Numero = ? And ImpostosMovProduto.Ano = ? And "
            "IsNull(ImpostosMovProduto.TabIVA, '') = '' Order By ImpostosMovProduto.NumRegisto",
        {r.tipo, r.numero, r.ano});
    std::vector<GrupoImposto> grupos;
    std::map<std::string, std::size_t> indice;
    for (; !rs.eof(); rs.moveNext()) {
        GrupoImposto g;
        g.identifica = texto(rs, "Identifica");
        g.idRelacionado = texto(rs, "IdentificaRelacionado");
        g.motivo = texto(rs, "MotivoOficial");
        g.regiao = texto(rs, "Saft_TaxCountryRegion");
        g.sinal = inteiro(rs, "SinalImposto") < 0 ? -1 : 1;
        g.taxPointDate = data(rs, "TaxPointDate");
        g.ref = leReferencias(rs);
        const char sep = '\x1f';
        // Finer than the key colocaNS uses: it holds the line and the raw document columns, so
        // each group has one choice of reference. Groups that end up with the same reason, region,
        // date, direction and reference are merged again there.
        std::string chave = g.identifica + sep + g.idRelacionado + sep + texto(rs, "MotivoIseIva") + sep + g.motivo +
                            sep + g.regiao + sep + std::to_string(g.sinal) + sep + texto(rs, "ChaveDevolucao") + sep +
                            texto(rs, "TipoGuia") + sep + texto(rs, "NumGuia") + sep + g.ref.guiaData + sep +
                            g.taxPointDate + sep + texto(rs, "NumEncomenda") + sep + g.ref.adiant;
        Currency v = moeda(rs, "ValImposto");
        auto it = indice.find(chave);
        if (it == indice.end()) {
            indice.emplace(chave, grupos.size());
            g.valor = v;
            grupos.push_back(std::move(g));
        } else {
            grupos[it->second].valor += v;
        }
    }
    rs.close();
    for (const auto& g : grupos) {
        std::string dataImposto = apara(g.taxPointDate).empty() ? r.cab.data : g.taxPointDate;
        // The line's identifier is passed only with a related one, as escolheReferencia needs the
        // two together to look for another document.
        Ligacao ref = escolheReferencia(r, g.ref, g.idRelacionado, g.idRelacionado.empty() ? "" : g.identifica);
        colocaNS(r, g.valor, g.sinal, g.regiao, g.motivo, dataImposto, &ref);
    }
}

// The counterpart for MovProcessos, where the database does the grouping by line, reason, region
// and sign.
void entradasImpostosTrabalho(Registo& r) {
    auto rs = r.conn.openRecordset(
        "Select MovProcessosImpostos.Identifica As Identifica, IsNull(MovProcessosImpostos.MotivoIseIva, '') As "
        "MotivoIseIva, IsNull(TabMotivosIseIVA.MotivoOficial, '') As MotivoOficial, "
        "IsNull(TabIva.Saft_TaxCountryRegion, '') As Saft_TaxCountryRegion, Case When MovProcessosLinhas.Quantidade "
        "< 0 Then -1 Else 1 End As SinalImposto, Sum(MovProcessosImpostos.Imposto) As ValImposto From "
        "MovProcessosImpostos With (NoLock) Inner Join MovProcessosLinhas With (NoLock) On MovProcessosLinhas.Tipo = "
        "MovProcessosImpostos.Tipo And MovProcessosLinhas.Numero = MovProcessosImpostos.Numero And "
        "MovProcessosLinhas.Ano = MovProcessosImpostos.Ano And MovProcessosLinhas.Identifica = "
        "MovProcessosImpostos.Identifica Left Outer Join TabMotivosIseIVA With (NoLock) On TabMotivosIseIVA.Codigo = "
        "MovProcessosImpostos.MotivoIseIva Inner Join TabIva On TabIva.Codigo = MovProcessosLinhas.TabIva Where "
        "MovProcessosImpostos.Tipo = ? And MovProcessosImpostos.Numero = ? And MovProcessosImpostos.Ano = ? And "
        "IsNull(MovProcessosImpostos.TabIVA, '') = '' Group By MovProcessosImpostos.Identifica, "
        "IsNull(MovProcessosImpostos.MotivoIseIva, ''), IsNull(TabMotivosIseIVA.MotivoOficial, ''), "
        "IsNull(TabIva.Saft_TaxCountryRegion, ''), Case When MovProcessosLinhas.Quantidade < 0 Then -1 Else 1 End",
        {r.tipo, r.numero, r.ano});
    // No tax point date and no reference are passed, so all taxes with the same region, reason and
    // direction end in one entry whichever line they come from.
    for (; !rs.eof(); rs.moveNext())
        colocaNS(r, moeda(rs, "ValImposto"), inteiro(rs, "SinalImposto") < 0 ? -1 : 1,
                 texto(rs, "Saft_TaxCountryRegion"), texto(rs, "MotivoOficial"), "", nullptr);
}

// ---------------------------------------------------------------------------
// Cash-VAT receipts
// ---------------------------------------------------------------------------

std::string motivoIsencaoPago(Registo& r, const std::string& numDocAT, const std::string& tabIva) {
    // The reason sits beside the rate in one of four numbered column pairs, so each pair is tried
    // until one holds this rate with a reason that is not empty. Only the digit is spliced into
    // the statement; the values are parameters. "" means that none was found.
    for (int k = 1; k <= 4; ++k) {
        std::string n = std::to_string(k);
        auto rs = r.conn.openRecordset("Select TabMotivosIseIVA.MotivoOficial As MotivoOficial From MovCliente Inner "
                                       "Join TabMotivosIseIVA On TabMotivosIseIVA.Codigo = MovCliente.TabIva" +
                                           n + "MotivoIse Where MovCliente.NumDocAt = ? And MovCliente.TabIva" + n +
                                           " = ?",
                                       {numDocAT, tabIva});
        if (!rs.eof()) {
            std::string m = texto(rs, "MotivoOficial");
            if (!m.empty()) return m;
        }
    }
    return {};
}

// Builds a receipt's entries from its allocations to documents. The first pass makes one entry per
// rate and exemption reason, with each document paid as a reference; the second adds the taxes
// without VAT of those documents that have any.
void entradasIvaCaixa(Registo& r) {
    // The header's VAT and withholding are dropped because the sums over the allocations take
    // their place. With no allocation they stay 0 and no entry is made, a case regista explains
    // when the request fails.
    r.ivaTotal = Currency{};
    r.retencao = Currency{};
    r.tipoRetencao.clear();
    struct Pago {
        std::string numDocAT, data, sentido;
    };
    std::vector<Pago> pagos;

    // An annulled receipt has its allocations read from the log table. The alias gives both tables
    // the same name in the statement, so the rest of it does not change.
    const std::string tabela = r.cab.estado == "A" ? "Log_AtribuiIvaCaixa" : "AtribuiIvaCaixa";
    // One half of the query: pago joins the document paid, recibo selects the receipt. An
    // allocation may hold the receipt on side 0 or on side 1, so the two halves are the same
    // statement with the sides exchanged.
    auto selecao = [&](const char* pago, const char* recibo) {
        return "Select Distinct AtribuiIvaCaixa.TabIva As TabIva, TabIva.Saft_TaxType As Saft_TaxType, "
               "TabIva.Saft_TaxCountryRegion As Saft_TaxCountryRegion, TabIva.Saft_TaxCode As Saft_TaxCode, "
               "AtribuiIvaCaixa.TaxIva As TaxIva, MovCliente.NumDocAt As Atrib_Numero, MovCliente.Data As Atrib_Data, "
               "MovCliente.Tipo As Atrib_Tipo, MovCliente.Afecta As Atrib_Afecta, MovCliente.TipoRetencao As "
               "TipoRetencao, Sum(AtribuiIvaCaixa.Incidencia) As Incidencia, Sum(AtribuiIvaCaixa.Montante) As "
               "Montante, Sum(AtribuiIvaCaixa.DescontoPP) As DescontoPP, Sum(AtribuiIvaCaixa.OutImpostosSemIva) As "
               "OutImpSemIva, Sum(AtribuiIvaCaixa.ValorIRS) As ValorRetencao From " +
               tabela + " As AtribuiIvaCaixa With (NoLock) Inner Join MovCliente On " + pago +
               " Inner Join TabIva On TabIva.Codigo = AtribuiIvaCaixa.TabIva Where " + recibo +
               " Group By AtribuiIvaCaixa.TabIva, TabIva.Saft_TaxType, TabIva.Saft_TaxCountryRegion, "
               "TabIva.Saft_TaxCode, AtribuiIvaCaixa.TaxIva, MovCliente.NumDocAt, MovCliente.Data, MovCliente.Tipo, "
               "MovCliente.Afecta, MovCliente.TipoRetencao";
    };
    std::string sql =
        selecao("MovCliente.Tipo = AtribuiIvaCaixa.Tipo1 And MovCliente.Numero = AtribuiIvaCaixa.Num1 And "
                "MovCliente.Ano = AtribuiIvaCaixa.Ano1",
                "AtribuiIvaCaixa.Tipo0 = ? And AtribuiIvaCaixa.Num0 = ? And AtribuiIvaCaixa.Ano0 = ?") +
        " Union " +
        selecao("MovCliente.Tipo = AtribuiIvaCaixa.Tipo0 And MovCliente.Numero = AtribuiIvaCaixa.Num0 And "
                "MovCliente.Ano = AtribuiIvaCaixa.Ano0",
                "AtribuiIvaCaixa.Tipo1 = ? And AtribuiIvaCaixa.Num1 = ? And AtribuiIvaCaixa.Ano1 = ?");
    // The receipt's key is passed twice, once for each half of the union.
    auto rs = r.conn.openRecordset(sql, {r.tipo, r.numero, r.ano, r.tipo, r.numero, r.ano});
    bool primeira = true;
    for (; !rs.eof(); rs.moveNext()) {
        // The request has room for a single withholding type, and the first row returned supplies
        // it; the amounts are summed over all rows.
        if (primeira) r.tipoRetencao = texto(rs, "TipoRetencao");
        primeira = false;
        r.retencao += moeda(rs, "ValorRetencao");
        std::string tabIva = texto(rs, "TabIva");
        Currency taxa = moeda(rs, "TaxIva"), incid = moeda(rs, "Incidencia"), montante = moeda(rs, "Montante"),
                 desc = moeda(rs, "DescontoPP"), outros = moeda(rs, "OutImpSemIva");
        std::string expl = "A taxa de IVA \"" + tabIva + "\" de uma atribuição do recibo não tem os códigos SAF-T.";
        std::string tt = textoObrigatorio(rs, "Saft_TaxType", expl), reg = textoObrigatorio(rs, "Saft_TaxCountryRegion", expl),
                    tc = textoObrigatorio(rs, "Saft_TaxCode", expl);
        std::string numero = textoObrigatorio(rs, "Atrib_Numero",
                                              "Um documento pago pelo recibo não tem o número da AT (NumDocAT).");
        std::string dataPago = data(rs, "Atrib_Data");
        // A reason is looked up only for a rate of 0, which spares up to four queries for each
        // taxed row.
        std::string motivo = taxa == Currency{} ? motivoIsencaoPago(r, numero, tabIva) : "";
        std::string afecta = texto(rs, "Atrib_Afecta");
        // The direction depends on how the paid document affects the account, not on the receipt's
        // class: "C+" and "D-" give "D", any other value "C".
        std::string sentido = afecta == "C+" || afecta == "D-" ? "D" : "C";
        r.ivaTotal += montante;
        // Neither date nor document is in the key, so payments of several documents at the same
        // rate add up in one entry and each document is listed as a reference.
        std::string chave = ChaveLinhaImposto(tt, reg, tc, motivo, sentido, taxa, "", "");
        std::int32_t i = r.procura(chave);
        if (i >= 0) {
            // An allocation of 100.00 with a discount of 2.00 adds 98.00 to the base and 2.00 to
            // DescontoPP.
            auto& l = r.com->Imposto(i);
            // The base stays net of the discount, which is carried beside it.
            l.Incidencia = soma(l.Incidencia, incid - desc);
            l.Valor += montante.toDouble();
            l.DescontoPP += desc.toDouble();
        } else {
            i = r.com->AdicionaImposto(chave, (incid - desc).toDouble(), montante.toDouble(), tt, reg, tc,
                                       taxa.toDouble(), motivo, sentido, "", desc.toDouble());
        }
        r.com->Imposto(i).AdicionaReferencia(numero, dataPago);
        // A document paid at several rates comes in several rows; it is listed once, or its other
        // taxes would be added again for each rate in the second pass.
        if (outros != Currency{}) {
            bool listado = false;
            for (const auto& p : pagos) listado = listado || p.numDocAT == numero;
            if (!listado) pagos.push_back({numero, dataPago, sentido});
        }
    }
    rs.close();

    // The other taxes of each listed document, summed per item, tax and reason. The query reads
    // the reason from the item's tax definition, so a tax whose definition has no reason in
    // TabMotivosIseIVA is not returned.
    for (const auto& p : pagos) {
        auto ri = r.conn.openRecordset(
            "Select Distinct ImpostosMovProduto.Tipo As Tipo, ImpostosMovProduto.Numero As Numero, "
            "ImpostosMovProduto.Ano As Ano, MovCliente.Data As Data, MovCliente.NumDocAT As NumDocAT, "
            "ImpostosMovProduto.Produto As Produto, TabMotivosIseIVA.MotivoOficial As MotivoIseIva, "
            "ImpostosMovProduto.CodigoImposto As CodigoImposto, TabMotivosIseIVA.Mencao As MotivoIseIvaMencao, "
            "Sum(ImpostosMovProduto.Imposto) As ValorImposto From ImpostosMovProduto With (NoLock) Inner Join "
            "ProdutosImpostos With (NoLock) On ProdutosImpostos.Produto = ImpostosMovProduto.Produto And "
            "ProdutosImpostos.Codigo = ImpostosMovProduto.CodigoImposto Inner Join TabMotivosIseIVA With (NoLock) On "
            "TabMotivosIseIVA.Codigo = ProdutosImpostos.MotivoIseIva Inner Join MovCliente With (NoLock) On "
            "MovCliente.Tipo = ImpostosMovProduto.Tipo And MovCliente.Numero = ImpostosMovProduto.Numero And "
            "MovCliente.Ano = ImpostosMovProduto.Ano Where IsNull(ImpostosMovProduto.TabIVA, '') = '' And "
            "MovCliente.NumDocAt = ? Group By ImpostosMovProduto.Tipo, ImpostosMovProduto.Numero, "
            "ImpostosMovProduto.Ano, MovCliente.Data, MovCliente.NumDocAT, ImpostosMovProduto.Produto, "
            "TabMotivosIseIVA.MotivoOficial, ImpostosMovProduto.CodigoImposto, TabMotivosIseIVA.Mencao Order By "
            "MotivoIseIva",
            {p.numDocAT});
        for (; !ri.eof(); ri.moveNext()) {
            std::string motivo = texto(ri, "MotivoIseIva");
            Currency valor = moeda(ri, "ValorImposto");
            // The key holds the direction that the document's allocation had, so taxes of
            // documents with opposite effects stay in separate entries.
            std::string chave = ChaveLinhaImposto("NS", r.regiao, "NS", motivo, p.sentido, Currency{}, "", "");
            bool achou = false;
            for (std::int32_t i = 0; i < r.com->NumImpostos(); ++i) {
                auto& l = r.com->Imposto(i);
                if (l.Chave != chave) continue;
                achou = true;
                l.Incidencia += valor.toDouble();
                l.AdicionaReferencia(p.numDocAT, p.data);
            }
            if (!achou) {
                std::int32_t i = r.com->AdicionaImposto(chave, valor.toDouble(), 0, "NS", r.regiao, "NS", 0, motivo,
                                                        p.sentido, "", 0);
                r.com->Imposto(i).AdicionaReferencia(p.numDocAT, p.data);
            }
        }
    }
}

// ---------------------------------------------------------------------------
// Answer record
// ---------------------------------------------------------------------------

bool ladoCliente(const Registo& r) { return r.modulo == "FC" || r.modulo == "CL"; }

// A registration that ended before anything was sent: why, on the header
// and in the log.
void registaFalha(Registo& r, std::int32_t codigo, const std::string& motivo) {
    // The time is the server's clock, or "" when it cannot be read; the failure is recorded either
    // way. The log row has an empty request text because nothing was sent.
    std::string quando = DataEnvioAT(r.trans);
    GuardaRespostaAT(r.trans, ladoCliente(r), r.tipo, r.numero, r.ano, false, codigo, motivo, quando);
    RegistaLogAT(r.conn, r.tipo, r.numero, r.ano, "", "O documento não foi comunicado à AT: " + motivo);
}

// Gives true for a failure, and also when the header row is not found. false means accepted by the
// authority, but also that nothing had to be sent: a class outside the lists, or self-billing
// without the customer's usable credentials.
bool regista(Registo& r, const std::string& SubUtilizador, const std::string& Password, std::int16_t TempoLimite,
             const std::string& Estabelecimento, const std::string& NIFEmpresa) {
    const std::string paisEmpresa = frame::ObtemCampo(r.conn, "ParamGeral", "PaisEmpresa", "", "");

    // First reading; an annulled document is read again from its copy.
    preencheMotivos(r);
    // The current row is read first because only its Estado tells whether the document is
    // annulled. In that case a client-side document is read from Log_MovCliente, and that copy
    // supplies all header values from then on.
    std::optional<Cabecalho> cab = leCabecalho(r, false);
    if (!cab) return true;
    if (cab->estado == "A") {
        preencheMotivos(r);
        cab = leCabecalho(r, ladoCliente(r));
        if (!cab) return true;
    }
    r.cab = *cab;
    r.regiao = frame::ObtemCampo(r.conn, "Armazens", "ClassificacaoIvaIsento", "Codigo", r.cab.armazem);

    // Self-billing: sent with the customer's own credentials, or not at all.
    bool autoFacturado = r.cab.autoFacturacao == 1;
    std::string sub = SubUtilizador, password = Password;
    if (autoFacturado) {
        // The type must name this very customer as the self-billing one, and both credentials must
        // be filled. Otherwise the document ends here without an answer record, as not meant to be
        // sent.
        if (r.cab.autoFactCliente != r.cab.cliente || apara(r.cab.webSub).empty() || apara(r.cab.webPassword).empty())
            return false;
        // The password is stored enciphered and cannot be used when it does not decipher. This is
        // logged but not written on the header, and the result is the same as for missing
        // credentials.
        auto pw = util::decifraTexto(Variant(r.cab.webPassword));
        if (!pw) {
            RegistaLogAT(r.conn, r.tipo, r.numero, r.ano, "",
                         "A password de comunicação com a AT do cliente " + r.cab.cliente +
                             " (WebSPassword) não pode ser decifrada; o documento não foi comunicado.");
            return false;
        }
        sub = r.cab.webSub;
        password = *pw;
    }

    if (r.modulo == "FC") leRelacionados(r);

    // These starting values must be set before the entry builders, which read the direction and
    // correct the totals.
    r.sentido = ObtemSentidoClassificacao(r.cab.classe);
    r.ivaTotal = r.cab.iva;
    r.liquido = r.cab.valorLiq;
    // TotalDoc is net of the tax withheld, which is added back: a document of 100.00 plus 23.00
    // VAT with 25.00 withheld has TotalDoc 98.00 and bruto 123.00.
    r.bruto = r.cab.totalDoc + r.cab.valorIRS;
    r.retencao = r.cab.valorIRS;
    r.tipoRetencao = r.cab.tipoRetencao;

    // The lists are joined as text, so each must end in the separator, as "RC;" does. Any other
    // class is not registered through this path and is no failure.
    if (!ClasseNaLista(r.cab.classe, ListaTiposFaturacao() + ListaTiposConferencia() + "RC;")) return false;

    // The tax entries, then the values of the request.
    try {
        r.com = ATComunicacaoFatura::Cria();
    } catch (const AutomationError& e) {
        // Without the component nothing can be sent; its own error number is kept, so the header
        // shows the cause.
        registaFalha(r, e.number(), "Não foi possível criar o componente de comunicação com a AT: " + e.description());
        return true;
    }
    auto util = ATComunicacaoUtil::Cria();
    try {
        // The order matters: header entries first, then lines and other taxes that take from or
        // add to them, and the clean-up last. A receipt of module CL has no clean-up, as its
        // entries do not come from the header.
        entradasCabecalho(r);
        if (r.modulo == "FC") {
            entradasLinhas(r);
            entradasOutrosImpostos(r);
            limpeza(r);
        } else if (r.cab.classe == "RC" && r.modulo == "CL") {
            entradasIvaCaixa(r);
            // The net value of a receipt is what remains of the gross after the VAT of its
            // allocations: 123.00 less 23.00 gives 100.00. It must follow entradasIvaCaixa, which
            // works out ivaTotal.
            r.liquido = r.bruto - r.ivaTotal;
        } else {
            entradasImpostosTrabalho(r);
            limpeza(r);
        }
    } catch (const FalhaRegisto& e) {
        // Nothing has been sent yet, so the reason is recorded and the caller told of a failure;
        // the entries built so far are dropped with the component.
        registaFalha(r, erroRegisto::NaoConstruido, e.what());
        return true;
    } catch (const AutomationError& e) {
        registaFalha(r, erroRegisto::NaoConstruido, "Os impostos do documento não puderam ser lidos: " + db::answerText(e));
        return true;
    }

    // The request carries "0" for a document without ATCUD, never an empty text.
    std::string atcud = apara(r.cab.atcud).empty() ? "0" : r.cab.atcud;
    r.com->Timeout = TempoLimite;
    // This one company number makes the registration a test; the flag also chooses the client
    // certificate.
    bool teste = NIFEmpresa == "599999990";
    std::string serie = taxauthority::SerieCertificadoCliente(teste);
    std::string serieAdicional = taxauthority::SerieCertificadoAdicional();
    // Rounded once, after all entries are built, so the cents of single lines do not add up to a
    // difference. Stamp duty joins the rounded VAT below: 23.00 and 4.00 give 27.00 payable.
    Currency liquido = util::Arredonda(r.liquido, 2, 1);
    Currency iva = util::Arredonda(r.ivaTotal, 2, 1);
    Currency bruto = util::Arredonda(r.bruto, 2, 1);
    double impostoAPagar = (iva + r.seloTotal).toDouble();
    std::string cae = apara(r.cab.cae).empty() ? "00000" : r.cab.cae;
    // Takes the 1st, 11th, 21st and 31st characters of the hash. A shorter one gives fewer: 15
    // characters give two, and an empty hash gives "".
    std::string hashChars;
    for (std::size_t i : {0u, 10u, 20u, 30u})
        if (i < r.cab.hash.size()) hashChars += r.cab.hash[i];
    // In self-billing the customer issues the document in the supplier's name, so the number on
    // the document goes as issuer and the company's own as customer, together with the company's
    // country. A normal state "N" is then sent as "S"; other states, such as "A", are sent
    // unchanged.
    std::string nifEmitente = autoFacturado ? r.cab.contribuinte : NIFEmpresa;
    std::string nifCliente = autoFacturado ? NIFEmpresa : r.cab.contribuinte;
    std::string paisCliente = autoFacturado ? paisEmpresa : r.cab.pais;
    std::string estado = autoFacturado && r.cab.estado == "N" ? "S" : r.cab.estado;

    bool resultado = true;
    // Limits the loop to two rounds: one sending and at most one repetition.
    bool repetido = false;
    std::shared_ptr<taxauthority::ATResultadoFatura> resposta;
    for (;;) {
        resposta = r.com->Regista(teste, serie, serieAdicional, autoFacturado ? "6281" : "9173", nifEmitente, sub,
                                  password, "1.04_01", Estabelecimento, r.cab.numDocAT, atcud, r.cab.data,
                                  r.cab.classe, r.cab.autoFacturacao, nifCliente, paisCliente, estado,
                                  r.cab.estadoData, hashChars, r.cab.ivaCaixa, 0, cae, r.cab.dataSys, impostoAPagar,
                                  liquido.toDouble(), bruto.toDouble(), r.tipoRetencao, r.retencao.toDouble());
        // Taken after the call returns, so each round stores the time of its own answer.
        std::string quando = DataEnvioAT(r.trans);
        if (!resposta) {
            // No answer: the component's failure, never a silent code 0.
            auto e = r.com->UltimoErro();
            // Code 0 means accepted further on and on the header, so a failure without a number
            // gets one of its own.
            if (e.Numero == 0) e.Numero = erroRegisto::SemResposta;
            if (e.Descricao.empty()) e.Descricao = "A AT não respondeu ao registo do documento.";
            // A cash-VAT receipt without allocations has no entry for the service
            // to take: the same explanation as when the authority refuses it.
            if (e.Numero == taxauthority::erro::PedidoInvalido && r.com->NumImpostos() == 0 && r.cab.classe == "RC")
                e.Descricao = "Atribuições não definidas para Recibo de Iva de Caixa. Efetue a atribuição e tente "
                              "novamente/ " +
                              e.Descricao;
            GuardaRespostaAT(r.trans, ladoCliente(r), r.tipo, r.numero, r.ano, false, e.Numero, e.Descricao, quando);
            // What was sent and whatever came back are kept, never lost.
            RegistaLogAT(r.conn, r.tipo, r.numero, r.ano, r.com->UltimoEnviado(),
                         TextoSemRespostaAT(!r.com->UltimoEnviado().empty(), e.Numero, e.Descricao,
                                            r.com->UltimoRecebido()));
            return true;
        }
        if (resposta->CodigoRetorno != 0) {
            // Explains the refusal with its likely cause before the authority's text: an entry at
            // rate 0, other taxes included, that lacks an exemption reason. The first one found is
            // enough, and the break keeps the hint from being added twice.
            for (std::int32_t i = 0; i < r.com->NumImpostos(); ++i) {
                const auto& l = r.com->Imposto(i);
                if (l.Taxa == 0 && l.MotivoIse.empty()) {
                    resposta->MensagemRetorno = "Motivo de Isenção do IVA não preenchido. Analise IVA e outros "
                                                "impostos do documento e tente novamente/ " +
                                                resposta->MensagemRetorno;
                    break;
                }
            }
            if (r.com->NumImpostos() == 0 && r.cab.classe == "RC")
                resposta->MensagemRetorno = "Atribuições não definidas para Recibo de Iva de Caixa. Efetue a "
                                            "atribuição e tente novamente/ " +
                                            resposta->MensagemRetorno;
            resultado = true;
            // Stored before deciding on a repetition, so the header shows the refusal even if the
            // second round does not complete; the answer of that round is then written in its
            // place.
            GuardaRespostaAT(r.trans, ladoCliente(r), r.tipo, r.numero, r.ano, false, resposta->CodigoRetorno,
                             resposta->MensagemRetorno, quando);
            int c = resposta->CodigoRetorno;
            // Only these three answers are worth another attempt, and only once; with any other
            // code the refusal is final.
            if ((c == 9 || c == 10 || c == 11) && !repetido) {
                util->PreparaNovaTentativa();
                repetido = true;
                continue;
            }
            break;
        }
        // From here on the document counts as registered, and nothing that follows in this method
        // sets the result back to a failure.
        resultado = false;
        GuardaRespostaAT(r.trans, ladoCliente(r), r.tipo, r.numero, r.ano, true, 0, resposta->MensagemRetorno,
                         quando);
        break;
    }
    if (!apara(resposta->TextoEnviado).empty() || !apara(resposta->TextoRecebido).empty())
        RegistaLogAT(r.conn, r.tipo, r.numero, r.ano, resposta->TextoEnviado, resposta->TextoRecebido);

    // Every working document this invoice's lines came from is now invoiced.
    if (resposta->CodigoRetorno == 0) {
        // Splits the key from the right, as Tipo has no fixed width: "OR000001232024" gives ano
        // "2024", numero "00000123" and tipo "OR". A key under 12 characters cannot hold the two
        // fixed parts and is passed over.
        for (const auto& [chave, doc] : r.relacionados) {
            if (doc.numDocAT.empty() || chave.size() < 12) continue;
            std::string ano = chave.substr(chave.size() - 4);
            std::string numero = chave.substr(chave.size() - 12, 8);
            std::string tipo = chave.substr(0, chave.size() - 12);
            // Receives the text of the state change, which is not used, and the result is ignored
            // too: a refusal for a working document does not alter the invoice's own result.
            std::string msg;
            (void)ComunicaEstadoDocumentoAT(r.trans, tipo, numero, ano, msg, "F", r.cab.dataSys);
        }
    }
    return resultado;
}

} // namespace

// Gives the direction that all entries of a document start from. The comparison is exact, and a
// class not in the table, including an empty one, counts as "D".
std::string ObtemSentidoClassificacao(std::string_view c) {
    static const std::pair<const char*, const char*> tabela[] = {
        {"FT", "C"}, {"FS", "C"}, {"FR", "C"}, {"ND", "C"}, {"NC", "D"}, {"VD", "C"}, {"TV", "C"},
        {"TD", "D"}, {"AA", "C"}, {"DA", "D"}, {"CM", "C"}, {"CC", "D"}, {"FC", "C"}, {"FO", "C"},
        {"NE", "C"}, {"OU", "C"}, {"OR", "C"}, {"PF", "C"}, {"DC", "C"}, {"RG", "C"}, {"RC", "C"}};
    for (const auto& [classe, sentido] : tabela)
        if (c == classe) return sentido;
    return "D";
}

// Decides which amounts are declared together, so every builder must give the parts in the same
// form. The rate is rounded to two decimals first: 22.999 and 23 lead to the same key. The parts
// are joined without separators, and the key serves only for comparison, never to be taken apart.
std::string ChaveLinhaImposto(std::string_view TaxType, std::string_view TaxCountryRegion, std::string_view TaxCode,
                              std::string_view MotivoIse, std::string_view Sentido, Currency Taxa,
                              std::string_view DataImposto, std::string_view Referencia) {
    std::string taxa = apara(gEDiv().FDNum(util::Arredonda(Taxa, 2, 1), 2));
    std::string k;
    for (auto p : {TaxType, TaxCountryRegion, TaxCode, MotivoIse, Sentido}) k += p;
    k += taxa;
    k += DataImposto;
    k += Referencia;
    return k;
}

// Lets no exception out: each ends as true, the failure result, after an attempt to record the
// reason. A caller in the middle of its own transaction can therefore go on and decide for itself.
bool ComunicaFaturaAT(db::Connection& ConnTrans, db::Connection& Conn, const std::string& Tipo,
                      const std::string& Numero, const std::string& Ano, const std::string& SubUtilizador,
                      const std::string& Password, std::int16_t TempoLimite, const std::string& Estabelecimento,
                      const std::string& Modulo, const std::string& NIFEmpresa) {
    // The two connections change places: Registo takes the reading one first, while this function
    // receives the transaction's first. Both have the same type, so the compiler would not notice
    // an exchange.
    Registo r(Conn, ConnTrans);
    r.tipo = Tipo;
    r.numero = Numero;
    r.ano = Ano;
    r.modulo = Modulo;
    try {
        return regista(r, SubUtilizador, Password, TempoLimite, Estabelecimento, NIFEmpresa);
    } catch (const FalhaRegisto& e) {
        // Recording can fail for the same cause as the registration, for instance a lost
        // connection; such a second error is dropped so that the caller still gets its result.
        try {
            registaFalha(r, erroRegisto::NaoConstruido, e.what());
        } catch (...) {
        }
        return true;
    } catch (const std::exception& e) {
        // A statement that failed: why, on the header and in the log; the caller goes on.
        try {
            // Reached by errors outside regista's own handlers, such as a failing header query or
            // a statement that fails after sending. The text of the error is kept with the
            // document.
            registaFalha(r, erroRegisto::NaoConstruido, std::string("O registo do documento na AT falhou: ") + db::answerText(e));
        } catch (...) {
        }
        return true;
    } catch (...) {
        // Something that is not a standard exception has no text to record, so only the result
        // tells of the failure.
        return true;
    }
}

} // namespace wcv::authority
