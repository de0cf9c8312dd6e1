// The wrapper every connection of the layer runs in (backend.hpp,
// guardConnection), on both back ends:
//
//  - it lists each round trip in the thread's statement traces, as the ODBC
//    back end sends it, and gives a test's armed server failure in place of
//    the statement (statement_trace.hpp);
//  - a transaction the server has given up is rolled back and stays refused.
//    SQL Server rolls the whole transaction of a deadlock victim (SQLSTATE
//    40001, error 1205) back before it answers; a command time-out (HYT00)
//    cancels the statement and leaves the transaction open without it. Either
//    way what the transaction has written is no longer whole: the connection
//    rolls it back at once, and every further statement of the caller fails
//    with the same error until the caller ends the transaction (a commit
//    fails too, and writes nothing). Without this, a routine that answers
//    failures with neutral values would go on, its later statements would run
//    in a new transaction of the driver's, and the caller's commit would
//    store half a document.
//  - it keeps the settings rows of the public call in progress, so that a
//    call reads each of them once (statement_memo.hpp).
#include <algorithm>
#include <array>
#include <cctype>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <map>
#include <optional>
#include <thread>
#include <unordered_map>

#include "platform/db/backend.hpp"
#include "platform/db/statement_log.hpp"
#include "platform/db/statement_memo.hpp"
#include "platform/db/statement_trace.hpp"

