// Docs.CreatePDF and Docs.OrderCreatePDF end to end: documents printed through
// their layouts into PDF files of the host's folder, read back with pdftotext.
// The finalized invoices, receipts and working documents are fixture rows
// written straight into the database.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <fstream>
#include <thread>

#include <nlohmann/json.hpp>

#include "output/document_print.hpp"
#include "output_fixture.hpp"
#include "support/path_swapper.hpp"
#include "platform/signing/test_key.hpp"
#include "platform/settings/settings.hpp"
#include "util/scoped_settings.hpp"
#include "wcorvelin/wcorvelin.h"

namespace wcv::output::testing {
namespace {

namespace fs = std::filesystem;
using print::testing::TempDir;

class CreatePdf : public OutputDb {};

TEST_F(CreatePdf, FinalizedInvoiceByKeyAndByDocIdIntoTheHostsFolder) {
    fatura("00000012", 3, "6F9619FF-8B86-D011-B42D-00C04FC964FF");
    TempDir dir;
    const std::string porChave = createPdf("FA000000122024", dir.file(""));
    EXPECT_EQ(porChave, (fs::path(dir.file("")) / "FA_00000012_2024.pdf").string());
    ASSERT_TRUE(fs::exists(porChave));
    const std::string text = pdfText(porChave);
    EXPECT_NE(text.find("FA 2024/00000012"), std::string::npos) << text;
    EXPECT_NE(text.find("Cliente O'Brien, Lda"), std::string::npos);
    EXPECT_NE(text.find("ART003"), std::string::npos);
    EXPECT_NE(text.find("184,50"), std::string::npos);

    // Found through the DocID of its lines; the folder text without a final
    // separator still holds the file.
    std::string semBarra = dir.file("");
    while (!semBarra.empty() && semBarra.back() == '/') semBarra.pop_back();
    fs::remove(porChave);
    const std::string porDocId = createPdf("6F9619FF-8B86-D011-B42D-00C04FC964FF", semBarra);
    EXPECT_EQ(porDocId, (fs::path(semBarra) / "FA_00000012_2024.pdf").string());
    EXPECT_TRUE(fs::exists(porDocId));
    // No temporary file of the print is left behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(semBarra), fs::directory_iterator{}), 1);
}

TEST_F(CreatePdf, SecondCopyWithoutItsOwnLayoutUsesTheFirstAndIsNamed2v) {
    fatura("00000012", 1);
    exec("Update TabTipoMov Set ImpDoc2Via = '' Where Codigo = 'FA'");
    TempDir dir;
    const std::string pdf = createPdf("FA000000122024", dir.file(""), true);
    EXPECT_EQ(fs::path(pdf).filename(), "FA_00000012_2024_2v.pdf");
    ASSERT_TRUE(fs::exists(pdf));
    EXPECT_NE(pdfText(pdf).find("FA 2024/00000012"), std::string::npos);
    EXPECT_EQ(pdfText(pdf).find("2.ª via"), std::string::npos);
}

TEST_F(CreatePdf, SecondCopyPrintsItsOwnLayout) {
    fatura("00000012", 1);
    TempDir dir;
    const std::string pdf = createPdf("FA000000122024", dir.file(""), true);
    ASSERT_TRUE(fs::exists(pdf));
    EXPECT_NE(pdfText(pdf).find("2.ª via"), std::string::npos) << pdfText(pdf);
}

TEST_F(CreatePdf, AnExistingFileIsReplacedOnlyByANewPrint) {
    fatura("00000012", 1);
    TempDir dir;
    const std::string alvo = dir.file("FA_00000012_2024.pdf");
    { std::ofstream(alvo) << "antigo"; }
    EXPECT_EQ(createPdf("FA000000122024", dir.file("")), alvo);
    EXPECT_NE(pdfText(alvo).find("FA 2024/00000012"), std::string::npos);

    // A later print refused by the checks before printing (the layout was
    // changed after its checksum was stored) answers the empty text and
    // leaves the earlier file as it was, instead of copying a stale one.
    { std::ofstream(alvo) << "antigo"; }
    exec("Update PCampos Set x = x + 1 Where CodigoDoc = 'FAT01' And FieldID = 'MovCliente.Descricao'");
    EXPECT_EQ(createPdf("FA000000122024", dir.file("")), "");
    std::ifstream in(alvo);
    std::string conteudo((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(conteudo, "antigo");
    // The activity log says which check refused the document, and on what.
    const std::string log = scalar("Select Group_Concat(Concat(Modulo, ': ', Observa), ' | ') From LogGeral");
    EXPECT_NE(log.find("documento FA 2024/00000012: verificação 2 (soma de controlo do layout)"), std::string::npos)
        << log;
    EXPECT_NE(log.find("\"FAT01\""), std::string::npos) << log;

    // The print is written straight into the host's folder: a print that
    // fails after its file was written (the company asks for a signature its
    // certificate cannot give) leaves the earlier file as it was and no
    // temporary file beside it.
    exec("Update PCampos Set x = x - 1 Where CodigoDoc = 'FAT01' And FieldID = 'MovCliente.Descricao'");
    exec("Update ParamGeral Set EMail_CertificaPDF = 1, EMail_FicheiroCertificado = 'nao e um certificado'");
    EXPECT_EQ(createPdf("FA000000122024", dir.file("")), "");
    std::ifstream depois(alvo);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(depois)), {}), "antigo");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.file("")), fs::directory_iterator()), 1);
    EXPECT_NE(scalar("Select Group_Concat(Observa, ' | ') From LogGeral").find("The PDF was not signed"),
              std::string::npos);

    // Without the signature asked, the print replaces the file.
    exec("Update ParamGeral Set EMail_CertificaPDF = 0");
    EXPECT_EQ(createPdf("FA000000122024", dir.file("")), alvo);
    EXPECT_NE(pdfText(alvo).find("FA 2024/00000012"), std::string::npos);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.file("")), fs::directory_iterator()), 1);
}

