// The temporary files of the tests go below the build tree: before any test
// runs, TMPDIR names the folder WCORVELIN_TEST_TMP (made when missing), so
// that every temporary folder of a test, and of the programs it starts, is
// made there. A test that fails, or is stopped at its time-out before its
// clean-up, then leaves nothing outside the clone. A process whose TMPDIR
// already lies in that folder (given to it by the test that started it)
// keeps it.
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace {

const bool kTestTemp = [] {
    namespace fs = std::filesystem;
    const std::string own = WCORVELIN_TEST_TMP;
    const char* now = std::getenv("TMPDIR");
    if (now && std::string(now).rfind(own + "/", 0) == 0) return true;
    std::error_code ec;
    fs::create_directories(own, ec);
    if (!fs::is_directory(own, ec)) return false;
    ::setenv("TMPDIR", own.c_str(), 1);
    return true;
}();

} // namespace
