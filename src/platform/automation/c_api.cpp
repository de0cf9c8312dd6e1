// The C entry point: a JSON request in, a JSON answer out, no exception ever
// crossing into the host.
#include "wcorvelin/wcorvelin.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/automation/json.hpp"

namespace {
char* copyOut(const std::string& text) {
    char* p = static_cast<char*>(std::malloc(text.size() + 1));
    if (!p) return nullptr;
    std::memcpy(p, text.data(), text.size());
    p[text.size()] = '\0';
    return p;
}
} // namespace

extern "C" char* wcorvelin_call(const char* request_json) {
    try {
        if (!request_json)
            return copyOut(wcv::json::dump(wcv::json::errorJson(wcv::err::InvalidCall, "No request was given")));
        return copyOut(wcv::json::callText(request_json));
    } catch (...) {
        return copyOut(R"({"error":{"number":7,"description":"Out of memory"}})");
    }
}

extern "C" void wcorvelin_free(char* answer) { std::free(answer); }
