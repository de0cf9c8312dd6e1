// Connection, Recordset, Field and Command over the back ends; the updatable
// recordset (rows of one table, written back by primary key) is built here
// once for both back ends.
#include "platform/db/db.hpp"

#include <algorithm>
#include <cctype>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>

#include "platform/db/backend.hpp"
#include "platform/db/code_list.hpp"
#include "platform/db/sqlite_backend.hpp"
#include "platform/db/statement_log.hpp"
#include "platform/db/statement_memo.hpp"
#include "platform/settings/settings.hpp"
#include "wcorvelin/collection.hpp"

namespace wcv::db {

using detail::fail;
using detail::lowerAscii;
using detail::sameName;

namespace detail {

// The state behind a Recordset. A forward-only recordset stays on its cursor and holds one row at
// a time. An updatable one reads the whole result into rows at once and afterwards moves a
// position through them. Assigned values gather in edit, marked in assigned, until update() sends
// them as one Insert or Update. The methods are not locked and even the const lookups change
// members, so one recordset must not be used by two threads at the same time.
class RecordsetImpl {
public:
    // The members are set in the order they are declared: cursor takes over cur first, then colsp
    // is asked of the member cursor (cur is empty by then), and cols is bound to what colsp holds.
    // Reordering the declarations would break this.
    RecordsetImpl(std::shared_ptr<ConnectionImpl> c, std::unique_ptr<Cursor> cur, CursorType t)
        : conn(std::move(c)), cursor(std::move(cur)), type(t), colsp(cursor->columns()), cols(*colsp) {
        if (type == CursorType::ForwardOnly) {
            // The first row is fetched here, so a new recordset already stands on a row or at its
            // end, and moveNext() is not called before the first read.
            eofFlag = !cursor->fetch();
            bofFlag = eofFlag;
            if (eofFlag) cursor.reset(); // releases the statement at once
        } else {
            // Each row is copied out in column order, so rows[r][i] belongs to cols[i]. The whole
            // result is in memory from here on, which makes moveFirst() possible for this type.
            while (cursor->fetch()) {
                std::vector<Variant> row;
                row.reserve(cols.size());
                for (int i = 0; i < static_cast<int>(cols.size()); ++i) row.push_back(cursor->value(i));
                rows.push_back(std::move(row));
            }
            // The cursor goes before primaryKey() is asked below, so that the statement has ended
            // when the same connection may have to run another.
            cursor.reset();
            // Finds the one table that the columns come from. Expression columns have no table and
            // do not count. Columns from A, A and B clear the name again, and an empty name makes
            // the recordset read-only (requireUpdatable).
            for (const auto& c2 : cols) {
                if (c2.table.empty()) continue;
                if (table.empty()) table = c2.table;
                else if (!sameName(table, c2.table)) { table.clear(); break; }
            }
            if (!table.empty()) {
                // Turns the names of the key columns into positions in cols. They are matched by
                // base name, not by result name, so a column renamed with an alias in the query is
                // still found.
                for (const auto& k : conn->primaryKey(table)) {
                    int found = -1;
                    for (int i = 0; i < static_cast<int>(cols.size()); ++i)
                        if (sameName(cols[i].table, table) && sameName(cols[i].baseName, k)) found = i;
                    // A key of which one column is missing from the result would not single out a
                    // row, so the part already found is dropped and whereOf() compares the other
                    // columns instead.
                    if (found < 0) { keys.clear(); break; }
                    keys.push_back(found);
                }
            }
        }
    }

    // Shared with the Connection that made the recordset, so the object stays in being for
    // update() and reread() even when that Connection goes first. It may have been closed by then.
    std::shared_ptr<ConnectionImpl> conn;
    std::unique_ptr<Cursor> cursor;
    CursorType type;
    // Keeps alive the vector that cols refers to, so it has to be declared before cols and never
    // be replaced.
    std::shared_ptr<const Columns> colsp;
    const std::vector<Column>& cols;
    bool eofFlag = true, bofFlag = true;
    // Updatable
    std::vector<std::vector<Variant>> rows;
    // Position in rows; rows.size() stands for the end. Not used by a forward-only recordset.
    std::size_t pos = 0;
    std::string table;
    // Positions in cols of the primary key's columns, empty when the key is unknown or not wholly
    // in the result.
    std::vector<int> keys;
    // At most one of the two is true: beginEdit() leaves a row being added as it is, and addNew()
    // first writes a pending edit.
    bool adding = false, editing = false;
    // Both have one entry per column while a row is added or edited and are empty otherwise, so
    // adding or editing must be tested before they are indexed.
    std::vector<Variant> edit;
    std::vector<bool> assigned;
    Variant identity{Null};
    // Pieces
    std::vector<std::int64_t> chunkPos;
    std::vector<bool> chunkAppended;
    // The value a forward-only row's field is read from in pieces, copied
    // from the cursor once for all its pieces.
    std::vector<std::optional<Variant>> chunkValue;

    // A row being added counts as the current row, so eof() is false during addNew() even on an
    // empty result.
    bool eof() const { return type == CursorType::ForwardOnly ? eofFlag : (!adding && pos >= rows.size()); }
    // Tells whether the result was empty, not whether the position is before the first row: moving
    // through the rows of a result that has some never makes it true.
    bool bof() const { return type == CursorType::ForwardOnly ? bofFlag : (!adding && rows.empty()); }

