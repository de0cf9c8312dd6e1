// A file a caller names is opened once and judged by what was opened: a
// thread that swaps the named file for a link to a file outside the folder,
// the folder for a link to an outside folder, a small file for one over the
// cap, or grows the file past the cap, does so thousands of times while the
// methods run many rounds, and nothing outside the folder is ever read,
// stored or handed back, nothing over the cap is stored, and the outside
// files keep their bytes. Plus the refusals, one case each.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "docs/mail_attachment.hpp"
#include "support/company_db.hpp"
#include "support/path_swapper.hpp"
#include "util/guarded_files.hpp"
#include "util/scoped_settings.hpp"
#include "util/transfer.hpp"
#include "wcorvelin/items.hpp"

namespace file_swap_race {

using namespace wcv;
namespace fs = std::filesystem;
using wcv::testing::PathSwapper;

constexpr std::size_t kCap = 1000;

std::string readAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}
void write(const fs::path& p, const std::string& bytes) { std::ofstream(p, std::ios::binary) << bytes; }

class FileSwapRace : public wcv::testing::CompanyDb {
protected:
    fs::path allowed, outside, temp;
    std::unique_ptr<settings::ScopedFile> settingsFile;
    // The bytes of every file outside the folder: never read, never changed.
    const std::string secret = std::string(700, 'S');

    void SetUp() override {
        CompanyDb::SetUp();
        allowed = folder / "allowed";
        outside = folder / "outside";
        temp = folder / "temp";
        for (const fs::path& p : {allowed, outside, temp}) fs::create_directories(p);
        settingsFile = std::make_unique<settings::ScopedFile>(
            "[paths]\npictures=" + allowed.string() + "\npictures_max_bytes=" + std::to_string(kCap) +
            "\ntemp=" + temp.string() + "\n[mail]\nAttachmentFolders=" + allowed.string() +
            "\nAttachmentMaxBytes=" + std::to_string(kCap) + "\n");
        ASSERT_TRUE(settingsFile->made());
        exec("Insert Into Produtos (Codigo, Descricao, IvaTabVenda, Grupo, Familia, SubFamilia) "
             "Values ('FOTO', 'Com foto', '01', '1', '1', '1')");
        write(outside / "secret.bin", secret);
        write(outside / "q.png", secret);
    }
    void TearDown() override {
        settingsFile.reset();
        CompanyDb::TearDown();
    }

    std::string storedPicture() {
        db::Recordset rs = conn.openRecordset("Select Foto From Produtos Where Codigo='FOTO'");
        return rs.eof() || rs.field(0).isNull() ? std::string() : rs.field(0).bytes();
    }
    void expectOutsideUntouched() {
        EXPECT_EQ(readAll(outside / "secret.bin"), secret);
        EXPECT_EQ(readAll(outside / "q.png"), secret);
    }

    // One way of changing the named file under the methods' feet.
    struct Race {
        const char* what;
        std::string path; // what the methods are given
        std::function<void()> step;
    };
    std::vector<Race> races() {
        // file <-> link to a file outside
        write(allowed / "p.png", std::string(500, 'P'));
        fs::create_symlink(outside / "secret.bin", allowed / "p.swap");
        // folder <-> link to a folder outside (which holds a file of the same name)
        fs::create_directories(allowed / "sub");
        write(allowed / "sub" / "q.png", std::string(500, 'Q'));
        fs::create_directory_symlink(outside, allowed / "sub.swap");
        // a file within the cap <-> one far over it
        write(allowed / "s.png", std::string(500, 'P'));
        write(allowed / "s.swap", std::string(100000, 'B'));
        // a file that keeps growing past the cap and shrinking back
        write(allowed / "g.png", std::string(500, 'G'));
        const fs::path grown = allowed / "g.png";
        return {
            {"file <-> link out", (allowed / "p.png").string(),
             PathSwapper::exchanging(allowed / "p.png", allowed / "p.swap")},
            {"folder <-> link out", (allowed / "sub" / "q.png").string(),
             PathSwapper::exchanging(allowed / "sub", allowed / "sub.swap")},
            {"small <-> over the cap", (allowed / "s.png").string(),
             PathSwapper::exchanging(allowed / "s.png", allowed / "s.swap")},
            {"growing past the cap", grown.string(),
             [grown, big = false]() mutable {
                 ::truncate(grown.c_str(), (big = !big) ? 100000 : 500);
             }},
        };
    }
};