namespace wcv::db {

namespace {
thread_local StatementTrace* tTrace = nullptr;
// Depth of procedure calls of this thread: the statements of an embedded
// stand-in are the procedure's body, run on the server.
thread_local int tInsideProcedure = 0;
// The clear text of the last statement the server gave up on this thread.
thread_local std::optional<std::string> tGivenUp;

void waitFor(std::chrono::nanoseconds d) {
    // The thread waits as it would for the server's answer (a sleep, which
    // the system may end a little late).
    std::this_thread::sleep_for(d);
}
} // namespace

std::optional<std::string> serverGiveUp() noexcept { return tGivenUp; }
void resetServerGiveUp() noexcept { tGivenUp.reset(); }

StatementTrace::StatementTrace() : outer_(tTrace) { tTrace = this; }
StatementTrace::~StatementTrace() { tTrace = outer_; }

void StatementTrace::failStatement(std::size_t n, std::string sqlState) {
    failAt_ = statements_ + n;
    failState_ = std::move(sqlState);
    failGiven_ = false;
}

void StatementTrace::failCommit(std::string sqlState) {
    failAt_ = 0;
    failCommitState_ = std::move(sqlState);
    failGiven_ = false;
}

std::string StatementTrace::sent(Kind kind, std::string_view text, bool inTransaction, bool carried) {
    if (tInsideProcedure) return {};
    std::string fail;
    const bool statement = kind == Kind::Statement || kind == Kind::Procedure;
    for (StatementTrace* t = tTrace; t; t = t->outer_) {
        t->entries_.push_back(Entry{kind, std::string(text), inTransaction, carried});
        if (!carried) ++t->roundTrips_;
        if (statement) {
            ++t->statements_;
            if (!t->failGiven_ && t->failAt_ != 0 && t->statements_ == t->failAt_) {
                t->failGiven_ = true;
                if (fail.empty()) fail = t->failState_;
            }
        } else if (kind == Kind::Commit && !t->failGiven_ && !t->failCommitState_.empty()) {
            t->failGiven_ = true;
            if (fail.empty()) fail = t->failCommitState_;
        }
        if (!carried && t->delay_.count() > 0) waitFor(t->delay_);
    }
    return fail;
}


// ---------------------------------------------------------------------------
// The memo of settings rows
// ---------------------------------------------------------------------------

// What a statement's text says to the memo (below).
namespace detail {
namespace {
struct MemoReading;
const std::vector<std::string>& tablesOf(MemoReading& r);
} // namespace
} // namespace detail

namespace {

// The tables of settings a call reads again and again and writes, if ever,
// by statements that name them. Documents, lines, stock and items are not
// among them: their rows change with the documents (an item's costs with
// every stock movement).
constexpr std::array<std::string_view, 14> kSettingsTables = {
    "actualiza",    "armazens",      "cambios",    "clientes",           "configsibs",
    "corvelinwebs", "pagacomo",      "paramgeral", "paramgeral_outrosdados", "tabiva",
    "tabsituacao",  "tabtipomov",    "tabtipomovseriesat", "utilconfgeral"};

// Columns of the settings tables that are counters, not settings: a read of
// them is always sent (the next number of a type must be the stored one).
constexpr std::array<std::string_view, 1> kCounterColumns = {"ultnumero"};

// Words that make a read unfit to keep: locks taken, a clock or a random
// value, a row copied into another table.
constexpr std::array<std::string_view, 10> kUnfitWords = {"into",   "getdate", "newid",    "rand",    "sysdatetime",
                                                          "updlock", "holdlock", "xlock", "tablockx", "current_timestamp"};

// The procedures of the movement rows, the activity log and the stock
// balances: none of them writes a settings table.
constexpr std::array<std::string_view, 11> kProceduresKeepingSettings = {
    "metenologgeral",          "metenomovpro",          "saldoproduto",         "saldoproduto_pro",
    "saldoproduto_proarm",     "saldoproduto_proarmloc", "saldoproduto_proarmlote", "saldoproduto_proarmloclote",
    "saldoproduto_proloc",     "getoutrosimpostosmovpro_grelha", "sp_columns"};

template <std::size_t N> bool among(const std::array<std::string_view, N>& list, std::string_view word) {
    for (std::string_view w : list)
        if (w == word) return true;
    return false;
}

struct Word {
    std::string text; // lower case, without brackets or quotes; "" for punctuation
    char punct = 0;
    std::string raw = {}; // as written (names)
};

// The words and punctuation of a statement, literals left out (a literal is
// never a table).
std::vector<Word> wordsOf(std::string_view s) {
    std::vector<Word> out;
    std::size_t i = 0;
    const std::size_t n = s.size();
    auto wordChar = [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '@' || c == '#' || c == '$' ||
               static_cast<unsigned char>(c) >= 0x80;
    };
    while (i < n) {
        const char c = s[i];
        if (c == '\'') {
            ++i;
            while (i < n) {
                if (s[i] == '\'') {
                    if (i + 1 < n && s[i + 1] == '\'') {
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                ++i;
            }
            out.push_back({std::string(), '\''});
        } else if (c == '[' || c == '"') {
            const char close = c == '[' ? ']' : '"';
            std::size_t end = s.find(close, i + 1);
            if (end == std::string_view::npos) end = n;
            std::string w;
            for (char ch : s.substr(i + 1, end - i - 1)) w += detail::lowerAscii(ch);
            out.push_back({std::move(w), 0, std::string(s.substr(i, std::min(end + 1, n) - i))});
            i = end < n ? end + 1 : n;
        } else if (wordChar(c)) {
            std::string w;
            const std::size_t from = i;
            while (i < n && wordChar(s[i])) w += detail::lowerAscii(s[i++]);
            out.push_back({std::move(w), 0, std::string(s.substr(from, i - from))});
        } else if (std::isspace(static_cast<unsigned char>(c))) {
            ++i;
        } else {
            out.push_back({std::string(), c});
            ++i;
        }
    }
    // "dbo.TabIva" and "[dbo].[TabIva]": the table's own name.
    std::vector<Word> joined;
    for (std::size_t k = 0; k < out.size(); ++k) {
        if (!joined.empty() && out[k].punct == '.' && k + 1 < out.size() && !out[k + 1].text.empty() &&
            !joined.back().text.empty()) {
            joined.back().text = out[k + 1].text;
            joined.back().raw = out[k + 1].raw;
            ++k;
            continue;
        }
        joined.push_back(std::move(out[k]));
    }
    return joined;
}

bool settingsTable(std::string_view name) { return among(kSettingsTables, name); }

// The settings tables of one row (the company's parameters, the service
// settings), whose reads of a few columns are answered from the whole row.
constexpr std::array<std::string_view, 3> kSingleRowTables = {"paramgeral", "paramgeral_outrosdados", "corvelinwebs"};

// The settings tables read by a unique code (a movement type, a client, a
// currency, a user's settings), whose reads of a few columns by the code are answered
// from the whole row of that code. A movement type's whole row holds its
// counter (UltNumero), which no read of a few columns that names it is
// answered with: such a read is always sent.
struct KeyedTable {
    std::string_view table; // lower case
    std::string_view key;   // the unique code's column, lower case
    std::string_view keyAs; // ... as the whole row's statement spells it
};
constexpr std::array<KeyedTable, 4> kKeyedTables = {{
    {"tabtipomov", "codigo", "Codigo"},
    {"clientes", "codigo", "Codigo"},
    {"cambios", "codigo", "Codigo"},
    {"utilconfgeral", "utilizador", "Utilizador"},
}};
const KeyedTable* keyedTable(std::string_view name) {
    for (const KeyedTable& k : kKeyedTables)
        if (k.table == name) return &k;
    return nullptr;
}

// Words a column list cannot hold (an expression, an alias, a clause).
constexpr std::array<std::string_view, 12> kNotColumns = {"as",    "from",     "where", "top",   "distinct", "case",
                                                          "null",  "isnull",   "order", "group", "select",   "with"};

// One kept answer: the columns and every row.
struct MemoEntry {
    std::shared_ptr<const detail::Columns> columns;
    std::vector<std::vector<Variant>> rows;
    std::shared_ptr<detail::MemoReading> reading; // of the statement: the tables it names
    bool wholeRow = false; // "Select * From <table> Where Codigo = ?"
    // A whole row by its code whose counter the call has written since: it
    // still answers reads of the row's other columns (which never name the
    // counter), never a read of the whole row.
    bool othersOnly = false;
};

thread_local int tProjecting = 0;

class StatementMemo {
public:
    std::shared_ptr<const MemoEntry> find(const std::string& key) const {
        auto it = entries_.find(key);
        return it == entries_.end() ? nullptr : it->second;
    }
    void keep(std::string key, std::shared_ptr<const MemoEntry> e) { entries_[std::move(key)] = std::move(e); }
    // A write of the tables: what was read of them is stale. A write that
    // sets only counters (`countersOnly`) leaves every other column as it
    // was: the kept reads, which never name a counter, still stand, and a
    // whole row (the one read that holds the counter) answers only the reads
    // of its other columns.
    void drop(const std::vector<std::string>& tables, bool countersOnly = false) {
        if (tables.empty()) return;
        for (auto it = entries_.begin(); it != entries_.end();) {
            bool hit = false;
            for (const auto& t : detail::tablesOf(*it->second->reading))
                for (const auto& w : tables)
                    if (t == w) hit = true;
            if (hit && countersOnly) {
                if (it->second->wholeRow && !it->second->othersOnly) {
                    auto others = std::make_shared<MemoEntry>(*it->second);
                    others->othersOnly = true;
                    it->second = std::move(others);
                }
                hit = false;
            }
            it = hit ? entries_.erase(it) : std::next(it);
        }
    }
    void clear() noexcept { entries_.clear(); }

private:
    std::unordered_map<std::string, std::shared_ptr<const MemoEntry>> entries_;
};

thread_local StatementMemo* tMemo = nullptr;

// A kept answer read again.
class ReplayCursor final : public detail::Cursor {
public:
    explicit ReplayCursor(std::shared_ptr<const MemoEntry> e) : entry_(std::move(e)) {}
    std::shared_ptr<const detail::Columns> columns() const override { return entry_->columns; }
    bool fetch() override { return ++row_ < static_cast<std::ptrdiff_t>(entry_->rows.size()); }
    Variant value(int index) override {
        return entry_->rows[static_cast<std::size_t>(row_)][static_cast<std::size_t>(index)];
    }

private:
    std::shared_ptr<const MemoEntry> entry_;
    std::ptrdiff_t row_ = -1;
};

// The bound values as exact text: the kind and the value's own bits, so that
// 1 and "1", or two dates a second apart, never share an answer. False for a
// value that cannot be told so (an object, an array).
bool appendKey(std::string& key, const Params& params) {
    for (const Param& p : params) {
        const Variant& v = p.value;
        key += '\x1e';
        key += std::to_string(static_cast<int>(p.type));
        key += ':';
        key += std::to_string(static_cast<int>(v.type()));
        key += ':';
        if (v.isEmpty() || v.isNull()) continue;
        if (const auto* s = v.get<std::string>()) key += *s;
        else if (const auto* b = v.get<bool>()) key += *b ? '1' : '0';
        else if (const auto* i16 = v.get<std::int16_t>()) key += std::to_string(*i16);
        else if (const auto* i32 = v.get<std::int32_t>()) key += std::to_string(*i32);
        else if (const auto* u8 = v.get<std::uint8_t>()) key += std::to_string(*u8);
        else if (const auto* c = v.get<Currency>()) key += std::to_string(c->raw());
        else if (const auto* f = v.get<float>()) {
            std::uint32_t bits;
            std::memcpy(&bits, f, sizeof bits);
            key += std::to_string(bits);
        } else if (const auto* d = v.get<double>()) {
            std::uint64_t bits;
            std::memcpy(&bits, d, sizeof bits);
            key += std::to_string(bits);
        } else if (const auto* dt = v.get<Date>()) {
            const double serial = dt->serial();
            std::uint64_t bits;
            std::memcpy(&bits, &serial, sizeof bits);
            key += std::to_string(bits);
        } else
            return false;
    }
    return true;
}

} // namespace

// One memo per thread, emptied at the end of each outermost scope (its table
// keeps its room for the next call).
StatementMemoScope::StatementMemoScope() {
    if (!tMemo) {
        thread_local StatementMemo memo;
        tMemo = &memo;
        owner_ = true;
    }
}

StatementMemoScope::~StatementMemoScope() {
    if (owner_) {
        tMemo->clear();
        tMemo = nullptr;
    }
}

namespace detail {

bool memoActive() noexcept { return tMemo != nullptr; }

MemoProjectionRead::MemoProjectionRead() noexcept { ++tProjecting; }
MemoProjectionRead::~MemoProjectionRead() { --tProjecting; }

namespace {

// What a statement's text says to the memo, worked out once per text and
// thread: the statements are the program's own texts, read again on every
// call, and splitting a layout's long data query into words on each of its
// reads cost more than the read saved. The texts a thread keeps are bounded
// (texts built with a list of markers of every length are possible).
struct MemoReading {
    std::string text;     // the statement's text
    std::uint64_t id = 0; // stands for the text in the memo's keys: never reused on the thread
    std::shared_ptr<const MemoProjection> projection;
    bool projectionRead = false;
    std::vector<std::string> tables;
    bool tablesRead = false;
    std::vector<std::string> written;
    bool changesDatabase = false;
    bool countersOnly = false;
    bool writtenRead = false;
    std::string lockingText;
    bool lockingTextRead = false;
    bool wholeRow = false;
    bool wholeRowRead = false;
};
constexpr std::size_t kMemoTextsKept = 512;

struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
};
struct TextEqual {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const noexcept { return a == b; }
};

// A statement is asked about several times in a row (its projection, its
// tables, its locking text, whether it is a whole row), so the last text
// looked up answers without a hash. Each reading is shared: one still in
// use stays whole when the thread's texts are cleared.
std::shared_ptr<MemoReading> memoReadingOf(std::string_view sql) {
    thread_local std::unordered_map<std::string, std::shared_ptr<MemoReading>, TextHash, TextEqual> texts;
    thread_local std::shared_ptr<MemoReading> last;
    thread_local std::uint64_t lastId = 0;
    // Most texts are the code's own literals, sent from the same address
    // each time: a slot per address answers them with a comparison of the
    // text, cheaper than its hash.
    struct AtAddress {
        const char* data = nullptr;
        std::shared_ptr<MemoReading> reading;
    };
    constexpr std::size_t kAddresses = 256;
    thread_local std::array<AtAddress, kAddresses> byAddress;
    if (last && last->text == sql) return last;
    AtAddress& slot = byAddress[(reinterpret_cast<std::uintptr_t>(sql.data()) >> 3) % kAddresses];
    if (slot.reading && slot.data == sql.data() && slot.reading->text == sql) {
        last = slot.reading;
        return last;
    }
    if (auto found = texts.find(sql); found != texts.end()) {
        last = found->second;
        slot = {sql.data(), last};
        return last;
    }
    if (texts.size() >= kMemoTextsKept) {
        texts.clear();
        byAddress.fill({});
    }
    auto r = std::make_shared<MemoReading>();
    r->text.assign(sql);
    r->id = ++lastId;
    texts.emplace(r->text, r);
    last = r;
    slot = {sql.data(), r};
    return r;
}

std::optional<MemoProjection> parseMemoProjection(std::string_view sql);
std::vector<std::string> parseMemoTables(std::string_view sql);

const std::vector<std::string>& tablesOf(MemoReading& r) {
    if (!r.tablesRead) {
        r.tables = parseMemoTables(r.text);
        r.tablesRead = true;
    }
    return r.tables;
}

const std::string& lockingTextOf(MemoReading& r);
bool wholeRowOf(MemoReading& r);

} // namespace

std::shared_ptr<const MemoProjection> memoProjectionOf(std::string_view sql) {
    auto r = memoReadingOf(sql);
    if (!r->projectionRead) {
        if (auto p = parseMemoProjection(sql)) r->projection = std::make_shared<const MemoProjection>(std::move(*p));
        r->projectionRead = true;
    }
    return r->projection;
}

std::vector<std::string> memoTablesOf(std::string_view sql) { return tablesOf(*memoReadingOf(sql)); }

namespace {

std::optional<MemoProjection> parseMemoProjection(std::string_view sql) {
    const std::vector<Word> w = wordsOf(sql);
    std::size_t i = 0;
    if (w.size() < 4 || w[i++].text != "select") return std::nullopt;
    MemoProjection p;
    if (w[i].text == "top") {
        if (i + 1 >= w.size() || w[i + 1].text != "1") return std::nullopt;
        p.top1 = true;
        i += 2;
    }
    auto plainName = [&](std::size_t k) {
        return k < w.size() && !w[k].text.empty() && !among(kNotColumns, w[k].text) &&
               !among(kCounterColumns, w[k].text) &&
               (std::isalpha(static_cast<unsigned char>(w[k].text[0])) || w[k].text[0] == '_');
    };
    for (;;) {
        if (!plainName(i)) return std::nullopt;
        p.columns.push_back(w[i].raw);
        p.names.push_back(w[i].raw);
        ++i;
        // "Column As Name": answered under the name.
        if (i < w.size() && w[i].text == "as") {
            if (!plainName(i + 1)) return std::nullopt;
            p.names.back() = w[i + 1].raw;
            i += 2;
        }
        if (i < w.size() && w[i].punct == ',') {
            ++i;
            continue;
        }
        break;
    }
    if (i + 1 >= w.size() || w[i].text != "from") return std::nullopt;
    const bool single = among(kSingleRowTables, w[i + 1].text);
    const KeyedTable* byKey = keyedTable(w[i + 1].text);
    const bool keyed = byKey != nullptr;
    if (!single && !keyed) return std::nullopt;
    const std::string table = w[i + 1].raw;
    i += 2;
    bool noLock = false;
    // Only the hint that reads without locks may follow (the whole row is
    // read with it too), and, for a table read by its code, the code.
    if (i + 4 <= w.size() && w[i].text == "with" && w[i + 1].punct == '(' && w[i + 2].text == "nolock" &&
        w[i + 3].punct == ')') {
        noLock = true;
        i += 4;
    }
    if (keyed) {
        if (!(i + 4 == w.size() && w[i].text == "where" && w[i + 1].text == byKey->key && w[i + 2].punct == '=' &&
              w[i + 3].punct == '?'))
            return std::nullopt;
        i += 4;
    }
    if (i != w.size()) return std::nullopt;
    p.wholeSql = "Select * From " + table + (noLock ? " With (NoLock)" : "") +
                 (keyed ? " Where " + std::string(byKey->keyAs) + " = ?" : "");
    p.keyed = keyed;
    return p;
}

} // namespace

namespace {

bool parseMemoWholeRow(std::string_view sql) {
    const std::vector<Word> w = wordsOf(sql);
    // Select * From <keyed table> [With (NoLock)] Where <its code> = ?
    if (w.size() < 8 || w[0].text != "select" || w[1].punct != '*' || w[2].text != "from" || !keyedTable(w[3].text))
        return false;
    std::size_t i = 4;
    if (w[i].text == "with") i += 4;
    return i + 4 == w.size() && w[i].text == "where" && w[i + 1].text == keyedTable(w[3].text)->key &&
           w[i + 2].punct == '=' && w[i + 3].punct == '?';
}

// Read once per statement text (each call asks it of the statements it memos).
bool wholeRowOf(MemoReading& r) {
    if (!r.wholeRowRead) {
        r.wholeRow = parseMemoWholeRow(r.text);
        r.wholeRowRead = true;
    }
    return r.wholeRow;
}

} // namespace

bool memoWholeRow(std::string_view sql) { return wholeRowOf(*memoReadingOf(sql)); }

namespace {

// Which columns of the whole row a projection takes, and the answer's
// columns: the same for every read of the projection from the same whole-row
// columns (a kept statement hands the same object to every run), so worked
// out once and kept on the thread. The whole row's columns are held, so that
// their address names them while they are kept; the projection's names are
// kept too, so that another projection at a reused address is told apart.
struct ProjectionShape {
    const MemoProjection* projection = nullptr;
    std::shared_ptr<const Columns> whole;
    std::vector<std::string> columns, names;
    std::vector<int> at;
    std::shared_ptr<const Columns> answer;
};
constexpr std::size_t kProjectionShapes = 64;
thread_local std::array<ProjectionShape, kProjectionShapes> tShapes;
thread_local std::size_t tNextShape = 0;

const ProjectionShape* keptShape(const MemoProjection& projection, const Columns* whole) {
    for (const ProjectionShape& s : tShapes)
        if (s.projection == &projection && s.whole.get() == whole && s.columns == projection.columns &&
            s.names == projection.names)
            return &s;
    return nullptr;
}

// The shape of the projection over `all`; null when a column is not among them.
const ProjectionShape* projectionShape(const MemoProjection& projection, const std::shared_ptr<const Columns>& all) {
    if (const ProjectionShape* kept = keptShape(projection, all.get())) return kept;
    std::vector<int> at;
    std::vector<Column> cols;
    for (std::size_t n = 0; n < projection.columns.size(); ++n) {
        const std::string& name = projection.columns[n];
        std::string bare = name;
        if (bare.size() >= 2 && (bare.front() == '[' || bare.front() == '"')) bare = bare.substr(1, bare.size() - 2);
        int found = -1;
        for (int c = 0; c < static_cast<int>(all->size()) && found < 0; ++c)
            if (sameName((*all)[static_cast<std::size_t>(c)].name, bare)) found = c;
        if (found < 0) return nullptr;
        at.push_back(found);
        Column col = (*all)[static_cast<std::size_t>(found)];
        col.name = projection.names[n];
        if (col.name.size() >= 2 && (col.name.front() == '[' || col.name.front() == '"'))
            col.name = col.name.substr(1, col.name.size() - 2);
        cols.push_back(std::move(col));
    }
    ProjectionShape& s = tShapes[tNextShape++ % kProjectionShapes];
    s.projection = &projection;
    s.whole = all;
    s.columns = projection.columns;
    s.names = projection.names;
    s.at = std::move(at);
    s.answer = std::make_shared<const Columns>(std::move(cols));
    return &s;
}

} // namespace

std::unique_ptr<Cursor> memoProject(std::unique_ptr<Cursor> whole, const MemoProjection& projection) {
    const ProjectionShape* shape = projectionShape(projection, whole->columns());
    if (!shape) return nullptr;
    const std::vector<int>& at = shape->at;
    auto entry = std::make_shared<MemoEntry>();
    entry->columns = shape->answer;
    while (whole->fetch()) {
        std::vector<Variant> row;
        row.reserve(at.size());
        for (int c : at) row.push_back(whole->value(c));
        entry->rows.push_back(std::move(row));
        if (projection.top1) break;
    }
    return std::make_unique<ReplayCursor>(std::move(entry));
}

namespace {

std::vector<std::string> parseMemoTables(std::string_view sql) {
    const std::vector<Word> w = wordsOf(sql);
    if (w.empty() || w[0].text != "select") return {};
    std::vector<std::string> tables;
    for (std::size_t i = 0; i < w.size(); ++i) {
        const std::string& t = w[i].text;
        if (among(kUnfitWords, t) || among(kCounterColumns, t) || t == "union" || t == "exists")
            return {};
        if (w[i].punct == '(' && i + 1 < w.size() && w[i + 1].text == "select") return {}; // a subquery
        if (t != "from" && t != "join") continue;
        // The table after From or Join: a name of the settings, never a
        // subquery or another table.
        if (i + 1 >= w.size() || w[i + 1].text.empty() || !settingsTable(w[i + 1].text)) return {};
        tables.push_back(w[i + 1].text);
        // A list of tables after From ("From A, B") names the second one
        // after a comma: not kept.
        std::size_t k = i + 2;
        if (k < w.size() && w[k].text == "as") k += 2;
        else if (k < w.size() && !w[k].text.empty() && w[k].text != "with" && w[k].text != "where" &&
                 w[k].text != "inner" && w[k].text != "left" && w[k].text != "right" && w[k].text != "on" &&
                 w[k].text != "order" && w[k].text != "group" && w[k].text != "join" && w[k].text != "outer" &&
                 w[k].text != "cross" && w[k].text != "full")
            ++k;
        if (k < w.size() && w[k].text == "with") {
            while (k < w.size() && w[k].punct != ')') ++k;
            ++k;
        }
        if (k < w.size() && w[k].punct == ',') return {};
    }
    // "Select *" of a table with a counter: the counter is among the columns,
    // unless the read is the whole row that reads of a few of its other
    // columns are answered from.
    if (!memoWholeRow(sql))
        for (const Word& x : w)
            if (x.punct == '*')
                for (const auto& t : tables)
                    if (t == "tabtipomov") return {};
    return tables;
}

} // namespace

namespace {

// Whether a write is an update of one settings table that sets nothing but
// its counters, each to a bound value or to a counter's own value, and reads
// no other table: "Update TabTipoMov Set UltNumero = ? Where Codigo = ? And
// UltNumero < ?", the lock numbering takes ("Set UltNumero = UltNumero").
bool setsCountersOnly(const std::vector<Word>& w) {
    if (w.size() < 6 || w[0].text != "update" || !settingsTable(w[1].text)) return false;
    std::size_t i = 2;
    if (w[i].text == "with") {
        while (i < w.size() && w[i].punct != ')') ++i;
        ++i;
    }
    if (i >= w.size() || w[i].text != "set") return false;
    ++i;
    for (;;) {
        if (i + 2 >= w.size() || !among(kCounterColumns, w[i].text) || w[i + 1].punct != '=') return false;
        if (w[i + 2].punct != '?' && !among(kCounterColumns, w[i + 2].text)) return false;
        i += 3;
        if (i < w.size() && w[i].punct == ',') {
            ++i;
            continue;
        }
        break;
    }
    if (i < w.size() && w[i].text != "where") return false;
    for (std::size_t k = i; k < w.size(); ++k)
        if (w[k].text == "select" || (!w[k].text.empty() && settingsTable(w[k].text) && w[k].text != w[1].text))
            return false;
    return true;
}

std::shared_ptr<const MemoReading> memoWritesOf(std::string_view sql) {
    auto r = memoReadingOf(sql);
    if (!r->writtenRead) {
        const std::vector<Word> w = wordsOf(sql);
        r->changesDatabase = !w.empty() && w[0].text == "use";
        for (const Word& x : w)
            if (!x.text.empty() && settingsTable(x.text)) r->written.push_back(x.text);
        r->countersOnly = setsCountersOnly(w);
        r->writtenRead = true;
    }
    return r;
}

// The text of a read without locks with its hints taken out: the same read
// made with the locks of a committed read, whose answer the call may take
// for it (what a committed read saw is what the read without locks would
// have seen then). Empty when the text has no such hint, or holds a literal
// or a quoted name the hint's words might stand in.
std::string lockingTextOf(std::string_view sql) {
    if (sql.find_first_of("'\"[") != std::string_view::npos) return {};
    static constexpr std::string_view kHint = " with (nolock)";
    std::string out;
    bool found = false;
    std::size_t i = 0;
    while (i < sql.size()) {
        bool hint = i + kHint.size() <= sql.size();
        for (std::size_t k = 0; hint && k < kHint.size(); ++k)
            if (lowerAscii(sql[i + k]) != kHint[k]) hint = false;
        if (hint) {
            found = true;
            i += kHint.size();
            continue;
        }
        out += sql[i++];
    }
    return found ? out : std::string();
}

const std::string& lockingTextOf(MemoReading& r) {
    if (!r.lockingTextRead) {
        r.lockingText = lockingTextOf(std::string_view(r.text));
        r.lockingTextRead = true;
    }
    return r.lockingText;
}

} // namespace

std::vector<std::string> memoTablesWritten(std::string_view sql) { return memoWritesOf(sql)->written; }

bool memoSetsCountersOnly(std::string_view sql) { return memoWritesOf(sql)->countersOnly; }

std::string memoLockingTextOf(std::string_view sql) { return lockingTextOf(*memoReadingOf(sql)); }

bool memoChangesDatabase(std::string_view sql) { return memoWritesOf(sql)->changesDatabase; }

bool memoKeepsAcrossProcedure(std::string_view name) {
    std::string n;
    for (char c : name) n += lowerAscii(c);
    return among(kProceduresKeepingSettings, n);
}

} // namespace detail

namespace detail {

std::string identityBatch(std::string_view insertSql) {
    std::string s(insertSql);
    s += ";Select Scope_Identity()";
    return s;
}

std::string procedureCallText(std::string_view name, const std::vector<Parameter>& params) {
    std::string text = "{";
    const bool hasReturn = !params.empty() && params.front().direction == ParamDirection::ReturnValue;
    if (hasReturn) text += "? = ";
    text += "call ";
    text += name;
    const std::size_t nargs = params.size() - (hasReturn ? 1 : 0);
    if (nargs) {
        text += "(";
        for (std::size_t i = 0; i < nargs; ++i) text += i ? ",?" : "?";
        text += ")";
    }
    text += "}";
    return text;
}

bool procedureCarriesKept(const std::vector<Parameter>& params, bool rowsWanted) {
    if (rowsWanted) return false;
    for (const Parameter& p : params)
        if (p.direction == ParamDirection::Output || p.direction == ParamDirection::InputOutput) return false;
    return true;
}

// "<name> ?, ?": the procedure and a placeholder for each of its arguments
// (its return value has none).
static std::string procedureWithPlaceholders(std::string_view name, const std::vector<Parameter>& params) {
    std::string text(name);
    bool first = true;
    for (const Parameter& p : params) {
        if (p.direction == ParamDirection::ReturnValue) continue;
        text += first ? " ?" : ", ?";
        first = false;
    }
    return text;
}

std::string carriedProcedureText(std::string_view name, const std::vector<Parameter>& params) {
    const bool hasReturn = !params.empty() && params.front().direction == ParamDirection::ReturnValue;
    const std::string call = procedureWithPlaceholders(name, params);
    if (!hasReturn) return "Exec " + call;
    const std::string r(kCarriedReturn);
    return "Declare @" + r + " Int;Exec @" + r + " = " + call + ";Select @" + r + " As " + r;
}

std::string behindProcedureText(std::string_view name, const std::vector<Parameter>& params) {
    return "Exec " + procedureWithPlaceholders(name, params);
}

std::string behindBatch(const std::vector<std::string>& writes, std::string_view carrier) {
    // Each write runs only when the ones before it succeeded; NoCount is set
    // back before the batch may end, so that the connection's later
    // statements count their rows as before.
    std::string text = "Set NoCount On;Declare @BehindError Int;";
    for (std::size_t i = 0; i < writes.size(); ++i) {
        if (i) text += "If @BehindError = 0 Begin ";
        text += writes[i];
        text += i ? ";Set @BehindError = @@Error End;" : ";Set @BehindError = @@Error;";
    }
    text += "Set NoCount Off;";
    if (carrier.empty()) return text;
    text += "If @BehindError <> 0 Return;Select 0 As ";
    text += kBehindDone;
    text += " Where 1 = 0;";
    text += carrier;
    return text;
}

DbError behindError(const DbError& e, const std::string& context) {
    if (context.empty()) return e;
    return DbError(e.number(), context + ": " + answerText(e), e.nativeError(), e.sqlState());
}

void ConnectionImpl::sendBehind(std::vector<BehindWrite> writes, bool) {
    for (BehindWrite& w : writes) {
        try {
            if (w.procedure) callProcedure(*w.self, w.sql, w.arguments, w.timeout, nullptr);
            else execute(w.sql, w.params);
        } catch (const DbError& e) {
            throw behindError(e, w.context);
        }
    }
}

namespace {

bool isDeadlock(const DbError& e) { return e.sqlState() == "40001" || e.nativeError() == 1205; }
// The command's time-out, and the lock time-out of a server told to wait no
// longer for locks (error 1222).
bool isTimeout(const DbError& e) {
    return e.sqlState() == "HYT00" || e.sqlState() == "HYT01" || e.nativeError() == 1222;
}

// The server's answer to an armed failure, as the ODBC back end reports it.
DbError serverAnswer(const std::string& state) {
    if (state == "40001")
        return DbError(hr::ErrorsInCommand,
                       "Transaction (Process ID 57) was deadlocked on lock resources with another process and has "
                       "been chosen as the deadlock victim. Rerun the transaction.",
                       1205, state);
    if (state == "HYT00" || state == "HYT01") return DbError(hr::Timeout, "Query timeout expired", 0, state);
    // A statement the server refuses with its own message, as the driver
    // reports it (the engine's text, which answers put in their own words).
    const std::string server = "[Microsoft][ODBC Driver 18 for SQL Server][SQL Server]";
    if (state == "23000")
        return DbError(hr::IntegrityViolation,
                       server + "Violation of PRIMARY KEY constraint 'PK_Tabela'. Cannot insert duplicate key in "
                                "object 'dbo.Tabela'. The duplicate key value is (1).",
                       2627, state, true);
    if (state == "22001")
        return DbError(hr::ErrorsInCommand,
                       server + "String or binary data would be truncated in table 'GESTAO.dbo.Tabela', column "
                                "'Coluna'. Truncated value: 'abc'.",
                       2628, state, true);
    if (state == "42S02")
        return DbError(hr::ErrorsInCommand, server + "Invalid object name 'dbo.Tabela'.", 208, state, true);
    return DbError(hr::ErrorsInCommand, server + "General error (SQLSTATE " + state + ").", 0, state, true);
}

// What the caller is told when the server has given its statement up: inside
// a transaction the whole transaction is gone; outside one only the statement.
DbError givenUp(const DbError& e, bool inTransaction) {
    const std::string code = " (SQLSTATE " + (e.sqlState().empty() ? std::string("40001") : e.sqlState()) + ")";
    std::string text;
    if (isDeadlock(e))
        text = inTransaction ? "O servidor escolheu esta operação como vítima de um bloqueio mútuo com outra" + code +
                                   " e desfez-a: nada do que ela gravava ficou gravado. Repita a operação."
                             : "O servidor escolheu uma instrução desta operação como vítima de um bloqueio mútuo "
                               "com outra" + code + " e não a executou. Repita a operação.";
    else
        text = inTransaction ? "O servidor não respondeu a tempo" + code +
                                   ": a operação foi desfeita e nada do que ela gravava ficou gravado. Repita a "
                                   "operação."
                             : "O servidor não respondeu a tempo" + code +
                                   " a uma instrução desta operação, que não foi executada. Repita a operação.";
    return DbError(e.number(), std::move(text), e.nativeError(), e.sqlState());
}

// "Use ..." and "Set ...": statements whose effect is the session's.
bool setsTheSession(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    auto word = [&](std::string_view w) {
        if (text.size() - i <= w.size()) return false;
        for (std::size_t k = 0; k < w.size(); ++k)
            if (detail::lowerAscii(text[i + k]) != w[k]) return false;
        return std::isspace(static_cast<unsigned char>(text[i + w.size()])) != 0;
    };
    return word("use") || word("set");
}

class GuardedConnection;
// The connections of this thread that keep writes sent behind.
thread_local std::vector<GuardedConnection*> tKeeping;

// The statements run while it lives are the body of a procedure on the
// server (an embedded stand-in's), neither listed nor recorded.
struct ProcedureBody {
    ProcedureBody() { ++tInsideProcedure; }
    ~ProcedureBody() { --tInsideProcedure; }
    ProcedureBody(const ProcedureBody&) = delete;
    ProcedureBody& operator=(const ProcedureBody&) = delete;
    StatementLogPause unlogged;
};

class GuardedConnection final : public ConnectionImpl {
public:
    GuardedConnection(std::shared_ptr<ConnectionImpl> inner, std::string place)
        : inner_(std::move(inner)), place_(std::move(place)) {}
    ~GuardedConnection() override { dropKept(); }