    int index(std::string_view name) const {
        // A name asked for twice in a row (whether a field is there, then
        // its value) is found once.
        if (name == lastName) return lastIndex;
        // find() reads lastIndex as the place to start from, so the old value has to stand until
        // it returns. A missing name is remembered too, with -1, and the next scan then starts at
        // the first column.
        lastIndex = find(name);
        lastName.assign(name);
        return lastIndex;
    }
    int find(std::string_view name) const {
        // A wide row asked for by name again and again (a row read column by
        // column) is looked up through the table of its names, made at the
        // first lookups past a few and kept with the statement's columns.
        // Names with letters beyond ASCII are always scanned (their folding
        // is the shared rule's).
        // The name is folded into a buffer on the stack; a longer one (no
        // SQL Server name is) is scanned.
        char key[128];
        // The tests run from left to right and lookups is counted for wide rows and short ASCII
        // names alone. Without a table, the first 8 such lookups scan and the ninth makes it; when
        // another recordset of the same statement has made it already, it is used from the first
        // lookup.
        if (cols.size() >= kNameTableWidth && name.size() <= sizeof key && asciiName(name) &&
            (colsp->hasNameTable() || ++lookups > kScansBeforeTable)) {
            if (const auto* names = colsp->nameTable()) {
                for (std::size_t i = 0; i < name.size(); ++i) key[i] = lowerAscii(name[i]);
                auto it = names->find(std::string_view(key, name.size()));
                // A name that is not in the table is missing for certain, as nameTable() gives
                // null when a column has a name beyond ASCII. No scan is needed after a miss.
                return it == names->end() ? -1 : it->second;
            }
        }
        // Columns of distinct names are scanned from the one after the last
        // found, so that a row read column by column in order finds each at
        // the first look; otherwise from the first (the first of a name wins).
        const int n = static_cast<int>(cols.size());
        const int from = lastIndex + 1 < n && lastIndex >= 0 && colsp->uniqueNames() ? lastIndex + 1 : 0;
        for (int k = 0; k < n; ++k) {
            // Wraps round at the last column. With 5 columns and the last one found at 3, from is
            // 4 and the columns are looked at in the order 4, 0, 1, 2, 3.
            const int i = from + k < n ? from + k : from + k - n;
            if (sameName(cols[i].name, name)) return i;
        }
        return -1;
    }
    // Rows with fewer columns than this are always scanned, and so are the first kScansBeforeTable
    // lookups of a wider one while no table exists.
    static constexpr std::size_t kNameTableWidth = 24;
    static constexpr int kScansBeforeTable = 8;
    static bool asciiName(std::string_view n) {
        for (char c : n)
            if (static_cast<unsigned char>(c) >= 0x80) return false;
        return true;
    }
    mutable int lookups = 0;
    mutable std::string lastName{"\x01"}; // no column is named so
    mutable int lastIndex = -1;
    // Also what turns the -1 of a name that was not found into the error: index() itself never
    // raises for a missing name.
    void checkIndex(int i) const {
        if (i < 0 || i >= static_cast<int>(cols.size()))
            fail(hr::ItemNotFound, "Item cannot be found in the collection corresponding to the requested name or ordinal.");
    }
    void needRow() const {
        if (eof() || (type == CursorType::Updatable && !adding && pos >= rows.size()))
            fail(hr::NoCurrentRecord, "Either BOF or EOF is True, or the current record has been deleted. Requested "
                                      "operation requires a current record.");
    }
    // To be called whenever the row or its edit ends, as a read offset or an append mark left over
    // would be applied to another value. chunkValue is not cleared here but in moveNext(), since
    // it belongs to the cursor's row.
    void resetPieces() {
        chunkPos.clear();
        chunkAppended.clear();
    }
    // Piece state of a field, made on first use.
    std::int64_t& piecePos(int i) {
        // After resetPieces() the vector is empty, so the first use on a row sizes it and sets
        // every offset to 0. Recordsets that never read in pieces do not pay for it.
        if (chunkPos.size() != cols.size()) chunkPos.assign(cols.size(), 0);
        return chunkPos[static_cast<std::size_t>(i)];
    }
    // The result is the proxy that std::vector<bool> uses for one bit, so assigning to it changes
    // the mark. It must not be kept past a resetPieces().
    std::vector<bool>::reference pieceAppended(int i) {
        if (chunkAppended.size() != cols.size()) chunkAppended.assign(cols.size(), false);
        return chunkAppended[static_cast<std::size_t>(i)];
    }

    // The value of the current row that pieces are read from, without a
    // copy for each piece (which would make reading a value of N bytes cost
    // N²/piece): held by the recordset, good until the row or its value
    // changes. A forward-only row's value is taken over from the cursor
    // (raw() then answers from here).
    const Variant& pieceSource(int i) {
        checkIndex(i);
        needRow();
        if (type == CursorType::ForwardOnly) {
            if (chunkValue.size() != cols.size()) chunkValue.assign(cols.size(), std::nullopt);
            auto& held = chunkValue[static_cast<std::size_t>(i)];
            // take() may empty the cursor's own copy, so it is called once per field and row;
            // every later piece and every later raw() of this field is answered from held.
            if (!held) held = cursor->take(i);
            return *held;
        }
        // The same order of choice as in raw(): the assigned value first, then Null for a row
        // being added, then the stored row. The two must stay alike, or pieces and whole reads of
        // one field would differ.
        if ((adding || editing) && assigned[i]) return edit[i];
        if (adding) return nullValue;
        return rows[pos][i];
    }
    // A member and not a temporary, because pieceSource() returns a reference that has to outlive
    // the call.
    const Variant nullValue{Null};

    // Appends to the value being added or edited where it is held, when it
    // is a long column's text already assigned (by an earlier piece); false
    // otherwise. The text is handed out of its Variant and back, never copied.
    bool appendInPlace(int i, std::string_view piece) {
        // Short columns are refused because their declared size must be checked on the whole text,
        // which setValue() does. The field must hold a String, as the text is taken out of the
        // Variant as one.
        if (!(adding || editing) || !assigned[i] || !isLongType(cols[i].type) || !edit[i].isString()) return false;
        std::string held = std::move(edit[i]).toString();
        held.append(piece);
        edit[i] = Variant(std::move(held));
        return true;
    }

    // The stored value of the current row (binary as raw bytes).
    Variant raw(int i) {
        checkIndex(i);
        needRow();
        if (type == CursorType::ForwardOnly) {
            // chunkValue is empty until a field of this row has been read in pieces, hence the
            // test of its size before the entry.
            if (static_cast<std::size_t>(i) < chunkValue.size() && chunkValue[static_cast<std::size_t>(i)])
                return *chunkValue[static_cast<std::size_t>(i)];
            return cursor->value(i);
        }
        if ((adding || editing) && assigned[i]) return edit[i];
        if (adding) return Variant(Null);
        return rows[pos][i];
    }

