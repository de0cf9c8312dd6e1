// Calls of published methods by name with JSON arguments.
#include <new>

#include "platform/automation/answer_reason.hpp"
#include "platform/automation/json.hpp"
#include "wcorvelin/collection.hpp"

namespace wcv::json {

namespace {

// A method called: its description, its arguments as it left them and its result.
struct Invocation {
    const MethodInfo* method = nullptr;
    std::vector<Variant> argv;
    ObjectRef object; // kept until the answer is written: the result may rest on it
    Variant result;
};

// Whether checkArgumentCount() lets `given` arguments of m through.
bool argumentCountFits(const MethodInfo& m, std::size_t given) {
    if (given > m.params.size()) return false;
    for (std::size_t i = given; i < m.params.size(); ++i)
        if (!m.params[i].optional) return false;
    return true;
}

// The arguments of a call as a parsed JSON array.
struct TreeArguments {
    const Json& array;
    std::size_t size() const { return array.size(); }
    Variant operator()(std::size_t i, const ParamInfo& p) const { return fromJson(array[i], p); }
};

// The arguments of a request read flat: each one converted as fromJson()
// converts the value parseExact() makes of it.
struct FlatArguments {
    const std::vector<FlatArgument>& args;
    std::size_t size() const { return args.size(); }
    Variant operator()(std::size_t i, const ParamInfo& p) const {
        const FlatArgument& a = args[i];
        if (!a.isString) return fromJson(a.value, p);
        if (p.kind == ValueKind::String) return Variant(std::string(a.text));
        return fromJson(Json(std::string(a.text)), p);
    }
};

template <class Arguments>
Invocation invokeWith(std::string_view className, std::string_view methodName, const Arguments& args) {
    const ClassInfo* ci = ClassRegistry::instance().find(className);
    if (!ci) raise(err::CannotCreateObject, "Unknown class: " + std::string(className));
    const MethodInfo* m = ci->findMethod(methodName);
    if (!m) raise(err::NotSupported, "Class " + ci->name + " has no method " + std::string(methodName));
    // "Class.Method", made only for the text of an error.
    const auto full = [&] { return ci->name + "." + m->name; };
    if (!argumentCountFits(*m, args.size())) checkArgumentCount(*m, args.size(), full());
    if (!ci->create) raise(err::CannotCreateObject, "Class " + ci->name + " cannot be created by a host");

    Invocation call;
    call.method = m;
    call.argv.reserve(m->params.size());
    for (std::size_t i = 0; i < args.size(); ++i) {
        try {
            call.argv.push_back(args(i, m->params[i]));
        } catch (const AutomationError& e) {
            raise(e.number(), full() + ": argument " + m->params[i].name + ": " + e.description());
        }
    }
    // Arguments left out (optional ones) arrive as Empty; the JSON values were
    // converted to their kinds above, so the method is invoked as it stands.
    call.argv.resize(m->params.size());
    clearAnswerReason();
    call.object = ci->create();
    call.result = m->invoke(*call.object, call.argv);
    return call;
}

Invocation invokeOrRaise(std::string_view className, std::string_view methodName, const Json& args) {
    if (!args.is_array()) raise(err::InvalidCall, "The arguments must be a JSON array");
    return invokeWith(className, methodName, TreeArguments{args});
}

// The arguments handed back: by reference, except one named Password.
bool handedBack(const ParamInfo& p) { return p.byRef && !equalsNoCase(p.name, "Password"); }

Json answerJson(const Invocation& call) {
    Json out = Json::object();
    out["result"] = toJson(call.result);
    Json byRef = Json::object();
    const auto& params = call.method->params;
    for (std::size_t i = 0; i < params.size() && i < call.argv.size(); ++i)
        if (handedBack(params[i])) byRef[params[i].name] = toJson(call.argv[i]);
    out["byRef"] = std::move(byRef);
    if (!answerReason().empty()) out["reason"] = answerReason();
    return out;
}

Json callOrRaise(std::string_view className, std::string_view methodName, const Json& args) {
    return answerJson(invokeOrRaise(className, methodName, args));
}

// The text of answerJson(call), written straight from the values.
std::string answerText(const Invocation& call) {
    const auto& params = call.method->params;
    // Two arguments handed back under one name share one member of the
    // answer object: the general way writes that.
    for (std::size_t i = 0; i < params.size(); ++i)
        for (std::size_t j = i + 1; j < params.size(); ++j)
            if (params[i].name == params[j].name && handedBack(params[i]) && handedBack(params[j]))
                return dump(answerJson(call));
    std::string out;
    out.reserve(512);
    Writer w(out);
    out += std::string_view("{\"result\":");
    w.value(call.result);
    out += std::string_view(",\"byRef\":{");
    bool first = true;
    for (std::size_t i = 0; i < params.size() && i < call.argv.size(); ++i) {
        if (!handedBack(params[i])) continue;
        if (!first) out += ',';
        first = false;
        w.key(params[i].name);
        w.value(call.argv[i]);
    }
    out += '}';
    // Why a refused set-up or an empty answer is what it is, beside the
    // result the method made.
    if (!answerReason().empty()) {
        out += ',';
        w.key("reason");
        w.value(Variant(answerReason()));
    }
    out += '}';
    return out;
}

// call() as text: the answer of the invocation `invoke` makes, or its error.
template <class Invoke>
std::string answerOrError(const Invoke& invoke) {
    try {
        return answerText(invoke());
    } catch (...) {
        const ErrorInfo e = errorOf(std::current_exception());
        return dump(errorJson(e.number, e.description));
    }
}

std::string callAsText(std::string_view className, std::string_view methodName, const Json& args) {
    return answerOrError([&] { return invokeOrRaise(className, methodName, args); });
}

std::string callAsText(std::string_view className, std::string_view methodName, const FlatArguments& args) {
    return answerOrError([&] { return invokeWith(className, methodName, args); });
}

// The class and method a request's "call" names ("Class.Method", the
// library's name allowed in front); false when it names none.
bool splitTarget(std::string_view target, std::string_view& className, std::string_view& methodName) {
    constexpr std::string_view library = "WCorvelinService.";
    if (target.size() > library.size() && equalsNoCase(target.substr(0, library.size()), library))
        target.remove_prefix(library.size());
    const auto dot = target.find('.');
    if (dot == std::string::npos || dot == 0 || dot + 1 == target.size()) return false;
    className = target.substr(0, dot);
    methodName = target.substr(dot + 1);
    return true;
}

// Empties a parsed request from its leaves up. The JSON library takes a
// container apart by first moving its elements onto a stack of its own, made
// anew for every container; emptied bottom-up, no container holds anything
// when it goes. A parsed request nests no deeper than parseExact() reads.
void clearFromLeaves(Json& j) {
    if (j.is_array()) {
        auto& a = j.get_ref<Json::array_t&>();
        for (auto& e : a) clearFromLeaves(e);
        a.clear();
    } else if (j.is_object()) {
        auto& o = j.get_ref<Json::object_t&>();
        for (auto& member : o) clearFromLeaves(member.second);
        o.clear();
    }
}

// The parsed request, emptied from its leaves up when done with.
struct Request {
    Json value;
    Request() = default;
    Request(const Request&) = delete;
    Request& operator=(const Request&) = delete;
    ~Request() { clearFromLeaves(value); }
};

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
        // The usual request, a call with scalar arguments, is read without
        // making its JSON value; any other goes through the parsed value.
        FlatRequest flat;
        flat.args.reserve(8);
        if (readFlatRequest(requestJson, flat)) {
            std::string_view className, methodName;
            if (!splitTarget(flat.call, className, methodName))
                return dump(errorJson(err::InvalidCall, "\"call\" must name Class.Method"));
            return callAsText(className, methodName, FlatArguments{flat.args});
        }
        return callTextThroughValue(requestJson);
    } catch (...) {
        const ErrorInfo e = errorOf(std::current_exception());
        return dump(errorJson(e.number, e.description));
    }
}