    std::string backendName() const override { return inner_->backendName(); }
    ConnectionImpl& backend() override { return inner_->backend(); }
    void close() override {
        dropKept();
        lost_.reset();
        inner_->close();
    }

    // Inside a transaction the write waits for the connection's next
    // statement (or the commit), and goes in its round trip; outside one it
    // is sent at once (nothing else is sure to follow). What it names is
    // forgotten by the memo of settings rows now, as for any write.
    void keepBehind(BehindWrite w) override {
        if (lost_) throw DbError(*lost_);
        if (tInsideProcedure || !inner_->inTransaction()) {
            try {
                if (w.procedure) callProcedure(*w.self, w.sql, w.arguments, w.timeout, nullptr);
                else execute(w.sql, w.params);
            } catch (const DbError& e) {
                throw behindError(e, w.context);
            }
            return;
        }
        if (w.procedure) {
            if (tMemo && !memoKeepsAcrossProcedure(w.sql)) tMemo->clear();
        } else {
            forgetWritten(w.sql);
        }
        if (kept_.empty()) {
            tKeeping.push_back(this);
            keepingList_ = &tKeeping;
        }
        kept_.push_back(std::move(w));
    }
    void sendBehind(std::vector<BehindWrite> writes, bool alone) override {
        inner_->sendBehind(std::move(writes), alone);
    }
    bool behindFailed() const noexcept override { return inner_->behindFailed(); }

