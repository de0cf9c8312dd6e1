// The keyed collection that the published collections wrap: elements held by
// reference in insertion order, 1-based positions, optional text keys compared
// without regard to case. A bad position raises 9, a missing key 5 and a
// duplicate key 457; a failing call leaves the collection unchanged.
#pragma once

// Declarations of the published interface: exported from the shared library.
#pragma GCC visibility push(default)

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "wcorvelin/automation.hpp"

namespace wcv {

// Case-insensitive comparison of keys and names (ASCII and Latin-1 letters).
bool equalsNoCase(std::string_view a, std::string_view b);
std::string foldCase(std::string_view s);

template <class T> class KeyedCollection {
public:
    using Ref = std::shared_ptr<T>;

    std::int32_t Count() const noexcept { return static_cast<std::int32_t>(items_.size()); }

    // Adds an element under `key` (empty: no key). Raises 457 when the key is taken.
    // Elements are handed out as references of their own (not references into
    // the collection's storage), so they stay valid while the collection grows.
    Ref Add(Ref item, std::string_view key = {}) {
        if (!key.empty() && findKey(key) >= 0) raise(err::DuplicateKey);
        items_.push_back(Entry{std::move(item), std::string(key), foldCase(key)});
        return items_.back().item;
    }

    // By 1-based position (a number) or by key (a text).
    Ref Item(const Variant& indexOrKey) const { return items_[locate(indexOrKey)].item; }
    Ref Item(std::int32_t position) const { return items_[locate(Variant(position))].item; }
    Ref Item(std::string_view key) const { return items_[locate(Variant(key))].item; }
    Ref Item(const char* key) const { return Item(std::string_view(key)); }

    void Remove(const Variant& indexOrKey) { items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(locate(indexOrKey))); }

    std::vector<Ref> elements() const {
        std::vector<Ref> out;
        out.reserve(items_.size());
        for (const auto& e : items_) out.push_back(e.item);
        return out;
    }
    auto begin() const { return ElementIterator{items_.begin()}; }
    auto end() const { return ElementIterator{items_.end()}; }

private:
    struct Entry {
        Ref item;
        std::string key;
        std::string folded;
    };
    // Walks the elements in position order (a forward iterator, usable with the
    // standard algorithms and range constructors).
    struct ElementIterator {
        using iterator_category = std::forward_iterator_tag;
        using value_type = Ref;
        using difference_type = std::ptrdiff_t;
        using pointer = const Ref*;
        using reference = const Ref&;
        typename std::vector<Entry>::const_iterator it;
        const Ref& operator*() const { return it->item; }
        const Ref* operator->() const { return &it->item; }
        ElementIterator& operator++() { ++it; return *this; }
        ElementIterator operator++(int) { ElementIterator old = *this; ++it; return old; }
        bool operator!=(const ElementIterator& o) const { return it != o.it; }
        bool operator==(const ElementIterator& o) const { return it == o.it; }
    };

    std::ptrdiff_t findKey(std::string_view key) const {
        const std::string f = foldCase(key);
        for (std::size_t i = 0; i < items_.size(); ++i)
            if (!items_[i].folded.empty() && items_[i].folded == f) return static_cast<std::ptrdiff_t>(i);
        return -1;
    }

    std::size_t locate(const Variant& v) const {
        if (v.isString()) {
            auto i = findKey(*v.get<std::string>());
            if (i < 0) raise(err::InvalidCall);
            return static_cast<std::size_t>(i);
        }
        if (v.isNull()) raise(err::InvalidUseOfNull);
        if (!v.isNumeric()) raise(err::TypeMismatch);
        const std::int32_t pos = v.toInt32();
        if (pos < 1 || pos > Count()) raise(err::SubscriptOutOfRange);
        return static_cast<std::size_t>(pos - 1);
    }

    std::vector<Entry> items_;
};

} // namespace wcv

#pragma GCC visibility pop
