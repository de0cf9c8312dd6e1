// Rows that one public call reads again and again (a client's rounding
// settings at every line and total, a VAT rate's inherent tax at every rate)
// and that nothing in the call changes: kept for the call only, while a
// CallMemoScope is alive on the thread (every public call opens one). Outside
// such a scope nothing is kept and every read goes to the database. Nothing
// survives the call, so nothing can be served that another process changed
// since an earlier call.
//
// Two kinds: values a routine keeps by a key of its own (CallMemo below), and
// the settings rows any statement of the call reads, kept by the data layer
// under their statement text and bound values (platform/db/statement_memo.hpp),
// which the scope opens as well.
#pragma once

#include <any>
#include <map>
#include <optional>
#include <string>

#include "platform/db/statement_memo.hpp"

namespace wcv::frame {

class CallMemo {
public:
    // The value kept under `key`, if any (and of type T).
    template <class T> std::optional<T> find(const std::string& key) const {
        if (const T* v = peek<T>(key)) return *v;
        return std::nullopt;
    }
    // The value kept under `key` in place (nullptr when none), valid until
    // the key is kept again or forgotten.
    template <class T> const T* peek(const std::string& key) const {
        auto it = values_.find(key);
        return it == values_.end() ? nullptr : std::any_cast<T>(&it->second);
    }
    template <class T> void keep(const std::string& key, T value) { values_[key] = std::move(value); }
    // Drops what is kept under `key` (a row the call itself has changed).
    void forget(const std::string& key) { values_.erase(key); }

private:
    std::map<std::string, std::any> values_;
};

// The memo of the document call in progress on this thread; nullptr outside.
CallMemo* callMemo() noexcept;

// Opens the thread's memo for the scope's life; a scope inside another (a
// nested call) shares the outer one.
class CallMemoScope {
public:
    CallMemoScope();
    ~CallMemoScope();
    CallMemoScope(const CallMemoScope&) = delete;
    CallMemoScope& operator=(const CallMemoScope&) = delete;

private:
    db::StatementMemoScope statements_;
    CallMemo memo_;
    bool owner_ = false;
};

} // namespace wcv::frame
