// The C entry point: a JSON request in, a JSON answer out, no exception ever
// crossing into the host.
#include "wcorvelin/wcorvelin.h"

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <string>

#include <locale.h>

#include "platform/automation/json.hpp"
#include "platform/settings/settings.hpp"

namespace {
char* copyOut(const std::string& text) {
    char* p = static_cast<char*>(std::malloc(text.size() + 1));
    if (!p) return nullptr;
    std::memcpy(p, text.data(), text.size());
    p[text.size()] = '\0';
    return p;
}
std::string refusal(const std::string& text) {
    return wcv::json::dump(wcv::json::errorJson(wcv::err::InvalidCall, text));
}

// True when a JSON string of the text holds the escape of a NUL (\u0000):
// no text of the company database can hold one, and the provider would cut
// the text there. Backslashes stand only inside strings in valid JSON, so a
// lexical scan is enough (an invalid text is refused by the parser anyway).
bool holdsNulEscape(std::string_view text) {
    const char* p = text.data();
    const char* const end = p + text.size();
    while ((p = static_cast<const char*>(std::memchr(p, '\\', static_cast<std::size_t>(end - p)))) != nullptr) {
        if (end - p < 2) return false;
        if (p[1] == 'u' && end - p >= 6 && std::memcmp(p + 2, "0000", 4) == 0) return true;
        p += 2; // the backslash and the escaped character
    }
    return false;
}

// The call runs under the C locale on its thread: numbers are read and
// written the JSON way (a point before the fraction) whatever numeric locale
// the host set for itself (setlocale(LC_ALL, "") on a Portuguese system
// gives a comma). The host's locale is back when the call returns.
class CLocaleOfThisCall {
public:
    CLocaleOfThisCall() {
        static const locale_t c = ::newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
        if (c) previous_ = ::uselocale(c);
    }
    ~CLocaleOfThisCall() {
        if (previous_) ::uselocale(previous_);
    }
    CLocaleOfThisCall(const CLocaleOfThisCall&) = delete;
    CLocaleOfThisCall& operator=(const CLocaleOfThisCall&) = delete;

private:
    locale_t previous_ = nullptr;
};

} // namespace


extern "C" char* wcorvelin_call(const char* request_json) {
    CLocaleOfThisCall cLocale;
    try {
        if (!request_json)
            return copyOut(wcv::json::dump(wcv::json::errorJson(wcv::err::InvalidCall, "No request was given")));
        // One state of the settings file for the whole call.
        wcv::settings::Settings::CallScope settingsOfThisCall;
        // Measured without reading past the limit, before anything is parsed.
        const std::size_t limit = wcv::settings::Settings::current()->maxRequestBytes();
        const std::size_t length = ::strnlen(request_json, limit + 1);
        if (length > limit)
            return copyOut(refusal("The request is larger than the limit of " + std::to_string(limit) +
                                   " bytes ([limits] MaxRequestBytes)"));
        const std::string_view text(request_json, length);
        if (holdsNulEscape(text))
            return copyOut(refusal("A text of the request holds a NUL character (\\u0000), which no text may hold"));
        return copyOut(wcv::json::callText(text));
    } catch (...) {
        return copyOut(R"({"error":{"number":7,"description":"Out of memory"}})");
    }
}

extern "C" void wcorvelin_free(char* answer) { std::free(answer); }

extern "C" const char* wcorvelin_version(void) { return WCORVELIN_VERSION; }