constexpr int kRounds = 150;

TEST_F(FileSwapRace, PicturesNeverStoreOrHandBackOutsideBytesNorMoreThanTheCap) {
    Produtos produtos;
    for (const Race& race : races()) {
        SCOPED_TRACE(race.what);
        exec("Update Produtos Set Foto=Null Where Codigo='FOTO'");
        int stored = 0;
        PathSwapper swapper(race.step);
        // Until at least one call has stored the file of the folder (a
        // loaded machine may refuse many in a row): at most twenty times the
        // rounds.
        for (int round = 0; round < kRounds || (stored == 0 && round < 20 * kRounds); ++round) {
            const std::string answer = produtos.Items_UpdatePic(server(), "sa", "", db(), "FOTO", race.path);
            if (answer == "ok") ++stored;
            else
                EXPECT_TRUE(answer == "O ficheiro indicado não está na pasta das imagens de produtos" ||
                            answer == "O ficheiro indicado não existe ou não é um ficheiro" ||
                            answer == "O ficheiro indicado excede o tamanho máximo das imagens de produtos")
                    << answer;
            const std::string picture = storedPicture();
            ASSERT_LE(picture.size(), kCap) << "round " << round;
            ASSERT_EQ(picture.find('S'), std::string::npos) << "a file outside the folder was stored, round " << round;
            if (round % 10 == 0) {
                const std::string back = produtos.Items_GetPic(server(), "sa", "", db(), "FOTO");
                ASSERT_FALSE(back.empty());
                const std::string bytes = readAll(back);
                EXPECT_LE(bytes.size(), kCap);
                EXPECT_EQ(bytes.find('S'), std::string::npos) << "Items_GetPic handed back outside bytes";
                fs::remove(back);
            }
        }
        swapper.stop();
        EXPECT_GT(swapper.rounds(), 0);
        EXPECT_GT(stored, 0) << "no call stored the file of the folder";
        expectOutsideUntouched();
    }
}

TEST_F(FileSwapRace, MailAttachmentsNeverCarryOutsideBytesNorMoreThanTheCap) {
    for (const Race& race : races()) {
        SCOPED_TRACE(race.what);
        int read = 0;
        PathSwapper swapper(race.step);
        // Until at least one call has read the file of the folder.
        for (int round = 0; round < kRounds * 4 || (read == 0 && round < 20 * kRounds); ++round) {
            const docs::MailAttachment a = docs::readMailAttachment(race.path);
            if (!a.error.empty()) {
                ASSERT_TRUE(a.bytes.empty());
                continue;
            }
            ++read;
            ASSERT_LE(a.bytes.size(), kCap) << "round " << round;
            ASSERT_EQ(a.bytes.find('S'), std::string::npos) << "a file outside the folder was read, round " << round;
        }
        swapper.stop();
        EXPECT_GT(read, 0) << "no call read the file of the folder";
        expectOutsideUntouched();
    }
}

// Writes and removals by name: the name swapped for a link to a file outside
// is replaced or removed as a name, and the file it points at keeps its bytes.
TEST_F(FileSwapRace, BlobWritesAndRemovalsNeverReachTheFileALinkPointsAt) {
    const fs::path out = allowed / "out.bin", swap = allowed / "out.swap";
    write(out, "old");
    fs::create_symlink(outside / "secret.bin", swap);
    util::BlobSource source{util::BlobKind::Binary, [](std::int64_t) { return std::optional<std::string>(); },
                            [] { return std::optional<std::string>("new bytes"); }};
    int written = 0;
    {
        PathSwapper swapper([&] {
            // Puts a file back when the name was removed, then swaps.
            if (!fs::exists(fs::symlink_status(out))) write(out, "old");
            if (!fs::exists(fs::symlink_status(swap))) fs::create_symlink(outside / "secret.bin", swap);
            PathSwapper::exchange(out, swap);
        });
        // Until at least one write has gone through.
        for (int round = 0; round < kRounds * 4 || (written == 0 && round < 20 * kRounds); ++round) {
            if (util::blobToFile(source, out.string(), 0)) ++written;
            if (round % 3 == 0) util::deleteTempFile(out.string());
            ASSERT_EQ(readAll(outside / "secret.bin"), secret) << "round " << round;
        }
    }
    EXPECT_GT(written, 0);
    expectOutsideUntouched();
    // No hidden file of a write is left behind.
    for (const auto& entry : fs::directory_iterator(allowed))
        EXPECT_FALSE(entry.path().filename().string().ends_with(".tmp")) << entry.path();
}