    // Sends the kept writes in a round trip of their own.
    void sendKeptAlone() { sendKept(true); }
    const std::string& place() const noexcept { return place_; }
    void setCommandTimeout(int seconds) override { inner_->setCommandTimeout(seconds); }

    std::int64_t execute(std::string_view sql, const Params& params) override {
        forgetWritten(sql);
        return guarded(StatementTrace::Kind::Statement, sql, [&] { return inner_->execute(sql, params); });
    }
    std::unique_ptr<Cursor> query(std::string_view sql, const Params& params) override {
        return guarded(StatementTrace::Kind::Statement, sql, [&] { return inner_->query(sql, params); });
    }
    std::unique_ptr<Cursor> queryForwardOnly(std::string_view sql, const Params& params) override {
        if (!tMemo || tInsideProcedure || lost_ || place_.empty()) return query(sql, params);
        std::shared_ptr<MemoReading> reading = memoReadingOf(sql);
        if (tablesOf(*reading).empty()) return query(sql, params);
        // The key: the place, the text (by its number on the thread) and the values.
        std::string key = place_;
        key += '\x1f';
        key += std::to_string(reading->id);
        if (!appendKey(key, params)) return query(sql, params);
        if (auto kept = tMemo->find(key); kept && (!kept->othersOnly || tProjecting))
            return std::make_unique<ReplayCursor>(std::move(kept));
        // A read without locks: the same read made with locks answers it.
        if (const std::string& locking = lockingTextOf(*reading); !locking.empty()) {
            std::string other = place_;
            other += '\x1f';
            other += std::to_string(memoReadingOf(locking)->id);
            appendKey(other, params);
            if (auto kept = tMemo->find(other); kept && (!kept->othersOnly || tProjecting))
                return std::make_unique<ReplayCursor>(std::move(kept));
        }
        std::unique_ptr<Cursor> cursor = query(sql, params);
        auto entry = std::make_shared<MemoEntry>();
        entry->columns = cursor->columns();
        entry->wholeRow = wholeRowOf(*reading);
        entry->reading = std::move(reading);
        const int width = static_cast<int>(entry->columns->size());
        while (cursor->fetch()) {
            std::vector<Variant> row;
            row.reserve(static_cast<std::size_t>(width));
            for (int i = 0; i < width; ++i) row.push_back(cursor->take(i));
            entry->rows.push_back(std::move(row));
        }
        cursor.reset();
        // A settings read of many rows is a list, not a row read again.
        std::shared_ptr<const MemoEntry> kept = std::move(entry);
        if (kept->rows.size() <= kMemoRows) tMemo->keep(std::move(key), kept);
        return std::make_unique<ReplayCursor>(std::move(kept));
    }
    Variant insertIdentity(std::string_view sql, const Params& params) override {
        forgetWritten(sql);
        return guarded(StatementTrace::Kind::Statement, identityBatch(sql),
                       [&] { return inner_->insertIdentity(sql, params); });
    }
    std::int64_t callProcedure(Connection& self, const std::string& name, std::vector<Parameter>& params,
                               int timeoutSeconds, Recordset* rows) override {
        if (tMemo && !tInsideProcedure && !memoKeepsAcrossProcedure(name)) tMemo->clear();
        const std::string text = tInsideProcedure || !tTrace ? std::string() : procedureCallText(name, params);
        // A call whose arguments are inputs only carries the writes kept
        // before it in its own round trip (as a batch on SQL Server).
        const bool carries = procedureCarriesKept(params, rows != nullptr);
        return guarded(StatementTrace::Kind::Procedure, text, carries, [&] {
            struct Depth {
                Depth() { ++tInsideProcedure; }
                ~Depth() { --tInsideProcedure; }
            } depth;
            return inner_->callProcedure(self, name, params, timeoutSeconds, rows);
        });
    }