// The host's file is made as any new file of the process (0666 less the
// umask), still atomically; `[paths] pdf_mode` narrows it, never widens it.
TEST_F(CreatePdf, TheFileTakesTheUmasksPermissionsNarrowedByTheSetting) {
    fatura("00000012", 1);
    struct Case {
        mode_t umask;
        const char* setting;
        fs::perms expected;
    };
    using P = fs::perms;
    const Case cases[] = {
        {022, "", P::owner_read | P::owner_write | P::group_read | P::others_read},
        {027, "", P::owner_read | P::owner_write | P::group_read},
        {002, "", P::owner_read | P::owner_write | P::group_read | P::group_write | P::others_read},
        {022, "0640", P::owner_read | P::owner_write | P::group_read},
        {002, "0600", P::owner_read | P::owner_write},
        {077, "0666", P::owner_read | P::owner_write},
        {022, "rw-r-----", P::owner_read | P::owner_write | P::group_read | P::others_read}, // not octal: ignored
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.umask) + " " + c.setting);
        test::ScopedSettings settings(wcv::testing::testKey().settingsText +
                                      "[keys]\nChaveCifraGeral=k0a1b2c3d4e5f6g7h\n[paths]\npdf_mode=" + c.setting +
                                      "\n");
        TempDir dir;
        const mode_t old = ::umask(c.umask);
        const std::string pdf = createPdf("FA000000122024", dir.file(""));
        ::umask(old);
        ASSERT_FALSE(pdf.empty());
        EXPECT_EQ(fs::status(pdf).permissions(), c.expected);
        EXPECT_EQ(std::distance(fs::directory_iterator(dir.file("")), fs::directory_iterator()), 1)
            << "no temporary file left";
    }
}