std::string callTextThroughValue(std::string_view requestJson) {
    try {
        Request request;
        Json& req = request.value;
        try {
            req = parseExact(requestJson);
        } catch (const AutomationError& e) {
            return dump(errorJson(e.number(), e.description()));
        }
        if (req.is_discarded()) {
            const std::string where = whereInvalid(requestJson);
            return dump(errorJson(err::InvalidCall,
                                  "The request is not valid JSON" + (where.empty() ? "" : " " + where)));
        }
        if (!req.is_object()) return dump(errorJson(err::InvalidCall, "The request must be a JSON object"));
        auto c = req.find("call");
        if (c == req.end() || !c->is_string())
            return dump(errorJson(err::InvalidCall, "The request has no \"call\": \"Class.Method\""));
        std::string_view className, methodName;
        if (!splitTarget(c->get_ref<const std::string&>(), className, methodName))
            return dump(errorJson(err::InvalidCall, "\"call\" must name Class.Method"));
        static const Json noArgs = Json::array();
        const Json* args = &noArgs;
        if (auto a = req.find("args"); a != req.end() && !a->is_null()) args = &*a;
        return callAsText(className, methodName, *args);
    } catch (...) {
        const ErrorInfo e = errorOf(std::current_exception());
        return dump(errorJson(e.number, e.description));
    }
}

} // namespace wcv::json