    void begin() override {
        StatementTrace::sent(StatementTrace::Kind::Begin, {});
        lost_.reset();
        inner_->begin();
    }
    void commit() override {
        if (lost_) {
            // Nothing is left to commit: the caller learns that nothing was stored.
            DbError e = *lost_;
            lost_.reset();
            rollbackInner();
            throw e;
        }
        if (!kept_.empty()) {
            // The commit goes through the driver, not in a batch: the kept
            // writes go in a round trip of their own before it. If one fails,
            // nothing is committed (the transaction is already rolled back).
            try {
                sendKept(true);
            } catch (...) {
                lost_.reset();
                throw;
            }
        }
        const bool inTransaction = inner_->inTransaction();
        try {
            // A commit the fault point fails is answered as the server answers.
            const std::string failure = StatementTrace::sent(StatementTrace::Kind::Commit, {});
            if (!failure.empty()) {
                if (failure == "40001") rollbackInner();
                throw serverAnswer(failure);
            }
            inner_->commit();
        } catch (const DbError& e) {
            // A commit the server gave up: nothing of the transaction is
            // stored, and the caller is told so in clear words.
            if (!isDeadlock(e) && !isTimeout(e)) throw;
            DbError told = givenUp(e, inTransaction);
            tGivenUp = told.description();
            rollbackInner();
            lost_ = told;
            throw told;
        }
    }
    void rollback() override {
        dropKept(); // they were part of the transaction rolled back
        if (tMemo) tMemo->clear();
        if (lost_) {
            lost_.reset();
            rollbackInner();
            return;
        }
        StatementTrace::sent(StatementTrace::Kind::Rollback, {});
        inner_->rollback();
    }
    bool inTransaction() const override { return lost_.has_value() || inner_->inTransaction(); }
    void beginRead() override { inner_->beginRead(); }
    void endRead() noexcept override { inner_->endRead(); }
    Variant lastIdentity() override { return inner_->lastIdentity(); }
    std::optional<std::string> dataVersion() override { return inner_->dataVersion(); }
    std::vector<std::string> primaryKey(const std::string& table) override { return inner_->primaryKey(table); }

private:
    static constexpr std::size_t kMemoRows = 64;

