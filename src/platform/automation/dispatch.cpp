// Class registry and dispatch by name.
#include <atomic>
#include <map>
#include <mutex>

#include "wcorvelin/collection.hpp"
#include "wcorvelin/dispatch.hpp"

namespace wcv {

namespace {
unsigned char foldChar(unsigned char c) {
    if (c >= 'A' && c <= 'Z') return static_cast<unsigned char>(c - 'A' + 'a');
    return c;
}
} // namespace

std::string foldCase(std::string_view s) {
    // ASCII letters fold directly; Latin-1 capitals encoded in UTF-8
    // (C3 80..C3 9E, except C3 97) fold to their small forms.
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        if (c == 0xC3 && i + 1 < s.size()) {
            unsigned char n = static_cast<unsigned char>(s[i + 1]);
            if (n >= 0x80 && n <= 0x9E && n != 0x97) n = static_cast<unsigned char>(n + 0x20);
            out += static_cast<char>(c);
            out += static_cast<char>(n);
            ++i;
            continue;
        }
        out += static_cast<char>(foldChar(c));
    }
    return out;
}

namespace {
// The byte at `i` of foldCase(s), scanning s from its start; `inPair` carries
// whether the byte before opened a two-byte letter.
unsigned char foldedAt(std::string_view s, std::size_t i, bool& inPair) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (inPair) {
        inPair = false;
        return c >= 0x80 && c <= 0x9E && c != 0x97 ? static_cast<unsigned char>(c + 0x20) : c;
    }
    if (c == 0xC3 && i + 1 < s.size()) {
        inPair = true;
        return c;
    }
    return foldChar(c);
}
} // namespace

// foldCase(a) == foldCase(b), without making either (folding keeps the length).
bool equalsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    if (a == b) return true; // the usual case: written alike
    bool pairA = false, pairB = false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (foldedAt(a, i, pairA) != foldedAt(b, i, pairB)) return false;
    return true;
}

const PropertyInfo* ClassInfo::findProperty(std::string_view n) const {
    for (const auto& p : properties)
        if (equalsNoCase(p.name, n)) return &p;
    return nullptr;
}

const MethodInfo* ClassInfo::findMethod(std::string_view n) const {
    for (const auto& m : methods)
        if (equalsNoCase(m.name, n)) return &m;
    return nullptr;
}

namespace {
// Numbers the states of every registry of the process, never reused.
std::atomic<std::uint64_t> lastRegistryState{0};
} // namespace

struct ClassRegistry::Impl {
    mutable std::mutex mu;
    // Moves with every add(): a thread's memory of its last lookup holds
    // while it stays.
    std::atomic<std::uint64_t> state{++lastRegistryState};
    std::map<std::string, std::shared_ptr<const ClassInfo>> classes; // folded name
    // Descriptions replaced by a later add() stay alive: find() hands out plain
    // pointers that another thread may still be using.
    std::vector<std::shared_ptr<const ClassInfo>> retired;
};

ClassRegistry& ClassRegistry::instance() {
    // Made complete, with every published class of the library, inside the
    // thread-safe initialisation of the static: the list is explicit, so
    // nothing depends on which object files a host's linker keeps.
    static ClassRegistry r = [] {
        ClassRegistry made;
        made.impl_ = std::make_shared<Impl>();
        registerPublishedClasses(made);
        return made;
    }();
    return r;
}

void ClassRegistry::add(const ClassInfo& info) {
    std::lock_guard lock(impl_->mu);
    auto& slot = impl_->classes[foldCase(info.name)];
    if (slot) impl_->retired.push_back(std::move(slot));
    slot = std::make_shared<const ClassInfo>(info);
    impl_->state.store(++lastRegistryState, std::memory_order_release);
}

const ClassInfo* ClassRegistry::find(std::string_view name) const {
    // A host calls the same class again and again: the thread's last lookup,
    // by the same spelling, answers it while the registry is unchanged.
    struct Last {
        const Impl* impl = nullptr;
        std::uint64_t state = 0;
        std::string name;
        const ClassInfo* info = nullptr;
    };
    thread_local Last last;
    const std::uint64_t state = impl_->state.load(std::memory_order_acquire);
    if (last.impl == impl_.get() && last.state == state && last.name == name) return last.info;
    const ClassInfo* info = nullptr;
    {
        std::lock_guard lock(impl_->mu);
        auto it = impl_->classes.find(foldCase(name));
        if (it != impl_->classes.end()) info = it->second.get();
    }
    last.impl = impl_.get();
    last.state = state;
    last.name.assign(name);
    last.info = info;
    return info;
}

std::vector<std::string> ClassRegistry::names() const {
    std::lock_guard lock(impl_->mu);
    std::vector<std::string> out;
    for (const auto& [k, v] : impl_->classes) out.push_back(v->name);
    return out;
}

Registrar::Registrar(ClassInfo (*make)()) { ClassRegistry::instance().add(make()); }

ObjectRef createObject(std::string_view className) {
    const ClassInfo* ci = ClassRegistry::instance().find(className);
    if (!ci || !ci->create) raise(err::CannotCreateObject, "ActiveX component can't create object: " + std::string(className));
    return ci->create();
}

Variant coerce(const Variant& value, ValueKind kind) {
    switch (kind) {
    case ValueKind::Variant: return value;
    case ValueKind::Boolean: return Variant(value.toBool());
    case ValueKind::Integer: return Variant(value.toInt16());
    case ValueKind::Long: return Variant(value.toInt32());
    case ValueKind::Single: return Variant(value.toSingle());
    case ValueKind::Double: return Variant(value.toDouble());
    case ValueKind::Currency: return Variant(value.toCurrency());
    case ValueKind::Date: return Variant(value.toDate());
    case ValueKind::String: return Variant(value.toString());
    case ValueKind::Object:
        if (value.isEmpty()) return Variant(ObjectRef{});
        return Variant(value.toObject());
    }
    return value;
}

Variant getProperty(const AutoObject& obj, std::string_view name) {
    const PropertyInfo* p = obj.classInfo().findProperty(name);
    if (!p || !p->get) raise(err::NotSupported);
    return p->get(obj);
}

void putProperty(AutoObject& obj, std::string_view name, const Variant& value) {
    const PropertyInfo* p = obj.classInfo().findProperty(name);
    if (!p || !p->put) raise(err::NotSupported);
    p->put(obj, value);
}

void checkArgumentCount(const MethodInfo& m, std::size_t given, std::string_view fullName) {
    const std::string full = fullName.empty() ? m.name : std::string(fullName);
    if (given > m.params.size())
        raise(err::WrongArguments, full + " takes " + std::to_string(m.params.size()) + " arguments, " +
                                       std::to_string(given) + " given");
    for (std::size_t i = given; i < m.params.size(); ++i)
        if (!m.params[i].optional)
            raise(err::ArgumentNotOptional, full + ": argument " + m.params[i].name + " is not optional");
}

Variant invokeMethod(AutoObject& obj, std::string_view name, std::vector<Variant>& args) {
    const MethodInfo* m = obj.classInfo().findMethod(name);
    if (!m) raise(err::NotSupported);
    const std::size_t given = args.size();
    checkArgumentCount(*m, given, obj.classInfo().name + "." + m->name);
    args.resize(m->params.size());
    for (std::size_t i = 0; i < given; ++i) args[i] = coerce(args[i], m->params[i].kind);
    return m->invoke(obj, args);
}

} // namespace wcv
