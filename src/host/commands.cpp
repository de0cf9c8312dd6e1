#include "host/commands.hpp"

#include <cstdlib>
#include <iostream>
#include <iterator>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "wcorvelin/dispatch.hpp"
#include "wcorvelin/wcorvelin.h"

namespace wcv::host {

namespace {

using Json = nlohmann::ordered_json;

struct Answer {
    std::unique_ptr<char, void (*)(char*)> text{nullptr, &wcorvelin_free};
};

// The error triple of a result: the object itself, the first element of an
// array or collection, or a collection's own triple.
const Json* errorTriple(const Json& result) {
    if (result.is_object()) {
        if (result.contains("int_Error")) return &result;
        if (auto it = result.find("Items"); it != result.end() && it->is_array() && !it->empty())
            return errorTriple((*it)[0]);
        return nullptr;
    }
    if (result.is_array() && !result.empty() && result[0].is_object()) return errorTriple(result[0]);
    return nullptr;
}

} // namespace

std::string passwordFromEnvironment() {
    const char* p = std::getenv(PasswordVariable);
    return p ? std::string(p) : std::string();
}

int runCall(const Connection& conn, const std::string& target, const std::string& argsJson, std::ostream& out,
            std::ostream& err) {
    std::string text = argsJson;
    if (text == "-") text.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
    Json args = Json::parse(text, nullptr, false);
    if (args.is_discarded() || !args.is_array()) {
        err << "wcorvelin: the arguments must be one JSON array, for example '[\"C001\", 2]'\n";
        return 2;
    }
    Json request = Json::object();
    request["call"] = target;
    Json all = Json::array({conn.server, conn.login, conn.password, conn.database});
    for (auto& a : args) all.push_back(std::move(a));
    request["args"] = std::move(all);

    Answer answer;
    {
        // The request holds the password: keep its text no longer than needed.
        std::string requestText = request.dump();
        answer.text.reset(wcorvelin_call(requestText.c_str()));
        std::fill(requestText.begin(), requestText.end(), '\0');
    }
    if (!answer.text) {
        err << "wcorvelin: out of memory\n";
        return 1;
    }
    Json parsed = Json::parse(answer.text.get(), nullptr, false);
    if (parsed.is_object() && parsed.contains("error")) {
        const Json& e = parsed["error"];
        err << "wcorvelin: error " << e.value("number", 0) << ": " << e.value("description", std::string()) << "\n";
        return 1;
    }
    // The answer's own text keeps amounts with all their decimals.
    out << answer.text.get() << "\n";
    if (parsed.is_object()) {
        if (const Json* t = errorTriple(parsed["result"]); t && t->value("int_Error", false)) {
            err << "wcorvelin: " << target << " failed: error " << t->value("int_ErrorCode", 0) << ": "
                << t->value("int_ErrorDesc", std::string()) << "\n";
            return 1;
        }
    }
    return 0;
}

int runInit(const Connection& conn, std::ostream&, std::ostream& err) {
    // Stub: the creation of a company database comes with the data-access layer.
    err << "wcorvelin init: creating a company database";
    if (!conn.database.empty()) err << " (" << conn.database << ")";
    err << " is not available in this build yet; nothing was created\n";
    return 1;
}

int runDemo(const Connection&, std::ostream& out, std::ostream&) {
    // Stub: the main road (client, item, VAT rate, invoice, finalize, pay, PDF,
    // mail) is run here once the public classes and the embedded database exist.
    auto names = ClassRegistry::instance().names();
    out << "wcorvelin demo: " << names.size() << " public class(es) registered";
    for (std::size_t i = 0; i < names.size(); ++i) out << (i ? ", " : ": ") << names[i];
    out << "\n";
    out << "wcorvelin demo: no database was created and no step was run (the main road is not available in this "
           "build yet)\n";
    return 0;
}

} // namespace wcv::host