    // A written statement makes the kept rows of the settings tables it names
    // stale (before it runs: a failed write may still have changed them).
    void forgetWritten(std::string_view sql) {
        if (!tMemo || tInsideProcedure) return;
        const auto w = memoWritesOf(sql);
        if (w->changesDatabase) tMemo->clear();
        else tMemo->drop(w->written, w->countersOnly);
    }

    void rollbackInner() noexcept {
        dropKept();
        if (tMemo) tMemo->clear();
        try {
            if (inner_->inTransaction()) inner_->rollback();
        } catch (...) {
        }
    }

    void dropKept() noexcept {
        if (kept_.empty()) return;
        kept_.clear();
        unlist();
    }
    // Off the list of the thread that kept the writes (the one it was put
    // on, should it end on another thread).
    void unlist() noexcept {
        if (keepingList_) std::erase(*keepingList_, this);
        keepingList_ = nullptr;
    }

    // Before any statement of this thread to the database: the writes that
    // its other connections keep are sent first (a read there with NoLock
    // must see them), each connection's in a round trip of its own.
    void sendOthersKept() {
        if (tKeeping.empty() || place_.empty()) return;
        const std::vector<GuardedConnection*> keeping = tKeeping;
        for (GuardedConnection* other : keeping)
            if (other != this && other->place_ == place_ &&
                std::find(tKeeping.begin(), tKeeping.end(), other) != tKeeping.end())
                other->sendKeptAlone();
    }

