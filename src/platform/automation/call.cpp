// Calls of published methods by name with JSON arguments.
#include <new>

#include "platform/automation/json.hpp"
#include "wcorvelin/collection.hpp"

namespace wcv::json {

namespace {

Json callOrRaise(std::string_view className, std::string_view methodName, const Json& args) {
    if (!args.is_array()) raise(err::InvalidCall, "The arguments must be a JSON array");
    const ClassInfo* ci = ClassRegistry::instance().find(className);
    if (!ci) raise(err::CannotCreateObject, "Unknown class: " + std::string(className));
    const MethodInfo* m = ci->findMethod(methodName);
    if (!m) raise(err::NotSupported, "Class " + ci->name + " has no method " + std::string(methodName));
    const std::string full = ci->name + "." + m->name;
    checkArgumentCount(*m, args.size(), full);
    if (!ci->create) raise(err::CannotCreateObject, "Class " + ci->name + " cannot be created by a host");

    std::vector<Variant> argv;
    argv.reserve(m->params.size());
    for (std::size_t i = 0; i < args.size(); ++i) {
        try {
            argv.push_back(fromJson(args[i], m->params[i]));
        } catch (const AutomationError& e) {
            raise(e.number(), full + ": argument " + m->params[i].name + ": " + e.description());
        }
    }
    // Arguments left out (optional ones) arrive as Empty; the JSON values were
    // converted to their kinds above, so the method is invoked as it stands.
    argv.resize(m->params.size());
    ObjectRef obj = ci->create();
    Variant result = m->invoke(*obj, argv);

    Json out = Json::object();
    out["result"] = toJson(result);
    Json byRef = Json::object();
    for (std::size_t i = 0; i < m->params.size() && i < argv.size(); ++i) {
        const ParamInfo& p = m->params[i];
        if (!p.byRef || equalsNoCase(p.name, "Password")) continue;
        byRef[p.name] = toJson(argv[i]);
    }
    out["byRef"] = std::move(byRef);
    return out;
}

} // namespace

Json call(std::string_view className, std::string_view methodName, const Json& args) {
    try {
        return callOrRaise(className, methodName, args);
    } catch (...) {
        const ErrorInfo e = errorOf(std::current_exception());
        return errorJson(e.number, e.description);
    }
}

std::string callText(std::string_view requestJson) {
    try {
        Json req;
        try {
            req = parseExact(requestJson);
        } catch (const AutomationError& e) {
            return dump(errorJson(e.number(), e.description()));
        }
        if (req.is_discarded()) return dump(errorJson(err::InvalidCall, "The request is not valid JSON"));
        if (!req.is_object()) return dump(errorJson(err::InvalidCall, "The request must be a JSON object"));
        auto c = req.find("call");
        if (c == req.end() || !c->is_string())
            return dump(errorJson(err::InvalidCall, "The request has no \"call\": \"Class.Method\""));
        std::string_view target = c->get_ref<const std::string&>();
        // The library's name may stand in front, as in a programmatic identifier.
        constexpr std::string_view library = "WCorvelinService.";
        if (target.size() > library.size() && equalsNoCase(target.substr(0, library.size()), library))
            target.remove_prefix(library.size());
        auto dot = target.find('.');
        if (dot == std::string::npos || dot == 0 || dot + 1 == target.size())
            return dump(errorJson(err::InvalidCall, "\"call\" must name Class.Method"));
        static const Json noArgs = Json::array();
        const Json* args = &noArgs;
        if (auto a = req.find("args"); a != req.end() && !a->is_null()) args = &*a;
        return dump(call(target.substr(0, dot), target.substr(dot + 1), *args));
    } catch (...) {
        const ErrorInfo e = errorOf(std::current_exception());
        return dump(errorJson(e.number, e.description));
    }
}

} // namespace wcv::json
