// libFuzzer target: the C entry point (wcorvelin_call) with any request text,
// against a demo company database made once in a temporary folder.
//
// The input is the request text. When it is a JSON object whose "args" is a
// non-empty array, its first argument (Server) is replaced by the server of
// the temporary folder, so that every call reaches that database and nothing
// else; the other arguments, Database included, are the fuzzer's. Calls that
// write files or mail (the PDF and mail methods, item pictures) are skipped:
// their paths and addresses would reach outside the temporary folder.
//
// Every answer must be a JSON object holding "result" or "error".
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "library/company_database.hpp"
#include "platform/automation/json.hpp"
#include "wcorvelin/wcorvelin.h"

namespace {

constexpr const char* kDatabase = "GESTAO2023";

std::string gFolder;
std::string gServer;

void removeFolder() {
    std::error_code ec;
    if (!gFolder.empty()) std::filesystem::remove_all(gFolder, ec);
}

bool reachesOutside(std::string_view call) {
    for (std::string_view name : {"CreatePDF", "OrderCreatePDF", "SendByEmail", "Items_UpdatePic", "Items_GetPic"}) {
        const auto dot = call.rfind('.');
        const std::string_view method = dot == std::string_view::npos ? call : call.substr(dot + 1);
        // Method names are matched without regard to case by the dispatcher.
        if (method.size() == name.size() &&
            std::equal(method.begin(), method.end(), name.begin(), [](char a, char b) {
                return (a | 0x20) == (b | 0x20);
            }))
            return true;
    }
    return false;
}

// The request with its Server argument pointing at the temporary database;
// false when the call is one that is not fuzzed.
bool prepare(std::string& text) {
    wcv::json::Json request;
    try {
        request = wcv::json::parseExact(text);
    } catch (...) {
        return true; // refused by the entry point as well (nested too deeply)
    }
    if (request.is_discarded() || !request.is_object()) return true;
    if (auto call = request.find("call"); call != request.end() && call->is_string() &&
                                          reachesOutside(call->get_ref<const std::string&>()))
        return false;
    auto args = request.find("args");
    if (args == request.end() || !args->is_array() || args->empty()) return true;
    (*args)[0] = gServer;
    text = wcv::json::dump(request);
    return true;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    std::string tmpl = (std::filesystem::temp_directory_path() / "wcv-fuzz-XXXXXX").string();
    if (::mkdtemp(tmpl.data()) == nullptr) std::abort();
    gFolder = tmpl;
    gServer = "sqlite:" + gFolder;
    std::atexit(removeFolder);
    wcv::db::createCompanyDatabase(gFolder, kDatabase, true, true);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The entry point reads a NUL-terminated text: the request ends at the
    // first NUL of the input.
    std::string text(reinterpret_cast<const char*>(data), size);
    text.resize(std::char_traits<char>::length(text.c_str()));
    if (!prepare(text)) return 0;

    char* answer = wcorvelin_call(text.c_str());
    if (answer == nullptr) std::abort(); // only when no memory is left
    const wcv::json::Json parsed = wcv::json::Json::parse(answer, nullptr, false);
    wcorvelin_free(answer);
    if (parsed.is_discarded() || !parsed.is_object() || !(parsed.contains("result") || parsed.contains("error")))
        std::abort();
    return 0;
}