TEST_F(CreatePdf, RefusalsAnswerTheEmptyText) {
    fatura("00000012", 1);
    exec("Insert Into MovProduto (Tipo, Numero, Ano, Codigo, DocID) Values ('FA', '', '2024', 'X', 'RASCUNHO')");
    TempDir dir;
    EXPECT_EQ(createPdf("FA000000992024", dir.file("")), "");   // no such document
    EXPECT_EQ(createPdf("RASCUNHO", dir.file("")), "");         // a draft has no header
    EXPECT_EQ(createPdf("FA000000122024", dir.file("nao/existe")), ""); // missing folder
    EXPECT_EQ(createPdf("FA000000122024", ""), "");
    EXPECT_TRUE(fs::is_empty(dir.file("")));

    // A null type column of the header is read as an empty text, not a crash.
    exec("Update TabTipoMov Set ImpDoc = Null Where Codigo = 'FA'");
    EXPECT_EQ(createPdf("FA000000122024", dir.file("")), "");

    std::string id = "FA000000122024", d = dir.file(""), prn;
    bool s = false;
    EXPECT_EQ(docs.CreatePDF(server(), "sa", "secret", "NaoExiste", id, d, s, prn), "Erro ao ler a configuração do serviço.");
}

// Through the C entry the empty text comes with its reason beside it; a
// file printed comes without one.
TEST_F(CreatePdf, EmptyAnswersCarryTheirReasonThroughTheCEntry) {
    fatura("00000012", 1);
    TempDir dir;
    const auto call = [&](const std::string& id, const std::string& folder) {
        const nlohmann::json request = {{"call", "Docs.CreatePDF"},
                                        {"args", {server(), "sa", "secret", kDatabase, id, folder, false, ""}}};
        std::unique_ptr<char, void (*)(char*)> out(wcorvelin_call(request.dump().c_str()), &wcorvelin_free);
        return nlohmann::json::parse(out.get());
    };
    struct Case {
        const char* what;
        std::string id, folder, reason;
    };
    const Case cases[] = {
        {"missing folder", "FA000000122024", dir.file("nao/existe"),
         "A pasta de destino não existe: " + dir.file("nao/existe")},
        {"no such document", "FA000000992024", dir.file(""), "there is no document \"FA000000992024\""},
        {"printed", "FA000000122024", dir.file(""), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const nlohmann::json answer = call(c.id, c.folder);
        ASSERT_TRUE(answer.contains("result")) << answer.dump();
        if (c.reason.empty()) {
            EXPECT_NE(answer["result"], "") << answer.dump();
            EXPECT_FALSE(answer.contains("reason")) << answer.dump();
            continue;
        }
        EXPECT_EQ(answer["result"], "");
        EXPECT_NE(answer.value("reason", std::string()).find(c.reason), std::string::npos) << answer.dump();
    }
}

TEST_F(CreatePdf, ReceiptThroughTheWorkTables) {
    fatura("00000012", 2);
    fatura("00000013", 1);
    recibo("00000001", {{"00000012", 123.0}, {"00000013", 20.0}});
    TempDir dir;
    const std::string pdf = createPdf("RE000000012024", dir.file(""));
    ASSERT_EQ(fs::path(pdf).filename(), "RE_00000001_2024.pdf") << scalar("Select Group_Concat(Observa, ' | ') From LogGeral");
    const std::string text = pdfText(pdf);
    EXPECT_NE(text.find("Recibo"), std::string::npos) << text;
    EXPECT_NE(text.find("RE 2024/00000001"), std::string::npos);
    EXPECT_NE(text.find("FA 00000012"), std::string::npos);
    EXPECT_NE(text.find("FA 00000013"), std::string::npos);
    EXPECT_NE(text.find("143,00"), std::string::npos); // total received
    // What this receipt paid of each, not the balance left: a reprint after
    // later payments is the same page.
    EXPECT_NE(text.find("123,00"), std::string::npos);
    EXPECT_NE(text.find("20,00"), std::string::npos);
    EXPECT_EQ(text.find("41,50"), std::string::npos);
    EXPECT_EQ(text.find("Em aberto"), std::string::npos);
    // The QR code is stored by the checks before the first print.
    EXPECT_EQ(scalar("Select QRCode From MovCliente Where Tipo = 'RE'").rfind("A:", 0), 0u);
    // The attribution text is written once, at the first print.
    EXPECT_EQ(scalar("Select Atribuicoes From MovCliente Where Tipo = 'RE'"), "FA 2024/00000012; FA 2024/00000013");
    // The print's rows of the work tables are gone afterwards.
    EXPECT_EQ(scalar("Select Count(*) From TransaAtrib"), "0");
    EXPECT_EQ(scalar("Select Count(*) From recibos"), "0");
    // A second print of the receipt and of the invoice it paid.
    EXPECT_EQ(createPdf("RE000000012024", dir.file(""), true), dir.file("RE_00000001_2024_2v.pdf"));
    EXPECT_EQ(createPdf("FA000000122024", dir.file("")), dir.file("FA_00000012_2024.pdf"));
}

TEST_F(CreatePdf, ReceiptWithALayoutNotMadeForReceiptsIsRefused) {
    fatura("00000012", 1);
    recibo("00000001", {{"00000012", 61.5}});
    exec("Update TabTipoMov Set ImpDoc = 'FAT01' Where Codigo = 'RE'");
    TempDir dir;
    EXPECT_EQ(createPdf("RE000000012024", dir.file("")), "");
    EXPECT_EQ(RecusaReciboNaoDefinido("FAT01"),
              "CONTROLO DE IMPRESSÃO DE RECIBOS: O Documento de impressão [FAT01] não está definido como "
              "Recibo.\r\nFavor de contactar o Supervisor ou o fornecedor do programa.");
    // A receipt layout without any of the four print-date/print-total fields.
    exec("Update TabTipoMov Set ImpDoc = 'REC01' Where Codigo = 'RE'");
    exec("Update PCampos Set FieldID = 'recibos.Data' Where CodigoDoc = 'REC01' And FieldID In ('Recibos.DataPrint', "
         "'Recibos.TotalGeralPrint')");
    EXPECT_EQ(createPdf("RE000000012024", dir.file("")), "");
    EXPECT_TRUE(fs::is_empty(dir.file("")));
}

TEST_F(CreatePdf, TwoReceiptsPrintedAtOnceEachShowTheirOwnDocuments) {
    fatura("00000012", 1);
    fatura("00000013", 1);
    recibo("00000001", {{"00000012", 61.5}});
    recibo("00000002", {{"00000013", 61.5}});
    TempDir dir;
    std::string a, b;
    std::thread t1([&] { a = createPdf("RE000000012024", dir.file("")); });
    std::thread t2([&] {
        Docs outra;
        std::string i = "RE000000022024", d = dir.file(""), prn;
        bool s = false;
        b = outra.CreatePDF(server(), "sa", "secret", kDatabase, i, d, s, prn);
    });
    t1.join();
    t2.join();
    ASSERT_FALSE(a.empty());
    ASSERT_FALSE(b.empty());
    const std::string ta = pdfText(a), tb = pdfText(b);
    EXPECT_NE(ta.find("FA 00000012"), std::string::npos);
    EXPECT_EQ(ta.find("FA 00000013"), std::string::npos);
    EXPECT_NE(tb.find("FA 00000013"), std::string::npos);
    EXPECT_EQ(tb.find("FA 00000012"), std::string::npos);
}

// The working document made from a customer order, printed with the layout
// of the order settings. The order tables are made here when the schema
// does not hold them yet.
class OrderPdf : public OutputDb {
protected:
    void SetUp() override {
        OutputDb::SetUp();
        exec("Create Table If Not Exists CliMovEnc (NumRegisto INTEGER PRIMARY KEY AUTOINCREMENT, NumEnc "
             "nvarchar(10))");
        coluna("CliMovEnc", "Tipo", "nvarchar(10)");
        coluna("CliMovEnc", "DataPedido", "nvarchar(10)");
        coluna("MovProcessos", "OrigemNumero", "nvarchar(10)");
        coluna("MovProcessos", "OrigemData", "nvarchar(10)");
        coluna("MovProcessos", "Descricao", "nvarchar(100)");
        layout("ENC01", {{"MainTable", Variant(std::string("MovProcessos"))},
                         {"TPapelSt", Variant(std::int32_t(1))},
                         {"OriPort", Variant(std::int32_t(1))},
                         {"LinhaInicial", Variant(std::int32_t(60))},
                         {"AlturaLinhas", Variant(std::int32_t(150))},
                         {"saltolinhas", Variant(std::int32_t(5))},
                         {"Imagem", Variant(std::string())}});
        elemento("ENC01", {{"PosDoc", Variant(std::int32_t(0))}, {"Tipo", Variant(std::int32_t(0))},
                           {"x", Variant(std::int32_t(10))}, {"y", Variant(std::int32_t(15))},
                           {"FieldID", Variant(std::string("Encomenda"))}, {"Comprimento", Variant(60.0)},
                           {"FName", Variant(std::string("Arial"))}, {"FSize", Variant(std::int32_t(12))}});
        elemento("ENC01", {{"PosDoc", Variant(std::int32_t(0))}, {"Tipo", Variant(std::int32_t(1))},
                           {"x", Variant(std::int32_t(10))}, {"y", Variant(std::int32_t(25))},
                           {"FieldID", Variant(std::string("Concat(MovProcessos.Tipo, ' ', MovProcessos.Numero)"))},
                           {"Comprimento", Variant(80.0)}, {"FName", Variant(std::string("Arial"))},
                           {"FSize", Variant(std::int32_t(10))}});
        ASSERT_EQ(print::layout::GuardaControloLayouts(conn), 1);
        exec("Insert Into configenc (TipoPapelCli) Values ('ENC01')");
        tipoMov("ENC", "EN", 0, ""); // orders module
        exec("Insert Into CliMovEnc (NumEnc, Tipo, DataPedido) Values ('0000000007', 'ENC', '2024-05-02')");
        exec("Insert Into CliMovEnc (NumEnc, Tipo, DataPedido) Values ('0000000008', 'ENC', '2024-05-03')");
        exec("Insert Into MovProcessos (Tipo, Numero, Ano, Data, Entidade, OrigemNumero, OrigemData, Estado) Values "
             "('ENC', '0000000031', '2024', '2024-05-02', 'C1', '0000000007', '2024-05-02', 'N')");
    }
    std::string orderPdf(const std::string& id, const std::string& dir, bool segunda = false) {
        std::string i = id, d = dir, prn;
        bool s = segunda;
        return docs.OrderCreatePDF(server(), "sa", "secret", kDatabase, i, d, s, prn);
    }
};

TEST_F(OrderPdf, WorkingDocumentOfAnOrder) {
    TempDir dir;
    const std::string pdf = orderPdf("0000000007", dir.file(""), true);
    ASSERT_EQ(fs::path(pdf).filename(), "ENC_0000000031_2024_2v.pdf");
    const std::string text = pdfText(pdf);
    EXPECT_NE(text.find("Encomenda"), std::string::npos) << text;
    EXPECT_NE(text.find("ENC 0000000031"), std::string::npos);
}

// The host's file is never a file of the installation: a hard or symbolic
// link to the settings or the company database file standing under the
// document's file name, in the folder named plainly, through "..", through a
// link to the folder or through /proc/self/root, is neither written nor
// replaced; the call answers the empty text and logs why.
TEST_F(OrderPdf, TheHostsFileIsNeverAFileOfTheInstallation) {
    const fs::path protectedFiles[] = {fs::canonical(settings::settingsPath()),
                                       fs::canonical(folder / (std::string(kDatabase) + ".sqlite"))};
    struct Call {
        const char* name;
        const char* file;
        std::function<std::string(const std::string&)> run;
    };
    fatura("00000012", 1);
    const Call calls[] = {
        {"CreatePDF", "FA_00000012_2024.pdf", [&](const std::string& d) { return createPdf("FA000000122024", d); }},
        {"OrderCreatePDF", "ENC_0000000031_2024.pdf", [&](const std::string& d) { return orderPdf("0000000007", d); }},
    };
    for (const fs::path& real : protectedFiles)
        for (const Call& call : calls)
            for (const char* link : {"hard", "symbolic"}) {
                TempDir dir;
                fs::create_directories(dir.path / "sub");
                const fs::path target = dir.path / call.file;
                std::error_code ec;
                if (std::string(link) == "hard") fs::create_hard_link(real, target, ec);
                else fs::create_symlink(real, target, ec);
                ASSERT_FALSE(ec) << ec.message();
                fs::create_directory_symlink(dir.path, dir.path / "sub" / "pasta");
                const std::uintmax_t size = fs::file_size(real);
                struct stat before {};
                ASSERT_EQ(::stat(real.c_str(), &before), 0);
                for (const std::string& folderName :
                     {dir.path.string(), (dir.path / "sub" / "..").string(), (dir.path / "sub" / "pasta").string(),
                      "/proc/self/root" + fs::canonical(dir.path).string()}) {
                    SCOPED_TRACE(std::string(call.name) + " " + link + " link to " + real.string() + " in " +
                                 folderName);
                    EXPECT_EQ(call.run(folderName), "");
                    struct stat after {};
                    ASSERT_EQ(::stat(target.c_str(), &after), 0);
                    EXPECT_EQ(after.st_ino, before.st_ino); // the link is still there, not replaced
                    EXPECT_EQ(fs::file_size(real), size);
                }
                EXPECT_NE(scalar("Select Group_Concat(Observa, ' | ') From LogGeral").find("is never written"),
                          std::string::npos);
            }
}

// The host's folder may be written by others: a thread swaps every file the
// print makes there (the hidden file being written, and the document's own
// name) for a symbolic link to a file outside, as fast as it sees them. The
// prints write through the descriptors they created and rename within the
// folder's descriptor, so the outside file is never written, truncated or
// replaced, and whatever name a print's file ended under, it is whole.
TEST_F(OrderPdf, LinksSwappedForTheFilesOfTheHostsFolderLeadNowhere) {
    fatura("00000012", 1);
    TempDir host, fora;
    const fs::path pasta = fs::path(host.file(""));
    const fs::path sentinela = fs::path(fora.file("")) / "sentinela.pdf";
    const std::string intocavel = "nunca escrito";
    std::ofstream(sentinela) << intocavel;
    int answered = 0;
    {
        wcv::testing::PathSwapper swapper([&] {
            std::error_code ec;
            for (auto it = fs::directory_iterator(pasta, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
                const std::string name = it->path().filename().string();
                if (name.starts_with(".lnk-")) continue;
                const fs::path link = pasta / (".lnk-" + name);
                std::error_code ignored;
                fs::create_symlink(sentinela, link, ignored);
                wcv::testing::PathSwapper::exchange(it->path(), link);
            }
        });
        for (int round = 0; round < 30; ++round) {
            const std::string a = createPdf("FA000000122024", pasta.string());
            const std::string b = orderPdf("0000000007", pasta.string());
            EXPECT_TRUE(a.empty() || a == (pasta / "FA_00000012_2024.pdf").string()) << a;
            EXPECT_TRUE(b.empty() || b == (pasta / "ENC_0000000031_2024.pdf").string()) << b;
            answered += !a.empty() + !b.empty();
            ASSERT_EQ(fs::file_size(sentinela), intocavel.size()) << "round " << round;
        }
    }
    std::ifstream in(sentinela);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), {}), intocavel);
    // Every file the prints made is a whole PDF, whatever name it ended under.
    for (const auto& entry : fs::directory_iterator(pasta)) {
        if (fs::is_symlink(entry.symlink_status())) continue;
        std::ifstream pdf(entry.path(), std::ios::binary);
        std::string head(5, '\0');
        pdf.read(head.data(), 5);
        EXPECT_EQ(head, "%PDF-") << entry.path();
    }
    // Without the swapper both prints answer their file again.
    for (const auto& entry : fs::directory_iterator(pasta))
        if (fs::is_symlink(entry.symlink_status())) fs::remove(entry.path());
    EXPECT_EQ(createPdf("FA000000122024", pasta.string()), (pasta / "FA_00000012_2024.pdf").string());
    EXPECT_EQ(orderPdf("0000000007", pasta.string()), (pasta / "ENC_0000000031_2024.pdf").string());
    RecordProperty("answered_under_swapping", answered);
}

TEST_F(OrderPdf, NoFileNoPath) {
    TempDir dir;
    EXPECT_EQ(orderPdf("0000000008", dir.file("")), ""); // not converted into a working document
    // The layout printer writes nothing (its layout is gone): no path.
    exec("Delete From configenc");
    EXPECT_EQ(orderPdf("0000000007", dir.file("")), "");
    EXPECT_TRUE(fs::is_empty(dir.file("")));
}

} // namespace
} // namespace wcv::output::testing
