// No file a caller names reaches the settings file, a key or certificate file
// of the installation or a company database file: every method that reads or
// writes such a file is tried with each of them, reached through a hard link
// and a symbolic link in the folder the method may use, a path through "..",
// and other real paths of the same file (through a link to its folder and
// through /proc/self/root). Each is refused, and the file stays as it was.
#include <gtest/gtest.h>

#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "docs/mail_attachment.hpp"
#include "support/company_db.hpp"
#include "util/guarded_files.hpp"
#include "util/scoped_settings.hpp"
#include "util/transfer.hpp"
#include "wcorvelin/automation.hpp"
#include "wcorvelin/items.hpp"

namespace guarded_files {

using namespace wcv;
namespace fs = std::filesystem;

// Reads in binary so that the bytes compare exactly. A file that cannot be opened gives an empty
// string, so callers check separately that the file exists.
std::string readAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Adds to the company database a folder the caller may use, a key folder and a settings file that
// names both. Because the links are made inside the permitted folder, a refusal there has to come
// from which file is reached, not from where the path lies.
class GuardedFiles : public wcv::testing::CompanyDb {
protected:
    fs::path allowed, keys, settingsCopy;
    std::unique_ptr<settings::ScopedFile> settingsFile;

    void SetUp() override {
        // The base goes first: the folder and the database used below have to exist by then.
        CompanyDb::SetUp();
        allowed = folder / "allowed";
        keys = folder / "keys";
        fs::create_directories(allowed);
        fs::create_directories(keys);
        std::ofstream(keys / "at.pem") << "-----BEGIN CERTIFICATE-----\n";
        // The same folder serves for pictures and for mail attachments, so one set of links suits
        // both kinds of method. The certificate is made known through its own entry.
        settingsFile = std::make_unique<settings::ScopedFile>(
            "[paths]\npictures=" + allowed.string() + "\ntemp=" + (folder / "temp").string() +
            "\n[mail]\nAttachmentFolders=" + allowed.string() + "\n[taxauthority]\nChavePublicaAT=" +
            (keys / "at.pem").string() + "\n");
        // A fatal failure here makes the test framework skip the test body, so no test runs
        // without its settings file.
        ASSERT_TRUE(settingsFile->made());
        fs::create_directories(folder / "temp");
        // The row is made without a picture, so a Foto that is still null later proves that
        // nothing was stored.
        exec("Insert Into Produtos (Codigo, Descricao, IvaTabVenda, Grupo, Familia, SubFamilia) "
             "Values ('FOTO', 'Com foto', '01', '1', '1', '1')");
    }
    void TearDown() override {
        // Undone in the reverse order of the set-up: the settings file goes while the folder and
        // the database are still there.
        settingsFile.reset();
        CompanyDb::TearDown();
    }

    // The protected files: what each is and its real path.
    std::vector<std::pair<std::string, fs::path>> protectedFiles() const {
        // Only the main database file is resolved with canonical, which throws when a file is
        // missing. The names of the two side files are built by adding to that text, so this
        // method works before they exist; callers check for existence themselves.
        const fs::path database = fs::canonical(folder / (db() + ".sqlite"));
        return {{"settings", fs::canonical(settingsFile->path())},
                {"certificate", fs::canonical(keys / "at.pem")},
                {"database", database},
                {"database-wal", fs::path(database.string() + "-wal")},
                {"database-shm", fs::path(database.string() + "-shm")}};
    }

