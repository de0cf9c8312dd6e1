// Dispatch by name: every published class describes its members (properties in
// published order, methods with their argument names and by-reference flags)
// in a ClassInfo, registered once; hosts call Class.Method with JSON values
// through this registry, and result objects serialise by their published names.
#pragma once

// Declarations of the published interface: exported from the shared library.
#pragma GCC visibility push(default)

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <stdexcept>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "wcorvelin/automation.hpp"

namespace wcv {

struct ClassInfo;

// Base of every object a host can hold a reference to.
class AutoObject : public std::enable_shared_from_this<AutoObject> {
public:
    virtual ~AutoObject() = default;
    virtual const ClassInfo& classInfo() const = 0;
};

// What a published argument or property holds, for building values from JSON.
enum class ValueKind {
    Variant, // any automation value
    Boolean,
    Integer,  // 16-bit
    Long,     // 32-bit
    Single,
    Double,
    Currency,
    Date,
    String,
    Object, // reference to an object of `objectClass`
};

struct PropertyInfo {
    std::string name;
    ValueKind kind = ValueKind::Variant;
    std::string objectClass; // for ValueKind::Object
    std::function<Variant(const AutoObject&)> get;
    std::function<void(AutoObject&, const Variant&)> put; // empty: read-only
    // For a text data member: the member itself, read without a copy (what
    // get() gives as a String); empty for any other property.
    std::function<const std::string&(const AutoObject&)> text;
};

struct ParamInfo {
    std::string name;
    ValueKind kind = ValueKind::Variant;
    bool byRef = false;
    bool optional = false;
    std::string objectClass;
};

struct MethodInfo {
    std::string name;
    std::vector<ParamInfo> params;
    // Arguments arrive converted to their kinds, missing optional ones as
    // Empty; by-reference arguments may be written and are handed back.
    std::function<Variant(AutoObject&, std::vector<Variant>& args)> invoke;
};

struct ClassInfo {
    std::string name;
    std::function<ObjectRef()> create; // empty: not creatable by a host
    std::vector<PropertyInfo> properties;
    std::vector<MethodInfo> methods;
    // Collections: their elements in order (serialised as a JSON array) and
    // the class of their elements.
    std::function<std::vector<ObjectRef>(const AutoObject&)> elements;
    std::function<void(AutoObject&, ObjectRef)> append; // builds a collection from JSON
    std::string elementClass;

