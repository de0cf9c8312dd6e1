/*
 * Checks the moving of binary and text values between a stored value and files, along with the
 * temporary files, free space figures, machine name and column list that go with it. FakeValue
 * stands in for the stored side: blobToFile pulls pieces through its callbacks, and the requests
 * it records show how the reading was split. For the way back, a BlobSink's callbacks collect what
 * fileToBlob delivers. Tests that touch files work in a TempDir of their own, which must outlive
 * whatever uses its paths.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "util/scoped_settings.hpp"
#include "util/transfer.hpp"
#include "wcorvelin/automation.hpp"

using namespace wcv::util;
namespace fs = std::filesystem;

namespace {

// A stored value that hands out pieces and records what was asked.
struct FakeValue {
    FakeValue(BlobKind k, std::optional<std::string> d) : kind(k), data(std::move(d)) {}
    BlobKind kind = BlobKind::Binary;
    std::optional<std::string> data; // UTF-8 for texts; nullopt = NULL
    std::size_t pos = 0;             // bytes consumed
    std::vector<std::int64_t> asked;
    std::vector<std::size_t> given;
    int wholeReads = 0;

    // Both callbacks capture this, so the FakeValue must stay alive and in place while the source
    // is in use. Their counters add up over all sources made from the same object.
    BlobSource source() {
        return {kind,
                [this](std::int64_t count) -> std::optional<std::string> {
                    asked.push_back(count);
                    // A NULL or used-up value answers nothing, and the request then appears in
                    // asked but not in given.
                    if (!data || pos >= data->size()) return std::nullopt;
                    std::size_t end = pos;
                    for (std::int64_t k = 0; k < count && end < data->size(); ++k) {
                        ++end; // one unit: a byte, or a whole UTF-8 character for texts
                        // Continuation bytes have the form 10xxxxxx and are taken along with their
                        // lead byte, so a piece never ends inside a character. One unit of "ç"
                        // moves pos by two bytes.
                        if (kind == BlobKind::Text)
                            while (end < data->size() && (static_cast<unsigned char>((*data)[end]) & 0xC0) == 0x80)
                                ++end;
                    }
                    std::string piece = data->substr(pos, end - pos);
                    pos = end;
                    given.push_back(piece.size());
                    return piece;
                },
                [this]() -> std::optional<std::string> {
                    ++wholeReads;
                    return data;
                }};
    }
};

struct TempDir {
    // The process id separates parallel test runs, and the object's address separates TempDirs
    // alive at the same time.
    fs::path dir = fs::temp_directory_path() / ("wcv-transfer-" + std::to_string(::getpid()) + "-" +
                                                std::to_string(reinterpret_cast<std::uintptr_t>(this)));
    TempDir() { fs::create_directories(dir); }
    ~TempDir() { fs::remove_all(dir); }
    std::string file(const char* name) const { return (dir / name).string(); }
};

// A file that can't be opened also reads as an empty string, so tests that care about existence
// check it separately.
std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The values wrap at 256 (7, 38, 69, ...), so from 256 bytes on every byte value occurs, including
// zero and line ends that a text conversion would alter.
std::string bytesOf(std::size_t n) {
    std::string s(n, '\0');
    for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>(i * 31 + 7);
    return s;
}

} // namespace

TEST(BlobToFile, PiecesUntilAShortPiece) {
    TempDir t;
    struct Case { std::size_t size; std::vector<std::int64_t> asked; } cases[] = {
        {32768, {16384, 16384, 16384}}, // the third request answers nothing
        {40000, {16384, 16384, 16384}}, // the third piece is short
        {100, {16384}},
        {0, {16384}},
    };
    // All rounds write to the same file, so the 100-byte case also shows that nothing of the 40000
    // bytes before it remains.
    for (const auto& c : cases) {
        FakeValue v{BlobKind::Binary, bytesOf(c.size)};
        ASSERT_TRUE(blobToFile(v.source(), t.file("out.bin"))) << c.size;
        EXPECT_EQ(v.asked, c.asked) << c.size;
        EXPECT_EQ(readAll(t.file("out.bin")), *v.data) << c.size;
    }
}

TEST(BlobToFile, PiecesOfAKnownSizeAndWholeValues) {
    TempDir t;
    // The third argument announces the size and the fourth sets the limit for reading whole: 500
    // stays under 1000 and comes in one read, while 5000 and 40000 go in pieces. The last piece
    // here is 40000 - 2 * 16384 = 7232.
    FakeValue big{BlobKind::Binary, bytesOf(40000)};
    ASSERT_TRUE(blobToFile(big.source(), t.file("a"), 40000, 1000));
    EXPECT_EQ(big.given, (std::vector<std::size_t>{16384, 16384, 7232}));
    EXPECT_EQ(readAll(t.file("a")).size(), 40000u);

    FakeValue mid{BlobKind::Binary, bytesOf(5000)};
    ASSERT_TRUE(blobToFile(mid.source(), t.file("b"), 5000, 1000));
    // A known size caps the request at 5000 instead of the usual 16384.
    EXPECT_EQ(mid.asked, (std::vector<std::int64_t>{5000}));

    FakeValue small{BlobKind::Binary, bytesOf(500)};
    ASSERT_TRUE(blobToFile(small.source(), t.file("c"), 500, 1000));
    EXPECT_EQ(small.wholeReads, 1);
    EXPECT_TRUE(small.asked.empty());
    EXPECT_EQ(readAll(t.file("c")), *small.data);
}

TEST(BlobToFile, NullGivesAnEmptyFileAndOldContentIsReplaced) {
    TempDir t;
    // The temporary stream closes at the end of this statement, so the 1000 bytes are on disk
    // before the file becomes read-only. Writing only 10 bytes afterwards would expose a leftover
    // tail.
    std::ofstream(t.file("f")) << std::string(1000, 'x');
    ::chmod(t.file("f").c_str(), 0444);
    FakeValue shorter{BlobKind::Binary, bytesOf(10)};
    ASSERT_TRUE(blobToFile(shorter.source(), t.file("f")));
    EXPECT_EQ(readAll(t.file("f")), *shorter.data);
    FakeValue null{BlobKind::Binary, std::nullopt};
    ASSERT_TRUE(blobToFile(null.source(), t.file("f")));
    EXPECT_TRUE(fs::exists(t.file("f")));
    EXPECT_EQ(fs::file_size(t.file("f")), 0u);
}

TEST(BlobToFile, TextGoesToTheFileInTheCodePage) {
    TempDir t;
    std::string text;
    // Every third character is "ç", 6667 in all, so the text holds 26667 bytes in UTF-8 but 20000
    // in the single-byte code page.
    for (int i = 0; i < 20000; ++i) text += i % 3 ? "a" : "ç";
    FakeValue v{BlobKind::Text, text};
    ASSERT_TRUE(blobToFile(v.source(), t.file("t")));
    EXPECT_EQ(v.asked.size(), 2u); // 16384 characters, then a short piece
    const std::string bytes = readAll(t.file("t"));
    ASSERT_EQ(bytes.size(), 20000u);
    EXPECT_EQ(bytes[0], '\xE7');
    FakeValue outside{BlobKind::Text, std::string("a€b\xE2\x82\xBF")}; // euro in, bitcoin sign not
    ASSERT_TRUE(blobToFile(outside.source(), t.file("u")));
    // The literal is split because "b" is a hex digit and would otherwise be read as part of the
    // \x80 escape.
    EXPECT_EQ(readAll(t.file("u")), "a\x80" "b?");
}

TEST(BlobToFile, FailuresLeaveNoFile) {
    TempDir t;
    FakeValue v{BlobKind::Binary, bytesOf(100)};
    EXPECT_FALSE(blobToFile(v.source(), (t.dir / "missing-dir" / "f").string()));
    // Shorter than announced.
    FakeValue shortV{BlobKind::Binary, bytesOf(100)};
    EXPECT_FALSE(blobToFile(shortV.source(), t.file("g"), 40000, 10));
    EXPECT_FALSE(fs::exists(t.file("g")));
    // A read that fails midway.
    BlobSource failing{BlobKind::Binary, [n = 0](std::int64_t c) mutable -> std::optional<std::string> {
                           if (n++ == 1) throw wcv::AutomationError(-2147467259, "read failed");
                           return std::string(static_cast<std::size_t>(c), 'x');
                       },
                       [] { return std::optional<std::string>(); }};
    EXPECT_FALSE(blobToFile(failing, t.file("h")));
    EXPECT_FALSE(fs::exists(t.file("h")));
}

TEST(FileToBlob, WholeOrInPieces) {
    TempDir t;
    std::ofstream(t.file("in"), std::ios::binary) << bytesOf(40000);
    std::vector<std::size_t> pieces;
    std::string whole, appended;
    BlobSink sink{BlobKind::Binary,
                  [&](std::string_view p) {
                      pieces.push_back(p.size());
                      appended += p;
                  },
                  [&](std::string w) { whole = std::move(w); }};
    // Above the limit of 1000 the content arrives through the append callback; the call without a
    // limit below hands over the same 40000 bytes at once.
    fileToBlob(t.file("in"), sink, 1000);
    EXPECT_EQ(pieces, (std::vector<std::size_t>{16384, 16384, 7232}));
    EXPECT_EQ(appended, bytesOf(40000));
    fileToBlob(t.file("in"), sink);
    EXPECT_EQ(whole, bytesOf(40000));

    std::ofstream(t.file("txt"), std::ios::binary) << "Ol\xE1";
    // Pieces are dropped here, so the check passes only if the text comes whole, with the byte E1
    // turned into the two UTF-8 bytes of "á".
    BlobSink text{BlobKind::Text, [](std::string_view) {}, [&](std::string w) { whole = std::move(w); }};
    fileToBlob(t.file("txt"), text);
    EXPECT_EQ(whole, "Olá");

    // Unlike blobToFile, which returns false, fileToBlob reports a missing file by throwing; FAIL
    // catches the case where nothing is thrown.
    try {
        fileToBlob(t.file("nope"), sink);
        FAIL();
    } catch (const wcv::AutomationError& e) { EXPECT_EQ(e.number(), 53); }
}

TEST(TransferFiles, DeleteFreeSpaceMachineName) {
    TempDir t;
    std::ofstream(t.file("ro")) << "x";
    ::chmod(t.file("ro").c_str(), 0444);
    deleteTempFile(t.file("ro"));
    EXPECT_FALSE(fs::exists(t.file("ro")));
    deleteTempFile(t.file("ro")); // missing: ignored
    deleteTempFile("");

    // Unit 2 divides by 1024 * 1000, which gives exactly 2.0 here, unit 1 by 1024, and unit 0
    // keeps bytes. The unknown unit 3 yields 0.
    EXPECT_EQ(freeSpaceInUnits(2048000, 2), 2.0);
    EXPECT_EQ(freeSpaceInUnits(2048, 1), 2.0);
    EXPECT_EQ(freeSpaceInUnits(2048, 0), 2048.0);
    EXPECT_EQ(freeSpaceInUnits(2048, 3), 0.0);
    EXPECT_GT(freeSpace(t.dir.string(), 0), 0.0);
    EXPECT_EQ(freeSpace((t.dir / "no" / "such").string(), 0), 0.0);

    std::string name = "unchanged";
    EXPECT_TRUE(getMachineName(name));
    EXPECT_FALSE(name.empty());
    EXPECT_NE(name, "unchanged");
}

TEST(TransferFiles, TempFilesAreUniqueInTheConfiguredFolderAndRemoved) {
    TempDir t;
    // The setting must be in force before the first TempFile is made, since it decides the folder.
    wcv::test::ScopedSettings s("[paths]\ntemp=" + t.dir.string() + "\n");
    std::string kept;
    {
        TempFile a("pic", ".bin"), b("pic", ".bin");
        EXPECT_NE(a.path(), b.path());
        EXPECT_EQ(fs::path(a.path()).parent_path(), t.dir);
        EXPECT_EQ(fs::path(a.path()).extension(), ".bin");
        EXPECT_TRUE(fs::exists(a.path()));
        TempFile c("keep");
        // After release the destructor of c leaves the file alone. The move passes b's file to
        // moved, so the end of the block removes two files and only kept remains.
        kept = c.release();
        TempFile moved(std::move(b));
        EXPECT_TRUE(fs::exists(moved.path()));
    }
    std::size_t left = 0;
    for (auto& e : fs::directory_iterator(t.dir)) {
        (void)e;
        ++left;
    }
    EXPECT_EQ(left, 1u);
    EXPECT_TRUE(fs::exists(kept));
}

TEST(TransferFiles, OnlyTheKnownColumnsTravel) {
    EXPECT_TRUE(isTransferColumn("Produtos", "Foto"));
    EXPECT_TRUE(isTransferColumn("produtos", "FOTO"));
    EXPECT_TRUE(isTransferColumn("PCampos", "Imagem"));
    EXPECT_TRUE(isTransferColumn("ParamGeral", "EMail_FicheiroCertificado"));
    EXPECT_FALSE(isTransferColumn("Produtos", "Descricao"));
    // The whole table name has to match, so a known name followed by more text is refused even
    // with a valid column.
    EXPECT_FALSE(isTransferColumn("Produtos; Drop Table Produtos", "Foto"));
}