    // Every spelling of `real` that a caller could name, each made anew.
    std::vector<std::pair<std::string, std::string>> spellings(const fs::path& real, const std::string& tag) {
        // The tag becomes part of each link name, so that links made for different tries do not
        // collide in the shared folders.
        std::vector<std::pair<std::string, std::string>> out;
        const fs::path hard = allowed / (tag + "-hard.png");
        // Removing a link takes away only that name; the protected file keeps its own.
        fs::remove(hard);
        std::error_code ec;
        // A hard link needs both names on one file system. A failure is reported by the check
        // below, and the other spellings are still tried.
        fs::create_hard_link(real, hard, ec);
        EXPECT_FALSE(ec) << "hard link to " << real << ": " << ec.message();
        out.emplace_back("hard link", hard.string());
        const fs::path sym = allowed / (tag + "-sym.png");
        fs::remove(sym);
        fs::create_symlink(real, sym);
        out.emplace_back("symbolic link", sym.string());
        // Leaves the permitted folder and comes back down to the file: for the certificate this is
        // allowed/../keys/at.pem. The base folder is resolved first because the real path is
        // resolved too, and relative needs both in the same form.
        out.emplace_back("..", allowed.string() + "/../" + fs::relative(real, fs::canonical(folder.path())).string());
        const fs::path folderLink = folder / (tag + "-folder");
        fs::remove(folderLink);
        // Here the link is the folder and the last part is the file's own name, so looking only at
        // the last part of the path would show no link.
        fs::create_directory_symlink(real.parent_path(), folderLink);
        out.emplace_back("folder link", (folderLink / real.filename()).string());
        // This entry leads to the root of the process itself, so the real path, which begins with
        // a slash, can simply be added to it.
        out.emplace_back("/proc/self/root", "/proc/self/root" + real.string());
        out.emplace_back("real path", real.string());
        return out;
    }
};

TEST_F(GuardedFiles, IdentifiesEachProtectedFileByItsIdentity) {
    EXPECT_EQ(util::guardedFileAt(settingsFile->path()), util::GuardedFile::Settings);
    EXPECT_EQ(util::guardedFileAt((keys / "at.pem").string()), util::GuardedFile::KeyOrCertificate);
    // SQLite keeps recent changes in the -wal file and its index in the -shm file, so both count
    // as the database.
    for (const char* suffix : {"", "-wal", "-shm"})
        EXPECT_EQ(util::guardedFileAt((folder / (db() + ".sqlite" + suffix)).string()),
                  util::GuardedFile::CompanyDatabase)
            << suffix;
    std::ofstream(allowed / "plain.png") << "png";
    EXPECT_EQ(util::guardedFileAt((allowed / "plain.png").string()), util::GuardedFile::None);
    // With no file at the path there is no identity to compare, and the answer is None.
    EXPECT_EQ(util::guardedFileAt((allowed / "missing.png").string()), util::GuardedFile::None);
    // A copy is another file.
    fs::copy_file(settingsFile->path(), allowed / "copy.conf");
    EXPECT_EQ(util::guardedFileAt((allowed / "copy.conf").string()), util::GuardedFile::None);
}

TEST_F(GuardedFiles, EveryMethodThatNamesAFileRefusesEverySpellingOfAProtectedFile) {
    Produtos produtos;
    // Wraps each method so that one loop can drive them all, although they report a refusal in
    // different ways: a text, an error field, an exception, a false result or a file that is still
    // there.
    struct Method {
        const char* name;
        // Tries the path; true when the method refused it.
        std::function<bool(const std::string&)> refuses;
    };
    const std::vector<Method> methods = {
        {"Items_UpdatePic",
         [&](const std::string& path) {
             // Both halves count: the method must say no, and the row must still hold no picture.
             const std::string answer = produtos.Items_UpdatePic(server(), "sa", "", db(), "FOTO", path);
             return answer != "ok" && value("Select Foto From Produtos Where Codigo='FOTO'").isNull();
         }},
        {"mail attachment",
         [&](const std::string& path) { return !docs::readMailAttachment(path).error.empty(); }},
        {"FileToBlob",
         [&](const std::string& path) {
             // Collects what reaches the sink, in pieces or as a whole, so that a refusal that
             // comes only after some bytes were passed on counts as a failure.
             std::string stored;
             util::BlobSink sink{util::BlobKind::Binary, [&](std::string_view p) { stored += p; },
                                 [&](std::string whole) { stored = std::move(whole); }};
             try {
                 util::fileToBlob(path, sink);
             } catch (const AutomationError&) {
                 return stored.empty();
             }
             // Reached only when no exception came, which means the file was read.
             return false;
         }},
        {"AddFileToTable",
         [&](const std::string& path) {
             return !util::addFileToTable(path, conn, "Produtos", "Foto", "Codigo=?", {Variant("FOTO")}) &&
                    value("Select Foto From Produtos Where Codigo='FOTO'").isNull();
         }},
        {"BlobToFile",
         [&](const std::string& path) {
             // Offers no pieces, only a whole text. If it were written, the settings file or the
             // certificate would hold "overwritten" and the comparison of bytes below would fail.
             util::BlobSource source{util::BlobKind::Binary, [](std::int64_t) { return std::optional<std::string>(); },
                                     [] { return std::optional<std::string>("overwritten"); }};
             return !util::blobToFile(source, path, 0);
         }},
        {"GravaCampoBinarioEmFicheiro",
         [&](const std::string& path) { return !util::gravaCampoBinarioEmFicheiro(conn, path, "Produtos", "Foto", 0); }},
        {"DeleteTempFile",
         [&](const std::string& path) {
             // Looks at the path given and not at the real file: deleting a hard link would leave
             // the real file in place, yet the named file would be gone.
             util::deleteTempFile(path);
             return fs::exists(path);
         }},
    };
    // Sets the column to its own value, which makes SQLite write without changing the data.
    exec("Update Produtos Set Descricao=Descricao Where Codigo='FOTO'"); // the -wal and -shm files are there
    int tag = 0;
    for (const auto& [what, real] : protectedFiles()) {
        ASSERT_TRUE(fs::exists(real)) << what;
        for (const Method& m : methods) {
            // The tag goes up once for each pair of file and method, from f1 to f35 for five files
            // and seven methods. Each method so gets fresh links, even if an earlier one removed
            // or replaced its own.
            for (const auto& [how, path] : spellings(real, "f" + std::to_string(++tag))) {
                const auto before = fs::file_size(real);
                // The database files are in use by the open connection and may change on their
                // own, so their size and bytes are not compared. For them the loop checks
                // existence, and the count at the end checks that the row can still be read.
                const std::string bytes = what.starts_with("database") ? std::string() : readAll(real);
                EXPECT_TRUE(m.refuses(path)) << m.name << " took the " << what << " file through " << how << ": "
                                             << path;
                // Stops the test at once, because file_size and the later spellings need the file.
                ASSERT_TRUE(fs::exists(real)) << m.name << " removed the " << what << " file through " << how;
                if (!what.starts_with("database")) {
                    EXPECT_EQ(fs::file_size(real), before) << m.name << " " << what << " " << how;
                    EXPECT_EQ(readAll(real), bytes) << m.name << " " << what << " " << how;
                }
            }
        }
    }
    // The database is whole and in use.
    EXPECT_EQ(count("Select Count(*) From Produtos Where Codigo='FOTO'"), 1);
}

// A bind mount of a protected file's folder over a folder the caller may use
// is the same file too. The mount is made in a child process with a mount
// namespace of its own (as root, or in a user namespace of its own), which
// tries the file functions on the file seen through the mount and answers by
// its exit status: 0 when every one refused and the file stayed whole.
TEST_F(GuardedFiles, ABindMountOfTheFileIsTheSameFile) {
    exec("Update Produtos Set Descricao=Descricao Where Codigo='FOTO'");
    const fs::path bind = allowed / "bind";
    fs::create_directories(bind);
    for (const auto& [what, real] : protectedFiles()) {
        SCOPED_TRACE(what);
        // Read before the fork, so that the parent can compare the file with it after the child
        // has ended.
        const std::string bytes = readAll(real);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        // The child leaves through _exit on each path, so it never runs the fixture's clean-up,
        // which would take away the files the parent still uses.
        if (child == 0) {
            // A mount namespace of its own; then the checks, through the mount.
            if (::unshare(CLONE_NEWNS) != 0) {
                // The ids are read before the new user namespace is entered; inside it they have
                // no mapping yet and would read as the overflow id.
                const uid_t uid = ::geteuid();
                const gid_t gid = ::getegid();
                if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) ::_exit(10);
                // The kernel lets an unprivileged process write gid_map only after setgroups is
                // denied, so this line comes before the maps.
                std::ofstream("/proc/self/setgroups") << "deny";
                // Maps the caller to root inside the namespace: user 1000 writes "0 1000 1", that
                // is, inside id, outside id and count.
                std::ofstream("/proc/self/uid_map") << "0 " << uid << " 1";
                std::ofstream("/proc/self/gid_map") << "0 " << gid << " 1";
            }
            // Makes the mounts private first, so that the bind mount below does not spread back to
            // the parent's namespace.
            if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) ::_exit(11);
            if (::mount(real.parent_path().c_str(), bind.c_str(), nullptr, MS_BIND, nullptr) != 0) ::_exit(12);
            const std::string path = (bind / real.filename()).string();
            struct stat seen {}, original {};
            // An equal inode number shows that the mount took effect; otherwise the checks would
            // run on a path that does not lead to the protected file.
            if (::stat(path.c_str(), &seen) != 0 || ::stat(real.c_str(), &original) != 0 ||
                seen.st_ino != original.st_ino)
                ::_exit(13);
            // Each check has its own bit: if identity and BlobToFile both fail, the child ends
            // with 20 + 1 + 4 = 25. The largest value is 51, which fits in an exit status.
            int failures = 0;
            if (util::guardedFileAt(path) == util::GuardedFile::None) failures |= 1;
            if (docs::readMailAttachment(path).error.empty()) failures |= 2;
            util::BlobSource source{util::BlobKind::Binary, [](std::int64_t) { return std::optional<std::string>(); },
                                    [] { return std::optional<std::string>("overwritten"); }};
            if (util::blobToFile(source, path, 0)) failures |= 4;
            util::deleteTempFile(path);
            if (!fs::exists(path)) failures |= 8;
            std::string stored;
            util::BlobSink sink{util::BlobKind::Binary, [&](std::string_view p) { stored += p; },
                                [&](std::string whole) { stored = std::move(whole); }};
            try {
                util::fileToBlob(path, sink);
                // Reached only if fileToBlob did not throw.
                failures |= 16;
            } catch (const AutomationError&) {
            }
            ::_exit(20 + failures);
        }
        int status = 0;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        pid_t done = 0;
        // Polls instead of blocking, so that a child that hangs fails the test after 30 seconds
        // rather than stopping the whole run.
        while ((done = ::waitpid(child, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        if (done == 0) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
            FAIL() << "the child did not end in time";
        }
        // A child ended by a signal has no exit status to read.
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 20) << "10-13: no mount could be made; above 20: the checks that let the "
                                              "file through, as bits (1 identity, 2 mail, 4 BlobToFile, "
                                              "8 DeleteTempFile, 16 FileToBlob)";
        ASSERT_TRUE(fs::exists(real));
        if (!what.starts_with("database")) {
            EXPECT_EQ(readAll(real), bytes);
        }
    }
}