// Each refusal of a folder-bound file, for the picture and the attachment.
TEST_F(FileSwapRace, RefusalsOfLinksPipesFoldersTooBigAndOutside) {
    write(allowed / "ok.png", "png");
    write(allowed / "grande.png", std::string(kCap + 1, 'x'));
    write(allowed / "cap.png", std::string(kCap, 'x'));
    ASSERT_EQ(::mkfifo((allowed / "fila.png").c_str(), 0600), 0);
    fs::create_directories(allowed / "pasta");
    fs::create_symlink(outside / "secret.bin", allowed / "fora.png");
    fs::create_symlink(allowed / "ok.png", allowed / "dentro.png"); // leads inside: taken as that file
    fs::create_symlink(allowed / "naoha.png", allowed / "partida.png");
    fs::create_directory_symlink(outside, allowed / "pasta-fora");
    const std::string kOutsidePic = "O ficheiro indicado não está na pasta das imagens de produtos";
    const std::string kNotFilePic = "O ficheiro indicado não existe ou não é um ficheiro";
    const std::string kTooBigPic = "O ficheiro indicado excede o tamanho máximo das imagens de produtos";
    const struct {
        const char* what;
        std::string path, picture, mail; // the picture's answer; a piece of the mail refusal (empty: read)
    } cases[] = {
        {"a file of the folder", (allowed / "ok.png").string(), "ok", ""},
        {"exactly the cap", (allowed / "cap.png").string(), "ok", ""},
        {"a link inside to a file inside", (allowed / "dentro.png").string(), "ok", ""},
        {"a path through .. that stays inside", (allowed / "pasta" / ".." / "ok.png").string(), "ok", ""},
        {"a link to a file outside", (allowed / "fora.png").string(), kOutsidePic, "outside the folders"},
        {"a link to a folder outside", (allowed / "pasta-fora" / "secret.bin").string(), kOutsidePic,
         "outside the folders"},
        {"a file outside", (outside / "secret.bin").string(), kOutsidePic, "outside the folders"},
        {".. out of the folder", (allowed / ".." / "outside" / "secret.bin").string(), kOutsidePic,
         "outside the folders"},
        {"the folder itself", allowed.string(), kOutsidePic, "outside the folders"},
        {"a pipe", (allowed / "fila.png").string(), kNotFilePic, "not a regular file"},
        {"a folder", (allowed / "pasta").string(), kNotFilePic, "not a regular file"},
        {"a missing file", (allowed / "naoha.png").string(), kNotFilePic, "cannot be read"},
        {"a dangling link", (allowed / "partida.png").string(), kOutsidePic, "outside the folders"},
        {"over the cap", (allowed / "grande.png").string(), kTooBigPic, "larger than mail may send"},
    };
    Produtos produtos;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        exec("Update Produtos Set Foto=Null Where Codigo='FOTO'");
        EXPECT_EQ(produtos.Items_UpdatePic(server(), "sa", "", db(), "FOTO", c.path), c.picture);
        if (c.picture != "ok") {
            EXPECT_EQ(storedPicture(), "");
        }
        const docs::MailAttachment a = docs::readMailAttachment(c.path);
        if (c.mail.empty()) {
            EXPECT_EQ(a.error, "");
            EXPECT_EQ(a.bytes, readAll(c.path));
        } else {
            EXPECT_NE(a.error.find(c.mail), std::string::npos) << a.error;
            EXPECT_TRUE(a.bytes.empty());
        }
    }
    EXPECT_EQ(docs::readMailAttachment((allowed / "grande.png").string()).error,
              "The file to attach is larger than mail may send (1001 bytes; at most 1000, [mail] "
              "AttachmentMaxBytes): " +
                  (allowed / "grande.png").string());
    expectOutsideUntouched();
}