    // Hands the kept writes to the back end, listed as SQL Server gets them:
    // in a round trip of their own (`alone`) or carried by the statement
    // about to be sent. A write that fails fails the whole transaction: it
    // is rolled back at once and every later statement, the commit too, is
    // refused with the write's error (its caller may never have seen it,
    // when the statement that carried it answered a routine that swallows
    // its errors).
    void sendKept(bool alone) {
        if (kept_.empty()) return;
        std::vector<BehindWrite> writes = std::move(kept_);
        kept_.clear();
        unlist();
        const bool inTransaction = inner_->inTransaction();
        try {
            if (tTrace) {
                for (std::size_t i = 0; i < writes.size(); ++i) {
                    const BehindWrite& w = writes[i];
                    const std::string failure = StatementTrace::sent(
                        w.procedure ? StatementTrace::Kind::Procedure : StatementTrace::Kind::Statement,
                        w.procedure ? behindProcedureText(w.sql, w.arguments) : w.sql, inTransaction,
                        !alone || i + 1 < writes.size());
                    if (!failure.empty()) {
                        if (failure == "40001") rollbackInner();
                        throw behindError(serverAnswer(failure), w.context);
                    }
                }
            }
            ProcedureBody body; // a stand-in's statements are the procedure's own
            inner_->sendBehind(std::move(writes), alone);
        } catch (const DbError& e) {
            throw keptFailed(e, inTransaction);
        }
    }