    const PropertyInfo* findProperty(std::string_view name) const; // case-insensitive
    const MethodInfo* findMethod(std::string_view name) const;     // case-insensitive
    bool isCollection() const { return static_cast<bool>(elements); }
};

// Registry of the published classes (names compared without regard to case).
class ClassRegistry {
public:
    static ClassRegistry& instance();
    void add(const ClassInfo& info); // replaces a class of the same name
    const ClassInfo* find(std::string_view name) const;
    std::vector<std::string> names() const;

private:
    ClassRegistry() = default;
    struct Impl;
    std::shared_ptr<Impl> impl_;
};

// Adds every published class of the library to the registry; run once, when
// the registry is first used (the explicit list lives with the library's top).
void registerPublishedClasses(ClassRegistry& registry);

// Registers a further class of a host's own at static-initialisation time:
//   static wcv::Registrar reg(makeMyClassInfo);
struct Registrar {
    explicit Registrar(ClassInfo (*make)());
};

// Creates a registered class by name; raises 429 when it is unknown or not creatable.
ObjectRef createObject(std::string_view className);

// Property and method access by name (raise 438 when the member is missing).
Variant getProperty(const AutoObject& obj, std::string_view name);
void putProperty(AutoObject& obj, std::string_view name, const Variant& value);
Variant invokeMethod(AutoObject& obj, std::string_view name, std::vector<Variant>& args);
// Raises 450 when more arguments are given than the method takes and 449 when
// one that is not optional is missing (`fullName` names the method in the text).
void checkArgumentCount(const MethodInfo& m, std::size_t given, std::string_view fullName = {});

// Converts a value to the kind a property or argument holds (the automation
// coercion rules; raises 13/6/94 as they do).
Variant coerce(const Variant& value, ValueKind kind);

// ---------------------------------------------------------------------------
// Typed helpers for declaring members of a C++ class.
// ---------------------------------------------------------------------------

namespace detail {
template <class M> struct MemberTraits;
template <> struct MemberTraits<std::string> {
    static constexpr ValueKind kind = ValueKind::String;
    static Variant to(const std::string& v) { return Variant(v); }
    static std::string from(const Variant& v) { return v.toString(); }
};
template <> struct MemberTraits<bool> {
    static constexpr ValueKind kind = ValueKind::Boolean;
    static Variant to(bool v) { return Variant(v); }
    static bool from(const Variant& v) { return v.toBool(); }
};
template <> struct MemberTraits<std::int16_t> {
    static constexpr ValueKind kind = ValueKind::Integer;
    static Variant to(std::int16_t v) { return Variant(v); }
    static std::int16_t from(const Variant& v) { return v.toInt16(); }
};
template <> struct MemberTraits<std::int32_t> {
    static constexpr ValueKind kind = ValueKind::Long;
    static Variant to(std::int32_t v) { return Variant(v); }
    static std::int32_t from(const Variant& v) { return v.toInt32(); }
};
template <> struct MemberTraits<float> {
    static constexpr ValueKind kind = ValueKind::Single;
    static Variant to(float v) { return Variant(v); }
    static float from(const Variant& v) { return v.toSingle(); }
};
template <> struct MemberTraits<double> {
    static constexpr ValueKind kind = ValueKind::Double;
    static Variant to(double v) { return Variant(v); }
    static double from(const Variant& v) { return v.toDouble(); }
};
template <> struct MemberTraits<Currency> {
    static constexpr ValueKind kind = ValueKind::Currency;
    static Variant to(Currency v) { return Variant(v); }
    static Currency from(const Variant& v) { return v.toCurrency(); }
};
template <> struct MemberTraits<Date> {
    static constexpr ValueKind kind = ValueKind::Date;
    static Variant to(Date v) { return Variant(v); }
    static Date from(const Variant& v) { return v.toDate(); }
};
template <> struct MemberTraits<Variant> {
    static constexpr ValueKind kind = ValueKind::Variant;
    static Variant to(const Variant& v) { return v; }
    static Variant from(const Variant& v) { return v; }
};

} // namespace detail

// How a published argument is named: by reference unless said otherwise
// (the automation default), optional when it may be left out.
struct Arg {
    Arg(const char* n) : name(n) {}
    Arg(std::string n) : name(std::move(n)) {}
    Arg(std::string n, bool ref, bool opt) : name(std::move(n)), byRef(ref), optional(opt) {}
    std::string name;
    bool byRef = true;
    bool optional = false;
};
inline Arg byVal(std::string name) { return Arg(std::move(name), false, false); }
inline Arg optionalArg(std::string name) { return Arg(std::move(name), true, true); }

namespace detail {

template <class X> struct IsSharedPtr : std::false_type {};
template <class O> struct IsSharedPtr<std::shared_ptr<O>> : std::true_type {
    using element = O;
};

// The kind (and object class) of one C++ parameter type.
template <class A> ParamInfo paramOf(const Arg& a) {
    using D = std::remove_cvref_t<A>;
    ParamInfo p;
    p.name = a.name;
    p.byRef = a.byRef;
    p.optional = a.optional;
    if constexpr (IsSharedPtr<D>::value) {
        p.kind = ValueKind::Object;
        p.objectClass = IsSharedPtr<D>::element::info().name;
    } else {
        p.kind = MemberTraits<D>::kind;
    }
    return p;
}

template <class... A> std::vector<ParamInfo> paramsOf(const std::vector<Arg>& names) {
    std::vector<ParamInfo> out;
    out.reserve(sizeof...(A));
    std::size_t i = 0;
    (out.push_back(paramOf<A>(names[i++])), ...);
    return out;
}

// An argument as the C++ parameter takes it (the value was coerced to its
// kind already; an object of another class is a type mismatch).
template <class D> D argumentAs(const Variant& v) {
    if constexpr (IsSharedPtr<D>::value) {
        using O = typename IsSharedPtr<D>::element;
        if (v.isEmpty() || v.isNull()) return {};
        ObjectRef r = v.toObject();
        if (!r) return {};
        auto typed = std::dynamic_pointer_cast<O>(r);
        if (!typed) raise(err::TypeMismatch);
        return typed;
    } else {
        return MemberTraits<D>::from(v);
    }
}

template <class D> Variant toVariant(const D& v) {
    if constexpr (IsSharedPtr<D>::value) {
        return Variant(std::static_pointer_cast<AutoObject>(v));
    } else {
        return MemberTraits<D>::to(v);
    }
}

template <class A> constexpr bool writesBack = std::is_lvalue_reference_v<A> && !std::is_const_v<std::remove_reference_t<A>>;

template <class T, class R, class... A, std::size_t... I>
Variant invokeBound(T& obj, R (T::*fn)(A...), std::vector<Variant>& a, std::index_sequence<I...>) {
    std::tuple<std::remove_cvref_t<A>...> values{argumentAs<std::remove_cvref_t<A>>(a[I])...};
    Variant result;
    if constexpr (std::is_void_v<R>) {
        (obj.*fn)(std::get<I>(values)...);
    } else {
        result = toVariant<std::remove_cvref_t<R>>((obj.*fn)(std::get<I>(values)...));
    }
    ((writesBack<A> ? void(a[I] = toVariant(std::get<I>(values))) : void()), ...);
    return result;
}

} // namespace detail

// Builds the ClassInfo of a C++ class T derived from AutoObject.
template <class T> class ClassBuilder {
public:
    explicit ClassBuilder(std::string name, bool creatable = true) {
        info_.name = std::move(name);
        if (creatable) {
            if constexpr (std::is_default_constructible_v<T>) {
                info_.create = [] { return std::static_pointer_cast<AutoObject>(std::make_shared<T>()); };
            }
        }
    }

    // A value property (get/put) backed by a data member.
    template <class M> ClassBuilder& prop(std::string name, M T::*member) {
        using Tr = detail::MemberTraits<M>;
        PropertyInfo p;
        p.name = std::move(name);
        p.kind = Tr::kind;
        p.get = [member](const AutoObject& o) { return Tr::to(static_cast<const T&>(o).*member); };
        p.put = [member](AutoObject& o, const Variant& v) { static_cast<T&>(o).*member = Tr::from(v); };
        if constexpr (std::is_same_v<M, std::string>)
            p.text = [member](const AutoObject& o) -> const std::string& { return static_cast<const T&>(o).*member; };
        info_.properties.push_back(std::move(p));
        return *this;
    }

    // An object property (get/putref) backed by a shared_ptr data member.
    template <class O> ClassBuilder& ref(std::string name, std::shared_ptr<O> T::*member, std::string objectClass) {
        PropertyInfo p;
        p.name = std::move(name);
        p.kind = ValueKind::Object;
        p.objectClass = std::move(objectClass);
        p.get = [member](const AutoObject& o) {
            return Variant(std::static_pointer_cast<AutoObject>(static_cast<const T&>(o).*member));
        };
        p.put = [member](AutoObject& o, const Variant& v) {
            ObjectRef r = v.isEmpty() ? ObjectRef{} : v.toObject();
            auto typed = std::dynamic_pointer_cast<O>(r);
            if (r && !typed) raise(err::TypeMismatch);
            static_cast<T&>(o).*member = typed;
        };
        info_.properties.push_back(std::move(p));
        return *this;
    }

    // A computed read-only property.
    ClassBuilder& readonly(std::string name, ValueKind kind, std::function<Variant(const T&)> get) {
        PropertyInfo p;
        p.name = std::move(name);
        p.kind = kind;
        p.get = [get](const AutoObject& o) { return get(static_cast<const T&>(o)); };
        info_.properties.push_back(std::move(p));
        return *this;
    }

    ClassBuilder& method(std::string name, std::vector<ParamInfo> params,
                         std::function<Variant(T&, std::vector<Variant>&)> fn) {
        MethodInfo m;
        m.name = std::move(name);
        m.params = std::move(params);
        m.invoke = [fn](AutoObject& o, std::vector<Variant>& a) { return fn(static_cast<T&>(o), a); };
        info_.methods.push_back(std::move(m));
        return *this;
    }

    // A method bound to a member function: the kinds of its arguments come
    // from the C++ signature, the names (and by-reference flags) from `args`,
    // one per parameter. Arguments arrive converted to their kinds; a
    // parameter taken by non-const reference is handed back as the method left
    // it. Objects travel as std::shared_ptr<O> of a published class O.
    template <class R, class... A>
    ClassBuilder& method(std::string name, R (T::*fn)(A...), std::vector<Arg> args) {
        static_assert(std::is_base_of_v<AutoObject, T>);
        if (args.size() != sizeof...(A))
            throw std::logic_error("method " + name + ": " + std::to_string(args.size()) + " names for " +
                                   std::to_string(sizeof...(A)) + " parameters");
        MethodInfo m;
        m.name = std::move(name);
        m.params = detail::paramsOf<A...>(args);
        m.invoke = [fn](AutoObject& o, std::vector<Variant>& a) {
            return detail::invokeBound(static_cast<T&>(o), fn, a, std::index_sequence_for<A...>{});
        };
        info_.methods.push_back(std::move(m));
        return *this;
    }

    ClassBuilder& collection(std::string elementClass, std::function<std::vector<ObjectRef>(const T&)> elements,
                             std::function<void(T&, ObjectRef)> append) {
        info_.elementClass = std::move(elementClass);
        info_.elements = [elements](const AutoObject& o) { return elements(static_cast<const T&>(o)); };
        info_.append = [append](AutoObject& o, ObjectRef e) { append(static_cast<T&>(o), std::move(e)); };
        return *this;
    }

    ClassInfo build() { return std::move(info_); }

private:
    ClassInfo info_;
};

} // namespace wcv

#pragma GCC visibility pop