    void requireUpdatable() const {
        if (type != CursorType::Updatable || table.empty())
            fail(hr::NotUpdatable, "Current Recordset does not support updating. This may be a limitation of the "
                                   "provider, or of the selected locktype.");
    }

    // Starts an edit of the current row with nothing assigned. Calling it again, or while a row is
    // added, changes nothing, so assign() can call it for each field.
    void beginEdit() {
        requireUpdatable();
        if (adding || editing) return;
        needRow();
        editing = true;
        edit.assign(cols.size(), Variant());
        assigned.assign(cols.size(), false);
    }

    void assign(int i, Variant v) {
        checkIndex(i);
        // Comes before the lines below because it gives edit and assigned their size, which those
        // lines index without a check.
        beginEdit();
        if (cols[i].table.empty())
            fail(hr::NotUpdatable, "The field " + cols[i].name + " is an expression and cannot be assigned.");
        edit[i] = std::move(v);
        assigned[i] = true;
    }

    void addNew() {
        requireUpdatable();
        // A pending row is written first, not dropped. When that write fails, the error leaves
        // here and no new row is started.
        if (adding || editing) update();
        adding = true;
        edit.assign(cols.size(), Variant(Null));
        assigned.assign(cols.size(), false);
        resetPieces();
    }

    // The edited value of column i as a parameter. It is moved, not copied (a
    // picture of many megabytes is not copied for the statement): the row
    // takes it back from the parameter once the statement ran, and a
    // statement that failed hands it back to the edit (takeBack).
    Param paramOf(int i) {
        const auto& c = cols[i];
        return Param(std::move(edit[i]), isBinaryType(c.type) ? DataType::LongVarBinary : DataType::Empty);
    }
    // The parameters of assigned columns come first in params, in the order of columns. Those that
    // whereOf() adds stand behind them and are not touched.
    void takeBack(const std::vector<int>& columns, Params& params) {
        for (std::size_t k = 0; k < columns.size(); ++k) edit[columns[k]] = std::move(params[k].value);
    }

    std::string quoted(const std::string& name) const { return "[" + name + "]"; }

    // Writes the pending row and ends the edit; without one it does nothing. When the statement
    // raises an error, the values go back to edit and adding or editing stays true, so the caller
    // can correct a field and call it again, or call cancelUpdate().
    void update() {
        if (!adding && !editing) return;
        requireUpdatable();
        Params params;
        std::vector<int> columns; // of params, in order
        if (adding) {
            std::string names, marks;
            for (int i = 0; i < static_cast<int>(cols.size()); ++i) {
                // Columns that were not assigned stay out of the Insert, so that the database
                // fills in their defaults. With Nome alone assigned in table T, the text is
                // "Insert Into [T] ([Nome]) Values (?)".
                if (!assigned[i]) continue;
                if (!names.empty()) { names += ","; marks += ","; }
                names += quoted(cols[i].baseName);
                marks += "?";
                params.push_back(paramOf(i));
                columns.push_back(i);
            }
            std::string sql = names.empty() ? "Insert Into " + quoted(table) + " Default Values"
                                            : "Insert Into " + quoted(table) + " (" + names + ") Values (" + marks + ")";
            try {
                // The identity is read with the insert itself and stays in the member afterwards,
                // where newIdentity() finds it until the next insert.
                identity = conn->insertIdentity(sql, params);
            } catch (...) {
                takeBack(columns, params);
                throw;
            }
            takeBack(columns, params);
            // Builds the row as far as it is known without asking the database: Null, then the
            // assigned values, then the identity. If the identity is 7 and Nome was set to x, an
            // Id column that counts by itself gives the row 7, x.
            std::vector<Variant> row(cols.size(), Variant(Null));
            for (int i = 0; i < static_cast<int>(cols.size()); ++i) {
                if (assigned[i]) row[i] = std::move(edit[i]); // edit is cleared below
                else if (cols[i].autoIncrement && !identity.isNull()) row[i] = identity;
            }
            // A single key column that the row did not set is its identity.
            if (keys.size() == 1 && !assigned[keys[0]] && !identity.isNull()) row[keys[0]] = identity;
            // Needs the key in the row, so it comes after the identity has been put in. It can
            // also replace assigned values with what the database stored.
            reread(row);
            // The new row goes to the end of rows, whatever order the query had, and becomes the
            // current one.
            rows.push_back(std::move(row));
            pos = rows.size() - 1;
            adding = false;
        } else {
            std::string sets, where;
            for (int i = 0; i < static_cast<int>(cols.size()); ++i) {
                if (!assigned[i]) continue;
                if (!sets.empty()) sets += ",";
                sets += quoted(cols[i].baseName) + "=?";
                params.push_back(paramOf(i));
                columns.push_back(i);
            }
            // An edit in which nothing was assigned sends no statement and just ends.
            if (!sets.empty()) {
                // The condition uses the stored row, not the edit, so that a changed key column is
                // still searched by its old value. It is called after the Set values are in
                // params, because the marks are filled in the order they stand in the text.
                whereOf(rows[pos], where, params);
                std::int64_t n = 0;
                try {
                    n = conn->execute("Update " + quoted(table) + " Set " + sets + " Where " + where, params);
                } catch (...) {
                    takeBack(columns, params);
                    throw;
                }
                takeBack(columns, params);
                // No row matched, so the row was deleted or a compared column has changed. The
                // error leaves the edit open with its values, which takeBack() has already
                // restored.
                if (n == 0)
                    fail(hr::RowNotFound, "Row cannot be located for updating. Some values may have been changed since it was last read.");
                // The stored row follows the statement, so that a second edit of the same row
                // compares with the new values. It is not read again: a value that the database
                // changed on its own does not show.
                for (int i = 0; i < static_cast<int>(cols.size()); ++i)
                    if (assigned[i]) rows[pos][i] = std::move(edit[i]); // edit is cleared below
            }
            editing = false;
        }
        edit.clear();
        assigned.clear();
        resetPieces();
    }