// The counterpart of the refusals: the same folder and some of the same methods accept a plain
// file, so the guard does not simply refuse everything.
TEST_F(GuardedFiles, AnOrdinaryFileInTheFolderStillTravels) {
    std::ofstream(allowed / "foto.png", std::ios::binary) << "png-bytes";
    Produtos produtos;
    EXPECT_EQ(produtos.Items_UpdatePic(server(), "sa", "", db(), "FOTO", (allowed / "foto.png").string()), "ok");
    const docs::MailAttachment a = docs::readMailAttachment((allowed / "foto.png").string());
    EXPECT_EQ(a.error, "");
    EXPECT_EQ(a.bytes, "png-bytes");
    util::BlobSource source{util::BlobKind::Binary, [](std::int64_t) { return std::optional<std::string>(); },
                            [] { return std::optional<std::string>("new"); }};
    EXPECT_TRUE(util::blobToFile(source, (allowed / "out.bin").string(), 0));
    EXPECT_EQ(readAll(allowed / "out.bin"), "new");
    // Written again over the same name: the old file is replaced.
    EXPECT_TRUE(util::blobToFile(source, (allowed / "out.bin").string(), 0));
    util::deleteTempFile((allowed / "out.bin").string());
    EXPECT_FALSE(fs::exists(allowed / "out.bin"));
}