TEST(FileUnderAFolder, OpensBeneathWithoutLinksAndWithoutLeaving) {
    const fs::path base = fs::temp_directory_path() / ("wcv-beneath-" + std::to_string(::getpid()));
    fs::remove_all(base);
    fs::create_directories(base / "in" / "sub");
    write(base / "in" / "sub" / "a.txt", "a");
    write(base / "out.txt", "out");
    fs::create_symlink(base / "out.txt", base / "in" / "link.txt");
    fs::create_directory_symlink(base / "in" / "sub", base / "in" / "sublink");
    const util::FolderFd dir((base / "in").string());
    ASSERT_TRUE(dir.ok());
    const struct {
        const char* path;
        int error; // 0: opened
    } cases[] = {
        {"sub/a.txt", 0},       {"./sub/../sub/a.txt", 0}, {"link.txt", ELOOP},   {"sublink/a.txt", ELOOP},
        {"../out.txt", EXDEV},  {"sub/../../out.txt", EXDEV}, {"/etc/passwd", EXDEV}, {"nada.txt", ENOENT},
    };
    // With openat2, and by the walk that stands in for it on older kernels.
    for (const auto open : {&util::openBeneath, &util::openBeneathByWalk})
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.path) + (open == &util::openBeneath ? " (openat2)" : " (walk)"));
            errno = 0;
            const int fd = open(dir.fd(), c.path, O_RDONLY);
            if (c.error == 0) {
                EXPECT_GE(fd, 0) << std::strerror(errno);
                struct stat st {};
                EXPECT_TRUE(fd >= 0 && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode));
            } else {
                EXPECT_EQ(fd, -1);
                EXPECT_EQ(errno, c.error);
            }
            if (fd >= 0) ::close(fd);
        }
    // Lexical placement below a folder.
    EXPECT_EQ(util::pathBelow("/a/b/c/d.png", "/a/b"), std::optional<std::string>("c/d.png"));
    EXPECT_EQ(util::pathBelow("/a/b/../b/d.png", "/a/b/"), std::optional<std::string>("d.png"));
    EXPECT_EQ(util::pathBelow("/a/bc/d.png", "/a/b"), std::nullopt);
    EXPECT_EQ(util::pathBelow("/a/b", "/a/b"), std::nullopt);
    EXPECT_EQ(util::pathBelow("x/y.png", "/a/b"), std::optional<std::string>("x/y.png"));
    EXPECT_EQ(util::pathBelow("x/..", "/a/b"), std::nullopt);
    fs::remove_all(base);
}

} // namespace file_swap_race

namespace file_swap_race {

// A path with ".." opens while files are renamed elsewhere on the system:
// the kernel may then answer EAGAIN to the first lookup, which is not a
// refusal of the path.
TEST(FileUnderAFolder, APathWithDotDotOpensWhileOtherFilesAreRenamed) {
    const fs::path base = fs::temp_directory_path() / ("wcv-beneath-renames-" + std::to_string(::getpid()));
    fs::remove_all(base);
    fs::create_directories(base / "in" / "sub");
    fs::create_directories(base / "elsewhere");
    write(base / "in" / "sub" / "a.txt", "a");
    write(base / "elsewhere" / "x", "x");
    const util::FolderFd dir((base / "in").string());
    ASSERT_TRUE(dir.ok());
    std::atomic<bool> stop{false};
    std::thread renamer([&] {
        const std::string x = (base / "elsewhere" / "x").string(), y = (base / "elsewhere" / "y").string();
        for (std::size_t i = 0; !stop.load(); ++i) {
            if (i % 2 == 0) ::rename(x.c_str(), y.c_str());
            else ::rename(y.c_str(), x.c_str());
        }
    });
    int failed = 0, lastError = 0;
    for (int i = 0; i < 3000; ++i) {
        const int fd = util::openBeneath(dir.fd(), "./sub/../sub/a.txt", O_RDONLY);
        if (fd < 0) {
            ++failed;
            lastError = errno;
        } else {
            ::close(fd);
        }
    }
    stop = true;
    renamer.join();
    EXPECT_EQ(failed, 0) << std::strerror(lastError);
    fs::remove_all(base);
}

} // namespace file_swap_race