    // Row condition: the primary key when the recordset holds it, else every
    // short column's original value.
    void whereOf(const std::vector<Variant>& row, std::string& where, Params& params) const {
        auto add = [&](int i) {
            if (!where.empty()) where += " And ";
            // In SQL a comparison with Null by "=" is never true, so a Null column needs "Is
            // Null". It adds no mark and therefore no parameter.
            if (row[i].isNull()) {
                where += quoted(cols[i].baseName) + " Is Null";
            } else {
                where += quoted(cols[i].baseName) + "=?";
                params.push_back(Param(row[i], isBinaryType(cols[i].type) ? DataType::LongVarBinary : DataType::Empty));
            }
        };
        if (!keys.empty()) {
            for (int k : keys) add(k);
            return;
        }
        // Floating-point columns are left out as well, since a value that went through a
        // conversion need not compare equal to the stored one. Expression columns have no base
        // column to compare.
        for (int i = 0; i < static_cast<int>(cols.size()); ++i)
            if (!cols[i].table.empty() && !isLongType(cols[i].type) && cols[i].type != DataType::Double &&
                cols[i].type != DataType::Single)
                add(i);
    }

    // After an insert: read the new row back by its key, so that defaults and
    // the identity show in the fields.
    void reread(std::vector<Variant>& row) {
        if (keys.empty()) return;
        // Without the whole key, for instance when the back end gave no identity, the row cannot
        // be found again and keeps the values it has.
        for (int k : keys)
            if (row[k].isNull()) return;
        std::string list;
        // Expression columns are asked for as Null, so that column i of this query is still column
        // i of cols and no second mapping is needed.
        for (const auto& c : cols) {
            if (!list.empty()) list += ",";
            list += c.table.empty() ? std::string("Null") : quoted(c.baseName);
        }
        std::string where;
        Params params;
        whereOf(row, where, params);
        // The insert has already succeeded here. Letting an error of this extra read out would
        // look like a failed insert and could lead the caller to add the row twice.
        try {
            auto cur = conn->query("Select " + list + " From " + quoted(table) + " Where " + where, params);
            if (cur->fetch())
                for (int i = 0; i < static_cast<int>(cols.size()); ++i)
                    if (!cols[i].table.empty()) row[i] = cur->value(i);
        } catch (const DbError&) {
            // The assigned values stand.
        }
    }

    // Drops the pending values without a statement. The position did not change in the edit, so
    // the row that was current before addNew() is current again.
    void cancelUpdate() {
        adding = editing = false;
        edit.clear();
        assigned.clear();
        resetPieces();
    }

    void moveNext() {
        if (eof())
            fail(hr::NoCurrentRecord, "Either BOF or EOF is True, or the current record has been deleted. Requested "
                                      "operation requires a current record.");
        resetPieces();
        if (type == CursorType::ForwardOnly) {
            // Has to go before the next fetch, or raw() and pieceSource() would answer for the new
            // row with the old row's value.
            chunkValue.clear(); // values taken from the cursor's row
            if (!cursor->fetch()) {
                eofFlag = true;
                cursor.reset();
            }
            return;
        }
        // Moving on writes a pending edit. If that fails, the position stays where it is. After an
        // added row, update() has set pos to the last row, so the step below reaches the end.
        if (adding || editing) update();
        ++pos;
    }

