// Member lists of the published collections: the argument descriptions of
// their Add/AddObject methods and the Item, Count, Remove and enumeration
// members that every collection shares. Used by each collection's ClassInfo.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "wcorvelin/dispatch.hpp"

namespace wcv::model {

// Every published collection argument is passed by reference.
inline ParamInfo arg(std::string name, ValueKind kind, std::string objectClass = {}) {
    ParamInfo p;
    p.name = std::move(name);
    p.kind = kind;
    p.byRef = true;
    p.objectClass = std::move(objectClass);
    return p;
}

inline ParamInfo optionalKey() {
    ParamInfo p = arg("sKey", ValueKind::String);
    p.optional = true;
    return p;
}

inline ParamInfo text(std::string name) { return arg(std::move(name), ValueKind::String); }
inline ParamInfo money(std::string name) { return arg(std::move(name), ValueKind::Currency); }

// An object argument of class O: no object gives an empty reference, an object
// of another class is a type mismatch.
template <class O> std::shared_ptr<O> objectArg(const Variant& v) {
    if (v.isEmpty() || v.isNull()) return {};
    ObjectRef r = v.toObject();
    if (!r) return {};
    auto typed = std::dynamic_pointer_cast<O>(r);
    if (!typed) raise(err::TypeMismatch);
    return typed;
}

inline std::string keyArg(const Variant& v) { return v.isEmpty() ? std::string() : v.toString(); }

inline Variant asVariant(const std::shared_ptr<AutoObject>& o) { return Variant(o); }

// Item, Count and Remove, shared by the collections; the error triple comes
// first where the collection carries one.
template <class C> void addCommonMembers(ClassBuilder<C>& b) {
    b.method("Item", {arg("vntIndexKey", ValueKind::Variant)},
             [](C& c, std::vector<Variant>& a) { return asVariant(c.Item(a[0])); });
    b.readonly("Count", ValueKind::Long, [](const C& c) { return Variant(c.Count()); });
    b.method("Remove", {arg("vntIndexKey", ValueKind::Variant)}, [](C& c, std::vector<Variant>& a) {
        c.Remove(a[0]);
        return Variant();
    });
}

// The elements in order (for the JSON bridge and enumeration) and the append
// that builds the collection from JSON.
template <class C, class E> void addEnumeration(ClassBuilder<C>& b, const char* elementClass,
                                                void (*append)(C&, std::shared_ptr<E>)) {
    b.collection(
        elementClass,
        [](const C& c) {
            std::vector<ObjectRef> out;
            out.reserve(static_cast<std::size_t>(c.Count()));
            for (const auto& e : c) out.push_back(e);
            return out;
        },
        [append](C& c, ObjectRef o) {
            auto typed = std::dynamic_pointer_cast<E>(o);
            if (!typed) raise(o ? err::TypeMismatch : err::ObjectRequired);
            append(c, std::move(typed));
        });
}

} // namespace wcv::model
