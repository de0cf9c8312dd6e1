// Small helpers shared by the posting routines.
#pragma once

#include <algorithm>
#include <cstdio>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/db/db.hpp"
#include "util/text_chars.hpp"
#include "wcorvelin/automation.hpp"

namespace wcv::posting {

// ASCII letters in upper case (codes and flags).
inline std::string upperAscii(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

// The first `n` characters of a UTF-8 text (never cutting a character).
inline std::string utf8Prefix(std::string_view s, std::size_t n) {
    std::size_t i = 0, count = 0;
    while (i < s.size() && count < n) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        std::size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
        i += len;
        ++count;
    }
    return std::string(s.substr(0, std::min(i, s.size())));
}

// A setting text read as a number ("." or "," as decimal point); 0 when it is
// no number.
inline double numeroDe(const std::string& valor) {
    std::string t = wcv::text::trim(valor);
    for (char& c : t)
        if (c == ',') c = '.';
    try {
        std::size_t used = 0;
        const double d = std::stod(t, &used);
        return used == t.size() ? d : 0.0;
    } catch (...) {
        return 0.0;
    }
}

// A date-time kept to whole seconds, as it is stored and written out.
inline Date segundosInteiros(const Date& d) {
    const auto r = Date::fromParts(d.parts());
    return r ? *r : d;
}

// A date text "yyyy-mm-dd" plus a number of days, as "yyyy-mm-dd"; the text
// unchanged when it is no date.
inline std::string somaDias(const std::string& data, double dias) {
    if (data.size() < 10) return data;
    int y = 0, m = 0, d = 0;
    try {
        y = std::stoi(data.substr(0, 4));
        m = std::stoi(data.substr(5, 2));
        d = std::stoi(data.substr(8, 2));
    } catch (...) {
        return data;
    }
    const auto base = Date::fromParts(y, m, d);
    if (!base) return data;
    const DateParts p = Date(base->serial() + static_cast<double>(static_cast<long long>(dias))).parts();
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", p.year, p.month, p.day);
    return buf;
}

// A row to insert: its columns in the order they are set, the values bound.
class Row {
public:
    void set(std::string column, Variant value) {
        // A row has a hundred columns and more: a column set again is found
        // among the hashes of the names before any name is compared.
        const std::size_t hash = std::hash<std::string_view>{}(column);
        for (std::size_t i = 0; i < hashes_.size(); ++i)
            if (hashes_[i] == hash && cols_[i].first == column) {
                cols_[i].second = std::move(value);
                return;
            }
        hashes_.push_back(hash);
        cols_.emplace_back(std::move(column), std::move(value));
    }
    // Inserts the row into `table` (a fixed name of the calling code).
    void insert(db::Connection& conn, std::string_view table) const {
        const auto [sql, params] = statement(table);
        conn.execute(sql, params);
    }
    // The same, sent behind (db::Connection::executeBehind): with the
    // connection's next statement, or before the commit.
    void insertBehind(db::Connection& conn, std::string_view table) const {
        const auto [sql, params] = statement(table);
        conn.executeBehind(sql, params);
    }
    // The same, answering the new row's identity (read with the insert in
    // one round trip).
    Variant insertIdentity(db::Connection& conn, std::string_view table) const {
        const auto [sql, params] = statement(table);
        return conn.insertIdentity(sql, params);
    }
    const Variant* get(std::string_view column) const {
        for (const auto& c : cols_)
            if (c.first == column) return &c.second;
        return nullptr;
    }

private:
    std::pair<std::string, db::Params> statement(std::string_view table) const {
        std::string names, marks;
        db::Params params;
        params.reserve(cols_.size());
        for (const auto& [name, value] : cols_) {
            if (!names.empty()) {
                names += ", ";
                marks += ", ";
            }
            names += name;
            marks += "?";
            params.emplace_back(value);
        }
        return {"Insert Into " + std::string(table) + " (" + names + ") Values (" + marks + ")", std::move(params)};
    }
    std::vector<std::pair<std::string, Variant>> cols_;
    std::vector<std::size_t> hashes_; // of the names of cols_, in their order
};

} // namespace wcv::posting