    void moveFirst() {
        if (type == CursorType::ForwardOnly)
            fail(hr::NotInThisContext, "Rowset does not support fetching backward.");
        if (adding || editing) update();
        pos = 0;
        resetPieces();
    }
};

Recordset ConnectionImpl::makeRecordset(std::shared_ptr<ConnectionImpl> conn, std::unique_ptr<Cursor> cursor,
                                        CursorType type) {
    return Recordset(std::make_shared<RecordsetImpl>(std::move(conn), std::move(cursor), type));
}

} // namespace detail

namespace {
[[noreturn]] void closedError() {
    fail(hr::ObjectClosed, "Operation is not allowed when the object is closed.");
}
} // namespace

// ---------------------------------------------------------------------------
// Field
// ---------------------------------------------------------------------------

detail::RecordsetImpl& Field::rs() const {
    // rs_ is a plain pointer into the recordset, so the owner is tested first: a field kept after
    // its recordset was closed raises the error instead of reading freed memory.
    if (owner_.expired()) closedError();
    return *rs_;
}

const std::string& Field::name() const { return rs().cols[index_].name; }
DataType Field::type() const { return rs().cols[index_].type; }
std::int64_t Field::definedSize() const { return rs().cols[index_].size; }

namespace {
// The value of a column of the current row, binary values as an array of
// Byte values.
Variant valueAt(detail::RecordsetImpl& rs, int index) {
    // raw() has to run before the next line, as it checks the index that cols is then read with.
    Variant v = rs.raw(index);
    if (v.isString() && isBinaryType(rs.cols[static_cast<std::size_t>(index)].type)) {
        const std::string& s = *v.get<std::string>();
        VariantArray a;
        a.reserve(s.size());
        // The cast to an unsigned byte comes before the value is stored, since char may be signed:
        // the raw byte FF becomes 255 and not -1.
        for (char c : s) a.emplace_back(static_cast<std::uint8_t>(c));
        return Variant(std::move(a));
    }
    return v;
}
} // namespace

Variant Field::value() const { return valueAt(rs(), index_); }

bool Field::isNull() const { return rs().raw(index_).isNull(); }

Bytes Field::bytes() const {
    Variant v = rs().raw(index_);
    // Null and an empty value both come back as empty bytes; a caller to whom the difference
    // matters has to ask isNull().
    if (v.isNull()) return {};
    if (v.isString()) return *v.get<std::string>();
    return detail::convertForType(v, DataType::LongVarBinary, 0, true).toString();
}

// Bytes for a binary value, characters (not UTF-8 bytes) for a text, and the declared size for the
// other types. Null is 0.
std::int64_t Field::actualSize() const {
    Variant v = rs().raw(index_);
    if (v.isNull()) return 0;
    if (isBinaryType(type())) return static_cast<std::int64_t>(bytes().size());
    if (isTextType(type()) && v.isString()) return static_cast<std::int64_t>(detail::utf8Length(*v.get<std::string>()));
    return definedSize();
}

void Field::setValue(const Variant& v) {
    const auto& c = rs().cols[index_];
    Variant converted;
    try {
        converted = detail::convertForType(v, c.type, c.size, false);
    } catch (const DbError& e) {
        // The error keeps its number, so callers that test it see no difference, and gains the
        // name of the column. The recordset has not been touched yet: a refused value starts no
        // edit.
        fail(e.number(), e.description() + " (field " + c.name + ")");
    }
    rs().assign(index_, std::move(converted));
}

void Field::setBytes(Bytes b) { setValue(Variant(std::move(b))); }

// Hands out the next piece of the value and moves the field's offset on. A count below 1, Null, a
// value that is not a String and the end of the value all give nullopt, so a loop that reads until
// nullopt ends. An empty text gives nullopt at once.
std::optional<std::string> Field::getChunk(std::int64_t count) {
    if (count <= 0) return std::nullopt;
    const Variant& v = rs().pieceSource(index_);
    if (v.isNull() || !v.isString()) return std::nullopt;
    const std::string& s = *v.get<std::string>();
    auto& at = rs().piecePos(index_); // byte offset
    if (at >= static_cast<std::int64_t>(s.size())) return std::nullopt;
    std::string_view rest = std::string_view(s).substr(static_cast<std::size_t>(at));
    // The count is in bytes for binary columns and in characters for texts, so that no UTF-8
    // sequence is split. For "ação" and a count of 2, the piece is "aç": 3 bytes, and the offset
    // goes from 0 to 3.
    std::size_t n = isBinaryType(type()) ? std::min<std::size_t>(rest.size(), static_cast<std::size_t>(count))
                                         : detail::utf8Offset(rest, static_cast<std::size_t>(count));
    at += static_cast<std::int64_t>(n);
    return std::string(rest.substr(0, n));
}

void Field::appendChunk(std::string_view piece) {
    const auto& c = rs().cols[index_];
    if (!isLongType(c.type) && !isBinaryType(c.type) && !isTextType(c.type))
        fail(hr::ArgumentsWrong, "Arguments are of the wrong type, are out of acceptable range, or are in conflict "
                                 "with one another (field " + c.name + " takes no pieces).");
    // The mark tells a later piece from the first one. The first piece replaces what the field
    // held before; later ones are added to it.
    if (rs().pieceAppended(index_)) {
        // A long value grows where it is held (amortized: storing N bytes in
        // pieces costs O(N), not a copy of the whole value per piece). Long
        // columns take any length, so the piece needs no check of its own.
        if (rs().appendInPlace(index_, piece)) return;
    }
    // Reached by the first piece and by columns that are not long. There the whole value is put
    // together again, so that setValue() checks the full length against the declared size.
    std::string value;
    if (rs().pieceAppended(index_)) {
        Variant cur = rs().raw(index_);
        if (cur.isString()) value = *cur.get<std::string>();
    }
    value.append(piece);
    setValue(Variant(std::move(value)));
    // Set after setValue(), so that a first piece that was refused does not count as written.
    rs().pieceAppended(index_) = true;
}

// ---------------------------------------------------------------------------
// Recordset
// ---------------------------------------------------------------------------

Recordset::Recordset() = default;
Recordset::~Recordset() = default;
Recordset::Recordset(Recordset&&) noexcept = default;
Recordset& Recordset::operator=(Recordset&&) noexcept = default;
Recordset::Recordset(std::shared_ptr<detail::RecordsetImpl> impl) : impl_(std::move(impl)) {}

detail::RecordsetImpl& Recordset::impl() const {
    if (!impl_) closedError();
    return *impl_;
}

bool Recordset::isOpen() const noexcept { return impl_ != nullptr; }
bool Recordset::eof() const { return impl().eof(); }
bool Recordset::bof() const { return impl().bof(); }
void Recordset::moveNext() { impl().moveNext(); }
void Recordset::moveFirst() { impl().moveFirst(); }
int Recordset::fieldCount() const { return static_cast<int>(impl().cols.size()); }

Field Recordset::field(int index) const {
    impl().checkIndex(index);
    return Field(impl_, index);
}

Field Recordset::field(std::string_view name) const {
    // impl() raises the error for a closed recordset, after which impl_ can be used directly. The
    // same pattern stands in updatable() and editing().
    int i = impl().index(name);
    impl_->checkIndex(i);
    return Field(impl_, i);
}

Variant Recordset::value(std::string_view name) const {
    detail::RecordsetImpl& r = impl();
    return valueAt(r, r.index(name)); // raw() refuses a missing name
}

Variant Recordset::value(int index) const { return valueAt(impl(), index); }

int Recordset::indexOf(std::string_view name) const { return impl().index(name); }

bool Recordset::hasField(std::string_view name) const { return indexOf(name) >= 0; }
bool Recordset::updatable() const { return impl().type == CursorType::Updatable && !impl_->table.empty(); }
void Recordset::addNew() { impl().addNew(); }
void Recordset::update() { impl().update(); }
void Recordset::cancelUpdate() { impl().cancelUpdate(); }
bool Recordset::editing() const { return impl().adding || impl_->editing; }
Variant Recordset::newIdentity() const { return impl().identity; }
// Lets go of the state without update(): values assigned but not written are lost. Fields taken
// from it raise the closed error from then on.
void Recordset::close() { impl_.reset(); }

// ---------------------------------------------------------------------------
// Connection
// ---------------------------------------------------------------------------

Connection::Connection() = default;
Connection::~Connection() {
    // An exception that leaves a destructor ends the program, so errors of closing are dropped
    // here. A caller that wants to see them calls close() itself.
    try {
        close();
    } catch (...) {
    }
}
Connection::Connection(Connection&&) noexcept = default;
Connection& Connection::operator=(Connection&&) noexcept = default;

detail::ConnectionImpl& Connection::impl() const {
    if (!impl_) closedError();
    return *impl_;
}

namespace {
bool plainDatabaseName(std::string_view n) {
    if (n.empty() || n == "." || n == ".." || n.size() > 128) return false;
    // The byte is read as unsigned, so letters beyond ASCII, whose UTF-8 bytes are 0x80 and above,
    // pass the test against control characters.
    for (unsigned char c : n)
        if (c == '/' || c == '\\' || c == ':' || c < 0x20) return false;
    return true;
}
} // namespace

namespace {
std::mutex embeddedFilesLock;
std::vector<std::string>& embeddedFilesOpened() {
    // Made at the first call, so it is ready even for a caller that runs before this file's own
    // globals are set up. embeddedFilesLock must be held while the reference is used.
    static std::vector<std::string> files;
    return files;
}
// Remembers the file a connection to the embedded database opens, the same
// way openSqlite names it.
void rememberEmbeddedFile(std::string_view folder, std::string_view database) {
    // The thread's last one is known to be listed already (the list only grows).
    thread_local std::string lastFolder, lastDatabase;
    if (folder == lastFolder && database == lastDatabase && !lastDatabase.empty()) return;
    std::string file(folder);
    // Folder "/dados" and database "Loja" give "/dados/Loja.sqlite"; an empty folder gives
    // "Loja.sqlite", relative to the working directory.
    if (!file.empty() && file.back() != '/') file += '/';
    file.append(database).append(".sqlite");
    {
        std::lock_guard lock(embeddedFilesLock);
        auto& files = embeddedFilesOpened();
        if (std::find(files.begin(), files.end(), file) == files.end()) files.push_back(std::move(file));
    }
    // Noted after the file is in the list, so that the short way out at the top can rely on it
    // being there.
    lastFolder.assign(folder);
    lastDatabase.assign(database);
}
} // namespace

std::vector<std::string> embeddedDatabaseFiles() {
    std::lock_guard lock(embeddedFilesLock);
    return embeddedFilesOpened();
}

void Connection::open(std::string_view server, std::string_view login, std::string_view password,
                      std::string_view database) {
    if (impl_) fail(hr::ObjectOpen, "Operation is not allowed when the object is open.");
    // A NUL would cut the text short on its way to the provider.
    for (std::string_view text : {server, login, password, database})
        if (text.find('\0') != std::string_view::npos)
            fail(hr::Fail, "The connection strings may not hold a NUL character.");
    constexpr std::string_view prefix = "sqlite:";
    // Compared without regard to case, so "SQLite:" is accepted too. What follows the prefix is
    // the folder.
    if (sameName(server.substr(0, std::min(prefix.size(), server.size())), prefix)) {
        if (!plainDatabaseName(database))
            fail(hr::Fail, "Cannot open database \"" + std::string(database) +
                               "\": the database must be a plain name, without path separators.");
        std::string place;
        place.reserve(8 + server.size() + database.size());
        // The parts are parted by a control character, so that two different pairs of folder and
        // database do not run together into the same text. The reserve above counts 8 for "sqlite"
        // and the two separators.
        place.append("sqlite\x1f").append(server.substr(prefix.size())).append("\x1f").append(database);
        rememberEmbeddedFile(server.substr(prefix.size()), database);
        // guardConnection() goes round the back end and the statement log round both. When opening
        // raises an error, impl_ and place_ stay empty and open() can be tried again.
        impl_ = detail::recordStatements(detail::guardConnection(
            detail::openSqlite(server.substr(prefix.size()), database, connectionTimeout_, commandTimeout_), place));
        place_ = std::move(place);
        return;
    }
    auto s = settings::Settings::current();
    std::string driver = s->get("database", "OdbcDriver", "FreeTDS");
    std::string options = s->get("database", "OdbcOptions", "");
    // Texts travel as UTF-8: FreeTDS is told so unless the settings say otherwise.
    if (foldCase(driver).find("tds") != std::string::npos && foldCase(options).find("clientcharset") == std::string::npos)
        options += options.empty() || options.back() == ';' ? "ClientCharset=UTF-8" : ";ClientCharset=UTF-8";
    std::string cs = detail::odbcConnectionString(driver, server, login, password, database, options);
    std::string place =
        "odbc\x1f" + std::string(server) + "\x1f" + std::string(login) + "\x1f" + std::string(database);
    impl_ = detail::recordStatements(
        detail::guardConnection(detail::openOdbc(cs, connectionTimeout_, commandTimeout_), place));
    place_ = std::move(place);
}

void Connection::openOdbc(std::string_view connectionString) {
    if (impl_) fail(hr::ObjectOpen, "Operation is not allowed when the object is open.");
    if (connectionString.find('\0') != std::string_view::npos)
        fail(hr::Fail, "The connection string may not hold a NUL character.");
    // The connection string may hold a password, so its hash stands for it in the place.
    std::string place = "odbc\x1f" + std::to_string(std::hash<std::string_view>{}(connectionString));
    impl_ = detail::recordStatements(
        detail::guardConnection(detail::openOdbc(connectionString, connectionTimeout_, commandTimeout_), place));
    place_ = std::move(place);
}

void Connection::close() {
    if (!impl_) return;
    // The members are emptied before anything that can fail, so the connection counts as closed
    // even when the rest raises an error, and a second close() does nothing.
    auto impl = std::move(impl_);
    impl_.reset();
    place_.clear();
    if (detail::hasDeferred(*impl)) {
        // Writes kept for the end of the transaction stand after its rollback.
        try {
            // Kept writes must not become part of the transaction that is being given up, so it
            // ends before they are flushed. An error here is dropped, as the writes are to be
            // tried all the same.
            if (impl->inTransaction()) impl->rollback();
        } catch (...) {
        }
        detail::flushDeferred(*impl);
    }
    impl->close();
}

bool Connection::isOpen() const noexcept { return impl_ != nullptr; }
std::string Connection::backendName() const { return impl_ ? impl_->backendName() : std::string(); }
int Connection::connectionTimeout() const noexcept { return connectionTimeout_; }
void Connection::setConnectionTimeout(int seconds) {
    if (impl_) fail(hr::ObjectOpen, "Operation is not allowed when the object is open.");
    connectionTimeout_ = seconds < 0 ? 0 : seconds;
}
int Connection::commandTimeout() const noexcept { return commandTimeout_; }
void Connection::setCommandTimeout(int seconds) {
    // A negative time counts as 0. Unlike the connection timeout, this one can change while the
    // connection is open and is passed on at once; otherwise open() hands it over.
    commandTimeout_ = seconds < 0 ? 0 : seconds;
    if (impl_) impl_->setCommandTimeout(commandTimeout_);
}

std::int64_t Connection::execute(std::string_view sql, const Params& params, std::source_location where) {
    detail::StatementOrigin origin(where);
    return impl().execute(sql, params);
}

void Connection::executeBehind(std::string_view sql, const Params& params, std::string_view context,
                               std::source_location where) {
    detail::StatementOrigin origin(where);
    detail::BehindWrite w;
    // Text and values are copied, because the write may be sent after this call has returned. Its
    // error may then show at a later statement, with the context before it.
    w.sql.assign(sql);
    w.params = params;
    w.self = this;
    w.context.assign(context);
    impl().keepBehind(std::move(w));
}

Recordset Connection::openRecordset(std::string_view sql, const Params& params, CursorType cursor,
                                    std::source_location where) {
    detail::StatementOrigin origin(where);
    if (cursor == CursorType::ForwardOnly && params.size() <= 1 && detail::memoActive()) {
        // A few columns of a single-row settings table, or of a settings row
        // by its code: from the whole row, which the call reads once.
        if (auto projection = detail::memoProjectionOf(sql); projection && projection->keyed == (params.size() == 1)) {
            std::unique_ptr<detail::Cursor> whole;
            {
                detail::MemoProjectionRead reading;
                whole = impl().queryForwardOnly(projection->wholeSql, params);
            }
            // When the columns cannot be taken from the whole row, memoProject() gives null and
            // the original statement runs below.
            if (auto projected = detail::memoProject(std::move(whole), *projection))
                return detail::ConnectionImpl::makeRecordset(impl_, std::move(projected), cursor);
        }
    }
    auto cur = cursor == CursorType::ForwardOnly ? impl().queryForwardOnly(sql, params) : impl().query(sql, params);
    return detail::ConnectionImpl::makeRecordset(impl_, std::move(cur), cursor);
}

void Connection::beginTrans() {
    if (impl().inTransaction()) fail(hr::NotInThisContext, "Operation is not allowed in this context: a transaction is already open.");
    impl_->begin();
}
void Connection::commitTrans() {
    if (!impl().inTransaction()) fail(hr::NoTransaction, "No transaction is active.");
    impl_->commit();
    // After the commit, since the kept writes must stand apart from the transaction. If commit()
    // raises an error, they stay kept.
    detail::flushDeferred(*impl_);
}
void Connection::rollbackTrans() {
    if (!impl().inTransaction()) fail(hr::NoTransaction, "No transaction is active.");
    impl_->rollback();
    detail::flushDeferred(*impl_);
}
bool Connection::inTransaction() const noexcept { return impl_ && impl_->inTransaction(); }
void Connection::beginRead() { impl().beginRead(); }
void Connection::endRead() noexcept {
    if (impl_) impl_->endRead();
}
Variant Connection::lastIdentity() { return impl().lastIdentity(); }
Variant Connection::insertIdentity(std::string_view sql, const Params& params, std::source_location where) {
    detail::StatementOrigin origin(where);
    return impl().insertIdentity(sql, params);
}
std::optional<std::string> Connection::dataVersion() { return impl().dataVersion(); }

// ---------------------------------------------------------------------------
// Command
// ---------------------------------------------------------------------------

Command::Command(Connection& connection, std::string text, CommandType type, std::source_location where)
    : conn_(&connection), text_(std::move(text)), type_(type), timeout_(connection.commandTimeout()), where_(where) {}

Parameter& Command::createParameter(std::string name, DataType type, ParamDirection direction, std::int64_t size,
                                    Variant value) {
    // The reference returned holds until the next createParameter(), as the vector may then move
    // its elements. After that, parameter() finds it again.
    params_.push_back(Parameter{std::move(name), type, direction, size, std::move(value)});
    return params_.back();
}

Parameter& Command::parameter(std::string_view name) {
    for (auto& p : params_)
        if (sameName(p.name, name)) return p;
    fail(hr::ItemNotFound, "Item cannot be found in the collection corresponding to the requested name or ordinal.");
}

Parameter& Command::parameter(int index) {
    if (index < 0 || index >= static_cast<int>(params_.size()))
        fail(hr::ItemNotFound, "Item cannot be found in the collection corresponding to the requested name or ordinal.");
    return params_[static_cast<std::size_t>(index)];
}

namespace {

// Input values converted to their declared types; texts longer than the
// declared size are cut to it, as the server does with procedure arguments.
Params inputParams(const std::vector<Parameter>& ps) {
    Params out;
    for (const auto& p : ps) {
        // Output parameters are sent as well; the return value alone has no place among the
        // arguments.
        if (p.direction == ParamDirection::ReturnValue) continue;
        out.push_back(Param(detail::convertForType(p.value, p.type, p.size, true), p.type));
    }
    return out;
}

// Gives the connection the command's own timeout for one call and puts the old one back on every
// way out, an exception included. Equal times cause no call to the back end.
struct TimeoutScope {
    Connection& c;
    int saved;
    TimeoutScope(Connection& conn, int t) : c(conn), saved(conn.commandTimeout()) {
        if (t != saved) c.setCommandTimeout(t);
    }
    ~TimeoutScope() {
        if (c.commandTimeout() != saved) c.setCommandTimeout(saved);
    }
};

} // namespace

std::int64_t Command::execute() {
    if (!conn_->isOpen()) closedError();
    TimeoutScope scope(*conn_, timeout_);
    detail::StatementOrigin origin(where_);
    // The procedure gets params_ itself, not a copy, so that output and return values can be read
    // from the command's parameters afterwards.
    if (type_ == CommandType::StoredProc)
        return conn_->impl().callProcedure(*conn_, text_, params_, timeout_, nullptr);
    return conn_->execute(text_, inputParams(params_), where_);
}

void Command::executeBehind(std::string_view context) {
    if (!conn_->isOpen()) closedError();
    detail::StatementOrigin origin(where_);
    detail::BehindWrite w;
    w.self = conn_;
    w.context.assign(context);
    // A procedure takes its timeout along, because it may run after this call is over. A plain
    // statement carries none, and its values are converted here, so that a bad one raises the
    // error now.
    if (type_ == CommandType::StoredProc) {
        w.sql = text_;
        w.procedure = true;
        w.arguments = params_;
        w.timeout = timeout_;
    } else {
        w.sql = text_;
        w.params = inputParams(params_);
    }
    conn_->impl().keepBehind(std::move(w));
}

Recordset Command::executeQuery() {
    if (!conn_->isOpen()) closedError();
    TimeoutScope scope(*conn_, timeout_);
    detail::StatementOrigin origin(where_);
    if (type_ == CommandType::StoredProc) {
        Recordset rs;
        conn_->impl().callProcedure(*conn_, text_, params_, timeout_, &rs);
        return rs;
    }
    return conn_->openRecordset(text_, inputParams(params_), CursorType::ForwardOnly, where_);
}

// ---------------------------------------------------------------------------
// Stored-procedure stand-ins
// ---------------------------------------------------------------------------

namespace {
struct ProcRegistry {
    std::mutex m;
    std::map<std::string, Procedure> procs; // folded name
};
// A static inside the function exists from its first use, so that procedures can be registered
// while the globals of other files are being set up.
ProcRegistry& procRegistry() {
    static ProcRegistry r;
    return r;
}
std::string procKey(std::string_view name) {
    // "dbo.Name" and "[Name]" name the same procedure.
    std::string n(name);
    // The owner goes first and the brackets after it, so "dbo.[Name]" becomes "[Name]" and then
    // "Name", folded at the end. Registering and finding both use this key.
    if (auto dot = n.rfind('.'); dot != std::string::npos) n = n.substr(dot + 1);
    if (n.size() >= 2 && n.front() == '[' && n.back() == ']') n = n.substr(1, n.size() - 2);
    return foldCase(n);
}
} // namespace

void registerProcedure(std::string name, Procedure procedure) {
    auto& r = procRegistry();
    std::lock_guard lock(r.m);
    // A procedure registered again under the same key replaces the earlier one.
    r.procs[procKey(name)] = std::move(procedure);
}

bool hasProcedure(std::string_view name) {
    auto& r = procRegistry();
    std::lock_guard lock(r.m);
    return r.procs.count(procKey(name)) != 0;
}

namespace detail {
// Used by the SQLite back end.
std::optional<Procedure> findProcedure(std::string_view name) {
    auto& r = procRegistry();
    std::lock_guard lock(r.m);
    auto it = r.procs.find(procKey(name));
    if (it == r.procs.end()) return std::nullopt;
    // A copy is returned, so that the procedure runs without the registry's lock and may itself
    // look up or call another.
    return it->second;
}
} // namespace detail

const Variant& ProcedureCall::arg(std::size_t position) const {
    static const Variant empty;
    // Positions count the parameters without the return value: with a return value and then a and
    // b, arg(0) is a. The list is made at the first call, so parameters must not be added or
    // removed afterwards. A position past the end gives an empty Variant.
    if (!indexed_) {
        inputs_.clear();
        for (std::size_t i = 0; i < parameters.size(); ++i)
            if (parameters[i].direction != ParamDirection::ReturnValue) inputs_.push_back(i);
        indexed_ = true;
    }
    return position < inputs_.size() ? parameters[inputs_[position]].value : empty;
}

void ProcedureCall::setReturnValue(const Variant& v) {
    for (auto& p : parameters)
        if (p.direction == ParamDirection::ReturnValue) p.value = v;
}

// ---------------------------------------------------------------------------
// Names from outside
// ---------------------------------------------------------------------------

std::string checkName(std::string_view name, std::span<const std::string_view> allowed) {
    // Answers with the spelling from the allowed list and not with the text passed in, so that
    // what goes into a statement comes from the program.
    for (auto a : allowed)
        if (sameName(a, name)) return std::string(a);
    raise(err::InvalidCall, "The name \"" + std::string(name) + "\" is not one of the names allowed here.");
}

std::string checkName(std::string_view name, std::initializer_list<std::string_view> allowed) {
    return checkName(name, std::span<const std::string_view>(allowed.begin(), allowed.size()));
}

bool sameText(std::string_view a, std::string_view b) noexcept { return sqlite::compareCiAs(a, b) == 0; }

CodeList codeList(const std::vector<std::string>& codes) {
    CodeList list;
    for (const std::string& c : codes) {
        if (c.find_first_not_of(' ') == std::string::npos) continue;
        // Compared byte by byte: "a1" and "A1" both stay, which costs a mark but changes no
        // result. The list {"A1", " ", "B2", "A1"} gives the codes A1 and B2 and the marks "?, ?".
        if (std::find(list.codes.begin(), list.codes.end(), c) != list.codes.end()) continue;
        list.codes.push_back(c);
        list.marks += list.marks.empty() ? "?" : ", ?";
        list.params.emplace_back(c);
    }
    return list;
}

// ASCII letters, digits and underscores, not starting with a digit and at most 128 long. Such a
// name holds no blank, quote or bracket, so it can stand in a statement's text as it is.
bool isPlainName(std::string_view name) noexcept {
    if (name.empty() || name.size() > 128) return false;
    if (name[0] >= '0' && name[0] <= '9') return false;
    for (char c : name)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')) return false;
    return true;
}

} // namespace wcv::db
