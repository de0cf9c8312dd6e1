#include "util/text_chars.hpp"
#include "frame/record_helpers.hpp"

#include <openssl/rand.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <optional>
#include <cstdio>
#include <random>

#include "frame/call_memo.hpp"
#include "frame/call_state.hpp"
#include "util/field_value.hpp"

namespace wcv::frame {

void requirePlain(std::string_view name) {
    if (!db::isPlainName(name)) raise(err::InvalidCall, "Nome de tabela ou coluna inválido: " + std::string(name));
}

namespace {

// A code made only of digits (blanks around it allowed), without its leading
// zeros; nullopt for anything else.
std::optional<std::string> digitsOf(const Variant& v) {
    std::string text;
    if (v.isNull() || v.isEmpty()) return std::nullopt;
    if (v.isString()) {
        text = text::trim(*v.get<std::string>());
    } else if (v.isNumeric() && !v.get<bool>()) {
        double d = v.toDouble();
        if (d < 0 || d != std::floor(d) || d > 9.0e15) return std::nullopt;
        char buf[32];
        std::snprintf(buf, sizeof buf, "%.0f", d);
        text = buf;
    } else {
        return std::nullopt;
    }
    if (text.empty() || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    auto nz = text.find_first_not_of('0');
    return nz == std::string::npos ? std::string("0") : text.substr(nz);
}

// Digits plus one, exactly.
} // namespace

std::string NumeroSeguinte(std::string digits) {
    int i = static_cast<int>(digits.size()) - 1;
    while (i >= 0 && digits[i] == '9') digits[i--] = '0';
    if (i < 0) digits.insert(digits.begin(), '1');
    else ++digits[i];
    return digits;
}

std::string valueToText(const Variant& value) {
    if (auto b = value.get<bool>()) return *b ? "1" : "0";
    return value.toString();
}

std::string ObtemCampo(db::Connection& connection, std::string_view Tabela, std::string_view Campo,
                       std::string_view CampoChave, std::string_view ValorChave, std::string_view Extra,
                       const db::Params& extraParams) {
    try {
        requirePlain(Tabela);
        requirePlain(Campo);
        std::string sql = "Select " + std::string(Campo) + " From " + std::string(Tabela) + " With (NoLock)";
        db::Params params;
        if (!CampoChave.empty() || !ValorChave.empty()) {
            requirePlain(CampoChave);
            sql += " Where " + std::string(CampoChave) + "=? " + std::string(Extra);
            params.emplace_back(Variant(std::string(ValorChave)));
            params.insert(params.end(), extraParams.begin(), extraParams.end());
        }
        db::Recordset rs = connection.openRecordset(sql, params);
        std::string result;
        if (!RecordsetVazio(rs)) {
            Variant v = rs.field(0).value();
            if (!v.isNull()) result = valueToText(v);
        }
        rs.close();
        return result;
    } catch (...) {
        return {};
    }
}

std::int32_t ContaRegistos(db::Connection& connection, std::string_view Tabela, std::string_view Campo,
                           std::string_view Condicao, std::string_view Juncao, bool Distinto,
                           const db::Params& params) {
    try {
        requirePlain(Tabela);
        std::string table(Tabela);
        std::string column = text::trim(Campo);
        std::string key;
        if (column.empty()) {
            std::string t = text::upper(table);
            if (t == "LINREC") {
                if (ExisteColuna(connection, "LinRec", "NumRegisto")) column = key = "NumRegisto";
                if (ExisteColuna(connection, "LinRec", "NumRegsito")) column = key = "NumRegsito";
            } else if (t == "PCAMPOS") {
                column = key = "ID";
            } else if (t == "PDOCUMENTOS") {
                column = key = "Record";
            }
            if (column.empty()) column = "NumRegisto";
        } else if (column != "*") {
            requirePlain(column);
        }
        if (key.empty()) key = "NumRegisto";

        std::string where;
        if (!text::trim(Condicao).empty()) where = " where " + table + "." + key + ">0 " + std::string(Condicao);

        std::string counted;
        if (Distinto) {
            if (column == "*") return 0; // a distinct count of whole rows is no statement
            counted = "Count( Distinct " + table + "." + column + ")";
        } else if (column == "*") {
            counted = "Count(*)";
        } else {
            counted = "Count(" + table + "." + column + ")";
        }
        std::string sql = "Select " + counted + " As TotReg from " + table + " With (NoLock) " + std::string(Juncao) + where;
        db::Recordset rs = connection.openRecordset(sql, params);
        std::int32_t result = 0;
        if (!RecordsetVazio(rs)) {
            Variant v = rs.value("TotReg");
            if (!v.isNull()) result = v.toInt32();
        }
        rs.close();
        return result;
    } catch (...) {
        return 0;
    }
}

bool ExisteColuna(db::Connection& connection, std::string_view Tabela, std::string_view Coluna) {
    try {
        requirePlain(Tabela);
        if (!db::isPlainName(Coluna)) return false;
        // The columns of the table, without reading any row.
        db::Recordset rs = connection.openRecordset("Select * From " + std::string(Tabela) + " Where 1=0");
        bool found = rs.hasField(Coluna);
        rs.close();
        return found;
    } catch (...) {
        return false;
    }
}

bool RecordsetVazio(const db::Recordset& recordset) { return recordset.bof() && recordset.eof(); }

Variant LeCampoSQL(std::string_view Consulta, std::string_view Campo, db::Connection& connection,
                   bool ZeroPorDefeito, const db::Params& params) {
    Variant result = ZeroPorDefeito ? Variant(std::int16_t{0}) : Variant(std::string());
    try {
        db::Recordset rs = connection.openRecordset(Consulta, params);
        if (!RecordsetVazio(rs)) {
            Variant v = rs.value(Campo);
            if (!v.isNull()) result = v;
        }
        rs.close();
    } catch (...) {
    }
    return result;
}

namespace {

// The highest code of digits by reading every candidate (any column type).
std::string highestByScan(db::Connection& connection, const std::string& table, const std::string& column,
                          std::string_view condition, const db::Params& params) {
    std::string highest = "0";
    // Only codes made of digits count. The server's IsNumeric narrows the
    // rows, but it also accepts texts such as 1E5, 12.5, "-" or "$" that are
    // no codes (and that a numeric conversion may refuse), so each candidate
    // is checked here.
    db::Recordset rs = connection.openRecordset("Select " + column + " As Codigo From " + table +
                                                    " With (NoLock) Where IsNumeric(" + column + ")=1 " +
                                                    std::string(condition),
                                                params);
    for (; !rs.eof(); rs.moveNext()) {
        auto digits = digitsOf(rs.field(0).value());
        if (!digits) continue;
        if (digits->size() > highest.size() || (digits->size() == highest.size() && *digits > highest))
            highest = *digits;
    }
    rs.close();
    return highest;
}

// The highest code of digits of a text column of `width` characters, found
// through the column's index without reading every code: codes of n
// significant digits after k leading zeros lie, in text order, between
// 0..010..0 and 0..09..9, and the highest of them is the first row of that
// range read backwards. The widest n that has a code wins. The first row of
// every range comes in one statement, a column per range (one round trip
// however many codes there are); a range whose first row is no such code
// (letters, other lengths) is read on, a few rows at a time, with a statement
// of its own; nullopt when there are too many of them, or codes wider than
// the column, so that the caller reads every code instead.
std::optional<std::string> highestByIndex(db::Connection& connection, const std::string& table,
                                          const std::string& column, std::size_t width, std::string_view condition,
                                          const db::Params& params) {
    struct Range {
        std::size_t n, k;
        std::string lo, hi;
    };
    std::vector<Range> ranges;
    for (std::size_t n = width; n >= 1; --n)
        for (std::size_t k = 0; k + n <= width; ++k)
            ranges.push_back({n, k, std::string(k, '0') + "1" + std::string(n - 1, '0'),
                              std::string(k, '0') + std::string(n, '9')});
    const std::string head = "Select Top 1 " + column + " As Codigo From " + table + " With (NoLock) Where " + column +
                             " >= ? And " + column;
    const std::string tail = " ? " + std::string(condition) + " Order By " + column + " Desc";
    std::string all = "Select ";
    db::Params allParams;
    for (std::size_t r = 0; r < ranges.size(); ++r) {
        all += (r ? ", (" : "(") + head + " <=" + tail + ") As R" + std::to_string(r + 1);
        allParams.emplace_back(Variant(ranges[r].lo));
        allParams.emplace_back(Variant(ranges[r].hi));
        allParams.insert(allParams.end(), params.begin(), params.end());
    }
    std::vector<std::optional<std::string>> firsts(ranges.size());
    {
        db::Recordset rs = connection.openRecordset(all, allParams);
        for (std::size_t r = 0; r < ranges.size(); ++r) {
            const Variant v = rs.field(static_cast<int>(r)).value();
            if (!v.isNull()) firsts[r] = v.toString();
        }
        rs.close();
    }
    const std::string exclusive = head + " <" + tail;
    auto before = [&](const std::string& lo, const std::string& hi) -> std::optional<std::string> {
        db::Params p{Variant(lo), Variant(hi)};
        p.insert(p.end(), params.begin(), params.end());
        db::Recordset rs = connection.openRecordset(exclusive, p);
        if (rs.eof()) return std::nullopt;
        Variant v = rs.field(0).value();
        rs.close();
        return v.isNull() ? std::string() : v.toString();
    };
    std::size_t r = 0;
    for (std::size_t n = width; n >= 1; --n) {
        std::string best;
        for (; r < ranges.size() && ranges[r].n == n; ++r) {
            const Range& range = ranges[r];
            std::optional<std::string> code = firsts[r];
            for (int step = 0;; ++step) {
                if (step == 16) return std::nullopt;
                if (!code) break;
                std::string text = text::trim(*code);
                auto digits = digitsOf(Variant(text));
                if (digits && text.size() == range.k + n) {
                    if (digits->size() > best.size() || (digits->size() == best.size() && *digits > best)) best = *digits;
                    break;
                }
                // A code of digits wider than the column: read them all.
                if (digits && text.size() > width) return std::nullopt;
                code = before(range.lo, *code);
            }
        }
        if (!best.empty()) return best;
    }
    return std::string("0");
}

} // namespace

std::string ProximoCodigoNumerico(db::Connection& connection, std::string_view Tabela, std::string_view Campo,
                                  std::string_view Condicao, const db::Params& params, bool PorIndice) {
    requirePlain(Tabela);
    requirePlain(Campo);
    const std::string table(Tabela), column(Campo);
    std::string highest;
    try {
        // A text column of a known width is searched through its index.
        std::optional<std::string> found;
        if (PorIndice) {
            db::Recordset shape = connection.openRecordset("Select " + column + " From " + table + " Where 1=0");
            const db::DataType type = shape.field(0).type();
            const std::int64_t width = shape.field(0).definedSize();
            shape.close();
            if (db::isTextType(type) && width > 0 && width <= 18)
                found = highestByIndex(connection, table, column, static_cast<std::size_t>(width), Condicao, params);
        }
        highest = found ? *found : highestByScan(connection, table, column, Condicao, params);
    } catch (const AutomationError& e) {
        // The database's own words stay out of the answer (db::answerText).
        raise(e.number(), "Não foi possível obter o próximo código de " + table + ": " + db::answerText(e));
    }
    return NumeroSeguinte(highest);
}

void GaranteCodigoPostal(db::Connection& connection, std::string_view Codigo, std::string_view Descricao) {
    // The test and the insert are one statement, the test holding its lock
    // to the insert: two callers at the same time never both add the code.
    try {
        connection.execute(
            "Insert Into TabPostal (Codigo, Descricao, Utilizador, DataSys, Rua, Distrito) "
            "Select ?, ?, ?, GetDate(), '', '' "
            "Where Not Exists (Select NumRegisto From TabPostal With (UpdLock, HoldLock) Where Codigo=?)",
            {Variant(std::string(Codigo)), Variant(std::string(Descricao)), Variant(callState().gUtilizador),
             Variant(std::string(Codigo))});
    } catch (...) {
    }
}

namespace {
// The server's clock as a call read it: the value, and when on this
// process's steady clock.
struct ServerClockReading {
    Date value;
    std::chrono::steady_clock::time_point at;
};

// `reading` advanced by the time gone since on the steady clock, to the
// reading's own precision: whole seconds when the server answered whole
// seconds (the embedded database), milliseconds otherwise, and always cut
// down, so that the answer never runs ahead of the server's clock.
Date advanced(const ServerClockReading& reading) {
    const auto gone = std::chrono::steady_clock::now() - reading.at;
    const double seconds = reading.value.serial() * 86400.0;
    const double whole = std::round(seconds);
    if (std::abs(seconds - whole) < 1e-4)
        return Date((whole + static_cast<double>(std::chrono::floor<std::chrono::seconds>(gone).count())) / 86400.0);
    return Date(reading.value.serial() +
                static_cast<double>(std::chrono::floor<std::chrono::milliseconds>(gone).count()) / 86400000.0);
}
} // namespace

Date DataHoraServidor(db::Connection& connection) {
    // A document asks for the time dozens of times: within a public call the
    // server's clock is read once per database, and the later asks answer
    // that reading moved on by the time gone since, as the server's clock
    // moves. Nothing is kept past the call (CallMemoScope).
    CallMemo* memo = connection.isOpen() ? callMemo() : nullptr;
    std::string key;
    if (memo) {
        key = "DataHoraServidor\x1f" + connection.place();
        if (const ServerClockReading* kept = memo->peek<ServerClockReading>(key)) return advanced(*kept);
    }
    // The read is a statement on both back ends (the embedded database's
    // GetDate() is this process's clock to the second), so that the round
    // trip SQL Server gets is counted and can fail as the server's can.
    db::Recordset rs = connection.openRecordset("Select GetDate() As MDataSys");
    Date value = rs.value("MDataSys").toDate();
    rs.close();
    if (memo) memo->keep(key, ServerClockReading{value, std::chrono::steady_clock::now()});
    return value;
}

std::string NovoGUID() {
    unsigned char b[16];
    if (RAND_bytes(b, sizeof b) != 1) {
        std::random_device rd;
        for (auto& x : b) x = static_cast<unsigned char>(rd());
    }
    b[6] = static_cast<unsigned char>((b[6] & 0x0F) | 0x40); // version 4
    b[8] = static_cast<unsigned char>((b[8] & 0x3F) | 0x80); // variant
    // {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}, capital hex digits (written by
    // hand: a document line takes one).
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(38);
    out += '{';
    for (int i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) out += '-';
        out += digits[b[i] >> 4];
        out += digits[b[i] & 0x0F];
    }
    out += '}';
    return out;
}

} // namespace wcv::frame