    DbError keptFailed(const DbError& e, bool inTransaction) {
        DbError told = isDeadlock(e) || isTimeout(e) ? givenUp(e, inTransaction) : e;
        if (isDeadlock(e) || isTimeout(e)) tGivenUp = told.description();
        if (inTransaction) {
            rollbackInner();
            lost_ = told;
        }
        return told;
    }

    template <class F>
    auto guarded(StatementTrace::Kind kind, std::string_view text, F&& run) -> decltype(run()) {
        return guarded(kind, text, false, std::forward<F>(run));
    }
    template <class F>
    auto guarded(StatementTrace::Kind kind, std::string_view text, bool procedureCarries, F&& run)
        -> decltype(run()) {
        if (lost_) throw DbError(*lost_);
        bool carrying = false;
        if (!tInsideProcedure) {
            sendOthersKept();
            // A procedure call with outputs (or rows for its caller) goes as
            // an ODBC call of its own, and a statement that sets the session
            // (a database, a language) must not run inside the batch's own
            // scope: the kept writes go before it, in a round trip of their
            // own. A call of inputs only carries them (procedureCarriesKept).
            const bool alone =
                (kind == StatementTrace::Kind::Procedure && !procedureCarries) || setsTheSession(text);
            carrying = !kept_.empty() && !alone;
            sendKept(alone);
        }
        const bool inTransaction = inner_->inTransaction();
        try {
            const std::string failure = tTrace ? StatementTrace::sent(kind, text, inTransaction) : std::string();
            if (!failure.empty()) {
                // As the server answers: a deadlock victim's transaction is
                // already gone when the error arrives.
                if (failure == "40001") rollbackInner();
                throw serverAnswer(failure);
            }
            return run();
        } catch (const DbError& e) {
            if (carrying && inner_->behindFailed()) throw keptFailed(e, inTransaction);
            if (!isDeadlock(e) && !isTimeout(e)) throw;
            DbError told = givenUp(e, inTransaction);
            tGivenUp = told.description();
            if (inTransaction) {
                rollbackInner();
                lost_ = told;
            }
            throw told;
        }
    }

    std::shared_ptr<ConnectionImpl> inner_;
    std::string place_;           // the database, for the memo of settings rows
    std::optional<DbError> lost_; // the server gave the transaction up, or a write sent behind failed
    std::vector<BehindWrite> kept_; // writes sent behind, waiting for the next statement
    std::vector<GuardedConnection*>* keepingList_ = nullptr; // the thread's list this connection is on
};

} // namespace

std::shared_ptr<ConnectionImpl> guardConnection(std::shared_ptr<ConnectionImpl> impl, std::string place) {
    if (!impl) return impl;
    return std::make_shared<GuardedConnection>(std::move(impl), std::move(place));
}

} // namespace detail
} // namespace wcv::db
