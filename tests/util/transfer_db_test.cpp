/*
 * Moves files into and out of binary and text columns and runs statements with bound values, on an
 * SQLite database created for each test. A typical test writes a file with the fixture's helpers,
 * passes it to a transfer function and reads the column back through a recordset to compare the
 * bytes. Refusals matter as much as successes: tests check whether a call returns false or throws,
 * and that rows and files are left as expected. The last test repeats the main steps through the
 * shared utility object.
 */
#include <gtest/gtest.h>

#include <sqlite3.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/db/db.hpp"
#include "util/ediv.hpp"
#include "util/picture.hpp"
#include "util/statement_texts.hpp"
#include "util/transfer.hpp"
#include "wcorvelin/automation.hpp"

using namespace wcv;
using namespace wcv::util;
namespace fs = std::filesystem;

namespace {

// An embedded database of its own with the tables whose columns travel.
class TransferDb : public ::testing::Test {
protected:
    // The directory name holds the process id and the test name, so tests running side by side do
    // not share a database. Remains of an earlier run are deleted first.
    void SetUp() override {
        dir = fs::temp_directory_path() /
              ("wcv-xfer-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
        sqlite3* raw = nullptr;
        ASSERT_EQ(sqlite3_open((dir / "t.sqlite").c_str(), &raw), SQLITE_OK);
        // The raw handle is closed before the connection opens the same database by directory and
        // name.
        sqlite3_close(raw);
        conn.open("sqlite:" + dir.string(), "", "", "t");
        conn.execute("Create Table Produtos (Codigo nvarchar(15) Primary Key, Descricao nvarchar(50), Foto image)");
        conn.execute("Create Table PCampos (ID int Primary Key, Imagem image)");
        conn.execute("Create Table ParamGeral (NumRegisto int Primary Key, EMail_FicheiroCertificado image)");
        conn.execute("Create Table Notas (ID int Primary Key, Texto text, Curto nvarchar(20), Numero int)");
    }
    // The connection is closed before its directory is deleted, so that no open handle is left on
    // the files.
    void TearDown() override {
        conn.close();
        fs::remove_all(dir);
    }
    std::string file(const char* name) const { return (dir / name).string(); }
    // The temporary stream closes at the end of its statement, so the returned path can be opened
    // at once.
    std::string write(const char* name, const std::string& bytes) const {
        std::ofstream(file(name), std::ios::binary) << bytes;
        return file(name);
    }
    // A missing file reads as empty text, just like an empty one. Tests that need the difference
    // ask the file system.
    static std::string readAll(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    // Bytes run 1, 14, 27 and so on modulo 256. As 13 is odd, 256 bytes in a row take each value
    // once, zero included, so text handling on the way would show up.
    static std::string bytesOf(std::size_t n) {
        std::string s(n, '\0');
        for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>(i * 13 + 1);
        return s;
    }
    std::string foto(const std::string& codigo) {
        auto rs = conn.openRecordset("Select Foto From Produtos Where Codigo=?", {codigo});
        return rs.eof() || rs.field(0).isNull() ? std::string("<none>") : rs.field(0).bytes();
    }

    fs::path dir;
    db::Connection conn;
};

std::string pngBytes() {
    // 2 x 1 PNG, one red and one transparent pixel.
    static const unsigned char png[] = {
        0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x48, 0x44, 0x52, 0x00, 0x00,
        0x00, 0x02, 0x00, 0x00, 0x00, 0x01, 0x08, 0x06, 0x00, 0x00, 0x00, 0xF4, 0x22, 0x7F, 0x8A, 0x00, 0x00, 0x00,
        0x0F, 0x49, 0x44, 0x41, 0x54, 0x78, 0x9C, 0x63, 0xF8, 0xCF, 0xC0, 0x00, 0x44, 0x0C, 0x0C, 0x00, 0x0C, 0xFC,
        0x01, 0xFF, 0x5C, 0xFD, 0x14, 0x95, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4E, 0x44, 0xAE, 0x42, 0x60, 0x82};
    // The length is passed explicitly, because the data contains zero bytes at which a plain C
    // string would end.
    return std::string(reinterpret_cast<const char*>(png), sizeof png);
}

} // namespace

TEST_F(TransferDb, AddFileToTableStoresExactlyTheFile) {
    conn.execute("Insert Into Produtos (Codigo, Descricao, Foto) Values ('A1', 'one', ?)", {db::Param::bytes("old")});
    conn.execute("Insert Into Produtos (Codigo, Descricao) Values ('B2', 'two')");
    // The sizes grow and go into the same row, so each round must replace the bytes of the one
    // before. A leftover or a missing piece breaks the comparison.
    for (std::size_t size : {100u, 4096u, 10000u}) {
        const std::string data = bytesOf(size);
        EXPECT_TRUE(addFileToTable(write("pic", data), conn, "Produtos", "Foto", "Codigo=?", {std::string("A1")}));
        EXPECT_EQ(foto("A1"), data) << size;
    }
    EXPECT_EQ(foto("B2"), "<none>"); // the other row is untouched

    // An empty file succeeds and leaves the stored picture as it was.
    const std::string last = foto("A1");
    EXPECT_TRUE(addFileToTable(write("empty", ""), conn, "Produtos", "Foto", "Codigo=?", {std::string("A1")}));
    EXPECT_EQ(foto("A1"), last);
}

TEST_F(TransferDb, AddFileToTableRefusals) {
    conn.execute("Insert Into Produtos (Codigo) Values ('A1')");
    const std::string pic = write("pic", "data");
    // A condition that matches no row is a refusal, not a reason to insert; the count below
    // confirms it.
    EXPECT_FALSE(addFileToTable(pic, conn, "Produtos", "Foto", "Codigo=?", {std::string("nope")}));
    auto rs = conn.openRecordset("Select Count(*) As N From Produtos");
    EXPECT_EQ(rs.value("N").toInt32(), 1); // no row added
    rs.close();
    std::error_code ec;
    EXPECT_TRUE(fs::remove(pic, ec)); // the file was closed
    EXPECT_FALSE(addFileToTable(file("missing"), conn, "Produtos", "Foto", "Codigo=?", {std::string("A1")}));
    write("pic2", "data");
    // Descricao is a text column, and the function refuses to store a file there.
    EXPECT_FALSE(addFileToTable(file("pic2"), conn, "Produtos", "Descricao", "Codigo=?", {std::string("A1")}));
    // Table names cannot be bound as parameters, so one that holds more than a name has to be
    // refused.
    EXPECT_FALSE(addFileToTable(file("pic2"), conn, "Produtos; Drop Table Produtos", "Foto"));
    // A host value that tries to end the statement is only a value.
    EXPECT_FALSE(addFileToTable(file("pic2"), conn, "Produtos", "Foto", "Codigo=?", {std::string("x' Or '1'='1")}));
    // After the refusals the row still has no picture.
    EXPECT_EQ(foto("A1"), "<none>");
}

TEST_F(TransferDb, GravaCampoBinarioEmFicheiro) {
    conn.execute("Insert Into ParamGeral (NumRegisto, EMail_FicheiroCertificado) Values (1, ?)",
                 {db::Param::bytes(bytesOf(40000))});
    conn.execute("Insert Into ParamGeral (NumRegisto, EMail_FicheiroCertificado) Values (2, ?)",
                 {db::Param::bytes("second")});
    // With 0 as the last argument the 40000 bytes of the first row are expected; 2 selects the row
    // whose NumRegisto is 2.
    EXPECT_TRUE(gravaCampoBinarioEmFicheiro(conn, file("cert"), "ParamGeral", "EMail_FicheiroCertificado", 0));
    EXPECT_EQ(readAll(file("cert")).size(), 40000u);
    EXPECT_TRUE(gravaCampoBinarioEmFicheiro(conn, file("cert"), "ParamGeral", "EMail_FicheiroCertificado", 2));
    // The new content is far shorter than the 40000 bytes already in the file, so the file must be
    // replaced, not overwritten from the start.
    EXPECT_EQ(readAll(file("cert")), "second");
    // No such row: false, and the file left from before does not count.
    EXPECT_FALSE(gravaCampoBinarioEmFicheiro(conn, file("cert"), "ParamGeral", "EMail_FicheiroCertificado", 9));
    EXPECT_FALSE(fs::exists(file("cert")));
    try {
        // A column that is not binary raises error 5 instead of returning false. FAIL ends the
        // test if the call returns normally.
        gravaCampoBinarioEmFicheiro(conn, file("cert"), "Produtos", "Descricao", 0);
        FAIL();
    } catch (const AutomationError& e) { EXPECT_EQ(e.number(), 5); }
}

TEST_F(TransferDb, BlobToFileFromFieldsOfEveryKind) {
    std::string text;
    // Half of the 17000 characters are é, which takes two bytes in UTF-8, so the text has 25500
    // bytes in memory. The file must have 17000, with é as the single byte E9.
    for (int i = 0; i < 17000; ++i) text += i % 2 ? "é" : "x";
    conn.execute("Insert Into Notas (ID, Texto, Curto, Numero) Values (1, ?, 'Olá', 7)", {text});
    conn.execute("Insert Into Notas (ID) Values (2)");
    conn.execute("Insert Into PCampos (ID, Imagem) Values (1, ?)", {db::Param::bytes(bytesOf(32768))});

    auto rs = conn.openRecordset("Select Texto, Curto, Numero From Notas Order By ID");
    ASSERT_TRUE(blobToFile(rs.field("Texto"), file("long")));
    const std::string bytes = readAll(file("long"));
    ASSERT_EQ(bytes.size(), 17000u); // one byte per character
    EXPECT_EQ(bytes.substr(0, 2), "x\xE9");
    ASSERT_TRUE(blobToFile(rs.field("Curto"), file("short")));
    EXPECT_EQ(readAll(file("short")), "Ol\xE1");
    // A number column is refused before a file is created.
    EXPECT_FALSE(blobToFile(rs.field("Numero"), file("number")));
    EXPECT_FALSE(fs::exists(file("number")));
    // The second row has just an ID, so its text is Null. That counts as success and leaves an
    // empty file, not a missing one.
    rs.moveNext();
    ASSERT_TRUE(blobToFile(rs.field("Texto"), file("null")));
    EXPECT_EQ(fs::file_size(file("null")), 0u);
    rs.close();

    auto img = conn.openRecordset("Select Imagem From PCampos");
    ASSERT_TRUE(blobToFile(img.field(0), file("img")));
    EXPECT_EQ(readAll(file("img")), bytesOf(32768));
}

TEST_F(TransferDb, FileToBlobIntoANewRow) {
    auto rs = conn.openRecordset("Select * From Notas", {}, db::CursorType::Updatable);
    rs.addNew();
    rs.field("ID").setValue(Variant(std::int32_t{5}));
    // The file holds á as the single byte E1, and reading the column back must give it as UTF-8.
    // This is the reverse of what blobToFile does.
    fileToBlob(write("txt", "Ol\xE1 " + std::string(20000, 'z')), rs.field("Texto"), 1000);
    // The new row reaches the table here, so both fields have to be set between addNew and update.
    rs.update();
    rs.close();
    auto back = conn.openRecordset("Select Texto From Notas Where ID=?", {std::int32_t{5}});
    EXPECT_EQ(back.value("Texto").toString(), "Olá " + std::string(20000, 'z'));
}

// A Null field, an empty field, bytes that are no picture and a missing row all give an empty
// result without an exception. A column of the wrong type is different and raises error 5.
TEST_F(TransferDb, PicturesAreReadIntoMemory) {
    conn.execute("Insert Into Produtos (Codigo, Foto) Values ('P1', ?)", {db::Param::bytes(pngBytes())});
    conn.execute("Insert Into Produtos (Codigo, Foto) Values ('P2', Null)");
    conn.execute("Insert Into Produtos (Codigo, Foto) Values ('P3', ?)", {db::Param::bytes("")});
    conn.execute("Insert Into Produtos (Codigo, Foto) Values ('P4', ?)", {db::Param::bytes("not a picture")});

    auto p = getImagemFromTable(conn, "Produtos", "Foto", "Codigo=?", {std::string("P1")});
    ASSERT_TRUE(p);
    EXPECT_EQ(p->width, 2);
    EXPECT_EQ(p->height, 1);
    EXPECT_EQ(p->pixels[0], 0xFFFF0000u);
    for (const char* code : {"P2", "P3", "P4", "none"})
        EXPECT_FALSE(getImagemFromTable(conn, "Produtos", "Foto", "Codigo=?", {std::string(code)})) << code;
    // A blank condition counts as none at all.
    EXPECT_TRUE(getImagemFromTable(conn, "Produtos", "Foto", "   ")); // first row
    try {
        getImagemFromTable(conn, "Produtos", "Descricao");
        FAIL();
    } catch (const AutomationError& e) { EXPECT_EQ(e.number(), 5); }
}

TEST_F(TransferDb, StatementTextsBindTheirValues) {
    // Pasted into the statement, the quote in this name would end the text and start a second
    // command. As a bound value it is stored literally.
    std::vector<Variant> values{Variant(std::int32_t{1}), Variant("O'Brien'); Drop Table Notas;--"), Variant(true),
                                Variant(Null)};
    // Blanks around the table name are trimmed before it is put in brackets.
    auto ins = insertSQL(" Notas ", {"ID", "Curto", "Numero", "Texto"}, values);
    EXPECT_EQ(ins.text, "INSERT INTO [Notas] ([ID],[Curto],[Numero],[Texto]) VALUES (?, ?, ?, ?)");
    ASSERT_EQ(ins.params.size(), 4u);
    // insertSQL changes the caller's array, so code that uses the values afterwards sees -1 in
    // place of true.
    EXPECT_EQ(values[2].type(), VarType::Integer); // the Boolean is left as -1 in the caller's array
    EXPECT_EQ(values[2].toInt32(), -1);
    EXPECT_TRUE(runSQL(conn, ins.text, ins.params));

    std::vector<Variant> upd{Variant("novo"), Variant(false)};
    // Parameters must follow the order of the question marks: the new values first, then those of
    // the condition. Here they are novo, the false value and 1.
    auto u = updateSQL("Notas", {"Curto", "Numero"}, upd, "Where ID=?", {std::int32_t{1}});
    EXPECT_EQ(u.text, "UPDATE [Notas] SET [Curto]=?,[Numero]=? Where ID=?");
    EXPECT_TRUE(runSQL(conn, u.text, u.params));
    auto rs = conn.openRecordset("Select Curto, Numero, Texto From Notas Where ID=1");
    EXPECT_EQ(rs.value("Curto").toString(), "novo");
    EXPECT_EQ(rs.value("Numero").toInt32(), 0);
    // Texto was inserted as Null and is not among the updated columns, so it must still be Null.
    EXPECT_TRUE(rs.value("Texto").isNull());
    rs.close();

    std::vector<Variant> one{Variant(std::int32_t{1})};
    // Runs a call and returns the number of the error it throws, or 0 if it returns normally, so
    // an accepted call cannot pass for a refusal.
    auto refusedWith = [&](auto&& call) {
        try {
            call();
        } catch (const AutomationError& e) { return e.number(); }
        return 0;
    };
    // Two columns against one value, a column name with a closing bracket and a table name with a
    // blank each raise error 5.
    EXPECT_EQ(refusedWith([&] { insertSQL("Notas", {"ID", "Curto"}, one); }), 5);
    EXPECT_EQ(refusedWith([&] { insertSQL("Notas", {"ID]; Drop Table Notas;--"}, one); }), 5);
    EXPECT_EQ(refusedWith([&] { updateSQL("Notas x", {"ID"}, one, ""); }), 5);
    // An array cannot be bound as a single value and raises error 13.
    std::vector<Variant> arr{Variant(VariantArray{Variant(1.0)})};
    EXPECT_EQ(refusedWith([&] { insertSQL("Notas", {"ID"}, arr); }), 13);
    // Bad SQL makes runSQL return false; the exception does not reach the caller.
    EXPECT_FALSE(runSQL(conn, "Select From Where"));
}

// The embedded database has no offline or online state to switch, so both calls return false and
// the reason is left in errC and errD. The account query gives empty text.
TEST_F(TransferDb, AdministrationNeedsSqlServer) {
    DatabaseAdmin admin;
    EXPECT_FALSE(admin.dbOffline("t", conn));
    EXPECT_EQ(admin.errC, DatabaseAdmin::kNotSupported);
    EXPECT_FALSE(admin.errD.empty());
    EXPECT_FALSE(admin.dbOnline("t", conn));
    EXPECT_EQ(getSQLServerAccount(conn), "");
    // A closing bracket inside a name is doubled, so it does not end the quoted name early.
    EXPECT_EQ(bracketName("a]b"), "[a]]b]");
}

// The utility object's names for the transfer and statement helpers.
TEST_F(TransferDb, UtilityObjectNames) {
    // This is the shared object, not a copy, so errC and errD can be read from it after the
    // refused call below.
    EDiv& e = gEDiv();
    std::vector<Variant> values{Variant(std::string("A1")), Variant(std::string("it's"))};
    SqlStatement ins = e.InsertSQL("Produtos", {"Codigo", "Descricao"}, values);
    EXPECT_TRUE(e.RunSQL(conn, ins.text, ins.params));
    // A missing table is reported as false, like other failed statements.
    EXPECT_FALSE(e.RunSQL(conn, "Select * From NoSuchTable"));
    const std::string data = bytesOf(5000);
    EXPECT_TRUE(e.AddFileToTable(write("pic", data), conn, "Produtos", "Foto", "Codigo=?", {std::string("A1")}));
    EXPECT_EQ(foto("A1"), data);
    EXPECT_FALSE(e.DB_Offline("t", conn)); // the embedded database refuses, clearly
    EXPECT_EQ(e.errC, DatabaseAdmin::kNotSupported);
    EXPECT_FALSE(e.errD.empty());
    EXPECT_EQ(e.GetSQLSeverAccount(conn), "");
    EXPECT_EQ(e.GetFieldValue(conn, "Select Descricao From Produtos Where Codigo=?", "Descricao",
                              {std::string("A1")}),
              Variant(std::string("it's")));
    // Without a matching row the result is an Empty Variant, which differs from the Null of a
    // stored field.
    EXPECT_TRUE(e.GetFieldValue(conn, "Select Descricao From Produtos Where Codigo=?", "Descricao",
                                {std::string("none")})
                    .isEmpty());
}