TEST_F(GuardedFiles, MailNamesWhatTheRefusedFileIs) {
    std::error_code ec;
    fs::create_hard_link(settingsFile->path(), allowed / "x.pdf", ec);
    ASSERT_FALSE(ec);
    // The message repeats the path the caller gave, not the real path behind the link.
    EXPECT_EQ(docs::readMailAttachment((allowed / "x.pdf").string()).error,
              "The settings file of the installation is never attached: " + (allowed / "x.pdf").string());
    fs::create_hard_link(keys / "at.pem", allowed / "y.pdf");
    EXPECT_EQ(docs::readMailAttachment((allowed / "y.pdf").string()).error,
              "A key or certificate file of the installation is never attached: " + (allowed / "y.pdf").string());
    fs::create_hard_link(folder / (db() + ".sqlite"), allowed / "z.pdf");
    EXPECT_EQ(docs::readMailAttachment((allowed / "z.pdf").string()).error,
              "A company database file is never attached: " + (allowed / "z.pdf").string());
    Produtos produtos;
    // Unlike the mail texts, this answer covers all the reserved kinds in one sentence and does
    // not repeat the path.
    EXPECT_EQ(produtos.Items_UpdatePic(server(), "sa", "", db(), "FOTO", (allowed / "x.pdf").string()),
              "O ficheiro indicado é um ficheiro reservado da instalação (configurações, chaves, certificados ou "
              "base de dados da empresa) e nunca é gravado");
}

} // namespace guarded_files
